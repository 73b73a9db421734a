// The warning about records that the old trace file (*.iel) cannot hold as they are
// (FitsOldTraceFile): the commands warn about them instead of failing silently.
#pragma once

#include <cstddef>
#include <string>

namespace velmora::cli {

// The warning for `misfits` of `total` records written to `path`; empty when none.
std::string OldTraceFitWarning(std::size_t misfits, std::size_t total, const std::string &path);

}  // namespace velmora::cli
