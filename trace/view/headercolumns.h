// Where each caption of the trace list's header line stands: the captions are the words of
// the header text, and the n-th caption goes over the n-th field of a frame line (sequence
// number, time, broadcast bit, master, slave, control, size, data), at the character column
// where that field starts. The frame line's fields have fixed minimum widths, each followed
// by one blank or error mark, so these columns hold for every line of a sequence number
// below 100000.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// First character column of each field of a frame line; the last one is the first data byte.
inline constexpr std::array<int, 8> kFrameFieldColumns = {0, 6, 17, 19, 23, 27, 29, 32};

struct HeaderCaption {
    std::string text;
    int column = 0;
    bool operator==(const HeaderCaption &) const = default;
};

// The words of `header` with their columns. A word beyond the eighth follows the one before
// it with one blank between.
std::vector<HeaderCaption> PlaceHeaderCaptions(std::string_view header);

}  // namespace velmora
