// Contracts
#include "zemtal.h"

// Project
#include "platform/clock.h"
#include "platform/threadqueue.h"

// Test framework
#include <gtest/gtest.h>

// System
#include <cstdlib>

// Standard library
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t WorkerMessage = 1126;
constexpr std::uint32_t NotifyMessage = 1124;
constexpr std::uint32_t Quit = 1127;
constexpr std::uint32_t Size = 560;
constexpr std::size_t Limit = 65536;

using Message = std::array<unsigned char, Size>;

Message MakeMessage(std::int32_t code, unsigned char fill)
{
    Message m;
    m.fill(fill);
    std::memcpy(m.data(), &code, sizeof code);
    return m;
}

std::int32_t CodeOf(const Message &m)
{
    std::int32_t code = 0;
    std::memcpy(&code, m.data(), sizeof code);
    return code;
}

struct ChannelDeleter {
    void operator()(ZemtalChannel *channel) const { CloseChannel(channel); }
};
using ChannelPtr = std::unique_ptr<ZemtalChannel, ChannelDeleter>;

// Counts the notify messages the channel posts to the caller's window.
struct CountingWindow {
    static void Post(void *context, uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        auto *self = static_cast<CountingWindow *>(context);
        self->posts.fetch_add(1);
        if (message != NotifyMessage || wParam != 0 || lParam != 0)
            self->wrongMessages.fetch_add(1);
    }

    std::atomic<int> posts{0};
    std::atomic<int> wrongMessages{0};
    NotifyWindow window{&CountingWindow::Post, this};
};

// A worker thread that only waits for quit; commands posted to it queue their wake-ups.
class ChannelTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(worker_.start([] {
            platform::ThreadMessage m;
            platform::GetThreadMessage(m, Quit, Quit);
        }));
    }

    void TearDown() override
    {
        platform::PostThreadMessage(worker_.id(), Quit, 0, 0);
        EXPECT_TRUE(worker_.waitForEnd(1000));
    }

    ChannelPtr Create(std::int32_t depth = 100, NotifyWindow *window = nullptr,
                      std::uint32_t size = Size)
    {
        return ChannelPtr(CreateChannel("VKRELMS", window, worker_.id(), WorkerMessage,
                                        NotifyMessage, size, depth));
    }

    platform::Thread worker_;
};

TEST_F(ChannelTest, CreateAndClose)
{
    ZemtalChannel *channel = CreateChannel("VKRELMS", nullptr, worker_.id(), WorkerMessage,
                                           NotifyMessage, Size, 100);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(DroppedNotifications(channel), 0u);
    EXPECT_NE(CloseChannel(channel), 0);
    EXPECT_EQ(CloseChannel(nullptr), 0);
    EXPECT_EQ(DroppedNotifications(nullptr), 0u);
}

TEST_F(ChannelTest, CreateRefusesUnusableArguments)
{
    EXPECT_EQ(CreateChannel("VKRELMS", nullptr, 0, WorkerMessage, NotifyMessage, Size, 100),
              nullptr);
    EXPECT_EQ(CreateChannel("VKRELMS", nullptr, worker_.id(), WorkerMessage, NotifyMessage, 0, 100),
              nullptr);
    EXPECT_EQ(CreateChannel("VKRELMS", nullptr, worker_.id(), WorkerMessage, NotifyMessage, 3, 100),
              nullptr);
}

// Both directions, through one table of the post and take pair.
struct DirectionCase {
    const char *name;
    int32_t (*post)(ZemtalChannel *, const void *, uint32_t);
    int32_t (*take)(ZemtalChannel *, void *, uint32_t);
};

const DirectionCase Directions[] = {
    {"commands", &PostCommand, &TakeCommand},
    {"notifications", &PostNotification, &TakeNotification},
};

TEST_F(ChannelTest, EachDirectionDeliversWholeCopiesInOrder)
{
    for (const DirectionCase &d : Directions) {
        SCOPED_TRACE(d.name);
        ChannelPtr channel = Create();
        ASSERT_TRUE(channel);
        std::vector<Message> sent;
        Message outgoing;
        for (int i = 0; i < 5; ++i) {
            outgoing = MakeMessage(i + 1, static_cast<unsigned char>(0x40 + i));
            sent.push_back(outgoing);
            ASSERT_NE(d.post(channel.get(), outgoing.data(), Size), 0);
        }
        outgoing.fill(0);  // the channel holds copies, not the sender's buffer
        for (const Message &expected : sent) {
            Message got{};
            ASSERT_NE(d.take(channel.get(), got.data(), Size), 0);
            EXPECT_EQ(got, expected);
        }
        Message untouched = MakeMessage(99, 0xEE);
        EXPECT_EQ(d.take(channel.get(), untouched.data(), Size), 0);
        EXPECT_EQ(untouched, MakeMessage(99, 0xEE));
    }
}

