// Read-only access to the records of a trace, so the writers, Find and Jump reach them
// without copying the trace.
#pragma once

#include <span>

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

// A source over records held contiguously.
class SpanRecordSource : public TraceRecordSource {
public:
    explicit SpanRecordSource(std::span<const FrameRecord> records) : records_(records) {}
    int recordCount() const override { return int(records_.size()); }
    const FrameRecord &record(int index) const override { return records_[std::size_t(index)]; }

private:
    std::span<const FrameRecord> records_;
};

}  // namespace velmora
