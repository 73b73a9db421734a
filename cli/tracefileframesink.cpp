#include "tracefileframesink.h"

// Standard library
#include <utility>

#include "oldtracefit.h"

namespace velmora::cli {

TraceFileFrameSink::TraceFileFrameSink(std::string path, TraceFileFormat format)
    : path_(std::move(path)), format_(format), writer_(path_, format)
{
    if (!writer_.isOpen())
        error_ = "cannot create '" + path_ + "'";
}

bool TraceFileFrameSink::add(const FrameRecord &record)
{
    // Write errors are kept by the writer and reported when it closes.
    writer_.write(record);
    ++records_;
    if (format_ == TraceFileFormat::Old && !FitsOldTraceFile(record))
        ++misfits_;
    return true;
}

bool TraceFileFrameSink::finish()
{
    if (!writer_.isOpen())
        return false;
    warning_ = OldTraceFitWarning(misfits_, records_, path_);
    if (!writer_.close()) {
        error_ = "writing '" + path_ + "' failed";
        return false;
    }
    return true;
}

}  // namespace velmora::cli
