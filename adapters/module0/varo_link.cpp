// Module 0's link and PHY calls: PHY identification, address and register
// access, PHY reset, media type, link state, link reset, link capabilities,
// the link modes of the PCI Express generations and the flow-control pause
// time. The shared code does the PHY and link work through the hardware
// record's operation tables; what a family has not installed answers with
// the shared code's "not available" and is reported as the calls say.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_link.h"
#include "shared/lumo/lumo_phy.h"
#include "shared/lumo/lumo_vrblan.h"

#include <cstring>

// The shared code's answer for an operation the family does not have.
#define OXA_VARO_LUMO_NOT_AVAILABLE 14

#define OXA_VARO_ICR_LINK_CHANGE 0x4u
#define OXA_VARO_STATUS_LINK_UP 0x2u

#define OXA_VARO_PHY_STATUS 1u
#define OXA_VARO_PHY_STATUS_LINK 0x4u

// ---- PHY identification and access ----

// A PHY that does not answer yet leaves its identifier 0 for the caller
// to see; any other failure (the PHY's lock held elsewhere) is a hardware
// failure that another try would only repeat.
OXA_STATUS _OxaVaroDetectPhy(OXA_ADAPTER_HANDLE adapter) {
    lumo_hw* hw = OXA_VARO_HW(adapter);
    if (hw->phy.id == 0 || hw->phy.type == 0) {
        const s32 result = lumo_init_phy_params(hw);
        if (result != LUMO_SUCCESS && result != LUMO_ERR_PHY) {
            return OXA_STATUS_HARDWARE_FAILURE();
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaVaroGetPhyId(OXA_ADAPTER_HANDLE adapter, u32* id) {
    if (!_OxaIsHandleValidFunc(adapter) || id == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OxaVaroDetectPhy(adapter);
    *id = OXA_VARO_HW(adapter)->phy.id;
    return OXA_SUCCESS;
}

i32 OxaVaroGetPhyAddress(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return -1;
    }
    _OxaVaroDetectPhy(adapter);
    const lumo_hw* hw = OXA_VARO_HW(adapter);
    return hw->phy.id != 0 ? static_cast<i32>(hw->phy.addr) : -1;
}

OXA_STATUS _OxaVaroSetPhyAddress(OXA_ADAPTER_HANDLE adapter, u32 address) {
    if (!_OxaIsHandleValidFunc(adapter) || address > 31) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_VARO_HW(adapter)->phy.addr = address;
    return OXA_SUCCESS;
}

// The oldest controllers reach their PHY only with the MDIO pins of the
// extended control register set up for it.
static void _OxaVaroPreparePhyAccess(OXA_ADAPTER_HANDLE adapter) {
    if (OXA_VARO_TYPE(adapter) < 6) {
        _OxaVaroWrite(adapter, LUMO_CTRL_EXT, _OxaVaroRead(adapter, LUMO_CTRL_EXT) | 0xF10u);
    }
    _OxaVaroDetectPhy(adapter);
}

OXA_STATUS OxaVaroReadPhyRegister16(OXA_ADAPTER_HANDLE adapter, u32 reg, u16* value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OxaVaroPreparePhyAccess(adapter);
    return lumo_read_phy_reg(OXA_VARO_HW(adapter), reg, value) == 0 ? OXA_SUCCESS : OXA_STATUS_HARDWARE_FAILURE();
}

OXA_STATUS OxaVaroWritePhyRegister16(OXA_ADAPTER_HANDLE adapter, u32 reg, u16 value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    _OxaVaroPreparePhyAccess(adapter);
    return lumo_write_phy_reg(OXA_VARO_HW(adapter), reg, value) == 0 ? OXA_SUCCESS : OXA_STATUS_HARDWARE_FAILURE();
}

// ---- Paged PHY access ----
//
// The wake-up registers of one PHY type sit behind pages 800 and 801,
// reached through the wake-up enable bit of page 769; every other page is
// folded into the register number by the core.

#define OXA_VARO_PHY_PAGE_SELECT 31u
#define OXA_VARO_PHY_PAGE_SHIFT 5u
#define OXA_VARO_PHY_WUC_ENABLE_PAGE 769u
#define OXA_VARO_PHY_WUC_ENABLE_REG 17u
#define OXA_VARO_PHY_WUC_ADDRESS_REG 17u
#define OXA_VARO_PHY_WUC_DATA_REG 18u
#define OXA_VARO_PHY_WUC_ENABLE_BIT 0x4u
#define OXA_VARO_PHY_WUC_HOST_WU_BITS 0x30u  // bits 4 and 5

OXA_STATUS _OxaVaroAccessPhyWakeupRegMemory(OXA_ADAPTER_HANDLE adapter, u32 address, u16* value, BOOLEAN read,
                                            BOOLEAN page801) {
    lumo_hw* hw = OXA_VARO_HW(adapter);
    s32 result = lumo_acquire_phy(hw);
    if (result != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_PHY_READS, "Couldnt acquire PHY\n");
        return static_cast<OXA_STATUS>(result);
    }
    hw->phy.addr = 1;
    const u16 enablePage = static_cast<u16>(OXA_VARO_PHY_WUC_ENABLE_PAGE << OXA_VARO_PHY_PAGE_SHIFT);
    const u16 wakeupPage = static_cast<u16>((page801 ? 801u : 800u) << OXA_VARO_PHY_PAGE_SHIFT);
    // The first step that fails ends the sequence with its line.
    const char* failure = NULL;
    auto step = [&](s32 stepResult, const char* text) {
        if (failure == NULL && stepResult != 0) {
            failure = text;
            result = stepResult;
        }
        return failure == NULL;
    };
    u16 enable = 0;
    if (step(lumo_write_phy_reg_mdic(hw, OXA_VARO_PHY_PAGE_SELECT, enablePage), "Couldnt read PHY page 769\n") &&
        step(lumo_read_phy_reg_mdic(hw, OXA_VARO_PHY_WUC_ENABLE_REG, &enable), "Couldnt read PHY page 769\n")) {
        const u16 cleared = static_cast<u16>(enable & ~OXA_VARO_PHY_WUC_HOST_WU_BITS);
        if (step(lumo_write_phy_reg_mdic(hw, OXA_VARO_PHY_WUC_ENABLE_REG, cleared),
                 "Couldnt clear PHY page 769 bit 4\n") &&
            step(lumo_write_phy_reg_mdic(hw, OXA_VARO_PHY_WUC_ENABLE_REG,
                                         static_cast<u16>(cleared | OXA_VARO_PHY_WUC_ENABLE_BIT)),
                 "Couldnt write PHY page 769 bit 2\n") &&
            step(lumo_write_phy_reg_mdic(hw, OXA_VARO_PHY_PAGE_SELECT, wakeupPage),
                 "Couldnt write address opcode to page 800\n") &&
            step(lumo_write_phy_reg_mdic(hw, OXA_VARO_PHY_WUC_ADDRESS_REG, static_cast<u16>(address)),
                 "Couldnt write address opcode to page 800\n") &&
            step(read ? lumo_read_phy_reg_mdic(hw, OXA_VARO_PHY_WUC_DATA_REG, value)
                      : lumo_write_phy_reg_mdic(hw, OXA_VARO_PHY_WUC_DATA_REG, *value),
                 "Couldnt read data value from page 800\n") &&
            step(lumo_write_phy_reg_mdic(hw, OXA_VARO_PHY_PAGE_SELECT, enablePage),
                 "Couldnt clear PHY page 769 bit 2\n")) {
            // The enable register as it was before the access.
            step(lumo_write_phy_reg_mdic(hw, OXA_VARO_PHY_WUC_ENABLE_REG, enable),
                 "Couldnt clear PHY page 769 bit 2\n");
        }
    }
    if (failure != NULL) {
        OxaMaskedDebugPrint(OXA_DEBUG_PHY_READS, "%s", failure);
    }
    lumo_release_phy(hw);
    return static_cast<OXA_STATUS>(result);
}

static BOOLEAN _OxaVaroIsWakeupPage(OXA_ADAPTER_HANDLE adapter, u32 page) {
    return OXA_VARO_HW(adapter)->phy.type == lumo_phy_pqa && (page == 800 || page == 801);
}

OXA_STATUS _OxaVaroReadPhyRegister16Ex(OXA_ADAPTER_HANDLE adapter, u32 page, u32 reg, u16* value) {
    if (!_OxaIsHandleValidFunc(adapter) || !_OxaVaroIsWakeupPage(adapter, page)) {
        return _OxaGenericReadPhyRegister16Ex(adapter, page, reg, value);
    }
    const OXA_STATUS status = _OxaVaroAccessPhyWakeupRegMemory(adapter, reg, value, TRUE, page == 801);
    if (status == OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_PHY_READS, "Read PHY Register Page %d, offset 0x%08x = 0x%04x\n", page, reg,
                            *value);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_PHY_READS, "FAILED to read PHY Register Page %d, offset 0x%08x\n", page, reg);
    }
    return status;
}

