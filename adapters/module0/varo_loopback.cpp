// Module 0's loopback modes: MAC, PHY, transceiver (SerDes) and external
// loopback with their per-controller and per-PHY register scripts, the
// active mode as the hardware shows it, and the PHY line loopback.
//
// PHY registers go through the public PHY calls, so that every access is
// the one a caller of the adapter API would make; registers through the
// register slots.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_phy.h"
#include "shared/lumo/lumo_vrblan.h"

#include <cstring>

#define OXA_VARO_CTRL_FD 0x00000001u
#define OXA_VARO_CTRL_SLU 0x00000040u
#define OXA_VARO_CTRL_ILOS 0x00000080u
#define OXA_VARO_CTRL_SPEED 0x00000300u
#define OXA_VARO_RCTL_LOOPBACK 0x000000C0u
#define OXA_VARO_RCTL_MAC_LOOPBACK 0x00000040u
#define OXA_VARO_PHY_CONTROL_LOOPBACK 0x4000u

namespace {

u16 PhyRead(OXA_ADAPTER_HANDLE adapter, u32 reg) {
    u16 value = 0;
    OxaReadPhyRegister16(adapter, reg, &value);
    return value;
}

void PhyWrite(OXA_ADAPTER_HANDLE adapter, u32 reg, u16 value) {
    OxaWritePhyRegister16(adapter, reg, value);
}

void PhyOr(OXA_ADAPTER_HANDLE adapter, u32 reg, u16 bits) {
    PhyWrite(adapter, reg, static_cast<u16>(PhyRead(adapter, reg) | bits));
}

u16 PagedRead(OXA_ADAPTER_HANDLE adapter, u32 page, u32 reg) {
    u16 value = 0;
    OxaReadPhyRegister16Ex(adapter, page, reg, &value);
    return value;
}

void PagedWrite(OXA_ADAPTER_HANDLE adapter, u32 page, u32 reg, u16 value) {
    OxaWritePhyRegister16Ex(adapter, page, reg, value);
}

void PagedOr(OXA_ADAPTER_HANDLE adapter, u32 page, u32 reg, u16 bits) {
    PagedWrite(adapter, page, reg, static_cast<u16>(PagedRead(adapter, page, reg) | bits));
}

BOOLEAN IsCopper(OXA_ADAPTER_HANDLE adapter) {
    return OXA_VARO_HW(adapter)->phy.media_type == lumo_media_type_copper;
}

// CTRL as read with its speed bits cleared.
u32 CtrlWithoutSpeed(OXA_ADAPTER_HANDLE adapter) {
    return _OxaVaroRead(adapter, LUMO_CTRL) & ~OXA_VARO_CTRL_SPEED;
}

void InvalidSpeed(u32 speed) {
    OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Invalid speed value loopback mode \"%d\"\n", speed);
}

// The loopback speed of the settings: 0x02 10 Mb/s, 0x08 100, else 1000.
u32 LoopbackSpeed(const OXA_LINK_SETTINGS* settings) {
    switch (settings->ForcedSpeedDuplex) {
    case OXA_LINK_10_FULL:
        return 10;
    case OXA_LINK_100_FULL:
        return 100;
    default:
        return 1000;
    }
}

}  // namespace

void _OxaVaroSetForcedSpeedDuplexSettings(const OXA_LINK_SETTINGS* settings, lumo_hw* hw) {
    hw->mac.forced_speed_duplex = static_cast<u8>(settings->ForcedSpeedDuplex);
}

void _OxaVaroGetForcedSpeedDuplexSettings(const lumo_hw* hw, OXA_LINK_SETTINGS* settings) {
    settings->ForcedSpeedDuplex = hw->mac.forced_speed_duplex;
}

// ---- Supporting routines ----

void _OxaVaroResetTemrowClkAndCrs(OXA_ADAPTER_HANDLE adapter) {
    PhyOr(adapter, 20, 0x70);
    PhyOr(adapter, 16, 0x800);
}

void _OxaVaroDisableM88PhyReceiver(OXA_ADAPTER_HANDLE adapter) {
    PhyWrite(adapter, 29, 0x1F);
    PhyWrite(adapter, 30, 0x8FFC);
    PhyWrite(adapter, 29, 0x1A);
    PhyWrite(adapter, 30, 0x8FF0);
}

void _OxaVaroEnableM88PhyReceiver(OXA_ADAPTER_HANDLE adapter) {
    PhyWrite(adapter, 29, 0x1F);
    PhyWrite(adapter, 30, 0);
    PhyWrite(adapter, 29, 0x1A);
    PhyWrite(adapter, 30, 0);
}

// ---- The PHY scripts ----

BOOLEAN _OxaVaroSetPtgPhyLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed) {
    OXA_VARO_HW(adapter)->mac.autoneg = 0;
    const BOOLEAN integrated = OXA_VARO_IS_INTEGRATED_LAN(OXA_VARO_TYPE(adapter));
    u32 ctrl = CtrlWithoutSpeed(adapter);
    switch (speed) {
    case 100:
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting Ptg01 PHY into loopback at 100 Mbps\n");
        PhyWrite(adapter, 0, 0x6100);
        ctrl |= integrated ? 0x1941u : 0x1901u;
        break;
    case 1000:
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting Ptg01 PHY into loopback at 1000 Mbps\n");
        PhyWrite(adapter, 0, 0x4140);
        OxaDelayMilliseconds(250);
        ctrl |= integrated ? 0x1A41u : 0x1A01u;
        break;
    case 10:
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting Ptg01 PHY into loopback at 10 Mbps\n");
        PhyWrite(adapter, 0, 0x4100);
        PhyOr(adapter, 16, 0x4000);
        ctrl |= integrated ? 0x1841u : 0x1801u;
        break;
    default:
        InvalidSpeed(speed);
        OxaDelayMicroseconds(500);
        return FALSE;
    }
    _OxaVaroWrite(adapter, LUMO_CTRL, ctrl);
    if (!IsCopper(adapter) && (_OxaVaroRead(adapter, LUMO_STATUS) & 0x1u) == 0) {
        _OxaVaroWrite(adapter, LUMO_CTRL, ctrl | 0xC0u);
    }
    OxaDelayMicroseconds(500);
    return TRUE;
}

