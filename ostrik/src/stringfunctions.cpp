#include "stringfunctions.h"

// Own
#include "sandbox.h"

// Standard library
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstring>

// The matcher raises Lua errors (a malformed pattern, the abort) with longjmp: its frames hold
// nothing with a destructor.

namespace ostrik {

namespace {

// The string library's limits: captures in one pattern, and how deep a match may nest.
constexpr int kMaxCaptures = 32;
constexpr int kMaxMatchDepth = 200;
// Steps of a match between two looks at the abort.
constexpr unsigned kStepsPerLook = 4096;

constexpr char kEscape = '%';
constexpr const char *kSpecials = "^$*+?.([%-";
constexpr std::ptrdiff_t kCaptureUnfinished = -1;
constexpr std::ptrdiff_t kCapturePosition = -2;

// Upvalues of a gmatch iterator.
constexpr int kGmatchSubject = 1;
constexpr int kGmatchPattern = 2;
constexpr int kGmatchNext = 3;       // where the next match is tried (0-based)
constexpr int kGmatchLastMatch = 4;  // end of the last match (0-based), -1 before the first

// Argument slots.
constexpr int kArgSubject = 1;
constexpr int kArgPattern = 2;
constexpr int kArgInit = 3;         // find, match, gmatch
constexpr int kArgPlain = 4;        // find
constexpr int kArgReplacement = 3;  // gsub
constexpr int kArgMaxCount = 4;     // gsub
constexpr int kArgRepeated = 1;     // rep
constexpr int kArgRepeatCount = 2;  // rep
constexpr int kArgSeparator = 3;    // rep

// The longest result of string.rep, as the library has it.
constexpr std::size_t kMaxRepeatSize = INT_MAX;

struct Capture {
    const char *init;
    std::ptrdiff_t length;
};

struct MatchState {
    const char *subjectStart;
    const char *subjectEnd;
    const char *patternEnd;
    lua_State *L;
    int depthLeft;
    int level;
    unsigned steps;
    Capture capture[kMaxCaptures];
};

unsigned char Byte(const char *p)
{
    return static_cast<unsigned char>(*p);
}

void Step(MatchState &ms)
{
    if (++ms.steps % kStepsPerLook == 0)
        CheckEnding(ms.L);
}

void Prepare(MatchState &ms, lua_State *L, const char *subject, std::size_t subjectLength,
             const char *pattern, std::size_t patternLength)
{
    ms.L = L;
    ms.subjectStart = subject;
    ms.subjectEnd = subject + subjectLength;
    ms.patternEnd = pattern + patternLength;
    ms.steps = 0;
}

void Restart(MatchState &ms)
{
    ms.level = 0;
    ms.depthLeft = kMaxMatchDepth;
}

int CheckCapture(MatchState &ms, int c)
{
    const int index = c - '1';
    if (index < 0 || index >= ms.level || ms.capture[index].length == kCaptureUnfinished)
        return luaL_error(ms.L, "invalid capture index %%%d", index + 1);
    return index;
}

int CaptureToClose(MatchState &ms)
{
    for (int level = ms.level - 1; level >= 0; --level) {
        if (ms.capture[level].length == kCaptureUnfinished)
            return level;
    }
    return luaL_error(ms.L, "invalid pattern capture");
}

// The end of the single-character class that starts at `p`.
const char *ClassEnd(MatchState &ms, const char *p)
{
    switch (*p++) {
    case kEscape:
        if (p == ms.patternEnd)
            luaL_error(ms.L, "malformed pattern (ends with '%%')");
        return p + 1;
    case '[':
        if (*p == '^')
            ++p;
        do {
            if (p == ms.patternEnd)
                luaL_error(ms.L, "malformed pattern (missing ']')");
            if (*(p++) == kEscape && p < ms.patternEnd)
                ++p;  // an escape such as '%]'
        } while (*p != ']');
        return p + 1;
    default:
        return p;
    }
}

bool MatchClass(int c, int cl)
{
    bool result;
    switch (std::tolower(cl)) {
    case 'a': result = std::isalpha(c); break;
    case 'c': result = std::iscntrl(c); break;
    case 'd': result = std::isdigit(c); break;
    case 'g': result = std::isgraph(c); break;
    case 'l': result = std::islower(c); break;
    case 'p': result = std::ispunct(c); break;
    case 's': result = std::isspace(c); break;
    case 'u': result = std::isupper(c); break;
    case 'w': result = std::isalnum(c); break;
    case 'x': result = std::isxdigit(c); break;
    case 'z': result = c == 0; break;  // the library keeps this old class
    default: return cl == c;
    }
    return std::isupper(cl) ? !result : result;
}

// `c` against the set "[...]" from `p` to its closing bracket `end`.
bool MatchBracketClass(int c, const char *p, const char *end)
{
    bool inSet = true;
    if (*(p + 1) == '^') {
        inSet = false;
        ++p;
    }
    while (++p < end) {
        if (*p == kEscape) {
            ++p;
            if (MatchClass(c, Byte(p)))
                return inSet;
        } else if (*(p + 1) == '-' && p + 2 < end) {
            p += 2;
            if (Byte(p - 2) <= c && c <= Byte(p))
                return inSet;
        } else if (Byte(p) == c) {
            return inSet;
        }
    }
    return !inSet;
}

bool SingleMatch(MatchState &ms, const char *s, const char *p, const char *classEnd)
{
    if (s >= ms.subjectEnd)
        return false;
    const int c = Byte(s);
    switch (*p) {
    case '.': return true;
    case kEscape: return MatchClass(c, Byte(p + 1));
    case '[': return MatchBracketClass(c, p, classEnd - 1);
    default: return Byte(p) == c;
    }
}

const char *Match(MatchState &ms, const char *s, const char *p);

const char *MatchBalance(MatchState &ms, const char *s, const char *p)
{
    if (p >= ms.patternEnd - 1)
        luaL_error(ms.L, "malformed pattern (missing arguments to '%%b')");
    if (*s != *p)
        return nullptr;
    const char open = *p;
    const char close = *(p + 1);
    int depth = 1;
    while (++s < ms.subjectEnd) {
        Step(ms);
        if (*s == close) {
            if (--depth == 0)
                return s + 1;
        } else if (*s == open) {
            ++depth;
        }
    }
    return nullptr;
}

const char *MaxExpand(MatchState &ms, const char *s, const char *p, const char *classEnd)
{
    std::ptrdiff_t count = 0;
    while (SingleMatch(ms, s + count, p, classEnd)) {
        Step(ms);
        ++count;
    }
    // Tries the longest repetition first, then one less each time.
    for (; count >= 0; --count) {
        if (const char *result = Match(ms, s + count, classEnd + 1))
            return result;
    }
    return nullptr;
}

const char *MinExpand(MatchState &ms, const char *s, const char *p, const char *classEnd)
{
    for (;;) {
        if (const char *result = Match(ms, s, classEnd + 1))
            return result;
        if (!SingleMatch(ms, s, p, classEnd))
            return nullptr;
        ++s;
    }
}

const char *StartCapture(MatchState &ms, const char *s, const char *p, std::ptrdiff_t what)
{
    const int level = ms.level;
    if (level >= kMaxCaptures)
        luaL_error(ms.L, "too many captures");
    ms.capture[level].init = s;
    ms.capture[level].length = what;
    ms.level = level + 1;
    const char *result = Match(ms, s, p);
    if (result == nullptr)
        --ms.level;
    return result;
}

const char *EndCapture(MatchState &ms, const char *s, const char *p)
{
    const int level = CaptureToClose(ms);
    ms.capture[level].length = s - ms.capture[level].init;
    const char *result = Match(ms, s, p);
    if (result == nullptr)
        ms.capture[level].length = kCaptureUnfinished;
    return result;
}

const char *MatchCapture(MatchState &ms, const char *s, int c)
{
    const int level = CheckCapture(ms, c);
    const auto length = static_cast<std::size_t>(ms.capture[level].length);
    if (static_cast<std::size_t>(ms.subjectEnd - s) >= length &&
        std::memcmp(ms.capture[level].init, s, length) == 0)
        return s + length;
    return nullptr;
}

// The end of the match of pattern `p` at `s`, or nullptr.
const char *Match(MatchState &ms, const char *s, const char *p)
{
    if (ms.depthLeft-- == 0)
        luaL_error(ms.L, "pattern too complex");
    while (p != ms.patternEnd) {
        Step(ms);
        switch (*p) {
        case '(':
            s = *(p + 1) == ')' ? StartCapture(ms, s, p + 2, kCapturePosition)
                                : StartCapture(ms, s, p + 1, kCaptureUnfinished);
            ++ms.depthLeft;
            return s;
        case ')':
            s = EndCapture(ms, s, p + 1);
            ++ms.depthLeft;
            return s;
        case '$':
            if (p + 1 == ms.patternEnd) {
                ++ms.depthLeft;
                return s == ms.subjectEnd ? s : nullptr;
            }
            break;  // an ordinary character
        case kEscape:
            switch (*(p + 1)) {
            case 'b':
                s = MatchBalance(ms, s, p + 2);
                if (s == nullptr) {
                    ++ms.depthLeft;
                    return nullptr;
                }
                p += 4;
                continue;
            case 'f': {
                p += 2;
                if (*p != '[')
                    luaL_error(ms.L, "missing '[' after '%%f' in pattern");
                const char *end = ClassEnd(ms, p);
                const char previous = s == ms.subjectStart ? '\0' : *(s - 1);
                if (!MatchBracketClass(static_cast<unsigned char>(previous), p, end - 1) &&
                    MatchBracketClass(Byte(s), p, end - 1)) {
                    p = end;
                    continue;
                }
                ++ms.depthLeft;
                return nullptr;
            }
            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9':
                s = MatchCapture(ms, s, Byte(p + 1));
                if (s == nullptr) {
                    ++ms.depthLeft;
                    return nullptr;
                }
                p += 2;
                continue;
            default:
                break;  // a class such as %d
            }
            break;
        default:
            break;
        }
        // A single-character class, perhaps with a repetition after it.
        const char *end = ClassEnd(ms, p);
        if (!SingleMatch(ms, s, p, end)) {
            if (*end == '*' || *end == '?' || *end == '-') {
                p = end + 1;  // no repetition matches
                continue;
            }
            s = nullptr;
        } else {
            switch (*end) {
            case '?':
                if (const char *result = Match(ms, s + 1, end + 1)) {
                    s = result;
                } else {
                    p = end + 1;
                    continue;
                }
                break;
            case '+': s = MaxExpand(ms, s + 1, p, end); break;
            case '*': s = MaxExpand(ms, s, p, end); break;
            case '-': s = MinExpand(ms, s, p, end); break;
            default:
                ++s;
                p = end;
                continue;
            }
        }
        ++ms.depthLeft;
        return s;
    }
    ++ms.depthLeft;
    return s;
}

// Capture `i`: its length and start in `capture`, or kCapturePosition with the position pushed.
// With no captures, capture 0 is the whole match from `s` to `e`.
std::ptrdiff_t GetCapture(MatchState &ms, int i, const char *s, const char *e, const char **capture)
{
    if (i >= ms.level) {
        if (i != 0)
            luaL_error(ms.L, "invalid capture index %%%d", i + 1);
        *capture = s;
        return e - s;
    }
    const std::ptrdiff_t length = ms.capture[i].length;
    *capture = ms.capture[i].init;
    if (length == kCaptureUnfinished)
        luaL_error(ms.L, "unfinished capture");
    else if (length == kCapturePosition)
        lua_pushinteger(ms.L, (ms.capture[i].init - ms.subjectStart) + 1);
    return length;
}

void PushCapture(MatchState &ms, int i, const char *s, const char *e)
{
    const char *capture = nullptr;
    const std::ptrdiff_t length = GetCapture(ms, i, s, e, &capture);
    if (length != kCapturePosition)
        lua_pushlstring(ms.L, capture, static_cast<std::size_t>(length));
}

// Pushes every capture (or the whole match from `s` to `e` when there is none and `s` is
// given); returns how many.
int PushCaptures(MatchState &ms, const char *s, const char *e)
{
    const int count = (ms.level == 0 && s != nullptr) ? 1 : ms.level;
    luaL_checkstack(ms.L, count, "too many captures");
    for (int i = 0; i < count; ++i)
        PushCapture(ms, i, s, e);
    return count;
}

// Whether a pattern (which may hold zero bytes) has no special character.
bool NoSpecials(const char *p, std::size_t length)
{
    std::size_t upTo = 0;
    do {
        if (std::strpbrk(p + upTo, kSpecials) != nullptr)
            return false;
        upTo += std::strlen(p + upTo) + 1;
    } while (upTo <= length);
    return true;
}

// A position argument as the string library reads it: negative counts from the end.
std::size_t StartPosition(lua_Integer position, std::size_t length)
{
    if (position > 0)
        return static_cast<std::size_t>(position);
    if (position == 0 || position < -static_cast<lua_Integer>(length))
        return 1;
    return length + static_cast<std::size_t>(position) + 1;
}

int FindOrMatch(lua_State *L, bool find)
{
    std::size_t subjectLength = 0, patternLength = 0;
    const char *subject = luaL_checklstring(L, kArgSubject, &subjectLength);
    const char *pattern = luaL_checklstring(L, kArgPattern, &patternLength);
    const std::size_t init = StartPosition(luaL_optinteger(L, kArgInit, 1), subjectLength) - 1;
    if (init > subjectLength) {
        lua_pushnil(L);
        return 1;
    }
    if (find && (lua_toboolean(L, kArgPlain) || NoSpecials(pattern, patternLength))) {
        // memmem is linear in the text, whatever the pattern.
        const void *found = memmem(subject + init, subjectLength - init, pattern, patternLength);
        if (found != nullptr) {
            const auto at = static_cast<const char *>(found) - subject;
            lua_pushinteger(L, at + 1);
            lua_pushinteger(L, at + static_cast<lua_Integer>(patternLength));
            return 2;
        }
    } else {
        MatchState ms;
        const char *s = subject + init;
        const bool anchor = *pattern == '^';
        if (anchor) {
            ++pattern;
            --patternLength;
        }
        Prepare(ms, L, subject, subjectLength, pattern, patternLength);
        do {
            Restart(ms);
            if (const char *end = Match(ms, s, pattern)) {
                if (!find)
                    return PushCaptures(ms, s, end);
                lua_pushinteger(L, s - subject + 1);
                lua_pushinteger(L, end - subject);
                return PushCaptures(ms, nullptr, nullptr) + 2;
            }
        } while (s++ < ms.subjectEnd && !anchor);
    }
    lua_pushnil(L);
    return 1;
}

int Find(lua_State *L)
{
    return FindOrMatch(L, true);
}

int MatchFunction(lua_State *L)
{
    return FindOrMatch(L, false);
}

int GmatchNext(lua_State *L)
{
    std::size_t subjectLength = 0, patternLength = 0;
    const char *subject = lua_tolstring(L, lua_upvalueindex(kGmatchSubject), &subjectLength);
    const char *pattern = lua_tolstring(L, lua_upvalueindex(kGmatchPattern), &patternLength);
    const lua_Integer next = lua_tointeger(L, lua_upvalueindex(kGmatchNext));
    const lua_Integer lastMatch = lua_tointeger(L, lua_upvalueindex(kGmatchLastMatch));
    MatchState ms;
    Prepare(ms, L, subject, subjectLength, pattern, patternLength);
    for (const char *s = subject + next; s <= ms.subjectEnd; ++s) {
        Restart(ms);
        const char *end = Match(ms, s, pattern);
        if (end != nullptr && end - subject != lastMatch) {
            lua_pushinteger(L, end - subject);
            lua_pushvalue(L, -1);
            lua_replace(L, lua_upvalueindex(kGmatchNext));
            lua_replace(L, lua_upvalueindex(kGmatchLastMatch));
            return PushCaptures(ms, s, end);
        }
    }
    return 0;
}

int Gmatch(lua_State *L)
{
    std::size_t subjectLength = 0;
    luaL_checklstring(L, kArgSubject, &subjectLength);
    luaL_checkstring(L, kArgPattern);
    std::size_t init = StartPosition(luaL_optinteger(L, kArgInit, 1), subjectLength) - 1;
    if (init > subjectLength)
        init = subjectLength + 1;  // starts after the text's end: no match
    lua_settop(L, kArgPattern);
    lua_pushinteger(L, static_cast<lua_Integer>(init));
    lua_pushinteger(L, -1);
    lua_pushcclosure(L, GmatchNext, kGmatchLastMatch);
    return 1;
}

// Adds the replacement string at kArgReplacement, with its %0..%9 and %%.
void AddReplacementString(MatchState &ms, luaL_Buffer &buffer, const char *s, const char *e)
{
    lua_State *L = ms.L;
    std::size_t length = 0;
    const char *text = lua_tolstring(L, kArgReplacement, &length);
    const char *p = nullptr;
    while ((p = static_cast<const char *>(std::memchr(text, kEscape, length))) != nullptr) {
        luaL_addlstring(&buffer, text, static_cast<std::size_t>(p - text));
        ++p;
        if (*p == kEscape) {
            luaL_addchar(&buffer, *p);
        } else if (*p == '0') {
            luaL_addlstring(&buffer, s, static_cast<std::size_t>(e - s));
        } else if (std::isdigit(Byte(p))) {
            const char *capture = nullptr;
            const std::ptrdiff_t captureLength = GetCapture(ms, *p - '1', s, e, &capture);
            if (captureLength == kCapturePosition)
                luaL_addvalue(&buffer);
            else
                luaL_addlstring(&buffer, capture, static_cast<std::size_t>(captureLength));
        } else {
            luaL_error(L, "invalid use of '%c' in replacement string", kEscape);
        }
        length -= static_cast<std::size_t>(p + 1 - text);
        text = p + 1;
    }
    luaL_addlstring(&buffer, text, length);
}

// Adds the replacement of the match from `s` to `e`; false when the match stays as it was.
bool AddReplacement(MatchState &ms, luaL_Buffer &buffer, const char *s, const char *e,
                    int replacementType)
{
    lua_State *L = ms.L;
    switch (replacementType) {
    case LUA_TFUNCTION: {
        lua_pushvalue(L, kArgReplacement);
        const int count = PushCaptures(ms, s, e);
        lua_call(L, count, 1);
        break;
    }
    case LUA_TTABLE:
        PushCapture(ms, 0, s, e);
        lua_gettable(L, kArgReplacement);
        break;
    default:
        AddReplacementString(ms, buffer, s, e);
        return true;
    }
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        luaL_addlstring(&buffer, s, static_cast<std::size_t>(e - s));
        return false;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    luaL_addvalue(&buffer);
    return true;
}

int Gsub(lua_State *L)
{
    std::size_t subjectLength = 0, patternLength = 0;
    const char *subject = luaL_checklstring(L, kArgSubject, &subjectLength);
    const char *pattern = luaL_checklstring(L, kArgPattern, &patternLength);
    const int replacementType = lua_type(L, kArgReplacement);
    const lua_Integer maxCount =
        luaL_optinteger(L, kArgMaxCount, static_cast<lua_Integer>(subjectLength) + 1);
    luaL_argexpected(L,
                     replacementType == LUA_TNUMBER || replacementType == LUA_TSTRING ||
                         replacementType == LUA_TFUNCTION || replacementType == LUA_TTABLE,
                     kArgReplacement, "string/function/table");
    const bool anchor = *pattern == '^';
    if (anchor) {
        ++pattern;
        --patternLength;
    }
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    MatchState ms;
    Prepare(ms, L, subject, subjectLength, pattern, patternLength);
    const char *s = subject;
    const char *lastMatch = nullptr;
    lua_Integer count = 0;
    bool changed = false;
    while (count < maxCount) {
        Restart(ms);
        const char *end = Match(ms, s, pattern);
        if (end != nullptr && end != lastMatch) {
            ++count;
            changed = AddReplacement(ms, buffer, s, end, replacementType) || changed;
            s = lastMatch = end;
        } else if (s < ms.subjectEnd) {
            luaL_addchar(&buffer, *s++);
        } else {
            break;
        }
        if (anchor)
            break;
    }
    if (!changed) {
        lua_pushvalue(L, kArgSubject);
    } else {
        luaL_addlstring(&buffer, s, static_cast<std::size_t>(ms.subjectEnd - s));
        luaL_pushresult(&buffer);
    }
    lua_pushinteger(L, count);
    return 2;
}

// string.rep(s, n [, sep]) → s repeated n times, sep between them.
int Rep(lua_State *L)
{
    std::size_t length = 0, separatorLength = 0;
    const char *text = luaL_checklstring(L, kArgRepeated, &length);
    const lua_Integer count = luaL_checkinteger(L, kArgRepeatCount);
    const char *separator = luaL_optlstring(L, kArgSeparator, "", &separatorLength);
    if (count <= 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    const std::size_t unit = length + separatorLength;
    if (unit < length || unit > kMaxRepeatSize / static_cast<std::size_t>(count))
        return luaL_error(L, "resulting string too large");
    const std::size_t total = static_cast<std::size_t>(count) * unit - separatorLength;
    luaL_Buffer buffer;
    char *out = luaL_buffinitsize(L, &buffer, total);
    // The text and a separator once, then the filled part copied after itself: the result is
    // that pattern cut where the last repetition ends.
    std::memcpy(out, text, length);
    std::size_t filled = length;
    if (count > 1) {
        std::memcpy(out + filled, separator, separatorLength);
        filled += separatorLength;
    }
    while (filled < total) {
        CheckEnding(L);
        const std::size_t piece = std::min(filled, total - filled);
        std::memcpy(out + filled, out, piece);
        filled += piece;
    }
    luaL_pushresultsize(&buffer, total);
    return 1;
}

}  // namespace

void InstallStringFunctions(lua_State *L, int stringTable)
{
    static const luaL_Reg kFunctions[] = {
        {"find", Find}, {"match", MatchFunction}, {"gmatch", Gmatch}, {"gsub", Gsub},
        {"rep", Rep},
    };
    for (const luaL_Reg &function : kFunctions) {
        lua_pushcfunction(L, function.func);
        lua_setfield(L, stringTable, function.name);
    }
}

}  // namespace ostrik
