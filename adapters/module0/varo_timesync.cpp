// Module 0's timesync (IEEE 1588 time stamping) on the controllers that
// keep a system time (MAC types 31, 52, 62 and 64 and above): the system
// timer's increment from the adapter's resolution, the transmit and
// receive stamps, the one-time step and the clock-rate correction, and the
// target-time clock that toggles a pin.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaoffload.h"
#include "access/src/oxaos.h"

#include <cstring>

#define OXA_VARO_TS_CAPTURED 0x1u
#define OXA_VARO_TS_ENABLE 0x10u
#define OXA_VARO_CTRL_SDP0 0x00040000u

static BOOLEAN _OxaVaroHasTimesync(u32 type) {
    return (type == OXA_VARO_MAC_ZQM || type == OXA_VARO_MAC_VRB3 || type == OXA_VARO_MAC_ZQP || type >= 64) ? TRUE
                                                                                                             : FALSE;
}

static u64 _OxaVaroReadPair(OXA_ADAPTER_HANDLE adapter, u32 low, u32 high) {
    // Low first: the high read returns the value the low read took.
    const u32 l = _OxaVaroRead(adapter, low);
    const u32 h = _OxaVaroRead(adapter, high);
    return static_cast<u64>(h) << 32 | l;
}

// ---- Set-up ----

OXA_STATUS _OxaVaroSetupTimesyncDefaults(OXA_ADAPTER_HANDLE adapter) {
    _OXA_TIMESYNC_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.Mode = 0;
    params.Resolution.Count = 1;
    params.Resolution.Exponent = OXA_VARO_TYPE(adapter) >= 64 ? 2 : 0;
    return OxaSetTimesyncParams(adapter, &params);
}

