// The 10-gigabit shared code's MAC: initialisation and resets, the link
// and its reset handshake, flow control, clause-45 MDIO, receive addresses,
// multicast and VLAN tables, the counters, LED and loopback.
#include "shared/tova/tova_hw.h"
#include "shared/tova/tova_osdep.h"

#include <cstring>

#define TOVA_LINK_RESET_TRIES 8u
#define TOVA_LINK_POLL_US 13u
#define TOVA_MDIO_POLLS 10u
#define TOVA_MDIO_POLL_US 10u
#define TOVA_BAD_LINK_DELTA 250u

static const u8 Global_TovaOpticsVendor[5] = {'K', 'A', 'V', 'E', 'X'};

// ---- MDIO ----

static u32 tova_mdio_cycle(tova_hw* hw, u32 command) {
    tova_write_reg(hw, TOVA_MDIRW, command);
    for (u32 i = 0; i < TOVA_MDIO_POLLS; i++) {
        tova_usec_delay(TOVA_MDIO_POLL_US);
        if ((tova_read_reg(hw, TOVA_MDIRW) & TOVA_MDIO_BUSY) == 0) {
            break;
        }
    }
    return command;
}

static u32 tova_mdio_base(u32 reg, u32 phyAddress, u32 deviceType) {
    return (phyAddress & 0x1Fu) << 21 | (deviceType & 0x1Fu) << 16 | (reg & 0xFFFFu);
}

u32 tova_write_phy_reg(tova_hw* hw, u32 reg, u32 phyAddress, u32 deviceType, u16 value) {
    const u32 base = tova_mdio_base(reg, phyAddress, deviceType);
    tova_write_reg(hw, TOVA_MDIRD, value);
    tova_mdio_cycle(hw, base | TOVA_MDIO_ADDRESS_CYCLE);
    return tova_mdio_cycle(hw, base | TOVA_MDIO_WRITE_CYCLE);
}

u16 tova_read_phy_reg(tova_hw* hw, u32 reg, u32 phyAddress, u32 deviceType) {
    const u32 base = tova_mdio_base(reg, phyAddress, deviceType);
    tova_mdio_cycle(hw, base | TOVA_MDIO_ADDRESS_CYCLE);
    tova_mdio_cycle(hw, base | TOVA_MDIO_READ_CYCLE);
    return static_cast<u16>(tova_read_reg(hw, TOVA_MDIRD) >> 16);
}

// ---- Resets ----

u32 tova_mac_reset(tova_hw* hw) {
    tova_write_reg(hw, TOVA_CTRL, TOVA_CTRL_GLOBAL_RESET);
    tova_msec_delay(1);
    const u32 ctrl = tova_read_reg(hw, TOVA_CTRL);
    if (hw->optics_type == tova_optics_ztb) {
        tova_write_phy_reg(hw, 0, 0, 1, 0x8000);
        (void)tova_read_phy_reg(hw, 0, 0, 1);
    }
    return ctrl;
}

void tova_adapter_stop(tova_hw* hw) {
    if (hw->adapter_stopped) {
        TOVA_DEBUG_OUT("%s: Exiting because the adapter is already stopped!!!\n");
        return;
    }
    hw->adapter_stopped = 1;
    TOVA_DEBUG_OUT("%s: Masking off all interrupts\n");
    tova_write_reg(hw, TOVA_IMC, 0xFFFFFFFFu);
    tova_write_reg(hw, TOVA_RCTL, tova_read_reg(hw, TOVA_RCTL) & ~TOVA_UNIT_ENABLE);
    tova_write_reg(hw, TOVA_TCTL, tova_read_reg(hw, TOVA_TCTL) & ~TOVA_UNIT_ENABLE);
    tova_msec_delay(10);
    TOVA_DEBUG_OUT("%s: Issuing a global reset to MAC\n");
    tova_mac_reset(hw);
    tova_write_reg(hw, TOVA_IMC, 0xFFFFFFFFu);
    (void)tova_read_reg(hw, TOVA_ICR);
}

// ---- Identification ----

