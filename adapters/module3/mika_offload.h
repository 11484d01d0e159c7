// Module 3's offloads, receive filters and security tables: what the
// offload mode, the open's defaults and the paths call across the files.
#pragma once

#include "adapters/module3/mika_i.h"

// zrn and zrp: the controllers with the security tables, the test headers and
// the receive results of advanced descriptors.
BOOLEAN _OxaMikaHasSecurityTables(OXA_ADAPTER_HANDLE adapter);
void _OxaMikaChangeBits(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 clear, u32 set);

// Offload mode (mika_offload.cpp).
void _OxaMikaFillOffloadFunctions(OXA_ADAPTER_HANDLE adapter);
void _OxaMikaInitOffloadDefaults(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaMikaSetupCmTagOffload(OXA_ADAPTER_HANDLE adapter, u32 enable);
// The IPsec, MACsec and RSS results of a complete frame's advanced
// descriptor into its flags; "Feature not enabled in HW" when the controller has
// none or the descriptor carries no RSS type.
OXA_STATUS _OxaMikaCheckRxOffloadResults(OXA_ADAPTER_HANDLE adapter, const OXA_MIKA_DESCRIPTOR* descriptor, u32* flags);

// IPsec and MACsec (mika_security.cpp).
void _OxaMikaFillSecurityFunctions(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaMikaSetupIpSecOffload(OXA_ADAPTER_HANDLE adapter, u8 loadDefaults, u8 enable);
OXA_STATUS _OxaMikaSetupMacSecDefaults(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaMikaSetupMacSecOffload(OXA_ADAPTER_HANDLE adapter, u8 loadDefaults, u8 enable);

// Link modes, pause times, DCB, interrupt throttle, wake-up
// (mika_features.cpp).
void _OxaMikaFillFeatureFunctions(OXA_ADAPTER_HANDLE adapter);
// The receive DMA memories of zrn and zrp: a kind's size in dwords (0 for
// none) and one dword of it (0 past its end, without a register access).
u32 _OxaZrnGetReceiveDmaMemorySize(u32 kind);
u32 _OxaZrnReadReceiveDmaMemory(OXA_ADAPTER_HANDLE adapter, u32 index, u32 kind);

// Receive filters and steering (mika_filters.cpp).
void _OxaMikaFillFilterFunctions(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaMikaSetupRss(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS _OxaMikaSetupTupleFilters(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS _OxaMikaSetupTupleDefaults(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaMikaSetupRVFilters(OXA_ADAPTER_HANDLE adapter, u8 enable);
