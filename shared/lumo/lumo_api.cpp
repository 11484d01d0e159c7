// Set-up of the gigabit shared code: the device-identifier table, the
// generic defaults of the operation tables, the family dispatch, and the
// wrappers through which callers invoke the tables.
#include "shared/lumo/lumo_api.h"

#include "shared/lumo/lumo_copper.h"
#include "shared/lumo/lumo_mac.h"
#include "shared/lumo/lumo_manage.h"
#include "shared/lumo/lumo_mbx.h"
#include "shared/lumo/lumo_nvm.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_phy.h"
#include "shared/lumo/lumo_vf.h"
#include "shared/lumo/lumo_vrblan.h"
#include "shared/lumo/lumo_zqa.h"
#include "shared/lumo/lumo_zqb.h"
#include "shared/lumo/lumo_zqc.h"
#include "shared/lumo/lumo_zqd.h"
#include "shared/lumo/lumo_zqj.h"
#include "shared/lumo/lumo_zqn.h"
#include "shared/lumo/lumo_zqwlan.h"

// ---- Device identifiers ----

const lumo_device_row Global_LumoDeviceTable[] = {
    {0x1000, lumo_zqc},     {0x1001, lumo_zqd},     {0x1004, lumo_zqd},     {0x1008, lumo_zqe},
    {0x1009, lumo_zqe},     {0x100C, lumo_zqe},     {0x100D, lumo_zqe},     {0x100E, lumo_zqa},
    {0x1015, lumo_zqa},     {0x1016, lumo_zqa},     {0x1017, lumo_zqa},     {0x101E, lumo_zqa},
    {0x100F, lumo_zqf_5},   {0x1011, lumo_zqf_5},   {0x1026, lumo_zqf_6},   {0x1027, lumo_zqf_6},
    {0x1028, lumo_zqf_6},   {0x1010, lumo_zqg_7},   {0x1012, lumo_zqg_7},   {0x101D, lumo_zqg_7},
    {0x1079, lumo_zqg_8},   {0x107A, lumo_zqg_8},   {0x107B, lumo_zqg_8},   {0x108A, lumo_zqg_8},
    {0x1099, lumo_zqg_8},   {0x109B, lumo_zqg_8},   {0x10B5, lumo_zqg_8},   {0x1013, lumo_zqb_9},
    {0x1014, lumo_zqb_9},   {0x1018, lumo_zqb_9},   {0x1076, lumo_zqb_10},  {0x1077, lumo_zqb_10},
    {0x1078, lumo_zqb_10},  {0x107C, lumo_zqb_10},  {0x1019, lumo_zqh_11},  {0x101A, lumo_zqh_11},
    {0x1075, lumo_zqh_12},  {0x105E, lumo_zqj},     {0x105F, lumo_zqj},     {0x1060, lumo_zqj},
    {0x10A0, lumo_zqj},     {0x10A1, lumo_zqj},     {0x10A4, lumo_zqj},     {0x10A5, lumo_zqj},
    {0x10BC, lumo_zqj},     {0x10C1, lumo_zqj},     {0x10D5, lumo_zqj},     {0x10D9, lumo_zqj},
    {0x10DA, lumo_zqj},     {0x107D, lumo_zqk},     {0x107E, lumo_zqk},     {0x107F, lumo_zqk},
    {0x10B9, lumo_zqk},     {0x108B, lumo_zql},     {0x108C, lumo_zql},     {0x109A, lumo_zql},
    {0x10D3, lumo_zqm},     {0x10F6, lumo_zqm},     {0xF0F3, lumo_zqm},     {0x150C, lumo_zqv},
    {0x1096, lumo_zqwlan},  {0x1098, lumo_zqwlan},  {0x10BA, lumo_zqwlan},  {0x10BB, lumo_zqwlan},
    {0x1049, lumo_vrb1lan}, {0x104A, lumo_vrb1lan}, {0x104B, lumo_vrb1lan}, {0x104C, lumo_vrb1lan},
    {0x104D, lumo_vrb1lan}, {0x10C4, lumo_vrb1lan}, {0x10C5, lumo_vrb1lan}, {0x1501, lumo_vrb1lan},
    {0x10BD, lumo_vrb2lan}, {0x10BF, lumo_vrb2lan}, {0x10C0, lumo_vrb2lan}, {0x10C2, lumo_vrb2lan},
    {0x10C3, lumo_vrb2lan}, {0x10CB, lumo_vrb2lan}, {0x10CC, lumo_vrb2lan}, {0x10CD, lumo_vrb2lan},
    {0x10CE, lumo_vrb2lan}, {0x10E5, lumo_vrb2lan}, {0x10F5, lumo_vrb2lan}, {0x294C, lumo_vrb2lan},
    {0x10DE, lumo_vrb3lan}, {0x10DF, lumo_vrb3lan}, {0x1525, lumo_vrb3lan}, {0xF0FC, lumo_vrb3lan},
    {0xF0FD, lumo_vrb3lan}, {0xF0FE, lumo_vrb3lan}, {0x10EA, lumo_qshlan},  {0x10EB, lumo_qshlan},
    {0x10EF, lumo_qshlan},  {0x10F0, lumo_qshlan},  {0x1506, lumo_qshlan},  {0x1519, lumo_qshlan},
    {0x1502, lumo_qshblan}, {0x1503, lumo_qshblan}, {0x10A7, lumo_zqn},     {0x10A9, lumo_zqn},
    {0x10AA, lumo_zqn},     {0x10AC, lumo_zqn},     {0x10D6, lumo_zqn},     {0x10E2, lumo_zqn},
    {0xF0E0, lumo_zqn},     {0x10C9, lumo_zqp},     {0x10E6, lumo_zqp},     {0x10E7, lumo_zqp},
    {0x10E8, lumo_zqp},     {0x150A, lumo_zqp},     {0x150D, lumo_zqp},     {0x1518, lumo_zqp},
    {0x1526, lumo_zqp},     {0xF0E1, lumo_zqp},     {0x0436, lumo_zqu},     {0x0438, lumo_zqu},
    {0x1509, lumo_zqu},     {0x150E, lumo_zqu},     {0x150F, lumo_zqu},     {0x1510, lumo_zqu},
    {0x1511, lumo_zqu},     {0x1516, lumo_zqu},     {0x1527, lumo_zqu},     {0xF0E2, lumo_zqu},
    {0x151F, lumo_zqx},     {0x1521, lumo_zqx},     {0x1522, lumo_zqx},     {0x1523, lumo_zqx},
    {0x1524, lumo_zqx},     {0xF0F8, lumo_zqx},     {0xF0F9, lumo_zqx},     {0x10CA, lumo_zqp_vf},
    {0x1520, lumo_zqx_vf},
};
const u32 Global_LumoDeviceTableRows = sizeof(Global_LumoDeviceTable) / sizeof(Global_LumoDeviceTable[0]);

