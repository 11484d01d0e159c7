// Module 0's device test and MAC types, and the adapter's life cycle:
// open, shared-code set-up, one-time hardware initialisation, start,
// stop, reset, release, the packet-buffer split and the packet size limit.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_copper.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_phy.h"
#include "shared/lumo/lumo_vrblan.h"
#include "shared/lumo/lumo_zqn.h"

#include <cstring>

// ---- MAC types ----

// The shared code's controller codes, indexed by lumo_mac_type.
static const OXA_VARO_MAC_TYPE Global_VaroMacTypeFromShared[] = {
    OXA_VARO_MAC_UNKNOWN,                                                           // 0
    OXA_VARO_MAC_ZQC,                                                               // 1 zqc
    OXA_VARO_MAC_ZQD,                                                               // 2 zqd
    OXA_VARO_MAC_ZQE,                                                               // 3 zqe
    OXA_VARO_MAC_ZQA,                                                               // 4 zqa
    OXA_VARO_MAC_ZQFG,    OXA_VARO_MAC_ZQFG, OXA_VARO_MAC_ZQFG, OXA_VARO_MAC_ZQFG,  // 5-8 zqf, zqg
    OXA_VARO_MAC_ZQB,     OXA_VARO_MAC_ZQB,                                         // 9, 10 zqb
    OXA_VARO_MAC_ZQH,     OXA_VARO_MAC_ZQH,                                         // 11, 12 zqh
    OXA_VARO_MAC_ZQJ,     OXA_VARO_MAC_ZQJ,                                         // 13, 14 zqj, zqk
    OXA_VARO_MAC_ZQL,                                                               // 15 zql
    OXA_VARO_MAC_ZQM,     OXA_VARO_MAC_ZQM,                                         // 16, 17 zqm, zqv
    OXA_VARO_MAC_ZQWLAN,                                                            // 18
    OXA_VARO_MAC_VRB1,                                                              // 19
    OXA_VARO_MAC_VRB2,                                                              // 20
    OXA_VARO_MAC_VRB3,                                                              // 21
    OXA_VARO_MAC_QSH,                                                               // 22
    OXA_VARO_MAC_QSHB,                                                              // 23
    OXA_VARO_MAC_ZQN,                                                               // 24
    OXA_VARO_MAC_ZQP,                                                               // 25
    OXA_VARO_MAC_ZQU,                                                               // 26
    OXA_VARO_MAC_ZQX,                                                               // 27
    OXA_VARO_MAC_ZQP_VF,                                                            // 28
    OXA_VARO_MAC_ZQX_VF,                                                            // 29
};
static_assert(sizeof(Global_VaroMacTypeFromShared) / sizeof(Global_VaroMacTypeFromShared[0]) == lumo_num_macs,
              "one module code per shared-code MAC type");

OXA_VARO_MAC_TYPE _OxaVaroMacTypeFromShared(u32 lumoMacType) {
    return lumoMacType < lumo_num_macs ? Global_VaroMacTypeFromShared[lumoMacType] : OXA_VARO_MAC_UNKNOWN;
}

// Identifiers that are looked up as another device's.
static const struct {
    u16 asked;
    u16 used;
} Global_VaroDeviceIdAliases[] = {
    {0x10BE, 0x10F5},
    {0xFF20, 0xF0E0},
};

OXA_VARO_MAC_TYPE _OxaVaroGetMacIdFromPci(const PCI_DEVICE* header, lumo_hw* hw) {
    if (header == NULL) {
        return OXA_VARO_MAC_UNKNOWN;
    }
    lumo_hw* record = hw;
    if (record == NULL) {
        record = static_cast<lumo_hw*>(_OxaAllocateMemory(sizeof(lumo_hw), __FILE__, __LINE__));
        if (record == NULL) {
            return OXA_VARO_MAC_UNKNOWN;
        }
        record->mac.type = lumo_undefined;
    }
    record->device_id = header->DeviceId;
    record->subsystem_vendor_id = header->SubsystemVendorId;
    record->subsystem_device_id = header->SubsystemId;
    record->vendor_id = header->VendorId;
    record->revision_id = header->RevisionId;
    for (const auto& alias : Global_VaroDeviceIdAliases) {
        if (record->device_id == alias.asked) {
            record->device_id = alias.used;
        }
    }
    lumo_set_mac_type(record);
    const OXA_VARO_MAC_TYPE type = _OxaVaroMacTypeFromShared(record->mac.type);
    if (hw == NULL) {
        _OxaFreeMemory(record, __FILE__, __LINE__);
    }
    return type;
}

BOOLEAN OxaIsVyr1000Device(const PCI_DEVICE* header) {
    return header != NULL && header->VendorId == OXA_KAVEX_VENDOR_ID &&
           _OxaVaroGetMacIdFromPci(header, NULL) != OXA_VARO_MAC_UNKNOWN;
}

BOOLEAN _OxaVaroSetMacIdFromPci(OXA_ADAPTER_HANDLE adapter) {
    PCI_DEVICE header;
    memset(&header, 0, sizeof(header));
    header.VendorId = adapter->VendorInfo.VendorId;
    header.DeviceId = adapter->VendorInfo.DeviceId;
    header.RevisionId = adapter->VendorInfo.RevisionId;
    header.SubsystemVendorId = adapter->VendorInfo.SubsystemVendorId;
    header.SubsystemId = adapter->VendorInfo.SubsystemId;
    const OXA_VARO_MAC_TYPE type = _OxaVaroGetMacIdFromPci(&header, OXA_VARO_HW(adapter));
    adapter->MacType = type;  // module 0 in the upper half
    return type != OXA_VARO_MAC_UNKNOWN;
}

