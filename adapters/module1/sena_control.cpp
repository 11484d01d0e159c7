// Module 1's command unit: SCB commands, command blocks on the ring, the
// configure map, start, stop and reset, the IPsec engine and the pause time.
#include "adapters/module1/sena_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxadevice.h"
#include "access/src/oxaflash.h"
#include "access/src/oxaos.h"

#include <cstdio>
#include <cstring>

// ---- SCB commands ----

OXA_STATUS _OxaSenaCsrIssueCommand(OXA_ADAPTER_HANDLE adapter, u8 command, u32 argument) {
    // The controller takes a command by clearing the byte: a new one may
    // only be written once the last one was taken.
    u32 polls = 0;
    while (_OxaSenaRead8(adapter, OXA_SENA_SCB_COMMAND) != 0) {
        OxaDelayMicroseconds(5);
        if (++polls >= 100) {
            OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Command failed and timed out (this should not happen)\n");
            return OXA_STATUS_TIMEOUT();
        }
    }
    if (argument != 0) {
        _OxaSenaWrite32(adapter, OXA_SENA_SCB_POINTER, argument);
    }
    _OxaSenaWrite8(adapter, OXA_SENA_SCB_COMMAND, command);
    return OXA_SUCCESS;
}

u8 _OxaSenaGetCommandUnitStatus(OXA_ADAPTER_HANDLE adapter) {
    return static_cast<u8>((_OxaSenaRead8(adapter, OXA_SENA_SCB_STATUS) >> 6) & 3u);
}

// ---- Command blocks on the ring ----

OXA_STATUS _OxaSenaExecuteCb(OXA_ADAPTER_HANDLE adapter, const void* data, u32 length, OXA_SENA_FILL_FUNCTION fill) {
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    if (!sena->CommandUnitRunning) {
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "_OxaSenaExecuteCb: Command issued when cmd unit not running\n");
        return OXA_STATUS_START_REQUIRED();
    }
    // A transmit needs a block more than the others: the newest completed
    // block stays on the ring, the command unit being suspended on it.
    const u32 free = _OxaSenaCountFreeBlocks(adapter);
    const BOOLEAN transmit = fill == _OxaSenaTransmitFrame;
    if (free < (transmit ? 3u : 2u)) {
        if (!transmit) {
            OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "_OxaSenaExecuteCb: No resources - ResourceCount = %d\n", free);
        }
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    u8* block = static_cast<u8*>(_OxaAllocateMemory(OXA_SENA_CB_BYTES, __FILE__, __LINE__));
    u8* previous = static_cast<u8*>(_OxaAllocateMemory(OXA_SENA_CB_BYTES, __FILE__, __LINE__));
    if (block == NULL || previous == NULL) {
        _OxaFreeMemory(block, __FILE__, __LINE__);
        _OxaFreeMemory(previous, __FILE__, __LINE__);
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    OXA_SENA_CB_NODE* node = sena->CbToUse;
    node->BytesQueued = 0;
    OxaKtoUMemcpy(block, node->KernelAddress, OXA_SENA_CB_BYTES);
    const OXA_STATUS filled = fill(adapter, block, data, length);
    _OxaSenaPut16(block + 2, static_cast<u16>(_OxaSenaGet16(block + 2) | OXA_SENA_CB_SUSPEND));
    OxaUtoKMemcpy(node->KernelAddress, block, OXA_SENA_CB_BYTES);
    // The new block carries the suspend bit before the old one loses it,
    // so the unit never runs past the end of the work.
    OxaKtoUMemcpy(previous, node->Previous->KernelAddress, OXA_SENA_CB_BYTES);
    _OxaSenaPut16(previous + 2, static_cast<u16>(_OxaSenaGet16(previous + 2) & ~OXA_SENA_CB_SUSPEND));
    OxaUtoKMemcpy(node->Previous->KernelAddress, previous, OXA_SENA_CB_BYTES);
    OXA_STATUS status = _OxaSenaCsrIssueCommand(adapter, OXA_SENA_CU_RESUME, 0);
    // A frame too long for the adapter was cut and sent; the caller hears of it.
    if (status == OXA_SUCCESS && transmit && filled != OXA_SUCCESS) {
        status = filled;
    }
    sena->CbToUse = node->Next;
    _OxaFreeMemory(block, __FILE__, __LINE__);
    _OxaFreeMemory(previous, __FILE__, __LINE__);
    return status;
}

