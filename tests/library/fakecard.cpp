#include "fakecard.h"

// Standard library
#include <cstring>

namespace brondeltest {

namespace {

std::mutex requestMutex;
std::vector<std::uint16_t> requestOffsets;

}  // namespace

std::uint16_t FakeCard::read(std::uint16_t offset)
{
    std::lock_guard lock(mutex_);
    switch (offset) {
    case 8: {
        if (lastWasDataZero_ && !chipOps_.empty() && chipOps_.back().kind == ChipOp::Write) {
            // The data write of 0 was a read request.
            ChipOp &op = chipOps_.back();
            op.kind = ChipOp::Read;
            std::deque<std::uint8_t> &values = chipValues_[op.chipRegister];
            op.value = values.empty() ? 0 : values.front();
            if (values.size() > 1)
                values.pop_front();
            lastWasDataZero_ = false;
            return op.value;
        }
        return chipPort_;
    }
    case 10: {
        ++statusReads_;
        std::uint16_t status = statusBits_;
        if (chipReady_)
            status |= 0x0002;
        if (fields_.empty())
            status |= 0x0004;
        if (overflow_)
            status |= 0x0008;
        return status;
    }
    case 16:
        if (fields_.empty()) {
            current_ = Field{};
        } else {
            current_ = fields_.front();
            fields_.pop_front();
        }
        return current_.value;
    case 18:
        return current_.status;
    case 20:
        return current_.time;
    default:
        return 0;
    }
}

void FakeCard::write(std::uint16_t offset, std::uint16_t value)
{
    std::lock_guard lock(mutex_);
    writes_.push_back({offset, value});
    if (offset == 12) {
        chipAccess_ = value;
    } else if (offset == 8) {
        chipPort_ = value;
        const auto byte = static_cast<std::uint8_t>(value & 0xFF);
        if (chipAccess_ == 3) {
            selected_ = byte;
            chipOps_.push_back({ChipOp::Select, byte, 0});
            lastWasDataZero_ = false;
        } else if (chipAccess_ == 2) {
            chipOps_.push_back({ChipOp::Write, selected_, byte});
            lastWasDataZero_ = byte == 0;
        }
    }
}

void FakeCard::pushField(std::uint16_t value, std::uint16_t status, std::uint16_t time)
{
    std::lock_guard lock(mutex_);
    fields_.push_back({value, status, time});
}

void FakeCard::pushFields(const std::vector<Field> &fields)
{
    std::lock_guard lock(mutex_);
    fields_.insert(fields_.end(), fields.begin(), fields.end());
}

void FakeCard::setOverflow(bool overflow)
{
    std::lock_guard lock(mutex_);
    overflow_ = overflow;
}

void FakeCard::setStatusBits(std::uint16_t bits)
{
    std::lock_guard lock(mutex_);
    statusBits_ = bits;
}

void FakeCard::setChipReady(bool ready)
{
    std::lock_guard lock(mutex_);
    chipReady_ = ready;
}

void FakeCard::setChipRegister(std::uint8_t chipRegister, std::vector<std::uint8_t> values)
{
    std::lock_guard lock(mutex_);
    chipValues_[chipRegister] = std::deque<std::uint8_t>(values.begin(), values.end());
}

std::vector<PortWriteRecord> FakeCard::writes()
{
    std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<PortWriteRecord> FakeCard::writesTo(std::uint16_t offset)
{
    std::lock_guard lock(mutex_);
    std::vector<PortWriteRecord> result;
    for (const PortWriteRecord &w : writes_) {
        if (w.offset == offset)
            result.push_back(w);
    }
    return result;
}

std::vector<ChipOp> FakeCard::chipOps()
{
    std::lock_guard lock(mutex_);
    return chipOps_;
}

std::vector<std::pair<std::uint8_t, std::uint8_t>> FakeCard::chipWrites()
{
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::uint8_t, std::uint8_t>> result;
    for (const ChipOp &op : chipOps_) {
        if (op.kind == ChipOp::Write)
            result.emplace_back(op.chipRegister, op.value);
    }
    return result;
}

std::vector<std::pair<std::uint16_t, std::uint16_t>> FakeCard::noiseWrites()
{
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::uint16_t, std::uint16_t>> result;
    std::uint16_t index = 0xFFFF;
    for (const PortWriteRecord &w : writes_) {
        if (w.offset == 4)
            index = w.value;
        else if (w.offset == 6)
            result.emplace_back(index, w.value);
    }
    return result;
}

std::size_t FakeCard::fieldsLeft()
{
    std::lock_guard lock(mutex_);
    return fields_.size();
}

std::size_t FakeCard::statusReads()
{
    std::lock_guard lock(mutex_);
    return statusReads_;
}

void FakeCard::clearLog()
{
    std::lock_guard lock(mutex_);
    writes_.clear();
    chipOps_.clear();
}

std::uint16_t FakePorts::in16(std::uint16_t port)
{
    const int offset = port - base_;
    if (offset < 0 || offset > 21)
        return 0xFFFF;
    return card_.read(static_cast<std::uint16_t>(offset));
}

void FakePorts::out16(std::uint16_t port, std::uint16_t value)
{
    const int offset = port - base_;
    if (offset >= 0 && offset <= 21)
        card_.write(static_cast<std::uint16_t>(offset), value);
}

bool FakeDevice::request(std::uint32_t code, const void *in, std::size_t inSize, void *out,
                         std::size_t outSize)
{
    const auto *input = static_cast<const std::uint8_t *>(in);
    auto *output = static_cast<std::uint8_t *>(out);
    if (code == 0x22200C) {
        if (outSize < 2)
            return false;
        output[0] = 0x34;
        output[1] = 0x12;
        return true;
    }
    if (inSize < 6 || outSize < 6)
        return false;
    std::uint16_t offset = 0;
    std::memcpy(&offset, input, 2);
    {
        std::lock_guard lock(requestMutex);
        requestOffsets.push_back(offset);
    }
    if (code == 0x222000) {
        const std::uint16_t value = card_.read(offset);
        const std::uint16_t decoy = 0xBEEF;
        std::memcpy(output, &decoy, 2);
        std::memcpy(output + 2, &value, 2);
        return true;
    }
    if (code == 0x222004) {
        std::uint16_t value = 0;
        std::memcpy(&value, input + 4, 2);
        card_.write(offset, value);
        return true;
    }
    return false;
}

std::vector<std::uint16_t> FakeDevice::requestedOffsets()
{
    std::lock_guard lock(requestMutex);
    return requestOffsets;
}

void FakeDevice::clearRequests()
{
    std::lock_guard lock(requestMutex);
    requestOffsets.clear();
}

void InstallFakeDevice(FakeCard &card)
{
    platform::SetDeviceProvider([&card](const std::string &) -> std::unique_ptr<platform::Device> {
        return std::make_unique<FakeDevice>(card);
    });
}

}  // namespace brondeltest
