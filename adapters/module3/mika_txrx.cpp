// Module 3's transmit and receive side: the queue records and their rings,
// the transmit and receive paths, the statistics block and time
// synchronisation.
#include "adapters/module3/mika_i.h"

// ---- Queues and paths ----

void _OxaMikaFillTxRxFunctions(OXA_ADAPTER_HANDLE adapter) {
    (void)adapter;
}

// ---- End of queues and paths ----
//
// The statistics block and time synchronisation follow; they share no
// state with the rings above beyond the private block.
//

// ---- Statistics and time synchronisation ----

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaoffload.h"
#include "shared/mika/mika_api.h"

#include <cstring>

static u32 _OxaMikaStatRead(OXA_ADAPTER_HANDLE adapter, u32 offset) {
    u32 value = 0;
    (void)OxaReadMacRegister32(adapter, offset, &value);
    return value;
}

static void _OxaMikaStatWrite(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    (void)OxaWriteMacRegister32(adapter, offset, value);
}

// Where each counter of the block comes from. A row feeds `Count`
// counters from `Register` on, `Step` bytes apart; with a `High` register
// the pair is one 64-bit count. Column 0 is the general layout (zrn, zrp
// and the zrm of revision 0), column 1 the other zrm's. A register of 0
// feeds nothing in that column.
struct _OXA_MIKA_STAT_FEED {
    u8 Counter;
    u8 Count;
    u32 Register[2];
    u32 High[2];
    u32 Step[2];
};

#define OXA_MIKA_STAT_PER_BUFFER 5u  // counters 5-12: missed frames of the eight packet buffers
#define OXA_MIKA_STAT_PER_BUFFER_REGISTER 0x3FA0u
#define OXA_MIKA_STAT_SUM 4u
#define OXA_MIKA_STAT_CORRECTED_BY_BUFFERS 58u
#define OXA_MIKA_STAT_CORRECTING 59u
#define OXA_MIKA_STAT_CORRECTED 60u
#define OXA_MIKA_STAT_PER_QUEUE_DROPS 139u

static const _OXA_MIKA_STAT_FEED Global_MikaStatFeeds[] = {
    {1, 2, {0x4004, 0x4004}, {0, 0}, {4, 4}},
    {3, 1, {0x4010, 0x4010}, {0, 0}, {4, 4}},
    {5, 8, {0x3FA0, 0x3FA0}, {0, 0}, {4, 4}},
    {13, 2, {0x4034, 0x4034}, {0, 0}, {4, 4}},
    {15, 1, {0x4040, 0x4040}, {0, 0}, {4, 4}},
    {16, 1, {0x3F60, 0x3F60}, {0, 0}, {4, 4}},
    {17, 1, {0x41A4, 0xCF60}, {0, 0}, {4, 4}},
    {18, 1, {0x3F68, 0x3F68}, {0, 0}, {4, 4}},
    {19, 1, {0x41A8, 0xCF68}, {0, 0}, {4, 4}},
    {20, 8, {0x3F00, 0x3F00}, {0, 0}, {4, 4}},
    {28, 8, {0x4140, 0xCF00}, {0, 0}, {4, 4}},
    {36, 8, {0x3F20, 0x3F20}, {0, 0}, {4, 4}},
    {44, 8, {0x4160, 0xCF20}, {0, 0}, {4, 4}},
    {52, 10, {0x405C, 0x405C}, {0, 0}, {4, 4}},
    {62, 1, {0x4088, 0x408C}, {0x408C, 0}, {4, 4}},
    {63, 1, {0x4090, 0x4094}, {0x4094, 0}, {4, 4}},
    {64, 8, {0x3FC0, 0x3FC0}, {0, 0}, {4, 4}},
    {72, 6, {0x40A4, 0x40A4}, {0, 0}, {4, 4}},
    {78, 1, {0xCF90, 0xCF90}, {0, 0}, {4, 4}},
    {79, 1, {0x40C0, 0x40C4}, {0x40C4, 0}, {4, 4}},
    {82, 8, {0x40D8, 0x40D8}, {0, 0}, {4, 4}},
    {90, 1, {0x4120, 0x4120}, {0, 0}, {4, 4}},
    {91, 16, {0x1030, 0x1030}, {0, 0}, {0x40, 0x40}},
    {107, 16, {0x6030, 0x6030}, {0, 0}, {0x40, 0x40}},
    {123, 16, {0x1034, 0x1034}, {0, 0}, {0x40, 0x40}},
    {139, 16, {0x8700, 0x6034}, {0, 0}, {8, 0x40}},
};

