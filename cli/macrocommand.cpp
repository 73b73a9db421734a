// velmora-cli macro: runs a macro file through the macro engine against the card, as the
// macro window does, and prints its output.

// Standard library
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <optional>
#include <string>
#include <vector>

// System
#include <unistd.h>

// Card library and macro engine
#include "brondel.h"
#include "ostrik.h"

#include "cardoptions.h"
#include "cardrunner.h"
#include "cardwaveforms.h"
#include "commands.h"
#include "macrooutput.h"
#include "monitoring.h"
#include "optionparser.h"
#include "optionvalues.h"

namespace velmora::cli {

namespace {

constexpr double kMaxSeconds = 31'536'000;       // a year
constexpr std::uint32_t kDefaultAddress = 0x111;  // the library's own address after open
constexpr std::int32_t kOutputKinds[] = {9, 1, 2, 6, 7, 8};

struct MacroSettings {
    CardOptions card;
    std::string path;
    std::uint32_t address = kDefaultAddress;
    std::optional<double> seconds;
    std::vector<std::int32_t> keys;
    bool times = false;
};

OptionParser MacroParser()
{
    std::vector<OptionDefinition> specs = CardOptionDefinitions(kWithScenario | kWithMode);
    specs.push_back({"address", "HEX", "the card's own address on the bus (default 111)"});
    specs.push_back({"seconds", "S", "abort the macro after S seconds (fractions allowed)"});
    specs.push_back({"keys", "\"5 F1 UP\"",
                     "virtual keys handed to the macro as it starts, in this order:\n"
                     "0 to 9, F1 to F9, UP, DOWN, LEFT, RIGHT"});
    specs.push_back({"times", "", "put the seconds since Execute in front of every line"});
    return OptionParser(
        "macro FILE.bqm [--card CARD] [--scenario FILE] [--mode 0|1|2]\n"
        "                 [--io-address HEX] [--address HEX] [--seconds S]\n"
        "                 [--keys \"5 F1 UP\"] [--times]",
        "Loads the macro file (a Lua 5.4 chunk, see docs/macros.md), opens the card in macro\n"
        "mode with its own address and runs the macro until it ends, until --seconds have\n"
        "passed or until Ctrl-C. Message, periodic (Teiki) and key lines go to standard\n"
        "output; once more than one of those kinds has appeared every line carries its\n"
        "window's name. Errors go to standard error: \"macro error\" (a Lua error, kind 6),\n"
        "\"card error\" (a refusal or time-out of the card, kind 7), \"macro failed\"\n"
        "(fail(...), kind 8). Written to a file or a pipe, every line arrives: the macro\n"
        "waits while its output is written; on a terminal that cannot keep up the oldest\n"
        "lines go and a line says how many. Exit status 0 when the macro ended by itself,\n"
        "1 when the card fails, 2 for bad arguments, 5 for a load error, 6 when an error or\n"
        "fail() ended the macro, 130 when --seconds or Ctrl-C stopped it.",
        std::move(specs), {"FILE.bqm"});
}

bool ReadMacroSettings(const ParsedOptions &parsed, MacroSettings &out, std::string &error)
{
    if (!ReadCardOptions(parsed, out.card, error) ||
        !ReadHexOption(parsed, "address", 0xFFF, out.address, error) ||
        !ReadSecondsOption(parsed, "seconds", kMaxSeconds, out.seconds, error))
        return false;
    if (const std::string *keys = parsed.value("keys")) {
        std::string keyError;
        std::optional<std::vector<std::int32_t>> parsedKeys = ParseVirtualKeys(*keys, keyError);
        if (!parsedKeys) {
            error = "--keys: " + keyError;
            return false;
        }
        out.keys = std::move(*parsedKeys);
    }
    out.path = parsed.positional()[0];
    out.times = parsed.has("times");
    return true;
}

// The engine's posts, made on its thread: one per line, in the order the macro made its
// lines, so fetching one line of the posted kind per post keeps that order across kinds.
class PostLog {
public:
    static constexpr std::uint32_t kMessageBase = 1000;  // message = base + kind

    // Each post wakes the main thread's wait on `runner`.
    explicit PostLog(CardRunner &runner) : runner_(runner) {}

    NotifyWindow window{&PostLog::Post, this};

    std::deque<std::int32_t> take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(kinds_, {});
    }
    bool ended() const { return ended_.load(); }

private:
    static void Post(void *context, std::uint32_t message, std::uintptr_t, std::intptr_t)
    {
        auto *self = static_cast<PostLog *>(context);
        const auto kind = static_cast<std::int32_t>(message - kMessageBase);
        if (kind == OSTRIK_OUTPUT_END) {
            self->ended_.store(true);
        } else {
            std::lock_guard lock(self->mutex_);
            self->kinds_.push_back(kind);
        }
        self->runner_.wakeUp();
    }

