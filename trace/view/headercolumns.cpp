#include "headercolumns.h"

// Standard library
#include <algorithm>

namespace velmora {

std::vector<HeaderCaption> PlaceHeaderCaptions(std::string_view header)
{
    std::vector<HeaderCaption> captions;
    std::size_t at = 0;
    while (at < header.size()) {
        if (header[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(header.find(' ', at), header.size());
        HeaderCaption caption{std::string(header.substr(at, end - at)), 0};
        if (captions.size() < kFrameFieldColumns.size())
            caption.column = kFrameFieldColumns[captions.size()];
        else
            caption.column = captions.back().column
                             + static_cast<int>(captions.back().text.size()) + 1;
        captions.push_back(std::move(caption));
        at = end;
    }
    return captions;
}

}  // namespace velmora
