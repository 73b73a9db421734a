// The rows of event choice buttons "0" ... "9", "E" of an event action page, bound to the
// latches that let a second click on a button empty its row. A row shows one checked button
// or none; the page reads and sets a row as its event (-1 none, 0..9, 10 for "E").
#pragma once

#include <array>
#include <functional>
#include <vector>

#include <QObject>

#include "eventpagelogic.h"

class QAbstractButton;
class QWidget;

namespace velmora {

class EventChoiceRows : public QObject {
    Q_OBJECT

public:
    using Row = std::array<QAbstractButton *, kChoicesPerRow>;
    // A click on a button: the row's checked choice afterwards (the page logic's latches).
    using Click = std::function<int(int row, int choice)>;

    // The buttons of rows 1..n: those of `page` numbered firstId + 11 * (r - 1) + c.
    EventChoiceRows(QWidget *page, int firstId, int rowCount, Click click);

    void setChoice(int row, int choice);
    int choice(int row) const;

private:
    void clicked(int row, int column);

    std::vector<Row> rows_;
    Click click_;
};

}  // namespace velmora