// ---- Register access for the module's own steps ----

u32 _OxaVaroRead(OXA_ADAPTER_HANDLE adapter, u32 offset) {
    u32 value = 0;
    if (adapter->Functions.ReadMacRegister32 == NULL ||
        adapter->Functions.ReadMacRegister32(adapter, offset, &value) != OXA_SUCCESS) {
        return 0;
    }
    return value;
}

void _OxaVaroWrite(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    if (adapter->Functions.WriteMacRegister32 != NULL) {
        (void)adapter->Functions.WriteMacRegister32(adapter, offset, value);
    }
}

// ---- The shared code's ways out ----
//
// The shared code passes the adapter handle it was given as its back
// pointer; the glue turns it back into the adapter's register slots and
// identity.

// A refused or failed read reads as 0, never as all ones: the shared code
// tests single bits, and a set "blocked" or "busy" bit that was never read
// would make it skip or abandon its work.
static u32 _OxaVaroGlueRead(void* back, u32 offset) {
    OXA_ADAPTER_HANDLE adapter = static_cast<OXA_ADAPTER_HANDLE>(back);
    if (adapter == NULL) {
        return 0;
    }
    return _OxaReadMacReg(adapter, offset);
}

static void _OxaVaroGlueWrite(void* back, u32 offset, u32 value) {
    OXA_ADAPTER_HANDLE adapter = static_cast<OXA_ADAPTER_HANDLE>(back);
    if (adapter != NULL) {
        _OxaVaroWrite(adapter, offset, value);
    }
}

static OXA_STATUS _OxaVaroGlueReadIo(void* back, u32 offset, u32* value) {
    return OxaVaroReadMacRegisterIo32(static_cast<OXA_ADAPTER_HANDLE>(back), offset, value);
}

static OXA_STATUS _OxaVaroGlueWriteIo(void* back, u32 offset, u32 value) {
    return OxaVaroWriteMacRegisterIo32(static_cast<OXA_ADAPTER_HANDLE>(back), offset, value);
}

static BOOLEAN _OxaVaroGlueLocation(void* back, OXA_DEVICE_LOCATION* location) {
    OXA_ADAPTER_HANDLE adapter = static_cast<OXA_ADAPTER_HANDLE>(back);
    if (adapter == NULL || location == NULL) {
        return FALSE;
    }
    *location = adapter->Location;
    return TRUE;
}

static u32 _OxaVaroGlueInitFlags(void* back) {
    OXA_ADAPTER_HANDLE adapter = static_cast<OXA_ADAPTER_HANDLE>(back);
    return adapter != NULL ? adapter->InitFlags : 0;
}

// Bytes of the mapped register window, with the core's 8-bit access.
static u8 _OxaVaroGlueRead8(void* back, u32 offset) {
    OXA_ADAPTER_HANDLE adapter = static_cast<OXA_ADAPTER_HANDLE>(back);
    if (adapter == NULL || adapter->RegisterWindow == 0 || offset >= OXA_VARO_REGISTER_WINDOW) {
        return 0xFF;
    }
    return OxaReadRegister8(adapter->RegisterWindow + offset);
}

static void _OxaVaroGlueWrite8(void* back, u32 offset, u8 value) {
    OXA_ADAPTER_HANDLE adapter = static_cast<OXA_ADAPTER_HANDLE>(back);
    if (adapter != NULL && adapter->RegisterWindow != 0 && offset < OXA_VARO_REGISTER_WINDOW) {
        (void)OxaWriteRegister8(adapter->RegisterWindow + offset, value);
    }
}

static const lumo_adapter_glue Global_VaroLumoGlue = {
    _OxaVaroGlueRead,     _OxaVaroGlueWrite,     _OxaVaroGlueReadIo, _OxaVaroGlueWriteIo,
    _OxaVaroGlueLocation, _OxaVaroGlueInitFlags, _OxaVaroGlueRead8,  _OxaVaroGlueWrite8,
};

void _OxaVaroInstallSharedCodeGlue(void) {
    lumo_set_adapter_glue(&Global_VaroLumoGlue);
}

// An open that fails gives back what it took, so the core's failure path
// (which frees only the adapter structure) leaks nothing.
static OXA_STATUS _OxaVaroFailInitialization(OXA_ADAPTER_HANDLE adapter, OXA_STATUS status) {
    if (adapter->RegisterWindow != 0) {
        OxaUnmapAddress(adapter->RegisterWindow, static_cast<u32>(adapter->RegisterWindowPhysical),
                        static_cast<u32>(adapter->RegisterWindowPhysical >> 32), OXA_VARO_REGISTER_WINDOW);
        adapter->RegisterWindow = 0;
    }
    if (adapter->MsixWindow != 0) {
        OxaUnmapAddress(adapter->MsixWindow, static_cast<u32>(adapter->MsixWindowPhysical),
                        static_cast<u32>(adapter->MsixWindowPhysical >> 32), OXA_VARO_MSIX_WINDOW);
        adapter->MsixWindow = 0;
    }
    if (adapter->PciRegisterPath.EnableMask != 0) {
        OxaFreeSpinLock(&adapter->RegisterLock);
        memset(&adapter->PciRegisterPath, 0, sizeof(adapter->PciRegisterPath));
    }
    _OxaFreeMemory(adapter->ModulePrivate, __FILE__, __LINE__);
    adapter->ModulePrivate = NULL;
    return status;
}

// ---- Queue counts ----

