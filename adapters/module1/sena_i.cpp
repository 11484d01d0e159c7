// Module 1's device table, MAC types, open and release, register access
// and operation table; the command unit, configure map and control; the
// PHY and the link.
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

// ---- The device table ----

static const OXA_SENA_DEVICE_INFO Global_kivaVrbLookupTable[] = {
    {OXA_KAVEX_VENDOR_ID, 0x1029, 0}, {OXA_KAVEX_VENDOR_ID, 0x1030, 0}, {OXA_KAVEX_VENDOR_ID, 0x1059, 0},
    {OXA_KAVEX_VENDOR_ID, 0x1209, 0}, {OXA_KAVEX_VENDOR_ID, 0x1229, 0},
    {OXA_KAVEX_VENDOR_ID, 0x2449, 2}, {OXA_KAVEX_VENDOR_ID, 0x2459, 2},
    {OXA_KAVEX_VENDOR_ID, 0x1031, 3}, {OXA_KAVEX_VENDOR_ID, 0x1032, 3}, {OXA_KAVEX_VENDOR_ID, 0x1033, 3},
    {OXA_KAVEX_VENDOR_ID, 0x1034, 3}, {OXA_KAVEX_VENDOR_ID, 0x1038, 3},
    {OXA_KAVEX_VENDOR_ID, 0x1039, 4}, {OXA_KAVEX_VENDOR_ID, 0x103A, 4}, {OXA_KAVEX_VENDOR_ID, 0x103B, 4},
    {OXA_KAVEX_VENDOR_ID, 0x103C, 4}, {OXA_KAVEX_VENDOR_ID, 0x103D, 4}, {OXA_KAVEX_VENDOR_ID, 0x103E, 4},
    {OXA_KAVEX_VENDOR_ID, 0x1050, 5}, {OXA_KAVEX_VENDOR_ID, 0x1051, 5}, {OXA_KAVEX_VENDOR_ID, 0x1052, 5},
    {OXA_KAVEX_VENDOR_ID, 0x1053, 5}, {OXA_KAVEX_VENDOR_ID, 0x1054, 5}, {OXA_KAVEX_VENDOR_ID, 0x1055, 5},
    {OXA_KAVEX_VENDOR_ID, 0x1056, 5}, {OXA_KAVEX_VENDOR_ID, 0x1057, 5},
    {OXA_KAVEX_VENDOR_ID, 0x1064, 6}, {OXA_KAVEX_VENDOR_ID, 0x1065, 6}, {OXA_KAVEX_VENDOR_ID, 0x1066, 6},
    {OXA_KAVEX_VENDOR_ID, 0x1067, 6}, {OXA_KAVEX_VENDOR_ID, 0x1068, 6}, {OXA_KAVEX_VENDOR_ID, 0x1069, 6},
    {OXA_KAVEX_VENDOR_ID, 0x106A, 6}, {OXA_KAVEX_VENDOR_ID, 0x106B, 6},
    {OXA_KAVEX_VENDOR_ID, 0x27DC, 7}, {OXA_KAVEX_VENDOR_ID, 0x1091, 7}, {OXA_KAVEX_VENDOR_ID, 0x1092, 7},
    {OXA_KAVEX_VENDOR_ID, 0x1093, 7}, {OXA_KAVEX_VENDOR_ID, 0x1094, 7}, {OXA_KAVEX_VENDOR_ID, 0x1095, 7},
    {OXA_KAVEX_VENDOR_ID, 0x10FE, 7},
};
static_assert(sizeof(Global_kivaVrbLookupTable) / sizeof(Global_kivaVrbLookupTable[0]) == 41,
              "the family's 41 devices");

const OXA_SENA_DEVICE_INFO* _OxaSenaDeviceTable(u32* rows) {
    *rows = sizeof(Global_kivaVrbLookupTable) / sizeof(Global_kivaVrbLookupTable[0]);
    return Global_kivaVrbLookupTable;
}

// Adapter names: one row per device of the family, then the default.
static const OXA_BRANDING_ENTRY Global_Module1AdapterLookupTable[] = {
#define OXA_SENA_NAME(id, name) \
    {OXA_KAVEX_VENDOR_ID, id, OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_REVISION, name}
    OXA_SENA_NAME(0x1029, "Kavex Sena 10/100 Network Adapter (1029)"),
    OXA_SENA_NAME(0x1030, "Kavex Sena 10/100 Network Adapter (1030)"),
    OXA_SENA_NAME(0x1059, "Kavex Sena 10/100 Network Adapter (1059)"),
    OXA_SENA_NAME(0x1209, "Kavex Sena 10/100 Network Adapter (1209)"),
    OXA_SENA_NAME(0x1229, "Kavex Sena 10/100 Network Adapter"),
    OXA_SENA_NAME(0x2449, "Kavex Sena 10/100 Integrated Network Connection (2449)"),
    OXA_SENA_NAME(0x2459, "Kavex Sena 10/100 Integrated Network Connection (2459)"),
    OXA_SENA_NAME(0x1031, "Kavex Sena 10/100 Integrated Network Connection (1031)"),
    OXA_SENA_NAME(0x1032, "Kavex Sena 10/100 Integrated Network Connection (1032)"),
    OXA_SENA_NAME(0x1033, "Kavex Sena 10/100 Integrated Network Connection (1033)"),
    OXA_SENA_NAME(0x1034, "Kavex Sena 10/100 Integrated Network Connection (1034)"),
    OXA_SENA_NAME(0x1038, "Kavex Sena 10/100 Integrated Network Connection (1038)"),
    OXA_SENA_NAME(0x1039, "Kavex Sena 10/100 Integrated Network Connection (1039)"),
    OXA_SENA_NAME(0x103A, "Kavex Sena 10/100 Integrated Network Connection (103A)"),
    OXA_SENA_NAME(0x103B, "Kavex Sena 10/100 Integrated Network Connection (103B)"),
    OXA_SENA_NAME(0x103C, "Kavex Sena 10/100 Integrated Network Connection (103C)"),
    OXA_SENA_NAME(0x103D, "Kavex Sena 10/100 Integrated Network Connection (103D)"),
    OXA_SENA_NAME(0x103E, "Kavex Sena 10/100 Integrated Network Connection (103E)"),
    OXA_SENA_NAME(0x1050, "Kavex Sena 10/100 Integrated Network Connection (1050)"),
    OXA_SENA_NAME(0x1051, "Kavex Sena 10/100 Integrated Network Connection (1051)"),
    OXA_SENA_NAME(0x1052, "Kavex Sena 10/100 Integrated Network Connection (1052)"),
    OXA_SENA_NAME(0x1053, "Kavex Sena 10/100 Integrated Network Connection (1053)"),
    OXA_SENA_NAME(0x1054, "Kavex Sena 10/100 Integrated Network Connection (1054)"),
    OXA_SENA_NAME(0x1055, "Kavex Sena 10/100 Integrated Network Connection (1055)"),
    OXA_SENA_NAME(0x1056, "Kavex Sena 10/100 Integrated Network Connection (1056)"),
    OXA_SENA_NAME(0x1057, "Kavex Sena 10/100 Integrated Network Connection (1057)"),
    OXA_SENA_NAME(0x1064, "Kavex Sena 10/100 Integrated Network Connection (1064)"),
    OXA_SENA_NAME(0x1065, "Kavex Sena 10/100 Integrated Network Connection (1065)"),
    OXA_SENA_NAME(0x1066, "Kavex Sena 10/100 Integrated Network Connection (1066)"),
    OXA_SENA_NAME(0x1067, "Kavex Sena 10/100 Integrated Network Connection (1067)"),
    OXA_SENA_NAME(0x1068, "Kavex Sena 10/100 Integrated Network Connection (1068)"),
    OXA_SENA_NAME(0x1069, "Kavex Sena 10/100 Integrated Network Connection (1069)"),
    OXA_SENA_NAME(0x106A, "Kavex Sena 10/100 Integrated Network Connection (106A)"),
    OXA_SENA_NAME(0x106B, "Kavex Sena 10/100 Integrated Network Connection (106B)"),
    OXA_SENA_NAME(0x27DC, "Kavex Sena 10/100 Integrated Network Connection (27DC)"),
    OXA_SENA_NAME(0x1091, "Kavex Sena 10/100 Integrated Network Connection (1091)"),
    OXA_SENA_NAME(0x1092, "Kavex Sena 10/100 Integrated Network Connection (1092)"),
    OXA_SENA_NAME(0x1093, "Kavex Sena 10/100 Integrated Network Connection (1093)"),
    OXA_SENA_NAME(0x1094, "Kavex Sena 10/100 Integrated Network Connection (1094)"),
    OXA_SENA_NAME(0x1095, "Kavex Sena 10/100 Integrated Network Connection (1095)"),
    OXA_SENA_NAME(0x10FE, "Kavex Sena 10/100 Integrated Network Connection (10FE)"),
#undef OXA_SENA_NAME
    {0xFFFF, 0xFFFF, OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_REVISION,
     "Unknown Device"},
};

