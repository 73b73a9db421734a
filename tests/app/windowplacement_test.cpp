// The macro window's place beside the trace window, moved onto the screen where the rule
// would put it partly off it.
#include <gtest/gtest.h>

#include "windowplacement.h"

namespace velmora {
namespace {

TEST(MacroWindowPosition, TheRuleWhereItFitsElseMovedInAsFarAsNeeded)
{
    const QRect screen(0, 0, 1600, 1000);
    const QSize macro(500, 300);
    const struct {
        const char *what;
        QRect trace;
        QPoint expected;
    } cases[] = {
        {"room to the right", QRect(100, 50, 680, 520), QPoint(580, 70)},
        {"just fits", QRect(420, 50, 680, 520), QPoint(900, 70)},
        {"at the right edge", QRect(920, 50, 680, 520), QPoint(1100, 70)},
        {"near the bottom", QRect(100, 900, 680, 520), QPoint(580, 700)},
        {"off the left edge", QRect(-700, 50, 680, 520), QPoint(0, 70)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MacroWindowPosition(c.trace, macro, screen), c.expected);
    }
    // Another screen's coordinates; a window larger than the screen keeps its corner on it.
    EXPECT_EQ(MacroWindowPosition(QRect(2500, 50, 680, 520), macro, QRect(1600, 0, 1280, 1024)),
              QPoint(2380, 70));
    EXPECT_EQ(MacroWindowPosition(QRect(100, 50, 680, 520), QSize(2000, 1200), screen),
              QPoint(0, 0));
    // No screen known: the rule as it is.
    EXPECT_EQ(MacroWindowPosition(QRect(920, 50, 680, 520), macro, QRect()), QPoint(1400, 70));
}

}  // namespace
}  // namespace velmora
