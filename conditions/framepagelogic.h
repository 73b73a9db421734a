// What one page of the send-frame editor shows and stores: the controls of a send frame as
// texts, filled from an entry of the send-frame table and stored back into it.
#pragma once

#include <string>

#include "conditiontables.h"

namespace velmora {

inline constexpr std::uint32_t kLongestInterval = 9999;  // ms
inline constexpr std::uint32_t kLargestSendCount = 999;  // 0 sends until stopped

struct FramePageControls {
    bool normal = true;  // "Normal" (individual) checked, else "Broad"
    std::string master, slave, control, size, data, interval, count;
};

// Cuts an interval above 9999 and a count above 999 to those limits, as the editor does when
// it shows the frame; true when it changed anything.
bool CutToEditorLimits(SendFrame &frame);

// Tab label of frame `index`: "A" ... "Z".
std::string FrameTabLabel(int index);

// The controls that show `frame`: "%03X" addresses, "%1X" control, decimal size, "%02X "
// for the first `size` data bytes, decimal interval and count. An interval above 9999 and a
// count above 999 are first cut to those limits in `frame` itself.
FramePageControls FrameControlsFromEntry(SendFrame &frame);

// `frame` as the controls set it: interval and count read with the automatic base (empty
// gives 0) and cut to 9999 and 999; addresses (empty 0) and control (empty 0Fh) read as
// hexadecimal, size as decimal (empty 0), each cut to its width; up to 256 data bytes, the
// rest 0. Marks, dataCount and the record's head words are kept.
void StoreFrameControls(const FramePageControls &controls, SendFrame &frame);

class FramePageLogic {
public:
    explicit FramePageLogic(SendFrameTable &table) : table_(table) {}

    FramePageControls loadCondition(int index);
    void storeCondition(const FramePageControls &controls);

    int index() const { return index_; }

private:
    SendFrameTable &table_;
    int index_ = 0;
    SendFrame working_{};
};

}  // namespace velmora
