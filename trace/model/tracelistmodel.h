// The trace list as an item model: the trace memory (TraceRecords) with the list's
// operations, announced to views in batches. Every operation acts on the records at once,
// so count, records and selection are exact after each call; the row insertions and
// removals are announced once per pass of the event loop (or by flush()), which keeps a fast
// capture from flooding the views.
#pragma once

#include <QAbstractListModel>

#include "brondel.h"
#include "tracerecords.h"

namespace velmora {

class TraceListModel : public QAbstractListModel {
    Q_OBJECT

public:
    // The record's 552 bytes as a QByteArray.
    static constexpr int RecordRole = Qt::UserRole + 1;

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

    // The current records for a view that paints them; index as for getRecord.
    const TraceRecords &records() const { return records_; }

    // Announces the changes made since the last announcement.
    void flush();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

signals:
    // The selection after the last announcement, for views (-1 none).
    void selectionAnnounced(int index);

private:
    void schedule();
    // Record index of an announced row, -1 when its record has already been dropped.
    int recordIndexOfRow(int row) const;

    TraceRecords records_;
    int announcedRows_ = 0;
    int droppedSinceFlush_ = 0;  // items removed from the front since the last announcement
    bool selectionChanged_ = false;
    bool scheduled_ = false;
};

}  // namespace velmora
