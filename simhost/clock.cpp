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

}  // namespace

u64 ClockNs() {
    HostLock lock;
    return lock.State().clockNs;
}

void AdvanceClock(u64 microseconds) {
    Process& p = CurrentProcess();
    u64 remaining = microseconds * kNsPerUs;
    for (;;) {
        void (*handler)(int) = nullptr;
        bool done = false;
        u32 driverUsers = 0;
        {
            HostLock lock;
            SimStateRecord& s = lock.State();
            IntervalTimer& t = p.timer;
            // While the handler runs, SIGALRM is blocked: an expiry in the
            // handler's own waits is delivered once it has returned.
            const u64 toExpiry = t.expiryNs > s.clockNs ? t.expiryNs - s.clockNs : 0;
            if (!t.armed || p.inAlarm || toExpiry > remaining) {
                s.clockNs += remaining;
                driverUsers = s.driver.referenceCount;
                done = true;
                // Work the devices finish on the clock (a delayed transmit
                // completion) happens now, not at their next register access.
                RunDueDeviceWork(lock.Proc().machine);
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
        if (done) {
            LetOthersRun(microseconds, driverUsers);
            return;
        }
        Deliver(p, handler);
    }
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
