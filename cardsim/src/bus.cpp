// The simulated bus: scheduling, arbitration and the fields of each frame.
#include "bus.h"

#include <algorithm>
#include <cmath>

#include "cardmodel.h"

namespace cardsim {

namespace {

constexpr std::size_t MaxPendingPerUnit = 8;

std::uint64_t Us(double ms) { return static_cast<std::uint64_t>(std::llround(ms * 1000.0)); }

}  // namespace

Bus::Bus(Scenario scenario, CardModel &card, std::unique_ptr<BusWaveOut> waveOut)
    : scenario_(std::move(scenario)),
      card_(card),
      random_(scenario_.seed),
      builder_(wave::kModeTiming[scenario_.mode]),
      waveOut_(std::move(waveOut))
{
    for (const auto &p : scenario_.periodic) {
        Generator g;
        g.def = p;
        g.cycleStartUs = Us(p.startMs);
        g.nextUs = g.cycleStartUs + (p.jitterMs > 0 ? random_.below(Us(p.jitterMs) + 1) : 0);
        generators_.push_back(g);
    }
    for (const auto &p : scenario_.triggerPulses) {
        PulseState s;
        s.def = p;
        s.nextUs = Us(p.startMs);
        pulses_.push_back(s);
        if (!p.level)
            trigger_.rest(p.input, true);  // rests high
    }
    recomputeNext();
}

Bus::~Bus() = default;

bool Bus::finishWaveOut(std::uint64_t endUs, std::string &error)
{
    return !waveOut_ || waveOut_->finish(endUs, error);
}

std::uint64_t Bus::currentFrameEndUs() const { return busy_ ? currentLog_.endUs : Never; }

void Bus::cardStarted(std::uint64_t now)
{
    discardPlan();
    trigger_.clearEvent();
    if (!raw_.started) {
        raw_.started = true;
        raw_.dueUs = now;
    } else if (raw_.waitingForRestart && card_.runEpoch() != raw_.epochSeen) {
        raw_.waitingForRestart = false;
        raw_.dueUs = std::max(raw_.dueUs, now);
    }
    recomputeNext();
}

void Bus::setTriggerInput(unsigned input, bool level, std::uint64_t now)
{
    (void)now;
    trigger_.inputChanged(input, level, card_.running());
}

void Bus::chipTransmit(const ChipTransmission &t, std::uint64_t now)
{
    Pending p;
    p.due = now;
    p.order = order_++;
    p.broadcast = t.broadcast;
    p.from = t.from;
    p.to = t.to;
    p.control = t.control;
    p.data = t.data;
    p.fromChip = true;
    pending_.push_back(std::move(p));
    discardPlan();
    recomputeNext();
}

void Bus::chipWithdraw()
{
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [](const Pending &p) { return p.fromChip; }),
                   pending_.end());
    discardPlan();
    // A frame already on the bus goes on to its end, but the chip no longer waits for it.
    if (busy_)
        currentOrphan_ = current_.fromChip;
    recomputeNext();
}

void Bus::inject(std::uint64_t atUs, std::uint16_t from, std::uint16_t to, bool broadcast,
                 std::uint8_t control, const std::vector<std::uint8_t> &data)
{
    Pending p;
    p.due = atUs;
    p.order = order_++;
    p.broadcast = broadcast;
    p.from = from & 0xFFF;
    p.to = to & 0xFFF;
    p.control = control & 0xF;
    p.data = data;
    p.retriesLeft = scenario_.headerRetries;
    pending_.push_back(std::move(p));
    discardPlan();
    recomputeNext();
}

void Bus::injectFault(std::uint64_t atUs, std::uint8_t code)
{
    BusFault f;
    f.atMs = static_cast<double>(atUs) / 1000.0;
    f.code = code;
    // The faults still to come stay in time order; one due together with another comes last.
    const auto at = std::upper_bound(
        scenario_.faults.begin() + static_cast<std::ptrdiff_t>(nextFault_), scenario_.faults.end(),
        f, [](const BusFault &a, const BusFault &b) { return a.atMs < b.atMs; });
    scenario_.faults.insert(at, f);
    discardPlan();
    recomputeNext();
}

std::vector<std::uint8_t> Bus::makeData(const std::vector<DataByte> &bytes)
{
    std::vector<std::uint8_t> out;
    fillData(out, bytes);
    return out;
}

