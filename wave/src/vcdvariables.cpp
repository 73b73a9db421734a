#include "vcdvariables.h"

// Own
#include "channelchoice.h"

namespace wave {

namespace {

// Variables listed in a message about a missing channel, before "…".
constexpr std::size_t kNamesShown = 12;

std::string NamesOf(const std::vector<VcdVariable> &variables)
{
    std::string text;
    for (std::size_t i = 0; i < variables.size() && i < kNamesShown; ++i)
        text += (i ? ", " : "") + variables[i].name;
    return text + (variables.size() > kNamesShown ? ", …" : "");
}

// The variable of that full name, else of that name; `ambiguity` names two variables of that
// name in different scopes.
const VcdVariable *Named(const std::vector<VcdVariable> &variables, const std::string &key,
                         std::string &ambiguity)
{
    for (const VcdVariable &v : variables) {
        if (v.path == key)
            return &v;
    }
    const VcdVariable *found = nullptr;
    for (const VcdVariable &v : variables) {
        if (v.name != key)
            continue;
        if (found == nullptr)
            found = &v;
        else if (found->id != v.id && ambiguity.empty())
            ambiguity = found->path + " and " + v.path;
    }
    return found;
}

}  // namespace

std::string VcdChannel::name() const
{
    return bitChosen ? variable->name + "[" + std::to_string(bit) + "]" : variable->name;
}

std::string FindVcdChannel(const std::vector<VcdVariable> &variables, const std::string &wanted,
                           VcdChannel &channel)
{
    channel = VcdChannel();
    std::string ambiguity;
    channel.variable = Named(variables, wanted, ambiguity);
    std::size_t index = 0;
    if (channel.variable == nullptr && ParseChannelIndex(wanted, index) && index < variables.size())
        channel.variable = &variables[index];
    const std::size_t open = wanted.rfind('[');
    if (channel.variable == nullptr && open != std::string::npos && open > 0 && wanted.back() == ']' &&
        ParseChannelIndex(wanted.substr(open + 1, wanted.size() - open - 2), index)) {
        channel.variable = Named(variables, wanted.substr(0, open), ambiguity);
        channel.bit = unsigned(index);
        channel.bitChosen = true;
    }
    const VcdVariable *v = channel.variable;
    if (v == nullptr)
        return "no channel named " + wanted + " (there are " + NamesOf(variables) + ")";
    if (!ambiguity.empty())
        return wanted + " is in more than one scope (" + ambiguity + "): give its full name";
    if (v->real)
        return v->name + " is no logic channel";
    if (channel.bitChosen && channel.bit >= v->width)
        return v->name + " has " + std::to_string(v->width) + " bits, no bit " + std::to_string(channel.bit);
    if (v->width > 1 && !channel.bitChosen)
        return v->name + " has " + std::to_string(v->width) + " bits: choose one, as " + v->name + "[0]";
    return {};
}

}  // namespace wave
