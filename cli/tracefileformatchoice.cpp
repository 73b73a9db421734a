#include "tracefileformatchoice.h"

// Standard library
#include <cctype>

// Trace files
#include "filepath.h"

namespace velmora::cli {

std::optional<TraceFileFormat> TraceFormatOfPath(const std::string &path)
{
    std::string extension = FileExtension(path);
    for (char &c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (TraceFileFormat format : {TraceFileFormat::Data, TraceFileFormat::Old, TraceFileFormat::Log,
                                   TraceFileFormat::Csv, TraceFileFormat::Pcapng}) {
        if (extension == TraceFileExtension(format))
            return format;
    }
    return std::nullopt;
}

std::string UnknownTraceFormatMessage(const std::string &path)
{
    return "'" + path +
           "' does not end in .ie2 (trace data file), .iel (old trace file), .txt (text log), "
           ".csv or .pcapng";
}

}  // namespace velmora::cli
