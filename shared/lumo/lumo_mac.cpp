// Generic MAC operations of the gigabit controllers.
#include "shared/lumo/lumo_mac.h"

#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_regs.h"

#include <cstring>

// ---- Receive addresses ----

// Entries 0-15 and the rest live in two separate blocks of the register file.
static u32 lumo_rar_base(u32 index) {
    return index < LUMO_RAR_LOW_ENTRIES ? LUMO_RA : LUMO_RA_HIGH_ENTRIES;
}

void lumo_rar_set_generic(lumo_hw* hw, u8* addr, u32 index) {
    LUMO_DEBUG_FUNC();
    if (addr == nullptr) {
        return;
    }
    const u32 rar_low = static_cast<u32>(addr[0]) | (static_cast<u32>(addr[1]) << 8) |
                        (static_cast<u32>(addr[2]) << 16) | (static_cast<u32>(addr[3]) << 24);
    u32 rar_high = static_cast<u32>(addr[4]) | (static_cast<u32>(addr[5]) << 8);
    // An all-zero entry stays invalid, so that clearing an entry frees it.
    if (rar_low != 0 || rar_high != 0) {
        rar_high |= LUMO_RAH_AV;
    }
    const u32 base = lumo_rar_base(index);
    lumo_write_reg_array(hw, base, index * 2, rar_low);
    lumo_write_flush(hw);
    lumo_write_reg_array(hw, base, index * 2 + 1, rar_high);
    lumo_write_flush(hw);
}

void lumo_get_mac_addr_generic(lumo_hw* hw, u8* addr) {
    LUMO_DEBUG_FUNC();
    if (addr == nullptr) {
        return;
    }
    const u32 rar_low = lumo_read_reg_array(hw, LUMO_RA, 0);
    const u32 rar_high = lumo_read_reg_array(hw, LUMO_RA, 1);
    for (u32 i = 0; i < 4; i++) {
        addr[i] = static_cast<u8>(rar_low >> (i * 8));
    }
    addr[4] = static_cast<u8>(rar_high);
    addr[5] = static_cast<u8>(rar_high >> 8);
}

s32 lumo_read_mac_addr_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    const u32 rar_high = lumo_read_reg_array(hw, LUMO_RA, 1);
    const u32 rar_low = lumo_read_reg_array(hw, LUMO_RA, 0);
    for (u32 i = 0; i < 4; i++) {
        hw->mac.perm_addr[i] = static_cast<u8>(rar_low >> (i * 8));
    }
    hw->mac.perm_addr[4] = static_cast<u8>(rar_high);
    hw->mac.perm_addr[5] = static_cast<u8>(rar_high >> 8);
    memcpy(hw->mac.addr, hw->mac.perm_addr, LUMO_ETH_ADDR_LEN);
    return LUMO_SUCCESS;
}

s32 lumo_check_alt_mac_addr_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u16 nvm_data = 0;
    s32 ret_val = lumo_read_nvm(hw, LUMO_NVM_COMPAT, 1, &nvm_data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // Two serdes parts always have the block; the others say so in word 3.
    if ((nvm_data & LUMO_NVM_COMPAT_ALT_MAC) == 0 && hw->device_id != 0x10D9 && hw->device_id != 0x10DA) {
        return LUMO_SUCCESS;
    }
    u16 offset = 0;
    ret_val = lumo_read_nvm(hw, LUMO_NVM_ALT_MAC_ADDR_PTR, 1, &offset);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: NVM Read Error\n");
        return ret_val;
    }
    if (offset == LUMO_NVM_ALT_MAC_NONE) {
        return LUMO_SUCCESS;
    }
    offset = static_cast<u16>(offset + 3 * hw->bus.func);

    u8 alt_mac_addr[LUMO_ETH_ADDR_LEN];
    for (u16 i = 0; i < LUMO_ETH_ADDR_LEN; i += 2) {
        ret_val = lumo_read_nvm(hw, static_cast<u16>(offset + (i >> 1)), 1, &nvm_data);
        if (ret_val != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: NVM Read Error\n");
            return ret_val;
        }
        alt_mac_addr[i] = static_cast<u8>(nvm_data & 0xFF);
        alt_mac_addr[i + 1] = static_cast<u8>(nvm_data >> 8);
    }
    if (alt_mac_addr[0] & 0x01) {
        LUMO_DEBUG_OUT("%s: Ignoring Alternate Mac Address with MC bit set\n");
        return LUMO_SUCCESS;
    }
    lumo_rar_set(hw, alt_mac_addr, 0);
    return LUMO_SUCCESS;
}

