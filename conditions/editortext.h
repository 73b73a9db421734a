// The text conversions the condition editors share: the edit box texts as the dialogs read
// them back (cut to the length of their read buffers), numbers shown in hexadecimal or
// decimal, and the blank-separated lists of data bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Characters of an edit box that a read takes: the field boxes, the data boxes, the noise
// dialog's boxes.
inline constexpr std::size_t kFieldTextChars = 255;
inline constexpr std::size_t kDataTextChars = 1999;
inline constexpr std::size_t kNoiseTextChars = 99;
// Data bytes a table entry holds.
inline constexpr std::size_t kEditorDataBytes = 256;

// The first `maxChars` characters of `text`.
std::string_view EditText(std::string_view text, std::size_t maxChars);

// "%0<minDigits>X" (upper case, at least `minDigits` digits) and "%d" / "%u".
std::string HexText(std::uint32_t value, int minDigits);
std::string SignedText(std::int32_t value);
std::string UnsignedText(std::uint32_t value);

// An edit box text read as an unsigned hexadecimal number (leading blanks, a sign and "0x"
// accepted, reading stops at the first character that is not a hex digit, no digits gives
// 0), from the first `maxChars` characters, cut to the low `bits` bits.
std::uint32_t ReadHexText(std::string_view text, std::size_t maxChars, int bits);

// The bytes of a data box: its first kDataTextChars characters split into blank-separated
// tokens, each read as hexadecimal and cut to 8 bits; at most 256 are taken.
std::vector<std::uint8_t> ReadDataText(std::string_view text);

// "%02X " for each byte, so every byte is followed by a blank.
std::string DataText(const std::uint8_t *bytes, std::size_t count);

}  // namespace velmora
