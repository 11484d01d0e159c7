// Module 3's link operations: link reset and state, the link capabilities,
// and the loopback modes of each generation.
//
// The loopback mode in force is kept in the private block: external
// loopback shows in no register, and a link reset or an adapter reset
// leaves whatever mode was entered before it enters the next one.
#include "adapters/module3/mika_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "shared/mika/mika_api.h"

#include <cstring>

#define OXA_MIKA_HLREG0 0x04240u
#define OXA_MIKA_HLREG0_LOOPBACK 0x8000u
#define OXA_MIKA_AUTOC 0x042A0u
#define OXA_MIKA_AUTOC_FORCE_LINK_UP 0x0001u
#define OXA_MIKA_AUTOC_RESTART 0x1000u
#define OXA_MIKA_AUTOC_LMS_MASK 0xE000u
// Link mode 1 (10 Gb/s without negotiation), a restart and the link
// forced up: the MAC's own loop runs at 10 Gb/s whatever the line does.
#define OXA_MIKA_AUTOC_MAC_LOOPBACK 0x3001u
// Link mode 3 (10 Gb/s serial) with a restart: the second generation's
// transceiver loop.
#define OXA_MIKA_AUTOC_TRANSCEIVER_LOOPBACK 0x7000u
#define OXA_MIKA_LINE_LOOPBACK_REGISTER 0x042B8u
#define OXA_MIKA_LINE_LOOPBACK 0x0800u
#define OXA_MIKA_MACC 0x04330u  // zrp
#define OXA_MIKA_MACC_LOOPBACK 0x0001u
#define OXA_MIKA_MACC_PHY_LOOPBACK 0x3D01u

// Analog registers of the transceiver loop: the first generation's
// unbanked ones, the second generation's in bank 4 under the semaphore.
#define OXA_MIKA_ANALOG_LOOP 0x24u
#define OXA_MIKA_ANALOG_LOOP_ON 0x01u
#define OXA_MIKA_ANALOG_LOOP_MAC 0x10u  // the MAC loop's path through the analog block
#define OXA_MIKA_ANALOG_LOOP_TX 0x07u
#define OXA_MIKA_ANALOG_LOOP_TX_ON 0x10u
#define OXA_MIKA_ANALOG_BANK_REGISTER 0x01u
#define OXA_MIKA_ANALOG_LOOP_BANK 4u
#define OXA_MIKA_ANALOG_BANKED_LOOP 0x86u
#define OXA_MIKA_ANALOG_BANKED_LOOP_ON 0x02u
#define OXA_MIKA_ANALOG_BANKED_ENABLE 0x00u
#define OXA_MIKA_ANALOG_SEMAPHORE 0x8u

// PHY registers (device, register).
#define OXA_MIKA_PHY_PCS 3u
#define OXA_MIKA_PHY_PCS_CONTROL 0x0000u
#define OXA_MIKA_PHY_PCS_LOOPBACK 0x4000u
#define OXA_MIKA_PHY_DSQ_CONTROL 0xD801u  // zrp's PHY: its system loop
#define OXA_MIKA_PHY_XS 4u
#define OXA_MIKA_PHY_XS_CONTROL 0x0000u
#define OXA_MIKA_PHY_XS_LOOPBACK 0x4000u

#define OXA_MIKA_SETTINGS_SIZE 28u

// The first generation's analog registers whose upper nibbles open the
// MAC loop's path.
static const u32 Global_MikaAnalogLoopEqualizers[] = {0x0Bu, 0x0Cu, 0x0Du};

static void _OxaMikaAnalogSetBits(mika_hw* hw, u32 reg, u8 set, u8 clear) {
    u8 value = 0;
    (void)mika_read_analog_reg8(hw, reg, &value);
    (void)mika_write_analog_reg8(hw, reg, static_cast<u8>((value & ~clear) | set));
}

static BOOLEAN _OxaMikaHasCopperPhy(const mika_hw* hw) {
    return hw->phy.type == phy_tn || hw->phy.type == phy_cu_b ? TRUE : FALSE;
}

static u16 _OxaMikaPhyRead(mika_hw* hw, u32 mmd, u32 reg) {
    u16 value = 0;
    (void)mika_read_phy_reg(hw, reg, mmd, &value);
    return value;
}

