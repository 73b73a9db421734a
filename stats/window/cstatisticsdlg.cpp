#include "cstatisticsdlg.h"

// Standard library
#include <algorithm>
#include <cmath>
#include <iterator>

// Qt
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineSeries>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QValueAxis>

// Statistics
#include "statisticstable.h"

#include "dialogfont.h"
#include "statisticstablemodel.h"
#include "ui_cstatisticsdlg.h"

namespace velmora {

namespace {

// The axes never shrink below these, so an idle bus still shows a sensible scale.
constexpr double kMinRateAxis = 10.0;
constexpr double kMinLoadAxis = 10.0;
constexpr double kMaxLoadAxis = 100.0;
constexpr double kAxisHeadroom = 1.1;
// The time axis ends at a whole number of one of these steps (seconds), at most this many.
constexpr double kAxisSteps[] = {1, 2, 5, 10, 30, 60, 120, 300, 600, 1800, 3600, 7200, 18000, 36000, 86400};
constexpr double kTicksPerAxis = 10;

// One colour per line, so that no two lines of a plot look alike (the charts' own theme
// repeats after five).
const QColor kLineColors[] = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e), QColor(0x2c, 0xa0, 0x2c),
    QColor(0xd6, 0x27, 0x28), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
    QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f), QColor(0xbc, 0xbd, 0x22),
    QColor(0x17, 0xbe, 0xcf),
};

QList<QPointF> Points(const std::vector<PlotPoint> &points)
{
    QList<QPointF> list;
    list.reserve(qsizetype(points.size()));
    for (const PlotPoint &p : points)
        list.append(QPointF(p.seconds, p.value));
    return list;
}

QChart *MakeChart(const QString &title, const QString &yTitle)
{
    auto *chart = new QChart();
    chart->setTitle(title);
    auto *x = new QValueAxis(chart);
    x->setTitleText(QStringLiteral("Time (s)"));
    x->setLabelFormat(QStringLiteral("%.0f"));
    auto *y = new QValueAxis(chart);
    y->setTitleText(yTitle);
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    chart->legend()->setAlignment(Qt::AlignRight);
    return chart;
}

}  // namespace

CStatisticsDlg::CStatisticsDlg(const BusStatistics &statistics, const NameTable *names,
                               std::function<bool()> live, QWidget *parent)
    : QDialog(parent, Qt::Window), ui_(std::make_unique<Ui::CStatisticsDlg>()),
      statistics_(statistics), names_(names), live_(std::move(live)),
      model_(std::make_unique<StatisticsTableModel>(statistics, names))
{
    ui_->setupUi(this);
    ApplyDialogFont(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(model_.get());
    proxy_->setSortRole(StatisticsTableModel::kSortRole);
    ui_->pairTable->setModel(proxy_);
    ui_->pairTable->sortByColumn(int(StatisticsColumn::Frames), Qt::DescendingOrder);
    ui_->pairTable->verticalHeader()->setVisible(false);
    // Sized to the contents when rows come or go, not at every figure that changes.
    ui_->pairTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    const auto fitColumns = [this] { ui_->pairTable->resizeColumnsToContents(); };
    connect(model_.get(), &QAbstractItemModel::rowsInserted, this, fitColumns);
    connect(model_.get(), &QAbstractItemModel::modelReset, this, fitColumns);
    // The summary changes with every frame: its line keeps its height, so that the window is
    // not laid out anew for it.
    ui_->summaryLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    const std::pair<QChartView *, QChart *> charts[] = {
        {ui_->rateChart, MakeChart(QStringLiteral("Frames per second"), QStringLiteral("frames/s"))},
        {ui_->loadChart, MakeChart(QStringLiteral("Bus load"), QStringLiteral("%"))}};
    for (const auto &[view, chart] : charts) {
        // The view owns the chart it is given and lets go of the one it made itself.
        std::unique_ptr<QChart> own(view->chart());
        view->setChart(chart);
    }

    connect(ui_->stackedRadio, &QRadioButton::toggled, this, [this] {
        plotWanted_ = true;
        refreshPlots();
    });
    connect(ui_->pairTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (ui_->chosenRadio->isChecked()) {
            plotWanted_ = true;
            refreshPlots();
        }
    });
    timer_.setInterval(kRefreshIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &CStatisticsDlg::tick);
}

CStatisticsDlg::~CStatisticsDlg() = default;

QChart *CStatisticsDlg::rateChart() const
{
    return ui_->rateChart->chart();
}

QChart *CStatisticsDlg::loadChart() const
{
    return ui_->loadChart->chart();
}

void CStatisticsDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    refresh();
    timer_.start();
}

void CStatisticsDlg::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    timer_.stop();
}

