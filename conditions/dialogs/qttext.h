// Edit box texts between the controls and the editors' logic. The logic works on 8-bit
// text; what it shows is ASCII, and typed text it does not understand reads as it would in
// the original boxes (a character that is not a digit ends the number).
#pragma once

#include <string>

#include <QLineEdit>
#include <QString>

namespace velmora {

inline QString ToQt(const std::string &text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Fills `edit` with `text` showing its start: a box narrower than a long text (the data
// bytes) would otherwise open scrolled to the end, where setText leaves the cursor.
inline void ShowText(QLineEdit *edit, const std::string &text)
{
    edit->setText(ToQt(text));
    edit->setCursorPosition(0);
}

inline std::string FromEdit(const QLineEdit *edit)
{
    return edit->text().toLatin1().toStdString();
}

}  // namespace velmora
