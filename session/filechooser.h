// Where the program asks the user for a file name. The widgets show a modal file dialog;
// tests answer without blocking.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct FileType {
    std::string name;     // as listed, e.g. "Trace Data(*.ie2)"
    std::string pattern;  // e.g. "*.ie2"
};

struct FileRequest {
    bool save = false;        // a save dialog (no prompt before overwriting), else an open dialog
    std::string initialName;  // the text the file name box opens with
    std::vector<FileType> types;
};

struct ChosenFile {
    std::string path;  // as the user gave it, of any length
    int fileType = 1;  // the chosen type, numbered from 1 in the order of FileRequest::types
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Shows the dialog and returns the choice, or nothing when the user cancelled.
    virtual std::optional<ChosenFile> chooseFile(const FileRequest &request) = 0;
};

}  // namespace velmora
