// Module 0's virtual-function adapter: a VF of the zqp opened as an
// adapter of its own (MAC type 63, the shared code's VF port), with a 16 KB
// register window, two queues each way, and a second handle on its parent
// PF for everything only the PF may do: link, station address, the
// transmit and receive enables of the pool, configuration access.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "shared/lumo/lumo_api.h"

#include <cstring>

#define OXA_VARO_VF_REGISTER_WINDOW 0x4000u
#define OXA_VARO_VF_MSIX_WINDOW 0x4000u
#define OXA_VARO_VF_QUEUES 2u
#define OXA_VARO_VF_MAX_PACKET 9216u
#define OXA_VARO_VF_OFFLOAD_CAPABILITIES 0x2055u
#define OXA_VARO_VF_MSIX_MASK 7u
#define OXA_VARO_VF_DESCRIPTOR_ADVANCED 1u
#define OXA_VARO_VF_DROP_ENABLE 0x80000000u
#define OXA_VARO_VMOLR_DEFAULTS 0x59010000u
// The request bit of the PF's configuration window into a VF.
#define OXA_VARO_PF_VF_CONFIG_REQUEST 0x80000000u
#define OXA_VARO_RCTL_VF_UNIT_BITS 0x801Au

// ---- Registers ----

// The registers a VF is expected to use. Only a debug aid: an offset off
// the list is reported and accessed all the same.
static const u32 Global_VaroVfRegisters[] = {
    0x0000, 0x0004, 0x0008, 0x0C40, 0x0F04, 0x0F10, 0x0F14, 0x0F18, 0x0F34, 0x0F3C, 0x0F40, 0x0F44, 0x0F48,
    0x0F50, 0x1048, 0x1520, 0x1524, 0x1528, 0x152C, 0x1530, 0x1580, 0x1680, 0x1684, 0x1688, 0x1700, 0x1740,
    0x24E8, 0x2828, 0x2830, 0x2928, 0x2930, 0x30E8, 0x34E8, 0x3828, 0x3838, 0x383C, 0x3928, 0x3938, 0x393C,
};
static const struct {
    u32 first;
    u32 last;
} Global_VaroVfRegisterRanges[] = {
    {0x0800, 0x083F}, {0x2800, 0x2818}, {0x2900, 0x2918}, {0x3800, 0x3818}, {0x3900, 0x3918},
};

BOOLEAN _OxaVaroVirtDoesRegisterExist(u32 offset) {
    for (u32 reg : Global_VaroVfRegisters) {
        if (reg == offset) {
            return TRUE;
        }
    }
    for (const auto& range : Global_VaroVfRegisterRanges) {
        if (offset >= range.first && offset <= range.last) {
            return TRUE;
        }
    }
    return FALSE;
}

// The window is 16 KB; an unaligned offset must keep the dword's last byte
// inside it.
static BOOLEAN _OxaVaroVirtIsWindowOffset(u32 offset) {
    return offset <= OXA_VARO_VF_REGISTER_WINDOW - sizeof(u32);
}

OXA_STATUS _OxaVaroVirtReadMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (!_OxaVaroVirtDoesRegisterExist(offset)) {
        OxaMaskedDebugPrint(OXA_DEBUG_MAC_READS, "Read of illegal register offset 0x%05x\n", offset);
    }
    if (!_OxaVaroVirtIsWindowOffset(offset)) {
        return OXA_STATUS_INVALID_MAC_REGISTER();
    }
    if (adapter->RegisterWindow == 0) {
        return OXA_STATUS_NOT_MAPPED();
    }
    *value = OxaReadRegister32(adapter->RegisterWindow + offset);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroVirtWriteMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (!_OxaVaroVirtDoesRegisterExist(offset)) {
        OxaMaskedDebugPrint(OXA_DEBUG_MAC_WRITES, "Write of illegal register offset 0x%05x\n", offset);
    }
    if (!_OxaVaroVirtIsWindowOffset(offset)) {
        return OXA_STATUS_INVALID_MAC_REGISTER();
    }
    if (adapter->RegisterWindow == 0) {
        return OXA_STATUS_NOT_MAPPED();
    }
    OxaWriteRegister32(adapter->RegisterWindow + offset, value);
    return OXA_SUCCESS;
}

// ---- Windows ----

static OXA_STATUS _OxaVaroVirtMap(u64 base, u32 length, OXA_UPTR* window) {
    OXA_UPTR mapped = 0;
    OXA_UPTR size = length;
    const OXA_STATUS status = OxaMmapAddress(&mapped, static_cast<u32>(base), static_cast<u32>(base >> 32), &size);
    if (status == OXA_SUCCESS) {
        *window = mapped;
    }
    return status;
}