BOOLEAN _OxaVaroSetIntegratedM88PhyLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed) {
    lumo_hw* hw = OXA_VARO_HW(adapter);
    hw->mac.autoneg = 0;
    u32 ctrl = CtrlWithoutSpeed(adapter);
    BOOLEAN result = TRUE;
    switch (speed) {
    case 100:
        PhyWrite(adapter, 16, 0x0808);
        PhyWrite(adapter, 0, 0x9140);
        PhyWrite(adapter, 0, 0x8140);
        PhyWrite(adapter, 0, 0x8100);
        PhyWrite(adapter, 20, 0x0C14);
        PhyWrite(adapter, 0, 0xE000 | 0x0100);
        PhyWrite(adapter, 0, 0x6100);
        _OxaVaroWrite(adapter, LUMO_CTRL, ctrl | 0x19C1u);
        break;
    case 1000:
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting M88E1000 PHY into loopback at 1000 Mbps\n");
        PhyWrite(adapter, 16, 0x0808);
        PhyWrite(adapter, 0, 0x9140);
        PhyWrite(adapter, 0, 0x8140);
        PhyWrite(adapter, 0, 0x4140);
        ctrl |= 0x1A01u;
        if (hw->phy.media_type == lumo_media_type_internal_serdes) {
            _OxaVaroWrite(adapter, LUMO_CTRL, ctrl);
            OxaDelayMilliseconds(100);
            ctrl = _OxaVaroRead(adapter, LUMO_CTRL);
        }
        if (hw->phy.media_type != lumo_media_type_copper) {
            if ((_OxaVaroRead(adapter, LUMO_STATUS) & 0x1u) == 0) {
                OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Link seems unstable in PHY Loopback setup\n");
                ctrl |= 0xC0u;
            }
        } else if (hw->phy.type == lumo_phy_m88) {
            ctrl = CtrlWithoutSpeed(adapter) | 0x1A81u;
        }
        _OxaVaroWrite(adapter, LUMO_CTRL, ctrl);
        break;
    case 10:
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting M88E1000 PHY into loopback at 10 Mbps\n");
        PhyWrite(adapter, 16, 0x0808);
        PhyWrite(adapter, 0, 0x9140);
        PhyWrite(adapter, 0, 0x8140);
        PhyWrite(adapter, 0, 0x8100);
        PhyWrite(adapter, 20, 0x0C04);
        PhyWrite(adapter, 0, 0x8100);
        PhyWrite(adapter, 0, 0x4100);
        _OxaVaroWrite(adapter, LUMO_CTRL, ctrl | 0x18C1u);
        break;
    default:
        InvalidSpeed(speed);
        result = FALSE;
        break;
    }
    PhyRead(adapter, 0);
    _OxaVaroDisableM88PhyReceiver(adapter);
    OxaDelayMicroseconds(500);
    PhyRead(adapter, 16);
    PhyRead(adapter, 20);
    return result;
}

BOOLEAN _OxaVaroSetDrelvoPhyLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed) {
    const u32 type = OXA_VARO_TYPE(adapter);
    if (type == OXA_VARO_MAC_ZQM) {
        _OxaVaroWrite(adapter, LUMO_CTRL, _OxaVaroRead(adapter, LUMO_CTRL) | 0x80u);
    }
    u16 mode = 6;
    if (speed == 1000) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting Drelvo PHY into loopback at 1000 Mbps\n");
    } else if (speed == 100) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting Drelvo PHY into loopback at 100 Mbps\n");
        mode = 5;
    } else if (speed == 10) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting Drelvo PHY into loopback at 10 Mbps\n");
        mode = 4;
    } else {
        InvalidSpeed(speed);
    }
    PagedWrite(adapter, 2, 21, static_cast<u16>((PagedRead(adapter, 2, 21) & ~0x7u) | mode));
    PhyOr(adapter, 0, 0x8000);
    OxaDelayMilliseconds(1);
    if (type != OXA_VARO_MAC_ZQM) {
        PagedOr(adapter, 769, 16, 0x0C);
        PagedOr(adapter, 776, 16, 0x40);
        PagedOr(adapter, 769, 16, 0x40);
        PagedOr(adapter, 769, 20, 0x400);
    }
    return _OxaVaroSetPtgPhyLoopback(adapter, speed);
}

BOOLEAN _OxaVaroSetMorskPhyLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed) {
    OXA_VARO_HW(adapter)->mac.autoneg = 0;
    PhyWrite(adapter, 0x1830, 0x01CC);
    switch (speed) {
    case 100:
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting Morsk PHY into loopback at 100 Mbps\n");
        PhyWrite(adapter, 0x55, 0x1045);
        PhyWrite(adapter, 0, 0xA100);
        PhyWrite(adapter, 0, 0x6100);
        break;
    case 1000:
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting Morsk PHY into loopback at 1000 Mbps\n");
        PhyWrite(adapter, 0x55, 0x1046);
        PhyWrite(adapter, 0, 0x4140);
        break;
    case 10:
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting Morsk PHY into loopback at 10 Mbps\n");
        PhyWrite(adapter, 0x55, 0x1044);
        PhyWrite(adapter, 0, 0x8100);
        PhyWrite(adapter, 0, 0x4100);
        break;
    default:
        InvalidSpeed(speed);
        return FALSE;
    }
    PhyRead(adapter, 0);
    return TRUE;
}

BOOLEAN _OxaVaroSetAsmorPhyLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed) {
    if (speed == 1000) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting Asmor PHY into loopback at 1000 Mbps\n");
        PhyWrite(adapter, 0, 0x4140);
    } else if (speed == 100) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting Asmor PHY into loopback at 100 Mbps\n");
        PhyWrite(adapter, 0, 0x6100);
    }
    const BOOLEAN result = _OxaVaroSetPtgPhyLoopback(adapter, speed);
    // The link comes up a while later: the count is in milliseconds.
    BOOLEAN announced = FALSE;
    for (u32 elapsed = 0; elapsed < 5000; elapsed += 10) {
        const u32 status = _OxaVaroRead(adapter, LUMO_STATUS);
        if ((status & 0x3u) != 0) {
            if (!announced) {
                OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Asmor link up indication after %d iterations\n", elapsed);
                announced = TRUE;
            }
            if (speed == 1000 && (status & 0x80u) != 0) {
                OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Asmor 1gb loopback link detected after %d iterations\n",
                                    elapsed);
                break;
            }
            if (speed == 100 && (status & 0x40u) != 0) {
                OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Asmor 100mbit loopback link detected after %d iterations\n",
                                    elapsed);
                break;
            }
            if (speed == 10) {
                OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Asmor 10mbit loopback link detected after %d iterations\n",
                                    elapsed);
                break;
            }
        }
        OxaDelayMilliseconds(10);
    }
    return result;
}

BOOLEAN _OxaVaroSetLsiPhyLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed) {
    if (OXA_VARO_HW(adapter)->phy.type == lumo_phy_pqc) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Entering Tarnby special PHY setup\n");
        PhyWrite(adapter, 21, static_cast<u16>(PhyRead(adapter, 21) & ~0x8u));
        PagedOr(adapter, 776, 18, 1);
        PagedWrite(adapter, 0, 19, 0x8001);
    }
    PhyWrite(adapter, 0, speed == 10 ? 0x4100 : speed == 100 ? 0x6100 : 0x4140);
    OxaDelayMilliseconds(500);
    return TRUE;
}

BOOLEAN _OxaVaroSetAthPhyLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed) {
    OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Enabling Ath PHY Loopback\n");
    if (speed == 10) {
        PhyWrite(adapter, 0, 0x4100);
    } else if (speed == 100) {
        PhyWrite(adapter, 0, 0x6100);
    } else {
        PhyWrite(adapter, 20, 0x002C);
        PhyWrite(adapter, 0, 0x4140);
    }
    // The debug port: address to register 29, data to register 30.
    static const u16 kDebugPort[][2] = {{0x29, 0}, {0x11, 0}, {0x0B, 0}, {0x03, 0x03FF}};
    for (const auto& row : kDebugPort) {
        PhyWrite(adapter, 29, row[0]);
        PhyWrite(adapter, 30, row[1]);
    }
    OxaDelayMilliseconds(250);
    PagedWrite(adapter, 769, 16, 0x21C0);
    PagedWrite(adapter, 776, 16, 0x0440);
    PagedWrite(adapter, 776, 18, 0x0101);
    OxaDelayMilliseconds(500);
    return TRUE;
}

BOOLEAN _OxaVaroSetPkfPhyLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed) {
    OXA_VARO_HW(adapter)->mac.autoneg = 0;
    u32 ctrl = CtrlWithoutSpeed(adapter);
    if (speed == 100 || speed == 1000) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting PKF PHY into loopback at 100 Mbps\n");
        PhyWrite(adapter, 0, 0x6100);
        ctrl |= 0x1941u;
    } else if (speed == 10) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting PKF PHY into loopback at 10 Mbps\n");
        PhyWrite(adapter, 0, 0x4100);
        ctrl |= 0x1841u;
    } else {
        InvalidSpeed(speed);
        return FALSE;
    }
    _OxaVaroWrite(adapter, LUMO_CTRL, ctrl);
    OxaDelayMicroseconds(500);
    return TRUE;
}

BOOLEAN _OxaVaroSetNonIntegratedPhyLoopback(OXA_ADAPTER_HANDLE adapter) {
    _OxaVaroWrite(adapter, LUMO_CTRL, _OxaVaroRead(adapter, LUMO_CTRL) | 0x1A81u);
    PhyWrite(adapter, 16, static_cast<u16>(PhyRead(adapter, 16) & ~0x60u));
    lumo_phy_commit(OXA_VARO_HW(adapter));
    _OxaVaroResetTemrowClkAndCrs(adapter);
    PhyWrite(adapter, 0, 0x8100);
    OxaDelayMicroseconds(500);
    _OxaVaroResetTemrowClkAndCrs(adapter);
    _OxaVaroDisableM88PhyReceiver(adapter);
    PhyOr(adapter, 0, 0x4000);
    _OxaVaroResetTemrowClkAndCrs(adapter);
    return PhyRead(adapter, 0) == 0x4100 && PhyRead(adapter, 20) == 0x0070 && PhyRead(adapter, 29) == 0x001A;
}

