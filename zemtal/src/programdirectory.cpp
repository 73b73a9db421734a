// Contracts
#include "zemtal.h"

// Project
#include "export.h"
#include "platform/debug.h"

// System
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Standard library
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

std::string FromEnvironment(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string HomeDirectory()
{
    std::string home = FromEnvironment("HOME");
    if (!home.empty())
        return home;
    // No HOME (a service, a stripped environment): the account's home from the user database.
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0
        && found != nullptr && found->pw_dir != nullptr)
        home = found->pw_dir;
    return home;
}

std::string WithSeparator(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::string ChooseDirectory()
{
    const std::string own = FromEnvironment("VELMORA_HOME");
    if (!own.empty())
        return WithSeparator(own);
    // A relative XDG_CONFIG_HOME is invalid by its own rules and ignored.
    const std::string config = FromEnvironment("XDG_CONFIG_HOME");
    if (!config.empty() && config.front() == '/')
        return WithSeparator(config) + "velmora/";
    const std::string home = HomeDirectory();
    if (!home.empty())
        return WithSeparator(home) + ".config/velmora/";
    return "./";
}

// mkdir -p, new folders private to the user. Failure is written to the debug output only:
// the caller learns of it when it cannot write its file there, and reports that.
void MakeDirectory(const std::string &path)
{
    for (std::size_t end = path.find('/', 1); end != std::string::npos;
         end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            platform::DebugOutput("zemtal: cannot create folder \"%s\": %s", part.c_str(),
                                  std::strerror(errno));
    }
}

}  // namespace

// The returned text stays valid for the life of the library: every distinct directory is
// kept once, so a later call (after the environment changed) never invalidates an earlier
// pointer.
extern "C" ZEMTAL_EXPORT const char *ProgramDirectory(void)
{
    static std::mutex mutex;
    static std::set<std::string> known;

    const std::string directory = ChooseDirectory();
    MakeDirectory(directory);
    std::lock_guard lock(mutex);
    return known.insert(directory).first->c_str();
}
