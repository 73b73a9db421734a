#include "tracelistloadsink.h"

#include "tracelistmodel.h"

namespace velmora {

void TraceListLoadSink::clearRecords()
{
    records_.clear();
    refused_ = 0;
}

void TraceListLoadSink::appendRecord(const FrameRecord &record)
{
    if (records_.appendRecord(record) < 0)
        ++refused_;
}

void TraceListLoadSink::replaceListOf(TraceListModel &list, const std::function<void()> &clear)
{
    if (clear)
        clear();
    else
        list.clearRecords();
    records_.setSelection(0);
    list.replaceRecords(records_);
    // A trace as it stands in a file is saved.
    list.markSaved();
}

}  // namespace velmora
