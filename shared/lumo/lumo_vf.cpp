// The PF/VF mailbox (both ends) and the virtual function's port.
#include "shared/lumo/lumo_vf.h"

#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_link.h"
#include "shared/lumo/lumo_mac.h"
#include "shared/lumo/lumo_mbx.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_regs.h"

#define VF_RESET_POLLS 200
#define VF_RESET_POLL_US 5
#define VF_RESET_REPLY_MS 10
#define VF_POSTED_DELAY_US 500

// ---- Parameter set-up ----

// The mailbox's fields for either end; posted operations wait for a time-out
// their user sets (the VF's reset).
static void lumo_init_mbx_fields(lumo_hw* hw, u32 usec_delay) {
    lumo_mbx_info* mbx = &hw->mbx;
    mbx->timeout = 0;
    mbx->usec_delay = usec_delay;
    mbx->size = LUMO_VF_MBX_SIZE;
    mbx->msgs_tx = 0;
    mbx->msgs_rx = 0;
    mbx->reqs = 0;
    mbx->acks = 0;
    mbx->rsts = 0;
    mbx->ops.read_posted = lumo_read_posted_mbx;
    mbx->ops.write_posted = lumo_write_posted_mbx;
}

s32 lumo_init_mbx_params_pf(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->mac.type != lumo_zqp && hw->mac.type != lumo_zqx) {
        return LUMO_SUCCESS;
    }
    lumo_init_mbx_fields(hw, 0);
    lumo_mbx_operations* ops = &hw->mbx.ops;
    ops->read = lumo_read_mbx_pf;
    ops->write = lumo_write_mbx_pf;
    ops->check_for_msg = lumo_check_for_msg_pf;
    ops->check_for_ack = lumo_check_for_ack_pf;
    ops->check_for_rst = lumo_check_for_rst_pf;
    return LUMO_SUCCESS;
}

s32 lumo_init_mbx_params_vf(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_init_mbx_fields(hw, VF_POSTED_DELAY_US);
    lumo_mbx_operations* ops = &hw->mbx.ops;
    ops->read = lumo_read_mbx_vf;
    ops->write = lumo_write_mbx_vf;
    ops->check_for_msg = lumo_check_for_msg_vf;
    ops->check_for_ack = lumo_check_for_ack_vf;
    ops->check_for_rst = lumo_check_for_rst_vf;
    return LUMO_SUCCESS;
}

// ---- PF side ----

s32 lumo_obtain_mbx_lock_pf(lumo_hw* hw, u16 vf_number) {
    LUMO_DEBUG_FUNC();
    lumo_write_reg(hw, LUMO_PF_MBX_CTRL(vf_number), LUMO_P2VMAILBOX_PFU);
    return (lumo_read_reg(hw, LUMO_PF_MBX_CTRL(vf_number)) & LUMO_P2VMAILBOX_PFU) ? LUMO_SUCCESS : LUMO_ERR_MBX;
}

s32 lumo_write_mbx_pf(lumo_hw* hw, u32* msg, u16 size, u16 vf_number) {
    LUMO_DEBUG_FUNC();
    const s32 ret_val = lumo_obtain_mbx_lock_pf(hw, vf_number);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // Indications left from an earlier exchange would be taken for answers.
    (void)lumo_check_for_msg_pf(hw, vf_number);
    (void)lumo_check_for_ack_pf(hw, vf_number);
    for (u16 i = 0; i < size; i++) {
        lumo_write_reg(hw, LUMO_PF_MBX_MEM(vf_number) + 4u * i, msg[i]);
    }
    lumo_write_reg(hw, LUMO_PF_MBX_CTRL(vf_number), LUMO_P2VMAILBOX_STS);
    hw->mbx.msgs_tx++;
    return LUMO_SUCCESS;
}

s32 lumo_read_mbx_pf(lumo_hw* hw, u32* msg, u16 size, u16 vf_number) {
    LUMO_DEBUG_FUNC();
    const s32 ret_val = lumo_obtain_mbx_lock_pf(hw, vf_number);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    for (u16 i = 0; i < size; i++) {
        msg[i] = lumo_read_reg(hw, LUMO_PF_MBX_MEM(vf_number) + 4u * i);
    }
    lumo_write_reg(hw, LUMO_PF_MBX_CTRL(vf_number), LUMO_P2VMAILBOX_ACK);
    hw->mbx.msgs_rx++;
    return LUMO_SUCCESS;
}

