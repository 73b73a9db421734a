#include "chip.h"

// Own
#include "cardsession.h"
#include "port.h"

// Platform
#include "platform/debug.h"
#include "platform/systemversion.h"

namespace brondel {

namespace {

bool ValidMode(std::int32_t mode)
{
    return mode >= 0 && mode <= 2;
}

bool TimedOut(std::uint32_t start)
{
    return CardTickCount() - start > kCardTimeoutMs;
}

enum class Access { Direct, Driver, Refused };

// The system versions under which the card is reached, and how.
Access AccessForSystem()
{
    using platform::SystemFamily;
    const std::optional<platform::SystemVersion> version = platform::QuerySystemVersion();
    if (!version)
        return Access::Direct;
    const int major = version->major;
    const int minor = version->minor;
    const bool nine = version->family == SystemFamily::Windows9x;
    if (major == 4 && minor == 0)
        return nine ? Access::Direct : Access::Refused;
    if (nine && major == 4 && (minor == 10 || minor == 90))
        return Access::Driver;
    if (!nine && major == 5 && minor == 0)
        return Access::Driver;
    if (major == 5 && minor == 1)
        return Access::Driver;
    return Access::Refused;
}

}  // namespace

bool WaitChipReady()
{
    const std::uint32_t start = CardTickCount();
    for (;;) {
        if (PortRead(reg::kStatus) & kStatusChipReady)
            return true;
        if (TimedOut(start))
            return false;
    }
}

bool SelectChipRegister(std::uint8_t chipRegister)
{
    PortWrite(reg::kChipAccess, kChipRegisterSelect);
    PortWrite(reg::kChipPort, chipRegister);
    return WaitChipReady();
}

bool ReadChipData(std::uint8_t &byte)
{
    PortWrite(reg::kChipAccess, kChipDataAccess);
    PortWrite(reg::kChipPort, 0);
    if (!WaitChipReady())
        return false;
    byte = static_cast<std::uint8_t>(PortRead(reg::kChipPort) & 0xFF);
    return true;
}

bool WriteChipData(std::uint8_t value)
{
    PortWrite(reg::kChipAccess, kChipDataAccess);
    PortWrite(reg::kChipPort, value);
    return WaitChipReady();
}

std::uint8_t ReadChipRegister(std::uint8_t chipRegister)
{
    SelectChipRegister(chipRegister);
    std::uint8_t value = 0;
    ReadChipData(value);
    return value;
}

void WriteChipRegister(std::uint8_t chipRegister, std::uint8_t value)
{
    SelectChipRegister(chipRegister);
    WriteChipData(value);
}

void CardStop(std::int32_t mode)
{
    if (ValidMode(mode))
        PortWrite(reg::kMode, static_cast<std::uint16_t>(mode));
}

void CardRun(std::int32_t mode)
{
    if (ValidMode(mode))
        PortWrite(reg::kMode, static_cast<std::uint16_t>(mode + 4));
}

void ReleaseChip()
{
    PortWrite(reg::kChipAccess, kChipRelease);
}

void WriteTriggerRegister(std::uint16_t triggerRegister)
{
    PortWrite(reg::kTrigger, triggerRegister);
}

bool FieldAvailable()
{
    return (PortRead(reg::kStatus) & kStatusFieldEmpty) == 0;
}

bool WaitChipIdle()
{
    const std::uint32_t start = CardTickCount();
    for (;;) {
        if ((ReadChipRegister(chipreg::kStatus) & 0x48) == 0)
            return true;
        if (TimedOut(start)) {
            platform::DebugOutput("brondel: the chip stayed busy for %u ms\n", kCardTimeoutMs);
            return false;
        }
    }
}

void InitChip(std::uint16_t address, std::int32_t mode)
{
    PortWrite(reg::kChipAccess, kChipRelease);
    PortWrite(reg::kChipAccess, kChipDataAccess);
    ReadChipRegister(chipreg::kStatus);
    WriteChipRegister(chipreg::kControl, 0x00);
    const std::uint32_t start = CardTickCount();
    while (ReadChipRegister(chipreg::kStatus) & 0x02) {
        if (TimedOut(start)) {
            platform::DebugOutput("brondel: the chip set-up did not end within %u ms\n",
                                  kCardTimeoutMs);
            break;
        }
    }
    WriteChipRegister(chipreg::kOwnLow,
                      static_cast<std::uint8_t>(((address & 0xF) << 4) | (mode << 2) | 1));
    WriteChipRegister(chipreg::kOwnHigh, static_cast<std::uint8_t>((address >> 4) & 0xFF));
    WriteChipRegister(chipreg::kCommand, 0x83);
    WriteChipRegister(chipreg::kPartnerLow, 0xF0);
    WriteChipRegister(chipreg::kPartnerHigh, 0xFF);
    WriteChipRegister(chipreg::kFrameControl, 0x7F);
    WriteChipRegister(chipreg::kCommand, 0x20);
    WriteChipRegister(chipreg::kControl, 0x10);
}

bool StartCard(CardSession &session)
{
    switch (AccessForSystem()) {
    case Access::Refused:
        platform::DebugOutput("brondel: the card is not supported on this system version\n");
        return false;
    case Access::Direct:
        if (!UseDirectPorts(session.ioBase)) {
            platform::DebugOutput("brondel: no access to the ports at %03Xh\n", session.ioBase);
            return false;
        }
        break;
    case Access::Driver:
        if (!UseDriver()) {
            platform::DebugOutput("brondel: the card's device %s cannot be opened\n",
                                  kDriverDevicePath);
            return false;
        }
        break;
    }
    const std::uint16_t status = PortRead(reg::kStatus);
    if ((status & 0xFFF0) == 0 || status == 0xFFFF) {
        platform::DebugOutput("brondel: no card answers (status %04X)\n", status);
        return false;
    }
    session.hwVersionMajor = static_cast<std::uint8_t>((status >> 4) & 0x0F);
    session.hwVersionMinor = static_cast<std::uint8_t>((status >> 8) & 0xFF);
    ReleaseChip();
    if (ValidMode(session.mode)) {
        PortWrite(reg::kMode, static_cast<std::uint16_t>(session.mode));
        PortWrite(reg::kMode, static_cast<std::uint16_t>(session.mode + 4));
    }
    return true;
}

}  // namespace brondel