void lumo_init_rx_addrs_generic(lumo_hw* hw, u16 rar_count) {
    LUMO_DEBUG_FUNC();
    LUMO_DEBUG_OUT("%s: Programming MAC Address into RAR[0]\n");
    lumo_rar_set(hw, hw->mac.addr, 0);
    LUMO_DEBUG_OUT("%s: Clearing RAR[1-%u]\n", rar_count > 0 ? static_cast<u32>(rar_count) - 1 : 0u);
    u8 zero_addr[LUMO_ETH_ADDR_LEN] = {};
    for (u32 i = 1; i < rar_count; i++) {
        lumo_rar_set(hw, zero_addr, i);
    }
}

// ---- Multicast and VLAN tables ----

// The table registers the multicast code may touch.
static u32 lumo_mta_registers(const lumo_hw* hw) {
    return hw->mac.mta_reg_count > LUMO_MTA_SHADOW_SIZE ? LUMO_MTA_SHADOW_SIZE : hw->mac.mta_reg_count;
}

u32 lumo_hash_mc_addr_generic(lumo_hw* hw, u8* mc_addr) {
    LUMO_DEBUG_FUNC();
    if (mc_addr == nullptr) {
        return 0;
    }
    // One bit per hash value: 4096 for 128 registers, 1024 for 32.
    const u32 hash_mask = static_cast<u32>(hw->mac.mta_reg_count) * 32 - 1;
    u32 bit_shift = 0;
    while ((hash_mask >> bit_shift) > 0xFF) {
        bit_shift++;
    }
    // The filter type picks which 12 (or 10) of the top address bits count.
    static const u32 filter_shift[4] = {0, 1, 2, 4};
    if (hw->mac.mc_filter_type < 4) {
        bit_shift += filter_shift[hw->mac.mc_filter_type];
    }
    const u32 byte4 = mc_addr[4];
    const u32 byte5 = mc_addr[5];
    const u32 low = bit_shift <= 8 ? (byte4 >> (8 - bit_shift)) : (byte4 << (bit_shift - 8));
    return hash_mask & (low | (byte5 << bit_shift));
}

void lumo_update_mc_addr_list_generic(lumo_hw* hw, u8* mc_addr_list, u32 mc_addr_count) {
    LUMO_DEBUG_FUNC();
    memset(hw->mac.mta_shadow, 0, sizeof(hw->mac.mta_shadow));
    const u32 registers = lumo_mta_registers(hw);
    if (registers == 0) {
        return;
    }
    for (u32 i = 0; mc_addr_list != nullptr && i < mc_addr_count; i++) {
        const u32 hash_value = lumo_hash_mc_addr_generic(hw, mc_addr_list + i * LUMO_ETH_ADDR_LEN);
        // A register count that is not a power of two still stays inside the table.
        const u32 hash_reg = ((hash_value >> 5) & (static_cast<u32>(hw->mac.mta_reg_count) - 1)) % registers;
        hw->mac.mta_shadow[hash_reg] |= 1u << (hash_value & 0x1F);
    }
    for (u32 i = registers; i > 0; i--) {
        lumo_write_reg_array(hw, LUMO_MTA, i - 1, hw->mac.mta_shadow[i - 1]);
    }
    lumo_write_flush(hw);
}

