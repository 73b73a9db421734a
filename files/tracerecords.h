// How the trace file readers and writers, Find and Jump reach the records of a trace without
// copying the whole trace: a read-only source and an appending sink.
#pragma once

#include <cstring>
#include <span>
#include <vector>

#include "brondel.h"

namespace velmora {

// The records of a trace in list order (index 0 is the oldest).
class TraceRecordSource {
public:
    virtual ~TraceRecordSource() = default;
    virtual int recordCount() const = 0;
    // 0 <= index < recordCount().
    virtual const FrameRecord &record(int index) const = 0;
};

// Where a reader puts the records it builds, in file order.
class TraceRecordSink {
public:
    virtual ~TraceRecordSink() = default;
    // Empties the trace (a load does this before it checks the file).
    virtual void clearRecords() = 0;
    virtual void appendRecord(const FrameRecord &record) = 0;
};

// A source over records held contiguously.
class SpanRecordSource : public TraceRecordSource {
public:
    explicit SpanRecordSource(std::span<const FrameRecord> records) : records_(records) {}
    int recordCount() const override { return int(records_.size()); }
    const FrameRecord &record(int index) const override { return records_[std::size_t(index)]; }

private:
    std::span<const FrameRecord> records_;
};

// A sink that appends to a vector.
class VectorRecordSink : public TraceRecordSink {
public:
    explicit VectorRecordSink(std::vector<FrameRecord> &records) : records_(records) {}
    void clearRecords() override { records_.clear(); }
    void appendRecord(const FrameRecord &record) override { records_.push_back(record); }

private:
    std::vector<FrameRecord> &records_;
};

// Where a read record starts: all bytes zero, the five field marks and the first 256 data
// marks blank.
inline FrameRecord ClearedTraceRecord()
{
    FrameRecord record;
    std::memset(&record, 0, sizeof record);
    record.broadcastMark = record.masterMark = record.slaveMark = ' ';
    record.controlMark = record.sizeMark = ' ';
    std::memset(record.dataMark, ' ', 256);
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
