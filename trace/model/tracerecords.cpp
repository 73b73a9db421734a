#include "tracerecords.h"

// Standard library
#include <new>

namespace velmora {

int TraceRecords::appendRecord(const FrameRecord &record)
{
    const std::size_t pos = head_ + count_;
    if (pos / kBlock == blocks_.size()) {
        std::unique_ptr<FrameRecord[]> block = std::move(spare_);
        if (!block)
            block.reset(new (std::nothrow) FrameRecord[kBlock]);
        if (!block)
            return -1;
        try {
            blocks_.push_back(std::move(block));
        } catch (const std::bad_alloc &) {
            return -1;
        }
    }
    blocks_[pos / kBlock][pos % kBlock] = record;
    return static_cast<int>(count_++);
}

bool TraceRecords::removeOldest()
{
    if (count_ == 0)
        return false;
    ++head_;
    --count_;
    ++firstSerial_;
    if (head_ == kBlock) {
        spare_ = std::move(blocks_.front());
        blocks_.pop_front();
        head_ = 0;
    }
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
    return &at(static_cast<std::size_t>(index));
}

void TraceRecords::clear()
{
    // The memory goes too: a cleared trace frees every record, as the list did.
    blocks_.clear();
    spare_.reset();
    firstSerial_ += count_;
    head_ = 0;
    count_ = 0;
    selection_ = -1;
}

void TraceRecords::takeAll(TraceRecords &other)
{
    const std::uint64_t nextSerial = firstSerial_ + count_;
    blocks_ = std::move(other.blocks_);
    spare_ = std::move(other.spare_);
    head_ = other.head_;
    count_ = other.count_;
    selection_ = other.selection_;
    firstSerial_ = nextSerial;
    other.blocks_.clear();
    other.head_ = 0;
    other.count_ = 0;
    other.selection_ = -1;
}

void TraceRecords::setSelection(int index)
{
    selection_ = (index >= 0 && static_cast<std::size_t>(index) < count_) ? index : -1;
}

}  // namespace velmora
