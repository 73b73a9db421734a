#include "conditioncommands.h"

// Project
#include "commandnumbers.h"
#include "conditionfiles.h"
#include "conditionprofile.h"
#include "conditionpush.h"
#include "filepath.h"
#include "replacecheck.h"
#include "tracefilecommands.h"

namespace velmora {

namespace {

bool CardOpen(const ConditionLinks &links)
{
    return links.card != nullptr && links.card->isOpen();
}

// The message after a save, or nullptr when the file was written.
const char *SaveMessage(ConditionFileWrite written)
{
    switch (written) {
    case ConditionFileWrite::Written: return nullptr;
    case ConditionFileWrite::NotCreated: return kFileOpenErrorMessage;
    case ConditionFileWrite::WriteFailed: break;
    }
    return kFileWriteErrorMessage;
}

FileRequest ConditionFileRequest(bool save, const char *initialName, const char *typeName)
{
    FileRequest request;
    request.save = save;
    request.initialName = initialName;
    request.types.push_back({typeName, initialName});
    return request;
}

}  // namespace

void ConditionEditing::show(const char *message)
{
    links_.messages->showMessage(MessageOwner::MainWindow, message);
}

bool ConditionEditing::refusedWhileMonitoring()
{
    if (!links_.state->Monitoring)
        return false;
    show(kMonitorStartingMessage);
    return true;
}

void ConditionEditing::triggerEditorClosed(bool okId)
{
    if (!okId || refusedWhileMonitoring())
        return;
    if (CardOpen(links_))
        PushTriggerTable(*links_.card, links_.tables->triggers);
}

void ConditionEditing::frameEditorClosed(bool okId)
{
    if (!okId || refusedWhileMonitoring())
        return;
    if (links_.state->FrameSending) {
        show(kFrameStartingMessage);
        return;
    }
    if (CardOpen(links_))
        PushSendFrameTable(*links_.card, links_.tables->frames);
}

void ConditionEditing::eventActionEditorClosed(bool okId)
{
    if (!okId || refusedWhileMonitoring())
        return;
    if (CardOpen(links_))
        PushEventActionTable(*links_.card, links_.tables->actions);
}

ExtTriggerSettings &ConditionEditing::openExtTrigger()
{
    links_.tables->extTrigger = LoadExtTrigger(*links_.profile);
    return links_.tables->extTrigger;
}

void ConditionEditing::extTriggerClosed(bool okId)
{
    if (!okId || refusedWhileMonitoring())
        return;
    if (CardOpen(links_))
        PushExtTrigger(*links_.card, links_.tables->extTrigger);
    SaveExtTrigger(*links_.profile, links_.tables->extTrigger);
}

NoiseSettings &ConditionEditing::openNoise()
{
    links_.tables->noise = LoadNoiseSettings(*links_.profile);
    return links_.tables->noise;
}

void ConditionEditing::noiseClosed(bool okId)
{
    if (!okId || refusedWhileMonitoring())
        return;
    if (links_.tables->noise.Point == 0)
        return;
    if (CardOpen(links_))
        PushNoiseFrame(*links_.card, links_.tables->noise);
    SaveNoiseSettings(*links_.profile, links_.tables->noise);
}

void ConditionFileCommands::show(const char *message)
{
    links_.messages->showMessage(MessageOwner::MainWindow, message);
}

void ConditionFileCommands::loadTriggers()
{
    const std::optional<ChosenFile> chosen = links_.files->chooseFile(
        ConditionFileRequest(false, kTriggerFileInitialName, kTriggerFileTypeName));
    if (!chosen)
        return;
    if (!ReadTriggerFile(chosen->path, links_.tables->triggers).ok()) {
        show(kIllegalFormatMessage);
        return;
    }
    if (links_.state->Monitoring) {
        show(kMonitorStartingMessage);
        return;
    }
    if (CardOpen(links_))
        PushTriggerTable(*links_.card, links_.tables->triggers);
}

void ConditionFileCommands::loadFrames()
{
    if (links_.state->FrameSending) {
        show(kFrameStartingMessage);
        return;
    }
    const std::optional<ChosenFile> chosen = links_.files->chooseFile(
        ConditionFileRequest(false, kFrameFileInitialName, kFrameFileTypeName));
    if (!chosen)
        return;
    if (!ReadFrameFile(chosen->path, links_.tables->frames).ok()) {
        show(kIllegalFormatMessage);
        return;
    }
    if (links_.state->Monitoring) {
        show(kMonitorStartingMessage);
        return;
    }
    if (CardOpen(links_))
        PushSendFrameTable(*links_.card, links_.tables->frames);
}

void ConditionFileCommands::saveTriggers()
{
    const std::optional<ChosenFile> chosen = links_.files->chooseFile(
        ConditionFileRequest(true, kTriggerFileInitialName, kTriggerFileTypeName));
    if (!chosen)
        return;
    const std::string path = SetFileExtension(chosen->path, "trd");
    if (!MayWriteFile(*links_.messages, MessageOwner::MainWindow, path))
        return;
    if (const char *message = SaveMessage(WriteTriggerFile(path, links_.tables->triggers)))
        show(message);
}

void ConditionFileCommands::saveFrames()
{
    const std::optional<ChosenFile> chosen = links_.files->chooseFile(
        ConditionFileRequest(true, kFrameFileInitialName, kFrameFileTypeName));
    if (!chosen)
        return;
    const std::string path = SetFileExtension(chosen->path, "frd");
    if (!MayWriteFile(*links_.messages, MessageOwner::MainWindow, path))
        return;
    if (const char *message = SaveMessage(WriteFrameFile(path, links_.tables->frames)))
        show(message);
}

bool ConditionFileCommands::run(int commandId)
{
    switch (commandId) {
    case command::TriggerLoad: loadTriggers(); return true;
    case command::TriggerSave: saveTriggers(); return true;
    case command::FrameLoad: loadFrames(); return true;
    case command::FrameSave: saveFrames(); return true;
    default: return false;
    }
}

}  // namespace velmora