static void tova_identify_optics(tova_hw* hw) {
    switch (hw->device_id) {
    case 0x1A48: {
        BOOLEAN maker = TRUE;
        for (u32 i = 0; i < 5; i++) {
            maker = maker && tova_read_phy_reg(hw, 0x803A + i, 0, 1) == Global_TovaOpticsVendor[i];
        }
        hw->optics_type = maker ? tova_optics_zta : tova_optics_ztc;
        TOVA_DEBUG_OUT(maker ? "%s: Identified zta optics\n" : "%s: Identified ztc optics\n");
        break;
    }
    case 0x1B48:
        hw->optics_type = tova_optics_ztd;
        TOVA_DEBUG_OUT("%s: Identified ztd optics\n");
        break;
    case 0x1048:
        hw->optics_type = tova_optics_ztb;
        TOVA_DEBUG_OUT("%s: Identified ztb optics\n");
        break;
    default:
        hw->optics_type = tova_optics_none;
        TOVA_DEBUG_OUT("%s: Unknown physical layer module\n");
        break;
    }
}

static void tova_get_bus_info(tova_hw* hw) {
    const u32 status = tova_read_reg(hw, TOVA_STATUS);
    if (status & TOVA_STATUS_PCIX) {
        hw->bus_type = 2;
        switch ((status & TOVA_STATUS_PCIX_SPEED) >> 14) {
        case 1:
            hw->bus_speed = 3;
            break;
        case 2:
            hw->bus_speed = 4;
            break;
        case 3:
            hw->bus_speed = 5;
            break;
        default:
            hw->bus_speed = 2;
            break;
        }
    } else {
        hw->bus_type = 1;
        hw->bus_speed = (status & TOVA_STATUS_66MHZ) ? 2 : 1;
    }
    hw->bus_width = (status & TOVA_STATUS_64BIT) ? 2 : 1;
}

BOOLEAN tova_init_hw(tova_hw* hw) {
    TOVA_DEBUG_OUT("%s: Issuing a global reset to MAC\n");
    tova_mac_reset(hw);
    TOVA_DEBUG_OUT("%s: Issuing an EE reset to MAC\n");
    tova_write_reg(hw, TOVA_CTRL_EXT, TOVA_CTRL_EXT_EE_RESET);
    tova_msec_delay(10);
    if (!tova_get_eeprom_data(hw)) {
        return FALSE;
    }
    hw->device_id = hw->tova_ee_image[13];
    tova_identify_optics(hw);
    tova_init_rx_addrs(hw);
    if (!mac_addr_valid(hw->curr_mac_addr)) {
        TOVA_DEBUG_OUT("%s: MAC address invalid after tova_init_rx_addrs\n");
        return FALSE;
    }
    hw->adapter_stopped = 0;
    tova_get_bus_info(hw);
    TOVA_DEBUG_OUT("%s: Zeroing the MTA\n");
    for (u32 i = 0; i < TOVA_TABLE_REGISTERS; i++) {
        tova_write_reg(hw, TOVA_MTA + 4 * i, 0);
    }
    tova_clear_vfta(hw);
    tova_clear_hw_cntrs(hw);
    const BOOLEAN result = tova_setup_fc(hw);
    tova_check_for_link(hw);
    return result;
}

// ---- Link ----

BOOLEAN tova_link_reset(tova_hw* hw) {
    u8 polls = 8;  // set once: the later tries count down from its wrap
    for (u32 attempt = 0; attempt < TOVA_LINK_RESET_TRIES; attempt++) {
        tova_write_reg(hw, TOVA_CTRL, tova_read_reg(hw, TOVA_CTRL) | TOVA_CTRL_LINK_RESET);
        do {
            tova_usec_delay(TOVA_LINK_POLL_US);
            if ((tova_read_reg(hw, TOVA_STATUS) & TOVA_STATUS_LINK_UP) != 0 &&
                (tova_read_reg(hw, TOVA_XPCSS) & TOVA_XPCSS_ALIGNED) != 0) {
                return TRUE;
            }
        } while (--polls != 0);
    }
    return FALSE;
}

void tova_check_for_link(tova_hw* hw) {
    const u32 xpcss = tova_read_reg(hw, TOVA_XPCSS);
    const u32 status = tova_read_reg(hw, TOVA_STATUS);
    const BOOLEAN aligned = (xpcss & TOVA_XPCSS_ALIGNED) != 0;
    const BOOLEAN up = (status & TOVA_STATUS_LINK_UP) != 0;
    if (aligned && up) {
        hw->link_up = 1;
        return;
    }
    if (up) {
        TOVA_DEBUG_OUT("%s: XPCSS Not Aligned while Status:LU is set.\n");
    }
    hw->link_up = tova_link_reset(hw) ? 1 : 0;
}

