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
    case ConditionFileWrite::NotCreated:
    case ConditionFileWrite::NotRegularFile: return kFileOpenErrorMessage;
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
    // The Noise action arms a noise generator that a card that only listens has not got.
    if (CardOpen(links_) && links_.card->sendRefusal != nullptr &&
        links_.tables->actions[BQ_ACTION_NOISE].enable == 1)
        show(links_.card->sendRefusal);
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
    // Kept for the next card; a card that only listens refuses the noise frame.
    if (CardOpen(links_) && links_.card->sendRefusal != nullptr)
        show(links_.card->sendRefusal);
    else if (CardOpen(links_))
        PushNoiseFrame(*links_.card, links_.tables->noise);
    SaveNoiseSettings(*links_.profile, links_.tables->noise);
}

namespace {

// One kind of condition data file: its two commands, what their file dialogs ask for, and
// how its table is read, written and handed to the card.
struct ConditionFileKind {
    int loadCommand;
    int saveCommand;
    const char *initialName;
    const char *typeName;
    const char *extension;
    // The card reads the table while it sends frames, so a load is refused then.
    bool refusedWhileSending;
    bool (*read)(const std::string &path, ConditionTables &tables);
    ConditionFileWrite (*write)(const std::string &path, const ConditionTables &tables);
    void (*push)(const CardLink &card, const ConditionTables &tables);
};

constexpr ConditionFileKind kTriggerFiles = {
    .loadCommand = command::TriggerLoad,
    .saveCommand = command::TriggerSave,
    .initialName = kTriggerFileInitialName,
    .typeName = kTriggerFileTypeName,
    .extension = "trd",
    .refusedWhileSending = false,
    .read = [](const std::string &path, ConditionTables &tables) {
        return ReadTriggerFile(path, tables.triggers).ok();
    },
    .write = [](const std::string &path, const ConditionTables &tables) {
        return WriteTriggerFile(path, tables.triggers);
    },
    .push = [](const CardLink &card, const ConditionTables &tables) {
        PushTriggerTable(card, tables.triggers);
    },
};

constexpr ConditionFileKind kFrameFiles = {
    .loadCommand = command::FrameLoad,
    .saveCommand = command::FrameSave,
    .initialName = kFrameFileInitialName,
    .typeName = kFrameFileTypeName,
    .extension = "frd",
    .refusedWhileSending = true,
    .read = [](const std::string &path, ConditionTables &tables) {
        return ReadFrameFile(path, tables.frames).ok();
    },
    .write = [](const std::string &path, const ConditionTables &tables) {
        return WriteFrameFile(path, tables.frames);
    },
    .push = [](const CardLink &card, const ConditionTables &tables) {
        PushSendFrameTable(card, tables.frames);
    },
};

constexpr const ConditionFileKind *kConditionFileKinds[] = {&kTriggerFiles, &kFrameFiles};

void Show(const ConditionLinks &links, const char *message)
{
    links.messages->showMessage(MessageOwner::MainWindow, message);
}

void Load(const ConditionLinks &links, const ConditionFileKind &kind)
{
    if (kind.refusedWhileSending && links.state->FrameSending) {
        Show(links, kFrameStartingMessage);
        return;
    }
    const std::optional<ChosenFile> chosen =
        links.files->chooseFile(ConditionFileRequest(false, kind.initialName, kind.typeName));
    if (!chosen)
        return;
    if (!kind.read(chosen->path, *links.tables)) {
        Show(links, kIllegalFormatMessage);
        return;
    }
    if (links.state->Monitoring) {
        Show(links, kMonitorStartingMessage);
        return;
    }
    if (CardOpen(links))
        kind.push(*links.card, *links.tables);
}

void Save(const ConditionLinks &links, const ConditionFileKind &kind)
{
    const std::optional<ChosenFile> chosen =
        links.files->chooseFile(ConditionFileRequest(true, kind.initialName, kind.typeName));
    if (!chosen)
        return;
    const std::string path = SetFileExtension(chosen->path, kind.extension);
    if (!MayWriteFile(*links.messages, MessageOwner::MainWindow, path))
        return;
    if (const char *message = SaveMessage(kind.write(path, *links.tables)))
        Show(links, message);
}

}  // namespace

void ConditionFileCommands::loadTriggers()
{
    Load(links_, kTriggerFiles);
}

void ConditionFileCommands::loadFrames()
{
    Load(links_, kFrameFiles);
}

void ConditionFileCommands::saveTriggers()
{
    Save(links_, kTriggerFiles);
}

void ConditionFileCommands::saveFrames()
{
    Save(links_, kFrameFiles);
}

bool ConditionFileCommands::run(int commandId)
{
    for (const ConditionFileKind *kind : kConditionFileKinds) {
        if (commandId == kind->loadCommand) {
           Load(links_, *kind);
           return true;
        }
        if (commandId == kind->saveCommand) {
           Save(links_, *kind);
           return true;
        }
    }
    return false;
}

}  // namespace velmora
