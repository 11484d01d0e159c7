// Module 3's time synchronisation on zrn and zrp through the core's public
// calls and the module's set-up: the defaults a full open stores, stamping
// on and off, the system time on the virtual clock, the clock-rate
// correction and the step, the empty latches; a zrm has none of it.
#include "access/src/oxaoffload.h"

#include "tests/tengig/module3_port.h"

namespace {

using Module3Timesync = tgtest::Module3Port;
using tgtest::PortEdit;

constexpr u32 kTxControl = 0x08C00;
constexpr u32 kIncrement = 0x08C14;
constexpr u32 kRxControl = 0x05188;

// A full open stores the defaults; stamping on writes the stamp
// registers with the increment of the default resolution, frees stale
// latches, and the system time then counts femtoseconds; stamping off
// clears both enables.
TEST_F(Module3Timesync, DefaultsStampingAndTheSystemTime) {
    for (const char* preset : {"zrn", "zrp"}) {
        SCOPED_TRACE(preset);
        OXA_ADAPTER_HANDLE handle = Start(preset, PortEdit(), 0xFF000000u);
        ASSERT_NE(handle, nullptr);
        // Copies: the parameters are packed.
        const u32 mode = handle->TimesyncParams.Mode;
        const u64 count = handle->TimesyncParams.Resolution.Count;
        const u32 exponent = handle->TimesyncParams.Resolution.Exponent;
        EXPECT_EQ(mode, 0u);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(exponent, 0u);
        simhost::ClearTrace(host_);
        ASSERT_EQ(_OxaMikaSetupTimeSyncOffload(handle, 1, 1), 0u);
        EXPECT_EQ(Requests(handle, true, true),
                  (std::vector<std::string>{"0x08C00=0x00000010", "0x05188=0x00000010", "0x08C14=0x01F42400",
                                            "0x05128=0xC00088F7", "0x05120=0x00000100", "0x051A4", "0x08C08", "0x08C00",
                                            "0x05188", "0x05188"}));
        u64 t0 = 0;
        u64 t1 = 0;
        ASSERT_EQ(OxaTimesyncGetSystemTime(handle, &t0), 0u);
        OxaDelayMilliseconds(1);
        ASSERT_EQ(OxaTimesyncGetSystemTime(handle, &t1), 0u);
        EXPECT_GE(t1 - t0, 1000000000000ull);
        EXPECT_LT(t1 - t0, 1000000000000ull + 1000000000ull) << "within a microsecond";
        // Another mode selects no message type.
        handle->TimesyncParams.Mode = 1;
        simhost::ClearTrace(host_);
        ASSERT_EQ(_OxaMikaSetupTimeSyncOffload(handle, 0, 1), 0u);
        EXPECT_EQ(Requests(handle).back(), "0x05120=0x00000000");
        ASSERT_EQ(_OxaMikaSetupTimeSyncOffload(handle, 0, 0), 0u);
        EXPECT_EQ(Reg(kTxControl) & 0x10u, 0u);
        EXPECT_EQ(Reg(kRxControl) & 0x10u, 0u);
        Again();
    }
}

// Nothing latched: both stamps "No timestamp found" with 0 out, the clear
// operations the same, and the validity check fails.
TEST_F(Module3Timesync, EmptyLatches) {
    OXA_ADAPTER_HANDLE handle = Start("zrn");
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(_OxaMikaSetupTimeSyncOffload(handle, 1, 1), 0u);
    u64 stamp = 0xFFFF;
    EXPECT_EQ(OxaTimesyncGetTxPacketTimestamp(handle, &stamp), OXA_STATUS_NO_TIMESTAMP());
    EXPECT_EQ(stamp, 0u);
    stamp = 0xFFFF;
    EXPECT_EQ(OxaTimesyncGetRxPacketTimestamp(handle, &stamp), OXA_STATUS_NO_TIMESTAMP());
    EXPECT_EQ(stamp, 0u);
    EXPECT_EQ(OxaTimesyncClearTxPacketTimestamp(handle), OXA_STATUS_NO_TIMESTAMP());
    EXPECT_EQ(OxaTimesyncClearRxPacketTimestamp(handle), OXA_STATUS_NO_TIMESTAMP());
    EXPECT_EQ(OxaCheckValidTimeStamp(handle), OXA_STATUS_REGISTER_TEST());
    u16 sequence = 0xFFFF;
    EXPECT_EQ(OxaTimesyncGetRxSequenceId(handle, &sequence), 0u);
    EXPECT_EQ(sequence, 0u);
}

// The clock-rate correction: the increment the rate arithmetic gives,
// kept within 1 and 0xFFFFFF, and no write for a zero interval.
TEST_F(Module3Timesync, ClockRateCorrection) {
    const struct {
        u32 value;  // bits 0-23 of the increment register before
        u64 interval;
        i64 offset;
        OXA_STATUS result;
        const char* written;  // nullptr: nothing written
    } cases[] = {
        {0x100000, 1000, -100, 0, "0x08C14=0x010E6667"},
        {0x100000, 1000, 100, 0, "0x08C14=0x01119999"},
        {0x100000, 0, 100, 1, nullptr},
        {0x100000, 1000, -2000, 0, "0x08C14=0x01000001"},
        {0xF00000, 1000, 1000, 0, "0x08C14=0x01FFFFFF"},
    };
    OXA_ADAPTER_HANDLE handle = Start("zrp");
    ASSERT_NE(handle, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.value << " " << c.interval << " " << c.offset);
        SetReg(kIncrement, 0x01000000u | c.value);
        simhost::ClearTrace(host_);
        EXPECT_EQ(OxaTimesyncAdjustForClockRateError(handle, c.interval, c.offset), c.result);
        const std::vector<std::string> writes = Requests(handle);
        EXPECT_EQ(writes, c.written != nullptr ? std::vector<std::string>{c.written} : std::vector<std::string>{});
    }
}

