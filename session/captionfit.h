// Fitting the fixed-position controls of a form to the width their captions need in the font
// the form is shown in. The forms keep the positions of their templates; where a caption is
// wider than its control, the control grows and what stands to its right in the same row
// moves along, taking up slack in the wider gaps first, so the order of the controls and
// their rows stay as they were. A row that still does not fit makes its container wider.
#pragma once

#include <vector>

namespace velmora {

struct FitBox {
    int x = 0, y = 0, width = 0, height = 0;
    int need = 0;  // the width the control's caption or contents needs
    bool operator==(const FitBox &) const = default;
};

class CaptionFit {
public:
    // A gap wider than this may shrink down to it when a row needs room.
    static constexpr int kMinGap = 6;
    // Two controls that touched keep at least this much room once one of them grows.
    static constexpr int kGrownGap = 4;
    // The room a row may use up to the right edge of its container.
    static constexpr int kEdge = 15;

    // Fits `boxes` (the controls of one container, in its coordinates) and returns the width
    // the container needs, at least `containerWidth`. Controls that share some height form a
    // row; a control that lies inside another one (a frame around controls) is not in its row.
    static int fit(std::vector<FitBox> &boxes, int containerWidth);

private:
    static int fitRow(std::vector<FitBox *> &row, int containerWidth);
};

}  // namespace velmora
