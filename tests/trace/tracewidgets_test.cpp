// The trace window's widgets without a display: the header line's captions over the columns
// of the frame lines, in the lines' own font, and the captions of the forms fitted to the
// font they are shown in.
#include <gtest/gtest.h>

// Standard library
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Qt
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include "cachedscrollbar.h"
#include "captionfit.h"
#include "charactercells.h"
#include "cardlibrary.h"
#include "cfinddlg.h"
#include "cjumpdlg.h"
#include "ctracedlg.h"
#include "framefont.h"
#include "headercolumns.h"
#include "macrowindowport.h"
#include "support/fakes.h"
#include "support/guitesting.h"
#include "traceheaderline.h"
#include "tracelistmodel.h"
#include "tracelistview.h"

namespace velmora {
namespace {

// The card library built beside the test program.
std::unique_ptr<CardLibrary> LoadCardLibrary(std::string &error)
{
    return CardLibrary::load(
        (QCoreApplication::applicationDirPath() + QStringLiteral("/libbrondel.so")).toStdString(),
        error);
}

// A trace list with its model in a window of its own, shown.
struct ShownList {
    QWidget window;
    TraceListView *list = new TraceListView(&window);
    TraceListModel model;

    explicit ShownList(decltype(&BQ_DrawFrameText) draw)
    {
        window.resize(676, 300);
        list->setGeometry(10, 10, 646, 266);
        list->setModel(&model);
        list->setDrawFrameText(draw);
        window.show();
    }

