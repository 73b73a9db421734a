// The main window's buttons and menu commands by their fixed numbers. The window modules
// that serve a command (the condition editors, the file commands) know it by these names.
#pragma once

#include <array>

namespace velmora {

namespace command {
inline constexpr int TraceButton = 1038;
inline constexpr int TriggerButton = 1039;
inline constexpr int FrameButton = 1040;
inline constexpr int EventActionButton = 1041;
inline constexpr int EventEButton = 1042;
inline constexpr int EventNButton = 1043;
inline constexpr int MacroButton = 1044;

inline constexpr int Exit = 57665;
inline constexpr int TriggerLoad = 32779;
inline constexpr int TriggerSave = 32780;
inline constexpr int FrameLoad = 32781;
inline constexpr int FrameSave = 32782;
inline constexpr int TraceLoad = 32785;
inline constexpr int TraceSave = 32783;
inline constexpr int MacroMenu = 32784;
inline constexpr int TriggerConditions = 32772;
inline constexpr int FrameConditions = 32773;
inline constexpr int EventActions = 32774;
inline constexpr int ExternalTrigger = 32775;
inline constexpr int NoiseSetting = 32776;
inline constexpr int TraceMenu = 32777;
// The analyser's own additions: the Statistics window, and the "Recent files" of the trace
// file commands (the newest first, then the command that empties the list).
inline constexpr int StatisticsMenu = 32786;
inline constexpr int RecentFileFirst = 32790;
inline constexpr int RecentFileLast = 32797;
inline constexpr int RecentFilesClear = 32798;
inline constexpr int VersionInformation = 16;

inline constexpr std::array Buttons = {TraceButton,       TriggerButton, FrameButton,
                                       EventActionButton, EventEButton,  EventNButton,
                                       MacroButton};
inline constexpr std::array MenuItems = {
    Exit,          TriggerConditions, FrameConditions, EventActions, ExternalTrigger,
    NoiseSetting,  TraceMenu,         TriggerLoad,     TriggerSave,  FrameLoad,
    FrameSave,     TraceSave,         MacroMenu,       TraceLoad,    VersionInformation};
}  // namespace command

}  // namespace velmora
