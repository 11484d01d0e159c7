// Module 2's device matching and branding, open and release, start, stop
// and reset, register access (memory and the indirect port window),
// interrupts, the transmit and receive units, FIFO access and the
// operation table.
#include "adapters/module2/doro_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxadevice.h"
#include "access/src/oxaflash.h"
#include "access/src/oxaos.h"
#include "shared/tova/tova_osdep.h"

#include <cstring>

// ---- Devices ----

static const u16 Global_DoroDeviceIds[] = {0x1048, 0x109E, 0x1A48, 0x1B48};

static BOOLEAN _OxaDoroIsDeviceId(u16 deviceId) {
    for (u16 id : Global_DoroDeviceIds) {
        if (id == deviceId) {
            return TRUE;
        }
    }
    return FALSE;
}

BOOLEAN OxaIsVyr10GbeDevice(const PCI_DEVICE* header) {
    return header != NULL && header->VendorId == OXA_KAVEX_VENDOR_ID && _OxaDoroIsDeviceId(header->DeviceId);
}

#define OXA_DORO_NAME(id, subsystem, name) \
    { OXA_KAVEX_VENDOR_ID, id, subsystem, OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_REVISION, name }
static const OXA_BRANDING_ENTRY Global_Module2AdapterLookupTable[] = {
    OXA_DORO_NAME(0x1048, 0xA01F, "Kavex Doro 10 Gigabit LR Server Adapter"),
    OXA_DORO_NAME(0x1048, 0xA11F, "Kavex Doro 10 Gigabit LR Dual Port Server Adapter"),
    OXA_DORO_NAME(0x1048, OXA_BRANDING_ANY_SUBSYSTEM, "Kavex Doro 10 Gigabit LR Network Connection"),
    OXA_DORO_NAME(0x109E, 0xA01F, "Kavex Doro 10 Gigabit CX4 Server Adapter"),
    OXA_DORO_NAME(0x109E, OXA_BRANDING_ANY_SUBSYSTEM, "Kavex Doro 10 Gigabit CX4 Network Connection"),
    OXA_DORO_NAME(0x1A48, 0xA01F, "Kavex Doro 10 Gigabit SR Server Adapter"),
    OXA_DORO_NAME(0x1A48, 0xA11F, "Kavex Doro 10 Gigabit SR Dual Port Server Adapter"),
    OXA_DORO_NAME(0x1A48, OXA_BRANDING_ANY_SUBSYSTEM, "Kavex Doro 10 Gigabit SR Network Connection"),
    OXA_DORO_NAME(0x1B48, 0xA01F, "Kavex Doro 10 Gigabit LR-2 Server Adapter"),
    OXA_DORO_NAME(0x1B48, 0xA11F, "Kavex Doro 10 Gigabit LR-2 Dual Port Server Adapter"),
    OXA_DORO_NAME(0x1B48, OXA_BRANDING_ANY_SUBSYSTEM, "Kavex Doro 10 Gigabit LR-2 Network Connection"),
    {0xFFFF, 0xFFFF, OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_REVISION,
     "Unknown Device"},
};
#undef OXA_DORO_NAME
static_assert(sizeof(Global_Module2AdapterLookupTable) / sizeof(Global_Module2AdapterLookupTable[0]) == 12,
              "twelve branding rows");

const OXA_BRANDING_ENTRY* _OxaDoroAdapterLookupTable(u32* rows) {
    *rows = sizeof(Global_Module2AdapterLookupTable) / sizeof(Global_Module2AdapterLookupTable[0]);
    return Global_Module2AdapterLookupTable;
}

// ---- Register access ----

u32 _OxaDoroRead32(OXA_ADAPTER_HANDLE adapter, u32 offset) {
    u32 value = 0;
    if (adapter->Functions.ReadMacRegister32 == NULL ||
        adapter->Functions.ReadMacRegister32(adapter, offset, &value) != OXA_SUCCESS) {
        return 0;
    }
    return value;
}

void _OxaDoroWrite32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    if (adapter->Functions.WriteMacRegister32 != NULL) {
        (void)adapter->Functions.WriteMacRegister32(adapter, offset, value);
    }
}