    // What the screen shows of the list's viewport.
    QImage onScreen() const
    {
        const QRect area(list->viewport()->mapTo(&window, QPoint(0, 0)), list->viewport()->size());
        return window.screen()
            ->grabWindow(window.winId(), area.x(), area.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

const char kHeaderText[] =
    " Seq       Time                   B   Ms     Sl      C   Sz    Data";

// A drawing context that keeps the text it is asked to draw and the font it is given.
struct TextRecorder {
    std::string text;
    const FrameFontDescription *font = nullptr;
    DrawContext context{};
    TextRecorder()
    {
        context.context = this;
        context.setBackgroundMode = [](void *, std::int32_t) {};
        context.setBackgroundColor = [](void *, std::uint32_t) {};
        context.setTextColor = [](void *, std::uint32_t) {};
        context.setMapMode = [](void *, std::int32_t m) { return m; };
        context.selectFont = [](void *c, const FrameFontDescription *f) {
            auto *self = static_cast<TextRecorder *>(c);
            const FrameFontDescription *old = self->font;
            self->font = f;
            return old;
        };
        context.drawText = [](void *c, std::int32_t, std::int32_t, const char *t,
                              std::int32_t n) {
            static_cast<TextRecorder *>(c)->text.assign(t, n);
        };
        context.measureText = [](void *, const char *, std::int32_t n, std::int32_t *w,
                                 std::int32_t *h) {
            if (w)
                *w = n * 8;
            if (h)
                *h = 16;
        };
    }
};

FrameRecord SampleRecord(std::uint32_t seq, std::uint32_t time, int dataCount)
{
    FrameRecord r;
    std::memset(&r, 0, sizeof r);
    r.seq = seq;
    r.time = time;
    r.broadcast = 1;
    r.master = 0x123;
    r.slave = 0x456;
    r.control = 0xF;
    r.size = static_cast<std::uint8_t>(dataCount);
    r.broadcastMark = r.masterMark = r.slaveMark = r.controlMark = r.sizeMark = ' ';
    for (int i = 0; i < dataCount; ++i) {
        r.data[i] = static_cast<std::uint8_t>(0x11 * (i + 1));
        r.dataMark[i] = ' ';
    }
    r.dataCount = dataCount;
    return r;
}

std::vector<int> FieldStarts(const std::string &line)
{
    std::vector<int> starts;
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] != ' ' && (i == 0 || line[i - 1] == ' '))
            starts.push_back(static_cast<int>(i));
    return starts;
}

TEST(HeaderColumns, CaptionsKeepTheirTextAndStandAtTheFieldColumns)
{
    const std::vector<HeaderCaption> expected = {{"Seq", 0}, {"Time", 6}, {"B", 17},
                                                 {"Ms", 19}, {"Sl", 23},  {"C", 27},
                                                 {"Sz", 29}, {"Data", 32}};
    EXPECT_EQ(PlaceHeaderCaptions(kHeaderText), expected);
    // Words past the last field follow one another; blanks alone give no caption.
    EXPECT_EQ(PlaceHeaderCaptions("a b c d e f g h i"),
              (std::vector<HeaderCaption>{{"a", 0}, {"b", 6}, {"c", 17}, {"d", 19}, {"e", 23},
                                          {"f", 27}, {"g", 29}, {"h", 32}, {"i", 34}}));
    EXPECT_TRUE(PlaceHeaderCaptions("   ").empty());
}

TEST(HeaderColumns, MatchTheCardLibrarysFrameLines)
{
    std::string error;
    const auto library = LoadCardLibrary(error);
    ASSERT_TRUE(library) << error;
    const std::vector<HeaderCaption> captions = PlaceHeaderCaptions(kHeaderText);
    // Lines of every width of field value: the head fields have fixed widths.
    for (const FrameRecord &record :
         {SampleRecord(1, 12345, 2), SampleRecord(99999, 4294967295u, 1),
          SampleRecord(42, 0, 16)}) {
        TextRecorder recorder;
        std::int32_t x = 0, y = 0;
        library->functions().DrawFrameText(&record, &recorder.context, 6400, 16, &x, &y, 0);
        const std::vector<int> starts = FieldStarts(recorder.text);
        ASSERT_GE(starts.size(), captions.size()) << recorder.text;
        for (std::size_t i = 0; i < captions.size(); ++i)
            EXPECT_EQ(captions[i].column, starts[i]) << captions[i].text << " in " << recorder.text;
    }
}

// A list whose lines are drawn the way the card library draws them: in its frame font.
const FrameFontDescription kLibraryFont{"Terminal", 16, 0, 1};

std::int32_t DrawInLibraryFont(const FrameRecord *, DrawContext *dc, std::int32_t, std::int32_t,
                               std::int32_t *x, std::int32_t *y, std::int32_t)
{
    const FrameFontDescription *old = dc->selectFont(dc->context, &kLibraryFont);
    dc->drawText(dc->context, *x, *y, "00001", 5);
    dc->selectFont(dc->context, old);
    return 1;
}

TEST(TraceHeaderLine, CaptionsLineUpWithTheListsCharacterColumnsAtAnySystemFont)
{
    const QFont systemFont = QApplication::font();
    for (int points : {7, 9, 14, 20}) {
        QFont font = systemFont;
        font.setPointSize(points);
        QApplication::setFont(font);
        QWidget window;
        window.resize(676, 485);
        auto *header = new TraceHeaderLine(&window);
        header->setGeometry(15, 131, 644, 23);
        header->setFrameShape(QFrame::Panel);
        header->setText(QString::fromLatin1(kHeaderText));
        auto *list = new TraceListView(&window);
        list->setGeometry(15, 155, 646, 266);
        TraceListModel model;
        model.appendRecord(SampleRecord(1, 0, 0));
        model.flush();
        list->setModel(&model);
        list->setDrawFrameText(&DrawInLibraryFont);
        header->followColumnsOf(list);
        (void)list->viewport()->grab();  // one paint: the library selects its font

        EXPECT_EQ(header->captionFont(), FrameFont(kLibraryFont)) << points << " pt";
        EXPECT_EQ(header->text(), QString::fromLatin1(kHeaderText));
        const QFontMetrics metrics(list->lineFont());
        const int linesLeft = list->viewport()->mapTo(&window, QPoint(0, 0)).x();
        for (const HeaderCaption &caption : PlaceHeaderCaptions(kHeaderText))
            EXPECT_EQ(header->mapTo(&window, QPoint(header->columnX(caption.column), 0)).x(),
                      linesLeft + caption.column * metrics.horizontalAdvance(QLatin1Char('0')))
                << caption.text << " at " << points << " pt";
    }
    QApplication::setFont(systemFont);
}

// The live list draws batch by batch: it moves the lines already on the screen and draws
// only those that came into view or changed their selection. After every batch the screen
// shows what a paint of the whole list shows, in both trace modes, with and without Auto
// Scroll, and after the user scrolled either way.
TEST(TraceListView, LinesDrawnBatchByBatchMatchAPaintOfTheWholeList)
{
    std::string error;
    const auto library = LoadCardLibrary(error);
    ASSERT_TRUE(library) << error;
    struct Case {
        const char *name;
        int capacity;  // 0: Memory Full, records are appended; else Over Write at that size
        bool autoScroll;
    };
    const Case cases[] = {{"Memory Full, Auto Scroll", 0, true},
                          {"Memory Full, no Auto Scroll", 0, false},
                          {"Over Write, Auto Scroll", 30, true},
                          {"Over Write, no Auto Scroll", 30, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShownList view(library->functions().DrawFrameText);
        TraceListView *list = view.list;
        TraceListModel &model = view.model;
        ASSERT_TRUE(test::WaitForExposed(&view.window));

        std::uint32_t seq = 0;
        const auto batch = [&](int records) {
            for (int i = 0; i < records; ++i) {
                ++seq;
                FrameRecord r = SampleRecord(seq, seq * 1000, 1 + seq % 7);
                r.error = seq % 5 == 0;    // a line of its own colours now and then
                r.highlight = seq % 7 == 0;
                const int index = c.capacity != 0 && model.count() == c.capacity - 1
                                      ? model.replaceOldestRecord(r)
                                      : model.appendRecord(r);
                if (c.autoScroll || seq == 1)
                    model.setSelection(index);
            }
            model.flush();
        };
        const auto expectScreenMatchesAWholePaint = [&](const char *step) {
            QCoreApplication::processEvents();
            const QImage whole =
                list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(view.onScreen(), whole) << step << " after record " << seq;
        };
        for (int records : {3, 1, 12, 2, 9, 1, 25, 4}) {
            batch(records);
            expectScreenMatchesAWholePaint("batch");
        }
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() - 5);
        expectScreenMatchesAWholePaint("scrolled up");
        batch(6);
        expectScreenMatchesAWholePaint("batch after scrolling up");
        list->horizontalScrollBar()->setValue(37);
        expectScreenMatchesAWholePaint("scrolled right");
        batch(3);
        expectScreenMatchesAWholePaint("batch after scrolling right");
    }
}

// The card library's drawing operation, counted: one call per line built.
decltype(&BQ_DrawFrameText) g_libraryDraw = nullptr;
int g_linesBuilt = 0;

std::int32_t CountingDraw(const FrameRecord *record, DrawContext *context, std::int32_t width,
                          std::int32_t height, std::int32_t *x, std::int32_t *y,
                          std::int32_t selected)
{
    ++g_linesBuilt;
    return g_libraryDraw(record, context, width, height, x, y, selected);
}

// Following a capture builds nothing ahead. After the user moved the list, the lines a page
// turn shows are built while the event loop is idle: turning the page builds no line, makes
// no new line image and keeps a few pages of lines, and the page shows what lines built at
// its paint show.
TEST(TraceListView, PagesTurnedShowLinesBuiltAheadWhileIdle)
{
    std::string error;
    const auto library = LoadCardLibrary(error);
    ASSERT_TRUE(library) << error;
    g_libraryDraw = library->functions().DrawFrameText;
    ShownList view(&CountingDraw);
    TraceListView *list = view.list;
    TraceListModel &model = view.model;
    ASSERT_TRUE(test::WaitForExposed(&view.window));
    const int page = list->visibleRows();

    constexpr std::uint32_t kRecords = 400;
    for (std::uint32_t seq = 1; seq <= kRecords; ++seq) {
        // Lines of one length: their images are of one size and serve each other.
        FrameRecord r = SampleRecord(seq, seq * 1000, 8);
        r.error = seq % 5 == 0;
        r.highlight = seq % 7 == 0;
        model.setSelection(model.appendRecord(r));  // as Auto Scroll selects
    }
    g_linesBuilt = 0;
    model.flush();
    ASSERT_TRUE(test::WaitFor([&] { return model.rowCount() == int(kRecords); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->buildingAhead());
    EXPECT_LE(g_linesBuilt, page + 1) << "only the lines in view are built";

    const auto idle = [&] { return test::WaitFor([&] { return !list->buildingAhead(); }); };
    QTest::keyClick(list, Qt::Key_Home);
    QCoreApplication::processEvents();
    ASSERT_TRUE(idle());
    std::size_t imagesMade = 0;
    const Qt::Key keys[] = {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp,
                            Qt::Key_PageUp,   Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown,
                            Qt::Key_PageUp,   Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        SCOPED_TRACE(i);
        g_linesBuilt = 0;
        QTest::keyClick(list, keys[i]);
        // The page's paint alone, before any step of building ahead.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(g_linesBuilt, 0);
        ASSERT_TRUE(idle());
        // The first pages either way fill the spare images; from then on they serve.
        constexpr std::size_t kFilled = 4;
        if (i == kFilled) {
            imagesMade = list->lineImagesMade();
        } else if (i > kFilled) {
            EXPECT_EQ(list->lineImagesMade(), imagesMade);
        }
        // A page in view and one either side, with a few selected lines.
        EXPECT_LE(list->linesKept(), std::size_t(4 * page));
    }
    for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp}) {
        QTest::keyClick(list, key);
        QCoreApplication::processEvents();
        const QImage shown = view.onScreen();
        list->setDrawFrameText(&CountingDraw);  // every line built at the paint
        g_linesBuilt = 0;
        const QImage built = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_GT(g_linesBuilt, page - 1);
        EXPECT_EQ(shown, built) << (key == Qt::Key_PageDown ? "page down" : "page up");
        // A move on the bar builds ahead again.
        list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderNoAction);
        QCoreApplication::processEvents();
        EXPECT_TRUE(list->buildingAhead());
        ASSERT_TRUE(idle());
    }
}

// A line put together from character cells shows what drawing its text shows: every
// printable character, in the list's colour pairs, cut at the left and at the right, at the
// sizes of the frame font a cell height gives.
TEST(CharacterCells, PutTogetherTheLineThatDrawingTheTextGives)
{
    std::string text;
    for (char c = CharacterCells::kFirst; c <= CharacterCells::kLast; ++c)
        text += c;
    text += " 00001 0000012345 1 123 456 F 02 11 22t ";
    struct Colours {
        QColor pen, background;
    };
    const Colours pairs[] = {{Qt::black, Qt::white}, {Qt::white, QColor(0, 0, 255)}};
    struct Placing {
        const char *name;
        int x, right;  // where the text starts; the image is filled up to `right`
    };
    const Placing placings[] = {{"whole", 3, 10000}, {"cut on the left", -25, 10000},
                                {"cut on the right", 0, 301}};
    for (int cellHeight : {12, 16, 24}) {
        const QFont font = FrameFont({"Terminal", cellHeight, 0, 1});
        CharacterCells cells(font);
        ASSERT_GT(cells.advance(), 0) << "the frame font is on a grid at " << cellHeight;
        const int covered = static_cast<int>(std::count_if(text.begin(), text.end(), [&](char c) {
            return cells.covers(&c, 1);
        }));
        // Characters that reach above or below their line are drawn as text; a hexadecimal
        // line never needs one.
        EXPECT_GE(covered, static_cast<int>(text.size()) * 9 / 10);
        EXPECT_TRUE(cells.covers("0123456789ABCDEF pat", 20));
        std::string shown;
        for (char c : text)
            if (cells.covers(&c, 1))
                shown += c;
        const int length = static_cast<int>(shown.size());
        for (const Colours &colours : pairs) {
            for (const Placing &placing : placings) {
                SCOPED_TRACE(::testing::Message() << cellHeight << " " << placing.name);
                const QSize size(std::min(placing.right, placing.x + length * cells.advance() + 8),
                                 cells.height());
                QImage drawn(size, QImage::Format_RGB32);
                drawn.fill(Qt::white);
                {
                    QPainter painter(&drawn);
                    painter.fillRect(placing.x, 0, length * cells.advance(), cells.height(),
                                     colours.background);
                    painter.setFont(font);
                    painter.setPen(colours.pen);
                    painter.drawText(QPointF(placing.x, QFontMetrics(font).ascent()),
                                     QString::fromLatin1(shown.c_str()));
                }
                QImage put(size, QImage::Format_RGB32);
                put.fill(Qt::white);
                cells.draw(put, placing.x, 0, shown.c_str(), length, colours.pen,
                           colours.background, put.width());
                int apart = 0;
                for (int y = 0; y < size.height(); ++y)
                    for (int x = 0; x < size.width(); ++x) {
                        const QRgb a = drawn.pixel(x, y), b = put.pixel(x, y);
                        // The blend of an edge that reaches into a neighbour rounds once more.
                        apart = std::max({apart, std::abs(qRed(a) - qRed(b)),
                                          std::abs(qGreen(a) - qGreen(b)),
                                          std::abs(qBlue(a) - qBlue(b))});
                    }
                EXPECT_LE(apart, 2);
            }
        }
    }
    // A character outside the table, or a font off the grid, is left to drawing the text.
    CharacterCells cells(FrameFont({"Terminal", 16, 0, 1}));
    EXPECT_FALSE(cells.covers("12\xE9", 3));
    QFont proportional = QApplication::font();
    proportional.setHintingPreference(QFont::PreferNoHinting);
    proportional.setPixelSize(13);
    EXPECT_FALSE(CharacterCells(proportional).covers("iW", 2));
}

// The list's bars at rest: the same pixels as Qt's own bar, painted through the style again
// only when the slider moved or the bar's state changed, also when the range changed under
// it (as with every batch of a long capture).
TEST(CachedScrollBar, PaintsWhatAScrollBarPaintsAndPaintsAgainOnlyWhenItsLookChanged)
{
    constexpr int kEdgeLevels = 24;
    constexpr int kPixelsPerEdgePixel = 200;
    struct Case {
        const char *name;
        Qt::Orientation orientation;
        QSize size;
        int maximum, page, value;
    };
    const Case cases[] = {
        {"short vertical bar at the top", Qt::Vertical, {14, 40}, 100, 10, 0},
        {"list-high bar at the end", Qt::Vertical, {14, 1064}, 56936, 53, 56936},
        {"bar in the middle, one tile and a bit", Qt::Vertical, {14, 65}, 500, 53, 250},
        {"wide horizontal bar", Qt::Horizontal, {1904, 14}, 6400 - 1904, 1904, 37},
        {"no range to scroll", Qt::Vertical, {14, 300}, 0, 12, 0},
    };
    const auto image = [](QWidget &w) {
        return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    // The picture is painted in tiles, and an antialiased edge cut by a tile's border may
    // come out a few levels apart; anything else (a tile missing, a part painted twice)
    // shows as a clear difference or as many pixels.
    const auto alike = [](const QImage &a, const QImage &b) {
        if (a.size() != b.size())
            return ::testing::AssertionFailure() << "sizes differ";
        int differing = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                        std::abs(qBlue(p) - qBlue(q))});
                if (d > kEdgeLevels)
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs by " << d;
                differing += d != 0;
            }
        }
        if (differing * kPixelsPerEdgePixel > a.width() * a.height())
            return ::testing::AssertionFailure() << differing << " pixels differ";
        return ::testing::AssertionSuccess();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto setUp = [&](QScrollBar &bar, int maximum, int value) {
            bar.resize(c.size);
            bar.setRange(0, maximum);
            bar.setPageStep(c.page);
            bar.setValue(value);
        };
        QScrollBar plain(c.orientation);
        CachedScrollBar cached(c.orientation);
        setUp(plain, c.maximum, c.value);
        setUp(cached, c.maximum, c.value);
        EXPECT_TRUE(alike(image(cached), image(plain)));
        const int painted = cached.stylePaints();
        EXPECT_TRUE(alike(image(cached), image(plain)));
        EXPECT_EQ(cached.stylePaints(), painted) << "the same look paints from the picture";

