// Records, temporary folders and file contents for the trace file tests.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brondel.h"
#include "framerecordfields.h"
#include "tracerecordsink.h"
#include "tracerecordsource.h"

#include "support/fulldisk.h"
#include "support/tempdir.h"

namespace velmora::test {

// A record as the capture makes it: blank marks, the given head and data bytes.
inline FrameRecord MakeRecord(std::uint32_t seq, std::uint32_t time, std::uint8_t broadcast,
                              std::uint16_t master, std::uint16_t slave, std::uint8_t control,
                              std::vector<std::uint8_t> data)
{
    FrameRecord r = ClearedTraceRecord();
    r.seq = seq;
    r.time = time;
    r.broadcast = broadcast;
    r.master = master;
    r.slave = slave;
    r.control = control;
    r.size = std::uint8_t(data.size());
    for (std::size_t i = 0; i < data.size() && i < BQ_DATA_ENTRIES; ++i)
        r.data[i] = data[i];
    r.dataCount = int(data.size());
    return r;
}

// Every meaningful field: the head, and data and marks up to dataCount.
inline void ExpectSameFields(const FrameRecord &expected, const FrameRecord &actual, int dataCount,
                             const std::string &where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(actual.highlight, expected.highlight);
    EXPECT_EQ(actual.error, expected.error);
    EXPECT_EQ(actual.extEvent, expected.extEvent);
    EXPECT_EQ(actual.seq, expected.seq);
    EXPECT_EQ(actual.time, expected.time);
    EXPECT_EQ(actual.broadcast, expected.broadcast);
    EXPECT_EQ(actual.broadcastMark, expected.broadcastMark);
    EXPECT_EQ(actual.master, expected.master);
    EXPECT_EQ(actual.masterMark, expected.masterMark);
    EXPECT_EQ(actual.slave, expected.slave);
    EXPECT_EQ(actual.slaveMark, expected.slaveMark);
    EXPECT_EQ(actual.control, expected.control);
    EXPECT_EQ(actual.controlMark, expected.controlMark);
    EXPECT_EQ(actual.size, expected.size);
    EXPECT_EQ(actual.sizeMark, expected.sizeMark);
    ASSERT_EQ(actual.dataCount, dataCount);
    for (int i = 0; i < dataCount; ++i) {
        EXPECT_EQ(actual.data[i], expected.data[i]) << "data " << i;
        EXPECT_EQ(actual.dataMark[i], expected.dataMark[i]) << "mark " << i;
    }
}

// The names in a folder, sorted.
inline std::vector<std::string> FolderNames(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string Fixture(const std::string &name)
{
    return std::string(VELMORA_FILES_FIXTURES) + "/" + name;
}

}  // namespace velmora::test