void lumo_write_vfta_generic(lumo_hw* hw, u32 offset, u32 value) {
    LUMO_DEBUG_FUNC();
    lumo_write_reg_array(hw, LUMO_VFTA, offset, value);
    lumo_write_flush(hw);
}

void lumo_clear_vfta_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    for (u32 offset = 0; offset < LUMO_VFTA_ENTRIES; offset++) {
        lumo_write_reg_array(hw, LUMO_VFTA, offset, 0);
        lumo_write_flush(hw);
    }
}

// ---- Bus ----

s32 lumo_get_bus_info_pci_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_bus_info* bus = &hw->bus;
    const u32 status = lumo_read_reg(hw, LUMO_STATUS);
    bus->type = (status & LUMO_STATUS_PCIX_MODE) ? lumo_bus_type_pcix : lumo_bus_type_pci;
    if (bus->type == lumo_bus_type_pci) {
        bus->speed = (status & LUMO_STATUS_PCI66) ? lumo_bus_speed_66 : lumo_bus_speed_33;
    } else {
        switch (status & LUMO_STATUS_PCIX_SPEED) {
        case LUMO_STATUS_PCIX_SPEED_66:
            bus->speed = lumo_bus_speed_66;
            break;
        case LUMO_STATUS_PCIX_SPEED_100:
            bus->speed = lumo_bus_speed_100;
            break;
        case LUMO_STATUS_PCIX_SPEED_133:
            bus->speed = lumo_bus_speed_133;
            break;
        default:
            bus->speed = lumo_bus_speed_reserved;
            break;
        }
    }
    bus->width = (status & LUMO_STATUS_BUS64) ? lumo_bus_width_64 : lumo_bus_width_32;
    if (hw->mac.ops.set_lan_id) {
        hw->mac.ops.set_lan_id(hw);
    }
    return LUMO_SUCCESS;
}

#define LUMO_PCIE_LINK_STATUS 0x12
#define LUMO_PCIE_LINK_SPEED_MASK 0x0F
#define LUMO_PCIE_LINK_SPEED_2500 0x01
#define LUMO_PCIE_LINK_SPEED_5000 0x02
#define LUMO_PCIE_LINK_WIDTH_MASK 0x3F0
#define LUMO_PCIE_LINK_WIDTH_SHIFT 4

s32 lumo_get_bus_info_pcie_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_bus_info* bus = &hw->bus;
    bus->type = lumo_bus_type_pci_express;
    u16 pcie_link_status = 0;
    if (lumo_read_pcie_cap_reg(hw, LUMO_PCIE_LINK_STATUS, &pcie_link_status) != 0) {
        bus->speed = lumo_bus_speed_unknown;
        bus->width = lumo_bus_width_unknown;
    } else {
        switch (pcie_link_status & LUMO_PCIE_LINK_SPEED_MASK) {
        case LUMO_PCIE_LINK_SPEED_2500:
            bus->speed = lumo_bus_speed_2500;
            break;
        case LUMO_PCIE_LINK_SPEED_5000:
            bus->speed = lumo_bus_speed_5000;
            break;
        default:
            bus->speed = lumo_bus_speed_unknown;
            break;
        }
        bus->width = (pcie_link_status & LUMO_PCIE_LINK_WIDTH_MASK) >> LUMO_PCIE_LINK_WIDTH_SHIFT;
    }
    if (hw->mac.ops.set_lan_id) {
        hw->mac.ops.set_lan_id(hw);
    }
    return LUMO_SUCCESS;
}

static u16 lumo_status_function(lumo_hw* hw) {
    return static_cast<u16>((lumo_read_reg(hw, LUMO_STATUS) & LUMO_STATUS_FUNC_MASK) >> LUMO_STATUS_FUNC_SHIFT);
}

void lumo_set_lan_id_multi_port_pcie(lumo_hw* hw) {
    hw->bus.func = lumo_status_function(hw);
}

