// The variables a VCD header declares, and the one a caller asks for as a channel: by its name,
// its full name with the scopes, its index, or one bit of a vector ("data[3]").
#pragma once

#include <string>
#include <vector>

namespace wave {

struct VcdVariable {
    std::string id;    // the identifier code of its value changes
    std::string name;  // the reference, with its bit select if any ("data[3:0]")
    std::string path;  // with the scopes ("top.bus.data[3:0]")
    unsigned width = 1;
    bool real = false;  // a real or string variable, which is no logic channel
};

// A channel: a one-bit variable, or one bit of a vector.
struct VcdChannel {
    const VcdVariable *variable = nullptr;
    unsigned bit = 0;
    bool bitChosen = false;  // asked for as "name[bit]"
    // As channelNames() gives it.
    std::string name() const;
};

// Finds `wanted` among `variables`; "" with `channel` set, else the problem (for after
// "FILE: "): no such channel (with the ones there are), a name in two scopes, a real variable,
// a vector asked for whole.
std::string FindVcdChannel(const std::vector<VcdVariable> &variables, const std::string &wanted,
                           VcdChannel &channel);

}  // namespace wave
