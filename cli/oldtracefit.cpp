#include "oldtracefit.h"

namespace velmora::cli {

std::string OldTraceFitWarning(std::size_t misfits, std::size_t total, const std::string &path)
{
    if (misfits == 0)
        return {};
    return std::to_string(misfits) + " of " + std::to_string(total) + " records do not fit '" +
           path +
           "' (a time of 1000000 or more, an address above FFF, more than 128 data bytes or a "
           "data count other than the length) "
           "and will not read back as they were; use .ie2 to keep them";
}

}  // namespace velmora::cli
