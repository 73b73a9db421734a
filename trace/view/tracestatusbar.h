// The trace window's status bar: the frames in the list, frames/s and bus load over the last
// second, the frames with errors by kind, the capture state. It asks its source for the texts
// at most kUpdateIntervalMs apart, and only while it is shown: a hidden window costs nothing.
#pragma once

// Standard library
#include <functional>

// Qt
#include <QStatusBar>
#include <QTimer>

#include "tracestatus.h"

class QLabel;

namespace velmora {

class TraceStatusBar : public QStatusBar {
    Q_OBJECT

public:
    // Four updates a second at most.
    static constexpr int kUpdateIntervalMs = 250;

    explicit TraceStatusBar(QWidget *parent = nullptr);

    void setSource(std::function<TraceStatusTexts()> source) { source_ = std::move(source); }
    // Shows the source's texts now (after a change the user made: Monitor Start, a load).
    void refresh();
    const TraceStatusTexts &shown() const { return shown_; }
    // Whether it asks its source on its own (only while shown).
    bool updating() const { return timer_.isActive(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::function<TraceStatusTexts()> source_;
    QTimer timer_;
    TraceStatusTexts shown_;
    QLabel *frames_;
    QLabel *rate_;
    QLabel *load_;
    QLabel *errors_;
    QLabel *state_;
};

}  // namespace velmora