void _OxaVaroDetermineQueueCounts(OXA_ADAPTER_HANDLE adapter, u32 flags) {
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    const u32 type = OXA_VARO_TYPE(adapter);
    u32 tx = 1;
    u32 rx = 1;
    if (type >= 20 && type <= 59 && type != 50 && type != 51) {
        tx = 2;
        rx = (type == 31 || type == 52 || type == 53 || type == 54) ? 2 : 1;
    } else if (type == OXA_VARO_MAC_ZQN) {
        tx = rx = 4;
    } else if (type == OXA_VARO_MAC_ZQP) {
        tx = rx = 16;
    } else if (type == OXA_VARO_MAC_ZQU || type == OXA_VARO_MAC_ZQX) {
        tx = rx = 8;
    }
    if (type >= 20 && type <= 59) {
        // Ports of these devices have one queue each way.
        static const u16 singleQueue[] = {0x10DF, 0x10EA, 0x10EB, 0x1525};
        for (u16 id : singleQueue) {
            if (varo->Hw.device_id == id) {
                tx = rx = 1;
            }
        }
    }
    if ((type == OXA_VARO_MAC_VRB1 || type == OXA_VARO_MAC_VRB2) && (flags & OXA_INIT_FULL) != 0 &&
        varo->Hw.phy.type != lumo_phy_pkf) {
        // The PHY's strapping tells a part that has the second queue pair.
        u16 strap = 0;
        if (OxaReadPhyRegister16Ex(adapter, 776, 19, &strap) == OXA_SUCCESS && (strap == 0x03C7 || strap == 0x01FF)) {
            tx = rx = 2;
        }
    }
    varo->TxQueueCount = tx;
    varo->RxQueueCount = rx;
}

// ---- Bus ----

OXA_STATUS _OxaVaroGetBusInfo(OXA_ADAPTER_HANDLE adapter) {
    lumo_hw* hw = OXA_VARO_HW(adapter);
    lumo_get_bus_info(hw);
    if (OXA_VARO_TYPE(adapter) < 60) {
        hw->bus.func = static_cast<u16>(OXA_LOCATION_FUNCTION(adapter->Location));
    }
    return OXA_SUCCESS;
}

// ---- Shared-code set-up ----

OXA_STATUS _OxaVaroInitializeSharedCode(OXA_ADAPTER_HANDLE adapter, u32 flags) {
    lumo_hw* hw = OXA_VARO_HW(adapter);
    const u32 type = OXA_VARO_TYPE(adapter);
    if (adapter->VendorInfo.DeviceId == 0xF0F3) {
        lumo_setup_init_funcs(hw, false);
        lumo_init_mac_params(hw);
        if (flags & OXA_INIT_NVM_SETUP) {
            _OxaVaroInitNvmParams(adapter);
        }
        if (flags & OXA_INIT_FULL) {
            lumo_init_phy_params(hw);
            hw->phy.ops.acquire = NULL;
            hw->phy.ops.release = NULL;
            lumo_get_phy_id(hw);
            if (hw->phy.id == 0x01410CD0u) {
                hw->phy.ops.check_polarity = lumo_check_polarity_m88;
            }
        }
    } else {
        if ((flags & OXA_INIT_INTERFACE_DOWN) == 0) {
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Disabling phy reset due to no unload driver init flag\n");
            hw->phy.reset_disable = 1;
        }
        if (flags & OXA_INIT_FULL) {
            lumo_setup_init_funcs(hw, true);
            if ((flags & 1u) != 0 && type >= 64) {
                lumo_init_mac_ops_generic(hw);
                lumo_init_phy_ops_generic(hw);
                lumo_init_nvm_ops_generic(hw);
                lumo_init_mbx_ops_generic(hw);
                // The fillers put the do-nothing defaults into slot 0 of every
                // table: the family's entry installs its parameter functions
                // again, so that the calls below set its tables up.
                lumo_init_function_pointers_zqn(hw);
                lumo_init_mac_params(hw);
                lumo_init_nvm_params(hw);
                lumo_init_phy_params(hw);
                lumo_init_mbx_params(hw);
            }
        } else {
            lumo_setup_init_funcs(hw, false);
            lumo_init_mac_params(hw);
            if (flags & OXA_INIT_NVM_SETUP) {
                _OxaVaroInitNvmParams(adapter);
            }
        }
    }

    if (OXA_VARO_IS_INTEGRATED_LAN(type)) {
        hw->phy.ops.acquire = lumo_acquire_swflag_vrblan_vk;
        hw->phy.ops.release = lumo_release_swflag_vrblan_vk;
    }
    return OXA_SUCCESS;
}

// ---- Open ----

static void _OxaVaroTraceWindows(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "  PCI-X mode = %s\n", adapter->PcixMode ? "TRUE" : "FALSE");
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "  Memory BAR = 0x%08X'%08X\n",
                        static_cast<u32>(adapter->RegisterWindowPhysical >> 32),
                        static_cast<u32>(adapter->RegisterWindowPhysical));
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "  IO BAR     = 0x%04X\n", adapter->IoBase);
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "  Flash BAR  = 0x%08X'%08X\n",
                        static_cast<u32>(adapter->FlashInfo.PhysicalAddress >> 32),
                        static_cast<u32>(adapter->FlashInfo.PhysicalAddress));
}

