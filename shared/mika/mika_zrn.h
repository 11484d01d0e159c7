// The second 10-gigabit MAC generation (zrn): its table filler and its
// own operations.
#pragma once

#include "shared/mika/mika_hw.h"

s32 mika_init_ops_zrn(mika_hw* hw);
u32 mika_get_media_type_zrn(mika_hw* hw);
s32 mika_identify_phy_zrn(mika_hw* hw);
s32 mika_get_device_caps_zrn(mika_hw* hw, u16* caps);
s32 mika_setup_sfp_modules_zrn(mika_hw* hw);
s32 mika_reset_hw_zrn(mika_hw* hw);
s32 mika_start_hw_rev_1_zrn(mika_hw* hw);
s32 mika_start_hw_rev_0_zrn(mika_hw* hw);
void mika_enable_relaxed_ordering_zrn(mika_hw* hw);
s32 mika_enable_rx_dma_zrn(mika_hw* hw, u32 rxctrl);
s32 mika_read_analog_reg8_zrn(mika_hw* hw, u32 reg, u8* value);
s32 mika_write_analog_reg8_zrn(mika_hw* hw, u32 reg, u8 value);
s32 mika_verify_fw_version_zrn(mika_hw* hw);
s32 mika_init_phy_ops_zrn(mika_hw* hw);
void mika_init_mac_link_ops_zrn(mika_hw* hw);
u32 mika_get_supported_physical_layer_zrn(mika_hw* hw);
s32 mika_get_link_capabilities_zrn(mika_hw* hw, u32* speed, bool* autoneg);
s32 mika_setup_mac_link_zrn(mika_hw* hw, u32 speed, bool autoneg, bool wait);
s32 mika_setup_mac_link_kelvane(mika_hw* hw, u32 speed, bool autoneg, bool wait);
s32 mika_setup_mac_link_multispeed_fiber(mika_hw* hw, u32 speed, bool autoneg, bool wait);
s32 mika_setup_copper_link_zrn(mika_hw* hw, u32 speed, bool autoneg, bool wait);
s32 mika_start_mac_link_zrn(mika_hw* hw, bool wait);
void mika_disable_tx_laser_multispeed_fiber(mika_hw* hw);
void mika_enable_tx_laser_multispeed_fiber(mika_hw* hw);
void mika_flap_tx_laser_multispeed_fiber(mika_hw* hw);

// ---- Rivtar flow filters (mika_zrn_rvtr.cpp) ----

// The flow input: 42 bytes whose offsets the hash depends on.
#define MIKA_QSK_INPUT_BYTES 42
#define MIKA_QSK_VLAN 0     // u16, low byte first
#define MIKA_QSK_SRC_IP 2   // IPv6 words 4, 3, 2, 1; IPv4 at 14-17
#define MIKA_QSK_DST_IP 18  // likewise; IPv4 at 30-33
#define MIKA_QSK_SRC_PORT 34
#define MIKA_QSK_DST_PORT 36
#define MIKA_QSK_FLEX 38
#define MIKA_QSK_POOL 40
#define MIKA_QSK_L4TYPE 41  // bits 1:0 1 UDP, 2 TCP, 3 SCTP; bit 2 IPv6
struct mika_qsk_input {
    u8 formatted[MIKA_QSK_INPUT_BYTES];
};
struct mika_qsk_input_masks {
    u32 src_ip_mask;
    u32 dst_ip_mask;
    u16 src_port_mask;
    u16 dst_port_mask;
    u16 vlan_id_mask;
    u16 flex_mask;
};

s32 mika_qsk_set_vlan_id_zrn(mika_qsk_input* input, u16 vlan);
s32 mika_qsk_get_vlan_id_zrn(const mika_qsk_input* input, u16* vlan);
s32 mika_qsk_set_src_ipv4_zrn(mika_qsk_input* input, u32 address);
s32 mika_qsk_get_src_ipv4_zrn(const mika_qsk_input* input, u32* address);
s32 mika_qsk_set_dst_ipv4_zrn(mika_qsk_input* input, u32 address);
s32 mika_qsk_get_dst_ipv4_zrn(const mika_qsk_input* input, u32* address);
s32 mika_qsk_set_src_ipv6_zrn(mika_qsk_input* input, u32 word1, u32 word2, u32 word3, u32 word4);
s32 mika_qsk_get_src_ipv6_zrn(const mika_qsk_input* input, u32* word1, u32* word2, u32* word3, u32* word4);
s32 mika_qsk_set_dst_ipv6_zrn(mika_qsk_input* input, u32 word1, u32 word2, u32 word3, u32 word4);
s32 mika_qsk_get_dst_ipv6_zrn(const mika_qsk_input* input, u32* word1, u32* word2, u32* word3, u32* word4);
s32 mika_qsk_set_src_port_zrn(mika_qsk_input* input, u16 port);
s32 mika_qsk_get_src_port_zrn(const mika_qsk_input* input, u16* port);
s32 mika_qsk_set_dst_port_zrn(mika_qsk_input* input, u16 port);
s32 mika_qsk_get_dst_port_zrn(const mika_qsk_input* input, u16* port);
s32 mika_qsk_set_flex_byte_zrn(mika_qsk_input* input, u16 flex);
s32 mika_qsk_get_flex_byte_zrn(const mika_qsk_input* input, u16* flex);
s32 mika_qsk_set_vm_pool_zrn(mika_qsk_input* input, u8 pool);
s32 mika_qsk_get_vm_pool_zrn(const mika_qsk_input* input, u8* pool);
s32 mika_qsk_set_l4type_zrn(mika_qsk_input* input, u8 type);
s32 mika_qsk_get_l4type_zrn(const mika_qsk_input* input, u8* type);
u16 mika_qsk_compute_hash_zrn(const mika_qsk_input* input, u32 key);
// The keys the table initialisation programs (as numbers).
u32 mika_rvtr_bucket_key_zrn(void);
u32 mika_rvtr_signature_key_zrn(void);
// allocation 0, 1, 2: 64, 128, 256 KB of receive packet buffer 0.
s32 mika_init_rvtr_signature_zrn(mika_hw* hw, u32 allocation);
s32 mika_init_rvtr_perfect_zrn(mika_hw* hw, u32 allocation);
s32 mika_rvtr_add_signature_filter_zrn(mika_hw* hw, const mika_qsk_input* input, u8 queue);
s32 mika_rvtr_add_perfect_filter_zrn(mika_hw* hw, const mika_qsk_input* input, const mika_qsk_input_masks* masks,
                                     u16 soft, u8 queue);
s32 mika_reinit_rvtr_tables_zrn(mika_hw* hw);
