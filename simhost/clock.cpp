// Virtual time. The host has one monotonic clock in its shared state; a
// process moves it forward only by waiting (the driver's delay request and
// sleeps), so a ten-second poll costs no real time. Each process has its own
// real-time interval timer on that clock: when one of its waits passes the
// expiry, its SIGALRM handler runs there and then, and the timer re-arms by
// its interval.
#include "devmodel.h"
#include "hostimpl.h"

#include <cerrno>
#include <csignal>
#include <ctime>

namespace simhost {

namespace {

constexpr u64 kNsPerUs = 1000ull;
constexpr u64 kNsPerSecond = 1000000000ull;
constexpr u64 kSharedWaitFromUs = 50;
constexpr u64 kSharedWaitMaxUs = 100;

bool ValidTime(const struct timeval& t) {
    return t.tv_sec >= 0 && t.tv_usec >= 0 && t.tv_usec < 1000000;
}

u64 Nanoseconds(const struct timeval& t) {
    return static_cast<u64>(t.tv_sec) * kNsPerSecond + static_cast<u64>(t.tv_usec) * kNsPerUs;
}

void Deliver(Process& p, void (*handler)(int)) {
    if (handler == SIG_IGN) {
        return;
    }
    if (handler == nullptr || handler == SIG_DFL) {
        // SIGALRM's default action ends the process, as it would for real.
        Trace("alarm without a handler: process terminated");
        signal(SIGALRM, SIG_DFL);
        raise(SIGALRM);
        return;
    }
    p.inAlarm = true;
    handler(SIGALRM);
    p.inAlarm = false;
}

// While another program uses the driver, a wait of a poll's length or more
// also takes some real time: on the machine the other agent runs while this
// one waits, and a program polling a semaphore must not run the virtual
// clock past its time-out before the holder, which works at the speed of
// its requests, has had the time to give it back. Alone on the host a wait
// takes no real time.
void LetOthersRun(u64 microseconds, u32 driverUsers) {
    if (driverUsers > 1 && microseconds >= kSharedWaitFromUs) {
        const u64 us = microseconds < kSharedWaitMaxUs ? microseconds : kSharedWaitMaxUs;
        const struct timespec pause = {0, static_cast<long>(us * kNsPerUs)};
        nanosleep(&pause, nullptr);
    }
}

void LetOthersRunAfter(u64 microseconds) {
    u32 driverUsers = 0;
    {
        HostLock lock;
        driverUsers = lock.State().driver.referenceCount;
    }
    LetOthersRun(microseconds, driverUsers);
}

}  // namespace

u64 ClockNs() {
    HostLock lock;
    return lock.State().clockNs;
}

void AdvanceClock(u64 microseconds) {
    AdvanceClockNs(microseconds * kNsPerUs);
    LetOthersRunAfter(microseconds);
}

void AdvanceClockNs(u64 nanoseconds) {
    Process& p = CurrentProcess();
    u64 remaining = nanoseconds;
    for (;;) {
        void (*handler)(int) = nullptr;
        ClockHook hook = {0, 0, nullptr, nullptr};
        {
            HostLock lock;
            SimStateRecord& s = lock.State();
            IntervalTimer& t = p.timer;
            // While the handler runs, SIGALRM is blocked: an expiry in the
            // handler's own waits is delivered once it has returned. A
            // hook's own waits run no further hook.
            const bool timerDue = t.armed && !p.inAlarm;
            const u64 toExpiry = !timerDue ? ~0ull : t.expiryNs > s.clockNs ? t.expiryNs - s.clockNs : 0;
            size_t first = p.hooks.size();
            u64 toHook = ~0ull;
            if (!p.inHook) {
                for (size_t i = 0; i < p.hooks.size(); ++i) {
                    const ClockHook& h = p.hooks[i];
                    const u64 to = h.atNs > s.clockNs ? h.atNs - s.clockNs : 0;
                    if (to < toHook || (to == toHook && h.order < p.hooks[first].order)) {
                        toHook = to;
                        first = i;
                    }
                }
            }
            // The host's events happen in any process's wait, hooks or
            // not, and before a hook or the timer due at the same instant.
            Machine& m = lock.Proc().machine;
            const u64 toEvent = NextEventIn(m, s.clockNs);
            if (toEvent <= remaining && (toEvent <= toHook || first == p.hooks.size()) &&
                (toEvent <= toExpiry || !timerDue)) {
                s.clockNs += toEvent;
                remaining -= toEvent;
                RunDueDeviceWork(m);
                RunDueEvents(m);
                continue;
            }
            if ((toExpiry > remaining || !timerDue) && (toHook > remaining || first == p.hooks.size())) {
                s.clockNs += remaining;
                // Work the devices finish on the clock (a delayed transmit
                // completion) happens now, not at their next register access.
                RunDueDeviceWork(lock.Proc().machine);
                return;
            }
            if (first != p.hooks.size() && (toHook < toExpiry || !timerDue)) {
                s.clockNs += toHook;
                remaining -= toHook;
                RunDueDeviceWork(lock.Proc().machine);
                hook = p.hooks[first];
                p.hooks.erase(p.hooks.begin() + static_cast<std::ptrdiff_t>(first));
                Trace("hook ns=%llu", static_cast<unsigned long long>(s.clockNs));
            } else {
                s.clockNs += toExpiry;
                remaining -= toExpiry;
                if (t.intervalNs == 0) {
                    t.armed = false;
                } else {
                    t.expiryNs += t.intervalNs;
                    // Periods that passed while another process held the clock
                    // (or the handler ran) are one pending signal, not many.
                    if (t.expiryNs <= s.clockNs) {
                        t.expiryNs += ((s.clockNs - t.expiryNs) / t.intervalNs + 1) * t.intervalNs;
                    }
                }
                Trace("alarm ns=%llu", static_cast<unsigned long long>(s.clockNs));
                handler = p.alarmHandler;
            }
        }
        if (hook.function != nullptr) {
            p.inHook = true;
            hook.function(hook.context);
            p.inHook = false;
        } else {
            Deliver(p, handler);
        }
    }
}

void AddClockHook(uint64_t atNs, void (*function)(void*), void* context) {
    if (function == nullptr) {
        return;
    }
    Process& p = CurrentProcess();
    static u64 Global_HookOrder = 0;
    p.hooks.push_back({atNs, ++Global_HookOrder, function, context});
}

uint64_t VirtualClockNs() {
    return ClockNs();
}

int SetIntervalTimer(const struct itimerval* value) {
    HostLock lock;
    Process& p = lock.Proc();
    if (value == nullptr) {
        Trace("itimer rc=-1 errno=EFAULT");
        errno = EFAULT;
        return -1;
    }
    const long intervalSeconds = static_cast<long>(value->it_interval.tv_sec);
    const long intervalUs = static_cast<long>(value->it_interval.tv_usec);
    const long valueSeconds = static_cast<long>(value->it_value.tv_sec);
    const long valueUs = static_cast<long>(value->it_value.tv_usec);
    int error = 0;
    if (p.setup.setitimerFails) {
        error = EINVAL;
    } else if (!ValidTime(value->it_value) || !ValidTime(value->it_interval)) {
        error = EINVAL;
    }
    if (error != 0) {
        Trace("itimer interval=%ld.%06ld value=%ld.%06ld rc=-1 errno=%s", intervalSeconds, intervalUs, valueSeconds,
              valueUs, ErrnoName(error).c_str());
        errno = error;
        return -1;
    }
    const u64 first = Nanoseconds(value->it_value);
    p.timer.armed = first != 0;
    p.timer.expiryNs = lock.State().clockNs + first;
    p.timer.intervalNs = first != 0 ? Nanoseconds(value->it_interval) : 0;
    Trace("itimer interval=%ld.%06ld value=%ld.%06ld rc=0", intervalSeconds, intervalUs, valueSeconds, valueUs);
    return 0;
}

}  // namespace simhost
