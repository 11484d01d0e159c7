// The PF/VF mailbox of the second and third generations: 16 words per
// virtual function with ownership and signalling bits on both sides.
#pragma once

#include "shared/mika/mika_hw.h"

// Words of one mailbox.
#define MIKA_VFMAILBOX_SIZE 16

// Physical-function side, for virtual function v.
#define MIKA_PFMBMEM(v) (0x13000u + 64u * (v))
#define MIKA_PFMAILBOX(v) (0x04B00u + 4u * (v))
#define MIKA_PFMAILBOX_STS 0x1u                        // message sent to the VF
#define MIKA_PFMAILBOX_ACK 0x2u                        // acknowledge of the VF's message
#define MIKA_PFMAILBOX_PFU 0x8u                        // PF owns the buffer
#define MIKA_MBVFICR(v) (0x00710u + 4u * ((v) / 16u))  // request bit v%16, acknowledge bit 16 + v%16
#define MIKA_VFLRE_ZRN_LOW 0x00600u                    // reset events of VFs 0-31 on zrn
#define MIKA_VFLRE_ZRN_HIGH 0x001C0u                   // reset events of VFs 32-63 on zrn
#define MIKA_VFLREC(v) (0x00700u + 4u * ((v) / 32u))   // zrp events; write 1 to clear on both

// Virtual-function side (VF register offsets).
#define MIKA_VFMBMEM 0x00200u
#define MIKA_VFMAILBOX 0x002FCu
#define MIKA_VFMAILBOX_REQ 0x01u    // message sent to the PF
#define MIKA_VFMAILBOX_ACK 0x02u    // acknowledge of the PF's message
#define MIKA_VFMAILBOX_VFU 0x04u    // VF owns the buffer
#define MIKA_VFMAILBOX_PFSTS 0x10u  // PF message waiting (clears when read)
#define MIKA_VFMAILBOX_PFACK 0x20u  // PF acknowledged (clears when read)
#define MIKA_VFMAILBOX_RSTI 0x40u   // reset in progress
#define MIKA_VFMAILBOX_RSTD 0x80u   // reset done (clears when read)
#define MIKA_VFMAILBOX_R2C_BITS 0xB0u

// Message words.
#define MIKA_VF_RESET 0x01u
#define MIKA_VF_SET_MAC_ADDR 0x02u
#define MIKA_VF_SET_MULTICAST 0x03u
#define MIKA_VF_SET_VLAN 0x04u
#define MIKA_VT_MSGTYPE_ACK 0x80000000u
#define MIKA_VT_MSGTYPE_NACK 0x40000000u
#define MIKA_VT_MSGTYPE_CTS 0x20000000u
#define MIKA_VT_MSGINFO_SHIFT 16

s32 mika_read_mbx(mika_hw* hw, u32* msg, u16 size, u16 mbx_id);
s32 mika_write_mbx(mika_hw* hw, u32* msg, u16 size, u16 mbx_id);
s32 mika_check_for_msg(mika_hw* hw, u16 mbx_id);
s32 mika_check_for_ack(mika_hw* hw, u16 mbx_id);
s32 mika_check_for_rst(mika_hw* hw, u16 mbx_id);

s32 mika_init_mbx_params_pf(mika_hw* hw);
s32 mika_init_mbx_params_vf(mika_hw* hw);
void mika_init_mbx_ops_generic(mika_hw* hw);

s32 mika_obtain_mbx_lock_pf(mika_hw* hw, u16 vf_number);
s32 mika_write_mbx_pf(mika_hw* hw, u32* msg, u16 size, u16 vf_number);
s32 mika_read_mbx_pf(mika_hw* hw, u32* msg, u16 size, u16 vf_number);
s32 mika_check_for_bit_pf(mika_hw* hw, u32 mask, s32 index);
s32 mika_check_for_msg_pf(mika_hw* hw, u16 vf_number);
s32 mika_check_for_ack_pf(mika_hw* hw, u16 vf_number);
s32 mika_check_for_rst_pf(mika_hw* hw, u16 vf_number);

u32 mika_read_v2p_mailbox(mika_hw* hw);
s32 mika_check_for_bit_vf(mika_hw* hw, u32 mask);
s32 mika_obtain_mbx_lock_vf(mika_hw* hw);
s32 mika_write_mbx_vf(mika_hw* hw, u32* msg, u16 size, u16 mbx_id);
s32 mika_read_mbx_vf(mika_hw* hw, u32* msg, u16 size, u16 mbx_id);
s32 mika_check_for_msg_vf(mika_hw* hw, u16 mbx_id);
s32 mika_check_for_ack_vf(mika_hw* hw, u16 mbx_id);
s32 mika_check_for_rst_vf(mika_hw* hw, u16 mbx_id);

s32 mika_poll_for_msg(mika_hw* hw, u16 mbx_id);
s32 mika_poll_for_ack(mika_hw* hw, u16 mbx_id);
s32 mika_read_posted_mbx(mika_hw* hw, u32* msg, u16 size, u16 mbx_id);
s32 mika_write_posted_mbx(mika_hw* hw, u32* msg, u16 size, u16 mbx_id);