OXA_STATUS OxaVaroInitializeAdapter(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* device,
                                    OXA_ADAPTER_HANDLE* handle, u32 flags) {
    (void)location0;
    (void)location1;
    (void)location2;
    (void)location3;
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "OxaVaroInitializeAdapter: device %p, handle %p, flags 0x%08x\n",
                        static_cast<void*>(device), static_cast<void*>(handle), flags);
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

    OXA_VARO_ADAPTER_INTERFACE* varo = static_cast<OXA_VARO_ADAPTER_INTERFACE*>(
        _OxaAllocateMemory(sizeof(OXA_VARO_ADAPTER_INTERFACE), __FILE__, __LINE__));
    if (varo == NULL) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Failed to allocate memory for adapter interface\n");
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    memset(varo, 0, sizeof(*varo));
    adapter->ModulePrivate = varo;
    _OxaVaroInstallSharedCodeGlue();

    if (!_OxaVaroSetMacIdFromPci(adapter)) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Device appears to not be a supported 1gb device\n");
        return _OxaVaroFailInitialization(adapter, OXA_STATUS_INIT_FAILED());
    }
    const u32 type = OXA_VARO_TYPE(adapter);

    if (flags & OXA_INIT_COMMAND_REGISTER) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Setting up command register through PCI\n");
        // Memory space and bus mastering, and the I/O window where the
        // controller has one and the system allows port access.
        const BOOLEAN io = OxaOsSupportsIoMode() && type > 5;
        OxaSetUpCommandRegister(&adapter->Location, io ? 1 : 0);
    }

    if ((flags & 1u) == 0) {
        _OxaVaroGetMemoryAddress(adapter, device, &adapter->RegisterWindow, &adapter->RegisterWindowPhysical);
        _OxaVaroGetIoAddress(adapter, device, &adapter->IoBase);
        _OxaVaroGetMsixAddress(adapter, device);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Access to the CSR via PCI I/O Configuration Space is forced\n");
    }

    if (adapter->RegisterWindow == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION,
                            "Device could not get mapped memory address or access CSR via PCI I/O was forced\n");
        flags = (flags & ~2u) | 1u;
        adapter->InitFlags = flags;
        _OxaVaroInitAdapterFunctions(adapter, flags);
        if (!OxaIsPciCsrSupported(adapter)) {
            return _OxaVaroFailInitialization(adapter, OXA_STATUS_INIT_FAILED());
        }
    }

    if ((flags & 2u) == 0 || adapter->IoBase == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Setting up memory functions to determine PCI/PCI-X mode.\n");
        _OxaVaroInitAdapterFunctions(adapter, 0);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Setting up IO functions to determine PCI/PCI-X mode.\n");
        _OxaVaroInitAdapterFunctions(adapter, flags);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Setting up default function mappings ...\n");
    _OxaVaroInitAdapterFunctions(adapter, flags);

    _OxaVaroDetectFlash(adapter, device);

    memset(varo->Statistics, 0, sizeof(varo->Statistics));
    lumo_hw* hw = &varo->Hw;
    hw->back = adapter;
    hw->hw_addr = adapter->RegisterWindow;
    // The command register as set up above: the shared code writes it back
    // with memory-write-invalidate switched off and on again, and an empty
    // word would switch memory decoding off with it.
    lumo_read_pci_cfg(hw, 0x04, &hw->bus.pci_cmd_word);
    hw->mac.get_link_status = 0;
    memset(hw->mac.addr, 0, sizeof(hw->mac.addr));

    adapter->AdapterStopped = 1;

    // The integrated LAN keeps its NVM in the controller hub's flash: that
    // window is mapped and identified before the shared code's NVM set-up.
    if (OXA_VARO_IS_INTEGRATED_LAN(type) && (flags & OXA_INIT_NVM_SETUP) != 0) {
        _OxaVaroMapAndIdFlash(adapter);
    }

    _OxaVaroInitializeSharedCode(adapter, flags);
    _OxaVaroGetBusInfo(adapter);
    _OxaVaroSetDefaultLinkSettings(adapter, &adapter->LinkSettings);
    _OxaVaroMapLinkSettingsToShared(&adapter->LinkSettings, hw);

    if (OXA_VARO_IS_INTEGRATED_LAN(type) && (flags & OXA_INIT_FULL) != 0) {
        u32 words = 0;
        OxaGetEepromSize(adapter, &words);  // runs the EEPROM detection once
    }

    if (flags & OXA_INIT_FLASH_ID) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "FLASH init specified. Detecting FLASH registers\n");
        _OxaVaroSerialFlashDetectRegisters(adapter);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Skipping flash identification. FLASH BAR = 0x%08X'%08X.\n",
                            static_cast<u32>(adapter->FlashInfo.PhysicalAddress >> 32),
                            static_cast<u32>(adapter->FlashInfo.PhysicalAddress));
        adapter->FlashInfo.ChipId = 0;
        adapter->FlashInfo.Size = 0;
        adapter->FlashInfo.PhysicalSize = 0;
        adapter->FlashInfo.MappedAddress = 0;
        adapter->FlashInfo.ControlRegister = 0;
    }

    _OxaVaroDetermineQueueCounts(adapter, flags);
    varo->TxQueues = _OxaVaroAllocateTxRecords(varo->TxQueueCount);
    varo->RxQueues = _OxaVaroAllocateRxRecords(varo->RxQueueCount);

    _OxaVaroTraceWindows(adapter);
    adapter->MaxPacketSize = _OxaVaroBufferSize();

    if ((flags & OXA_INIT_FULL) == 0) {
        return OXA_SUCCESS;
    }
    _OxaVaroSetDriverLoadedBit(adapter, 1);
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "TXRX init flag specified. Repartitioning FIFO\n");
    OxaDebugPrintPushMask(OxaGetCurrentDebugPrintMask());
    _OxaVaroPartitionFifo(adapter, 0);
    OxaDebugPrintPopMask();
    if (type == OXA_VARO_MAC_ZQWLAN) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Storing EXT Status register for Dastrel loopback restoration\n");
        u32* saved = static_cast<u32*>(_OxaAllocateMemory(sizeof(u32), __FILE__, __LINE__));
        if (saved != NULL) {
            *saved = _OxaVaroRead(adapter, LUMO_CTRL_EXT);
            adapter->SavedRegisters = saved;
        }
    }
    _OxaVaroInitializeOffloadCapabilities(adapter);
    _OxaVaroInitOffloadDefaults(adapter);
    return OXA_SUCCESS;
}

