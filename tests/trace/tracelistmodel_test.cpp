#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

#include "support/fakes.h"
#include "tracelistmodel.h"

namespace velmora {
namespace {

FrameRecord numbered(std::uint32_t seq)
{
    FrameRecord r = test::MakeFrame(seq * 10);
    r.seq = seq;
    return r;
}

std::uint32_t seqOfRow(const TraceListModel &m, int row)
{
    const QByteArray bytes = m.data(m.index(row), TraceListModel::RecordRole).toByteArray();
    if (bytes.size() != static_cast<int>(sizeof(FrameRecord)))
        return 0;
    return reinterpret_cast<const FrameRecord *>(bytes.constData())->seq;
}

class TraceListModelTest : public ::testing::Test {
protected:
    TraceListModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(TraceListModelTest, AppendAndReplaceOldestKeepIndexesExact)
{
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(model.appendRecord(numbered(i + 1)), static_cast<int>(i));
    EXPECT_EQ(model.count(), 5);
    EXPECT_EQ(model.replaceOldestRecord(numbered(6)), 4);
    EXPECT_EQ(model.count(), 5);
    FrameRecord r{};
    ASSERT_TRUE(model.getRecord(0, r));
    EXPECT_EQ(r.seq, 2u);  // the former item 1
    ASSERT_TRUE(model.getRecord(4, r));
    EXPECT_EQ(r.seq, 6u);
}

TEST_F(TraceListModelTest, GetRecordOutsideTheListLeavesTheBufferAlone)
{
    model.appendRecord(numbered(1));
    FrameRecord r = numbered(77);
    EXPECT_FALSE(model.getRecord(1, r));
    EXPECT_FALSE(model.getRecord(-1, r));
    EXPECT_EQ(r.seq, 77u);
}

TEST_F(TraceListModelTest, RowsAreAnnouncedOncePerBatchAndMatchTheRecords)
{
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    for (std::uint32_t i = 1; i <= 100; ++i)
        model.appendRecord(numbered(i));
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 0);  // not yet announced, not even after a pass ...
    ASSERT_TRUE(inserted.wait(10000));
    EXPECT_EQ(inserted.count(), 1);  // ... then in one insertion
    EXPECT_EQ(model.rowCount(), 100);

    // Over Write: until the next announcement each row shows the record it was announced
    // with, and a dropped record shows nothing.
    for (std::uint32_t i = 101; i <= 130; ++i)
        model.replaceOldestRecord(numbered(i));
    EXPECT_EQ(model.recordAtRow(29), nullptr);
    EXPECT_EQ(model.recordAtRow(30)->seq, 31u);
    EXPECT_EQ(model.recordAtRow(99)->seq, 100u);
    EXPECT_EQ(model.recordAtRow(100), nullptr);
    // More records dropped than were announced new ones.
    for (std::uint32_t i = 131; i <= 250; ++i)
        model.replaceOldestRecord(numbered(i));
    EXPECT_EQ(seqOfRow(model, 0), 0u);
    EXPECT_EQ(model.recordAtRow(99), nullptr);
    ASSERT_TRUE(removed.wait(10000));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.rowCount(), 100);
    for (int row = 0; row < 100; ++row) {
        ASSERT_EQ(seqOfRow(model, row), static_cast<std::uint32_t>(151 + row));
        ASSERT_EQ(model.recordAtRow(row)->seq, static_cast<std::uint32_t>(151 + row));
    }
    EXPECT_EQ(model.recordAtRow(100), nullptr);
}

TEST_F(TraceListModelTest, SelectionFollowsItsItemAndIsClearedWithIt)
{
    for (std::uint32_t i = 1; i <= 4; ++i)
        model.appendRecord(numbered(i));
    model.setSelection(2);
    model.replaceOldestRecord(numbered(5));
    EXPECT_EQ(model.selection(), 1);
    model.setSelection(0);
    model.replaceOldestRecord(numbered(6));
    EXPECT_EQ(model.selection(), -1);
    model.setSelection(9);
    EXPECT_EQ(model.selection(), -1);
    model.setSelection(3);
    QSignalSpy announced(&model, &TraceListModel::selectionAnnounced);
    ASSERT_TRUE(announced.wait(10000));
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.at(0).at(0).toInt(), 3);
}

TEST_F(TraceListModelTest, ClearFreesEverythingAtOnce)
{
    for (std::uint32_t i = 1; i <= 3000; ++i)
        model.appendRecord(numbered(i));
    model.setSelection(5);
    model.clearRecords();
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.selection(), -1);
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.appendRecord(numbered(1)), 0);
}

TEST_F(TraceListModelTest, UnsavedCountsTheFramesAppendedSinceTheLastSaveThatAreStillThere)
{
    for (std::uint32_t i = 1; i <= 5; ++i)
        model.appendRecord(numbered(i));
    EXPECT_EQ(model.unsavedCount(), 5);
    model.markSaved();
    EXPECT_EQ(model.unsavedCount(), 0);
    model.appendRecord(numbered(6));
    model.appendRecord(numbered(7));
    EXPECT_EQ(model.unsavedCount(), 2);
    // Over Write drops the saved ones first; then the list is all unsaved.
    for (std::uint32_t i = 8; i <= 13; ++i)
        model.replaceOldestRecord(numbered(i));
    EXPECT_EQ(model.count(), 7);
    EXPECT_EQ(model.unsavedCount(), 7);
    model.clearRecords();
    EXPECT_EQ(model.unsavedCount(), 0);

    // A trace read aside takes the list's place; what it brings in counts as new until marked.
    TraceRecords aside;
    aside.appendRecord(numbered(1));
    aside.appendRecord(numbered(2));
    model.replaceRecords(aside);
    EXPECT_EQ(model.count(), 2);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(aside.count(), 0);
    EXPECT_EQ(model.unsavedCount(), 2);
    model.markSaved();
    EXPECT_EQ(model.unsavedCount(), 0);
}

TEST(TraceRecords, CaptureOrderHoldsWhileTheOldestAreDroppedAndTheTraceGrows)
{
    TraceRecords records;
    std::uint32_t next = 1, oldest = 1;
    auto expectInOrder = [&](int count) {
        ASSERT_EQ(records.count(), count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(records.recordAt(i)->seq, oldest + static_cast<std::uint32_t>(i)) << i;
        EXPECT_EQ(records.recordAt(count), nullptr);
    };
    // Over Write at 1000 records for long enough that the oldest storage is freed and
    // reused, then grow well past it, then drop down to nothing and start again.
    for (int i = 0; i < 1000; ++i)
        records.appendRecord(numbered(next++));
    for (int i = 0; i < 2500; ++i, ++oldest)
        ASSERT_EQ(records.replaceOldestRecord(numbered(next++)), 999);
    expectInOrder(1000);
    for (int i = 0; i < 2000; ++i)
        records.appendRecord(numbered(next++));
    expectInOrder(3000);
    for (int i = 0; i < 2999; ++i, ++oldest)
        ASSERT_TRUE(records.removeOldest());
    expectInOrder(1);
    EXPECT_TRUE(records.removeOldest());
    EXPECT_FALSE(records.removeOldest());
    oldest = next;
    for (int i = 0; i < 1500; ++i)
        records.appendRecord(numbered(next++));
    expectInOrder(1500);
    records.clear();
    EXPECT_FALSE(records.removeOldest());
    EXPECT_EQ(records.replaceOldestRecord(numbered(1)), 0);
}

}  // namespace
}  // namespace velmora