static OXA_STATUS OxaDoroReadMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    // The access's last byte must lie inside the mapped window too.
    if (offset > OXA_DORO_REGISTER_WINDOW - 4) {
        return OXA_STATUS_INVALID_MAC_REGISTER();
    }
    *value = OxaReadRegister32(adapter->RegisterWindow + offset);
    return OXA_SUCCESS;
}

static OXA_STATUS OxaDoroWriteMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (offset > OXA_DORO_REGISTER_WINDOW - 4) {
        return OXA_STATUS_INVALID_MAC_REGISTER();
    }
    OxaWriteRegister32(adapter->RegisterWindow + offset, value);
    return OXA_SUCCESS;
}

// The indirect window: the register's offset at the port base, its value
// at base + 4.
static OXA_STATUS OxaDoroReadMacRegisterIo32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (adapter->IoBase == 0) {
        return OXA_STATUS_IO_FAILURE();
    }
    if (offset >= OXA_DORO_REGISTER_WINDOW) {
        return OXA_STATUS_INVALID_MAC_REGISTER();
    }
    OxaWritePort32(adapter->IoBase, offset);
    *value = OxaReadPort32(static_cast<u16>(adapter->IoBase + 4));
    return OXA_SUCCESS;
}

static OXA_STATUS OxaDoroWriteMacRegisterIo32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (adapter->IoBase == 0) {
        return OXA_STATUS_IO_FAILURE();
    }
    if (offset >= OXA_DORO_REGISTER_WINDOW) {
        return OXA_STATUS_INVALID_MAC_REGISTER();
    }
    OxaWritePort32(adapter->IoBase, offset);
    OxaWritePort32(static_cast<u16>(adapter->IoBase + 4), value);
    return OXA_SUCCESS;
}

