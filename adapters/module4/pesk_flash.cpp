// Module 4's flash controller: the 1 MB serial flash behind the command
// register (0x28: opcode << 24 | address; bit 0 busy, bits 2-1 the FIFO
// state) and the data register (0x2C), the fixed identification, the
// single reads, erase, and image read and write in 100 steps.
#include "adapters/module4/pesk_i.h"

#include "access/src/device_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"

#include <cstring>

// Each wait of the controller may last 10,000,000 us: polls 1 us apart
// for the first millisecond (a command takes a few microseconds), then
// 1 ms apart, so that a controller that never comes back costs the bound
// in time but not ten million register reads.
#define OXA_PESK_FLASH_WAIT_US 10000000u
#define OXA_PESK_FLASH_FAST_US 1000u
#define OXA_PESK_FLASH_SLOW_US 1000u
#define OXA_PESK_SPI_WRITE_STATUS 0x01u
#define OXA_PESK_SPI_PROGRAM 0x02u
#define OXA_PESK_SPI_READ_STATUS 0x05u
#define OXA_PESK_SPI_WRITE_ENABLE 0x06u
#define OXA_PESK_SPI_FAST_READ 0x0Bu
#define OXA_PESK_SPI_CHIP_ERASE 0xC7u
#define OXA_PESK_SPI_SECTOR_ERASE 0xD8u
#define OXA_PESK_FIFO_MASK 0x6u
#define OXA_PESK_FIFO_READY 0x2u
#define OXA_PESK_STEPS 100u

static const char Global_PeskFlashName[] = "Numonyx M25P080";

void _OxaPeskMapAndIdFlash(OXA_ADAPTER_HANDLE adapter) {
    if (adapter->MacType != OXA_PESK_MAC_TYPE) {
        return;
    }
    OXA_FLASH_INFO& f = adapter->FlashInfo;
    f.ChipId = OXA_PESK_FLASH_CHIP_ID;
    f.ChipIdCopy = OXA_PESK_FLASH_CHIP_ID;
    f.Size = OXA_PESK_FLASH_BYTES;
    f.PhysicalSize = OXA_PESK_FLASH_BYTES;
    f.SizeCopy = OXA_PESK_FLASH_BYTES;
    f.SmallSectorSize = 0;
    f.LargeSectorSize = OXA_PESK_FLASH_SECTOR;
    f.ChipName = Global_PeskFlashName;
    f.WriteStyle = 0;
    f.Opcodes[OXA_FLASH_OPCODE_CHIP_ERASE] = OXA_PESK_SPI_CHIP_ERASE;
    f.Opcodes[OXA_FLASH_OPCODE_SMALL_ERASE] = 0;
    f.Opcodes[OXA_FLASH_OPCODE_LARGE_ERASE] = OXA_PESK_SPI_SECTOR_ERASE;
    f.Opcodes[OXA_FLASH_OPCODE_READ] = OXA_PESK_SPI_FAST_READ;
    f.Opcodes[OXA_FLASH_OPCODE_PROGRAM] = OXA_PESK_SPI_PROGRAM;
    f.PrefixOpcodes = OXA_PESK_SPI_WRITE_ENABLE;
    f.Protected = 0;
    f.Serial = 1;
}

// ---- The controller's waits and its command ----

// The pause after a poll, given the time already waited; 0 once the bound
// is spent.
static u32 _OxaPeskFlashPause(u32 waited) {
    if (waited >= OXA_PESK_FLASH_WAIT_US) {
        return 0;
    }
    return waited < OXA_PESK_FLASH_FAST_US ? 1u : OXA_PESK_FLASH_SLOW_US;
}

OXA_STATUS _OxaPeskPollFlashCmdNotBusy(OXA_ADAPTER_HANDLE adapter) {
    for (u32 waited = 0, pause = 1; pause != 0; waited += pause) {
        if ((_OxaPeskRead(adapter, OXA_PESK_FLASH_COMMAND) & 1u) == 0) {
            return OXA_SUCCESS;
        }
        pause = _OxaPeskFlashPause(waited);
        if (pause != 0) {
            OxaDelayMicroseconds(pause);
        }
    }
    OxaMaskedDebugPrint(OXA_DEBUG_FLASH, "Flash command register busy timeout. Fatal flash controller error\n");
    return OXA_STATUS_TIMEOUT();
}

static BOOLEAN _OxaPeskIsAcceptedOpcode(u8 opcode) {
    switch (opcode) {
    case OXA_PESK_SPI_WRITE_STATUS:
    case OXA_PESK_SPI_PROGRAM:
    case OXA_PESK_SPI_READ_STATUS:
    case OXA_PESK_SPI_WRITE_ENABLE:
    case OXA_PESK_SPI_FAST_READ:
    case OXA_PESK_SPI_CHIP_ERASE:
    case OXA_PESK_SPI_SECTOR_ERASE:
        return TRUE;
    default:
        return FALSE;
    }
}

