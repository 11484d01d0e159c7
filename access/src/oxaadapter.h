// The adapter structure, its 227-slot operation table and the records that
// cross the boundary between the core, the adapter modules and the callers.
//
// An open adapter port is one _OXA_ADAPTER_STRUCTURE, owned by the core and
// known to callers as an OXA_ADAPTER_HANDLE. The module that claims the
// device fills the operation table when the adapter opens; every public
// adapter function validates its handle and calls its slot.
//
// The slot list is written once, in OXA_SLOT_TABLE below. The table makes
// the slot members of _OXA_ADAPTER_FUNCTIONS, the prototypes of the public
// dispatchers (device_i.h), the dispatchers themselves (device_i.cpp) and the
// rows of the dispatch test, so none of these can drift from the others.
#pragma once

#include "oxacodes.h"
#include "oxadevice.h"
#include "oxanvminfo.h"
#include "oxaos.h"
#include "oxatypes.h"

typedef struct _OXA_ADAPTER_STRUCTURE* OXA_ADAPTER_HANDLE;

// Module number << 16 | controller index, set by the owning module.
typedef u32 OXA_MAC_TYPE;

// ---- Init flags ----

typedef u32 OXA_INIT_FLAGS;
#define OXA_INIT_ACCESS_MODE_MASK 0x00000003u  // 1 registers through PCI configuration space, 2 through I/O
#define OXA_INIT_FLASH_THROUGH_IO 0x00000008u
#define OXA_INIT_COMMAND_REGISTER 0x08000000u  // program the PCI command register
#define OXA_INIT_INTERFACE_DOWN 0x10000000u    // take the OS interface down, and the in-use mark
#define OXA_INIT_NVM_SETUP 0x20000000u         // NVM parameters and early flash identification
#define OXA_INIT_FLASH_ID 0x40000000u          // flash identification
#define OXA_INIT_FULL 0x80000000u              // full hardware initialisation, and the in-use mark
// The flags that make the core check and set the adapter's in-use mark.
#define OXA_INIT_IN_USE_FLAGS (OXA_INIT_FULL | OXA_INIT_INTERFACE_DOWN)
// The step flags: the top byte. A module runs its own initialisation
// steps only when one of them is given.
#define OXA_INIT_STEPS 0xFF000000u
// The two sets callers open ports with: the diagnostics and the inventory
// ask for every step; the boot utility for the command register, the NVM
// set-up and the flash identification only, so that a port in use by its
// driver keeps running.
#define OXA_INIT_DIAGNOSTICS OXA_INIT_STEPS
#define OXA_INIT_BOOT_UTILITY (OXA_INIT_COMMAND_REGISTER | OXA_INIT_NVM_SETUP | OXA_INIT_FLASH_ID)
static_assert(OXA_INIT_BOOT_UTILITY == 0x68000000u, "the boot utility's open flags");

// ---- Records ----

struct _OXA_ADAPTER_VENDOR_INFO {
    u16 VendorId;
    u16 DeviceId;
    u16 SubsystemVendorId;
    u16 SubsystemId;
    u8 RevisionId;
};
typedef _OXA_ADAPTER_VENDOR_INFO OXA_ADAPTER_VENDOR_INFO;

// Speed and duplex bits of the link records.
#define OXA_LINK_10_HALF 0x01u
#define OXA_LINK_10_FULL 0x02u
#define OXA_LINK_100_HALF 0x04u
#define OXA_LINK_100_FULL 0x08u
#define OXA_LINK_1000_HALF 0x10u
#define OXA_LINK_1000_FULL 0x20u
#define OXA_LINK_10G_FULL 0x80u

// Loopback modes.
#define OXA_LOOPBACK_NONE 0u
#define OXA_LOOPBACK_MAC 1u
#define OXA_LOOPBACK_PHY 2u
#define OXA_LOOPBACK_TRANSCEIVER 3u
#define OXA_LOOPBACK_EXTERNAL 4u

struct _OXA_LINK_SETTINGS {
    u32 Size;                          // sizeof the record, 28
    u32 AutoNegEnabled;                // read as a byte
    u32 AutoNegAdvertisedSpeedDuplex;  // OXA_LINK_* bits; 0xFFFF none
    u32 AutoNegAdvertisedFlowControl;  // 0 to 3
    u32 ForcedSpeedDuplex;             // 0xFFFF none
    u32 LoopbackMode;                  // OXA_LOOPBACK_*; 0xFFFF none
    u32 WaitForAutoNeg;                // low byte: wait for auto-negotiation to complete
};
typedef _OXA_LINK_SETTINGS OXA_LINK_SETTINGS;
static_assert(sizeof(_OXA_LINK_SETTINGS) == 28, "link settings are seven words");

struct _OXA_LINK_STATE {
    u32 Size;
    u32 LinkEstablished;  // 1 up
    u32 LinkSpeedDuplex;  // OXA_LINK_* bits
    u32 LinkFlowControl;
    u32 MediaPresent;
    u32 MediaType;  // OXA_MEDIA_TYPE
    u32 LoopbackMode;
};
typedef _OXA_LINK_STATE OXA_LINK_STATE;

typedef u32 OXA_MEDIA_TYPE;
#define OXA_MEDIA_COPPER 0u
#define OXA_MEDIA_FIBER 1u
#define OXA_MEDIA_SERDES 2u
#define OXA_MEDIA_UNKNOWN 0xFFFFu

// Receives the percentage of an image written so far.
typedef void (*OXA_FLASH_PROGRESS_CALLBACK)(u32 percent);

// One entry of the adapter's transmit-buffer pool.
struct _OXA_TRANSMIT_BUFFER {
    u64 PhysicalAddress;
    OXA_UPTR KernelAddress;
    u32 ReferenceCount;  // 0 when free
    u32 Owner;           // transmit queue + 1 of the taker; 0 when free
};

struct _OXA_TRANSMIT_POOL {
    _OXA_TRANSMIT_BUFFER* Entries;
    u32 Count;
    u32 NextIndex;  // where the next search starts
    u32 BufferSize;
};

// Events after which a registered callback runs.
#define OXA_EVENT_RESET 0u
#define OXA_EVENT_START 1u
#define OXA_EVENT_TRANSMIT_UNIT 2u
#define OXA_EVENT_RECEIVE_UNIT 3u
#define OXA_EVENT_COUNT 4

typedef void (*OXA_EVENT_CALLBACK)(void* context);
struct _OXA_EVENT_CALLBACK_ENTRY {
    OXA_EVENT_CALLBACK Callback;
    void* Context;
};

// What the packet builder recorded of the last offload frame it built.
struct _OXA_PACKET_CONTEXT {
    u16 HeaderFlags;
    u16 MacHeaderLength;
    u16 IpHeaderLength;
    u16 IsIpv4;
    u16 L4HeaderLength;
    u16 L4Type;
    u8 IsSnap;
    u16 TcpChecksumOffset;
    u16 L4HeaderOffset;
    u32 MaximumSegmentSize;
    u16 PayloadLength;
    u16 ContextWord;
    u8 TrailerLength;  // IPsec and CTS layer-3 trailers
    u8 Changed;        // 1: the module found it differs from the one before
};
typedef _OXA_PACKET_CONTEXT OXA_PACKET_CONTEXT;
static_assert(sizeof(_OXA_PACKET_CONTEXT) == 32, "packet context is eight words");

// The traceability record of slot 159.
struct _OXA_ULT_DATA {
    u8 Valid;
    u32 RawLow;
    u32 RawHigh;
    u8 Field1;
    u8 Field2;
    u8 Field3;
    u16 Field4;
    u32 Field5;
    u8 Field6;
    u8 Field7;
    u8 Flag8;
    u8 Field9;
    u8 Flag10;
    u8 Field11;
};
typedef _OXA_ULT_DATA OXA_ULT_DATA;
static_assert(sizeof(_OXA_ULT_DATA) == 32, "traceability record is eight words");

// Offload and timesync test parameters: the core stores them, the modules
// read them when they set up the hardware. The parameter code reads and
// writes the bytes behind the first pointer by the offsets it defines.
#define OXA_IPSEC_SA_BYTES 56
// Offsets in a security-association row.
#define OXA_IPSEC_SA_KEY 0u       // 16 bytes
#define OXA_IPSEC_SA_SALT 16u     // u32
#define OXA_IPSEC_SA_ADDRESS 20u  // four u32 words
#define OXA_IPSEC_SA_ADDRESS_LAST 32u
#define OXA_IPSEC_SA_SPI 36u           // u32
#define OXA_IPSEC_SA_MODE 40u          // u32: 0 AH, 1 ESP authentication, 2 ESP with encryption
#define OXA_IPSEC_SA_DELETE 52u        // u8: 1 removes the association
#define OXA_IPSEC_SA_ADDRESS_KIND 53u  // u8
struct _OXA_IPSEC_PARAMS {
    void* SaTable;  // adapter-owned table of 56-byte security associations
    u16 SaCount;
    u8 CurrentSa;      // index of the current security association
    u8 Enable[3];      // security control bits 0, 1 and 2
    u8 NoProgramming;  // 1: the module leaves the SA tables as they are
    u8 Pad;
};

#define OXA_TUPLE_PARAMS_SIZE 228
#define OXA_RV_PARAMS_SIZE 500
#define OXA_MACSEC_PARAMS_SIZE 220

// Bytes of both filter records (counted from the record's start) that the
// filter test packets keep: the index of the current rule, how rules are
// selected (0 the caller's list, 1 the built-in list, 2 random rules) and
// the mask of enabled protocols (bit 0 TCP, 1 UDP, 2 SCTP). The built-in
// list of ten rules begins at the kind's own offset.
#define OXA_FILTER_PARAMS_CURRENT_RULE 8u    // u8
#define OXA_FILTER_PARAMS_SELECTION_MODE 9u  // u8
#define OXA_FILTER_PARAMS_PROTOCOL_MASK 10u  // u16
#define OXA_TUPLE_PARAMS_FILTER_COUNT 12u    // u8: filters in the entry array in use
#define OXA_TUPLE_PARAMS_REMOVE_FIRST 13u    // u8: 1 removes every filter before programming
#define OXA_TUPLE_PARAMS_BUILTIN_RULES 28u   // 20 bytes a rule
#define OXA_RV_PARAMS_BUILTIN_RULES 20u      // 48 bytes a rule
// Bytes of the flow-steering record the 10-gigabit module reads when it
// programs the filters: 1 selects perfect-match filters (else signature
// filters), 1 re-initialises the tables first.
#define OXA_RV_PARAMS_PERFECT 12u  // u8
#define OXA_RV_PARAMS_REINIT 13u   // u8