#define LUMO_PCI_HEADER_TYPE_REGISTER 0x0E
#define LUMO_PCI_HEADER_TYPE_MULTIFUNC 0x80

void lumo_set_lan_id_multi_port_pci(lumo_hw* hw) {
    u16 pci_header_type = 0;
    lumo_read_pci_cfg(hw, LUMO_PCI_HEADER_TYPE_REGISTER, &pci_header_type);
    hw->bus.func = (pci_header_type & LUMO_PCI_HEADER_TYPE_MULTIFUNC) ? lumo_status_function(hw) : 0;
}

void lumo_set_lan_id_single_port(lumo_hw* hw) {
    hw->bus.func = 0;
}

#define LUMO_PCIX_COMMAND_REGISTER 0xE6
#define LUMO_PCIX_STATUS_REGISTER_HI 0xEA
#define LUMO_PCIX_COMMAND_MMRBC_MASK 0x000C
#define LUMO_PCIX_COMMAND_MMRBC_SHIFT 2
#define LUMO_PCIX_STATUS_HI_MMRBC_MASK 0x0060
#define LUMO_PCIX_STATUS_HI_MMRBC_SHIFT 5
#define LUMO_PCIX_STATUS_HI_MMRBC_2K 2

void lumo_pcix_mmrbc_workaround_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->bus.type != lumo_bus_type_pcix) {
        return;
    }
    u16 pcix_cmd = 0;
    u16 pcix_stat_hi_word = 0;
    lumo_read_pci_cfg(hw, LUMO_PCIX_COMMAND_REGISTER, &pcix_cmd);
    lumo_read_pci_cfg(hw, LUMO_PCIX_STATUS_REGISTER_HI, &pcix_stat_hi_word);
    const u16 cmd_mmrbc = (pcix_cmd & LUMO_PCIX_COMMAND_MMRBC_MASK) >> LUMO_PCIX_COMMAND_MMRBC_SHIFT;
    u16 stat_dmmrbc = (pcix_stat_hi_word & LUMO_PCIX_STATUS_HI_MMRBC_MASK) >> LUMO_PCIX_STATUS_HI_MMRBC_SHIFT;
    // The part never reads more than 2 KB at once, whatever the bridge allows.
    if (stat_dmmrbc > LUMO_PCIX_STATUS_HI_MMRBC_2K) {
        stat_dmmrbc = LUMO_PCIX_STATUS_HI_MMRBC_2K;
    }
    if (cmd_mmrbc > stat_dmmrbc) {
        pcix_cmd = static_cast<u16>((pcix_cmd & ~LUMO_PCIX_COMMAND_MMRBC_MASK) |
                                    (stat_dmmrbc << LUMO_PCIX_COMMAND_MMRBC_SHIFT));
        lumo_write_pci_cfg(hw, LUMO_PCIX_COMMAND_REGISTER, pcix_cmd);
    }
}

// ---- LEDs ----

s32 lumo_valid_led_default_generic(lumo_hw* hw, u16* data) {
    LUMO_DEBUG_FUNC();
    if (data == nullptr) {
        return LUMO_ERR_NULL_ARGUMENT;
    }
    const s32 ret_val = lumo_read_nvm(hw, LUMO_NVM_ID_LED_SETTINGS, 1, data);
    if (ret_val != LUMO_SUCCESS) {
        *data = LUMO_ID_LED_DEFAULT;
        return ret_val;
    }
    if (*data == 0x0000 || *data == 0xFFFF) {
        *data = LUMO_ID_LED_DEFAULT;
    }
    return LUMO_SUCCESS;
}

