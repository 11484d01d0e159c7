// Virtual time: the host's clock moves only when a process waits, and the
// process's interval timer delivers SIGALRM at virtual instants.
#include "tests/support/simdriver.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

using oxatest::MakeBlock;
using oxatest::PresetHost;
using oxatest::SimHostTest;

constexpr u64 kStart = simhost::kInitialClockNs;

// What the SIGALRM handler saw: the virtual instants it ran at.
std::vector<u64> Global_AlarmTimes;
int Global_HandlerSleepUs = 0;

void RecordAlarm(int signal) {
    EXPECT_EQ(signal, SIGALRM);
    u64 now = 0;
    OxaPlatMonotonicNs(&now);
    Global_AlarmTimes.push_back(now);
    if (Global_HandlerSleepUs != 0) {
        const int us = Global_HandlerSleepUs;
        Global_HandlerSleepUs = 0;  // the first run only
        OxaPlatSleepMicroseconds(static_cast<u32>(us));
    }
}

class ClockTest : public SimHostTest {
protected:
    void SetUp() override {
        SimHostTest::SetUp();
        Global_AlarmTimes.clear();
        Global_HandlerSleepUs = 0;
    }
    int Arm(long intervalS, long intervalUs, long valueS, long valueUs) {
        struct itimerval value;
        value.it_interval.tv_sec = intervalS;
        value.it_interval.tv_usec = intervalUs;
        value.it_value.tv_sec = valueS;
        value.it_value.tv_usec = valueUs;
        return OxaPlatSetRealIntervalTimer(&value);
    }
    void Delay(int fd, u32 us) {
        auto block = MakeBlock<_OXA_REQ_DELAY>(OXA_FN_DELAY_MICROSECONDS);
        block.Payload.Microseconds = us;
        ASSERT_EQ(OxaPlatIoctl(fd, OXA_IOCTL_OS_SERVICES, &block), 0);
    }
    u64 Now() {
        u64 ns = 0;
        EXPECT_EQ(OxaPlatMonotonicNs(&ns), 0);
        return ns;
    }
};

TEST_F(ClockTest, WaitsMoveTheHostsClock) {
    const int fd = MakeHostAndOpenDriver();
    EXPECT_EQ(Now(), kStart);
    OxaPlatSleepMicroseconds(1000);
    EXPECT_EQ(LastTrace(), "sleep us=1000");
    Delay(fd, 10000);
    EXPECT_EQ(Now(), kStart + 11000000u);
    EXPECT_EQ(State().clockNs, kStart + 11000000u);
    // Ten virtual seconds cost no real time; another process sees the clock.
    Delay(fd, 10000000);
    const pid_t child = oxatest::StartChild([] {
        u64 ns = 0;
        OxaPlatMonotonicNs(&ns);
        return ns == kStart + 10011000000ull ? 0 : 1;
    });
    ASSERT_GE(child, 0);
    const oxatest::ChildExit end = oxatest::WaitChild(child);
    ASSERT_TRUE(end.waited);
    EXPECT_TRUE(end.exited && end.code == 0);
}

