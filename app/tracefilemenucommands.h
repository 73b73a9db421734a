// The main window's trace "Save Data" and "Load Data" (command::TraceSave, TraceLoad): the
// refusals before the dialogs, the file dialogs, and the saving or loading of the trace list
// through the trace file rules. The messages are owned by the main window. No widget is touched here.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "brondel.h"
#include "filechooser.h"
#include "messagesink.h"
#include "tracestate.h"

namespace velmora {

class TraceListModel;

// Shown after an old trace file was written with frames its fixed columns cannot hold.
inline constexpr const char *kOldFormatMisfitMessage =
    "Some frames do not fit the old format and will not load back as they were!!";

class TraceFileMenuCommands {
public:
    struct Links {
        TraceState *state = nullptr;
        TraceListModel *list = nullptr;
        std::function<void()> clearRecords;  // the trace window's ClearRecords
        FileChooser *files = nullptr;
        MessageSink *messages = nullptr;
        // A trace file was written or read (the recent files); none: nobody is told.
        std::function<void(const std::string &path)> fileUsed;
        // The list holds a trace just loaded.
        std::function<void()> traceLoaded;
    };

    explicit TraceFileMenuCommands(const Links &links) : links_(links) {}

    // "No Frame!!" for an empty trace; else the save dialog, then the trace data file, the
    // old trace file or the text log by the chosen name's extension and file type. A file of
    // that name is replaced only when the user answers Yes to the question.
    void Save();
    // "Monitor Starting!!" while monitoring; else the open dialog, then the file is read
    // aside and, when it reads as a trace, replaces the trace list, with item 0 selected. A
    // file that does not ("Illegal format or Old format file!!", "File not found!!", ...)
    // leaves the list as it was.
    void Load();
    // The load of Load without its dialog, for a file of the recent files: "Monitor
    // Starting!!" while monitoring, else the file's records replace the list's when it reads
    // as a trace. False when it did not.
    bool LoadFile(const std::string &path);

    // Records the trace list refused (no memory) during the last load.
    std::size_t refusedRecords() const { return refused_; }

private:
    void show(const std::string &message);

    Links links_;
    std::size_t refused_ = 0;
};

}  // namespace velmora