s32 lumo_set_mac_type(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    for (const lumo_device_row& row : Global_LumoDeviceTable) {
        if (row.device_id == hw->device_id) {
            hw->mac.type = row.mac_type;
            return LUMO_SUCCESS;
        }
    }
    return LUMO_ERR_MAC_TYPE;
}

// ---- Families ----

// Which family fills slot 0 of the tables for each range of MAC types. A
// family whose code is not in this build has no entry point and keeps the
// generic defaults; a MAC type outside every range is not supported.
static const struct {
    u32 first;
    u32 last;
    void (*init_function_pointers)(lumo_hw*);
} Global_LumoFamilies[] = {
    {lumo_zqc, lumo_zqc, lumo_init_function_pointers_zqc},             // zqc
    {lumo_zqd, lumo_zqe, lumo_init_function_pointers_zqd},             // zqd, zqe
    {lumo_zqa, lumo_zqg_8, lumo_init_function_pointers_zqa},           // zqa, zqf, zqg
    {lumo_zqb_9, lumo_zqh_12, lumo_init_function_pointers_zqb},        // zqb, zqh
    {lumo_zqj, lumo_zqv, lumo_init_function_pointers_zqj},             // zqj, zqk, zql, zqm, zqv
    {lumo_zqwlan, lumo_zqwlan, lumo_init_function_pointers_zqwlan},    // zqwlan
    {lumo_vrb1lan, lumo_qshblan, lumo_init_function_pointers_vrblan},  // integrated LAN
    {lumo_zqn, lumo_zqx, lumo_init_function_pointers_zqn},             // zqn, zqp, zqu, zqx
    {lumo_zqp_vf, lumo_zqp_vf, lumo_init_function_pointers_vf},        // virtual function
};

