// Writes a trace file record by record, so a capture can be written as it arrives and a
// trace is never copied to be saved.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "brondel.h"
#include "framefields.h"
#include "pcapngtracefile.h"
#include "textfilewriter.h"
#include "tracefileformat.h"
#include "tracerecordsource.h"

namespace velmora {

class TraceFileWriter {
public:
    // Prepares to replace `path` and writes the header line of `format`, if any.
    TraceFileWriter(const std::string &path, TraceFileFormat format);

    bool isOpen() const { return file_.isOpen(); }
    void write(const FrameRecord &record);
    // Whether a write already failed, and the system's text of what went wrong.
    bool failed() const { return file_.failed(); }
    const std::string &error() const { return file_.error(); }
    // Records written so far.
    std::size_t records() const { return records_; }
    // Writes the empty last line, closes and puts the file in place; false when a write, the
    // close or the replacing failed (an existing file at the path is then as it was).
    bool close();
    // Drops what was written; an existing file at the path stays as it was.
    void discard() { file_.discard(); }

private:
    TextFileWriter file_;
    TraceFileFormat format_;
    std::vector<FrameField> csvFields_;
    PcapngTimeline timeline_;
    std::size_t records_ = 0;
};

// Writes every record of `trace` to `path`, whole or not at all. False when the file could
// not be created or a write failed (`opened` tells which); then `path` is as it was.
// `error` gets the system's text of what went wrong.
bool WriteTraceFile(const std::string &path, TraceFileFormat format, const TraceRecordSource &trace,
                    bool *opened = nullptr, std::string *error = nullptr);

}  // namespace velmora