void CStatisticsDlg::refresh()
{
    plotWanted_ = true;
    tick();
}

void CStatisticsDlg::tick()
{
    model_->refresh();
    const QString summary = QString::fromStdString(StatisticsSummary(statistics_));
    if (summary != ui_->summaryLabel->text())
        ui_->summaryLabel->setText(summary);
    refreshPlots();
}

PlotRequest CStatisticsDlg::plotRequest() const
{
    PlotRequest request;
    request.names = names_;
    request.dropLastBin = live_ && live_();
    request.pairs = ui_->stackedRadio->isChecked() ? PlotPairs::Stacked : PlotPairs::Chosen;
    for (const QModelIndex &row : ui_->pairTable->selectionModel()->selectedRows())
        request.chosen.push_back(model_->pairOfRow(proxy_->mapToSource(row).row()));
    std::sort(request.chosen.begin(), request.chosen.end());
    return request;
}

void CStatisticsDlg::refreshPlots()
{
    // While a capture fills the last bin the plotted bins change only when one is complete.
    const bool live = live_ && live_();
    const std::uint64_t shown = live ? statistics_.generation() << 32 | statistics_.bins().size()
                                     : statistics_.version();
    if (!plotWanted_ && shown == plottedVersion_ && live == plottedLive_)
        return;
    if (!plotWanted_ && live && live == plottedLive_ && sincePlot_.isValid() &&
        sincePlot_.elapsed() < kLivePlotIntervalMs - kRefreshIntervalMs / 2)
        return;
    sincePlot_.start();
    plotWanted_ = false;
    plottedVersion_ = shown;
    plottedLive_ = live;
    const PlotRequest request = plotRequest();
    const std::vector<PlotLine> lines = BuildPlotLines(statistics_, request);
    const bool stacked = request.pairs == PlotPairs::Stacked;
    plot(rateChart(), rateSeries_, lines, true, stacked);
    plot(loadChart(), loadSeries_, lines, false, stacked);
}

void CStatisticsDlg::plot(QChart *chart, ChartSeries &shown, const std::vector<PlotLine> &lines,
                          bool rate, bool stacked)
{
    std::vector<std::string> labels;
    for (const PlotLine &line : lines)
        labels.push_back(line.label);
    const auto pointsOf = [rate](const PlotLine &line) {
        return Points(rate ? line.framesPerSecond : line.loadPercent);
    };
    if (labels != shown.labels || stacked != shown.stacked) {
        chart->removeAllSeries();
        shown = ChartSeries{labels, stacked, {}};
        QLineSeries *below = nullptr;
        for (const PlotLine &line : lines) {
            auto *upper = new QLineSeries();
            upper->replace(pointsOf(line));
            const QColor color = kLineColors[shown.lines.size() % std::size(kLineColors)];
            QAbstractSeries *series = upper;
            if (stacked) {
                auto *area = new QAreaSeries(upper, below);
                upper->setParent(area);
                area->setColor(color);
                area->setBorderColor(color.darker(120));
                series = area;
            } else {
                upper->setColor(color);
            }
            series->setName(QString::fromStdString(line.label));
            chart->addSeries(series);
            for (QAbstractAxis *axis : chart->axes())
                series->attachAxis(axis);
            shown.lines.push_back(upper);
            below = upper;
        }
    } else {
        for (std::size_t i = 0; i < lines.size(); ++i)
            shown.lines[i]->replace(pointsOf(lines[i]));
    }
    // The scale: the trace's length across, the highest point (the top line when stacked) up,
    // both in round steps, so that a live plot keeps its axes (and its layout) for a while.
    double right = 0.0;
    double top = rate ? kMinRateAxis : kMinLoadAxis;
    for (const PlotLine &line : lines) {
        for (const PlotPoint &p : rate ? line.framesPerSecond : line.loadPercent) {
            right = std::max(right, p.seconds + double(statistics_.binWidthUs()) / 1e6);
            top = std::max(top, p.value * kAxisHeadroom);
        }
    }
    if (!rate)
        top = std::min(top, kMaxLoadAxis);
    const double step = *std::find_if(std::begin(kAxisSteps), std::end(kAxisSteps) - 1,
                                      [right](double s) { return right <= s * kTicksPerAxis; });
    const double steps = std::max(1.0, std::ceil(right / step));
    auto *x = static_cast<QValueAxis *>(chart->axes(Qt::Horizontal).front());
    auto *y = static_cast<QValueAxis *>(chart->axes(Qt::Vertical).front());
    if (x->max() != steps * step) {
        x->setRange(0.0, steps * step);
        x->setTickCount(int(steps) + 1);
    }
    y->setRange(0.0, top);
    y->applyNiceNumbers();
}

}  // namespace velmora