s32 lumo_setup_init_funcs(lumo_hw* hw, bool init_device) {
    LUMO_DEBUG_FUNC();
    s32 ret_val = lumo_set_mac_type(hw);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: ERROR: MAC type could not be set properly.\n");
        return ret_val;
    }
    if (hw->hw_addr == 0) {
        LUMO_DEBUG_OUT("%s: ERROR: Registers not mapped\n");
        return LUMO_ERR_CONFIG;
    }

    lumo_init_mac_ops_generic(hw);
    lumo_init_phy_ops_generic(hw);
    lumo_init_nvm_ops_generic(hw);
    lumo_init_mbx_ops_generic(hw);

    bool supported = false;
    for (const auto& family : Global_LumoFamilies) {
        if (hw->mac.type >= family.first && hw->mac.type <= family.last) {
            if (family.init_function_pointers != nullptr) {
                family.init_function_pointers(hw);
            }
            supported = true;
            break;
        }
    }
    if (!supported) {
        LUMO_DEBUG_OUT("%s: Hardware not supported\n");
        return LUMO_ERR_CONFIG;
    }

    if (!init_device) {
        return LUMO_SUCCESS;
    }
    ret_val = lumo_init_mac_params(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_init_nvm_params(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_init_phy_params(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    return lumo_init_mbx_params(hw);
}

// ---- Parameter functions (slot 0 of each table) ----

s32 lumo_init_mac_params(lumo_hw* hw) {
    if (hw->mac.ops.init_mac_params == nullptr) {
        LUMO_DEBUG_OUT("%s: mac.init_mac_params was NULL\n");
        return LUMO_ERR_CONFIG;
    }
    const s32 ret_val = hw->mac.ops.init_mac_params(hw);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: MAC Initialization Error\n");
    }
    return ret_val;
}

s32 lumo_init_nvm_params(lumo_hw* hw) {
    if (hw->nvm.ops.init_nvm_params == nullptr) {
        LUMO_DEBUG_OUT("%s: nvm.init_nvm_params was NULL\n");
        return LUMO_ERR_CONFIG;
    }
    hw->nvm.spi_write_delay_ms = 10;
    const s32 ret_val = hw->nvm.ops.init_nvm_params(hw);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: NVM Initialization Error\n");
    }
    return ret_val;
}

s32 lumo_init_phy_params(lumo_hw* hw) {
    if (hw->phy.ops.init_phy_params == nullptr) {
        LUMO_DEBUG_OUT("%s: phy.init_phy_params was NULL\n");
        return LUMO_ERR_CONFIG;
    }
    const s32 ret_val = hw->phy.ops.init_phy_params(hw);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: PHY Initialization Error\n");
    }
    return ret_val;
}

s32 lumo_init_mbx_params(lumo_hw* hw) {
    if (hw->mbx.ops.init_mbx_params == nullptr) {
        LUMO_DEBUG_OUT("%s: mbx.init_mbx_params was NULL\n");
        return LUMO_ERR_CONFIG;
    }
    const s32 ret_val = hw->mbx.ops.init_mbx_params(hw);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Mailbox Initialization Error\n");
    }
    return ret_val;
}

// ---- Generic defaults ----

