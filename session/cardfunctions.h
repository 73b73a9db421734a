// The card library's operations that the analyser imports, bound by their fixed export
// numbers. A test fills the pointers with a fake card.
#pragma once

#include "brondel.h"

namespace velmora {

struct CardFunctions {
    decltype(&BQ_DrawFrameText) DrawFrameText = nullptr;        // 2
    decltype(&BQ_Open) Open = nullptr;                          // 3
    decltype(&BQ_Close) Close = nullptr;                        // 4
    decltype(&BQ_MonStart) MonStart = nullptr;                  // 5
    decltype(&BQ_MonStop) MonStop = nullptr;                    // 6
    decltype(&BQ_GetHWVer) GetHWVer = nullptr;                  // 8
    decltype(&BQ_SetError) SetError = nullptr;                  // 9
    decltype(&BQ_SetTrigger) SetTrigger = nullptr;              // 10
    decltype(&BQ_EnableTrigger) EnableTrigger = nullptr;        // 11
    decltype(&BQ_DisableTrigger) DisableTrigger = nullptr;      // 12
    decltype(&BQ_RecvFrom) RecvFrom = nullptr;                  // 13
    decltype(&BQ_SetTrigCondition) SetTrigCondition = nullptr;  // 15
    decltype(&BQ_SetSendFrame) SetSendFrame = nullptr;          // 16
    decltype(&BQ_SetEventAction) SetEventAction = nullptr;      // 17
    decltype(&BQ_FrameStart) FrameStart = nullptr;              // 18
    decltype(&BQ_FrameStop) FrameStop = nullptr;                // 19
    decltype(&BQ_MacStart) MacStart = nullptr;                  // 22
    decltype(&BQ_MacStop) MacStop = nullptr;                    // 23
    decltype(&BQ_SetMadr) SetMadr = nullptr;                    // 26
    decltype(&BQ_GetDrvVer) GetDrvVer = nullptr;                // 27
    decltype(&BQ_GetDllVer) GetDllVer = nullptr;                // 28
};

}  // namespace velmora
