#include "cardinstall.h"

// Own
#include "port.h"

// Platform
#include "platform/systemversion.h"

// System
#include <unistd.h>

// Standard library
#include <cstdlib>

namespace brondel {

namespace {

// The real card's two accesses: the platform layer's own device requests and port
// instructions, with nothing to install.
constexpr platform::CardBackend kRealCard[] = {
    {.name = "driver", .access = platform::CardAccess::Driver},
    {.name = "ports", .access = platform::CardAccess::Ports},
};

const platform::CardBackend *installed = nullptr;

const platform::CardBackend *RealCard(std::string_view name)
{
    for (const platform::CardBackend &access : kRealCard) {
        if (name == access.name)
            return &access;
    }
    return nullptr;
}

// "a, b, c or d": every name BRONDEL_CARD takes, the linked back-ends first.
std::string KnownCards()
{
    std::vector<const char *> names;
    for (const platform::CardBackend *backend : platform::CardBackends())
        names.push_back(backend->name);
    for (const platform::CardBackend &access : kRealCard)
        names.push_back(access.name);
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            list += i + 1 == names.size() ? " or " : ", ";
        list += names[i];
    }
    return list;
}

const platform::CardBackend *DefaultCard()
{
    if (::access(kDriverDevicePath, F_OK) == 0)
        return RealCard("driver");
    const std::vector<const platform::CardBackend *> linked = platform::CardBackends();
    return linked.empty() ? RealCard("driver") : linked.front();
}

}  // namespace

const platform::CardBackend *ChosenCard(std::string &error)
{
    const char *value = std::getenv("BRONDEL_CARD");
    if (value == nullptr || *value == '\0')
        return DefaultCard();
    if (const platform::CardBackend *access = RealCard(value))
        return access;
    if (const platform::CardBackend *backend = platform::FindCardBackend(value))
        return backend;
    error = std::string("BRONDEL_CARD: unknown card \"") + value + "\" (" + KnownCards() + ")";
    return nullptr;
}

bool InstallCard(std::string &error)
{
    const platform::CardBackend *card = ChosenCard(error);
    if (card == nullptr)
        return false;
    RemoveCard();
    platform::CardClock clock;
    if (card->install != nullptr && !card->install(error, clock))
        return false;
    installed = card;
    platform::SetInstalledCardBackend(card);
    SetCardClock(std::move(clock));
    platform::SetSystemVersionForAccess(card->access == platform::CardAccess::Ports);
    return true;
}

void RemoveCard()
{
    SetCardClock({});
    if (installed != nullptr && installed->remove != nullptr)
        installed->remove();
    installed = nullptr;
    platform::SetInstalledCardBackend(nullptr);
}

}  // namespace brondel
