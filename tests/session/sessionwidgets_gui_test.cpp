// The shared Qt seams on the offscreen platform: the message boxes (caption room, centred on
// their owner, the Yes/No answers) and the keeping of a window's place across hide and show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "qtmessagesink.h"
#include "support/guitesting.h"
#include "windowonscreen.h"
#include "windowplacementkeeper.h"

namespace velmora {
namespace {

using test::WaitFor;
using test::WhenModalOpens;

// A main bar at the top left and a second window to the right and below, as a user arranges
// the main and trace windows.
class MessageBoxes : public ::testing::Test {
protected:
    MessageBoxes()
    {
        // Inside the offscreen screen of 800 x 600.
        mainWindow.setGeometry(10, 150, 300, 40);
        traceWindow.setGeometry(380, 200, 400, 350);
        mainWindow.show();
        traceWindow.show();
        EXPECT_TRUE(test::WaitForExposed(&traceWindow));
        sink.setOwners(&mainWindow, &traceWindow);
    }

    struct Seen {
        QString caption;
        QString text;
        QRect frame;
        QPoint centre;
        int width = 0;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };
    // Notes what the open box looks like, then presses `button` (Esc when NoButton).
    QTimer *watch(Seen &seen, QMessageBox::StandardButton button)
    {
        return WhenModalOpens<QMessageBox>([&seen, button](QMessageBox *box) {
            seen.caption = box->windowTitle();
            seen.text = box->text();
            seen.frame = box->frameGeometry();
            seen.centre = box->geometry().center();
            seen.width = box->width();
            if (QAbstractButton *d = box->defaultButton())
                seen.defaultButton = box->standardButton(d);
            if (button == QMessageBox::NoButton)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(button)->click();
        });
    }

