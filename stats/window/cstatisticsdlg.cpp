#include "cstatisticsdlg.h"

// Standard library
#include <algorithm>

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
    ui_->pairTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui_->rateChart->setChart(MakeChart(QStringLiteral("Frames per second"), QStringLiteral("frames/s")));
    ui_->loadChart->setChart(MakeChart(QStringLiteral("Bus load"), QStringLiteral("%")));
    for (QChartView *view : {ui_->rateChart, ui_->loadChart})
        view->setRenderHint(QPainter::Antialiasing);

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
    ui_->summaryLabel->setText(QString::fromStdString(StatisticsSummary(statistics_)));
    if (plotWanted_ || !sincePlot_.isValid() || sincePlot_.elapsed() >= kPlotIntervalMs)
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
    if (!plotWanted_ && statistics_.version() == plottedVersion_)
        return;
    plotWanted_ = false;
    plottedVersion_ = statistics_.version();
    sincePlot_.start();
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
    // The scale: the trace's length across, the highest point (the top line when stacked) up.
    double right = 1.0;
    double top = rate ? kMinRateAxis : kMinLoadAxis;
    for (const PlotLine &line : lines) {
        for (const PlotPoint &p : rate ? line.framesPerSecond : line.loadPercent) {
            right = std::max(right, p.seconds + double(statistics_.binWidthUs()) / 1e6);
            top = std::max(top, p.value * kAxisHeadroom);
        }
    }
    if (!rate)
        top = std::min(top, kMaxLoadAxis);
    auto *x = static_cast<QValueAxis *>(chart->axes(Qt::Horizontal).front());
    auto *y = static_cast<QValueAxis *>(chart->axes(Qt::Vertical).front());
    x->setRange(0.0, right);
    y->setRange(0.0, top);
    // Round figures on the axes, whatever the trace's length and the bus's rate.
    x->applyNiceNumbers();
    y->applyNiceNumbers();
}

}  // namespace velmora