OXA_STATUS _OxaVaroVirtGetMemoryAddress(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device) {
    const u64 base = OxaGetMemoryResource(device, 0, OXA_RESOURCE_TYPE_MEMORY);
    if (adapter->RegisterWindow != 0 || base == 0) {
        return OXA_SUCCESS;
    }
    adapter->RegisterWindowPhysical = base;
    return _OxaVaroVirtMap(base, OXA_VARO_VF_REGISTER_WINDOW, &adapter->RegisterWindow);
}

OXA_STATUS _OxaVaroVirtGetMsixAddress(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device) {
    const u64 base = OxaGetMemoryResource(device, 1, OXA_RESOURCE_TYPE_MEMORY);
    if (adapter->MsixWindow != 0 || base == 0) {
        return OXA_SUCCESS;
    }
    adapter->MsixWindowPhysical = base;
    return _OxaVaroVirtMap(base, OXA_VARO_VF_MSIX_WINDOW, &adapter->MsixWindow);
}

u32 _OxaVaroVirtGetMsixMemorySize(OXA_ADAPTER_HANDLE adapter) {
    (void)adapter;
    return OXA_VARO_VF_MSIX_WINDOW;
}

// What a VF open took, given back; also what a failed open leaves.
static void _OxaVaroVirtFreeResources(OXA_ADAPTER_HANDLE adapter) {
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    if (varo != NULL) {
        _OxaFreeMemory(varo->TxQueues, __FILE__, __LINE__);
        _OxaFreeMemory(varo->RxQueues, __FILE__, __LINE__);
        varo->TxQueues = NULL;
        varo->RxQueues = NULL;
    }
    if (adapter->RegisterWindow != 0) {
        OxaUnmapAddress(adapter->RegisterWindow, static_cast<u32>(adapter->RegisterWindowPhysical),
                        static_cast<u32>(adapter->RegisterWindowPhysical >> 32), OXA_VARO_VF_REGISTER_WINDOW);
        adapter->RegisterWindow = 0;
    }
    if (adapter->MsixWindow != 0) {
        OxaUnmapAddress(adapter->MsixWindow, static_cast<u32>(adapter->MsixWindowPhysical),
                        static_cast<u32>(adapter->MsixWindowPhysical >> 32), OXA_VARO_VF_MSIX_WINDOW);
        adapter->MsixWindow = 0;
    }
    if (adapter->SavedRegisters != NULL) {
        _OxaFreeMemory(adapter->SavedRegisters, __FILE__, __LINE__);
        adapter->SavedRegisters = NULL;
    }
    _OxaFreeMemory(adapter->ModulePrivate, __FILE__, __LINE__);
    adapter->ModulePrivate = NULL;
}

// ---- Identity ----

BOOLEAN _OxaVaroVirtIsSupportedVendorDevice(const PCI_DEVICE* header) {
    if (header == NULL) {
        return FALSE;
    }
    lumo_hw hw;
    memset(&hw, 0, sizeof(hw));
    hw.mac.type = lumo_undefined;
    hw.device_id = header->DeviceId;
    hw.vendor_id = header->VendorId;
    lumo_set_mac_type(&hw);
    return hw.mac.type > lumo_zqn ? TRUE : FALSE;
}

static u32 _OxaVaroVirtNumber(OXA_ADAPTER_HANDLE adapter) {
    return _OxaVaroGetVfNumber(&adapter->Location);
}

// ---- Open ----

OXA_STATUS _OxaVaroVirtInitializeSharedCode(OXA_ADAPTER_HANDLE adapter) {
    lumo_setup_init_funcs(OXA_VARO_HW(adapter), true);
    return OXA_SUCCESS;
}

void _OxaVaroVirtDetermineQueueCounts(OXA_ADAPTER_HANDLE adapter) {
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    varo->TxQueueCount = OXA_VARO_VF_QUEUES;
    varo->RxQueueCount = OXA_VARO_VF_QUEUES;
}

u32 _OxaVaroVirtCalculateMaxPacketSize(OXA_ADAPTER_HANDLE adapter) {
    (void)adapter;
    const u32 largest = OxaGetMaximumContiguousAllocationSize();
    return largest < OXA_VARO_VF_MAX_PACKET ? largest : OXA_VARO_VF_MAX_PACKET;
}

