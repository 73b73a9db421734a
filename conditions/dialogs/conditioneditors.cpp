#include "conditioneditors.h"

// Qt
#include <QDialog>

#include "ceventactiondlg.h"
#include "cexttriggerdlg.h"
#include "cframeconddlg.h"
#include "cnoisedlg.h"
#include "commandnumbers.h"
#include "ctriggerconddlg.h"

namespace velmora {

namespace {

// The editor of a button or its menu item.
ConditionEditors::Editor EditorOf(int commandId)
{
    switch (commandId) {
    case command::TriggerButton:
    case command::TriggerConditions:
        return ConditionEditors::Editor::Trigger;
    case command::FrameButton:
    case command::FrameConditions:
        return ConditionEditors::Editor::Frame;
    case command::EventActionButton:
    case command::EventActions:
        return ConditionEditors::Editor::EventAction;
    case command::EventEButton:
    case command::ExternalTrigger:
        return ConditionEditors::Editor::ExtTrigger;
    case command::EventNButton:
    case command::NoiseSetting:
        return ConditionEditors::Editor::Noise;
    default:
        return ConditionEditors::Editor::None;
    }
}

}  // namespace

ConditionEditors::ConditionEditors(const ConditionLinks &links, QWidget *window)
    : QObject(window), links_(links), window_(window), editing_(links), files_(links)
{
}

bool ConditionEditors::run(int commandId)
{
    ConditionTables &tables = *links_.tables;
    switch (EditorOf(commandId)) {
    case Editor::Trigger: {
        CTriggerCondDlg dialog(tables.triggers, window_);
        editing_.triggerEditorClosed(runModal(Editor::Trigger, dialog));
        return true;
    }
    case Editor::Frame: {
        CFrameCondDlg dialog(tables.frames, window_);
        editing_.frameEditorClosed(runModal(Editor::Frame, dialog));
        return true;
    }
    case Editor::EventAction: {
        CEventActionDlg dialog(tables.actions, window_);
        editing_.eventActionEditorClosed(runModal(Editor::EventAction, dialog));
        return true;
    }
    case Editor::ExtTrigger: {
        CExtTriggerDlg dialog(editing_.openExtTrigger(), window_);
        editing_.extTriggerClosed(runModal(Editor::ExtTrigger, dialog));
        return true;
    }
    case Editor::Noise: {
        CNoiseDlg dialog(editing_.openNoise(), window_);
        editing_.noiseClosed(runModal(Editor::Noise, dialog));
        return true;
    }
    case Editor::None:
        break;
    }
    return files_.run(commandId);
}

bool ConditionEditors::runModal(Editor kind, QDialog &dialog)
{
    // Each use builds the dialog afresh; where the user left the last one is kept here.
    auto kept = positions_.find(kind);
    if (kept != positions_.end())
        dialog.move(kept->second);
    const int result = dialog.exec();
    positions_[kind] = dialog.pos();
    return result == QDialog::Accepted;
}

}  // namespace velmora
