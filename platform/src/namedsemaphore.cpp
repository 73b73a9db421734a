#include "platform/semaphore.h"

// Standard library
#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>

namespace platform {

namespace {

class CountingSemaphore : public NamedSemaphore {
public:
    CountingSemaphore(int initial, int maximum) : count_(initial), maximum_(maximum) {}

    // A time-out of 0xFFFFFFFF waits without limit, as the system's INFINITE does.
    bool wait(std::uint32_t timeoutMs) override
    {
        std::unique_lock lock(mutex_);
        const auto available = [this] { return count_ > 0; };
        if (timeoutMs == std::numeric_limits<std::uint32_t>::max())
            changed_.wait(lock, available);
        else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), available))
            return false;
        --count_;
        return true;
    }

    bool release() override
    {
        {
            std::lock_guard lock(mutex_);
            if (count_ >= maximum_)
                return false;
            ++count_;
        }
        changed_.notify_one();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_;
    const int maximum_;
};

// Names live as long as someone holds the semaphore, as on the system.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<CountingSemaphore>> byName;
};

Registry &Semaphores()
{
    static Registry registry;
    return registry;
}

}  // namespace

std::shared_ptr<NamedSemaphore> NamedSemaphore::open(const std::string &name, int initial,
                                                     int maximum)
{
    if (maximum <= 0 || initial < 0 || initial > maximum)
        return nullptr;
    if (name.empty())
        return std::make_shared<CountingSemaphore>(initial, maximum);

    Registry &registry = Semaphores();
    std::lock_guard lock(registry.mutex);
    // An open name gives the existing semaphore; its counts stay as they are.
    std::weak_ptr<CountingSemaphore> &entry = registry.byName[name];
    if (auto existing = entry.lock())
        return existing;
    auto created = std::make_shared<CountingSemaphore>(initial, maximum);
    entry = created;
    return created;
}

}  // namespace platform