const OXA_BRANDING_ENTRY* _OxaSenaAdapterLookupTable(u32* rows) {
    *rows = sizeof(Global_Module1AdapterLookupTable) / sizeof(Global_Module1AdapterLookupTable[0]);
    return Global_Module1AdapterLookupTable;
}

BOOLEAN _OxaSenaLookupDeviceIdInfo(u16 deviceId, OXA_SENA_DEVICE_INFO* row) {
    for (const OXA_SENA_DEVICE_INFO& entry : Global_kivaVrbLookupTable) {
        if (entry.DeviceId == deviceId) {
            if (row != NULL) {
                *row = entry;
            }
            return TRUE;
        }
    }
    return FALSE;
}

// Only the maker's devices are claimed: a listed device identifier on
// another vendor's card is another card, whose registers this module must
// not drive.
BOOLEAN OxaIsVyr100Device(const PCI_DEVICE* header) {
    return header != NULL && header->VendorId == OXA_KAVEX_VENDOR_ID &&
           _OxaSenaLookupDeviceIdInfo(header->DeviceId, NULL);
}

BOOLEAN _OxaSenaIsIntegratedPhy(u32 phyId) {
    return phyId == OXA_SENA_PHY_INTEGRATED_A || phyId == OXA_SENA_PHY_INTEGRATED_B;
}

// ---- Register access ----

u8 _OxaSenaRead8(OXA_ADAPTER_HANDLE adapter, u32 offset) {
    u8 value = 0;
    if (adapter->Functions.ReadMacRegister8 == NULL ||
        adapter->Functions.ReadMacRegister8(adapter, offset, &value) != OXA_SUCCESS) {
        return 0;
    }
    return value;
}

u16 _OxaSenaRead16(OXA_ADAPTER_HANDLE adapter, u32 offset) {
    u16 value = 0;
    if (adapter->Functions.ReadMacRegister16 == NULL ||
        adapter->Functions.ReadMacRegister16(adapter, offset, &value) != OXA_SUCCESS) {
        return 0;
    }
    return value;
}

u32 _OxaSenaRead32(OXA_ADAPTER_HANDLE adapter, u32 offset) {
    u32 value = 0;
    if (adapter->Functions.ReadMacRegister32 == NULL ||
        adapter->Functions.ReadMacRegister32(adapter, offset, &value) != OXA_SUCCESS) {
        return 0;
    }
    return value;
}

void _OxaSenaWrite8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8 value) {
    if (adapter->Functions.WriteMacRegister8 != NULL) {
        (void)adapter->Functions.WriteMacRegister8(adapter, offset, value);
    }
}

void _OxaSenaWrite32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    if (adapter->Functions.WriteMacRegister32 != NULL) {
        (void)adapter->Functions.WriteMacRegister32(adapter, offset, value);
    }
}

#define OXA_SENA_MEMORY_READ(name, type, reader)                                          \
    static OXA_STATUS name(OXA_ADAPTER_HANDLE adapter, u32 offset, type* value) {         \
        if (!_OxaIsHandleValidFunc(adapter)) {                                            \
            return OXA_STATUS_INVALID_HANDLE();                                           \
        }                                                                                 \
        if (value == NULL) {                                                              \
            return OXA_INVALID_PARAMETER;                                                 \
        }                                                                                 \
        if (offset >= OXA_SENA_CSR_SIZE) {                                                \
            return OXA_STATUS_INVALID_MAC_REGISTER();                                     \
        }                                                                                 \
        *value = reader(adapter->RegisterWindow + offset);                                \
        return OXA_SUCCESS;                                                               \
    }
#define OXA_SENA_MEMORY_WRITE(name, type, writer)                                         \
    static OXA_STATUS name(OXA_ADAPTER_HANDLE adapter, u32 offset, type value) {          \
        if (!_OxaIsHandleValidFunc(adapter)) {                                            \
            return OXA_STATUS_INVALID_HANDLE();                                           \
        }                                                                                 \
        if (offset >= OXA_SENA_CSR_SIZE) {                                                \
            return OXA_STATUS_INVALID_MAC_REGISTER();                                     \
        }                                                                                 \
        writer(adapter->RegisterWindow + offset, value);                                  \
        return OXA_SUCCESS;                                                               \
    }
// The port accessors take the adapter as it is: no handle check.
#define OXA_SENA_PORT_READ(name, type, reader)                                            \
    static OXA_STATUS name(OXA_ADAPTER_HANDLE adapter, u32 offset, type* value) {         \
        if (adapter == NULL || value == NULL) {                                           \
            return OXA_INVALID_PARAMETER;                                                 \
        }                                                                                 \
        if (offset >= OXA_SENA_CSR_SIZE) {                                                \
            return OXA_STATUS_INVALID_MAC_REGISTER();                                     \
        }                                                                                 \
        *value = reader(static_cast<u16>(adapter->IoBase + offset));                      \
        return OXA_SUCCESS;                                                               \
    }
#define OXA_SENA_PORT_WRITE(name, type, writer)                                           \
    static OXA_STATUS name(OXA_ADAPTER_HANDLE adapter, u32 offset, type value) {          \
        if (adapter == NULL) {                                                            \
            return OXA_INVALID_PARAMETER;                                                 \
        }                                                                                 \
        if (offset >= OXA_SENA_CSR_SIZE) {                                                \
            return OXA_STATUS_INVALID_MAC_REGISTER();                                     \
        }                                                                                 \
        writer(static_cast<u16>(adapter->IoBase + offset), value);                        \
        return OXA_SUCCESS;                                                               \
    }