void lumo_init_mac_ops_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_operations* mac = &hw->mac.ops;
    mac->init_mac_params = lumo_null_ops_generic;
    mac->id_led_init = nullptr;
    mac->blink_led = lumo_null_ops_generic;
    mac->check_for_link = lumo_null_ops_generic;
    mac->check_mng_mode = lumo_null_mng_mode;
    mac->cleanup_led = lumo_null_ops_generic;
    mac->clear_hw_cntrs = lumo_null_mac_generic;
    mac->clear_vfta = lumo_null_mac_generic;
    mac->get_bus_info = lumo_null_ops_generic;
    mac->set_lan_id = lumo_set_lan_id_multi_port_pcie;
    mac->get_link_up_info = lumo_null_link_info;
    mac->led_on = lumo_null_ops_generic;
    mac->led_off = lumo_null_ops_generic;
    mac->update_mc_addr_list = lumo_null_update_mc;
    mac->reset_hw = lumo_null_ops_generic;
    mac->init_hw = lumo_null_ops_generic;
    mac->shutdown_serdes = nullptr;
    mac->power_up_serdes = nullptr;
    mac->setup_link = lumo_null_ops_generic;
    mac->setup_physical_interface = lumo_null_ops_generic;
    mac->setup_led = lumo_null_ops_generic;
    mac->write_vfta = lumo_null_write_vfta;
    mac->config_collision_dist = lumo_config_collision_dist_generic;
    mac->rar_set = lumo_rar_set_generic;
    mac->read_mac_addr = lumo_read_mac_addr_generic;
    mac->validate_mdi_setting = lumo_validate_mdi_setting_generic;
    mac->get_mac_addr = lumo_get_mac_addr_generic;
    mac->mng_host_if_write = lumo_mng_host_if_write_generic;
    mac->mng_write_cmd_header = lumo_mng_write_cmd_header_generic;
    mac->mng_enable_host_if = lumo_mng_enable_host_if_generic;
    mac->wait_autoneg = lumo_wait_autoneg_generic;
}

void lumo_init_nvm_ops_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_nvm_operations* nvm = &hw->nvm.ops;
    nvm->init_nvm_params = lumo_null_ops_generic;
    nvm->acquire = lumo_null_ops_generic;
    nvm->read = lumo_null_read_nvm;
    nvm->release = lumo_null_nvm_generic;
    nvm->reload = lumo_reload_nvm_generic;
    nvm->update = lumo_null_update_nvm;
    nvm->valid_led_default = lumo_null_led_default;
    nvm->validate = lumo_null_ops_generic;
    nvm->write = lumo_null_write_nvm;
}

void lumo_init_mbx_ops_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mbx_operations* mbx = &hw->mbx.ops;
    mbx->init_mbx_params = lumo_null_ops_generic;
    mbx->read = lumo_null_mbx_transact;
    mbx->write = lumo_null_mbx_transact;
    mbx->read_posted = lumo_read_posted_mbx;
    mbx->write_posted = lumo_write_posted_mbx;
    mbx->check_for_msg = lumo_null_mbx_check_for_flag;
    mbx->check_for_ack = lumo_null_mbx_check_for_flag;
    mbx->check_for_rst = lumo_null_mbx_check_for_flag;
}

// ---- The do-nothing defaults ----

s32 lumo_null_ops_generic(lumo_hw* hw) {
    (void)hw;
    LUMO_DEBUG_FUNC();
    return LUMO_SUCCESS;
}

bool lumo_null_mng_mode(lumo_hw* hw) {
    (void)hw;
    LUMO_DEBUG_FUNC();
    return false;
}

s32 lumo_null_link_info(lumo_hw* hw, u16* speed, u16* duplex) {
    (void)hw;
    (void)speed;
    (void)duplex;
    LUMO_DEBUG_FUNC();
    return LUMO_SUCCESS;
}

s32 lumo_null_read_nvm(lumo_hw* hw, u16 offset, u16 words, u16* data) {
    (void)hw;
    (void)offset;
    (void)words;
    (void)data;
    LUMO_DEBUG_FUNC();
    return LUMO_SUCCESS;
}

