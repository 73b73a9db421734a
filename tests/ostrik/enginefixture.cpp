#include "enginefixture.h"

// Own
#include "busframes.h"

// Simulated card
#include "cardsim/simbackends.h"

// Platform
#include "platform/clock.h"

// Test
#include "../support/testtime.h"
#include <gtest/gtest.h>

// Standard library
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace ostriktest {

namespace {

// The message the fixture registers for kind k is 2000 + k.
constexpr std::uint32_t kMessageBase = 2000;

}  // namespace

TempMacro::TempMacro(const std::string &text, const std::string &name)
{
    char pattern[] = "/tmp/ostrik_test_XXXXXX";
    const char *dir = ::mkdtemp(pattern);
    EXPECT_NE(dir, nullptr);
    dir_ = dir != nullptr ? dir : "/tmp";
    path_ = dir_ + "/" + name;
    std::ofstream(path_, std::ios::binary) << text;
}

TempMacro::~TempMacro()
{
    std::remove(path_.c_str());
    ::rmdir(dir_.c_str());
}

EngineFixture::EngineFixture(const std::string &scenario, std::int32_t mode)
{
    cardEnv_ = std::make_unique<brondeltest::ScopedEnv>("BRONDEL_CARD", "sim");
    clockEnv_ = std::make_unique<brondeltest::ScopedEnv>("BRONDEL_SIM_CLOCK", "realtime");
    if (!scenario.empty()) {
        char name[] = "/tmp/ostrik_scenario_XXXXXX";
        const int fd = ::mkstemp(name);
        EXPECT_GE(fd, 0);
        scenarioPath_ = name;
        EXPECT_EQ(::write(fd, scenario.data(), scenario.size()),
                  static_cast<ssize_t>(scenario.size()));
        ::close(fd);
    }
    scenarioEnv_ = std::make_unique<brondeltest::ScopedEnv>(
        "BRONDEL_SCENARIO", scenarioPath_.empty() ? nullptr : scenarioPath_.c_str());
    session_ = BQ_Open(0x260, mode, 0, 100000, &cardWindow_.window, BQ_MSG_NOTIFY);
    EXPECT_NE(session_, nullptr);
    if (session_ == nullptr)
        return;
    EXPECT_NE(BQ_SetMadr(session_, kOwnAddress), 0);
    cardsim::SimCard *simulated = card();
    EXPECT_TRUE(brondeltest::WaitUntil(
        [simulated] { return simulated->chipOwnAddress() == kOwnAddress; }));
    EXPECT_EQ(BQ_MacStart(session_), 1);
    engine_ = CreateEngine();
    EXPECT_NE(engine_, nullptr);
    EXPECT_EQ(AttachCard(engine_, session_), 0);
    SetBusMode(engine_, mode);
    for (std::int32_t kind : {1, 2, 6, 7, 8, 9, 10})
        SetNotify(engine_, kind, &window_, kMessageBase + static_cast<std::uint32_t>(kind));
}

EngineFixture::~EngineFixture()
{
    destroyEngine();
    if (session_ != nullptr) {
        BQ_MacStop(session_);
        BQ_Close(session_);
    }
    if (!scenarioPath_.empty())
        std::remove(scenarioPath_.c_str());
}

cardsim::SimCard *EngineFixture::card() const
{
    return cardsim::ActiveSimCard();
}

void EngineFixture::destroyEngine()
{
    if (engine_ == nullptr)
        return;
    StopEngine(engine_);
    DestroyEngine(engine_);
    engine_ = nullptr;
}

void EngineFixture::Post(void *context, std::uint32_t message, std::uintptr_t, std::intptr_t)
{
    auto *self = static_cast<EngineFixture *>(context);
    const std::uint32_t kind = message - kMessageBase;
    if (kind == OSTRIK_OUTPUT_END)
        self->ends_.fetch_add(1);
    else if (kind < 11)
        self->posts_[kind].fetch_add(1);
}

std::int32_t EngineFixture::load(const std::string &text, std::int32_t *number,
                                 std::string *errorText)
{
    macro_ = std::make_unique<TempMacro>(text);
    std::int32_t errorNumber = 12345;
    char buffer[OSTRIK_ERROR_TEXT_SIZE];
    std::memset(buffer, 'x', sizeof buffer);
    const std::int32_t result = LoadMacro(engine_, macro_->path().c_str(), &errorNumber, buffer);
    EXPECT_NE(std::memchr(buffer, 0, sizeof buffer), nullptr) << "error text not terminated";
    if (number != nullptr)
        *number = errorNumber;
    if (errorText != nullptr)
        *errorText = buffer;
    return result;
}

void EngineFixture::run(const std::string &text)
{
    std::int32_t number = 0;
    std::string error;
    ASSERT_EQ(load(text, &number, &error), 0) << "LOAD ERR [" << number << "] : " << error;
    ASSERT_EQ(ExecuteMacro(engine_), 0);
}

void EngineFixture::collect()
{
    if (engine_ == nullptr)
        return;
    for (std::int32_t kind : {1, 2, 6, 7, 8, 9}) {
        while (fetched_[kind] < posts_[kind].load()) {
            ++fetched_[kind];
            std::uint8_t buffer[OSTRIK_OUTPUT_BUFFER_SIZE];
            if (FetchOutput(engine_, kind, buffer) != 0)
                continue;
            OutputLine line{kind, 0, 0, {}};
            std::memcpy(&line.number, buffer, 4);
            std::memcpy(&line.ms, buffer + 4, 4);
            const auto *text = reinterpret_cast<const char *>(buffer + OSTRIK_OUTPUT_TEXT_OFFSET);
            line.text.assign(text, strnlen(text, OSTRIK_OUTPUT_BUFFER_SIZE - OSTRIK_OUTPUT_TEXT_OFFSET));
            std::lock_guard lock(linesMutex_);
            lines_.push_back(std::move(line));
        }
    }
}

bool EngineFixture::waitFor(const std::function<bool()> &done, std::uint32_t timeoutMs)
{
    const std::uint32_t start = platform::TickCount();
    for (;;) {
        collect();
        if (done())
            return true;
        if (platform::TickCount() - start > velmoratest::ScaledMs(timeoutMs))
            return false;
        platform::SleepMs(1);
    }
}

bool EngineFixture::waitForEnd(std::uint32_t timeoutMs)
{
    const bool result = waitFor([this] { return ended(); }, timeoutMs);
    // Lines posted before the end are there to fetch now.
    collect();
    return result;
}

std::vector<OutputLine> EngineFixture::lines(std::int32_t kind) const
{
    std::lock_guard lock(linesMutex_);
    std::vector<OutputLine> of;
    for (const OutputLine &line : lines_)
        if (line.kind == kind)
            of.push_back(line);
    return of;
}

std::vector<std::string> EngineFixture::texts(std::int32_t kind) const
{
    std::vector<std::string> out;
    for (const OutputLine &line : lines(kind))
        out.push_back(line.text);
    return out;
}

bool EngineFixture::hasText(std::int32_t kind, const std::string &part) const
{
    for (const OutputLine &line : lines(kind))
        if (line.text.find(part) != std::string::npos)
            return true;
    return false;
}

}  // namespace ostriktest
