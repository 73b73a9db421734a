// velmora-cli send: stores a frame as send frame A and sends it once or repeatedly, or sends
// a frame of a frame data file with its stored interval and count.

// Standard library
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

// Card library
#include "brondel.h"

#include "capturerecorder.h"
#include "conditionfiles.h"
#include "conditionprofile.h"
#include "framepagelogic.h"
#include "cardoptions.h"
#include "cardrunner.h"
#include "cardwaveforms.h"
#include "commands.h"
#include "monitoring.h"
#include "optionparser.h"
#include "optionvalues.h"
#include "terminalframesink.h"

namespace velmora::cli {

namespace {

// Frames still on the bus when sending ends (the last transmission, the answers to it)
// are shown for this long afterwards.
constexpr std::chrono::milliseconds kCaptureTail{300};
constexpr std::uint32_t kDefaultMaster = 0x111;  // the library's own address after open

struct SendSettings {
    CardOptions card;
    SendFrame frame{};
    std::uint32_t count = 1;
    bool capture = false;
    std::optional<std::string> framesFile;  // send a frame of this file instead
    int slot = 0;                           // its send frame, A = 0 ... Z = 25
};

// The options that describe the frame on the command line, which a frame file replaces.
constexpr const char *kFrameOptions[] = {"slave", "broadcast", "master", "control",
                                         "data",  "count",     "interval"};

bool ReadSlot(const std::string &text, int &slot, std::string &error)
{
    if (text.size() == 1 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
        slot = (text[0] & ~0x20) - 'A';
        return true;
    }
    error = "--slot: '" + text + "' is no send frame (A to Z)";
    return false;
}

OptionParser SendParser()
{
    std::vector<OptionDefinition> specs = CardOptionDefinitions(kWithScenario | kWithMode);
    specs.push_back({"slave", "HEX", "destination address, 0 to FFF (required)"});
    specs.push_back({"broadcast", "", "send as a broadcast frame (default: individual)"});
    specs.push_back({"master", "HEX", "the card's own address while sending (default 111)"});
    specs.push_back({"control", "HEX",
                     "control bits, 0 to F (default F); only E and F go out as they\n"
                     "are, the card sends every other value as F"});
    specs.push_back({"data", "\"11 22 ..\"", "data bytes in hexadecimal, at most 255"});
    specs.push_back({"count", "N",
                     "transmissions (default 1); 0 repeats until Ctrl-C"});
    specs.push_back({"interval", "MS", "pause between transmissions in ms (default 100)"});
    specs.push_back({"capture", "",
                     "monitor meanwhile and print the frames seen on the bus"});
    specs.push_back({"frames", "FILE",
                     "send a frame of this frame data file (.frd) as stored there, with its\n"
                     "interval and count (0: until Ctrl-C), in place of the frame options"});
    specs.push_back({"slot", "A..Z", "with --frames, the frame to send (default A)"});
    return OptionParser(
        "send [--card CARD] [--scenario FILE] [--mode 0|1|2]\n"
        "                [--io-address HEX] --slave HEX [--broadcast] [--master HEX]\n"
        "                [--control HEX] [--data \"11 22 ..\"] [--count N] [--interval MS]\n"
        "                [--capture]\n"
        "       send [card options] --frames FILE.frd [--slot A..Z] [--capture]",
        "Stores the frame as send frame A, starts it and waits until the card reports that\n"
        "sending has ended (Ctrl-C stops it early). With --frames all 26 frames of the file\n"
        "go to the card, as the analyser hands its frame table over, and the chosen one is\n"
        "started as the trace window's Frame Start with Continue does. With --capture the\n"
        "frames on the bus are printed meanwhile, the card's own ones included, as capture\n"
        "prints them (times in µs). Exit\n"
        "status 0 when all transmissions went out, 1 when the card fails, 2 for bad\n"
        "arguments, 3 when a card report stopped the capture, 4 when the frame file cannot\n"
        "be read, 130 when interrupted before the last transmission.",
        std::move(specs));
}

bool ReadSendSettings(const ParsedOptions &parsed, SendSettings &out, std::string &error)
{
    if (!ReadCardOptions(parsed, out.card, error))
        return false;
    out.capture = parsed.has("capture");
    if (const std::string *frames = parsed.value("frames")) {
        for (const char *option : kFrameOptions) {
            if (parsed.has(option)) {
                error = std::string("--") + option + " cannot be combined with --frames";
                return false;
            }
        }
        out.framesFile = *frames;
        const std::string *slot = parsed.value("slot");
        return slot == nullptr || ReadSlot(*slot, out.slot, error);
    }
    if (parsed.has("slot")) {
        error = "--slot needs --frames";
        return false;
    }
    if (!parsed.has("slave")) {
        error = "--slave is required";
        return false;
    }
    std::uint32_t slave = 0, master = kDefaultMaster, control = 0xF;
    if (!ReadHexOption(parsed, "slave", 0xFFF, slave, error) ||
        !ReadHexOption(parsed, "master", 0xFFF, master, error) ||
        !ReadHexOption(parsed, "control", 0xF, control, error))
        return false;
    std::vector<std::uint8_t> data;
    if (!ReadDataBytesOption(parsed, "data", 255, data, error))
        return false;
    std::uint64_t count = 1, interval = 100;
    if (!ReadDecimalOption(parsed, "count", 0, UINT32_MAX, count, error) ||
        !ReadDecimalOption(parsed, "interval", 0, UINT32_MAX, interval, error))
        return false;

    FrameRecord &frame = out.frame.frame;
    frame.broadcast = parsed.has("broadcast") ? 0 : 1;
    frame.master = static_cast<std::uint16_t>(master);
    frame.slave = static_cast<std::uint16_t>(slave);
    frame.control = static_cast<std::uint8_t>(control);
    frame.size = static_cast<std::uint8_t>(data.size());
    // An empty vector may hold no storage at all, and memcpy takes no null pointer.
    if (!data.empty())
        std::memcpy(frame.data, data.data(), data.size());
    frame.dataCount = static_cast<std::int32_t>(data.size());
    out.frame.intervalMs = static_cast<std::uint32_t>(interval);
    out.frame.sendCount = static_cast<std::uint32_t>(count);
    out.count = static_cast<std::uint32_t>(count);
    return true;
}

}  // namespace

int RunSend(const Arguments &args)
{
    const OptionParser parser = SendParser();
    ParsedOptions parsed;
    if (const std::optional<int> status = ParseCommandArguments("send", parser, args, parsed))
        return *status;
    std::string error;
    SendSettings settings;
    if (!ReadSendSettings(parsed, settings, error))
        return UsageError("send", error);

    // The frame file read as the analyser reads its default file: its start values first.
    SendFrameTable frames = StartSendFrameTable();
    if (settings.framesFile) {
        const ConditionFileRead read = ReadFrameFile(*settings.framesFile, frames);
        switch (read.status) {
        case ConditionFileStatus::Read:
            if (read.skippedLines > 0)
                std::fprintf(stderr,
                             "velmora-cli send: warning: %zu %s of %s without a frame index 0 to 25 passed over\n",
                             read.skippedLines, read.skippedLines == 1 ? "line" : "lines",
                             settings.framesFile->c_str());
            break;
        case ConditionFileStatus::NotOpened:
            std::fprintf(stderr, "velmora-cli send: cannot open the frame file %s: %s\n",
                         settings.framesFile->c_str(), read.openError.c_str());
            return kExitFileFailure;
        case ConditionFileStatus::BadHeader:
            std::fprintf(stderr, "velmora-cli send: %s is no frame data file (its first line is not FRD2)\n",
                         settings.framesFile->c_str());
            return kExitFileFailure;
        }
        // The file's interval and count as the Frame editor takes them: a count of -1 would
        // otherwise be 4294967295 transmissions.
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const SendFrame stored = frames[i];
            if (CutToEditorLimits(frames[i]) && i == static_cast<std::size_t>(settings.slot))
                std::fprintf(stderr,
                             "velmora-cli send: warning: frame %c's interval %u ms and count %u are taken as "
                             "%u ms and %u (at most %u ms and %u, as the Frame editor takes them)\n",
                             'A' + settings.slot, static_cast<unsigned>(stored.intervalMs),
                             static_cast<unsigned>(stored.sendCount), static_cast<unsigned>(frames[i].intervalMs),
                             static_cast<unsigned>(frames[i].sendCount), static_cast<unsigned>(kLongestInterval),
                             static_cast<unsigned>(kLargestSendCount));
        }
        settings.count = frames[static_cast<std::size_t>(settings.slot)].sendCount;
    }

