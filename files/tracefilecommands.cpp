#include "tracefilecommands.h"

// Project
#include "filepath.h"
#include "oldtracefile.h"
#include "textfilereader.h"
#include "tracedatafile.h"
#include "tracefilewriter.h"

// Platform
#include "platform/regularfile.h"

namespace velmora {

std::string NotRegularFileMessage(const std::string &kind)
{
    return "Not a regular file (" + kind + ")!!";
}

std::string OldTraceCutMessage()
{
    return "Only the first " + std::to_string(kOldTraceLargestRecords) +
           " frames were loaded: an old trace file holds no more!!";
}

std::string SaveRefusal(const TraceRecordSource &trace)
{
    return trace.recordCount() > 0 ? std::string() : std::string(kNoFrameMessage);
}

SaveTarget ChooseSaveTarget(std::string_view chosenPath, std::string_view extension, int fileType)
{
    TraceFileFormat format = TraceFileFormat::Log;
    if (extension == "IE2" || extension == "ie2" || fileType == 1)
        format = TraceFileFormat::Data;
    else if (extension == "IEL" || extension == "iel" || fileType == 2)
        format = TraceFileFormat::Old;
    else if (extension == "CSV" || extension == "csv" || fileType == 4)
        format = TraceFileFormat::Csv;
    return {format, SetFileExtension(chosenPath, TraceFileExtension(format))};
}

SaveOutcome SaveTrace(const TraceRecordSource &trace, std::string_view chosenPath,
                      std::string_view extension, int fileType)
{
    SaveOutcome outcome;
    outcome.target = ChooseSaveTarget(chosenPath, extension, fileType);
    bool opened = false;
    outcome.written = WriteTraceFile(outcome.target.path, outcome.target.format, trace, &opened);
    if (!opened)
        outcome.message = kFileOpenErrorMessage;
    else if (!outcome.written)
        outcome.message = kFileWriteErrorMessage;
    else
        outcome.records = std::size_t(trace.recordCount());
    return outcome;
}

std::string LoadRefusal(bool monitoring)
{
    return monitoring ? std::string(kMonitorStartingMessage) : std::string();
}

std::optional<TraceFileFormat> FormatForLoad(std::string_view path)
{
    const std::string extension = FileExtension(path);
    if (extension == "IE2" || extension == "ie2")
        return TraceFileFormat::Data;
    if (extension == "IEL" || extension == "iel")
        return TraceFileFormat::Old;
    return std::nullopt;
}

LoadOutcome ReadTraceFile(const std::string &path, TraceFileFormat format, TraceRecordSink &sink)
{
    LoadOutcome outcome;
    if (!IsReadableTraceFormat(format)) {
        outcome.message = kInvalidFileNameMessage;
        return outcome;
    }
    TextFileReader file(path);
    if (!file.isOpen()) {
        outcome.message = file.notRegularFile() ? NotRegularFileMessage(platform::NotRegularFileKind(path))
                                                : std::string(kFileNotFoundMessage);
        return outcome;
    }
    const TraceReadResult read = format == TraceFileFormat::Data ? ReadTraceDataFile(file, sink)
                                                                 : ReadOldTraceFile(file, sink);
    if (!read.isTrace()) {
        outcome.message = kIllegalFormatMessage;
        return outcome;
    }
    outcome.loaded = true;
    outcome.records = read.records;
    outcome.skippedLines = read.skippedLines;
    outcome.cut = read.cut;
    if (read.cut)
        outcome.message = OldTraceCutMessage();
    return outcome;
}

LoadOutcome LoadTrace(const std::string &path, TraceRecordSink &aside)
{
    aside.clearRecords();
    const std::optional<TraceFileFormat> format = FormatForLoad(path);
    if (!format) {
        LoadOutcome outcome;
        outcome.message = kInvalidFileNameMessage;
        return outcome;
    }
    return ReadTraceFile(path, *format, aside);
}

}  // namespace velmora
