// Module 3's adapter life cycle: open, release, start, stop, reset, the
// windows, the adapter-level size and capability queries, and the part of
// the operation table this build fills.
#include "adapters/module3/mika_i.h"
#include "adapters/module3/mika_offload.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "shared/mika/mika_api.h"
#include "shared/mika/mika_mbx.h"
#include "shared/mika/mika_regs.h"

#include <cstring>

#define OXA_MIKA_CTRL 0x00000u
#define OXA_MIKA_CTRL_EXT 0x00018u
#define OXA_MIKA_CTRL_EXT_DRV_LOAD 0x10000000u
#define OXA_MIKA_PROBE_REGISTER 0x05010u
#define OXA_MIKA_FLASH_PRESENCE 0x110F4u
#define OXA_MIKA_FLASH_PRESENT_BITS 0x2700u
#define OXA_MIKA_FLASH_OFFSET 0x20000u

u32 _OxaMikaRead(OXA_ADAPTER_HANDLE adapter, u32 offset) {
    u32 value = 0;
    (void)OxaReadMacRegister32(adapter, offset, &value);
    return value;
}

void _OxaMikaWrite(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    (void)OxaWriteMacRegister32(adapter, offset, value);
}

// ---- Windows ----

static void _OxaMikaUnmap(OXA_UPTR* mapped, u64 physical, OXA_UPTR length) {
    if (*mapped != 0) {
        OxaUnmapAddress(*mapped, static_cast<u32>(physical), static_cast<u32>(physical >> 32), length);
        *mapped = 0;
    }
}

static OXA_STATUS _OxaMikaMap(u64 base, OXA_UPTR length, OXA_UPTR* mapped) {
    OXA_UPTR size = length;
    return OxaMmapAddress(mapped, static_cast<u32>(base), static_cast<u32>(base >> 32), &size);
}

static void _OxaMikaGetMemoryAddress(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device) {
    const u64 base = OxaGetMemoryResource(device, 0, OXA_RESOURCE_TYPE_MEMORY);
    adapter->RegisterWindowPhysical = base;
    if (adapter->RegisterWindow != 0 || base == 0) {
        return;
    }
    OXA_UPTR mapped = 0;
    if (_OxaMikaMap(base, OXA_MIKA_REGISTER_WINDOW, &mapped) == OXA_SUCCESS) {
        adapter->RegisterWindow = mapped;
    }
}

static void _OxaMikaGetMsixAddress(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device) {
    u64 base = 0;
    if (adapter->MacType == OXA_MIKA_MAC_ZRM) {
        base = OxaGetMemoryResource(device, 2, OXA_RESOURCE_TYPE_MEMORY);
    }
    if (base == 0) {
        base = OxaGetMemoryResource(device, 1, OXA_RESOURCE_TYPE_MEMORY);
    }
    if (base == 0) {
        return;
    }
    OXA_UPTR mapped = 0;
    if (_OxaMikaMap(base, OXA_MIKA_MSIX_WINDOW, &mapped) == OXA_SUCCESS) {
        adapter->MsixWindow = mapped;
        adapter->MsixWindowPhysical = base;
    }
}

static void _OxaMikaGetIoAddress(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device) {
    adapter->IoBase = static_cast<u16>(OxaGetMemoryResource(device, 0, OXA_RESOURCE_TYPE_IO));
}

OXA_STATUS _OxaMikaStoreFlashAddress(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device) {
    u64 address = 0;
    if (adapter->MacType == OXA_MIKA_MAC_ZRM) {
        address = device != NULL ? OxaGetMemoryResource(device, 1, OXA_RESOURCE_TYPE_MEMORY) : 0;
    } else if ((_OxaMikaRead(adapter, OXA_MIKA_FLASH_PRESENCE) & OXA_MIKA_FLASH_PRESENT_BITS) != 0) {
        address = adapter->RegisterWindowPhysical + OXA_MIKA_FLASH_OFFSET;
    }
    adapter->FlashInfo.PhysicalAddress = address;
    OxaMaskedDebugPrint(OXA_DEBUG_FLASH | OXA_DEBUG_INITIALIZATION, "Flash Physical Address: %08X'%08X\n",
                        static_cast<u32>(address >> 32), static_cast<u32>(address));
    return address != 0 ? OXA_SUCCESS : OXA_STATUS_FLASH_NOT_EXIST();
}

