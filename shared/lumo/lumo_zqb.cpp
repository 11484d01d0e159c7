// The zqb and zqh controllers (MAC types 9 to 12): operation tables, NVM
// geometry, resets, initialisation, link set-up and check, and the Ptg
// PHY's tuning machinery.
#include "shared/lumo/lumo_zqb.h"

#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_copper.h"
#include "shared/lumo/lumo_link.h"
#include "shared/lumo/lumo_mac.h"
#include "shared/lumo/lumo_nvm.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_phy.h"
#include "shared/lumo/lumo_regs.h"
#include "shared/lumo/lumo_zqa.h"

#define ZQB_PHY_ID 0x02A80380u
#define ZQB_MANC_SMBUS_EN 0x00000001u
#define ZQB_MANC_ARP_EN 0x00002000u
#define ZQB_TCTL_PSP 0x00000008u
#define ZQB_TCTL_EN 0x00000002u
#define ZQB_EECD_ADDR_BITS 0x00000400u  // bit 10: the wide part
#define ZQB_EECD_TYPE_SPI 0x00002000u   // bit 13
#define ZQB_NVM_SIZE_WORD 0x0012
#define ZQB_NVM_SIZE_MASK 0x1C00u
#define ZQB_NVM_SIZE_SHIFT 10
#define ZQB_NVM_WORD_SIZE_BASE_SHIFT 7
#define ZQB_CTRL_SLU 0x00000040u
#define ZQB_CTRL_FRCSPD 0x00000800u
#define ZQB_CTRL_FRCDPX 0x00001000u
#define ZQB_LEDCTL_CLEAR 0x00000F00u
#define ZQB_LEDCTL_SET 0x07000300u
#define ZQB_TXDCTL_CLEAR 0x013F0000u
#define ZQB_TXDCTL_SET 0x01010000u

// Ptg registers (page-encoded).
#define ZQB_PTG_MISC_CTRL 0x2F5B
#define ZQB_PTG_MISC_CTRL_SCRIPT 0x0003
#define ZQB_PTG_FFE_CTRL 0x1F35
#define ZQB_PTG_FFE_IDLE_ERR_TIMEOUT 0x0069
#define ZQB_PTG_FFE_DEFAULT 0x002A
#define ZQB_PTG_TTL_CTRL 0x1F33
#define ZQB_PTG_GMII_FIFO 20
#define ZQB_PTG_GMII_FIFO_LED 0x0020u
#define ZQB_PTG_D3_LPLU 0x0010u
#define ZQB_PTG_PORT_CONFIG 16
#define ZQB_PTG_PORT_CONFIG_KELVANE 0x0080u
#define ZQB_PTG_IDLE_ERRORS 10
#define ZQB_PTG_IDLE_ERRORS_MASK 0x00FFu
#define ZQB_PTG_AUTONEG_EXP 6
#define ZQB_PTG_AUTONEG_EXP_LP_NWAY 0x0001u
#define ZQB_PTG_AUTONEG_EXP_PD_FAULT 0x0010u
#define ZQB_PTG_LP_ABILITY 5
#define ZQB_PTG_LP_100_FULL 0x0100u
#define ZQB_PTG_LP_10_FULL 0x0040u
#define ZQB_PTG_CONTROL_POWER_DOWN_RESET 0x0140
#define ZQB_PTG_CONTROL_RESTART 0x3300
#define ZQB_DSP_RESET_ENABLE 0x8000u
#define ZQB_DSP_KEEP 0x3FFFu
#define ZQB_DSP_CLEAR 0xC000u
#define ZQB_CABLE_LENGTH_MIN_FOR_DSP 50
#define ZQB_IDLE_ERRORS_LIMIT 5
#define ZQB_FFE_READS_QUIET 20
#define ZQB_FFE_READS_NOISY 100
#define ZQB_CABLE_SHIFT 7
#define ZQB_CABLE_MAX 126
#define ZQB_CABLE_DELTA 10
#define ZQB_TTL_TOGGLES 10
#define ZQB_FIFO_HDR_AND_ALIGN 31
#define ZQB_FIFO_ALIGN_MASK 0xFu
#define ZQB_FIFO_MAX_FRAME 0x3F0
#define ZQB_FIFO_GUARD 0x3E0

static const u32 Global_LumoZqbDspRegisters[4] = {0x1171, 0x1271, 0x1471, 0x1871};
static const u32 Global_LumoZqbCableRegisters[4] = {0x1172, 0x1272, 0x1472, 0x1872};

