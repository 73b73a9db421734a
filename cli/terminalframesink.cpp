#include "terminalframesink.h"

// Standard library
#include <cerrno>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

namespace velmora::cli {

namespace {

// The names a frame's line ends with, when a names table is given.
constexpr std::string_view kNameFields[] = {"master_name", "slave_name", "command"};

std::string_view NameOrEmpty(const std::string *name)
{
    return name ? std::string_view(*name) : std::string_view();
}

}  // namespace

TerminalFrameSink::TerminalFrameSink(TerminalOutput output, std::FILE *out, const NameTable *names)
    : output_(std::move(output)), out_(out), names_(names)
{
    if (!output_.frameText()) {
        fields_ = output_.lineFields();
        headerDue_ = output_.format == TerminalFormat::Csv;
    }
}

bool TerminalFrameSink::writeHeader()
{
    // Written with the first frame, or at the end when none came, so that a command that
    // fails before its frames prints nothing.
    if (!headerDue_)
        return true;
    headerDue_ = false;
    const std::span<const std::string_view> extra =
        names_ ? std::span<const std::string_view>(kNameFields) : std::span<const std::string_view>();
    const std::string header = FieldHeaderLine(fields_, output_.lineStyle(), extra);
    if (std::fputs(header.c_str(), out_) == EOF || std::fputc('\n', out_) == EOF)
        return failed();
    return true;
}

bool TerminalFrameSink::add(const FrameRecord &record)
{
    if (!output_.frameText()) {
        if (!writeHeader())
            return false;
        std::vector<ExtraField> extra;
        if (names_) {
            const FrameNames frameNames = NamesOfFrame(*names_, record);
            extra = {{kNameFields[0], NameOrEmpty(frameNames.master)},
                     {kNameFields[1], NameOrEmpty(frameNames.slave)},
                     {kNameFields[2], NameOrEmpty(frameNames.command)}};
        }
        line_.resize(FieldLineCapacity(fields_, extra));
        char *end = PutFieldLine(record, fields_, output_.lineStyle(), line_.data(), extra);
        *end++ = '\n';
        const auto size = std::size_t(end - line_.data());
        if (std::fwrite(line_.data(), 1, size, out_) != size)
            return failed();
        return true;
    }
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
    return writeHeader() && flush();
}

bool TerminalFrameSink::failed()
{
    // A reader that closed the pipe (velmora-cli capture | head) ends the capture quietly.
    if (errno != EPIPE)
        error_ = std::string("cannot write the frame lines: ") + std::strerror(errno);
    return false;
}

}  // namespace velmora::cli
