#include "layeringrule.h"

// Standard library
#include <algorithm>
#include <map>
#include <set>

namespace layering {

namespace fs = std::filesystem;

const std::vector<Module> &LayeringRule()
{
    // From the bottom up. A module not yet in the tree costs nothing here.
    static const std::vector<Module> kRule = {
        {.name = "platform", .folders = {"platform"}},
        {.name = "contracts", .folders = {"contracts"}},
        {.name = "wave", .folders = {"wave"}, .reaches = {"platform"}},
        {.name = "cardsim", .folders = {"cardsim"}, .reaches = {"platform", "wave"}},
        {.name = "zemtal", .folders = {"zemtal"}, .reaches = {"platform", "contracts"}},
        // The card library reaches the card only through its port layer on the platform's
        // seams; the card back-ends (cardsim) are linked by the programs.
        {.name = "library", .folders = {"library"}, .reaches = {"platform", "contracts"}},
        // The macro engine paces its sends by the bus's mode timing (wave/bustiming.h).
        {.name = "ostrik", .folders = {"ostrik"}, .reaches = {"library", "wave", "contracts", "platform"}},
        {.name = "files", .folders = {"files"}, .reaches = {"library", "wave", "platform"}},
        {.name = "tools", .folders = {"tools"}, .reaches = {"library", "files", "wave", "platform"}},
        {.name = "session", .folders = {"session"}, .reaches = {"library", "files"}},
        // The plain classes of the statistics, below every window module.
        {.name = "stats/names", .folders = {"stats/names"}, .reaches = {"library", "files"}},
        {.name = "stats/statistics",
         .folders = {"stats/statistics"},
         .reaches = {"stats/names", "session", "files", "library", "wave"}},
        // The window modules: none includes another's headers.
        {.name = "trace",
         .folders = {"trace"},
         .reaches = {"session", "files", "library", "stats/names", "stats/statistics"}},
        {.name = "conditions", .folders = {"conditions"}, .reaches = {"session", "files", "library"}},
        {.name = "conditions/dialogs",
         .folders = {"conditions/dialogs"},
         .reaches = {"conditions", "session", "files", "library"}},
        {.name = "macro", .folders = {"macro"}, .reaches = {"session", "files", "library", "contracts"}},
        {.name = "stats",
         .folders = {"stats"},
         .reaches = {"stats/names", "stats/statistics", "session", "files", "library"}},
        {.name = "app",
         .folders = {"app"},
         .reaches = {"trace", "conditions", "conditions/dialogs", "macro", "stats", "stats/names",
                     "stats/statistics", "session", "files", "library", "contracts", "platform"}},
        {.name = "cli",
         .folders = {"cli"},
         .reaches = {"app", "conditions", "stats/names", "stats/statistics", "session", "files",
                     "library", "contracts", "cardsim", "wave", "platform"}},
        {.name = "tests", .folders = {"tests"}, .reachesAll = true},
        {.name = "bench", .folders = {"bench"}, .reachesAll = true},
        {.name = "fuzz", .folders = {"fuzz"}, .reachesAll = true},
    };
    return kRule;
}

const Module *ModuleOf(const std::vector<Module> &rule, std::string_view file)
{
    const Module *best = nullptr;
    std::size_t bestLength = 0;
    for (const Module &module : rule) {
        for (const std::string_view folder : module.folders) {
            const bool inside = file.size() > folder.size() && file.substr(0, folder.size()) == folder &&
                                file[folder.size()] == '/';
            if (inside && folder.size() > bestLength) {
                best = &module;
                bestLength = folder.size();
            }
        }
    }
    return best;
}

std::vector<std::string> RuleFaults(const std::vector<Module> &rule)
{
    std::vector<std::string> faults;
    std::map<std::string_view, const Module *> byName;
    for (const Module &module : rule)
        byName[module.name] = &module;
    for (const Module &module : rule) {
        for (const std::string_view reached : module.reaches) {
            if (byName.count(reached) == 0)
                faults.push_back(std::string(module.name) + " reaches \"" + std::string(reached) +
                                 "\", which the rule does not define");
        }
    }
    // Takes away, round by round, the modules that reach only modules already taken; what
    // is left reaches round in a circle.
    std::set<std::string_view> placed;
    for (bool progress = true; progress;) {
        progress = false;
        for (const Module &module : rule) {
            if (placed.count(module.name) != 0)
                continue;
            const bool below = std::all_of(
                module.reaches.begin(), module.reaches.end(), [&](std::string_view reached) {
                    return placed.count(reached) != 0 || byName.count(reached) == 0;
                });
            if (below) {
                placed.insert(module.name);
                progress = true;
            }
        }
    }
    for (const Module &module : rule) {
        if (placed.count(module.name) == 0)
            faults.push_back(std::string(module.name) + " is in a circle of modules or stands on one");
    }
    return faults;
}

namespace {

bool MayReach(const Module &from, const Module &to)
{
    return &from == &to || from.reachesAll ||
           std::find(from.reaches.begin(), from.reaches.end(), to.name) != from.reaches.end();
}

// A form's generated header: ui_NAME.h from resources/NAME.ui.
bool IsGeneratedForm(const std::string &written, const fs::path &root)
{
    const std::string prefix = "ui_";
    const std::string suffix = ".h";
    if (written.size() <= prefix.size() + suffix.size() || written.rfind(prefix, 0) != 0 ||
        written.compare(written.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string form =
        written.substr(prefix.size(), written.size() - prefix.size() - suffix.size());
    return fs::exists(root / "resources" / (form + ".ui"));
}

std::string Where(const Include &include)
{
    return include.from + ":" + std::to_string(include.line) + ": ";
}

}  // namespace

std::vector<std::string> Breaches(const std::vector<Module> &rule, const IncludeGraph &graph,
                                  const fs::path &root)
{
    std::vector<std::string> breaches;
    for (const std::string &file : graph.files) {
        if (ModuleOf(rule, file) == nullptr)
            breaches.push_back(file + ": in no module of the rule; draw its folder into it");
    }
    for (const Include &include : graph.includes) {
        const Module *from = ModuleOf(rule, include.from);
        if (from == nullptr)
            continue;
        if (include.candidates.empty()) {
            if (include.quoted && !IsGeneratedForm(include.written, root))
                breaches.push_back(Where(include) + "\"" + include.written +
                                   "\" names no file of the tree");
            continue;
        }
        std::set<const Module *> targets;
        for (const std::string &candidate : include.candidates)
            targets.insert(ModuleOf(rule, candidate));
        if (targets.size() > 1) {
            breaches.push_back(Where(include) + "\"" + include.written +
                               "\" names headers of several modules; give them names of their own");
            continue;
        }
        const Module *to = *targets.begin();
        if (to != nullptr && !MayReach(*from, *to))
            breaches.push_back(Where(include) + std::string(from->name) + " may not reach " +
                               std::string(to->name) + " (" + include.candidates.front() + ")");
    }
    return breaches;
}

}  // namespace layering