OXA_STATUS _OxaVaroWritePhyRegister16Ex(OXA_ADAPTER_HANDLE adapter, u32 page, u32 reg, u16 value) {
    if (!_OxaIsHandleValidFunc(adapter) || !_OxaVaroIsWakeupPage(adapter, page)) {
        return _OxaGenericWritePhyRegister16Ex(adapter, page, reg, value);
    }
    const OXA_STATUS status = _OxaVaroAccessPhyWakeupRegMemory(adapter, reg, &value, FALSE, page == 801);
    if (status == OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_PHY_WRITES, "Write PHY Register Page %d, offset 0x%08x = 0x%04x\n", page, reg,
                            value);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_PHY_WRITES, "FAILED to write PHY Register Page %d, offset 0x%08x\n", page, reg);
    }
    return status;
}

OXA_STATUS OxaVaroResetPhy(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter) || OXA_VARO_HW(adapter)->phy.id == 0) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Calling into shared code to reset the PHY\n");
    OxaDebugPrintPushMask(OxaGetCurrentDebugPrintMask() | OXA_DEBUG_SHARED_CODE);
    const s32 result = lumo_phy_hw_reset(OXA_VARO_HW(adapter));
    OxaDebugPrintPopMask();
    if (result == 0) {
        return OXA_SUCCESS;
    }
    return result == OXA_VARO_LUMO_NOT_AVAILABLE ? OXA_STATUS_NOT_IMPLEMENTED() : OXA_STATUS_RESET_FAILED();
}