TEST_F(ClockTest, ClockKnobMakesTheClockUnreadable) {
    simhost::HostSpec setup = PresetHost("default");
    setup.clockFails = true;
    MakeHost(setup);
    u64 ns = 7;
    errno = 0;
    EXPECT_EQ(OxaPlatMonotonicNs(&ns), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(ns, 7u);
}

// A period of 2,500 ms, as the timer service arms it: 2 s and 500,000 µs for
// both the interval and the first expiry.
TEST_F(ClockTest, IntervalTimerFiresInVirtualTime) {
    const int fd = MakeHostAndOpenDriver();
    OxaPlatSetAlarmHandler(RecordAlarm);
    ASSERT_EQ(Arm(2, 500000, 2, 500000), 0);
    EXPECT_EQ(LastTrace(), "itimer interval=2.500000 value=2.500000 rc=0");

    OxaPlatSleepMicroseconds(2499999);
    EXPECT_TRUE(Global_AlarmTimes.empty());
    OxaPlatSleepMicroseconds(1);
    ASSERT_EQ(Global_AlarmTimes.size(), 1u);
    EXPECT_EQ(Global_AlarmTimes[0], kStart + 2500000000ull);
    EXPECT_EQ(LastTrace(), "alarm ns=3500000000");

    // One long wait passes two more periods: two signals, each at its instant.
    Delay(fd, 5200000);
    ASSERT_EQ(Global_AlarmTimes.size(), 3u);
    EXPECT_EQ(Global_AlarmTimes[1], kStart + 5000000000ull);
    EXPECT_EQ(Global_AlarmTimes[2], kStart + 7500000000ull);
    EXPECT_EQ(Now(), kStart + 7700000000ull);

    // A zero value disarms it.
    ASSERT_EQ(Arm(0, 0, 0, 0), 0);
    OxaPlatSleepMicroseconds(10000000);
    EXPECT_EQ(Global_AlarmTimes.size(), 3u);
}

TEST_F(ClockTest, OneShotTimerFiresOnce) {
    MakeHost(PresetHost("default"));
    OxaPlatSetAlarmHandler(RecordAlarm);
    ASSERT_EQ(Arm(0, 0, 0, 1000), 0);
    OxaPlatSleepMicroseconds(10000);
    ASSERT_EQ(Global_AlarmTimes.size(), 1u);
    EXPECT_EQ(Global_AlarmTimes[0], kStart + 1000000u);
}

// While the handler runs the signal is blocked: its own waits deliver no
// nested signal, and a period that passed meanwhile is one pending signal.
TEST_F(ClockTest, HandlerWaitsDoNotNest) {
    MakeHost(PresetHost("default"));
    OxaPlatSetAlarmHandler(RecordAlarm);
    Global_HandlerSleepUs = 2500;  // the first run waits longer than two periods
    ASSERT_EQ(Arm(0, 1000, 0, 1000), 0);
    OxaPlatSleepMicroseconds(1000);
    // At 1 ms the handler ran and took the clock to 3.5 ms; the periods at
    // 2 and 3 ms became one signal, delivered when the handler returned.
    ASSERT_EQ(Global_AlarmTimes.size(), 2u);
    EXPECT_EQ(Global_AlarmTimes[0], kStart + 1000000u);
    EXPECT_EQ(Global_AlarmTimes[1], kStart + 3500000u);
}

TEST_F(ClockTest, ForkedChildHasNoTimer) {
    MakeHost(PresetHost("default"));
    OxaPlatSetAlarmHandler(RecordAlarm);
    ASSERT_EQ(Arm(0, 1000, 0, 1000), 0);
    const pid_t child = oxatest::StartChild([] {
        OxaPlatSleepMicroseconds(5000);
        return Global_AlarmTimes.empty() ? 0 : 1;
    });
    ASSERT_GE(child, 0);
    const oxatest::ChildExit end = oxatest::WaitChild(child);
    ASSERT_TRUE(end.waited);
    EXPECT_TRUE(end.exited && end.code == 0);
    // The parent's timer still runs, on the clock the child moved: the
    // periods that passed while the child waited are one pending signal.
    OxaPlatSleepMicroseconds(0);
    EXPECT_EQ(Global_AlarmTimes.size(), 1u);
}

TEST_F(ClockTest, TimerRefusals) {
    simhost::HostSpec setup = PresetHost("default");
    MakeHost(setup);
    errno = 0;
    EXPECT_EQ(Arm(0, 1000000, 1, 0), -1) << "microseconds beyond a second";
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(Arm(0, 0, -1, 0), -1);
    EXPECT_EQ(LastTrace(), "itimer interval=0.000000 value=-1.000000 rc=-1 errno=EINVAL");

    setup.setitimerFails = true;
    MakeHost(setup);
    OxaPlatSetAlarmHandler(RecordAlarm);
    errno = 0;
    EXPECT_EQ(Arm(2, 500000, 2, 500000), -1);
    EXPECT_EQ(errno, EINVAL);
    OxaPlatSleepMicroseconds(5000000);
    EXPECT_TRUE(Global_AlarmTimes.empty()) << "a timer that failed to arm never fires";
}

TEST_F(ClockTest, IgnoredAndDefaultAlarm) {
    MakeHost(PresetHost("default"));
    OxaPlatSetAlarmHandler(SIG_IGN);
    ASSERT_EQ(Arm(0, 0, 0, 10), 0);
    OxaPlatSleepMicroseconds(100);
    EXPECT_EQ(LastTrace(), "alarm ns=1000010000");
    // Without a handler the signal ends the process, as SIGALRM does.
    const pid_t child = oxatest::StartChild([] {
        OxaPlatSetAlarmHandler(SIG_DFL);
        struct itimerval value = {{0, 0}, {0, 10}};
        OxaPlatSetRealIntervalTimer(&value);
        OxaPlatSleepMicroseconds(100);
        return 0;
    });
    ASSERT_GE(child, 0);
    const oxatest::ChildExit end = oxatest::WaitChild(child);
    ASSERT_TRUE(end.waited);
    EXPECT_FALSE(end.exited);
    EXPECT_EQ(end.signal, SIGALRM);
}

}  // namespace
