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

enum Editor { TriggerEditor, FrameEditor, EventActionEditor, ExtTriggerDialog, NoiseDialog };

// The editor of a button or its menu item, or -1.
int EditorOf(int commandId)
{
    switch (commandId) {
    case command::TriggerButton:
    case command::TriggerConditions:
        return TriggerEditor;
    case command::FrameButton:
    case command::FrameConditions:
        return FrameEditor;
    case command::EventActionButton:
    case command::EventActions:
        return EventActionEditor;
    case command::EventEButton:
    case command::ExternalTrigger:
        return ExtTriggerDialog;
    case command::EventNButton:
    case command::NoiseSetting:
        return NoiseDialog;
    default:
        return -1;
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
    case TriggerEditor: {
        CTriggerCondDlg dialog(tables.triggers, window_);
        editing_.triggerEditorClosed(runModal(TriggerEditor, dialog));
        return true;
    }
    case FrameEditor: {
        CFrameCondDlg dialog(tables.frames, window_);
        editing_.frameEditorClosed(runModal(FrameEditor, dialog));
        return true;
    }
    case EventActionEditor: {
        CEventActionDlg dialog(tables.actions, window_);
        editing_.eventActionEditorClosed(runModal(EventActionEditor, dialog));
        return true;
    }
    case ExtTriggerDialog: {
        CExtTriggerDlg dialog(editing_.openExtTrigger(), window_);
        editing_.extTriggerClosed(runModal(ExtTriggerDialog, dialog));
        return true;
    }
    case NoiseDialog: {
        CNoiseDlg dialog(editing_.openNoise(), window_);
        editing_.noiseClosed(runModal(NoiseDialog, dialog));
        return true;
    }
    default:
        return files_.run(commandId);
    }
}

bool ConditionEditors::runModal(int kind, QDialog &dialog)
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