// One PHY's set-up after the reset: register, value, in this order.
static const struct {
    u16 reg;
    u16 value;
} Global_VaroTzmPhyScript[] = {
    {0x0000, 0x8000}, {0x2F5B, 0x9018}, {0x2F52, 0x0000}, {0x2FB1, 0x8B24}, {0x2FB2, 0xF8F0}, {0x2010, 0x10B0},
    {0x2011, 0x0000}, {0x20DD, 0x249A}, {0x20DE, 0x00D3}, {0x28B4, 0x04CE}, {0x2F70, 0x29E4}, {0x001F, 0x0000},
    {0x0000, 0x0140}, {0x1F30, 0x1606}, {0x1F31, 0xB814}, {0x1F35, 0x012A}, {0x1F3E, 0x0067}, {0x1F54, 0x0065},
    {0x1F55, 0x002A}, {0x1F56, 0x002A}, {0x1F72, 0x3FB0}, {0x1F76, 0xC0FF}, {0x1F78, 0xF9EF}, {0x1F79, 0x0210},
    {0x1895, 0x0003}, {0x1796, 0x0008}, {0x1F98, 0xD008}, {0x187A, 0x0800}, {0x001F, 0x0000}, {0x0000, 0x1340},
};

void _OxaVaroPhyInitScripts(OXA_ADAPTER_HANDLE adapter) {
    lumo_hw* hw = OXA_VARO_HW(adapter);
    if (OXA_VARO_TYPE(adapter) != OXA_VARO_MAC_ZQWLAN || hw->phy.type != 6) {
        return;
    }
    for (const auto& row : Global_VaroTzmPhyScript) {
        lumo_write_phy_reg(hw, row.reg, row.value);
    }
}

// ---- Media and link ----

OXA_MEDIA_TYPE _OxaVaroGetMediaType(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_MEDIA_UNKNOWN;
    }
    switch (OXA_VARO_HW(adapter)->phy.media_type) {
    case lumo_media_type_copper:
        return OXA_MEDIA_COPPER;
    case lumo_media_type_fiber:
        return OXA_MEDIA_FIBER;
    case lumo_media_type_internal_serdes:
        return OXA_MEDIA_SERDES;
    default:
        return OXA_MEDIA_UNKNOWN;
    }
}

BOOLEAN OxaVaroHasLinkChanged(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return FALSE;
    }
    // The cause register clears when read: the change is consumed here.
    return (_OxaVaroRead(adapter, LUMO_ICR) & OXA_VARO_ICR_LINK_CHANGE) != 0;
}

