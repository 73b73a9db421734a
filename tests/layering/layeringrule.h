// Where a module may reach: the rule of HACKING.md ("Where a module may reach") as a table,
// and the check of an include graph against it. Keep the two in step.
#pragma once

// Own
#include "includegraph.h"

// Standard library
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace layering {

struct Module {
    std::string_view name;
    // The folders it is made of, relative to the root; a file belongs to the module of the
    // longest folder that holds it.
    std::vector<std::string_view> folders = {};
    // The other modules whose headers it may include.
    std::vector<std::string_view> reaches = {};
    // Tests, benchmarks and fuzz targets may include any module's headers.
    bool reachesAll = false;
};

const std::vector<Module> &LayeringRule();

// The module of `file` under `rule`, or null when no folder of the rule holds it.
const Module *ModuleOf(const std::vector<Module> &rule, std::string_view file);

// What is wrong with the rule itself: a module it names but does not define, or a circle of
// modules that reach each other (then nothing would lie below anything).
std::vector<std::string> RuleFaults(const std::vector<Module> &rule);

// Every include of `graph` that the rule forbids, as "file:line: what is wrong": a file in no
// module, an include of a module that its own may not reach, a name that stands for files of
// two modules, and a quoted include that names no file of the tree (a form's generated
// ui_NAME.h counts as the form resources/NAME.ui).
std::vector<std::string> Breaches(const std::vector<Module> &rule, const IncludeGraph &graph,
                                  const std::filesystem::path &root);

}  // namespace layering
