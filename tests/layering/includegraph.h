// Every #include of a source tree, resolved to the file it names: the edges the layering
// rule is checked against.
#pragma once

// Standard library
#include <filesystem>
#include <string>
#include <vector>

namespace layering {

struct Include {
    std::string from;        // the including file, relative to the tree's root
    int line = 0;
    std::string written;     // as written between the quotes or brackets
    bool quoted = false;
    // The files it may name, relative to the root: none for a header outside the tree (a
    // system or package header), several when more than one file of the tree ends in it.
    std::vector<std::string> candidates;
};

struct IncludeGraph {
    std::vector<std::string> files;  // the tree's C and C++ files, relative to the root
    std::vector<Include> includes;
};

// Reads every C and C++ file below `root` (build trees, hidden folders and fuzz corpora left
// out) and resolves its includes: first beside the including file, then as the end of a
// path in the tree.
IncludeGraph ReadIncludeGraph(const std::filesystem::path &root);

}  // namespace layering