OXA_STATUS _OxaVaroVirtInitializeAdapter(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* device,
                                         OXA_ADAPTER_HANDLE* handle, u32 flags) {
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Entering _OxaVaroVirtInitializeAdapter\n");
    if (handle == NULL || device == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "  InitFlags       = 0x%08X\n", flags);
    OXA_ADAPTER_HANDLE adapter = *handle;
    if (adapter == NULL) {
        return OXA_STATUS_INVALID_HANDLE();
    }

    OXA_VARO_ADAPTER_INTERFACE* varo = static_cast<OXA_VARO_ADAPTER_INTERFACE*>(
        _OxaAllocateMemory(sizeof(OXA_VARO_ADAPTER_INTERFACE), __FILE__, __LINE__));
    if (varo == NULL) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Failed to allocate memory for adapter interface\n");
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    memset(varo, 0, sizeof(*varo));
    adapter->ModulePrivate = varo;
    _OxaVaroInstallSharedCodeGlue();

    // From here on a failure gives back what the open took: the core's
    // failure path frees only the adapter structure.
    if (!_OxaVaroSetMacIdFromPci(adapter)) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Device appears to not be a supported 1gb device\n");
        _OxaVaroVirtFreeResources(adapter);
        return OXA_STATUS_INIT_FAILED();
    }

    _OxaVaroVirtGetMemoryAddress(adapter, device);
    _OxaVaroVirtGetMsixAddress(adapter, device);
    if (adapter->RegisterWindow == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Device could not get mapped memory address\n");
        _OxaVaroVirtFreeResources(adapter);
        return OXA_STATUS_INIT_FAILED();
    }

    _OxaVaroVirtInitAdapterFunctions(adapter);
    lumo_hw* hw = &varo->Hw;
    hw->back = adapter;
    hw->hw_addr = adapter->RegisterWindow;
    hw->mac.get_link_status = 0;
    memset(hw->mac.addr, 0, sizeof(hw->mac.addr));
    adapter->AdapterStopped = 1;

    _OxaVaroVirtInitializeSharedCode(adapter);
    _OxaVaroGetBusInfo(adapter);
    _OxaVaroSetDefaultLinkSettings(adapter, &adapter->LinkSettings);
    _OxaVaroMapLinkSettingsToShared(&adapter->LinkSettings, hw);
    // A VF has no flash.
    memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));

    _OxaVaroVirtDetermineQueueCounts(adapter);
    varo->TxQueues = _OxaVaroAllocateTxRecords(varo->TxQueueCount);
    varo->RxQueues = _OxaVaroAllocateRxRecords(varo->RxQueueCount);

    adapter->MaxPacketSize = _OxaVaroVirtCalculateMaxPacketSize(adapter);
    adapter->VirtualFunction = 1;

    // The parent last: its open's result is the VF's.
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(location0, location1, location2, location3);
    memset(&adapter->ParentLocation, 0, sizeof(adapter->ParentLocation));
    OXA_STATUS status =
        OxaGetDeviceLocationFromPciExpressSlot(static_cast<u16>(location.ParentWord), &adapter->ParentLocation);
    if (status == OXA_SUCCESS) {
        const _OXA_LOCATION_WORDS parent = OxaLocationWords(&adapter->ParentLocation);
        status = OxaInitializeAdapter(parent.Word[0], parent.Word[1], parent.Word[2], parent.Word[3], NULL,
                                      &adapter->ParentHandle, 0);
    }
    // The VF's unit switches and configuration access write the parent's
    // pool registers: only a zqp has them.
    if (status == OXA_SUCCESS && OXA_VARO_TYPE(adapter->ParentHandle) != OXA_VARO_MAC_ZQP) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "The parent of a VF must be a zqp, not MAC type %d\n",
                            OXA_VARO_TYPE(adapter->ParentHandle));
        OxaReleaseAdapter(adapter->ParentHandle);
        status = OXA_STATUS_INVALID_PCI_SLOT();
    }
    if (status != OXA_SUCCESS) {
        adapter->ParentHandle = NULL;
        _OxaVaroVirtFreeResources(adapter);
    }
    return status;
}

// ---- Hardware initialisation, start, stop, reset, release ----