// The one-time step: the magnitude with the sign in bit 31 of the high
// word, and the time moving by it.
TEST_F(Module3Timesync, TimeAdjustment) {
    OXA_ADAPTER_HANDLE handle = Start("zrn");
    ASSERT_NE(handle, nullptr);
    const struct {
        i64 adjustment;
        std::vector<std::string> writes;
    } cases[] = {
        {-1, {"0x08C18=0x00000001", "0x08C1C=0x80000000"}},
        {1, {"0x08C18=0x00000001", "0x08C1C=0x00000000"}},
        {-0x123456789ll, {"0x08C18=0x23456789", "0x08C1C=0x80000001"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adjustment);
        simhost::ClearTrace(host_);
        const u64 word = static_cast<u64>(c.adjustment);
        EXPECT_EQ(OxaTimesyncWriteTimeAdjustment(handle, static_cast<u32>(word), static_cast<u32>(word >> 32)), 0u);
        EXPECT_EQ(Requests(handle), c.writes);
    }
    ASSERT_EQ(_OxaMikaSetupTimeSyncOffload(handle, 1, 1), 0u);
    u64 before = 0;
    ASSERT_EQ(OxaTimesyncGetSystemTime(handle, &before), 0u);
    ASSERT_GT(before, 1000000000000ull);
    const i64 back = -static_cast<i64>(before / 2);
    ASSERT_EQ(
        OxaTimesyncWriteTimeAdjustment(handle, static_cast<u32>(back), static_cast<u32>(static_cast<u64>(back) >> 32)),
        0u);
    u64 after = 0;
    ASSERT_EQ(OxaTimesyncGetSystemTime(handle, &after), 0u);
    EXPECT_LT(after, before);
    EXPECT_GE(after, before - before / 2);
}

// A zrm keeps no system time: the slots stay empty and the set-up
// answers that the adapter does not support it.
TEST_F(Module3Timesync, ZrmHasNone) {
    OXA_ADAPTER_HANDLE handle = Start("zrm", PortEdit(), 0xFF000000u);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(_OxaMikaSetupTimeSyncOffload(handle, 1, 1), OXA_STATUS_FEATURE_UNSUPPORTED());
    u64 time = 0;
    EXPECT_EQ(OxaTimesyncGetSystemTime(handle, &time), OXA_STATUS_NOT_IMPLEMENTED());
    EXPECT_EQ(OxaCheckValidTimeStamp(handle), OXA_STATUS_NOT_IMPLEMENTED());
    const u64 count = handle->TimesyncParams.Resolution.Count;
    EXPECT_EQ(count, 0u) << "no defaults stored";
}

}  // namespace