void Bus::fillData(std::vector<std::uint8_t> &out, const std::vector<DataByte> &bytes)
{
    out.clear();
    out.reserve(bytes.size());
    for (const DataByte &b : bytes)
        out.push_back(b.random ? static_cast<std::uint8_t>(random_.next() >> 56) : b.value);
}

std::uint64_t Bus::nextFrameStartUs() const
{
    if (busy_)
        return Never;
    std::uint64_t m = Never;
    for (const auto &p : pending_)
        m = std::min(m, p.due);
    for (const auto &g : generators_)
        if (!g.done)
            m = std::min(m, g.nextUs);
    return m == Never ? Never : std::max({m, busFreeUs_, heldUntilUs_});
}

void Bus::recomputeNext()
{
    std::uint64_t n = Never;
    if (busy_)
        n = nextField_ < fields_.size() ? fields_[nextField_].atUs : currentLog_.endUs;
    else
        n = nextFrameStartUs();
    nextEvent_ = std::min(n, otherEventsUs());
}

std::uint64_t Bus::otherEventsUs() const
{
    std::uint64_t n = Never;
    if (raw_.started && !raw_.waitingForRestart && raw_.next < scenario_.raw.size() &&
        card_.running())
        n = raw_.dueUs;
    if (nextChange_ < scenario_.triggerChanges.size())
        n = std::min(n, Us(scenario_.triggerChanges[nextChange_].atMs));
    for (const auto &p : pulses_)
        n = std::min(n, p.nextUs);
    if (nextFault_ < scenario_.faults.size())
        n = std::min(n, Us(scenario_.faults[nextFault_].atMs));
    return n;
}

std::uint64_t Bus::nextWakeUs() const
{
    return busy_ ? std::min(currentLog_.endUs, otherEventsUs()) : nextEvent_;
}

std::uint64_t Bus::plannedWakeUs()
{
    if (busy_)
        return nextWakeUs();
    const std::uint64_t start = nextFrameStartUs();
    const std::uint64_t others = otherEventsUs();
    if (start == Never || others <= start)
        return nextEvent_;
    if (!plan_.valid || plan_.startUs != start) {
        discardPlan();
        // What the frame's start would do first; nothing else runs on an idle bus meanwhile.
        materialiseGenerators(start);
        const auto winner = winnerAt(start);
        if (winner == pending_.end())
            return nextEvent_;
        plan_.noiseAt = planErrors(*winner);
        plan_.outcome = builder_.build(contentOf(*winner), errors_, start, plan_.fields);
        plan_.order = winner->order;
        plan_.startUs = start;
        plan_.valid = true;
    }
    return std::min(plan_.outcome.endUs, others);
}

void Bus::discardPlan()
{
    // The noise generator disturbs one frame per arming: a plan that took it gives it back.
    if (plan_.valid && plan_.noiseAt >= 0)
        noiseArmed_ = true;
    plan_.valid = false;
}

void Bus::advanceTo(std::uint64_t t)
{
    while (nextEvent_ <= t) {
        const std::uint64_t now = nextEvent_;
        runRaw(now);
        runTriggers(now);
        runFaults(now);
        if (busy_) {
            deliverFields(now);
            if (nextField_ == fields_.size() && currentLog_.endUs <= now)
                finishFrame();
        } else {
            const std::uint64_t start = nextFrameStartUs();
            if (start <= now)
                startFrame(start);
        }
        recomputeNext();
        // While a frame is on the bus, hand over every field up to t that comes before any
        // other event, without going round the whole loop for each.
        if (busy_ && nextEvent_ <= t) {
            const std::uint64_t other = otherEventsUs();
            const std::uint64_t limit = std::min(t, other == 0 ? 0 : other - 1);
            deliverFields(limit);
            if (nextField_ == fields_.size() && currentLog_.endUs <= limit)
                finishFrame();
            recomputeNext();
        }
    }
}

void Bus::runRaw(std::uint64_t t)
{
    while (raw_.started && !raw_.waitingForRestart && raw_.next < scenario_.raw.size() &&
           card_.running() && raw_.dueUs <= t) {
        const RawItem &item = scenario_.raw[raw_.next++];
        switch (item.kind) {
        case RawItem::Kind::Field:
            card_.recordField(Field{item.value, item.status, item.time});
            break;
        case RawItem::Kind::Gap:
            raw_.dueUs += Us(item.gapMs);
            break;
        case RawItem::Kind::Overflow:
            card_.requestOverflow();
            raw_.waitingForRestart = true;
            raw_.epochSeen = card_.runEpoch();
            break;
        }
    }
}