static OXA_UPTR OxaDoroGetRegisterSetAddress(OXA_ADAPTER_HANDLE adapter, u64* physical) {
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

static u16 OxaDoroGetRegisterSetIoAddress(OXA_ADAPTER_HANDLE adapter) {
    return _OxaIsHandleValidFunc(adapter) ? adapter->IoBase : 0;
}

// ---- Control ----

static OXA_STATUS OxaDoroSetInterrupts(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (enable == 1) {
        _OxaDoroWrite32(adapter, TOVA_IMS, 0xFFFFFFFFu);
    } else if (enable == 0) {
        _OxaDoroWrite32(adapter, TOVA_IMC, 0xFFFFFFFFu);
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaDoroSetUnit(OXA_ADAPTER_HANDLE adapter, u32 reg, u32 bit, BOOLEAN on) {
    const u32 value = _OxaDoroRead32(adapter, reg);
    _OxaDoroWrite32(adapter, reg, on ? (value | bit) : (value & ~bit));
    return OXA_SUCCESS;
}

static OXA_STATUS OxaDoroSetReceiveUnit(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    return _OxaDoroSetUnit(adapter, TOVA_RCTL, TOVA_UNIT_ENABLE, enable != 0);
}

static OXA_STATUS OxaDoroSetTransmitUnit(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    return _OxaDoroSetUnit(adapter, TOVA_TCTL, TOVA_UNIT_ENABLE, enable != 0);
}

static OXA_STATUS _OxaDoroSetStoreBadPacket(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    return _OxaDoroSetUnit(adapter, TOVA_RCTL, TOVA_RCTL_STORE_BAD, enable == 1);
}

static u32 OxaDoroGetFifoSize(OXA_ADAPTER_HANDLE) {
    return OXA_DORO_FIFO_BYTES;
}

static OXA_STATUS _OxaDoroGetFifoRange(OXA_ADAPTER_HANDLE, u32 transmit, u32* first, u32* end) {
    const u32 start = transmit != 0 ? 0x10000u : 0u;
    const u32 stop = transmit != 0 ? 0x12000u : 0x10000u;
    if (first != NULL) {
        *first = start;
    }
    if (end != NULL) {
        *end = stop;
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaDoroReadFifo32(OXA_ADAPTER_HANDLE adapter, u32 index, u32* value) {
    if (!_OxaIsHandleValidFunc(adapter) || value == NULL || index >= OXA_DORO_FIFO_BYTES / 4) {
        return OXA_INVALID_PARAMETER;
    }
    u32 offset = index * 4;
    if (offset < OXA_DORO_RX_FIFO_BYTES) {
        _OxaDoroWrite32(adapter, TOVA_RX_FIFO_PAGE, offset & ~0xFFFu);
        *value = _OxaDoroRead32(adapter, TOVA_RX_FIFO_WINDOW + (offset & 0xFFFu));
    } else {
        offset -= OXA_DORO_RX_FIFO_BYTES;
        _OxaDoroWrite32(adapter, TOVA_TX_FIFO_PAGE, offset & ~0xFFFu);
        *value = _OxaDoroRead32(adapter, TOVA_TX_FIFO_WINDOW + (offset & 0xFFFu));
    }
    return OXA_SUCCESS;
}

static OXA_STATUS OxaDoroGetPhyId(OXA_ADAPTER_HANDLE adapter, u32* id) {
    if (!_OxaIsHandleValidFunc(adapter) || id == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *id = OXA_DORO_HW(adapter)->phy_id;
    return OXA_SUCCESS;
}

static i32 OxaDoroGetPhyAddress(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return static_cast<i32>(0xFFFFFFFFu);
    }
    return static_cast<i32>(OXA_DORO_HW(adapter)->mdio_type);
}

static OXA_STATUS _OxaDoroSetPhyDevice(OXA_ADAPTER_HANDLE adapter, u32 device) {
    if (!_OxaIsHandleValidFunc(adapter) || (device != 1 && device != 3 && device != 4)) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_DORO_HW(adapter)->mdio_type = device;
    return OXA_SUCCESS;
}

static OXA_MEDIA_TYPE _OxaDoroGetMediaType(OXA_ADAPTER_HANDLE) {
    return OXA_MEDIA_FIBER;
}

static OXA_STATUS _OxaDoroGetLinkCapabilities(OXA_ADAPTER_HANDLE, u32* speeds) {
    if (speeds == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *speeds = OXA_DORO_LINK_SPEED;
    return OXA_SUCCESS;
}

static i32 _OxaDoroGetAdapterFamily(OXA_ADAPTER_HANDLE) {
    return OXA_DORO_FAMILY;
}

OXA_STATUS OxaDoroAcquireTxControlPointer(OXA_ADAPTER_HANDLE adapter, void** record) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (record == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *record = &OXA_DORO_INTERFACE(adapter)->Tx;
    return OXA_SUCCESS;
}

OXA_STATUS OxaDoroAcquireRxControlPointer(OXA_ADAPTER_HANDLE adapter, void** record) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (record == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *record = &OXA_DORO_INTERFACE(adapter)->Rx;
    return OXA_SUCCESS;
}

OXA_STATUS OxaDoroReleaseTxControlPointer(OXA_ADAPTER_HANDLE adapter) {
    return _OxaIsHandleValidFunc(adapter) ? OXA_SUCCESS : OXA_STATUS_INVALID_HANDLE();
}

OXA_STATUS OxaDoroReleaseRxControlPointer(OXA_ADAPTER_HANDLE adapter) {
    return _OxaIsHandleValidFunc(adapter) ? OXA_SUCCESS : OXA_STATUS_INVALID_HANDLE();
}

// ---- Start, stop, reset ----

static OXA_STATUS OxaDoroStartAdapter(OXA_ADAPTER_HANDLE adapter) {
    tova_hw* hw = OXA_DORO_HW(adapter);
    if (!hw->adapter_stopped) {
        return OXA_SUCCESS;
    }
    const BOOLEAN full = (adapter->InitFlags & OXA_INIT_FULL) != 0;
    if (full && adapter->HardwareInitialized == 0) {
        OxaDoroReadAdapterMacAddress(adapter, hw->curr_mac_addr);
        // With the reset-flow trace on, the shared initialisation traces too.
        u32 depth = OXA_DEBUG_STACK_SIZE;
        OxaDebugPrintCheckAndPushMask(OXA_DEBUG_RESET, OXA_DEBUG_SHARED_CODE, &depth, 1);
        adapter->HardwareInitialized = tova_init_hw(hw) ? 1 : 0;
        OxaDebugPrintCheckAndPopMask(OXA_DEBUG_RESET, depth);
    }
    if (full) {
        OXA_STATUS status = OxaDoroAllocateTransmitResources(adapter, OXA_DORO_DEFAULT_DESCRIPTORS, 0);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_RESET, "OxaDoroStartAdapter failed to allocate TX resources\n");
            return status;
        }
        status = OxaDoroAllocateReceiveResources(adapter, OXA_DORO_DEFAULT_DESCRIPTORS, 0);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_RESET, "OxaDoroStartAdapter failed to allocate RX resources\n");
            return status;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_RESET,
                            "Setting up tx/rx resources and programming HW descriptor ring locations\n");
        status = _OxaDoroSetupTxRxResources(adapter);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_RESET, "OxaDoroStartAdapter setup TX and RX resources failed\n");
            return status;
        }
    }
    if (adapter->HardwareInitialized == 1 && full) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Setup tctl and rctl registers\n");
        _OxaDoroWrite32(adapter, TOVA_TCTL, 5);
        _OxaDoroWrite32(adapter, TOVA_RCTL, _OxaDoroRead32(adapter, TOVA_RCTL) | 0x04038018u);
        _OxaDoroWrite32(adapter, TOVA_CTRL, _OxaDoroRead32(adapter, TOVA_CTRL) | TOVA_CTRL_START);
        _OxaDoroWrite32(adapter, TOVA_MFS, 0xFFFF0000u);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Skipping TX/RX register setup.\n");
    }
    return OXA_SUCCESS;
}

