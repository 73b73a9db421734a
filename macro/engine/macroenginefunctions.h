// The macro engine's operations as the macro window calls them: the functions of the engine
// contract, bound by the program from libostrik.so. A member left null means the
// engine is not there; the window then reports that no engine can be made. A test fills the
// table with a fake engine.
#pragma once

#include "brondel.h"
#include "ostrik.h"

namespace velmora {

struct MacroEngineFunctions {
    decltype(&::CreateEngine) CreateEngine = nullptr;
    decltype(&::AttachCard) AttachCard = nullptr;
    decltype(&::LoadMacro) LoadMacro = nullptr;
    decltype(&::SetNotify) SetNotify = nullptr;
    decltype(&::ExecuteMacro) ExecuteMacro = nullptr;
    decltype(&::AbortMacro) AbortMacro = nullptr;
    decltype(&::SetVirtualKey) SetVirtualKey = nullptr;
    decltype(&::FetchOutput) FetchOutput = nullptr;
    decltype(&::StopEngine) StopEngine = nullptr;
    decltype(&::DestroyEngine) DestroyEngine = nullptr;
    // Optional: an engine without it sends at its own pace.
    decltype(&::SetBusMode) SetBusMode = nullptr;
    // Optional: an engine without it is taken to stop every macro it aborts.
    decltype(&::MacroStuck) MacroStuck = nullptr;

    // Every operation but the optional ones is bound.
    bool complete() const
    {
        return CreateEngine && AttachCard && LoadMacro && SetNotify && ExecuteMacro && AbortMacro
            && SetVirtualKey && FetchOutput && StopEngine && DestroyEngine;
    }
};

}  // namespace velmora