BOOLEAN _OxaVaroSetJeretLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed) {
    lumo_hw* hw = OXA_VARO_HW(adapter);
    BOOLEAN result = FALSE;
    if (hw->phy.type == lumo_phy_ptg_3 || hw->phy.type == lumo_phy_pqa) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Enabling Jeret Dastrel phy loopback mode.\n");
        lumo_write_pqd_reg(hw, 0x1F, speed == 10 ? 0x2190 : speed == 100 ? 0x2390 : 0x2590);
        u16 value = 0;
        lumo_read_pqd_reg(hw, 2, &value);
        lumo_write_pqd_reg(hw, 2, static_cast<u16>(value & ~0x2u));
        value = 0;
        lumo_read_pqd_reg(hw, 3, &value);
        lumo_write_pqd_reg(hw, 3, static_cast<u16>(value & ~0x1000u));
        if (speed < 1000) {
            PhyOr(adapter, 16, 0x4000);
        }
        result = _OxaVaroSetAsmorPhyLoopback(adapter, speed);
    } else if (hw->phy.type == lumo_phy_pkf) {
        result = _OxaVaroSetPkfPhyLoopback(adapter, speed);
    }
    if (result) {
        const u32 ext = _OxaVaroRead(adapter, LUMO_CTRL_EXT);
        _OxaVaroWrite(adapter, LUMO_CTRL_EXT, (ext & ~0x00080000u) | 0x00008000u);
    }
    return result;
}

// ---- The four modes ----

BOOLEAN _OxaVaroSetMacLoopback(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "OxaVaroSetMacLoopback\n");
    lumo_hw* hw = OXA_VARO_HW(adapter);
    const u32 type = OXA_VARO_TYPE(adapter);
    const BOOLEAN integrated = OXA_VARO_IS_INTEGRATED_LAN(type);
    if (type == OXA_VARO_MAC_QSHB) {
        lumo_pqc_jumbo_workaround_vrblan(hw, false);
    }
    if (integrated) {
        // The interconnect loops the frames back between MAC and PHY.
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Starting Dastrel loopback script.\n");
        lumo_write_pqd_reg(hw, 2, 0x05CC);
        lumo_write_pqd_reg(hw, 3, 0x1000);
        lumo_write_pqd_reg(hw, 0x1F, 0x2110);
        lumo_write_pqd_reg(hw, 0x1F, hw->mac.fpga_part ? 0x2190 : 0x2590);
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Ending Dastrel loopback script.\n");
        OxaDelayMilliseconds(500);
    }
    u32 ctrl = _OxaVaroRead(adapter, LUMO_CTRL);
    if (IsCopper(adapter)) {
        u16 status = 0;
        OxaReadPhyRegister16(adapter, 1, &status);
        status = 0;
        OxaReadPhyRegister16(adapter, 1, &status);
        if ((status & 0x4u) == 0 && !integrated) {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting I_LOS because link is down.\n");
            ctrl |= OXA_VARO_CTRL_ILOS;
        }
    } else if (type == OXA_VARO_MAC_ZQWLAN) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET,
                            "Tzm Fiber/SerDes MAC Loopback - clearing bits 22 & 23 of EXT CTRL\n");
        _OxaVaroWrite(adapter, LUMO_CTRL_EXT, _OxaVaroRead(adapter, LUMO_CTRL_EXT) & ~0x00C00000u);
    }
    if (!integrated) {
        ctrl &= ~OXA_VARO_CTRL_SPEED;
    }
    ctrl |= hw->phy.type == lumo_phy_pkf ? 0x1941u : 0x1A41u;
    if (hw->mac.fpga_part && hw->mac.type == 27) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "FPGA detected, using 10mb speed\n");
        ctrl &= ~OXA_VARO_CTRL_SPEED;
    }
    _OxaVaroWrite(adapter, LUMO_CTRL, ctrl);
    if (!integrated) {
        _OxaVaroWrite(adapter, LUMO_RCTL, _OxaVaroRead(adapter, LUMO_RCTL) | OXA_VARO_RCTL_MAC_LOOPBACK);
    }
    if (!IsCopper(adapter) && type == OXA_VARO_MAC_ZQWLAN) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Writing 0x1F0582 to PQD CTRL\n");
        _OxaVaroWrite(adapter, LUMO_DASTREL, 0x1F0582);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "MAC Loop Back Set\n");
    OXA_VARO_INTERFACE(adapter)->LoopbackMode = OXA_LOOPBACK_MAC;
    return TRUE;
}

