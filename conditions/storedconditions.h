// The bus conditions kept from one run to the next, without their editors: at card open the
// external trigger and noise settings go from the profile to the card; on the start-up tick
// the event actions, and the trigger and send-frame tables at their start values; at exit
// the event actions go back to the profile. The trigger and frame data files that carry the
// two tables between runs are not read or written yet.
#pragma once

#include "conditionhooks.h"
#include "conditiontables.h"
#include "profileaccess.h"

namespace velmora {

class StoredConditions : public ConditionHooks {
public:
    explicit StoredConditions(ProfileAccess &profile) : profile_(profile) {}

    void cardOpened(const CardLink &card) override;
    void startupLoad(const CardLink &card) override;
    void exitSave() override;
    std::array<std::int32_t, 5> eventActionEnables() const override;
    bool runCommand(int) override { return false; }

    const EventActionTable &eventActions() const { return eventActions_; }

private:
    ProfileAccess &profile_;
    ExtTriggerSettings extTrigger_;
    NoiseSettings noise_;
    EventActionTable eventActions_{};
    bool loaded_ = false;
};

}  // namespace velmora
