// What the macro window needs of the trace window: its Frame Start button, disabled while a
// macro runs and released after it.
#pragma once

namespace velmora {

class TraceWindowPort {
public:
    virtual ~TraceWindowPort() = default;
    virtual void EnableFrameStart(bool enable) = 0;
};

}  // namespace velmora
