#include "binaryreader.h"

// Standard library
#include <vector>

// Own
#include "channelchoice.h"
#include "samplescanner.h"

namespace wave {

namespace {

constexpr unsigned kProbes = 8;

class BinaryEdgeSource final : public EdgeSource {
public:
    BinaryEdgeSource(std::unique_ptr<InputBuffer> input, const std::vector<unsigned> &bits,
                     std::vector<std::string> names, std::uint64_t rateHz)
        : in_(std::move(input)), scanner_(1, bits, rateHz), names_(std::move(names)), rate_(rateHz)
    {
        // The first sample gives the initial levels.
        if (in_->size() > 0 || in_->fill()) {
            std::size_t none = 0;
            scanner_.scan(reinterpret_cast<const unsigned char *>(in_->begin()), 1, nullptr, 0, none);
            in_->consume(in_->begin() + 1);
        } else {
            ended_ = true;
            error_ = in_->stream().error();
        }
    }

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
    std::unique_ptr<InputBuffer> in_;
    SampleScanner scanner_;
    std::vector<std::string> names_;
    std::uint64_t rate_;
    bool ended_ = false;
    std::string error_;
};

std::size_t BinaryEdgeSource::read(Edge *out, std::size_t max)
{
    while (!ended_) {
        if (in_->size() > 0) {
            // Whatever the buffer holds is scanned at once: the edges in it, or the time
            // reached moving on, go back to the caller before the next wait for input.
            std::size_t written = 0;
            const std::size_t used = scanner_.scan(reinterpret_cast<const unsigned char *>(in_->begin()),
                                                   in_->size(), out, max, written);
            in_->consume(in_->begin() + used);
            return written;
        }
        if (!in_->fill()) {
            ended_ = true;
            error_ = in_->stream().error();
        }
    }
    return 0;
}

}  // namespace

std::unique_ptr<EdgeSource> OpenBinarySource(std::unique_ptr<InputBuffer> input,
                                             const SourceOptions &options, std::string &error)
{
    const std::string &name = input->stream().name();
    if (options.sampleRateHz == 0) {
        error = name + ": raw samples carry no sample rate: give the rate they were taken at";
        return nullptr;
    }
    std::vector<std::string> probes;
    for (unsigned i = 0; i < kProbes; ++i)
        probes.push_back("D" + std::to_string(i));
    std::vector<std::size_t> chosen;
    std::string problem;
    if (!ChooseChannels(probes, options.channels, chosen, problem)) {
        error = name + ": " + problem;
        return nullptr;
    }
    std::vector<unsigned> bits;
    std::vector<std::string> names;
    for (std::size_t index : chosen) {
        bits.push_back(unsigned(index));
        names.push_back(probes[index]);
    }
    auto source = std::make_unique<BinaryEdgeSource>(std::move(input), bits, std::move(names),
                                                     options.sampleRateHz);
    if (!source->error().empty()) {
        error = source->error();
        return nullptr;
    }
    return source;
}

}  // namespace wave
