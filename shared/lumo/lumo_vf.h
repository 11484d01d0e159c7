// Both ends of the PF/VF mailbox as the shared code drives them, and the
// virtual function's port (MAC type 28), whose MAC operations ask the
// physical function over the mailbox.
//
// Each VF has a 16-word buffer shared with the PF. The PF reaches VF n's
// buffer at 0x0800 + 64n and its control at 0x0C00 + 4n, with the message
// and acknowledge causes of every VF in 0x0C80 and their reset events in
// 0x0C88 (both write 1 to clear). The VF reaches its buffer at 0x0800 and
// its control at 0x0C40, whose "PF message", "PF acknowledged" and "reset
// done" bits clear when read: lumo_read_v2p_mailbox keeps what it has seen
// of them in dev_spec.vf.v2p_mailbox until a check consumes them.
#pragma once

#include "shared/lumo/lumo_hw.h"
#include "shared/lumo/lumo_regs.h"

// ---- Registers ----
#define LUMO_PF_MBX_MEM(n) (0x00800u + 64u * (n))
#define LUMO_PF_MBX_CTRL(n) (0x00C00u + 4u * (n))
#define LUMO_PF_MBX_COUNT 8u  // the PF's mailboxes, one per VF

#define LUMO_P2VMAILBOX_STS 0x1u  // message sent
#define LUMO_P2VMAILBOX_ACK 0x2u
#define LUMO_P2VMAILBOX_PFU 0x8u  // the PF owns the buffer
#define LUMO_V2PMAILBOX_REQ 0x1u
#define LUMO_V2PMAILBOX_ACK 0x2u
#define LUMO_V2PMAILBOX_VFU 0x4u     // the VF owns the buffer
#define LUMO_V2PMAILBOX_PFSTS 0x10u  // PF message waiting
#define LUMO_V2PMAILBOX_PFACK 0x20u  // PF acknowledged
#define LUMO_V2PMAILBOX_RSTI 0x40u   // reset in progress
#define LUMO_V2PMAILBOX_RSTD 0x80u   // reset done
#define LUMO_V2PMAILBOX_R2C_BITS 0xB0u
#define LUMO_MBVFICR_VFREQ_VF1 0x00000001u
#define LUMO_MBVFICR_VFACK_VF1 0x00010000u
#define LUMO_VF_MBX_SIZE 16

// ---- Messages ----
#define LUMO_VT_MSGTYPE_ACK 0x80000000u
#define LUMO_VT_MSGTYPE_NACK 0x40000000u
#define LUMO_VT_MSGTYPE_CTS 0x20000000u
#define LUMO_VT_MSGINFO_SHIFT 16
#define LUMO_VT_MSGINFO_MASK (0xFFu << LUMO_VT_MSGINFO_SHIFT)
#define LUMO_VF_RESET 0x01u
#define LUMO_VF_SET_MAC_ADDR 0x02u
#define LUMO_VF_SET_MULTICAST 0x03u
#define LUMO_VF_SET_VLAN 0x04u
#define LUMO_VF_SET_LPE 0x05u
#define LUMO_VF_SET_PROMISC 0x06u
#define LUMO_VF_SET_PROMISC_UNICAST (0x01u << LUMO_VT_MSGINFO_SHIFT)
#define LUMO_VF_SET_PROMISC_MULTICAST (0x02u << LUMO_VT_MSGINFO_SHIFT)
#define LUMO_VF_MAX_MULTICAST 30
#define LUMO_VF_RESET_TIMEOUT 2000  // polls of the posted operations after a reset

// ---- Parameter set-up ----
s32 lumo_init_mbx_params_pf(lumo_hw* hw);
s32 lumo_init_mbx_params_vf(lumo_hw* hw);

// ---- PF side (the mailbox id is the VF number) ----
s32 lumo_obtain_mbx_lock_pf(lumo_hw* hw, u16 vf_number);
s32 lumo_write_mbx_pf(lumo_hw* hw, u32* msg, u16 size, u16 vf_number);
s32 lumo_read_mbx_pf(lumo_hw* hw, u32* msg, u16 size, u16 vf_number);
s32 lumo_check_for_bit_pf(lumo_hw* hw, u32 mask);
s32 lumo_check_for_msg_pf(lumo_hw* hw, u16 vf_number);
s32 lumo_check_for_ack_pf(lumo_hw* hw, u16 vf_number);
s32 lumo_check_for_rst_pf(lumo_hw* hw, u16 vf_number);

// ---- VF side (the mailbox id is ignored) ----
u32 lumo_read_v2p_mailbox(lumo_hw* hw);
s32 lumo_check_for_bit_vf(lumo_hw* hw, u32 mask);
s32 lumo_obtain_mbx_lock_vf(lumo_hw* hw);
s32 lumo_write_mbx_vf(lumo_hw* hw, u32* msg, u16 size, u16 mbx_id);
s32 lumo_read_mbx_vf(lumo_hw* hw, u32* msg, u16 size, u16 mbx_id);
s32 lumo_check_for_msg_vf(lumo_hw* hw, u16 mbx_id);
s32 lumo_check_for_ack_vf(lumo_hw* hw, u16 mbx_id);
s32 lumo_check_for_rst_vf(lumo_hw* hw, u16 mbx_id);

// ---- The VF port ----
void lumo_init_function_pointers_vf(lumo_hw* hw);
s32 lumo_init_mac_params_vf(lumo_hw* hw);
s32 lumo_init_nvm_params_vf(lumo_hw* hw);
s32 lumo_init_phy_params_vf(lumo_hw* hw);
s32 lumo_acquire_vf(lumo_hw* hw);
void lumo_release_vf(lumo_hw* hw);
s32 lumo_get_bus_info_pcie_vf(lumo_hw* hw);
s32 lumo_setup_link_vf(lumo_hw* hw);
s32 lumo_check_for_link_vf(lumo_hw* hw);
s32 lumo_get_link_up_info_vf(lumo_hw* hw, u16* speed, u16* duplex);
s32 lumo_init_hw_vf(lumo_hw* hw);
s32 lumo_reset_hw_vf(lumo_hw* hw);
void lumo_rar_set_vf(lumo_hw* hw, u8* addr, u32 index);
s32 lumo_read_mac_addr_vf(lumo_hw* hw);
void lumo_update_mc_addr_list_vf(lumo_hw* hw, u8* mc_addr_list, u32 mc_addr_count);
u32 lumo_hash_mc_addr_vf(lumo_hw* hw, u8* mc_addr);
s32 lumo_vfta_set_vf(lumo_hw* hw, u16 vid, bool set);
s32 lumo_rlpml_set_vf(lumo_hw* hw, u16 max_size);
s32 lumo_promisc_set_vf(lumo_hw* hw, u32 mode);
