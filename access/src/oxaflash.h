// Flash parts of the adapters: the table of known serial chips, the
// bit-banged SPI access through two controller registers, the
// identification of serial chips (JEDEC and the three older commands) and of
// parallel chips (the JEDEC software sequence), write protection, and the
// generic erase and programming routines that the adapter modules put into
// their operation tables.
//
// Everything works on the adapter's flash-information record: the module
// decides which kind of flash the adapter has, maps its window, fills the
// line description and the hooks that hand the lines to the host. Serial
// lines are reached through the adapter's MAC register access; parallel
// chips through the operation table's flash byte access and write enable,
// so the module decides whether bytes go through a memory or an I/O window.
// Flash offsets are byte offsets.
#pragma once

#include "oxaadapter.h"
#include "oxatypes.h"

// ---- The serial flash-chip table ----

struct _OXA_FLASH_CHIP_ENTRY {
    u32 ChipId;           // maker << 8 | device
    u32 Size;             // bytes; 0 = from the chip's JEDEC answer
    u32 SmallSectorSize;  // 0 = no small erase unit
    u32 LargeSectorSize;  // 0 = no large erase unit
    const char* Name;
    u32 WriteStyle;                      // OXA_FLASH_WRITE_PAGE or OXA_FLASH_WRITE_AUTO_INCREMENT
    u8 Opcodes[OXA_FLASH_OPCODE_COUNT];  // chip erase, small erase, large erase, read, program; 0 = none
    u8 Reserved;
    u16 PrefixOpcodes;  // low byte write enable, high byte write-status enable or 0
    u32 Protected;      // 1: clear block protection before writing
};
typedef _OXA_FLASH_CHIP_ENTRY OXA_FLASH_CHIP_ENTRY;

#define OXA_FLASH_CHIP_TABLE_ROWS 45
extern const OXA_FLASH_CHIP_ENTRY Global_FlashChipTable[OXA_FLASH_CHIP_TABLE_ROWS];

// The fixed opcodes of the bit-banged access.
#define OXA_SPI_WRITE_ENABLE 0x06
#define OXA_SPI_WRITE_DISABLE 0x04
#define OXA_SPI_READ_STATUS 0x05
#define OXA_SPI_WRITE_STATUS 0x01
#define OXA_SPI_ENABLE_WRITE_STATUS 0x50
#define OXA_SPI_READ 0x03
#define OXA_SPI_PAGE_PROGRAM 0x02
#define OXA_SPI_AUTO_INCREMENT_PROGRAM 0xAF
#define OXA_SPI_JEDEC_ID 0x9F
#define OXA_SPI_READ_ID_90 0x90
#define OXA_SPI_READ_ID_AB 0xAB
#define OXA_SPI_READ_ID_15 0x15
#define OXA_SPI_STATUS_BUSY 0x01         // write in progress
#define OXA_SPI_STATUS_UNPROTECTED 0x02  // the status byte that clears every block-protect bit

// Parallel command addresses (byte offsets in the flash window).
// A flash that also holds the NVM keeps it in two 4 KB banks at its start;
// the option-ROM image (and the flash part of a shared image) follows them.
#define OXA_FLASH_NVM_REGION_BYTES 0x2000u

#define OXA_FLASH_COMMAND_ADDRESS1 0x5555
#define OXA_FLASH_COMMAND_ADDRESS2 0x2AAA

// ---- Table lookups ----

// TRUE and a copy of the first row with the identifier (when out is given).
BOOLEAN _OxaGetFlashChipInformationById(u16 chipId, OXA_FLASH_CHIP_ENTRY* out);
// Bytes of a parallel chip, 0 for an identifier not known.
u32 _OxaGetFlashSizeById(u16 chipId);

// ---- Lines and bytes of the bit-banged access ----

void _OxaSerialFlashSetCS(OXA_ADAPTER_HANDLE adapter, u8 level);  // 1 deselects
void _OxaSerialFlashSetSI(OXA_ADAPTER_HANDLE adapter, u8 level);
u8 _OxaSerialFlashGetSO(OXA_ADAPTER_HANDLE adapter);
void _OxaSerialFlashRaiseClock(OXA_ADAPTER_HANDLE adapter);
void _OxaSerialFlashLowerClock(OXA_ADAPTER_HANDLE adapter);
void _OxaSerialFlashClockOutBit(OXA_ADAPTER_HANDLE adapter, u8 bit);
u8 _OxaSerialFlashClockInBit(OXA_ADAPTER_HANDLE adapter);
// One byte out, most significant bit first (chip select as it is).
void _OxaSerialFlashClockOutByte(OXA_ADAPTER_HANDLE adapter, u8 value);
void _OxaSerialFlashClockOutAddress(OXA_ADAPTER_HANDLE adapter, u32 address);
// One byte in; the first byte of a transfer is already on the line for
// its bit 7, later bytes take eight clocks.
u8 _OxaSerialFlashClockInByte(OXA_ADAPTER_HANDLE adapter, BOOLEAN first);
// A whole command of one opcode: chip select low, opcode, chip select high.
void _OxaSerialFlashClockOutCommand(OXA_ADAPTER_HANDLE adapter, u8 opcode);
void _OxaSerialFlashWriteEnable(OXA_ADAPTER_HANDLE adapter);
void _OxaSerialFlashWriteDisable(OXA_ADAPTER_HANDLE adapter);
u8 _OxaSerialFlashReadStatusRegister(OXA_ADAPTER_HANDLE adapter);
void _OxaSerialFlashWriteStatusRegister(OXA_ADAPTER_HANDLE adapter, u8 status);
// The two-byte answer of an older identification command (0x90 and 0xAB
// with a 24-bit address 0, 0x15 without), first byte high.
u16 _OxaSerialGetFlashIdGeneric(OXA_ADAPTER_HANDLE adapter, u8 opcode);

