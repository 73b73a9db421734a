#include "statisticstablemodel.h"

// Statistics
#include "statisticstable.h"

namespace velmora {

StatisticsTableModel::StatisticsTableModel(const BusStatistics &statistics,
                                           const NameTable *names, QObject *parent)
    : QAbstractTableModel(parent), statistics_(statistics), names_(names),
      rows_(int(statistics.pairs().size())), version_(statistics.version()),
      generation_(statistics.generation())
{
}

void StatisticsTableModel::refresh()
{
    if (statistics_.version() == version_ && rows_ == int(statistics_.pairs().size()))
        return;
    version_ = statistics_.version();
    const int pairs = int(statistics_.pairs().size());
    // The statistics started afresh (Monitor Start, a load).
    if (statistics_.generation() != generation_ || pairs < rows_) {
        beginResetModel();
        rows_ = pairs;
        generation_ = statistics_.generation();
        endResetModel();
        return;
    }
    if (rows_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, int(kStatisticsColumnCount) - 1));
    if (pairs > rows_) {
        beginInsertRows(QModelIndex(), rows_, pairs - 1);
        rows_ = pairs;
        endInsertRows();
    }
}

int StatisticsTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int StatisticsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(kStatisticsColumnCount);
}

QVariant StatisticsTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_ || index.row() >= int(statistics_.pairs().size()) ||
        index.column() >= int(kStatisticsColumnCount))
        return {};
    const PairStatistics &pair = statistics_.pairs()[std::size_t(index.row())];
    const StatisticsColumn column = kStatisticsColumns[std::size_t(index.column())].column;
    const StatisticsContext context{names_, statistics_.lastUs() - statistics_.firstUs()};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(StatisticsCell(pair, column, context, true));
    case kSortRole:
        return StatisticsSortValue(pair, column, context);
    case Qt::TextAlignmentRole:
        return column == StatisticsColumn::Master || column == StatisticsColumn::Slave
                   ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant StatisticsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= int(kStatisticsColumnCount))
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromLatin1(kStatisticsColumns[std::size_t(section)].title);
}

}  // namespace velmora
