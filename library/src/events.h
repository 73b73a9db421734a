// Trigger conditions, event actions, the noise generator's registers and the external
// trigger register.
#pragma once

// Own
#include "exports.h"

// Standard library
#include <cstdint>

struct CardSession;

namespace brondel {

struct Worker;

// Whether `frame` meets `condition`: error words first, then the pattern.
bool MatchCondition(const TriggerCondition &condition, const FrameRecord &frame);
// Whether the event of `slot` happened with `frame`.
bool EventHappened(const CardSession &session, std::int32_t slot, const FrameRecord &frame);
// Evaluates `action` over its first `slots` slots (all, or four for "Noise"); updates its
// working words; true when it fires.
bool EvaluateAction(const CardSession &session, EventAction &action, bool alwaysOr, int slots,
                    const FrameRecord &frame);
// Evaluates the action of `index` with its fixed slot count and mode rule.
bool ActionFires(CardSession &session, int index, const FrameRecord &frame);
// Clears the working words of all five actions (Monitor Start).
void ClearActionState(CardSession &session);

// Noise registers of the card.
void LoadNoiseValues(const FrameRecord &frame);
void ClearNoisePoint();
void ArmNoisePoint(const FrameRecord &frame);
void LoadNoiseFrame(const FrameRecord &frame);

inline constexpr std::uint16_t kNoiseRegisterErrorPoint = 16;

// Command handlers 4, 5, 6 and 7.
bool HandleSetErrorArm(Worker &worker);
bool HandleSetTriggerLevel(Worker &worker);
bool HandleSetTriggerMask(Worker &worker);
bool HandleSetErrorValues(Worker &worker);

}  // namespace brondel
