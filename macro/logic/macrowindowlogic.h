// The macro window's rules: the engine's life (a fresh engine each time the window is shown
// and at each load, none while hidden), loading, Execute and Abort with the card's macro mode,
// the end of a run, the virtual keys, the lock of the trace window's Frame Start while a macro
// runs, and the "Macro"/"Madr" setting. The window widget applies controls(), statusText() and
// caption() after each call.
#pragma once

#include <cstdint>
#include <string>

#include "cardlink.h"
#include "filechooser.h"
#include "macroenginefunctions.h"
#include "messagesink.h"
#include "profileaccess.h"
#include "tracestate.h"
#include "tracewindowport.h"

namespace velmora {

class MacroNotifyPort;

// Enabled state of the master address edit and of Load, Execute and Abort.
struct MacroControls {
    bool addressEdit = true;
    bool load = true;
    bool execute = false;
    bool abort = false;
    bool operator==(const MacroControls &) const = default;
};

class MacroWindowLogic {
public:
    // What the macro window reaches; the window (CMacroDlg) takes the same links.
    struct Links {
        const MacroEngineFunctions *engine = nullptr;
        CardLink *card = nullptr;
        TraceState *state = nullptr;
        TraceWindowPort *trace = nullptr;
        MessageSink *messages = nullptr;
        ProfileAccess *profile = nullptr;
        FileChooser *files = nullptr;  // the window's own Qt file dialogs when it gets none
    };

    // The master address edit holds at most this many characters where it is read or saved.
    static constexpr std::size_t kAddressTextLimit = 99;

    // `notify` is the window's port that the engine's messages reach.
    MacroWindowLogic(const Links &links, MacroNotifyPort &notify);
    // Stops an engine that destroyed() did not (a window that never closed properly).
    ~MacroWindowLogic();
    MacroWindowLogic(const MacroWindowLogic &) = delete;
    MacroWindowLogic &operator=(const MacroWindowLogic &) = delete;

    // Dialog initialisation; returns the master address text from the profile.
    std::string opening();
    // The window became visible; false when no engine could be attached (nothing else is
    // done, the window is not made active).
    bool shown();
    // The window became invisible: any run is aborted, the engine goes, the file is forgotten.
    void hidden();
    void load();
    // Returns true when the macro started (the widget then gives the window the focus).
    bool execute(const std::string &addressText);
    // An engine that could not stop the macro (MacroStuck) is let go with its run; the
    // status line says so and the file has to be loaded again.
    void abort();
    // The widget took lines for the Error Window (kinds 6, 7, 8).
    void errorLinesCame();
    // kMacroEndMessage. Ignored unless a macro runs: a run that Abort or hiding ended is
    // over. A run that gave the Error Window lines ended with an error: the status line says so.
    void macroEnded();
    // Whether the run that ended last ended with an error; its lines are then to be shown.
    bool endedWithError() const { return endedWithError_; }
    void virtualKey(std::int32_t key, bool upChecked);
    // Close, before the widget hides the window.
    void close();
    // The window is destroyed with the main window; saves the master address text.
    void destroyed(const std::string &addressText);

    // What the trace window uses (MacroWindowPort).
    bool macroFileLoaded() const { return loaded_; }
    void EnableExecute(bool enable) { controls_.execute = enable; }

    const MacroControls &controls() const { return controls_; }
    const std::string &statusText() const { return status_; }
    const std::string &caption() const { return caption_; }
    bool executing() const { return executing_; }
    OstrikEngine *engine() const { return engine_; }

private:
    const MacroEngineFunctions &functions() const { return *links_.engine; }
    // Creates and attaches a fresh engine; false (and no engine) when either fails.
    bool makeEngine();
    void dropEngine();
    // True when the engine could not stop the macro.
    bool abortIfExecuting();
    void macStop();
    // Frame Start comes back unless frames are being sent.
    void releaseFrameStart();
    void setIdleButtons();           // edit on, Load on, Execute off, Abort off
    void setLoadedButtons();         // edit on, Load on, Execute unless sending, Abort off
    void forgetRun();                // executing 0, loaded 0, MacroExecuting false, release

    Links links_;
    MacroNotifyPort &notify_;
    OstrikEngine *engine_ = nullptr;
    bool loaded_ = false;
    bool executing_ = false;
    bool errorLines_ = false;  // of the run that goes on
    bool endedWithError_ = false;
    MacroControls controls_;
    std::string status_;
    std::string caption_;
};

}  // namespace velmora