struct _OXA_TUPLE_PARAMS {
    void* Entries;  // adapter-owned array of 20-byte five-tuple filters
    u8 Data[OXA_TUPLE_PARAMS_SIZE - 4];
};

struct _OXA_RV_PARAMS {
    void* Entries;  // adapter-owned array of 48-byte flow-steering filters
    u8 Data[OXA_RV_PARAMS_SIZE - 4];
};

struct _OXA_RSS_PARAMS {
    u32 Enabled;
    u32 QueueMode;
    u32 LastHash;
};

// Byte offsets of the MACsec record's fields (the modules' set-up and the
// defaults read and write them so; the gaps are fields no module reads).
#define OXA_MACSEC_SCI_LOW 0u              // u32: address bytes 0-3, byte 0 lowest
#define OXA_MACSEC_SCI_HIGH 4u             // u16: address bytes 4-5
#define OXA_MACSEC_TRANSMIT_KEY 8u         // 16 bytes
#define OXA_MACSEC_RECEIVE_KEY 24u         // 16 bytes
#define OXA_MACSEC_TRANSMIT_PN0 56u        // u32
#define OXA_MACSEC_TRANSMIT_PN1 60u        // u32
#define OXA_MACSEC_TRANSMIT_SA_SELECT 64u  // u32: 2 selects the second SA
#define OXA_MACSEC_RECEIVE_SA_FLAG 68u     // u32
#define OXA_MACSEC_RECEIVE_SA_NUMBER 72u   // u32, bits 0-1
#define OXA_MACSEC_PN_THRESHOLD 92u        // u32
#define OXA_MACSEC_RECEIVE_PORT 96u        // u32, low 16 bits
#define OXA_MACSEC_RECEIVE_MODE 100u       // u32, bits 0-1
#define OXA_MACSEC_TRANSMIT_MODE 104u      // u32, bits 0-1; 0: transmitted frames unprotected
#define OXA_MACSEC_ALWAYS_SCI 108u         // u8
#define OXA_MACSEC_RECEIVE_FLAG1 109u      // u8: receive control bit 6
#define OXA_MACSEC_RECEIVE_FLAG2 110u      // u8: receive control bit 7
#define OXA_MACSEC_NO_PROGRAMMING 111u     // u8: non-zero leaves the hardware alone

struct _OXA_MACSEC_PARAMS {
    u8 Data[OXA_MACSEC_PARAMS_SIZE];
};

#pragma pack(push, 4)
// A time value: count × 1000^exponent of a unit. One exponent step is a
// factor of 1000: the same count with exponent e + 1 is 1000 times coarser.
struct _OXA_TIMESYNC_TIME {
    u64 Count;
    u32 Exponent;
};
struct _OXA_TIMESYNC_PARAMS {
    u32 Mode;
    _OXA_TIMESYNC_TIME Resolution;    // system-timer resolution
    _OXA_TIMESYNC_TIME TargetPeriod;  // target-time clock period
    u64 SdpDelay;                     // half a period, in resolution ticks
    u32 SdpEnable;                    // low byte
};
#pragma pack(pop)
static_assert(sizeof(_OXA_TIMESYNC_PARAMS) == 40, "timesync parameters are ten words");

// Register access through PCI configuration space: dword indexes of the
// address and data registers and the enable flag; all three non-zero when
// the path is set up.
struct _OXA_PCI_REGISTER_PATH {
    u32 AddressDword;
    u32 DataDword;
    u32 EnableMask;
};

// ---- The operation table ----
//
// One row per slot:
//   S(slot, name, kind, result type, public function, parameters, slot call
//     arguments, bad-handle result, empty-slot result, argument check)
// The parameters are the public function's and the slot's alike (the
// handle first, named Adapter). The slot call arguments are what the public
// function hands to the slot.
//
// Kinds:
//   GEN   dispatcher made from the row
//   TXQ   the same, after checking Queue against the transmit queue count
//   RXQ   the same, after checking Queue against the receive queue count
//   NEXT  made from the row for now; the function does more than dispatch,
//         and is to be written by hand (its row then turns HAND)
//   HAND  written by hand: in device_i.cpp (logging, argument rules of its
//         own), or beside the code it falls back on (the flash chip name)
//   NONE  a slot no public function reaches directly
//   RSVD  a reserved slot
//
// Results: R_H "Adapter handle is invalid", R_N "Not Implemented", R_F the
// core's own fallback or rule for the empty slot (its result depends on
// the arguments; plain dispatch would give "Not Implemented"),
// R_0, R_1, R_M1 (-1), R_FFFF, R_NO (FALSE), R_N8 (the low byte of
// "Not Implemented", which callers read as TRUE), R_NULL, R_NA (none).
//
// Argument check: OXA_NOCHECK, or OXA_CHECK(result, condition) tested after
// the handle and the queue.