// Metres by the averaged pair value (0-127).
const u16 lumo_ptg_cable_length_table[128] = {
    5,   5,   5,   5,   5,   5,   5,   5,   5,   5,   5,   5,   5,   5,   5,   5,   5,   10,  10,  10,  10,  10,
    10,  10,  20,  20,  20,  20,  20,  25,  25,  25,  25,  25,  25,  25,  30,  30,  30,  30,  40,  40,  40,  40,
    40,  40,  40,  40,  40,  50,  50,  50,  50,  50,  50,  50,  60,  60,  60,  60,  60,  60,  60,  60,  60,  70,
    70,  70,  70,  70,  70,  80,  80,  80,  80,  80,  80,  90,  90,  90,  90,  90,  90,  90,  90,  90,  100, 100,
    100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 110, 110, 110, 110, 110, 110, 110, 110, 110, 110,
    110, 110, 110, 110, 110, 110, 110, 110, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120};

static bool zqb_first_kind(const lumo_hw* hw) {  // types 9 and 11
    return hw->mac.type == lumo_zqb_9 || hw->mac.type == lumo_zqh_11;
}

static bool zqb_second_kind(const lumo_hw* hw) {  // types 10 and 12
    return hw->mac.type == lumo_zqb_10 || hw->mac.type == lumo_zqh_12;
}

static void zqb_update_ledctl(lumo_hw* hw) {
    const u32 ledctl = lumo_read_reg(hw, LUMO_LEDCTL);
    lumo_write_reg(hw, LUMO_LEDCTL, (ledctl & ~ZQB_LEDCTL_CLEAR) | ZQB_LEDCTL_SET);
}

void lumo_init_function_pointers_zqb(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    hw->mac.ops.init_mac_params = lumo_init_mac_params_zqb;
    hw->nvm.ops.init_nvm_params = lumo_init_nvm_params_zqb;
    hw->phy.ops.init_phy_params = lumo_init_phy_params_zqb;
}

s32 lumo_init_mac_params_zqb(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    lumo_mac_operations* ops = &mac->ops;
    hw->phy.media_type = lumo_media_type_copper;
    mac->mta_reg_count = 128;
    mac->rar_entry_count = 15;
    mac->asf_firmware_present = 1;

    ops->get_bus_info = lumo_get_bus_info_pci_generic;
    ops->set_lan_id = lumo_set_lan_id_single_port;
    ops->reset_hw = lumo_reset_hw_zqb;
    ops->init_hw = lumo_init_hw_zqb;
    ops->setup_link = lumo_setup_link_generic;
    ops->setup_physical_interface = lumo_setup_copper_link_zqb;
    ops->check_for_link = lumo_check_for_link_zqb;
    ops->get_link_up_info = lumo_get_link_up_info_zqb;
    ops->update_mc_addr_list = lumo_update_mc_addr_list_generic;
    ops->write_vfta = lumo_write_vfta_generic;
    ops->clear_vfta = lumo_clear_vfta_generic;
    ops->id_led_init = lumo_id_led_init_generic;
    ops->led_on = lumo_led_on_generic;
    ops->led_off = lumo_led_off_generic;
    ops->setup_led = lumo_setup_led_zqb;
    ops->cleanup_led = lumo_cleanup_led_zqb;
    ops->clear_hw_cntrs = lumo_clear_hw_cntrs_zqb;
    return LUMO_SUCCESS;
}

s32 lumo_init_nvm_params_zqb(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_nvm_info* nvm = &hw->nvm;
    u32 eecd = lumo_read_reg(hw, LUMO_EECD);
    bool spi = false;
    // Overrides 3 and 4 fix the Microwire size as on zqa: 64 and 256 words.
    switch (nvm->override) {
    case 2:
        eecd |= ZQB_EECD_ADDR_BITS;
        spi = true;
        break;
    case 1:
        eecd &= ~ZQB_EECD_ADDR_BITS;
        spi = true;
        break;
    case 3:
        eecd &= ~ZQB_EECD_ADDR_BITS;
        break;
    case 4:
        eecd |= ZQB_EECD_ADDR_BITS;
        break;
    default:
        spi = (eecd & ZQB_EECD_TYPE_SPI) != 0;
        break;
    }
    const bool wide = (eecd & ZQB_EECD_ADDR_BITS) != 0;
    nvm->ops.acquire = lumo_acquire_nvm_generic;
    nvm->ops.release = lumo_release_nvm_generic;
    nvm->ops.update = lumo_update_nvm_checksum_generic;
    nvm->ops.valid_led_default = lumo_valid_led_default_generic;
    nvm->ops.validate = lumo_validate_nvm_checksum_generic;
    if (!spi) {
        nvm->type = lumo_nvm_eeprom_microwire;
        nvm->address_bits = wide ? 8 : 6;
        nvm->word_size = wide ? 256 : 64;
        nvm->delay_usec = 50;
        nvm->opcode_bits = 3;
        nvm->ops.read = lumo_read_nvm_microwire;
        nvm->ops.write = lumo_write_nvm_microwire;
        return LUMO_SUCCESS;
    }
    nvm->type = lumo_nvm_eeprom_spi;
    nvm->address_bits = wide ? 16 : 8;
    nvm->delay_usec = 1;
    nvm->opcode_bits = 8;
    nvm->page_size = wide ? 32 : 8;
    nvm->word_size = 64;  // until the size word is read
    nvm->ops.read = lumo_read_nvm_spi;
    nvm->ops.write = lumo_write_nvm_spi;

    u16 size_word = 0;
    const s32 ret_val = nvm->ops.read(hw, ZQB_NVM_SIZE_WORD, 1, &size_word);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    const u16 size = static_cast<u16>((size_word & ZQB_NVM_SIZE_MASK) >> ZQB_NVM_SIZE_SHIFT);
    if (size != 0) {
        nvm->word_size = static_cast<u16>(1u << (size + ZQB_NVM_WORD_SIZE_BASE_SHIFT));
    }
    return LUMO_SUCCESS;
}

