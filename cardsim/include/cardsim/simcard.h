// The simulated analyser card: its register file at the I/O base, the 72042 bus controller
// chip behind the chip port, the field buffer, the card timer, the noise generator, the
// external trigger inputs and the simulated IEBus with its units, all driven by a scenario.
//
// Facts a caller relies on:
// - Status word (offset 10): hardware version major 1 in bits 4..7, minor 0x02 in bits 8..15
//   (the card answers 0x0210 plus the state bits), bit 1 chip access ready, bit 2 field buffer
//   empty, bit 3 field buffer overflow.
// - Driver version request: low byte 0x10, high byte 0x01.
// - Card timer: 32 bits counting simulated microseconds from the card's creation (wraps after
//   about 71.6 minutes). A frame's time stamp is latched at its start bit: the start field
//   carries its low 16 bits, the master-address field its high 16 bits. Every other field
//   carries the low 16 bits of the timer at the end of that field.
// - Field buffer: 4096 fields. A field that arrives while it is full sets the overflow bit;
//   from then on fields are dropped until the card is stopped and run again (mode register
//   bit 2 cleared, then set), which also empties the buffer.
// - Deterministic clock: every status read advances simulated time by `deterministicStepUs`
//   (10 µs unless set); nothing else moves time, so a run is repeatable bit for bit.
//
// Thread safety: any thread may call any method. Every method takes one internal lock, except
// the reads of the field value and status registers, which only show a published copy of the
// oldest buffered field.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wave/bitdecoder.h"
#include "wave/cardfield.h"
#include "wave/edges.h"
#include "wave/polarity.h"

namespace platform {
class Device;
class PortIo;
}  // namespace platform

namespace cardsim {

enum class ClockMode { Deterministic, RealTime, FreeRunning };

struct SimOptions {
    std::string scenarioPath;  // empty = the built-in default scenario
    ClockMode clock = ClockMode::RealTime;
    double timeScale = 1.0;            // real-time mode: simulated seconds per real second
    std::uint16_t ioBase = 0x260;      // the card answers only at this base (direct ports)
    std::optional<std::uint64_t> seed; // overrides the scenario's seed
    std::uint32_t deterministicStepUs = 10;  // simulated time per status read (deterministic)
    // The simulated bus's own waveform goes to this file (.vcd, .sr, .csv, .bin); empty: none.
    std::string waveOutPath;

    // BRONDEL_SCENARIO (path), BRONDEL_SIM_CLOCK = deterministic | realtime | free,
    // BRONDEL_SIM_SCALE (number above 0), BRONDEL_SIM_SEED (decimal or 0x hex),
    // BRONDEL_WAVE_OUT (path).
    // Unset or unreadable values keep the defaults above.
    static SimOptions fromEnvironment();
};

// The waveform that a logic analyser recorded (or records now) of a real bus, in the place of
// the scenario's bus: the "logic" card. The card then only listens.
struct WaveOptions {
    // The file ("-": standard input), its format, its channels (the bus line, then the
    // external trigger inputs 1..8 in order) and the rate of raw samples.
    wave::SourceOptions source;
    int mode = wave::kAutoMode;  // 0, 1, 2, or wave::kAutoMode: found from the first frame
    wave::Polarity polarity = wave::Polarity::Auto;
    double glitchUs = wave::kDefaultGlitchUs;

