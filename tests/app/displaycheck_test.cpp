// The analyser without a display: the check before Qt starts, and the program itself, which
// says so in one sentence and ends with its own status instead of Qt's abort.
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "displaycheck.h"

namespace velmora {
namespace {

TEST(DisplayCheck, OnlyAPlatformThatNeedsADisplayAndHasNoneIsRefused)
{
    const struct {
        const char *platform, *display, *wayland;
        bool refused;
    } cases[] = {
        {nullptr, nullptr, nullptr, true},
        {"", "", "", true},
        {nullptr, ":0", nullptr, false},
        {nullptr, nullptr, "wayland-0", false},
        {"xcb", nullptr, nullptr, true},
        {"xcb", ":1", nullptr, false},
        {"xcb", nullptr, "wayland-0", true},
        {"wayland", nullptr, "wayland-0", false},
        {"wayland", ":0", nullptr, true},
        {"offscreen", nullptr, nullptr, false},
        {"vnc", nullptr, nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.platform ? c.platform : "(unset)") + " "
                     + (c.display ? c.display : "(unset)"));
        const std::string sentence = NoDisplaySentence(c.platform, c.display, c.wayland);
        EXPECT_EQ(!sentence.empty(), c.refused) << sentence;
    }
    EXPECT_NE(NoDisplaySentence("wayland", nullptr, nullptr).find("WAYLAND_DISPLAY is not set"),
              std::string::npos);
}

#ifdef VELMORA_PATH
struct Outcome {
    int status = -1;
    std::string errors;
};

// Runs the analyser with exactly the environment `env`.
Outcome RunAnalyser(std::vector<std::string> env)
{
    char pattern[] = "/tmp/velmora-nodisplay-XXXXXX";
    const int fd = mkstemp(pattern);
    EXPECT_GE(fd, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
    char home[] = "/tmp/velmora-nodisplay-home-XXXXXX";
    EXPECT_NE(mkdtemp(home), nullptr);
    env.push_back(std::string("VELMORA_HOME=") + home);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = VELMORA_PATH, card = "--card", sim = "sim";
    char *argv[] = {program.data(), card.data(), sim.data(), nullptr};
    pid_t pid = 0;
    Outcome outcome;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    char buffer[4096];
    for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, off_t(outcome.errors.size()))) > 0;)
        outcome.errors.append(buffer, std::size_t(n));
    close(fd);
    unlink(pattern);
    rmdir(home);
    return outcome;
}

TEST(DisplayCheck, TheAnalyserWithoutADisplaySaysSoInOneSentence)
{
    for (const char *display : {"", ":4711"}) {
        SCOPED_TRACE(display);
        std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
        if (*display)
            env.push_back(std::string("DISPLAY=") + display);
        const Outcome o = RunAnalyser(env);
        EXPECT_EQ(o.status, kNoDisplayStatus) << o.errors;
        ASSERT_FALSE(o.errors.empty());
        EXPECT_EQ(o.errors.find('\n'), o.errors.size() - 1) << "one line: " << o.errors;
        EXPECT_EQ(o.errors.rfind("velmora: ", 0), 0u) << o.errors;
        EXPECT_NE(o.errors.find("xvfb-run"), std::string::npos);
        EXPECT_NE(o.errors.find("velmora-cli"), std::string::npos);
        if (*display) {
            EXPECT_NE(o.errors.find(std::string("\"") + display + "\""), std::string::npos);
        }
    }
}
#endif

}  // namespace
}  // namespace velmora
