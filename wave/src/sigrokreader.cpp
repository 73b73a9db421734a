#include "sigrokreader.h"

// Standard library
#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

// System
#include <unistd.h>
#include <zip.h>

// Own
#include "channelchoice.h"
#include "samplescanner.h"
#include "sigrokmetadata.h"

namespace wave {

namespace {

// Inflated samples scanned at once.
constexpr std::size_t kBlockBytes = std::size_t(1) << 20;
// The largest metadata text read (sigrok's own are a few hundred bytes).
constexpr zip_uint64_t kMaxMetadataBytes = zip_uint64_t(1) << 20;
// The newest session format read, and the most bytes its "version" entry may take.
constexpr long kNewestVersion = 2;
constexpr zip_uint64_t kMaxVersionBytes = 16;

struct ZipDiscard {
    void operator()(zip_t *zip) const { zip_discard(zip); }
};
struct ZipFileClose {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;
using ZipFile = std::unique_ptr<zip_file_t, ZipFileClose>;

// A whole entry of at most `limit` bytes; false with `error` set.
bool ReadEntry(zip_t *zip, zip_uint64_t index, zip_uint64_t limit, std::string &text, std::string &error)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        error = zip_strerror(zip);
        return false;
    }
    if (stat.size > limit) {
        error = std::string(stat.name) + " is larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    ZipFile file(zip_fopen_index(zip, index, 0));
    if (!file) {
        error = zip_strerror(zip);
        return false;
    }
    text.resize(std::size_t(stat.size));
    const zip_int64_t n = zip_fread(file.get(), text.data(), stat.size);
    if (n < 0 || zip_uint64_t(n) != stat.size) {
        error = std::string(stat.name) + ": " + (n < 0 ? zip_file_strerror(file.get()) : "cut short");
        return false;
    }
    return true;
}

struct Chunk {
    unsigned long number;
    zip_uint64_t index;
    std::string name;
};

// The archive on a copy of the descriptor (libzip closes the one it gets).
ZipArchive OpenArchive(int descriptor, std::string &problem)
{
    const int fd = dup(descriptor);
    int code = 0;
    ZipArchive zip(fd < 0 ? nullptr : zip_fdopen(fd, ZIP_RDONLY, &code));
    if (zip)
        return zip;
    if (fd >= 0)
        close(fd);
    if (code == ZIP_ER_NOZIP) {
        problem = "not a zip archive (a .sr session is one), or cut short";
    } else if (code == ZIP_ER_INCONS) {
        problem = "a damaged zip archive (cut short?)";
    } else {
        zip_error_t error;
        zip_error_init_with_code(&error, fd < 0 ? ZIP_ER_OPEN : code);
        problem = zip_error_strerror(&error);
        zip_error_fini(&error);
    }
    return nullptr;
}

// A session without a "version" is taken as one of the format read.
bool CheckVersion(zip_t *zip, std::string &problem)
{
    const zip_int64_t index = zip_name_locate(zip, "version", 0);
    if (index < 0)
        return true;
    std::string text;
    if (!ReadEntry(zip, zip_uint64_t(index), kMaxVersionBytes, text, problem))
        return false;
    long version = 0;
    std::from_chars(text.data(), text.data() + text.size(), version);
    if (version > kNewestVersion) {
        problem = "session format " + std::to_string(version) + " is newer than this program reads (" +
                  std::to_string(kNewestVersion) + ")";
        return false;
    }
    return true;
}

bool ReadMetadata(zip_t *zip, SigrokMetadata &metadata, std::string &problem)
{
    const zip_int64_t index = zip_name_locate(zip, "metadata", 0);
    if (index < 0) {
        problem = "no metadata in the archive (not a sigrok session)";
        return false;
    }
    std::string text;
    return ReadEntry(zip, zip_uint64_t(index), kMaxMetadataBytes, text, problem) &&
           ParseSigrokMetadata(text, metadata, problem);
}

// The chunks: capture-1, -2… in number order (or one entry named as the capture), each once.
bool ListChunks(zip_t *zip, const std::string &capture, std::vector<Chunk> &chunks, std::string &problem)
{
    const zip_int64_t entries = zip_get_num_entries(zip, 0);
    const std::string prefix = capture + "-";
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char *entry = zip_get_name(zip, zip_uint64_t(i), 0);
        if (entry == nullptr)
            continue;
        const std::string_view n(entry);
        unsigned long number = 0;
        if (n == capture) {
            number = 1;
        } else if (n.substr(0, prefix.size()) == prefix) {
            const std::string_view digits = n.substr(prefix.size());
            const auto [end, bad] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
            if (bad != std::errc() || end != digits.data() + digits.size() || number == 0)
                continue;
        } else {
            continue;
        }
        chunks.push_back(Chunk{number, zip_uint64_t(i), std::string(n)});
    }
    std::sort(chunks.begin(), chunks.end(), [](const Chunk &a, const Chunk &b) { return a.number < b.number; });
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        if (chunks[k].number == k) {
            problem = "two chunks numbered " + prefix + std::to_string(k);
            return false;
        }
        if (chunks[k].number != k + 1) {
            problem = "chunk missing: " + prefix + std::to_string(k + 1);
            return false;
        }
    }
    if (chunks.empty()) {
        problem = "no samples in it (no " + prefix + "1)";
        return false;
    }
    return true;
}


class SigrokEdgeSource final : public EdgeSource {
public:
    SigrokEdgeSource(std::unique_ptr<InputBuffer> input, ZipArchive zip, std::vector<Chunk> chunks,
                     const SigrokMetadata &metadata, const std::vector<unsigned> &bits,
                     std::vector<std::string> names)
        : in_(std::move(input)),
          zip_(std::move(zip)),
          chunks_(std::move(chunks)),
          scanner_(metadata.unitSize, bits, metadata.sampleRateHz),
          names_(std::move(names)),
          rate_(metadata.sampleRateHz),
          unit_(metadata.unitSize),
          buffer_(kBlockBytes - kBlockBytes % unit_ + unit_)
    {
    }