void _OxaMikaSetupDefaultLinkSettings(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings) {
    memset(settings, 0, sizeof(*settings));
    settings->Size = sizeof(*settings);
    u32 speed = 0;
    bool autoneg = false;
    (void)mika_get_link_capabilities(OXA_MIKA_HW(adapter), &speed, &autoneg);
    settings->AutoNegEnabled = autoneg ? 1u : 0u;
    settings->AutoNegAdvertisedSpeedDuplex = autoneg ? speed : 0xFFFFu;
    settings->ForcedSpeedDuplex = autoneg ? 0xFFFFu : speed;
}

// ---- Driver-loaded bit and offloads ----

void _OxaMikaSetDriverLoadedBit(OXA_ADAPTER_HANDLE adapter, u32 loaded) {
    u32 value = _OxaMikaRead(adapter, OXA_MIKA_CTRL_EXT);
    value = loaded != 0 ? (value | OXA_MIKA_CTRL_EXT_DRV_LOAD) : (value & ~OXA_MIKA_CTRL_EXT_DRV_LOAD);
    _OxaMikaWrite(adapter, OXA_MIKA_CTRL_EXT, value);
}

static OXA_STATUS _OxaMikaInitializeOffloadCapabilities(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (adapter->MacType == OXA_MIKA_MAC_ZRM) {
        adapter->OffloadCapabilities = 0x0010205Du;
    } else if (adapter->MacType == OXA_MIKA_MAC_ZRN && adapter->VendorInfo.RevisionId == 2) {
        adapter->OffloadCapabilities = 0x7FFFE05Du;
    } else {
        adapter->OffloadCapabilities = 0x0FFFE05Du;
    }
    return OXA_SUCCESS;
}

// ---- Open ----

// Gives back what a failed open took: the core calls no release for it.
static OXA_STATUS _OxaMikaFailInitialization(OXA_ADAPTER_HANDLE adapter, OXA_STATUS status) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    if (mika != NULL) {
        _OxaFreeMemory(mika->TxQueues, __FILE__, __LINE__);
        _OxaFreeMemory(mika->RxQueues, __FILE__, __LINE__);
    }
    _OxaMikaUnmap(&adapter->RegisterWindow, adapter->RegisterWindowPhysical, OXA_MIKA_REGISTER_WINDOW);
    _OxaMikaUnmap(&adapter->MsixWindow, adapter->MsixWindowPhysical, OXA_MIKA_MSIX_WINDOW);
    _OxaMikaUnmap(&adapter->FlashInfo.MappedAddress, adapter->FlashInfo.PhysicalAddress, adapter->FlashInfo.Size);
    _OxaFreeMemory(mika, __FILE__, __LINE__);
    adapter->ModulePrivate = NULL;
    if (adapter->PciRegisterPath.EnableMask != 0) {
        OxaFreeSpinLock(&adapter->RegisterLock);
        memset(&adapter->PciRegisterPath, 0, sizeof(adapter->PciRegisterPath));
    }
    return status;
}

template <typename Record>
static Record* _OxaMikaAllocateQueues(u32 count) {
    if (count == 0) {
        return NULL;
    }
    Record* records = static_cast<Record*>(_OxaAllocateMemory(count * sizeof(Record), __FILE__, __LINE__));
    if (records != NULL) {
        memset(records, 0, count * sizeof(Record));
    }
    return records;
}