s32 lumo_null_led_default(lumo_hw* hw, u16* data) {
    (void)hw;
    (void)data;
    LUMO_DEBUG_FUNC();
    return LUMO_SUCCESS;
}

// A family without NVM code of its own writes nothing: saying so keeps a
// caller from reporting words as written that never reached the part.
s32 lumo_null_write_nvm(lumo_hw* hw, u16 offset, u16 words, u16* data) {
    (void)hw;
    (void)offset;
    (void)words;
    (void)data;
    LUMO_DEBUG_FUNC();
    return LUMO_ERR_CONFIG;
}

// Likewise for the checksum word it would have to store.
s32 lumo_null_update_nvm(lumo_hw* hw) {
    (void)hw;
    LUMO_DEBUG_FUNC();
    return LUMO_ERR_CONFIG;
}

s32 lumo_null_mbx_transact(lumo_hw* hw, u32* message, u16 size, u16 mbx_id) {
    (void)hw;
    (void)message;
    (void)size;
    (void)mbx_id;
    LUMO_DEBUG_FUNC();
    return LUMO_SUCCESS;
}

s32 lumo_null_mbx_check_for_flag(lumo_hw* hw, u16 mbx_id) {
    (void)hw;
    (void)mbx_id;
    LUMO_DEBUG_FUNC();
    return LUMO_SUCCESS;
}

void lumo_null_mac_generic(lumo_hw* hw) {
    (void)hw;
    LUMO_DEBUG_FUNC();
}

void lumo_null_nvm_generic(lumo_hw* hw) {
    (void)hw;
    LUMO_DEBUG_FUNC();
}

void lumo_null_write_vfta(lumo_hw* hw, u32 index, u32 value) {
    (void)hw;
    (void)index;
    (void)value;
    LUMO_DEBUG_FUNC();
}

void lumo_null_update_mc(lumo_hw* hw, u8* addresses, u32 count) {
    (void)hw;
    (void)addresses;
    (void)count;
    LUMO_DEBUG_FUNC();
}

// ---- MAC wrappers ----

s32 lumo_id_led_init(lumo_hw* hw) {
    return hw->mac.ops.id_led_init ? hw->mac.ops.id_led_init(hw) : LUMO_SUCCESS;
}

s32 lumo_blink_led(lumo_hw* hw) {
    return hw->mac.ops.blink_led ? hw->mac.ops.blink_led(hw) : LUMO_SUCCESS;
}

s32 lumo_check_for_link(lumo_hw* hw) {
    return hw->mac.ops.check_for_link ? hw->mac.ops.check_for_link(hw) : LUMO_ERR_CONFIG;
}

bool lumo_check_mng_mode(lumo_hw* hw) {
    return hw->mac.ops.check_mng_mode ? hw->mac.ops.check_mng_mode(hw) : false;
}

s32 lumo_cleanup_led(lumo_hw* hw) {
    return hw->mac.ops.cleanup_led ? hw->mac.ops.cleanup_led(hw) : LUMO_SUCCESS;
}

void lumo_clear_hw_cntrs(lumo_hw* hw) {
    if (hw->mac.ops.clear_hw_cntrs) {
        hw->mac.ops.clear_hw_cntrs(hw);
    }
}

void lumo_clear_vfta(lumo_hw* hw) {
    if (hw->mac.ops.clear_vfta) {
        hw->mac.ops.clear_vfta(hw);
    }
}

s32 lumo_get_bus_info(lumo_hw* hw) {
    return hw->mac.ops.get_bus_info ? hw->mac.ops.get_bus_info(hw) : LUMO_SUCCESS;
}

s32 lumo_get_speed_and_duplex(lumo_hw* hw, u16* speed, u16* duplex) {
    return hw->mac.ops.get_link_up_info ? hw->mac.ops.get_link_up_info(hw, speed, duplex) : LUMO_ERR_CONFIG;
}