s32 lumo_check_for_bit_pf(lumo_hw* hw, u32 mask) {
    LUMO_DEBUG_FUNC();
    if (lumo_read_reg(hw, LUMO_MBVFICR) & mask) {
        lumo_write_reg(hw, LUMO_MBVFICR, mask);
        return LUMO_SUCCESS;
    }
    return LUMO_ERR_MBX;
}

s32 lumo_check_for_msg_pf(lumo_hw* hw, u16 vf_number) {
    LUMO_DEBUG_FUNC();
    const s32 ret_val = lumo_check_for_bit_pf(hw, LUMO_MBVFICR_VFREQ_VF1 << vf_number);
    if (ret_val == LUMO_SUCCESS) {
        hw->mbx.reqs++;
    }
    return ret_val;
}

s32 lumo_check_for_ack_pf(lumo_hw* hw, u16 vf_number) {
    LUMO_DEBUG_FUNC();
    const s32 ret_val = lumo_check_for_bit_pf(hw, LUMO_MBVFICR_VFACK_VF1 << vf_number);
    if (ret_val == LUMO_SUCCESS) {
        hw->mbx.acks++;
    }
    return ret_val;
}

s32 lumo_check_for_rst_pf(lumo_hw* hw, u16 vf_number) {
    LUMO_DEBUG_FUNC();
    const u32 bit = 1u << vf_number;
    if (lumo_read_reg(hw, LUMO_VFLRE) & bit) {
        lumo_write_reg(hw, LUMO_VFLRE, bit);
        hw->mbx.rsts++;
        return LUMO_SUCCESS;
    }
    return LUMO_ERR_MBX;
}

// ---- VF side ----

u32 lumo_read_v2p_mailbox(lumo_hw* hw) {
    const u32 v2p = lumo_read_reg(hw, LUMO_V2PMAILBOX);
    const u32 seen = v2p | hw->dev_spec.vf.v2p_mailbox;
    hw->dev_spec.vf.v2p_mailbox |= v2p & LUMO_V2PMAILBOX_R2C_BITS;
    return seen;
}

s32 lumo_check_for_bit_vf(lumo_hw* hw, u32 mask) {
    const u32 v2p = lumo_read_v2p_mailbox(hw);
    const s32 ret_val = (v2p & mask) ? LUMO_SUCCESS : LUMO_ERR_MBX;
    hw->dev_spec.vf.v2p_mailbox &= ~mask;
    return ret_val;
}

s32 lumo_check_for_msg_vf(lumo_hw* hw, u16 mbx_id) {
    LUMO_DEBUG_FUNC();
    (void)mbx_id;
    const s32 ret_val = lumo_check_for_bit_vf(hw, LUMO_V2PMAILBOX_PFSTS);
    if (ret_val == LUMO_SUCCESS) {
        hw->mbx.reqs++;
    }
    return ret_val;
}

s32 lumo_check_for_ack_vf(lumo_hw* hw, u16 mbx_id) {
    LUMO_DEBUG_FUNC();
    (void)mbx_id;
    const s32 ret_val = lumo_check_for_bit_vf(hw, LUMO_V2PMAILBOX_PFACK);
    if (ret_val == LUMO_SUCCESS) {
        hw->mbx.acks++;
    }
    return ret_val;
}

s32 lumo_check_for_rst_vf(lumo_hw* hw, u16 mbx_id) {
    LUMO_DEBUG_FUNC();
    (void)mbx_id;
    const s32 ret_val = lumo_check_for_bit_vf(hw, LUMO_V2PMAILBOX_RSTI | LUMO_V2PMAILBOX_RSTD);
    if (ret_val == LUMO_SUCCESS) {
        hw->mbx.rsts++;
    }
    return ret_val;
}