OXA_STATUS _OxaMikaInitializeAdapter(u32, u32, u32, u32, OXA_DEVICE* device, OXA_ADAPTER_HANDLE* handle, u32 flags) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_INITIALIZATION, "Entering _OxaMikaInitializeAdapter\n");
    if (handle == NULL || device == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE adapter = *handle;
    if (adapter == NULL) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if ((flags & OXA_INIT_ACCESS_MODE_MASK) == OXA_INIT_ACCESS_MODE_MASK) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_MIKA_ADAPTER_INTERFACE* mika = static_cast<OXA_MIKA_ADAPTER_INTERFACE*>(
        _OxaAllocateMemory(sizeof(OXA_MIKA_ADAPTER_INTERFACE), __FILE__, __LINE__));
    if (mika == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    memset(mika, 0, sizeof(*mika));
    adapter->ModulePrivate = mika;

    if (!_OxaMikaSetMacTypeFromPci(adapter)) {
        return _OxaMikaFailInitialization(adapter, OXA_STATUS_INIT_FAILED());
    }
    if (flags & OXA_INIT_COMMAND_REGISTER) {
        OxaSetUpCommandRegister(&adapter->Location, 1);
    }
    if ((flags & OXA_INIT_ACCESS_MODE_MASK) == 1u) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Access to the CSR via PCI I/O Configuration Space is forced\n");
    } else {
        _OxaMikaGetMemoryAddress(adapter, device);
    }
    if (adapter->RegisterWindow == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION,
                            "Device could not get mapped memory address or access CSR via PCI I/O was forced\n");
        flags = (flags & ~2u) | 1u;
        adapter->InitFlags = flags;
        _OxaMikaInitAdapterFunctions(adapter, flags);
        if (!OxaIsPciCsrSupported(adapter)) {
            return _OxaMikaFailInitialization(adapter, OXA_STATUS_INIT_FAILED());
        }
    }
    if ((flags & OXA_INIT_ACCESS_MODE_MASK) != 1u) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Hardware physical address: 0x%08x'%08x\n",
                            static_cast<u32>(adapter->RegisterWindowPhysical >> 32),
                            static_cast<u32>(adapter->RegisterWindowPhysical));
        _OxaMikaGetMsixAddress(adapter, device);
        _OxaMikaGetIoAddress(adapter, device);
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Hardware Port I/O address: 0x%04x\n", adapter->IoBase);
    }
    _OxaMikaInitAdapterFunctions(adapter, flags);
    memset(mika->Statistics, 0, sizeof(mika->Statistics));
    if (adapter->MacType == OXA_MIKA_MAC_ZRP && (flags & (OXA_INIT_NVM_SETUP | OXA_INIT_FLASH_ID)) != 0) {
        // The zrp keeps its EEPROM image in the flash.
        flags |= OXA_INIT_NVM_SETUP | OXA_INIT_FLASH_ID;
        adapter->InitFlags = flags;
    }

    mika_hw* hw = &mika->Hw;
    memset(hw, 0, sizeof(*hw));
    hw->csr_base = reinterpret_cast<u8*>(adapter->RegisterWindow);
    hw->adapter = adapter;
    hw->device_id = adapter->VendorInfo.DeviceId;
    hw->vendor_id = adapter->VendorInfo.VendorId;
    hw->subsystem_device_id = adapter->VendorInfo.SubsystemId;
    hw->subsystem_vendor_id = adapter->VendorInfo.SubsystemVendorId;
    hw->revision_id = adapter->VendorInfo.RevisionId;
    hw->adapter_stopped = true;
    hw->fc.disable_fc_autoneg = true;
    hw->phy.kelvane = mika_kelvane_off;
    hw->force_link_reset = true;
    (void)mika_init_shared_code(hw);
    (void)mika_init_mbx_params_pf(hw);
    hw->eeprom.semaphore_delay = 0;

    if (flags & OXA_INIT_FLASH_ID) {
        // A register that keeps a written complement tells that the
        // inter-driver semaphore is not to be used.
        const u32 first = _OxaMikaRead(adapter, OXA_MIKA_PROBE_REGISTER);
        _OxaMikaWrite(adapter, OXA_MIKA_PROBE_REGISTER, ~first);
        if (_OxaMikaRead(adapter, OXA_MIKA_PROBE_REGISTER) != first) {
            hw->mac.swsm_bypass = true;
            _OxaMikaWrite(adapter, OXA_MIKA_PROBE_REGISTER, first);
        }
    }
    _OxaMikaSetupDefaultLinkSettings(adapter, &adapter->LinkSettings);
    memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));
    if (_OxaMikaStoreFlashAddress(adapter, device) == OXA_SUCCESS && (flags & OXA_INIT_FLASH_ID)) {
        _OxaMikaSetFlashDetectRegisters(adapter);
        (void)_OxaMikaMapAndIdFlash(adapter);
    }

    mika->TxQueueCount = mika_get_num_of_tx_queues(hw);
    mika->RxQueueCount = mika_get_num_of_rx_queues(hw);
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Queue Counts: Tx = %d, Rx = %d\n",
                        static_cast<int>(mika->TxQueueCount), static_cast<int>(mika->RxQueueCount));
    mika->TxQueues = _OxaMikaAllocateQueues<OXA_MIKA_TX_QUEUE>(mika->TxQueueCount);
    mika->RxQueues = _OxaMikaAllocateQueues<OXA_MIKA_RX_QUEUE>(mika->RxQueueCount);
    if ((mika->TxQueueCount != 0 && mika->TxQueues == NULL) || (mika->RxQueueCount != 0 && mika->RxQueues == NULL)) {
        return _OxaMikaFailInitialization(adapter, OXA_STATUS_RESOURCE_ALLOCATION());
    }

    mika->TxPacketBuffers = 0;
    mika->RxPacketBuffers = 0;
    switch (adapter->MacType) {
    case OXA_MIKA_MAC_ZRM:
        mika->TxFifoSize = 0x50000u;
        mika->RxFifoSize = 0;
        mika->TxDescriptorCacheSize = mika->TxQueueCount * 1024u;
        mika->RxDescriptorCacheSize = mika->RxQueueCount * 1024u;
        break;
    default:
        mika->TxFifoSize = 0x28000u;
        mika->RxFifoSize = adapter->MacType == OXA_MIKA_MAC_ZRP ? 0x60000u : 0;
        mika->TxDescriptorCacheSize = 0x14000u;
        mika->RxDescriptorCacheSize = 0x870u;
        break;
    }
    const u32 largest = OxaGetMaximumContiguousAllocationSize();
    adapter->MaxPacketSize = largest < 16384u ? largest : 16384u;

    if (flags & OXA_INIT_FULL) {
        _OxaMikaSetDriverLoadedBit(adapter, 1);
        _OxaMikaInitializeOffloadCapabilities(adapter);
        _OxaMikaInitOffloadDefaults(adapter);
    } else {
        _OxaMikaInitializeOffloadCapabilities(adapter);
    }
    return OXA_SUCCESS;
}

