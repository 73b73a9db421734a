// The layering rule over the whole tree: every #include of every folder resolved, and none
// that the rule forbids. The checker itself is shown its faults on small trees of its own.

// Own
#include "includegraph.h"
#include "layeringrule.h"

// Test
#include "support/tempdir.h"
#include <gtest/gtest.h>

// Standard library
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using layering::Breaches;
using layering::LayeringRule;
using layering::Module;
using layering::ReadIncludeGraph;
using layering::RuleFaults;

namespace {

std::string Lines(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

void Write(const fs::path &root, const std::string &file, const std::string &text)
{
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
}

}  // namespace

TEST(IncludeRule, TheRuleHasNoCircleAndNamesOnlyItsOwnModules)
{
    EXPECT_EQ(Lines(RuleFaults(LayeringRule())), "");
}

TEST(IncludeRule, NoIncludeOfTheTreeBreaksIt)
{
    const fs::path root = VELMORA_SOURCE_DIR;
    const layering::IncludeGraph graph = ReadIncludeGraph(root);
    // The tree is read at all: its own card library header and a known include of it.
    ASSERT_NE(std::find(graph.files.begin(), graph.files.end(), "library/include/brondel.h"),
              graph.files.end());
    const bool workerIncludesItsState =
        std::any_of(graph.includes.begin(), graph.includes.end(), [](const auto &include) {
            return include.from == "library/src/worker.h" &&
                   include.candidates == std::vector<std::string>{"library/src/workerstate.h"};
        });
    EXPECT_TRUE(workerIncludesItsState);
    EXPECT_EQ(Lines(Breaches(LayeringRule(), graph, root)), "");
}

TEST(IncludeRule, InsideTheCardLibraryOnlyTheSessionIncludesTheWorkerLoop)
{
    const layering::IncludeGraph graph = ReadIncludeGraph(VELMORA_SOURCE_DIR);
    std::vector<std::string> reachingUp;
    for (const layering::Include &include : graph.includes) {
        const bool ofTheLibrary = include.from.rfind("library/", 0) == 0;
        const bool mayInclude =
            include.from == "library/src/worker.cpp" || include.from == "library/src/session.cpp";
        if (ofTheLibrary && !mayInclude &&
            include.candidates == std::vector<std::string>{"library/src/worker.h"})
            reachingUp.push_back(include.from + ":" + std::to_string(include.line));
    }
    EXPECT_EQ(Lines(reachingUp), "");
}

TEST(IncludeRule, FindsEveryKindOfBreachInATreeOfItsOwn)
{
    const velmora::test::TempDir dir;
    const fs::path root = dir.path();
    const std::vector<Module> rule = {
        {.name = "platform", .folders = {"platform"}},
        {.name = "library", .folders = {"library"}, .reaches = {"platform"}},
        {.name = "cardsim", .folders = {"cardsim"}, .reaches = {"platform"}},
        {.name = "app", .folders = {"app"}, .reaches = {"library", "platform"}},
        {.name = "tests", .folders = {"tests"}, .reachesAll = true},
    };
    Write(root, "platform/include/platform/debug.h", "#pragma once\n");
    Write(root, "cardsim/include/cardsim/simcard.h", "#include \"platform/debug.h\"\n");
    Write(root, "library/src/port.h", "#include \"platform/debug.h\"\n#include <vector>\n");
    Write(root, "library/src/choice.cpp", "#include \"port.h\"\n\n  #  include <cardsim/simcard.h>\n");
    Write(root, "library/src/names.h", "#pragma once\n");
    Write(root, "app/names.h", "#pragma once\n");
    Write(root, "app/window.cpp",
          "#include \"ui_window.h\"\n#include \"ui_missing.h\"\n#include \"src/names.h\"\n");
    Write(root, "app/menu.cpp", "#include \"names.h\"\n");
    Write(root, "tests/any.cpp", "#include \"cardsim/simcard.h\"\n#include \"names.h\"\n");
    Write(root, "resources/window.ui", "<ui/>\n");
    Write(root, "scripts/tool.cpp", "int main() {}\n");
    fs::create_directories(root / "build" / "app");
    Write(root, "build/app/generated.cpp", "#include \"cardsim/simcard.h\"\n");

    const std::vector<std::string> found = Breaches(rule, ReadIncludeGraph(root), root);
    // Beside the including file first, so app/menu.cpp means app/names.h; the test's "names.h"
    // could be either.
    EXPECT_EQ(Lines(found),
              "scripts/tool.cpp: in no module of the rule; draw its folder into it\n"
              "app/window.cpp:2: \"ui_missing.h\" names no file of the tree\n"
              "library/src/choice.cpp:3: library may not reach cardsim "
              "(cardsim/include/cardsim/simcard.h)\n"
              "tests/any.cpp:2: \"names.h\" names headers of several modules; give them names "
              "of their own\n");
}

TEST(IncludeRule, ACircleOrAnUnknownModuleIsAFaultOfTheRule)
{
    const std::vector<Module> rule = {
        {.name = "a", .folders = {"a"}, .reaches = {"b"}},
        {.name = "b", .folders = {"b"}, .reaches = {"a", "nowhere"}},
        {.name = "c", .folders = {"c"}, .reaches = {"a"}},
        {.name = "d", .folders = {"d"}},
    };
    EXPECT_EQ(Lines(RuleFaults(rule)),
              "b reaches \"nowhere\", which the rule does not define\n"
              "a is in a circle of modules or stands on one\n"
              "b is in a circle of modules or stands on one\n"
              "c is in a circle of modules or stands on one\n");
}