static void _OxaMikaPhySetBits(mika_hw* hw, u32 mmd, u32 reg, u16 bits, BOOLEAN on) {
    const u16 value = _OxaMikaPhyRead(hw, mmd, reg);
    (void)mika_write_phy_reg(hw, reg, mmd, static_cast<u16>(on ? (value | bits) : (value & ~bits)));
}

// ---- The zrp PHY's system loop ----
//
// Its PHY has no single loop bit: the loop is a sequence of writes that
// the vendor of the PHY gives, entering and leaving, and entering needs
// the PHY's core held in reset for two seconds first.

struct _OXA_MIKA_PHY_WRITE {
    u16 Device;  // 0: the two-second wait
    u16 Register;
    u16 Value;
};

static const _OXA_MIKA_PHY_WRITE Global_MikaPhyLoopbackLeave[] = {
    {0x1E, 0x0000, 0x0000}, {0x1E, 0xC001, 0x0022}, {0x1E, 0x2041, 0x0000}, {0x1E, 0x2042, 0x0000},
    {0x1E, 0xC009, 0x0000}, {0x1E, 0xC00E, 0x0001}, {0x1E, 0xC002, 0x03EF}, {0x1E, 0xC004, 0x7FFF},
    {0x1E, 0x0500, 0x8000}, {0x1E, 0x0600, 0x8000}, {0x1E, 0x0501, 0x0000}, {0x1E, 0x0601, 0x0001},
    {0x1E, 0x0502, 0x0000}, {0x1E, 0x0602, 0x0000}, {0x03, 0xC484, 0x0013}, {0x03, 0xC485, 0x0000},
    {0x01, 0xC400, 0x0000}, {0x01, 0xE410, 0x0000}, {0x03, 0xD801, 0xA000}, {0x03, 0xE000, 0x0001},
    {0x1E, 0x1000, 0x0000}, {0x1E, 0x1001, 0x0000}, {0x1E, 0x1002, 0x0001},
};

static const _OXA_MIKA_PHY_WRITE Global_MikaPhyLoopbackEnter[] = {
    {0x1E, 0x0000, 0x0000}, {0x1E, 0x0000, 0x8000}, {0x00, 0x0000, 0x0000}, {0x1E, 0x0000, 0x0000},
    {0x1E, 0xC001, 0x8022}, {0x1E, 0xC001, 0x8062}, {0x1E, 0xC001, 0x8063}, {0x1E, 0x2041, 0x0000},
    {0x1E, 0x2042, 0x0000}, {0x1E, 0xC009, 0x0001}, {0x1E, 0xC00E, 0x0001}, {0x1E, 0xC002, 0xFFFF},
    {0x1E, 0xC004, 0xFFFF}, {0x1E, 0x0500, 0x0000}, {0x1E, 0x0500, 0x0000}, {0x1E, 0x0600, 0x0000},
    {0x1E, 0x0501, 0x0000}, {0x1E, 0x0601, 0x0000}, {0x1E, 0x0502, 0x0000}, {0x1E, 0x0602, 0x0000},
    {0x03, 0xC484, 0x0004}, {0x03, 0xC485, 0x0004}, {0x03, 0xC484, 0x0014}, {0x03, 0xC485, 0x0014},
    {0x01, 0xC400, 0x0001}, {0x01, 0xE410, 0x0000}, {0x03, 0xD801, 0x4000}, {0x03, 0xE000, 0x0001},
    {0x03, 0xE000, 0x8001}, {0x03, 0xE000, 0x0001}, {0x1E, 0x1000, 0x0001}, {0x1E, 0x1001, 0x0003},
    {0x1E, 0x1200, 0x0001},
};

static void _OxaMikaPhyWriteSequence(mika_hw* hw, const _OXA_MIKA_PHY_WRITE* writes, u32 count) {
    for (u32 i = 0; i < count; i++) {
        if (writes[i].Device == 0) {
            OxaDelayMilliseconds(2000);
            continue;
        }
        (void)mika_write_phy_reg(hw, writes[i].Register, writes[i].Device, writes[i].Value);
    }
}

// ---- Capabilities and settings ----

