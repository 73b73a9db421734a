// What the trace window needs of the macro window: whether a macro file is loaded and its
// Execute button.
#pragma once

namespace velmora {

class MacroWindowPort {
public:
    virtual ~MacroWindowPort() = default;
    virtual bool macroFileLoaded() const = 0;
    virtual void EnableExecute(bool enable) = 0;
};

}  // namespace velmora