void _OxaVaroMapSharedToLinkSettings(const lumo_hw* hw, OXA_LINK_SETTINGS* settings) {
    settings->Size = sizeof(OXA_LINK_SETTINGS);
    settings->AutoNegEnabled = hw->mac.autoneg;
    settings->AutoNegAdvertisedSpeedDuplex = hw->phy.autoneg_advertised;
    settings->AutoNegAdvertisedFlowControl = hw->fc.current_mode;
    _OxaVaroGetForcedSpeedDuplexSettings(hw, settings);
    settings->LoopbackMode = 0xFFFF;
    settings->WaitForAutoNeg = hw->phy.autoneg_wait_to_complete;
}

OXA_STATUS OxaVaroGetLinkSettings(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings) {
    if (settings == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    memcpy(settings, &adapter->LinkSettings, sizeof(*settings));
    return OXA_SUCCESS;
}

OXA_STATUS OxaVaroGetFlowControlPauseTime(OXA_ADAPTER_HANDLE adapter, u32* value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *value = _OxaVaroRead(adapter, LUMO_FCTTV);
    return OXA_SUCCESS;
}

OXA_STATUS OxaVaroSetFlowControlPauseTime(OXA_ADAPTER_HANDLE adapter, u16 time) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    // Used by the next link set-up.
    OXA_VARO_HW(adapter)->fc.pause_time = time;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroGetLinkCapabilities(OXA_ADAPTER_HANDLE adapter, u32* capabilities) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (capabilities == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const lumo_hw* hw = OXA_VARO_HW(adapter);
    // The newest generations keep an SGMII flag in the first byte of their
    // family data.
    u8 sgmii = 0;
    if (OXA_VARO_TYPE(adapter) >= 64) {
        memcpy(&sgmii, &hw->dev_spec, 1);
    }
    if (hw->phy.media_type != lumo_media_type_copper && sgmii == 0) {
        *capabilities = OXA_LINK_1000_FULL;
    } else {
        *capabilities = sgmii == 1 ? 0x2Cu : 0x2Fu;
    }
    if (hw->phy.type == lumo_phy_pkf) {
        *capabilities &= ~OXA_LINK_1000_FULL;  // a 10/100 PHY
    }
    return OXA_SUCCESS;
}

static u32 _OxaVaroSpeedDuplexBits(u16 speed, u16 duplex) {
    const BOOLEAN full = duplex == LUMO_FULL_DUPLEX;
    switch (speed) {
    case 1000:
        return full ? OXA_LINK_1000_FULL : OXA_LINK_1000_HALF;
    case 100:
        return full ? OXA_LINK_100_FULL : OXA_LINK_100_HALF;
    case 10:
        return full ? OXA_LINK_10_FULL : OXA_LINK_10_HALF;
    default:
        return 0xFFFF;
    }
}

static void _OxaVaroPrintLinkState(const OXA_LINK_STATE* state) {
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, " LinkEstablished = %d\n", state->LinkEstablished);
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, " LinkSpeedDuplex = 0x%x\n", state->LinkSpeedDuplex);
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, " MediaType       = %d\n", state->MediaType);
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, " LoopbackMode    = 0x%x\n", state->LoopbackMode);
}

