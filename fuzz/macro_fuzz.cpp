// The macro engine on any text: compiled in the engine's sandbox and, when it compiles, run
// for a few milliseconds on the simulated card, then aborted. A run that the abort cannot
// stop, or a crash or leak of the sanitizers on the way, is a finding.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

#include "brondel.h"
#include "macroloader.h"
#include "ostrik.h"

namespace {

// How long each input runs before the abort.
constexpr std::chrono::milliseconds kRunFor{5};
// A run that AbortMacro's own wait did not see end may be slow under the sanitizers (one long
// library call); one that has not ended this long after the abort never ends.
constexpr std::chrono::seconds kNeverEnds{10};
constexpr std::int32_t kOwnAddress = 0x111;
constexpr std::int32_t kTraceRecords = 100000;

void Ignore(void *, std::uint32_t, std::uintptr_t, std::intptr_t) {}

CardSession *session = nullptr;
const char *MacroPath();

// At exit, before the static objects of the simulated card go, so that its worker stops
// first; and the input file goes.
void CloseCard()
{
    BQ_MacStop(session);
    BQ_Close(session);
    std::remove(MacroPath());
}

// The simulated card in macro mode, opened once for the whole fuzzing run.
CardSession *Card()
{
    static NotifyWindow quiet{&Ignore, nullptr};
    if (session == nullptr) {
        setenv("BRONDEL_CARD", "sim", 1);
        setenv("BRONDEL_SIM_CLOCK", "realtime", 1);
        CardSession *opened = BQ_Open(0x260, 1, 0, kTraceRecords, &quiet, BQ_MSG_NOTIFY);
        if (opened == nullptr) {
            std::fprintf(stderr, "the simulated card did not open\n");
            std::abort();
        }
        BQ_SetMadr(opened, kOwnAddress);
        BQ_MacStart(opened);
        session = opened;
        std::atexit(CloseCard);
    }
    return session;
}

// The file LoadMacro reads each input from.
const char *MacroPath()
{
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_macro_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        return std::string(name);
    }();
    return path.c_str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    ostrik::LoadError error;
    if (!ostrik::CheckMacroText(text, "fuzz.bqm", error))
        return 0;
    std::FILE *file = std::fopen(MacroPath(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();

    OstrikEngine *engine = CreateEngine();
    if (engine == nullptr || AttachCard(engine, Card()) != 0)
        std::abort();
    std::int32_t number = 0;
    char message[OSTRIK_ERROR_TEXT_SIZE];
    if (LoadMacro(engine, MacroPath(), &number, message) == 0 && ExecuteMacro(engine) == 0) {
        std::this_thread::sleep_for(kRunFor);
        AbortMacro(engine);
        const auto giveUp = std::chrono::steady_clock::now() + kNeverEnds;
        while (MacroStuck(engine) != 0 && LoadMacro(engine, MacroPath(), &number, message) != 0) {
            if (std::chrono::steady_clock::now() > giveUp) {
                std::fprintf(stderr, "the abort did not stop the macro\n");
                std::abort();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    StopEngine(engine);
    DestroyEngine(engine);
    return 0;
}
