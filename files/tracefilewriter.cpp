#include "tracefilewriter.h"

// Project
#include "framefieldlines.h"
#include "oldtracefile.h"
#include "pcapngtracefile.h"
#include "tracedatafile.h"
#include "tracetextlog.h"

namespace velmora {

namespace {

constexpr std::size_t kLineCapacity = kTraceDataLineCapacity + 2;
static_assert(kOldTraceLineCapacity <= kTraceDataLineCapacity);
static_assert(kTraceLogLineCapacity <= kTraceDataLineCapacity);

}  // namespace

TraceFileWriter::TraceFileWriter(const std::string &path, TraceFileFormat format)
    : file_(path), format_(format)
{
    if (format_ == TraceFileFormat::Csv)
        csvFields_ = AllFrameFields();
    if (!file_.isOpen())
        return;
    switch (format_) {
    case TraceFileFormat::Data:
        file_.write(kTraceDataHeader);
        file_.endLine();
        break;
    case TraceFileFormat::Log:
        file_.write(kTraceLogHeader);
        file_.endLine();
        break;
    case TraceFileFormat::Csv:
        file_.write(FieldHeaderLine(csvFields_, FieldLineStyle::Csv));
        file_.endLine();
        break;
    case TraceFileFormat::Pcapng: {
        char *out = file_.reserve(kPcapngStartCapacity);
        file_.commit(PutPcapngStart(out));
        break;
    }
    case TraceFileFormat::Old:
        break;
    }
}

void TraceFileWriter::write(const FrameRecord &record)
{
    if (!file_.isOpen())
        return;
    if (format_ == TraceFileFormat::Pcapng) {
        char *out = file_.reserve(kPcapngPacketBlockCapacity);
        file_.commit(PutPcapngPacketBlock(record, timeline_.timestamp(record), out));
        ++records_;
        return;
    }
    char *out = file_.reserve(format_ == TraceFileFormat::Csv ? FieldLineCapacity(csvFields_) + 2
                                                              : kLineCapacity);
    switch (format_) {
    case TraceFileFormat::Data:
        out = FormatTraceDataLine(record, out);
        break;
    case TraceFileFormat::Old:
        out = FormatOldTraceLine(record, out);
        break;
    case TraceFileFormat::Log:
        out = FormatTraceLogLine(record, out);
        break;
    case TraceFileFormat::Csv:
        out = PutFieldLine(record, csvFields_, FieldLineStyle::Csv, out);
        break;
    case TraceFileFormat::Pcapng:
        break;
    }
    *out++ = '\r';
    *out++ = '\n';
    file_.commit(out);
    ++records_;
}

bool TraceFileWriter::close()
{
    if (!file_.isOpen())
        return false;
    // The program's own text files end in an empty line; a CSV file's rows and the packets
    // end where the last one ends, as the readers of those formats expect.
    if (IsReadableTraceFormat(format_) || format_ == TraceFileFormat::Log)
        file_.endLine();
    return file_.close();
}

bool WriteTraceFile(const std::string &path, TraceFileFormat format, const TraceRecordSource &trace,
                    bool *opened, std::string *error)
{
    TraceFileWriter writer(path, format);
    if (opened != nullptr)
        *opened = writer.isOpen();
    bool written = writer.isOpen();
    if (written) {
        for (int i = 0, count = trace.recordCount(); i < count && !writer.failed(); ++i)
            writer.write(trace.record(i));
        written = writer.close();
    }
    if (!written && error != nullptr)
        *error = writer.error();
    return written;
}

}  // namespace velmora