    // BRONDEL_WAVE (the file), BRONDEL_WAVE_FORMAT (vcd, sr, csv or binary), BRONDEL_WAVE_CHANNELS
    // (comma-separated: the bus line's channel, then the trigger inputs'), BRONDEL_WAVE_RATE (of
    // raw samples, Hz, with k, M or G), BRONDEL_WAVE_MODE (0, 1, 2 or auto), BRONDEL_WAVE_POLARITY
    // (low, high or auto), BRONDEL_WAVE_GLITCH (microseconds). False with `error` saying which
    // variable is wrong; BRONDEL_WAVE must be set.
    static bool fromEnvironment(WaveOptions &out, std::string &error);
    // The same from `variable`, which gives a variable's value or null when it is unset.
    static bool fromVariables(const std::function<const char *(const char *name)> &variable,
                              WaveOptions &out, std::string &error);
};

// What the logic card's waveform gave, and what the card refused to do on it.
struct WaveReport {
    wave::DecoderCounts counts;
    int mode = wave::kAutoMode;  // the decoder's, once known
    bool ended = false;          // the waveform has ended (or could not be read on)
    std::string error;           // why it could not be read to its end; empty otherwise
    std::uint64_t refusedTransmissions = 0;  // frames the chip was told to send
    std::uint64_t refusedNoise = 0;          // times the noise generator was armed
};

// Why the logic card sends nothing and disturbs nothing.
constexpr const char *kListeningOnly = "This source only listens";

// Register offsets from the card's base.
namespace reg {
constexpr std::uint16_t Mode = 0;
constexpr std::uint16_t ExtTrigger = 2;
constexpr std::uint16_t NoiseIndex = 4;
constexpr std::uint16_t NoiseValue = 6;
constexpr std::uint16_t ChipPort = 8;
constexpr std::uint16_t Status = 10;
constexpr std::uint16_t ChipAccess = 12;
constexpr std::uint16_t FieldValue = 16;
constexpr std::uint16_t FieldStatus = 18;
constexpr std::uint16_t FieldTime = 20;
constexpr std::uint16_t Span = 22;  // ports the card occupies from its base
}  // namespace reg

namespace status {
constexpr std::uint16_t ChipReady = 0x0002;
constexpr std::uint16_t BufferEmpty = 0x0004;
constexpr std::uint16_t Overflow = 0x0008;
constexpr std::uint16_t HardwareVersion = 0x0210;  // major 1 (bits 4..7), minor 0x02 (bits 8..15)
}  // namespace status

// Field status bits as the card records them.
namespace field = ::wave::field;

constexpr std::uint8_t DriverVersionLow = 0x10;
constexpr std::uint8_t DriverVersionHigh = 0x01;
constexpr std::size_t FieldBufferDepth = 4096;

// Driver request codes.
constexpr std::uint32_t RequestPortRead = 0x222000;
constexpr std::uint32_t RequestPortWrite = 0x222004;
constexpr std::uint32_t RequestDriverVersion = 0x22200C;

// One frame as it went out on the bus.
struct BusFrame {
    std::uint64_t startUs = 0;  // simulated time of the start bit
    std::uint64_t endUs = 0;    // end of the last field sent
    bool broadcast = false;     // bus bit 0 (true here) = broadcast
    std::uint16_t from = 0;
    std::uint16_t to = 0;
    std::uint8_t control = 0;
    std::vector<std::uint8_t> data;  // the message bytes (the frame's length field gives size)
    bool sentByCard = false;         // the card's own chip sent it
    bool acknowledged = true;        // the header was acknowledged (always true for broadcast)
    bool disturbed = false;          // the noise generator disturbed one of its fields
};

class CardModel;

class SimCard {
public:
    // Loads the scenario; nullptr and *error = "FILE:LINE: what is wrong" on a bad file.
    static std::unique_ptr<SimCard> create(const SimOptions &options, std::string *error);
    // The logic card: the bus is the waveform of `source` (opened from wave.source); its
    // clock as `options` say, but a `live` stream delivers its fields as they come. Nullptr
    // and *error when the waveform was sampled too slowly for its mode.
    static std::unique_ptr<SimCard> createListening(const SimOptions &options,
                                                    const WaveOptions &wave,
                                                    std::unique_ptr<wave::EdgeSource> source,
                                                    bool live, std::string *error);
    // The same, opening wave.source: nullptr and *error when it cannot be read.
    static std::unique_ptr<SimCard> openListening(const SimOptions &options,
                                                  const WaveOptions &wave, std::string *error);
    ~SimCard();
    SimCard(const SimCard &) = delete;
    SimCard &operator=(const SimCard &) = delete;

    // Register access by offset from the base (0..20, even offsets).
    std::uint16_t readRegister(std::uint16_t offset);
    void writeRegister(std::uint16_t offset, std::uint16_t value);
    // Absolute ports: the card answers at ioBase..ioBase+21; any other port reads 0xFFFF.
    std::uint16_t portIn(std::uint16_t port);
    void portOut(std::uint16_t port, std::uint16_t value);
    // The three driver requests (offsets relative to the base); false for any other code or
    // for buffers too small for the request.
    bool driverRequest(std::uint32_t code, const void *in, std::size_t inSize, void *out,
                       std::size_t outSize);

