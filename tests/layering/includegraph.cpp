#include "includegraph.h"

// Standard library
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace layering {

namespace fs = std::filesystem;

namespace {

bool IsSourceFile(const fs::path &path)
{
    static const std::set<std::string> kEndings = {".c", ".cc", ".cpp", ".h", ".hpp"};
    return kEndings.count(path.extension().string()) != 0;
}

// Folders that hold no source of the tree: build trees (wherever they are), version control
// and the fuzz targets' corpora.
bool IsSkippedFolder(const fs::path &folder, const fs::path &relative)
{
    const std::string name = folder.filename().string();
    if (name.empty() || name[0] == '.' || name.rfind("build", 0) == 0)
        return true;
    if (relative == fs::path("fuzz") / "corpus")
        return true;
    return fs::exists(folder / "CMakeCache.txt");
}

std::vector<std::string> ListSourceFiles(const fs::path &root)
{
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path relative = fs::relative(it->path(), root);
        if (it->is_directory()) {
            if (IsSkippedFolder(it->path(), relative))
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && IsSourceFile(it->path()))
            files.push_back(relative.generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class Resolver {
public:
    explicit Resolver(const std::vector<std::string> &files)
        : known_(files.begin(), files.end())
    {
        for (const std::string &file : files)
            byName_[fs::path(file).filename().string()].push_back(file);
    }

    std::vector<std::string> resolve(const std::string &from, const std::string &written) const
    {
        const std::string beside =
            (fs::path(from).parent_path() / written).lexically_normal().generic_string();
        if (known_.count(beside) != 0)
            return {beside};
        std::vector<std::string> found;
        const auto named = byName_.find(fs::path(written).filename().string());
        if (named == byName_.end())
            return found;
        for (const std::string &file : named->second) {
            if (file == written || EndsWith(file, "/" + written))
                found.push_back(file);
        }
        return found;
    }

private:
    static bool EndsWith(const std::string &text, const std::string &end)
    {
        return text.size() >= end.size() &&
               text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

    std::set<std::string> known_;
    std::map<std::string, std::vector<std::string>> byName_;
};

}  // namespace

IncludeGraph ReadIncludeGraph(const fs::path &root)
{
    IncludeGraph graph;
    graph.files = ListSourceFiles(root);
    const Resolver resolver(graph.files);
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    for (const std::string &file : graph.files) {
        std::ifstream in(root / file);
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            std::smatch match;
            if (!std::regex_search(text, match, kInclude))
                continue;
            Include include;
            include.from = file;
            include.line = line;
            include.quoted = match[1] == "\"";
            include.written = match[2];
            include.candidates = resolver.resolve(file, include.written);
            graph.includes.push_back(std::move(include));
        }
    }
    return graph;
}

}  // namespace layering
