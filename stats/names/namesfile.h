// The names file (docs/names.md): UTF-8 text with a [units] section of unit names and
// [commands UNIT] sections of the commands sent to a unit. A bad line is reported with its
// line number and skipped, the rest is used; a file over 1 MiB or holding NUL bytes is
// refused as a whole.
#pragma once

// Standard library
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "nametable.h"

namespace velmora {

// Largest names file read.
inline constexpr std::size_t kMaxNamesFileBytes = std::size_t(1) << 20;
// The profile folder's names file, loaded when the program starts.
inline constexpr const char *kNamesFileName = "names.ini";

struct NamesProblem {
    std::size_t line = 0;  // 1 is the first line
    std::string message;
};

struct NamesLoad {
    // False when the file was refused or could not be read; `refusal` says why and `names`
    // is empty.
    bool loaded = false;
    std::string refusal;
    NameTable names;
    // The first kMaxKeptProblems bad lines in file order; problemCount counts them all.
    std::vector<NamesProblem> problems;
    std::size_t problemCount = 0;

    static constexpr std::size_t kMaxKeptProblems = 100;
};

// Reads names file text.
NamesLoad ReadNamesText(std::string_view text);

// Reads the file at `path`: only a regular file, at most kMaxNamesFileBytes.
NamesLoad LoadNamesFile(const std::string &path);

// What to tell the user about a load of `path`: the refusal, or one line per kept problem
// ("PATH:LINE: MESSAGE") and a last line for those not kept. Empty for a clean load.
std::vector<std::string> NamesLoadReport(const NamesLoad &load, const std::string &path);

}  // namespace velmora
