// The profile's sections and keys (velmora.INI), by the names the program has always written
// them with: one place for every module that reads or writes the profile. A key written
// "Name%d" is numbered with the entry it stands for.
#pragma once

namespace velmora::profilekey {

// The start-up settings, the card in use and the trace window's check boxes.
namespace config {
inline constexpr const char *Section = "Config";
inline constexpr const char *TraceMode = "TMode";
inline constexpr const char *BusMode = "Mode";
inline constexpr const char *MaxSize = "MaxSize";
inline constexpr const char *IoAddress = "IoAdr";
inline constexpr const char *Card = "Card";
inline constexpr const char *AutoScroll = "Ascroll";
inline constexpr const char *Continue = "Continue";
inline constexpr const char *TimeDisplay = "Dtime";  // "0" while the lapse time is shown
}  // namespace config

// The macro window's master address.
namespace macro {
inline constexpr const char *Section = "Macro";
inline constexpr const char *MasterAddress = "Madr";
}  // namespace macro

// The external trigger: level and mask of each input.
namespace exttrigger {
inline constexpr const char *Section = "EventE";
inline constexpr const char *Level = "Trig%d";
inline constexpr const char *Mask = "Mask%d";
}  // namespace exttrigger

// The noise frame, its entries in their stored order.
namespace noise {
inline constexpr const char *Section = "EventN";
inline constexpr const char *Broadcast = "Doho";
inline constexpr const char *Master = "Mst";
inline constexpr const char *Slave = "Slv";
inline constexpr const char *Control = "Ctrl";
inline constexpr const char *Size = "Size";
inline constexpr const char *Data = "Data%d";  // Data1 ... Data9
inline constexpr const char *Point = "Point";
}  // namespace noise

// The event actions, one section each by action index.
namespace eventaction {
inline constexpr const char *Sections[] = {"EactMstart", "EactMstop", "EactQualify",
                                           "EactNoise", "EactHilight"};
inline constexpr const char *Enable = "Enable";
inline constexpr const char *Condition = "Condition";
inline constexpr const char *Event = "Ev%d";  // Ev0 ... Ev4
}  // namespace eventaction

// The analyser's own view settings: the trace window's name column ("1" shown).
namespace view {
inline constexpr const char *Section = "View";
inline constexpr const char *NameColumn = "Names";
}  // namespace view

// The trace files used last, File1 the newest.
namespace recentfiles {
inline constexpr const char *Section = "RecentFiles";
inline constexpr const char *File = "File%d";  // File1 ... File8
}  // namespace recentfiles

// Where the main, trace and macro windows were left: "x y width height" each.
namespace window {
inline constexpr const char *Section = "Window";
inline constexpr const char *Main = "Main";
inline constexpr const char *Trace = "Trace";
inline constexpr const char *Macro = "Macro";
}  // namespace window

}  // namespace velmora::profilekey
