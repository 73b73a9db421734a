// How velmora-cli macro shows a macro's output: the message, periodic and key lines on
// standard output, the error lines on standard error. Standard output carries the window's
// name in front of every line from the moment a second of its three kinds has appeared, so
// a macro that prints only messages gives plain lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::cli {

// "Message Window", "Teiki Window", "Key Window", "Error Window"; nullptr for other kinds.
const char *OutputWindowName(std::int32_t kind);

class MacroOutputPrinter {
public:
    MacroOutputPrinter(std::FILE *out, std::FILE *err, bool withTimes);

    // One fetched line of `kind` (1, 2, 6, 7, 8, 9), made `ms` after Execute.
    void print(std::int32_t kind, std::uint32_t ms, std::string_view text);
    // Whether a line of kind 6 or 8 (an error or fail() ended the macro) was printed.
    bool macroFailed() const { return macroFailed_; }

private:
    std::FILE *out_;
    std::FILE *err_;
    bool withTimes_;
    unsigned stdoutKinds_ = 0;  // bit per kind seen on standard output
    bool macroFailed_ = false;
};

// The keys of --keys: names separated by blanks ("5 F1 UP"), case-insensitive: 0..9,
// F1..F9, UP, DOWN, LEFT, RIGHT. Nothing, with `error` set, on an unknown name.
std::optional<std::vector<std::int32_t>> ParseVirtualKeys(std::string_view text,
                                                          std::string &error);

}  // namespace velmora::cli
