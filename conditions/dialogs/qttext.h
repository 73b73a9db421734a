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

inline std::string FromEdit(const QLineEdit *edit)
{
    return edit->text().toLatin1().toStdString();
}

}  // namespace velmora
