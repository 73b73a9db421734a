// The trace data file reader on any text; what it reads, written and read again, gives the
// same records and every written line reads as a record.
#include <cstdint>
#include <string>
#include <vector>

#include "recordfields.h"
#include "textfilereader.h"
#include "tracedatafile.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<FrameRecord> first;
    VectorRecordSink firstSink(first);
    TextFileReader input = TextFileReader::fromText(std::string(reinterpret_cast<const char *>(data), size));
    const TraceReadResult read = ReadTraceDataFile(input, firstSink);
    fuzz::Require(read.records == first.size());
    if (!read.headerOk)
        return 0;

    std::string written = "TRC2\r\n";
    for (const FrameRecord &r : first)
        written += TraceDataLine(r) + "\r\n";
    written += "\r\n";
    std::vector<FrameRecord> second;
    VectorRecordSink secondSink(second);
    TextFileReader again = TextFileReader::fromText(written);
    const TraceReadResult reread = ReadTraceDataFile(again, secondSink);
    fuzz::Require(reread.headerOk && reread.skippedLines == 0 && second.size() == first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        fuzz::Require(first[i].dataCount >= 0 && first[i].dataCount <= 256);
        fuzz::Require(fuzz::SameHead(first[i], second[i]) && fuzz::SameData(first[i], second[i]) &&
                      fuzz::SameMarks(first[i], second[i]));
    }
    return 0;
}
