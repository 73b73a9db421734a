// The card's register protocol as the card library drives it (chip register select, data
// read and write with the ready wait, the chip set-up), for tests of the simulated card.
#pragma once

#include <cstdint>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cardsim/simcard.h"

namespace cardsim::testing {

class CardAccess {
public:
    explicit CardAccess(SimCard &card) : card_(card) {}

    std::uint16_t status() { return card_.readRegister(reg::Status); }
    // Polls status until the chip access is ready; false after many reads.
    bool waitReady()
    {
        for (int i = 0; i < 1000; ++i)
            if (status() & status::ChipReady)
                return true;
        return false;
    }
    void select(std::uint8_t r)
    {
        card_.writeRegister(reg::ChipAccess, 3);
        card_.writeRegister(reg::ChipPort, r);
        EXPECT_TRUE(waitReady());
    }
    std::uint8_t readData()
    {
        card_.writeRegister(reg::ChipAccess, 2);
        card_.writeRegister(reg::ChipPort, 0);
        EXPECT_TRUE(waitReady());
        return static_cast<std::uint8_t>(card_.readRegister(reg::ChipPort) & 0xFF);
    }
    void writeData(std::uint8_t v)
    {
        card_.writeRegister(reg::ChipAccess, 2);
        card_.writeRegister(reg::ChipPort, v);
        EXPECT_TRUE(waitReady());
    }
    std::uint8_t readChip(std::uint8_t r)
    {
        select(r);
        return readData();
    }
    void writeChip(std::uint8_t r, std::uint8_t v)
    {
        select(r);
        writeData(v);
    }
    // The chip set-up with the card's own address in `mode`; returns the reads of 0x18 that
    // showed the set-up in progress.
    int initChip(std::uint16_t address, unsigned mode)
    {
        card_.writeRegister(reg::ChipAccess, 0);
        card_.writeRegister(reg::ChipAccess, 2);
        readChip(0x18);
        writeChip(0x00, 0x00);
        int busyReads = 0;
        while (readChip(0x18) & 0x02)
            if (++busyReads > 100)
                break;
        writeChip(0x20, static_cast<std::uint8_t>(((address & 0xF) << 4) | (mode << 2) | 1));
        writeChip(0x30, static_cast<std::uint8_t>((address >> 4) & 0xFF));
        writeChip(0x10, 0x83);
        writeChip(0x40, 0xF0);
        writeChip(0x50, 0xFF);
        writeChip(0x60, 0x7F);
        writeChip(0x10, 0x20);
        writeChip(0x00, 0x10);
        return busyReads;
    }
    void run(unsigned mode) { card_.writeRegister(reg::Mode, static_cast<std::uint16_t>(mode + 4)); }
    void stop(unsigned mode) { card_.writeRegister(reg::Mode, static_cast<std::uint16_t>(mode)); }

    struct ReadField {
        std::uint16_t value, status, time;
    };
    // Reads every buffered field (16, 18, then 20) without moving time.
    std::vector<ReadField> drain()
    {
        std::vector<ReadField> out;
        while (card_.fieldsBuffered() > 0) {
            ReadField f;
            f.value = card_.readRegister(reg::FieldValue);
            f.status = card_.readRegister(reg::FieldStatus);
            f.time = card_.readRegister(reg::FieldTime);
            out.push_back(f);
        }
        return out;
    }

    // Polls status until simulated time reaches `untilUs`, reading every field on the way.
    std::vector<ReadField> collectUntil(std::uint64_t untilUs)
    {
        std::vector<ReadField> out;
        while (card_.simulatedTimeUs() < untilUs) {
            if (!(status() & status::BufferEmpty)) {
                auto more = drain();
                out.insert(out.end(), more.begin(), more.end());
            }
        }
        auto more = drain();
        out.insert(out.end(), more.begin(), more.end());
        return out;
    }

private:
    SimCard &card_;
};

inline std::unique_ptr<SimCard> MakeCard(const std::string &scenarioText, std::string *error = nullptr,
                                         ClockMode clock = ClockMode::Deterministic)
{
    // Scenario text goes through a temporary file, as a user's scenario would.
    char path[] = "/tmp/cardsim_testXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return nullptr;
    const ssize_t written = write(fd, scenarioText.data(), scenarioText.size());
    close(fd);
    if (written != static_cast<ssize_t>(scenarioText.size()))
        return nullptr;
    SimOptions o;
    o.scenarioPath = path;
    o.clock = clock;
    std::string message;
    auto card = SimCard::create(o, &message);
    unlink(path);
    if (error)
        *error = message;
    return card;
}

}  // namespace cardsim::testing
