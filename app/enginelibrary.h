// The loaded macro engine: libostrik.so opened with dlopen and the operations of the engine
// contract bound by name (the optional SetBusMode and MacroStuck where the engine has them).
// The library stays loaded until the program ends. The program runs without it; its macro
// window then reports that no engine can be made.
#pragma once

#include <memory>
#include <string>

#include "macroenginefunctions.h"

namespace velmora {

class EngineLibrary {
public:
    ~EngineLibrary();
    EngineLibrary(const EngineLibrary &) = delete;
    EngineLibrary &operator=(const EngineLibrary &) = delete;

    // Opens the library at `path` and binds it; null with `error` set when either fails.
    static std::unique_ptr<EngineLibrary> load(const std::string &path, std::string &error);

    const MacroEngineFunctions &functions() const { return functions_; }

private:
    explicit EngineLibrary(void *handle) : handle_(handle) {}

    void *handle_;
    MacroEngineFunctions functions_;
};

}  // namespace velmora