static OXA_STATUS OxaDoroStopAdapter(OXA_ADAPTER_HANDLE adapter) {
    OxaSetInterrupts(adapter, 0);
    OxaSetTransmitUnit(adapter, 0);
    OxaSetReceiveUnit(adapter, 0);
    OXA_DORO_HW(adapter)->adapter_stopped = 1;
    return OXA_SUCCESS;
}

void _OxaDoroSetDefaultLinkSettings(OXA_LINK_SETTINGS* settings) {
    settings->Size = sizeof(OXA_LINK_SETTINGS);
    settings->AutoNegEnabled = 1;
    settings->AutoNegAdvertisedSpeedDuplex = OXA_DORO_LINK_SPEED;
    settings->AutoNegAdvertisedFlowControl = 0;
    settings->ForcedSpeedDuplex = 0xFFFF;
    settings->LoopbackMode = 0;
}

static OXA_STATUS OxaDoroResetAdapter(OXA_ADAPTER_HANDLE adapter) {
    OxaDoroStopAdapter(adapter);
    _OxaDoroSetDefaultLinkSettings(&adapter->LinkSettings);
    OXA_DORO_HW(adapter)->fc = adapter->LinkSettings.AutoNegAdvertisedFlowControl;
    adapter->HardwareInitialized = 0;
    return OxaDoroStartAdapter(adapter);
}

// ---- Open and release ----

