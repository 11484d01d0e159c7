// The public calls of the diagnostics library: the adapter list and node,
// the test calls that dispatch through a node's test table, the test
// parameters, the test runner and the status texts.
#pragma once

#include "diagnostics/src/tevotypes.h"

// ---- Status codes (made on first use, so their texts are registered) ----

#define TEVO_CODE(severity, code, text) OxaMakeCode((severity), OXA_FACILITY_DIAGNOSTICS, (code), (text))
#define TEVO_STATUS_LIST_NOT_GENERATED() TEVO_CODE(3, 0x7016, "Adapter list was not generated")
#define TEVO_STATUS_FUNCTION_TABLE_INIT() TEVO_CODE(3, 0x6006, "Function table init failure")
#define TEVO_STATUS_TXRX_LIST_FULL() TEVO_CODE(3, 0x600D, "Multi adapter tx/rx list is full")
#define TEVO_STATUS_ADAPTER_NOT_READY() TEVO_CODE(3, 0x600C, "Adapter not ready")
#define TEVO_STATUS_PACKET_VALIDATION() TEVO_CODE(1, 0x701A, "Packet failed validation")
#define TEVO_STATUS_EXPECTED_PACKET() TEVO_CODE(3, 0x7014, "Expected packet was not received")
#define TEVO_STATUS_LINK_TEST_FAILED() TEVO_CODE(3, 0x8007, "Link test failed")
#define TEVO_STATUS_CALLBACK_REGISTRATION() TEVO_CODE(3, 0x600B, "Callback could not be registered")
#define TEVO_STATUS_LOOPBACK_FAILED() TEVO_CODE(3, 0x7015, "Loopback failed")
#define TEVO_STATUS_STRING_NOT_FOUND() TEVO_CODE(1, 0x6002, "String was not found in string table")
// The self tests' outcomes.
#define TEVO_STATUS_REGISTER_TEST_FAILED() TEVO_CODE(3, 0x8001, "Register test failed")
#define TEVO_STATUS_INTERRUPT_TEST_FAILED() TEVO_CODE(3, 0x8002, "Interrupt test failed")
#define TEVO_STATUS_EEPROM_TEST_FAILED() TEVO_CODE(3, 0x8006, "EEPROM test failed")
#define TEVO_STATUS_FIFO_TEST_FAILED() TEVO_CODE(3, 0x8009, "FIFO test failed")
#define TEVO_STATUS_PHY_REGISTER_TEST_FAILED() TEVO_CODE(3, 0x8011, "PHY register test failed")
#define TEVO_STATUS_PHY_WRITE_FAILED() TEVO_CODE(3, 0x8013, "PHY write failed")
#define TEVO_STATUS_SCRIPT_SYNTAX() TEVO_CODE(3, 0x8016, "The script had a syntax error.")
#define TEVO_STATUS_EEPROM_UNCONFIGURED() TEVO_CODE(1, 0x7019, "EEPROM is unconfigured")

// Scan modes of TevoGenerateAdapterList.
#define TEVO_LIST_ALL_DEVICES 1u
#define TEVO_LIST_NETWORK_CLASS 2u
#define TEVO_LIST_SUPPORTED 3u

// ---- Adapter list ----

OXA_STATUS TevoGenerateAdapterList(u32 mode, u8 initialize, ADAPTER_NODE** head);
void _TevoScanForAdapters(u32 mode, u8 initialize, ADAPTER_NODE** head);
OXA_STATUS TevoGenerateVirtualAdapterList(OXA_ADAPTER_HANDLE adapter, ADAPTER_NODE** head);
void _TevoScanForVirtualAdapters(OXA_ADAPTER_HANDLE adapter, ADAPTER_NODE** head);
ADAPTER_NODE* TevoFindAndInitVfs(ADAPTER_NODE* node, u32 count);
ADAPTER_NODE* TevoAddDeviceLocationToList(ADAPTER_NODE** head, const u32 location[4], const OXA_DEVICE* record,
                                          u8 initialize, u32 flags);