void Bus::runTriggers(std::uint64_t t)
{
    while (nextChange_ < scenario_.triggerChanges.size() &&
           Us(scenario_.triggerChanges[nextChange_].atMs) <= t) {
        const TriggerChange &c = scenario_.triggerChanges[nextChange_++];
        trigger_.inputChanged(c.input, c.level, card_.running());
    }
    for (auto &p : pulses_) {
        while (p.nextUs <= t) {
            if (!p.inPulse) {
                trigger_.inputChanged(p.def.input, p.def.level, card_.running());
                p.inPulse = true;
                p.nextUs += Us(p.def.widthMs);
            } else {
                trigger_.inputChanged(p.def.input, !p.def.level, card_.running());
                p.inPulse = false;
                p.nextUs += Us(p.def.periodMs) - Us(p.def.widthMs);
            }
        }
    }
}

void Bus::runFaults(std::uint64_t t)
{
    while (nextFault_ < scenario_.faults.size() && Us(scenario_.faults[nextFault_].atMs) <= t) {
        const BusFault &f = scenario_.faults[nextFault_++];
        if (f.holdMs > 0)
            heldUntilUs_ = std::max(heldUntilUs_, Us(f.atMs + f.holdMs));
        else if (card_.chip().running())
            card_.chip().receiveFault(f.code);
    }
}

void Bus::materialiseGenerators(std::uint64_t t)
{
    for (auto &g : generators_) {
        while (!g.done && g.nextUs <= t) {
            const std::size_t waiting = static_cast<std::size_t>(std::count_if(
                pending_.begin(), pending_.end(),
                [&](const Pending &p) { return !p.fromChip && p.from == g.def.from; }));
            if (waiting < MaxPendingPerUnit) {
                Pending p;
                p.due = g.nextUs;
                p.order = order_++;
                p.broadcast = g.def.broadcast;
                p.from = g.def.from;
                p.to = g.def.to == CardAddress ? card_.chip().ownAddress() : g.def.to;
                p.control = g.def.control;
                // The storage of the last frame's data is used again.
                p.data = std::move(spareData_);
                fillData(p.data, g.def.data);
                p.retriesLeft = scenario_.headerRetries;
                pending_.push_back(std::move(p));
            } else {
                skipDroppedFrames(g, t);
            }
            // The next frame keeps to the period's grid; jitter only delays single frames.
            ++g.sentInCycle;
            std::uint64_t nominal;
            if (g.def.count > 0 && g.sentInCycle >= g.def.count) {
                if (g.def.cycleMs <= 0) {
                    g.done = true;
                    break;
                }
                g.cycleStartUs += Us(g.def.cycleMs);
                g.sentInCycle = 0;
                nominal = g.cycleStartUs;
            } else {
                nominal = g.cycleStartUs + g.sentInCycle * Us(g.def.periodMs);
            }
            if (g.def.count == 0 && g.sentInCycle >= 1000000) {
                // Keeps the counter small on long runs without moving the grid.
                g.cycleStartUs += g.sentInCycle * Us(g.def.periodMs);
                g.sentInCycle = 0;
            }
            g.nextUs = nominal + (g.def.jitterMs > 0 ? random_.below(Us(g.def.jitterMs) + 1) : 0);
        }
    }
}

void Bus::skipDroppedFrames(Generator &g, std::uint64_t t)
{
    // Frames whose grid time is at or before `last` are due by t whatever their jitter.
    const std::uint64_t jitter = Us(g.def.jitterMs);
    if (t < jitter)
        return;
    const std::uint64_t last = t - jitter;
    const std::uint64_t period = std::max<std::uint64_t>(Us(g.def.periodMs), 1);
    if (g.def.count > 0 && g.def.cycleMs > 0) {
        const std::uint64_t cycle = std::max<std::uint64_t>(Us(g.def.cycleMs), 1);
        if (last >= g.cycleStartUs + cycle) {
            g.cycleStartUs += (last - g.cycleStartUs) / cycle * cycle;
            g.sentInCycle = 0;
        }
    }
    const std::uint64_t nominal = g.cycleStartUs + g.sentInCycle * period;
    if (last <= nominal)
        return;
    std::uint64_t steps = (last - nominal) / period;
    if (g.def.count > 0) {
        steps = std::min<std::uint64_t>(steps, g.def.count - 1 - g.sentInCycle);
        g.sentInCycle += static_cast<std::uint32_t>(steps);
    } else {
        g.cycleStartUs = nominal + steps * period;
        g.sentInCycle = 0;
    }
    g.nextUs = g.cycleStartUs + g.sentInCycle * period;
}