OXA_SENA_MEMORY_READ(OxaSenaReadMacRegister32, u32, OxaReadRegister32)
OXA_SENA_MEMORY_READ(OxaSenaReadMacRegister16, u16, OxaReadRegister16)
OXA_SENA_MEMORY_READ(OxaSenaReadMacRegister8, u8, OxaReadRegister8)
OXA_SENA_MEMORY_WRITE(OxaSenaWriteMacRegister32, u32, OxaWriteRegister32)
OXA_SENA_MEMORY_WRITE(OxaSenaWriteMacRegister16, u16, OxaWriteRegister16)
OXA_SENA_MEMORY_WRITE(OxaSenaWriteMacRegister8, u8, OxaWriteRegister8)
OXA_SENA_PORT_READ(OxaSenaReadMacRegisterIo32, u32, OxaReadPort32)
OXA_SENA_PORT_READ(OxaSenaReadMacRegisterIo16, u16, OxaReadPort16)
OXA_SENA_PORT_READ(OxaSenaReadMacRegisterIo8, u8, OxaReadPort8)
OXA_SENA_PORT_WRITE(OxaSenaWriteMacRegisterIo32, u32, OxaWritePort32)
OXA_SENA_PORT_WRITE(OxaSenaWriteMacRegisterIo16, u16, OxaWritePort16)
OXA_SENA_PORT_WRITE(OxaSenaWriteMacRegisterIo8, u8, OxaWritePort8)

static u16 OxaSenaGetRegisterSetIoAddress(OXA_ADAPTER_HANDLE adapter) {
    return adapter != NULL ? adapter->IoBase : 0;
}

