// Test doubles for the analyser's seams: a profile in memory, a message sink that records
// (and can act while a box is "open"), and a card library whose operations record their
// calls and answer BQ_RecvFrom from a queue.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cardfunctions.h"
#include "messagesink.h"
#include "profileaccess.h"

namespace velmora::test {

class MapProfile : public ProfileAccess {
public:
    std::map<std::string, std::string> values;  // "Section/Key" -> text

    std::string readString(const std::string &section, const std::string &key,
                           const std::string &defaultText) const override
    {
        auto it = values.find(section + "/" + key);
        return it == values.end() ? defaultText : it->second;
    }
    bool writeString(const std::string &section, const std::string &key,
                     const std::string &value) override
    {
        values[section + "/" + key] = value;
        return true;
    }
};

class RecordingSink : public MessageSink {
public:
    std::vector<std::pair<MessageOwner, std::string>> shown;
    // The detail under each message shown, empty for none (in the order of `shown`).
    std::vector<std::string> details;
    // The Yes/No questions asked, and the answers given in turn (none left: No).
    std::vector<std::pair<MessageOwner, std::string>> asked;
    std::deque<Answer> answers;
    // Runs while the box is open, as the nested loop of a real box would.
    std::function<void(const std::string &)> whileOpen;

    void showMessage(MessageOwner owner, const std::string &text) override
    {
        showMessageWithDetail(owner, text, "");
    }
    void showMessageWithDetail(MessageOwner owner, const std::string &text, const std::string &detail) override
    {
        shown.emplace_back(owner, text);
        details.resize(shown.size() - 1);
        details.push_back(detail);
        if (whileOpen)
            whileOpen(text);
    }
    Answer askYesNo(MessageOwner owner, const std::string &text) override
    {
        asked.emplace_back(owner, text);
        if (whileOpen)
            whileOpen(text);
        if (answers.empty())
            return Answer::No;
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> t;
        for (const auto &s : shown)
            t.push_back(s.second);
        return t;
    }
};

inline FrameRecord MakeFrame(std::uint32_t time, std::uint16_t master = 0x190)
{
    FrameRecord r;
    std::memset(&r, 0, sizeof r);
    r.time = time;
    r.broadcast = 1;
    r.master = master;
    r.slave = 0x440;
    r.control = 0xF;
    r.size = 1;
    r.dataCount = 1;
    r.data[0] = 0x55;
    r.broadcastMark = r.masterMark = r.slaveMark = r.controlMark = r.sizeMark = ' ';
    r.dataMark[0] = ' ';
    return r;
}

class FakeCard {
public:
    struct OpenArgs {
        std::uint16_t ioBase = 0;
        std::int32_t mode = -1, traceMode = -1, depth = -1;
        NotifyWindow *window = nullptr;
        std::uint32_t message = 0;
    };

    std::vector<std::string> calls;
    std::deque<std::pair<std::int32_t, FrameRecord>> notes;  // BQ_RecvFrom answers; none: -1
    bool openFails = false;
    int opens = 0;
    OpenArgs lastOpen;
    int lastFrameIndex = -2, lastFrameOnce = -2;
    // Called by each BQ_RecvFrom before it answers.
    std::function<void()> onRecv;
    std::function<void()> onClose;  // called by BQ_Close before it records
    std::vector<std::pair<std::int32_t, EventAction>> eventActions;  // BQ_SetEventAction
    std::vector<FrameRecord> noiseFrames;                            // BQ_SetError
    std::vector<std::pair<std::int32_t, TriggerCondition>> trigConditions;  // BQ_SetTrigCondition
    std::vector<std::pair<std::int32_t, SendFrame>> sendFrames;             // BQ_SetSendFrame

    FakeCard() { current() = this; }
    ~FakeCard() { current() = nullptr; }

    static CardSession *handle() { return reinterpret_cast<CardSession *>(0x1000); }
    static FakeCard *&current()
    {
        static FakeCard *card = nullptr;
        return card;
    }

    void queue(std::int32_t code, const FrameRecord &record = MakeFrame(0))
    {
        notes.emplace_back(code, record);
    }

