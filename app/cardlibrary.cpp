#include "cardlibrary.h"

// Standard library
#include <utility>

// System
#include <dlfcn.h>

namespace velmora {

namespace {

template <typename F>
bool bindOrdinal(const BQ_OrdinalEntry *table, int ordinal, F &slot, std::string &error)
{
    const BQ_OrdinalEntry &entry = table[ordinal];
    if (entry.ordinal != ordinal || entry.function == nullptr) {
        error = "the card library has no operation of export number " + std::to_string(ordinal);
        return false;
    }
    slot = reinterpret_cast<F>(entry.function);
    return true;
}

}  // namespace

CardLibrary::~CardLibrary()
{
    if (handle_)
        dlclose(handle_);
}

bool CardLibrary::bind(const BQ_OrdinalEntry *table, CardFunctions &out, std::string &error)
{
    if (table == nullptr) {
        error = "the card library has no table of export numbers";
        return false;
    }
    CardFunctions f;
    const bool ok = bindOrdinal(table, 2, f.DrawFrameText, error)
        && bindOrdinal(table, 3, f.Open, error) && bindOrdinal(table, 4, f.Close, error)
        && bindOrdinal(table, 5, f.MonStart, error) && bindOrdinal(table, 6, f.MonStop, error)
        && bindOrdinal(table, 8, f.GetHWVer, error) && bindOrdinal(table, 9, f.SetError, error)
        && bindOrdinal(table, 10, f.SetTrigger, error)
        && bindOrdinal(table, 11, f.EnableTrigger, error)
        && bindOrdinal(table, 12, f.DisableTrigger, error)
        && bindOrdinal(table, 13, f.RecvFrom, error)
        && bindOrdinal(table, 15, f.SetTrigCondition, error)
        && bindOrdinal(table, 16, f.SetSendFrame, error)
        && bindOrdinal(table, 17, f.SetEventAction, error)
        && bindOrdinal(table, 18, f.FrameStart, error)
        && bindOrdinal(table, 19, f.FrameStop, error)
        && bindOrdinal(table, 22, f.MacStart, error) && bindOrdinal(table, 23, f.MacStop, error)
        && bindOrdinal(table, 26, f.SetMadr, error) && bindOrdinal(table, 27, f.GetDrvVer, error)
        && bindOrdinal(table, 28, f.GetDllVer, error);
    if (ok)
        out = f;
    return ok;
}

std::unique_ptr<CardLibrary> CardLibrary::load(const std::string &path, std::string &error)
{
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *why = dlerror();
        error = why ? why : ("cannot open " + path);
        return nullptr;
    }
    std::unique_ptr<CardLibrary> library(new CardLibrary(handle));
    const auto *table = static_cast<const BQ_OrdinalEntry *>(dlsym(handle, "BQ_OrdinalTable"));
    if (!bind(table, library->functions_, error))
        return nullptr;
    return library;
}

}  // namespace velmora