// ---- Hardware initialisation, start, stop, reset ----

BOOLEAN _OxaVaroInitHardware(OXA_ADAPTER_HANDLE adapter) {
    if (adapter->HardwareInitialized) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Initialization skipped because NIC is already initialized.\n");
        return TRUE;
    }
    lumo_hw* hw = OXA_VARO_HW(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Reading MAC Address from shared code\n");
    u8 mac[LUMO_ETH_ADDR_LEN];
    if (OxaVaroReadAdapterMacAddress(adapter, mac) == OXA_SUCCESS) {
        memcpy(hw->mac.perm_addr, mac, sizeof(mac));
    }
    if (adapter->InitFlags & OXA_INIT_COMMAND_REGISTER) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Enabling PCI command register (PCI writes)\n");
        OxaSetUpCommandRegister(&adapter->Location, OXA_VARO_TYPE(adapter) >= 6 ? 1 : 0);
    }
    _OxaVaroGetBusInfo(adapter);
    if (_OxaVaroPerformHardwareReset(adapter, FALSE) != OXA_SUCCESS) {
        return FALSE;
    }
    OxaDelayMilliseconds(5);
    OxaDebugPrintPushMask(OxaGetCurrentDebugPrintMask() | OXA_DEBUG_SHARED_CODE);
    lumo_init_hw(hw);
    OxaVaroSetReceiveUnit(adapter, 0);
    _OxaVaroPhyInitScripts(adapter);
    if (hw->phy.media_type == lumo_media_type_fiber && OXA_VARO_TYPE(adapter) >= 8) {
        _OxaVaroDetectPhy(adapter);
    }
    OxaDebugPrintPopMask();
    adapter->HardwareInitialized = 1;
    return TRUE;
}

OXA_STATUS _OxaVaroStartAdapterSteps(OXA_ADAPTER_HANDLE adapter, const _OXA_VARO_START_STEPS& steps) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (!adapter->AdapterStopped) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Adapter is already started, exiting OxaVaroStartAdapter\n");
        return OXA_SUCCESS;
    }
    steps.Stop(adapter);
    const u32 upper = adapter->InitFlags & OXA_INIT_STEPS;
    BOOLEAN initialised = FALSE;
    if (upper != 0 && upper != OXA_INIT_FULL) {
        initialised = steps.InitHardware(adapter);
        if (!initialised) {
            return OXA_STATUS_RESET_FAILED();
        }
    }
    if (adapter->InitFlags & OXA_INIT_FULL) {
        // Rings for every queue: only the full initialisation moves frames.
        OXA_STATUS status = OxaVaroAllocateTransmitResources(adapter, 0xFFFFFFFFu, 0);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "%s", steps.TxFailure);
            return status;
        }
        status = OxaVaroAllocateReceiveResources(adapter, 0xFFFFFFFFu, 0);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "%s", steps.RxFailure);
            return status;
        }
        status = steps.SetupResources(adapter);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "OxaVaroStartAdapter setup TX and RX resources\n");
            return status;
        }
        if (initialised) {
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION,
                                "Setting up tx/rx defaults by writing to several tx and rx registers\n");
            steps.SetupDefaults(adapter);
        }
    }
    adapter->AdapterStopped = 0;
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaVaroSetupTxRxDefaults(OXA_ADAPTER_HANDLE adapter) {
    _OxaVaroSetupTxDefaults(adapter);
    return _OxaVaroSetupRxDefaults(adapter);
}

OXA_STATUS OxaVaroStartAdapter(OXA_ADAPTER_HANDLE adapter) {
    static const _OXA_VARO_START_STEPS steps = {
        OxaVaroStopAdapter,
        _OxaVaroInitHardware,
        _OxaVaroSetupTxRxResources,
        _OxaVaroSetupTxRxDefaults,
        "OxaVaroStartAdapter failed to allocate TX resources\n",
        "OxaVaroStartAdapter failed to allocate RX resources\n",
    };
    return _OxaVaroStartAdapterSteps(adapter, steps);
}

OXA_STATUS OxaVaroStopAdapter(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION,
                        "Stopping the transmit unit, receive unit, and masking off interrupts\n");
    OxaVaroSetTransmitUnit(adapter, 0);
    OxaVaroSetReceiveUnit(adapter, 0);
    OxaVaroSetInterrupts(adapter, 0);
    adapter->AdapterStopped = 1;
    OxaDelayMilliseconds(500);
    return OXA_SUCCESS;
}

