// The macro window until the macro console is built in: an empty window that the main
// window creates hidden and places, with the Execute state the trace window switches.
#pragma once

#include <QDialog>

#include "macrowindowport.h"

namespace velmora {

class PlaceholderMacroWindow : public QDialog, public MacroWindowPort {
    Q_OBJECT

public:
    explicit PlaceholderMacroWindow(QWidget *parent);

    bool macroFileLoaded() const override { return false; }
    void EnableExecute(bool enable) override { executeEnabled_ = enable; }
    bool executeEnabled() const { return executeEnabled_; }

private:
    bool executeEnabled_ = false;
};

}  // namespace velmora