s32 lumo_id_led_init_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    u16 data = 0;
    const s32 ret_val = hw->nvm.ops.valid_led_default ? hw->nvm.ops.valid_led_default(hw, &data) : LUMO_SUCCESS;
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    mac->ledctl_default = lumo_read_reg(hw, LUMO_LEDCTL);
    mac->ledctl_mode1 = mac->ledctl_default;
    mac->ledctl_mode2 = mac->ledctl_default;
    // Four 4-bit codes in the NVM word, one per LED: which state (on, off,
    // or left as is) the LED takes in mode 1 (LED off) and mode 2 (LED on).
    for (u32 i = 0; i < 4; i++) {
        const u32 code = (data >> (i * 4)) & 0xF;
        const u32 field_mask = 0xFFu << (i * 8);
        switch (code) {
        case 4:
        case 5:
        case 6:
            mac->ledctl_mode1 = (mac->ledctl_mode1 & ~field_mask) | (LUMO_LEDCTL_MODE_LED_ON << (i * 8));
            break;
        case 7:
        case 8:
        case 9:
            mac->ledctl_mode1 = (mac->ledctl_mode1 & ~field_mask) | (LUMO_LEDCTL_MODE_LED_OFF << (i * 8));
            break;
        default:
            break;
        }
        switch (code) {
        case 2:
        case 5:
        case 8:
            mac->ledctl_mode2 = (mac->ledctl_mode2 & ~field_mask) | (LUMO_LEDCTL_MODE_LED_ON << (i * 8));
            break;
        case 3:
        case 6:
        case 9:
            mac->ledctl_mode2 = (mac->ledctl_mode2 & ~field_mask) | (LUMO_LEDCTL_MODE_LED_OFF << (i * 8));
            break;
        default:
            break;
        }
    }
    return LUMO_SUCCESS;
}

s32 lumo_setup_led_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->mac.ops.setup_led != lumo_setup_led_generic) {
        return LUMO_ERR_CONFIG;
    }
    if (hw->phy.media_type == lumo_media_type_fiber) {
        const u32 ledctl = lumo_read_reg(hw, LUMO_LEDCTL);
        hw->mac.ledctl_default = ledctl;
        lumo_write_reg(hw, LUMO_LEDCTL,
                       (ledctl & ~(LUMO_LEDCTL_LED0_IVRT | LUMO_LEDCTL_LED0_BLINK | LUMO_LEDCTL_LED0_MODE_MASK)) |
                           LUMO_LEDCTL_MODE_LED_OFF);
    } else if (hw->phy.media_type == lumo_media_type_copper) {
        lumo_write_reg(hw, LUMO_LEDCTL, hw->mac.ledctl_mode1);
    }
    return LUMO_SUCCESS;
}

s32 lumo_cleanup_led_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_write_reg(hw, LUMO_LEDCTL, hw->mac.ledctl_default);
    return LUMO_SUCCESS;
}

s32 lumo_blink_led_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 ledctl_blink = 0;
    if (hw->phy.media_type == lumo_media_type_fiber) {
        ledctl_blink = LUMO_LEDCTL_LED0_BLINK | (LUMO_LEDCTL_MODE_LED_ON << 0);
    } else {
        // Every LED that mode 2 turns on blinks instead.
        ledctl_blink = hw->mac.ledctl_mode2;
        for (u32 i = 0; i < 4; i++) {
            if (((hw->mac.ledctl_mode2 >> (i * 8)) & 0xFF) == LUMO_LEDCTL_MODE_LED_ON) {
                ledctl_blink |= LUMO_LEDCTL_LED0_BLINK << (i * 8);
            }
        }
    }
    lumo_write_reg(hw, LUMO_LEDCTL, ledctl_blink);
    return LUMO_SUCCESS;
}

s32 lumo_led_on_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.media_type == lumo_media_type_fiber) {
        u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
        ctrl &= ~LUMO_CTRL_SWDPIN0;
        ctrl |= LUMO_CTRL_SWDPIO0;
        lumo_write_reg(hw, LUMO_CTRL, ctrl);
    } else if (hw->phy.media_type == lumo_media_type_copper) {
        lumo_write_reg(hw, LUMO_LEDCTL, hw->mac.ledctl_mode2);
    }
    return LUMO_SUCCESS;
}