BOOLEAN _OxaVaroSetPhyLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed) {
    const u32 type = OXA_VARO_TYPE(adapter);
    const u32 phy = OXA_VARO_HW(adapter)->phy.type;
    const u8 stopped = adapter->AdapterStopped;
    adapter->AdapterStopped = 0;
    BOOLEAN result = FALSE;
    const char* m88 = "Enabling M88E1000 loopback mode.\n";
    const char* ptg = "Enabling Ptg01 loopback mode.\n";
    if ((type == OXA_VARO_MAC_ZQD || type == OXA_VARO_MAC_ZQE) && !IsCopper(adapter)) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET,
                            "lumo_set_phy_loopback called on non-supported adapter.  No action.\n");
    } else if (type == OXA_VARO_MAC_ZQD) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Enabling zqd-{GC,PC} PHYloopback workaround\n");
        for (u32 attempt = 0; attempt < 10 && !result; attempt++) {
            result = _OxaVaroSetNonIntegratedPhyLoopback(adapter);
        }
    } else if (type == OXA_VARO_MAC_ZQE || type == OXA_VARO_MAC_ZQA || type == OXA_VARO_MAC_ZQFG ||
               type == OXA_VARO_MAC_ZQL) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "%s", m88);
        result = _OxaVaroSetIntegratedM88PhyLoopback(adapter, speed);
    } else if (type == OXA_VARO_MAC_ZQB || type == OXA_VARO_MAC_ZQH || type == OXA_VARO_MAC_ZQJ) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "%s", ptg);
        result = _OxaVaroSetPtgPhyLoopback(adapter, speed);
    } else if (type == OXA_VARO_MAC_ZQM) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Enabling Drelvo for Brenlow loopback mode.\n");
        result = _OxaVaroSetDrelvoPhyLoopback(adapter, speed);
    } else if (type == OXA_VARO_MAC_ZQWLAN) {
        if (phy == lumo_phy_ptg_3) {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "%s", ptg);
            result = _OxaVaroSetPtgPhyLoopback(adapter, speed);
        } else {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "%s", m88);
            result = _OxaVaroSetMorskPhyLoopback(adapter, speed);
        }
    } else if (OXA_VARO_IS_INTEGRATED_LAN(type)) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Enabling Jeret loopback mode for phy %d.\n", phy);
        if (phy == lumo_phy_pqa) {
            result = _OxaVaroSetDrelvoPhyLoopback(adapter, speed);
        } else if (phy == lumo_phy_zqr || phy == lumo_phy_pqc || phy == lumo_phy_zqu) {
            result = _OxaVaroSetLsiPhyLoopback(adapter, speed);
        } else if (phy == lumo_phy_pqb) {
            result = _OxaVaroSetAthPhyLoopback(adapter, speed);
        } else {
            result = _OxaVaroSetJeretLoopback(adapter, speed);
        }
    } else if (type == OXA_VARO_MAC_ZQN || type == OXA_VARO_MAC_ZQP) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Enabling Kestle/Sunmere/Fenwold/Asmor loopback mode.\n");
        result = _OxaVaroSetAsmorPhyLoopback(adapter, speed);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Falling to DEFAULT PHY LB enable\n");
        if (phy == lumo_phy_m88) {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "%s", m88);
            result = _OxaVaroSetIntegratedM88PhyLoopback(adapter, speed);
        } else {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "%s", ptg);
            result = _OxaVaroSetPtgPhyLoopback(adapter, speed);
        }
    }
    adapter->AdapterStopped = stopped;
    if (result) {
        OXA_VARO_INTERFACE(adapter)->LoopbackMode = OXA_LOOPBACK_PHY;
    }
    return result;
}

void _OxaVaroEnableToskExternalLoopback1000(OXA_ADAPTER_HANDLE adapter) {
    _OxaVaroWrite(adapter, LUMO_CTRL, 0x40);
    _OxaVaroWrite(adapter, LUMO_RCTL, 0x803E);
    _OxaVaroWrite(adapter, LUMO_CTRL_EXT, 0x0DD0);
    PhyWrite(adapter, 0, 0x0140);
    OxaDelayMilliseconds(10);
    PhyWrite(adapter, 9, 0x1A00);
    PhyWrite(adapter, 18, 0x0C10);
    PhyWrite(adapter, 18, 0x1C10);
    PhyWrite(adapter, 0x1F37, 0x0076);
    PhyWrite(adapter, 0x1F33, 1);
    PhyWrite(adapter, 0x1F33, 0);
    OxaDelayMilliseconds(50);
}

void _OxaVaroEnableSarnetExternalLoopback1000(OXA_ADAPTER_HANDLE adapter) {
    PhyWrite(adapter, 0, 0x0140);
    OxaDelayMilliseconds(10);
    PhyWrite(adapter, 9, 0x1A00);
    PhyWrite(adapter, 18, 0x0C10);
    PhyWrite(adapter, 18, 0x1C10);
    static const u16 kScript[][2] = {
        {0x1F35, 0x0065}, {0x1837, 0x3F7C}, {0x1437, 0x3FDC}, {0x1237, 0x3F7C}, {0x1137, 0x3FDC}};
    for (const auto& row : kScript) {
        PhyWrite(adapter, row[0], row[1]);
    }
    OxaDelayMilliseconds(50);
}

// The gigabit partner a nested link reset asks for.
static void _OxaVaroResetLinkForExternal(OXA_ADAPTER_HANDLE adapter) {
    OXA_LINK_SETTINGS nested;
    memset(&nested, 0, sizeof(nested));
    nested.Size = sizeof(nested);
    nested.AutoNegEnabled = 1;
    nested.AutoNegAdvertisedSpeedDuplex = OXA_LINK_1000_FULL;
    nested.WaitForAutoNeg = 1;
    OxaResetLink(adapter, &nested, NULL);
}

static void _OxaVaroExternalSlowTail(OXA_ADAPTER_HANDLE adapter) {
    if (OXA_VARO_HW(adapter)->phy.type == lumo_phy_pqb) {
        PagedWrite(adapter, 769, 16, 0x21C0);
        PagedWrite(adapter, 776, 16, 0x0440);
        PagedWrite(adapter, 776, 18, 0x0101);
        OxaDelayMilliseconds(500);
    }
}

