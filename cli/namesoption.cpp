#include "namesoption.h"

// Standard library
#include <cstdio>
#include <string>
#include <utility>

// Names
#include "namesfile.h"

namespace velmora::cli {

OptionDefinition NamesOptionDefinition(std::string help)
{
    return {"names", "FILE", std::move(help)};
}

bool LoadNamesOption(const char *command, const ParsedOptions &options,
                     std::optional<NameTable> &names)
{
    const std::string *path = options.value("names");
    if (!path)
        return true;
    NamesLoad load = LoadNamesFile(*path);
    for (const std::string &line : NamesLoadReport(load, *path))
        std::fprintf(stderr, "velmora-cli %s: %s%s\n", command, load.loaded ? "warning: " : "",
                     line.c_str());
    if (!load.loaded)
        return false;
    names = std::move(load.names);
    return true;
}

}  // namespace velmora::cli
