#include "statisticsplot.h"

// Standard library
#include <algorithm>
#include <numeric>

namespace velmora {

namespace {

constexpr double kUsPerSecond = 1e6;
constexpr double kPercent = 100.0;
constexpr const char *kArrow = " \xE2\x86\x92 ";  // " → "

// One value per bin for a pair (sparse bins filled with zeros), or for the whole bus.
struct BinValues {
    std::vector<double> frames;
    std::vector<double> busyUs;
};

BinValues Zeros(std::size_t bins)
{
    return {std::vector<double>(bins, 0.0), std::vector<double>(bins, 0.0)};
}

// Adds the pair's bins (sparse) into `to`.
void AddPair(BinValues &to, const BusStatistics &s, std::size_t pair)
{
    for (const BusStatistics::PairBin &b : s.pairBins(pair)) {
        if (b.bin < to.frames.size()) {
            to.frames[b.bin] += double(b.sample.frames);
            to.busyUs[b.bin] += b.sample.busyUs;
        }
    }
}

PlotLine LineOf(const std::string &label, const BinValues &v, std::uint64_t binWidthUs)
{
    PlotLine line;
    line.label = label;
    const double width = double(binWidthUs);
    for (std::size_t i = 0; i < v.frames.size(); ++i) {
        const double at = double(i) * width / kUsPerSecond;
        line.framesPerSecond.push_back({at, v.frames[i] * kUsPerSecond / width});
        line.loadPercent.push_back({at, kPercent * v.busyUs[i] / width});
    }
    return line;
}

}  // namespace

std::string PairLabel(const PairStatistics &pair, const NameTable *names)
{
    if (names)
        return UnitLabel(*names, pair.master) + kArrow + UnitLabel(*names, pair.slave);
    const NameTable none;
    return UnitLabel(none, pair.master) + kArrow + UnitLabel(none, pair.slave);
}

std::vector<PlotLine> BuildPlotLines(const BusStatistics &s, const PlotRequest &request)
{
    std::size_t bins = s.bins().size();
    if (request.dropLastBin && bins > 0)
        --bins;
    std::vector<PlotLine> lines;
    const std::vector<PairStatistics> &pairs = s.pairs();
    if (request.pairs == PlotPairs::Chosen) {
        for (std::size_t index : request.chosen) {
            if (index >= pairs.size())
                continue;
            BinValues values = Zeros(bins);
            AddPair(values, s, index);
            lines.push_back(LineOf(PairLabel(pairs[index], request.names), values, s.binWidthUs()));
        }
        if (lines.empty()) {
            BinValues total = Zeros(bins);
            for (std::size_t i = 0; i < bins; ++i) {
                total.frames[i] = double(s.bins()[i].frames);
                total.busyUs[i] = s.bins()[i].busyUs;
            }
            lines.push_back(LineOf("All frames", total, s.binWidthUs()));
        }
        return lines;
    }
    std::vector<std::size_t> order(pairs.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&pairs](std::size_t a, std::size_t b) {
        return pairs[a].frames > pairs[b].frames;
    });
    BinValues sum = Zeros(bins);
    const std::size_t own = std::min(order.size(), request.maxStackedPairs);
    for (std::size_t k = 0; k < own; ++k) {
        AddPair(sum, s, order[k]);
        lines.push_back(LineOf(PairLabel(pairs[order[k]], request.names), sum, s.binWidthUs()));
    }
    if (order.size() > own) {
        for (std::size_t k = own; k < order.size(); ++k)
            AddPair(sum, s, order[k]);
        lines.push_back(LineOf(std::to_string(order.size() - own) + " other pairs", sum, s.binWidthUs()));
    }
    return lines;
}

}  // namespace velmora