static void _OxaVaroExternal100(OXA_ADAPTER_HANDLE adapter) {
    PhyWrite(adapter, 0, 0xA100);
    OxaDelayMilliseconds(10);
    PhyWrite(adapter, 0, 0x2100);
    OxaDelayMilliseconds(10);
    _OxaVaroWrite(adapter, LUMO_CTRL, CtrlWithoutSpeed(adapter) | 0x1941u);
}

BOOLEAN _OxaVaroSetExternalLoopback(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings) {
    const u32 phy = OXA_VARO_HW(adapter)->phy.type;
    const u32 type = OXA_VARO_TYPE(adapter);
    const u32 forced = settings->ForcedSpeedDuplex;
    if (forced == OXA_LINK_10_FULL) {
        PhyWrite(adapter, 0, 0x8100);
        OxaDelayMilliseconds(10);
        PhyWrite(adapter, 0, 0x0100);
        OxaDelayMilliseconds(10);
        _OxaVaroWrite(adapter, LUMO_CTRL, CtrlWithoutSpeed(adapter) | 0x1841u);
        _OxaVaroExternalSlowTail(adapter);
    } else if (forced == OXA_LINK_100_FULL) {
        _OxaVaroExternal100(adapter);
        _OxaVaroExternalSlowTail(adapter);
    } else if (forced == OXA_LINK_1000_FULL || forced == 0x8000) {
        if (phy == lumo_phy_ptg) {
            _OxaVaroEnableToskExternalLoopback1000(adapter);
        } else if (phy == lumo_phy_ptg_2) {
            _OxaVaroEnableSarnetExternalLoopback1000(adapter);
        } else if (phy == lumo_phy_zqr || phy == lumo_phy_pqc || phy == lumo_phy_zqu) {
            _OxaVaroResetLinkForExternal(adapter);
            PagedOr(adapter, 0, 19, 0x80);
            OxaDelayMilliseconds(100);
        } else if (phy == lumo_phy_pqb) {
            _OxaVaroWrite(adapter, LUMO_CTRL, CtrlWithoutSpeed(adapter) | 0x1A41u);
            OxaDelayMilliseconds(100);
            PagedOr(adapter, 0, 11, 0x8000);
            PagedOr(adapter, 0, 17, 1);
            static const u32 kMdic[] = {0x045D000B, 0x045E3C00, 0x045D0011, 0x045E7553};
            for (u32 command : kMdic) {
                _OxaVaroWrite(adapter, LUMO_MDIC, command);
                OxaDelayMilliseconds(100);
            }
            PhyWrite(adapter, 0, 0x8140);
            OxaDelayMilliseconds(100);
            _OxaVaroExternalSlowTail(adapter);
            _OxaVaroWrite(adapter, LUMO_CTRL, CtrlWithoutSpeed(adapter) | 0x1A41u);
            OxaDelayMilliseconds(100);
        } else if (phy == lumo_phy_pqe || phy == lumo_phy_pqa || type == OXA_VARO_MAC_ZQM) {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting up MORSK 1gb external loopback\n");
            PagedOr(adapter, 6, 16, 0x20);
            _OxaVaroResetLinkForExternal(adapter);
            OxaDelayMilliseconds(1000);
        } else if (phy == lumo_phy_ptg_3) {
            PhyWrite(adapter, 0, 0x0140);
            PhyWrite(adapter, 9, 0x1B00);
            PhyWrite(adapter, 18, 0x1610);
            PhyWrite(adapter, 0x1F37, 0x3F1C);
        } else if (type == OXA_VARO_MAC_ZQL) {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting up Farrow external loopback at 1gb\n");
            PhyWrite(adapter, 18, 0);
            PhyWrite(adapter, 9, 0x1B00);
            PhyOr(adapter, 0, 0x8000);
            static const u16 kPairs[][2] = {{7, 8}, {0x10, 2}, {0x12, 1}};
            for (const auto& pair : kPairs) {
                PhyWrite(adapter, 29, pair[0]);
                PhyOr(adapter, 30, pair[1]);
            }
        } else if (forced == 0x8000) {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET,
                                "Warning: No script provided for this PHY so defaulting to 'max' 100mbit extlb.\n");
            _OxaVaroExternal100(adapter);
        } else {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET,
                                "Error: 1gb or max external loopback specified but no PHY type programmed.\n");
            return FALSE;
        }
    } else {
        return FALSE;
    }
    if (type == OXA_VARO_MAC_QSH || type == OXA_VARO_MAC_QSHB) {
        PhyWrite(adapter, 0x6051, 0x9004);
    }
    OXA_VARO_INTERFACE(adapter)->LoopbackMode = OXA_LOOPBACK_EXTERNAL;
    return TRUE;
}

// The PCS link status and what the Kestle and Fenwold scripts do about it.
static void _OxaVaroSerdesPcsStep(OXA_ADAPTER_HANDLE adapter, BOOLEAN fenwold) {
    const u32 status = _OxaVaroRead(adapter, LUMO_PCS_LSTAT);
    OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "_OxaVaroSetSerdesLoopback: LUMO_PCS_LSTAT reads 0x%08x\n", status);
    if (status & 0x10u) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "_OxaVaroSetSerdesLoopback: Link is up\n");
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "_OxaVaroSetSerdesLoopback: Link is down\n");
        const u32 pcs = _OxaVaroRead(adapter, LUMO_PCS_LCTL);
        _OxaVaroWrite(adapter, LUMO_PCS_LCTL, fenwold ? ((pcs & ~0x10000u) | 0x3Du) : (pcs | 0x3Du));
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "_OxaVaroSetSerdesLoopback: setting ILOS\n");
        _OxaVaroWrite(adapter, LUMO_CTRL, _OxaVaroRead(adapter, LUMO_CTRL) | OXA_VARO_CTRL_ILOS);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "_OxaVaroSetSerdesLoopback: setting SerDes loopback mode\n");
}