    TerminalFrameSink sink;
    std::unique_ptr<CaptureRecorder> recorder;
    if (settings.capture)
        recorder = std::make_unique<CaptureRecorder>(sink, TimeMode::Lapse, std::nullopt);

    CardRunner runner(settings.card);
    if (!runner.open())
        return kExitCardFailure;
    CardSession *session = runner.session();
    if (settings.capture && !StartMonitoring(session)) {
        std::fprintf(stderr, "velmora-cli send: the card library refused Monitor Start\n");
        return kExitCardFailure;
    }
    bool started = false;
    if (settings.framesFile) {
        bool stored = true;
        for (std::size_t i = 0; i < frames.size(); ++i)
            stored = BQ_SetSendFrame(session, static_cast<std::int32_t>(i), &frames[i]) != 0 && stored;
        started = stored && BQ_FrameStart(session, settings.slot, 0) != 0;
    } else {
        const std::int32_t once = settings.count == 1 ? 1 : 0;
        started = BQ_SetSendFrame(session, 0, &settings.frame) != 0 &&
                  BQ_FrameStart(session, 0, once) != 0;
    }
    if (!started) {
        if (const char *refusal = CardSendRefusal())
            std::fprintf(stderr, "velmora-cli send: %s\n", refusal);
        else
            std::fprintf(stderr, "velmora-cli send: the card library refused Frame Start\n");
        return kExitCardFailure;
    }
    if (settings.framesFile && settings.count == 0) {
        // Nothing else tells the user that the command runs for as long as they let it.
        const SendFrame &frame = frames[static_cast<std::size_t>(settings.slot)];
        std::fprintf(stderr, "velmora-cli send: frame %c goes out every %u ms until Ctrl-C (its count is 0)\n",
                     'A' + settings.slot, static_cast<unsigned>(frame.intervalMs));
    }