    CardFunctions functions() const
    {
        CardFunctions f;
        f.DrawFrameText = [](const FrameRecord *, DrawContext *, std::int32_t, std::int32_t,
                             std::int32_t *, std::int32_t *, std::int32_t) -> std::int32_t {
            return 1;
        };
        f.Open = [](std::uint16_t io, std::int32_t mode, std::int32_t tmode, std::int32_t depth,
                    NotifyWindow *w, std::uint32_t msg) -> CardSession * {
            FakeCard *c = current();
            c->calls.push_back("Open");
            ++c->opens;
            c->lastOpen = {io, mode, tmode, depth, w, msg};
            return c->openFails ? nullptr : handle();
        };
        f.Close = [](CardSession *) -> std::int32_t {
            if (current()->onClose)
                current()->onClose();
            return record("Close");
        };
        f.MonStart = [](CardSession *) -> std::int32_t { return record("MonStart"); };
        f.MonStop = [](CardSession *) -> std::int32_t { return record("MonStop"); };
        f.FrameStop = [](CardSession *) -> std::int32_t { return record("FrameStop"); };
        // The card's macro mode and own address, for the macro window.
        f.MacStart = [](CardSession *) -> std::int32_t { return record("MacStart"); };
        f.MacStop = [](CardSession *) -> std::int32_t { return record("MacStop"); };
        f.SetMadr = [](CardSession *, std::int32_t address) -> std::int32_t {
            return record("Madr " + std::to_string(address));
        };
        f.FrameStart = [](CardSession *, std::int32_t index, std::int32_t once) -> std::int32_t {
            current()->lastFrameIndex = index;
            current()->lastFrameOnce = once;
            return record("FrameStart");
        };
        f.RecvFrom = [](CardSession *, FrameRecord *out) -> std::int32_t {
            FakeCard *c = current();
            c->calls.push_back("RecvFrom");
            if (c->onRecv)
                c->onRecv();
            if (c->notes.empty())
                return -1;
            auto [code, rec] = c->notes.front();
            c->notes.pop_front();
            *out = rec;
            return code;
        };
        // The condition hand-over at start-up: recorded with what was handed over.
        f.SetTrigger = [](CardSession *, std::int32_t input, std::int32_t level) -> std::int32_t {
            return record("SetTrigger " + std::to_string(input) + " " + std::to_string(level));
        };
        f.EnableTrigger = [](CardSession *, std::int32_t input) -> std::int32_t {
            return record("EnableTrigger " + std::to_string(input));
        };
        f.DisableTrigger = [](CardSession *, std::int32_t input) -> std::int32_t {
            return record("DisableTrigger " + std::to_string(input));
        };
        f.SetError = [](CardSession *, const FrameRecord *frame, std::int32_t) -> std::int32_t {
            current()->noiseFrames.push_back(*frame);
            return record("SetError");
        };
        f.SetEventAction = [](CardSession *, std::int32_t index, const EventAction *a) -> std::int32_t {
            current()->eventActions.emplace_back(index, *a);
            return record("SetEventAction " + std::to_string(index));
        };
        f.SetTrigCondition = [](CardSession *, std::int32_t index,
                                const TriggerCondition *c) -> std::int32_t {
            current()->trigConditions.emplace_back(index, *c);
            return record("SetTrigCondition " + std::to_string(index));
        };
        f.SetSendFrame = [](CardSession *, std::int32_t index, const SendFrame *frame) -> std::int32_t {
            current()->sendFrames.emplace_back(index, *frame);
            return record("SetSendFrame " + std::to_string(index));
        };
        f.GetHWVer = [](CardSession *, std::uint8_t *a, std::uint8_t *b) -> std::int32_t {
            *a = 1;
            *b = 5;
            return 1;
        };
        f.GetDllVer = [](CardSession *, std::uint8_t *a, std::uint8_t *b) -> std::int32_t {
            *a = 1;
            *b = 4;
            return 1;
        };
        f.GetDrvVer = [](CardSession *, std::uint8_t *a, std::uint8_t *b) -> std::int32_t {
            *a = 0x10;
            *b = 0x01;
            return 1;
        };
        return f;
    }

    std::vector<std::string> callsWithout(const std::string &name) const
    {
        std::vector<std::string> out;
        for (const auto &c : calls)
            if (c != name)
                out.push_back(c);
        return out;
    }
    // The calls other than the condition hand-over (the Set..., Enable... and Disable... ones).
    std::vector<std::string> sessionCalls() const
    {
        std::vector<std::string> out;
        for (const auto &c : calls)
            if (c.rfind("Set", 0) != 0 && c.rfind("EnableTrigger", 0) != 0
                && c.rfind("DisableTrigger", 0) != 0)
                out.push_back(c);
        return out;
    }

private:
    static std::int32_t record(const std::string &name)
    {
        current()->calls.push_back(name);
        return 1;
    }
};

}  // namespace velmora::test