BOOLEAN _OxaVaroSetSerdesLoopback(OXA_ADAPTER_HANDLE adapter) {
    const u32 type = OXA_VARO_TYPE(adapter);
    OXA_VARO_INTERFACE(adapter)->LoopbackMode = OXA_LOOPBACK_TRANSCEIVER;
    const u32 rctl = _OxaVaroRead(adapter, LUMO_RCTL);
    if (type == OXA_VARO_MAC_ZQJ) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Fiber/SerDes Wendal script running.\n");
        _OxaVaroWrite(adapter, LUMO_CTRL, _OxaVaroRead(adapter, LUMO_CTRL) | OXA_VARO_CTRL_SLU);
        _OxaVaroWrite(adapter, LUMO_TXCW, _OxaVaroRead(adapter, LUMO_TXCW) & ~0x80000000u);
        if ((_OxaVaroRead(adapter, LUMO_STATUS) & 0x2u) == 0) {
            _OxaVaroWrite(adapter, LUMO_CTRL, _OxaVaroRead(adapter, LUMO_CTRL) | OXA_VARO_CTRL_ILOS);
        }
    } else if (type == OXA_VARO_MAC_ZQP) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Fiber/SerDes Sunmere script running.\n");
        _OxaVaroWrite(adapter, LUMO_RCTL, rctl | OXA_VARO_RCTL_LOOPBACK);
        _OxaVaroWrite(adapter, LUMO_SCTL, 0x410);
        _OxaVaroWrite(adapter, LUMO_CTRL, (_OxaVaroRead(adapter, LUMO_CTRL) & 0xE7FFFFF7u) | 0x41u);
        _OxaVaroWrite(adapter, LUMO_DASTREL, _OxaVaroRead(adapter, LUMO_DASTREL) & ~0x4u);
        const u32 pcs = _OxaVaroRead(adapter, LUMO_PCS_LCTL);
        _OxaVaroWrite(adapter, LUMO_PCS_LCTL, (pcs & ~0x10000u) | 0x3Du);
        return TRUE;
    } else if (type == OXA_VARO_MAC_ZQN || type == 61) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Fiber/SerDes Kestle script running.\n");
        _OxaVaroWrite(adapter, LUMO_CTRL, _OxaVaroRead(adapter, LUMO_CTRL) & ~OXA_VARO_CTRL_ILOS);
        _OxaVaroSerdesPcsStep(adapter, FALSE);
    } else if (type < 64) {
        _OxaVaroWrite(adapter, LUMO_RCTL, rctl | OXA_VARO_RCTL_LOOPBACK);
        return TRUE;
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Fiber/SerDes Fenwold script running.\n");
        _OxaVaroWrite(adapter, LUMO_CTRL, (_OxaVaroRead(adapter, LUMO_CTRL) & 0xE7FFFF7Fu) | 0x41u);
        _OxaVaroWrite(adapter, LUMO_RCTL, rctl | OXA_VARO_RCTL_LOOPBACK);
        _OxaVaroWrite(adapter, LUMO_DASTREL, _OxaVaroRead(adapter, LUMO_DASTREL) & ~0x4u);
        _OxaVaroSerdesPcsStep(adapter, TRUE);
    }
    _OxaVaroWrite(adapter, LUMO_SCTL, 0x410);
    OxaDelayMilliseconds(10);
    return TRUE;
}

// ---- The mode switch and the active mode ----