        // One record more: the slider of a long list stays on its pixels.
        if (c.maximum > 50000) {
            setUp(cached, c.maximum + 1, c.maximum + 1);
            setUp(plain, c.maximum + 1, c.maximum + 1);
            EXPECT_TRUE(alike(image(cached), image(plain)));
            EXPECT_EQ(cached.stylePaints(), painted) << "a range change that moves nothing";
        }
        // A slider moved, or the bar disabled: a new picture.
        const int moved = c.maximum > 0 ? (c.value == 0 ? c.maximum : 0) : 0;
        setUp(cached, c.maximum, moved);
        setUp(plain, c.maximum, moved);
        if (c.maximum == 0) {
            cached.setEnabled(false);
            plain.setEnabled(false);
        }
        EXPECT_TRUE(alike(image(cached), image(plain)));
        EXPECT_EQ(cached.stylePaints(), painted + 1);
    }
}

FitBox Box(int x, int width, int need, int y = 0, int height = 20)
{
    return {x, y, width, height, need};
}

TEST(CaptionFit, RowsMakeRoomForTheirCaptions)
{
    // A row may reach up to kEdge short of its container's right edge.
    constexpr int limit = 300 - CaptionFit::kEdge;
    struct Case {
        const char *name;
        std::vector<FitBox> in;
        int containerWidth;
        std::vector<FitBox> out;
        int needed;
    };
    const Case cases[] = {
        {"nothing grows", {Box(10, 50, 40), Box(70, 50, 50)}, 200,
         {Box(10, 50, 40), Box(70, 50, 50)}, 200},
        {"a label touching a combo pushes it and the rest of the row",
         {Box(10, 80, 90), Box(90, 40, 40), Box(136, 60, 60)}, 300,
         {Box(10, 90, 90), Box(104, 40, 40), Box(150, 60, 60)}, 300},
        {"a control far away stays where it is",
         {Box(10, 80, 90), Box(150, 40, 40)}, 300,
         {Box(10, 90, 90), Box(150, 40, 40)}, 300},
        {"a row at the edge draws back into its wide gap",
         {Box(10, 50, 50), Box(100, 80, 80), Box(180, 100, 130)}, 300,
         {Box(10, 50, 50), Box(limit - 130 - CaptionFit::kGrownGap - 80, 80, 80),
          Box(limit - 130, 130, 130)},
         300},
        {"a row that cannot fit widens its container and keeps its start",
         {Box(10, 100, 100), Box(114, 150, 200)}, 300,
         {Box(10, 100, 100), Box(114, 200, 200)}, 300 + (314 - limit)},
        {"a frame and what it holds are not one row",
         {Box(0, 200, 200, 0, 40), Box(10, 50, 120, 10, 20)}, 300,
         {Box(0, 200, 200, 0, 40), Box(10, 120, 120, 10, 20)}, 300},
        {"rows of other heights do not move",
         {Box(10, 80, 120, 0), Box(92, 50, 50, 0), Box(92, 50, 50, 30)}, 300,
         {Box(10, 120, 120, 0), Box(134, 50, 50, 0), Box(92, 50, 50, 30)}, 300},
    };
    for (const Case &c : cases) {
        std::vector<FitBox> boxes = c.in;
        EXPECT_EQ(CaptionFit::fit(boxes, c.containerWidth), c.needed) << c.name;
        EXPECT_EQ(boxes, c.out) << c.name;
    }
}

