// Where a trace load puts its records: aside, in a trace memory of its own, so that only a
// file read whole as a trace replaces the trace list, and a failed load leaves it as it was.
// Records are stored as they are.
#pragma once

#include <cstddef>
#include <functional>

#include "tracerecords.h"
#include "tracerecordsink.h"

namespace velmora {

class TraceListModel;

class TraceListLoadSink : public TraceRecordSink {
public:
    void clearRecords() override;
    void appendRecord(const FrameRecord &record) override;

    // Records refused for want of memory.
    std::size_t refused() const { return refused_; }
    std::size_t count() const { return static_cast<std::size_t>(records_.count()); }

    // Puts the records read in place of those of `list`, after `clear` (the trace window's
    // ClearRecords, which also forgets where Find stopped; none: the list's own), with
    // item 0 selected. The sink is empty afterwards.
    void replaceListOf(TraceListModel &list, const std::function<void()> &clear);

private:
    TraceRecords records_;
    std::size_t refused_ = 0;
};

}  // namespace velmora
