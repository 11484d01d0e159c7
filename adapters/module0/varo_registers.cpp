// Module 0's register access (the memory window, the I/O window's address
// and data ports, the configuration-space address and data dwords), the
// windows mapped at open, and the operation-table filler that puts one
// path or another into slots 9 and 12.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaflash.h"
#include "access/src/oxaos.h"
#include "shared/lumo/lumo_osdep.h"

#include <cstring>

// ---- The oldest controller's layout ----

// The shared code keeps the one table of the registers the oldest
// controller has elsewhere; module 0's own paths translate with it too.
// The receive-address, multicast and VLAN tables move as a whole: an
// element is the table's new base plus its displacement.
static const struct {
    u32 base;
    u32 bytes;
} Global_VaroZqcTables[] = {
    {0x05200, 0x200},  // multicast table
    {0x05400, 0x080},  // receive addresses
    {0x05600, 0x200},  // VLAN filter table
};

u32 _OxaZqcTranslateMacRegister(u32 offset) {
    for (const auto& table : Global_VaroZqcTables) {
        if (offset >= table.base && offset < table.base + table.bytes) {
            return lumo_translate_register_zqc(table.base) + (offset - table.base);
        }
    }
    return lumo_translate_register_zqc(offset);
}

// The register window is 128 KB; the controllers below MAC type 6 decode
// nothing between 0x5800 and 0xFFFF. The offset need not be aligned, so
// the dword's last byte is what must still lie inside the window.
static BOOLEAN _OxaVaroIsValidWindowOffset(u32 type, u32 offset) {
    if (offset > OXA_VARO_REGISTER_WINDOW - sizeof(u32)) {
        return FALSE;
    }
    return type >= 6 || offset < 0x5800 || offset >= 0x10000;
}

// ---- Memory window ----

OXA_STATUS OxaVaroReadMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 type = OXA_VARO_TYPE(adapter);
    if (type == OXA_VARO_MAC_ZQC) {
        offset = _OxaZqcTranslateMacRegister(offset);
    }
    if (!_OxaVaroIsValidWindowOffset(type, offset)) {
        return OXA_STATUS_INVALID_MAC_REGISTER();
    }
    // Without a window the offset alone would be taken as an address.
    if (adapter->RegisterWindow == 0) {
        return OXA_STATUS_NOT_MAPPED();
    }
    *value = OxaReadRegister32(adapter->RegisterWindow + offset);
    return OXA_SUCCESS;
}

OXA_STATUS OxaVaroWriteMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const u32 type = OXA_VARO_TYPE(adapter);
    if (type == OXA_VARO_MAC_ZQC) {
        offset = _OxaZqcTranslateMacRegister(offset);
    }
    if (!_OxaVaroIsValidWindowOffset(type, offset)) {
        return OXA_STATUS_INVALID_MAC_REGISTER();
    }
    if (adapter->RegisterWindow == 0) {
        return OXA_STATUS_NOT_MAPPED();
    }
    OxaWriteRegister32(adapter->RegisterWindow + offset, value);
    return OXA_SUCCESS;
}

// ---- I/O window: the register's offset to the address port, the value
// through the data port four bytes above it ----

OXA_STATUS OxaVaroReadMacRegisterIo32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (adapter->IoBase == 0) {
        return OXA_STATUS_IO_FAILURE();
    }
    if (offset >= OXA_VARO_REGISTER_WINDOW) {
        return OXA_STATUS_INVALID_MAC_REGISTER();
    }
    OxaWritePort32(adapter->IoBase, offset);
    *value = OxaReadPort32(static_cast<u16>(adapter->IoBase + 4));
    return OXA_SUCCESS;
}

OXA_STATUS OxaVaroWriteMacRegisterIo32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (adapter->IoBase == 0) {
        return OXA_STATUS_IO_FAILURE();
    }
    if (offset >= OXA_VARO_REGISTER_WINDOW) {
        return OXA_STATUS_INVALID_MAC_REGISTER();
    }
    OxaWritePort32(adapter->IoBase, offset);
    OxaWritePort32(static_cast<u16>(adapter->IoBase + 4), value);
    return OXA_SUCCESS;
}