static OXA_UPTR OxaSenaGetRegisterSetAddress(OXA_ADAPTER_HANDLE adapter, u64* physical) {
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

// ---- Small operations ----

static BOOLEAN _OxaSenaIsFiberBoard(OXA_ADAPTER_HANDLE adapter) {
    const u32 subsystem = static_cast<u32>(adapter->VendorInfo.SubsystemId) << 16 | adapter->VendorInfo.SubsystemVendorId;
    return subsystem == OXA_SENA_FIBER_SUBSYSTEM;
}

static OXA_MEDIA_TYPE _OxaSenaGetMediaType(OXA_ADAPTER_HANDLE adapter) {
    return _OxaSenaIsFiberBoard(adapter) ? OXA_MEDIA_FIBER : OXA_MEDIA_COPPER;
}

u8 _OxaSenaPhyAddress(OXA_ADAPTER_HANDLE adapter) {
    return _OxaSenaIsFiberBoard(adapter) ? 0 : 1;
}

static i32 _OxaSenaGetPhyAddress(OXA_ADAPTER_HANDLE adapter) {
    return _OxaSenaPhyAddress(adapter);
}

static OXA_STATUS _OxaSenaGetLinkCapabilities(OXA_ADAPTER_HANDLE adapter, u32* speeds) {
    if (speeds == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *speeds = _OxaSenaIsFiberBoard(adapter) ? OXA_LINK_100_FULL
                                            : (OXA_LINK_10_HALF | OXA_LINK_10_FULL | OXA_LINK_100_HALF | OXA_LINK_100_FULL);
    return OXA_SUCCESS;
}

static i32 _OxaSenaGetAdapterFamily(OXA_ADAPTER_HANDLE) {
    return 1;
}

// ---- The operation table ----

static OXA_STATUS _OxaSenaSetIoMode(OXA_ADAPTER_HANDLE adapter, u32 accessMode, u32 flashMode);

void _OxaSenaInitAdapterFunctions(OXA_ADAPTER_HANDLE adapter, u32 flags) {
    OXA_ADAPTER_FUNCTIONS* f = &adapter->Functions;
    f->InitializeAdapter = _OxaSenaInitializeAdapter;
    f->ReleaseAdapter = _OxaSenaReleaseAdapter;
    f->StartAdapter = OxaSenaStartAdapter;
    f->StopAdapter = OxaSenaStopAdapter;
    f->ResetAdapter = OxaSenaResetAdapter;
    f->SetIoMode = _OxaSenaSetIoMode;
    f->ToggleAdapterLed = OxaSenaToggleAdapterLed;
    f->GetRegisterSetAddress = OxaSenaGetRegisterSetAddress;
    if ((flags & 2u) != 0) {
        f->ReadMacRegister32 = OxaSenaReadMacRegisterIo32;
        f->ReadMacRegister16 = OxaSenaReadMacRegisterIo16;
        f->ReadMacRegister8 = OxaSenaReadMacRegisterIo8;
        f->WriteMacRegister32 = OxaSenaWriteMacRegisterIo32;
        f->WriteMacRegister16 = OxaSenaWriteMacRegisterIo16;
        f->WriteMacRegister8 = OxaSenaWriteMacRegisterIo8;
    } else {
        f->ReadMacRegister32 = OxaSenaReadMacRegister32;
        f->ReadMacRegister16 = OxaSenaReadMacRegister16;
        f->ReadMacRegister8 = OxaSenaReadMacRegister8;
        f->WriteMacRegister32 = OxaSenaWriteMacRegister32;
        f->WriteMacRegister16 = OxaSenaWriteMacRegister16;
        f->WriteMacRegister8 = OxaSenaWriteMacRegister8;
    }
    f->GetRegisterSetIoAddress = OxaSenaGetRegisterSetIoAddress;
    f->GetPhyAddress = _OxaSenaGetPhyAddress;
    f->GetPhyId = OxaSenaGetPhyId;
    f->ReadPhyRegister16 = OxaSenaReadPhyRegister16;
    f->ReadPhyRegister16Ex = _OxaGenericReadPhyRegister16Ex;
    f->WritePhyRegister16 = OxaSenaWritePhyRegister16;
    f->WritePhyRegister16Ex = _OxaGenericWritePhyRegister16Ex;
    f->AllocateTransmitResources = OxaSenaAllocateTransmitResources;
    f->AllocateReceiveResources = OxaSenaAllocateReceiveResources;
    f->FreeTransmitResources = OxaSenaFreeTransmitResources;
    f->FreeReceiveResources = OxaSenaFreeReceiveResources;
    f->SetTransmitUnit = OxaSenaSetTransmitUnit;
    f->SetReceiveUnit = OxaSenaSetReceiveUnit;
    f->SetInterrupts = OxaSenaSetInterrupts;
    f->TransmitDataOnQueue = _OxaSenaTransmitDataOnQueue;
    f->TransmitDataOnQueueAndConfirm = _OxaSenaTransmitDataOnQueueAndConfirm;
    f->ReceiveDataOnQueue = _OxaSenaReceiveDataOnQueue;
    f->GetTransmitResourceCountOnQueue = _OxaSenaGetTransmitResourceCountOnQueue;
    f->GetReceiveResourceCountOnQueue = _OxaSenaGetReceiveResourceCountOnQueue;
    f->ResetLink = OxaSenaResetLink;
    f->GetLinkState = OxaSenaGetLinkState;
    f->GetLinkSettings = OxaSenaGetLinkSettings;
    f->GetFlowControlPauseTime = OxaSenaGetFlowControlPauseTime;
    f->SetFlowControlPauseTime = OxaSenaSetFlowControlPauseTime;
    f->GetLinkCapabilities = _OxaSenaGetLinkCapabilities;
    f->HasLinkChanged = OxaSenaHasLinkChanged;
    f->ReadAdapterMacAddress = OxaSenaReadAdapterMacAddress;
    f->GetEepromSize = OxaSenaGetEepromSize;
    f->ReadEeprom16 = OxaSenaReadEeprom16;
    f->WriteEeprom16 = OxaSenaWriteEeprom16;
    f->UpdateEepromChecksum = OxaSenaUpdateEepromChecksum;
    f->CalculateEepromChecksum = OxaSenaCalculateEepromChecksum;
    f->EvaluateManageabilityCrcs = _OxaSenaEvaluateManageabilityCrcs;
    f->GetAsfEepromSupport = _OxaSenaGetAsfEepromSupport;
    f->WriteEepromImage = OxaSenaWriteEepromImage;
    f->WriteEepromImageToBuffer = _OxaGenericWriteEepromImageToBuffer;
    f->ReadFlash32 = OxaMemReadFlash32;
    f->ReadFlash16 = OxaMemReadFlash16;
    f->ReadFlash8 = OxaMemReadFlash8;
    f->FlashWriteEnable = _OxaSenaEnableFlashWrite;
    f->FlashWriteDisable = _OxaSenaDisableFlashWrite;
    f->WriteFlash32 = OxaMemWriteFlash32;
    f->WriteFlash16 = OxaMemWriteFlash16;
    f->WriteFlash8 = OxaMemWriteFlash8;
    f->EraseFlashImage = OxaGenericEraseFlashImage;
    f->WriteFlashImage = OxaGenericWriteFlashImage;
    f->GetAdapterStatistics = OxaSenaGetAdapterStatistics;
    f->ClearAdapterStatistics = OxaSenaClearAdapterStatistics;
    f->UpdateTxRxStatistics = OxaSenaUpdateTxRxStatistics;
    f->GetHwStatFailures = _OxaSenaGetHwStatFailures;
    f->GetMediaType = _OxaSenaGetMediaType;
    f->GetRxControlStructure = _OxaSenaGetRxControlStructure;
    f->GetTxControlStructure = _OxaSenaGetTxControlStructure;
    f->GetTxResourceAllocationAmount = _OxaSenaGetTxResourceAllocationAmount;
    f->GetRxResourceAllocationAmount = _OxaSenaGetRxResourceAllocationAmount;
    f->LoadPackets = _OxaSenaLoadPackets;
    f->TransmitPackets = _OxaSenaTransmitPackets;
    f->InitAdapterFunctions = _OxaSenaInitAdapterFunctions;
    f->GetConfigurationByteMap = _OxaSenaGetConfigurationByteMap;
    f->SetConfigurationByteMap = _OxaSenaSetConfigurationByteMap;
    f->GetAdapterFamily = _OxaSenaGetAdapterFamily;
    f->GetEepromVersion = _OxaSenaGetEepromVersion;
}

// Access mode 1 is port I/O, anything else memory; the flash modes add
// their bits, which this family's filler does not look at.
static OXA_STATUS _OxaSenaSetIoMode(OXA_ADAPTER_HANDLE adapter, u32 accessMode, u32 flashMode) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u32 flags = accessMode == 1 ? 2u : 0u;
    if (flashMode == 2) {
        flags |= 4u;
    } else if (flashMode == 1) {
        flags |= 8u;
    }
    _OxaSenaInitAdapterFunctions(adapter, flags);
    return OXA_SUCCESS;
}

// ---- MAC types ----

// The class and revision part: 0x10000 | revision for a discrete
// controller, 0x10011 for the integrated ones.
static BOOLEAN _OxaSenaSetMacIdFromPci(OXA_ADAPTER_HANDLE adapter) {
    adapter->MacType = 0;
    OXA_SENA_DEVICE_INFO row;
    if (!_OxaSenaLookupDeviceIdInfo(adapter->VendorInfo.DeviceId, &row)) {
        return FALSE;
    }
    adapter->MacType = row.DeviceClass != 0 ? OXA_SENA_MAC_INTEGRATED : (OXA_SENA_MAC_BASE | adapter->VendorInfo.RevisionId);
    return adapter->MacType != 0;
}

// The PHY variants: register 27 bit 15 set and one of the variants'
// identifiers give their MAC-type code.
BOOLEAN _OxaSenaIsPallis(OXA_ADAPTER_HANDLE adapter, u32* macType) {
    u16 value = 0;
    OxaSenaReadPhyRegister16(adapter, 27, &value);
    if ((value & 0x8000u) == 0) {
        return FALSE;
    }
    u32 id = 0;
    OxaSenaGetPhyId(adapter, &id);
    switch (id) {
    case 0x031002A8u:
    case OXA_SENA_PHY_INTEGRATED_A:
    case OXA_SENA_PHY_INTEGRATED_B:
        *macType = OXA_SENA_MAC_VARIANT_A;
        return TRUE;
    case 0x032002A8u:
        *macType = OXA_SENA_MAC_VARIANT_B;
        return TRUE;
    case 0x033002A8u:
        *macType = OXA_SENA_MAC_VARIANT_C;
        return TRUE;
    default:
        return FALSE;
    }
}

// ---- Open and release ----

static void _OxaSenaTraceWindows(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "  Memory BAR = 0x%08X'%08X\n",
                        static_cast<u32>(adapter->RegisterWindowPhysical >> 32),
                        static_cast<u32>(adapter->RegisterWindowPhysical));
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "  IO BAR     = 0x%04X\n", adapter->IoBase);
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "  Flash BAR  = 0x%08X'%08X\n",
                        static_cast<u32>(adapter->FlashInfo.PhysicalAddress >> 32),
                        static_cast<u32>(adapter->FlashInfo.PhysicalAddress));
}

static void _OxaSenaSetDefaultLinkSettings(OXA_LINK_SETTINGS* settings) {
    settings->Size = sizeof(OXA_LINK_SETTINGS);
    settings->AutoNegEnabled = 0;
    settings->AutoNegAdvertisedSpeedDuplex = 15;
    settings->AutoNegAdvertisedFlowControl = 0;
    settings->ForcedSpeedDuplex = 0xFFFF;
    settings->LoopbackMode = 0xFFFF;
    settings->WaitForAutoNeg = 0;
}