s32 lumo_led_off_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.media_type == lumo_media_type_fiber) {
        u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
        ctrl |= LUMO_CTRL_SWDPIN0 | LUMO_CTRL_SWDPIO0;
        lumo_write_reg(hw, LUMO_CTRL, ctrl);
    } else if (hw->phy.media_type == lumo_media_type_copper) {
        lumo_write_reg(hw, LUMO_LEDCTL, hw->mac.ledctl_mode1);
    }
    return LUMO_SUCCESS;
}

// ---- PCI Express master ----

s32 lumo_disable_pcie_master_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->bus.type != lumo_bus_type_pci_express) {
        return LUMO_SUCCESS;
    }
    const u32 ctrl = lumo_read_reg(hw, LUMO_CTRL) | LUMO_CTRL_GIO_MASTER_DISABLE;
    lumo_write_reg(hw, LUMO_CTRL, ctrl);
    for (u32 check = 0; check < 800; check++) {
        if ((lumo_read_reg(hw, LUMO_STATUS) & LUMO_STATUS_GIO_MASTER_ENABLE) == 0) {
            return LUMO_SUCCESS;
        }
        lumo_usec_delay(100);
    }
    LUMO_DEBUG_OUT("%s: Master requests are pending.\n");
    return LUMO_ERR_MASTER_REQUESTS_PENDING;
}

s32 lumo_enable_pcie_master_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->bus.type == lumo_bus_type_pci_express) {
        const u32 ctrl = lumo_read_reg(hw, LUMO_CTRL) & ~LUMO_CTRL_GIO_MASTER_DISABLE;
        lumo_write_reg(hw, LUMO_CTRL, ctrl);
    }
    return LUMO_SUCCESS;
}

void lumo_set_pcie_no_snoop_generic(lumo_hw* hw, u32 no_snoop) {
    LUMO_DEBUG_FUNC();
    if (hw->bus.type != lumo_bus_type_pci_express || no_snoop == 0) {
        return;
    }
    u32 gcr = lumo_read_reg(hw, LUMO_GCR);
    gcr &= ~LUMO_GCR_NO_SNOOP_MASK;
    gcr |= no_snoop & LUMO_GCR_NO_SNOOP_MASK;
    lumo_write_reg(hw, LUMO_GCR, gcr);
}

// ---- Adaptive IFS ----

#define LUMO_IFS_MIN 40
#define LUMO_IFS_MAX 80
#define LUMO_IFS_STEP 10
#define LUMO_IFS_RATIO 4
#define LUMO_MIN_NUM_XMITS 1000

void lumo_reset_adaptive_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    if (!mac->adaptive_ifs) {
        LUMO_DEBUG_OUT("%s: Not in Adaptive IFS mode!\n");
        return;
    }
    mac->current_ifs_val = 0;
    mac->ifs_min_val = LUMO_IFS_MIN;
    mac->ifs_max_val = LUMO_IFS_MAX;
    mac->ifs_step_size = LUMO_IFS_STEP;
    mac->ifs_ratio = LUMO_IFS_RATIO;
    mac->in_ifs_mode = false;
    lumo_write_reg(hw, LUMO_AIT, 0);
}

void lumo_update_adaptive_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    if (!mac->adaptive_ifs) {
        LUMO_DEBUG_OUT("%s: Not in Adaptive IFS mode!\n");
        return;
    }
    if (static_cast<u64>(mac->collision_delta) * mac->ifs_ratio > mac->tx_packet_delta) {
        if (mac->tx_packet_delta > LUMO_MIN_NUM_XMITS) {
            mac->in_ifs_mode = true;
            if (mac->current_ifs_val < mac->ifs_max_val) {
                if (mac->current_ifs_val == 0) {
                    mac->current_ifs_val = mac->ifs_min_val;
                } else {
                    mac->current_ifs_val = static_cast<u16>(mac->current_ifs_val + mac->ifs_step_size);
                }
                lumo_write_reg(hw, LUMO_AIT, mac->current_ifs_val);
            }
        }
    } else if (mac->in_ifs_mode && mac->tx_packet_delta <= LUMO_MIN_NUM_XMITS) {
        mac->current_ifs_val = 0;
        mac->in_ifs_mode = false;
        lumo_write_reg(hw, LUMO_AIT, 0);
    }
}

