// What the fuzz targets compare of two records: every field a trace file keeps.
#pragma once

#include <cstdlib>

#include "brondel.h"

namespace velmora::fuzz {

inline bool SameHead(const FrameRecord &a, const FrameRecord &b)
{
    return a.seq == b.seq && a.time == b.time && a.broadcast == b.broadcast && a.master == b.master &&
           a.slave == b.slave && a.control == b.control && a.size == b.size &&
           a.dataCount == b.dataCount && a.extEvent == b.extEvent;
}

inline bool SameData(const FrameRecord &a, const FrameRecord &b)
{
    for (int i = 0; i < a.dataCount && i < BQ_DATA_ENTRIES; ++i)
        if (a.data[i] != b.data[i])
            return false;
    return true;
}

inline bool SameMarks(const FrameRecord &a, const FrameRecord &b)
{
    if (a.highlight != b.highlight || a.error != b.error || a.broadcastMark != b.broadcastMark ||
        a.masterMark != b.masterMark || a.slaveMark != b.slaveMark || a.controlMark != b.controlMark ||
        a.sizeMark != b.sizeMark)
        return false;
    for (int i = 0; i < a.dataCount && i < BQ_DATA_ENTRIES; ++i)
        if (a.dataMark[i] != b.dataMark[i])
            return false;
    return true;
}

// A property that does not hold: libFuzzer keeps the input that broke it.
inline void Require(bool holds)
{
    if (!holds)
        std::abort();
}

}  // namespace velmora::fuzz