// What the open took: the rings, the statistics area, the windows, the
// expansion-ROM register the module enabled, the private block. A failed
// open gives it back at once, since the core frees only its own structure.
static void _OxaSenaGiveBack(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Freeing tx/rx resources\n");
    OxaSenaFreeTransmitResources(adapter);
    OxaSenaFreeReceiveResources(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Freeing stats memory\n");
    _OxaSenaFreeStatisticsArea(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Unmapping register set and flash\n");
    if (adapter->RegisterWindow != 0) {
        OxaUnmapAddress(adapter->RegisterWindow, static_cast<u32>(adapter->RegisterWindowPhysical),
                        static_cast<u32>(adapter->RegisterWindowPhysical >> 32), OXA_SENA_CSR_SIZE);
        adapter->RegisterWindow = 0;
    }
    OXA_FLASH_INFO& flash = adapter->FlashInfo;
    if (flash.MappedAddress != 0) {
        OxaUnmapAddress(flash.MappedAddress, static_cast<u32>(flash.PhysicalAddress),
                        static_cast<u32>(flash.PhysicalAddress >> 32), flash.Size);
        flash.MappedAddress = 0;
    }
    if (flash.ModuleWord[OXA_SENA_ROM_ENABLED_WORD] != 0) {
        const _OXA_LOCATION_WORDS w = OxaLocationWords(&adapter->Location);
        OxaWritePciConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], 12,
                            flash.ModuleWord[OXA_SENA_ROM_SAVED_WORD] & ~1u);
        flash.ModuleWord[OXA_SENA_ROM_ENABLED_WORD] = 0;
    }
    _OxaFreeMemory(adapter->ModulePrivate, __FILE__, __LINE__);
    adapter->ModulePrivate = NULL;
}

static OXA_STATUS _OxaSenaFailInitialization(OXA_ADAPTER_HANDLE adapter, OXA_STATUS status) {
    _OxaSenaGiveBack(adapter);
    return status;
}

OXA_STATUS _OxaSenaInitializeAdapter(u32, u32, u32, u32, OXA_DEVICE* device, OXA_ADAPTER_HANDLE* handle, u32 flags) {
    OxaMaskedDebugPrint(0x10200, "Entering OxaSenaInitializeAdapter\n");
    if (device == NULL || handle == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE adapter = *handle;
    if (adapter == NULL) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_SENA_ADAPTER_INTERFACE* sena = static_cast<OXA_SENA_ADAPTER_INTERFACE*>(
        _OxaAllocateMemory(sizeof(OXA_SENA_ADAPTER_INTERFACE), __FILE__, __LINE__));
    if (sena == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    memset(sena, 0, sizeof(*sena));
    adapter->ModulePrivate = sena;

    // The class and revision part of the MAC type now; the PHY variant test
    // needs the register window and the table, so it follows them.
    if (!_OxaSenaSetMacIdFromPci(adapter)) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Device not supported by Sena interface\n");
        return _OxaSenaFailInitialization(adapter, OXA_STATUS_INIT_FAILED());
    }
    if (flags & OXA_INIT_COMMAND_REGISTER) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Setting up PCI command register\n");
        OxaSetUpCommandRegister(&adapter->Location, 1);
    }

    adapter->RegisterWindow = 0;
    const u64 base = OxaGetMemoryResource(device, 0, OXA_RESOURCE_TYPE_MEMORY);
    adapter->RegisterWindowPhysical = base;
    if (base != 0) {
        OXA_UPTR length = OXA_SENA_CSR_SIZE;
        OXA_UPTR mapped = 0;
        if (OxaMmapAddress(&mapped, static_cast<u32>(base), static_cast<u32>(base >> 32), &length) == OXA_SUCCESS) {
            adapter->RegisterWindow = mapped;
        }
    }
    adapter->IoBase = static_cast<u16>(OxaGetMemoryResource(device, 0, OXA_RESOURCE_TYPE_IO));
    if (flags & OXA_INIT_FLASH_ID) {
        flags |= OXA_INIT_NVM_SETUP;
    }
    if (adapter->RegisterWindow == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Failed to memory map the specified Vyr/100 adapter.\n");
        return _OxaSenaFailInitialization(adapter, OXA_STATUS_INIT_FAILED());
    }
    _OxaSenaInitAdapterFunctions(adapter, flags & 0xFFu);
    u32 variant = 0;
    if (_OxaSenaIsPallis(adapter, &variant)) {
        adapter->MacType = variant;
    }
    _OxaSenaSetDefaultLinkSettings(&adapter->LinkSettings);

    if (flags & OXA_INIT_NVM_SETUP) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Getting EEPROM size (several EEPROM bit-clocks)\n");
        sena->EepromSize = static_cast<u16>(_OxaSenaDetectEepromSize(adapter));
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Adapter has %d word EEPROM.\n", sena->EepromSize);
    }
    if (flags & OXA_INIT_FLASH_ID) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Detecting and mapping Flash ROM...\n");
        if (_OxaSenaDetectFlash(adapter, device) == OXA_SUCCESS) {
            _OxaSenaMapAndIdFlash(adapter);
        }
    }
    _OxaSenaTraceWindows(adapter);

    if (flags & OXA_INIT_FULL) {
        OXA_STATUS status = OxaSenaAllocateReceiveResources(adapter, OXA_SENA_DEFAULT_RFDS, 0);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "OxaSenaInitializeAdapter failed to allocate RU resources\n");
            return _OxaSenaFailInitialization(adapter, status);
        }
        status = OxaSenaAllocateTransmitResources(adapter, OXA_SENA_DEFAULT_CBS, 0);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "OxaSenaInitializeAdapter failed to allocate CU resources\n");
            return _OxaSenaFailInitialization(adapter, status);
        }
        adapter->LinkSettings.AutoNegEnabled = 1;
        status = _OxaSenaAllocateStatisticsArea(adapter);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "OxaSenaInitializeAdapter failed to allocate stats memory\n");
            return _OxaSenaFailInitialization(adapter, status);
        }
    }
    const u32 largest = OxaGetMaximumContiguousAllocationSize();
    adapter->MaxPacketSize = largest < OXA_SENA_MAX_FRAME ? largest : OXA_SENA_MAX_FRAME;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaSenaReleaseAdapter(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "_OxaSenaReleaseAdapter: Begin ");
    if (!_OxaIsHandleValidFunc(adapter) || OXA_SENA_INTERFACE(adapter) == NULL) {
        OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "_OxaSenaReleaseAdapter: End ");
        return OXA_SUCCESS;
    }
    if (adapter->InitFlags & OXA_INIT_FULL) {
        OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Reset the PHY\n");
        OxaSenaWritePhyRegister16(adapter, 0, 0x8000);
        OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Stopping the adapter\n");
        OxaSenaStopAdapter(adapter);
    }
    _OxaSenaGiveBack(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "_OxaSenaReleaseAdapter: End ");
    return OXA_SUCCESS;
}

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
    const OXA_STATUS status = _OxaSenaCsrIssueCommand(adapter, OXA_SENA_CU_START, static_cast<u32>(node->PhysicalAddress));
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
        _OxaSenaWrite8(adapter, OXA_SENA_ENGINE_CONTROL, static_cast<u8>(_OxaSenaRead8(adapter, OXA_SENA_ENGINE_CONTROL) & ~0x08u));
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

// ---- PHY access through the MDI register ----

#define OXA_SENA_MDI_WRITE 0x04000000u
#define OXA_SENA_MDI_READ 0x08000000u
#define OXA_SENA_MDI_READY 0x10000000u