bool Bus::chipAddressed(std::uint16_t to, bool broadcast) const
{
    Chip72042 &chip = card_.chip();
    if (!chip.running())
        return false;
    const std::uint16_t own = chip.ownAddress();
    return broadcast ? (to == 0xFFF || to == own) : to == own;
}

bool Bus::unitAcknowledges(std::uint16_t to, bool broadcast) const
{
    if (broadcast)
        return true;
    if (to == 0xFFF) {
        for (const auto &u : scenario_.units)
            if (u.present)
                return true;
        return false;
    }
    const ScenarioUnit *u = scenario_.unit(to);
    return (u && u->present) || chipAddressed(to, false);
}

int Bus::noiseField(const Pending &p)
{
    if (!noiseArmed_ || !card_.running())
        return -1;
    const unsigned point = card_.noiseRegister(16);
    if (point < 1 || point > 12)
        return -1;
    // The fields before the error point must match the loaded noise frame.
    const std::uint16_t bcast = p.broadcast ? 0 : 1;
    if ((card_.noiseRegister(0) & 1) != bcast || (card_.noiseRegister(1) & 0xFFF) != p.from)
        return -1;
    if (point >= 2 && (card_.noiseRegister(2) & 0xFFF) != p.to)
        return -1;
    if (point >= 3 && (card_.noiseRegister(3) & 0xF) != p.control)
        return -1;
    if (point >= 4 && (card_.noiseRegister(4) & 0xFF) != (p.data.size() & 0xFF))
        return -1;
    for (unsigned k = 0; point >= 4 && k < point - 4; ++k)
        if (k >= p.data.size() || (card_.noiseRegister(5 + k) & 0xFF) != p.data[k])
            return -1;
    int index;
    if (point <= 3)
        index = static_cast<int>(point) + 1;  // 1 slave, 2 control, 3 length
    else {
        const unsigned k = point - 4;
        if (k >= p.data.size())
            return -1;
        index = wave::kFirstDataField + static_cast<int>(k);
    }
    noiseArmed_ = false;  // one disturbance per arming
    return index;
}

std::vector<Bus::Pending>::iterator Bus::winnerAt(std::uint64_t at)
{
    auto best = pending_.end();
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->due > at)
            continue;
        // Arbitration: broadcast beats individual, then the lower master address wins.
        if (best == pending_.end() || (it->broadcast && !best->broadcast) ||
            (it->broadcast == best->broadcast &&
             (it->from < best->from || (it->from == best->from && it->order < best->order))))
            best = it;
    }
    return best;
}

void Bus::startFrame(std::uint64_t at)
{
    materialiseGenerators(at);
    const auto best = winnerAt(at);
    if (best == pending_.end())
        return;
    spareData_ = std::move(current_.data);
    current_ = std::move(*best);
    pending_.erase(best);
    buildFrame(current_, at);
    if (current_.fromChip)
        card_.chip().transmissionStarted();
}

int Bus::planErrors(const Pending &p)
{
    const bool individual = !p.broadcast;
    const int fieldCount = wave::kFirstDataField + static_cast<int>(p.data.size());
    // Which field each kind hits (-1 none).
    int parityAt = -1, ackAt = -1, timingAt = -1;
    if (random_.chance(scenario_.errors.parity))
        parityAt = 1 + static_cast<int>(random_.below(fieldCount - 1));
    if (individual && random_.chance(scenario_.errors.ack))
        ackAt = 2 + static_cast<int>(random_.below(fieldCount - 2));
    if (random_.chance(scenario_.errors.timing))
        timingAt = static_cast<int>(random_.below(fieldCount));
    const int noiseAt = noiseField(p);
    if (noiseAt >= 0)
        parityAt = noiseAt;
    errors_.clear();
    if (parityAt >= 0)
        errors_.add(parityAt, field::Parity);
    if (ackAt >= 0)
        errors_.add(ackAt, field::Ack);
    if (timingAt >= 0)
        errors_.add(timingAt, field::Timing);
    return noiseAt;
}