static OXA_STATUS _OxaMikaGetLinkCapabilities(OXA_ADAPTER_HANDLE adapter, u32* capabilities) {
    if (adapter == NULL || capabilities == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OxaMikaDetectPhy(adapter);
    u32 speed = 0;
    bool autoneg = false;
    (void)mika_get_link_capabilities(OXA_MIKA_HW(adapter), &speed, &autoneg);
    *capabilities = speed & (OXA_LINK_100_FULL | OXA_LINK_1000_FULL | OXA_LINK_10G_FULL);
    // A zrp PHY that names no speed still runs at 10 Gb/s.
    if (adapter->MacType == OXA_MIKA_MAC_ZRP && *capabilities == 0) {
        *capabilities = OXA_LINK_10G_FULL;
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaGetLinkSettings(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (settings == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    memcpy(settings, &adapter->LinkSettings, sizeof(*settings));
    return OXA_SUCCESS;
}

// ---- Loopback modes ----

static OXA_STATUS _OxaMikaGetLoopbackMode(OXA_ADAPTER_HANDLE adapter, u32* mode) {
    mika_hw* hw = OXA_MIKA_HW(adapter);
    *mode = OXA_LOOPBACK_NONE;
    if (_OxaMikaRead(adapter, OXA_MIKA_HLREG0) & OXA_MIKA_HLREG0_LOOPBACK) {
        *mode = OXA_LOOPBACK_MAC;
        return OXA_SUCCESS;
    }
    if (OxaGetMediaType(adapter) == OXA_MEDIA_COPPER || hw->mac.restricted_device) {
        if (_OxaMikaHasCopperPhy(hw)) {
            const u32 reg = adapter->MacType == OXA_MIKA_MAC_ZRP ? OXA_MIKA_PHY_DSQ_CONTROL : OXA_MIKA_PHY_PCS_CONTROL;
            if (_OxaMikaPhyRead(hw, OXA_MIKA_PHY_PCS, reg) & OXA_MIKA_PHY_PCS_LOOPBACK) {
                *mode = OXA_LOOPBACK_PHY;
            }
        }
        return OXA_SUCCESS;
    }
    if (adapter->MacType == OXA_MIKA_MAC_ZRM) {
        u8 value = 0;
        (void)mika_read_analog_reg8(hw, OXA_MIKA_ANALOG_LOOP, &value);
        if (value & OXA_MIKA_ANALOG_LOOP_ON) {
            *mode = OXA_LOOPBACK_TRANSCEIVER;
        }
    } else if (adapter->MacType == OXA_MIKA_MAC_ZRN) {
        const s32 taken = mika_acquire_swfw_semaphore(hw, OXA_MIKA_ANALOG_SEMAPHORE);
        if (taken != 0) {
            return static_cast<OXA_STATUS>(taken);
        }
        u8 value = 0;
        (void)mika_write_analog_reg8(hw, OXA_MIKA_ANALOG_BANK_REGISTER, OXA_MIKA_ANALOG_LOOP_BANK);
        (void)mika_read_analog_reg8(hw, OXA_MIKA_ANALOG_BANKED_LOOP, &value);
        mika_release_swfw_semaphore(hw, OXA_MIKA_ANALOG_SEMAPHORE);
        if (value & OXA_MIKA_ANALOG_BANKED_LOOP_ON) {
            *mode = OXA_LOOPBACK_TRANSCEIVER;
        }
    }
    return OXA_SUCCESS;
}

// The second generation's transceiver loop bits in bank 4, under the
// semaphore; its status when it is not granted (nothing is written then).
static OXA_STATUS _OxaMikaSetUlvikLoopback(mika_hw* hw, BOOLEAN on) {
    const s32 taken = mika_acquire_swfw_semaphore(hw, OXA_MIKA_ANALOG_SEMAPHORE);
    if (taken != 0) {
        return static_cast<OXA_STATUS>(taken);
    }
    (void)mika_write_analog_reg8(hw, OXA_MIKA_ANALOG_BANK_REGISTER, OXA_MIKA_ANALOG_LOOP_BANK);
    _OxaMikaAnalogSetBits(hw, OXA_MIKA_ANALOG_BANKED_LOOP, on ? OXA_MIKA_ANALOG_BANKED_LOOP_ON : 0,
                          on ? 0 : OXA_MIKA_ANALOG_BANKED_LOOP_ON);
    _OxaMikaAnalogSetBits(hw, OXA_MIKA_ANALOG_BANKED_ENABLE, on ? 0x01u : 0, on ? 0 : 0x01u);
    mika_release_swfw_semaphore(hw, OXA_MIKA_ANALOG_SEMAPHORE);
    return OXA_SUCCESS;
}

// The link mode select back as the first reset found it, with a restart.
static void _OxaMikaRestoreLinkMode(OXA_ADAPTER_HANDLE adapter, u32 clear) {
    const u32 autoc = _OxaMikaRead(adapter, OXA_MIKA_AUTOC) & ~(clear | OXA_MIKA_AUTOC_LMS_MASK);
    _OxaMikaWrite(adapter, OXA_MIKA_AUTOC,
                  autoc | (OXA_MIKA_HW(adapter)->mac.orig_autoc & OXA_MIKA_AUTOC_LMS_MASK) | OXA_MIKA_AUTOC_RESTART);
}

static OXA_STATUS _OxaMikaLeaveLoopbackMode(OXA_ADAPTER_HANDLE adapter, u32 mode, OXA_MEDIA_TYPE media) {
    mika_hw* hw = OXA_MIKA_HW(adapter);
    const OXA_MIKA_MAC_TYPE type = adapter->MacType;
    // Off copper no PHY loops: a mode 2 read there is the transceiver's.
    if (mode == OXA_LOOPBACK_PHY && media != OXA_MEDIA_COPPER) {
        mode = OXA_LOOPBACK_TRANSCEIVER;
    }
    OXA_STATUS status = OXA_SUCCESS;
    switch (mode) {
    case OXA_LOOPBACK_MAC:
        _OxaMikaWrite(adapter, OXA_MIKA_HLREG0, _OxaMikaRead(adapter, OXA_MIKA_HLREG0) & ~OXA_MIKA_HLREG0_LOOPBACK);
        if (type == OXA_MIKA_MAC_ZRP) {
            _OxaMikaWrite(adapter, OXA_MIKA_MACC, _OxaMikaRead(adapter, OXA_MIKA_MACC) & ~OXA_MIKA_MACC_LOOPBACK);
        } else {
            _OxaMikaRestoreLinkMode(adapter, OXA_MIKA_AUTOC_FORCE_LINK_UP);
        }
        break;
    case OXA_LOOPBACK_PHY:
        if (!_OxaMikaHasCopperPhy(hw)) {
            break;
        }
        if (type == OXA_MIKA_MAC_ZRP) {
            OxaMaskedDebugPrint(0x101000u, "Undo PHY 10G PCS DSQ System Loopback\n");
            _OxaMikaPhyWriteSequence(hw, Global_MikaPhyLoopbackLeave,
                                     sizeof(Global_MikaPhyLoopbackLeave) / sizeof(Global_MikaPhyLoopbackLeave[0]));
        } else {
            OxaMaskedDebugPrint(0x101000u, "Undo PHY 10G PCS Scrambler System loopback\n");
            _OxaMikaPhySetBits(hw, OXA_MIKA_PHY_PCS, OXA_MIKA_PHY_PCS_CONTROL, OXA_MIKA_PHY_PCS_LOOPBACK, FALSE);
        }
        break;
    case OXA_LOOPBACK_TRANSCEIVER:
        if (type == OXA_MIKA_MAC_ZRM) {
            OxaMaskedDebugPrint(0x101000u, "Clearing Myrel loopback\n");
            _OxaMikaAnalogSetBits(hw, OXA_MIKA_ANALOG_LOOP, 0, OXA_MIKA_ANALOG_LOOP_ON);
            _OxaMikaAnalogSetBits(hw, OXA_MIKA_ANALOG_LOOP_TX, 0, OXA_MIKA_ANALOG_LOOP_TX_ON);
        } else if (type == OXA_MIKA_MAC_ZRN) {
            OxaMaskedDebugPrint(0x101000u, "Clearing Ulvik loopback\n");
            status = _OxaMikaSetUlvikLoopback(hw, FALSE);
            _OxaMikaRestoreLinkMode(adapter, 0);
        }
        break;
    default:
        break;
    }
    return status;
}

static OXA_STATUS _OxaMikaEnterLoopbackMode(OXA_ADAPTER_HANDLE adapter, u32 mode, OXA_MEDIA_TYPE media,
                                            OXA_STATUS status) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    mika_hw* hw = &mika->Hw;
    const OXA_MIKA_MAC_TYPE type = adapter->MacType;
    switch (mode) {
    case OXA_LOOPBACK_MAC:
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Entering MAC loopback\n");
        if (type == OXA_MIKA_MAC_ZRP) {
            _OxaMikaWrite(adapter, OXA_MIKA_MACC, _OxaMikaRead(adapter, OXA_MIKA_MACC) | OXA_MIKA_MACC_LOOPBACK);
            _OxaMikaWrite(adapter, OXA_MIKA_HLREG0, _OxaMikaRead(adapter, OXA_MIKA_HLREG0) | OXA_MIKA_HLREG0_LOOPBACK);
        } else {
            const u32 autoc = _OxaMikaRead(adapter, OXA_MIKA_AUTOC) & ~OXA_MIKA_AUTOC_LMS_MASK;
            _OxaMikaWrite(adapter, OXA_MIKA_AUTOC, autoc | OXA_MIKA_AUTOC_MAC_LOOPBACK);
            _OxaMikaWrite(adapter, OXA_MIKA_HLREG0, _OxaMikaRead(adapter, OXA_MIKA_HLREG0) | OXA_MIKA_HLREG0_LOOPBACK);
            if (type == OXA_MIKA_MAC_ZRM) {
                _OxaMikaAnalogSetBits(hw, OXA_MIKA_ANALOG_LOOP, OXA_MIKA_ANALOG_LOOP_MAC, 0);
                for (u32 reg : Global_MikaAnalogLoopEqualizers) {
                    _OxaMikaAnalogSetBits(hw, reg, 0xF0u, 0);
                }
            }
        }
        mika->LoopbackMode = OXA_LOOPBACK_MAC;
        break;
    case OXA_LOOPBACK_PHY:
        if (!_OxaMikaHasCopperPhy(hw)) {
            break;
        }
        if (type == OXA_MIKA_MAC_ZRP) {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting up PHY 10G PCS DSQ System Loopback\n");
            _OxaMikaPhyWriteSequence(hw, Global_MikaPhyLoopbackEnter,
                                     sizeof(Global_MikaPhyLoopbackEnter) / sizeof(Global_MikaPhyLoopbackEnter[0]));
            _OxaMikaWrite(adapter, OXA_MIKA_MACC, OXA_MIKA_MACC_PHY_LOOPBACK);
        } else {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting up PHY 10G PCS Scrambler System loopback\n");
            _OxaMikaPhySetBits(hw, OXA_MIKA_PHY_PCS, OXA_MIKA_PHY_PCS_CONTROL, OXA_MIKA_PHY_PCS_LOOPBACK, TRUE);
        }
        if (hw->phy.type == phy_tn) {
            // The PHY retrains its loop before it passes frames.
            OxaDelayMilliseconds(4000);
        }
        mika->LoopbackMode = OXA_LOOPBACK_PHY;
        break;
    case OXA_LOOPBACK_TRANSCEIVER:
        if (type == OXA_MIKA_MAC_ZRM) {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting up Myrel loopback\n");
            _OxaMikaAnalogSetBits(hw, OXA_MIKA_ANALOG_LOOP, OXA_MIKA_ANALOG_LOOP_ON, 0);
            _OxaMikaAnalogSetBits(hw, OXA_MIKA_ANALOG_LOOP_TX, OXA_MIKA_ANALOG_LOOP_TX_ON, 0);
        } else if (type == OXA_MIKA_MAC_ZRN) {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting up Ulvik loopback\n");
            const u32 autoc = _OxaMikaRead(adapter, OXA_MIKA_AUTOC) & ~OXA_MIKA_AUTOC_LMS_MASK;
            _OxaMikaWrite(adapter, OXA_MIKA_AUTOC, autoc | OXA_MIKA_AUTOC_TRANSCEIVER_LOOPBACK);
            const OXA_STATUS taken = _OxaMikaSetUlvikLoopback(hw, TRUE);
            if (taken != OXA_SUCCESS) {
                return taken;
            }
        } else {
            return OXA_STATUS_NOT_IMPLEMENTED();
        }
        mika->LoopbackMode = OXA_LOOPBACK_TRANSCEIVER;
        break;
    case OXA_LOOPBACK_EXTERNAL:
        if (media != OXA_MEDIA_FIBER) {
            return OXA_STATUS_NOT_IMPLEMENTED();
        }
        // The plug loops the fiber: nothing on the port changes.
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting external loopback for fiber\n");
        mika->LoopbackMode = OXA_LOOPBACK_EXTERNAL;
        break;
    default:
        break;
    }
    return status;
}

OXA_STATUS _OxaMikaSetLoopbackMode(OXA_ADAPTER_HANDLE adapter, const OXA_LINK_SETTINGS* settings) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    mika_hw* hw = &mika->Hw;
    const OXA_MEDIA_TYPE media = OxaGetMediaType(adapter);
    u32 current = OXA_LOOPBACK_NONE;
    (void)_OxaMikaGetLoopbackMode(adapter, &current);
    if (adapter->MacType == OXA_MIKA_MAC_ZRM) {
        u8 loop = 0;
        (void)mika_read_analog_reg8(hw, OXA_MIKA_ANALOG_LOOP, &loop);
        if (loop & OXA_MIKA_ANALOG_LOOP_MAC) {
            (void)mika_write_analog_reg8(hw, OXA_MIKA_ANALOG_LOOP, static_cast<u8>(loop & ~OXA_MIKA_ANALOG_LOOP_MAC));
            for (u32 reg : Global_MikaAnalogLoopEqualizers) {
                _OxaMikaAnalogSetBits(hw, reg, 0, 0xF0u);
            }
        }
    }
    const OXA_STATUS status = _OxaMikaLeaveLoopbackMode(adapter, current, media);
    mika->LoopbackMode = OXA_LOOPBACK_NONE;
    return _OxaMikaEnterLoopbackMode(adapter, settings->LoopbackMode, media, status);
}

// ---- Link state and reset ----

static OXA_STATUS _OxaMikaGetLinkState(OXA_ADAPTER_HANDLE adapter, OXA_LINK_STATE* state) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (state == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    mika_hw* hw = OXA_MIKA_HW(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "Checking for loopback mode\n");
    u32 loopback = OXA_LOOPBACK_NONE;
    (void)_OxaMikaGetLoopbackMode(adapter, &loopback);
    // External loopback shows in no register: the mode in force says it.
    if (loopback == OXA_LOOPBACK_NONE && OXA_MIKA_INTERFACE(adapter)->LoopbackMode == OXA_LOOPBACK_EXTERNAL) {
        loopback = OXA_LOOPBACK_EXTERNAL;
    }
    state->LoopbackMode = loopback;
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "No loopback mode. reading the LINKS register 0x42A4.\n");
    _OxaMikaDetectPhy(adapter);
    u32 speed = 0;
    bool up = false;
    (void)mika_check_link(hw, &speed, &up, false);
    if (!up && hw->phy.multispeed_fiber) {
        // A dual-speed module may have trained at the other rate.
        (void)OxaResetLink(adapter, NULL, NULL);
        (void)mika_check_link(hw, &speed, &up, false);
    }
    state->Size = OXA_MIKA_SETTINGS_SIZE;
    if (up) {
        OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "Links up bit Bit 30 indicates adapter has link.\n");
        state->LinkEstablished = 1;
        state->MediaPresent = 1;
        if (speed == MIKA_LINK_SPEED_10GB_FULL) {
            state->LinkSpeedDuplex = OXA_LINK_10G_FULL;
            OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "10gb full link found.\n");
        } else if (speed == MIKA_LINK_SPEED_1GB_FULL) {
            state->LinkSpeedDuplex = OXA_LINK_1000_FULL;
            OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "1gb full link found.\n");
        } else if (speed == MIKA_LINK_SPEED_100_FULL) {
            state->LinkSpeedDuplex = OXA_LINK_100_FULL;
            OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "100mb full link found.\n");
        }
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "No Link according to bit 30 of LINKS register.\n");
        state->LinkEstablished = 0;
        state->LinkSpeedDuplex = 0;
        state->MediaPresent = 0;
    }
    state->LinkFlowControl = adapter->LinkSettings.AutoNegAdvertisedFlowControl;
    state->MediaType = OxaGetMediaType(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "OxaMikaGetLinkState: returning(%08X)\n", 0u);
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, " LinkEstablished = %d\n", static_cast<int>(state->LinkEstablished));
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, " LinkSpeedDuplex = 0x%x\n", state->LinkSpeedDuplex);
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, " MediaType       = %d\n", static_cast<int>(state->MediaType));
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, " LoopbackMode    = 0x%x\n", state->LoopbackMode);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaResetLink(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* given, OXA_LINK_STATE* state) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    mika_hw* hw = OXA_MIKA_HW(adapter);
    OXA_LINK_SETTINGS settings;
    OxaMaskedDebugPrint(0x11000u, "Entering OxaMikaResetLink ....\n");
    if (given == NULL) {
        (void)OxaGetLinkSettings(adapter, &settings);
    } else {
        memcpy(&settings, given, sizeof(settings));
        memcpy(&adapter->LinkSettings, given, sizeof(settings));
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "OxaMikaResetLink - New specified settings:\n");
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " AutoNegEnabled               = %d\n",
                            static_cast<int>(settings.AutoNegEnabled));
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " AutoNegAdvertisedFlowControl = 0x%X\n",
                            settings.AutoNegAdvertisedFlowControl);
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " AutoNegAdvertisedSpeedDuplex = 0x%X\n",
                            settings.AutoNegAdvertisedSpeedDuplex);
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " ForcedSpeedDuplex            = 0x%X\n", settings.ForcedSpeedDuplex);
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " LoopbackMode                 = 0x%X\n", settings.LoopbackMode);
    }
    const bool autoneg = (settings.AutoNegEnabled & 0xFFu) == 1u;
    u32 speed = autoneg ? settings.AutoNegAdvertisedSpeedDuplex : settings.ForcedSpeedDuplex;
    OXA_STATUS status = OXA_SUCCESS;
    bool refused = false;
    if (settings.LoopbackMode == OXA_LOOPBACK_NONE) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "OXA_LOOPBACK_MODE_NONE is set\n");
        u32 capabilities = 0;
        (void)OxaGetLinkCapabilities(adapter, &capabilities);
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, autoneg ? "Autoneg link reset\n" : "Forced link reset\n");
        if (speed & ~capabilities) {
            if (!autoneg) {
                OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Forcing an unsupported speed\n");
            }
            status = OXA_INVALID_PARAMETER;
            refused = true;
        }
    }
    if (!refused) {
        memcpy(&adapter->LinkSettings, &settings, sizeof(settings));
        // A loopback mode that was not entered is no success: its status
        // goes back to the caller.
        status = _OxaMikaSetLoopbackMode(adapter, &settings);
        if (settings.LoopbackMode == OXA_LOOPBACK_NONE) {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Calling mika_setup_link\n");
            (void)mika_setup_link(hw, speed, autoneg, false);
        } else if (settings.LoopbackMode == OXA_LOOPBACK_TRANSCEIVER && adapter->MacType == OXA_MIKA_MAC_ZRN) {
            _OxaMikaWrite(adapter, OXA_MIKA_AUTOC, _OxaMikaRead(adapter, OXA_MIKA_AUTOC) | OXA_MIKA_AUTOC_RESTART);
        }
    }
    if (state != NULL) {
        (void)OxaGetLinkState(adapter, state);
    }
    if (adapter->MacType == OXA_MIKA_MAC_ZRM) {
        OxaDelayMilliseconds(150);
    }
    return status;
}

