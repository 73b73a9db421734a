// The question before a save replaces a file: asked only when a file is there, and only Yes
// lets the save go on.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "replacecheck.h"
#include "support/fakes.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

TEST(ReplaceCheck, AsksOnlyForAFileThereAndGoesOnOnlyOnYes)
{
    char pattern[] = "/tmp/velmora-replacecheck-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    std::ofstream(dir / "run1.ie2") << "TRC2\r\n";
    fs::create_directory(dir / "folder.ie2");

    using Answer = MessageSink::Answer;
    struct Case {
        const char *name;
        std::deque<Answer> answers;
        bool asked;
        bool mayWrite;
    } cases[] = {
        {"new.ie2", {}, false, true},
        {"folder.ie2", {}, false, true},  // the open refuses it with its own message
        {"run1.ie2", {Answer::Yes}, true, true},
        {"run1.ie2", {Answer::No}, true, false},
        {"run1.ie2", {}, true, false},  // the box closed without an answer
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingSink messages;
        messages.answers = c.answers;
        EXPECT_EQ(MayWriteFile(messages, MessageOwner::TraceWindow, (dir / c.name).string()),
                  c.mayWrite);
        EXPECT_TRUE(messages.shown.empty());
        if (c.asked) {
            ASSERT_EQ(messages.asked.size(), 1u);
            EXPECT_EQ(messages.asked[0].first, MessageOwner::TraceWindow);
            EXPECT_EQ(messages.asked[0].second, "run1.ie2 already exists. Replace it?");
        } else {
            EXPECT_TRUE(messages.asked.empty());
        }
    }
    EXPECT_EQ(ReplaceQuestion("/a/b.old/run2"), "run2 already exists. Replace it?");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace velmora