// ---- Start, stop, reset ----

OXA_STATUS _OxaMikaStartAdapter(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    mika_hw* hw = OXA_MIKA_HW(adapter);
    if (!hw->adapter_stopped) {
        return OXA_SUCCESS;
    }
    const s32 started = mika_start_hw(hw);
    const BOOLEAN full = (adapter->InitFlags & OXA_INIT_FULL) != 0;
    if (full) {
        OXA_STATUS status = _OxaMikaAllocateTransmitResources(adapter, 0xFFFFFFFFu, 0);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_RESET, "OxaMikaStartAdapter failed to allocate TX resources\n");
            return status;
        }
        status = _OxaMikaAllocateReceiveResources(adapter, 0xFFFFFFFFu, 0);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_RESET, "OxaMikaStartAdapter failed to allocate RX resources\n");
            return status;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_RESET,
                            "Setting up tx/rx resources and programming HW descriptor ring locations\n");
        status = _OxaMikaSetupTxRxResources(adapter);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_RESET, "OxaMikaStartAdapter setup TX and RX resources failed\n");
            return status;
        }
    }
    if (started != 0 || !full) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Skipping TX/RX register setup.\n");
        return OXA_SUCCESS;
    }
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    (void)_OxaMikaSetNumberOfTxPB(adapter, mika->TxPacketBuffers);
    (void)_OxaMikaSetNumberOfRxPB(adapter, mika->RxPacketBuffers);
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Setup tx and rx defaults\n");
    OXA_STATUS status = _OxaMikaSetupTxDefaults(adapter);
    if (status != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "OxaMikaSetupTxDefaults failed\n");
    }
    status = _OxaMikaSetupRxDefaults(adapter);
    if (status != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "OxaMikaSetupRxDefaults failed\n");
    }
    return status;
}

