#include "tracerecords.h"

// Standard library
#include <new>

namespace velmora {

bool TraceRecords::grow()
{
    const std::size_t size = ring_.empty() ? 1024 : ring_.size() * 2;
    try {
        std::vector<FrameRecord> bigger(size);
        for (std::size_t i = 0; i < count_; ++i)
            bigger[i] = ring_[slot(i)];
        ring_.swap(bigger);
        head_ = 0;
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

int TraceRecords::appendRecord(const FrameRecord &record)
{
    if (count_ == ring_.size() && !grow())
        return -1;
    ring_[slot(count_)] = record;
    return static_cast<int>(count_++);
}

bool TraceRecords::removeOldest()
{
    if (count_ == 0)
        return false;
    head_ = (head_ + 1) & (ring_.size() - 1);
    --count_;
    if (selection_ == 0)
        selection_ = -1;
    else if (selection_ > 0)
        --selection_;
    return true;
}

int TraceRecords::replaceOldestRecord(const FrameRecord &record)
{
    removeOldest();
    return appendRecord(record);
}

bool TraceRecords::getRecord(int index, FrameRecord &out) const
{
    const FrameRecord *r = recordAt(index);
    if (r == nullptr)
        return false;
    out = *r;
    return true;
}

const FrameRecord *TraceRecords::recordAt(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= count_)
        return nullptr;
    return &ring_[slot(static_cast<std::size_t>(index))];
}

void TraceRecords::clear()
{
    // The memory goes too: a cleared trace frees every record, as the list did.
    std::vector<FrameRecord>().swap(ring_);
    head_ = 0;
    count_ = 0;
    selection_ = -1;
}

void TraceRecords::setSelection(int index)
{
    selection_ = (index >= 0 && static_cast<std::size_t>(index) < count_) ? index : -1;
}

}  // namespace velmora
