#include "captionfit.h"

// Standard library
#include <algorithm>
#include <numeric>

namespace velmora {

namespace {

bool sharesHeight(const FitBox &a, const FitBox &b)
{
    return a.y < b.y + b.height && b.y < a.y + a.height;
}

bool contains(const FitBox &outer, const FitBox &inner)
{
    return inner.x >= outer.x && inner.y >= outer.y
           && inner.x + inner.width <= outer.x + outer.width
           && inner.y + inner.height <= outer.y + outer.height;
}

}  // namespace

int CaptionFit::fit(std::vector<FitBox> &boxes, int containerWidth)
{
    // Rows: the controls joined by shared height, a frame and what it holds kept apart.
    const int n = static_cast<int>(boxes.size());
    std::vector<int> rowOf(n);
    std::iota(rowOf.begin(), rowOf.end(), 0);
    auto find = [&](int i) {
        while (rowOf[i] != i)
            i = rowOf[i] = rowOf[rowOf[i]];
        return i;
    };
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (sharesHeight(boxes[i], boxes[j]) && !contains(boxes[i], boxes[j])
                && !contains(boxes[j], boxes[i]))
                rowOf[find(i)] = find(j);

    int needed = containerWidth;
    for (int root = 0; root < n; ++root) {
        if (find(root) != root)
            continue;
        std::vector<FitBox *> row;
        for (int i = 0; i < n; ++i)
            if (find(i) == root)
                row.push_back(&boxes[i]);
        needed = std::max(needed, fitRow(row, containerWidth));
    }
    return needed;
}

int CaptionFit::fitRow(std::vector<FitBox *> &row, int containerWidth)
{
    std::stable_sort(row.begin(), row.end(),
                     [](const FitBox *a, const FitBox *b) { return a->x < b->x; });
    const std::size_t n = row.size();
    std::vector<int> oldX(n), oldRight(n), width(n), gap(n, 0);
    bool grows = false;
    for (std::size_t k = 0; k < n; ++k) {
        oldX[k] = row[k]->x;
        oldRight[k] = row[k]->x + row[k]->width;
        width[k] = std::max(row[k]->width, row[k]->need);
        grows = grows || width[k] > row[k]->width;
        if (k > 0)
            gap[k] = std::max(0, oldX[k] - oldRight[k - 1]);
    }
    const int rowRight = *std::max_element(oldRight.begin(), oldRight.end());
    if (!grows)
        return containerWidth;
    // The room kept between neighbours once one of them has to move.
    auto room = [&](std::size_t k) { return std::clamp(gap[k], kGrownGap, kMinGap); };

    // Left to right: a control moves only as far as its grown or moved neighbour pushes it.
    std::vector<int> x(oldX);
    for (std::size_t k = 1; k < n; ++k) {
        const int leftRight = x[k - 1] + width[k - 1];
        if (leftRight > oldRight[k - 1])
            x[k] = std::max(oldX[k], leftRight + room(k));
    }
    // Right to left: a row that ends past its limit draws back into the slack of its gaps.
    const int limit = std::max(rowRight, containerWidth - kEdge);
    if (x[n - 1] + width[n - 1] > limit) {
        x[n - 1] = limit - width[n - 1];
        for (std::size_t k = n - 1; k-- > 0;)
            x[k] = std::min(x[k], x[k + 1] - room(k + 1) - width[k]);
    }
    // The row never starts left of where it started; what is left over widens the container.
    const int shift = std::max(0, oldX[0] - x[0]);
    for (std::size_t k = 0; k < n; ++k) {
        row[k]->x = x[k] + shift;
        row[k]->width = width[k];
    }
    const int right = row[n - 1]->x + row[n - 1]->width;
    return right > limit ? containerWidth + (right - limit) : containerWidth;
}

}  // namespace velmora
