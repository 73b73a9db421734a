// Reading the bus conditions kept in the profile (and writing the event actions back): the external trigger
// ("EventE"), the noise frame ("EventN") and the five event actions ("EactMstart" ...
// "EactHilight"). Missing entries take their defaults; values are read leniently.
#pragma once

#include "conditiontables.h"
#include "profileaccess.h"

namespace velmora {

ExtTriggerSettings LoadExtTrigger(const ProfileAccess &profile);

NoiseSettings LoadNoiseSettings(const ProfileAccess &profile);

// The library's working words (`satisfied`, `sequencePos`) start at 0.
EventActionTable LoadEventActions(const ProfileAccess &profile);
void SaveEventActions(ProfileAccess &profile, const EventActionTable &actions);

// The start values of the two tables kept in the default files: ten trigger conditions that
// compare nothing (control 0Fh), and 26 empty frames sent every 100 ms until stopped.
TriggerTable StartTriggerTable();
SendFrameTable StartSendFrameTable();

}  // namespace velmora