OXA_STATUS OxaVaroResetAdapter(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    lumo_hw* hw = &varo->Hw;
    const u32 type = OXA_VARO_TYPE(adapter);
    OxaVaroStopAdapter(adapter);
    if (hw->phy.id != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Calling into shared code to reset the PHY\n");
        OxaDebugPrintPushMask(OxaGetCurrentDebugPrintMask() | OXA_DEBUG_SHARED_CODE);
        lumo_phy_hw_reset(hw);
        OxaDebugPrintPopMask();
    } else if (type == OXA_VARO_MAC_ZQJ && hw->phy.media_type != lumo_media_type_copper) {
        _OxaVaroWrite(adapter, LUMO_SCTL, 0x400);
    }
    adapter->OffloadMode = 0x50;
    OxaSetCurrentTxQueue(adapter, 0);
    OxaSetCurrentRxQueue(adapter, 0);
    _OxaVaroSetDefaultLinkSettings(adapter, &adapter->LinkSettings);
    _OxaVaroMapLinkSettingsToShared(&adapter->LinkSettings, hw);
    hw->mac.get_link_status = 0;
    adapter->HardwareInitialized = 0;
    varo->LoopbackMode = OXA_LOOPBACK_NONE;
    const OXA_STATUS result = OxaStartAdapter(adapter);
    if (type == OXA_VARO_MAC_ZQWLAN) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Zeroing Tzm FIFO by writing zeroes through all of it\n");
        for (u32 offset = 0x10000; offset < 0x18000; offset += 4) {
            _OxaVaroWrite(adapter, offset, 0);
        }
    }
    if (type == OXA_VARO_MAC_ZQU && (_OxaVaroRead(adapter, LUMO_CTRL_EXT) & 0x00800000u) != 0) {
        _OxaVaroWrite(adapter, LUMO_PCS_LCTL, (_OxaVaroRead(adapter, LUMO_PCS_LCTL) | 0x10000u) & ~0x40000u);
    }
    if (type == OXA_VARO_MAC_QSH) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "ResetAdapter: Qsh disabling K1\n");
        lumo_configure_k1_vrblan(OXA_VARO_HW(adapter), FALSE);
    }
    return result;
}

OXA_STATUS _OxaVaroPerformHardwareReset(OXA_ADAPTER_HANDLE adapter, BOOLEAN releasing) {
    lumo_hw* hw = OXA_VARO_HW(adapter);
    const u32 type = OXA_VARO_TYPE(adapter);
    if (type == OXA_VARO_MAC_ZQWLAN && hw->phy.type == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Entering tzm-asmor PHY detection.\n");
        OxaDebugPrintPushMask(OxaGetCurrentDebugPrintMask() | OXA_DEBUG_SHARED_CODE);
        _OxaVaroDetectPhy(adapter);
        OxaDebugPrintPopMask();
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Ending tzm-asmor PHY detection, phy type = %d.\n", hw->phy.type);
    }
    if (type == OXA_VARO_MAC_QSH || type == OXA_VARO_MAC_QSHB) {
        // The PHY of these parts answers only some time after power-up.
        // A lock that cannot be taken ends the tries: each would wait out
        // its whole bound again.
        for (u32 attempt = 1; attempt <= 1000 && hw->phy.type == 0; attempt++) {
            OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Qsh Phy not detected, detect try #%d\n", attempt);
            if (_OxaVaroDetectPhy(adapter) != OXA_SUCCESS) {
                return OXA_STATUS_RESET_FAILED();
            }
            OxaDelayMilliseconds(1);
        }
    }
    OxaDebugPrintPushMask(OxaGetCurrentDebugPrintMask() | OXA_DEBUG_SHARED_CODE);
    lumo_reset_hw(hw);
    // Buffers handed to the hardware before the reset are free again.
    _OxaVaroResetAllTransmitBuffers(adapter);
    if (!adapter->SkipFifoPartitionOnReset) {
        _OxaVaroPartitionFifo(adapter, 0);
    }
    if (adapter->InitFlags & OXA_INIT_FULL) {
        _OxaVaroSetDriverLoadedBit(adapter, 1);
    }
    OxaDebugPrintPopMask();
    if (!releasing && adapter->HardwareInitialized) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Updating the EECD register for EEPROM type after the reset\n");
        _OxaVaroUpdateEepromRegister(adapter);
        return OXA_SUCCESS;
    }
    if (type != OXA_VARO_MAC_ZQN) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Performing EEPROM reload using extended ctrl register\n");
        _OxaVaroWrite(adapter, LUMO_CTRL_EXT, _OxaVaroRead(adapter, LUMO_CTRL_EXT) | OXA_VARO_CTRL_EXT_EE_RESET);
        OxaDelayMilliseconds(10);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Updating the EECD register for EEPROM type after the reset\n");
    _OxaVaroUpdateEepromRegister(adapter);
    return OXA_SUCCESS;
}

// ---- Release ----

