#include "wavereader.h"

// Standard library
#include <algorithm>
#include <chrono>
#include <utility>

// Own
#include "wave/bustiming.h"
#include "wave/samplerate.h"

namespace cardsim {

namespace {

// Events the queue holds before the reader waits for the card: a few seconds of the busiest
// bus, and a constant memory whatever the waveform's length.
constexpr std::size_t kQueueDepth = 1 << 16;
constexpr std::size_t kEdgesPerRead = 4096;
// How long the destructor waits for the reader to see that it is to stop.
constexpr auto kStopWait = std::chrono::milliseconds(200);

}  // namespace

struct WaveReader::Shared {
    std::unique_ptr<wave::EdgeSource> source;
    wave::BitDecoder decoder;
    unsigned inputs;

    std::mutex mutex;
    std::condition_variable changed;  // events added or taken, the end, a stop
    std::vector<WaveEvent> queue;
    std::atomic<std::size_t> queued{0};
    bool ended = false;
    bool stop = false;
    bool stopped = false;  // the reader has returned
    WaveReport report;
    std::function<void()> newEvents;

    // The reader's own: the last field handed on, for telling end fields.
    wave::TimedField lastField;
    int checkedMode = wave::kAutoMode;

    Shared(std::unique_ptr<wave::EdgeSource> s, const wave::DecoderOptions &options, unsigned n)
        : source(std::move(s)), decoder(options), inputs(std::min(n, 8u))
    {
    }
};

WaveReader::WaveReader(std::unique_ptr<wave::EdgeSource> source,
                       const wave::DecoderOptions &decoder, unsigned inputs)
    : shared_(std::make_shared<Shared>(std::move(source), decoder, inputs))
{
}

WaveReader::~WaveReader()
{
    if (!thread_.joinable())
        return;
    bool stopped;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->stop = true;
        shared_->changed.notify_all();
        stopped = shared_->changed.wait_for(lock, kStopWait, [&] { return shared_->stopped; });
    }
    if (stopped)
        thread_.join();
    else
        thread_.detach();  // blocked in a read of a quiet stream; it owns its state
}

void WaveReader::setNewEventsCall(std::function<void()> call)
{
    std::lock_guard lock(shared_->mutex);
    shared_->newEvents = std::move(call);
}

void WaveReader::start()
{
    if (!thread_.joinable())
        thread_ = std::thread(&WaveReader::Run, shared_);
}

const WaveEvent *WaveReader::front(bool wait)
{
    if (!taken_.empty())
        return &taken_.front();
    Shared &s = *shared_;
    // Before the card first runs nothing is read: there is nothing to wait for.
    if ((!wait || !thread_.joinable()) && s.queued.load(std::memory_order_acquire) == 0)
        return nullptr;
    std::unique_lock lock(s.mutex);
    if (wait)
        s.changed.wait(lock, [&] { return !s.queue.empty() || s.ended; });
    if (s.queue.empty())
        return nullptr;
    taken_.insert(taken_.end(), std::make_move_iterator(s.queue.begin()),
                  std::make_move_iterator(s.queue.end()));
    s.queue.clear();
    s.queued.store(0, std::memory_order_release);
    s.changed.notify_all();
    return &taken_.front();
}

void WaveReader::pop()
{
    if (!taken_.empty())
        taken_.pop_front();
}

bool WaveReader::finished()
{
    if (!taken_.empty())
        return false;
    std::lock_guard lock(shared_->mutex);
    return shared_->ended && shared_->queue.empty();
}

WaveReport WaveReader::report() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->report;
}

void WaveReader::Run(std::shared_ptr<Shared> shared)
{
    Shared &s = *shared;
    std::vector<wave::Edge> edges(kEdgesPerRead);
    std::vector<wave::TimedField> fields;
    std::vector<WaveEvent> events;
    const std::uint32_t initial = s.source->initialLevels();
    s.decoder.begin(initial);
    std::uint32_t inputLevels = initial >> 1;
    const std::uint32_t inputMask = (1u << s.inputs) - 1;
    std::uint64_t lastNs = 0;
    std::string problem;

    // Turns the decoded fields into events; false when the waveform cannot be read on.
    auto collect = [&]() {
        for (const wave::TimedField &f : fields) {
            WaveEvent e;
            e.atUs = f.atUs;
            e.field = f.field;
            const int mode = s.decoder.mode();
            const wave::ModeTiming &t = wave::kModeTiming[mode >= 0 ? mode : 1];
            if (f.field.kind() == wave::field::Start)
                e.frameStartUs = f.atUs - static_cast<std::uint64_t>(t.startPartUs());
            // The end field follows the last byte by one bit, a byte by ten.
            e.endField = f.field.kind() == wave::field::Data &&
                         f.atUs - s.lastField.atUs < static_cast<std::uint64_t>(t.byteUs);
            s.lastField = f;
            events.push_back(e);
        }
        fields.clear();
        // Auto mode: once the mode shows, the sample rate must be high enough for it.
        const int mode = s.decoder.mode();
        if (mode != s.checkedMode && mode >= 0) {
            s.checkedMode = mode;
            problem = wave::SampleRateProblem(s.source->sampleRateHz(), mode);
        }
        return problem.empty();
    };
    // Hands the events on; false when told to stop.
    auto hand = [&]() {
        std::function<void()> call;
        {
            std::unique_lock lock(s.mutex);
            s.report.counts = s.decoder.counts();
            s.report.mode = s.decoder.mode();
            for (WaveEvent &e : events) {
                s.changed.wait(lock, [&] { return s.queue.size() < kQueueDepth || s.stop; });
                if (s.stop)
                    return false;
                if (s.queue.empty())
                    call = s.newEvents;
                s.queue.push_back(std::move(e));
                s.queued.store(s.queue.size(), std::memory_order_release);
                s.changed.notify_all();
            }
            events.clear();
            if (s.stop)
                return false;
        }
        if (call)
            call();
        return true;
    };

    bool stopping = false;
    for (;;) {
        const std::size_t n = s.source->read(edges.data(), edges.size());
        if (n == 0 && s.source->atEnd()) {
            problem = s.source->error();
            break;
        }
        if (n > 0)
            lastNs = edges[n - 1].timeNs;
        if (s.inputs == 0) {
            s.decoder.feed(edges.data(), n, fields);
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                const wave::Edge &e = edges[i];
                const std::uint32_t levels = (e.levels >> 1) & inputMask;
                if (levels != inputLevels) {
                    // The fields completed before this change come first.
                    collect();
                    for (unsigned k = 0; k < s.inputs; ++k) {
                        const std::uint32_t bit = 1u << k;
                        if (!((levels ^ inputLevels) & bit))
                            continue;
                        WaveEvent change;
                        change.atUs = e.timeNs / 1000;
                        change.input = k + 1;
                        change.level = (levels & bit) != 0;
                        events.push_back(change);
                    }
                    inputLevels = levels;
                }
                s.decoder.feed(&e, 1, fields);
            }
        }
        s.decoder.advanceTo(std::max(s.source->timeReachedNs(), lastNs), fields);
        if (!collect())
            break;
        if (!hand()) {
            stopping = true;
            break;
        }
    }
    if (!stopping) {
        // What is still open was cut off by the end.
        s.decoder.finish(std::max(s.source->timeReachedNs(), lastNs), fields);
        collect();
        hand();
    }
    std::lock_guard lock(s.mutex);
    s.report.counts = s.decoder.counts();
    s.report.mode = s.decoder.mode();
    s.report.error = problem;
    s.report.ended = true;
    s.ended = true;
    s.stopped = true;
    s.changed.notify_all();
}

}  // namespace cardsim