TEST_F(ChannelTest, DirectionsAreIndependent)
{
    ChannelPtr channel = Create();
    const Message command = MakeMessage(1, 0x11);
    const Message notification = MakeMessage(6, 0x66);
    ASSERT_NE(PostCommand(channel.get(), command.data(), Size), 0);
    ASSERT_NE(PostNotification(channel.get(), notification.data(), Size), 0);
    Message got{};
    ASSERT_NE(TakeNotification(channel.get(), got.data(), Size), 0);
    EXPECT_EQ(got, notification);
    EXPECT_EQ(TakeNotification(channel.get(), got.data(), Size), 0);
    ASSERT_NE(TakeCommand(channel.get(), got.data(), Size), 0);
    EXPECT_EQ(got, command);
}

TEST_F(ChannelTest, WrongArgumentsAreRefusedWithoutTouchingBuffers)
{
    ChannelPtr channel = Create();
    for (const DirectionCase &d : Directions) {
        SCOPED_TRACE(d.name);
        const Message message = MakeMessage(1, 0x22);
        ASSERT_NE(d.post(channel.get(), message.data(), Size), 0);
        for (std::uint32_t wrongSize : {0u, Size - 1, Size + 1}) {
            EXPECT_EQ(d.post(channel.get(), message.data(), wrongSize), 0) << wrongSize;
            Message buffer = MakeMessage(77, 0x77);
            EXPECT_EQ(d.take(channel.get(), buffer.data(), wrongSize), 0) << wrongSize;
            EXPECT_EQ(buffer, MakeMessage(77, 0x77)) << wrongSize;
        }
        EXPECT_EQ(d.post(nullptr, message.data(), Size), 0);
        EXPECT_EQ(d.post(channel.get(), nullptr, Size), 0);
        Message buffer{};
        EXPECT_EQ(d.take(nullptr, buffer.data(), Size), 0);
        EXPECT_EQ(d.take(channel.get(), nullptr, Size), 0);
        // The refusals left the one accepted message alone.
        ASSERT_NE(d.take(channel.get(), buffer.data(), Size), 0);
        EXPECT_EQ(buffer, message);
        EXPECT_EQ(d.take(channel.get(), buffer.data(), Size), 0);
    }
}

// The worker peeks its queue and takes one command per worker message, as the capture loop
// does; every wake-up must find its command.
TEST(ChannelWorker, WorkerMessagePostedOncePerCommandAfterItIsQueued)
{
    constexpr int Commands = 500;
    std::atomic<ZemtalChannel *> shared{nullptr};
    int wakeUps = 0;
    int taken = 0;
    int wrongWakeUps = 0;
    std::vector<std::int32_t> codes;
    platform::Thread worker;
    ASSERT_TRUE(worker.start([&] {
        platform::ThreadMessage m;
        for (;;) {
            if (!platform::PeekThreadMessage(m, 1124, 1128)) {
                platform::YieldThread();
                continue;
            }
            if (m.message == Quit)
                return;
            ++wakeUps;
            if (m.message != WorkerMessage || m.wParam != 0 || m.lParam != 0)
                ++wrongWakeUps;
            Message command{};
            if (TakeCommand(shared.load(), command.data(), Size) != 0) {
                ++taken;
                codes.push_back(CodeOf(command));
            }
        }
    }));
    ChannelPtr channel(CreateChannel("VKRELMS", nullptr, worker.id(), WorkerMessage,
                                     NotifyMessage, Size, 0));
    ASSERT_TRUE(channel);
    shared = channel.get();
    for (int i = 0; i < Commands; ++i) {
        const Message command = MakeMessage(i, 0);
        ASSERT_NE(PostCommand(channel.get(), command.data(), Size), 0);
    }
    ASSERT_TRUE(platform::PostThreadMessage(worker.id(), Quit, 0, 0));
    ASSERT_TRUE(worker.waitForEnd(5000));
    EXPECT_EQ(wakeUps, Commands);
    EXPECT_EQ(taken, Commands);
    EXPECT_EQ(wrongWakeUps, 0);
    ASSERT_EQ(codes.size(), static_cast<std::size_t>(Commands));
    for (int i = 0; i < Commands; ++i)
        EXPECT_EQ(codes[i], i);
}

