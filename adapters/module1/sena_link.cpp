// Module 1's PHY and link: PHY access through the MDI register, the link
// state, the link set-up, the LED and MDI/MDI-X.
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
    OxaSenaWritePhyRegister16(adapter, 0,
                              static_cast<u16>(_OxaSenaPhyRead(adapter, 0) & ~(0x4000u | 0x0800u | 0x0400u)));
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
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " ForcedSpeedDuplex            = 0x%X\n",
                            settings->ForcedSpeedDuplex);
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
