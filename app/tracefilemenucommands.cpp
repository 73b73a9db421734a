#include "tracefilemenucommands.h"

#include "filepath.h"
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

}  // namespace

void TraceFileMenuCommands::show(const std::string &message)
{
    if (!message.empty())
        links_.messages->showMessage(MessageOwner::MainWindow, message);
}

void TraceFileMenuCommands::Save()
{
    const TraceListSource trace(links_.list->records());
    const std::string refusal = SaveRefusal(trace);
    if (!refusal.empty()) {
        show(refusal);
        return;
    }
    const std::optional<ChosenFile> chosen = links_.files->chooseFile(Request(true, kSaveFileTypes));
    if (!chosen)
        return;
    const SaveOutcome outcome =
        SaveTrace(trace, chosen->path, FileExtension(chosen->path), chosen->fileType);
    show(outcome.message);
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
    TraceListLoadSink sink(*links_.list, links_.clearRecords, links_.state->AutoScroll);
    const LoadOutcome outcome = LoadTrace(chosen->path, sink);
    refused_ = sink.refused();
    if (outcome.loaded)
        links_.list->setSelection(0);
    show(outcome.message);
}
}  // namespace velmora
