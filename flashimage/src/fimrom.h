// Option-ROM images: the offsets of their headers, their checksums, and
// the builders that make the image for one adapter from an FLB file
// (fimflb.h) or from a saved image chain.
#pragma once

#include "access/src/oxaadapter.h"
#include "fimsupport.h"

// ---- Offsets in an expansion-ROM image ----

#define FIM_ROM_SIGNATURE 0xAA55u
#define FIM_ROM_INIT_SIZE 0x02u      // initialization size, 512-byte units
#define FIM_ROM_EFI_SIGNATURE 0x04u  // EFI images: 0x0EF1
#define FIM_ROM_CHECKSUM 0x07u
#define FIM_ROM_KIND 0x08u  // "$CLP", "$iSCSI", "$iFCoE", NUL-terminated
#define FIM_ROM_EFI_MACHINE 0x0Au
#define FIM_ROM_CLP_FLAG 0x0Cu
#define FIM_ROM_CLP_PXE 0x0Eu  // combo head: u32 offset and size byte of each part
#define FIM_ROM_CLP_PXE_SIZE 0x12u
#define FIM_ROM_CLP_ISCSI 0x13u
#define FIM_ROM_CLP_ISCSI_SIZE 0x17u
#define FIM_ROM_UNDI 0x16u  // PXE images: offset of "UNDI"
#define FIM_ROM_PCI_DATA 0x18u
#define FIM_ROM_PNP 0x1Au
#define FIM_ROM_PXE_VERSION 0x1Eu  // PXE images: offset of major, minor, build
#define FIM_ROM_CLP_FCOE 0x24u
#define FIM_ROM_CLP_FCOE_SIZE 0x28u
#define FIM_ROM_CLP_HEADER_END 0x29u  // a combo head is at least this long
#define FIM_EFI_SIGNATURE 0x0EF1u
#define FIM_EFI_MACHINE_X64 0x8664u
#define FIM_EFI_MACHINE_64 0x0200u
// The PCI data structure ("PCIR"):
#define FIM_PCIR_VENDOR 0x04u
#define FIM_PCIR_DEVICE 0x06u
#define FIM_PCIR_DEVICE_LIST 0x08u
#define FIM_PCIR_IMAGE_LENGTH 0x10u  // 512-byte units
#define FIM_PCIR_REVISION 0x12u
#define FIM_PCIR_INDICATOR 0x15u  // bit 7: last image
#define FIM_PCIR_RUNTIME_LENGTH 0x16u
#define FIM_PCIR_LENGTH 0x18u  // the bytes of it this program reads
// The PnP expansion header: length in 16-byte units at 5, checksum at 9.
#define FIM_PNP_LENGTH 0x05u
#define FIM_PNP_CHECKSUM 0x09u

// The largest image this program writes.
#define FIM_IMAGE_BUFFER_SIZE 0x80000u

// Makes bytes 0 to length-1 add up to 0 modulo 256 with the byte at
// checksumOffset (nothing when it lies outside).
void FimUpdateFlashFwChecksumRom(u8* buffer, u32 length, u32 checksumOffset);
// Renews the checksum of the image's PnP header when it has one that lies
// inside the image's imageLength bytes.
void FimUpdateFlashFwChecksumPnP(u8* image, u32 imageLength);
// The patch step of every builder: the adapter's device id and the maker's
// vendor id into the first image's PCI data structure, then, unless the
// types are exactly one EFI kind, new PnP and ROM checksums. "Invalid flash
// firmware image" when the image has no ROM signature or PCI data structure.
OXA_STATUS _FimPatchImage(u8* image, u32 length, u16 deviceId, u16 types);

// Checks an image chain before it goes into a flash, as a flash must hold
// it for the system to boot from it: each image up to the one marked last
// has the ROM signature, a PCI data structure ("PCIR") inside it, a length
// that is not 0 and ends within the chain, an initialization size within
// that length and (all but EFI images) bytes that add up to 0 over it; the
// parts a combo head names pass the same checks inside the head. "Invalid
// flash firmware image" otherwise, also when no image is marked last.
OXA_STATUS FimCheckImageChain(const u8* chain, u32 size);

// The adapter's image from an FLB! file, and its types. *length: capacity
// in, image length out.
OXA_STATUS FimCreateFlashImageEx(OXA_ADAPTER_HANDLE adapter, const u8* data, u32 dataSize, u8* output, u32* length,
                                 u16* types);
// The image of the requested types for the adapter from an FLB+ file (or
// from an FLB! file).
OXA_STATUS FimStripFlbHeaderEx(OXA_ADAPTER_HANDLE adapter, const u8* data, u32 dataSize, u8* output, u32* length,
                               u16 types);
OXA_STATUS _FimScanComboRules(OXA_ADAPTER_HANDLE adapter, const u8* data, u32 dataSize, u8* output, u32* length,
                              u16 types);
// Assembles a combo image of the requested parts from an FLB+ file.
OXA_STATUS _FimBuildComboImage(u16 deviceId, const u8* data, u32 dataSize, u8* output, u32* length, u16 types);
// The single record payload of exactly this type for the device (a later
// record replacing an earlier one). "Invalid flash firmware image" when
// there is none, it does not fit the capacity or the data is malformed.
OXA_STATUS _FimTakeDiscreteImage(u16 deviceId, const u8* data, u32 dataSize, u8* output, u32* length, u16 type);

// A filtered copy of an image chain (such as a saved flash image) holding
// the requested types for the adapter. *length: capacity in, copy length
// out; *types: the requested types in (bit 15 asks to shrink a combo head
// to what it keeps), the types copied out.
#define FIM_SHRINK_COMBO 0x8000u
OXA_STATUS FimCreateFlashImageToBuffer(const u8* source, u32 sourceSize, u8* output, u32* length, u32 flashSize,
                                       u16* types, const OXA_ADAPTER_VENDOR_INFO* vendorInfo);
