#include "sigrokmetadata.h"

// Standard library
#include <charconv>

// Own
#include "messagetext.h"
#include "sigrokrate.h"

namespace wave {

namespace {

// Probes a session may declare (sigrok's own devices have at most a few dozen).
constexpr unsigned kMaxProbes = 8 * kMaxUnitSize;

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool Number(std::string_view text, unsigned &value)
{
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    return problem == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool ParseSigrokMetadata(std::string_view text, SigrokMetadata &metadata, std::string &error)
{
    metadata = SigrokMetadata();
    std::string section;
    bool deviceSeen = false;
    bool inDevice = false;
    bool rateGiven = false;
    unsigned totalProbes = 0;
    std::vector<std::pair<unsigned, std::string>> probes;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                error = "metadata: a bad section line " + Quoted(line);
                return false;
            }
            // The first device's section holds the logic samples; a further device is not read.
            inDevice = !deviceSeen && line.substr(1, 7) == "device ";
            deviceSeen = deviceSeen || inDevice;
            continue;
        }
        if (!inDevice)
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = Trimmed(line.substr(0, eq));
        const std::string_view value = Trimmed(line.substr(eq + 1));
        if (key == "capturefile") {
            metadata.captureFile = std::string(value);
        } else if (key == "samplerate") {
            metadata.sampleRateHz = ParseSigrokRate(value);
            rateGiven = true;
            if (metadata.sampleRateHz == 0) {
                error = "metadata: sample rate " + Quoted(value) + " is no rate";
                return false;
            }
        } else if (key == "unitsize") {
            if (!Number(value, metadata.unitSize) || metadata.unitSize == 0 ||
                metadata.unitSize > kMaxUnitSize) {
                error = "metadata: unit size " + Quoted(value) + " is not 1 to " + std::to_string(kMaxUnitSize);
                return false;
            }
        } else if (key == "total probes") {
            if (!Number(value, totalProbes) || totalProbes > kMaxProbes) {
                error = "metadata: total probes " + Quoted(value) + " is not 0 to " + std::to_string(kMaxProbes);
                return false;
            }
        } else if (key.substr(0, 5) == "probe") {
            unsigned number = 0;
            if (!Number(key.substr(5), number) || number == 0 || number > kMaxProbes) {
                error = "metadata: " + Quoted(key) + " is no probe";
                return false;
            }
            probes.emplace_back(number, std::string(value));
        }
    }
    if (metadata.captureFile.empty()) {
        error = "metadata names no logic samples (no capturefile)";
        return false;
    }
    if (!rateGiven) {
        error = "metadata gives no sample rate";
        return false;
    }
    unsigned highest = totalProbes;
    for (const auto &probe : probes)
        highest = std::max(highest, probe.first);
    if (metadata.unitSize == 0)  // older sessions leave it out
        metadata.unitSize = highest == 0 ? 1 : (highest + 7) / 8;
    if (highest > 8 * metadata.unitSize) {
        error = "metadata: " + std::to_string(highest) + " probes do not fit in samples of " +
                std::to_string(metadata.unitSize) + " bytes";
        return false;
    }
    metadata.probeNames.assign(highest, std::string());
    for (const auto &probe : probes)
        metadata.probeNames[probe.first - 1] = probe.second.empty() ? std::to_string(probe.first - 1) : probe.second;
    return true;
}

}  // namespace wave
