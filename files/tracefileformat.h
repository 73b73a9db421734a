// The three formats a trace is written in.
#pragma once

#include <string_view>

namespace velmora {

enum class TraceFileFormat {
    Data,  // trace data file "TRC2", *.ie2
    Old,   // old trace file, *.iel
    Log,   // trace text log, *.txt (written only)
};

constexpr std::string_view TraceFileExtension(TraceFileFormat format)
{
    switch (format) {
    case TraceFileFormat::Data:
        return "ie2";
    case TraceFileFormat::Old:
        return "iel";
    case TraceFileFormat::Log:
        break;
    }
    return "txt";
}

}  // namespace velmora