OXA_STATUS _OxaPeskWriteFlashCommand(OXA_ADAPTER_HANDLE adapter, u8 opcode, u32 address) {
    const OXA_STATUS status = _OxaPeskPollFlashCmdNotBusy(adapter);
    if (status != OXA_SUCCESS) {
        return status;
    }
    if (!_OxaPeskIsAcceptedOpcode(opcode)) {
        return static_cast<OXA_STATUS>(OXA_PESK_FLASH_OPCODE_REFUSED);
    }
    _OxaPeskWrite(adapter, OXA_PESK_FLASH_COMMAND, static_cast<u32>(opcode) << 24 | (address & 0xFFFFFFu));
    return _OxaPeskPollFlashCmdNotBusy(adapter);
}

// One bound for the whole wait: a status command that does not complete
// ends it at once, as the controller will not answer the next one either.
OXA_STATUS _OxaPeskPollFlashCmdWorkDone(OXA_ADAPTER_HANDLE adapter) {
    for (u32 waited = 0, pause = 1; pause != 0; waited += pause) {
        const OXA_STATUS status = _OxaPeskWriteFlashCommand(adapter, OXA_PESK_SPI_READ_STATUS, 0);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_FLASH, "Flash command is in progress. Fatal flash controller error\n");
            return status;
        }
        if ((_OxaPeskRead(adapter, OXA_PESK_FLASH_DATA) & 1u) == 0) {
            return OXA_SUCCESS;
        }
        pause = _OxaPeskFlashPause(waited);
        if (pause != 0) {
            OxaDelayMicroseconds(pause);
        }
    }
    OxaMaskedDebugPrint(OXA_DEBUG_FLASH, "Flash command is in progress. Fatal flash controller error\n");
    return OXA_STATUS_TIMEOUT();
}

static BOOLEAN _OxaPeskWaitFifoReady(OXA_ADAPTER_HANDLE adapter) {
    for (u32 waited = 0, pause = 1; pause != 0; waited += pause) {
        if ((_OxaPeskRead(adapter, OXA_PESK_FLASH_COMMAND) & OXA_PESK_FIFO_MASK) == OXA_PESK_FIFO_READY) {
            return TRUE;
        }
        pause = _OxaPeskFlashPause(waited);
        if (pause != 0) {
            OxaDelayMicroseconds(pause);
        }
    }
    return FALSE;
}

static OXA_STATUS _OxaPeskWriteEnable(OXA_ADAPTER_HANDLE adapter) {
    const OXA_STATUS status = _OxaPeskWriteFlashCommand(adapter, OXA_PESK_SPI_WRITE_ENABLE, 0);
    if (status != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_FLASH, "Failed to enable flash for write\n");
    }
    return status;
}

// A FIFO that does not come ready is taken for a protected part: its
// status register (and with it the block protection) is cleared.
OXA_STATUS _OxaPeskPollFlashFifoStatus(OXA_ADAPTER_HANDLE adapter) {
    if (_OxaPeskWaitFifoReady(adapter)) {
        return OXA_SUCCESS;
    }
    OXA_STATUS status = _OxaPeskWriteEnable(adapter);
    if (status != OXA_SUCCESS) {
        return status;
    }
    status = _OxaPeskWriteFlashCommand(adapter, OXA_PESK_SPI_WRITE_STATUS, 0);
    if (status != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_FLASH, "Failed to write flash status register\n");
        return status;
    }
    (void)_OxaPeskWaitFifoReady(adapter);
    // The work-done wait reads the status into the data register, so the 0
    // to be written goes there after it, just before the status write; the
    // part is then waited for, so that the next write enable is not lost
    // while it still writes its status.
    (void)_OxaPeskPollFlashCmdWorkDone(adapter);
    status = _OxaPeskWriteEnable(adapter);
    if (status != OXA_SUCCESS) {
        return status;
    }
    _OxaPeskWrite(adapter, OXA_PESK_FLASH_DATA, 0);
    status = _OxaPeskWriteFlashCommand(adapter, OXA_PESK_SPI_WRITE_STATUS, 0);
    if (status != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_FLASH, "Failed to write flash status register\n");
        return status;
    }
    return _OxaPeskPollFlashCmdWorkDone(adapter);
}

// ---- Dwords ----