// ---- Identification ----

OXA_STATUS _OxaSerialPopulateFlashInformation(OXA_ADAPTER_HANDLE adapter, const OXA_FLASH_CHIP_ENTRY* row, u32 size);
void OxaUnprotectFlash(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaSerialGetFlashIdAndSizeJedec(OXA_ADAPTER_HANDLE adapter, u32* size, u16* chipId, OXA_FLASH_CHIP_ENTRY* row);
BOOLEAN _OxaSerialGetFlashIdAndSizeLegacy(OXA_ADAPTER_HANDLE adapter, u32* size, u16* chipId,
                                          OXA_FLASH_CHIP_ENTRY* row);
// JEDEC, then the older commands; fills the record from the row found.
OXA_STATUS _OxaSerialGetFlashInformation(OXA_ADAPTER_HANDLE adapter);
// The parallel chip's identifier and size by the JEDEC software sequence.
OXA_STATUS _OxaGetFlashIdAndSize(OXA_ADAPTER_HANDLE adapter, u32* size, u16* chipId);

// ---- Serial word access ----

OXA_STATUS OxaSerialReadFlash8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8* value);
OXA_STATUS OxaSerialReadFlash16(OXA_ADAPTER_HANDLE adapter, u32 offset, u16* value);
OXA_STATUS OxaSerialReadFlash32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value);
OXA_STATUS OxaSerialReadFlashImage(OXA_ADAPTER_HANDLE adapter, u32 bytes, u8* buffer);
// Page-program commands without a write enable of their own.
OXA_STATUS OxaSerialWriteFlash8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8 value);
OXA_STATUS OxaSerialWriteFlash16(OXA_ADAPTER_HANDLE adapter, u32 offset, u16 value);
OXA_STATUS OxaSerialWriteFlash32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value);

// ---- Erase ----

// Serial: the erase units covering offset to offset + bytes.
OXA_STATUS OxaEraseFlashSectorRange(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 bytes);
// The units covering an image of the given size from offset 0 (serial), or
// the table's chip erase (parallel).
OXA_STATUS OxaEraseSectorsForImage(OXA_ADAPTER_HANDLE adapter, u32 imageBytes);
// Slots 98 and 99 for serial flash.
OXA_STATUS _OxaSerialEraseFlashImage(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaSerialEraseFlashRegion(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 bytes);
// Slots 98 and 99 for parallel flash.
OXA_STATUS OxaGenericEraseFlashImage(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaGenericEraseFlashRegion(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 bytes);

// ---- Programming ----

// Slot 100: erases and writes an image from offset 0 by the chip's method.
OXA_STATUS OxaGenericWriteFlashImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes,
                                     OXA_FLASH_PROGRESS_CALLBACK progress);
// Slot 101 (serial flash): erases the units of a region and writes it.
OXA_STATUS OxaGenericWriteFlashRegion(OXA_ADAPTER_HANDLE adapter, u8* data, u32 bytes, u32 offset,
                                      OXA_FLASH_PROGRESS_CALLBACK progress);
// Slot 102: an image whose first 8 KB hold the NVM words (two 4 KB banks).
OXA_STATUS OxaGenericWriteSharedFlashImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes,
                                           OXA_FLASH_PROGRESS_CALLBACK progress);
// Serial programming from a flash offset: through the table's byte access
// while the range lies in the mapped window, else by the chip's write style.
OXA_STATUS _OxaWriteFlashVerifiedImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes, u32 offset,
                                       OXA_FLASH_PROGRESS_CALLBACK progress);
OXA_STATUS _OxaAtmelSerialFlashWriteImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes, u32 offset,
                                          OXA_FLASH_PROGRESS_CALLBACK progress);
OXA_STATUS _OxaSstSerialFlashWriteImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes, u32 offset,
                                        OXA_FLASH_PROGRESS_CALLBACK progress);
OXA_STATUS _OxaSerialFlashUsingBarsWriteImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes, u32 offset,
                                              OXA_FLASH_PROGRESS_CALLBACK progress);
// Parallel methods, from offset 0.
OXA_STATUS _OxaNonPollingFlashWriteImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes,
                                         OXA_FLASH_PROGRESS_CALLBACK progress);
OXA_STATUS _OxaPollingFlashWriteImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes,
                                      OXA_FLASH_PROGRESS_CALLBACK progress);
OXA_STATUS _OxaPageFlashWriteImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes,
                                   OXA_FLASH_PROGRESS_CALLBACK progress);
// 0 once bit 6 of two reads of byte 0 agrees (the chip is idle).
OXA_STATUS _OxaFlashWaitBit6Toggle(OXA_ADAPTER_HANDLE adapter);

// ---- A flash reached through a memory window (slots 89-91, 95-97) ----

OXA_STATUS OxaMemReadFlash8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8* value);
OXA_STATUS OxaMemReadFlash16(OXA_ADAPTER_HANDLE adapter, u32 offset, u16* value);
OXA_STATUS OxaMemReadFlash32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value);
OXA_STATUS OxaMemWriteFlash8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8 value);
OXA_STATUS OxaMemWriteFlash16(OXA_ADAPTER_HANDLE adapter, u32 offset, u16 value);
OXA_STATUS OxaMemWriteFlash32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value);
