#include "triggerpagelogic.h"

// Standard library
#include <cstring>

#include "editortext.h"

namespace velmora {

namespace {

std::int32_t ErrorWord(bool ack, bool parity)
{
    return (ack ? BQ_ERROR_ACK : 0) | (parity ? BQ_ERROR_PARITY : 0);
}

// An address, control or size box: empty leaves the value and blanks the mark.
template <class Field>
void StoreField(const std::string &text, int bits, Field &value, char &mark)
{
    if (text.empty()) {
        mark = BQ_MARK_BLANK;
        return;
    }
    value = static_cast<Field>(ReadHexText(text, kFieldTextChars, bits));
    mark = BQ_MARK_COMPARED;
}

std::string FieldText(char mark, std::uint32_t value, int digits)
{
    return mark == BQ_MARK_BLANK ? std::string() : HexText(value, digits);
}

}  // namespace

std::string TriggerTabLabel(int index)
{
    return std::to_string(index);
}

TriggerPageControls TriggerControlsFromCondition(const TriggerCondition &c)
{
    const FrameRecord &f = c.frame;
    TriggerPageControls controls;
    if (f.broadcastMark == BQ_MARK_BLANK)
        controls.broadBits = BroadBitsChoice::Non;
    else
        controls.broadBits = f.broadcast != 0 ? BroadBitsChoice::Normal : BroadBitsChoice::Broad;
    controls.master = FieldText(f.masterMark, f.master, 3);
    controls.slave = FieldText(f.slaveMark, f.slave, 3);
    controls.control = FieldText(f.controlMark, f.control, 1);
    controls.size = FieldText(f.sizeMark, f.size, 2);
    // The first blank mark ends the list, even if later bytes are marked.
    std::size_t count = 0;
    while (count < kEditorDataBytes && f.dataMark[count] != BQ_MARK_BLANK)
        ++count;
    controls.data = DataText(f.data, count);

    controls.masterParity = (c.masterError & BQ_ERROR_PARITY) != 0;
    controls.slaveAck = (c.slaveError & BQ_ERROR_ACK) != 0;
    controls.slaveParity = (c.slaveError & BQ_ERROR_PARITY) != 0;
    controls.controlAck = (c.controlError & BQ_ERROR_ACK) != 0;
    controls.controlParity = (c.controlError & BQ_ERROR_PARITY) != 0;
    controls.sizeAck = (c.sizeError & BQ_ERROR_ACK) != 0;
    controls.sizeParity = (c.sizeError & BQ_ERROR_PARITY) != 0;
    controls.dataAck = (c.dataError & BQ_ERROR_ACK) != 0;
    controls.dataParity = (c.dataError & BQ_ERROR_PARITY) != 0;
    controls.timingOn = c.timingError != 0;
    return controls;
}

void StoreTriggerControls(const TriggerPageControls &controls, TriggerCondition &c)
{
    c.masterError = controls.masterParity ? BQ_ERROR_PARITY : 0;
    c.slaveError = ErrorWord(controls.slaveAck, controls.slaveParity);
    c.controlError = ErrorWord(controls.controlAck, controls.controlParity);
    c.sizeError = ErrorWord(controls.sizeAck, controls.sizeParity);
    c.dataError = ErrorWord(controls.dataAck, controls.dataParity);
    c.timingError = controls.timingOn ? 1 : 0;

    FrameRecord &f = c.frame;
    if (controls.broadBits == BroadBitsChoice::Non) {
        f.broadcastMark = BQ_MARK_BLANK;
    } else {
        f.broadcast = controls.broadBits == BroadBitsChoice::Broad ? 0 : 1;
        f.broadcastMark = BQ_MARK_COMPARED;
    }
    StoreField(controls.master, 16, f.master, f.masterMark);
    StoreField(controls.slave, 16, f.slave, f.slaveMark);
    StoreField(controls.control, 8, f.control, f.controlMark);
    StoreField(controls.size, 8, f.size, f.sizeMark);

    std::memset(f.data, 0, kEditorDataBytes);
    std::memset(f.dataMark, BQ_MARK_BLANK, kEditorDataBytes);
    const std::vector<std::uint8_t> bytes = ReadDataText(controls.data);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        f.data[k] = bytes[k];
        f.dataMark[k] = BQ_MARK_COMPARED;
    }
}

TriggerPageControls TriggerPageLogic::loadCondition(int index)
{
    index_ = index;
    working_ = table_.at(static_cast<std::size_t>(index));
    return TriggerControlsFromCondition(working_);
}

void TriggerPageLogic::storeCondition(const TriggerPageControls &controls)
{
    StoreTriggerControls(controls, working_);
    table_.at(static_cast<std::size_t>(index_)) = working_;
}

}  // namespace velmora
