#include "optionparser.h"

// Standard library
#include <algorithm>
#include <utility>

namespace velmora::cli {

const std::string *ParsedOptions::value(std::string_view name) const
{
    auto it = values_.find(name);
    return it == values_.end() ? nullptr : &it->second;
}

OptionParser::OptionParser(std::string usage, std::string summary,
                           std::vector<OptionDefinition> options,
                           std::vector<std::string> positionalNames)
    : usage_(std::move(usage)),
      summary_(std::move(summary)),
      options_(std::move(options)),
      positionalNames_(std::move(positionalNames))
{
}

const OptionDefinition *OptionParser::find(std::string_view name) const
{
    auto it = std::find_if(options_.begin(), options_.end(),
                           [name](const OptionDefinition &option) { return option.name == name; });
    return it == options_.end() ? nullptr : &*it;
}

bool OptionParser::parse(const std::vector<std::string> &args, ParsedOptions &out,
                         std::string &error) const
{
    out = ParsedOptions{};
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            out.helpRequested_ = true;
            continue;
        }
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            out.positional_.push_back(arg);
            continue;
        }
        if (arg.compare(0, 2, "--") != 0) {
            error = "unknown option '" + arg + "'";
            return false;
        }
        std::string name = arg.substr(2);
        std::string value;
        bool inlineValue = false;
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            inlineValue = true;
        }
        const OptionDefinition *option = find(name);
        if (!option) {
            error = "unknown option '--" + name + "'";
            return false;
        }
        if (out.has(name)) {
            error = "option '--" + name + "' given more than once";
            return false;
        }
        if (option->valueName.empty()) {
            if (inlineValue) {
                error = "option '--" + name + "' takes no value";
                return false;
            }
        } else if (!inlineValue) {
            if (i + 1 >= args.size()) {
                error = "option '--" + name + "' needs a value (" + option->valueName + ")";
                return false;
            }
            value = args[++i];
        }
        out.values_.emplace(name, std::move(value));
    }
    if (out.helpRequested_)
        return true;
    const auto required = static_cast<std::size_t>(
        std::count_if(positionalNames_.begin(), positionalNames_.end(),
                      [](const std::string &name) { return name.empty() || name.front() != '['; }));
    if (out.positional_.size() > positionalNames_.size()) {
        error = "unexpected argument '" + out.positional_[positionalNames_.size()] + "'";
        return false;
    }
    if (out.positional_.size() < required) {
        error = "missing argument " + positionalNames_[out.positional_.size()];
        return false;
    }
    return true;
}

std::string OptionParser::help() const
{
    std::string text = "Usage: velmora-cli " + usage_ + "\n\n" + summary_ + "\n";
    if (!options_.empty()) {
        text += "\nOptions:\n";
        std::size_t width = 0;
        for (const OptionDefinition &option : options_) {
            std::size_t w = option.name.size() + 2 + (option.valueName.empty() ? 0 : option.valueName.size() + 1);
            width = std::max(width, w);
        }
        width = std::max<std::size_t>(width, 6);  // "--help"
        auto line = [&text, width](const std::string &head, const std::string &help) {
            text += "  " + head + std::string(width - head.size() + 2, ' ');
            // Continuation lines of a long help text are indented under its first line.
            for (char c : help) {
                text += c;
                if (c == '\n')
                    text += std::string(width + 4, ' ');
            }
            text += '\n';
        };
        for (const OptionDefinition &option : options_) {
            std::string head = "--" + option.name;
            if (!option.valueName.empty())
                head += ' ' + option.valueName;
            line(head, option.help);
        }
        line("--help", "show this help and exit");
    }
    return text;
}

}  // namespace velmora::cli
