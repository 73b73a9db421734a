#include "cardchoice.h"

// Own
#include "port.h"

// Simulated card
#include "cardsim/simcard.h"

// Platform
#include "platform/device.h"
#include "platform/ports.h"
#include "platform/systemversion.h"

// System
#include <unistd.h>

// Standard library
#include <cstdlib>
#include <memory>

namespace brondel {

namespace {

std::shared_ptr<cardsim::SimCard> activeSim;
// The simulated card's port access; installed in the platform layer while a card is open.
std::unique_ptr<platform::PortIo> simPorts;
bool deviceProviderInstalled = false;

bool CreateSimCard(std::string &error)
{
    const cardsim::SimOptions options = cardsim::SimOptions::fromEnvironment();
    std::string loadError;
    std::unique_ptr<cardsim::SimCard> card = cardsim::SimCard::create(options, &loadError);
    if (!card) {
        error = loadError;
        return false;
    }
    activeSim = std::move(card);
    // The library measures its waits on the card and its send intervals with the simulated
    // card's own time, so that they agree with its bus: in the deterministic mode that time
    // moves only as the card is read. The free-running clock jumps from frame to frame and
    // would cut every wait short; there the system's tick count stays.
    if (options.clock != cardsim::ClockMode::FreeRunning) {
        cardsim::SimCard *sim = activeSim.get();
        // A deterministic card's time stands still while nobody reads it; a real-time one
        // runs `timeScale` times as fast as the system's clock.
        const double rate =
            options.clock == cardsim::ClockMode::Deterministic ? 0.0 : options.timeScale;
        SetCardClock([sim] { return static_cast<std::uint32_t>(sim->simulatedTimeUs() / 1000); },
                     rate);
    }
    return true;
}

}  // namespace

bool ChosenCard(CardChoice &choice, std::string &error)
{
    const char *value = std::getenv("BRONDEL_CARD");
    if (value == nullptr || *value == '\0') {
        choice = ::access(kDriverDevicePath, F_OK) == 0 ? CardChoice::Driver : CardChoice::Sim;
        return true;
    }
    const std::string name = value;
    if (name == "sim")
        choice = CardChoice::Sim;
    else if (name == "sim-ports")
        choice = CardChoice::SimPorts;
    else if (name == "driver")
        choice = CardChoice::Driver;
    else if (name == "ports")
        choice = CardChoice::Ports;
    else {
        error = "BRONDEL_CARD: unknown card \"" + name + "\" (sim, sim-ports, driver or ports)";
        return false;
    }
    return true;
}

bool InstallCard(std::string &error)
{
    CardChoice choice = CardChoice::Sim;
    if (!ChosenCard(choice, error))
        return false;
    RemoveCard();
    switch (choice) {
    case CardChoice::Sim: {
        if (!CreateSimCard(error))
            return false;
        std::shared_ptr<cardsim::SimCard> card = activeSim;
        platform::SetDeviceProvider(
            [card](const std::string &path) -> std::unique_ptr<platform::Device> {
                if (path != kDriverDevicePath)
                    return nullptr;
                return cardsim::MakeDriverDevice(card);
            });
        deviceProviderInstalled = true;
        platform::SetSystemVersionForAccess(false);
        return true;
    }
    case CardChoice::SimPorts:
        if (!CreateSimCard(error))
            return false;
        simPorts = cardsim::MakePortIo(activeSim);
        platform::SetPortIo(simPorts.get());
        platform::SetSystemVersionForAccess(true);
        return true;
    case CardChoice::Driver:
        platform::SetSystemVersionForAccess(false);
        return true;
    case CardChoice::Ports:
        platform::SetSystemVersionForAccess(true);
        return true;
    }
    return true;
}

void RemoveCard()
{
    SetCardClock({}, 1.0);
    if (deviceProviderInstalled) {
        platform::SetDeviceProvider({});
        deviceProviderInstalled = false;
    }
    if (simPorts) {
        platform::SetPortIo(nullptr);
        simPorts.reset();
    }
    activeSim.reset();
}

cardsim::SimCard *ActiveSimCard()
{
    return activeSim.get();
}

}  // namespace brondel
