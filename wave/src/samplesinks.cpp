#include "samplesinks.h"

// Standard library
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

// System
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

// Own
#include "orderededgesink.h"

namespace wave {

namespace {

constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
// Sample bytes per chunk of a session (sigrok's own tools write chunks of any size).
constexpr std::uint64_t kChunkBytes = std::uint64_t(4) << 20;
// Samples written at once from one run of equal levels.
constexpr std::size_t kRunBytes = std::size_t(1) << 16;

// Fills `count` samples of `unit` bytes with `levels`, little-endian.
void FillSamples(unsigned char *out, std::uint64_t count, unsigned unit, std::uint32_t levels)
{
    if (unit == 1) {
        std::memset(out, int(levels & 0xFF), std::size_t(count));
        return;
    }
    unsigned char sample[4];
    for (unsigned b = 0; b < unit; ++b)
        sample[b] = static_cast<unsigned char>(levels >> (8 * b));
    for (std::uint64_t i = 0; i < count; ++i)
        std::memcpy(out + i * unit, sample, unit);
}

class BinaryEdgeSink final : public OrderedEdgeSink {
public:
    BinaryEdgeSink(std::unique_ptr<OutputFile> file, const SinkOptions &options)
        : OrderedEdgeSink(std::move(file), options.channelNames.size(), options.initialLevels),
          rate_(options.sampleRateHz)
    {
    }

private:
    void run(std::uint32_t levels, std::uint64_t count)
    {
        while (count > 0 && !file().failed()) {
            const std::size_t n = count < kRunBytes ? std::size_t(count) : kRunBytes;
            char *out = file().reserve(n);
            std::memset(out, int(levels & 0xFF), n);
            file().commit(out + n);
            count -= n;
        }
    }

    void put(const Edge &edge) override
    {
        const std::uint64_t sample = SampleAt(edge.timeNs, rate_);
        if (sample > next_) {
            run(levels(), sample - next_);
            next_ = sample;
        }
    }

    bool end(std::uint64_t endTimeNs) override
    {
        // The sample of the last change is written in any case.
        const std::uint64_t total = std::max(SampleAt(endTimeNs, rate_), next_ + 1);
        run(levels(), total - next_);
        return true;
    }

    std::uint64_t rate_;
    std::uint64_t next_ = 0;  // the first sample not written yet
};

// The changes of a session, kept on disk until the archive is written at its end: a sample
// number (as the distance from the last) and the levels from it on, each a variable-length
// number. The file has no name and goes when it is closed.
class ChangeSpill {
public:
    bool open(const std::string &folder)
    {
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            std::string pattern = folder + "/.velmora-changes-XXXXXX";
            fd_ = mkostemp(pattern.data(), O_CLOEXEC);
            if (fd_ >= 0)
                ::unlink(pattern.c_str());
        }
        return fd_ >= 0;
    }
    ~ChangeSpill()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    void append(std::uint64_t distance, std::uint32_t levels)
    {
        if (buffer_.size() + 2 * kMaxNumber > kBufferBytes)
            flush();
        number(distance);
        number(levels);
        ++count_;
    }
    bool flush()
    {
        std::size_t done = 0;
        while (ok_ && done < buffer_.size()) {
            const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok_ = false;
                errno_ = n < 0 ? errno : EIO;
            } else {
                done += std::size_t(n);
            }
        }
        buffer_.clear();
        return ok_;
    }
    bool ok() const { return ok_; }
    int errorCode() const { return errno_; }
    std::uint64_t count() const { return count_; }

    // Reading back, from the first change on.
    void rewind()
    {
        ::lseek(fd_, 0, SEEK_SET);
        buffer_.clear();
        at_ = 0;
        read_ = 0;
    }
    bool next(std::uint64_t &distance, std::uint32_t &levels)
    {
        if (read_ == count_)
            return false;
        ++read_;
        std::uint64_t value = 0;
        if (!take(distance) || !take(value))
            return false;
        levels = std::uint32_t(value);
        return true;
    }

private:
    static constexpr std::size_t kBufferBytes = std::size_t(1) << 16;
    static constexpr std::size_t kMaxNumber = 10;  // bytes of a 64-bit number, 7 bits a byte

