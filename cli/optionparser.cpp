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

std::size_t DisplayWidth(std::string_view text)
{
    // UTF-8: every byte but a continuation byte starts a character ("µs" is two wide).
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string FillParagraph(std::string_view text, std::size_t width, std::size_t indent)
{
    std::string out;
    std::size_t column = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \n", at);
        if (start == std::string_view::npos)
            break;
        std::size_t end = text.find_first_of(" \n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view word = text.substr(start, end - start);
        const std::size_t wordWidth = DisplayWidth(word);
        if (column > 0 && indent + column + 1 + wordWidth > width) {
            out += '\n';
            out += std::string(indent, ' ');
            column = 0;
        }
        if (column > 0) {
            out += ' ';
            ++column;
        }
        out += word;
        column += wordWidth;
        at = end;
    }
    return out;
}

namespace {

// A usage line too wide for the help is broken between its options (never inside brackets
// or quotes), the further lines indented under the command's first argument.
std::string WrapUsageLine(std::string_view line, std::size_t indent)
{
    if (DisplayWidth(line) <= kHelpWidth)
        return std::string(line);
    std::string out;
    std::size_t lineStart = 0, lastBreak = std::string_view::npos;
    int depth = 0;
    bool quoted = false;
    std::string current;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '[')
            ++depth;
        else if (!quoted && c == ']')
            --depth;
        if (c == ' ' && depth == 0 && !quoted && i > 0 && line[i - 1] != ' ')
            lastBreak = i;
        current += c;
        if (DisplayWidth(current) > kHelpWidth && lastBreak != std::string_view::npos &&
            lastBreak > lineStart) {
            out += std::string(line.substr(lineStart, lastBreak - lineStart)) + "\n";
            lineStart = lastBreak + 1;
            current = std::string(indent, ' ') + std::string(line.substr(lineStart, i + 1 - lineStart));
            out += std::string(indent, ' ');
            lastBreak = std::string_view::npos;
        }
    }
    return out + std::string(line.substr(lineStart));
}

}  // namespace

std::string OptionParser::help() const
{
    const std::string prefix = "Usage: velmora-cli ";
    const std::size_t indent = prefix.size() + usage_.find(' ') + 1;
    std::string text;
    const std::string usage = prefix + usage_;
    for (std::size_t at = 0; at <= usage.size();) {
        std::size_t end = usage.find('\n', at);
        if (end == std::string::npos)
            end = usage.size();
        text += WrapUsageLine(std::string_view(usage).substr(at, end - at), indent) + "\n";
        at = end + 1;
    }
    text += "\n";
    // The summary's paragraphs are filled to the width; an empty line separates them.
    for (std::size_t at = 0; at <= summary_.size();) {
        std::size_t end = summary_.find("\n\n", at);
        if (end == std::string::npos)
            end = summary_.size();
        text += FillParagraph(std::string_view(summary_).substr(at, end - at), kHelpWidth, 0);
        text += '\n';
        if (end == summary_.size())
            break;
        text += '\n';
        at = end + 2;
    }
    if (!options_.empty()) {
        text += "\nOptions:\n";
        std::size_t width = 0;
        for (const OptionDefinition &option : options_) {
            std::size_t w = option.name.size() + 2 + (option.valueName.empty() ? 0 : DisplayWidth(option.valueName) + 1);
            width = std::max(width, w);
        }
        width = std::max<std::size_t>(width, 6);  // "--help"
        // Each option's text fills the column beside the widest option.
        auto line = [&text, width](const std::string &head, const std::string &help) {
            text += "  " + head + std::string(width - DisplayWidth(head) + 2, ' ');
            text += FillParagraph(help, kHelpWidth, width + 4);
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
