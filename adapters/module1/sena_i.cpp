// Module 1's device table, MAC types, open and release, register access
// and operation table (the command unit is in sena_control.cpp, the PHY
// and the link in sena_link.cpp).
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
    {OXA_KAVEX_VENDOR_ID, 0x1209, 0}, {OXA_KAVEX_VENDOR_ID, 0x1229, 0}, {OXA_KAVEX_VENDOR_ID, 0x2449, 2},
    {OXA_KAVEX_VENDOR_ID, 0x2459, 2}, {OXA_KAVEX_VENDOR_ID, 0x1031, 3}, {OXA_KAVEX_VENDOR_ID, 0x1032, 3},
    {OXA_KAVEX_VENDOR_ID, 0x1033, 3}, {OXA_KAVEX_VENDOR_ID, 0x1034, 3}, {OXA_KAVEX_VENDOR_ID, 0x1038, 3},
    {OXA_KAVEX_VENDOR_ID, 0x1039, 4}, {OXA_KAVEX_VENDOR_ID, 0x103A, 4}, {OXA_KAVEX_VENDOR_ID, 0x103B, 4},
    {OXA_KAVEX_VENDOR_ID, 0x103C, 4}, {OXA_KAVEX_VENDOR_ID, 0x103D, 4}, {OXA_KAVEX_VENDOR_ID, 0x103E, 4},
    {OXA_KAVEX_VENDOR_ID, 0x1050, 5}, {OXA_KAVEX_VENDOR_ID, 0x1051, 5}, {OXA_KAVEX_VENDOR_ID, 0x1052, 5},
    {OXA_KAVEX_VENDOR_ID, 0x1053, 5}, {OXA_KAVEX_VENDOR_ID, 0x1054, 5}, {OXA_KAVEX_VENDOR_ID, 0x1055, 5},
    {OXA_KAVEX_VENDOR_ID, 0x1056, 5}, {OXA_KAVEX_VENDOR_ID, 0x1057, 5}, {OXA_KAVEX_VENDOR_ID, 0x1064, 6},
    {OXA_KAVEX_VENDOR_ID, 0x1065, 6}, {OXA_KAVEX_VENDOR_ID, 0x1066, 6}, {OXA_KAVEX_VENDOR_ID, 0x1067, 6},
    {OXA_KAVEX_VENDOR_ID, 0x1068, 6}, {OXA_KAVEX_VENDOR_ID, 0x1069, 6}, {OXA_KAVEX_VENDOR_ID, 0x106A, 6},
    {OXA_KAVEX_VENDOR_ID, 0x106B, 6}, {OXA_KAVEX_VENDOR_ID, 0x27DC, 7}, {OXA_KAVEX_VENDOR_ID, 0x1091, 7},
    {OXA_KAVEX_VENDOR_ID, 0x1092, 7}, {OXA_KAVEX_VENDOR_ID, 0x1093, 7}, {OXA_KAVEX_VENDOR_ID, 0x1094, 7},
    {OXA_KAVEX_VENDOR_ID, 0x1095, 7}, {OXA_KAVEX_VENDOR_ID, 0x10FE, 7},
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
    { OXA_KAVEX_VENDOR_ID, id, OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_REVISION, name }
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

#define OXA_SENA_MEMORY_READ(name, type, reader)                                  \
    static OXA_STATUS name(OXA_ADAPTER_HANDLE adapter, u32 offset, type* value) { \
        if (!_OxaIsHandleValidFunc(adapter)) {                                    \
            return OXA_STATUS_INVALID_HANDLE();                                   \
        }                                                                         \
        if (value == NULL) {                                                      \
            return OXA_INVALID_PARAMETER;                                         \
        }                                                                         \
        if (offset >= OXA_SENA_CSR_SIZE) {                                        \
            return OXA_STATUS_INVALID_MAC_REGISTER();                             \
        }                                                                         \
        *value = reader(adapter->RegisterWindow + offset);                        \
        return OXA_SUCCESS;                                                       \
    }
#define OXA_SENA_MEMORY_WRITE(name, type, writer)                                \
    static OXA_STATUS name(OXA_ADAPTER_HANDLE adapter, u32 offset, type value) { \
        if (!_OxaIsHandleValidFunc(adapter)) {                                   \
            return OXA_STATUS_INVALID_HANDLE();                                  \
        }                                                                        \
        if (offset >= OXA_SENA_CSR_SIZE) {                                       \
            return OXA_STATUS_INVALID_MAC_REGISTER();                            \
        }                                                                        \
        writer(adapter->RegisterWindow + offset, value);                         \
        return OXA_SUCCESS;                                                      \
    }
// The port accessors take the adapter as it is: no handle check.
#define OXA_SENA_PORT_READ(name, type, reader)                                    \
    static OXA_STATUS name(OXA_ADAPTER_HANDLE adapter, u32 offset, type* value) { \
        if (adapter == NULL || value == NULL) {                                   \
            return OXA_INVALID_PARAMETER;                                         \
        }                                                                         \
        if (offset >= OXA_SENA_CSR_SIZE) {                                        \
            return OXA_STATUS_INVALID_MAC_REGISTER();                             \
        }                                                                         \
        *value = reader(static_cast<u16>(adapter->IoBase + offset));              \
        return OXA_SUCCESS;                                                       \
    }
#define OXA_SENA_PORT_WRITE(name, type, writer)                                  \
    static OXA_STATUS name(OXA_ADAPTER_HANDLE adapter, u32 offset, type value) { \
        if (adapter == NULL) {                                                   \
            return OXA_INVALID_PARAMETER;                                        \
        }                                                                        \
        if (offset >= OXA_SENA_CSR_SIZE) {                                       \
            return OXA_STATUS_INVALID_MAC_REGISTER();                            \
        }                                                                        \
        writer(static_cast<u16>(adapter->IoBase + offset), value);               \
        return OXA_SUCCESS;                                                      \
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

BOOLEAN _OxaSenaIsFiberBoard(OXA_ADAPTER_HANDLE adapter) {
    const u32 subsystem =
        static_cast<u32>(adapter->VendorInfo.SubsystemId) << 16 | adapter->VendorInfo.SubsystemVendorId;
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
    *speeds = _OxaSenaIsFiberBoard(adapter)
                  ? OXA_LINK_100_FULL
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
    adapter->MacType =
        row.DeviceClass != 0 ? OXA_SENA_MAC_INTEGRATED : (OXA_SENA_MAC_BASE | adapter->VendorInfo.RevisionId);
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