static void _OxaDoroGiveBack(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Freeing tx/rx resources\n");
    OxaDoroFreeTransmitResources(adapter);
    OxaDoroFreeReceiveResources(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Unmapping register set and flash\n");
    if (adapter->RegisterWindow != 0) {
        OxaUnmapAddress(adapter->RegisterWindow, static_cast<u32>(adapter->RegisterWindowPhysical),
                        static_cast<u32>(adapter->RegisterWindowPhysical >> 32), OXA_DORO_REGISTER_WINDOW);
        adapter->RegisterWindow = 0;
    }
    _OxaDoroUnmapFlash(adapter);
    _OxaFreeMemory(adapter->ModulePrivate, __FILE__, __LINE__);
    adapter->ModulePrivate = NULL;
}

OXA_STATUS _OxaDoroInitializeAdapter(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* device,
                                     OXA_ADAPTER_HANDLE* handle, u32 flags) {
    OxaMaskedDebugPrint(0x10200, "Entering _OxaDoroInitializeAdapter\n");
    if (device == NULL || handle == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE adapter = *handle;
    if (adapter == NULL) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_DORO_ADAPTER_INTERFACE* doro = static_cast<OXA_DORO_ADAPTER_INTERFACE*>(
        _OxaAllocateMemory(sizeof(OXA_DORO_ADAPTER_INTERFACE), __FILE__, __LINE__));
    if (doro == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    memset(doro, 0, sizeof(*doro));
    adapter->ModulePrivate = doro;
    tova_hw* hw = &doro->Hw;

    // A failed open gives the private block and the windows back at once:
    // the core frees only its own structure.
    if (!_OxaDoroIsDeviceId(adapter->VendorInfo.DeviceId)) {
        adapter->MacType = 0;
        _OxaDoroGiveBack(adapter);
        return OXA_STATUS_INIT_FAILED();
    }
    adapter->MacType = OXA_DORO_MAC_TYPE;
    hw->mac_type = OXA_DORO_SHARED_MAC_TYPE;
    if (flags & OXA_INIT_COMMAND_REGISTER) {
        OxaSetUpCommandRegister(&adapter->Location, 1);
    }

    if (adapter->RegisterWindow == 0) {
        const u64 base = OxaGetMemoryResource(device, 0, OXA_RESOURCE_TYPE_MEMORY);
        adapter->RegisterWindowPhysical = base;
        if (base != 0) {
            OXA_UPTR length = OXA_DORO_REGISTER_WINDOW;
            OXA_UPTR mapped = 0;
            if (OxaMmapAddress(&mapped, static_cast<u32>(base), static_cast<u32>(base >> 32), &length) == OXA_SUCCESS) {
                adapter->RegisterWindow = mapped;
            }
        }
    }
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Hardware physical address: 0x%08x'%08x\n",
                        static_cast<u32>(adapter->RegisterWindowPhysical >> 32),
                        static_cast<u32>(adapter->RegisterWindowPhysical));
    adapter->IoBase = static_cast<u16>(OxaGetMemoryResource(device, 0, OXA_RESOURCE_TYPE_IO));
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Hardware Port I/O address: 0x%04x\n", adapter->IoBase);
    (void)_OxaDoroDetectFlash(adapter, device);
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Flash physical address: 0x%08x'%08x\n",
                        static_cast<u32>(adapter->FlashInfo.PhysicalAddress >> 32),
                        static_cast<u32>(adapter->FlashInfo.PhysicalAddress));
    if (adapter->RegisterWindow == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Register set address is NULL. Cannot continue init\n");
        _OxaDoroGiveBack(adapter);
        return OXA_STATUS_INIT_FAILED();
    }

    // The table is not filled yet: the status register through the
    // memory accessor directly.
    if (OxaReadRegister32(adapter->RegisterWindow + TOVA_STATUS) & TOVA_STATUS_PCIX) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "PCI-X mode detected - adapter is in PCI-X mode\n");
        adapter->PcixMode = 1;
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "PCI-X mode is not detected - adapter is not in PCI-X mode\n");
    }
    if (flags & OXA_INIT_COMMAND_REGISTER) {
        u32 value = 0;
        if (OxaReadPciConfig32(location0, location1, location2, location3, OXA_DORO_PCI_DWORD_39, &value) ==
                OXA_SUCCESS &&
            (value & OXA_DORO_PCI_DWORD_39_BITS) != OXA_DORO_PCI_DWORD_39_BITS) {
            value = (value & 0xFF00FFFFu) | OXA_DORO_PCI_DWORD_39_BITS;
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Setting pci dword 0x39 = 0x%08x\n", value);
            OxaWritePciConfig32(location0, location1, location2, location3, OXA_DORO_PCI_DWORD_39, value);
        }
    }
    _OxaDoroInitAdapterFunctions(adapter, flags & 0xFFu);
    if (flags & (OXA_INIT_NVM_SETUP | OXA_INIT_FULL)) {
        u32 words = 0;
        OxaDoroGetEepromSize(adapter, &words);
    }
    _OxaDoroSetDefaultLinkSettings(&adapter->LinkSettings);
    hw->hw_addr = adapter->RegisterWindow;
    hw->adapter_stopped = 1;
    hw->back = adapter;
    hw->fc = adapter->LinkSettings.AutoNegAdvertisedFlowControl;
    if (flags & OXA_INIT_FLASH_ID) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Mapping the flash\n");
        (void)_OxaDoroMapAndIdFlash(adapter);
    }
    memset(&doro->Tx, 0, sizeof(doro->Tx));
    memset(&doro->Rx, 0, sizeof(doro->Rx));
    const u32 largest = OxaGetMaximumContiguousAllocationSize();
    adapter->MaxPacketSize = largest < OXA_DORO_MAX_BUFFER ? largest : OXA_DORO_MAX_BUFFER;
    return OXA_SUCCESS;
}