s32 lumo_led_on(lumo_hw* hw) {
    return hw->mac.ops.led_on ? hw->mac.ops.led_on(hw) : LUMO_SUCCESS;
}

s32 lumo_led_off(lumo_hw* hw) {
    return hw->mac.ops.led_off ? hw->mac.ops.led_off(hw) : LUMO_SUCCESS;
}

void lumo_update_mc_addr_list(lumo_hw* hw, u8* mc_addr_list, u32 mc_addr_count) {
    if (hw->mac.ops.update_mc_addr_list) {
        hw->mac.ops.update_mc_addr_list(hw, mc_addr_list, mc_addr_count);
    }
}

s32 lumo_reset_hw(lumo_hw* hw) {
    if (!hw->mac.ops.reset_hw) {
        return LUMO_ERR_CONFIG;
    }
    // A reset may bring back a read engine that timed out: after it the
    // port's NVM is asked again.
    hw->nvm.read_timed_out = false;
    return hw->mac.ops.reset_hw(hw);
}

s32 lumo_init_hw(lumo_hw* hw) {
    return hw->mac.ops.init_hw ? hw->mac.ops.init_hw(hw) : LUMO_ERR_CONFIG;
}

void lumo_shutdown_fiber_serdes_link(lumo_hw* hw) {
    if (hw->mac.ops.shutdown_serdes) {
        hw->mac.ops.shutdown_serdes(hw);
    }
}

void lumo_power_up_fiber_serdes_link(lumo_hw* hw) {
    if (hw->mac.ops.power_up_serdes) {
        hw->mac.ops.power_up_serdes(hw);
    }
}

s32 lumo_setup_link(lumo_hw* hw) {
    return hw->mac.ops.setup_link ? hw->mac.ops.setup_link(hw) : LUMO_ERR_CONFIG;
}

s32 lumo_setup_led(lumo_hw* hw) {
    return hw->mac.ops.setup_led ? hw->mac.ops.setup_led(hw) : LUMO_SUCCESS;
}

void lumo_write_vfta(lumo_hw* hw, u32 offset, u32 value) {
    if (hw->mac.ops.write_vfta) {
        hw->mac.ops.write_vfta(hw, offset, value);
    }
}

void lumo_config_collision_dist(lumo_hw* hw) {
    if (hw->mac.ops.config_collision_dist) {
        hw->mac.ops.config_collision_dist(hw);
    }
}

void lumo_rar_set(lumo_hw* hw, u8* addr, u32 index) {
    if (hw->mac.ops.rar_set) {
        hw->mac.ops.rar_set(hw, addr, index);
    }
}

s32 lumo_read_mac_addr(lumo_hw* hw) {
    return hw->mac.ops.read_mac_addr ? hw->mac.ops.read_mac_addr(hw) : lumo_read_mac_addr_generic(hw);
}

s32 lumo_validate_mdi_setting(lumo_hw* hw) {
    return hw->mac.ops.validate_mdi_setting ? hw->mac.ops.validate_mdi_setting(hw) : LUMO_SUCCESS;
}

void lumo_get_mac_addr(lumo_hw* hw, u8* addr) {
    if (hw->mac.ops.get_mac_addr) {
        hw->mac.ops.get_mac_addr(hw, addr);
    }
}

s32 lumo_mng_host_if_write(lumo_hw* hw, u8* buffer, u16 length, u16 offset, u8* sum) {
    return hw->mac.ops.mng_host_if_write ? hw->mac.ops.mng_host_if_write(hw, buffer, length, offset, sum)
                                         : LUMO_NOT_IMPLEMENTED;
}

s32 lumo_mng_write_cmd_header(lumo_hw* hw, lumo_host_mng_command_header* hdr) {
    return hw->mac.ops.mng_write_cmd_header ? hw->mac.ops.mng_write_cmd_header(hw, hdr) : LUMO_NOT_IMPLEMENTED;
}