    CardRunner &runner_;
    std::mutex mutex_;
    std::deque<std::int32_t> kinds_;
    std::atomic<bool> ended_{false};
};

bool FetchLine(OstrikEngine *engine, std::int32_t kind, MacroOutputPrinter &printer)
{
    std::uint8_t buffer[OSTRIK_OUTPUT_BUFFER_SIZE];
    if (FetchOutput(engine, kind, buffer) != 0)
        return false;
    std::uint32_t ms = 0;
    for (int i = 0; i < 4; ++i)
        ms |= std::uint32_t{buffer[4 + i]} << (8 * i);
    const auto *text = reinterpret_cast<const char *>(buffer + OSTRIK_OUTPUT_TEXT_OFFSET);
    printer.print(kind, ms, std::string_view(text, strnlen(text, OSTRIK_OUTPUT_BUFFER_SIZE -
                                                                     OSTRIK_OUTPUT_TEXT_OFFSET)));
    return true;
}

// Prints one line per post made so far; with `everything`, also what is left without a post
// (the notice of dropped lines). Returns how many lines it printed.
std::size_t PrintOutput(OstrikEngine *engine, PostLog &posts, MacroOutputPrinter &printer,
                        bool everything)
{
    std::size_t printed = 0;
    for (const std::int32_t kind : posts.take())
        printed += FetchLine(engine, kind, printer) ? 1 : 0;
    if (everything) {
        for (const std::int32_t kind : kOutputKinds) {
            while (FetchLine(engine, kind, printer))
                ++printed;
        }
    }
    return printed;
}

}  // namespace

int RunMacro(const Arguments &args)
{
    const OptionParser parser = MacroParser();
    ParsedOptions parsed;
    if (const std::optional<int> status = ParseCommandArguments("macro", parser, args, parsed))
        return *status;
    std::string error;
    MacroSettings settings;
    if (!ReadMacroSettings(parsed, settings, error))
        return UsageError("macro", error);

    OstrikEngine *engine = CreateEngine();
    if (engine == nullptr) {
        std::fprintf(stderr, "velmora-cli macro: the macro engine could not be made\n");
        return kExitCardFailure;
    }
    struct EngineOwner {
        OstrikEngine *engine;
        ~EngineOwner()
        {
            StopEngine(engine);
            DestroyEngine(engine);
        }
    } owner{engine};

    // The file is checked before the card is opened, so a typo costs no card start-up.
    std::int32_t number = 0;
    char text[OSTRIK_ERROR_TEXT_SIZE] = "";
    if (LoadMacro(engine, settings.path.c_str(), &number, text) != 0) {
        std::fprintf(stderr, "LOAD ERR [%d] : %s\n", number, text);
        return kExitLoadError;
    }

    CardRunner runner(settings.card);
    if (!runner.open())
        return kExitCardFailure;
    CardSession *session = runner.session();
    if (AttachCard(engine, session) != 0) {
        std::fprintf(stderr, "velmora-cli macro: the macro engine refused the card\n");
        return kExitCardFailure;
    }
    SetBusMode(engine, settings.card.mode);
    // Into a file or a pipe every line goes: the macro waits while its lines are written. A
    // terminal that cannot keep up loses the oldest lines instead, and says how many, so
    // that the macro keeps its pace on the bus.
    SetOutputWait(engine, isatty(STDOUT_FILENO) ? 0 : 1);
    PostLog posts(runner);
    for (const std::int32_t kind : {1, 2, 6, 7, 8, 9, 10})
        SetNotify(engine, kind, &posts.window, PostLog::kMessageBase + kind);

    BQ_SetMadr(session, static_cast<std::int32_t>(settings.address));
    BQ_MacStart(session);
    if (ExecuteMacro(engine) != 0) {
        BQ_MacStop(session);
        MacroOutputPrinter printer(stdout, stderr, settings.times);
        PrintOutput(engine, posts, printer, true);
        std::fprintf(stderr, "velmora-cli macro: the macro engine did not start the macro\n");
        return kExitCardFailure;
    }
    for (const std::int32_t key : settings.keys)
        SetVirtualKey(engine, key, 0);

    MacroOutputPrinter printer(stdout, stderr, settings.times);
    const auto deadline = CardRunner::DeadlineAfter(settings.seconds);
    int status = kExitOk;
    bool sessionOver = false;
    for (;;) {
        // The end is posted after the last line.
        const bool ended = posts.ended();
        const std::size_t printed = PrintOutput(engine, posts, printer, ended);
        if (printed > 0)
            std::fflush(stdout);
        if (ended) {
            status = printer.macroFailed() ? kExitMacroError : kExitOk;
            break;
        }
        const auto now = CardRunner::Clock::now();
        if (deadline && now >= *deadline) {
            status = kExitInterrupted;
            break;
        }
        // While lines keep coming, the loop only looks for Ctrl-C and card reports; else it
        // sleeps until the engine posts a line or its end, the card reports or the time is up.
        std::optional<CardRunner::Clock::time_point> wake = deadline;
        if (printed > 0)
            wake = now;
        const CardRunner::Wake woke = runner.wait(wake);
        if (woke == CardRunner::Wake::Interrupted) {
            status = kExitInterrupted;
            break;
        }
        if (woke == CardRunner::Wake::Notification &&
            HandleNotification(runner, nullptr) == NotificationResult::Fatal) {
            status = kExitCardFailure;
            sessionOver = true;
            break;
        }
    }
    AbortMacro(engine);
    PrintOutput(engine, posts, printer, true);
    std::fflush(stdout);
    if (!sessionOver)
        BQ_MacStop(session);
    StopEngine(engine);
    PrintWaveReport("macro");
    runner.close();
    return status;
}

}  // namespace velmora::cli