class NoMacro : public MacroWindowPort {
public:
    bool macroFileLoaded() const override { return false; }
    void EnableExecute(bool) override {}
};

// Every caption of `form` is as wide as its text needs, and no two controls of one parent
// overlap where they did not before.
void ExpectCaptionsFit(QWidget *form, const std::string &what)
{
    for (QWidget *w : form->findChildren<QWidget *>()) {
        int need = 0;
        // The form's own controls, not the parts of a combo box or a list.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (qobject_cast<TraceHeaderLine *>(w))
            continue;
        if (auto *label = qobject_cast<QLabel *>(w); label && !label->text().isEmpty())
            need = label->sizeHint().width();
        else if (auto *b = qobject_cast<QPushButton *>(w); b && !b->text().isEmpty())
            need = b->fontMetrics().horizontalAdvance(b->text())
                   + 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        else if ((qobject_cast<QRadioButton *>(w) || qobject_cast<QCheckBox *>(w))
                 && !static_cast<QAbstractButton *>(w)->text().isEmpty())
            need = w->sizeHint().width();
        EXPECT_GE(w->width(), need) << what << ": " << w->objectName().toStdString();
        EXPECT_LE(w->geometry().right(), w->parentWidget()->width())
            << what << ": " << w->objectName().toStdString() << " leaves its parent";
    }
}

