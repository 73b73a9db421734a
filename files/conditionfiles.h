// The trigger data file "TRD2" (*.trd) and the frame data file "FRD2" (*.frd): a header
// line, one line of blank-terminated tokens per table entry, and an empty line at the end.
// A trigger line is the index, the six error words, then broadcast, master, slave, control,
// size and the data bytes, where "_" stands for a field that is not compared; a frame line
// is the index, interval, count, broadcast, master, slave, control, size and `size` data
// bytes.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "brondel.h"
#include "textfilereader.h"

namespace velmora {

inline constexpr std::string_view kTriggerDataHeader = "TRD2";
inline constexpr std::string_view kFrameDataHeader = "FRD2";

using TriggerEntries = std::span<TriggerCondition, BQ_TRIGGER_CONDITIONS>;
using FrameEntries = std::span<SendFrame, BQ_SEND_FRAMES>;

enum class ConditionFileStatus {
    Read,       // the header was right; every usable line is in the table
    NotOpened,  // the file could not be opened
    BadHeader,  // the first line is missing or is not the format's header
};

struct ConditionFileRead {
    ConditionFileStatus status = ConditionFileStatus::Read;
    std::size_t skippedLines = 0;  // lines with text but without a usable index
    std::string openError;         // NotOpened: why (the system's text, or "not a regular file (...)")
    bool notRegularFile = false;   // NotOpened: the path names a named pipe, a device or a socket
    bool ok() const { return status == ConditionFileStatus::Read; }
};

// The line of trigger entry `index` and of frame entry `index`, without the line end.
std::string TriggerDataLine(int index, const TriggerCondition &condition);
std::string FrameDataLine(int index, const SendFrame &frame);

// A record line read into its entry of the table; false when the line has no index or an
// index outside the table (the line is then skipped). A line cut short keeps what came
// before the cut.
bool ReadTriggerDataLine(std::string_view line, TriggerEntries table);
bool ReadFrameDataLine(std::string_view line, FrameEntries table);

// Readers. Every entry is reset first, even when the file then cannot be read, so a load
// replaces the whole table: a trigger entry loses its error words and marks (the values
// stay), a frame entry its whole frame (interval and count stay). A record line longer than
// the reader's limit is read up to the limit; the rest of it is passed over, never taken as
// a line of its own.
ConditionFileRead ReadTriggerFile(const std::string &path, TriggerEntries table);
ConditionFileRead ReadTriggerFile(TextFileReader &file, TriggerEntries table);
ConditionFileRead ReadFrameFile(const std::string &path, FrameEntries table);
ConditionFileRead ReadFrameFile(TextFileReader &file, FrameEntries table);

enum class ConditionFileWrite {
    Written,         // the whole file is in place
    NotCreated,      // the file could not be created
    WriteFailed,     // a write or the close failed (a full disk); a file there before is kept
    NotRegularFile,  // RegularFileOnly: the path names no regular file; it is left as it is
};

// What a writer may write to. A file the user names may be a named pipe or a device, which is
// then written in place; the program's own default files replace a regular file or create
// one, and leave anything else at their path alone.
enum class ConditionFileTarget { Any, RegularFileOnly };

// Writers: create `path` (replacing a file there) with the whole table.
ConditionFileWrite WriteTriggerFile(const std::string &path,
                                    std::span<const TriggerCondition, BQ_TRIGGER_CONDITIONS> table,
                                    ConditionFileTarget target = ConditionFileTarget::Any);
ConditionFileWrite WriteFrameFile(const std::string &path,
                                  std::span<const SendFrame, BQ_SEND_FRAMES> table,
                                  ConditionFileTarget target = ConditionFileTarget::Any);

}  // namespace velmora
