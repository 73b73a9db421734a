#include "tracestatusbar.h"

// Qt
#include <QLabel>

namespace velmora {

TraceStatusBar::TraceStatusBar(QWidget *parent)
    : QStatusBar(parent), frames_(new QLabel(this)), rate_(new QLabel(this)),
      load_(new QLabel(this)), errors_(new QLabel(this)), state_(new QLabel(this))
{
    setSizeGripEnabled(false);
    frames_->setToolTip(QStringLiteral("Frames in the trace list"));
    rate_->setToolTip(QStringLiteral("Frames over the last second"));
    load_->setToolTip(QStringLiteral(
        "Time the bus was busy over the last second, from each frame's field timing in the "
        "card's mode"));
    errors_->setToolTip(QStringLiteral(
        "Frames with a parity, acknowledge or timing error mark since Monitor Start or the load"));
    state_->setToolTip(QStringLiteral("The capture"));
    // The figures a little apart, each in a sunken box as status bars show them.
    for (QLabel *label : {frames_, rate_, load_, errors_, state_}) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setContentsMargins(4, 0, 4, 0);
    }
    for (QLabel *label : {frames_, rate_, load_, errors_})
        addWidget(label);
    addPermanentWidget(state_);
    timer_.setInterval(kUpdateIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &TraceStatusBar::refresh);
}

void TraceStatusBar::refresh()
{
    if (!source_)
        return;
    const TraceStatusTexts texts = source_();
    if (texts == shown_)
        return;
    const std::pair<QLabel *, const std::string *> labels[] = {
        {frames_, &texts.frames}, {rate_, &texts.rate}, {load_, &texts.load},
        {errors_, &texts.errors}, {state_, &texts.state}};
    for (const auto &[label, text] : labels)
        label->setText(QString::fromStdString(*text));
    shown_ = texts;
}

void TraceStatusBar::showEvent(QShowEvent *event)
{
    QStatusBar::showEvent(event);
    refresh();
    timer_.start();
}

void TraceStatusBar::hideEvent(QHideEvent *event)
{
    QStatusBar::hideEvent(event);
    timer_.stop();
}

}  // namespace velmora
