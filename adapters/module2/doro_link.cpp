// Module 2's link operations on top of the shared code: link state and
// settings, link reset with flow control and loopback, link change, pause
// time, PHY register access over the clause-45 MDIO, the LED.
#include "adapters/module2/doro_i.h"

#include "access/src/device_i.h"
#include "access/src/oxadebug.h"

#include <cstring>

OXA_STATUS OxaDoroGetLinkState(OXA_ADAPTER_HANDLE adapter, OXA_LINK_STATE* state) {
    if (state == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (!_OxaIsHandleValidFunc(adapter)) {
        const OXA_STATUS status = OXA_STATUS_INVALID_HANDLE();
        OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "OxaDoroGetLinkState: returning(%08X)\n", status);
        return status;
    }
    tova_hw* hw = OXA_DORO_HW(adapter);
    const u8 stopped = hw->adapter_stopped;
    hw->adapter_stopped = 0;
    tova_check_for_link(hw);
    const BOOLEAN up = (_OxaDoroRead32(adapter, TOVA_STATUS) & TOVA_STATUS_LINK_UP) != 0;
    state->LinkEstablished = up ? 1 : 0;
    state->LinkSpeedDuplex = up ? OXA_DORO_LINK_SPEED : 0xFFFF;
    state->MediaPresent = state->LinkEstablished;
    state->LinkFlowControl = hw->fc;
    state->MediaType = OXA_MEDIA_FIBER;
    state->LoopbackMode = (_OxaDoroRead32(adapter, TOVA_CTRL) & TOVA_CTRL_LOOPBACK) ? 1 : 0;
    hw->adapter_stopped = stopped;
    return OXA_SUCCESS;
}

OXA_STATUS OxaDoroGetLinkSettings(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings) {
    if (settings == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    tova_hw* hw = OXA_DORO_HW(adapter);
    settings->Size = sizeof(OXA_LINK_SETTINGS);
    settings->AutoNegAdvertisedFlowControl = hw->fc;
    settings->LoopbackMode = (_OxaDoroRead32(adapter, TOVA_CTRL) & TOVA_CTRL_LOOPBACK) ? 1 : 0;
    if (memcmp(settings, &adapter->LinkSettings, sizeof(OXA_LINK_SETTINGS)) != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK,
                            "OxaDoroGetLinkSettings: Current link settings do no match shared code.\n");
        OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "Size           %d %d\n", settings->Size, adapter->LinkSettings.Size);
        OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "AutoNeg FC     %d %d\n", settings->AutoNegAdvertisedFlowControl,
                            adapter->LinkSettings.AutoNegAdvertisedFlowControl);
        OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "LoopbackMode   %d %d\n", settings->LoopbackMode,
                            adapter->LinkSettings.LoopbackMode);
    }
    settings->AutoNegAdvertisedSpeedDuplex = OXA_DORO_LINK_SPEED;
    settings->AutoNegEnabled = 1;
    return OXA_SUCCESS;
}

// A shared step that answers FALSE reports a hardware failure; the
// system's usual "no loopback" (0xFFFF) is taken as mode 0.
OXA_STATUS OxaDoroResetLink(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings, OXA_LINK_STATE* state) {
    OxaMaskedDebugPrint(0x11000, "Entering OxaDoroResetLink ....\n");
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    tova_hw* hw = OXA_DORO_HW(adapter);
    OXA_STATUS status = OXA_SUCCESS;
    if (settings != NULL) {
        hw->fc = settings->AutoNegAdvertisedFlowControl;
        memcpy(&adapter->LinkSettings, settings, sizeof(OXA_LINK_SETTINGS));
        const u32 mode = settings->LoopbackMode == 0xFFFF ? 0 : settings->LoopbackMode;
        BOOLEAN done = FALSE;
        // With the link-reset trace on, the shared steps and their register
        // writes are traced too.
        u32 depth = OXA_DEBUG_STACK_SIZE;
        OxaDebugPrintCheckAndPushMask(OXA_DEBUG_LINK_RESET, OXA_DEBUG_SHARED_CODE | OXA_DEBUG_MAC_WRITES, &depth, 1);
        if (mode == 0) {
            done = tova_set_loopback_mode(hw, tova_lbm_none) && tova_setup_fc(hw);
        } else if (mode == tova_lbm_invalid) {
            done = tova_setup_fc(hw);
        } else {
            done = tova_set_loopback_mode(hw, mode);
        }
        OxaDebugPrintCheckAndPopMask(OXA_DEBUG_LINK_RESET, depth);
        status = done ? OXA_SUCCESS : OXA_STATUS_HARDWARE_FAILURE();
    }
    OXA_LINK_STATE local;
    memset(&local, 0, sizeof(local));
    local.Size = sizeof(local);
    OXA_LINK_STATE* out = state != NULL ? state : &local;
    OxaDoroGetLinkState(adapter, out);
    if (out->LinkEstablished == 0) {
        status = OXA_STATUS_NO_LINK();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "AutoNeg FC     %d %d\n", out->LinkFlowControl,
                        adapter->LinkSettings.AutoNegAdvertisedFlowControl);
    OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "LoopbackMode   %d %d\n", out->LoopbackMode,
                        adapter->LinkSettings.LoopbackMode);
    return status;
}

BOOLEAN OxaDoroHasLinkChanged(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return FALSE;
    }
    return (_OxaDoroRead32(adapter, TOVA_ICR) & TOVA_ICR_LSC) != 0 ? TRUE : FALSE;
}

OXA_STATUS OxaDoroGetFlowControlPauseTime(OXA_ADAPTER_HANDLE adapter, u32* time) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (time == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *time = _OxaDoroRead32(adapter, TOVA_PAP);
    return OXA_SUCCESS;
}

OXA_STATUS OxaDoroSetFlowControlPauseTime(OXA_ADAPTER_HANDLE adapter, u16 time) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_DORO_HW(adapter)->fc_pause_time = time;
    return OXA_SUCCESS;
}

OXA_STATUS OxaDoroReadPhyRegister16(OXA_ADAPTER_HANDLE adapter, u32 reg, u16* value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (value == NULL || reg > 0xFFFF) {
        return OXA_INVALID_PARAMETER;
    }
    tova_hw* hw = OXA_DORO_HW(adapter);
    *value = tova_read_phy_reg(hw, reg, 0, hw->mdio_type);
    return OXA_SUCCESS;
}

OXA_STATUS OxaDoroWritePhyRegister16(OXA_ADAPTER_HANDLE adapter, u32 reg, u16 value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (reg > 0xFFFF) {
        return OXA_INVALID_PARAMETER;
    }
    tova_hw* hw = OXA_DORO_HW(adapter);
    tova_write_phy_reg(hw, reg, 0, hw->mdio_type, value);
    return OXA_SUCCESS;
}

OXA_STATUS OxaDoroToggleAdapterLed(OXA_ADAPTER_HANDLE adapter, u8 on) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    tova_hw* hw = OXA_DORO_HW(adapter);
    const u8 stopped = hw->adapter_stopped;
    hw->adapter_stopped = 0;
    if (on != 0) {
        tova_led_on(hw);
    } else {
        tova_led_off(hw);
    }
    hw->adapter_stopped = stopped;
    return OXA_SUCCESS;
}
