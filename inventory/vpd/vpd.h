// The Vital Product Data library: the VPD region of an adapter's EEPROM in
// memory, dissected into fields, edited, and written back with its
// checksum; a fresh region made in unused words, and a region removed.
//
// The region's layout is PCI's: large resource tags 0x82 (identifier
// string), 0x90 (read-only area) and 0x91 (read/write area), each with a
// 16-bit little-endian length; keywords of two characters and a one-byte
// length inside the areas; the checksum keyword RV, whose first data byte
// makes every byte from the start through it add up to 0; the end tag 0x78.
// EEPROM word 0x2F names the word at which the region starts (0 and 0xFFFF:
// none); the library reads 128 words (256 bytes) from there. All EEPROM
// access goes through OxaReadEeprom16, OxaWriteEeprom16 and
// OxaUpdateEepromChecksum; debug lines go to qel's log through vpddbg.
#pragma once

#include "access/src/oxaadapter.h"
#include "access/src/oxatypes.h"

// The pointer word and the size of the region the library reads.
constexpr u16 VPD_POINTER_WORD = 0x2F;
constexpr u32 VPD_IMAGE_WORDS = 128;
constexpr u32 VPD_IMAGE_BYTES = 256;
constexpr u32 VPD_MAX_FIELDS = 128;
constexpr u32 VPD_MAX_FIELD_DATA = 255;

// Result codes; GetVPDErrorString gives their texts.
enum : u16 {
    VPD_SUCCESS = 0,
    VPD_ERROR_EEPROM_READ = 1,
    VPD_ERROR_EEPROM_WRITE = 2,
    VPD_ERROR_NOT_FOUND = 3,
    VPD_ERROR_INTERNAL = 4,
    VPD_ERROR_OUT_OF_MEMORY = 5,
    VPD_ERROR_DECODING = 6,
    VPD_END = 7,   // no error: no further field
    VPD_DATA = 8,  // no error: a row that is not an exchanged field
    VPD_ERROR_NO_SPACE = 9,
    VPD_ERROR_POINTER_EXISTS = 10,
    VPD_ERROR_REGION_NOT_EMPTY = 11,
    VPD_ERROR_FIELD_EXISTS = 12,
    VPD_ERROR_BLANK = 13,
};

typedef u32 VPD_FIELD_TYPE;
enum : VPD_FIELD_TYPE {
    VPD_FIELD_STRING = 1,           // identifier string, tag 0x82
    VPD_FIELD_READ_ONLY_AREA = 2,   // tag 0x90
    VPD_FIELD_READ_WRITE_AREA = 3,  // tag 0x91
    VPD_FIELD_READ_ONLY_KEY = 4,
    VPD_FIELD_READ_WRITE_KEY = 5,
    VPD_FIELD_CHECKSUM = 6,  // RV
    VPD_FIELD_END = 7,       // tag 0x78
};

// A field as callers exchange it: the keyword is not used for an
// identifier string; data holds up to 255 bytes and a terminating zero.
struct VPD_FIELD {
    VPD_FIELD_TYPE type;
    char keyword[2];
    u16 length;
    u8 data[VPD_MAX_FIELD_DATA + 1];
};

// One row of the field table of a dissected image.
struct VPD_FIELD_ROW {
    VPD_FIELD_TYPE type;
    char keyword[2];
    u16 length;
    u16 offset;   // byte offset of the field's data in the region
    u8 checksum;  // RV only
};

struct VPD_IMAGE {
    u8 modified;     // differs from what was loaded or last saved
    u8 fromSample;   // a built-in sample: never written to an EEPROM
    u8 byteSwapped;  // the region's bytes lie the other way round in each word
    u16 pointerWord;
    u16 startWord;
    OXA_ADAPTER_HANDLE adapter;
    u16 raw[VPD_IMAGE_WORDS];
    VPD_FIELD_ROW fields[VPD_MAX_FIELDS];
    u16 fieldCount;
    u16 usedLength;  // bytes up to and including the end tag
    u16 capacity;    // bytes available
    u16 enumCursor;
    u8 checksum;  // the RV checksum byte last read or written
};

u16 LoadVPD(OXA_ADAPTER_HANDLE adapter, VPD_IMAGE* image);
u16 LoadVPDPtrOverride(OXA_ADAPTER_HANDLE adapter, u16 pointerWord, VPD_IMAGE* image);
// A built-in sample instead of the EEPROM: the second when which is not 0.
u16 LoadVPDFromDBG(u16 which, VPD_IMAGE* image);

u16 FindVPDField(VPD_IMAGE* image, VPD_FIELD_TYPE type, const char keyword[2], VPD_FIELD* field);
u16 EnumFirstVPDField(VPD_IMAGE* image, VPD_FIELD* field);
u16 EnumNextVPDField(VPD_IMAGE* image, VPD_FIELD* field);

// Edits of the image in memory; a failed edit leaves it unchanged.
u16 ModifyVPDField(VPD_IMAGE* image, const VPD_FIELD* field);
u16 CreateVPDField(VPD_IMAGE* image, const VPD_FIELD* field);
u16 DeleteVPDField(VPD_IMAGE* image, const VPD_FIELD* field);

u16 SaveVPD(VPD_IMAGE* image);
u16 CreateVPD(OXA_ADAPTER_HANDLE adapter, u16 pointerWord, u16 startWord, u16 size, VPD_IMAGE* image);
u16 SetupVPD(OXA_ADAPTER_HANDLE adapter, u16 pointerWord, u16 startWord, u16 size, VPD_IMAGE* image);
u16 DeleteVPD(VPD_IMAGE* image);

bool IsVPDModified(const VPD_IMAGE* image);
u8 GetVPDChecksum(const VPD_IMAGE* image);
bool IsVPDByteReversed(const VPD_IMAGE* image);
const char* GetVPDErrorString(u16 code);

// ---- inside the library (and its tests) ----

void ClearVPD(VPD_IMAGE* image);
u16 DissectVPD(VPD_IMAGE* image);
// Byte i of the region in the image's byte order; 0 outside the image.
u8 GetVPDByte(const VPD_IMAGE* image, u32 index);
// Byte i in the normal order (low byte of word i / 2 for even i).
void PutVPDByte(VPD_IMAGE* image, u32 index, u8 value);
u16 RetrieveField(const VPD_IMAGE* image, u32 row, VPD_FIELD* field);
bool field_names_match(const VPD_FIELD_ROW& row, VPD_FIELD_TYPE type, const char keyword[2]);
u16 SerializeField(const VPD_FIELD* field, VPD_IMAGE* target, u32* cursor);
void HexDump(const VPD_IMAGE* image);