s32 lumo_obtain_mbx_lock_vf(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_write_reg(hw, LUMO_V2PMAILBOX, LUMO_V2PMAILBOX_VFU);
    return (lumo_read_v2p_mailbox(hw) & LUMO_V2PMAILBOX_VFU) ? LUMO_SUCCESS : LUMO_ERR_MBX;
}

s32 lumo_write_mbx_vf(lumo_hw* hw, u32* msg, u16 size, u16 mbx_id) {
    LUMO_DEBUG_FUNC();
    const s32 ret_val = lumo_obtain_mbx_lock_vf(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    (void)lumo_check_for_msg_vf(hw, mbx_id);
    (void)lumo_check_for_ack_vf(hw, mbx_id);
    for (u16 i = 0; i < size; i++) {
        lumo_write_reg(hw, LUMO_VF_MBX_MEM + 4u * i, msg[i]);
    }
    hw->mbx.msgs_tx++;
    lumo_write_reg(hw, LUMO_V2PMAILBOX, LUMO_V2PMAILBOX_REQ);
    return LUMO_SUCCESS;
}

s32 lumo_read_mbx_vf(lumo_hw* hw, u32* msg, u16 size, u16 mbx_id) {
    LUMO_DEBUG_FUNC();
    (void)mbx_id;
    const s32 ret_val = lumo_obtain_mbx_lock_vf(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    for (u16 i = 0; i < size; i++) {
        msg[i] = lumo_read_reg(hw, LUMO_VF_MBX_MEM + 4u * i);
    }
    lumo_write_reg(hw, LUMO_V2PMAILBOX, LUMO_V2PMAILBOX_ACK);
    hw->mbx.msgs_rx++;
    return LUMO_SUCCESS;
}

// ---- The VF port ----

void lumo_init_function_pointers_vf(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    hw->mac.ops.init_mac_params = lumo_init_mac_params_vf;
    hw->nvm.ops.init_nvm_params = lumo_init_nvm_params_vf;
    hw->phy.ops.init_phy_params = lumo_init_phy_params_vf;
    hw->mbx.ops.init_mbx_params = lumo_init_mbx_params_vf;
}

s32 lumo_init_mac_params_vf(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    lumo_mac_operations* ops = &mac->ops;
    hw->phy.media_type = lumo_media_type_unknown;
    mac->asf_firmware_present = 0;
    mac->arc_subsystem_valid = 0;
    mac->adaptive_ifs = 0;
    mac->mta_reg_count = 128;
    mac->rar_entry_count = 1;

    ops->get_bus_info = lumo_get_bus_info_pcie_vf;
    ops->reset_hw = lumo_reset_hw_vf;
    ops->init_hw = lumo_init_hw_vf;
    ops->setup_link = lumo_setup_link_vf;
    ops->check_for_link = lumo_check_for_link_vf;
    ops->get_link_up_info = lumo_get_link_up_info_vf;
    ops->update_mc_addr_list = lumo_update_mc_addr_list_vf;
    ops->rar_set = lumo_rar_set_vf;
    ops->read_mac_addr = lumo_read_mac_addr_vf;
    return LUMO_SUCCESS;
}

s32 lumo_init_nvm_params_vf(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    hw->nvm.type = lumo_nvm_none;
    hw->nvm.ops.acquire = lumo_acquire_vf;
    hw->nvm.ops.release = lumo_release_vf;
    return LUMO_SUCCESS;
}

s32 lumo_init_phy_params_vf(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    hw->phy.type = lumo_phy_vf;
    hw->phy.ops.acquire = lumo_acquire_vf;
    hw->phy.ops.release = lumo_release_vf;
    return LUMO_SUCCESS;
}

// The NVM and the PHY belong to the PF.
s32 lumo_acquire_vf(lumo_hw* hw) {
    (void)hw;
    return LUMO_ERR_PHY;
}

void lumo_release_vf(lumo_hw* hw) {
    (void)hw;
}

s32 lumo_get_bus_info_pcie_vf(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    hw->bus.type = lumo_bus_type_reserved;
    hw->bus.speed = lumo_bus_speed_2500;
    return LUMO_SUCCESS;
}

s32 lumo_setup_link_vf(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    (void)hw;
    return LUMO_SUCCESS;
}

s32 lumo_get_link_up_info_vf(lumo_hw* hw, u16* speed, u16* duplex) {
    LUMO_DEBUG_FUNC();
    return lumo_get_speed_and_duplex_copper_generic(hw, speed, duplex);
}

s32 lumo_reset_hw_vf(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mbx_info* mbx = &hw->mbx;
    LUMO_DEBUG_OUT("%s: Issuing a function level reset to MAC\n");
    lumo_write_reg(hw, LUMO_CTRL, lumo_read_reg(hw, LUMO_CTRL) | LUMO_CTRL_RST);

    bool reset_over = false;
    for (u32 i = 0; i < VF_RESET_POLLS; i++) {
        if (mbx->ops.check_for_rst == nullptr || mbx->ops.check_for_rst(hw, 0) != LUMO_SUCCESS) {
            reset_over = true;
            break;
        }
        lumo_usec_delay(VF_RESET_POLL_US);
    }
    if (!reset_over) {
        return LUMO_ERR_MAC_TYPE;
    }

    mbx->timeout = LUMO_VF_RESET_TIMEOUT;
    u32 msgbuf[3] = {LUMO_VF_RESET, 0, 0};
    (void)mbx->ops.write_posted(hw, msgbuf, 1, 0);
    lumo_msec_delay(VF_RESET_REPLY_MS);
    const s32 ret_val = mbx->ops.read_posted(hw, msgbuf, 3, 0);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (msgbuf[0] != (LUMO_VF_RESET | LUMO_VT_MSGTYPE_ACK)) {
        return LUMO_ERR_MAC_TYPE;
    }
    for (u32 i = 0; i < 4; i++) {
        hw->mac.perm_addr[i] = static_cast<u8>(msgbuf[1] >> (8 * i));
    }
    hw->mac.perm_addr[4] = static_cast<u8>(msgbuf[2]);
    hw->mac.perm_addr[5] = static_cast<u8>(msgbuf[2] >> 8);
    return LUMO_SUCCESS;
}

s32 lumo_init_hw_vf(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_rar_set_vf(hw, hw->mac.addr, 0);
    return LUMO_SUCCESS;
}

void lumo_rar_set_vf(lumo_hw* hw, u8* addr, u32 index) {
    LUMO_DEBUG_FUNC();
    (void)index;
    lumo_mbx_info* mbx = &hw->mbx;
    u32 msgbuf[3] = {LUMO_VF_SET_MAC_ADDR, 0, 0};
    for (u32 i = 0; i < 4; i++) {
        msgbuf[1] |= static_cast<u32>(addr[i]) << (8 * i);
    }
    msgbuf[2] = static_cast<u32>(addr[4]) | (static_cast<u32>(addr[5]) << 8);
    s32 ret_val = mbx->ops.write_posted(hw, msgbuf, 3, 0);
    if (ret_val == LUMO_SUCCESS) {
        ret_val = mbx->ops.read_posted(hw, msgbuf, 3, 0);
    }
    if (ret_val != LUMO_SUCCESS) {
        return;
    }
    // A refused address: the port keeps the one it had.
    if ((msgbuf[0] & ~LUMO_VT_MSGTYPE_CTS) == (LUMO_VF_SET_MAC_ADDR | LUMO_VT_MSGTYPE_NACK)) {
        (void)lumo_read_mac_addr_vf(hw);
    }
}

s32 lumo_read_mac_addr_vf(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    for (u32 i = 0; i < LUMO_ETH_ADDR_LEN; i++) {
        hw->mac.addr[i] = hw->mac.perm_addr[i];
    }
    return LUMO_SUCCESS;
}

s32 lumo_check_for_link_vf(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    lumo_mbx_info* mbx = &hw->mbx;
    if (mbx->ops.check_for_rst != nullptr && mbx->ops.check_for_rst(hw, 0) == LUMO_SUCCESS) {
        mac->get_link_status = 1;
    } else if (!mac->get_link_status) {
        return LUMO_SUCCESS;
    }
    if (!(lumo_read_reg(hw, LUMO_STATUS) & 0x2u)) {
        return LUMO_SUCCESS;
    }
    u32 word = 0;
    if (mbx->ops.read == nullptr || mbx->ops.read(hw, &word, 1, 0) != LUMO_SUCCESS) {
        return LUMO_SUCCESS;  // a collision on the buffer is not a failure
    }
    if (!(word & LUMO_VT_MSGTYPE_CTS)) {
        return (word & LUMO_VT_MSGTYPE_NACK) ? LUMO_ERR_MAC_TYPE : LUMO_SUCCESS;
    }
    if (mbx->timeout == 0) {
        return LUMO_ERR_MAC_TYPE;
    }
    mac->get_link_status = 0;
    return LUMO_SUCCESS;
}

u32 lumo_hash_mc_addr_vf(lumo_hw* hw, u8* mc_addr) {
    LUMO_DEBUG_FUNC();
    const u32 filter_type = hw->mac.mc_filter_type;
    hw->mac.mc_filter_type = 0;
    const u32 hash = lumo_hash_mc_addr_generic(hw, mc_addr);
    hw->mac.mc_filter_type = filter_type;
    return hash;
}

void lumo_update_mc_addr_list_vf(lumo_hw* hw, u8* mc_addr_list, u32 mc_addr_count) {
    LUMO_DEBUG_FUNC();
    LUMO_DEBUG_OUT("%s: MC Addr Count = %d\n", static_cast<int>(mc_addr_count));
    const u32 count = mc_addr_count < LUMO_VF_MAX_MULTICAST ? mc_addr_count : LUMO_VF_MAX_MULTICAST;
    u32 msgbuf[LUMO_VF_MBX_SIZE] = {};
    msgbuf[0] = LUMO_VF_SET_MULTICAST | (count << LUMO_VT_MSGINFO_SHIFT);
    for (u32 i = 0; i < count; i++) {
        const u32 hash = lumo_hash_mc_addr_vf(hw, mc_addr_list + i * LUMO_ETH_ADDR_LEN) & 0xFFFu;
        LUMO_DEBUG_OUT("%s: Hash value = 0x%03X\n", static_cast<unsigned>(hash));
        msgbuf[1 + i / 2] |= hash << (16 * (i % 2));
    }
    (void)hw->mbx.ops.write_posted(hw, msgbuf, LUMO_VF_MBX_SIZE, 0);
}

s32 lumo_vfta_set_vf(lumo_hw* hw, u16 vid, bool set) {
    LUMO_DEBUG_FUNC();
    u32 msgbuf[2] = {LUMO_VF_SET_VLAN | (set ? (1u << LUMO_VT_MSGINFO_SHIFT) : 0u), vid};
    return hw->mbx.ops.write_posted(hw, msgbuf, 2, 0);
}

s32 lumo_rlpml_set_vf(lumo_hw* hw, u16 max_size) {
    LUMO_DEBUG_FUNC();
    u32 msgbuf[2] = {LUMO_VF_SET_LPE, max_size};
    return hw->mbx.ops.write_posted(hw, msgbuf, 2, 0);
}

s32 lumo_promisc_set_vf(lumo_hw* hw, u32 mode) {
    LUMO_DEBUG_FUNC();
    u32 msgbuf = LUMO_VF_SET_PROMISC;
    switch (mode) {
    case 0:
        break;
    case 1:
        msgbuf |= LUMO_VF_SET_PROMISC_UNICAST;
        break;
    case 2:
        msgbuf |= LUMO_VF_SET_PROMISC_MULTICAST;
        break;
    case 3:
        msgbuf |= LUMO_VF_SET_PROMISC_UNICAST | LUMO_VF_SET_PROMISC_MULTICAST;
        break;
    default:
        return LUMO_ERR_MAC_TYPE;
    }
    s32 ret_val = hw->mbx.ops.write_posted(hw, &msgbuf, 1, 0);
    if (ret_val == LUMO_SUCCESS) {
        ret_val = hw->mbx.ops.read_posted(hw, &msgbuf, 1, 0);
    }
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    return (msgbuf & LUMO_VT_MSGTYPE_ACK) ? LUMO_SUCCESS : LUMO_ERR_MAC_TYPE;
}
