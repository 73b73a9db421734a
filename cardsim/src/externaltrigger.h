// The card's eight external trigger inputs and its trigger register (levels in bits 0..7,
// enables in bits 8..15): an enabled input that moves to its trigger level while the card runs
// is the external-trigger event, which the next start field carries.
#pragma once

#include <cstdint>

namespace cardsim {

class ExternalTrigger {
public:
    void setRegister(std::uint16_t value) { register_ = value; }
    // An input's level before anything happens, without an event.
    void rest(unsigned input, bool level)
    {
        if (input >= 1 && input <= 8)
            inputs_ = level ? (inputs_ | bit(input)) : (inputs_ & ~bit(input));
    }
    // Input `input` (1..8) is at `level` now.
    void inputChanged(unsigned input, bool level, bool cardRunning)
    {
        if (input < 1 || input > 8)
            return;
        const bool old = (inputs_ & bit(input)) != 0;
        rest(input, level);
        if (old == level)
            return;
        const bool enabled = (register_ >> (8 + input - 1)) & 1;
        const bool triggerLevel = (register_ >> (input - 1)) & 1;
        if (enabled && level == triggerLevel && cardRunning)
            event_ = true;
    }
    // True once per event: the start field that takes it.
    bool takeEvent()
    {
        const bool e = event_;
        event_ = false;
        return e;
    }
    void clearEvent() { event_ = false; }

private:
    static std::uint8_t bit(unsigned input) { return static_cast<std::uint8_t>(1u << (input - 1)); }

    std::uint16_t register_ = 0;
    std::uint8_t inputs_ = 0;  // levels of inputs 1..8
    bool event_ = false;
};

}  // namespace cardsim
