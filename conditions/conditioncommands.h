// What the main window does with the bus conditions around its dialogs: after each editor's
// modal run (hand the table to the card, or refuse while the card is busy), before and after
// the external trigger and noise dialogs (read the profile afresh; push and save on OK), and
// the four trigger and frame data file commands. The dialogs themselves only show and read
// their controls.
#pragma once

#include "cardlink.h"
#include "conditiontables.h"
#include "filechooser.h"
#include "messagesink.h"
#include "profileaccess.h"
#include "tracestate.h"

namespace velmora {

inline constexpr const char *kFrameStartingMessage = "Frame Starting!!";

// Everything the condition commands reach; app/ fills it from the main window. The card may
// be closed (no push then); every pointer must outlive the commands.
struct ConditionLinks {
    ConditionTables *tables = nullptr;
    ProfileAccess *profile = nullptr;
    const TraceState *state = nullptr;
    const CardLink *card = nullptr;
    MessageSink *messages = nullptr;
    FileChooser *files = nullptr;
};

class ConditionEditing {
public:
    explicit ConditionEditing(const ConditionLinks &links) : links_(links) {}

    // After the editor closed, `okId` when with its "Close" button (the pages have stored
    // into the table whichever way it closed). With "Close": "Monitor Starting!!" while
    // monitoring, else the whole table to the card (one call per entry, in index order).
    // The send frames are also kept from the card while frames are being sent, since the
    // card reads them then: "Frame Starting!!".
    void triggerEditorClosed(bool okId);
    void frameEditorClosed(bool okId);
    void eventActionEditorClosed(bool okId);

    // Before the external trigger dialog: the settings read from the profile, for the
    // dialog to show and to store its controls into when it is destroyed.
    ExtTriggerSettings &openExtTrigger();
    // With "OK": "Monitor Starting!!" while monitoring, else the settings to the card (level and
    // mask of each input) and then to the profile. Any other close drops the edits.
    void extTriggerClosed(bool okId);

    NoiseSettings &openNoise();
    // With "OK": "Monitor Starting!!" while monitoring; else, unless no error point is
    // chosen (`Point` 0), the noise frame to the card and the settings to the profile.
    void noiseClosed(bool okId);

private:
    bool refusedWhileMonitoring();
    void show(const char *message);

    ConditionLinks links_;
};

// The dialogs' file types and initial names.
inline constexpr const char *kTriggerFileInitialName = "*.trd";
inline constexpr const char *kTriggerFileTypeName = "Trigger Data(*.trd)";
inline constexpr const char *kFrameFileInitialName = "*.frd";
inline constexpr const char *kFrameFileTypeName = "Frame Data(*.frd)";

// Function > Trigger / Frame > Load Data and Save Data.
//
// Load: the file is read into the table (which is reset even when the file then cannot be
// read: "Illegal format or Old format file!!"); while monitoring "Monitor Starting!!" and the
// table keeps the loaded values; otherwise the table goes to the card. Frame Load while
// frames are being sent is refused before the file dialog opens with "Frame Starting!!", and
// the table stays as it is: the card reads it while sending.
// Save: the chosen name with the extension "trd" / "frd"; a file already there is replaced
// only when the user says so; "File open error!!" when the file cannot be created, "File
// write error!!" when writing it failed (a file there before is kept).
class ConditionFileCommands {
public:
    explicit ConditionFileCommands(const ConditionLinks &links) : links_(links) {}

    void loadTriggers();
    void loadFrames();
    void saveTriggers();
    void saveFrames();

    // Runs command::TriggerLoad, TriggerSave, FrameLoad or FrameSave; false for any other
    // command.
    bool run(int commandId);

private:
    ConditionLinks links_;
};

}  // namespace velmora
