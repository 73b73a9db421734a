// Where the program's message boxes go. The widgets show a modal box (which lets further
// window messages in while it is open); tests answer them without blocking.
#pragma once

#include <string>

namespace velmora {

enum class MessageOwner {
    MainWindow,   // owned by the main window, the program's name as caption
    TraceWindow,  // owned by the trace window, the program's name as caption
    MacroWindow,  // owned by the macro window, the program's name as caption
    System,       // no owner and no caption text: the system's default error caption
};

class MessageSink {
public:
    enum class Answer { Yes, No };

    virtual ~MessageSink() = default;
    // Shows `text` with an OK button and returns when the user has closed it.
    virtual void showMessage(MessageOwner owner, const std::string &text) = 0;
    // Shows `text` as showMessage does, with `detail` under it (what a value's range is, for
    // a message that does not say it), so that `text` stays as it always read.
    virtual void showMessageWithDetail(MessageOwner owner, const std::string &text, const std::string &detail)
    {
        showMessage(owner, detail.empty() ? text : text + "\n\n" + detail);
    }
    // Asks `text` with Yes and No buttons; closing the box any other way answers No.
    virtual Answer askYesNo(MessageOwner owner, const std::string &text) = 0;
};

}  // namespace velmora