    // Reads the first sample; false with error() set when there is none.
    bool start();

    std::uint32_t initialLevels() const override { return scanner_.initialLevels(); }
    std::size_t read(Edge *out, std::size_t max) override;
    bool atEnd() const override { return ended_; }
    std::uint64_t timeReachedNs() const override
    {
        return scanner_.timeOfSample(scanner_.samplesScanned());
    }
    std::uint64_t sampleRateHz() const override { return rate_; }
    std::vector<std::string> channelNames() const override { return names_; }
    std::string error() const override { return error_; }

private:
    bool refill();
    void fail(const std::string &what)
    {
        if (error_.empty())
            error_ = in_->stream().name() + ": " + what;
        ended_ = true;
    }

    std::unique_ptr<InputBuffer> in_;  // kept for the file's name and descriptor
    ZipArchive zip_;
    std::vector<Chunk> chunks_;
    std::size_t nextChunk_ = 0;
    ZipFile file_;
    SampleScanner scanner_;
    std::vector<std::string> names_;
    std::uint64_t rate_;
    unsigned unit_;
    std::vector<unsigned char> buffer_;
    std::size_t begin_ = 0;  // the samples not yet scanned: [begin_, whole_)
    std::size_t whole_ = 0;
    std::size_t filled_ = 0;  // bytes in the buffer, a part sample after whole_ included
    bool ended_ = false;
    std::string error_;
};

bool SigrokEdgeSource::refill()
{
    // A part sample at the end of the last block goes to the front.
    const std::size_t part = filled_ - whole_;
    std::memmove(buffer_.data(), buffer_.data() + whole_, part);
    begin_ = whole_ = 0;
    filled_ = part;
    while (!ended_) {
        if (!file_) {
            if (nextChunk_ == chunks_.size()) {
                ended_ = true;
                if (part != 0)
                    fail(chunks_.back().name + " ends inside a sample (truncated)");
                return false;
            }
            file_.reset(zip_fopen_index(zip_.get(), chunks_[nextChunk_].index, 0));
            if (!file_) {
                fail(chunks_[nextChunk_].name + ": " + zip_strerror(zip_.get()));
                return false;
            }
        }
        const zip_int64_t n = zip_fread(file_.get(), buffer_.data() + filled_, buffer_.size() - filled_);
        if (n < 0) {
            fail(chunks_[nextChunk_].name + ": " + zip_file_strerror(file_.get()));
            return false;
        }
        if (n == 0) {
            file_.reset();
            if (filled_ % unit_ != 0) {
                fail(chunks_[nextChunk_].name + " ends inside a sample (truncated)");
                return false;
            }
            ++nextChunk_;
            continue;
        }
        filled_ += std::size_t(n);
        whole_ = filled_ - filled_ % unit_;
        if (whole_ > 0)
            return true;
    }
    return false;
}

bool SigrokEdgeSource::start()
{
    if (!refill()) {
        if (error_.empty())
            error_ = in_->stream().name() + ": no samples in it";
        return false;
    }
    std::size_t none = 0;
    scanner_.scan(buffer_.data(), 1, nullptr, 0, none);
    begin_ = unit_;
    return true;
}

std::size_t SigrokEdgeSource::read(Edge *out, std::size_t max)
{
    while (!ended_ || begin_ < whole_) {
        if (begin_ < whole_) {
            std::size_t written = 0;
            const std::size_t used = scanner_.scan(buffer_.data() + begin_, (whole_ - begin_) / unit_,
                                                   out, max, written);
            begin_ += used * unit_;
            return written;
        }
        refill();
    }
    return 0;
}

}  // namespace

std::unique_ptr<EdgeSource> OpenSigrokSource(std::unique_ptr<InputBuffer> input,
                                             const SourceOptions &options, std::string &error)
{
    const std::string name = input->stream().name();
    if (input->stream().isLive()) {
        error = name + ": a sigrok session (.sr) cannot be read from a pipe (a zip is read "
                       "out of order): give the file itself";
        return nullptr;
    }
    std::string problem;
    ZipArchive zip = OpenArchive(input->stream().descriptor(), problem);
    SigrokMetadata metadata;
    std::vector<Chunk> chunks;
    std::vector<std::size_t> chosen;
    if (!zip || !CheckVersion(zip.get(), problem) || !ReadMetadata(zip.get(), metadata, problem) ||
        !ListChunks(zip.get(), metadata.captureFile, chunks, problem) ||
        !ChooseChannels(metadata.probeNames, options.channels, chosen, problem)) {
        error = name + ": " + problem;
        return nullptr;
    }
    std::vector<unsigned> bits;
    std::vector<std::string> names;
    for (std::size_t index : chosen) {
        if (index >= SampleScanner::kMaxChannelBit) {
            error = name + ": channel " + metadata.probeNames[index] + " is probe " +
                    std::to_string(index + 1) + "; only the first " +
                    std::to_string(SampleScanner::kMaxChannelBit) + " probes are read";
            return nullptr;
        }
        bits.push_back(unsigned(index));
        names.push_back(metadata.probeNames[index]);
    }
    auto source = std::make_unique<SigrokEdgeSource>(std::move(input), std::move(zip), std::move(chunks),
                                                     metadata, bits, std::move(names));
    if (!source->start()) {
        error = source->error();
        return nullptr;
    }
    return source;
}

}  // namespace wave