// ---- Statistics, small procedures ----

const u32 Global_LumoBaseStatisticsRegisters[37] = {
    LUMO_CRCERRS, LUMO_SYMERRS, LUMO_MPC,  LUMO_SCC,    LUMO_ECOL,   LUMO_MCC,     LUMO_LATECOL, LUMO_COLC,
    LUMO_DC,      LUMO_SEC,     LUMO_RLEC, LUMO_XONRXC, LUMO_XONTXC, LUMO_XOFFRXC, LUMO_XOFFTXC, LUMO_FCRUC,
    LUMO_GPRC,    LUMO_BPRC,    LUMO_MPRC, LUMO_GPTC,   LUMO_GORCL,  LUMO_GORCH,   LUMO_GOTCL,   LUMO_GOTCH,
    LUMO_RNBC,    LUMO_RUC,     LUMO_RFC,  LUMO_ROC,    LUMO_RJC,    LUMO_TORL,    LUMO_TORH,    LUMO_TOTL,
    LUMO_TOTH,    LUMO_TPR,     LUMO_TPT,  LUMO_MPTC,   LUMO_BPTC,
};

s32 lumo_clear_hw_cntrs_base_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // The counters clear when read.
    for (u32 reg : Global_LumoBaseStatisticsRegisters) {
        (void)lumo_read_reg(hw, reg);
    }
    return LUMO_SUCCESS;
}

#define LUMO_8BIT_CTRL_REG_READY 0x80000000u
#define LUMO_8BIT_CTRL_REG_ADDRESS_SHIFT 8

s32 lumo_write_8bit_ctrl_reg_generic(lumo_hw* hw, u32 reg, u32 offset, u8 data) {
    LUMO_DEBUG_FUNC();
    lumo_write_reg(hw, reg, static_cast<u32>(data) | (offset << LUMO_8BIT_CTRL_REG_ADDRESS_SHIFT));
    for (u32 check = 0; check < 640; check++) {
        lumo_usec_delay(5);
        if (lumo_read_reg(hw, reg) & LUMO_8BIT_CTRL_REG_READY) {
            return LUMO_SUCCESS;
        }
    }
    LUMO_DEBUG_OUT("%s: Reg %08x did not indicate ready\n", reg);
    return LUMO_ERR_PHY;
}

s32 lumo_stop_adapter(lumo_hw* hw, u8* stopped) {
    LUMO_DEBUG_FUNC();
    if (stopped == nullptr) {
        return LUMO_ERR_NULL_ARGUMENT;
    }
    if (*stopped) {
        LUMO_DEBUG_OUT("%s: Exiting because the adapter is already stopped!!!\n");
        return LUMO_SUCCESS;
    }
    LUMO_DEBUG_OUT("%s: Masking off all interrupts\n");
    lumo_write_reg(hw, LUMO_IMC, 0xFFFFFFFFu);
    *stopped = true;
    return lumo_reset_hw(hw);
}

s32 lumo_validate_mdi_setting_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (!hw->mac.autoneg && (hw->phy.mdix == 0 || hw->phy.mdix == 3)) {
        LUMO_DEBUG_OUT("%s: Invalid MDI setting detected\n");
        hw->phy.mdix = 1;
        return LUMO_ERR_CONFIG;
    }
    return LUMO_SUCCESS;
}

void lumo_config_collision_dist_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 tctl = lumo_read_reg(hw, LUMO_TCTL);
    tctl &= ~LUMO_TCTL_COLD;
    tctl |= LUMO_COLLISION_DISTANCE << LUMO_COLD_SHIFT;
    lumo_write_reg(hw, LUMO_TCTL, tctl);
    lumo_write_flush(hw);
}
