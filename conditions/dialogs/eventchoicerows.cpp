#include "eventchoicerows.h"

// Qt
#include <QAbstractButton>
#include <QWidget>

namespace velmora {

EventChoiceRows::EventChoiceRows(QWidget *page, int firstId, int rowCount, Click click)
    : QObject(page), rows_(std::size_t(rowCount)), click_(std::move(click))
{
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
        const int offset = button->property("controlId").toInt() - firstId;
        if (offset < 0 || offset >= rowCount * kChoicesPerRow)
            continue;
        const int row = offset / kChoicesPerRow;
        const int column = offset % kChoicesPerRow;
        rows_[std::size_t(row)][std::size_t(column)] = button;
        connect(button, &QAbstractButton::clicked, this, [this, row, column] { clicked(row, column); });
    }
}

void EventChoiceRows::setChoice(int row, int choice)
{
    const Row &buttons = rows_[std::size_t(row)];
    for (int c = 0; c < kChoicesPerRow; ++c)
        buttons[std::size_t(c)]->setChecked(c == choice);
}

int EventChoiceRows::choice(int row) const
{
    const Row &buttons = rows_[std::size_t(row)];
    for (int c = 0; c < kChoicesPerRow; ++c) {
        if (buttons[std::size_t(c)]->isChecked())
            return c;
    }
    return -1;
}

void EventChoiceRows::clicked(int row, int column)
{
    setChoice(row, click_(row, column));
}

}  // namespace velmora