OXA_STATUS OxaVaroReleaseAdapter(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "OxaVaroReleaseAdapter: Begin \n");
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    const u32 type = OXA_VARO_TYPE(adapter);
    if (adapter->MsixWindow != 0) {
        OxaUnmapAddress(adapter->MsixWindow, static_cast<u32>(adapter->MsixWindowPhysical),
                        static_cast<u32>(adapter->MsixWindowPhysical >> 32), OXA_VARO_MSIX_WINDOW);
        adapter->MsixWindow = 0;
    }
    if (varo != NULL && (adapter->InitFlags & OXA_INIT_FULL)) {
        lumo_hw* hw = &varo->Hw;
        OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Stopping the adapter\n");
        OxaVaroStopAdapter(adapter);
        OxaDelayMilliseconds(10);
        if (hw->phy.id != 0) {
            OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Resetting the PHY\n");
            lumo_phy_hw_reset(hw);
        }
        OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Resetting the hardware\n");
        _OxaVaroPerformHardwareReset(adapter, TRUE);
        adapter->HardwareInitialized = 0;
        _OxaVaroSetDriverLoadedBit(adapter, 0);
        if (type == OXA_VARO_MAC_ZQP) {
            lumo_shutdown_fiber_serdes_link(hw);
        }
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Freeing tx/rx resources\n");
    if (varo != NULL) {
        OxaVaroFreeTransmitResources(adapter);
        if (varo->RxQueues != NULL && varo->RxQueueCount != 0) {
            OxaVaroFreeReceiveResources(adapter);
        }
        _OxaFreeMemory(varo->TxQueues, __FILE__, __LINE__);
        _OxaFreeMemory(varo->RxQueues, __FILE__, __LINE__);
        varo->TxQueues = NULL;
        varo->RxQueues = NULL;
    }
    if (adapter->TupleParams.Entries != NULL) {
        _OxaFreeMemory(adapter->TupleParams.Entries, __FILE__, __LINE__);
        adapter->TupleParams.Entries = NULL;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Unmapping registerset and flash\n");
    if (adapter->RegisterWindow != 0) {
        OxaUnmapAddress(adapter->RegisterWindow, static_cast<u32>(adapter->RegisterWindowPhysical),
                        static_cast<u32>(adapter->RegisterWindowPhysical >> 32), OXA_VARO_REGISTER_WINDOW);
        adapter->RegisterWindow = 0;
    }
    if (adapter->FlashInfo.MappedAddress != 0) {
        const OXA_UPTR length = OXA_VARO_IS_INTEGRATED_LAN(type) ? OXA_VARO_HUB_WINDOW : adapter->FlashInfo.Size;
        OxaUnmapAddress(adapter->FlashInfo.MappedAddress, static_cast<u32>(adapter->FlashInfo.PhysicalAddress),
                        static_cast<u32>(adapter->FlashInfo.PhysicalAddress >> 32), length);
        adapter->FlashInfo.MappedAddress = 0;
    }
    _OxaFreeMemory(varo, __FILE__, __LINE__);
    adapter->ModulePrivate = NULL;
    if (adapter->IpSecParams.SaTable != NULL) {
        _OxaFreeMemory(adapter->IpSecParams.SaTable, __FILE__, __LINE__);
        adapter->IpSecParams.SaTable = NULL;
        OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Freed up IpSec SA Info structures.\n");
    }
    if (adapter->SavedRegisters != NULL) {
        _OxaFreeMemory(adapter->SavedRegisters, __FILE__, __LINE__);
        adapter->SavedRegisters = NULL;
    }
    if (adapter->PciRegisterPath.EnableMask != 0) {
        OxaFreeSpinLock(&adapter->RegisterLock);
        memset(&adapter->PciRegisterPath, 0, sizeof(adapter->PciRegisterPath));
    }
    return OXA_SUCCESS;
}

// ---- Packet size and the packet-buffer split ----

u32 _OxaVaroCalculateMaxPacketSize(OXA_ADAPTER_HANDLE adapter) {
    const u32 type = OXA_VARO_TYPE(adapter);
    const u32 largest = OxaGetMaximumContiguousAllocationSize();
    u32 size = largest < 16367 ? largest : 16367;
    BOOLEAN earlyReceive = FALSE;
    if (OXA_VARO_IS_INTEGRATED_LAN(type)) {
        earlyReceive = (_OxaVaroRead(adapter, LUMO_ERT) & 0x1FFFu) != 0;
    }
    if (type < 62) {
        const u32 pba = _OxaVaroRead(adapter, LUMO_PBA);
        // The shares are taken in 16 bits, as the hardware's 64 KB packet
        // buffer never needs more.
        const u16 rxShare = static_cast<u16>((pba & 0xFFFFu) * 1024u);
        const u16 txShare = static_cast<u16>((pba >> 16) * 1024u);
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "RxPba is 0x%x, TxPba is 0x%x\n", rxShare, txShare);
        const u32 limit = earlyReceive ? txShare : (rxShare < txShare ? rxShare : txShare);
        if (limit < size) {
            // A share smaller than the 17 bytes of framing leaves no room at all.
            size = limit > 17 ? limit - 17 : 0;
        }
    }
    if (type >= 50 && size > 9216) {
        size = 9216;
    }
    if (OXA_VARO_IS_INTEGRATED_LAN(type) && OXA_VARO_HW(adapter)->phy.type == lumo_phy_pkf && size > 1500) {
        size = 1500;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Set max packet size to 0x%x\n", size);
    adapter->MaxPacketSize = size;
    return largest < 16367 ? largest : 16367;
}

// Mode 0's receive share in KB for each MAC type, and the line it prints.
static const struct {
    u32 type;
    u32 rxKb;
    const char* text;
} Global_VaroFifoDefaults[] = {
    {3, 40, "Setting PBA to 40k Rx, 24k TX.\n"},
    {6, 40, "Setting PBA to 40k Rx, 24k TX.\n"},
    {7, 40, "Setting PBA to 40k Rx, 24k TX.\n"},
    {8, 40, "Setting PBA to 40k Rx, 24k TX.\n"},
    {11, 40, "Setting PBA to 40k Rx, 24k TX.\n"},
    {13, 24, "Setting PBA to 24k Rx, 16k TX.\n"},
    {20, 32, "Setting PBA to 32k Rx, 16k TX.\n"},
    {40, 32, "Setting PBA to 32k Rx, 16k TX.\n"},
    {60, 32, "Setting PBA to 32k Rx, 16k TX.\n"},
    {30, 16, "Setting PBA to 16k Rx, 16k TX.\n"},
    {31, 16, "Setting PBA to 16k Rx, 16k TX.\n"},
    {50, 10, "Setting PBA to 10k Rx, 10k TX - enabling ERT @ 2k segments\n"},
    {51, 6, "Setting PBA to 6k Rx, 18k TX - enabling ERT @ 2k segments\n"},
    {52, 6, "Setting PBA to 6k Rx, 18k TX - enabling ERT @ 2k segments\n"},
};

OXA_STATUS _OxaVaroPartitionFifo(OXA_ADAPTER_HANDLE adapter, u32 mode) {
    const u32 type = OXA_VARO_TYPE(adapter);
    if (OXA_VARO_HW(adapter)->mac.fpga_part || type >= 62) {
        _OxaVaroCalculateMaxPacketSize(adapter);
        return OXA_SUCCESS;
    }
    if (mode == 1) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Setting PBA to 0x%08x RX Min\n", 8u);
        _OxaVaroWrite(adapter, LUMO_PBA, 8);
    } else if (mode == 2) {
        const u32 fifo = OxaGetFifoSize(adapter);
        if (fifo == 0) {
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION,
                                "ERROR: FIFO Size not set in OxaVaroGetFifoSize, not changing PBA\n");
        } else {
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Part has a 0x%08x sized FIFO\n", fifo);
            // Below 9 KB there is nothing to give the transmit side.
            const u32 rx = fifo / 1024 > 8 ? fifo / 1024 - 8 : 0;
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Setting PBA to 0x%08x RX Max\n", rx);
            _OxaVaroWrite(adapter, LUMO_PBA, rx);
        }
    } else {
        BOOLEAN matched = FALSE;
        for (const auto& row : Global_VaroFifoDefaults) {
            if (row.type != type) {
                continue;
            }
            matched = TRUE;
            if (type == OXA_VARO_MAC_ZQFG && adapter->IoBase == 0) {
                break;
            }
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "%s", row.text);
            if (type == OXA_VARO_MAC_VRB2 || type == OXA_VARO_MAC_VRB3) {
                _OxaVaroWrite(adapter, LUMO_ERT, 0x100);
            }
            _OxaVaroWrite(adapter, LUMO_PBA, row.rxKb);
            break;
        }
        if (!matched) {
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "PBA no match for mactype, leaving at default.\n");
        }
    }
    _OxaVaroCalculateMaxPacketSize(adapter);
    return OXA_SUCCESS;
}

