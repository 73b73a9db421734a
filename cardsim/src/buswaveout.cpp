#include "buswaveout.h"

namespace cardsim {

std::unique_ptr<BusWaveOut> BusWaveOut::Create(const std::string &path, unsigned mode,
                                               std::string &error)
{
    wave::SinkOptions options;
    options.path = path;
    options.initialLevels = 0;  // a released line, low
    std::unique_ptr<wave::EdgeSink> sink = wave::CreateEdgeSink(options, error);
    if (!sink)
        return nullptr;
    return std::unique_ptr<BusWaveOut>(new BusWaveOut(std::move(sink), mode));
}

BusWaveOut::BusWaveOut(std::unique_ptr<wave::EdgeSink> sink, unsigned mode)
    : sink_(std::move(sink)), encoder_(mode, wave::Polarity::IdleLow)
{
}

void BusWaveOut::frame(std::uint64_t startUs, const std::vector<wave::TimedField> &fields)
{
    if (finished_)
        return;
    edges_.clear();
    encoder_.drawFrame(startUs, fields.data(), fields.size(), edges_);
    // A failed write is kept by the sink and reported at the end.
    sink_->write(edges_.data(), edges_.size());
}

bool BusWaveOut::finish(std::uint64_t endUs, std::string &error)
{
    if (finished_)
        return true;
    finished_ = true;
    if (sink_->finish(endUs * 1000))
        return true;
    error = sink_->error();
    return false;
}

}  // namespace cardsim