BOOLEAN tova_check_for_bad_link(tova_hw* hw) {
    if (hw->optics_type != tova_optics_ztb) {
        return FALSE;
    }
    const u32 rfc = tova_read_reg(hw, TOVA_STAT_RFC);
    const u32 lfc = tova_read_reg(hw, TOVA_STAT_LFC);
    const BOOLEAN bad = rfc - hw->rfc_count > TOVA_BAD_LINK_DELTA || lfc - hw->lfc_count > TOVA_BAD_LINK_DELTA;
    if (bad) {
        TOVA_DEBUG_OUT("%s: BAD LINK! too many LFC/RFC since last check\n");
    }
    hw->rfc_count = rfc;
    hw->lfc_count = lfc;
    return bad;
}

BOOLEAN tova_setup_fc(tova_hw* hw) {
    u32 ctrl = tova_read_reg(hw, TOVA_CTRL) & ~(TOVA_CTRL_RX_PAUSE | TOVA_CTRL_TX_PAUSE);
    switch (hw->fc) {
    case 0:
        ctrl |= TOVA_CTRL_NO_FLOW_CONTROL;
        break;
    case 1:
        ctrl |= TOVA_CTRL_RX_PAUSE;
        break;
    case 2:
    case 3:
        ctrl |= hw->fc == 2 ? TOVA_CTRL_TX_PAUSE : (TOVA_CTRL_RX_PAUSE | TOVA_CTRL_TX_PAUSE);
        if (hw->fc_pause_time != 0) {
            tova_write_reg(hw, TOVA_PAP, hw->fc_pause_time);
        }
        break;
    default:
        TOVA_DEBUG_OUT("%s: Flow control param set incorrectly\n");
        break;
    }
    tova_write_reg(hw, TOVA_CTRL, ctrl);
    if ((hw->fc & 2u) == 0) {
        tova_write_reg(hw, TOVA_FCRTL, 0);
        tova_write_reg(hw, TOVA_FCRTH, 0);
    } else {
        tova_write_reg(hw, TOVA_FCRTL, hw->fc_low_water | (hw->fc_send_xon ? TOVA_FCRTL_XON : 0));
        tova_write_reg(hw, TOVA_FCRTH, hw->fc_high_water);
    }
    return TRUE;
}

// ---- Addresses and filters ----

BOOLEAN mac_addr_valid(const u8* address) {
    if (address[0] & 1u) {
        OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "%s: MAC address is multicast\n", __func__);
        return FALSE;
    }
    for (u32 i = 0; i < 6; i++) {
        if (address[i] != 0) {
            return TRUE;
        }
    }
    OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "%s: MAC address is all zeros\n", __func__);
    return FALSE;
}

void tova_rar_set(tova_hw* hw, const u8* address, u32 index) {
    const u32 low = static_cast<u32>(address[0]) | static_cast<u32>(address[1]) << 8 |
                    static_cast<u32>(address[2]) << 16 | static_cast<u32>(address[3]) << 24;
    const u32 high = static_cast<u32>(address[4]) | static_cast<u32>(address[5]) << 8 | TOVA_RAH_VALID;
    tova_write_reg(hw, TOVA_RAL(index), low);
    tova_write_reg(hw, TOVA_RAH(index), high);
}

void tova_init_rx_addrs(tova_hw* hw) {
    if (mac_addr_valid(hw->curr_mac_addr)) {
        TOVA_DEBUG_OUT("%s: Overriding MAC Address in RAR[0]\n");
        tova_rar_set(hw, hw->curr_mac_addr, 0);
    } else {
        tova_get_ee_mac_addr(hw, hw->curr_mac_addr);
        TOVA_DEBUG_OUT("%s:  Keeping Permanent MAC Addr =%.2X %.2X %.2X ", hw->curr_mac_addr[0], hw->curr_mac_addr[1],
                       hw->curr_mac_addr[2]);
    }
    for (u32 i = 1; i <= 2; i++) {
        tova_write_reg(hw, TOVA_RAL(i), 0);
        tova_write_reg(hw, TOVA_RAH(i), 0);
    }
}

static u32 tova_hash_mc_addr(tova_hw* hw, const u8* address) {
    const u32 b4 = address[4];
    const u32 b5 = address[5];
    switch (hw->mc_filter_type) {
    case 0:
        return ((b5 << 4) | (b4 >> 4)) & 0xFFFu;
    case 1:
        return ((b5 << 5) | (b4 >> 3)) & 0xFFFu;
    case 2:
        return ((b5 << 6) | (b4 >> 2)) & 0xFFFu;
    case 3:
        return ((b5 << 8) | b4) & 0xFFFu;
    default:
        TOVA_DEBUG_OUT("%s: MC filter type param set incorrectly\n");
        return 0;
    }
}