// ---- Configuration space: address dword 38, data dword 39 ----
//
// The accesses themselves are the core's (the offset with the enable bit to
// the address dword, the value through the data dword, the offset back
// without the enable bit, all under the adapter's register lock); the module
// only says which controllers have the window and sets it up.

static BOOLEAN _OxaVaroHasPciCsr(u32 type) {
    return type >= 64 || type == OXA_VARO_MAC_QSHB;
}

OXA_STATUS _OxaVaroConfigurePciCsr(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaVaroHasPciCsr(OXA_VARO_TYPE(adapter))) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION,
                        "Registers for access to the CSR via PCI I/O Configuration Space - configured\n");
    // Configured once: the lock lives until the release disposes of it.
    if (adapter->PciRegisterPath.EnableMask == 0) {
        _OxaSetDefaultPciRegisterPath(adapter);
        OxaInitializeSpinLock(&adapter->RegisterLock);
    }
    return OXA_SUCCESS;
}

BOOLEAN _OxaVaroIsPciCsrSupported(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION,
                        "Checking if the access to CSR via PCI I/O Configuration Space is allowed\n");
    if (_OxaVaroConfigurePciCsr(adapter) == OXA_STATUS_RESOURCE_UNAVAILABLE()) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Access to CSR via I/O PCI is not supported for this device\n");
        return FALSE;
    }
    u32 status = 0;
    const OXA_STATUS result = adapter->Functions.ReadMacRegister32 != NULL
                                  ? adapter->Functions.ReadMacRegister32(adapter, LUMO_STATUS, &status)
                                  : OXA_STATUS_NOT_IMPLEMENTED();
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "CSR via PCI I/O: STATUS #%08X\n", status);
    if (result == OXA_SUCCESS && status != 0 && status != 0xFFFFFFFFu) {
        return TRUE;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "CSR via PCI I/O: STATUS RD error (#%08x)\n", status);
    return FALSE;
}

// ---- Windows ----

OXA_STATUS _OxaVaroGetMemoryAddress(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device, OXA_UPTR* window,
                                    u64* physical) {
    (void)adapter;
    const u64 base = OxaGetMemoryResource(device, 0, OXA_RESOURCE_TYPE_MEMORY);
    *physical = base;
    if (*window != 0 || base == 0) {
        return OXA_SUCCESS;
    }
    OXA_UPTR length = OXA_VARO_REGISTER_WINDOW;
    OXA_UPTR mapped = 0;
    const OXA_STATUS status = OxaMmapAddress(&mapped, static_cast<u32>(base), static_cast<u32>(base >> 32), &length);
    if (status == OXA_SUCCESS) {
        *window = mapped;
    }
    return status;
}