static OXA_STATUS _OxaMikaReadStatistics(OXA_ADAPTER_HANDLE adapter, void* buffer, u32 size, u32 column) {
    if (size < sizeof(u64) * OXA_MIKA_STATISTICS_COUNT) {
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u64* counters = OXA_MIKA_INTERFACE(adapter)->Statistics;
    (void)OxaUpdateTxRxStatistics(adapter, 1, 1);
    (void)OxaGetHwStatFailures(adapter);
    // The other zrm's corrections need the per-buffer counts before
    // counter 58 is fed, and they feed its counter 4.
    u32 perBuffer[8] = {};
    u64 perBufferSum = 0;
    if (column == 1) {
        for (u32 i = 0; i < 8; i++) {
            perBuffer[i] = _OxaMikaStatRead(adapter, OXA_MIKA_STAT_PER_BUFFER_REGISTER + 4u * i);
            perBufferSum += perBuffer[i];
        }
        counters[OXA_MIKA_STAT_SUM] += perBufferSum;
    }
    // The revision-0 zrm keeps the zrm's per-queue drop counters.
    const u32 dropColumn = adapter->MacType == OXA_MIKA_MAC_ZRM ? 1u : column;
    u32 correcting = 0;
    for (const _OXA_MIKA_STAT_FEED& feed : Global_MikaStatFeeds) {
        const u32 c = feed.Counter == OXA_MIKA_STAT_PER_QUEUE_DROPS ? dropColumn : column;
        for (u32 i = 0; i < feed.Count; i++) {
            const u32 n = feed.Counter + i;
            if (column == 1 && n >= OXA_MIKA_STAT_PER_BUFFER && n < OXA_MIKA_STAT_PER_BUFFER + 8) {
                counters[n] += perBuffer[n - OXA_MIKA_STAT_PER_BUFFER];
                continue;
            }
            u64 value = _OxaMikaStatRead(adapter, feed.Register[c] + feed.Step[c] * i);
            if (feed.High[c] != 0) {
                value |= static_cast<u64>(_OxaMikaStatRead(adapter, feed.High[c])) << 32;
            }
            counters[n] += value;
            if (column != 1) {
                continue;
            }
            if (n == OXA_MIKA_STAT_CORRECTED_BY_BUFFERS && counters[n] >= perBufferSum) {
                counters[n] -= perBufferSum;
            } else if (n == OXA_MIKA_STAT_CORRECTING) {
                correcting = static_cast<u32>(value);
            } else if (n == OXA_MIKA_STAT_CORRECTED && counters[n] >= correcting) {
                counters[n] -= correcting;
            }
        }
    }
    memcpy(buffer, counters, sizeof(u64) * OXA_MIKA_STATISTICS_COUNT);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaGetAdapterStatistics(OXA_ADAPTER_HANDLE adapter, void* buffer, u32 size) {
    return _OxaMikaReadStatistics(adapter, buffer, size, 0);
}

static OXA_STATUS _OxaMikaZrmGetAdapterStatistics(OXA_ADAPTER_HANDLE adapter, void* buffer, u32 size) {
    return _OxaMikaReadStatistics(adapter, buffer, size, 1);
}

static OXA_STATUS _OxaMikaClearAdapterStatistics(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    (void)mika_clear_hw_cntrs(OXA_MIKA_HW(adapter));
    memset(OXA_MIKA_INTERFACE(adapter)->Statistics, 0, sizeof(OXA_MIKA_INTERFACE(adapter)->Statistics));
    return OXA_SUCCESS;
}

// ---- Time synchronisation ----

#define OXA_MIKA_TSYNCTXCTL 0x8C00u
#define OXA_MIKA_TXSTMPL 0x8C04u
#define OXA_MIKA_TXSTMPH 0x8C08u
#define OXA_MIKA_SYSTIML 0x8C0Cu
#define OXA_MIKA_SYSTIMH 0x8C10u
#define OXA_MIKA_TIMINCA 0x8C14u
#define OXA_MIKA_TIMADJL 0x8C18u
#define OXA_MIKA_TIMADJH 0x8C1Cu
#define OXA_MIKA_TSYNCRXCTL 0x5188u
#define OXA_MIKA_RXSTMPL 0x51E8u
#define OXA_MIKA_RXSTMPH 0x51A4u
#define OXA_MIKA_RXSATRH 0x51A8u
#define OXA_MIKA_ETQF_PTP 0x5128u
#define OXA_MIKA_RXMTRL 0x5120u
#define OXA_MIKA_TS_VALID 0x01u
#define OXA_MIKA_TS_ENABLE 0x10u
#define OXA_MIKA_TIMINCA_VALUE 0x00FFFFFFu
#define OXA_MIKA_TIMINCA_PERIOD_ONE 0x01000000u
#define OXA_MIKA_TIMADJ_NEGATIVE 0x80000000u
// Filter enabled, frames of it stamped, EtherType 0x88F7 (PTP over Ethernet).
#define OXA_MIKA_ETQF_PTP_VALUE 0xC00088F7u
#define OXA_MIKA_RXMTRL_SYNC_AND_DELAY 0x100u

OXA_STATUS _OxaMikaSetupTimeSyncDefaults(OXA_ADAPTER_HANDLE adapter) {
    _OXA_TIMESYNC_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.Mode = 0;
    params.Resolution.Count = 1;
    params.Resolution.Exponent = 0;
    return OxaSetTimesyncParams(adapter, &params);
}

OXA_STATUS _OxaMikaTimesyncSetupSystemTimer(OXA_ADAPTER_HANDLE adapter, _OXA_TIMESYNC_TIME resolution) {
    // The timer ticks every 16 ns; the increment is the resolution's
    // units per tick.
    _OXA_TIMESYNC_TIME base = {16, 2};
    _OxaTimesyncConvertPeriod(&base, &resolution);
    if (resolution.Count != 0 && base.Count >= resolution.Count) {
        _OxaMikaStatWrite(adapter, OXA_MIKA_TIMINCA,
                          static_cast<u32>(base.Count / resolution.Count) | OXA_MIKA_TIMINCA_PERIOD_ONE);
    } else {
        adapter->TimesyncParams.Resolution = base;
        _OxaMikaStatWrite(adapter, OXA_MIKA_TIMINCA, OXA_MIKA_TIMINCA_PERIOD_ONE | 1u);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaSetupTimeSyncOffload(OXA_ADAPTER_HANDLE adapter, u8 loadDefaults, u8 enable) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (adapter->MacType == OXA_MIKA_MAC_ZRM) {
        return OXA_STATUS_FEATURE_UNSUPPORTED();
    }
    if (enable == 0) {
        _OxaMikaStatWrite(adapter, OXA_MIKA_TSYNCTXCTL, _OxaMikaStatRead(adapter, OXA_MIKA_TSYNCTXCTL) & ~OXA_MIKA_TS_ENABLE);
        _OxaMikaStatWrite(adapter, OXA_MIKA_TSYNCRXCTL, _OxaMikaStatRead(adapter, OXA_MIKA_TSYNCRXCTL) & ~OXA_MIKA_TS_ENABLE);
        (void)_OxaMikaStatRead(adapter, OXA_MIKA_RXSTMPH);
        (void)_OxaMikaStatRead(adapter, OXA_MIKA_TXSTMPH);
        return OXA_SUCCESS;
    }
    if (loadDefaults == 1) {
        (void)_OxaMikaSetupTimeSyncDefaults(adapter);
    }
    _OxaMikaStatWrite(adapter, OXA_MIKA_TSYNCTXCTL, OXA_MIKA_TS_ENABLE);
    _OxaMikaStatWrite(adapter, OXA_MIKA_TSYNCRXCTL, OXA_MIKA_TS_ENABLE);
    (void)_OxaMikaTimesyncSetupSystemTimer(adapter, adapter->TimesyncParams.Resolution);
    _OxaMikaStatWrite(adapter, OXA_MIKA_ETQF_PTP, OXA_MIKA_ETQF_PTP_VALUE);
    _OxaMikaStatWrite(adapter, OXA_MIKA_RXMTRL, adapter->TimesyncParams.Mode == 0 ? OXA_MIKA_RXMTRL_SYNC_AND_DELAY : 0u);
    // Reading the high stamp words frees a latch an earlier frame left.
    (void)_OxaMikaStatRead(adapter, OXA_MIKA_RXSTMPH);
    (void)_OxaMikaStatRead(adapter, OXA_MIKA_TXSTMPH);
    (void)_OxaMikaStatRead(adapter, OXA_MIKA_TSYNCTXCTL);
    (void)_OxaMikaStatRead(adapter, OXA_MIKA_TSYNCRXCTL);
    (void)_OxaMikaStatRead(adapter, OXA_MIKA_TSYNCRXCTL);
    return OXA_SUCCESS;
}

// A latched stamp, low word first (the high word's read frees the latch);
// "No timestamp found" with 0 when nothing is latched.
static OXA_STATUS _OxaMikaReadStamp(OXA_ADAPTER_HANDLE adapter, u32 control, u32 low, u32 high, u64* time) {
    if (!(_OxaMikaStatRead(adapter, control) & OXA_MIKA_TS_VALID)) {
        if (time != NULL) {
            *time = 0;
        }
        return OXA_STATUS_NO_TIMESTAMP();
    }
    const u32 l = _OxaMikaStatRead(adapter, low);
    const u32 h = _OxaMikaStatRead(adapter, high);
    if (time != NULL) {
        *time = static_cast<u64>(h) << 32 | l;
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaTimesyncGetSystemTime(OXA_ADAPTER_HANDLE adapter, u64* time) {
    if (time == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 low = _OxaMikaStatRead(adapter, OXA_MIKA_SYSTIML);
    *time = static_cast<u64>(_OxaMikaStatRead(adapter, OXA_MIKA_SYSTIMH)) << 32 | low;
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaTimesyncGetTxPacketTimestamp(OXA_ADAPTER_HANDLE adapter, u64* time) {
    if (time == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return _OxaMikaReadStamp(adapter, OXA_MIKA_TSYNCTXCTL, OXA_MIKA_TXSTMPL, OXA_MIKA_TXSTMPH, time);
}

static OXA_STATUS _OxaMikaTimesyncGetRxPacketTimestamp(OXA_ADAPTER_HANDLE adapter, u64* time) {
    if (time == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return _OxaMikaReadStamp(adapter, OXA_MIKA_TSYNCRXCTL, OXA_MIKA_RXSTMPL, OXA_MIKA_RXSTMPH, time);
}

static OXA_STATUS _OxaMikaTimesyncClearTxPacketTimestamp(OXA_ADAPTER_HANDLE adapter) {
    return _OxaMikaReadStamp(adapter, OXA_MIKA_TSYNCTXCTL, OXA_MIKA_TXSTMPL, OXA_MIKA_TXSTMPH, NULL);
}

static OXA_STATUS _OxaMikaTimesyncClearRxPacketTimestamp(OXA_ADAPTER_HANDLE adapter) {
    return _OxaMikaReadStamp(adapter, OXA_MIKA_TSYNCRXCTL, OXA_MIKA_RXSTMPL, OXA_MIKA_RXSTMPH, NULL);
}

static OXA_STATUS _OxaMikaTimesyncGetRxTimestampSequenceId(OXA_ADAPTER_HANDLE adapter, u16* sequenceId) {
    if (sequenceId == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *sequenceId = static_cast<u16>(_OxaMikaStatRead(adapter, OXA_MIKA_RXSATRH) >> 16);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaTimesyncAdjustForClockRateError(OXA_ADAPTER_HANDLE adapter, u64 interval, i64 offset) {
    if (interval == 0) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 value = _OxaMikaStatRead(adapter, OXA_MIKA_TIMINCA) & OXA_MIKA_TIMINCA_VALUE;
    const u64 magnitude = offset < 0 ? 0 - static_cast<u64>(offset) : static_cast<u64>(offset);
    const u32 delta = static_cast<u32>((static_cast<u64>(value) * magnitude) / interval);
    const i32 next = offset > 0 ? static_cast<i32>(value + delta) : static_cast<i32>(value - delta);
    u32 written = 0;
    if (next < 1) {
        written = OXA_MIKA_TIMINCA_PERIOD_ONE | 1u;
    } else if (static_cast<u32>(next) > OXA_MIKA_TIMINCA_VALUE) {
        written = OXA_MIKA_TIMINCA_PERIOD_ONE | OXA_MIKA_TIMINCA_VALUE;
    } else {
        written = OXA_MIKA_TIMINCA_PERIOD_ONE | static_cast<u32>(next);
    }
    return OxaWriteMacRegister32(adapter, OXA_MIKA_TIMINCA, written);
}

static OXA_STATUS _OxaMikaTimesyncWriteTimeAdjustment(OXA_ADAPTER_HANDLE adapter, u32 low, u32 high) {
    const i64 adjustment = static_cast<i64>(static_cast<u64>(high) << 32 | low);
    const u64 magnitude = adjustment < 0 ? 0 - static_cast<u64>(adjustment) : static_cast<u64>(adjustment);
    _OxaMikaStatWrite(adapter, OXA_MIKA_TIMADJL, static_cast<u32>(magnitude));
    _OxaMikaStatWrite(adapter, OXA_MIKA_TIMADJH,
                      (static_cast<u32>(magnitude >> 32) & ~OXA_MIKA_TIMADJ_NEGATIVE) |
                          (adjustment < 0 ? OXA_MIKA_TIMADJ_NEGATIVE : 0u));
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaCheckValidTimeStamp(OXA_ADAPTER_HANDLE adapter) {
    const u32 rx = _OxaMikaStatRead(adapter, OXA_MIKA_TSYNCRXCTL);
    if (!(rx & OXA_MIKA_TS_VALID)) {
        OxaMaskedDebugPrint(OXA_DEBUG_TIMESYNC, "Valid Bit not set for Rx: %08X\n", rx);
        return OXA_STATUS_REGISTER_TEST();
    }
    const u32 tx = _OxaMikaStatRead(adapter, OXA_MIKA_TSYNCTXCTL);
    if (!(tx & OXA_MIKA_TS_VALID)) {
        OxaMaskedDebugPrint(OXA_DEBUG_TIMESYNC, "Valid Bit not set for Tx: %08X\n", tx);
        return OXA_STATUS_REGISTER_TEST();
    }
    // High word first: the latch frees, but the words keep their values.
    const u32 rxHigh = _OxaMikaStatRead(adapter, OXA_MIKA_RXSTMPH);
    const u32 rxLow = _OxaMikaStatRead(adapter, OXA_MIKA_RXSTMPL);
    if (rxHigh == 0 && rxLow == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_TIMESYNC, "Timestamp is 0 for Rx: %08X'%08X\n", rxHigh, rxLow);
        return OXA_STATUS_REGISTER_TEST();
    }
    const u32 txHigh = _OxaMikaStatRead(adapter, OXA_MIKA_TXSTMPH);
    const u32 txLow = _OxaMikaStatRead(adapter, OXA_MIKA_TXSTMPL);
    if (txHigh == 0 && txLow == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_TIMESYNC, "Timestamp is 0 for Tx: %08X'%08X\n", txHigh, txLow);
        return OXA_STATUS_REGISTER_TEST();
    }
    return OXA_SUCCESS;
}

void _OxaMikaFillStatisticsFunctions(OXA_ADAPTER_HANDLE adapter) {
    OXA_ADAPTER_FUNCTIONS& f = adapter->Functions;
    const bool zrmRevision0 = adapter->MacType == OXA_MIKA_MAC_ZRM && adapter->VendorInfo.RevisionId == 0;
    f.GetAdapterStatistics = adapter->MacType == OXA_MIKA_MAC_ZRM && !zrmRevision0 ? _OxaMikaZrmGetAdapterStatistics
                                                                                : _OxaMikaGetAdapterStatistics;
    f.ClearAdapterStatistics = _OxaMikaClearAdapterStatistics;
    if (adapter->MacType == OXA_MIKA_MAC_ZRN || adapter->MacType == OXA_MIKA_MAC_ZRP) {
        f.CheckValidTimeStamp = _OxaMikaCheckValidTimeStamp;
        f.TimesyncGetSystemTime = _OxaMikaTimesyncGetSystemTime;
        f.TimesyncGetTxPacketTimestamp = _OxaMikaTimesyncGetTxPacketTimestamp;
        f.TimesyncGetRxPacketTimestamp = _OxaMikaTimesyncGetRxPacketTimestamp;
        f.TimesyncClearTxPacketTimestamp = _OxaMikaTimesyncClearTxPacketTimestamp;
        f.TimesyncClearRxPacketTimestamp = _OxaMikaTimesyncClearRxPacketTimestamp;
        f.TimesyncGetRxSequenceId = _OxaMikaTimesyncGetRxTimestampSequenceId;
        f.TimesyncAdjustForClockRateError = _OxaMikaTimesyncAdjustForClockRateError;
        f.TimesyncWriteTimeAdjustment = _OxaMikaTimesyncWriteTimeAdjustment;
    }
}