TEST(ChannelWorker, CommandToAnEndedWorkerIsRefusedAndNotQueued)
{
    platform::Thread worker;
    ASSERT_TRUE(worker.start([] {}));
    ASSERT_TRUE(worker.waitForEnd(1000));
    ChannelPtr channel(CreateChannel("VKRELMS", nullptr, worker.id(), WorkerMessage,
                                     NotifyMessage, Size, 10));
    ASSERT_TRUE(channel);
    const Message command = MakeMessage(1, 0);
    EXPECT_EQ(PostCommand(channel.get(), command.data(), Size), 0);
    Message got{};
    EXPECT_EQ(TakeCommand(channel.get(), got.data(), Size), 0);
}

TEST_F(ChannelTest, NotifyMessagePostedOncePerNotificationAfterItIsQueued)
{
    // The window takes the notification inside its callback: it must already be there.
    struct TakingWindow {
        static void Post(void *context, uint32_t message, uintptr_t, intptr_t)
        {
            auto *self = static_cast<TakingWindow *>(context);
            Message got{};
            if (message == NotifyMessage && TakeNotification(self->channel, got.data(), Size) != 0)
                self->codes.push_back(CodeOf(got));
            else
                ++self->missed;
        }
        ZemtalChannel *channel = nullptr;
        std::vector<std::int32_t> codes;
        int missed = 0;
    } taking;
    NotifyWindow window{&TakingWindow::Post, &taking};
    ChannelPtr channel = Create(100, &window);
    taking.channel = channel.get();
    const std::int32_t sent[] = {1, 1, 6, 1, 5, 3};
    for (std::int32_t code : sent) {
        const Message m = MakeMessage(code, 0);
        EXPECT_NE(PostNotification(channel.get(), m.data(), Size), 0);
    }
    EXPECT_EQ(taking.missed, 0);
    EXPECT_EQ(taking.codes, std::vector<std::int32_t>(std::begin(sent), std::end(sent)));
}

TEST_F(ChannelTest, NotificationsWithoutAWindowAreStillQueued)
{
    NotifyWindow noCallback{nullptr, nullptr};
    for (NotifyWindow *window : {static_cast<NotifyWindow *>(nullptr), &noCallback}) {
        ChannelPtr channel = Create(100, window);
        const Message m = MakeMessage(1, 0x31);
        EXPECT_NE(PostNotification(channel.get(), m.data(), Size), 0);
        Message got{};
        ASSERT_NE(TakeNotification(channel.get(), got.data(), Size), 0);
        EXPECT_EQ(got, m);
    }
}

// Depth 0, negative and small all mean the 65536 floor; a larger depth raises the limit.
TEST_F(ChannelTest, CommandsAreRefusedOnlyBeyondTheLimit)
{
    struct DepthCase {
        std::int32_t depth;
        std::size_t limit;
    };
    const DepthCase cases[] = {{0, Limit}, {-5, Limit}, {100, Limit}, {70000, 70000}};
    for (const DepthCase &c : cases) {
        SCOPED_TRACE(c.depth);
        ChannelPtr channel = Create(c.depth, nullptr, 8);
        ASSERT_TRUE(channel);
        unsigned char command[8] = {};
        for (std::size_t i = 0; i < c.limit; ++i)
            ASSERT_NE(PostCommand(channel.get(), command, 8), 0) << i;
        EXPECT_EQ(PostCommand(channel.get(), command, 8), 0);
        ASSERT_NE(TakeCommand(channel.get(), command, 8), 0);
        EXPECT_NE(PostCommand(channel.get(), command, 8), 0);
        EXPECT_EQ(PostCommand(channel.get(), command, 8), 0);
    }
}

class NotificationLimitTest : public ChannelTest {
protected:
    static constexpr std::uint32_t Small = 8;

    static int Post(ZemtalChannel *channel, std::int32_t code)
    {
        unsigned char m[Small] = {};
        std::memcpy(m, &code, sizeof code);
        return PostNotification(channel, m, Small);
    }

    void SetUp() override
    {
        ChannelTest::SetUp();
        channel_ = Create(0, &window_.window, Small);
        ASSERT_TRUE(channel_);
        for (std::size_t i = 0; i < Limit; ++i)
            ASSERT_NE(Post(channel_.get(), 1), 0) << i;
        ASSERT_EQ(DroppedNotifications(channel_.get()), 0u);
    }

    CountingWindow window_;
    ChannelPtr channel_;
};