BOOLEAN _OxaVaroVirtInitHardware(OXA_ADAPTER_HANDLE adapter) {
    if (adapter->HardwareInitialized) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Initialization skipped because NIC is already initialized.\n");
        return TRUE;
    }
    lumo_hw* hw = OXA_VARO_HW(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Reading MAC Address from shared code\n");
    u8 mac[LUMO_ETH_ADDR_LEN];
    memset(mac, 0, sizeof(mac));
    _OxaVaroVirtReadAdapterMacAddress(adapter, mac);
    memcpy(hw->mac.perm_addr, mac, sizeof(mac));
    lumo_reset_hw(hw);
    OxaDelayMilliseconds(5);
    _OxaVaroResetAllTransmitBuffers(adapter);
    OxaDebugPrintPushMask(OxaGetCurrentDebugPrintMask() | OXA_DEBUG_SHARED_CODE);
    lumo_init_hw(hw);
    OxaDebugPrintPopMask();
    hw->dev_spec.vf.vf_number = _OxaVaroVirtNumber(adapter);
    adapter->HardwareInitialized = 1;
    return TRUE;
}

OXA_STATUS _OxaVaroVirtSetupTxRxResources(OXA_ADAPTER_HANDLE adapter) {
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    for (u32 q = 0; varo->TxQueues != NULL && q < varo->TxQueueCount; q++) {
        varo->TxQueues[q].DescriptorType = OXA_VARO_VF_DESCRIPTOR_ADVANCED;
    }
    for (u32 q = 0; varo->RxQueues != NULL && q < varo->RxQueueCount; q++) {
        varo->RxQueues[q].DescriptorType = OXA_VARO_VF_DESCRIPTOR_ADVANCED;
    }
    return _OxaVaroSetupTxRxResources(adapter);
}

static OXA_STATUS _OxaVaroVirtSetupRxDefaults(OXA_ADAPTER_HANDLE adapter) {
    return _OxaVaroVirtSetupRxDefaultsOnQueue(adapter, 0);
}

OXA_STATUS _OxaVaroVirtStartAdapter(OXA_ADAPTER_HANDLE adapter) {
    static const _OXA_VARO_START_STEPS steps = {
        _OxaVaroVirtStopAdapter,
        _OxaVaroVirtInitHardware,
        _OxaVaroVirtSetupTxRxResources,
        _OxaVaroVirtSetupRxDefaults,
        "OxaVaroVirtStartAdapter failed to allocate TX resources\n",
        "OxaVaroVirtStartAdapter failed to allocate RX resources\n",
    };
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "_OxaVaroVirtStartAdapter: Begin \n");
    return _OxaVaroStartAdapterSteps(adapter, steps);
}

OXA_STATUS _OxaVaroVirtStopAdapter(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "_OxaVaroVirtStopAdapter: Begin \n");
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION,
                        "Stopping the transmit unit, receive unit, and masking off interrupts\n");
    OxaSetTransmitUnit(adapter, 0);
    OxaSetReceiveUnit(adapter, 0);
    OxaSetInterrupts(adapter, 0);
    adapter->AdapterStopped = 1;
    OxaDelayMilliseconds(500);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroVirtResetAdapter(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OxaStopAdapter(adapter);
    _OxaVaroSetDefaultLinkSettings(adapter, &adapter->LinkSettings);
    _OxaVaroMapLinkSettingsToShared(&adapter->LinkSettings, OXA_VARO_HW(adapter));
    adapter->HardwareInitialized = 0;
    return OxaStartAdapter(adapter);
}

