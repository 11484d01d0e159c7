// FLB image files and the combo rules; the option-ROM images built from
// them are fimrom.h's.
//
// An FLB file is a sequence of records, each a header followed by its
// payload, without padding; the file ends exactly after its last record.
// Every payload is a chain of PCI expansion-ROM images. All multi-byte
// fields are little-endian. Every reader here checks each header and payload
// against the end of the data before it looks at it: a record that would run
// past the end is malformed.
#pragma once

#include "access/src/oxaadapter.h"
#include "fimrom.h"
#include "fimsupport.h"

// OXA_MAKER_VENDOR_ID (access/src/oxatypes.h) is the vendor of every FLB
// record, of every combo-rule row this program accepts and of every image it
// writes.

// The default FLB file.
#define FIM_DEFAULT_FLB_FILE "BOOTIMG.FLB"

// ---- Little-endian fields ----

inline u16 FimGet16(const u8* p) {
    return static_cast<u16>(p[0] | (p[1] << 8));
}
inline u32 FimGet32(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}
inline void FimPut16(u8* p, u16 value) {
    p[0] = static_cast<u8>(value);
    p[1] = static_cast<u8>(value >> 8);
}
inline void FimPut32(u8* p, u32 value) {
    FimPut16(p, static_cast<u16>(value));
    FimPut16(p + 2, static_cast<u16>(value >> 16));
}

// ---- _FIM_FLB_HEADER: the "FLB!" record, 62 bytes ----
//   0  4  magic "FLB!"
//   4  1  header length, 62 (only the version lister reads it)
//   6  4  payload length, at most FIM_FLB_MAX_PAYLOAD
//  10  2  vendor id
//  12 32  16 device ids; a slot holding 0 matches no adapter
//  62     payload: one complete image chain
#define FIM_FLB_MAGIC "FLB!"
#define FIM_FLB_HEADER_LENGTH 62u
#define FIM_FLB_DEVICE_IDS 12u
#define FIM_FLB_DEVICE_ID_COUNT 16u
#define FIM_FLB_MAX_PAYLOAD 0x80000u

// ---- _FIM_FLB_PLUS_HEADER: the "FLB+" record ----
//   0  4  magic "FLB+"
//   4  1  header length (33 for one device id)
//   6  4  payload length
//  10  2  vendor id
//  12 14  name of the record's source (not read)
//  26  3  version major (low four bits), minor (low four bits), build
//  29  2  image type (FIM_IMAGE_TYPE)
//  31     (header length - 31) / 2 device ids
// Combo-head records (type 0x40) serve every adapter whatever their ids.
#define FIM_FLB_PLUS_MAGIC "FLB+"
#define FIM_FLB_PLUS_LENGTH 4u
#define FIM_FLB_PLUS_PAYLOAD_LENGTH 6u
#define FIM_FLB_PLUS_VENDOR 10u
#define FIM_FLB_PLUS_NAME 12u
#define FIM_FLB_PLUS_VERSION 26u
#define FIM_FLB_PLUS_TYPE 29u
#define FIM_FLB_PLUS_DEVICE_IDS 31u
#define FIM_FLB_PLUS_RULES_HEADER_LENGTH 33u

// One record as the readers see it. Header and Payload point into the
// caller's data and lie wholly inside it.
struct FIM_FLB_RECORD {
    BOOLEAN Flb;      // magic "FLB!"
    BOOLEAN FlbPlus;  // magic "FLB+"
    u32 HeaderLength;
    u32 PayloadLength;
    u16 VendorId;
    u16 Type;     // FLB+ layout only
    u16 Version;  // FLB+ layout: major << 12 | minor << 8 | build
    u32 DeviceIdCount;
    const u8* DeviceIds;
    const u8* Header;
    const u8* Payload;
    u32 Next;  // offset of the record after this one
};

// Reads the record at offset in the layout its magic names (data that is
// neither is read in the FLB+ layout). FALSE when the header or the payload
// would run past the end of the data, or an FLB+ header is too short to
// hold its own fields.
BOOLEAN _FimReadFlbRecord(const u8* data, u32 size, u32 offset, FIM_FLB_RECORD* record);
// TRUE when one of the record's device ids is the device id (never for 0).
BOOLEAN _FimRecordListsDevice(const FIM_FLB_RECORD* record, u16 deviceId);
// The first "FLB!" record of the data that lists the device: 0 and the
// record; "Invalid flash firmware image" for a malformed record before it;
// "Adapter not supported by flash firmware" when none lists it.
OXA_STATUS _FimFindFlbRecord(const u8* data, u32 dataSize, u16 deviceId, FIM_FLB_RECORD* found);
// TRUE when the data begins with the FLB+ magic.
BOOLEAN FimIsFlbPlus(const u8* data, u32 size);

// ---- _FIM_COMBO_RULE: 16-byte rows of a combo-rules record ----
//   0 vendor id (rows of another vendor never match; 0 ends the rows)
//   2 device id   4 subsystem vendor id   6 subsystem id (0xFFFF = any)
//   8 image types of the combo this adapter takes
//  10 flags: bit 0 = no flash operations on this adapter
#define FIM_COMBO_RULE_LENGTH 16u
#define FIM_COMBO_ANY 0xFFFFu
#define FIM_COMBO_NO_FLASH_OPERATIONS 0x0001u

// The four-part identity a rule row is matched against.
struct FIM_DEVICE_IDENTITY {
    u16 VendorId;
    u16 DeviceId;
    u16 SubsystemVendorId;
    u16 SubsystemId;
};

// The rules built into the program, a complete FLB+ file.
#define FIM_COMBO_RULES_LENGTH 161u
extern const u8 comborules[FIM_COMBO_RULES_LENGTH];

// The most image types listed for one adapter.
#define FIM_MAX_IMAGE_TYPES 10u

// What the built-in rules say of an adapter identity (read at scan time).
BOOLEAN FimRulesAcceptCombo(const FIM_DEVICE_IDENTITY* identity, u16 types);
BOOLEAN FimRulesAcceptDiscrete(const FIM_DEVICE_IDENTITY* identity);
BOOLEAN FimRulesAllowFlashOperations(const FIM_DEVICE_IDENTITY* identity);
// Combo or discrete: exactly PXE is discrete; otherwise combo when more than
// one of the bits 0x3B is set.
BOOLEAN FimIsImageTypeCombo(u16 types);

// ---- The adapter's identity from its EEPROM ----

OXA_STATUS _FimGet4PartDeviceId(OXA_ADAPTER_HANDLE adapter, u16* device, u16* vendor, u16* subsystemId,
                                u16* subsystemVendor);

// ---- FLB readers ----

// The payload of the first FLB! record that lists deviceId. *outputLength
// holds the output's capacity on entry (a payload that does not fit gives
// "Bad parameter") and the payload's length on success.
OXA_STATUS FimStripFlbHeader(const u8* data, u32 dataSize, u8* output, u32* outputLength, u16 deviceId);
// The image types an FLB+ file offers the adapter (at most
// FIM_MAX_IMAGE_TYPES).
OXA_STATUS FimGetFlashFirmwareImageTypes(OXA_ADAPTER_HANDLE adapter, const u8* data, u32 dataSize, u16 types[],
                                         u16* count);
// Appends the types of every rule row of the combo-rules record that
// matches the adapter; the types of the last matching row, 0 when none.
u16 _FimGetComboImageTypes(OXA_ADAPTER_HANDLE adapter, const u8* record, u32 recordSize, u16 types[], u16* count);
