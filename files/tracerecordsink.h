// Where the trace file readers put the records they build.
#pragma once

#include <vector>

#include "brondel.h"

namespace velmora {

// Where a reader puts the records it builds, in file order.
class TraceRecordSink {
public:
    virtual ~TraceRecordSink() = default;
    // Empties the trace (a load does this before it checks the file).
    virtual void clearRecords() = 0;
    virtual void appendRecord(const FrameRecord &record) = 0;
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

}  // namespace velmora