ADAPTER_NODE* TevoAddPciLocationToList(ADAPTER_NODE** head, const u32 location[4], const PCI_DEVICE* record,
                                       u8 initialize, u32 flags);
ADAPTER_NODE* _TevoAddAdapterToList(const ADAPTER_NODE* node, ADAPTER_NODE** head);
ADAPTER_NODE* TevoGetNthAdapter(ADAPTER_NODE* head, u32 index);
u32 TevoGetNumberOfAdaptersInList(ADAPTER_NODE* head);
ADAPTER_NODE* TevoGetAdapterNodeFromHandle(OXA_ADAPTER_HANDLE adapter, ADAPTER_NODE* head);
void TevoFreeAdapterList(ADAPTER_NODE** head);
// The element after the node's in its list; NULL at the tail.
ADAPTER_NODE* _TevoGetNextAdapter(ADAPTER_NODE* node);

// ---- Node ----

OXA_STATUS TevoGenerateAdapterNode(const OXA_DEVICE_LOCATION* location, ADAPTER_NODE* node);
OXA_STATUS TevoInitializeAdapterNode(const u32 location[4], const void* record, u8 initialize, u32 flags,
                                     ADAPTER_NODE* node);
OXA_STATUS TevoInitializeAdapter(u32 flags, ADAPTER_NODE* node);
u32 TevoReleaseAdapter(ADAPTER_NODE* node);
OXA_STATUS _TevoInitFuncPointers(const OXA_DEVICE_LOCATION* location, ADAPTER_NODE* node);
void _TevoInitFuncPointersToNull(ADAPTER_NODE* node);
OXA_STATUS TevoTestPeerSenderResponder(ADAPTER_NODE* node, const OXA_DEVICE_LOCATION* peer, u32* stop);

// ---- Accessors: 0 or NULL for a NULL node ----

OXA_ADAPTER_HANDLE TevoGetAdapterHandle(ADAPTER_NODE* node);
u8* TevoGetPermanentNetAddress(ADAPTER_NODE* node);
u32 TevoGetCurrentTestStatus(ADAPTER_NODE* node);
TEVO_DIAGS_STATS* TevoGetDiagsStatsStruct(ADAPTER_NODE* node);
void* TevoGetHardwareStatsStruct(ADAPTER_NODE* node);
OXA_DEVICE_LOCATION* TevoGetDeviceLocationStruct(ADAPTER_NODE* node);
PCI_DEVICE* TevoGetDeviceInfoStruct(ADAPTER_NODE* node);
OXA_INIT_FLAGS TevoGetOxaInitFlags(ADAPTER_NODE* node);
OXA_LINK_STATE* TevoGetCachedLinkState(ADAPTER_NODE* node);
_TEVO_TXRX_LIST_ENTRY* TevoGetAdapterMultiTxrxList(void);
u32 TevoGetAdapterMultiTxrxListSize(void);

// ---- Multi-adapter list ----

OXA_STATUS TevoClearTxRxList(void);
OXA_STATUS TevoAddAdapterToTxRxList(ADAPTER_NODE* node, const u8 mac[6], u32 parameter);

// ---- The family fillers: each fills the table for its module's devices ----

OXA_STATUS TevoInitFuncPointersModule0(const OXA_DEVICE_LOCATION* location, ADAPTER_NODE* node);
OXA_STATUS TevoInitFuncPointersModule1(const OXA_DEVICE_LOCATION* location, ADAPTER_NODE* node);
OXA_STATUS TevoInitFuncPointersModule2(const OXA_DEVICE_LOCATION* location, ADAPTER_NODE* node);
OXA_STATUS TevoInitFuncPointersModule3(const OXA_DEVICE_LOCATION* location, ADAPTER_NODE* node);
OXA_STATUS TevoInitFuncPointersModule4(const OXA_DEVICE_LOCATION* location, ADAPTER_NODE* node);
