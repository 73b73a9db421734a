#include "macroloader.h"

// Own
#include "sandbox.h"

// Platform
#include "platform/regularfile.h"

// Standard library
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace ostrik {

namespace {

std::string BaseName(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Splits "name:12: message" into 12 and "message"; a message without a line keeps its text
// and gives kLoadSyntaxNoLine.
void ReadSyntaxError(std::string_view message, LoadError &error)
{
    for (std::size_t colon = message.find(':'); colon != std::string_view::npos;
         colon = message.find(':', colon + 1)) {
        std::size_t end = colon + 1;
        std::int64_t line = 0;
        while (end < message.size() && std::isdigit(static_cast<unsigned char>(message[end]))
               && line < 1'000'000'000) {
            line = line * 10 + (message[end] - '0');
            ++end;
        }
        if (end > colon + 1 && end < message.size() && message[end] == ':') {
            std::string_view text = message.substr(end + 1);
            while (!text.empty() && text.front() == ' ')
                text.remove_prefix(1);
            error.number = static_cast<std::int32_t>(line);
            error.text = std::string(text);
            return;
        }
    }
    error.number = kLoadSyntaxNoLine;
    error.text = std::string(message);
}

}  // namespace

std::optional<MacroSource> ReadMacroFile(const std::string &path, LoadError &error)
{
    // Only a regular file: a named pipe would block the read and a device might never end.
    std::string why;
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(platform::OpenRegularFileStream(path, why),
                                                          std::fclose);
    if (!file) {
        error.number = kLoadCannotOpen;
        error.text = "cannot open " + BaseName(path) + ": " + why;
        return std::nullopt;
    }
    MacroSource source;
    char block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
        if (source.text.size() + got > kMaxMacroFileSize) {
            error.number = kLoadTooLarge;
            error.text = BaseName(path) + " is larger than " +
                         std::to_string(kMaxMacroFileSize >> 20) + " MiB";
            return std::nullopt;
        }
        source.text.append(block, got);
    }
    if (std::ferror(file.get())) {
        error.number = kLoadCannotOpen;
        error.text = "cannot read " + BaseName(path) + ": " + std::strerror(errno);
        return std::nullopt;
    }
    source.chunkName = std::string("@").append(BaseName(path));
    return source;
}

bool CompileMacro(lua_State *L, const MacroSource &source, LoadError &error)
{
    std::string_view text = source.text;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    if (!text.empty() && text.front() == LUA_SIGNATURE[0]) {
        error.number = kLoadBinaryChunk;
        error.text = "a precompiled chunk; macros are loaded as text only";
        return false;
    }
    // A first line starting with '#' (an interpreter line) is skipped, as the stand-alone
    // interpreter does; it becomes a comment so the line numbers stay.
    std::string withComment;
    if (!text.empty() && text.front() == '#') {
        withComment = "--" + std::string(text);
        text = withComment;
    }
    const int status =
        luaL_loadbufferx(L, text.data(), text.size(), source.chunkName.c_str(), "t");
    if (status == LUA_OK)
        return true;
    if (status == LUA_ERRMEM) {
        error.number = kLoadOutOfMemory;
        error.text = "not enough memory to compile the macro";
    } else {
        std::size_t length = 0;
        const char *message = lua_tolstring(L, -1, &length);
        ReadSyntaxError(message != nullptr ? std::string_view(message, length)
                                           : std::string_view("syntax error"),
                        error);
    }
    lua_pop(L, 1);
    return false;
}

bool CheckMacroText(std::string_view text, std::string_view chunkName, LoadError &error)
{
    SandboxControl control;
    lua_State *L = NewSandbox(control);
    if (L == nullptr) {
        error.number = kLoadOutOfMemory;
        error.text = "not enough memory for the macro engine";
        return false;
    }
    const MacroSource source{std::string(text), std::string("@").append(chunkName)};
    const bool compiled = CompileMacro(L, source, error);
    CloseSandbox(L);
    return compiled;
}

}  // namespace ostrik
