#include "events.h"

// Own
#include "cardsession.h"
#include "chip.h"
#include "exports.h"
#include "port.h"
#include "workerstate.h"

// Standard library
#include <cstring>

namespace brondel {

namespace {

// "Noise" evaluates the first four slots of its action only.
constexpr int kNoiseEventSlots = 4;

int ValidEntries(const FrameRecord &frame)
{
    if (frame.dataCount < 0)
        return 0;
    return frame.dataCount > BQ_DATA_ENTRIES ? BQ_DATA_ENTRIES : frame.dataCount;
}

bool MarkMatchesErrorWord(std::int32_t errorWord, char mark)
{
    return ((errorWord & BQ_ERROR_ACK) && mark == BQ_MARK_ACK) ||
           ((errorWord & BQ_ERROR_PARITY) && mark == BQ_MARK_PARITY);
}

bool HasTimingMark(const FrameRecord &frame)
{
    for (const char mark : {frame.broadcastMark, frame.masterMark, frame.slaveMark,
                            frame.controlMark, frame.sizeMark}) {
        if (mark == BQ_MARK_TIMING)
            return true;
    }
    return std::memchr(frame.dataMark, BQ_MARK_TIMING, ValidEntries(frame)) != nullptr;
}

bool DataMarksMatchErrorWord(std::int32_t errorWord, const FrameRecord &frame)
{
    const int entries = ValidEntries(frame);
    if ((errorWord & BQ_ERROR_ACK) && std::memchr(frame.dataMark, BQ_MARK_ACK, entries) != nullptr)
        return true;
    return (errorWord & BQ_ERROR_PARITY) &&
           std::memchr(frame.dataMark, BQ_MARK_PARITY, entries) != nullptr;
}

void WriteNoiseRegister(std::uint16_t index, std::uint16_t value)
{
    PortWrite(reg::kNoiseIndex, index);
    PortWrite(reg::kNoiseValue, value);
}

bool AllSatisfied(const EventAction &action, int slots)
{
    for (int k = 0; k < slots; ++k) {
        if (action.satisfied[k] != 1)
            return false;
    }
    return true;
}

void ClearSatisfied(EventAction &action)
{
    for (int &word : action.satisfied)
        word = 0;
}

bool EvaluateAnd(const CardSession &session, EventAction &action, int slots,
                 const FrameRecord &frame)
{
    for (int k = 0; k < slots; ++k) {
        if (action.event[k] == BQ_EVENT_EMPTY)
            action.satisfied[k] = 1;
    }
    for (int k = 0; k < slots; ++k) {
        if (action.satisfied[k] == 1)
            continue;
        if (EventHappened(session, action.event[k], frame)) {
            action.satisfied[k] = 1;
            break;
        }
    }
    if (!AllSatisfied(action, slots))
        return false;
    ClearSatisfied(action);
    return true;
}

bool EvaluateSequence(const CardSession &session, EventAction &action, int slots,
                      const FrameRecord &frame)
{
    // A position outside the slots (a record copied in with stray working words) restarts
    // the sequence rather than indexing past the action.
    if (action.sequencePos < 0 || action.sequencePos >= slots)
        action.sequencePos = 0;
    while (action.event[action.sequencePos] == BQ_EVENT_EMPTY) {
        action.satisfied[action.sequencePos] = 1;
        if (++action.sequencePos == slots) {
            action.sequencePos = 0;
            ClearSatisfied(action);
            break;
        }
    }
    if (EventHappened(session, action.event[action.sequencePos], frame))
        action.satisfied[action.sequencePos] = 1;
    bool complete = false;
    if (action.satisfied[action.sequencePos] == 1) {
        if (++action.sequencePos == slots) {
            action.sequencePos = 0;
            complete = true;
        } else {
            for (int k = action.sequencePos; k < slots; ++k) {
                if (action.event[k] == BQ_EVENT_EMPTY)
                    action.satisfied[k] = 1;
            }
        }
    }
    if (AllSatisfied(action, slots)) {
        action.sequencePos = 0;
        ClearSatisfied(action);
        return true;
    }
    if (complete)
        ClearSatisfied(action);
    return false;
}

std::int32_t PayloadWord(const Worker &worker, int offset)
{
    std::int32_t word = 0;
    std::memcpy(&word, worker.message.payload + offset, sizeof word);
    return word;
}

}  // namespace

bool MatchCondition(const TriggerCondition &condition, const FrameRecord &frame)
{
    if (condition.timingError == 1 && HasTimingMark(frame))
        return true;
    if (MarkMatchesErrorWord(condition.masterError, frame.masterMark) ||
        MarkMatchesErrorWord(condition.slaveError, frame.slaveMark) ||
        MarkMatchesErrorWord(condition.controlError, frame.controlMark) ||
        MarkMatchesErrorWord(condition.sizeError, frame.sizeMark))
        return true;
    if (DataMarksMatchErrorWord(condition.dataError, frame))
        return true;

    const FrameRecord &pattern = condition.frame;
    if (pattern.broadcastMark != BQ_MARK_BLANK && pattern.broadcast != frame.broadcast)
        return false;
    if (pattern.masterMark != BQ_MARK_BLANK && pattern.master != frame.master)
        return false;
    if (pattern.slaveMark != BQ_MARK_BLANK && pattern.slave != frame.slave)
        return false;
    if (pattern.controlMark != BQ_MARK_BLANK && pattern.control != frame.control)
        return false;
    if (pattern.sizeMark != BQ_MARK_BLANK && pattern.size != frame.size)
        return false;
    const int entries = ValidEntries(frame);
    for (int i = 0; i < entries; ++i) {
        if (pattern.dataMark[i] != BQ_MARK_BLANK && pattern.data[i] != frame.data[i])
            return false;
    }
    return true;
}

bool EventHappened(const CardSession &session, std::int32_t slot, const FrameRecord &frame)
{
    if (slot == BQ_EVENT_EXTERNAL)
        return frame.extEvent == 1;
    if (slot >= 0 && slot < BQ_TRIGGER_CONDITIONS)
        return MatchCondition(session.conditions[slot], frame);
    return false;
}

bool EvaluateAction(const CardSession &session, EventAction &action, bool alwaysOr, int slots,
                    const FrameRecord &frame)
{
    if (action.enable == 0)
        return false;
    bool allEmpty = true;
    for (int k = 0; k < slots; ++k)
        allEmpty = allEmpty && action.event[k] == BQ_EVENT_EMPTY;
    if (allEmpty)
        return true;
    if (alwaysOr || action.condition == BQ_CONDITION_OR) {
        for (int k = 0; k < slots; ++k) {
            if (action.event[k] != BQ_EVENT_EMPTY && EventHappened(session, action.event[k], frame))
                return true;
        }
        return false;
    }
    if (action.condition == BQ_CONDITION_AND)
        return EvaluateAnd(session, action, slots, frame);
    return EvaluateSequence(session, action, slots, frame);
}

bool ActionFires(CardSession &session, int index, const FrameRecord &frame)
{
    const int slots = index == BQ_ACTION_NOISE ? kNoiseEventSlots : BQ_EVENT_SLOTS;
    return EvaluateAction(session, session.actions[index], index == BQ_ACTION_QUALIFY, slots,
                          frame);
}

void ClearActionState(CardSession &session)
{
    for (EventAction &action : session.actions) {
        ClearSatisfied(action);
        action.sequencePos = 0;
    }
}

void LoadNoiseValues(const FrameRecord &frame)
{
    WriteNoiseRegister(0, frame.broadcast);
    WriteNoiseRegister(1, frame.master);
    WriteNoiseRegister(2, frame.slave);
    WriteNoiseRegister(3, frame.control);
    WriteNoiseRegister(4, frame.size);
    for (std::uint16_t i = 0; i < 8; ++i)
        WriteNoiseRegister(5 + i, frame.data[i]);
}

void ClearNoisePoint()
{
    WriteNoiseRegister(kNoiseRegisterErrorPoint, 0);
}

void ArmNoisePoint(const FrameRecord &frame)
{
    std::uint16_t point = 0;
    if (frame.masterMark != BQ_MARK_BLANK)
        point = 1;
    else if (frame.slaveMark != BQ_MARK_BLANK)
        point = 2;
    else if (frame.controlMark != BQ_MARK_BLANK)
        point = 3;
    else if (frame.sizeMark != BQ_MARK_BLANK)
        point = 4;
    else {
        for (std::uint16_t j = 0; j <= 8; ++j) {
            if (frame.dataMark[j] != BQ_MARK_BLANK) {
                point = 5 + j;
                break;
            }
        }
    }
    if (point != 0)
        WriteNoiseRegister(kNoiseRegisterErrorPoint, point);
}

void LoadNoiseFrame(const FrameRecord &frame)
{
    WriteNoiseRegister(0, frame.broadcast);
    WriteNoiseRegister(1, frame.master);
    if (frame.slaveMark != BQ_MARK_BLANK) {
        WriteNoiseRegister(kNoiseRegisterErrorPoint, 1);
        return;
    }
    WriteNoiseRegister(2, frame.slave);
    if (frame.controlMark != BQ_MARK_BLANK) {
        WriteNoiseRegister(kNoiseRegisterErrorPoint, 2);
        return;
    }
    WriteNoiseRegister(3, frame.control);
    if (frame.sizeMark != BQ_MARK_BLANK) {
        WriteNoiseRegister(kNoiseRegisterErrorPoint, 3);
        return;
    }
    WriteNoiseRegister(4, frame.size);
    for (std::uint16_t j = 0; j <= 8; ++j) {
        if (j < 8)
            WriteNoiseRegister(5 + j, frame.data[j]);
        if (frame.dataMark[j] != BQ_MARK_BLANK) {
            WriteNoiseRegister(kNoiseRegisterErrorPoint, 4 + j);
            return;
        }
    }
}

bool HandleSetErrorArm(Worker &worker)
{
    std::memcpy(&worker.capture.noiseFrame, worker.message.payload, sizeof(FrameRecord));
    LoadNoiseFrame(worker.capture.noiseFrame);
    return true;
}

bool HandleSetErrorValues(Worker &worker)
{
    std::memcpy(&worker.capture.noiseFrame, worker.message.payload, sizeof(FrameRecord));
    LoadNoiseValues(worker.capture.noiseFrame);
    return true;
}

bool HandleSetTriggerLevel(Worker &worker)
{
    const std::int32_t input = PayloadWord(worker, 0);
    const std::int32_t level = PayloadWord(worker, 4);
    // The register has 16 bits; an input beyond them changes no bit.
    if (input >= 0 && input < 16) {
        const auto bit = static_cast<std::uint16_t>(1u << input);
        if (level == 1)
            worker.session.triggerRegister |= bit;
        else
            worker.session.triggerRegister &= static_cast<std::uint16_t>(~bit);
    }
    WriteTriggerRegister(worker.session.triggerRegister);
    return true;
}

bool HandleSetTriggerMask(Worker &worker)
{
    const std::int32_t input = PayloadWord(worker, 0);
    const std::int32_t enable = PayloadWord(worker, 8);
    if (input >= 0 && input <= 7) {
        const auto bit = static_cast<std::uint16_t>(1u << (input + 8));
        if (enable == 1)
            worker.session.triggerRegister |= bit;
        else
            worker.session.triggerRegister &= static_cast<std::uint16_t>(~bit);
    }
    WriteTriggerRegister(worker.session.triggerRegister);
    return true;
}

}  // namespace brondel

extern "C" int32_t BQ_SetTrigCondition(CardSession *session, int32_t index,
                                       const TriggerCondition *condition)
{
    if (session == nullptr || condition == nullptr || index < 0 ||
        index >= BQ_TRIGGER_CONDITIONS)
        return 0;
    std::memcpy(&session->conditions[index], condition, sizeof(TriggerCondition));
    return 1;
}

extern "C" int32_t BQ_SetEventAction(CardSession *session, int32_t index,
                                     const EventAction *action)
{
    if (session == nullptr || action == nullptr || index < 0 || index >= BQ_EVENT_ACTIONS)
        return 0;
    std::memcpy(&session->actions[index], action, sizeof(EventAction));
    return 1;
}