OXA_STATUS OxaVaroGetLinkState(OXA_ADAPTER_HANDLE adapter, OXA_LINK_STATE* state) {
    OXA_STATUS result = OXA_SUCCESS;
    if (!_OxaIsHandleValidFunc(adapter)) {
        result = OXA_STATUS_INVALID_HANDLE();
    } else if (state == NULL) {
        result = OXA_INVALID_PARAMETER;
    }
    if (result != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "OxaVaroGetLinkState: returning(%08X)\n", result);
        return result;
    }
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    lumo_hw* hw = &varo->Hw;
    hw->mac.get_link_status = 0;
    if (OxaHasLinkChanged(adapter)) {
        hw->mac.get_link_status = 1;
        if ((adapter->InitFlags & OXA_INIT_STEPS) != 0) {
            lumo_check_for_link(hw);
        }
        if (OXA_VARO_TYPE(adapter) == OXA_VARO_MAC_QSH) {
            OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "Qsh disabling K1\n");
            if (hw->phy.type == lumo_phy_pqb && hw->phy.ops.write_reg_locked != NULL) {
                hw->phy.ops.write_reg_locked(hw, 0x6053, 0x100);
            }
            lumo_configure_k1_vrblan(hw, FALSE);
        }
    }
    // The loopback mode the hardware shows (the caller's media word on
    // entry tells whether the PHY is worth asking).
    _OxaVaroGetLoopbackMode(adapter, &state->LoopbackMode, state->MediaType);
    u32 up = 0;
    u32 speedDuplex = 0xFFFF;
    switch (hw->phy.media_type) {
    case lumo_media_type_copper: {
        // The link bit latches a loss: the second read tells the present state.
        u16 status = 0;
        lumo_read_phy_reg(hw, OXA_VARO_PHY_STATUS, &status);
        status = 0;
        lumo_read_phy_reg(hw, OXA_VARO_PHY_STATUS, &status);
        up = (status & OXA_VARO_PHY_STATUS_LINK) != 0 ? 1 : 0;
        OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "Loopback mode %d\n", state->LoopbackMode);
        if (up || (state->LoopbackMode != OXA_LOOPBACK_NONE && state->LoopbackMode != 0xFFFF)) {
            u16 speed = 0;
            u16 duplex = 0;
            // The interconnect's lock-loss workaround would reset the PHY
            // out of its loopback while the speed is read.
            const BOOLEAN looped = state->LoopbackMode != OXA_LOOPBACK_NONE && state->LoopbackMode != 0xFFFF;
            const BOOLEAN lockLoss =
                OXA_VARO_TYPE(adapter) == OXA_VARO_MAC_VRB1 && looped && lumo_get_pqd_lock_loss_workaround_vrblan(hw);
            if (OXA_VARO_TYPE(adapter) == OXA_VARO_MAC_VRB1 && looped) {
                OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "Disable pqd lock loss for loopback mode %d\n",
                                    state->LoopbackMode);
                lumo_set_pqd_lock_loss_workaround_vrblan(hw, false);
            }
            lumo_get_speed_and_duplex(hw, &speed, &duplex);
            if (lockLoss) {
                lumo_set_pqd_lock_loss_workaround_vrblan(hw, true);
            }
            speedDuplex = _OxaVaroSpeedDuplexBits(speed, duplex);
        }
        break;
    }
    case lumo_media_type_internal_serdes:
        hw->mac.serdes_has_link = 0;
        lumo_check_for_link(hw);
        up = hw->mac.serdes_has_link ? 1 : 0;
        speedDuplex = OXA_LINK_1000_FULL;
        break;
    default:
        if (_OxaVaroRead(adapter, LUMO_STATUS) & OXA_VARO_STATUS_LINK_UP) {
            up = 1;
            speedDuplex = OXA_LINK_1000_FULL;
        }
        break;
    }
    state->LinkEstablished = up;
    state->LinkSpeedDuplex = speedDuplex;
    state->MediaPresent = up;
    state->LinkFlowControl = hw->fc.current_mode;
    state->MediaType = OxaGetMediaType(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "OxaVaroGetLinkState: returning(%08X)\n", 0u);
    _OxaVaroPrintLinkState(state);
    return OXA_SUCCESS;
}