    // Inspection and control for tests.
    std::uint16_t modeRegister();
    std::uint16_t triggerRegister();
    std::uint16_t noiseRegister(unsigned index);
    std::uint8_t chipRegister(std::uint8_t chipRegisterNumber);
    std::uint16_t chipOwnAddress();
    std::uint64_t simulatedTimeUs();
    // How long, in microseconds of the system's clock, until the card may have something new
    // for its reader: 0 while a field waits in the buffer (or it overflowed), when `fields`
    // says the reader takes them; until the bus's next event otherwise (while a frame is on
    // the bus, its end, when all its fields are there and the chip has it); UINT64_MAX when
    // nothing is due. Meaningful on the real-time clock; 0 on the others, whose time moves
    // only as the card is read.
    std::uint64_t systemUsUntilNextChange(bool fields);
    // Called, outside the card's lock, after a test hook changed the bus's schedule
    // (injectFrameToCard, injectChipFault, setTriggerInput, advanceUs), and by the logic
    // card's waveform reader as new fields come, so that a reader waiting for the schedule's
    // next event looks again. It must take no lock of the card's.
    void setScheduleChanged(std::function<void()> changed);
    std::size_t fieldsBuffered();
    std::vector<BusFrame> busLog();  // the most recent frames, oldest first (bounded)
    void clearBusLog();
    // Moves simulated time forward by `us` (any clock mode), running the bus meanwhile.
    void advanceUs(std::uint64_t us);
    // Puts a frame on the bus at simulated time `atUs` (or as soon as the bus is free after it),
    // from unit `from` to the card's own address (or broadcast to FFF).
    void injectFrameToCard(std::uint64_t atUs, std::uint16_t from, std::uint8_t control,
                           const std::vector<std::uint8_t> &data, bool broadcast = false);
    // Has the chip report a fault at simulated time `atUs` (at once when that has passed), as
    // a scenario's `fault AT code CODE` line does: receive stopped 7, 11 or 12, receive buffer
    // full 5 or 9. Returns the time it is due. Like that line, it is lost while the chip is
    // not set up.
    std::uint64_t injectChipFault(std::uint64_t atUs, std::uint8_t code);
    // Sets an external trigger input (1..8) to a level now.
    void setTriggerInput(unsigned input, bool level);
    // Ends the simulated bus's waveform (SimOptions::waveOutPath) now and gives its file its
    // name; false with `error` when it could not be written. True when there is none.
    bool finishWaveOut(std::string &error);
    // The logic card's report; nullopt on a simulated bus.
    std::optional<WaveReport> waveReport();
    // The logic card's waveform has ended and the card holds none of its fields any more.
    bool waveFinished();

private:
    // The lock around the model. The capture loop reads a register four times per field,
    // millions of times a second, from one thread; the other callers (test hooks) are rare
    // and hold the lock briefly. A spin lock whose release is a plain store costs about half
    // of a mutex there; a waiter spins a little and then yields its processor.
    class ModelLock {
    public:
        void lock()
        {
            while (held_.exchange(true, std::memory_order_acquire))
                waitUntilFree();
        }
        void unlock() { held_.store(false, std::memory_order_release); }

    private:
        void waitUntilFree();
        std::atomic<bool> held_{false};
    };

    explicit SimCard(std::unique_ptr<CardModel> model, std::uint16_t ioBase);
    void scheduleChanged();

    ModelLock lock_;
    std::unique_ptr<CardModel> model_;
    std::function<void()> scheduleChanged_;
    std::uint16_t ioBase_;
};

// The driver device for the platform layer: answers the port read, port write and driver
// version requests.
std::unique_ptr<platform::Device> MakeDriverDevice(std::shared_ptr<SimCard> card);
// Direct port access for the platform layer: enable() always succeeds; in16/out16 reach
// portIn/portOut.
std::unique_ptr<platform::PortIo> MakePortIo(std::shared_ptr<SimCard> card);

}  // namespace cardsim
