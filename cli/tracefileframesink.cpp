#include "tracefileframesink.h"

// Standard library
#include <utility>

#include "oldtracefile.h"
#include "oldtracefit.h"

namespace velmora::cli {

TraceFileFrameSink::TraceFileFrameSink(std::string path, TraceFileFormat format)
    : path_(std::move(path)), format_(format), writer_(path_, format)
{
    if (!writer_.isOpen())
        error_ = "cannot create '" + path_ + "': " + writer_.error();
}

bool TraceFileFrameSink::add(const FrameRecord &record)
{
    if (writer_.failed())
        return false;
    writer_.write(record);
    ++records_;
    if (format_ == TraceFileFormat::Old && !FitsOldTraceFile(record))
        ++misfits_;
    if (writer_.failed()) {
        // The capture stops at the first failed write; the file is not put in place.
        error_ = WriteFailure();
        writer_.discard();
        return false;
    }
    return true;
}

bool TraceFileFrameSink::finish()
{
    if (!writer_.isOpen())
        return false;
    warning_ = OldTraceFitWarning(misfits_, records_, path_);
    if (!writer_.close()) {
        error_ = WriteFailure();
        return false;
    }
    return true;
}

std::string TraceFileFrameSink::WriteFailure() const
{
    return "writing '" + path_ + "' failed: " + writer_.error() + "; the file is left as it was";
}

}  // namespace velmora::cli