s32 lumo_mng_enable_host_if(lumo_hw* hw) {
    return hw->mac.ops.mng_enable_host_if ? hw->mac.ops.mng_enable_host_if(hw) : LUMO_NOT_IMPLEMENTED;
}

s32 lumo_wait_autoneg(lumo_hw* hw) {
    return hw->mac.ops.wait_autoneg ? hw->mac.ops.wait_autoneg(hw) : LUMO_SUCCESS;
}

// ---- PHY wrappers ----

s32 lumo_acquire_phy(lumo_hw* hw) {
    return hw->phy.ops.acquire ? hw->phy.ops.acquire(hw) : LUMO_SUCCESS;
}

s32 lumo_cfg_on_link_up(lumo_hw* hw) {
    return hw->phy.ops.cfg_on_link_up ? hw->phy.ops.cfg_on_link_up(hw) : LUMO_SUCCESS;
}

s32 lumo_check_polarity(lumo_hw* hw) {
    return hw->phy.ops.check_polarity ? hw->phy.ops.check_polarity(hw) : LUMO_SUCCESS;
}

s32 lumo_check_reset_block(lumo_hw* hw) {
    return hw->phy.ops.check_reset_block ? hw->phy.ops.check_reset_block(hw) : LUMO_SUCCESS;
}

s32 lumo_phy_commit(lumo_hw* hw) {
    return hw->phy.ops.commit ? hw->phy.ops.commit(hw) : LUMO_SUCCESS;
}

s32 lumo_get_cable_length(lumo_hw* hw) {
    return hw->phy.ops.get_cable_length ? hw->phy.ops.get_cable_length(hw) : LUMO_SUCCESS;
}

s32 lumo_get_phy_info(lumo_hw* hw) {
    return hw->phy.ops.get_info ? hw->phy.ops.get_info(hw) : LUMO_SUCCESS;
}

s32 lumo_read_phy_reg(lumo_hw* hw, u32 offset, u16* data) {
    return hw->phy.ops.read_reg ? hw->phy.ops.read_reg(hw, offset, data) : LUMO_SUCCESS;
}

s32 lumo_read_pqd_reg(lumo_hw* hw, u32 offset, u16* data) {
    return lumo_read_pqd_reg_generic(hw, offset, data);
}

s32 lumo_write_pqd_reg(lumo_hw* hw, u32 offset, u16 data) {
    return lumo_write_pqd_reg_generic(hw, offset, data);
}

s32 lumo_check_downshift(lumo_hw* hw) {
    return lumo_check_downshift_generic(hw);
}

void lumo_release_phy(lumo_hw* hw) {
    if (hw->phy.ops.release) {
        hw->phy.ops.release(hw);
    }
}

s32 lumo_phy_hw_reset(lumo_hw* hw) {
    return hw->phy.ops.reset ? hw->phy.ops.reset(hw) : LUMO_SUCCESS;
}

s32 lumo_set_d0_lplu_state(lumo_hw* hw, bool active) {
    return hw->phy.ops.set_d0_lplu_state ? hw->phy.ops.set_d0_lplu_state(hw, active) : LUMO_SUCCESS;
}

s32 lumo_set_d3_lplu_state(lumo_hw* hw, bool active) {
    return hw->phy.ops.set_d3_lplu_state ? hw->phy.ops.set_d3_lplu_state(hw, active) : LUMO_SUCCESS;
}

s32 lumo_write_phy_reg(lumo_hw* hw, u32 offset, u16 data) {
    return hw->phy.ops.write_reg ? hw->phy.ops.write_reg(hw, offset, data) : LUMO_SUCCESS;
}

s32 lumo_power_up_phy(lumo_hw* hw) {
    if (hw->phy.ops.power_up) {
        hw->phy.ops.power_up(hw);
    }
    return lumo_setup_link(hw);
}

void lumo_power_down_phy(lumo_hw* hw) {
    if (hw->phy.ops.power_down) {
        hw->phy.ops.power_down(hw);
    }
}

// ---- NVM wrappers ----

