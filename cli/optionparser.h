// Parser of one command's arguments: "--name value", "--name=value", flags, and positional
// arguments, refusing unknown and repeated options with a message for the user.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::cli {

struct OptionDefinition {
    std::string name;       // without the leading "--"
    std::string valueName;  // empty: a flag that takes no value
    std::string help;
};

class ParsedOptions {
public:
    bool has(std::string_view name) const { return values_.find(name) != values_.end(); }
    // The option's value, or nullptr when it was not given (a flag's value is "").
    const std::string *value(std::string_view name) const;
    const std::vector<std::string> &positional() const { return positional_; }
    bool helpRequested() const { return helpRequested_; }

private:
    friend class OptionParser;
    std::map<std::string, std::string, std::less<>> values_;
    std::vector<std::string> positional_;
    bool helpRequested_ = false;
};

// The columns a command's help fills: a terminal's width.
inline constexpr std::size_t kHelpWidth = 80;

// Columns `text` takes on a terminal (UTF-8).
std::size_t DisplayWidth(std::string_view text);
// `text` with its words filled into lines of at most `width` columns, every line after the
// first indented by `indent` columns (the first goes on where the caller's text ends, at
// `indent`); line breaks in `text` count as blanks. A word wider than the line stands alone.
std::string FillParagraph(std::string_view text, std::size_t width, std::size_t indent);

class OptionParser {
public:
    // `usage` is the synopsis after "velmora-cli", as its lines stand; `summary` says what
    // the command does, in paragraphs separated by an empty line, filled to the help's
    // width; `positionalNames` names the positional arguments, required unless written in
    // brackets ("[FILE]"), which only the last ones may be.
    OptionParser(std::string usage, std::string summary, std::vector<OptionDefinition> options,
                 std::vector<std::string> positionalNames = {});

    // Parses the arguments after the command word. "--help" or "-h" anywhere only sets
    // helpRequested(). False, with a message in `error`, on an unknown or repeated option,
    // a missing value, a value given to a flag, or a wrong number of positional arguments.
    bool parse(const std::vector<std::string> &args, ParsedOptions &out,
               std::string &error) const;

    // The usage, the summary and every option with its text, in kHelpWidth columns.
    std::string help() const;

private:
    const OptionDefinition *find(std::string_view name) const;

    std::string usage_;
    std::string summary_;
    std::vector<OptionDefinition> options_;
    std::vector<std::string> positionalNames_;
};

}  // namespace velmora::cli