u32 _OxaSenaMdioCtrl(OXA_ADAPTER_HANDLE adapter, u32 phyAddress, u32 opcode, u32 reg, u16 data) {
    _OxaSenaWrite32(adapter, OXA_SENA_MDI, (phyAddress << 21) | opcode | (reg << 16) | data);
    u32 value = 0;
    for (u32 i = 0; i < 100; i++) {
        OxaDelayMicroseconds(20);
        value = _OxaSenaRead32(adapter, OXA_SENA_MDI);
        if (value & OXA_SENA_MDI_READY) {
            return value;
        }
    }
    OxaMaskedDebugPrint(OXA_DEBUG_PHY_READS | OXA_DEBUG_PHY_WRITES, "_OxaSenaMdioCtrl: PHY operation timed out!!!\n");
    return value;
}

OXA_STATUS OxaSenaReadPhyRegister16(OXA_ADAPTER_HANDLE adapter, u32 reg, u16* value) {
    if (!_OxaIsHandleValidFunc(adapter) || value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *value = static_cast<u16>(_OxaSenaMdioCtrl(adapter, _OxaSenaPhyAddress(adapter), OXA_SENA_MDI_READ, reg & 0x1F, 0));
    return OXA_SUCCESS;
}

OXA_STATUS OxaSenaWritePhyRegister16(OXA_ADAPTER_HANDLE adapter, u32 reg, u16 value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_INVALID_PARAMETER;
    }
    _OxaSenaMdioCtrl(adapter, _OxaSenaPhyAddress(adapter), OXA_SENA_MDI_WRITE, reg & 0x1F, value);
    return OXA_SUCCESS;
}

static u16 _OxaSenaPhyRead(OXA_ADAPTER_HANDLE adapter, u32 reg) {
    u16 value = 0;
    OxaSenaReadPhyRegister16(adapter, reg, &value);
    return value;
}

OXA_STATUS OxaSenaGetPhyId(OXA_ADAPTER_HANDLE adapter, u32* id) {
    if (!_OxaIsHandleValidFunc(adapter) || id == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const u16 high = _OxaSenaPhyRead(adapter, 2);
    const u16 low = _OxaSenaPhyRead(adapter, 3);
    *id = static_cast<u32>(high) << 16 | low;
    return OXA_SUCCESS;
}

// Register 3 in the upper half, register 2 in the lower.
u32 _OxaSenaGetPhyIdRaw(OXA_ADAPTER_HANDLE adapter) {
    const u16 low = _OxaSenaPhyRead(adapter, 2);
    const u16 high = _OxaSenaPhyRead(adapter, 3);
    return static_cast<u32>(high) << 16 | low;
}

static BOOLEAN _OxaSenaHasIntegratedPhy(OXA_ADAPTER_HANDLE adapter) {
    u32 id = 0;
    OxaSenaGetPhyId(adapter, &id);
    return _OxaSenaIsIntegratedPhy(id);
}

// ---- Link state ----

static void _OxaSenaInitializeLinkState(OXA_LINK_STATE* state) {
    state->LinkEstablished = 0;
    state->LinkSpeedDuplex = 0xFFFF;
    state->LinkFlowControl = 0xFFFF;
    state->MediaPresent = 0;
    state->MediaType = 0xFFFF;
    state->LoopbackMode = 0xFFFF;
}

static const struct {
    u32 code;
    const char* text;
} Global_SenaSpeedCodes[4] = {
    {OXA_LINK_10_HALF, "OxaSenaGetLinkState: 10_HALF\n"},
    {OXA_LINK_10_FULL, "OxaSenaGetLinkState: 10_FULL\n"},
    {OXA_LINK_100_HALF, "OxaSenaGetLinkState: 100_HALF\n"},
    {OXA_LINK_100_FULL, "OxaSenaGetLinkState: 100_FULL\n"},
};

OXA_STATUS OxaSenaGetLinkState(OXA_ADAPTER_HANDLE adapter, OXA_LINK_STATE* state) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (state == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    _OxaSenaInitializeLinkState(state);
    const BOOLEAN integrated = _OxaSenaHasIntegratedPhy(adapter);
    u32 link = 0;
    if (integrated) {
        link = (_OxaSenaPhyRead(adapter, 17) & 0x0400u) != 0;
    } else {
        _OxaSenaPhyRead(adapter, 1);
        link = (_OxaSenaPhyRead(adapter, 1) & 0x0004u) != 0;
    }
    state->LinkEstablished = link;
    state->MediaPresent = link;
    state->MediaType = OxaGetMediaType(adapter);
    state->LoopbackMode = sena->LoopbackMode;
    OXA_STATUS status = OXA_SUCCESS;
    if (sena->LoopbackMode != 0 && sena->LoopbackMode != 0xFFFF) {
        OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "OxaSenaGetLinkState: Unknown link status\n");
        return OXA_STATUS_NO_LINK();
    }
    if ((adapter->LinkSettings.AutoNegEnabled & 0xFFu) == 0) {
        state->LinkSpeedDuplex = adapter->LinkSettings.ForcedSpeedDuplex;
        adapter->LinkSettings.AutoNegAdvertisedSpeedDuplex = adapter->LinkSettings.ForcedSpeedDuplex;
    } else {
        u16 value = 0;
        if (integrated) {
            value = static_cast<u16>((_OxaSenaPhyRead(adapter, 17) >> 13) & 3u);
        } else {
            status = OxaSenaReadPhyRegister16(adapter, 16, &value);
            if (status != OXA_SUCCESS) {
                return status;
            }
            value &= 3u;
        }
        state->LinkSpeedDuplex = Global_SenaSpeedCodes[value].code;
        OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "%s", Global_SenaSpeedCodes[value].text);
        state->LinkFlowControl = 0xFFFF;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, " LinkEstablished = %d\n", state->LinkEstablished);
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, " LinkSpeedDuplex = 0x%x\n", state->LinkSpeedDuplex);
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, " LinkFlowControl = 0x%x\n", state->LinkFlowControl);
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, " MediaPresent    = %d\n", state->MediaPresent);
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, " MediaType       = %d\n", state->MediaType);
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, " LoopbackMode    = 0x%x\n", state->LoopbackMode);
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "OxaSenaGetLinkState: returning(%08X)\n", status);
    return status;
}

BOOLEAN OxaSenaHasLinkChanged(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return FALSE;
    }
    const u32 value = _OxaSenaRead32(adapter, OXA_SENA_LINK_CHANGE);
    if (value & 0x80000000u) {
        _OxaSenaWrite32(adapter, OXA_SENA_LINK_CHANGE, value);
        return TRUE;
    }
    return FALSE;
}

