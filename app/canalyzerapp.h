// The application object: reads the program's options, chooses the card and hands that
// choice (and the scenario of a simulated bus) to the card library through its environment,
// loads the card library and the macro engine, keeps the stored bus conditions, and builds the
// main window, which it runs modally. When the main window closes, the program ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "programoptions.h"

namespace velmora {

class CardLibrary;
class CMainDlg;
class NameTable;
class EngineLibrary;
class FileChooser;
class IniProfile;
class MessageSink;
class QtMessageSink;
class StoredConditions;
struct CardFunctions;
struct MacroEngineFunctions;

class CAnalyzerApp {
public:
    // What a test puts in place of the program's own parts; null members keep them.
    struct Parts {
        MessageSink *messages = nullptr;      // else Qt message boxes
        const CardFunctions *card = nullptr;  // else libbrondel.so from the program's folder
        FileChooser *files = nullptr;         // else Qt file dialogs
        const MacroEngineFunctions *engine = nullptr;  // else libostrik.so from the program's folder
    };

    CAnalyzerApp();
    explicit CAnalyzerApp(const Parts &parts);
    ~CAnalyzerApp();
    CAnalyzerApp(const CAnalyzerApp &) = delete;
    CAnalyzerApp &operator=(const CAnalyzerApp &) = delete;

    // Reads the options (without the program name), makes a file size limit fail a write
    // (instead of ending the program), chooses and exports the card, opens the profile and
    // loads the card library. Returns the exit status on failure (2 wrong
    // options, 1 no card library) with `error` set, else 0. A missing macro engine is only
    // reported on standard error: the program runs, without macros.
    int prepare(const std::vector<std::string> &args, std::string &error);

    // Builds the main window: its initialisation runs the initialization dialog and opens
    // the card. prepare() must have succeeded.
    std::unique_ptr<CMainDlg> createMainWindow();

    // The whole run after prepare(): the main window, modally.
    int run();

    const std::string &card() const { return card_; }
    // The names as loaded by prepare() (empty without a names file), and what the user is
    // told about their file when the windows are up.
    const NameTable &names() const { return *names_; }
    const std::string &namesMessage() const { return namesMessage_; }

private:
    // The condition commands of `dialog` open the editors on the stored conditions.
    void wireConditionEditors(CMainDlg &dialog, MessageSink &messages);
    // The names file of --names, else names.ini of the settings folder when there is one.
    void loadNames();
    // What the program says of a profile it does not use: why, and that the settings are
    // then neither read nor kept.
    std::string profileNotice() const;

    Parts parts_;
    ProgramOptions options_;
    std::string card_;
    std::unique_ptr<IniProfile> profile_;
    std::unique_ptr<StoredConditions> conditions_;
    std::unique_ptr<CardLibrary> library_;
    std::unique_ptr<EngineLibrary> engine_;
    std::unique_ptr<QtMessageSink> ownMessages_;
    std::unique_ptr<NameTable> names_;
    std::string namesMessage_;
};

}  // namespace velmora
