// Keeps a window where the user left it. Qt places a dialog with an owner centred on it at
// every show unless the program itself has moved it; a move or resize by the user through the
// window manager does not count, so a window closed and opened again would jump back over
// its owner. The keeper takes the window's place and size as it is hidden and gives them back
// as the program's own, so the next show leaves them alone. The first show is left as it is.
#pragma once

#include <string>

#include <QObject>
#include <QPoint>
#include <QSize>

class QWidget;

namespace velmora {

class WindowPlacementKeeper : public QObject {
    Q_OBJECT

public:
    // Watches `window` for the rest of its life (the keeper is its child).
    explicit WindowPlacementKeeper(QWidget *window);

    // Whether a place has been kept (the window was hidden after being shown, or a place was
    // restored).
    bool hasPlacement() const { return kept_; }
    QPoint keptPosition() const { return position_; }
    QSize keptSize() const { return size_; }

    // The window's place and size as "x y width height", for the next run: where it stands
    // while shown, else where it was left; empty when it has none yet.
    std::string placementText() const;
    // Puts the window at the place and size of placementText(), moved onto the screen, as if
    // the user had left it there; false (and nothing changed) for other text.
    bool restore(const std::string &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window_;
    bool kept_ = false;
    QPoint position_;
    QSize size_;
};

}  // namespace velmora
