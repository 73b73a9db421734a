// The fixed export numbers: callers bind ordinal n through BQ_OrdinalTable[n]. Each entry's
// name is the exported symbol of the same operation.

// Own
#include "exports.h"

#define BQ_ENTRY(ordinal, function) \
    { ordinal, #function, reinterpret_cast<void (*)(void)>(&function) }

extern "C" const BQ_OrdinalEntry BQ_OrdinalTable[BQ_ORDINAL_COUNT + 1] = {
    {0, nullptr, nullptr},
    BQ_ENTRY(1, BQ_DllMain),
    BQ_ENTRY(2, BQ_DrawFrameText),
    BQ_ENTRY(3, BQ_Open),
    BQ_ENTRY(4, BQ_Close),
    BQ_ENTRY(5, BQ_MonStart),
    BQ_ENTRY(6, BQ_MonStop),
    BQ_ENTRY(7, BQ_ReInit),
    BQ_ENTRY(8, BQ_GetHWVer),
    BQ_ENTRY(9, BQ_SetError),
    BQ_ENTRY(10, BQ_SetTrigger),
    BQ_ENTRY(11, BQ_EnableTrigger),
    BQ_ENTRY(12, BQ_DisableTrigger),
    BQ_ENTRY(13, BQ_RecvFrom),
    BQ_ENTRY(14, BQ_MakeFrameText),
    BQ_ENTRY(15, BQ_SetTrigCondition),
    BQ_ENTRY(16, BQ_SetSendFrame),
    BQ_ENTRY(17, BQ_SetEventAction),
    BQ_ENTRY(18, BQ_FrameStart),
    BQ_ENTRY(19, BQ_FrameStop),
    BQ_ENTRY(20, BQ_Send),
    BQ_ENTRY(21, BQ_Recv),
    BQ_ENTRY(22, BQ_MacStart),
    BQ_ENTRY(23, BQ_MacStop),
    BQ_ENTRY(24, BQ_RCheck),
    BQ_ENTRY(25, BQ_RecvBit),
    BQ_ENTRY(26, BQ_SetMadr),
    BQ_ENTRY(27, BQ_GetDrvVer),
    BQ_ENTRY(28, BQ_GetDllVer),
};
