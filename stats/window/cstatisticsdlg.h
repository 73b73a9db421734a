// The Statistics window: the totals of the trace, a table of master → slave pairs sortable by
// any column, and frames/s and bus load over time for the pairs stacked or for those chosen
// in the table. It shows the trace window's statistics, live while a capture runs and for a
// loaded trace alike; it looks at them only while it is shown.
#pragma once

// Standard library
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Qt
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

// Statistics
#include "busstatistics.h"
#include "nametable.h"
#include "statisticsplot.h"

class QChart;
class QLineSeries;
class QSortFilterProxyModel;

namespace Ui {
class CStatisticsDlg;
}

namespace velmora {

class StatisticsTableModel;

class CStatisticsDlg : public QDialog {
    Q_OBJECT

public:
    // The table and the summary are brought up to date once a second, the figures of a second
    // being what a user reads; the plots of a running capture every other second (drawing
    // them is the window's main cost; their bins are a second wide or more).
    static constexpr int kRefreshIntervalMs = 1000;
    static constexpr int kLivePlotIntervalMs = 2000;

    // `live` tells whether a capture is running (its last bin is still filling).
    CStatisticsDlg(const BusStatistics &statistics, const NameTable *names,
                   std::function<bool()> live, QWidget *parent);
    ~CStatisticsDlg() override;

    // Brings everything up to date now.
    void refresh();

    StatisticsTableModel &tableModel() { return *model_; }
    // Whether it looks at the statistics on its own (only while shown).
    bool refreshing() const { return timer_.isActive(); }
    QChart *rateChart() const;
    QChart *loadChart() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();
    void refreshPlots();
    PlotRequest plotRequest() const;
    // What a chart shows, so that new points of the same lines only move its series.
    struct ChartSeries {
        std::vector<std::string> labels;
        bool stacked = false;
        std::vector<QLineSeries *> lines;  // owned by the chart
    };
    void plot(QChart *chart, ChartSeries &shown, const std::vector<PlotLine> &lines, bool rate,
              bool stacked);

    std::unique_ptr<Ui::CStatisticsDlg> ui_;
    const BusStatistics &statistics_;
    const NameTable *names_;
    std::function<bool()> live_;
    std::unique_ptr<StatisticsTableModel> model_;
    QSortFilterProxyModel *proxy_ = nullptr;
    QTimer timer_;
    QElapsedTimer sincePlot_;
    // What the plots show: the statistics' version, or while live their bins.
    std::uint64_t plottedVersion_ = ~std::uint64_t(0);
    bool plottedLive_ = false;
    bool plotWanted_ = true;  // the choice of pairs changed since the last plot
    ChartSeries rateSeries_;
    ChartSeries loadSeries_;
};

}  // namespace velmora