OXA_STATUS _OxaPeskWriteFlashData(OXA_ADAPTER_HANDLE adapter, const u32* dwords, u32 address, u32 count) {
    OXA_STATUS status = _OxaPeskPollFlashFifoStatus(adapter);
    if (status != OXA_SUCCESS || count == 0) {
        return status;
    }
    address &= ~3u;
    for (u32 i = 0; i < count; i++) {
        _OxaPeskWrite(adapter, OXA_PESK_FLASH_DATA, dwords[i]);
        status = _OxaPeskWriteEnable(adapter);
        if (status != OXA_SUCCESS) {
            return status;
        }
        (void)_OxaPeskWriteFlashCommand(adapter, adapter->FlashInfo.Opcodes[OXA_FLASH_OPCODE_PROGRAM], address);
        status = _OxaPeskPollFlashCmdWorkDone(adapter);
        if (status != OXA_SUCCESS) {
            return status;
        }
        address += 4;
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskReadFlash32(OXA_ADAPTER_HANDLE adapter, u32 address, u32* value) {
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_STATUS status = _OxaPeskWriteFlashCommand(adapter, OXA_PESK_SPI_FAST_READ, address);
    if (status != OXA_SUCCESS) {
        return status;
    }
    *value = _OxaPeskRead(adapter, OXA_PESK_FLASH_DATA);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskReadFlashData(OXA_ADAPTER_HANDLE adapter, u32 address, u32 count, u32* dwords) {
    address &= ~3u;
    for (u32 i = 0; i < count; i++) {
        const OXA_STATUS status = _OxaPeskReadFlash32(adapter, address, &dwords[i]);
        if (status != OXA_SUCCESS) {
            return status;
        }
        address += 4;
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskReadFlash16(OXA_ADAPTER_HANDLE adapter, u32 address, u16* value) {
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u32 dword = 0;
    const OXA_STATUS status = _OxaPeskReadFlash32(adapter, address, &dword);
    *value = static_cast<u16>((address & 2u) ? dword >> 16 : dword);
    return status;
}

OXA_STATUS _OxaPeskReadFlash8(OXA_ADAPTER_HANDLE adapter, u32 address, u8* value) {
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u16 half = 0;
    const OXA_STATUS status = _OxaPeskReadFlash16(adapter, address, &half);
    *value = static_cast<u8>((address & 1u) ? half >> 8 : half);
    return status;
}

// ---- Erase ----

OXA_STATUS _OxaPeskEraseFlashSectors(OXA_ADAPTER_HANDLE adapter, u32 length, u8 opcode, u32 sectorSize) {
    OxaMaskedDebugPrint(OXA_DEBUG_FLASH, "Entering _OxaPeskEraseFlashSectors...\n");
    if (sectorSize == 0) {
        return OXA_STATUS_TIMEOUT();
    }
    const u32 sectors = length / sectorSize + (length % sectorSize != 0 ? 1 : 0);
    if (sectors == 0) {
        return OXA_STATUS_TIMEOUT();
    }
    for (u32 i = 0; i < sectors; i++) {
        OxaMaskedDebugPrint(OXA_DEBUG_FLASH, "Erasing Sector cmd(%x) range %d-%d\n", opcode, i * sectorSize,
                            (i + 1) * sectorSize);
        OXA_STATUS status = _OxaPeskWriteEnable(adapter);
        if (status != OXA_SUCCESS) {
            return status;
        }
        status = _OxaPeskWriteFlashCommand(adapter, opcode, i * sectorSize);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_FLASH, "Failed to erase Sector range %d-%d\n", i * sectorSize,
                                (i + 1) * sectorSize);
            return status;
        }
        status = _OxaPeskPollFlashCmdWorkDone(adapter);
        if (status != OXA_SUCCESS) {
            return status;
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskEraseEntireFlashImage(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_FLASH, "Entering _OxaPeskEraseEntireFlashImage ...\n");
    OXA_STATUS status = _OxaPeskWriteEnable(adapter);
    if (status != OXA_SUCCESS) {
        return status;
    }
    status = _OxaPeskWriteFlashCommand(adapter, adapter->FlashInfo.Opcodes[OXA_FLASH_OPCODE_CHIP_ERASE], 0);
    if (status != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_FLASH, "Failed to erase entire flash\n");
        return status;
    }
    return _OxaPeskPollFlashCmdWorkDone(adapter);
}

// ---- Images ----

// The steps of an image of length bytes: count steps of per dwords, the
// last one taking every whole dword left.
struct _OXA_PESK_STEPS {
    u32 Count;
    u32 Per;
};

static _OXA_PESK_STEPS _OxaPeskStepsFor(u32 length) {
    const u32 per = length / (4 * OXA_PESK_STEPS);
    if (per == 0) {
        return {length / 4, 1};
    }
    return {OXA_PESK_STEPS, per};
}

OXA_STATUS _OxaPeskWriteFlashImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 length,
                                   OXA_FLASH_PROGRESS_CALLBACK progress) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_FLASH, "Entering _OxaPeskWriteFlashImage...\n");
    u32 size = 0;
    OxaGetFlashSize(adapter, &size);
    if (image == NULL || length > size) {
        return OXA_STATUS_FLASH_IMAGE_BAD();
    }
    const OXA_FLASH_INFO& f = adapter->FlashInfo;
    if (f.Serial != 1 && (f.Opcodes[OXA_FLASH_OPCODE_LARGE_ERASE] == 0 || length <= f.SmallSectorSize)) {
        return OXA_STATUS_FLASH_ID_UNKNOWN();
    }
    OXA_STATUS status =
        _OxaPeskEraseFlashSectors(adapter, length, f.Opcodes[OXA_FLASH_OPCODE_LARGE_ERASE], f.LargeSectorSize);
    if (status != OXA_SUCCESS) {
        return status;
    }
    const u32 whole = length / 4;
    const _OXA_PESK_STEPS steps = _OxaPeskStepsFor(length);
    // The image's bytes as the bus's little-endian dwords, from a buffer of
    // any alignment: one step's worth at a time (the last step is the
    // largest).
    const u32 largest = steps.Count == 0 ? 1 : whole - (steps.Count - 1) * steps.Per;
    u32* work = static_cast<u32*>(_OxaAllocateMemory(largest * sizeof(u32), __FILE__, __LINE__));
    if (work == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    u32 offset = 0;
    for (u32 step = 0; step < steps.Count; step++) {
        const u32 dwords = step + 1 == steps.Count ? whole - step * steps.Per : steps.Per;
        memcpy(work, image + offset, 4 * dwords);
        status = _OxaPeskWriteFlashData(adapter, work, offset, dwords);
        if (status != OXA_SUCCESS) {
            _OxaFreeMemory(work, __FILE__, __LINE__);
            return status;
        }
        if (progress != NULL) {
            progress(OXA_PESK_STEPS - (steps.Count - step));
        }
        offset += 4 * dwords;
    }
    _OxaFreeMemory(work, __FILE__, __LINE__);
    // The last one to three bytes go in a dword of their own, padded with
    // erased bytes, so that no byte of the image is left out.
    const u32 tail = length % 4;
    if (tail != 0) {
        u32 dword = 0xFFFFFFFFu;
        memcpy(&dword, image + 4 * whole, tail);
        status = _OxaPeskWriteFlashData(adapter, &dword, 4 * whole, 1);
    }
    return status;
}

OXA_STATUS _OxaPeskReadFlashImage(OXA_ADAPTER_HANDLE adapter, u8* buffer, u32* size,
                                  OXA_FLASH_PROGRESS_CALLBACK progress) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_FLASH, "Entering _OxaPeskReadFlashImage ...\n");
    if (size == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u32 flashSize = 0;
    OxaGetFlashSize(adapter, &flashSize);
    if (buffer == NULL || *size < flashSize) {
        *size = flashSize;
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    const u32 length = *size;
    const u32 whole = length / 4;
    const _OXA_PESK_STEPS steps = _OxaPeskStepsFor(length);
    u32 offset = 0;
    for (u32 step = 0; step < steps.Count; step++) {
        const u32 dwords = step + 1 == steps.Count ? whole - step * steps.Per : steps.Per;
        for (u32 i = 0; i < dwords; i++) {
            u32 dword = 0;
            const OXA_STATUS status = _OxaPeskReadFlash32(adapter, offset + 4 * i, &dword);
            if (status != OXA_SUCCESS) {
                return status;
            }
            memcpy(buffer + offset + 4 * i, &dword, sizeof(dword));
        }
        if (progress != NULL) {
            progress(OXA_PESK_STEPS - (steps.Count - step));
        }
        offset += 4 * dwords;
    }
    return OXA_SUCCESS;
}

// ---- Identity ----

OXA_STATUS _OxaPeskGetFlashSize(OXA_ADAPTER_HANDLE adapter, u32* size) {
    if (size == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *size = adapter->FlashInfo.Size;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskGetFlashChipId(OXA_ADAPTER_HANDLE adapter, u16* id) {
    if (id == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *id = adapter->FlashInfo.ChipId;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskGetFlashChipIdString(OXA_ADAPTER_HANDLE adapter, char* buffer, u32* size) {
    if (size == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const char* name = adapter->FlashInfo.ChipName != NULL ? adapter->FlashInfo.ChipName : "";
    const u32 needed = static_cast<u32>(strlen(name)) + 1;
    if (buffer == NULL || needed > *size) {
        *size = needed;
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    memcpy(buffer, name, needed);
    return OXA_SUCCESS;
}