OXA_STATUS OxaSenaGetLinkSettings(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings) {
    if (settings == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    *settings = adapter->LinkSettings;
    return OXA_SUCCESS;
}

// ---- Link set-up ----

// Forced codes: register 0 speed (bit 13) and duplex (bit 8), configure
// byte 19 bit 6 full duplex.
static const struct {
    u32 code;
    u16 control;
    u8 fullDuplex;
} Global_SenaForcedSpeeds[] = {
    {OXA_LINK_10_HALF, 0x0000, 0},
    {OXA_LINK_10_FULL, 0x0100, 1},
    {OXA_LINK_100_HALF, 0x2000, 0},
    {OXA_LINK_100_FULL, 0x2100, 1},
};

u32 _OxaSenaForceSpeedDuplex(OXA_ADAPTER_HANDLE adapter, const OXA_LINK_SETTINGS* settings) {
    if (!_OxaIsHandleValidFunc(adapter) || settings == NULL) {
        return 0;
    }
    u8* map = OXA_SENA_INTERFACE(adapter)->ConfigMap.Byte;
    u16 control = static_cast<u16>(_OxaSenaPhyRead(adapter, 0) & ~(0x4000u | 0x1000u));
    u32 result = 0;
    const u32 code = settings->ForcedSpeedDuplex;
    if (code != 0 && code != 0xFFFF) {
        result = 1;
        for (const auto& row : Global_SenaForcedSpeeds) {
            if (row.code == code) {
                control = static_cast<u16>((control & ~0x2100u) | row.control);
                map[19] = static_cast<u8>(row.fullDuplex ? (map[19] | 0x40u) : (map[19] & ~0x40u));
                result = 0;
            }
        }
    }
    OxaSenaWritePhyRegister16(adapter, 0, control);
    OxaDelayMilliseconds(100);
    return result;
}

u32 _OxaSenaSetAutoNegSpeedDuplex(OXA_ADAPTER_HANDLE adapter, const OXA_LINK_SETTINGS* settings) {
    static const struct {
        u32 code;
        u16 bit;
        const char* text;
    } rows[] = {
        {OXA_LINK_10_HALF, 0x0020, "_OxaSenaSetAutoNegSpeedDuplex Setting 10 half\n"},
        {OXA_LINK_10_FULL, 0x0040, "_OxaSenaSetAutoNegSpeedDuplex Setting 10 full\n"},
        {OXA_LINK_100_HALF, 0x0080, "_OxaSenaSetAutoNegSpeedDuplex Setting 100 half\n"},
        {OXA_LINK_100_FULL, 0x0100, "_OxaSenaSetAutoNegSpeedDuplex Setting 100 full\n"},
    };
    u16 advertisement = static_cast<u16>(_OxaSenaPhyRead(adapter, 4) & ~0x01E0u);
    for (const auto& row : rows) {
        if (settings->AutoNegAdvertisedSpeedDuplex & row.code) {
            advertisement |= row.bit;
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "%s", row.text);
        }
    }
    OxaSenaWritePhyRegister16(adapter, 4, advertisement);
    return 0;
}

// Flow control on register 4 bit 10 and configure byte 19 bits 2-4. Every
// code the set-up knows reports 0, so a changed advertisement is always
// negotiated again.
u32 _OxaSenaSetAutoNegFlowControl(OXA_ADAPTER_HANDLE adapter, const OXA_LINK_SETTINGS* settings) {
    if (adapter == NULL || settings == NULL) {
        return 1;
    }
    u8* map = OXA_SENA_INTERFACE(adapter)->ConfigMap.Byte;
    u16 advertisement = _OxaSenaPhyRead(adapter, 4);
    switch (settings->AutoNegAdvertisedFlowControl) {
    case 0:
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting flow control to none\n");
        advertisement = static_cast<u16>(advertisement & ~0x0400u);
        map[19] = static_cast<u8>((map[19] | 0x04u) & ~0x18u);
        break;
    case 1:
        advertisement |= 0x0400u;
        map[19] |= 0x0Cu;
        break;
    case 2:
        advertisement |= 0x0400u;
        map[19] = static_cast<u8>(map[19] & ~0x04u);
        break;
    case 3:
        advertisement |= 0x0400u;
        map[19] = static_cast<u8>((map[19] & ~0x04u) | 0x18u);
        break;
    default:
        return 1;
    }
    OxaSenaWritePhyRegister16(adapter, 4, advertisement);
    return 0;
}

static OXA_STATUS _OxaSenaWaitForStatusBit(OXA_ADAPTER_HANDLE adapter, u16 bit) {
    for (u32 i = 0; i < 55; i++) {
        _OxaSenaPhyRead(adapter, 1);
        if (_OxaSenaPhyRead(adapter, 1) & bit) {
            return OXA_SUCCESS;
        }
        OxaDelayMilliseconds(100);
    }
    return OXA_STATUS_NO_LINK();
}

OXA_STATUS _OxaSenaWaitForAutoNegToComplete(OXA_ADAPTER_HANDLE adapter) {
    return _OxaSenaWaitForStatusBit(adapter, 0x0020);
}

OXA_STATUS _OxaSenaWaitForLink(OXA_ADAPTER_HANDLE adapter) {
    return _OxaSenaWaitForStatusBit(adapter, 0x0004);
}

OXA_STATUS OxaSenaSetupCopperLink(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings) {
    OXA_LINK_SETTINGS* used = settings != NULL ? settings : &adapter->LinkSettings;
    if ((used->AutoNegEnabled & 0xFFu) != 1) {
        _OxaSenaForceSpeedDuplex(adapter, used);
        OxaDelayMilliseconds(100);
        return OXA_SUCCESS;
    }
    const u32 speeds = _OxaSenaSetAutoNegSpeedDuplex(adapter, used);
    const u32 flow = _OxaSenaSetAutoNegFlowControl(adapter, &adapter->LinkSettings);
    if (speeds == 0 && flow == 0) {
        OxaSenaWritePhyRegister16(adapter, 0, static_cast<u16>((_OxaSenaPhyRead(adapter, 0) & ~0x4000u) | 0x1200u));
        if ((used->WaitForAutoNeg & 0xFFu) != 0) {
            _OxaSenaWaitForAutoNegToComplete(adapter);
        }
    }
    return OXA_SUCCESS;
}

static void _OxaSena100mbitFiberSetup(OXA_ADAPTER_HANDLE adapter) {
    for (u32 i = 0; i < 31; i++) {
        OxaSenaWritePhyRegister16(adapter, 0, 0x0400);
        OxaDelayMicroseconds(100);
    }
    OxaSenaWritePhyRegister16(adapter, 0, static_cast<u16>(_OxaSenaPhyRead(adapter, 0) & ~(0x4000u | 0x0800u | 0x0400u)));
    OxaDelayMicroseconds(100);
    OxaSenaWritePhyRegister16(adapter, 19, static_cast<u16>((_OxaSenaPhyRead(adapter, 19) & ~0x00C0u) | 0x0080u));
}

static void _OxaSenaCheckForMissingLink(OXA_ADAPTER_HANDLE adapter) {
    _OxaSenaPhyRead(adapter, 1);
    const u16 status = _OxaSenaPhyRead(adapter, 1);
    const u16 partner = _OxaSenaPhyRead(adapter, 5);
    if ((status & 0x0004u) && (partner & 0x4000u)) {
        return;
    }
    for (u32 i = 0; i < 200; i++) {
        OxaSenaWritePhyRegister16(adapter, 0, 0);
        OxaSenaWritePhyRegister16(adapter, 0, 0x2000);
    }
    OxaSenaWritePhyRegister16(adapter, 0, 0xB000);
    for (u32 i = 0; i < 15; i++) {
        _OxaSenaPhyRead(adapter, 1);
        if (_OxaSenaPhyRead(adapter, 1) & 0x0004u) {
            return;
        }
        OxaDelayMilliseconds(100);
    }
}