OXA_STATUS _OxaMikaStopAdapter(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    (void)mika_stop_adapter(OXA_MIKA_HW(adapter));
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaResetAdapter(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    mika_hw* hw = &mika->Hw;
    if (adapter->MacType < OXA_MIKA_MAC_ZRP) {
        _OxaMikaWrite(adapter, OXA_MIKA_CTRL, _OxaMikaRead(adapter, OXA_MIKA_CTRL) | 0x8u);
        OxaDelayMilliseconds(1);
        for (u32 i = 0; i < 10 && (_OxaMikaRead(adapter, OXA_MIKA_CTRL) & 0x8u) != 0; i++) {
            OxaDelayMicroseconds(1);
        }
        OxaDelayMilliseconds(50);
        _OxaMikaDetectPhy(adapter);
    }
    hw->phy.reset_if_overtemp = true;
    (void)mika_reset_hw(hw);
    hw->phy.reset_if_overtemp = false;
    if (hw->mac.restricted_device) {
        OxaDelayMilliseconds(1000);
    }
    _OxaMikaResetAllTransmitBuffers(adapter);
    adapter->OffloadMode = 0x50u;
    (void)OxaSetCurrentTxQueue(adapter, 0);
    (void)OxaSetCurrentRxQueue(adapter, 0);
    if (adapter->InitFlags & OXA_INIT_FULL) {
        _OxaMikaSetDriverLoadedBit(adapter, 1);
    }
    mika->CurrentTxQueue = 0;
    mika->CurrentRxQueue = 0;
    mika->TxPacketBuffers = 0;
    mika->RxPacketBuffers = 0;
    mika->TxFifoSize = adapter->MacType == OXA_MIKA_MAC_ZRM ? 0x50000u : 0x28000u;
    mika->RxFifoSize =
        adapter->MacType == OXA_MIKA_MAC_ZRP && adapter->VendorInfo.RevisionId != 0 ? 0x60000u : 0x80000u;
    adapter->HardwareInitialized = 0;
    const OXA_STATUS status = OxaStartAdapter(adapter);
    _OxaMikaSetupDefaultLinkSettings(adapter, &adapter->LinkSettings);
    // The default settings name no loopback: whatever loop a test left on
    // the port is undone here.
    (void)_OxaMikaSetLoopbackMode(adapter, &adapter->LinkSettings);
    // A port that can tag twice leaves the reset with one tag.
    if (OxaGetOffloadCapabilities(adapter) & 0x70000000u) {
        (void)OxaEnableDoubleVlanTag(adapter, 0);
    }
    return status;
}

// ---- Release ----

OXA_STATUS _OxaMikaReleaseAdapter(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    if (mika != NULL && (adapter->InitFlags & OXA_INIT_FULL)) {
        OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Stopping adapter\n");
        _OxaMikaStopAdapter(adapter);
        OxaDelayMilliseconds(10);
        OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Resetting adapter\n");
        OxaResetAdapter(adapter);
        _OxaMikaSetDriverLoadedBit(adapter, 0);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Freeing tx/rx resources\n");
    if (mika != NULL) {
        (void)_OxaMikaFreeTransmitResources(adapter);
        (void)_OxaMikaFreeReceiveResources(adapter);
    }
    if (adapter->TupleParams.Entries != NULL) {
        _OxaFreeMemory(adapter->TupleParams.Entries, __FILE__, __LINE__);
        adapter->TupleParams.Entries = NULL;
    }
    if (mika != NULL) {
        _OxaFreeMemory(mika->TxQueues, __FILE__, __LINE__);
        _OxaFreeMemory(mika->RxQueues, __FILE__, __LINE__);
        mika->TxQueues = NULL;
        mika->RxQueues = NULL;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Unmapping register set\n");
    _OxaMikaUnmap(&adapter->RegisterWindow, adapter->RegisterWindowPhysical, OXA_MIKA_REGISTER_WINDOW);
    _OxaMikaUnmap(&adapter->MsixWindow, adapter->MsixWindowPhysical, OXA_MIKA_MSIX_WINDOW);
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Unmapping flash BAR\n");
    _OxaMikaUnmap(&adapter->FlashInfo.MappedAddress, adapter->FlashInfo.PhysicalAddress, adapter->FlashInfo.Size);
    if (adapter->IpSecParams.SaTable != NULL) {
        _OxaFreeMemory(adapter->IpSecParams.SaTable, __FILE__, __LINE__);
        adapter->IpSecParams.SaTable = NULL;
        OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Freed IpSec Sa Info structures.\n");
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Freeing Adapter Interface\n");
    _OxaFreeMemory(mika, __FILE__, __LINE__);
    adapter->ModulePrivate = NULL;
    if (adapter->PciRegisterPath.EnableMask != 0) {
        OxaFreeSpinLock(&adapter->RegisterLock);
        memset(&adapter->PciRegisterPath, 0, sizeof(adapter->PciRegisterPath));
    }
    return OXA_SUCCESS;
}

// ---- Registers ----

OXA_STATUS _OxaMikaReadMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (offset > OXA_MIKA_REGISTER_WINDOW - 4) {
        return OXA_STATUS_INVALID_MAC_REGISTER();
    }
    if (adapter->RegisterWindow == 0) {
        return OXA_STATUS_NOT_MAPPED();
    }
    *value = OxaReadRegister32(adapter->RegisterWindow + offset);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaWriteMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (offset > OXA_MIKA_REGISTER_WINDOW - 4) {
        return OXA_STATUS_INVALID_MAC_REGISTER();
    }
    if (adapter->RegisterWindow == 0) {
        return OXA_STATUS_NOT_MAPPED();
    }
    OxaWriteRegister32(adapter->RegisterWindow + offset, value);
    return OXA_SUCCESS;
}

// The I/O window: the register's offset to the address port, the value
// through the data port four bytes above it.
OXA_STATUS _OxaMikaReadMacRegisterIo32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (adapter->IoBase == 0) {
        return OXA_STATUS_IO_FAILURE();
    }
    OxaWritePort32(adapter->IoBase, offset);
    *value = OxaReadPort32(static_cast<u16>(adapter->IoBase + 4));
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaWriteMacRegisterIo32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (adapter->IoBase == 0) {
        return OXA_STATUS_IO_FAILURE();
    }
    OxaWritePort32(adapter->IoBase, offset);
    OxaWritePort32(static_cast<u16>(adapter->IoBase + 4), value);
    return OXA_SUCCESS;
}

// ---- Adapter-level queries ----

static OXA_UPTR _OxaMikaGetRegisterSetAddress(OXA_ADAPTER_HANDLE adapter, u64* physical) {
    if (physical != NULL) {
        *physical = adapter->RegisterWindowPhysical;
    }
    return adapter->RegisterWindow;
}
static u16 _OxaMikaGetRegisterSetIoAddress(OXA_ADAPTER_HANDLE adapter) {
    return adapter->IoBase;
}
static u32 _OxaMikaGetMsixMemorySize(OXA_ADAPTER_HANDLE) {
    return OXA_MIKA_MSIX_WINDOW;
}
static u32 _OxaMikaGetFifoSize(OXA_ADAPTER_HANDLE adapter) {
    return OXA_MIKA_INTERFACE(adapter)->TxFifoSize + OXA_MIKA_INTERFACE(adapter)->RxFifoSize;
}
// The first generation's packet buffer takes 8128 bytes, the later ones'
// 15872; a packet also fits one contiguous DMA block.
u32 _OxaMikaMaxPacketSizeFor(u32 macType, u32 largest) {
    const u32 size = macType == OXA_MIKA_MAC_ZRM ? 8128u : 15872u;
    return largest < size ? largest : size;
}

static u32 _OxaMikaCalculateMaxPacketSize(OXA_ADAPTER_HANDLE adapter) {
    adapter->MaxPacketSize = _OxaMikaMaxPacketSizeFor(adapter->MacType, OxaGetMaximumContiguousAllocationSize());
    return adapter->MaxPacketSize;
}

// Slot 192: the first generation reports no RSS queues; the later ones a
// 128-entry redirection table over 16 queues, or over the 2 or 4 of the
// adapter's RSS queue mode (any other mode: none, and 1).
static OXA_STATUS _OxaMikaGetRssHwSpecs(OXA_ADAPTER_HANDLE adapter, u32* queues, u32* size) {
    if (queues == NULL || size == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *queues = 0;
    if (adapter->MacType == OXA_MIKA_MAC_ZRM) {
        return OXA_SUCCESS;
    }
    *size = 128;
    if ((adapter->RssParams.Enabled & 0xFFu) == 0 || adapter->RssParams.QueueMode == 0) {
        *queues = 16;
        return OXA_SUCCESS;
    }
    if (adapter->RssParams.QueueMode == 2 || adapter->RssParams.QueueMode == 4) {
        *queues = adapter->RssParams.QueueMode;
        return OXA_SUCCESS;
    }
    return OXA_INVALID_PARAMETER;
}
static u32 _OxaMikaGetAdapterMsiXInterruptMask(OXA_ADAPTER_HANDLE) {
    return 0xFFFFu;
}
static BOOLEAN _OxaMikaIsRscCapable(OXA_ADAPTER_HANDLE adapter) {
    return (adapter->OffloadCapabilities & 0x20000u) != 0;
}
static i32 _OxaMikaGetAdapterFamily(OXA_ADAPTER_HANDLE) {
    return 3;
}
static u32 _OxaMikaGetDescriptorCacheSize(OXA_ADAPTER_HANDLE adapter) {
    return OXA_MIKA_INTERFACE(adapter)->TxDescriptorCacheSize + OXA_MIKA_INTERFACE(adapter)->RxDescriptorCacheSize;
}
static u32 _OxaMikaGetTxQueueCount(OXA_ADAPTER_HANDLE adapter) {
    return OXA_MIKA_INTERFACE(adapter)->TxQueueCount;
}
static u32 _OxaMikaGetRxQueueCount(OXA_ADAPTER_HANDLE adapter) {
    return OXA_MIKA_INTERFACE(adapter)->RxQueueCount;
}

// The station address the controller loaded from the port's MAC section.
static OXA_STATUS _OxaMikaReadAdapterMacAddress(OXA_ADAPTER_HANDLE adapter, u8* address) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (address == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return mika_get_mac_addr(OXA_MIKA_HW(adapter), address) == 0 ? OXA_SUCCESS : OXA_STATUS_NOT_IMPLEMENTED();
}

// ---- Operation table ----

// Slot 6: mode 1 the I/O window, any other the memory window.
static OXA_STATUS _OxaMikaSetIoMode(OXA_ADAPTER_HANDLE adapter, u32 mode, u32 flashMode) {
    if (adapter == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    if (mode == 1) {
        adapter->Functions.ReadMacRegister32 = _OxaMikaReadMacRegisterIo32;
        adapter->Functions.WriteMacRegister32 = _OxaMikaWriteMacRegisterIo32;
    } else {
        adapter->Functions.ReadMacRegister32 = _OxaMikaReadMacRegister32;
        adapter->Functions.WriteMacRegister32 = _OxaMikaWriteMacRegister32;
    }
    return flashMode == 1 ? OXA_STATUS_NOT_IMPLEMENTED() : OXA_SUCCESS;
}

void _OxaMikaInitAdapterFunctions(OXA_ADAPTER_HANDLE adapter, u32 flags) {
    OXA_ADAPTER_FUNCTIONS& f = adapter->Functions;
    f.InitAdapterFunctions = _OxaMikaInitAdapterFunctions;
    f.InitializeAdapter = _OxaMikaInitializeAdapter;
    f.ReleaseAdapter = _OxaMikaReleaseAdapter;
    f.StartAdapter = _OxaMikaStartAdapter;
    f.StopAdapter = _OxaMikaStopAdapter;
    f.ResetAdapter = _OxaMikaResetAdapter;
    f.GetRegisterSetAddress = _OxaMikaGetRegisterSetAddress;
    f.GetRegisterSetIoAddress = _OxaMikaGetRegisterSetIoAddress;
    f.GetMsixMemorySize = _OxaMikaGetMsixMemorySize;
    f.SetIoMode = _OxaMikaSetIoMode;
    const u32 mode = flags & OXA_INIT_ACCESS_MODE_MASK;
    if (mode == 2u) {
        f.ReadMacRegister32 = _OxaMikaReadMacRegisterIo32;
        f.WriteMacRegister32 = _OxaMikaWriteMacRegisterIo32;
    } else if (mode == 1u && adapter->MacType == OXA_MIKA_MAC_ZRP) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Access to the CSR via PCI I/O Configuration Space - enabled\n");
        f.ReadMacRegister32 = _OxaGenericReadMacRegister32Pci;
        f.WriteMacRegister32 = _OxaGenericWriteMacRegister32Pci;
        f.IsPciCsrSupported = _OxaMikaIsPciCsrSupported;
    } else {
        f.ReadMacRegister32 = _OxaMikaReadMacRegister32;
        f.WriteMacRegister32 = _OxaMikaWriteMacRegister32;
    }
    f.ReadAdapterMacAddress = _OxaMikaReadAdapterMacAddress;
    f.GetTxQueueCount = _OxaMikaGetTxQueueCount;
    f.GetRxQueueCount = _OxaMikaGetRxQueueCount;
    f.GetFifoSize = _OxaMikaGetFifoSize;
    f.GetMaxPacketSize = _OxaMikaCalculateMaxPacketSize;
    f.InitializeOffloadCapabilities = _OxaMikaInitializeOffloadCapabilities;
    f.GetAdapterMsiXInterruptMask = _OxaMikaGetAdapterMsiXInterruptMask;
    f.IsRscCapable = _OxaMikaIsRscCapable;
    f.GetAdapterFamily = _OxaMikaGetAdapterFamily;
    f.GetDescriptorCacheSize = _OxaMikaGetDescriptorCacheSize;
    f.GetRssHwSpecs = _OxaMikaGetRssHwSpecs;
    f.GetMsiXCapabilities = _OxaGenericGetMsiXCapabilities;
    f.GetMsiCapabilities = _OxaGenericGetMsiCapabilities;
    _OxaMikaFillEepromFunctions(adapter);
    _OxaMikaFillFlashFunctions(adapter);
    _OxaMikaFillIdentifyFunctions(adapter);
    _OxaMikaFillLinkFunctions(adapter);
    _OxaMikaFillTxRxFunctions(adapter);
    _OxaMikaFillStatisticsFunctions(adapter);
    _OxaMikaFillOffloadFunctions(adapter);
}
