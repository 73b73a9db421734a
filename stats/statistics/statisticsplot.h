// What the Statistics window plots: frames/s and the bus load over time from the statistics'
// bins, for the pairs stacked (each line the sum of its pair and all below it, the pairs with
// the most frames at the bottom, the rest as one line of other pairs) or for the pairs chosen.
#pragma once

// Standard library
#include <cstddef>
#include <string>
#include <vector>

#include "busstatistics.h"
#include "nametable.h"

namespace velmora {

struct PlotPoint {
    double seconds = 0;  // the start of a bin, from the trace's first frame
    double value = 0;
};

struct PlotLine {
    std::string label;
    std::vector<PlotPoint> framesPerSecond;
    std::vector<PlotPoint> loadPercent;
};

enum class PlotPairs { Stacked, Chosen };

struct PlotRequest {
    PlotPairs pairs = PlotPairs::Stacked;
    std::vector<std::size_t> chosen;  // indexes into BusStatistics::pairs(), for Chosen
    // Leaves out the last bin, which a running capture is still filling.
    bool dropLastBin = false;
    const NameTable *names = nullptr;
    // Stacked: this many pairs of their own, the rest as one line.
    std::size_t maxStackedPairs = 8;
};

// Stacked: one line per pair shown and one for the other pairs, bottom first. Chosen: one
// line per chosen pair; with none chosen, one line of the whole bus.
std::vector<PlotLine> BuildPlotLines(const BusStatistics &statistics, const PlotRequest &request);

// "190 → 440", or the units' names where they have them.
std::string PairLabel(const PairStatistics &pair, const NameTable *names);

}  // namespace velmora
