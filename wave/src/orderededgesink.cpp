#include "orderededgesink.h"

namespace wave {

OrderedEdgeSink::OrderedEdgeSink(std::unique_ptr<OutputFile> file, std::size_t channels,
                                 std::uint32_t initialLevels)
    : file_(std::move(file)),
      channels_(channels),
      mask_(channels >= 32 ? ~std::uint32_t(0) : (std::uint32_t(1) << channels) - 1),
      levels_(initialLevels & mask_)
{
}

bool OrderedEdgeSink::fail(const std::string &what)
{
    if (error_.empty())
        error_ = file_->path() + ": " + what;
    return false;
}

std::string OrderedEdgeSink::error() const
{
    return error_.empty() ? file_->error() : error_;
}

bool OrderedEdgeSink::write(const Edge *edges, std::size_t count)
{
    if (!error_.empty() || file_->failed())
        return false;
    if (finished_)
        return fail("written to after its end");
    for (std::size_t i = 0; i < count; ++i) {
        const Edge &edge = edges[i];
        if (edge.timeNs < lastTime_)
            return fail("level changes out of time order (" + std::to_string(edge.timeNs) +
                        " ns after " + std::to_string(lastTime_) + " ns)");
        lastTime_ = edge.timeNs;
        const std::uint32_t levels = edge.levels & mask_;
        if (levels == levels_)
            continue;
        put(Edge{edge.timeNs, levels});
        levels_ = levels;
        if (file_->failed())
            return false;
    }
    return error_.empty();
}

bool OrderedEdgeSink::finish(std::uint64_t endTimeNs)
{
    if (!error_.empty() || file_->failed())
        return false;
    if (finished_)
        return fail("finished twice");
    finished_ = true;
    if (!end(endTimeNs < lastTime_ ? lastTime_ : endTimeNs))
        return false;
    return file_->commit();
}

}  // namespace wave