    int status = kExitOk;
    bool sendingEnded = false;
    bool monitoring = settings.capture;
    bool sessionOver = false;
    std::optional<CardRunner::Clock::time_point> deadline;
    const NotificationLoopEnd end =
        HandleNotificationsUntil(runner, recorder.get(), deadline, [&](NotificationResult result) {
            switch (result) {
            case NotificationResult::Continue:
            case NotificationResult::LimitReached:
                return true;
            case NotificationResult::SendingEnded:
                sendingEnded = true;
                if (!settings.capture)
                    return false;
                // The frames still on the bus are shown for a moment; the tail ends even
                // while frames keep coming.
                deadline = CardRunner::Clock::now() + kCaptureTail;
                return true;
            case NotificationResult::CaptureStopped:
                // Without monitoring the card restarts and sending goes on; with it, the
                // capture has stopped, and sending stops with it as in the trace window.
                if (!monitoring)
                    return true;
                monitoring = false;
                status = kExitCaptureCut;
                return false;
            case NotificationResult::SinkFailed:
                if (!sink.error().empty()) {
                    std::fprintf(stderr, "velmora-cli send: %s\n", sink.error().c_str());
                    status = kExitFileFailure;
                }
                return false;
            case NotificationResult::Fatal:
                status = kExitCardFailure;
                sessionOver = true;
                return false;
            }
            return false;
        });
    // Repeating until Ctrl-C is what --count 0 asks for.
    if (end == NotificationLoopEnd::Interrupted && !sendingEnded && settings.count != 0)
        status = kExitInterrupted;
    if (!sessionOver) {
        if (!sendingEnded)
            BQ_FrameStop(session);
        if (monitoring)
            BQ_MonStop(session);
    }
    runner.close();
    sink.finish();
    return status;
}

}  // namespace velmora::cli
