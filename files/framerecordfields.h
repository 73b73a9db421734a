// Record helpers of the file readers and writers.
#pragma once

#include <cstring>

#include "brondel.h"

namespace velmora {

// Where a read record starts: all bytes zero, the five field marks and the first
// BQ_FRAME_DATA_MAX data marks blank.
inline FrameRecord ClearedTraceRecord()
{
    FrameRecord record;
    std::memset(&record, 0, sizeof record);
    record.broadcastMark = record.masterMark = record.slaveMark = BQ_MARK_BLANK;
    record.controlMark = record.sizeMark = BQ_MARK_BLANK;
    std::memset(record.dataMark, BQ_MARK_BLANK, BQ_FRAME_DATA_MAX);
    return record;
}

// The number of data entries of `record` that may be read: dataCount kept within the arrays.
inline int StoredDataCount(const FrameRecord &record)
{
    if (record.dataCount < 0)
        return 0;
    return record.dataCount > BQ_DATA_ENTRIES ? BQ_DATA_ENTRIES : record.dataCount;
}

}  // namespace velmora