OXA_STATUS OxaVaroResetLink(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings, OXA_LINK_STATE* state) {
    OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Entering OxaVaroResetLink ....\n");
    if (!_OxaIsHandleValidFunc(adapter)) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "OxaVaro failed because parameters were invalid\n");
        return OXA_STATUS_INVALID_HANDLE();
    }
    lumo_hw* hw = OXA_VARO_HW(adapter);
    OXA_LINK_SETTINGS current;
    OXA_LINK_STATE scratch;
    memset(&current, 0, sizeof(current));
    memset(&scratch, 0, sizeof(scratch));
    OXA_LINK_SETTINGS* asked = settings;
    if (asked == NULL) {
        OxaGetLinkSettings(adapter, &current);
        asked = &current;
    } else {
        _OxaVaroMapLinkSettingsToShared(asked, hw);
        memcpy(&adapter->LinkSettings, asked, sizeof(*asked));
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "OxaVaroResetLink - New specified settings:\n");
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " AutoNegEnabled               = %d\n", asked->AutoNegEnabled);
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " AutoNegAdvertisedFlowControl = 0x%X\n",
                            asked->AutoNegAdvertisedFlowControl);
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " AutoNegAdvertisedSpeedDuplex = 0x%X\n",
                            asked->AutoNegAdvertisedSpeedDuplex);
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " ForcedSpeedDuplex            = 0x%X\n", asked->ForcedSpeedDuplex);
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " LoopbackMode                 = 0x%X\n", asked->LoopbackMode);
    }
    // Mode 0 switches any loopback off and sets the link up; another mode
    // (but "unchanged") is the loopback's set-up instead of the link's. A
    // set-up that fails is reported as such, whatever the link does
    // afterwards.
    OXA_STATUS result = OXA_SUCCESS;
    BOOLEAN setupLink = TRUE;
    if (asked->LoopbackMode == OXA_LOOPBACK_NONE) {
        _OxaVaroSetLoopbackMode(adapter, asked);
        asked->LoopbackMode = 0xFFFF;
    } else if (asked->LoopbackMode != 0xFFFF) {
        setupLink = FALSE;
        if (!_OxaVaroSetLoopbackMode(adapter, asked)) {
            result = OXA_STATUS_HARDWARE_FAILURE();
        }
    }
    if (setupLink) {
        OxaDebugPrintPushMask(OxaGetCurrentDebugPrintMask() | OXA_DEBUG_SHARED_CODE);
        if (lumo_setup_link(hw) == 0) {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "lumo_setup_link success\n");
        } else {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "lumo_setup_link failed\n");
            result = OXA_STATUS_HARDWARE_FAILURE();
        }
        if (OXA_VARO_TYPE(adapter) == OXA_VARO_MAC_QSH) {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Reset Link: Qsh disabling K1\n");
            lumo_configure_k1_vrblan(hw, FALSE);
        }
        OxaDebugPrintPopMask();
    }
    if (asked->LoopbackMode == 0xFFFF && settings != NULL) {
        settings->LoopbackMode = OXA_LOOPBACK_NONE;
    }
    OXA_LINK_STATE* out = state != NULL ? state : &scratch;
    if (state == NULL) {
        scratch.Size = sizeof(scratch);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Calling OxaGetLinkState\n");
    OxaVaroGetLinkState(adapter, out);
    if (result == OXA_SUCCESS && out->LinkEstablished == 0) {
        result = OXA_STATUS_NO_LINK();
    }
    return result;
}

// ---- Link modes of the PCI Express generations ----

#define OXA_VARO_LINK_MODE_UNKNOWN OXA_LINK_MODE_UNKNOWN
#define OXA_VARO_LINK_MODE_COPPER OXA_LINK_MODE_COPPER
#define OXA_VARO_LINK_MODE_SGMII OXA_LINK_MODE_SGMII
#define OXA_VARO_LINK_MODE_SERDES OXA_LINK_MODE_SERDES
#define OXA_VARO_LINK_MODE_KX OXA_LINK_MODE_KX_1000

static const struct {
    u32 code;
    const char* name;
} Global_VaroLinkModeNames[] = {
    {OXA_VARO_LINK_MODE_UNKNOWN, "Unknown"}, {OXA_VARO_LINK_MODE_COPPER, "Copper"},
    {OXA_VARO_LINK_MODE_SGMII, "SGMII"},     {OXA_VARO_LINK_MODE_SERDES, "SerDes"},
    {OXA_VARO_LINK_MODE_KX, "1000BASE-KX"},
};

static u32 _OxaVaroLinkMode(u32 code) {
    for (const auto& row : Global_VaroLinkModeNames) {
        if (row.code == code) {
            return _OxaMakeLinkMode(row.code, row.name);
        }
    }
    return _OxaMakeLinkMode(OXA_VARO_LINK_MODE_UNKNOWN, "Unknown");
}

// The extended control register's link-mode field: bits 22-23, from the
// newest generation on bits 22-24.
static u32 _OxaVaroLinkModeField(u32 type) {
    return type >= 64 ? 0x01C00000u : 0x00C00000u;
}

