#include "tracefilemenucommands.h"

#include "filepath.h"
#include "oldtracefile.h"
#include "replacecheck.h"
#include "tracefilecommands.h"
#include "tracelistloadsink.h"
#include "tracelistmodel.h"
#include "tracelistsource.h"

namespace velmora {

namespace {

template <std::size_t N>
FileRequest Request(bool save, const std::array<TraceFileType, N> &types)
{
    FileRequest request;
    request.save = save;
    request.initialName = kTraceFileInitialName;
    for (const TraceFileType &type : types)
        request.types.push_back({type.name, type.pattern});
    return request;
}

bool AnyMisfitForOldFormat(const TraceRecordSource &trace)
{
    for (int i = 0, count = trace.recordCount(); i < count; ++i) {
        if (!FitsOldTraceFile(trace.record(i)))
            return true;
    }
    return false;
}

}  // namespace

void TraceFileMenuCommands::show(const std::string &message)
{
    if (!message.empty())
        links_.messages->showMessage(MessageOwner::MainWindow, message);
}

void TraceFileMenuCommands::Save()
{
    const std::string refusal = SaveRefusal(TraceListSource(links_.list->records()));
    if (!refusal.empty()) {
        show(refusal);
        return;
    }
    const std::optional<ChosenFile> chosen = links_.files->chooseFile(Request(true, kSaveFileTypes));
    if (!chosen)
        return;
    // The file that will be written, after the extension rule, may hold an earlier trace.
    const SaveTarget target =
        ChooseSaveTarget(chosen->path, FileExtension(chosen->path), chosen->fileType);
    if (!MayWriteFile(*links_.messages, MessageOwner::MainWindow, target.path))
        return;
    // The list as it is now: a capture may have gone on while the dialogs were open.
    const TraceListSource trace(links_.list->records());
    const SaveOutcome outcome =
        SaveTrace(trace, chosen->path, FileExtension(chosen->path), chosen->fileType);
    if (!outcome.message.empty()) {
        show(outcome.message);
        return;
    }
    links_.list->markSaved();
    // Only the trace files come back as recent files; a text log cannot be loaded.
    const bool loadable = outcome.target.format == TraceFileFormat::Data ||
                          outcome.target.format == TraceFileFormat::Old;
    if (loadable && links_.fileUsed)
        links_.fileUsed(outcome.target.path);
    if (outcome.target.format == TraceFileFormat::Old && AnyMisfitForOldFormat(trace))
        show(kOldFormatMisfitMessage);
}

void TraceFileMenuCommands::Load()
{
    const std::string refusal = LoadRefusal(links_.state->Monitoring);
    if (!refusal.empty()) {
        show(refusal);
        return;
    }
    const std::optional<ChosenFile> chosen = links_.files->chooseFile(Request(false, kLoadFileTypes));
    if (!chosen)
        return;
    // Monitoring may have been started while the dialog was open; the capture keeps its trace.
    LoadFile(chosen->path);
}

bool TraceFileMenuCommands::LoadFile(const std::string &path)
{
    const std::string refusal = LoadRefusal(links_.state->Monitoring);
    if (!refusal.empty()) {
        show(refusal);
        return false;
    }
    // Read aside: the trace is replaced only by a file that reads as a trace.
    TraceListLoadSink aside;
    const LoadOutcome outcome = LoadTrace(path, aside);
    refused_ = aside.refused();
    if (outcome.loaded) {
        aside.replaceListOf(*links_.list, links_.clearRecords);
        if (links_.traceLoaded)
            links_.traceLoaded();
        if (links_.fileUsed)
            links_.fileUsed(path);
    }
    show(outcome.message);
    return outcome.loaded;
}

}  // namespace velmora