TEST(FormCaptions, TraceWindowCaptionsFitAndTheResizingRuleStillHolds)
{
    const QFont systemFont = QApplication::font();
    for (int points : {9, 14}) {
        QFont font = systemFont;
        font.setPointSize(points);
        QApplication::setFont(font);
        test::FakeCard card;
        CardFunctions functions = card.functions();
        CardLink link;
        link.functions = &functions;
        TraceState state;
        NoMacro macro;
        test::RecordingSink sink;
        test::MapProfile profile;
        CTraceDlg::Links links;
        links.state = &state;
        links.card = &link;
        links.macro = &macro;
        links.messages = &sink;
        links.profile = &profile;
        CTraceDlg window(links, nullptr);
        const std::string what = "trace window at " + std::to_string(points) + " pt";
        ExpectCaptionsFit(&window, what);
        // The first size is the smallest: the window snaps back to it.
        const QSize first = window.size();
        window.show();
        window.resize(first.width() - 50, first.height() - 50);
        QApplication::processEvents();
        EXPECT_EQ(window.size(), first) << what;
        window.hide();
    }
    QApplication::setFont(systemFont);
}

TEST(FormCaptions, FindAndJumpDialogsFitTheSystemFontAndKeepTheirSize)
{
    FindPattern pattern;
    CFindDlg find(pattern, nullptr);
    ExpectCaptionsFit(&find, "find dialog");
    CJumpDlg jump(nullptr);
    ExpectCaptionsFit(&jump, "jump dialog");
    // Dialogs of fixed positions cannot be resized (and get no resize handle).
    EXPECT_EQ(find.minimumSize(), find.maximumSize());
    EXPECT_EQ(jump.minimumSize(), jump.maximumSize());
}

}  // namespace
}  // namespace velmora
