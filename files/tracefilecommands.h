// What the trace Save and Load commands do once the user has chosen a file: the format and
// file name rules, the files written or read, the message to show and the effect on the
// trace. The windows show the dialogs and the messages; nothing here needs a display.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tracefileformat.h"
#include "tracerecordsink.h"
#include "tracerecordsource.h"

namespace velmora {

inline constexpr const char *kNoFrameMessage = "No Frame!!";
inline constexpr const char *kFileOpenErrorMessage = "File open error!!";
inline constexpr const char *kFileWriteErrorMessage = "File write error!!";
inline constexpr const char *kMonitorStartingMessage = "Monitor Starting!!";
inline constexpr const char *kInvalidFileNameMessage = "Invalid File Name!!";
inline constexpr const char *kFileNotFoundMessage = "File not found!!";
inline constexpr const char *kIllegalFormatMessage = "Illegal format or Old format file!!";
// A named pipe, a device or a socket chosen as a trace: refused before it is read.
std::string NotRegularFileMessage(const std::string &kind);
// An old trace file with more records than a trace memory holds: the rest was not read.
std::string OldTraceCutMessage();

struct TraceFileType {
    const char *name;
    const char *pattern;
};
// The file dialogs' types in order (the save dialog's type numbers are 1 to 4), and the
// initial file name of both dialogs.
inline constexpr std::array<TraceFileType, 4> kSaveFileTypes = {{
    {"Trace Data(*.ie2)", "*.ie2"},
    {"Old Trace Data(*.iel)", "*.iel"},
    {"Trace Log(*.txt)", "*.txt"},
    {"CSV (*.csv)", "*.csv"},
}};
inline constexpr std::array<TraceFileType, 2> kLoadFileTypes = {{
    {"Trace Data(*.ie2)", "*.ie2"},
    {"Old Trace Data(*.iel)", "*.iel"},
}};
inline constexpr const char *kTraceFileInitialName = "*.ie2";

// --- Save ---

// Before the dialog: the message to show instead of opening it ("No Frame!!" for an empty
// trace), or empty when the dialog may open.
std::string SaveRefusal(const TraceRecordSource &trace);

struct SaveTarget {
    TraceFileFormat format;
    std::string path;  // the chosen path with the format's extension
};
// The format by the extension the dialog reports for the chosen name (exactly "IE2"/"ie2",
// "IEL"/"iel", "CSV"/"csv"), else by the chosen type (1 to 4), else the text log; and the
// path given the format's extension.
SaveTarget ChooseSaveTarget(std::string_view chosenPath, std::string_view extension, int fileType);

struct SaveOutcome {
    SaveTarget target;
    bool written = false;      // the whole file was written and closed
    std::string message;       // empty, or the message to show
    std::size_t records = 0;   // records written
};
// After the dialog: chooses the target and writes the whole trace to it.
SaveOutcome SaveTrace(const TraceRecordSource &trace, std::string_view chosenPath,
                      std::string_view extension, int fileType);

// --- Load ---

// Before the dialog: "Monitor Starting!!" while monitoring (the trace stays as it is), else
// empty.
std::string LoadRefusal(bool monitoring);

// The reader for a file name: by its extension alone, exactly "IE2"/"ie2" or "IEL"/"iel".
std::optional<TraceFileFormat> FormatForLoad(std::string_view path);

struct LoadOutcome {
    bool loaded = false;       // the file was read as a trace (its records are in the sink)
    std::string message;       // empty, or the message to show
    std::size_t records = 0;   // records appended
    std::size_t skippedLines = 0;  // non-empty lines that gave no record
    bool cut = false;          // an old trace file held more than kOldTraceLargestRecords records
};
// After the dialog: chooses the reader by the extension and reads the file aside, into
// `aside` (emptied first). Only a file read as a trace (`loaded`) is meant to replace the
// trace, which the caller then does; after a failure the trace stays as it was. A file whose
// lines give no record is no trace: "Illegal format or Old format file!!".
LoadOutcome LoadTrace(const std::string &path, TraceRecordSink &aside);

// Reads `path` as `format` (Data or Old) into `sink` without clearing it first: for
// conversions that pick the format themselves. The messages are those of LoadTrace.
LoadOutcome ReadTraceFile(const std::string &path, TraceFileFormat format, TraceRecordSink &sink);

}  // namespace velmora
