// The loaded card library: libbrondel.so opened with dlopen and its imported operations
// bound through its table of export numbers.
#pragma once

#include <memory>
#include <string>

#include "brondel.h"
#include "cardfunctions.h"

namespace velmora {

class CardLibrary {
public:
    ~CardLibrary();
    CardLibrary(const CardLibrary &) = delete;
    CardLibrary &operator=(const CardLibrary &) = delete;

    // Opens the library at `path` and binds it; null with `error` set when either fails.
    static std::unique_ptr<CardLibrary> load(const std::string &path, std::string &error);

    // Binds the imported export numbers of `table` (entries 0..BQ_ORDINAL_COUNT). Refuses a
    // table whose entry carries another number or no function, naming the first such entry.
    static bool bind(const BQ_OrdinalEntry *table, CardFunctions &out, std::string &error);

    const CardFunctions &functions() const { return functions_; }

private:
    explicit CardLibrary(void *handle) : handle_(handle) {}

    void *handle_;
    CardFunctions functions_;
};

}  // namespace velmora