OXA_STATUS _OxaSenaSetupConfigureCb(OXA_ADAPTER_HANDLE adapter, u8* block, const void*, u32) {
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    _OxaSenaPut16(block + 2, OXA_SENA_CB_CONFIGURE);
    memcpy(block + 8, sena->ConfigMap.Byte, OXA_SENA_CONFIG_BYTES);
    sena->PauseTime = sena->ConfigMap.Byte[16];
    return OXA_SUCCESS;
}

OXA_STATUS _OxaSenaSetupMacAddress(OXA_ADAPTER_HANDLE adapter, u8* block, const void* data, u32 length) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    _OxaSenaPut16(block + 2, OXA_SENA_CB_ADDRESS);
    memcpy(block + 8, data, length < 6 ? length : 6);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaSenaDisableCommandUnit(OXA_ADAPTER_HANDLE, u8* block, const void*, u32) {
    _OxaSenaPut16(block + 2, OXA_SENA_CB_END_OF_LIST);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaSenaIssueFirstCb(OXA_ADAPTER_HANDLE adapter) {
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    const u32 free = sena->CbRing != NULL ? _OxaSenaCountFreeBlocks(adapter) : 0;
    if (sena->CbRing == NULL || free < 2) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "_OxaSenaExecuteCb: ResourceCount = %d\n", free);
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    OXA_SENA_CB_NODE* node = sena->CbToUse;
    u8 header[8];
    OxaKtoUMemcpy(header, node->KernelAddress, sizeof(header));
    _OxaSenaPut16(header + 2, OXA_SENA_CB_SUSPEND);  // a suspended no-operation
    OxaUtoKMemcpy(node->KernelAddress, header, sizeof(header));
    const OXA_STATUS status =
        _OxaSenaCsrIssueCommand(adapter, OXA_SENA_CU_START, static_cast<u32>(node->PhysicalAddress));
    sena->CbToUse = node->Next;
    sena->CommandUnitRunning = 1;
    return status;
}

OXA_STATUS OxaSenaSetTransmitUnit(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_SUCCESS;
    }
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    if (enable == 1) {
        if (sena->CommandUnitRunning) {
            return OXA_SUCCESS;
        }
        if (!sena->AdapterStarted) {
            OxaMaskedDebugPrint(OXA_DEBUG_RESET, "OxaSenaSetTransmitUnit: WARNING!!! AdapterStarted is FALSE!\n");
        }
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Enabling the command unit!\n");
        return _OxaSenaIssueFirstCb(adapter);
    }
    if (enable == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Disabling the command unit!\n");
        const OXA_STATUS status = _OxaSenaExecuteCb(adapter, NULL, 0, _OxaSenaDisableCommandUnit);
        sena->CommandUnitRunning = 0;
        return status;
    }
    return OXA_SUCCESS;
}

// ---- The configure map ----

void _OxaSenaSetConfigDefaults(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Setup default config byte map\n");
    u8* b = OXA_SENA_INTERFACE(adapter)->ConfigMap.Byte;
    memset(b, 0, OXA_SENA_CONFIG_BYTES);
    b[0] = adapter->MacType < OXA_SENA_MAC_24_BYTE_CONFIGURE ? 22 : 24;
    b[1] = 0x08;
    b[6] = 0x32;
    b[7] = 0x07;
    b[8] = 0x01;
    b[10] = 0x2B;
    b[12] = 0x60;
    b[14] = 0xF2;
    b[15] = 0x49;
    b[17] = 0x40;
    b[18] = 0xF2;
    b[19] = 0x80;
    b[20] = 0x3F;
    b[21] = 0x05;
}

