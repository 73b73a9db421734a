// A file chooser that answers the program's file dialogs from a queue and keeps every request.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "filechooser.h"

namespace velmora::test {

class FakeFileChooser : public FileChooser {
public:
    std::vector<FileRequest> requests;
    std::deque<std::optional<ChosenFile>> answers;  // none left: the user cancels
    // Runs while the dialog is "open", as its nested loop would let other events in.
    std::function<void()> whileOpen;

    void answer(const std::string &path, int fileType = 1)
    {
        answers.push_back(ChosenFile{path, fileType});
    }
    void cancel() { answers.push_back(std::nullopt); }

    std::optional<ChosenFile> chooseFile(const FileRequest &request) override
    {
        requests.push_back(request);
        if (whileOpen)
            whileOpen();
        if (answers.empty())
            return std::nullopt;
        std::optional<ChosenFile> chosen = answers.front();
        answers.pop_front();
        return chosen;
    }
};

}  // namespace velmora::test
