// A scripted fake of the card's register file for the library's white-box tests: fields
// queued by the test, chip register values to answer, and a log of what the library wrote.
// It stands behind direct port access (FakePorts) or the driver path (FakeDevice).
#pragma once

// Platform
#include "platform/device.h"
#include "platform/ports.h"

// Standard library
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace brondeltest {

struct Field {
    std::uint16_t value = 0;
    std::uint16_t status = 0;
    std::uint16_t time = 0;
};

struct PortWriteRecord {
    std::uint16_t offset;
    std::uint16_t value;
    bool operator==(const PortWriteRecord &) const = default;
};

// One access to a chip register as the chip saw it.
struct ChipOp {
    enum Kind { Select, Write, Read } kind;
    std::uint8_t chipRegister;
    std::uint8_t value;  // written or read; 0 for Select
    bool operator==(const ChipOp &) const = default;
};

// Thread-safe: the worker and the test thread both use it.
class FakeCard {
public:
    std::uint16_t read(std::uint16_t offset);
    void write(std::uint16_t offset, std::uint16_t value);

    void pushField(std::uint16_t value, std::uint16_t status, std::uint16_t time = 0);
    void pushFields(const std::vector<Field> &fields);
    void setOverflow(bool overflow);
    void setStatusBits(std::uint16_t bits);  // hardware version bits, 0x0210 unless set
    void setChipReady(bool ready);
    // Reads of `chipRegister` answer `values` one after another; the last one repeats.
    void setChipRegister(std::uint8_t chipRegister, std::vector<std::uint8_t> values);

    std::vector<PortWriteRecord> writes();
    std::vector<PortWriteRecord> writesTo(std::uint16_t offset);
    std::vector<ChipOp> chipOps();
    // Chip data writes as (register, value), selects and reads left out.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> chipWrites();
    // Noise register writes as (index, value).
    std::vector<std::pair<std::uint16_t, std::uint16_t>> noiseWrites();
    std::size_t fieldsLeft();
    std::size_t statusReads();
    void clearLog();

private:
    std::mutex mutex_;
    std::deque<Field> fields_;
    bool overflow_ = false;
    std::uint16_t statusBits_ = 0x0210;
    bool chipReady_ = true;
    std::map<std::uint8_t, std::deque<std::uint8_t>> chipValues_;
    std::uint16_t chipAccess_ = 0;
    std::uint8_t selected_ = 0;
    std::uint16_t chipPort_ = 0;
    bool lastWasDataZero_ = false;
    Field current_;
    std::vector<PortWriteRecord> writes_;
    std::vector<ChipOp> chipOps_;
    std::size_t statusReads_ = 0;
};

// Direct ports: the card answers at `base` .. base + 21; other ports read 0xFFFF.
class FakePorts : public platform::PortIo {
public:
    FakePorts(FakeCard &card, std::uint16_t base) : card_(card), base_(base) {}
    bool enable(std::uint16_t, std::uint16_t) override { return true; }
    std::uint16_t in16(std::uint16_t port) override;
    void out16(std::uint16_t port, std::uint16_t value) override;

private:
    FakeCard &card_;
    std::uint16_t base_;
};

// The driver path. Port read answers carry the value in bytes 2..3 and a decoy in bytes
// 0..1; the driver version is 0x34 (low), 0x12 (high).
class FakeDevice : public platform::Device {
public:
    explicit FakeDevice(FakeCard &card) : card_(card) {}
    bool request(std::uint32_t code, const void *in, std::size_t inSize, void *out,
                 std::size_t outSize) override;

    static std::vector<std::uint16_t> requestedOffsets();  // port offsets of every request
    static void clearRequests();

private:
    FakeCard &card_;
};

// Installs a FakeDevice on `card` as the device provider for every path.
void InstallFakeDevice(FakeCard &card);

}  // namespace brondeltest
