// Live streams through pipes: what has arrived is handed on at once, not when a block fills or
// the next time stamp comes, and the time reached moves on while the line is quiet.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/tempdir.h"
#include "support/testtime.h"
#include "wavetesting.h"

namespace wave {
namespace {

using velmora::test::TempDir;

// Writes pieces into a named pipe one at a time, each only when the test asks for it, and
// closes the pipe when the test is done or has not asked for a long while (so a reader that
// waits for more than it should fails the test instead of hanging it).
class PipeWriter {
public:
    explicit PipeWriter(const std::string &path) : path_(path)
    {
        thread_ = std::thread([this] { run(); });
    }
    ~PipeWriter()
    {
        finish();
        thread_.join();
    }
    void send(std::string piece)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pieces_.push_back(std::move(piece));
        changed_.notify_all();
    }
    void finish()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }

private:
    void run()
    {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        std::unique_lock<std::mutex> lock(mutex_);
        while (fd >= 0) {
            const bool asked = changed_.wait_for(lock, velmoratest::Scaled(std::chrono::seconds(20)),
                                                 [this] { return done_ || !pieces_.empty(); });
            if (!asked || pieces_.empty())
                break;
            const std::string piece = std::move(pieces_.front());
            pieces_.erase(pieces_.begin());
            lock.unlock();
            if (::write(fd, piece.data(), piece.size()) != ssize_t(piece.size()))
                ADD_FAILURE() << "cannot write into the pipe";
            lock.lock();
        }
        if (fd >= 0)
            ::close(fd);
    }

    std::string path_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> pieces_;
    bool done_ = false;
};

std::string MakeFifo(const TempDir &dir, const char *name)
{
    const std::string path = dir.file(name);
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
}

// The next read that gives edges (or the end).
std::vector<Edge> NextEdges(EdgeSource &source)
{
    Edge edges[16];
    std::size_t n = 0;
    while (n == 0 && !source.atEnd())
        n = source.read(edges, 16);
    return std::vector<Edge>(edges, edges + n);
}

TEST(Streams, ALiveVcdStreamHandsOnEachChangeAsItArrives)
{
    TempDir dir;
    const std::string path = MakeFifo(dir, "live.vcd");
    PipeWriter writer(path);
    writer.send("$timescale 1 us $end\n$var wire 1 ! IEBus $end\n$var wire 1 \" D1 $end\n"
                "$enddefinitions $end\n#0 1! 0\"\n");
    auto source = test::Open(path);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->initialLevels(), 1u);
    // The change at #7 goes out before any later time stamp is written.
    writer.send("#7 0!\n");
    EXPECT_EQ(NextEdges(*source), (std::vector<Edge>{{7'000, 0}}));
    // A time stamp with a change of another channel only: the time reached moves on.
    writer.send("#30 1\"\n");
    Edge edge;
    while (source->timeReachedNs() < 30'000 && !source->atEnd())
        EXPECT_EQ(source->read(&edge, 1), 0u);
    EXPECT_EQ(source->timeReachedNs(), 30'000u);
    // A change that the same time stamp gets later comes as an edge of the same time.
    writer.send("1!\n");
    EXPECT_EQ(NextEdges(*source), (std::vector<Edge>{{30'000, 1}}));
    writer.send("0!\n#31\n");
    EXPECT_EQ(NextEdges(*source), (std::vector<Edge>{{30'000, 0}}));
    writer.finish();
    EXPECT_TRUE(NextEdges(*source).empty());
    EXPECT_TRUE(source->atEnd());
    EXPECT_EQ(source->error(), "");
    EXPECT_EQ(source->timeReachedNs(), 31'000u);
}

// Raw samples from a pipe: each few bytes that arrive move the time on, without waiting for
// a block to fill.
TEST(Streams, RawSamplesFromAPipeMoveTheTimeOnAsTheyArrive)
{
    TempDir dir;
    const std::string path = MakeFifo(dir, "live.bin");
    PipeWriter writer(path);
    writer.send(std::string(10, '\1'));
    auto source = test::Open(path, {"D0"}, WaveFormat::Binary, 1'000'000);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->initialLevels(), 1u);
    Edge edges[8];
    while (source->timeReachedNs() < 10'000 && !source->atEnd())
        EXPECT_EQ(source->read(edges, 8), 0u);
    EXPECT_EQ(source->timeReachedNs(), 10'000u);
    writer.send(std::string(5, '\1') + std::string(3, '\0'));
    EXPECT_EQ(NextEdges(*source), (std::vector<Edge>{{15'000, 0}}));
    EXPECT_EQ(source->timeReachedNs(), 18'000u);
    writer.finish();
    EXPECT_TRUE(NextEdges(*source).empty());
    EXPECT_TRUE(source->atEnd());
}

// "-" reads standard input; a session cannot come that way.
TEST(Streams, StandardInput)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int saved = dup(STDIN_FILENO);
    ASSERT_EQ(dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
    close(fds[0]);
    const std::string csv = "Time [s],IEBus\n0,0\n0.000001,1\n";
    ASSERT_EQ(write(fds[1], csv.data(), csv.size()), ssize_t(csv.size()));
    close(fds[1]);
    auto source = test::Open("-");
    if (source) {
        EXPECT_EQ(source->channelNames(), std::vector<std::string>{"IEBus"});
        EXPECT_EQ(test::ReadAll(*source), (std::vector<Edge>{{1'000, 1}}));
    }

    ASSERT_EQ(pipe(fds), 0);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    ASSERT_EQ(write(fds[1], "PK\3\4", 4), 4);
    close(fds[1]);
    EXPECT_EQ(test::OpenError("-"),
              "standard input: a sigrok session (.sr) cannot be read from a pipe (a zip is read out "
              "of order): give the file itself");
    dup2(saved, STDIN_FILENO);
    close(saved);
}

}  // namespace
}  // namespace wave