TEST_F(NotificationLimitTest, FramesBeyondTheLimitAreDroppedAndCountedStatusIsKept)
{
    EXPECT_EQ(Post(channel_.get(), 1), 0);
    EXPECT_EQ(DroppedNotifications(channel_.get()), 1u);
    const std::int32_t statusCodes[] = {3, 5, 6, 7, 8};
    for (std::int32_t code : statusCodes)
        EXPECT_NE(Post(channel_.get(), code), 0) << code;
    EXPECT_EQ(Post(channel_.get(), 1), 0);
    EXPECT_EQ(DroppedNotifications(channel_.get()), 2u);
    // A dropped frame is not announced; every kept message is, once.
    EXPECT_EQ(window_.posts.load(), static_cast<int>(Limit) + 5);
    EXPECT_EQ(window_.wrongMessages.load(), 0);

    unsigned char m[Small];
    for (std::size_t i = 0; i < Limit; ++i) {
        ASSERT_NE(TakeNotification(channel_.get(), m, Small), 0);
        std::int32_t code;
        std::memcpy(&code, m, sizeof code);
        ASSERT_EQ(code, 1);
    }
    for (std::int32_t expected : statusCodes) {
        ASSERT_NE(TakeNotification(channel_.get(), m, Small), 0);
        std::int32_t code;
        std::memcpy(&code, m, sizeof code);
        EXPECT_EQ(code, expected);
    }
    EXPECT_EQ(TakeNotification(channel_.get(), m, Small), 0);
}

TEST_F(NotificationLimitTest, RoomMadeByTheCallerIsUsedAgain)
{
    unsigned char m[Small];
    ASSERT_NE(TakeNotification(channel_.get(), m, Small), 0);
    EXPECT_NE(Post(channel_.get(), 1), 0);
    EXPECT_EQ(Post(channel_.get(), 1), 0);
    EXPECT_EQ(DroppedNotifications(channel_.get()), 1u);
}

