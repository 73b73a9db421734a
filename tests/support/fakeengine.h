// A macro engine for tests: the engine contract's operations over a scripted engine that
// records its calls, fails where the test says, and prints the lines the test gives it. Its
// handles are checked, so a call on a destroyed engine fails the test. print() and end() post
// the registered messages as the real engine does, from whatever thread calls them.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "macroenginefunctions.h"

namespace velmora::test {

class FakeEngine {
public:
    struct Registration {
        std::int32_t kind;
        NotifyWindow *window;
        std::uint32_t message;
    };

    bool createFails = false;
    bool attachFails = false;
    bool executeFails = false;
    bool loadFails = false;
    bool endsOnAbort = false;  // AbortMacro posts the end before it returns, as the engine does
    bool stuck = false;        // MacroStuck says that AbortMacro could not stop the macro
    std::int32_t loadErrorNumber = 0;
    std::string loadErrorText;
    CardSession *attachedTo = nullptr;
    std::int32_t busMode = -1;  // the last SetBusMode
    std::string loadedPath;
    int created = 0;

    FakeEngine() { current() = this; }
    ~FakeEngine() { current() = nullptr; }

    static FakeEngine *&current()
    {
        static FakeEngine *engine = nullptr;
        return engine;
    }

    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    void clearCalls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }
    std::vector<Registration> registrations() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return registrations_;
    }
    int liveEngines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(live_.size());
    }
    std::size_t waiting(std::int32_t kind) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = output_.find(kind);
        return it == output_.end() ? 0 : it->second.size();
    }

    // The macro prints `text` as a line of `kind` at `ms` since Execute.
    void print(std::int32_t kind, const std::string &text, std::uint32_t ms = 0)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            output_[kind].push_back({++numbers_[kind], ms, text});
        }
        post(kind);
    }
    // The macro ends by itself.
    void end() { post(OSTRIK_OUTPUT_END); }

    MacroEngineFunctions functions() const
    {
        MacroEngineFunctions f;
        f.CreateEngine = []() -> OstrikEngine * {
            FakeEngine *e = current();
            e->record("Create");
            if (e->createFails)
                return nullptr;
            std::lock_guard<std::mutex> lock(e->mutex_);
            auto *handle = reinterpret_cast<OstrikEngine *>(std::uintptr_t{0x5000} + ++e->created);
            e->live_.insert(handle);
            return handle;
        };
        f.AttachCard = [](OstrikEngine *engine, CardSession *session) -> std::int32_t {
            FakeEngine *e = current();
            e->check(engine, "Attach");
            e->attachedTo = session;
            return e->attachFails ? 1 : 0;
        };
        f.LoadMacro = [](OstrikEngine *engine, const char *path, std::int32_t *number,
                         char *text) -> std::int32_t {
            FakeEngine *e = current();
            e->check(engine, std::string("Load ") + path);
            e->loadedPath = path;
            if (!e->loadFails)
                return 0;
            *number = e->loadErrorNumber;
            std::strncpy(text, e->loadErrorText.c_str(), OSTRIK_ERROR_TEXT_SIZE - 1);
            text[OSTRIK_ERROR_TEXT_SIZE - 1] = 0;
            return 1;
        };
        f.SetNotify = [](OstrikEngine *engine, std::int32_t kind, NotifyWindow *window,
                         std::uint32_t message) {
            FakeEngine *e = current();
            e->check(engine, "SetNotify " + std::to_string(kind) + " " + std::to_string(message));
            std::lock_guard<std::mutex> lock(e->mutex_);
            e->registrations_.push_back({kind, window, message});
        };
        f.SetBusMode = [](OstrikEngine *engine, std::int32_t mode) {
            FakeEngine *e = current();
            e->check(engine, "");
            e->busMode = mode;
        };
        f.ExecuteMacro = [](OstrikEngine *engine) -> std::int32_t {
            FakeEngine *e = current();
            e->check(engine, "Execute");
            return e->executeFails ? 1 : 0;
        };
        f.AbortMacro = [](OstrikEngine *engine) {
            FakeEngine *e = current();
            e->check(engine, "Abort");
            if (e->endsOnAbort)
                e->end();
        };
        f.MacroStuck = [](OstrikEngine *engine) -> std::int32_t {
            FakeEngine *e = current();
            e->check(engine, "");
            return e->stuck ? 1 : 0;
        };
        f.SetVirtualKey = [](OstrikEngine *engine, std::int32_t key, std::int32_t state) {
            current()->check(engine, "Key " + std::to_string(key) + " " + std::to_string(state));
        };
        f.FetchOutput = [](OstrikEngine *engine, std::int32_t kind, std::uint8_t *buffer) -> std::int32_t {
            FakeEngine *e = current();
            e->check(engine, "");
            std::lock_guard<std::mutex> lock(e->mutex_);
            auto &queue = e->output_[kind];
            if (queue.empty())
                return 1;
            const Line line = queue.front();
            queue.pop_front();
            for (int i = 0; i < 4; ++i) {
                buffer[i] = static_cast<std::uint8_t>(line.number >> (8 * i));
                buffer[4 + i] = static_cast<std::uint8_t>(line.ms >> (8 * i));
            }
            std::snprintf(reinterpret_cast<char *>(buffer + 8), OSTRIK_OUTPUT_BUFFER_SIZE - 8,
                          "%s", line.text.c_str());
            return 0;
        };
        f.StopEngine = [](OstrikEngine *engine) { current()->check(engine, "Stop"); };
        f.DestroyEngine = [](OstrikEngine *engine) {
            FakeEngine *e = current();
            e->check(engine, "Destroy");
            std::lock_guard<std::mutex> lock(e->mutex_);
            e->live_.erase(engine);
            e->registrations_.clear();
            e->output_.clear();
        };
        return f;
    }

private:
    struct Line {
        std::uint32_t number;
        std::uint32_t ms;
        std::string text;
    };

    void record(const std::string &call)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
    }
    // Records `call` (none when empty) after checking that `engine` is alive.
    void check(OstrikEngine *engine, const std::string &call)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (live_.count(engine) == 0)
            ADD_FAILURE() << "engine call on a handle that is not alive: " << call;
        if (!call.empty())
            calls_.push_back(call);
    }
    void post(std::int32_t kind)
    {
        std::vector<Registration> targets;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const Registration &r : registrations_)
                if (r.kind == kind)
                    targets.push_back(r);
        }
        for (const Registration &r : targets)
            r.window->post(r.window->context, r.message, 0, 0);
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::set<OstrikEngine *> live_;
    std::vector<Registration> registrations_;
    std::map<std::int32_t, std::deque<Line>> output_;
    std::map<std::int32_t, std::uint32_t> numbers_;
};

}  // namespace velmora::test
