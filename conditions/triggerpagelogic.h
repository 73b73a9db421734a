// What one page of the trigger conditions editor shows and stores: the controls of a
// condition as texts and check states, filled from an entry of the trigger table and stored
// back into it. The page widget only copies these to and from its controls.
#pragma once

#include <string>

#include "conditiontables.h"

namespace velmora {

// The "Broad Bits" radio buttons.
enum class BroadBitsChoice { Non, Broad, Normal };

struct TriggerPageControls {
    BroadBitsChoice broadBits = BroadBitsChoice::Non;
    // Edit texts; an empty box means the field is not compared.
    std::string master, slave, control, size, data;
    // The "Error Trigger" check boxes.
    bool masterParity = false;
    bool slaveAck = false, slaveParity = false;
    bool controlAck = false, controlParity = false;
    bool sizeAck = false, sizeParity = false;
    bool dataAck = false, dataParity = false;
    bool timingOn = false;
};

// Tab label of condition `index`: "0" ... "9".
std::string TriggerTabLabel(int index);

// The controls that show `condition`: a field with a blank mark shows an empty box, others
// "%03X" (addresses), "%1X" (control), "%02X" (size); the data box lists "%02X " for each
// byte up to the first blank data mark.
TriggerPageControls TriggerControlsFromCondition(const TriggerCondition &condition);

// `condition` as the controls set it: the error words from the check boxes; "Non" and an
// empty box blank the field's mark and keep its value; other text is read as hexadecimal
// (first 255 characters) and cut to the field's width, with the mark "V"; the data box gives
// up to 256 bytes marked "V" and blanks the rest. Fields the page does not show are kept.
void StoreTriggerControls(const TriggerPageControls &controls, TriggerCondition &condition);

// One page: remembers its entry and a working copy from loadCondition, and on
// storeCondition copies the working copy with the controls applied into that entry.
class TriggerPageLogic {
public:
    explicit TriggerPageLogic(TriggerTable &table) : table_(table) {}

    TriggerPageControls loadCondition(int index);
    void storeCondition(const TriggerPageControls &controls);

    int index() const { return index_; }

private:
    TriggerTable &table_;
    int index_ = 0;
    TriggerCondition working_{};
};

}  // namespace velmora
