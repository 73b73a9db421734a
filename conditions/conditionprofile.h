// Reading and writing the bus conditions kept in the profile: the external trigger
// ("EventE"), the noise frame ("EventN") and the five event actions ("EactMstart" ...
// "EactHilight"). Missing entries take their defaults; values are read leniently.
#pragma once

#include "conditiontables.h"
#include "profileaccess.h"

namespace velmora {

ExtTriggerSettings LoadExtTrigger(const ProfileAccess &profile);
// "Trig%d" and "Mask%d" for n = 0..7 in turn.
void SaveExtTrigger(ProfileAccess &profile, const ExtTriggerSettings &settings);

NoiseSettings LoadNoiseSettings(const ProfileAccess &profile);
// Doho, Mst, Slv, Ctrl, Size, Data1 ... Data9, Point.
void SaveNoiseSettings(ProfileAccess &profile, const NoiseSettings &settings);

// The library's working words (`satisfied`, `sequencePos`) start at 0.
EventActionTable LoadEventActions(const ProfileAccess &profile);
void SaveEventActions(ProfileAccess &profile, const EventActionTable &actions);

// The start values of the two tables kept in the default files: ten trigger conditions that
// compare nothing (control 0Fh), and 26 empty frames sent every 100 ms until stopped.
TriggerTable StartTriggerTable();
SendFrameTable StartSendFrameTable();

}  // namespace velmora