OXA_STATUS _OxaVaroTimesyncSetupSystemTimer(OXA_ADAPTER_HANDLE adapter, _OXA_TIMESYNC_TIME resolution) {
    _OXA_TIMESYNC_TIME reference = {16, 2};
    _OxaTimesyncConvertPeriod(&reference, &resolution);
    if (resolution.Count != 0 && resolution.Exponent == reference.Exponent && resolution.Count <= reference.Count) {
        _OxaVaroWrite(adapter, LUMO_TIMINCA, static_cast<u32>(reference.Count / resolution.Count) | 0x01000000u);
    } else {
        adapter->TimesyncParams.Resolution = reference;
        _OxaVaroWrite(adapter, LUMO_TIMINCA, 0x01000001u);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaZquTimesyncSetupSystemTimer(OXA_ADAPTER_HANDLE adapter, _OXA_TIMESYNC_TIME resolution) {
    _OXA_TIMESYNC_TIME reference = {1, 2};
    _OxaTimesyncConvertPeriod(&reference, &resolution);
    if (resolution.Count != reference.Count || resolution.Exponent != reference.Exponent) {
        adapter->TimesyncParams.Resolution = reference;
    }
    _OxaVaroWrite(adapter, LUMO_TIMINCA, 0);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroTimesyncSetupTargetTimeClock(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    _OxaVaroWrite(adapter, LUMO_PIN_CONFIGURATION, enable != 0 ? 0x100u : 0u);
    _OxaVaroWrite(adapter, LUMO_TRGTTIM_LOW, 0);
    _OxaVaroWrite(adapter, LUMO_TRGTTIM_HIGH, 0);
    _OxaVaroWrite(adapter, LUMO_TSAUXC, 0);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroSetupTimesyncOffload(OXA_ADAPTER_HANDLE adapter, u8 defaults, u8 enable) {
    const u32 type = OXA_VARO_TYPE(adapter);
    if (!_OxaVaroHasTimesync(type)) {
        return OXA_STATUS_FEATURE_UNSUPPORTED();
    }
    if (defaults == 1) {
        _OxaVaroSetupTimesyncDefaults(adapter);
    }
    if (enable == 0) {
        _OxaVaroWrite(adapter, LUMO_TSYNCTXCTL, _OxaVaroRead(adapter, LUMO_TSYNCTXCTL) & ~OXA_VARO_TS_ENABLE);
        _OxaVaroWrite(adapter, LUMO_TSYNCRXCTL, _OxaVaroRead(adapter, LUMO_TSYNCRXCTL) & ~OXA_VARO_TS_ENABLE);
        _OxaVaroRead(adapter, LUMO_RXSTMP_HIGH);
        _OxaVaroRead(adapter, LUMO_TXSTMP_HIGH);
        return OXA_SUCCESS;
    }
    const _OXA_TIMESYNC_PARAMS& params = adapter->TimesyncParams;
    _OxaVaroWrite(adapter, LUMO_TSYNCTXCTL, OXA_VARO_TS_ENABLE);
    _OxaVaroWrite(adapter, LUMO_TSYNCRXCTL, OXA_VARO_TS_ENABLE);
    const u8 sdp = static_cast<u8>(params.SdpEnable & 0xFFu);
    if (type == OXA_VARO_MAC_ZQP || type == OXA_VARO_MAC_ZQP_VF) {
        _OxaVaroTimesyncSetupSystemTimer(adapter, params.Resolution);
        _OxaVaroTimesyncSetupTargetTimeClock(adapter, sdp);
    } else if (type >= 64) {
        _OxaZquTimesyncSetupSystemTimer(adapter, params.Resolution);
        _OxaVaroTimesyncSetupTargetTimeClock(adapter, sdp);
    } else {
        _OxaVaroTimesyncSetupSystemTimer(adapter, params.Resolution);
    }
    if (type == OXA_VARO_MAC_ZQP || type >= 64) {
        _OxaVaroWrite(adapter, LUMO_ETQF0, 0xC40088F7u);
        _OxaVaroWrite(adapter, LUMO_TSYNC_MODE, params.Mode == 0 ? 0x100u : 0u);
    } else {
        _OxaVaroWrite(adapter, LUMO_RXCFGL, params.Mode == 0 ? 0x010088F7u : 0x000088F7u);
    }
    // Nothing stays captured from before.
    _OxaVaroRead(adapter, LUMO_RXSTMP_HIGH);
    _OxaVaroRead(adapter, LUMO_TXSTMP_HIGH);
    _OxaVaroRead(adapter, LUMO_RXSATRH);
    _OxaVaroRead(adapter, LUMO_TSYNCTXCTL);
    _OxaVaroRead(adapter, LUMO_TSYNCRXCTL);
    _OxaVaroRead(adapter, LUMO_TSYNCRXCTL);
    return OXA_SUCCESS;
}

// ---- Time and stamps ----

OXA_STATUS _OxaVaroTimesyncGetSystemTime(OXA_ADAPTER_HANDLE adapter, u64* time) {
    if (time == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (OXA_VARO_TYPE(adapter) >= 64) {
        _OxaVaroRead(adapter, LUMO_SYSTIM_LATCH);
    }
    *time = _OxaVaroReadPair(adapter, LUMO_SYSTIM_LOW, LUMO_SYSTIM_HIGH);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaVaroGetStamp(OXA_ADAPTER_HANDLE adapter, u32 control, u32 low, u64* time) {
    if (time == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if ((_OxaVaroRead(adapter, control) & OXA_VARO_TS_CAPTURED) == 0) {
        *time = 0;
        return OXA_STATUS_NO_TIMESTAMP();
    }
    *time = _OxaVaroReadPair(adapter, low, low + 4);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaVaroClearStamp(OXA_ADAPTER_HANDLE adapter, u32 control, u32 low) {
    if ((_OxaVaroRead(adapter, control) & OXA_VARO_TS_CAPTURED) == 0) {
        return OXA_STATUS_NO_TIMESTAMP();
    }
    _OxaVaroReadPair(adapter, low, low + 4);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroTimesyncGetTxPacketTimestamp(OXA_ADAPTER_HANDLE adapter, u64* time) {
    return _OxaVaroGetStamp(adapter, LUMO_TSYNCTXCTL, LUMO_TXSTMP_LOW, time);
}

OXA_STATUS _OxaVaroTimesyncGetRxPacketTimestamp(OXA_ADAPTER_HANDLE adapter, u64* time) {
    return _OxaVaroGetStamp(adapter, LUMO_TSYNCRXCTL, LUMO_RXSTMP_LOW, time);
}

OXA_STATUS _OxaVaroTimesyncClearTxPacketTimestamp(OXA_ADAPTER_HANDLE adapter) {
    return _OxaVaroClearStamp(adapter, LUMO_TSYNCTXCTL, LUMO_TXSTMP_LOW);
}

OXA_STATUS _OxaVaroTimesyncClearRxPacketTimestamp(OXA_ADAPTER_HANDLE adapter) {
    return _OxaVaroClearStamp(adapter, LUMO_TSYNCRXCTL, LUMO_RXSTMP_LOW);
}

OXA_STATUS _OxaVaroTimesyncGetRxSequenceId(OXA_ADAPTER_HANDLE adapter, u16* sequence) {
    if (sequence == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *sequence = static_cast<u16>(_OxaVaroRead(adapter, LUMO_RXSATRH) >> 16);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroCheckValidTimeStamp(OXA_ADAPTER_HANDLE adapter) {
    const u32 rx = _OxaVaroRead(adapter, LUMO_TSYNCRXCTL);
    if ((rx & OXA_VARO_TS_CAPTURED) == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Valid Bit not set for Rx 0x%X\n", rx);
        return OXA_STATUS_REGISTER_TEST();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "TSYNCRXCTL set to Rx 0x%X\n", rx);
    const u32 tx = _OxaVaroRead(adapter, LUMO_TSYNCTXCTL);
    if ((tx & OXA_VARO_TS_CAPTURED) == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Valid Bit not set for Tx %d\n", tx);
        return OXA_STATUS_REGISTER_TEST();
    }
    const u32 rxHigh = _OxaVaroRead(adapter, LUMO_RXSTMP_HIGH);
    const u32 rxLow = _OxaVaroRead(adapter, LUMO_RXSTMP_LOW);
    if (rxHigh == 0 && rxLow == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Timestamp is 0 for Rx %d %d\n", rxHigh, rxLow);
        return OXA_STATUS_REGISTER_TEST();
    }
    const u32 txHigh = _OxaVaroRead(adapter, LUMO_TXSTMP_HIGH);
    const u32 txLow = _OxaVaroRead(adapter, LUMO_TXSTMP_LOW);
    if (txHigh == 0 && txLow == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Timestamp is 0 for Tx %d %d\n", txHigh, txLow);
        return OXA_STATUS_REGISTER_TEST();
    }
    return OXA_SUCCESS;
}

// ---- Adjustments ----

OXA_STATUS _OxaVaroTimesyncWriteTimeAdjustment(OXA_ADAPTER_HANDLE adapter, u32 low, u32 high) {
    const i64 value = static_cast<i64>(static_cast<u64>(high) << 32 | low);
    const u64 magnitude = value < 0 ? 0 - static_cast<u64>(value) : static_cast<u64>(value);
    u32 magnitudeHigh = static_cast<u32>(magnitude >> 32) & 0x7FFFFFFFu;
    if (value < 0) {
        magnitudeHigh |= 0x80000000u;
    }
    _OxaVaroWrite(adapter, LUMO_TIMADJ_LOW, static_cast<u32>(magnitude));
    _OxaVaroWrite(adapter, LUMO_TIMADJ_HIGH, magnitudeHigh);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroTimesyncAdjustForClockRateError(OXA_ADAPTER_HANDLE adapter, u64 interval, i64 error) {
    if (interval == 0) {
        return OXA_SUCCESS;
    }
    const u32 v = _OxaVaroRead(adapter, LUMO_TIMINCA) & 0xFFFFFFu;
    const u64 magnitude = error < 0 ? 0 - static_cast<u64>(error) : static_cast<u64>(error);
    const u32 q = static_cast<u32>(magnitude * v / interval);
    const i32 n = static_cast<i32>(error > 0 ? v + q : v - q);
    u32 value = 0;
    if (n < 1) {
        value = 0x01000001u;
    } else if (n > 0xFFFFFF) {
        value = 0x01FFFFFFu;
    } else {
        value = static_cast<u32>(n) | 0x01000000u;
    }
    _OxaVaroWrite(adapter, LUMO_TIMINCA, value);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaZquTimesyncAdjustForClockRateError(OXA_ADAPTER_HANDLE adapter, u64 interval, i64 error) {
    if (interval == 0) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 raw = _OxaVaroRead(adapter, LUMO_TIMINCA);
    const i64 c = (raw & 0x80000000u) != 0 ? -static_cast<i64>(raw & 0x7FFFFFFFu) : static_cast<i64>(raw & 0x7FFFFFFFu);
    const i32 x = static_cast<i32>(static_cast<u32>(static_cast<u64>(error) * 8u));
    const i32 d = static_cast<i32>(static_cast<u32>((static_cast<i64>(x) * 4294967296LL) / static_cast<i64>(interval)));
    const i64 n = c + d;
    const u64 magnitude = n < 0 ? static_cast<u64>(-n) : static_cast<u64>(n);
    u32 value = static_cast<u32>(magnitude) & 0x7FFFFFFFu;
    if (n < 0) {
        value |= 0x80000000u;
    }
    return OxaWriteMacRegister32(adapter, LUMO_TIMINCA, value);
}

// ---- Target time ----

OXA_STATUS _OxaVaroUpdateTargetTimeClock(OXA_ADAPTER_HANDLE adapter) {
    const u64 delay = adapter->TimesyncParams.SdpDelay;
    if (delay == 0) {
        return OXA_INVALID_PARAMETER;
    }
    const u64 target = _OxaVaroReadPair(adapter, LUMO_TRGTTIM_LOW, LUMO_TRGTTIM_HIGH);
    u64 now = 0;
    OxaTimesyncGetSystemTime(adapter, &now);
    if (now < target && target - now <= delay) {
        return OXA_SUCCESS;
    }
    const u64 next = (now / delay + 1) * delay;
    const u64 k = next / delay;
    // The pin's level must fit the half period the next target starts.
    const BOOLEAN high = (_OxaVaroRead(adapter, LUMO_CTRL) & OXA_VARO_CTRL_SDP0) != 0;
    if (((k & 1) != 0) != (high != 0)) {
        return OXA_SUCCESS;
    }
    _OxaVaroWrite(adapter, LUMO_TRGTTIM_LOW, static_cast<u32>(next));
    _OxaVaroWrite(adapter, LUMO_TRGTTIM_HIGH, static_cast<u32>(next >> 32));
    _OxaVaroWrite(adapter, LUMO_TSAUXC, _OxaVaroRead(adapter, LUMO_TSAUXC) | 0x1u);
    return OXA_SUCCESS;
}
