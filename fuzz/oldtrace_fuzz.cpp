// The old trace file reader on any text. A record it reads that the format holds
// (FitsOldTraceFile) comes back with the same fields when written and read again; the error
// marks settle after one round (the format keeps one error per frame), then stay.
#include <cstdint>
#include <string>
#include <vector>

#include "oldtracefile.h"
#include "recordfields.h"
#include "textfilereader.h"

using namespace velmora;

namespace {

std::vector<FrameRecord> Read(const std::string &text, TraceReadResult &result)
{
    std::vector<FrameRecord> records;
    VectorRecordSink sink(records);
    TextFileReader reader = TextFileReader::fromText(text);
    result = ReadOldTraceFile(reader, sink);
    return records;
}

std::string Write(const std::vector<FrameRecord> &records)
{
    std::string text;
    for (const FrameRecord &r : records)
        text += OldTraceLine(r) + "\r\n";
    return text + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TraceReadResult result;
    std::vector<FrameRecord> first = Read(std::string(reinterpret_cast<const char *>(data), size), result);
    fuzz::Require(result.records == first.size());
    std::vector<FrameRecord> fitting;
    for (const FrameRecord &r : first) {
        fuzz::Require(r.dataCount >= 0 && r.dataCount <= kOldTraceDataPositions);
        if (FitsOldTraceFile(r))
            fitting.push_back(r);
    }
    const std::vector<FrameRecord> second = Read(Write(fitting), result);
    fuzz::Require(second.size() == fitting.size() && result.skippedLines == 0);
    for (std::size_t i = 0; i < fitting.size(); ++i)
        fuzz::Require(fuzz::SameHead(fitting[i], second[i]) && fuzz::SameData(fitting[i], second[i]));
    const std::vector<FrameRecord> third = Read(Write(second), result);
    fuzz::Require(third.size() == second.size());
    for (std::size_t i = 0; i < second.size(); ++i)
        fuzz::Require(fuzz::SameHead(second[i], third[i]) && fuzz::SameData(second[i], third[i]) &&
                      fuzz::SameMarks(second[i], third[i]));
    return 0;
}
