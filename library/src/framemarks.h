// The blank marks of a record the library makes itself.
#pragma once

// Own
#include "exports.h"

// Standard library
#include <cstddef>
#include <cstring>

namespace brondel {

// The five head marks and the first `dataMarks` data marks of `frame` set to BQ_MARK_BLANK
// (no error, or compare nothing).
inline void BlankMarks(FrameRecord &frame, std::size_t dataMarks)
{
    frame.broadcastMark = frame.masterMark = frame.slaveMark = frame.controlMark =
        frame.sizeMark = BQ_MARK_BLANK;
    std::memset(frame.dataMark, BQ_MARK_BLANK, dataMarks);
}

}  // namespace brondel
