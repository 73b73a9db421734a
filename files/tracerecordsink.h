// Where the trace file readers put the records they build.
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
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
    // A hint before the records come: at most about `count` more will be appended. A sink
    // that stores them can make room at once instead of growing step by step.
    virtual void expectRecords(std::size_t count) { (void)count; }
};

// A sink that appends to a vector.
class VectorRecordSink : public TraceRecordSink {
public:
    explicit VectorRecordSink(std::vector<FrameRecord> &records) : records_(records) {}
    void clearRecords() override { records_.clear(); }
    void appendRecord(const FrameRecord &record) override { records_.push_back(record); }
    // Only a hint: without room for all of them the vector grows as the records come.
    void expectRecords(std::size_t count) override
    {
        try {
            records_.reserve(records_.size() + count);
        } catch (const std::bad_alloc &) {
        } catch (const std::length_error &) {
        }
    }

private:
    std::vector<FrameRecord> &records_;
};

}  // namespace velmora
