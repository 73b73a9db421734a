#include "editortext.h"

// Project
#include "lenientnumber.h"
#include "textformat.h"
#include "tokenreader.h"

namespace velmora {

std::string_view EditText(std::string_view text, std::size_t maxChars)
{
    return text.substr(0, maxChars);
}

std::string HexText(std::uint32_t value, int minDigits)
{
    char out[16];
    return std::string(out, textformat::PutHex(out, value, minDigits));
}

std::string SignedText(std::int32_t value)
{
    char out[16];
    return std::string(out, textformat::PutSigned(out, value));
}

std::string UnsignedText(std::uint32_t value)
{
    char out[16];
    return std::string(out, textformat::PutDecimal(out, value, 1));
}

std::uint32_t ReadHexText(std::string_view text, std::size_t maxChars, int bits)
{
    const std::uint32_t value = ReadUnsignedNumber(EditText(text, maxChars), 16);
    return bits >= 32 ? value : value & ((std::uint32_t(1) << bits) - 1);
}

std::vector<std::uint8_t> ReadDataText(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    TokenReader tokens(EditText(text, kDataTextChars));
    std::string_view token;
    while (bytes.size() < kEditorDataBytes && tokens.next(token))
        bytes.push_back(static_cast<std::uint8_t>(ReadUnsignedNumber(token, 16)));
    return bytes;
}

std::string DataText(const std::uint8_t *bytes, std::size_t count)
{
    std::string text;
    text.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        text += "0123456789ABCDEF"[bytes[i] >> 4];
        text += "0123456789ABCDEF"[bytes[i] & 0xF];
        text += ' ';
    }
    return text;
}

}  // namespace velmora
