// What an open adapter knows of its non-volatile memory: the flash part
// that holds the boot firmware and the EEPROM (or the NVM words kept in
// flash) that holds the settings. Both records live inside the adapter
// structure, are zeroed when the adapter opens and are filled by the adapter
// module; the flash and EEPROM routines of the core work on them.
#pragma once

#include "oxatypes.h"

typedef struct _OXA_ADAPTER_STRUCTURE* OXA_ADAPTER_HANDLE;

// A module operation that hands the flash lines to the host (before an
// access) or gives them back to the controller (after it).
typedef void (*OXA_FLASH_ACCESS_HOOK)(OXA_ADAPTER_HANDLE adapter);

// Opcodes of a serial flash chip, in this order; 0 marks one the chip lacks.
#define OXA_FLASH_OPCODE_CHIP_ERASE 0
#define OXA_FLASH_OPCODE_SMALL_ERASE 1
#define OXA_FLASH_OPCODE_LARGE_ERASE 2
#define OXA_FLASH_OPCODE_READ 3
#define OXA_FLASH_OPCODE_PROGRAM 4
#define OXA_FLASH_OPCODE_COUNT 5

// Write styles of serial chips.
#define OXA_FLASH_WRITE_PAGE 0u            // page program
#define OXA_FLASH_WRITE_AUTO_INCREMENT 1u  // one byte a command, after a write-status-enable prefix

struct _OXA_FLASH_INFO {
    u16 ChipId;              // JEDEC maker << 8 | device, or a pseudo-identifier
    u32 Size;                // bytes the programming routines may use
    u32 PhysicalSize;        // bytes of the chip
    u64 PhysicalAddress;     // bus address of the flash window
    OXA_UPTR MappedAddress;  // the window mapped into the process, 0 when unmapped
    // The bit-banged serial lines: the register holding clock and chip
    // select, and the register holding the data lines.
    u32 ControlRegister;
    u32 ClockMask;
    u32 ChipSelectMask;  // set = chip deselected
    u32 DataRegister;
    u32 DataOutMask;  // drives the chip's serial input
    u32 DataInMask;   // reads the chip's serial output
    u32 DataInShift;  // brings the data-in bit to bit 0
    OXA_FLASH_ACCESS_HOOK BeforeAccess;
    OXA_FLASH_ACCESS_HOOK AfterAccess;
    // Copied from the row of the flash-chip table that matched.
    u16 ChipIdCopy;
    u32 SizeCopy;
    u32 SmallSectorSize;  // 0: the chip has no small erase unit
    u32 LargeSectorSize;  // 0: no large erase unit
    const char* ChipName;
    u32 WriteStyle;
    u8 Opcodes[OXA_FLASH_OPCODE_COUNT];
    u16 PrefixOpcodes;  // low byte write enable, high byte write-status enable or 0
    u32 Protected;      // 1: block protection must be cleared before writing
    u8 Serial;          // 1 once filled from the serial chip table
    // Two words a module may keep here (module 1: that it enabled the PCI
    // expansion-ROM register, and the register value it saved).
    u32 ModuleWord[2];
};
typedef _OXA_FLASH_INFO OXA_FLASH_INFO;

// Kinds of NVM.
typedef u32 OXA_EEPROM_TYPE;
#define OXA_EEPROM_MICROWIRE 0u
#define OXA_EEPROM_SPI 1u
#define OXA_EEPROM_FLASH 2u  // the NVM words live in flash
#define OXA_EEPROM_NONE 3u

struct _OXA_EEPROM_INFO {
    u32 Size;  // 16-bit words; 0 when there is none
    OXA_EEPROM_TYPE Type;
    u16 AddressBits;
    u8 Present;    // the module found an NVM
    u8 Detected;   // detection has run; modules detect lazily while 0
    u16 PageSize;  // write page size in bytes, where the module records it
    u8 FoundByTrial;
};
typedef _OXA_EEPROM_INFO OXA_EEPROM_INFO;
