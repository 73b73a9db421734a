#include "tracefilewriter.h"

// Project
#include "oldtracefile.h"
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
    if (!file_.isOpen())
        return;
    if (format_ == TraceFileFormat::Data) {
        file_.write(kTraceDataHeader);
        file_.endLine();
    } else if (format_ == TraceFileFormat::Log) {
        file_.write(kTraceLogHeader);
        file_.endLine();
    }
}

void TraceFileWriter::write(const FrameRecord &record)
{
    if (!file_.isOpen())
        return;
    char *out = file_.reserve(kLineCapacity);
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
