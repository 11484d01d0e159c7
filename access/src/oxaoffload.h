// Offload and timesync test parameters kept in the adapter structure, and
// the timesync time arithmetic.
//
// The core only stores and returns the records; the modules read them when
// they set up the hardware. Every setter and getter answers 1 for a handle
// that is not open or a NULL record and 0 otherwise, unless said otherwise.
// The adapter owns the arrays that its records point to (SA table,
// five-tuple and flow-steering filters); they are given back when the
// adapter is released.
#pragma once

#include "oxaadapter.h"
#include "oxatypes.h"

#define OXA_TUPLE_FILTER_BYTES 20u  // one five-tuple filter entry
#define OXA_RV_FILTER_BYTES 48u     // one flow-steering filter entry
#define OXA_DEFAULT_FILTER_COUNT 10u
// Filter kinds of OxaGetFilterCount.
#define OXA_FILTER_KIND_TUPLE 1u
#define OXA_FILTER_KIND_RV 2u

// ---- IPsec security associations ----

// Makes the adapter's SA table the first time (OxaGetIpSecMaxSecurityAssociations
// rows of 56 bytes), stores the parameter words and copies the caller's
// rows when it gives any. The adapter's record keeps pointing at its table.
OXA_STATUS OxaSetIpSecParams(OXA_ADAPTER_HANDLE adapter, const _OXA_IPSEC_PARAMS* params);
// The parameter words; the table's rows into the caller's array when it
// gives one. The caller's table pointer stays as it was.
OXA_STATUS OxaGetIpSecParams(OXA_ADAPTER_HANDLE adapter, _OXA_IPSEC_PARAMS* params);

// ---- Five-tuple and flow-steering filters ----

// Copies the record. With generate 1: makes the adapter's filter array the
// first time, copies the caller's filters into it (1 when the caller gives
// none) and writes ten default filters into the record, on port pairs that
// none of the caller's filters uses.
OXA_STATUS OxaSetTupleParams(OXA_ADAPTER_HANDLE adapter, const _OXA_TUPLE_PARAMS* params, u8 generate);
OXA_STATUS OxaGet5TupleParams(OXA_ADAPTER_HANDLE adapter, _OXA_TUPLE_PARAMS* params);
OXA_STATUS OxaSetRVParams(OXA_ADAPTER_HANDLE adapter, const _OXA_RV_PARAMS* params, u8 generate);
OXA_STATUS OxaGetRVParams(OXA_ADAPTER_HANDLE adapter, _OXA_RV_PARAMS* params);

// ---- RSS, segmentation, MACsec ----

// The RSS hash key every module programs (the published sample key of the
// hash-verification examples), 40 bytes, first byte first.
#define OXA_RSS_KEY_BYTES 40u
extern const u8 OxaRssRandomKey[OXA_RSS_KEY_BYTES];

OXA_STATUS OxaSetRssParams(OXA_ADAPTER_HANDLE adapter, const _OXA_RSS_PARAMS* params);
OXA_STATUS OxaSetTsoParams(OXA_ADAPTER_HANDLE adapter, const u32* params);
OXA_STATUS OxaGetTsoParams(OXA_ADAPTER_HANDLE adapter, u32* params);
OXA_STATUS OxaSetMacSecParams(OXA_ADAPTER_HANDLE adapter, const _OXA_MACSEC_PARAMS* params);
OXA_STATUS OxaGetMacSecParams(OXA_ADAPTER_HANDLE adapter, _OXA_MACSEC_PARAMS* params);

// ---- Timesync ----

OXA_STATUS OxaSetTimesyncParams(OXA_ADAPTER_HANDLE adapter, const _OXA_TIMESYNC_PARAMS* params);
OXA_STATUS OxaGetTimesyncParams(OXA_ADAPTER_HANDLE adapter, _OXA_TIMESYNC_PARAMS* params);
OXA_STATUS OxaSetTimesyncMode(OXA_ADAPTER_HANDLE adapter, u32 mode);
OXA_STATUS OxaGetTimesyncMode(OXA_ADAPTER_HANDLE adapter, u32* mode);
OXA_STATUS OxaSetTimesyncSystemTimerResolution(OXA_ADAPTER_HANDLE adapter, u32 countLow, u32 countHigh, u32 exponent);
OXA_STATUS OxaGetTimesyncSystemTimerResolution(OXA_ADAPTER_HANDLE adapter, _OXA_TIMESYNC_TIME* resolution);

// Sets the target-time clock up for a frequency (count as two words, unit
// exponent): its period, and the SDP delay of half a period in ticks of the
// system timer. 1 (delay and enable flag cleared, the period kept) when the
// period is finer than the timer's resolution.
OXA_STATUS OxaTimesyncSetupTargetTimeClock(OXA_ADAPTER_HANDLE adapter, u32 frequencyLow, u32 frequencyHigh,
                                           u32 exponent, u8 sdpEnable);

// Brings the coarser of the two values to the finer one's unit.
OXA_STATUS _OxaTimesyncConvertPeriod(_OXA_TIMESYNC_TIME* a, _OXA_TIMESYNC_TIME* b);
// The period of a frequency: 1000^k / frequency in unit exponent
// exponent + 2 - k, for the smallest k that divides evenly (at most
// exponent + 2). 1 for a NULL output or a frequency of 0.
OXA_STATUS _OxaTimesyncConvertFrequency(u64 frequency, u32 exponent, _OXA_TIMESYNC_TIME* period);
// value (in its unit) expressed in the divisor's unit and divided by the
// divisor; 0 for a divisor of 0.
u64 _OxaTimesyncCalculateDelay(u64 divisor, u32 divisorExponent, u64 value, u32 valueExponent);

// ---- Adapter release ----

// Gives back the arrays the parameter records own.
void _OxaFreeOffloadParams(OXA_ADAPTER_HANDLE adapter);
