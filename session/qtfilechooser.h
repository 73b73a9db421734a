// File dialogs on Qt: modal, owned by the given window, no default extension, and a save
// dialog that never asks before replacing a file. A name with a wildcard ("*.ie2", the name
// both dialogs open with) is taken as a pattern to list by, never as the chosen file.
#pragma once

#include "filechooser.h"

class QWidget;

namespace velmora {

class QtFileChooser : public FileChooser {
public:
    explicit QtFileChooser(QWidget *owner = nullptr) : owner_(owner) {}
    void setOwner(QWidget *owner) { owner_ = owner; }
    std::optional<ChosenFile> chooseFile(const FileRequest &request) override;

private:
    QWidget *owner_ = nullptr;
};

}  // namespace velmora
