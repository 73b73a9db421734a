#include "terminalframesink.h"

// Standard library
#include <cerrno>
#include <cstring>

namespace velmora::cli {

bool TerminalFrameSink::add(const FrameRecord &record)
{
    char text[BQ_FRAME_TEXT_SIZE];
    BQ_MakeFrameText(&record, text);
    // A frame the Highlight action marked.
    if (std::fputs(text, out_) == EOF || (record.highlight != 0 && std::fputs(" H", out_) == EOF))
        return failed();
    if (names_) {
        // Two blanks part the names from the frame text, which may end in a blank mark.
        const std::string names = FrameNameText(*names_, record);
        if (!names.empty() && (std::fputs("  ", out_) == EOF || std::fputs(names.c_str(), out_) == EOF))
            return failed();
    }
    if (std::fputc('\n', out_) == EOF)
        return failed();
    return true;
}

bool TerminalFrameSink::flush()
{
    if (std::fflush(out_) == EOF)
        return failed();
    return true;
}

bool TerminalFrameSink::finish()
{
    return flush();
}

bool TerminalFrameSink::failed()
{
    // A reader that closed the pipe (velmora-cli capture | head) ends the capture quietly.
    if (errno != EPIPE)
        error_ = std::string("cannot write the frame lines: ") + std::strerror(errno);
    return false;
}

}  // namespace velmora::cli
