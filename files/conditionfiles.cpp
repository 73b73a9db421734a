#include "conditionfiles.h"

// Standard library
#include <cstring>

// Project
#include "lenientnumber.h"
#include "textfilewriter.h"
#include "textformat.h"
#include "tokenreader.h"

// Platform
#include "platform/regularfile.h"

namespace velmora {

namespace {


// "%1d " and "%0<n>X " appended to a line.
void PutSigned(std::string &line, std::int32_t value)
{
    char text[16];
    line.append(text, textformat::PutSigned(text, value));
    line += ' ';
}

void PutHex(std::string &line, std::uint32_t value, int minDigits)
{
    char text[16];
    line.append(text, textformat::PutHex(text, value, minDigits));
    line += ' ';
}

// A compared field as "%0<n>X ", a field that is not compared as `dontCare`.
void PutMarked(std::string &line, char mark, std::uint32_t value, int digits, const char *dontCare)
{
    if (mark == BQ_MARK_BLANK)
        line += dontCare;
    else
        PutHex(line, value, digits);
}

std::int32_t Signed(std::string_view token)
{
    return ReadSignedNumber(token, 0);
}

std::uint32_t Hex(std::string_view token)
{
    return ReadUnsignedNumber(token, 16);
}

bool DontCare(std::string_view token)
{
    return token[0] == '_';
}

// A hexadecimal field of a trigger line; a token starting with "_" leaves the value and its
// blank mark. False when the token is missing.
template <class Field>
bool TakeHexField(TokenReader &tokens, Field &value, char &mark)
{
    std::string_view token;
    if (!tokens.next(token))
        return false;
    if (!DontCare(token)) {
        value = static_cast<Field>(Hex(token));
        mark = BQ_MARK_COMPARED;
    }
    return true;
}

// The index token of a record line: false when it is missing or outside 0..entries-1.
bool ReadIndex(TokenReader &tokens, std::size_t entries, std::size_t &index)
{
    std::string_view token;
    if (!tokens.next(token))
        return false;
    const std::int32_t value = Signed(token);
    if (value < 0 || static_cast<std::size_t>(value) >= entries)
        return false;
    index = static_cast<std::size_t>(value);
    return true;
}

// One line of at most limit - 1 characters; the rest of a longer line is read and dropped,
// so it never passes for a line of its own.
bool ReadRecordLine(TextFileReader &file, std::string &line)
{
    std::string_view piece;
    if (!file.readLine(kRecordLineLimit, piece))
        return false;
    line.assign(piece);
    // A piece of the full length did not reach the line end.
    while (piece.size() == kRecordLineLimit - 1 && file.readLine(kRecordLineLimit, piece)) {
    }
    return true;
}

bool HeaderIs(TextFileReader &file, std::string_view header)
{
    std::string_view line;
    return file.readLine(kHeaderLineLimit, line) && line == header;
}

template <class Entries, class ReadLine>
ConditionFileRead ReadConditionFile(TextFileReader &file, std::string_view header, Entries table,
                                    ReadLine readLine)
{
    ConditionFileRead result;
    if (!file.isOpen()) {
        result.status = ConditionFileStatus::NotOpened;
        result.openError = file.openError();
        result.notRegularFile = file.notRegularFile();
        return result;
    }
    if (!HeaderIs(file, header)) {
        result.status = ConditionFileStatus::BadHeader;
        return result;
    }
    std::string line;
    while (ReadRecordLine(file, line)) {
        if (!readLine(line, table) && line.find_first_not_of(" \t") != std::string::npos)
            ++result.skippedLines;
    }
    return result;
}

void ResetTriggerEntries(TriggerEntries table)
{
    for (TriggerCondition &c : table) {
        c.masterError = c.slaveError = c.controlError = c.sizeError = c.dataError = 0;
        c.timingError = 0;
        FrameRecord &f = c.frame;
        f.broadcastMark = f.masterMark = f.slaveMark = f.controlMark = f.sizeMark = BQ_MARK_BLANK;
        std::memset(f.dataMark, BQ_MARK_BLANK, BQ_FRAME_DATA_MAX);
    }
}

void ResetFrameEntries(FrameEntries table)
{
    for (SendFrame &s : table) {
        FrameRecord &f = s.frame;
        std::memset(&f, 0, sizeof f);
        f.broadcastMark = f.masterMark = f.slaveMark = f.controlMark = f.sizeMark = BQ_MARK_BLANK;
        std::memset(f.dataMark, BQ_MARK_BLANK, BQ_FRAME_DATA_MAX);
    }
}

template <class Write>
ConditionFileWrite WriteConditionFile(const std::string &path, std::string_view header,
                                      ConditionFileTarget target, Write writeLines)
{
    // A path that names nothing yet gives no kind: the file is created.
    if (target == ConditionFileTarget::RegularFileOnly
        && !platform::NotRegularFileKind(path).empty())
        return ConditionFileWrite::NotRegularFile;
    TextFileWriter file(path);
    if (!file.isOpen())
        return ConditionFileWrite::NotCreated;
    file.write(header);
    file.endLine();
    writeLines(file);
    file.endLine();
    return file.close() ? ConditionFileWrite::Written : ConditionFileWrite::WriteFailed;
}

}  // namespace

std::string TriggerDataLine(int index, const TriggerCondition &c)
{
    const FrameRecord &f = c.frame;
    std::string line;
    line.reserve(40 + 3 * BQ_FRAME_DATA_MAX);
    PutSigned(line, index);
    for (const std::int32_t word :
         {c.masterError, c.slaveError, c.controlError, c.sizeError, c.dataError, c.timingError})
        PutSigned(line, word);
    if (f.broadcastMark == BQ_MARK_BLANK)
        line += "_ ";
    else
        PutSigned(line, f.broadcast);
    PutMarked(line, f.masterMark, f.master, 3, "___ ");
    PutMarked(line, f.slaveMark, f.slave, 3, "___ ");
    PutMarked(line, f.controlMark, f.control, 1, "_ ");
    PutMarked(line, f.sizeMark, f.size, 2, "__ ");
    // The data stop at the first byte that is not compared.
    for (int j = 0; j < BQ_FRAME_DATA_MAX && f.dataMark[j] != BQ_MARK_BLANK; ++j)
        PutHex(line, f.data[j], 2);
    return line;
}

std::string FrameDataLine(int index, const SendFrame &s)
{
    const FrameRecord &f = s.frame;
    std::string line;
    line.reserve(40 + 3 * BQ_FRAME_DATA_MAX);
    PutSigned(line, index);
    PutSigned(line, static_cast<std::int32_t>(s.intervalMs));
    PutSigned(line, static_cast<std::int32_t>(s.sendCount));
    PutSigned(line, f.broadcast);
    PutHex(line, f.master, 3);
    PutHex(line, f.slave, 3);
    PutHex(line, f.control, 1);
    PutHex(line, f.size, 2);
    for (int j = 0; j < f.size; ++j)
        PutHex(line, f.data[j], 2);
    return line;
}

bool ReadTriggerDataLine(std::string_view line, TriggerEntries table)
{
    TokenReader tokens(line);
    std::size_t index = 0;
    if (!ReadIndex(tokens, table.size(), index))
        return false;
    TriggerCondition &c = table[index];
    FrameRecord &f = c.frame;
    std::string_view token;
    for (std::int32_t *word : {&c.masterError, &c.slaveError, &c.controlError, &c.sizeError,
                               &c.dataError, &c.timingError}) {
        if (!tokens.next(token))
            return true;
        *word = Signed(token);
    }
    if (!tokens.next(token))
        return true;
    if (!DontCare(token)) {
        f.broadcast = static_cast<std::uint8_t>(Signed(token));
        f.broadcastMark = BQ_MARK_COMPARED;
    }
    if (!TakeHexField(tokens, f.master, f.masterMark) || !TakeHexField(tokens, f.slave, f.slaveMark) ||
        !TakeHexField(tokens, f.control, f.controlMark) || !TakeHexField(tokens, f.size, f.sizeMark))
        return true;
    for (int j = 0; j < BQ_FRAME_DATA_MAX && tokens.next(token); ++j) {
        if (!DontCare(token)) {
            f.data[j] = static_cast<std::uint8_t>(Hex(token));
            f.dataMark[j] = BQ_MARK_COMPARED;
        }
    }
    return true;
}

bool ReadFrameDataLine(std::string_view line, FrameEntries table)
{
    TokenReader tokens(line);
    std::size_t index = 0;
    if (!ReadIndex(tokens, table.size(), index))
        return false;
    SendFrame &s = table[index];
    FrameRecord &f = s.frame;
    std::string_view token;
    if (!tokens.next(token))
        return true;
    s.intervalMs = ReadUnsignedNumber(token, 0);
    if (!tokens.next(token))
        return true;
    s.sendCount = ReadUnsignedNumber(token, 0);
    if (!tokens.next(token))
        return true;
    f.broadcast = static_cast<std::uint8_t>(Signed(token));
    if (!tokens.next(token))
        return true;
    f.master = static_cast<std::uint16_t>(Hex(token));
    if (!tokens.next(token))
        return true;
    f.slave = static_cast<std::uint16_t>(Hex(token));
    if (!tokens.next(token))
        return true;
    f.control = static_cast<std::uint8_t>(Hex(token));
    if (!tokens.next(token))
        return true;
    f.size = static_cast<std::uint8_t>(Hex(token));
    // Every data token present is taken, whatever the size says.
    for (int j = 0; j < BQ_FRAME_DATA_MAX && tokens.next(token); ++j)
        f.data[j] = static_cast<std::uint8_t>(Hex(token));
    return true;
}

ConditionFileRead ReadTriggerFile(TextFileReader &file, TriggerEntries table)
{
    ResetTriggerEntries(table);
    return ReadConditionFile(file, kTriggerDataHeader, table, ReadTriggerDataLine);
}

ConditionFileRead ReadTriggerFile(const std::string &path, TriggerEntries table)
{
    TextFileReader file(path);
    return ReadTriggerFile(file, table);
}

ConditionFileRead ReadFrameFile(TextFileReader &file, FrameEntries table)
{
    ResetFrameEntries(table);
    return ReadConditionFile(file, kFrameDataHeader, table, ReadFrameDataLine);
}

ConditionFileRead ReadFrameFile(const std::string &path, FrameEntries table)
{
    TextFileReader file(path);
    return ReadFrameFile(file, table);
}

ConditionFileWrite WriteTriggerFile(const std::string &path,
                                    std::span<const TriggerCondition, BQ_TRIGGER_CONDITIONS> table,
                                    ConditionFileTarget target)
{
    return WriteConditionFile(path, kTriggerDataHeader, target, [&](TextFileWriter &file) {
        for (std::size_t k = 0; k < table.size(); ++k) {
            file.write(TriggerDataLine(static_cast<int>(k), table[k]));
            file.endLine();
        }
    });
}

ConditionFileWrite WriteFrameFile(const std::string &path,
                                  std::span<const SendFrame, BQ_SEND_FRAMES> table,
                                  ConditionFileTarget target)
{
    return WriteConditionFile(path, kFrameDataHeader, target, [&](TextFileWriter &file) {
        for (std::size_t k = 0; k < table.size(); ++k) {
            file.write(FrameDataLine(static_cast<int>(k), table[k]));
            file.endLine();
        }
    });
}

}  // namespace velmora