// ---- Transmit arbitration ----

void _OxaVaroInitializeChickenBits(OXA_ADAPTER_HANDLE adapter) {
    const u32 type = OXA_VARO_TYPE(adapter);
    if (type < 20 || type > 59) {
        return;
    }
    const u32 kTxdctl0 = LUMO_TXDCTL(0), kTxdctl1 = LUMO_TXDCTL(1), kTarc0 = LUMO_TARC(0), kTarc1 = LUMO_TARC(1);
    u32 txdctl0 = _OxaVaroRead(adapter, kTxdctl0) | LUMO_TXDCTL_COUNT_DESC;
    u32 tarc0 = _OxaVaroRead(adapter, kTarc0) & 0x87FFFFFFu;
    const BOOLEAN tctlBit28 = (_OxaVaroRead(adapter, LUMO_TCTL) & 0x10000000u) != 0;
    if (type == OXA_VARO_MAC_ZQJ) {
        const u32 txdctl1 = _OxaVaroRead(adapter, kTxdctl1) | LUMO_TXDCTL_COUNT_DESC;
        u32 tarc1 = _OxaVaroRead(adapter, kTarc1);
        tarc1 = tctlBit28 ? ((tarc1 & 0xE9FFFFFFu) | 0x07000000u) : ((tarc1 & 0xF9FFFFFFu) | 0x17000000u);
        tarc0 |= 0x3A00000u;
        _OxaVaroWrite(adapter, kTxdctl1, txdctl1);
        _OxaVaroWrite(adapter, kTarc1, tarc1);
    } else if (type == OXA_VARO_MAC_ZQL || type == OXA_VARO_MAC_ZQM) {
        _OxaVaroWrite(adapter, LUMO_CTRL, _OxaVaroRead(adapter, LUMO_CTRL) & ~0x20000000u);
        _OxaVaroWrite(adapter, LUMO_CTRL_EXT, (_OxaVaroRead(adapter, LUMO_CTRL_EXT) & ~0x00800000u) | 0x00400000u);
    } else if (type == OXA_VARO_MAC_ZQWLAN || (type >= 50 && type <= 52)) {
        u32 tarc1 = _OxaVaroRead(adapter, kTarc1);
        tarc1 = tctlBit28 ? (tarc1 & ~0x10000000u) : (tarc1 | 0x10000000u);
        if (type == OXA_VARO_MAC_ZQWLAN) {
            if (OXA_VARO_HW(adapter)->phy.media_type != lumo_media_type_copper) {
                tarc0 |= 0x100000u;
            }
            txdctl0 |= 0x4000u;
        } else {
            _OxaVaroWrite(adapter, LUMO_CTRL_EXT, _OxaVaroRead(adapter, LUMO_CTRL_EXT) | 0x400000u);
            tarc0 |= 0x5800000u;
            tarc1 |= 0x5000000u;
        }
        _OxaVaroWrite(adapter, kTxdctl1, _OxaVaroRead(adapter, kTxdctl1) | LUMO_TXDCTL_COUNT_DESC);
        _OxaVaroWrite(adapter, kTarc1, tarc1);
    }
    _OxaVaroWrite(adapter, kTxdctl0, txdctl0);
    _OxaVaroWrite(adapter, kTarc0, tarc0);
}
