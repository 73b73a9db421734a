#include "channelchoice.h"

// Standard library
#include <algorithm>

namespace wave {

namespace {

// Channel names listed in a message about a missing channel, before "…".
constexpr std::size_t kNamesShown = 12;
// Digits of an index: more is no channel of any file.
constexpr std::size_t kMaxIndexDigits = 6;

std::string NamesOf(const std::vector<std::string> &available)
{
    std::string text;
    std::size_t shown = 0;
    for (const std::string &name : available) {
        if (name.empty())
            continue;
        if (shown == kNamesShown) {
            text += ", …";
            break;
        }
        text += (shown++ ? ", " : "") + name;
    }
    return text;
}

}  // namespace

bool ParseChannelIndex(std::string_view text, std::size_t &index)
{
    if (text.empty() || text.size() > kMaxIndexDigits ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    index = 0;
    for (char c : text)
        index = index * 10 + std::size_t(c - '0');
    return true;
}

bool ChooseChannels(const std::vector<std::string> &available,
                    const std::vector<std::string> &wanted, std::vector<std::size_t> &chosen,
                    std::string &error)
{
    chosen.clear();
    if (wanted.size() > kMaxChosenChannels) {
        error = "more than " + std::to_string(kMaxChosenChannels) + " channels asked for";
        return false;
    }
    if (wanted.empty()) {
        const auto first = std::find_if(available.begin(), available.end(),
                                        [](const std::string &name) { return !name.empty(); });
        if (first == available.end()) {
            error = "no channels";
            return false;
        }
        chosen.push_back(std::size_t(first - available.begin()));
        return true;
    }
    for (const std::string &want : wanted) {
        const auto named = std::find(available.begin(), available.end(), want);
        if (!want.empty() && named != available.end()) {
            chosen.push_back(std::size_t(named - available.begin()));
            continue;
        }
        std::size_t index = 0;
        if (ParseChannelIndex(want, index)) {
            if (index < available.size() && !available[index].empty()) {
                chosen.push_back(index);
                continue;
            }
            error = "no channel " + want + " (there are " + NamesOf(available) + ")";
            return false;
        }
        error = "no channel named " + want + " (there are " + NamesOf(available) + ")";
        return false;
    }
    return true;
}

}  // namespace wave
