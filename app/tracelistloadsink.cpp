#include "tracelistloadsink.h"

#include "tracelistmodel.h"

namespace velmora {

TraceListLoadSink::TraceListLoadSink(TraceListModel &list, std::function<void()> clear,
                                     bool autoScroll)
    : list_(list), clear_(std::move(clear)), autoScroll_(autoScroll)
{
}

void TraceListLoadSink::clearRecords()
{
    if (clear_)
        clear_();
    else
        list_.clearRecords();
}

void TraceListLoadSink::appendRecord(const FrameRecord &record)
{
    const int index = list_.appendRecord(record);
    if (index < 0)
        ++refused_;
    else if (autoScroll_)
        list_.setSelection(index);
}

}  // namespace velmora