    QWidget mainWindow;
    QWidget traceWindow;
    QtMessageSink sink;
};

TEST_F(MessageBoxes, AnOwnedBoxOpensCentredOnItsOwnerWithRoomForItsCaption)
{
    for (MessageOwner owner : {MessageOwner::TraceWindow, MessageOwner::MainWindow}) {
        QWidget &ownerWindow = owner == MessageOwner::TraceWindow ? traceWindow : mainWindow;
        SCOPED_TRACE(owner == MessageOwner::TraceWindow ? "trace window" : "main window");
        Seen seen;
        watch(seen, QMessageBox::Ok);
        sink.showMessage(owner, "No Frame!!");
        EXPECT_EQ(seen.caption, "Velmora");
        EXPECT_EQ(seen.text, "No Frame!!");
        EXPECT_GE(seen.width, MessageBoxMinimumWidth("Velmora"));
        const QPoint ownerCentre = ownerWindow.frameGeometry().center();
        EXPECT_LE((seen.centre - ownerCentre).manhattanLength(), 4)
            << "box centre " << seen.centre.x() << "," << seen.centre.y() << ", owner centre "
            << ownerCentre.x() << "," << ownerCentre.y();
    }

    // The system boxes have no owner and the default error caption.
    Seen seen;
    watch(seen, QMessageBox::Ok);
    sink.showMessage(MessageOwner::System, "Korvex Initialize Error!!");
    EXPECT_EQ(seen.caption, "Error");
    EXPECT_GE(seen.width, MessageBoxMinimumWidth("Error"));

    // A long text widens the box beyond the caption's room, and stays whole on the screen.
    const std::string longText =
        "Some frames do not fit the old format and will not load back as they were!!";
    watch(seen, QMessageBox::Ok);
    sink.showMessage(MessageOwner::MainWindow, longText);
    EXPECT_EQ(seen.text.toStdString(), longText);
    EXPECT_TRUE(mainWindow.screen()->availableGeometry().contains(seen.frame));
}

TEST_F(MessageBoxes, AQuestionAnswersYesOnlyForYes)
{
    const struct {
        QMessageBox::StandardButton pressed;
        MessageSink::Answer answer;
    } cases[] = {
        {QMessageBox::Yes, MessageSink::Answer::Yes},
        {QMessageBox::No, MessageSink::Answer::No},
        {QMessageBox::NoButton, MessageSink::Answer::No},  // Esc
    };
    for (const auto &c : cases) {
        Seen seen;
        watch(seen, c.pressed);
        EXPECT_EQ(sink.askYesNo(MessageOwner::TraceWindow, "run1.ie2 already exists. Replace it?"),
                  c.answer);
        EXPECT_EQ(seen.caption, "Velmora");
        EXPECT_EQ(seen.defaultButton, QMessageBox::No) << "Enter keeps the earlier file";
        EXPECT_LE((seen.centre - traceWindow.frameGeometry().center()).manhattanLength(), 4);
    }
}

// Moves and resizes `window` as a user does through the window manager: the window system
// reports the new geometry, the program itself never calls move().
void MoveAsTheUserDoes(QWidget &window, const QRect &geometry)
{
    window.windowHandle()->setGeometry(geometry);
}

TEST(WindowPlacement, AWindowShownAgainStaysWhereTheUserLeftIt)
{
    QWidget owner;
    owner.setGeometry(350, 300, 400, 60);
    owner.show();
    for (bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept" : "not kept");
        QDialog window(&owner, Qt::Window);
        window.resize(300, 200);
        WindowPlacementKeeper *keeper = kept ? new WindowPlacementKeeper(&window) : nullptr;
        window.show();
        ASSERT_TRUE(test::WaitForExposed(&window));
        // The first show centres the window on its owner (give or take its frame).
        const auto nearOwnerCentre = [&] {
            return (window.geometry().center() - owner.geometry().center()).manhattanLength()
                <= 20;
        };
        EXPECT_TRUE(nearOwnerCentre());

        const QRect userGeometry(5, 40, 420, 260);
        MoveAsTheUserDoes(window, userGeometry);
        ASSERT_TRUE(WaitFor([&] { return window.geometry() == userGeometry; }));
        window.hide();
        window.show();
        ASSERT_TRUE(test::WaitForExposed(&window));
        QCoreApplication::processEvents();
        if (kept) {
            EXPECT_TRUE(keeper->hasPlacement());
            EXPECT_EQ(window.geometry(), userGeometry);
            // Again, after a second round.
            window.hide();
            window.show();
            QCoreApplication::processEvents();
            EXPECT_EQ(window.geometry(), userGeometry);
        } else {
            // Without the keeper Qt centres it again (what the keeper is there for).
            EXPECT_TRUE(nearOwnerCentre());
            EXPECT_EQ(window.size(), userGeometry.size());
        }
    }
}

TEST(WindowOnScreen, APlaceIsMovedOnlyAsFarAsTheFrameNeedsToFit)
{
    const QRect area(0, 0, 800, 600);
    struct Case {
        QPoint wanted;
        QSize frame;
        QPoint fitted;
    };
    const Case cases[] = {
        {{100, 50}, {300, 200}, {100, 50}},     // fits: kept
        {{500, 400}, {300, 200}, {500, 400}},   // touches the right and bottom edges: kept
        {{700, 100}, {300, 200}, {500, 100}},   // over the right edge
        {{100, 550}, {300, 200}, {100, 400}},   // over the bottom edge
        {{-40, -10}, {300, 200}, {0, 0}},       // over the left and top edges
        {{900, 700}, {300, 200}, {500, 400}},   // beyond the screen
        {{300, 200}, {1000, 700}, {0, 0}},      // larger than the area: its top left shows
    };
    for (const Case &c : cases)
        EXPECT_EQ(FitIntoArea(c.wanted, c.frame, area), c.fitted)
            << c.wanted.x() << "," << c.wanted.y();
    EXPECT_EQ(FitIntoArea({700, 100}, {300, 200}, QRect(800, 0, 800, 600)), QPoint(800, 100))
        << "a second screen to the right";
}

TEST(WindowOnScreen, AWindowPlacedByItsScreensAvailableArea)
{
    QDialog owner;
    owner.setGeometry(100, 100, 200, 100);
    owner.show();
    ASSERT_TRUE(test::WaitForExposed(&owner));
    QDialog window(&owner, Qt::Window);
    window.resize(300, 200);
    const QRect area = window.screen()->availableGeometry();
    const QPoint fits = area.topLeft() + QPoint(20, 30);
    EXPECT_EQ(KeepOnScreen(&window, fits), fits);
    const QPoint fitted = KeepOnScreen(&window, area.bottomRight());
    window.move(fitted);
    window.show();
    ASSERT_TRUE(test::WaitForExposed(&window));
    EXPECT_TRUE(area.contains(window.frameGeometry()))
        << "the whole frame can be reached, its frame reckoned before the first show";
    EXPECT_EQ(window.frameGeometry().bottomRight(), area.bottomRight());
}

// An owner without a frame stands in for a window framed unlike it (a window manager puts a
// resize handle on a window that can be resized, not on a fixed one): the window's own frame
// is larger than the one reckoned before its first show, and once framed it is fitted again.
TEST(WindowOnScreen, AWindowFramedUnlikeItsOwnerEndsWholeOnTheScreen)
{
    QDialog owner(nullptr, Qt::FramelessWindowHint);
    owner.setGeometry(100, 100, 200, 100);
    owner.show();
    ASSERT_TRUE(test::WaitForExposed(&owner));
    ASSERT_EQ(owner.frameGeometry(), owner.geometry());
    const QRect area = owner.screen()->availableGeometry();
    struct Case {
        QPoint wanted;
        bool fits;
    } cases[] = {
        {area.bottomRight(), false},
        {area.topLeft() + QPoint(20, 30), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fits ? "fits" : "at the corner");
        QDialog window(&owner, Qt::Window);
        window.resize(300, 200);
        MoveOnScreen(&window, c.wanted);
        window.show();
        ASSERT_TRUE(test::WaitForExposed(&window));
        ASSERT_GT(window.frameGeometry().height(), window.height()) << "framed";
        EXPECT_TRUE(WaitFor([&] { return area.contains(window.frameGeometry()); }))
            << "the frame reaches " << window.frameGeometry().bottom() << " below "
            << area.bottom();
        if (c.fits)
            EXPECT_EQ(window.pos(), c.wanted) << "a place that fits is kept";
        else
            EXPECT_EQ(window.frameGeometry().bottomRight(), area.bottomRight())
                << "moved in only as far as its frame needs";
    }
}

}  // namespace
}  // namespace velmora