s32 lumo_read_nvm(lumo_hw* hw, u16 offset, u16 words, u16* data) {
    return hw->nvm.ops.read ? hw->nvm.ops.read(hw, offset, words, data) : LUMO_ERR_CONFIG;
}

void lumo_reload_nvm(lumo_hw* hw) {
    if (hw->nvm.ops.reload) {
        hw->nvm.ops.reload(hw);
    }
}

s32 lumo_update_nvm_checksum(lumo_hw* hw) {
    return hw->nvm.ops.update ? hw->nvm.ops.update(hw) : LUMO_ERR_CONFIG;
}

s32 lumo_validate_nvm_checksum(lumo_hw* hw) {
    return hw->nvm.ops.validate ? hw->nvm.ops.validate(hw) : LUMO_ERR_CONFIG;
}

s32 lumo_write_nvm(lumo_hw* hw, u16 offset, u16 words, u16* data) {
    return hw->nvm.ops.write ? hw->nvm.ops.write(hw, offset, words, data) : LUMO_SUCCESS;
}

// ---- Mailbox wrappers ----

s32 lumo_read_mbx(lumo_hw* hw, u32* msg, u16 size, u16 mbx_id) {
    LUMO_DEBUG_FUNC();
    if (size > hw->mbx.size) {
        size = hw->mbx.size;
    }
    return hw->mbx.ops.read ? hw->mbx.ops.read(hw, msg, size, mbx_id) : LUMO_ERR_MBX;
}

s32 lumo_write_mbx(lumo_hw* hw, u32* msg, u16 size, u16 mbx_id) {
    LUMO_DEBUG_FUNC();
    if (size > hw->mbx.size) {
        return LUMO_ERR_MBX;
    }
    return hw->mbx.ops.write ? hw->mbx.ops.write(hw, msg, size, mbx_id) : LUMO_SUCCESS;
}

s32 lumo_check_for_msg(lumo_hw* hw, u16 mbx_id) {
    LUMO_DEBUG_FUNC();
    return hw->mbx.ops.check_for_msg ? hw->mbx.ops.check_for_msg(hw, mbx_id) : LUMO_ERR_MBX;
}

s32 lumo_check_for_ack(lumo_hw* hw, u16 mbx_id) {
    LUMO_DEBUG_FUNC();
    return hw->mbx.ops.check_for_ack ? hw->mbx.ops.check_for_ack(hw, mbx_id) : LUMO_ERR_MBX;
}

s32 lumo_check_for_rst(lumo_hw* hw, u16 mbx_id) {
    LUMO_DEBUG_FUNC();
    return hw->mbx.ops.check_for_rst ? hw->mbx.ops.check_for_rst(hw, mbx_id) : LUMO_ERR_MBX;
}

// ---- Pass-through ----

s32 lumo_read_pba_num(lumo_hw* hw, u32* pba_num) {
    return lumo_read_pba_num_generic(hw, pba_num);
}

s32 lumo_read_pba_length(lumo_hw* hw, u32* pba_num_size) {
    return lumo_read_pba_length_generic(hw, pba_num_size);
}

s32 lumo_read_pba_string(lumo_hw* hw, u8* pba_num, u32 pba_num_size) {
    return lumo_read_pba_string_generic(hw, pba_num, pba_num_size);
}

s32 lumo_write_8bit_ctrl_reg(lumo_hw* hw, u32 reg, u32 offset, u8 data) {
    return lumo_write_8bit_ctrl_reg_generic(hw, reg, offset, data);
}

u32 lumo_hash_mc_addr(lumo_hw* hw, u8* mc_addr) {
    return lumo_hash_mc_addr_generic(hw, mc_addr);
}

s32 lumo_disable_pcie_master(lumo_hw* hw) {
    return lumo_disable_pcie_master_generic(hw);
}

void lumo_update_adaptive(lumo_hw* hw) {
    lumo_update_adaptive_generic(hw);
}

void lumo_reset_adaptive(lumo_hw* hw) {
    lumo_reset_adaptive_generic(hw);
}