s32 lumo_init_phy_params_zqb(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    lumo_phy_operations* ops = &phy->ops;
    phy->addr = 1;
    phy->autoneg_mask = 0x2F;
    phy->reset_delay_us = 10000;
    phy->type = lumo_phy_ptg;

    ops->check_polarity = lumo_check_polarity_ptg;
    ops->force_speed_duplex = lumo_phy_force_speed_duplex_ptg;
    ops->get_info = lumo_get_phy_info_ptg;
    ops->get_cable_length = lumo_get_cable_length_ptg_zqb;
    ops->get_cfg_done = lumo_get_cfg_done_generic;
    ops->read_reg = lumo_read_phy_reg_ptg;
    ops->write_reg = lumo_write_phy_reg_ptg;
    ops->reset = lumo_phy_hw_reset_zqb;
    ops->set_d3_lplu_state = lumo_set_d3_lplu_state_zqb;
    ops->power_up = lumo_power_up_phy_copper;
    ops->power_down = lumo_power_down_phy_copper_zqb;

    const s32 ret_val = lumo_get_phy_id(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    return phy->id == ZQB_PHY_ID ? LUMO_SUCCESS : LUMO_ERR_PHY;
}

s32 lumo_reset_hw_zqb(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    LUMO_DEBUG_OUT("%s: Masking off all interrupts\n");
    lumo_write_reg(hw, LUMO_IMC, 0xFFFFFFFFu);
    lumo_write_reg(hw, LUMO_RCTL, 0);
    lumo_write_reg(hw, LUMO_TCTL, ZQB_TCTL_PSP);
    lumo_write_flush(hw);
    hw->dev_spec.zqb.tx_fifo_head = 0;
    lumo_msec_delay(10);

    const u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    if (zqb_first_kind(hw)) {
        lumo_write_reg(hw, LUMO_CTRL, ctrl | LUMO_CTRL_PHY_RST);
        lumo_msec_delay(5);
    }
    LUMO_DEBUG_OUT("%s: Issuing a global reset to zqb/zqh MAC\n");
    if (hw->mac.type == lumo_zqb_9 || hw->mac.type == lumo_zqb_10) {
        _OxaLumoWriteMacRegPortIo(hw->back, LUMO_CTRL, ctrl | LUMO_CTRL_RST);
    } else {
        lumo_write_reg(hw, LUMO_CTRL, ctrl | LUMO_CTRL_RST);
    }
    lumo_msec_delay(20);
    lumo_write_reg(hw, LUMO_MANC, lumo_read_reg(hw, LUMO_MANC) & ~ZQB_MANC_ARP_EN);
    if (zqb_first_kind(hw)) {
        (void)lumo_phy_init_script_zqb(hw);
        zqb_update_ledctl(hw);
    }
    LUMO_DEBUG_OUT("%s: Masking off all interrupts\n");
    lumo_write_reg(hw, LUMO_IMC, 0xFFFFFFFFu);
    (void)lumo_read_reg(hw, LUMO_ICR);
    return LUMO_SUCCESS;
}

s32 lumo_init_hw_zqb(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_dev_spec_zqb* dev = &hw->dev_spec.zqb;
    if (lumo_id_led_init(hw) != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Error initializing identification LED\n");
    }
    s32 ret_val = lumo_read_phy_reg(hw, ZQB_PTG_GMII_FIFO, &dev->gmii_fifo_default);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    const u32 pba = lumo_read_reg(hw, LUMO_PBA);
    dev->tx_fifo_start = (pba & 0xFFFFu) << 7;
    dev->tx_fifo_size = (pba & 0xFFFF0000u) >> 6;

    LUMO_DEBUG_OUT("%s: Initializing the IEEE VLAN\n");
    lumo_clear_vfta(hw);
    lumo_init_rx_addrs_generic(hw, hw->mac.rar_entry_count);
    LUMO_DEBUG_OUT("%s: Zeroing the MTA\n");
    for (u32 i = 0; i < hw->mac.mta_reg_count; i++) {
        lumo_write_reg_array(hw, LUMO_MTA, i, 0);
        lumo_write_flush(hw);
    }
    ret_val = lumo_setup_link(hw);
    const u32 txdctl = lumo_read_reg(hw, LUMO_TXDCTL(0));
    lumo_write_reg(hw, LUMO_TXDCTL(0), (txdctl & ~ZQB_TXDCTL_CLEAR) | ZQB_TXDCTL_SET);
    lumo_clear_hw_cntrs_zqb(hw);
    return ret_val;
}

s32 lumo_setup_copper_link_zqb(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_dev_spec_zqb* dev = &hw->dev_spec.zqb;
    u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    ctrl |= ZQB_CTRL_SLU;
    ctrl &= ~(ZQB_CTRL_FRCSPD | ZQB_CTRL_FRCDPX);
    lumo_write_reg(hw, LUMO_CTRL, ctrl);

    hw->phy.reset_disable = 0;
    if (zqb_first_kind(hw)) {
        dev->dsp_config = LUMO_DSP_CONFIG_DISABLED;
        hw->phy.mdix = 1;
    } else {
        dev->dsp_config = LUMO_DSP_CONFIG_ENABLED;
    }
    const s32 ret_val = lumo_copper_link_setup_ptg(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (hw->mac.autoneg && dev->ffe_config == LUMO_FFE_CONFIG_ACTIVE) {
        dev->ffe_config = LUMO_FFE_CONFIG_ENABLED;
    }
    zqb_update_ledctl(hw);
    return lumo_setup_copper_link_generic(hw);
}

s32 lumo_phy_hw_reset_zqb(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    const s32 ret_val = lumo_phy_hw_reset_generic(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    (void)lumo_phy_init_script_zqb(hw);
    if (zqb_first_kind(hw)) {
        zqb_update_ledctl(hw);
    }
    return ret_val;
}

s32 lumo_phy_init_script_zqb(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (!hw->dev_spec.zqb.phy_init_script) {
        return LUMO_SUCCESS;
    }
    // Register writes of the script are not checked: only the first read decides.
    lumo_msec_delay(20);
    u16 saved = 0;
    const s32 ret_val = lumo_read_phy_reg(hw, ZQB_PTG_MISC_CTRL, &saved);
    (void)lumo_write_phy_reg(hw, ZQB_PTG_MISC_CTRL, ZQB_PTG_MISC_CTRL_SCRIPT);
    lumo_msec_delay(20);
    (void)lumo_write_phy_reg(hw, LUMO_PHY_CONTROL, ZQB_PTG_CONTROL_POWER_DOWN_RESET);
    lumo_msec_delay(5);

    if (zqb_first_kind(hw)) {
        static const u16 script[][2] = {{0x1F95, 0x0001}, {0x1F71, 0xBD21}, {0x1F79, 0x0018},
                                        {0x1F30, 0x1600}, {0x1F31, 0x0014}, {0x1F32, 0x161C},
                                        {0x1F94, 0x0003}, {0x1F96, 0x003F}, {0x2010, 0x0008}};
        for (const auto& step : script) {
            (void)lumo_write_phy_reg(hw, step[0], step[1]);
        }
    } else {
        (void)lumo_write_phy_reg(hw, 0x1F73, 0x0099);
    }
    (void)lumo_write_phy_reg(hw, LUMO_PHY_CONTROL, ZQB_PTG_CONTROL_RESTART);
    lumo_msec_delay(20);
    (void)lumo_write_phy_reg(hw, ZQB_PTG_MISC_CTRL, saved);

    if (hw->mac.type == lumo_zqh_11) {
        u16 fused = 0;
        (void)lumo_read_phy_reg(hw, 0x20D1, &fused);
        if (!(fused & 0x0100)) {
            u16 value = 0;
            (void)lumo_read_phy_reg(hw, 0x20D0, &value);
            u16 fine = static_cast<u16>(value & 0x0F80);
            u16 coarse = static_cast<u16>(value & 0x0070);
            const u16 top = static_cast<u16>(value & 0xF000);
            if (coarse > 0x40) {
                coarse = static_cast<u16>(coarse - 0x10);
                fine = static_cast<u16>(fine - 0x80);
            } else if (coarse == 0x40) {
                fine = static_cast<u16>(fine - 0x500);
            }
            const u16 fixed = static_cast<u16>(top | (fine & 0x0F80) | (coarse & 0x0070));
            (void)lumo_write_phy_reg(hw, 0x20DC, fixed);
            (void)lumo_write_phy_reg(hw, 0x20DE, 0x0002);
        }
    }
    return ret_val;
}

s32 lumo_check_for_link_zqb(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    if (!mac->get_link_status) {
        return LUMO_SUCCESS;
    }
    u8 link = 0;
    s32 ret_val = lumo_phy_has_link_generic(hw, 1, 0, &link);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (!link) {
        return lumo_config_dsp_after_link_change_zqb(hw, false);
    }
    mac->get_link_status = 0;
    (void)lumo_check_downshift_generic(hw);
    if (!mac->autoneg) {
        return LUMO_ERR_CONFIG;
    }
    (void)lumo_config_dsp_after_link_change_zqb(hw, true);
    lumo_config_collision_dist(hw);
    ret_val = lumo_config_fc_after_link_up_generic(hw);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Error configuring flow control\n");
    }
    return ret_val;
}

// The scripted window around changes to the DSP and FFE registers: the
// misc control saved and set to 3, the PHY held, then released and restored.
static s32 zqb_script_open(lumo_hw* hw, u16* saved) {
    s32 ret_val = lumo_read_phy_reg(hw, ZQB_PTG_MISC_CTRL, saved);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_write_phy_reg(hw, ZQB_PTG_MISC_CTRL, ZQB_PTG_MISC_CTRL_SCRIPT);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    lumo_msec_delay(20);
    return lumo_write_phy_reg(hw, LUMO_PHY_CONTROL, ZQB_PTG_CONTROL_POWER_DOWN_RESET);
}

static s32 zqb_script_close(lumo_hw* hw, u16 saved) {
    s32 ret_val = lumo_write_phy_reg(hw, LUMO_PHY_CONTROL, ZQB_PTG_CONTROL_RESTART);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    lumo_msec_delay(20);
    return lumo_write_phy_reg(hw, ZQB_PTG_MISC_CTRL, saved);
}

static s32 zqb_dsp_after_link_up(lumo_hw* hw) {
    lumo_dev_spec_zqb* dev = &hw->dev_spec.zqb;
    u16 speed = 0;
    u16 duplex = 0;
    s32 ret_val = lumo_get_speed_and_duplex(hw, &speed, &duplex);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Error getting link speed and duplex\n");
        return ret_val;
    }
    if (speed != 1000) {
        return LUMO_SUCCESS;
    }
    ret_val = lumo_get_cable_length(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (dev->dsp_config == LUMO_DSP_CONFIG_ENABLED && hw->phy.min_cable_length >= ZQB_CABLE_LENGTH_MIN_FOR_DSP) {
        for (u32 reg : Global_LumoZqbDspRegisters) {
            u16 data = 0;
            ret_val = lumo_read_phy_reg(hw, reg, &data);
            if (ret_val != LUMO_SUCCESS) {
                return ret_val;
            }
            ret_val = lumo_write_phy_reg(hw, reg, static_cast<u16>(data & ~ZQB_DSP_CLEAR));
            if (ret_val != LUMO_SUCCESS) {
                return ret_val;
            }
        }
        dev->dsp_config = LUMO_DSP_CONFIG_ACTIVATED;
    }
    if (!(dev->ffe_config == LUMO_FFE_CONFIG_ENABLED && hw->phy.min_cable_length < ZQB_CABLE_LENGTH_MIN_FOR_DSP)) {
        return LUMO_SUCCESS;
    }
    // Count idle errors; enough of them on a short cable switch the FFE.
    u16 data = 0;
    ret_val = lumo_read_phy_reg(hw, ZQB_PTG_IDLE_ERRORS, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    u32 total = 0;
    u32 limit = ZQB_FFE_READS_QUIET;
    for (u32 reads = 0; reads < limit;) {
        lumo_usec_delay(1000);
        ret_val = lumo_read_phy_reg(hw, ZQB_PTG_IDLE_ERRORS, &data);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        reads++;
        total += data & ZQB_PTG_IDLE_ERRORS_MASK;
        if (total > ZQB_IDLE_ERRORS_LIMIT) {
            dev->ffe_config = LUMO_FFE_CONFIG_ACTIVE;
            return lumo_write_phy_reg(hw, ZQB_PTG_FFE_CTRL, ZQB_PTG_FFE_IDLE_ERR_TIMEOUT);
        }
        if (total != 0) {
            limit = ZQB_FFE_READS_NOISY;
        }
    }
    return LUMO_SUCCESS;
}

static s32 zqb_dsp_after_link_down(lumo_hw* hw) {
    lumo_dev_spec_zqb* dev = &hw->dev_spec.zqb;
    s32 ret_val = LUMO_SUCCESS;
    u16 saved = 0;
    if (dev->dsp_config == LUMO_DSP_CONFIG_ACTIVATED) {
        ret_val = zqb_script_open(hw, &saved);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        for (u32 reg : Global_LumoZqbDspRegisters) {
            u16 data = 0;
            ret_val = lumo_read_phy_reg(hw, reg, &data);
            if (ret_val != LUMO_SUCCESS) {
                return ret_val;
            }
            ret_val = lumo_write_phy_reg(hw, reg, static_cast<u16>((data & ZQB_DSP_KEEP) | ZQB_DSP_RESET_ENABLE));
            if (ret_val != LUMO_SUCCESS) {
                return ret_val;
            }
        }
        ret_val = zqb_script_close(hw, saved);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        dev->dsp_config = LUMO_DSP_CONFIG_ENABLED;
    }
    if (dev->ffe_config != LUMO_FFE_CONFIG_ACTIVE) {
        return LUMO_SUCCESS;
    }
    ret_val = zqb_script_open(hw, &saved);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_write_phy_reg(hw, ZQB_PTG_FFE_CTRL, ZQB_PTG_FFE_DEFAULT);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = zqb_script_close(hw, saved);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    dev->ffe_config = LUMO_FFE_CONFIG_ENABLED;
    return LUMO_SUCCESS;
}

s32 lumo_config_dsp_after_link_change_zqb(lumo_hw* hw, bool link_up) {
    LUMO_DEBUG_FUNC();
    return link_up ? zqb_dsp_after_link_up(hw) : zqb_dsp_after_link_down(hw);
}

s32 lumo_get_cable_length_ptg_zqb(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    u16 sum = 0;
    u16 smallest = 128;
    for (u32 reg : Global_LumoZqbCableRegisters) {
        u16 data = 0;
        const s32 ret_val = lumo_read_phy_reg(hw, reg, &data);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        const u16 value = static_cast<u16>(data >> ZQB_CABLE_SHIFT);
        if (value == 0 || value > ZQB_CABLE_MAX) {
            return LUMO_ERR_PHY;
        }
        sum = static_cast<u16>(sum + value);
        if (value < smallest) {
            smallest = value;
        }
    }
    // A short cable: drop the smallest pair, which reads low.
    const u16 average = sum < 200 ? static_cast<u16>((sum - smallest) / 3) : static_cast<u16>(sum / 4);
    const u16 length = lumo_ptg_cable_length_table[average];
    phy->min_cable_length = length > ZQB_CABLE_DELTA ? static_cast<u16>(length - ZQB_CABLE_DELTA) : 0;
    phy->max_cable_length = static_cast<u16>(length + ZQB_CABLE_DELTA);
    phy->cable_length = static_cast<u16>((phy->min_cable_length + phy->max_cable_length) / 2);
    return LUMO_SUCCESS;
}

s32 lumo_get_link_up_info_zqb(lumo_hw* hw, u16* speed, u16* duplex) {
    LUMO_DEBUG_FUNC();
    s32 ret_val = lumo_get_speed_and_duplex_copper_generic(hw, speed, duplex);
    if (ret_val != LUMO_SUCCESS || !hw->phy.speed_downgraded) {
        return ret_val;
    }
    // After a downshift the MAC's duplex may be wrong: take it from the PHY.
    u16 expansion = 0;
    ret_val = lumo_read_phy_reg(hw, ZQB_PTG_AUTONEG_EXP, &expansion);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (!(expansion & ZQB_PTG_AUTONEG_EXP_LP_NWAY)) {
        *duplex = LUMO_HALF_DUPLEX;
        return LUMO_SUCCESS;
    }
    u16 partner = 0;
    ret_val = lumo_read_phy_reg(hw, ZQB_PTG_LP_ABILITY, &partner);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if ((*speed == 100 && !(partner & ZQB_PTG_LP_100_FULL)) || (*speed == 10 && !(partner & ZQB_PTG_LP_10_FULL))) {
        *duplex = LUMO_HALF_DUPLEX;
    }
    return LUMO_SUCCESS;
}

s32 lumo_set_d3_lplu_state_zqb(lumo_hw* hw, bool active) {
    LUMO_DEBUG_FUNC();
    if (!zqb_second_kind(hw)) {
        return lumo_set_d3_lplu_state_generic(hw, active);
    }
    lumo_phy_info* phy = &hw->phy;
    if (phy->ops.read_reg == nullptr) {
        return LUMO_SUCCESS;
    }
    u16 data = 0;
    s32 ret_val = phy->ops.read_reg(hw, ZQB_PTG_GMII_FIFO, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (active) {
        if (phy->autoneg_advertised != 0x2F && phy->autoneg_advertised != 0x0F && phy->autoneg_advertised != 0x03) {
            return ret_val;
        }
        ret_val = lumo_write_phy_reg(hw, ZQB_PTG_GMII_FIFO, static_cast<u16>(data | ZQB_PTG_D3_LPLU));
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        return lumo_phy_update(hw, ZQB_PTG_PORT_CONFIG, ZQB_PTG_PORT_CONFIG_KELVANE, 0);
    }
    ret_val = lumo_write_phy_reg(hw, ZQB_PTG_GMII_FIFO, static_cast<u16>(data & ~ZQB_PTG_D3_LPLU));
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (phy->kelvane_mode == 1) {
        ret_val = lumo_phy_update(hw, ZQB_PTG_PORT_CONFIG, 0, ZQB_PTG_PORT_CONFIG_KELVANE);
    } else if (phy->kelvane_mode == 2) {
        ret_val = lumo_phy_update(hw, ZQB_PTG_PORT_CONFIG, ZQB_PTG_PORT_CONFIG_KELVANE, 0);
    }
    return ret_val;
}

s32 lumo_setup_led_zqb(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_dev_spec_zqb* dev = &hw->dev_spec.zqb;
    s32 ret_val = lumo_read_phy_reg(hw, ZQB_PTG_GMII_FIFO, &dev->gmii_fifo_default);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val =
        lumo_write_phy_reg(hw, ZQB_PTG_GMII_FIFO, static_cast<u16>(dev->gmii_fifo_default & ~ZQB_PTG_GMII_FIFO_LED));
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    lumo_write_reg(hw, LUMO_LEDCTL, hw->mac.ledctl_mode1);
    return LUMO_SUCCESS;
}

s32 lumo_cleanup_led_zqb(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    const s32 ret_val = lumo_write_phy_reg(hw, ZQB_PTG_GMII_FIFO, hw->dev_spec.zqb.gmii_fifo_default);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    lumo_write_reg(hw, LUMO_LEDCTL, hw->mac.ledctl_default);
    return LUMO_SUCCESS;
}

void lumo_clear_hw_cntrs_zqb(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_clear_hw_cntrs_base_generic(hw);
    for (u32 offset : Global_LumoZqaCounters) {
        (void)lumo_read_reg(hw, offset);
    }
}

void lumo_power_down_phy_copper_zqb(lumo_hw* hw) {
    if (!(lumo_read_reg(hw, LUMO_MANC) & ZQB_MANC_SMBUS_EN)) {
        lumo_power_down_phy_copper(hw);
    }
}

// ---- Workaround states ----

static bool zqb_ptg(lumo_hw* hw) {
    if (hw->phy.type != lumo_phy_ptg) {
        LUMO_DEBUG_OUT("%s: Supported only on PTG (Rev 1) PHY.\n");
        return false;
    }
    return true;
}

void lumo_set_dsp_config_zqb(lumo_hw* hw, u32 state) {
    LUMO_DEBUG_FUNC();
    if (zqb_ptg(hw)) {
        hw->dev_spec.zqb.dsp_config = state;
    }
}

void lumo_set_ffe_config_zqb(lumo_hw* hw, u32 state) {
    LUMO_DEBUG_FUNC();
    if (zqb_ptg(hw)) {
        hw->dev_spec.zqb.ffe_config = state;
    }
}

void lumo_get_dsp_config_zqb(lumo_hw* hw, u32* state) {
    LUMO_DEBUG_FUNC();
    if (zqb_ptg(hw)) {
        *state = hw->dev_spec.zqb.dsp_config;
    }
}

void lumo_get_ffe_config_zqb(lumo_hw* hw, u32* state) {
    LUMO_DEBUG_FUNC();
    if (zqb_ptg(hw)) {
        *state = hw->dev_spec.zqb.ffe_config;
    }
}

void lumo_init_script_state_zqb(lumo_hw* hw, bool on) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.type != lumo_phy_ptg) {
        LUMO_DEBUG_OUT("%s: Initialization script not necessary.\n");
        return;
    }
    hw->dev_spec.zqb.phy_init_script = on ? 1 : 0;
}

bool lumo_ttl_workaround_enabled_zqb(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    return zqb_first_kind(hw) && hw->dev_spec.zqb.ttl_workaround;
}

void lumo_set_ttl_workaround_state_zqb(lumo_hw* hw, bool on) {
    LUMO_DEBUG_FUNC();
    if (zqb_first_kind(hw)) {
        hw->dev_spec.zqb.ttl_workaround = on ? 1 : 0;
    }
}

// ---- zqh ----

s32 lumo_ptg_ttl_workaround_zqh(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_dev_spec_zqb* dev = &hw->dev_spec.zqb;
    if (!zqb_first_kind(hw) || !dev->ttl_workaround) {
        return LUMO_SUCCESS;
    }
    u8 link = 0;
    s32 ret_val = lumo_phy_has_link_generic(hw, 1, 0, &link);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (link) {
        if (dev->ttl_toggle_count == 0) {
            return LUMO_SUCCESS;
        }
        dev->ttl_toggle_count = 0;
        return lumo_write_phy_reg(hw, ZQB_PTG_TTL_CTRL, 0);
    }
    if (dev->ttl_toggle_count == 0) {
        u16 expansion = 0;
        ret_val = lumo_read_phy_reg(hw, ZQB_PTG_AUTONEG_EXP, &expansion);
        if (ret_val != LUMO_SUCCESS || !(expansion & ZQB_PTG_AUTONEG_EXP_PD_FAULT)) {
            return ret_val;
        }
        dev->ttl_toggle_count = 1;
    }
    if (dev->ttl_toggle_count > ZQB_TTL_TOGGLES) {
        dev->ttl_toggle_count = 0;
        return lumo_write_phy_reg(hw, ZQB_PTG_TTL_CTRL, 0);
    }
    const u16 value = (dev->ttl_toggle_count & 1) ? 2 : 0;
    dev->ttl_toggle_count++;
    return lumo_write_phy_reg(hw, ZQB_PTG_TTL_CTRL, value);
}

s32 lumo_update_tx_fifo_head_zqh(lumo_hw* hw, u32 length) {
    lumo_dev_spec_zqb* dev = &hw->dev_spec.zqb;
    if (hw->mac.type == lumo_zqh_11) {
        dev->tx_fifo_head += (length + ZQB_FIFO_HDR_AND_ALIGN) & ~ZQB_FIFO_ALIGN_MASK;
        if (dev->tx_fifo_head > dev->tx_fifo_size) {
            dev->tx_fifo_head -= dev->tx_fifo_size;
        }
    }
    return LUMO_SUCCESS;
}

s32 lumo_fifo_workaround_zqh(lumo_hw* hw, u16 length) {
    LUMO_DEBUG_FUNC();
    lumo_dev_spec_zqb* dev = &hw->dev_spec.zqb;
    if (hw->mac.type != lumo_zqh_11) {
        return LUMO_SUCCESS;
    }
    const u16 len = static_cast<u16>((length + ZQB_FIFO_HDR_AND_ALIGN) & ~ZQB_FIFO_ALIGN_MASK);
    if (len <= ZQB_FIFO_MAX_FRAME || static_cast<u32>(len) + dev->tx_fifo_head < dev->tx_fifo_size + ZQB_FIFO_GUARD) {
        return LUMO_SUCCESS;
    }
    // The pointers move only while the transmit path is idle.
    if (lumo_read_reg(hw, LUMO_TDT(0)) != lumo_read_reg(hw, LUMO_TDH(0))) {
        return LUMO_ERR_FIFO_BUSY;
    }
    if (lumo_read_reg(hw, LUMO_TDFT) != lumo_read_reg(hw, LUMO_TDFH)) {
        return LUMO_ERR_FIFO_BUSY;
    }
    if (lumo_read_reg(hw, LUMO_TDFTS) != lumo_read_reg(hw, LUMO_TDFHS)) {
        return LUMO_ERR_FIFO_BUSY;
    }
    const u32 tctl = lumo_read_reg(hw, LUMO_TCTL);
    lumo_write_reg(hw, LUMO_TCTL, tctl & ~ZQB_TCTL_EN);
    lumo_write_reg(hw, LUMO_TDFT, dev->tx_fifo_start);
    lumo_write_reg(hw, LUMO_TDFH, dev->tx_fifo_start);
    lumo_write_reg(hw, LUMO_TDFTS, dev->tx_fifo_start);
    lumo_write_reg(hw, LUMO_TDFHS, dev->tx_fifo_start);
    lumo_write_reg(hw, LUMO_TCTL, tctl);
    lumo_write_flush(hw);
    dev->tx_fifo_head = 0;
    return LUMO_SUCCESS;
}
