// The trace list as a read-only record source, so Find, Jump and the trace writers read the
// records where the list holds them.
#pragma once

#include "tracerecords.h"
#include "tracerecordsource.h"

namespace velmora {

class TraceListSource : public TraceRecordSource {
public:
    explicit TraceListSource(const TraceRecords &records) : records_(records) {}
    int recordCount() const override { return records_.count(); }
    const FrameRecord &record(int index) const override { return *records_.recordAt(index); }

private:
    const TraceRecords &records_;
};

}  // namespace velmora