void Bus::buildFrame(const Pending &p, std::uint64_t t0)
{
    fields_.clear();
    nextField_ = 0;
    busy_ = true;
    capturing_ = card_.running();
    cardInStep_ = card_.cardMode() == scenario_.mode;
    epochAtStart_ = card_.runEpoch();

    int noiseAt = -1;
    wave::FrameOutcome outcome;
    if (plan_.valid && plan_.startUs == t0 && plan_.order == p.order) {
        fields_.swap(plan_.fields);
        noiseAt = plan_.noiseAt;
        outcome = plan_.outcome;
        plan_.valid = false;
    } else {
        discardPlan();
        noiseAt = planErrors(p);
        outcome = builder_.build(contentOf(p), errors_, t0, fields_);
    }
    if (waveOut_)
        waveOut_->frame(t0, fields_);
    retryAfter_ = outcome.retry && !p.fromChip && p.retriesLeft > 0;
    currentAcked_ = outcome.acknowledged;
    currentComplete_ = outcome.complete;

    // Filled in place, so that the data's storage is reused from frame to frame.
    BusFrame &log = currentLog_;
    log.startUs = t0;
    log.endUs = outcome.endUs;
    log.broadcast = p.broadcast;
    log.from = p.from;
    log.to = p.to;
    log.control = p.control;
    log.data.assign(p.data.begin(), p.data.end());
    log.sentByCard = p.fromChip;
    log.acknowledged = outcome.acknowledged;
    log.disturbed = noiseAt >= 0;
    log_.add(log);
}

wave::FrameContent Bus::contentOf(const Pending &p) const
{
    wave::FrameContent frame;
    frame.broadcast = p.broadcast;
    frame.master = p.from;
    frame.slave = p.to;
    frame.control = p.control;
    frame.data = p.data.data();
    frame.size = p.data.size();
    frame.slaveAnswers = unitAcknowledges(p.to, p.broadcast) && !(p.fromChip && p.to == p.from);
    return frame;
}

void Bus::deliverFields(std::uint64_t t)
{
    while (nextField_ < fields_.size() && fields_[nextField_].atUs <= t) {
        Field f = fields_[nextField_].field;
        const bool isStart = nextField_ == 0;
        ++nextField_;
        if (!capturing_ || !card_.running() || card_.runEpoch() != epochAtStart_)
            continue;
        if (!cardInStep_) {
            // A card set to another mode cannot follow the bus: it sees a start bit of the wrong
            // length and nothing else of the frame.
            if (isStart)
                card_.recordField(Field{f.value, static_cast<std::uint16_t>(field::Start | field::Timing | field::Error), f.time});
            continue;
        }
        if (isStart && trigger_.takeEvent())
            f.status |= field::ExtEvent;
        card_.recordField(f);
    }
}

void Bus::finishFrame()
{
    busy_ = false;
    busFreeUs_ = currentLog_.endUs;
    const Pending &p = current_;
    if (p.fromChip && !currentOrphan_)
        card_.chip().transmissionEnded(currentAcked_);
    currentOrphan_ = false;
    if (currentAcked_ && currentComplete_) {
        if (!p.fromChip && chipAddressed(p.to, p.broadcast) && p.from != card_.chip().ownAddress())
            card_.chip().frameReceived(p.broadcast, p.from, p.control, p.data);
        queueReplies(currentLog_, currentLog_.endUs);
    } else if (retryAfter_) {
        Pending again = p;
        again.due = currentLog_.endUs + Us(scenario_.retryMs);
        again.order = order_++;
        --again.retriesLeft;
        pending_.push_back(std::move(again));
    }
}

void Bus::queueReplies(const BusFrame &frame, std::uint64_t endUs)
{
    for (const ReplyRule &r : scenario_.replies) {
        if (r.by == frame.from)
            continue;
        if (!(frame.to == r.by || (frame.broadcast && frame.to == 0xFFF)))
            continue;
        if (r.from && *r.from != frame.from)
            continue;
        if (r.control && *r.control != frame.control)
            continue;
        if (r.match.size() > frame.data.size() ||
            !std::equal(r.match.begin(), r.match.end(), frame.data.begin()))
            continue;
        Pending p;
        const double spread = r.delayMaxMs - r.delayMinMs;
        p.due = endUs + Us(r.delayMinMs + spread * random_.unit());
        p.order = order_++;
        p.broadcast = r.answerBroadcast;
        p.from = r.by;
        p.to = r.answerBroadcast ? 0xFFF : frame.from;
        p.control = r.answerControl;
        p.data = makeData(r.answerData);
        p.retriesLeft = scenario_.headerRetries;
        pending_.push_back(std::move(p));
    }
}

}  // namespace cardsim
