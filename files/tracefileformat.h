// The formats a trace is written in.
#pragma once

#include <string_view>

namespace velmora {

enum class TraceFileFormat {
    Data,    // trace data file "TRC2", *.ie2
    Old,     // old trace file, *.iel
    Log,     // trace text log, *.txt (written only)
    Csv,     // comma-separated values, *.csv (written only)
    Pcapng,  // packets for Wireshark, *.pcapng (written only)
};

constexpr std::string_view TraceFileExtension(TraceFileFormat format)
{
    switch (format) {
    case TraceFileFormat::Data:
        return "ie2";
    case TraceFileFormat::Old:
        return "iel";
    case TraceFileFormat::Csv:
        return "csv";
    case TraceFileFormat::Pcapng:
        return "pcapng";
    case TraceFileFormat::Log:
        break;
    }
    return "txt";
}

// Whether the program reads the format back: the trace data file and the old trace file.
constexpr bool IsReadableTraceFormat(TraceFileFormat format)
{
    return format == TraceFileFormat::Data || format == TraceFileFormat::Old;
}

}  // namespace velmora
