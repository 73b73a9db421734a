#include "oldtracefit.h"

namespace velmora::cli {

bool FitsOldTraceFile(const FrameRecord &record)
{
    return record.time < 1000000u && record.broadcast <= 9 && record.master <= 0xFFF &&
           record.slave <= 0xFFF && record.control <= 0xF && record.dataCount <= 128;
}

std::string OldTraceFitWarning(std::size_t misfits, std::size_t total, const std::string &path)
{
    if (misfits == 0)
        return {};
    return std::to_string(misfits) + " of " + std::to_string(total) + " records do not fit '" +
           path +
           "' (a time of 1000000 or more, an address above FFF or more than 128 data bytes) "
           "and will not read back as they were; use .ie2 to keep them";
}

}  // namespace velmora::cli