OXA_STATUS _OxaVaroVirtReleaseAdapter(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "_OxaVaroVirtReleaseAdapter: Begin \n");
    if (adapter->ParentHandle != NULL) {
        OxaReleaseAdapter(adapter->ParentHandle);
        adapter->ParentHandle = NULL;
    }
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    if (varo != NULL && (adapter->InitFlags & OXA_INIT_FULL)) {
        OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Stopping the adapter\n");
        OxaStopAdapter(adapter);
        OxaDelayMilliseconds(10);
        OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Resetting the hardware\n");
        lumo_reset_hw(&varo->Hw);
        adapter->HardwareInitialized = 0;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Freeing tx/rx resources\n");
    if (varo != NULL) {
        OxaVaroFreeTransmitResources(adapter);
        if (varo->RxQueues != NULL && varo->RxQueueCount != 0) {
            OxaVaroFreeReceiveResources(adapter);
        }
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Unmapping registerset and flash\n");
    _OxaVaroVirtFreeResources(adapter);
    return OXA_SUCCESS;
}

// ---- Queues and units ----

OXA_STATUS _OxaVaroVirtSetupRxDefaultsOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    const u32 size = _OxaVaroBufferSize();
    const u32 descriptorType =
        varo->RxQueues != NULL && queue < varo->RxQueueCount ? varo->RxQueues[queue].DescriptorType : 0;
    const u32 reg = _OxaVaroQueueBlock(queue, FALSE) + LUMO_QUEUE_SRRCTL;
    u32 srrctl = _OxaVaroRead(adapter, reg);
    if (size > 2048) {
        srrctl |= size >> 10;
    }
    srrctl &= ~(0x00003F00u | 0x06000000u);
    srrctl |= (descriptorType << 25) | OXA_VARO_VF_DROP_ENABLE;
    _OxaVaroWrite(adapter, reg, srrctl);
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Wrote 0x%08x to the SRRCTL%d\n", srrctl, queue);
    // The pool's offload register lies outside the VF's window: the VF's
    // own access refuses it, as it refuses every register from 0x4000.
    const u32 vmolr = LUMO_VMOLR + 4u * queue;
    const u32 value = _OxaVaroRead(adapter, vmolr) | OXA_VARO_VMOLR_DEFAULTS;
    _OxaVaroWrite(adapter, vmolr, value);
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Wrote 0x%08x to the VMOLR\n", value);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroVirtSetTxDescriptorType(OXA_ADAPTER_HANDLE adapter, u32 type) {
    if (type != OXA_VARO_VF_DESCRIPTOR_ADVANCED) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET,
                            "_OxaVaroVirtSetTxDescriptorType forcing advanced descriptor type. %d was requested.\n",
                            OXA_VARO_VF_DESCRIPTOR_ADVANCED);
    }
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    for (u32 q = 0; varo->TxQueues != NULL && q < varo->TxQueueCount; q++) {
        if (varo->TxQueues[q].DescriptorType != OXA_VARO_VF_DESCRIPTOR_ADVANCED) {
            varo->TxQueues[q].DescriptorType = OXA_VARO_VF_DESCRIPTOR_ADVANCED;
            OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Setting TX descriptor type %d\n", OXA_VARO_VF_DESCRIPTOR_ADVANCED);
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroVirtSetRxDescriptorType(OXA_ADAPTER_HANDLE adapter, u32 type) {
    if (type != OXA_VARO_VF_DESCRIPTOR_ADVANCED) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET,
                            "_OxaVaroVirtSetRxDescriptorType forcing advanced descriptor type. %d was requested.\n",
                            OXA_VARO_VF_DESCRIPTOR_ADVANCED);
    }
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    const u32 before = varo->CurrentRxQueue;
    for (u32 q = 0; varo->RxQueues != NULL && q < varo->RxQueueCount; q++) {
        OXA_VARO_RX_CONTROL& record = varo->RxQueues[q];
        if (record.DescriptorType == OXA_VARO_VF_DESCRIPTOR_ADVANCED) {
            continue;
        }
        record.DescriptorType = OXA_VARO_VF_DESCRIPTOR_ADVANCED;
        if (record.Ring != 0) {
            _OxaVaroSetupRxDefaultsOnQueue(adapter, q);
        }
    }
    if (varo->CurrentRxQueue != before) {
        OxaSetCurrentRxQueue(adapter, before);
    }
    return OXA_SUCCESS;
}

static void _OxaVaroVirtClearQueueEnables(OXA_ADAPTER_HANDLE adapter, u32 count, BOOLEAN transmit) {
    for (u32 q = 0; q < count; q++) {
        const u32 control = _OxaVaroQueueBlock(q, transmit) + LUMO_QUEUE_DCTL;
        _OxaVaroWrite(adapter, control, _OxaVaroRead(adapter, control) & ~LUMO_QUEUE_ENABLE);
    }
}