static OXA_STATUS _OxaSenaCheckMapArguments(OXA_ADAPTER_HANDLE adapter, u32* map, u32* size) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (size == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (*size < OXA_SENA_CONFIG_BYTES) {
        *size = OXA_SENA_CONFIG_BYTES;
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    if (map == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaSenaGetConfigurationByteMap(OXA_ADAPTER_HANDLE adapter, u32* map, u32* size) {
    const OXA_STATUS status = _OxaSenaCheckMapArguments(adapter, map, size);
    if (status != OXA_SUCCESS) {
        return status;
    }
    memcpy(map, OXA_SENA_INTERFACE(adapter)->ConfigMap.Byte, OXA_SENA_CONFIG_BYTES);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaSenaSetConfigurationByteMap(OXA_ADAPTER_HANDLE adapter, u32* map, u32* size) {
    const OXA_STATUS status = _OxaSenaCheckMapArguments(adapter, map, size);
    if (status != OXA_SUCCESS) {
        return status;
    }
    memcpy(OXA_SENA_INTERFACE(adapter)->ConfigMap.Byte, map, OXA_SENA_CONFIG_BYTES);
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "_OxaSenaSetConfigurationByteMap: issuing configure command\n");
    return _OxaSenaExecuteCb(adapter, NULL, 0, _OxaSenaSetupConfigureCb);
}

void _OxaSenaDebugPrintConfigByteMap(OXA_ADAPTER_HANDLE adapter) {
    if ((OxaGetCurrentDebugPrintMask() & (OXA_DEBUG_RESET | OXA_DEBUG_LINK_RESET)) == 0) {
        return;
    }
    const u8* b = OXA_SENA_INTERFACE(adapter)->ConfigMap.Byte;
    OxaMaskedDebugPrint(OXA_DEBUG_RESET | OXA_DEBUG_LINK_RESET, "Printing configuration byte map\n");
    for (u32 row = 0; row < 4; row++) {
        char line[64];
        int at = snprintf(line, sizeof(line), "0x%02X: ", row * 8);
        for (u32 i = 0; i < 8 && at > 0 && at < static_cast<int>(sizeof(line)); i++) {
            at += snprintf(line + at, sizeof(line) - static_cast<size_t>(at), "%02X ", b[row * 8 + i]);
        }
        OxaMaskedDebugPrint(OXA_DEBUG_RESET | OXA_DEBUG_LINK_RESET, "%s\n", line);
    }
}

// ---- Start, stop, reset ----

OXA_STATUS OxaSenaStartAdapter(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(0x10800, "Entering OxaSenaStartAdapter\n");
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    if (sena->AdapterStarted) {
        return OXA_SUCCESS;
    }
    _OxaSenaSetConfigDefaults(adapter);
    if (!sena->HardwareResetDone) {
        OxaSenaHardwareReset(adapter);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Setup transmit and receive structures\n");
    _OxaSenaSetupTransmitStructures(adapter);
    _OxaSenaSetupReceiveStructures(adapter);
    OXA_STATUS status = OXA_SUCCESS;
    if (_OxaSenaGetCommandUnitStatus(adapter) == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Command unit is idle, issue first CB\n");
        status = _OxaSenaIssueFirstCb(adapter);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_RESET, "_OxaSenaIssueFirstCb failed.\n");
            sena->AdapterStarted = 1;
            OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Clearing adapter stats\n");
            OxaSenaClearAdapterStatistics(adapter);
            return status;
        }
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Reading MAC address\n");
    u8 address[6];
    status = OxaReadAdapterMacAddress(adapter, address);
    if (status == OXA_SUCCESS) {
        status = _OxaSenaExecuteCb(adapter, address, sizeof(address), _OxaSenaSetupMacAddress);
        if (status == OXA_SUCCESS) {
            status = _OxaSenaExecuteCb(adapter, NULL, 0, _OxaSenaSetupConfigureCb);
        } else {
            OxaMaskedDebugPrint(OXA_DEBUG_RESET, "_OxaSenaSetupMacAddress failed.\n");
        }
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "OxaSenaStartAdapter: OxaReadAdapterMacAddress failed.\n");
    }
    sena->AdapterStarted = 1;
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Clearing adapter stats\n");
    OxaSenaClearAdapterStatistics(adapter);
    return status;
}

OXA_STATUS OxaSenaStopAdapter(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(0x10800, "Entering OxaSenaStopAdapter\n");
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Updating stats one last time\n");
    OxaSenaUpdateTxRxStatistics(adapter, 1, 1);
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Disabling transmitter, receiver, and interrupts\n");
    OxaSenaSetReceiveUnit(adapter, 0);
    OxaSenaSetTransmitUnit(adapter, 0);
    OxaSenaSetInterrupts(adapter, 0);
    sena->AdapterStarted = 0;
    sena->ReceiveUnitEnabled = 0;
    sena->CommandUnitRunning = 0;
    return OXA_SUCCESS;
}

OXA_STATUS OxaSenaResetAdapter(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(0x10000, "Entering OxaSenaResetAdapter\n");
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OxaSenaStopAdapter(adapter);
    OxaSenaHardwareReset(adapter);
    _OxaSenaFreeStatisticsArea(adapter);
    _OxaSenaAllocateStatisticsArea(adapter);
    OxaSenaStartAdapter(adapter);
    OxaSenaSetInterrupts(adapter, 0);
    return OXA_SUCCESS;
}

void OxaSenaHardwareReset(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return;
    }
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Resetting the hardware\n");
    u32 phyId = 0;
    OxaSenaGetPhyId(adapter, &phyId);
    if (_OxaSenaIsIntegratedPhy(phyId)) {
        const u8 control = _OxaSenaRead8(adapter, OXA_SENA_ENGINE_CONTROL);
        _OxaSenaWrite8(adapter, OXA_SENA_ENGINE_CONTROL, static_cast<u8>(control | 0x08u));
        OxaDelayMilliseconds(100);
        _OxaSenaWrite8(adapter, OXA_SENA_ENGINE_CONTROL,
                       static_cast<u8>(_OxaSenaRead8(adapter, OXA_SENA_ENGINE_CONTROL) & ~0x08u));
        OxaDelayMilliseconds(100);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Resetting the PHY\n");
    OxaSenaWritePhyRegister16(adapter, 0, 0x8000);
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Put CU and RU into selective reset\n");
    _OxaSenaWrite32(adapter, OXA_SENA_PORT, 2);
    OxaDelayMicroseconds(20);
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Write the software reset port command to CSR register\n");
    _OxaSenaWrite32(adapter, OXA_SENA_PORT, 0);
    OxaDelayMicroseconds(20);
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Issue CUC load base and RUC load base commands\n");
    _OxaSenaCsrIssueCommand(adapter, OXA_SENA_CU_LOAD_BASE, 0);
    _OxaSenaCsrIssueCommand(adapter, OXA_SENA_RU_LOAD_BASE, 0);
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Setup MDI/MDI-X mode\n");
    _OxaZrkInitMdiX(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Mask off interrupts - they were enabled after reset\n");
    OxaSenaSetInterrupts(adapter, 0);
    sena->LoopbackMode = 0;
    sena->HardwareResetDone = 1;
}

OXA_STATUS OxaSenaSetInterrupts(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u8 mask = _OxaSenaRead8(adapter, OXA_SENA_SCB_MASK);
    mask = enable == 1 ? static_cast<u8>(mask & ~1u) : static_cast<u8>(mask | 1u);
    _OxaSenaWrite8(adapter, OXA_SENA_SCB_MASK, mask);
    return OXA_SUCCESS;
}

BOOLEAN OxaSenaHasInterruptOccurred(OXA_ADAPTER_HANDLE adapter) {
    OxaDelayMicroseconds(20);
    return _OxaSenaRead8(adapter, OXA_SENA_SCB_STATACK) != 0;
}

// ---- The IPsec engine ----

OXA_STATUS OxaSenaEnableCavmoor(OXA_ADAPTER_HANDLE adapter) {
    const u8 control = _OxaSenaRead8(adapter, OXA_SENA_ENGINE_CONTROL);
    if (control & 0x04u) {
        return OXA_SUCCESS;
    }
    for (u32 i = 0; i < 100; i++) {
        OxaDelayMicroseconds(100);
        if (_OxaSenaGetCommandUnitStatus(adapter) == 0) {
            break;
        }
    }
    return adapter->Functions.WriteMacRegister8(adapter, OXA_SENA_ENGINE_CONTROL, static_cast<u8>(control | 0x04u));
}

OXA_STATUS OxaSenaDisableCavmoor(OXA_ADAPTER_HANDLE adapter) {
    const u8 control = _OxaSenaRead8(adapter, OXA_SENA_ENGINE_CONTROL);
    if ((control & 0x04u) == 0) {
        return OXA_SUCCESS;
    }
    for (u32 i = 0; i < 100; i++) {
        OxaDelayMicroseconds(100);
        if (_OxaSenaGetCommandUnitStatus(adapter) == 0) {
            break;
        }
    }
    return adapter->Functions.WriteMacRegister8(adapter, OXA_SENA_ENGINE_CONTROL, static_cast<u8>(control & ~0x04u));
}

OXA_STATUS OxaSenaWaitForCavmoorIdle(OXA_ADAPTER_HANDLE adapter) {
    u8 status = 0;
    OXA_STATUS result = OXA_SUCCESS;
    for (u32 i = 0; i < 1000; i++) {
        result = adapter->Functions.ReadMacRegister8(adapter, OXA_SENA_ENGINE_STATUS, &status);
        if (status & 0x40u) {
            break;
        }
        OxaDelayMicroseconds(10);
    }
    return result;
}

// ---- Pause time ----

OXA_STATUS OxaSenaGetFlowControlPauseTime(OXA_ADAPTER_HANDLE adapter, u32* time) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (time == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *time = OXA_SENA_INTERFACE(adapter)->PauseTime;
    return OXA_SUCCESS;
}

// Kept as set; it reaches the controller with no configure block (the
// report above is what the last configure block carried).
OXA_STATUS OxaSenaSetFlowControlPauseTime(OXA_ADAPTER_HANDLE adapter, u16 time) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    sena->PauseTimeLow = static_cast<u8>(time);
    sena->PauseTimeHigh = static_cast<u8>(time >> 8);
    return OXA_SUCCESS;
}
