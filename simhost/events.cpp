// The host's event list: things that happen to a port at a time of the
// virtual clock (a cable pulled or plugged back, a link flap, a loopback
// plug, a frame arriving, a knob changing). One list for every process of
// the host, in memory.bin: whichever process's wait (or request, with the
// request cost) passes an event's time makes it happen, under the host's
// lock and before the wait returns, so that a program polling a register
// sees the change at the virtual instant it was meant for.
#include "devmodel.h"
#include "hostimpl.h"
#include "simhost/models/ringengine.h"

#include <cstring>

namespace simhost {

namespace {

constexpr u64 kNsPerMs = 1000000ull;

const char* const Global_EventNames[] = {"",
#define SIMHOST_EVENT_NAME(kind, what, meaning) what,
                                         SIMHOST_EVENTS(SIMHOST_EVENT_NAME)
#undef SIMHOST_EVENT_NAME
};
constexpr u32 kEventKinds = sizeof(Global_EventNames) / sizeof(Global_EventNames[0]);

const char* const Global_GigabitKnobKeys[] = {
#define SIMHOST_KNOB_KEY(member, key, kind, value, meaning) key,
    SIMHOST_GIGABIT_KNOBS(SIMHOST_KNOB_KEY)
#undef SIMHOST_KNOB_KEY
};
const char* const Global_TengigKnobKeys[] = {
#define SIMHOST_KNOB_KEY(member, key, kind, value, meaning) key,
    SIMHOST_TENGIG_KNOBS(SIMHOST_KNOB_KEY)
#undef SIMHOST_KNOB_KEY
};

template <size_t N>
bool FindKey(const char* const (&keys)[N], const std::string& key, u32* index) {
    for (u32 i = 0; i < N; ++i) {
        if (key == keys[i]) {
            *index = i;
            return true;
        }
    }
    return false;
}

const char* KnobKey(Machine& m, u32 device, u32 index) {
    if (m.functions[device].model == &Global_GigabitModel) {
        return index < sizeof(Global_GigabitKnobKeys) / sizeof(Global_GigabitKnobKeys[0])
                   ? Global_GigabitKnobKeys[index]
                   : "?";
    }
    return index < sizeof(Global_TengigKnobKeys) / sizeof(Global_TengigKnobKeys[0]) ? Global_TengigKnobKeys[index]
                                                                                    : "?";
}

void UpdateNext(SimEventList& list) {
    u64 next = ~0ull;
    for (const SimEvent& e : list.rows) {
        if (e.kind != kEventNone && e.atNs < next) {
            next = e.atNs;
        }
    }
    list.nextNs = next;
}

// The earliest due row (in listing order at one time), or nullptr.
SimEvent* FirstDue(SimEventList& list, u64 nowNs) {
    SimEvent* first = nullptr;
    for (SimEvent& e : list.rows) {
        if (e.kind == kEventNone || e.atNs > nowNs) {
            continue;
        }
        if (first == nullptr || e.atNs < first->atNs || (e.atNs == first->atNs && e.order < first->order)) {
            first = &e;
        }
    }
    return first;
}

std::vector<u8> TakeFrame(SimEventList& list, u32 slot) {
    std::vector<u8> frame;
    if (slot < kEventFrames && list.frames[slot].inUse) {
        SimEventFrame& f = list.frames[slot];
        frame.assign(f.bytes, f.bytes + f.length);
        f.inUse = 0;
    }
    return frame;
}

void TraceEvent(Machine& m, u32 device, const std::string& what) {
    if (m.traced) {
        Trace("event %llu %s %s", static_cast<unsigned long long>(m.state->clockNs),
              SlotText(m.functions[device].word).c_str(), what.c_str());
    }
}

// The cable pulled or plugged back: on a cable between two ports of the
// host both ends lose (or find again) their partner, and both renegotiate.
void CableEvent(Machine& m, u32 device, u32 kind) {
    DevicePortEvent(m, device, kind, 0, 0);
    const u32 far = CablePartner(m, device);
    if (far != kNoDevice && HasPortEvents(m, far)) {
        DevicePortEvent(m, far, kind, 0, 0);
    }
}

// What one event does.
void Happen(Machine& m, const SimEvent& e, std::vector<u8> frame) {
    const std::string name = e.kind < kEventKinds ? Global_EventNames[e.kind] : "?";
    const u64 now = m.state->clockNs;
    switch (e.kind) {
    case kEventFlap: {
        TraceEvent(m, e.device, name + " down_ms=" + std::to_string(e.a));
        CableEvent(m, e.device, kEventUnplug);
        std::string why;
        PostEvent(m, now + e.a * kNsPerMs, kEventPlug, e.device, 0, 0, 0, nullptr, &why);
        if (e.b > 1) {
            PostEvent(m, now + e.c * kNsPerMs, kEventFlap, e.device, e.a, e.b - 1, e.c, nullptr, &why);
        }
        return;
    }
    case kEventInject:
    case kEventDeliver: {
        const bool taken = DeliverFrame(m, e.device, frame);
        TraceEvent(m, e.device, name + " length=" + std::to_string(frame.size()) + (taken ? "" : " not taken"));
        return;
    }
    case kEventUnplug:
    case kEventPlug:
        TraceEvent(m, e.device, name);
        CableEvent(m, e.device, e.kind);
        return;
    case kEventKnob:
        TraceEvent(m, e.device, name + " " + KnobKey(m, e.device, e.a) + "=" + std::to_string(e.b));
        DevicePortEvent(m, e.device, e.kind, e.a, e.b);
        return;
    case kEventPeerTick:
        // The peer traces the frames it sends.
        DevicePortEvent(m, e.device, e.kind, e.a, e.b);
        return;
    default:
        TraceEvent(m, e.device, name);
        DevicePortEvent(m, e.device, e.kind, e.a, e.b);
        return;
    }
}

}  // namespace

SimEventList& EventList(Machine& m) {
    return *reinterpret_cast<SimEventList*>(m.memory + m.state->eventsOffset);
}

u64 NextEventIn(Machine& m, u64 nowNs) {
    if (m.memory == nullptr || m.state == nullptr) {
        return ~0ull;
    }
    const SimEventList& list = EventList(m);
    if (list.count == 0) {
        return ~0ull;
    }
    return list.nextNs > nowNs ? list.nextNs - nowNs : 0;
}

void RunDueEvents(Machine& m) {
    SimEventList& list = EventList(m);
    while (list.count != 0 && list.nextNs <= m.state->clockNs) {
        SimEvent* due = FirstDue(list, m.state->clockNs);
        if (due == nullptr) {
            UpdateNext(list);
            break;
        }
        const SimEvent e = *due;
        due->kind = kEventNone;
        --list.count;
        UpdateNext(list);
        std::vector<u8> frame;
        if (e.kind == kEventInject || e.kind == kEventDeliver) {
            frame = TakeFrame(list, e.c);
        }
        Happen(m, e, frame);
    }
}

bool PostEvent(Machine& m, u64 atNs, u32 kind, u32 device, u32 a, u32 b, u32 c, const std::vector<u8>* frame,
               std::string* error) {
    SimEventList& list = EventList(m);
    if (kind == kEventNone || kind >= kEventKinds) {
        *error = "no such event";
        return false;
    }
    if (device >= m.functions.size() || !HasPortEvents(m, device)) {
        *error = "the function's model has no link";
        return false;
    }
    SimEvent* row = nullptr;
    for (SimEvent& e : list.rows) {
        if (e.kind == kEventNone) {
            row = &e;
            break;
        }
    }
    if (row == nullptr) {
        *error = "the event list is full (" + std::to_string(kMaxEvents) + " events)";
        return false;
    }
    if (frame != nullptr) {
        if (frame->size() > kEventFrameBytes) {
            *error = "a frame of an event is at most " + std::to_string(kEventFrameBytes) + " bytes";
            return false;
        }
        c = kEventFrames;
        for (u32 i = 0; i < kEventFrames; ++i) {
            if (!list.frames[i].inUse) {
                c = i;
                break;
            }
        }
        if (c == kEventFrames) {
            *error = "the event list holds " + std::to_string(kEventFrames) + " frames at most";
            return false;
        }
        list.frames[c].inUse = 1;
        list.frames[c].length = static_cast<u32>(frame->size());
        if (!frame->empty()) {
            memcpy(list.frames[c].bytes, frame->data(), frame->size());
        }
    }
    *row = SimEvent{atNs, ++list.order, kind, device, a, b, c, 0};
    ++list.count;
    if (list.count == 1 || atNs < list.nextNs) {
        list.nextNs = atNs;
    }
    return true;
}

u32 EventKindOf(const std::string& what) {
    for (u32 k = 1; k < kEventKinds; ++k) {
        if (what == Global_EventNames[k] && k != kEventDeliver && k != kEventPeerTick) {
            return k;
        }
    }
    return kEventNone;
}

bool EventKnobIndex(Machine& m, u32 device, const std::string& key, u32* index) {
    if (device >= m.functions.size()) {
        return false;
    }
    if (m.functions[device].model == &Global_GigabitModel) {
        return FindKey(Global_GigabitKnobKeys, key, index);
    }
    if (m.functions[device].model == &Global_TengigModel) {
        return FindKey(Global_TengigKnobKeys, key, index);
    }
    return false;
}

bool PostEventSpec(Machine& m, u64 atNs, const EventSpec& event, std::string* error) {
    u32 device = kNoDevice;
    for (u32 i = 0; i < m.setup->devices.size(); i++) {
        device = m.setup->devices[i].slot == event.slot ? i : device;
    }
    if (device == kNoDevice) {
        *error = "no function at " + event.slot;
        return false;
    }
    const u32 kind = EventKindOf(event.what);
    switch (kind) {
    case kEventNone:
        *error = "\"" + event.what + "\" is no event";
        return false;
    case kEventFlap:
        return PostEvent(m, atNs, kind, device, event.downMs, event.count != 0 ? event.count : 1, event.periodMs,
                         nullptr, error);
    case kEventInject:
        return PostEvent(m, atNs, kind, device, 0, 0, 0, &event.bytes, error);
    case kEventKnob: {
        u32 index = 0;
        if (!EventKnobIndex(m, device, event.knob, &index)) {
            *error = "\"" + event.knob + "\" is no knob of the function's model";
            return false;
        }
        return PostEvent(m, atNs, kind, device, index, event.value, 0, nullptr, error);
    }
    default:
        return PostEvent(m, atNs, kind, device, 0, 0, 0, nullptr, error);
    }
}

void InitEventList(Machine& m) {
    SimEventList& list = EventList(m);
    memset(&list, 0, sizeof(list));
    list.nextNs = ~0ull;
    std::string error;
    for (const EventSpec& event : m.setup->events) {
        PostEventSpec(m, kInitialClockNs + event.atMs * kNsPerMs, event, &error);
    }
    for (u32 i = 0; i < m.setup->devices.size(); ++i) {
        // A peer acting on the clock gets its first tick at once (it then
        // waits for the port's link).
        if (models::RingPeerTimed(m.setup->devices[i].peer)) {
            PostEvent(m, kInitialClockNs, kEventPeerTick, i, 0, 0, 0, nullptr, &error);
        }
        for (const LinkFlapSpec& flap : m.setup->devices[i].linkFlaps) {
            PostEvent(m, kInitialClockNs + flap.atMs * kNsPerMs, kEventFlap, i, flap.downMs,
                      flap.count != 0 ? flap.count : 1, flap.periodMs, nullptr, &error);
        }
    }
}

}  // namespace simhost