    void number(std::uint64_t value)
    {
        while (value >= 0x80) {
            buffer_.push_back(static_cast<unsigned char>(value | 0x80));
            value >>= 7;
        }
        buffer_.push_back(static_cast<unsigned char>(value));
    }
    bool take(std::uint64_t &value)
    {
        value = 0;
        for (unsigned shift = 0; shift < 64; shift += 7) {
            if (at_ == buffer_.size()) {
                buffer_.resize(kBufferBytes);
                const ssize_t n = ::read(fd_, buffer_.data(), kBufferBytes);
                buffer_.resize(n > 0 ? std::size_t(n) : 0);
                at_ = 0;
                if (n <= 0) {
                    ok_ = false;
                    errno_ = n < 0 ? errno : EIO;
                    return false;
                }
            }
            const unsigned char byte = buffer_[at_++];
            value |= std::uint64_t(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }

    int fd_ = -1;
    std::vector<unsigned char> buffer_;
    std::size_t at_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t read_ = 0;
    bool ok_ = true;
    int errno_ = 0;
};

// The archive as libzip writes it: a new archive (there is nothing to read) put into a file
// descriptor, seeking back to complete the entries' headers. The atomic file it writes into
// takes its name after zip_close() has written everything.
struct ArchiveTarget {
    int fd;
    zip_error_t error;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

zip_int64_t ArchiveCallback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    ArchiveTarget &target = *static_cast<ArchiveTarget *>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SEEK:
        return zip_source_seek_compute_offset(0, 0, data, length, &target.error) < 0 ? -1 : 0;
    case ZIP_SOURCE_STAT: {
        zip_stat_t *stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &target.error);
        if (stat == nullptr)
            return -1;
        zip_stat_init(stat);
        stat->size = 0;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(*stat);
    }
    case ZIP_SOURCE_WRITE: {
        const char *bytes = static_cast<const char *>(data);
        zip_uint64_t done = 0;
        while (done < length) {
            const ssize_t n = ::pwrite(target.fd, bytes + done, length - done, off_t(target.offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                zip_error_set(&target.error, ZIP_ER_WRITE, n < 0 ? errno : ENOSPC);
                return -1;
            }
            done += zip_uint64_t(n);
        }
        target.offset += length;
        target.size = std::max(target.size, target.offset);
        return zip_int64_t(length);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        const zip_int64_t at =
            zip_source_seek_compute_offset(target.offset, target.size, data, length, &target.error);
        if (at < 0)
            return -1;
        target.offset = zip_uint64_t(at);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return zip_int64_t(target.offset);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&target.error, data, length);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
            ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
            ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE, -1);
    default:
        zip_error_set(&target.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

class SigrokEdgeSink;

// One chunk of a session, which libzip reads when the archive is written.
struct ChunkSource {
    SigrokEdgeSink *sink;
    std::uint64_t first;  // sample number
    std::uint64_t count;  // samples
    std::uint64_t done = 0;
    zip_error_t error;
};

class SigrokEdgeSink final : public OrderedEdgeSink {
public:
    SigrokEdgeSink(std::unique_ptr<OutputFile> file, const SinkOptions &options)
        : OrderedEdgeSink(std::move(file), options.channelNames.size(), options.initialLevels),
          names_(options.channelNames),
          rate_(options.sampleRateHz),
          unit_(unsigned((options.channelNames.size() + 7) / 8)),
          initial_(levels())
    {
    }

    bool openSpill()
    {
        const std::filesystem::path folder = std::filesystem::path(file().path()).parent_path();
        return spill_.open(folder.empty() ? "." : folder.string());
    }

    // libzip's calls for the chunks' bytes.
    zip_int64_t source(ChunkSource &chunk, void *data, zip_uint64_t length, zip_source_cmd_t command);

private:
    void put(const Edge &edge) override
    {
        const std::uint64_t sample = SampleAt(edge.timeNs, rate_);
        // Changes within one sample: the last holds.
        if (pending_ && sample != pendingSample_) {
            spill_.append(pendingSample_ - spilledSample_, pendingLevels_);
            spilledSample_ = pendingSample_;
        }
        pending_ = true;
        pendingSample_ = sample;
        pendingLevels_ = edge.levels;
    }

    bool end(std::uint64_t endTimeNs) override;
    // The archive of `samples` samples: the version, the metadata and the chunks.
    bool writeArchive(std::uint64_t samples);
    std::string metadata() const;

    // Fills `count` samples from sample `from` on with the levels the changes give them.
    bool generate(unsigned char *out, std::uint64_t from, std::uint64_t count);

    std::vector<std::string> names_;
    std::uint64_t rate_;
    unsigned unit_;
    std::uint32_t initial_;
    ChangeSpill spill_;
    bool pending_ = false;
    std::uint64_t pendingSample_ = 0;
    std::uint32_t pendingLevels_ = 0;
    std::uint64_t spilledSample_ = 0;

    // Reading the changes back: the levels from `at_` on, until `change_` (then `changeLevels_`).
    bool reading_ = false;
    std::uint64_t at_ = 0;
    std::uint32_t atLevels_ = 0;
    std::uint64_t change_ = 0;
    std::uint32_t changeLevels_ = 0;
    bool changeLeft_ = false;
};

zip_int64_t ChunkCallback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    ChunkSource &chunk = *static_cast<ChunkSource *>(state);
    return chunk.sink->source(chunk, data, length, command);
}

std::string RateText(std::uint64_t hz)
{
    // Exact, in sigrok's own way of writing it.
    if (hz % 1'000'000'000 == 0)
        return std::to_string(hz / 1'000'000'000) + " GHz";
    if (hz % 1'000'000 == 0)
        return std::to_string(hz / 1'000'000) + " MHz";
    if (hz % 1'000 == 0)
        return std::to_string(hz / 1'000) + " kHz";
    return std::to_string(hz) + " Hz";
}

std::string SigrokEdgeSink::metadata() const
{
    std::string text = "[global]\n\n[device 1]\ncapturefile=logic-1\ntotal probes=" +
                       std::to_string(names_.size()) + "\nsamplerate=" + RateText(rate_) +
                       "\ntotal analog=0\n";
    for (std::size_t i = 0; i < names_.size(); ++i)
        text += "probe" + std::to_string(i + 1) + "=" +
                (names_[i].empty() ? "D" + std::to_string(i) : names_[i]) + "\n";
    text += "unitsize=" + std::to_string(unit_) + "\n";
    return text;
}

bool SigrokEdgeSink::generate(unsigned char *out, std::uint64_t from, std::uint64_t count)
{
    if (!reading_ || from < at_) {
        // From the start (libzip may read a chunk twice).
        reading_ = true;
        spill_.rewind();
        at_ = 0;
        atLevels_ = initial_;
        std::uint64_t distance = 0;
        changeLeft_ = spill_.next(distance, changeLevels_);
        change_ = distance;
    }
    // Up to `from` without writing, then `count` samples.
    const std::uint64_t stop = from + count;
    while (at_ < stop) {
        const std::uint64_t until = changeLeft_ ? std::min(change_, stop) : stop;
        if (until > at_) {
            if (until > from) {
                const std::uint64_t begin = std::max(at_, from);
                FillSamples(out + (begin - from) * unit_, until - begin, unit_, atLevels_);
            }
            at_ = until;
        }
        if (changeLeft_ && at_ == change_) {
            atLevels_ = changeLevels_;
            std::uint64_t distance = 0;
            changeLeft_ = spill_.next(distance, changeLevels_);
            change_ += distance;
            if (!spill_.ok())
                return false;
        }
    }
    return true;
}

zip_int64_t SigrokEdgeSink::source(ChunkSource &chunk, void *data, zip_uint64_t length,
                                   zip_source_cmd_t command)
{
    switch (command) {
    case ZIP_SOURCE_OPEN:
        chunk.done = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const std::uint64_t samples = std::min<std::uint64_t>(length / unit_, chunk.count - chunk.done);
        if (!generate(static_cast<unsigned char *>(data), chunk.first + chunk.done, samples)) {
            zip_error_set(&chunk.error, ZIP_ER_READ, spill_.errorCode());
            return -1;
        }
        chunk.done += samples;
        return zip_int64_t(samples * unit_);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        zip_stat_t *stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &chunk.error);
        if (stat == nullptr)
            return -1;
        zip_stat_init(stat);
        stat->size = chunk.count * unit_;
        stat->mtime = std::time(nullptr);
        stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(*stat);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&chunk.error, data, length);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&chunk.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

bool SigrokEdgeSink::end(std::uint64_t endTimeNs)
{
    if (pending_) {
        spill_.append(pendingSample_ - spilledSample_, pendingLevels_);
        spilledSample_ = pendingSample_;
    }
    if (!spill_.flush())
        return fail(std::string("cannot keep the changes: ") + std::strerror(spill_.errorCode()));
    // The sample of the last change is written in any case.
    return writeArchive(std::max(SampleAt(endTimeNs, rate_), (pending_ ? spilledSample_ : 0) + 1));
}

bool SigrokEdgeSink::writeArchive(std::uint64_t samples)
{
    // libzip writes the archive into the output file's descriptor.
    ArchiveTarget target{file().descriptor(), {}};
    zip_error_init(&target.error);
    zip_error_t problem;
    zip_error_init(&problem);
    zip_source_t *output = zip_source_function_create(ArchiveCallback, &target, &problem);
    zip_t *zip = output == nullptr ? nullptr : zip_open_from_source(output, ZIP_TRUNCATE, &problem);
    if (zip == nullptr) {
        const std::string text = zip_error_strerror(&problem);
        zip_error_fini(&problem);
        if (output != nullptr)
            zip_source_free(output);
        zip_error_fini(&target.error);
        return fail(text);
    }
    zip_error_fini(&problem);
    // libzip reads the texts and the chunks only in zip_close().
    static const char kVersion[] = "2";
    const std::string meta = metadata();
    const std::uint64_t perChunk = std::max<std::uint64_t>(1, kChunkBytes / unit_);
    std::vector<ChunkSource> chunks;
    chunks.reserve(std::size_t((samples + perChunk - 1) / perChunk));
    for (std::uint64_t first = 0; first < samples; first += perChunk)
        chunks.push_back(ChunkSource{this, first, std::min(perChunk, samples - first), 0, {}});
    for (ChunkSource &chunk : chunks)
        zip_error_init(&chunk.error);

    bool added = true;
    auto add = [&](const std::string &name, zip_source_t *source) {
        if (source == nullptr || zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            if (source != nullptr)
                zip_source_free(source);
            added = false;
        }
    };
    add("version", zip_source_buffer(zip, kVersion, 1, 0));
    add("metadata", zip_source_buffer(zip, meta.data(), meta.size(), 0));
    for (std::size_t k = 0; k < chunks.size() && added; ++k)
        add("logic-1-" + std::to_string(k + 1), zip_source_function(zip, ChunkCallback, &chunks[k]));
    const bool ok = added && zip_close(zip) == 0;
    std::string text;
    if (!ok) {
        text = zip_strerror(zip);
        zip_discard(zip);
    }
    for (ChunkSource &chunk : chunks)
        zip_error_fini(&chunk.error);
    zip_error_fini(&target.error);
    if (!ok) {
        file().fail(text);
        return false;
    }
    return true;
}

}  // namespace

std::uint64_t SampleAt(std::uint64_t timeNs, std::uint64_t rateHz)
{
    return std::uint64_t(((unsigned __int128)timeNs * rateHz + kNsPerSecond / 2) / kNsPerSecond);
}

std::unique_ptr<EdgeSink> CreateBinarySink(std::unique_ptr<OutputFile> file, const SinkOptions &options)
{
    return std::make_unique<BinaryEdgeSink>(std::move(file), options);
}

std::unique_ptr<EdgeSink> CreateSigrokSink(std::unique_ptr<OutputFile> file, const SinkOptions &options,
                                           std::string &error)
{
    const std::string path = file->path();
    if (file->inPlace()) {
        error = path + ": a sigrok session (.sr) is a zip archive and cannot be written into a pipe";
        return nullptr;
    }
    auto sink = std::make_unique<SigrokEdgeSink>(std::move(file), options);
    if (!sink->openSpill()) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    return sink;
}

}  // namespace wave