#define OXA_NOCHECK
#define OXA_CHECK(result, condition)                        \
    if (condition) {                                        \
        return static_cast<OxaResult>(OXA_RESULT_##result); \
    }

// A time-out of 0 asks for the default poll count.
#define OXA_TIMEOUT(timeout) ((timeout) == 0 ? 500u : (timeout))

#define OXA_RESULT_R_H OXA_STATUS_INVALID_HANDLE()
#define OXA_RESULT_R_N OXA_STATUS_NOT_IMPLEMENTED()
#define OXA_RESULT_R_F OXA_STATUS_NOT_IMPLEMENTED()
#define OXA_RESULT_R_0 0
#define OXA_RESULT_R_1 1
#define OXA_RESULT_R_M1 (-1)
#define OXA_RESULT_R_FFFF 0xFFFFu
#define OXA_RESULT_R_NO FALSE
#define OXA_RESULT_R_N8 (OXA_STATUS_NOT_IMPLEMENTED() & 0xFFu)
#define OXA_RESULT_R_NULL 0
#define OXA_RESULT_R_NA 0

// The handle as the rows of the table name it.
typedef OXA_ADAPTER_HANDLE OXA_AH;

// clang-format off
#define OXA_SLOT_TABLE(S) \
S(0, InitializeAdapter, NONE, OXA_STATUS, _, (u32 Location0, u32 Location1, u32 Location2, u32 Location3, OXA_DEVICE* Device, OXA_ADAPTER_HANDLE* Handle, u32 Flags), (), R_NA, R_NA, OXA_NOCHECK) \
S(1, ReleaseAdapter, HAND, OXA_STATUS, OxaReleaseAdapter, (OXA_AH Adapter), (Adapter), R_H, R_F, OXA_NOCHECK) \
S(2, StartAdapter, HAND, OXA_STATUS, OxaStartAdapter, (OXA_AH Adapter), (Adapter), R_H, R_N, OXA_NOCHECK) \
S(3, StopAdapter, GEN, OXA_STATUS, OxaStopAdapter, (OXA_AH Adapter), (Adapter), R_H, R_N, OXA_NOCHECK) \
S(4, ResetAdapter, HAND, OXA_STATUS, OxaResetAdapter, (OXA_AH Adapter), (Adapter), R_H, R_N, OXA_NOCHECK) \
S(5, ResetPhy, HAND, OXA_STATUS, OxaResetPhy, (OXA_AH Adapter), (Adapter), R_H, R_N, OXA_NOCHECK) \
S(6, SetIoMode, GEN, OXA_STATUS, OxaSetIoMode, (OXA_AH Adapter, u32 IoMode, u32 FlashMode), (Adapter, IoMode, FlashMode), R_H, R_N, OXA_NOCHECK) \
S(7, ToggleAdapterLed, GEN, OXA_STATUS, OxaToggleAdapterLed, (OXA_AH Adapter, u8 On), (Adapter, On), R_H, R_N, OXA_NOCHECK) \
S(8, GetRegisterSetAddress, GEN, OXA_UPTR, OxaGetRegisterSetAddress, (OXA_AH Adapter, u64* PhysicalAddress), (Adapter, PhysicalAddress), R_NULL, R_NULL, OXA_NOCHECK) \
S(9, ReadMacRegister32, HAND, OXA_STATUS, OxaReadMacRegister32, (OXA_AH Adapter, u32 Offset, u32* Value), (Adapter, Offset, Value), R_1, R_N, OXA_CHECK(R_1, Value == NULL)) \
S(10, ReadMacRegister16, HAND, OXA_STATUS, OxaReadMacRegister16, (OXA_AH Adapter, u32 Offset, u16* Value), (Adapter, Offset, Value), R_1, R_N, OXA_CHECK(R_1, Value == NULL)) \
S(11, ReadMacRegister8, HAND, OXA_STATUS, OxaReadMacRegister8, (OXA_AH Adapter, u32 Offset, u8* Value), (Adapter, Offset, Value), R_1, R_N, OXA_CHECK(R_1, Value == NULL)) \
S(12, WriteMacRegister32, HAND, OXA_STATUS, OxaWriteMacRegister32, (OXA_AH Adapter, u32 Offset, u32 Value), (Adapter, Offset, Value), R_H, R_N, OXA_NOCHECK) \
S(13, WriteMacRegister16, HAND, OXA_STATUS, OxaWriteMacRegister16, (OXA_AH Adapter, u32 Offset, u16 Value), (Adapter, Offset, Value), R_H, R_N, OXA_NOCHECK) \
S(14, WriteMacRegister8, HAND, OXA_STATUS, OxaWriteMacRegister8, (OXA_AH Adapter, u32 Offset, u8 Value), (Adapter, Offset, Value), R_H, R_N, OXA_NOCHECK) \
S(15, GetRegisterSetIoAddress, GEN, u16, OxaGetRegisterSetIoAddress, (OXA_AH Adapter), (Adapter), R_0, R_0, OXA_NOCHECK) \
S(16, ReadMsixMemory32, HAND, OXA_STATUS, OxaReadMsixMemory32, (OXA_AH Adapter, u32 Index, u32* Value), (Adapter, Index, Value), R_0, R_N, OXA_CHECK(R_1, Value == NULL)) \
S(17, WriteMsixMemory32, HAND, OXA_STATUS, OxaWriteMsixMemory32, (OXA_AH Adapter, u32 Index, u32 Value), (Adapter, Index, Value), R_0, R_N, OXA_NOCHECK) \
S(18, GetMsixMemorySize, GEN, u32, OxaGetMsixMemorySize, (OXA_AH Adapter), (Adapter), R_0, R_0, OXA_NOCHECK) \
S(19, GetPhyAddress, GEN, i32, OxaGetPhyAddress, (OXA_AH Adapter), (Adapter), R_M1, R_M1, OXA_NOCHECK) \
S(20, GetPhyId, GEN, OXA_STATUS, OxaGetPhyId, (OXA_AH Adapter, u32* PhyId), (Adapter, PhyId), R_1, R_N, OXA_CHECK(R_1, PhyId == NULL)) \
S(21, ReadPhyRegister16, HAND, OXA_STATUS, OxaReadPhyRegister16, (OXA_AH Adapter, u32 Register, u16* Value), (Adapter, Register, Value), R_H, R_N, OXA_CHECK(R_1, Value == NULL)) \
S(22, ReadPhyRegister16Ex, HAND, OXA_STATUS, OxaReadPhyRegister16Ex, (OXA_AH Adapter, u32 Page, u32 Register, u16* Value), (Adapter, Page, Register, Value), R_H, R_N, OXA_CHECK(R_1, Value == NULL)) \
S(23, WritePhyRegister16, HAND, OXA_STATUS, OxaWritePhyRegister16, (OXA_AH Adapter, u32 Register, u16 Value), (Adapter, Register, Value), R_H, R_N, OXA_NOCHECK) \
S(24, WritePhyRegister16Ex, HAND, OXA_STATUS, OxaWritePhyRegister16Ex, (OXA_AH Adapter, u32 Page, u32 Register, u16 Value), (Adapter, Page, Register, Value), R_H, R_N, OXA_NOCHECK) \
S(25, GetPhyFirmwareVersion, GEN, OXA_STATUS, OxaGetPhyFirmwareVersion, (OXA_AH Adapter, u16* Version), (Adapter, Version), R_1, R_N, OXA_CHECK(R_1, Version == NULL)) \
S(26, ReadI2CEeprom8, GEN, OXA_STATUS, OxaReadI2CEeprom8, (OXA_AH Adapter, u8 ByteOffset, u8* Value), (Adapter, ByteOffset, Value), R_H, R_N, OXA_CHECK(R_1, Value == NULL)) \
S(27, WriteI2CEeprom8, GEN, OXA_STATUS, OxaWriteI2CEeprom8, (OXA_AH Adapter, u8 ByteOffset, u8 Value), (Adapter, ByteOffset, Value), R_H, R_N, OXA_NOCHECK) \
S(28, ReadI2CByte, GEN, OXA_STATUS, OxaReadI2CByte, (OXA_AH Adapter, u8 ByteOffset, u8 DeviceAddress, u8* Value), (Adapter, ByteOffset, DeviceAddress, Value), R_H, R_N, OXA_CHECK(R_1, Value == NULL)) \
S(29, WriteI2CByte, GEN, OXA_STATUS, OxaWriteI2CByte, (OXA_AH Adapter, u8 ByteOffset, u8 DeviceAddress, u8 Value), (Adapter, ByteOffset, DeviceAddress, Value), R_H, R_N, OXA_NOCHECK) \
S(30, ReadAnalogReg8, GEN, OXA_STATUS, OxaReadAnalogReg8, (OXA_AH Adapter, u32 Bank, u32 Register, u8* Value), (Adapter, Bank, Register, Value), R_H, R_N, OXA_CHECK(R_1, Value == NULL)) \
S(31, WriteAnalogReg8, GEN, OXA_STATUS, OxaWriteAnalogReg8, (OXA_AH Adapter, u32 Bank, u32 Register, u8 Value), (Adapter, Bank, Register, Value), R_H, R_N, OXA_NOCHECK) \
S(32, AllocateTransmitResources, GEN, OXA_STATUS, OxaAllocateTransmitResources, (OXA_AH Adapter, u32 Count, u32 Flags), (Adapter, Count, Flags), R_H, R_N, OXA_NOCHECK) \
S(33, AllocateTxBlastResources, GEN, OXA_STATUS, OxaAllocateTxBlastResources, (OXA_AH Adapter, u32 FrameSize, u32* DescriptorTotal), (Adapter, FrameSize, DescriptorTotal), R_H, R_N, OXA_NOCHECK) \
S(34, AllocateReceiveResources, GEN, OXA_STATUS, OxaAllocateReceiveResources, (OXA_AH Adapter, u32 Count, u32 BufferSize), (Adapter, Count, BufferSize), R_H, R_N, OXA_NOCHECK) \
S(35, FreeTransmitResources, GEN, OXA_STATUS, OxaFreeTransmitResources, (OXA_AH Adapter), (Adapter), R_H, R_N, OXA_NOCHECK) \
S(36, FreeReceiveResources, GEN, OXA_STATUS, OxaFreeReceiveResources, (OXA_AH Adapter), (Adapter), R_H, R_N, OXA_NOCHECK) \
S(37, ReleaseReceiveResourcesPerQueue, GEN, OXA_STATUS, OxaReleaseReceiveResourcesPerQueue, (OXA_AH Adapter, u32 Queue), (Adapter, Queue), R_H, R_N, OXA_NOCHECK) \
S(38, MoveAndSetupRxResourcesToQueue, GEN, OXA_STATUS, OxaMoveAndSetupRxResourcesToQueue, (OXA_AH Adapter, u32 NewQueue, u32 OldQueue), (Adapter, NewQueue, OldQueue), R_H, R_N, OXA_NOCHECK) \
S(39, DisableRxQueue, GEN, OXA_STATUS, OxaDisableRxQueue, (OXA_AH Adapter, u32 Queue), (Adapter, Queue), R_H, R_N, OXA_NOCHECK) \
S(40, SetTransmitUnit, HAND, OXA_STATUS, OxaSetTransmitUnit, (OXA_AH Adapter, u8 On), (Adapter, On), R_H, R_N, OXA_NOCHECK) \
S(41, SetReceiveUnit, HAND, OXA_STATUS, OxaSetReceiveUnit, (OXA_AH Adapter, u8 On), (Adapter, On), R_H, R_N, OXA_NOCHECK) \
S(42, SetInterrupts, GEN, OXA_STATUS, OxaSetInterrupts, (OXA_AH Adapter, u8 On), (Adapter, On), R_H, R_N, OXA_NOCHECK) \
S(43, TransmitDataOnQueue, TXQ, OXA_STATUS, OxaTransmitDataOnQueue, (OXA_AH Adapter, u32 Queue, const void* Data, u32 Length, u32* Flags), (Adapter, Queue, Data, Length, Flags), R_H, R_N, OXA_NOCHECK) \
S(44, TransmitDataOnQueueAndConfirm, TXQ, OXA_STATUS, OxaTransmitDataOnQueueAndConfirm, (OXA_AH Adapter, u32 Queue, const void* Data, u32 Length, u32 Timeout, u32* Flags), (Adapter, Queue, Data, Length, OXA_TIMEOUT(Timeout), Flags), R_H, R_N, OXA_NOCHECK) \
S(45, TransmitDataAndDescOnQueueAndConfirm, TXQ, OXA_STATUS, OxaTransmitDataAndDescOnQueueAndConfirm, (OXA_AH Adapter, u32 Queue, const void* Data, u32 Length, u32 Timeout, u32* Flags, void* Descriptor), (Adapter, Queue, Data, Length, OXA_TIMEOUT(Timeout), Flags, Descriptor), R_H, R_N, OXA_NOCHECK) \
S(46, TransmitDescriptorOnQueue, TXQ, OXA_STATUS, OxaTransmitDescriptorOnQueue, (OXA_AH Adapter, u32 Queue, void* Descriptor), (Adapter, Queue, Descriptor), R_H, R_N, OXA_NOCHECK) \
S(47, ReceiveDataOnQueue, RXQ, OXA_STATUS, OxaReceiveDataOnQueue, (OXA_AH Adapter, u32 Queue, void* Buffer, u32* Length, u32* Status), (Adapter, Queue, Buffer, Length, Status), R_H, R_N, OXA_NOCHECK) \
S(48, ReceiveDataAndDescriptorOnQueue, RXQ, OXA_STATUS, OxaReceiveDataAndDescriptorOnQueue, (OXA_AH Adapter, u32 Queue, void* Buffer, u32* Length, u32* EndOfPacket, void* Descriptor), (Adapter, Queue, Buffer, Length, EndOfPacket, Descriptor), R_H, R_N, OXA_NOCHECK) \
S(49, GetTransmitResourceCountOnQueue, TXQ, OXA_STATUS, OxaGetTransmitResourceCountOnQueue, (OXA_AH Adapter, u32 Queue, u32* Count), (Adapter, Queue, Count), R_H, R_N, OXA_NOCHECK) \
S(50, GetReceiveResourceCountOnQueue, RXQ, OXA_STATUS, OxaGetReceiveResourceCountOnQueue, (OXA_AH Adapter, u32 Queue, u32* Count), (Adapter, Queue, Count), R_1, R_N, OXA_CHECK(R_1, Count == NULL)) \
S(51, TransmitDataAndDescriptorOnQueue, TXQ, OXA_STATUS, OxaTransmitDataAndDescriptorOnQueue, (OXA_AH Adapter, u32 Queue, const void* Data, u32 Length, u32* Flags, void* Descriptor), (Adapter, Queue, Data, Length, Flags, Descriptor), R_H, R_N, OXA_NOCHECK) \
S(52, SetRxDescriptorType, GEN, OXA_STATUS, OxaSetRxDescriptorType, (OXA_AH Adapter, u32 Type), (Adapter, Type), R_0, R_N, OXA_NOCHECK) \
S(53, SetTxDescriptorType, GEN, OXA_STATUS, OxaSetTxDescriptorType, (OXA_AH Adapter, u32 Type), (Adapter, Type), R_0, R_N, OXA_NOCHECK) \
S(54, GetRxDescriptorType, GEN, u32, OxaGetRxDescriptorType, (OXA_AH Adapter), (Adapter), R_0, R_0, OXA_NOCHECK) \
S(55, GetTxDescriptorType, GEN, u32, OxaGetTxDescriptorType, (OXA_AH Adapter), (Adapter), R_0, R_0, OXA_NOCHECK) \
S(56, SetResourceCalculationMethod, GEN, OXA_STATUS, OxaSetResourceCalculationMethod, (OXA_AH Adapter, u32 Method, u8 Transmit), (Adapter, Method, Transmit), R_0, R_N, OXA_NOCHECK) \
S(57, GetSupportedResourceMethods, GEN, u32, OxaGetSupportedResourceMethods, (OXA_AH Adapter, u8 Transmit), (Adapter, Transmit), R_0, R_0, OXA_NOCHECK) \
S(58, ResetLink, HAND, OXA_STATUS, OxaResetLink, (OXA_AH Adapter, OXA_LINK_SETTINGS* Settings, OXA_LINK_STATE* State), (Adapter, Settings, State), R_H, R_N, OXA_NOCHECK) \
S(59, GetLinkState, GEN, OXA_STATUS, OxaGetLinkState, (OXA_AH Adapter, OXA_LINK_STATE* State), (Adapter, State), R_H, R_N, OXA_CHECK(R_1, State == NULL)) \
S(60, GetLinkSettings, GEN, OXA_STATUS, OxaGetLinkSettings, (OXA_AH Adapter, OXA_LINK_SETTINGS* Settings), (Adapter, Settings), R_H, R_N, OXA_CHECK(R_1, Settings == NULL)) \
S(61, GetFlowControlPauseTime, GEN, OXA_STATUS, OxaGetFlowControlPauseTime, (OXA_AH Adapter, u32* PauseTime), (Adapter, PauseTime), R_H, R_N, OXA_CHECK(R_1, PauseTime == NULL)) \
S(62, SetFlowControlPauseTime, GEN, OXA_STATUS, OxaSetFlowControlPauseTime, (OXA_AH Adapter, u16 PauseTime), (Adapter, PauseTime), R_H, R_N, OXA_NOCHECK) \
S(63, GetLinkCapabilities, GEN, OXA_STATUS, OxaGetLinkCapabilities, (OXA_AH Adapter, u32* Capabilities), (Adapter, Capabilities), R_H, R_N, OXA_CHECK(R_H, Capabilities == NULL)) \
S(64, HasLinkChanged, GEN, BOOLEAN, OxaHasLinkChanged, (OXA_AH Adapter), (Adapter), R_NO, R_N8, OXA_NOCHECK) \
S(65, ReadAdapterMacAddress, GEN, OXA_STATUS, OxaReadAdapterMacAddress, (OXA_AH Adapter, u8* MacAddress), (Adapter, MacAddress), R_H, R_N, OXA_CHECK(R_1, MacAddress == NULL)) \
S(66, GetEepromSize, GEN, OXA_STATUS, OxaGetEepromSize, (OXA_AH Adapter, u32* Words), (Adapter, Words), R_H, R_N, OXA_CHECK(R_1, Words == NULL)) \
S(67, CalculateEepromSizeWord, GEN, OXA_STATUS, OxaCalculateEepromSizeWord, (OXA_AH Adapter, u16* SizeWord), (Adapter, SizeWord), R_H, R_N, OXA_CHECK(R_1, SizeWord == NULL)) \
S(68, UpdateEepromSizeWord, GEN, OXA_STATUS, OxaUpdateEepromSizeWord, (OXA_AH Adapter, u16* Image, u32 ImageWords, u8* Changed), (Adapter, Image, ImageWords, Changed), R_H, R_N, OXA_NOCHECK) \
S(69, VerifyEepromSizeWord, GEN, OXA_STATUS, OxaVerifyEepromSizeWord, (OXA_AH Adapter), (Adapter), R_H, R_N, OXA_NOCHECK) \
S(70, IsEepromSizeWordReadOnly, GEN, BOOLEAN, OxaIsEepromSizeWordReadOnly, (OXA_AH Adapter), (Adapter), R_NO, R_N8, OXA_NOCHECK) \
S(71, ReadEeprom16, HAND, OXA_STATUS, OxaReadEeprom16, (OXA_AH Adapter, u32 Word, u16* Value), (Adapter, Word, Value), R_H, R_N, OXA_CHECK(R_1, Value == NULL)) \
S(72, WriteEeprom16, HAND, OXA_STATUS, OxaWriteEeprom16, (OXA_AH Adapter, u32 Word, u16 Value), (Adapter, Word, Value), R_H, R_N, OXA_NOCHECK) \
S(73, UpdateEepromChecksum, GEN, OXA_STATUS, OxaUpdateEepromChecksum, (OXA_AH Adapter), (Adapter), R_H, R_N, OXA_NOCHECK) \
S(74, CalculateEepromChecksum, GEN, OXA_STATUS, OxaCalculateEepromChecksum, (OXA_AH Adapter, u16* Checksum), (Adapter, Checksum), R_H, R_N, OXA_CHECK(R_1, Checksum == NULL)) \
S(75, EvaluateManageabilityCrcs, NONE, OXA_STATUS, _, (OXA_AH Adapter, u16* Image, u32 ImageWords, u8 Update), (), R_NA, R_NA, OXA_NOCHECK) \
S(76, GetAsfEepromSupport, GEN, u32, OxaGetAsfEepromSupport, (OXA_AH Adapter), (Adapter), R_0, R_0, OXA_NOCHECK) \
S(77, WriteEepromImage, HAND, OXA_STATUS, OxaWriteEepromImage, (OXA_AH Adapter, u16* Image, u32 ImageWords, u8 IncludeMacAddress, u16* PreviousImage), (Adapter, Image, ImageWords, IncludeMacAddress, PreviousImage), R_H, R_N, OXA_CHECK(R_1, Image == NULL)) \
S(78, WriteSharedEepromImage, HAND, OXA_STATUS, OxaWriteSharedEepromImage, (OXA_AH Adapter, u16* Image, u32 ImageWords, u8 KeepImageMac, u8 KeepImagePointers, u16* PreviousImage), (Adapter, Image, ImageWords, KeepImageMac, KeepImagePointers, PreviousImage), R_H, R_N, OXA_CHECK(R_1, Image == NULL)) \
S(79, WriteEepromImageToBuffer, GEN, OXA_STATUS, OxaWriteEepromImageToBuffer, (OXA_AH Adapter, u16* Image, u32 ImageWords, u8 WithFirstWords, u16* Buffer, u32 BufferWords), (Adapter, Image, ImageWords, WithFirstWords, Buffer, BufferWords), R_H, R_N, OXA_CHECK(R_1, Image == NULL)) \
S(80, ManuallyDetectEeprom, GEN, OXA_STATUS, OxaManuallyDetectEeprom, (OXA_AH Adapter), (Adapter), R_H, R_N, OXA_NOCHECK) \
S(81, EraseEepromImage, HAND, OXA_STATUS, OxaEraseEepromImage, (OXA_AH Adapter), (Adapter), R_H, R_F, OXA_NOCHECK) \
S(82, ReadPartNumber, HAND, OXA_STATUS, OxaReadPartNumber, (OXA_AH Adapter, u32* PartNumber), (Adapter, PartNumber), R_H, R_F, OXA_CHECK(R_1, PartNumber == NULL)) \
S(83, ReadPartNumberString, GEN, OXA_STATUS, OxaReadPartNumberString, (OXA_AH Adapter, char* Buffer, u32* Size), (Adapter, Buffer, Size), R_H, R_N, OXA_CHECK(R_1, Buffer == NULL)) \
S(84, GetFlashAddress, GEN, OXA_STATUS, OxaGetFlashAddress, (OXA_AH Adapter, OXA_UPTR* MappedAddress, u64* PhysicalAddress), (Adapter, MappedAddress, PhysicalAddress), R_H, R_N, OXA_NOCHECK) \
S(85, GetFlashSize, HAND, OXA_STATUS, OxaGetFlashSize, (OXA_AH Adapter, u32* Size), (Adapter, Size), R_H, R_F, OXA_CHECK(R_1, Size == NULL)) \
S(86, GetFlashChipId, HAND, OXA_STATUS, OxaGetFlashChipId, (OXA_AH Adapter, u16* ChipId), (Adapter, ChipId), R_H, R_F, OXA_CHECK(R_1, ChipId == NULL)) \
S(87, GetFlashChipIdString, HAND, OXA_STATUS, OxaGetFlashChipIdString, (OXA_AH Adapter, char* Buffer, u32* Size), (Adapter, Buffer, Size), R_H, R_F, OXA_NOCHECK) \
S(88, GetFlashInfoStructure, HAND, OXA_STATUS, OxaGetFlashInfoStructure, (OXA_AH Adapter, OXA_FLASH_INFO* Info), (Adapter, Info), R_H, R_F, OXA_CHECK(R_1, Info == NULL)) \
S(89, ReadFlash32, GEN, OXA_STATUS, OxaReadFlash32, (OXA_AH Adapter, u32 Offset, u32* Value), (Adapter, Offset, Value), R_H, R_N, OXA_CHECK(R_1, Value == NULL)) \
S(90, ReadFlash16, GEN, OXA_STATUS, OxaReadFlash16, (OXA_AH Adapter, u32 Offset, u16* Value), (Adapter, Offset, Value), R_H, R_N, OXA_CHECK(R_1, Value == NULL)) \
S(91, ReadFlash8, GEN, OXA_STATUS, OxaReadFlash8, (OXA_AH Adapter, u32 Offset, u8* Value), (Adapter, Offset, Value), R_H, R_N, OXA_CHECK(R_1, Value == NULL)) \
S(92, ReadFlashImage, GEN, OXA_STATUS, OxaReadFlashImage, (OXA_AH Adapter, u8* Buffer, u32* Size, OXA_FLASH_PROGRESS_CALLBACK Progress), (Adapter, Buffer, Size, Progress), R_H, R_N, OXA_NOCHECK) \
S(93, FlashWriteEnable, GEN, OXA_STATUS, OxaFlashWriteEnable, (OXA_AH Adapter), (Adapter), R_H, R_N, OXA_NOCHECK) \
S(94, FlashWriteDisable, GEN, OXA_STATUS, OxaFlashWriteDisable, (OXA_AH Adapter), (Adapter), R_H, R_N, OXA_NOCHECK) \
S(95, WriteFlash32, GEN, OXA_STATUS, OxaWriteFlash32, (OXA_AH Adapter, u32 Offset, u32 Value), (Adapter, Offset, Value), R_H, R_N, OXA_NOCHECK) \
S(96, WriteFlash16, GEN, OXA_STATUS, OxaWriteFlash16, (OXA_AH Adapter, u32 Offset, u16 Value), (Adapter, Offset, Value), R_H, R_N, OXA_NOCHECK) \
S(97, WriteFlash8, GEN, OXA_STATUS, OxaWriteFlash8, (OXA_AH Adapter, u32 Offset, u8 Value), (Adapter, Offset, Value), R_H, R_N, OXA_NOCHECK) \
S(98, EraseFlashImage, GEN, OXA_STATUS, OxaEraseFlashImage, (OXA_AH Adapter), (Adapter), R_H, R_N, OXA_NOCHECK) \
S(99, EraseFlashRegion, GEN, OXA_STATUS, OxaEraseFlashRegion, (OXA_AH Adapter, u32 Offset, u32 Length), (Adapter, Offset, Length), R_H, R_N, OXA_NOCHECK) \
S(100, WriteFlashImage, GEN, OXA_STATUS, OxaWriteFlashImage, (OXA_AH Adapter, u8* Image, u32 Length, OXA_FLASH_PROGRESS_CALLBACK Progress), (Adapter, Image, Length, Progress), R_H, R_N, OXA_CHECK(R_1, Image == NULL)) \
S(101, WriteFlashRegion, GEN, OXA_STATUS, OxaWriteFlashRegion, (OXA_AH Adapter, u8* Data, u32 Length, u32 Offset, OXA_FLASH_PROGRESS_CALLBACK Progress), (Adapter, Data, Length, Offset, Progress), R_H, R_N, OXA_CHECK(R_1, Data == NULL)) \
S(102, WriteSharedFlashImage, GEN, OXA_STATUS, OxaWriteSharedFlashImage, (OXA_AH Adapter, u8* Image, u32 Length, OXA_FLASH_PROGRESS_CALLBACK Progress), (Adapter, Image, Length, Progress), R_H, R_N, OXA_CHECK(R_1, Image == NULL)) \
S(103, GetFlashWritePercentage, GEN, OXA_STATUS, OxaGetFlashWritePercentage, (OXA_AH Adapter, u32* Percentage), (Adapter, Percentage), R_H, R_N, OXA_CHECK(R_1, Percentage == NULL)) \
S(104, SelectFlashChip, GEN, OXA_STATUS, OxaSelectFlashChip, (OXA_AH Adapter, u32 Chip), (Adapter, Chip), R_0, R_N, OXA_NOCHECK) \
S(105, Reserved105, RSVD, void, _, (void), (), R_NA, R_NA, OXA_NOCHECK) \
S(106, Reserved106, RSVD, void, _, (void), (), R_NA, R_NA, OXA_NOCHECK) \
S(107, Reserved107, RSVD, void, _, (void), (), R_NA, R_NA, OXA_NOCHECK) \
S(108, GetAdapterStatistics, GEN, OXA_STATUS, OxaGetAdapterStatistics, (OXA_AH Adapter, void* Buffer, u32 Size), (Adapter, Buffer, Size), R_H, R_N, OXA_CHECK(R_1, Buffer == NULL)) \
S(109, ClearAdapterStatistics, GEN, OXA_STATUS, OxaClearAdapterStatistics, (OXA_AH Adapter), (Adapter), R_H, R_N, OXA_NOCHECK) \
S(110, UpdateTxRxStatistics, GEN, OXA_STATUS, OxaUpdateTxRxStatistics, (OXA_AH Adapter, u8 Transmit, u8 Receive), (Adapter, Transmit, Receive), R_H, R_N, OXA_NOCHECK) \
S(111, GetHwStatFailures, GEN, u32, OxaGetHwStatFailures, (OXA_AH Adapter), (Adapter), R_0, R_0, OXA_NOCHECK) \
S(112, IsDeviceDriverLoaded, GEN, BOOLEAN, OxaIsDeviceDriverLoaded, (OXA_AH Adapter), (Adapter), R_NO, R_NO, OXA_NOCHECK) \
S(113, UnloadDeviceDriver, GEN, OXA_STATUS, OxaUnloadDeviceDriver, (OXA_AH Adapter), (Adapter), R_H, R_N, OXA_NOCHECK) \
S(114, ReloadDeviceDriver, GEN, OXA_STATUS, OxaReloadDeviceDriver, (OXA_AH Adapter), (Adapter), R_H, R_N, OXA_NOCHECK) \
S(115, GetLanPort, HAND, u32, OxaGetLanPort, (OXA_AH Adapter), (Adapter), R_0, R_F, OXA_NOCHECK) \
S(116, GetMediaType, GEN, OXA_MEDIA_TYPE, OxaGetMediaType, (OXA_AH Adapter), (Adapter), R_FFFF, R_FFFF, OXA_NOCHECK) \
S(117, GetSupportedPhysicalLayerType, GEN, OXA_STATUS, OxaGetSupportedPhysicalLayerType, (OXA_AH Adapter, u32* LayerMask), (Adapter, LayerMask), R_1, R_N, OXA_NOCHECK) \
S(118, GetRxControlStructure, GEN, OXA_STATUS, OxaGetRxControlStructure, (OXA_AH Adapter, void* Record), (Adapter, Record), R_H, R_N, OXA_CHECK(R_1, Record == NULL)) \
S(119, GetRxControlStructureForQueue, HAND, OXA_STATUS, OxaGetRxControlStructureForQueue, (OXA_AH Adapter, u32 Queue, void* Record), (Adapter, Queue, Record), R_H, R_F, OXA_CHECK(R_1, Record == NULL)) \
S(120, GetTxControlStructure, GEN, OXA_STATUS, OxaGetTxControlStructure, (OXA_AH Adapter, void* Record), (Adapter, Record), R_H, R_N, OXA_CHECK(R_1, Record == NULL)) \
S(121, GetTxControlStructureForQueue, HAND, OXA_STATUS, OxaGetTxControlStructureForQueue, (OXA_AH Adapter, u32 Queue, void* Record), (Adapter, Queue, Record), R_H, R_F, OXA_CHECK(R_1, Record == NULL)) \
S(122, GetCurrentTxHwBuffer, GEN, OXA_UPTR, OxaGetCurrentTxHwBuffer, (OXA_AH Adapter, u32 Queue), (Adapter, Queue), R_0, R_0, OXA_NOCHECK) \
S(123, GetCurrentRxHwBuffer, GEN, OXA_UPTR, OxaGetCurrentRxHwBuffer, (OXA_AH Adapter, u32 Queue), (Adapter, Queue), R_0, R_0, OXA_NOCHECK) \
S(124, GiveCurrentRxResourceBackToHw, GEN, OXA_STATUS, OxaGiveCurrentRxResourceBackToHw, (OXA_AH Adapter, u32 Queue), (Adapter, Queue), R_1, R_N, OXA_NOCHECK) \
S(125, SetCurrentTxQueue, HAND, OXA_STATUS, OxaSetCurrentTxQueue, (OXA_AH Adapter, u32 Queue), (Adapter, Queue), R_H, R_F, OXA_NOCHECK) \
S(126, SetCurrentRxQueue, HAND, OXA_STATUS, OxaSetCurrentRxQueue, (OXA_AH Adapter, u32 Queue), (Adapter, Queue), R_H, R_F, OXA_NOCHECK) \
S(127, EnableTxRoundRobinQueue, GEN, OXA_STATUS, OxaEnableTxRoundRobinQueue, (OXA_AH Adapter, u8 Enable), (Adapter, Enable), R_H, R_N, OXA_NOCHECK) \
S(128, GetCurrentTxQueue, GEN, u32, OxaGetCurrentTxQueue, (OXA_AH Adapter), (Adapter), R_0, R_0, OXA_NOCHECK) \
S(129, GetCurrentRxQueue, GEN, u32, OxaGetCurrentRxQueue, (OXA_AH Adapter), (Adapter), R_0, R_0, OXA_NOCHECK) \
S(130, GetTxQueueCount, GEN, u32, OxaGetTxQueueCount, (OXA_AH Adapter), (Adapter), R_0, R_1, OXA_NOCHECK) \
S(131, GetRxQueueCount, GEN, u32, OxaGetRxQueueCount, (OXA_AH Adapter), (Adapter), R_0, R_1, OXA_NOCHECK) \
S(132, GetFilterCount, GEN, u32, OxaGetFilterCount, (OXA_AH Adapter, u32 Kind), (Adapter, Kind), R_0, R_0, OXA_NOCHECK) \
S(133, IsQueueEnabled, GEN, BOOLEAN, OxaIsQueueEnabled, (OXA_AH Adapter, u32 Queue, u8 Transmit), (Adapter, Queue, Transmit), R_NO, R_NO, OXA_NOCHECK) \
S(134, GetTxResourceAllocationAmount, GEN, OXA_STATUS, OxaGetTxResourceAllocationAmount, (OXA_AH Adapter, u32* Count), (Adapter, Count), R_H, R_N, OXA_CHECK(R_H, Count == NULL)) \
S(135, GetRxResourceAllocationAmount, GEN, OXA_STATUS, OxaGetRxResourceAllocationAmount, (OXA_AH Adapter, u32* Count), (Adapter, Count), R_H, R_N, OXA_CHECK(R_H, Count == NULL)) \
S(136, BlinkAdapterLed, HAND, OXA_STATUS, OxaBlinkAdapterLed, (OXA_AH Adapter, u32 Seconds, u32 IntervalMs), (Adapter, Seconds, IntervalMs), R_1, R_F, OXA_NOCHECK) \
S(137, LoadPackets, HAND, OXA_STATUS, OxaLoadPackets, (OXA_AH Adapter, u32 Queue, const void* Data, u32 TotalSize, u32 PacketSize, u32* Count), (Adapter, Queue, Data, TotalSize, PacketSize, Count), R_1, R_N, OXA_NOCHECK) \
S(138, LoadBlastPacket, GEN, OXA_STATUS, OxaLoadBlastPacket, (OXA_AH Adapter, const void* Frame, u32 Length), (Adapter, Frame, Length), R_1, R_N, OXA_NOCHECK) \
S(139, TransmitPackets, TXQ, OXA_STATUS, OxaTransmitPackets, (OXA_AH Adapter, u32 Queue, const void* Data, u32 TotalSize, u32 PacketSize, u32* Count), (Adapter, Queue, Data, TotalSize, PacketSize, Count), R_1, R_N, OXA_CHECK(R_1, Count == NULL)) \
S(140, BlastTransmitPackets, GEN, OXA_STATUS, OxaBlastTransmitPackets, (OXA_AH Adapter, u32 Queue, u32* Count), (Adapter, Queue, Count), R_1, R_N, OXA_NOCHECK) \
S(141, SetRarEntry, GEN, OXA_STATUS, OxaSetRarEntry, (OXA_AH Adapter, const u8* Address, u32 Index), (Adapter, Address, Index), R_1, R_N, OXA_CHECK(R_1, Address == NULL)) \
S(142, GetRarEntry, GEN, OXA_STATUS, OxaGetRarEntry, (OXA_AH Adapter, u32 Index, u8* Address, u64* Pool, u8* Valid), (Adapter, Index, Address, Pool, Valid), R_1, R_N, OXA_CHECK(R_1, Address == NULL)) \
S(143, Reserved143, RSVD, void, _, (void), (), R_NA, R_NA, OXA_NOCHECK) \
S(144, Reserved144, RSVD, void, _, (void), (), R_NA, R_NA, OXA_NOCHECK) \
S(145, Reserved145, RSVD, void, _, (void), (), R_NA, R_NA, OXA_NOCHECK) \
S(146, InitAdapterFunctions, NONE, void, _, (OXA_AH Adapter, u32 Flags), (), R_NA, R_NA, OXA_NOCHECK) \
S(147, SetPhyDevice, GEN, OXA_STATUS, OxaSetPhyDevice, (OXA_AH Adapter, u32 Device), (Adapter, Device), R_H, R_N, OXA_NOCHECK) \
S(148, SetPhyAddress, GEN, OXA_STATUS, OxaSetPhyAddress, (OXA_AH Adapter, u32 Address), (Adapter, Address), R_H, R_N, OXA_NOCHECK) \
S(149, GetConfigurationByteMap, GEN, OXA_STATUS, OxaGetConfigurationByteMap, (OXA_AH Adapter, u32* Map, u32* Size), (Adapter, Map, Size), R_H, R_N, OXA_NOCHECK) \
S(150, SetConfigurationByteMap, GEN, OXA_STATUS, OxaSetConfigurationByteMap, (OXA_AH Adapter, u32* Map, u32* Size), (Adapter, Map, Size), R_H, R_N, OXA_NOCHECK) \
S(151, GetFifoSize, GEN, u32, OxaGetFifoSize, (OXA_AH Adapter), (Adapter), R_0, R_0, OXA_NOCHECK) \
S(152, GetMaxPacketSize, NONE, u32, _, (OXA_AH Adapter), (), R_NA, R_NA, OXA_NOCHECK) \
S(153, ReadFifo32, GEN, OXA_STATUS, OxaReadFifo32, (OXA_AH Adapter, u32 Index, u32* Value), (Adapter, Index, Value), R_1, R_N, OXA_CHECK(R_1, Value == NULL)) \
S(154, WriteFifo32, GEN, OXA_STATUS, OxaWriteFifo32, (OXA_AH Adapter, u32 Index, u32 Value), (Adapter, Index, Value), R_1, R_N, OXA_NOCHECK) \
S(155, ReadSelectedFifo32, GEN, OXA_STATUS, OxaReadSelectedFifo32, (OXA_AH Adapter, u32 Index, u32 Selector, u32* Value), (Adapter, Index, Selector, Value), R_1, R_N, OXA_CHECK(R_1, Value == NULL)) \
S(156, GetFifoRange, GEN, OXA_STATUS, OxaGetFifoRange, (OXA_AH Adapter, u32 Kind, u32* First, u32* End), (Adapter, Kind, First, End), R_1, R_N, OXA_CHECK(R_1, First == NULL || End == NULL)) \
S(157, GetMsiXCapabilities, HAND, OXA_STATUS, OxaGetMsiXCapabilities, (OXA_AH Adapter, u32* Mask, u64* TableBar, u32* TableOffset, u32* Offset, u8* Present), (Adapter, Mask, TableBar, TableOffset, Offset, Present), R_1, R_F, OXA_NOCHECK) \
S(158, GetMsiCapabilities, HAND, OXA_STATUS, OxaGetMsiCapabilities, (OXA_AH Adapter, u32* Offset, u8* Present), (Adapter, Offset, Present), R_H, R_F, OXA_NOCHECK) \
S(159, GetUltData, HAND, OXA_STATUS, OxaGetUltData, (OXA_AH Adapter, OXA_ULT_DATA* Data), (Adapter, Data), R_1, R_N, OXA_CHECK(R_1, Data == NULL)) \
S(160, InitializeOffloadCapabilities, GEN, OXA_STATUS, OxaInitializeOffloadCapabilities, (OXA_AH Adapter), (Adapter), R_1, R_N, OXA_NOCHECK) \
S(161, SetOffloadMode, HAND, OXA_STATUS, OxaSetOffloadMode, (OXA_AH Adapter, u32 Mode), (Adapter, Mode), R_1, R_F, OXA_NOCHECK) \
S(162, IsVlanIdEnabled, GEN, BOOLEAN, OxaIsVlanIdEnabled, (OXA_AH Adapter, u32 VlanId), (Adapter, VlanId), R_NO, R_NO, OXA_NOCHECK) \
S(163, SetupVlanFiltering, GEN, OXA_STATUS, OxaSetupVlanFiltering, (OXA_AH Adapter, u8 Enable), (Adapter, Enable), R_1, R_N, OXA_NOCHECK) \
S(164, SetHwMacAddressPacketClassification, GEN, OXA_STATUS, OxaSetHwMacAddressPacketClassification, (OXA_AH Adapter, u8 Enable), (Adapter, Enable), R_1, R_N, OXA_NOCHECK) \
S(165, SetHwDceArbiterConfiguration, HAND, OXA_STATUS, OxaSetHwDceArbiterConfiguration, (OXA_AH Adapter, u8 Enable, void* Configuration), (Adapter, Enable, Configuration), R_1, R_N, OXA_CHECK(R_1, Configuration == NULL)) \
S(166, GetAdapterMsiXInterruptMask, GEN, u32, OxaGetAdapterMsiXInterruptMask, (OXA_AH Adapter), (Adapter), R_0, R_N, OXA_NOCHECK) \
S(167, GetNumberOfRarEntries, GEN, u32, OxaGetNumberOfRarEntries, (OXA_AH Adapter), (Adapter), R_0, R_0, OXA_NOCHECK) \
S(168, IsKrysealCapable, NONE, BOOLEAN, _, (OXA_AH Adapter), (), R_NA, R_NA, OXA_NOCHECK) \
S(169, GetIpSecMaxSecurityAssociations, GEN, u32, OxaGetIpSecMaxSecurityAssociations, (OXA_AH Adapter), (Adapter), R_0, R_0, OXA_NOCHECK) \
S(170, IsRscCapable, NONE, BOOLEAN, _, (OXA_AH Adapter), (), R_NA, R_NA, OXA_NOCHECK) \
S(171, GetUsedIpSecSaCount, GEN, u32, _OxaGetUsedIpSecSaCount, (OXA_AH Adapter), (Adapter), R_0, R_0, OXA_NOCHECK) \
S(172, EnableVirtualDevices, GEN, OXA_STATUS, OxaEnableVirtualDevices, (OXA_AH Adapter, u32 Count, u8 Enable), (Adapter, Count, Enable), R_1, R_N, OXA_NOCHECK) \
S(173, ScanForEnabledVirtualDevices, GEN, OXA_STATUS, OxaScanForEnabledVirtualDevices, (OXA_AH Adapter, OXA_DEVICE_LOCATION* List, u32* Count), (Adapter, List, Count), R_1, R_N, OXA_CHECK(R_1, Count == NULL)) \
S(174, SendVirtualMail, GEN, OXA_STATUS, OxaSendVirtualMail, (OXA_AH Adapter, void* Mail), (Adapter, Mail), R_1, R_N, OXA_NOCHECK) \
S(175, ReceiveVirtualMail, GEN, OXA_STATUS, OxaReceiveVirtualMail, (OXA_AH Adapter, void* Mail), (Adapter, Mail), R_1, R_N, OXA_NOCHECK) \
S(176, GetAdapterFamily, GEN, i32, OxaGetAdapterFamily, (OXA_AH Adapter), (Adapter), R_M1, R_M1, OXA_NOCHECK) \
S(177, SetStoreBadPacket, GEN, OXA_STATUS, OxaSetStoreBadPacket, (OXA_AH Adapter, u8 Keep), (Adapter, Keep), R_0, R_0, OXA_NOCHECK) \
S(178, GetVfDeviceCount, GEN, OXA_STATUS, OxaGetVfDeviceCount, (OXA_AH Adapter, u32* Count), (Adapter, Count), R_0, R_N, OXA_CHECK(R_1, Count == NULL)) \
S(179, SetLineLoopback, GEN, OXA_STATUS, OxaSetLineLoopback, (OXA_AH Adapter, u8 Enable), (Adapter, Enable), R_H, R_N, OXA_NOCHECK) \
S(180, EnableEth2FilterRx, GEN, OXA_STATUS, OxaEnableEth2FilterRx, (OXA_AH Adapter, u32 Queue, u32 FilterIndex, u32 EtherType, u32 Enable), (Adapter, Queue, FilterIndex, EtherType, Enable), R_H, R_N, OXA_NOCHECK) \
S(181, UpdatePacketContextInfo, GEN, OXA_STATUS, OxaUpdatePacketContextInfo, (OXA_AH Adapter, OXA_PACKET_CONTEXT* Context), (Adapter, Context), R_H, R_N, OXA_NOCHECK) \
S(182, GetDescriptorCacheSize, GEN, u32, OxaGetDescriptorCacheSize, (OXA_AH Adapter), (Adapter), R_0, R_0, OXA_NOCHECK) \
S(183, GetDescriptorCacheRange, GEN, OXA_STATUS, OxaGetDescriptorCacheRange, (OXA_AH Adapter, u32 Kind, u32* First, u32* End), (Adapter, Kind, First, End), R_H, R_N, OXA_CHECK(R_1, First == NULL || End == NULL)) \
S(184, ReadDescriptorCache32, GEN, OXA_STATUS, OxaReadDescriptorCache32, (OXA_AH Adapter, u32 Index, u32* Value), (Adapter, Index, Value), R_0, R_N, OXA_CHECK(R_0, Value == NULL)) \
S(185, GetTransmitDescriptorCountOnQueue, GEN, OXA_STATUS, _OxaGetTransmitDescriptorCountOnQueue, (OXA_AH Adapter, u32 Queue, u32* Count), (Adapter, Queue, Count), R_0, R_N, OXA_NOCHECK) \
S(186, GetNoOfPoolqPoolsSupported, HAND, OXA_STATUS, OxaGetNoOfPoolqPoolsSupported, (OXA_AH Adapter, u32* Pools, u32* QueuesPerPool, u8* Flag), (Adapter, Pools, QueuesPerPool, Flag), R_0, R_0, OXA_NOCHECK) \
S(187, CheckValidTimeStamp, GEN, OXA_STATUS, OxaCheckValidTimeStamp, (OXA_AH Adapter), (Adapter), R_0, R_N, OXA_NOCHECK) \
S(188, SetPromiscuousMode, GEN, OXA_STATUS, OxaSetPromiscuousMode, (OXA_AH Adapter, u32 Mode), (Adapter, Mode), R_0, R_N, OXA_NOCHECK) \
S(189, SetMacAddress, GEN, OXA_STATUS, OxaSetMacAddress, (OXA_AH Adapter, u32 Index, const u8* Address), (Adapter, Index, Address), R_0, R_N, OXA_NOCHECK) \
S(190, StartInterruptThrottleTimer, GEN, OXA_STATUS, OxaStartInterruptThrottleTimer, (OXA_AH Adapter, u32 Vector, u32 Interval), (Adapter, Vector, Interval), R_H, R_N, OXA_NOCHECK) \
S(191, GetNoOfVfsSupported, GEN, u32, OxaGetNoOfVfsSupported, (OXA_AH Adapter), (Adapter), R_0, R_N, OXA_NOCHECK) \
S(192, GetRssHwSpecs, GEN, OXA_STATUS, _OxaGetRssHwSpecs, (OXA_AH Adapter, u32* QueueCount, u32* TableSize), (Adapter, QueueCount, TableSize), R_H, R_N, OXA_NOCHECK) \
S(193, ConfigureRssForTest, GEN, OXA_STATUS, _OxaConfigureRssForTest, (OXA_AH Adapter, u8 Enable), (Adapter, Enable), R_H, R_N, OXA_NOCHECK) \
S(194, GetQueueFromRDTable, GEN, u32, _OxaGetQueueFromRDTable, (OXA_AH Adapter, u32 Entry), (Adapter, Entry), R_0, R_0, OXA_NOCHECK) \
S(195, CheckMacAdrForQueue, GEN, BOOLEAN, OxaCheckMacAdrForQueue, (OXA_AH Adapter, const u8* Frame, u32 Queue), (Adapter, Frame, Queue), R_NO, R_NO, OXA_NOCHECK) \
S(196, GetLinkMode, HAND, u32, OxaGetLinkMode, (OXA_AH Adapter), (Adapter), R_0, R_F, OXA_NOCHECK) \
S(197, SetLinkMode, HAND, OXA_STATUS, OxaSetLinkMode, (OXA_AH Adapter, u32 Code), (Adapter, Code), R_H, R_F, OXA_NOCHECK) \
S(198, GetSupportedLinkModes, HAND, OXA_STATUS, OxaGetSupportedLinkModes, (OXA_AH Adapter, u32* List, u32* Count), (Adapter, List, Count), R_H, R_F, OXA_NOCHECK) \
S(199, EnableRxFcoeFiltering, GEN, OXA_STATUS, OxaEnableRxFcoeFiltering, (OXA_AH Adapter, u8 Enable), (Adapter, Enable), R_H, R_N, OXA_NOCHECK) \
S(200, ReadMacAddressFromEeprom, HAND, OXA_STATUS, OxaReadMacAddressFromEeprom, (OXA_AH Adapter, u32 Index, u8* Address), (Adapter, Index, Address), R_H, R_F, OXA_CHECK(R_1, Address == NULL)) \
S(201, WriteMacAddressToEeprom, HAND, OXA_STATUS, OxaWriteMacAddressToEeprom, (OXA_AH Adapter, u32 Index, const u8* Address), (Adapter, Index, Address), R_H, R_F, OXA_CHECK(R_1, Address == NULL)) \
S(202, WriteIndexedMacRegister32, GEN, OXA_STATUS, OxaWriteIndexedMacRegister32, (OXA_AH Adapter, u32 Register, u32 Value), (Adapter, Register, Value), R_1, R_N, OXA_NOCHECK) \
S(203, ReadIndexedMacRegister32, GEN, OXA_STATUS, OxaReadIndexedMacRegister32, (OXA_AH Adapter, u32 Register, u32* Value), (Adapter, Register, Value), R_1, R_N, OXA_CHECK(R_1, Value == NULL)) \
S(204, GetEepromVersion, GEN, OXA_STATUS, OxaGetEepromVersion, (OXA_AH Adapter, char* Text), (Adapter, Text), R_H, R_N, OXA_NOCHECK) \
S(205, IsEepromWordPointer, GEN, BOOLEAN, OxaIsEepromWordPointer, (OXA_AH Adapter, u32 Word), (Adapter, Word), R_NO, R_NO, OXA_NOCHECK) \
S(206, TimesyncGetSystemTime, GEN, OXA_STATUS, OxaTimesyncGetSystemTime, (OXA_AH Adapter, u64* Time), (Adapter, Time), R_1, R_N, OXA_NOCHECK) \
S(207, TimesyncGetTxPacketTimestamp, GEN, OXA_STATUS, OxaTimesyncGetTxPacketTimestamp, (OXA_AH Adapter, u64* Time), (Adapter, Time), R_1, R_N, OXA_NOCHECK) \
S(208, TimesyncGetRxPacketTimestamp, GEN, OXA_STATUS, OxaTimesyncGetRxPacketTimestamp, (OXA_AH Adapter, u64* Time), (Adapter, Time), R_1, R_N, OXA_NOCHECK) \
S(209, TimesyncClearTxPacketTimestamp, GEN, OXA_STATUS, OxaTimesyncClearTxPacketTimestamp, (OXA_AH Adapter), (Adapter), R_1, R_N, OXA_NOCHECK) \
S(210, TimesyncClearRxPacketTimestamp, GEN, OXA_STATUS, OxaTimesyncClearRxPacketTimestamp, (OXA_AH Adapter), (Adapter), R_1, R_N, OXA_NOCHECK) \
S(211, TimesyncGetRxSequenceId, GEN, OXA_STATUS, OxaTimesyncGetRxSequenceId, (OXA_AH Adapter, u16* SequenceId), (Adapter, SequenceId), R_1, R_N, OXA_NOCHECK) \
S(212, TimesyncAdjustForClockRateError, GEN, OXA_STATUS, OxaTimesyncAdjustForClockRateError, (OXA_AH Adapter, u64 Interval, i64 Error), (Adapter, Interval, Error), R_1, R_N, OXA_NOCHECK) \
S(213, TimesyncIncrementTargetTimeClock, GEN, OXA_STATUS, OxaTimesyncIncrementTargetTimeClock, (OXA_AH Adapter), (Adapter), R_1, R_N, OXA_NOCHECK) \
S(214, TimesyncWriteTimeAdjustment, GEN, OXA_STATUS, OxaTimesyncWriteTimeAdjustment, (OXA_AH Adapter, u32 AdjustmentLow, u32 AdjustmentHigh), (Adapter, AdjustmentLow, AdjustmentHigh), R_1, R_N, OXA_NOCHECK) \
S(215, SetWakeUpFilters, GEN, OXA_STATUS, OxaSetWakeUpFilters, (OXA_AH Adapter, u32 FilterMask), (Adapter, FilterMask), R_H, R_N, OXA_NOCHECK) \
S(216, ClearWakeUpStatus, GEN, OXA_STATUS, OxaClearWakeUpStatus, (OXA_AH Adapter), (Adapter), R_H, R_N, OXA_NOCHECK) \
S(217, GetWakeUpStatus, GEN, OXA_STATUS, OxaGetWakeUpStatus, (OXA_AH Adapter, u32* Status), (Adapter, Status), R_H, R_N, OXA_NOCHECK) \
S(218, GetCtsSiaHeaderInfo, GEN, OXA_STATUS, OxaGetCtsSiaHeaderInfo, (OXA_AH Adapter, u32 Kind, u32* Word1, u32* Word2, u32* Position1, u32* Position2, u32* Position3), (Adapter, Kind, Word1, Word2, Position1, Position2, Position3), R_H, R_N, OXA_NOCHECK) \
S(219, EnableDoubleVlanTag, GEN, OXA_STATUS, OxaEnableDoubleVlanTag, (OXA_AH Adapter, u8 Enable), (Adapter, Enable), R_H, R_N, OXA_NOCHECK) \
S(220, UpdateSiaHeaderInfo, GEN, OXA_STATUS, OxaUpdateSiaHeaderInfo, (OXA_AH Adapter, u32 Word1, u32 Word2), (Adapter, Word1, Word2), R_H, R_N, OXA_NOCHECK) \
S(221, IsPciCsrSupported, GEN, BOOLEAN, OxaIsPciCsrSupported, (OXA_AH Adapter), (Adapter), R_NO, R_NO, OXA_NOCHECK) \
S(222, EnableEeeSupport, GEN, OXA_STATUS, OxaEnableEeeSupport, (OXA_AH Adapter), (Adapter), R_H, R_N, OXA_NOCHECK) \
S(223, DisableEeeSupport, GEN, OXA_STATUS, OxaDisableEeeSupport, (OXA_AH Adapter), (Adapter), R_H, R_N, OXA_NOCHECK) \
S(224, ForceEeeAutoNeg, GEN, OXA_STATUS, OxaForceEeeAutoNeg, (OXA_AH Adapter, u8 On), (Adapter, On), R_H, R_N, OXA_NOCHECK) \
S(225, SetUpEeeParameters, GEN, OXA_STATUS, OxaSetUpEeeParameters, (OXA_AH Adapter), (Adapter), R_H, R_N, OXA_NOCHECK) \
S(226, IsTxLpiOn, GEN, BOOLEAN, OxaIsTxLpiOn, (OXA_AH Adapter), (Adapter), R_NO, R_NO, OXA_NOCHECK)

// The further public functions of a slot, in the same columns: the twins
// of the queue functions that use the current queue, the two faces of slot
// 75, and the maximum packet size, whose slot only refreshes the value.
#define OXA_SLOT_EXTRA_TABLE(S) \
S(43, TransmitDataOnQueue, GEN, OXA_STATUS, OxaTransmitData, (OXA_AH Adapter, const void* Data, u32 Length, u32* Flags), (Adapter, OxaGetCurrentTxQueue(Adapter), Data, Length, Flags), R_H, R_N, OXA_NOCHECK) \
S(44, TransmitDataOnQueueAndConfirm, GEN, OXA_STATUS, OxaTransmitDataAndConfirm, (OXA_AH Adapter, const void* Data, u32 Length, u32 Timeout, u32* Flags), (Adapter, OxaGetCurrentTxQueue(Adapter), Data, Length, OXA_TIMEOUT(Timeout), Flags), R_H, R_N, OXA_NOCHECK) \
S(46, TransmitDescriptorOnQueue, GEN, OXA_STATUS, OxaTransmitDescriptor, (OXA_AH Adapter, void* Descriptor), (Adapter, OxaGetCurrentTxQueue(Adapter), Descriptor), R_H, R_N, OXA_NOCHECK) \
S(47, ReceiveDataOnQueue, GEN, OXA_STATUS, OxaReceiveData, (OXA_AH Adapter, void* Buffer, u32* Length, u32* Status), (Adapter, OxaGetCurrentRxQueue(Adapter), Buffer, Length, Status), R_H, R_N, OXA_NOCHECK) \
S(48, ReceiveDataAndDescriptorOnQueue, GEN, OXA_STATUS, OxaReceiveDataAndDescriptor, (OXA_AH Adapter, void* Buffer, u32* Length, u32* EndOfPacket, void* Descriptor), (Adapter, OxaGetCurrentRxQueue(Adapter), Buffer, Length, EndOfPacket, Descriptor), R_H, R_N, OXA_NOCHECK) \
S(49, GetTransmitResourceCountOnQueue, GEN, OXA_STATUS, OxaGetTransmitResourceCount, (OXA_AH Adapter, u32* Count), (Adapter, OxaGetCurrentTxQueue(Adapter), Count), R_H, R_N, OXA_NOCHECK) \
S(50, GetReceiveResourceCountOnQueue, GEN, OXA_STATUS, OxaGetReceiveResourceCount, (OXA_AH Adapter, u32* Count), (Adapter, OxaGetCurrentRxQueue(Adapter), Count), R_1, R_N, OXA_CHECK(R_1, Count == NULL)) \
S(51, TransmitDataAndDescriptorOnQueue, GEN, OXA_STATUS, OxaTransmitDataAndDescriptor, (OXA_AH Adapter, const void* Data, u32 Length, u32* Flags, void* Descriptor), (Adapter, OxaGetCurrentTxQueue(Adapter), Data, Length, Flags, Descriptor), R_H, R_N, OXA_NOCHECK) \
S(75, EvaluateManageabilityCrcs, GEN, OXA_STATUS, OxaValidateManageabilityCrcs, (OXA_AH Adapter, u16* Image, u32 ImageWords), (Adapter, Image, ImageWords, 0), R_H, R_N, OXA_NOCHECK) \
S(75, EvaluateManageabilityCrcs, GEN, OXA_STATUS, OxaUpdateManageabilityCrcs, (OXA_AH Adapter, u16* Image, u32 ImageWords), (Adapter, Image, ImageWords, 1), R_H, R_N, OXA_NOCHECK) \
S(152, GetMaxPacketSize, HAND, OXA_STATUS, OxaGetMaxPacketSize, (OXA_AH Adapter, u32* Size), (Adapter), R_H, R_F, OXA_CHECK(R_H, Size == NULL))
// clang-format on

#define OXA_ADAPTER_FUNCTION_COUNT 227

#define OXA_SLOT_MEMBER(n, Name, Kind, Ret, Pub, Params, Args, Bad, Empty, Check) Ret(*Name) Params;
struct _OXA_ADAPTER_FUNCTIONS {
    OXA_SLOT_TABLE(OXA_SLOT_MEMBER)
};
#undef OXA_SLOT_MEMBER
static_assert(sizeof(_OXA_ADAPTER_FUNCTIONS) == OXA_ADAPTER_FUNCTION_COUNT * sizeof(void (*)(void)),
              "the operation table has 227 slots");
typedef _OXA_ADAPTER_FUNCTIONS OXA_ADAPTER_FUNCTIONS;

// ---- The adapter structure ----

struct _OXA_OS_ADAPTER_CONTEXT;

struct _OXA_ADAPTER_STRUCTURE {
    OXA_MAC_TYPE MacType;  // set by the module's initializer; 0 at open
    u8 HardwareInitialized;
    u8 AdapterStopped;
    OXA_INIT_FLAGS InitFlags;  // the caller's; the module may rewrite the access-mode bits
    OXA_UPTR RegisterWindow;   // mapped register set (BAR 0)
    u64 RegisterWindowPhysical;
    OXA_UPTR MsixWindow;
    u64 MsixWindowPhysical;
    u16 IoBase;
    OXA_FLASH_INFO FlashInfo;
    void* ModulePrivate;  // owned by the module from its initializer to its release
    OXA_DEVICE_LOCATION Location;
    OXA_ADAPTER_VENDOR_INFO VendorInfo;
    u8 PcixMode;
    OXA_LINK_SETTINGS LinkSettings;
    _OXA_OS_ADAPTER_CONTEXT* OsContext;
    OXA_ADAPTER_FUNCTIONS Functions;
    OXA_EEPROM_INFO EepromInfo;
    u32 ResetDelay;        // milliseconds waited after a reset
    void* SavedRegisters;  // module-allocated, freed by the module's release
    _OXA_EVENT_CALLBACK_ENTRY EventCallbacks[OXA_EVENT_COUNT];
    u32 MaxPacketSize;
    _OXA_TRANSMIT_POOL TransmitPool;
    OXA_SPIN_LOCK AdapterLock;  // guards the transmit-buffer pool
    void* TransmitWork;         // freed with the pool
    u32 TxResourceMethod;       // 1 descriptor write-back, 2 head and tail registers
    u32 RxResourceMethod;
    OXA_PACKET_CONTEXT PacketContext;
    u32 OffloadCapabilities;
    u32 OffloadMode;
    u32 TsoParams;  // transmit segment size
    _OXA_MACSEC_PARAMS MacSecParams;
    _OXA_IPSEC_PARAMS IpSecParams;
    _OXA_TUPLE_PARAMS TupleParams;
    _OXA_RSS_PARAMS RssParams;
    _OXA_RV_PARAMS RvParams;
    _OXA_TIMESYNC_PARAMS TimesyncParams;
    u8 VirtualFunction;  // 1 for a virtual function's structure
    u32 Module3VfWord;
    OXA_DEVICE_LOCATION ParentLocation;
    OXA_ADAPTER_HANDLE ParentHandle;
    u32 StatisticsWraps[4];  // packets received, transmitted, octets received, transmitted
    u32 AppContext;
    u8 SkipFifoPartitionOnReset;
    _OXA_PCI_REGISTER_PATH PciRegisterPath;
    OXA_SPIN_LOCK RegisterLock;  // initialised by the module
    // Kept for the modules and the packet builder.
    u32 ReceiveBufferSize;
    u16 FcoeFrameLength;
    void* BlastLayout;  // freed with the transmit-buffer pool
    // The adapter lock this open took (given back at release); a virtual
    // function's open takes none.
    u8 HoldsAdapterLock;
    OXA_DEVICE_LOCATION LockedLocation;
};
typedef _OXA_ADAPTER_STRUCTURE OXA_ADAPTER_STRUCTURE;

// The handle table.
#define OXA_MAX_ADAPTERS 128
