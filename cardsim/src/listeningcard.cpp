// The logic card on a waveform file or stream.
#include "cardsim/simcard.h"

// System
#include <sys/stat.h>

namespace cardsim {

namespace {

// A pipe or standard input: the waveform comes as it is recorded.
bool LiveSource(const std::string &path)
{
    struct stat st {};
    return path == "-" || (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

}  // namespace

std::unique_ptr<SimCard> SimCard::openListening(const SimOptions &options, const WaveOptions &wave,
                                                std::string *error)
{
    std::string message;
    std::unique_ptr<wave::EdgeSource> source = wave::OpenEdgeSource(wave.source, message);
    if (!source) {
        if (error)
            *error = message;
        return nullptr;
    }
    return createListening(options, wave, std::move(source), LiveSource(wave.source.path), error);
}

}  // namespace cardsim