OXA_STATUS _OxaVaroVirtSetTransmitUnit(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    if (!enable) {
        _OxaVaroVirtClearQueueEnables(adapter, varo->TxQueueCount, TRUE);
        return OXA_SUCCESS;
    }
    // The pool's transmit enable and the port's transmit unit are the PF's.
    OXA_ADAPTER_HANDLE parent = adapter->ParentHandle;
    if (parent != NULL) {
        const u32 bit = 1u << _OxaVaroVirtNumber(adapter);
        _OxaVaroWrite(parent, LUMO_VFRE, _OxaVaroRead(parent, LUMO_VFRE) | bit);
        const u32 tctl = _OxaVaroRead(parent, LUMO_TCTL);
        if ((tctl & OXA_VARO_TCTL_ENABLE) == 0) {
            _OxaVaroWrite(parent, LUMO_TCTL, tctl | OXA_VARO_TCTL_ENABLE);
        }
    }
    const u32 control = _OxaVaroQueueBlock(0, TRUE) + LUMO_QUEUE_DCTL;
    _OxaVaroWrite(adapter, control, _OxaVaroRead(adapter, control) | LUMO_QUEUE_ENABLE);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroVirtSetReceiveUnit(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    if (!enable) {
        _OxaVaroVirtClearQueueEnables(adapter, varo->RxQueueCount, FALSE);
        return OXA_SUCCESS;
    }
    // Without a ring the queue would fetch descriptors from address 0 and
    // its tail would be the count 0 less one: neither the queue nor the
    // pool is switched on.
    if (varo->RxQueues == NULL || varo->RxQueues[0].Ring == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    const u32 block = _OxaVaroQueueBlock(0, FALSE);
    u32 control = _OxaVaroRead(adapter, block + LUMO_QUEUE_DCTL) & ~LUMO_QUEUE_ENABLE;
    _OxaVaroWrite(adapter, block + LUMO_QUEUE_DCTL, control);
    control |= LUMO_QUEUE_ENABLE;
    _OxaVaroWrite(adapter, block + LUMO_QUEUE_DCTL, control);
    _OxaVaroWrite(adapter, block + 0x10, 0);
    _OxaVaroWrite(adapter, block + 0x18, varo->RxQueues[0].DescriptorCount - 1);
    OXA_ADAPTER_HANDLE parent = adapter->ParentHandle;
    if (parent != NULL) {
        const u32 bit = 1u << _OxaVaroVirtNumber(adapter);
        _OxaVaroWrite(parent, LUMO_VFTE, _OxaVaroRead(parent, LUMO_VFTE) | bit);
        const u32 rctl = _OxaVaroRead(parent, LUMO_RCTL);
        if ((rctl & OXA_VARO_RCTL_VF_UNIT_BITS) != OXA_VARO_RCTL_VF_UNIT_BITS) {
            _OxaVaroWrite(parent, LUMO_RCTL, rctl | OXA_VARO_RCTL_VF_UNIT_BITS);
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroVirtSetInterrupts(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    (void)adapter;
    (void)enable;
    return OXA_SUCCESS;
}

BOOLEAN _OxaVaroVirtIsQueueEnabled(OXA_ADAPTER_HANDLE adapter, u32 queue, u8 transmit) {
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    const u32 count = transmit ? varo->TxQueueCount : varo->RxQueueCount;
    if (queue >= count) {
        return FALSE;
    }
    const u32 control = _OxaVaroQueueBlock(queue, transmit ? TRUE : FALSE) + LUMO_QUEUE_DCTL;
    return (_OxaVaroRead(adapter, control) & LUMO_QUEUE_ENABLE) != 0 ? TRUE : FALSE;
}

// ---- Link and identity, through the parent ----

OXA_STATUS _OxaVaroVirtGetLinkState(OXA_ADAPTER_HANDLE adapter, OXA_LINK_STATE* state) {
    return OxaGetLinkState(adapter->ParentHandle, state);
}

OXA_STATUS _OxaVaroVirtGetLinkCapabilities(OXA_ADAPTER_HANDLE adapter, u32* capabilities) {
    return OxaGetLinkCapabilities(adapter->ParentHandle, capabilities);
}

OXA_MEDIA_TYPE _OxaVaroVirtGetMediaType(OXA_ADAPTER_HANDLE adapter) {
    return OxaGetMediaType(adapter->ParentHandle);
}

// No link set-up: the link is the PF's.
OXA_STATUS _OxaVaroVirtResetLink(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings, OXA_LINK_STATE* state) {
    (void)settings;
    if (state != NULL) {
        OxaGetLinkState(adapter, state);
    }
    return OXA_SUCCESS;
}

// One flag for the whole process, whichever VF asks.
static BOOLEAN Global_VaroVfLinkChangeReported = FALSE;

BOOLEAN _OxaVaroVirtHasLinkChanged(OXA_ADAPTER_HANDLE adapter) {
    (void)_OxaVaroRead(adapter, LUMO_STATUS);
    if (Global_VaroVfLinkChangeReported) {
        return FALSE;
    }
    Global_VaroVfLinkChangeReported = TRUE;
    return TRUE;
}

// The VF's address is the parent's receive-address entry numbered as the
// VF (entry i holds VF i's derived address once the VFs are enabled).
OXA_STATUS _OxaVaroVirtReadAdapterMacAddress(OXA_ADAPTER_HANDLE adapter, u8* mac) {
    if (mac == NULL) {
        return OXA_SUCCESS;
    }
    u64 pool = 0;
    u8 valid = 0;
    OxaGetRarEntry(adapter->ParentHandle, _OxaVaroVirtNumber(adapter), mac, &pool, &valid);
    return OXA_SUCCESS;
}

// ---- Configuration space, through the parent's window into its VFs ----

static u32 _OxaVaroVirtConfigAddress(OXA_ADAPTER_HANDLE adapter, u32 dword) {
    return dword * 4u | OXA_VARO_PF_VF_CONFIG_REQUEST | (_OxaVaroVirtNumber(adapter) << 16);
}

OXA_STATUS _OxaVaroVirtReadPciConfig32(OXA_ADAPTER_HANDLE adapter, u32 dword, u32* value) {
    OXA_ADAPTER_HANDLE parent = adapter->ParentHandle;
    if (parent == NULL || value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OxaVaroWrite(parent, LUMO_VF_CONFIG_ADDRESS, _OxaVaroVirtConfigAddress(adapter, dword));
    *value = _OxaVaroRead(parent, LUMO_VF_CONFIG_DATA);
    _OxaVaroWrite(parent, LUMO_VF_CONFIG_ADDRESS, 0);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroVirtWritePciConfig32(OXA_ADAPTER_HANDLE adapter, u32 dword, u32 value) {
    OXA_ADAPTER_HANDLE parent = adapter->ParentHandle;
    if (parent == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OxaVaroWrite(parent, LUMO_VF_CONFIG_ADDRESS, _OxaVaroVirtConfigAddress(adapter, dword));
    _OxaVaroWrite(parent, LUMO_VF_CONFIG_DATA, value);
    _OxaVaroWrite(parent, LUMO_VF_CONFIG_ADDRESS, 0);
    return OXA_SUCCESS;
}

// ---- Small answers ----

OXA_STATUS _OxaVaroVirtInitializeOffloadCapabilities(OXA_ADAPTER_HANDLE adapter) {
    adapter->OffloadCapabilities = OXA_VARO_VF_OFFLOAD_CAPABILITIES;
    return OXA_SUCCESS;
}

u32 _OxaVaroVirtGetAdapterMsiXInterruptMask(OXA_ADAPTER_HANDLE adapter) {
    (void)adapter;
    return OXA_VARO_VF_MSIX_MASK;
}

i32 _OxaVaroVirtGetAdapterFamily(OXA_ADAPTER_HANDLE adapter) {
    (void)adapter;
    return 0;
}

// ---- The operation table ----

void _OxaVaroVirtInitAdapterFunctions(OXA_ADAPTER_HANDLE adapter) {
    OXA_ADAPTER_FUNCTIONS* f = &adapter->Functions;
    // Every slot not listed stays empty.
    memset(f, 0, sizeof(*f));
    f->InitializeAdapter = _OxaVaroVirtInitializeAdapter;
    f->ReleaseAdapter = _OxaVaroVirtReleaseAdapter;
    f->StartAdapter = _OxaVaroVirtStartAdapter;
    f->StopAdapter = _OxaVaroVirtStopAdapter;
    f->ResetAdapter = _OxaVaroVirtResetAdapter;
    f->GetRegisterSetAddress = OxaVaroGetRegisterSetAddress;
    f->ReadMacRegister32 = _OxaVaroVirtReadMacRegister32;
    f->WriteMacRegister32 = _OxaVaroVirtWriteMacRegister32;
    f->ReadMsixMemory32 = _OxaVaroReadMsixMemory32;
    f->WriteMsixMemory32 = _OxaVaroWriteMsixMemory32;
    f->GetMsixMemorySize = _OxaVaroVirtGetMsixMemorySize;

    // Rings, queues and packets: the PF's own functions.
    f->AllocateTransmitResources = OxaVaroAllocateTransmitResources;
    f->AllocateReceiveResources = OxaVaroAllocateReceiveResources;
    f->FreeTransmitResources = OxaVaroFreeTransmitResources;
    f->FreeReceiveResources = OxaVaroFreeReceiveResources;
    f->SetTransmitUnit = _OxaVaroVirtSetTransmitUnit;
    f->SetReceiveUnit = _OxaVaroVirtSetReceiveUnit;
    f->SetInterrupts = _OxaVaroVirtSetInterrupts;
    f->TransmitDataOnQueue = _OxaVaroTransmitDataOnQueue;
    f->TransmitDataOnQueueAndConfirm = _OxaVaroTransmitDataOnQueueAndConfirm;
    f->TransmitDescriptorOnQueue = _OxaVaroTransmitDescriptorOnQueue;
    f->ReceiveDataOnQueue = _OxaVaroReceiveDataOnQueue;
    f->ReceiveDataAndDescriptorOnQueue = _OxaVaroReceiveDataAndDescriptorOnQueue;
    f->TransmitDataAndDescriptorOnQueue = _OxaVaroTransmitDataAndDescriptorOnQueue;
    f->GetTransmitResourceCountOnQueue = _OxaGetTransmitResourceCountOnQueue;
    f->GetReceiveResourceCountOnQueue = _OxaVaroGetReceiveResourceCountOnQueue;
    f->SetRxDescriptorType = _OxaVaroVirtSetRxDescriptorType;
    f->SetTxDescriptorType = _OxaVaroVirtSetTxDescriptorType;
    f->GetRxDescriptorType = _OxaVaroGetRxDescriptorType;
    f->GetTxDescriptorType = _OxaVaroGetTxDescriptorType;
    f->SetResourceCalculationMethod = _OxaVaroSetResourceCalculationMethod;
    f->GetSupportedResourceMethods = _OxaVaroGetSupportedResourceMethods;

    // Link and identity through the parent.
    f->ResetLink = _OxaVaroVirtResetLink;
    f->GetLinkState = _OxaVaroVirtGetLinkState;
    f->GetLinkSettings = OxaVaroGetLinkSettings;
    f->GetLinkCapabilities = _OxaVaroVirtGetLinkCapabilities;
    f->HasLinkChanged = _OxaVaroVirtHasLinkChanged;
    f->ReadAdapterMacAddress = _OxaVaroVirtReadAdapterMacAddress;
    f->GetMediaType = _OxaVaroVirtGetMediaType;

    // The VF's own statistics registers; the clear is the PF's.
    f->GetAdapterStatistics = _OxaVaroVirtGetAdapterStatistics;
    f->ClearAdapterStatistics = OxaVaroClearAdapterStatistics;
    f->UpdateTxRxStatistics = _OxaVaroVirtUpdateTxRxStatistics;

    f->GetRxControlStructure = OxaVaroGetRxControlStructure;
    f->GetRxControlStructureForQueue = _OxaVaroGetRxControlStructureForQueue;
    f->GetTxControlStructure = OxaVaroGetTxControlStructure;
    f->GetTxControlStructureForQueue = _OxaVaroGetTxControlStructureForQueue;
    f->GetCurrentTxHwBuffer = _OxaVaroGetCurrentTxHwBuffer;
    f->GetCurrentRxHwBuffer = _OxaVaroGetCurrentRxHwBuffer;
    f->GiveCurrentRxResourceBackToHw = _OxaVaroGiveCurrentRxResourceBackToHw;
    f->SetCurrentTxQueue = _OxaVaroSetCurrentTxQueue;
    f->SetCurrentRxQueue = _OxaVaroSetCurrentRxQueue;
    f->GetCurrentTxQueue = _OxaVaroGetCurrentTxQueue;
    f->GetCurrentRxQueue = _OxaVaroGetCurrentRxQueue;
    f->GetTxQueueCount = _OxaVaroGetTxQueueCount;
    f->GetRxQueueCount = _OxaVaroGetRxQueueCount;
    f->IsQueueEnabled = _OxaVaroVirtIsQueueEnabled;
    f->GetTxResourceAllocationAmount = _OxaVaroGetTxResourceAllocationAmount;
    f->GetRxResourceAllocationAmount = _OxaVaroGetRxResourceAllocationAmount;
    f->LoadPackets = _OxaVaroLoadPackets;
    f->TransmitPackets = _OxaVaroTransmitPackets;
    f->GetMaxPacketSize = _OxaVaroVirtCalculateMaxPacketSize;

    f->InitializeOffloadCapabilities = _OxaVaroVirtInitializeOffloadCapabilities;
    f->SetOffloadMode = _OxaVaroSetOffloadMode;
    f->GetAdapterMsiXInterruptMask = _OxaVaroVirtGetAdapterMsiXInterruptMask;
    f->SendVirtualMail = _OxaVaroSendVirtualFunctionMail;
    f->ReceiveVirtualMail = _OxaVaroRcvVirtualFunctionMail;
    f->GetAdapterFamily = _OxaVaroVirtGetAdapterFamily;
    f->GetTransmitDescriptorCountOnQueue = _OxaVaroGetTransmitDescriptorCountOnQueue;
}