OXA_STATUS OxaDoroReleaseAdapter(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter) || OXA_DORO_INTERFACE(adapter) == NULL) {
        return OXA_SUCCESS;
    }
    if (adapter->InitFlags & OXA_INIT_FULL) {
        OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Stopping adapter\n");
        OxaStopAdapter(adapter);
        OxaDelayMilliseconds(10);
    }
    _OxaDoroGiveBack(adapter);
    return OXA_SUCCESS;
}

// ---- The operation table ----

static OXA_STATUS _OxaDoroSetIoMode(OXA_ADAPTER_HANDLE adapter, u32 accessMode, u32 flashMode);

void _OxaDoroInitAdapterFunctions(OXA_ADAPTER_HANDLE adapter, u32 flags) {
    OXA_ADAPTER_FUNCTIONS* f = &adapter->Functions;
    f->InitializeAdapter = _OxaDoroInitializeAdapter;
    f->ReleaseAdapter = OxaDoroReleaseAdapter;
    f->StartAdapter = OxaDoroStartAdapter;
    f->StopAdapter = OxaDoroStopAdapter;
    f->ResetAdapter = OxaDoroResetAdapter;
    f->SetIoMode = _OxaDoroSetIoMode;
    f->ToggleAdapterLed = OxaDoroToggleAdapterLed;
    f->GetRegisterSetAddress = OxaDoroGetRegisterSetAddress;
    if (flags & 2u) {
        f->ReadMacRegister32 = OxaDoroReadMacRegisterIo32;
        f->WriteMacRegister32 = OxaDoroWriteMacRegisterIo32;
    } else {
        f->ReadMacRegister32 = OxaDoroReadMacRegister32;
        f->WriteMacRegister32 = OxaDoroWriteMacRegister32;
    }
    f->ReadMacRegister16 = NULL;
    f->ReadMacRegister8 = NULL;
    f->WriteMacRegister16 = NULL;
    f->WriteMacRegister8 = NULL;
    f->GetRegisterSetIoAddress = OxaDoroGetRegisterSetIoAddress;
    f->GetPhyAddress = OxaDoroGetPhyAddress;
    f->GetPhyId = OxaDoroGetPhyId;
    f->ReadPhyRegister16 = OxaDoroReadPhyRegister16;
    f->ReadPhyRegister16Ex = _OxaGenericReadPhyRegister16Ex;
    f->WritePhyRegister16 = OxaDoroWritePhyRegister16;
    f->WritePhyRegister16Ex = _OxaGenericWritePhyRegister16Ex;
    f->AllocateTransmitResources = OxaDoroAllocateTransmitResources;
    f->AllocateReceiveResources = OxaDoroAllocateReceiveResources;
    f->FreeTransmitResources = OxaDoroFreeTransmitResources;
    f->FreeReceiveResources = OxaDoroFreeReceiveResources;
    f->SetTransmitUnit = OxaDoroSetTransmitUnit;
    f->SetReceiveUnit = OxaDoroSetReceiveUnit;
    f->SetInterrupts = OxaDoroSetInterrupts;
    f->TransmitDataOnQueue = _OxaDoroTransmitDataOnQueue;
    f->TransmitDataOnQueueAndConfirm = _OxaDoroTransmitDataOnQueueAndConfirm;
    f->TransmitDescriptorOnQueue = _OxaDoroTransmitDescriptorOnQueue;
    f->ReceiveDataOnQueue = _OxaDoroReceiveDataOnQueue;
    f->ReceiveDataAndDescriptorOnQueue = _OxaDoroReceiveDataAndDescriptorOnQueue;
    f->GetTransmitResourceCountOnQueue = _OxaDoroGetTransmitResourceCountOnQueue;
    f->GetReceiveResourceCountOnQueue = _OxaDoroGetReceiveResourceCountOnQueue;
    f->TransmitDataAndDescriptorOnQueue = _OxaDoroTransmitDataAndDescriptorOnQueue;
    f->ResetLink = OxaDoroResetLink;
    f->GetLinkState = OxaDoroGetLinkState;
    f->GetLinkSettings = OxaDoroGetLinkSettings;
    f->GetFlowControlPauseTime = OxaDoroGetFlowControlPauseTime;
    f->SetFlowControlPauseTime = OxaDoroSetFlowControlPauseTime;
    f->GetLinkCapabilities = _OxaDoroGetLinkCapabilities;
    f->HasLinkChanged = OxaDoroHasLinkChanged;
    f->ReadAdapterMacAddress = OxaDoroReadAdapterMacAddress;
    f->GetEepromSize = OxaDoroGetEepromSize;
    f->ReadEeprom16 = OxaDoroReadEeprom16;
    f->WriteEeprom16 = OxaDoroWriteEeprom16;
    f->UpdateEepromChecksum = OxaDoroUpdateEepromChecksum;
    f->CalculateEepromChecksum = OxaDoroCalculateEepromChecksum;
    f->WriteEepromImage = OxaDoroWriteEepromImage;
    f->WriteEepromImageToBuffer = _OxaGenericWriteEepromImageToBuffer;
    f->GetFlashAddress = OxaDoroGetFlashAddress;
    f->ReadFlash32 = OxaMemReadFlash32;
    f->ReadFlash16 = OxaMemReadFlash16;
    f->ReadFlash8 = OxaMemReadFlash8;
    f->FlashWriteEnable = _OxaDoroEnableFlashWrites;
    f->FlashWriteDisable = _OxaDoroDisableFlashWrites;
    f->WriteFlash32 = OxaMemWriteFlash32;
    f->WriteFlash16 = OxaMemWriteFlash16;
    f->WriteFlash8 = OxaMemWriteFlash8;
    f->EraseFlashImage = OxaGenericEraseFlashImage;
    f->WriteFlashImage = OxaGenericWriteFlashImage;
    f->GetAdapterStatistics = OxaDoroGetAdapterStatistics;
    f->ClearAdapterStatistics = OxaDoroClearAdapterStatistics;
    f->UpdateTxRxStatistics = OxaDoroUpdateTxRxStatistics;
    f->GetHwStatFailures = _OxaDoroGetHwStatFailures;
    f->GetMediaType = _OxaDoroGetMediaType;
    f->GetRxControlStructure = OxaDoroGetRxControlStructure;
    f->GetTxControlStructure = OxaDoroGetTxControlStructure;
    f->GetTxResourceAllocationAmount = _OxaDoroGetTxResourceAllocationAmount;
    f->GetRxResourceAllocationAmount = _OxaDoroGetRxResourceAllocationAmount;
    f->LoadPackets = _OxaDoroLoadPackets;
    f->TransmitPackets = _OxaDoroTransmitPackets;
    f->InitAdapterFunctions = _OxaDoroInitAdapterFunctions;
    f->SetPhyDevice = _OxaDoroSetPhyDevice;
    f->GetFifoSize = OxaDoroGetFifoSize;
    f->ReadFifo32 = _OxaDoroReadFifo32;
    f->GetFifoRange = _OxaDoroGetFifoRange;
    f->GetAdapterFamily = _OxaDoroGetAdapterFamily;
    f->SetStoreBadPacket = _OxaDoroSetStoreBadPacket;
}

static OXA_STATUS _OxaDoroSetIoMode(OXA_ADAPTER_HANDLE adapter, u32 accessMode, u32 flashMode) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u32 flags = accessMode == 1 ? 2u : 0u;
    if (flashMode == 2) {
        flags |= 4u;
    } else if (flashMode == 1) {
        flags |= 8u;
    }
    _OxaDoroInitAdapterFunctions(adapter, flags);
    return OXA_SUCCESS;
}
