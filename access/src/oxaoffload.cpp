// Offload and timesync test parameters, and the timesync time arithmetic.
#include "oxaoffload.h"

#include "device_i.h"
#include "oxadebug.h"
#include "oxaos.h"

#include <cstring>

#define OXA_HANDLE_IS_VALID(adapter) _OxaIsHandleValidFunc((adapter), __FILE__, __LINE__)

// One step of a time value's unit exponent.
#define OXA_TIME_STEP 1000u

// ---- Arrays the adapter owns ----

static void* _OxaAllocateZeroed(u64 bytes) {
    if (bytes == 0 || bytes > 0xFFFFFFFFu) {
        return NULL;
    }
    return _OxaAllocateMemory(static_cast<u32>(bytes), __FILE__, __LINE__);
}

void _OxaFreeOffloadParams(OXA_ADAPTER_HANDLE adapter) {
    if (adapter == NULL) {
        return;
    }
    void** arrays[] = {&adapter->IpSecParams.SaTable, &adapter->TupleParams.Entries, &adapter->RvParams.Entries};
    for (void** array : arrays) {
        if (*array != NULL) {
            _OxaFreeMemory(*array, __FILE__, __LINE__);
            *array = NULL;
        }
    }
}

// ---- IPsec ----

OXA_STATUS OxaSetIpSecParams(OXA_ADAPTER_HANDLE adapter, const _OXA_IPSEC_PARAMS* params) {
    if (!OXA_HANDLE_IS_VALID(adapter) || params == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 rows = OxaGetIpSecMaxSecurityAssociations(adapter);
    _OXA_IPSEC_PARAMS& own = adapter->IpSecParams;
    if (own.SaTable == NULL && rows != 0) {
        own.SaTable = _OxaAllocateZeroed(static_cast<u64>(rows) * OXA_IPSEC_SA_BYTES);
        if (own.SaTable == NULL) {
            return OXA_INVALID_PARAMETER;
        }
    }
    void* table = own.SaTable;
    own = *params;
    own.SaTable = table;
    if (params->SaTable != NULL && table != NULL) {
        memcpy(table, params->SaTable, static_cast<size_t>(rows) * OXA_IPSEC_SA_BYTES);
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaGetIpSecParams(OXA_ADAPTER_HANDLE adapter, _OXA_IPSEC_PARAMS* params) {
    if (!OXA_HANDLE_IS_VALID(adapter) || params == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    void* callerTable = params->SaTable;
    *params = adapter->IpSecParams;
    params->SaTable = callerTable;
    if (callerTable != NULL && adapter->IpSecParams.SaTable != NULL) {
        memcpy(callerTable, adapter->IpSecParams.SaTable,
               static_cast<size_t>(OxaGetIpSecMaxSecurityAssociations(adapter)) * OXA_IPSEC_SA_BYTES);
    }
    return OXA_SUCCESS;
}

// ---- Filters ----

// What tells the two kinds of filter record apart.
struct _OXA_FILTER_KIND {
    u32 Kind;        // of OxaGetFilterCount
    u32 EntryBytes;  // of one filter of the caller's array
    u32 RecordBytes;
    u16 Candidates;  // port pairs tried for the default filters
};
static const _OXA_FILTER_KIND Global_TupleFilters = {OXA_FILTER_KIND_TUPLE, OXA_TUPLE_FILTER_BYTES,
                                                     sizeof(_OXA_TUPLE_PARAMS), 2000};
static const _OXA_FILTER_KIND Global_RvFilters = {OXA_FILTER_KIND_RV, OXA_RV_FILTER_BYTES, sizeof(_OXA_RV_PARAMS),
                                                  8000};

static u32 _OxaGetU32(const u8* p) {
    u32 value = 0;
    memcpy(&value, p, sizeof(value));
    return value;
}
static u16 _OxaGetU16(const u8* p) {
    u16 value = 0;
    memcpy(&value, p, sizeof(value));
    return value;
}
static void _OxaPutU32(u8* p, u32 value) {
    memcpy(p, &value, sizeof(value));
}
static void _OxaPutU16(u8* p, u16 value) {
    memcpy(p, &value, sizeof(value));
}

// TRUE when a filter of the caller's array already uses one of the ports.
static BOOLEAN _OxaFilterUsesPorts(const _OXA_FILTER_KIND& kind, const u8* entry, u16 first, u16 second) {
    if (kind.Kind == OXA_FILTER_KIND_TUPLE) {
        return _OxaGetU32(entry + 0) == first || _OxaGetU16(entry + 8) == first || _OxaGetU32(entry + 4) == second ||
               _OxaGetU16(entry + 10) == second;
    }
    return _OxaGetU32(entry + 4) == first || _OxaGetU16(entry + 36) == first || _OxaGetU32(entry + 20) == second ||
           _OxaGetU16(entry + 38) == second;
}

static void _OxaWriteDefaultFilter(const _OXA_FILTER_KIND& kind, u8* record, u32 k, u16 first, u16 second, u8 queue) {
    if (kind.Kind == OXA_FILTER_KIND_TUPLE) {
        u8* filter = record + OXA_TUPLE_FILTER_BYTES * k;
        _OxaPutU32(filter + 28, first);
        _OxaPutU32(filter + 32, second);
        _OxaPutU16(filter + 36, first);
        _OxaPutU16(filter + 38, second);
        filter[40] = queue;
        return;
    }
    u8* filter = record + OXA_RV_FILTER_BYTES * k;
    _OxaPutU16(filter + 20, 1);
    _OxaPutU32(filter + 36, first);
    _OxaPutU32(filter + 52, second);
    _OxaPutU16(filter + 56, first);
    _OxaPutU16(filter + 58, second);
    _OxaPutU16(filter + 60, 0x0800);  // IPv4
    filter[63] = queue;
}

// Ten filters on port pairs 30 i + 30 + P[i mod 8], 30 i + 30 + P[(i + 1)
// mod 8] (P the residues prime to 30), skipping pairs the caller's filters
// use, spread over three queues.
static void _OxaGenerateDefaultFilters(OXA_ADAPTER_HANDLE adapter, const _OXA_FILTER_KIND& kind, u8* record,
                                       const u8* entries, u32 count) {
    static const u16 P[8] = {1, 7, 11, 13, 17, 19, 23, 29};
    u32 generated = 0;
    for (u16 i = 0; generated < OXA_DEFAULT_FILTER_COUNT && i < kind.Candidates; i++) {
        const u16 first = static_cast<u16>(30u * i + 30u + P[i % 8]);
        const u16 second = static_cast<u16>(30u * i + 30u + P[(i + 1) % 8]);
        BOOLEAN used = FALSE;
        for (u32 e = 0; e < count && !used; e++) {
            used = _OxaFilterUsesPorts(kind, entries + static_cast<size_t>(kind.EntryBytes) * e, first, second);
        }
        if (used) {
            continue;
        }
        // The newest controllers steer every filter to queue 0.
        const u8 queue = adapter->MacType > 63 ? 0 : static_cast<u8>(generated % 3);
        _OxaWriteDefaultFilter(kind, record, generated, first, second, queue);
        generated++;
    }
}

// The record's first member is the pointer to its filter array.
static OXA_STATUS _OxaSetFilterParams(OXA_ADAPTER_HANDLE adapter, const _OXA_FILTER_KIND& kind, void* own,
                                      const void* params, u8 generate) {
    const u32 count = OxaGetFilterCount(adapter, kind.Kind);
    void** ownArray = static_cast<void**>(own);
    if (generate == 1 && *ownArray == NULL) {
        *ownArray = _OxaAllocateZeroed(static_cast<u64>(count) * kind.EntryBytes);
    }
    void* array = *ownArray;
    memcpy(own, params, kind.RecordBytes);
    *ownArray = array;
    if (generate != 1) {
        return OXA_SUCCESS;
    }
    const void* callerArray = *static_cast<void* const*>(params);
    if (callerArray == NULL || array == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    memcpy(array, callerArray, static_cast<size_t>(count) * kind.EntryBytes);
    _OxaGenerateDefaultFilters(adapter, kind, static_cast<u8*>(own), static_cast<const u8*>(array), count);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaGetFilterParams(OXA_ADAPTER_HANDLE adapter, const _OXA_FILTER_KIND& kind, const void* own,
                                      void* params) {
    const u32 count = OxaGetFilterCount(adapter, kind.Kind);
    if (!OXA_HANDLE_IS_VALID(adapter) || params == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    void* callerArray = *static_cast<void**>(params);
    const void* ownArray = *static_cast<void* const*>(own);
    memcpy(params, own, kind.RecordBytes);
    *static_cast<void**>(params) = callerArray;
    if (callerArray != NULL && ownArray != NULL) {
        memcpy(callerArray, ownArray, static_cast<size_t>(count) * kind.EntryBytes);
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaSetTupleParams(OXA_ADAPTER_HANDLE adapter, const _OXA_TUPLE_PARAMS* params, u8 generate) {
    if (!OXA_HANDLE_IS_VALID(adapter) || params == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return _OxaSetFilterParams(adapter, Global_TupleFilters, &adapter->TupleParams, params, generate);
}

OXA_STATUS OxaGet5TupleParams(OXA_ADAPTER_HANDLE adapter, _OXA_TUPLE_PARAMS* params) {
    return _OxaGetFilterParams(adapter, Global_TupleFilters,
                               OXA_HANDLE_IS_VALID(adapter) ? &adapter->TupleParams : NULL, params);
}

OXA_STATUS OxaSetRVParams(OXA_ADAPTER_HANDLE adapter, const _OXA_RV_PARAMS* params, u8 generate) {
    if (!OXA_HANDLE_IS_VALID(adapter) || params == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return _OxaSetFilterParams(adapter, Global_RvFilters, &adapter->RvParams, params, generate);
}

OXA_STATUS OxaGetRVParams(OXA_ADAPTER_HANDLE adapter, _OXA_RV_PARAMS* params) {
    return _OxaGetFilterParams(adapter, Global_RvFilters, OXA_HANDLE_IS_VALID(adapter) ? &adapter->RvParams : NULL,
                               params);
}

// ---- Plain records ----

// Copies a record between the caller and the adapter.
#define OXA_RECORD_COPY(adapter, destination, source)                                     \
    do {                                                                                  \
        if (!OXA_HANDLE_IS_VALID(adapter) || (source) == NULL || (destination) == NULL) { \
            return OXA_INVALID_PARAMETER;                                                 \
        }                                                                                 \
        memcpy((destination), (source), sizeof(*(destination)));                          \
        return OXA_SUCCESS;                                                               \
    } while (0)

OXA_STATUS OxaSetRssParams(OXA_ADAPTER_HANDLE adapter, const _OXA_RSS_PARAMS* params) {
    OXA_RECORD_COPY(adapter, adapter != NULL ? &adapter->RssParams : NULL, params);
}
OXA_STATUS OxaSetTsoParams(OXA_ADAPTER_HANDLE adapter, const u32* params) {
    OXA_RECORD_COPY(adapter, adapter != NULL ? &adapter->TsoParams : NULL, params);
}
OXA_STATUS OxaGetTsoParams(OXA_ADAPTER_HANDLE adapter, u32* params) {
    OXA_RECORD_COPY(adapter, params, adapter != NULL ? &adapter->TsoParams : NULL);
}
OXA_STATUS OxaSetMacSecParams(OXA_ADAPTER_HANDLE adapter, const _OXA_MACSEC_PARAMS* params) {
    OXA_RECORD_COPY(adapter, adapter != NULL ? &adapter->MacSecParams : NULL, params);
}
OXA_STATUS OxaGetMacSecParams(OXA_ADAPTER_HANDLE adapter, _OXA_MACSEC_PARAMS* params) {
    OXA_RECORD_COPY(adapter, params, adapter != NULL ? &adapter->MacSecParams : NULL);
}
OXA_STATUS OxaSetTimesyncParams(OXA_ADAPTER_HANDLE adapter, const _OXA_TIMESYNC_PARAMS* params) {
    OXA_RECORD_COPY(adapter, adapter != NULL ? &adapter->TimesyncParams : NULL, params);
}
OXA_STATUS OxaGetTimesyncParams(OXA_ADAPTER_HANDLE adapter, _OXA_TIMESYNC_PARAMS* params) {
    OXA_RECORD_COPY(adapter, params, adapter != NULL ? &adapter->TimesyncParams : NULL);
}
OXA_STATUS OxaGetTimesyncSystemTimerResolution(OXA_ADAPTER_HANDLE adapter, _OXA_TIMESYNC_TIME* resolution) {
    OXA_RECORD_COPY(adapter, resolution, adapter != NULL ? &adapter->TimesyncParams.Resolution : NULL);
}

OXA_STATUS OxaSetTimesyncMode(OXA_ADAPTER_HANDLE adapter, u32 mode) {
    if (!OXA_HANDLE_IS_VALID(adapter)) {
        return OXA_INVALID_PARAMETER;
    }
    adapter->TimesyncParams.Mode = mode;
    return OXA_SUCCESS;
}

OXA_STATUS OxaGetTimesyncMode(OXA_ADAPTER_HANDLE adapter, u32* mode) {
    if (!OXA_HANDLE_IS_VALID(adapter) || mode == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *mode = adapter->TimesyncParams.Mode;
    return OXA_SUCCESS;
}

OXA_STATUS OxaSetTimesyncSystemTimerResolution(OXA_ADAPTER_HANDLE adapter, u32 countLow, u32 countHigh, u32 exponent) {
    if (!OXA_HANDLE_IS_VALID(adapter)) {
        return OXA_INVALID_PARAMETER;
    }
    adapter->TimesyncParams.Resolution.Count = static_cast<u64>(countHigh) << 32 | countLow;
    adapter->TimesyncParams.Resolution.Exponent = exponent;
    return OXA_SUCCESS;
}

// ---- Time arithmetic ----

OXA_STATUS _OxaTimesyncConvertPeriod(_OXA_TIMESYNC_TIME* a, _OXA_TIMESYNC_TIME* b) {
    if (a == NULL || b == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OXA_TIMESYNC_TIME* coarse = a->Exponent > b->Exponent ? a : b;
    const u32 fine = a->Exponent > b->Exponent ? b->Exponent : a->Exponent;
    while (coarse->Exponent > fine) {
        coarse->Count *= OXA_TIME_STEP;
        coarse->Exponent--;
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaTimesyncConvertFrequency(u64 frequency, u32 exponent, _OXA_TIMESYNC_TIME* period) {
    if (period == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    period->Exponent = exponent + 1;
    u64 numerator = OXA_TIME_STEP;
    if (frequency == 0) {
        period->Count = 0;
        return OXA_INVALID_PARAMETER;
    }
    // Each step down in unit gives the numerator three more decimal
    // digits; the unit stops at exponent 0, and the numerator where one
    // more step would no longer fit.
    while (numerator % frequency != 0 && period->Exponent > 0 && numerator <= UINT64_MAX / OXA_TIME_STEP) {
        numerator *= OXA_TIME_STEP;
        period->Exponent--;
    }
    period->Count = numerator / frequency;
    return OXA_SUCCESS;
}

u64 _OxaTimesyncCalculateDelay(u64 divisor, u32 divisorExponent, u64 value, u32 valueExponent) {
    for (u32 e = valueExponent; e < divisorExponent; e++) {
        value /= OXA_TIME_STEP;
    }
    for (u32 e = divisorExponent; e < valueExponent; e++) {
        value *= OXA_TIME_STEP;
    }
    return divisor == 0 ? 0 : value / divisor;
}

OXA_STATUS OxaTimesyncSetupTargetTimeClock(OXA_ADAPTER_HANDLE adapter, u32 frequencyLow, u32 frequencyHigh,
                                           u32 exponent, u8 sdpEnable) {
    u64 delay = 0;
    OXA_STATUS status = OXA_INVALID_PARAMETER;
    if (OXA_HANDLE_IS_VALID(adapter)) {
        _OXA_TIMESYNC_PARAMS& params = adapter->TimesyncParams;
        _OXA_TIMESYNC_TIME period = {0, 0};
        _OxaTimesyncConvertFrequency(static_cast<u64>(frequencyHigh) << 32 | frequencyLow, exponent, &period);
        _OXA_TIMESYNC_TIME resolution = params.Resolution;
        _OxaTimesyncConvertPeriod(&period, &resolution);
        // Half a period, in ticks of the system timer.
        delay = _OxaTimesyncCalculateDelay(resolution.Count, resolution.Exponent, period.Count, period.Exponent) / 2;
        if (period.Count >= resolution.Count) {
            params.TargetPeriod = period;
            params.SdpDelay = delay;
            params.SdpEnable = (params.SdpEnable & ~0xFFu) | sdpEnable;
            status = OXA_SUCCESS;
        } else {
            delay = 0;
            params.SdpDelay = 0;
            params.SdpEnable &= ~0xFFu;
        }
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Sdp Delay = %d\n", static_cast<u32>(delay));
    return status;
}

// The sample key of the published hash-verification examples of Receive
// Side Scaling: the diagnostics compare the hashes the controller reports
// for those examples' flows with the published results.
const u8 OxaRssRandomKey[OXA_RSS_KEY_BYTES] = {
    0x6D, 0x5A, 0x56, 0xDA, 0x25, 0x5B, 0x0E, 0xC2, 0x41, 0x67, 0x25, 0x3D, 0x43, 0xA3,
    0x8F, 0xB0, 0xD0, 0xCA, 0x2B, 0xCB, 0xAE, 0x7B, 0x30, 0xB4, 0x77, 0xCB, 0x2D, 0xA3,
    0x80, 0x30, 0xF2, 0x0C, 0x6A, 0x42, 0xB7, 0x3B, 0xBE, 0xAC, 0x01, 0xFA,
};
