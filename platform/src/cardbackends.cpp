#include "platform/cardbackends.h"

// Standard library
#include <mutex>

namespace platform {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<const CardBackend *> backends;
    const CardBackend *installed = nullptr;
};

// Constructed on first use: tables register from the static initialisers of the programs
// that link them, in no order the language fixes.
Registry &Backends()
{
    static Registry registry;
    return registry;
}

const CardBackend *FindLocked(const Registry &registry, std::string_view name)
{
    for (const CardBackend *backend : registry.backends) {
        if (backend->name != nullptr && name == backend->name)
            return backend;
    }
    return nullptr;
}

}  // namespace

void RegisterCardBackends(const CardBackend *table, std::size_t count)
{
    Registry &registry = Backends();
    std::lock_guard lock(registry.mutex);
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i].name != nullptr && FindLocked(registry, table[i].name) == nullptr)
            registry.backends.push_back(&table[i]);
    }
}

const CardBackend *FindCardBackend(std::string_view name)
{
    Registry &registry = Backends();
    std::lock_guard lock(registry.mutex);
    return FindLocked(registry, name);
}

std::vector<const CardBackend *> CardBackends()
{
    Registry &registry = Backends();
    std::lock_guard lock(registry.mutex);
    return registry.backends;
}

const CardBackend *InstalledCardBackend()
{
    Registry &registry = Backends();
    std::lock_guard lock(registry.mutex);
    return registry.installed;
}

void SetInstalledCardBackend(const CardBackend *backend)
{
    Registry &registry = Backends();
    std::lock_guard lock(registry.mutex);
    registry.installed = backend;
}

}  // namespace platform
