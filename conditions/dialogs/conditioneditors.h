// The main window's condition commands on Qt: the buttons "Trigger", "Frame", "EventAction",
// "Event E" and "Event N" and their menu items open their editor modally, and after it
// closed the conditions' logic decides what reaches the card and the profile; the trigger
// and frame Load Data and Save Data items run the file commands. Each editor opens where it
// was last closed for the rest of the run.
#pragma once

#include <map>

#include <QObject>
#include <QPoint>

#include "conditioncommands.h"

class QDialog;
class QWidget;

namespace velmora {

class ConditionEditors : public QObject {
    Q_OBJECT

public:
    enum class Editor { None, Trigger, Frame, EventAction, ExtTrigger, Noise };

    // `window` owns the dialogs and the editors object (it may be null in tests).
    ConditionEditors(const ConditionLinks &links, QWidget *window);

    // A command of the condition editors (the buttons Trigger to Event N, the Monitor menu
    // but Trace) or the trigger and frame data files; false for any other.
    bool run(int commandId);

private:
    // Runs `dialog` modally at its kept position; true when it closed with its OK id.
    bool runModal(Editor kind, QDialog &dialog);

    ConditionLinks links_;
    QWidget *window_;
    ConditionEditing editing_;
    ConditionFileCommands files_;
    std::map<Editor, QPoint> positions_;
};

}  // namespace velmora
