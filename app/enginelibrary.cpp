#include "enginelibrary.h"

// System
#include <dlfcn.h>

namespace velmora {

namespace {

template <typename F>
bool BindName(void *handle, const char *name, F &slot, std::string &error)
{
    slot = reinterpret_cast<F>(dlsym(handle, name));
    if (slot == nullptr)
        error = std::string("the macro engine has no operation ") + name;
    return slot != nullptr;
}

}  // namespace

EngineLibrary::~EngineLibrary()
{
    if (handle_)
        dlclose(handle_);
}

std::unique_ptr<EngineLibrary> EngineLibrary::load(const std::string &path, std::string &error)
{
    // Never unloaded: the thread of a macro that could not be stopped may still run in it
    // when the program ends.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        const char *why = dlerror();
        error = why ? why : ("cannot open " + path);
        return nullptr;
    }
    std::unique_ptr<EngineLibrary> library(new EngineLibrary(handle));
    MacroEngineFunctions &f = library->functions_;
    const bool ok = BindName(handle, "CreateEngine", f.CreateEngine, error)
        && BindName(handle, "AttachCard", f.AttachCard, error)
        && BindName(handle, "LoadMacro", f.LoadMacro, error)
        && BindName(handle, "SetNotify", f.SetNotify, error)
        && BindName(handle, "ExecuteMacro", f.ExecuteMacro, error)
        && BindName(handle, "AbortMacro", f.AbortMacro, error)
        && BindName(handle, "SetVirtualKey", f.SetVirtualKey, error)
        && BindName(handle, "FetchOutput", f.FetchOutput, error)
        && BindName(handle, "StopEngine", f.StopEngine, error)
        && BindName(handle, "DestroyEngine", f.DestroyEngine, error);
    if (!ok)
        return nullptr;
    f.SetBusMode = reinterpret_cast<decltype(f.SetBusMode)>(dlsym(handle, "SetBusMode"));
    f.MacroStuck = reinterpret_cast<decltype(f.MacroStuck)>(dlsym(handle, "MacroStuck"));
    return library;
}

}  // namespace velmora
