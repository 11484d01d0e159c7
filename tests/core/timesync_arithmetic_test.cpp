// Time values with a unit exponent (one step a factor of 1000): bringing
// two values to one unit, the period of a frequency, a delay in another
// value's unit, and the target-time clock set up from them.
#include "access/src/oxaoffload.h"
#include "tests/core/api_fixture.h"

using apitest::ApiTest;

namespace {

_OXA_TIMESYNC_TIME Time(u64 count, u32 exponent) {
    _OXA_TIMESYNC_TIME t;
    t.Count = count;
    t.Exponent = exponent;
    return t;
}

TEST(TimesyncArithmetic, ConvertPeriodBringsTheCoarserValueToTheFinerUnit) {
    struct Case {
        _OXA_TIMESYNC_TIME a, b;
        _OXA_TIMESYNC_TIME expectedA, expectedB;
    } cases[] = {
        {Time(25, 0), Time(16, 1), Time(25, 0), Time(16000, 0)},
        {Time(16, 1), Time(25, 0), Time(16000, 0), Time(25, 0)},
        {Time(7, 3), Time(2, 1), Time(7000000, 1), Time(2, 1)},
        {Time(5, 2), Time(9, 2), Time(5, 2), Time(9, 2)},
    };
    for (Case& c : cases) {
        EXPECT_EQ(_OxaTimesyncConvertPeriod(&c.a, &c.b), 0u);
        EXPECT_EQ(+c.a.Count, +c.expectedA.Count);
        EXPECT_EQ(+c.a.Exponent, +c.expectedA.Exponent);
        EXPECT_EQ(+c.b.Count, +c.expectedB.Count);
        EXPECT_EQ(+c.b.Exponent, +c.expectedB.Exponent);
    }
    _OXA_TIMESYNC_TIME t = Time(1, 1);
    EXPECT_EQ(_OxaTimesyncConvertPeriod(&t, NULL), 1u);
    EXPECT_EQ(_OxaTimesyncConvertPeriod(NULL, &t), 1u);
}

TEST(TimesyncArithmetic, PeriodOfAFrequency) {
    struct Case {
        u64 frequency;
        u32 exponent;
        OXA_STATUS status;
        u64 count;
        u32 periodExponent;
    } cases[] = {
        {8, 1, 0, 125, 2},                              // 1000 / 8
        {3, 1, 0, 333333333, 0},                        // no power of 1000 up to 1000^3 divides by 3
        {16, 1, 0, 62500, 1},                           // 1000^2 / 16
        {1, 0, 0, 1000, 1},      {7, 0, 0, 142857, 0},  // stops at exponent 0
        {0, 1, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frequency) + " at " + std::to_string(c.exponent));
        _OXA_TIMESYNC_TIME period = Time(99, 99);
        EXPECT_EQ(_OxaTimesyncConvertFrequency(c.frequency, c.exponent, &period), c.status);
        EXPECT_EQ(+period.Count, c.count);
        EXPECT_EQ(period.Exponent, c.periodExponent);
    }
    EXPECT_EQ(_OxaTimesyncConvertFrequency(8, 1, NULL), 1u);
}

TEST(TimesyncArithmetic, DelayInTheDivisorsUnit) {
    struct Case {
        u64 divisor;
        u32 divisorExponent;
        u64 value;
        u32 valueExponent;
        u64 expected;
    } cases[] = {
        {8, 0, 2, 1, 250},   // 2,000 / 8
        {8, 1, 2000, 0, 0},  // 2 / 8, truncated
        {2, 1, 9999, 0, 4},  // 9 / 2
        {5, 1, 20, 1, 4},   {0, 0, 20, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_OxaTimesyncCalculateDelay(c.divisor, c.divisorExponent, c.value, c.valueExponent), c.expected);
    }
}

class TargetClockTest : public ApiTest {};

TEST_F(TargetClockTest, TheSdpDelayIsHalfAPeriodInTimerTicks) {
    Start();
    OxaEnableDebugPrint(OXA_DEBUG_DIAGNOSTIC);
    _OXA_TIMESYNC_PARAMS& params = adapter_->TimesyncParams;
    // A timer of 16 units at exponent 0; a target clock of 8 at exponent 1
    // has the period 125 at exponent 2, which is 125,000,000 at exponent 0.
    ASSERT_EQ(OxaSetTimesyncSystemTimerResolution(adapter_, 16, 0, 0), 0u);
    EXPECT_EQ(OxaTimesyncSetupTargetTimeClock(adapter_, 8, 0, 1, 1), 0u);
    EXPECT_EQ(+params.TargetPeriod.Count, 125000000u);
    EXPECT_EQ(params.TargetPeriod.Exponent, 0u);
    EXPECT_EQ(+(params.SdpDelay), 125000000u / 16 / 2);
    EXPECT_EQ(+(params.SdpEnable & 0xFF), 1u);
    _OXA_TIMESYNC_TIME resolution = Time(0, 0);
    ASSERT_EQ(OxaGetTimesyncSystemTimerResolution(adapter_, &resolution), 0u);
    EXPECT_EQ(+resolution.Count, 16u);  // the adapter's resolution is not rescaled
    EXPECT_EQ(resolution.Exponent, 0u);

    // A period finer than the timer: delay and flag cleared, period kept.
    ASSERT_EQ(OxaSetTimesyncSystemTimerResolution(adapter_, 16, 0, 3), 0u);
    EXPECT_EQ(OxaTimesyncSetupTargetTimeClock(adapter_, 8, 0, 1, 1), 1u);
    EXPECT_EQ(+(params.SdpDelay), 0u);
    EXPECT_EQ(+(params.SdpEnable & 0xFF), 0u);
    EXPECT_EQ(+params.TargetPeriod.Count, 125000000u);

    EXPECT_EQ(OxaTimesyncSetupTargetTimeClock(stranger_, 8, 0, 1, 1), 1u);
    EXPECT_EQ(DriverLog(), "Sdp Delay = 3906250\nSdp Delay = 0\nSdp Delay = 0\n");

    u32 mode = 0;
    EXPECT_EQ(OxaSetTimesyncMode(adapter_, 3), 0u);
    EXPECT_EQ(OxaGetTimesyncMode(adapter_, &mode), 0u);
    EXPECT_EQ(mode, 3u);
    EXPECT_EQ(OxaGetTimesyncMode(adapter_, NULL), 1u);
    EXPECT_EQ(OxaSetTimesyncMode(stranger_, 3), 1u);
}

}  // namespace
