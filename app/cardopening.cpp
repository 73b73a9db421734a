#include "cardopening.h"

#include "profilekeys.h"
#include "wavechoice.h"

// Platform
#include "platform/cardbackends.h"

namespace velmora {

std::string TraceMemorySizeRange()
{
    return "The trace memory size is 0 to " + std::to_string(ConfigSettings::kLargestSize) + " KBytes.";
}

bool OpenCard(const CardOpenRequest &request, TraceState &state, CardLink &card,
              MessageSink &messages, ProfileAccess &profile)
{
    if (!request.dialogAccepted)
        return true;
    const ConfigSettings &s = request.settings;
    state.TraceMode = s.TMode;
    state.CardMode = s.Mode;
    if (!ConfigSettings::isSizeAccepted(s.MaxSize)) {
        messages.showMessageWithDetail(MessageOwner::System, kTooLargeBufferMessage, TraceMemorySizeRange());
        return true;
    }
    state.TraceCapacity = ConfigSettings::traceCapacity(s.MaxSize);
    // A waveform without a mode of its own is read in the card's.
    ExportWaveModeDefault(s.Mode);
    card.CardHandle = card.functions->Open(s.IoAdr, s.Mode, s.TMode, state.TraceCapacity,
                                           request.notifyWindow, kCardNotifyMessage);
    if (card.CardHandle == nullptr) {
        messages.showMessage(MessageOwner::System, "Korvex Initialize Error!!");
        return true;
    }
    const platform::CardBackend *backend = platform::InstalledCardBackend();
    card.sendRefusal = backend != nullptr ? backend->sendRefusal : nullptr;
    if (request.pushCardOpenConditions)
        request.pushCardOpenConditions();
    s.write(profile);
    if (!request.card.empty())
        profile.writeString(profilekey::config::Section, profilekey::config::Card, request.card);
    return false;
}

}  // namespace velmora