// ---- Line loopback ----

static OXA_STATUS _OxaMikaSetLineLoopback(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    mika_hw* hw = OXA_MIKA_HW(adapter);
    OXA_LINK_STATE state;
    memset(&state, 0, sizeof(state));
    (void)OxaGetLinkState(adapter, &state);
    if (hw->phy.type == phy_tn) {
        _OxaMikaPhySetBits(hw, OXA_MIKA_PHY_XS, OXA_MIKA_PHY_XS_CONTROL, OXA_MIKA_PHY_XS_LOOPBACK,
                           enable == 1 ? TRUE : FALSE);
        return OXA_SUCCESS;
    }
    const u32 value = _OxaMikaRead(adapter, OXA_MIKA_LINE_LOOPBACK_REGISTER);
    if (enable == 0) {
        _OxaMikaWrite(adapter, OXA_MIKA_LINE_LOOPBACK_REGISTER, value & ~OXA_MIKA_LINE_LOOPBACK);
        return OXA_SUCCESS;
    }
    if (state.LoopbackMode != OXA_LOOPBACK_NONE) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    _OxaMikaWrite(adapter, OXA_MIKA_LINE_LOOPBACK_REGISTER, value | OXA_MIKA_LINE_LOOPBACK);
    return OXA_SUCCESS;
}

void _OxaMikaFillLinkFunctions(OXA_ADAPTER_HANDLE adapter) {
    OXA_ADAPTER_FUNCTIONS& f = adapter->Functions;
    f.ResetLink = _OxaMikaResetLink;
    f.GetLinkState = _OxaMikaGetLinkState;
    f.GetLinkSettings = _OxaMikaGetLinkSettings;
    f.GetLinkCapabilities = _OxaMikaGetLinkCapabilities;
    f.SetLineLoopback = _OxaMikaSetLineLoopback;
}
