// Where a trace load puts its records: the trace list, emptied by the trace window's
// ClearRecords (which also forgets where Find stopped). Records are stored as they are;
// with Auto Scroll each new item is selected as it is added.
#pragma once

#include <cstddef>
#include <functional>

#include "tracerecordsink.h"

namespace velmora {

class TraceListModel;

class TraceListLoadSink : public TraceRecordSink {
public:
    // `clear` empties the list; none: the list's own reset.
    TraceListLoadSink(TraceListModel &list, std::function<void()> clear, bool autoScroll);

    void clearRecords() override;
    void appendRecord(const FrameRecord &record) override;

    // Records the list refused for want of memory.
    std::size_t refused() const { return refused_; }

private:
    TraceListModel &list_;
    std::function<void()> clear_;
    bool autoScroll_;
    std::size_t refused_ = 0;
};

}  // namespace velmora