OXA_STATUS _OxaVaroGetSupportedLinkMode(OXA_ADAPTER_HANDLE adapter, u32* modes, u32* count) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const u32 type = OXA_VARO_TYPE(adapter);
    if (type < 60) {
        return OXA_STATUS_FEATURE_UNSUPPORTED();
    }
    if (modes == NULL || count == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u32 n = 0;
    modes[n++] = _OxaVaroLinkMode(OXA_VARO_LINK_MODE_COPPER);
    modes[n++] = _OxaVaroLinkMode(OXA_VARO_LINK_MODE_SGMII);
    modes[n++] = _OxaVaroLinkMode(OXA_VARO_LINK_MODE_SERDES);
    if (type >= 64) {
        modes[n++] = _OxaVaroLinkMode(OXA_VARO_LINK_MODE_KX);
    }
    *count = n;
    return OXA_SUCCESS;
}

u32 _OxaVaroGetLinkMode(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter) || OXA_VARO_TYPE(adapter) < 60) {
        return _OxaVaroLinkMode(OXA_VARO_LINK_MODE_UNKNOWN);
    }
    const u32 type = OXA_VARO_TYPE(adapter);
    switch (_OxaVaroRead(adapter, LUMO_CTRL_EXT) & _OxaVaroLinkModeField(type)) {
    case 0:
        return _OxaVaroLinkMode(OXA_VARO_LINK_MODE_COPPER);
    case 0x00400000u:
        return _OxaVaroLinkMode(OXA_VARO_LINK_MODE_KX);
    case 0x00800000u:
        return _OxaVaroLinkMode(OXA_VARO_LINK_MODE_SGMII);
    case 0x00C00000u:
        return _OxaVaroLinkMode(OXA_VARO_LINK_MODE_SERDES);
    default:
        return _OxaVaroLinkMode(OXA_VARO_LINK_MODE_UNKNOWN);
    }
}

OXA_STATUS _OxaVaroSetLinkMode(OXA_ADAPTER_HANDLE adapter, u32 mode) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const u32 type = OXA_VARO_TYPE(adapter);
    if (type < 60) {
        return OXA_STATUS_FEATURE_UNSUPPORTED();
    }
    u32 ctrlExt = _OxaVaroRead(adapter, LUMO_CTRL_EXT);
    u32 reg34 = _OxaVaroRead(adapter, LUMO_DASTREL);
    u32 pcs = _OxaVaroRead(adapter, LUMO_PCS_LCTL);
    u32 ctrl = _OxaVaroRead(adapter, LUMO_CTRL);
    const u32 ctrlBefore = ctrl, reg34Before = reg34, pcsBefore = pcs;
    ctrlExt &= ~_OxaVaroLinkModeField(type);
    // Bit 8 of the EEPROM control register: the NVM is present and sets the
    // SerDes pins itself.
    const BOOLEAN nvmPresent = (_OxaVaroRead(adapter, LUMO_EECD) & 0x100u) != 0;
    const u32 code = mode & 0xFFFFu;
    if (code == OXA_VARO_LINK_MODE_COPPER) {
        if (type <= 62 && !nvmPresent) {
            ctrlExt &= ~0x400u;
        }
    } else if (code == OXA_VARO_LINK_MODE_SGMII) {
        ctrlExt |= 0x00800000u;
        if (type <= 62 && !nvmPresent) {
            ctrlExt |= 0x400u;
            _OxaVaroWrite(adapter, LUMO_CTRL_EXT, ctrlExt);
            ctrlExt &= ~0x40u;
        } else if (type >= 64) {
            reg34 &= ~0x4u;
            pcs = (pcs | 0x10000u) & ~0x40000u;
        }
    } else if (code == OXA_VARO_LINK_MODE_SERDES) {
        if (type >= 64) {
            ctrlExt |= 0x00C00000u;
            pcs |= 0x50000u;
            reg34 |= 0x4u;
            ctrl |= 0x80u;
        }
    } else if (code == OXA_VARO_LINK_MODE_KX) {
        if (type < 64) {
            return OXA_INVALID_PARAMETER;
        }
        ctrlExt |= 0x00400000u;
        pcs &= ~0x50000u;
        reg34 &= ~0x4u;
        ctrl |= 0xA40u;
    }
    if (ctrl != ctrlBefore) {
        _OxaVaroWrite(adapter, LUMO_CTRL, ctrl);
    }
    if (reg34 != reg34Before) {
        _OxaVaroWrite(adapter, LUMO_DASTREL, reg34);
    }
    if (pcs != pcsBefore) {
        _OxaVaroWrite(adapter, LUMO_PCS_LCTL, pcs);
    }
    return adapter->Functions.WriteMacRegister32(adapter, LUMO_CTRL_EXT, ctrlExt);
}
