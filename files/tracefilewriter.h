// Writes a trace file record by record, so a capture can be written as it arrives and a
// trace is never copied to be saved.
#pragma once

#include <cstddef>
#include <string>

#include "brondel.h"
#include "textfilewriter.h"
#include "tracefileformat.h"
#include "tracerecordsource.h"

namespace velmora {

class TraceFileWriter {
public:
    // Creates `path` (replacing a file) and writes the header line of `format`, if any.
    TraceFileWriter(const std::string &path, TraceFileFormat format);

    bool isOpen() const { return file_.isOpen(); }
    void write(const FrameRecord &record);
    // Records written so far.
    std::size_t records() const { return records_; }
    // Writes the empty last line and closes; false when a write or the close failed.
    bool close();

private:
    TextFileWriter file_;
    TraceFileFormat format_;
    std::size_t records_ = 0;
};

// Writes every record of `trace` to `path`. False when the file could not be created or a
// write failed; `opened` tells which.
bool WriteTraceFile(const std::string &path, TraceFileFormat format, const TraceRecordSource &trace,
                    bool *opened = nullptr);

}  // namespace velmora
