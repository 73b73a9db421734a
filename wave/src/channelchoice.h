// The channels a caller asked for among those of a waveform, by name or by 0-based index.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wave {

// The most channels one source delivers: a level bit each.
constexpr std::size_t kMaxChosenChannels = 32;

// `available` holds the waveform's channel names by index ("" where an index has no channel).
// Each wanted entry is a name, else a 0-based index; none wanted means the first channel.
// Fills `chosen` with the indexes, or returns false with `error` set ("no channel named X
// (there are A, B, C)"), for the caller to put after "FILE: ".
// A channel's index as a caller writes it (digits only); false for anything else.
bool ParseChannelIndex(std::string_view text, std::size_t &index);

bool ChooseChannels(const std::vector<std::string> &available,
                    const std::vector<std::string> &wanted, std::vector<std::size_t> &chosen,
                    std::string &error);

}  // namespace wave
