#include "cmacrooutputdlg.h"

// Qt
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextCursor>

#include "dialogfont.h"
#include "ui_cmacrooutputdlg.h"

namespace velmora {

namespace {

// The log keeps the text box's CR LF line ends; the Qt text box breaks lines at LF alone.
QString DisplayText(std::string_view text)
{
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    shown.remove(QLatin1Char('\r'));
    return shown;
}

}  // namespace

CMacroOutputDlg::CMacroOutputDlg(OutputWindowKind kind, QWidget *owner)
    : QDialog(owner, Qt::Window), ui_(std::make_unique<Ui::CMacroOutputDlg>())
{
    ui_->setupUi(this);
    const OutputWindowTraits &traits = TraitsOf(kind);
    setWindowTitle(QString::fromLatin1(traits.caption));
    ui_->textBox->setProperty("controlId", traits.textBoxId);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    ApplyDialogFont(this);
}

CMacroOutputDlg::~CMacroOutputDlg() = default;

QPlainTextEdit *CMacroOutputDlg::textBox() const
{
    return ui_->textBox;
}

void CMacroOutputDlg::appendLines(const std::vector<std::string> &lines)
{
    if (lines.empty())
        return;
    for (const std::string &line : lines)
        log_.appendLine(line);
    showNewText();
}

void CMacroOutputDlg::clearLog()
{
    log_.clear();
    showNewText();
}

void CMacroOutputDlg::showNewText()
{
    QPlainTextEdit *box = ui_->textBox;
    const std::string &text = log_.text();
    if (log_.generation() != shownGeneration_ || shownLength_ > text.size()) {
        box->setPlainText(DisplayText(text));
    } else if (shownLength_ < text.size()) {
        QTextCursor end(box->document());
        end.movePosition(QTextCursor::End);
        end.insertText(DisplayText(std::string_view(text).substr(shownLength_)));
    }
    shownGeneration_ = log_.generation();
    shownLength_ = text.size();
    // New text goes in at the end, and the end stays in view.
    box->moveCursor(QTextCursor::End);
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
}

void CMacroOutputDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (keepLogOnShow_)
        keepLogOnShow_ = false;
    else
        clearLog();
}

void CMacroOutputDlg::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        clearLog();
}

}  // namespace velmora
