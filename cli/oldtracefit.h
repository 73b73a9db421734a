// Whether a record survives the old trace file (*.iel). Its fixed columns hold a time below
// 1000000, 12-bit addresses, 4-bit control bits and at most 128 data bytes; a record beyond
// that is written with wider fields that shift the later columns, and reads back as a
// different frame. The commands warn about such records instead of failing silently.
#pragma once

#include <cstddef>
#include <string>

// Card library
#include "brondel.h"

namespace velmora::cli {

bool FitsOldTraceFile(const FrameRecord &record);

// The warning for `misfits` of `total` records written to `path`; empty when none.
std::string OldTraceFitWarning(std::size_t misfits, std::size_t total, const std::string &path);

}  // namespace velmora::cli