OXA_STATUS OxaSenaSetupFiberLink(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_INVALID_PARAMETER;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting up link for fiber adapter\n");
    if (settings != NULL) {
        settings->AutoNegEnabled = 0;
        settings->ForcedSpeedDuplex = OXA_LINK_100_FULL;
    }
    _OxaSena100mbitFiberSetup(adapter);
    _OxaSenaCheckForMissingLink(adapter);
    return OXA_SUCCESS;
}

OXA_STATUS OxaSenaSetupLink(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u32 depth = 0;
    OxaDebugPrintCheckAndPushMask(OXA_DEBUG_LINK_RESET, OXA_DEBUG_PHY_WRITES, &depth, 1);
    const OXA_STATUS status = _OxaSenaIsFiberBoard(adapter) ? OxaSenaSetupFiberLink(adapter, settings)
                                                            : OxaSenaSetupCopperLink(adapter, settings);
    OxaDebugPrintCheckAndPopMask(OXA_DEBUG_LINK_RESET, depth);
    return status;
}

OXA_STATUS _OxaSenaSetLoopbackMode(OXA_ADAPTER_HANDLE adapter, const OXA_LINK_SETTINGS* settings) {
    if (adapter == NULL || settings == NULL) {
        return OXA_SUCCESS;
    }
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    u8* map = sena->ConfigMap.Byte;
    const u32 mode = settings->LoopbackMode;
    sena->LoopbackMode = mode;
    u32 depth = 0;
    OxaDebugPrintCheckAndPushMask(OXA_DEBUG_LINK_RESET, OXA_DEBUG_PHY_WRITES, &depth, 1);
    OXA_STATUS status = OXA_SUCCESS;
    switch (mode) {
    case OXA_LOOPBACK_NONE:
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "_OxaSenaSetLoopbackMode: NONE\n");
        status = OxaSenaWritePhyRegister16(adapter, 0, static_cast<u16>(_OxaSenaPhyRead(adapter, 0) & ~0x4000u));
        map[10] = static_cast<u8>(map[10] & ~0xC0u);
        map[19] = static_cast<u8>(map[19] & ~0x40u);
        break;
    case OXA_LOOPBACK_MAC:
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "_OxaSenaSetLoopbackMode: MAC in config byte map\n");
        map[10] = static_cast<u8>((map[10] & ~0xC0u) | 0x40u);
        break;
    case OXA_LOOPBACK_PHY:
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "_OxaSenaSetLoopbackMode: PHY\n");
        OxaSenaWritePhyRegister16(adapter, 0, 0x4000);
        map[10] |= 0xC0u;
        map[19] |= 0x40u;
        break;
    case OXA_LOOPBACK_EXTERNAL: {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "_OxaSenaSetLoopbackMode: LOOPBACK_MODE_EXTERNAL_10_100\n");
        const BOOLEAN integrated = _OxaSenaHasIntegratedPhy(adapter);
        const u16 control = _OxaSenaPhyRead(adapter, 0);
        if (integrated) {
            _OxaSenaForceSpeedDuplex(adapter, settings);
            OxaSenaWritePhyRegister16(adapter, 0, control);
        } else {
            OxaSenaWritePhyRegister16(adapter, 0, static_cast<u16>((control & ~0x4000u) | 0x9200u));
        }
        OxaDelayMilliseconds(500);
        if (!integrated) {
            _OxaSenaWaitForAutoNegToComplete(adapter);
        }
        status = _OxaSenaWaitForLink(adapter);
        break;
    }
    default:
        break;
    }
    OxaDebugPrintCheckAndPopMask(OXA_DEBUG_LINK_RESET, depth);
    return status;
}

OXA_STATUS OxaSenaResetLink(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings, OXA_LINK_STATE* state) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Returning from OxaSenaResetLink w/ 0x%08X\n",
                            OXA_STATUS_INVALID_HANDLE());
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    if (!sena->AdapterStarted) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET,
                            "OxaSenaResetLink - WARNING: Resetting link before calling OxaStartAdapter!!!\n"
                            "Starting adapter\n");
        OxaSenaStartAdapter(adapter);
    }
    if (settings != NULL) {
        adapter->LinkSettings = *settings;
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "OxaSenaResetLink - New specified settings:\n");
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " AutoNegEnabled               = %d\n", settings->AutoNegEnabled);
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " AutoNegAdvertisedFlowControl = 0x%X\n",
                            settings->AutoNegAdvertisedFlowControl);
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " AutoNegAdvertisedSpeedDuplex = 0x%X\n",
                            settings->AutoNegAdvertisedSpeedDuplex);
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " ForcedSpeedDuplex            = 0x%X\n", settings->ForcedSpeedDuplex);
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " LoopbackMode                 = 0x%X\n", settings->LoopbackMode);
    }
    OXA_LINK_SETTINGS* used = settings != NULL ? settings : &adapter->LinkSettings;
    if (used->LoopbackMode == 0 || used->LoopbackMode == 0xFFFF) {
        if (used->LoopbackMode == 0) {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Removing loopback mode\n");
            _OxaSenaSetLoopbackMode(adapter, used);
            used->LoopbackMode = 0xFFFF;
        }
        OxaSenaSetupLink(adapter, used);
    } else {
        _OxaSenaSetLoopbackMode(adapter, used);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Issuing new configure command\n");
    _OxaSenaDebugPrintConfigByteMap(adapter);
    OXA_STATUS status = _OxaSenaExecuteCb(adapter, NULL, 0, _OxaSenaSetupConfigureCb);
    OXA_LINK_STATE local;
    memset(&local, 0, sizeof(local));
    local.Size = sizeof(local);
    OXA_LINK_STATE* report = state != NULL ? state : &local;
    OxaSenaGetLinkState(adapter, report);
    if (report->LinkEstablished == 0) {
        status = OXA_STATUS_NO_LINK();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Returning from OxaSenaResetLink w/ 0x%08X\n", status);
    return status;
}

// ---- LED and MDI/MDI-X ----

OXA_STATUS OxaSenaToggleAdapterLed(OXA_ADAPTER_HANDLE adapter, u8 on) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (_OxaSenaHasIntegratedPhy(adapter)) {
        OxaSenaWritePhyRegister16(adapter, 25, on != 0 ? 0x55 : 0);
    } else {
        const u16 off = adapter->MacType < OXA_SENA_MAC_24_BYTE_CONFIGURE ? 7 : 5;
        OxaSenaWritePhyRegister16(adapter, 27, (on & 1u) != 0 ? 4 : off);
    }
    return OXA_SUCCESS;
}

void _OxaZrkInitMdiX(OXA_ADAPTER_HANDLE adapter) {
    if (adapter->VendorInfo.RevisionId < 15) {
        return;
    }
    u16 word = 0;
    OxaSenaReadEeprom16(adapter, 3, &word);
    u16 control = _OxaSenaPhyRead(adapter, 28);
    control = (word & 0x0080u) != 0 ? static_cast<u16>(control | 0x0080u) : static_cast<u16>(control & ~0x0080u);
    OxaSenaWritePhyRegister16(adapter, 28, control);
}
