#include "tracelistmodel.h"

// Standard library
#include <algorithm>

// Qt
#include <QByteArray>

namespace velmora {

TraceListModel::TraceListModel(QObject *parent) : QAbstractListModel(parent)
{
    announceTimer_.setSingleShot(true);
    announceTimer_.setInterval(kAnnounceIntervalMs);
    connect(&announceTimer_, &QTimer::timeout, this, &TraceListModel::flush);
}

void TraceListModel::schedule()
{
    if (!announceTimer_.isActive())
        announceTimer_.start();
}

int TraceListModel::appendRecord(const FrameRecord &record)
{
    const int index = records_.appendRecord(record);
    if (index >= 0) {
        schedule();
        if (follower_)
            follower_->appendRecord(record);
    }
    return index;
}

int TraceListModel::replaceOldestRecord(const FrameRecord &record)
{
    const int before = records_.selection();
    if (records_.removeOldest())
        ++droppedSinceFlush_;
    if (records_.selection() != before)
        selectionChanged_ = true;
    schedule();
    const int index = records_.appendRecord(record);
    if (index >= 0 && follower_)
        follower_->appendRecord(record);
    return index;
}

int TraceListModel::unsavedCount() const
{
    const std::uint64_t first = records_.serialAt(0);
    const std::uint64_t count = static_cast<std::uint64_t>(records_.count());
    const std::uint64_t saved = savedEnd_ > first ? std::min(savedEnd_ - first, count) : 0;
    return static_cast<int>(count - saved);
}

void TraceListModel::setSelection(int index)
{
    const int before = records_.selection();
    records_.setSelection(index);
    if (records_.selection() != before) {
        selectionChanged_ = true;
        schedule();
    }
}

void TraceListModel::clearRecords()
{
    beginResetModel();
    records_.clear();
    announcedRows_ = 0;
    droppedSinceFlush_ = 0;
    endResetModel();
    selectionChanged_ = false;
    if (follower_)
        follower_->clearRecords();
    emit selectionAnnounced(-1);
}

void TraceListModel::replaceRecords(TraceRecords &records)
{
    beginResetModel();
    records_.takeAll(records);
    announcedRows_ = records_.count();
    droppedSinceFlush_ = 0;
    endResetModel();
    selectionChanged_ = false;
    emit selectionAnnounced(records_.selection());
}

void TraceListModel::flush()
{
    announceTimer_.stop();
    const int removed = std::min(droppedSinceFlush_, announcedRows_);
    if (removed > 0) {
        beginRemoveRows(QModelIndex(), 0, removed - 1);
        announcedRows_ -= removed;
        droppedSinceFlush_ = 0;
        endRemoveRows();
    }
    droppedSinceFlush_ = 0;
    const int added = records_.count() - announcedRows_;
    if (added > 0) {
        beginInsertRows(QModelIndex(), announcedRows_, announcedRows_ + added - 1);
        announcedRows_ += added;
        endInsertRows();
    }
    if (selectionChanged_ || added > 0 || removed > 0) {
        selectionChanged_ = false;
        emit selectionAnnounced(records_.selection());
    }
}

int TraceListModel::recordIndexOfRow(int row) const
{
    return row - droppedSinceFlush_;
}

const FrameRecord *TraceListModel::recordAtRow(int row) const
{
    if (row < 0 || row >= announcedRows_)
        return nullptr;
    return records_.recordAt(recordIndexOfRow(row));
}

int TraceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : announcedRows_;
}

QVariant TraceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= announcedRows_ || role != RecordRole)
        return {};
    const FrameRecord *record = records_.recordAt(recordIndexOfRow(index.row()));
    if (record == nullptr)
        return {};
    return QByteArray(reinterpret_cast<const char *>(record), sizeof(FrameRecord));
}

}  // namespace velmora