TEST_F(NotificationLimitTest, DropsAreReportedSparinglyButCountedExactly)
{
    setenv("VELMORA_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2500; ++i)
        Post(channel_.get(), 1);
    const std::string written = testing::internal::GetCapturedStderr();
    unsetenv("VELMORA_DEBUG");
    EXPECT_EQ(DroppedNotifications(channel_.get()), 2500u);
    std::size_t lines = 0;
    for (char c : written)
        lines += c == '\n';
    EXPECT_EQ(lines, 3u) << written;  // the first, the 1000th and the 2000th drop
    EXPECT_NE(written.find("VKRELMS"), std::string::npos) << written;
}

// The caller takes what is queued in one step and then one message at a time; what comes
// meanwhile follows in order, and the limit counts what the caller has not taken yet.
TEST_F(ChannelTest, NotificationsPostedWhileTheCallerIsAmidTheQueuedOnesFollowThem)
{
    ChannelPtr channel = Create(0, nullptr, 8);
    ASSERT_TRUE(channel);
    const auto post = [&](std::int32_t code, std::int32_t number) {
        std::int32_t m[2] = {code, number};
        return PostNotification(channel.get(), m, 8);
    };
    const auto take = [&](std::int32_t &code, std::int32_t &number) {
        std::int32_t m[2] = {-1, -1};
        const int taken = TakeNotification(channel.get(), m, 8);
        code = m[0];
        number = m[1];
        return taken;
    };
    std::int32_t number = 0;
    for (; number < std::int32_t(Limit); ++number)
        ASSERT_NE(post(1, number), 0);
    std::int32_t code = 0, got = 0;
    for (std::int32_t i = 0; i < 10; ++i) {
        ASSERT_NE(take(code, got), 0);
        ASSERT_EQ(got, i);
    }
    // Room for exactly the ten taken; a status notification is kept beyond it.
    for (std::int32_t i = 0; i < 10; ++i, ++number)
        ASSERT_NE(post(1, number), 0) << i;
    EXPECT_EQ(post(1, -2), 0);
    EXPECT_EQ(DroppedNotifications(channel.get()), 1u);
    ASSERT_NE(post(6, number++), 0);
    for (std::int32_t i = 10; i < number; ++i) {
        ASSERT_NE(take(code, got), 0) << i;
        ASSERT_EQ(got, i);
        ASSERT_EQ(code, i == number - 1 ? 6 : 1);
    }
    EXPECT_EQ(take(code, got), 0);
    EXPECT_EQ(got, -1);
    // Empty again: the full room is there.
    for (std::int32_t i = 0; i < std::int32_t(Limit); ++i)
        ASSERT_NE(post(1, i), 0) << i;
    EXPECT_EQ(post(1, 0), 0);
}

// The channel keeps each notification as its difference from the one before: whatever a
// message changes (nothing, one byte, the last bytes of a size that is no multiple of eight,
// everything), each comes out byte for byte as it was posted, in order, while the caller
// takes them in batches of every length and the queue runs through many blocks.
TEST_F(ChannelTest, NotificationsComeOutByteForByteHoweverMuchEachChanged)
{
    for (const std::uint32_t size : {4u, 13u, Size}) {
        SCOPED_TRACE(size);
        ChannelPtr channel = Create(0, nullptr, size);
        ASSERT_TRUE(channel);
        std::vector<unsigned char> message(size, 0);
        std::vector<std::vector<unsigned char>> posted;
        std::size_t taken = 0;
        unsigned seed = 7;
        const auto random = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        for (int round = 0; round < 400; ++round) {
            // A batch of posts, each some change of the one before.
            const int posts = 1 + static_cast<int>(random() % 40);
            for (int i = 0; i < posts; ++i) {
                switch (random() % 5) {
                case 0: break;  // the same again
                case 1: message[random() % size] ^= 0x5A; break;
                case 2: message[size - 1] = static_cast<unsigned char>(random()); break;
                case 3:
                    for (unsigned char &b : message)
                        b = static_cast<unsigned char>(random());
                    break;
                default: message[0] = static_cast<unsigned char>(round); break;
                }
                ASSERT_NE(PostNotification(channel.get(), message.data(), size), 0);
                posted.push_back(message);
            }
            // Then the caller takes some of what waits, often fewer than all.
            const std::size_t takes = random() % (posted.size() - taken + 1);
            for (std::size_t i = 0; i < takes; ++i, ++taken) {
                std::vector<unsigned char> out(size, 0xEE);
                ASSERT_NE(TakeNotification(channel.get(), out.data(), size), 0);
                ASSERT_EQ(out, posted[taken]) << "notification " << taken;
            }
        }
        for (; taken < posted.size(); ++taken) {
            std::vector<unsigned char> out(size, 0xEE);
            ASSERT_NE(TakeNotification(channel.get(), out.data(), size), 0);
            ASSERT_EQ(out, posted[taken]) << "notification " << taken;
        }
        std::vector<unsigned char> out(size, 0xEE);
        EXPECT_EQ(TakeNotification(channel.get(), out.data(), size), 0);
        EXPECT_GT(posted.size(), 4000u);
    }
}

// One sender and one receiver per direction, running at the same time.
TEST(ChannelThreads, ConcurrentSenderAndReceiverKeepOrder)
{
    constexpr int Count = 20000;
    CountingWindow window;
    platform::Thread worker;
    std::atomic<ZemtalChannel *> shared{nullptr};
    std::vector<std::int32_t> commands;
    ASSERT_TRUE(worker.start([&] {
        platform::ThreadMessage m;
        while (platform::GetThreadMessage(m, 1124, 1128) && m.message != Quit) {
            std::int32_t code = 0;
            if (TakeCommand(shared.load(), &code, sizeof code) != 0)
                commands.push_back(code);
        }
    }));
    ChannelPtr channel(CreateChannel("VKRELMS", &window.window, worker.id(), WorkerMessage,
                                     NotifyMessage, sizeof(std::int32_t), 0));
    ASSERT_TRUE(channel);
    shared = channel.get();

    std::vector<std::int32_t> notifications;
    std::thread receiver([&] {
        std::int32_t code = 0;
        while (notifications.size() < static_cast<std::size_t>(Count)) {
            if (TakeNotification(channel.get(), &code, sizeof code) != 0)
                notifications.push_back(code);
            else
                platform::YieldThread();
        }
    });
    std::thread sender([&] {
        for (std::int32_t i = 0; i < Count; ++i) {
            // Status codes only, so nothing can be dropped whatever the timing.
            const std::int32_t code = 2 + i;
            PostNotification(channel.get(), &code, sizeof code);
        }
    });
    for (std::int32_t i = 0; i < Count; ++i)
        ASSERT_NE(PostCommand(channel.get(), &i, sizeof i), 0);
    sender.join();
    receiver.join();
    ASSERT_TRUE(platform::PostThreadMessage(worker.id(), Quit, 0, 0));
    ASSERT_TRUE(worker.waitForEnd(5000));

    ASSERT_EQ(commands.size(), static_cast<std::size_t>(Count));
    ASSERT_EQ(notifications.size(), static_cast<std::size_t>(Count));
    for (std::int32_t i = 0; i < Count; ++i) {
        ASSERT_EQ(commands[i], i);
        ASSERT_EQ(notifications[i], 2 + i);
    }
    EXPECT_EQ(window.posts.load(), Count);
}

}  // namespace
