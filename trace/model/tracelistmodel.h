// The trace list as an item model: the trace memory (TraceRecords) with the list's
// operations, announced to views in batches. Every operation acts on the records at once,
// so count, records and selection are exact after each call; the row insertions and
// removals are announced at most at the screen's rate (kAnnounceIntervalMs after the first
// change, or by flush()), one batch at a time, which keeps a fast capture from flooding the
// views with changes and repaints nobody can see.
#pragma once

#include <QAbstractListModel>
#include <QTimer>

#include "brondel.h"
#include "tracerecords.h"
#include "tracerecordsink.h"

namespace velmora {

class TraceListModel : public QAbstractListModel {
    Q_OBJECT

public:
    // The record's 552 bytes as a QByteArray.
    static constexpr int RecordRole = Qt::UserRole + 1;
    // How long a change waits for its announcement: a frame of a 30 Hz screen, two of a
    // 60 Hz one; more often would only repaint what nobody can read.
    static constexpr int kAnnounceIntervalMs = 33;

    explicit TraceListModel(QObject *parent = nullptr);

    // The list operations of the trace memory.
    int appendRecord(const FrameRecord &record);
    int replaceOldestRecord(const FrameRecord &record);
    bool getRecord(int index, FrameRecord &out) const { return records_.getRecord(index, out); }
    int count() const { return records_.count(); }
    int selection() const { return records_.selection(); }
    void setSelection(int index);
    // Resets the list: every record is freed; announced at once.
    void clearRecords();
    // Resets the list to the records of `records` (a trace read aside), which is left empty;
    // announced at once.
    void replaceRecords(TraceRecords &records);

    // Frames not saved since they were captured: the records appended since the list was
    // last marked saved (by a save of the whole list or a load) and still in it.
    int unsavedCount() const;
    void markSaved() { savedEnd_ = records_.serialAt(records_.count()); }

    // The current records for a view that paints them; index as for getRecord.
    const TraceRecords &records() const { return records_; }

    // Announces the changes made since the last announcement.
    void flush();

    // Told at once of every record stored and of every reset, in order (the statistics
    // follow the trace this way); none: nobody.
    void setFollower(TraceRecordSink *follower) { follower_ = follower; }

    // The rows as announced, for a view that paints them between announcements: the record
    // shown in announced `row` (null when it has been dropped since) and its serial
    // (TraceRecords::serialAt); the record index of a row.
    const FrameRecord *recordAtRow(int row) const;
    std::uint64_t serialOfRow(int row) const { return records_.serialAt(recordIndexOfRow(row)); }
    int recordIndexOfRow(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

signals:
    // The selection after the last announcement, for views (-1 none).
    void selectionAnnounced(int index);

private:
    void schedule();

    TraceRecords records_;
    std::uint64_t savedEnd_ = 0;  // the serial after the last record saved
    int announcedRows_ = 0;
    int droppedSinceFlush_ = 0;  // items removed from the front since the last announcement
    bool selectionChanged_ = false;
    QTimer announceTimer_;
    TraceRecordSink *follower_ = nullptr;
};

}  // namespace velmora