void tova_mc_addr_list_update(tova_hw* hw, const u8* list, u32 count, u32 gap) {
    hw->num_mc_addrs = count;
    for (u32 i = 1; i <= 2; i++) {
        tova_write_reg(hw, TOVA_RAL(i), 0);
        tova_write_reg(hw, TOVA_RAH(i), 0);
    }
    TOVA_DEBUG_OUT("%s:  Clearing MTA\n");
    for (u32 i = 0; i < TOVA_TABLE_REGISTERS; i++) {
        tova_write_reg(hw, TOVA_MTA + 4 * i, 0);
    }
    for (u32 n = 0; n < count; n++) {
        const u8* address = list + n * (6 + gap);
        if (n < 2) {
            tova_rar_set(hw, address, n + 1);
            TOVA_DEBUG_OUT("%s: Added a multicast address to RAR[%d]\n", static_cast<int>(n + 1));
            continue;
        }
        const u32 hash = tova_hash_mc_addr(hw, address);
        TOVA_DEBUG_OUT("%s:  Hash value = 0x%03X\n", hash);
        const u32 reg = TOVA_MTA + 4 * (hash >> 5);
        tova_write_reg(hw, reg, tova_read_reg(hw, reg) | 1u << (hash & 31));
    }
    TOVA_DEBUG_OUT("%s: MC Update Complete\n");
}

void tova_clear_vfta(tova_hw* hw) {
    for (u32 i = 0; i < TOVA_TABLE_REGISTERS; i++) {
        tova_write_reg(hw, TOVA_VFTA + 4 * i, 0);
    }
}

void tova_write_vfta(tova_hw* hw, u32 index, u32 value) {
    tova_write_reg(hw, TOVA_VFTA + 4 * index, value);
}

// Reading the clear-on-read counters zeroes them.
void tova_clear_hw_cntrs(tova_hw* hw) {
    if (hw->adapter_stopped) {
        TOVA_DEBUG_OUT("%s: Exiting because the adapter is stopped!!!\n");
        return;
    }
    for (u32 r = 0x2000; r <= 0x2048; r += 4) {
        (void)tova_read_reg(hw, r);
    }
    for (u32 r = 0x2050; r <= 0x2080; r += 8) {
        (void)tova_read_reg(hw, r);
    }
    for (u32 r = 0x2100; r <= 0x2148; r += 4) {
        (void)tova_read_reg(hw, r);
    }
    (void)tova_read_reg(hw, 0x2150);
    (void)tova_read_reg(hw, 0x2170);
    for (u32 r = 0x2178; r <= 0x21D0; r += 8) {
        (void)tova_read_reg(hw, r);
    }
    (void)tova_read_reg(hw, 0x21D8);
}

// ---- LED and loopback ----

void tova_led_on(tova_hw* hw) {
    tova_write_reg(hw, TOVA_CTRL, tova_read_reg(hw, TOVA_CTRL) & ~TOVA_CTRL_LED_OFF);
}

void tova_led_off(tova_hw* hw) {
    tova_write_reg(hw, TOVA_CTRL, tova_read_reg(hw, TOVA_CTRL) | TOVA_CTRL_LED_OFF);
}

BOOLEAN tova_set_mac_loopback(tova_hw* hw) {
    tova_write_reg(hw, TOVA_LOOPBACK, tova_read_reg(hw, TOVA_LOOPBACK) | TOVA_LOOPBACK_MAC);
    tova_write_reg(hw, TOVA_CTRL, tova_read_reg(hw, TOVA_CTRL) | TOVA_CTRL_LOOPBACK);
    return TRUE;
}

BOOLEAN tova_set_loopback_mode(tova_hw* hw, u32 mode) {
    switch (mode) {
    case tova_lbm_mac:
        TOVA_DEBUG_OUT("%s: Setting mac loopback mode.\n");
        return tova_set_mac_loopback(hw);
    case tova_lbm_none:
        TOVA_DEBUG_OUT("%s: Removing loopback mode.\n");
        tova_write_reg(hw, TOVA_CTRL, tova_read_reg(hw, TOVA_CTRL) & ~TOVA_CTRL_LOOPBACK);
        return TRUE;
    case tova_lbm_invalid:
        TOVA_DEBUG_OUT("%s: Loopback mode \"tova_lbm_invalid\" specified - not setting loopback.\n");
        return FALSE;
    default:
        TOVA_DEBUG_OUT("%s: Invalid loopback mode 0x%x specified.\n", mode);
        return FALSE;
    }
}