OXA_STATUS _OxaVaroGetIoAddress(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device, u16* ioBase) {
    (void)adapter;
    *ioBase = static_cast<u16>(OxaGetMemoryResource(device, 0, OXA_RESOURCE_TYPE_IO));
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroGetMsixAddress(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device) {
    const u32 type = OXA_VARO_TYPE(adapter);
    if (type < 60 && type != OXA_VARO_MAC_ZQM) {
        return OXA_SUCCESS;
    }
    u64 base = OxaGetMemoryResource(device, 2, OXA_RESOURCE_TYPE_MEMORY);
    if (base == 0) {
        base = OxaGetMemoryResource(device, 1, OXA_RESOURCE_TYPE_MEMORY);
    }
    if (base == 0) {
        return OXA_SUCCESS;
    }
    OXA_UPTR length = OXA_VARO_MSIX_WINDOW;
    OXA_UPTR mapped = 0;
    const OXA_STATUS status = OxaMmapAddress(&mapped, static_cast<u32>(base), static_cast<u32>(base >> 32), &length);
    if (status == OXA_SUCCESS) {
        adapter->MsixWindow = mapped;
        adapter->MsixWindowPhysical = base;
    }
    return status;
}

OXA_UPTR OxaVaroGetRegisterSetAddress(OXA_ADAPTER_HANDLE adapter, u64* physical) {
    if (physical != NULL) {
        *physical = 0;
    }
    if (!_OxaIsHandleValidFunc(adapter)) {
        return 0;
    }
    if (physical != NULL) {
        *physical = adapter->RegisterWindowPhysical;
    }
    return adapter->RegisterWindow;
}

u16 OxaVaroGetRegisterSetIoAddress(OXA_ADAPTER_HANDLE adapter) {
    return _OxaIsHandleValidFunc(adapter) ? adapter->IoBase : 0;
}

// Dwords past the 16 KB window are not the table's: nothing is accessed.
OXA_STATUS _OxaVaroReadMsixMemory32(OXA_ADAPTER_HANDLE adapter, u32 index, u32* value) {
    if (adapter->MsixWindow != 0 && value != NULL && index < OXA_VARO_MSIX_WINDOW / 4) {
        *value = OxaReadRegister32(adapter->MsixWindow + index * 4);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroWriteMsixMemory32(OXA_ADAPTER_HANDLE adapter, u32 index, u32 value) {
    if (adapter->MsixWindow != 0 && index < OXA_VARO_MSIX_WINDOW / 4) {
        OxaWriteRegister32(adapter->MsixWindow + index * 4, value);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroSetIoMode(OXA_ADAPTER_HANDLE adapter, u32 ioMode, u32 flashMode) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u32 flags = ioMode == 1 ? 2u : 0u;
    if (flashMode == 1) {
        flags |= OXA_INIT_FLASH_THROUGH_IO;
    } else if (flashMode == 2) {
        flags |= 0x4u;
    }
    _OxaVaroInitAdapterFunctions(adapter, flags);
    return OXA_SUCCESS;
}

// ---- The operation table ----

void _OxaVaroInitAdapterFunctions(OXA_ADAPTER_HANDLE adapter, u32 flags) {
    OXA_ADAPTER_FUNCTIONS* f = &adapter->Functions;
    const u32 type = OXA_VARO_TYPE(adapter);

    // What every physical adapter of the module gets. Slots whose
    // functions come with the module's other parts stay as they are (empty
    // from the core's clearing at open).
    f->InitializeAdapter = OxaVaroInitializeAdapter;
    f->ReleaseAdapter = OxaVaroReleaseAdapter;
    f->StartAdapter = OxaVaroStartAdapter;
    f->StopAdapter = OxaVaroStopAdapter;
    f->ResetAdapter = OxaVaroResetAdapter;
    f->SetIoMode = _OxaVaroSetIoMode;
    f->GetRegisterSetAddress = OxaVaroGetRegisterSetAddress;
    f->GetRegisterSetIoAddress = OxaVaroGetRegisterSetIoAddress;
    f->ReadMsixMemory32 = _OxaVaroReadMsixMemory32;
    f->WriteMsixMemory32 = _OxaVaroWriteMsixMemory32;
    f->GetMsixMemorySize = _OxaVaroGetMsixMemorySize;
    f->SetTransmitUnit = OxaVaroSetTransmitUnit;
    f->SetReceiveUnit = OxaVaroSetReceiveUnit;
    f->SetInterrupts = OxaVaroSetInterrupts;
    f->ReadAdapterMacAddress = OxaVaroReadAdapterMacAddress;
    f->GetAdapterStatistics = OxaVaroGetAdapterStatistics;
    f->ClearAdapterStatistics = OxaVaroClearAdapterStatistics;
    f->UpdateTxRxStatistics = OxaVaroUpdateTxRxStatistics;
    f->GetTxQueueCount = _OxaVaroGetTxQueueCount;
    f->GetRxQueueCount = _OxaVaroGetRxQueueCount;
    f->InitAdapterFunctions = _OxaVaroInitAdapterFunctions;
    f->GetMaxPacketSize = _OxaVaroCalculateMaxPacketSize;
    f->GetUltData = _OxaVaroGetUltData;
    f->GetAdapterMsiXInterruptMask = _OxaVaroGetAdapterMsiXInterruptMask;
    f->GetAdapterFamily = _OxaVaroGetAdapterFamily;

    // EEPROM words, images, size word, identity words and manageability CRCs.
    _OxaVaroFillEepromFunctions(adapter);

    // PHY, link and queue selection. The PHY and link work is the shared
    // code's, through the operation tables its family set up.
    f->ResetPhy = OxaVaroResetPhy;
    f->GetPhyAddress = OxaVaroGetPhyAddress;
    f->GetPhyId = OxaVaroGetPhyId;
    f->ReadPhyRegister16 = OxaVaroReadPhyRegister16;
    f->ReadPhyRegister16Ex = _OxaVaroReadPhyRegister16Ex;
    f->WritePhyRegister16 = OxaVaroWritePhyRegister16;
    f->WritePhyRegister16Ex = _OxaVaroWritePhyRegister16Ex;
    f->ResetLink = OxaVaroResetLink;
    f->GetLinkState = OxaVaroGetLinkState;
    f->GetLinkSettings = OxaVaroGetLinkSettings;
    f->GetFlowControlPauseTime = OxaVaroGetFlowControlPauseTime;
    f->SetFlowControlPauseTime = OxaVaroSetFlowControlPauseTime;
    f->GetLinkCapabilities = _OxaVaroGetLinkCapabilities;
    f->HasLinkChanged = OxaVaroHasLinkChanged;
    f->GetMediaType = _OxaVaroGetMediaType;
    f->SetPhyAddress = _OxaVaroSetPhyAddress;
    f->GetLinkMode = _OxaVaroGetLinkMode;
    f->SetLinkMode = _OxaVaroSetLinkMode;
    f->GetSupportedLinkModes = _OxaVaroGetSupportedLinkMode;
    f->SetCurrentTxQueue = _OxaVaroSetCurrentTxQueue;
    f->SetCurrentRxQueue = _OxaVaroSetCurrentRxQueue;
    f->GetCurrentTxQueue = _OxaVaroGetCurrentTxQueue;
    f->GetCurrentRxQueue = _OxaVaroGetCurrentRxQueue;
    f->IsQueueEnabled = _OxaVaroIsQueueEnabled;

    // Rings, queues, packets and loopback.
    f->AllocateTransmitResources = OxaVaroAllocateTransmitResources;
    f->AllocateReceiveResources = OxaVaroAllocateReceiveResources;
    f->FreeTransmitResources = OxaVaroFreeTransmitResources;
    f->FreeReceiveResources = OxaVaroFreeReceiveResources;
    f->ReleaseReceiveResourcesPerQueue = _OxaVaroReleaseReceiveResourcesPerQueue;
    f->DisableRxQueue = _OxaVaroDisableRxQueue;
    f->TransmitDataOnQueue = _OxaVaroTransmitDataOnQueue;
    f->TransmitDataOnQueueAndConfirm = _OxaVaroTransmitDataOnQueueAndConfirm;
    f->TransmitDataAndDescOnQueueAndConfirm = _OxaVaroTransmitDataAndDescOnQueueAndConfirm;
    f->TransmitDescriptorOnQueue = _OxaVaroTransmitDescriptorOnQueue;
    f->ReceiveDataOnQueue = _OxaVaroReceiveDataOnQueue;
    f->ReceiveDataAndDescriptorOnQueue = _OxaVaroReceiveDataAndDescriptorOnQueue;
    f->GetTransmitResourceCountOnQueue = _OxaGetTransmitResourceCountOnQueue;
    f->GetReceiveResourceCountOnQueue = _OxaVaroGetReceiveResourceCountOnQueue;
    f->TransmitDataAndDescriptorOnQueue = _OxaVaroTransmitDataAndDescriptorOnQueue;
    f->SetRxDescriptorType = _OxaVaroSetRxDescriptorType;
    f->SetTxDescriptorType = _OxaVaroSetTxDescriptorType;
    f->GetRxDescriptorType = _OxaVaroGetRxDescriptorType;
    f->GetTxDescriptorType = _OxaVaroGetTxDescriptorType;
    f->SetResourceCalculationMethod = _OxaVaroSetResourceCalculationMethod;
    f->GetSupportedResourceMethods = _OxaVaroGetSupportedResourceMethods;
    f->GetHwStatFailures = _OxaVaroGetHwStatFailures;
    f->GetRxControlStructure = OxaVaroGetRxControlStructure;
    f->GetRxControlStructureForQueue = _OxaVaroGetRxControlStructureForQueue;
    f->GetTxControlStructure = OxaVaroGetTxControlStructure;
    f->GetTxControlStructureForQueue = _OxaVaroGetTxControlStructureForQueue;
    f->GetCurrentTxHwBuffer = _OxaVaroGetCurrentTxHwBuffer;
    f->GetCurrentRxHwBuffer = _OxaVaroGetCurrentRxHwBuffer;
    f->GiveCurrentRxResourceBackToHw = _OxaVaroGiveCurrentRxResourceBackToHw;
    f->GetTxResourceAllocationAmount = _OxaVaroGetTxResourceAllocationAmount;
    f->GetRxResourceAllocationAmount = _OxaVaroGetRxResourceAllocationAmount;
    f->LoadPackets = _OxaVaroLoadPackets;
    f->TransmitPackets = _OxaVaroTransmitPackets;
    f->SetLineLoopback = _OxaVaroSetLineLoopback;
    f->GetTransmitDescriptorCountOnQueue = _OxaVaroGetTransmitDescriptorCountOnQueue;
    f->InitializeOffloadCapabilities = _OxaVaroInitializeOffloadCapabilities;

    // Interrupt capabilities, read from configuration space by the core.
    if (type >= 20) {
        f->GetMsiCapabilities = _OxaGenericGetMsiCapabilities;
    }
    if (type >= 60 || type == OXA_VARO_MAC_ZQM) {
        f->GetMsiXCapabilities = _OxaGenericGetMsiXCapabilities;
    }

    // Register access by the access mode.
    f->ReadMacRegister32 = OxaVaroReadMacRegister32;
    f->WriteMacRegister32 = OxaVaroWriteMacRegister32;
    const u32 mode = flags & OXA_INIT_ACCESS_MODE_MASK;
    if (mode == 1 && _OxaVaroHasPciCsr(type)) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Access to the CSR via PCI I/O Configuration Space - enabled\n");
        f->ReadMacRegister32 = _OxaGenericReadMacRegister32Pci;
        f->WriteMacRegister32 = _OxaGenericWriteMacRegister32Pci;
        f->IsPciCsrSupported = _OxaVaroIsPciCsrSupported;
    } else if (mode == 2) {
        f->ReadMacRegister32 = OxaVaroReadMacRegisterIo32;
        f->WriteMacRegister32 = OxaVaroWriteMacRegisterIo32;
    }
    f->ReadMacRegister16 = NULL;
    f->ReadMacRegister8 = NULL;
    f->WriteMacRegister16 = NULL;
    f->WriteMacRegister8 = NULL;
    f->GetFlashChipIdString = NULL;
    f->GetFlashWritePercentage = NULL;

    // ---- Flash and LED ----
    // The queries identify the chip on first use; the identification LED
    // blinks in hardware or by toggling, as the MAC type decides.
    f->GetFlashAddress = OxaVaroGetFlashAddress;
    f->GetFlashSize = _OxaVaroGetFlashSize;
    f->GetFlashChipId = _OxaVaroGetFlashChipId;
    f->GetFlashInfoStructure = _OxaVaroGetFlashInfoStructure;
    f->FlashWriteEnable = _OxaVaroEnableFlashWrites;
    f->FlashWriteDisable = _OxaVaroDisableFlashWrites;
    f->ToggleAdapterLed = OxaVaroToggleAdapterLed;
    f->BlinkAdapterLed = _OxaVaroBlinkAdapterLed;

    // Flash words through the flash window, or through the I/O window when
    // asked (or on a zqe in PCI-X mode, whose window is not usable there).
    const BOOLEAN flashThroughIo =
        (flags & OXA_INIT_FLASH_THROUGH_IO) != 0 || (type == OXA_VARO_MAC_ZQE && adapter->PcixMode != 0);
    if (!flashThroughIo) {
        f->ReadFlash32 = OxaMemReadFlash32;
        f->ReadFlash16 = OxaMemReadFlash16;
        f->ReadFlash8 = OxaMemReadFlash8;
        f->WriteFlash32 = OxaMemWriteFlash32;
        f->WriteFlash16 = OxaMemWriteFlash16;
        f->WriteFlash8 = OxaMemWriteFlash8;
    } else {
        f->ReadFlash32 = OxaVaroReadFlashIo32;
        f->ReadFlash16 = OxaVaroReadFlashIo16;
        f->ReadFlash8 = OxaVaroReadFlashIo8;
        f->WriteFlash32 = OxaVaroWriteFlashIo32;
        f->WriteFlash16 = OxaVaroWriteFlashIo16;
        f->WriteFlash8 = OxaVaroWriteFlashIo8;
    }

    // Flash erase by family. The integrated LAN's flash sits behind the
    // controller hub: its NVM region through the shared code's flash cycles.
    if (OXA_VARO_IS_INTEGRATED_LAN(type)) {
        f->ReadFlash32 = _OxaVrb1ReadFlash32;
        f->ReadFlash16 = _OxaVrb1ReadFlash16;
        f->ReadFlash8 = _OxaVrb1ReadFlash8;
        f->WriteFlash32 = _OxaVrb1WriteFlash32;
        f->WriteFlash16 = _OxaVrb1WriteFlash16;
        f->WriteFlash8 = _OxaVrb1WriteFlash8;
        f->EraseFlashImage = _OxaVrb1EraseFlashImage;
        f->EraseFlashRegion = _OxaVrb1EraseFlashRegion;
    } else if (type >= 60) {
        f->EraseFlashImage = _OxaVaroRegisterSetEraseFlashImage;
        f->EraseFlashRegion = _OxaSerialEraseFlashRegion;
    } else if (type == OXA_VARO_MAC_ZQA || (type >= 11 && type <= 59)) {
        f->EraseFlashImage = _OxaSerialEraseFlashImage;
        f->EraseFlashRegion = _OxaSerialEraseFlashRegion;
        if (type == OXA_VARO_MAC_ZQWLAN) {
            f->WriteFlash32 = OxaSerialWriteFlash32;
            f->WriteFlash16 = OxaSerialWriteFlash16;
            f->WriteFlash8 = OxaSerialWriteFlash8;
        }
    } else {
        f->EraseFlashImage = OxaGenericEraseFlashImage;
        f->EraseFlashRegion = _OxaGenericEraseFlashRegion;
    }
    if (type == OXA_VARO_MAC_ZQL) {
        f->EraseFlashImage = _OxaVaroFarrowEraseFlashImage;
    }
    f->WriteFlashImage = OxaGenericWriteFlashImage;
    if (type == OXA_VARO_MAC_ZQM) {
        f->EraseFlashImage = _OxaVaroBrenlowEraseFlashImage;
        f->WriteFlashImage = _OxaVaroBrenlowWriteFlashImage;
    }

    // Offloads, receive filters, security engines and timesync.
    _OxaVaroFillOffloadFunctions(adapter);

    // Energy-efficient Ethernet and wake-up on the newest generations.
    if (type >= 64) {
        f->SetWakeUpFilters = _OxaVaroSetWakeUpFilters;
        f->ClearWakeUpStatus = _OxaVaroClearWakeUpStatus;
        f->GetWakeUpStatus = _OxaVaroGetWakeUpStatus;
    }
    if (type > 64) {
        f->EnableEeeSupport = _OxaVaroEnableEeeSupport;
        f->DisableEeeSupport = _OxaVaroDisableEeeSupport;
        f->ForceEeeAutoNeg = _OxaVaroForceEeeAutoNeg;
        f->SetUpEeeParameters = _OxaVaroSetUpEeeParameters;
        f->IsTxLpiOn = _OxaVaroOxaIsTxLpiOn;
    }
}
