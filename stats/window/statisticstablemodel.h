// The statistics' pairs as a table for a view: one row per master → slave pair in the order
// the pairs first came, the columns of kStatisticsColumns; sortable through kSortRole.
// refresh() brings the rows up to date with the statistics (new pairs as inserted rows,
// changed figures as changed data, a reset as a reset).
#pragma once

// Qt
#include <QAbstractTableModel>

// Statistics
#include "busstatistics.h"
#include "nametable.h"

namespace velmora {

class StatisticsTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The value a column sorts by (a double).
    static constexpr int kSortRole = Qt::UserRole + 1;

    StatisticsTableModel(const BusStatistics &statistics, const NameTable *names,
                         QObject *parent = nullptr);

    void refresh();
    // The index into BusStatistics::pairs() of a row.
    std::size_t pairOfRow(int row) const { return std::size_t(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    const BusStatistics &statistics_;
    const NameTable *names_;
    int rows_ = 0;
    std::uint64_t version_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace velmora
