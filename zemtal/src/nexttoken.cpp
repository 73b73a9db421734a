// Contracts
#include "zemtal.h"

// Project
#include "export.h"

// Standard library
#include <cstddef>

namespace {

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

// A token longer than the buffer is cut to ZEMTAL_TOKEN_SIZE - 1 characters, and the returned
// position is after the whole token, so the next call reads the next token and not the rest
// of this one.
extern "C" ZEMTAL_EXPORT const char *NextToken(const char *position, char *token)
{
    if (position == nullptr) {
        if (token != nullptr)
            token[0] = '\0';
        return nullptr;
    }
    while (IsSeparator(*position))
        ++position;
    if (*position == '\0') {
        if (token != nullptr)
            token[0] = '\0';
        return nullptr;
    }
    std::size_t length = 0;
    for (; *position != '\0' && !IsSeparator(*position); ++position) {
        if (token != nullptr && length < ZEMTAL_TOKEN_SIZE - 1)
            token[length++] = *position;
    }
    if (token != nullptr)
        token[length] = '\0';
    return position;
}
