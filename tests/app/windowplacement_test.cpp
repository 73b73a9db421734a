// Where the program puts a window beside another: the macro window beside the trace window,
// the trace window below the main window, each on the screen and covering neither.
#include <gtest/gtest.h>

#include "windowplacement.h"

namespace velmora {
namespace {

TEST(MacroWindowPosition, ToTheRightElseBelowAboveOrLeftElseOnTheScreenAsNear)
{
    const QRect screen(0, 0, 1600, 1000);
    const QSize macro(500, 300);
    const struct {
        const char *what;
        QRect trace;
        QPoint expected;
    } cases[] = {
        {"room to the right", QRect(100, 50, 680, 520), QPoint(780, 50)},
        {"just fits", QRect(420, 50, 680, 520), QPoint(1100, 50)},
        {"at the right edge: below", QRect(920, 50, 680, 400), QPoint(920, 450)},
        {"right and below full: above", QRect(920, 400, 680, 600), QPoint(920, 100)},
        {"only left", QRect(920, 100, 680, 900), QPoint(420, 100)},
        {"no side has room: the side covering it least", QRect(200, 0, 1200, 1000), QPoint(1100, 0)},
        {"off the left edge", QRect(-700, 50, 680, 520), QPoint(0, 50)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint place = MacroWindowPosition(c.trace, macro, screen);
        EXPECT_EQ(place, c.expected);
        EXPECT_TRUE(screen.contains(QRect(place, macro)));
    }
    // Another screen's coordinates; a window larger than the screen keeps its corner on it.
    EXPECT_EQ(MacroWindowPosition(QRect(1700, 50, 680, 520), macro, QRect(1600, 0, 1280, 1024)),
              QPoint(2380, 50));
    EXPECT_EQ(MacroWindowPosition(QRect(100, 50, 680, 520), QSize(2000, 1200), screen), QPoint(0, 0));
    // No screen known: to the right.
    EXPECT_EQ(MacroWindowPosition(QRect(920, 50, 680, 520), macro, QRect()), QPoint(1600, 50));
}

TEST(TraceWindowFirstPosition, BelowTheMainWindowElseBeside)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize trace(680, 520);
    EXPECT_EQ(TraceWindowFirstPosition(QRect(650, 490, 610, 60), trace, screen), QPoint(650, 550));
    // Low on the screen: beside it, moved up; in the corner, above it, moved in.
    EXPECT_EQ(TraceWindowFirstPosition(QRect(100, 900, 610, 60), trace, screen), QPoint(710, 560));
    EXPECT_EQ(TraceWindowFirstPosition(QRect(1300, 900, 610, 60), trace, screen), QPoint(1240, 380));
}

}  // namespace
}  // namespace velmora