static BOOLEAN _OxaVaroSwitchLoopback(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings) {
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    lumo_hw* hw = &varo->Hw;
    const u32 type = OXA_VARO_TYPE(adapter);
    switch (settings->LoopbackMode) {
    case OXA_LOOPBACK_NONE: {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Ensuring loopback mode is not set.\n");
        varo->LoopbackMode = OXA_LOOPBACK_NONE;
        _OxaVaroWrite(adapter, LUMO_RCTL, _OxaVaroRead(adapter, LUMO_RCTL) & ~OXA_VARO_RCTL_LOOPBACK);
        if (OXA_VARO_IS_INTEGRATED_LAN(type)) {
            // The interconnect's own loop (set by the MAC loopback script)
            // would keep returning frames and show the mode as still set.
            u16 control = 0;
            if (lumo_read_pqd_reg(hw, 3, &control) == 0 && (control & 0x3000u) != 0) {
                lumo_write_pqd_reg(hw, 3, static_cast<u16>(control & ~0x3000u));
            }
        }
        if (!IsCopper(adapter)) {
            if (type == OXA_VARO_MAC_ZQJ || type >= 60) {
                _OxaVaroWrite(adapter, LUMO_SCTL, 0x400);
            } else if (type == OXA_VARO_MAC_ZQWLAN && adapter->SavedRegisters != NULL) {
                const u32 saved = *static_cast<const u32*>(adapter->SavedRegisters);
                OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Writing 0x%08x to CTRL_EXT\n", saved);
                _OxaVaroWrite(adapter, LUMO_CTRL_EXT, saved);
            }
        } else {
            const u16 control = PhyRead(adapter, 0);
            if (control & OXA_VARO_PHY_CONTROL_LOOPBACK) {
                PhyWrite(adapter, 0, static_cast<u16>(control & ~OXA_VARO_PHY_CONTROL_LOOPBACK));
                OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Resetting PHY via shared code\n");
                lumo_phy_hw_reset(hw);
            }
        }
        return TRUE;
    }
    case OXA_LOOPBACK_MAC:
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting MAC loopback mode.\n");
        return _OxaVaroSetMacLoopback(adapter);
    case OXA_LOOPBACK_PHY: {
        if (hw->mac.fpga_part && adapter->VendorInfo.DeviceId != 0xF0FD) {
            settings->ForcedSpeedDuplex = adapter->VendorInfo.DeviceId == 0xF0E2 ? OXA_LINK_100_FULL : OXA_LINK_10_FULL;
            settings->AutoNegEnabled = 0;
            settings->LoopbackMode = OXA_LOOPBACK_EXTERNAL;
            return _OxaVaroSetExternalLoopback(adapter, settings);
        }
        const u32 speed = LoopbackSpeed(settings);
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, speed == 10    ? "Setting PHY loopback mode at 10mbit.\n"
                                                  : speed == 100 ? "Setting PHY loopback mode at 100mbit.\n"
                                                                 : "Setting PHY loopback mode at 1gb.\n");
        return _OxaVaroSetPhyLoopback(adapter, speed);
    }
    case OXA_LOOPBACK_TRANSCEIVER:
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting transceiver loopback mode.\n");
        if (type >= OXA_VARO_MAC_ZQE && type <= OXA_VARO_MAC_ZQFG) {
            settings->LoopbackMode = OXA_LOOPBACK_PHY;
            return _OxaVaroSwitchLoopback(adapter, settings);
        }
        return IsCopper(adapter) ? FALSE : _OxaVaroSetSerdesLoopback(adapter);
    case OXA_LOOPBACK_EXTERNAL:
        return _OxaVaroSetExternalLoopback(adapter, settings);
    default:
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Invalid Loopback Mode %x specified - not setting loopback.\n",
                            settings->LoopbackMode);
        varo->LoopbackMode = OXA_LOOPBACK_NONE;
        settings->LoopbackMode = OXA_LOOPBACK_NONE;
        return FALSE;
    }
}

BOOLEAN _OxaVaroSetLoopbackMode(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings) {
    OxaDebugPrintPushMask(OxaGetCurrentDebugPrintMask() | OXA_DEBUG_LINK_RESET);
    const BOOLEAN result = _OxaVaroSwitchLoopback(adapter, settings);
    OxaDebugPrintPopMask();
    return result;
}

OXA_STATUS _OxaVaroGetLoopbackMode(OXA_ADAPTER_HANDLE adapter, u32* mode, u32 hint) {
    *mode = OXA_LOOPBACK_NONE;
    const u32 stored = OXA_VARO_INTERFACE(adapter)->LoopbackMode;
    const u32 type = OXA_VARO_TYPE(adapter);
    if (OXA_VARO_IS_INTEGRATED_LAN(type)) {
        lumo_hw* hw = OXA_VARO_HW(adapter);
        u16 control = 0;
        if (hw->phy.type != lumo_phy_pkf && lumo_read_pqd_reg(hw, 3, &control) == 0) {
            const u16 bits = control & 0x3000u;
            *mode = bits == 0x2000u ? OXA_LOOPBACK_PHY : bits != 0 ? OXA_LOOPBACK_MAC : OXA_LOOPBACK_NONE;
        }
    } else {
        const u32 rctl = _OxaVaroRead(adapter, LUMO_RCTL) & OXA_VARO_RCTL_LOOPBACK;
        if (rctl == 0x40u) {
            *mode = OXA_LOOPBACK_MAC;
        } else if (rctl == 0xC0u) {
            *mode = OXA_LOOPBACK_TRANSCEIVER;
        } else if ((hint == 0 || type >= 8) && (PhyRead(adapter, 0) & OXA_VARO_PHY_CONTROL_LOOPBACK) != 0) {
            *mode = OXA_LOOPBACK_PHY;
        }
    }
    if (*mode == OXA_LOOPBACK_NONE || *mode == 0xFFFF) {
        *mode = stored;
    }
    return OXA_SUCCESS;
}

// ---- Line loopback ----

OXA_STATUS _OxaVaroSetMarvellLineLoopback(OXA_ADAPTER_HANDLE adapter, u8 enable, u32 page, u32 reg) {
    OXA_LINK_STATE state;
    memset(&state, 0, sizeof(state));
    state.Size = sizeof(state);
    OxaGetLinkState(adapter, &state);
    if (enable && state.LoopbackMode != OXA_LOOPBACK_NONE && state.LoopbackMode != 0xFFFF) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    u16 value = PagedRead(adapter, page, reg);
    value = enable ? static_cast<u16>(value | 0x4000u) : static_cast<u16>(value & ~0x4000u);
    return OxaWritePhyRegister16Ex(adapter, page, reg, value);
}

OXA_STATUS _OxaVaroSetLineLoopback(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (!IsCopper(adapter)) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    const u32 phy = OXA_VARO_HW(adapter)->phy.type;
    if (phy == lumo_phy_pqa || phy == lumo_phy_pqe) {
        return _OxaVaroSetMarvellLineLoopback(adapter, enable, 2, 21);
    }
    if (OXA_VARO_TYPE(adapter) == OXA_VARO_MAC_ZQL && phy == lumo_phy_m88) {
        return _OxaVaroSetMarvellLineLoopback(adapter, enable, 0, 20);
    }
    return OXA_STATUS_NOT_IMPLEMENTED();
}
