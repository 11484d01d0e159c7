// Module 0's identification LED: one state at a time, or a blink for a
// while so that an administrator finds the port in a rack. Most controllers
// blink in hardware through the shared code's LED modes; the others, and
// those whose LED settings cannot come from the NVM, are toggled here.
// LEDCTL is left as it was found.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/oxaos.h"
#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_phy.h"

// zqm's LED bits: the mode of LEDs 0, 1 and 2 forced on.
#define OXA_VARO_ZQM_LED_BITS 0x404040u
// The LED settings assumed where the NVM cannot give them: one nibble per LED.
#define OXA_VARO_FIXED_LED_SETTINGS 0x1981u
#define OXA_VARO_LED_MODE_ON 0x0Eu
#define OXA_VARO_LED_MODE_OFF 0x0Fu

OXA_STATUS OxaVaroToggleAdapterLed(OXA_ADAPTER_HANDLE adapter, u8 on) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (OXA_VARO_TYPE(adapter) == OXA_VARO_MAC_ZQM) {
        const u32 ledctl = _OxaVaroRead(adapter, LUMO_LEDCTL);
        _OxaVaroWrite(adapter, LUMO_LEDCTL, on ? (ledctl | OXA_VARO_ZQM_LED_BITS) : (ledctl & ~OXA_VARO_ZQM_LED_BITS));
        return OXA_SUCCESS;
    }
    // Some families reach the LED through the PHY, whose lock may be held.
    const s32 result = on ? lumo_led_on(OXA_VARO_HW(adapter)) : lumo_led_off(OXA_VARO_HW(adapter));
    return result == LUMO_SUCCESS ? OXA_SUCCESS : OXA_STATUS_HARDWARE_FAILURE();
}

static void _OxaVaroSetLedByte(u32* mode, u32 led, u32 value) {
    *mode = (*mode & ~(0xFFu << (8 * led))) | value << (8 * led);
}

// The two blink modes from the fixed settings: nibble 4-6 turns the LED on
// in mode 1, 7-9 off; nibble 2, 5 or 8 turns it on in mode 2, 3, 6 or 9 off.
static void _OxaVaroDeriveLedModes(lumo_hw* hw, u32 ledctl) {
    hw->mac.ledctl_default = ledctl;
    hw->mac.ledctl_mode1 = ledctl;
    hw->mac.ledctl_mode2 = ledctl;
    for (u32 led = 0; led < 4; led++) {
        const u32 nibble = (OXA_VARO_FIXED_LED_SETTINGS >> (4 * led)) & 0xFu;
        if (nibble >= 4 && nibble <= 6) {
            _OxaVaroSetLedByte(&hw->mac.ledctl_mode1, led, OXA_VARO_LED_MODE_ON);
        } else if (nibble >= 7 && nibble <= 9) {
            _OxaVaroSetLedByte(&hw->mac.ledctl_mode1, led, OXA_VARO_LED_MODE_OFF);
        }
        if (nibble == 2 || nibble == 5 || nibble == 8) {
            _OxaVaroSetLedByte(&hw->mac.ledctl_mode2, led, OXA_VARO_LED_MODE_ON);
        } else if (nibble == 3 || nibble == 6 || nibble == 9) {
            _OxaVaroSetLedByte(&hw->mac.ledctl_mode2, led, OXA_VARO_LED_MODE_OFF);
        }
    }
}

static BOOLEAN _OxaVaroBlinksInSoftware(OXA_ADAPTER_HANDLE adapter) {
    const u32 type = OXA_VARO_TYPE(adapter);
    return type == OXA_VARO_MAC_ZQM || type < 20 || OXA_VARO_HW(adapter)->phy.type == lumo_phy_pkf ||
           type == OXA_VARO_MAC_QSH || type == OXA_VARO_MAC_QSHB;
}

OXA_STATUS _OxaVaroBlinkAdapterLed(OXA_ADAPTER_HANDLE adapter, u32 seconds, u32 interval) {
    const u32 type = OXA_VARO_TYPE(adapter);
    lumo_hw* hw = OXA_VARO_HW(adapter);
    const BOOLEAN hubFlash = type == OXA_VARO_MAC_QSH || type == OXA_VARO_MAC_QSHB;
    if (!OXA_VARO_IS_INTEGRATED_LAN(type) && (adapter->InitFlags & OXA_INIT_NVM_SETUP) == 0) {
        _OxaVaroInitNvmParams(adapter);
        adapter->InitFlags |= OXA_INIT_NVM_SETUP;
    }
    if (hubFlash && (adapter->InitFlags & OXA_INIT_NVM_SETUP) == 0) {
        adapter->InitFlags |= OXA_INIT_NVM_SETUP;
        _OxaVaroMapAndIdFlash(adapter);
        hw->phy.ops.write_reg = lumo_write_phy_reg_pqb;
    }
    const u32 saved = type >= 6 ? _OxaVaroRead(adapter, LUMO_LEDCTL) : 0;
    // A failed LED access (a PHY lock held elsewhere) ends the blink: each
    // further one would wait out the lock's bound again.
    OXA_STATUS result = 1;
    BOOLEAN ready = TRUE;
    if ((adapter->InitFlags & OXA_INIT_NVM_SETUP) == 0) {
        _OxaVaroDeriveLedModes(hw, saved);
    } else {
        u32 words = 0;
        OxaGetEepromSize(adapter, &words);
        lumo_id_led_init(hw);
        ready = lumo_setup_led(hw) == LUMO_SUCCESS ? TRUE : FALSE;
    }

    if (!ready) {
        result = OXA_STATUS_HARDWARE_FAILURE();
    } else if (seconds != 0 && interval != 0) {
        result = OXA_SUCCESS;
        if (_OxaVaroBlinksInSoftware(adapter)) {
            const u64 total = static_cast<u64>(seconds) * 1000u;
            for (u64 k = 0; k * interval < total && result == OXA_SUCCESS; k++) {
                result = OxaToggleAdapterLed(adapter, static_cast<u8>(k & 1));
                OxaDelayMilliseconds(interval);
            }
        } else {
            lumo_blink_led(hw);
            OxaDelayMilliseconds(seconds * 1000u);
            lumo_cleanup_led(hw);
        }
    }

    if (hubFlash) {
        lumo_cleanup_led(hw);
    } else if (type >= 6) {
        _OxaVaroWrite(adapter, LUMO_LEDCTL, saved);
    }
    return result;
}
