// The one-line text form of a frame record and the library's frame font description.
#pragma once

// Own
#include "exports.h"

namespace brondel {

// Writes the frame text of `record` into `text` (at least BQ_FRAME_TEXT_SIZE characters),
// NUL-terminated; returns its length. At most 257 data entries are printed, none when
// `dataCount` is 0 or less.
int FormatFrameText(const FrameRecord &record, char *text);

// The frame font exists from BQ_Open to BQ_Close; one for the whole library.
void CreateFrameFont();
void DeleteFrameFont();
const FrameFontDescription *FrameFont();

}  // namespace brondel
