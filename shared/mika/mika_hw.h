// The 10-gigabit driver code's per-port record, mika_hw, with its four
// operation tables (MAC, PHY, EEPROM, mailbox), the codes the whole driver
// code shares and the status values every mika_ function returns.
//
// The adapter module allocates the record zero-filled (every slot empty),
// stores the adapter handle and the PCI identity, and calls
// mika_init_shared_code, which recognises the generation from the device
// identifier and fills the tables: generic functions first, then the
// generation's own.
#pragma once

#include "access/src/oxatypes.h"

typedef struct _OXA_ADAPTER_STRUCTURE* OXA_ADAPTER_HANDLE;

struct mika_hw;

// The driver code's results are signed 32-bit values.
typedef i32 s32;

// ---- Status values ----

#define MIKA_SUCCESS 0
#define MIKA_ERR_EEPROM (-1)
#define MIKA_ERR_EEPROM_CHECKSUM (-2)
#define MIKA_ERR_PHY (-3)
#define MIKA_ERR_CONFIG (-4)
#define MIKA_ERR_PARAM (-5)
#define MIKA_ERR_LINK_SETUP (-8)
#define MIKA_ERR_INVALID_MAC_ADDR (-10)
#define MIKA_ERR_DEVICE_NOT_SUPPORTED (-11)
#define MIKA_ERR_MASTER_REQUESTS_PENDING (-12)
#define MIKA_ERR_INVALID_LINK_SETTINGS (-13)
#define MIKA_ERR_AUTONEG_NOT_COMPLETE (-14)
#define MIKA_ERR_RESET_FAILED (-15)
#define MIKA_ERR_SWFW_SYNC (-16)
#define MIKA_ERR_PHY_ADDR_INVALID (-17)
#define MIKA_ERR_I2C (-18)
#define MIKA_ERR_SFP_NOT_SUPPORTED (-19)
#define MIKA_ERR_SFP_NOT_PRESENT (-20)
#define MIKA_ERR_SFP_NO_INIT_SEQ (-21)
#define MIKA_ERR_NO_SAN_ADDR_PTR (-22)
#define MIKA_ERR_RVTR_REINIT_FAILED (-23)
#define MIKA_ERR_EEPROM_VERSION (-24)
#define MIKA_ERR_NO_SPACE (-25)
#define MIKA_ERR_OVERTEMP (-26)
#define MIKA_ERR_FC_NOT_NEGOTIATED (-27)
#define MIKA_ERR_FC_NOT_SUPPORTED (-28)
#define MIKA_ERR_FLOW_CONTROL (-29)
#define MIKA_ERR_SFP_SETUP_NOT_COMPLETE (-30)
#define MIKA_ERR_PBA_SECTION (-31)
#define MIKA_ERR_INVALID_ARGUMENT (-32)
#define MIKA_ERR_MBX (-100)
#define MIKA_NOT_IMPLEMENTED 0x7FFFFFFF

// An EEPROM pointer or length word that names something.
#define MIKA_EEPROM_WORD_VALID(word) ((word) != 0x0000 && (word) != 0xFFFF)

// ---- Codes ----

enum mika_mac_type : u32 {
    mika_mac_unknown = 0,
    mika_mac_zrm = 1,
    mika_mac_zrn = 2,
    mika_mac_zrn_vf = 3,
    mika_mac_zrp = 4,
    mika_mac_zrp_vf = 5,
    mika_num_macs
};

enum mika_media_type : u32 {
    mika_media_type_unknown = 0,
    mika_media_type_fiber = 1,
    mika_media_type_copper = 2,
    mika_media_type_backplane = 3,
    mika_media_type_cx4 = 4,
};

enum mika_fc_mode : u32 {
    mika_fc_none = 0,
    mika_fc_rx_pause = 1,
    mika_fc_tx_pause = 2,
    mika_fc_full = 3,
    mika_fc_default = 4,  // taken as full
};

enum mika_eeprom_type : u32 {
    mika_eeprom_uninitialized = 0,
    mika_eeprom_spi = 1,
    mika_flash = 2,  // EERD/EEWR only
    mika_eeprom_none = 3,
};

enum mika_kelvane_mode : u32 {
    mika_kelvane_auto = 0,
    mika_kelvane_on = 1,
    mika_kelvane_off = 2,
};

// Link speeds, as bits.
#define MIKA_LINK_SPEED_UNKNOWN 0u
#define MIKA_LINK_SPEED_100_FULL 0x0008u
#define MIKA_LINK_SPEED_1GB_FULL 0x0020u
#define MIKA_LINK_SPEED_10GB_FULL 0x0080u

enum mika_sfp_type : u32 {
    mika_sfp_type_da_cu = 0,
    mika_sfp_type_sr = 1,
    mika_sfp_type_lr = 2,
    mika_sfp_type_da_cu_core0 = 3,
    mika_sfp_type_da_cu_core1 = 4,
    mika_sfp_type_srlr_core0 = 5,
    mika_sfp_type_srlr_core1 = 6,
    mika_sfp_type_da_act_lmt_core0 = 7,
    mika_sfp_type_da_act_lmt_core1 = 8,
    mika_sfp_type_1g_cu_core0 = 9,
    mika_sfp_type_1g_cu_core1 = 10,
    mika_sfp_type_not_present = 0xFFFE,
    mika_sfp_type_unknown = 0xFFFF,
};

enum mika_phy_type : u32 {
    phy_unknown = 0,
    phy_none = 1,
    phy_tn = 2,
    phy_cu_b = 3,
    phy_cu_unknown = 4,
    phy_xs = 5,
    phy_nl = 7,
    phy_sfp_passive_oui_a = 8,
    phy_sfp_passive_unknown = 9,
    phy_sfp_active_unknown = 10,
    phy_sfp_oui_b = 11,
    phy_sfp_oui_c = 12,
    phy_sfp_oui_c_active = 13,
    phy_sfp_unknown = 14,
    phy_sfp_maker = 15,
    phy_sfp_unsupported = 16,
    phy_generic = 17,
};

// Physical layers a port supports (bits).
#define MIKA_PHYSICAL_LAYER_UNKNOWN 0u
#define MIKA_PHYSICAL_LAYER_10GBASE_T 0x0001u
#define MIKA_PHYSICAL_LAYER_1000BASE_T 0x0002u
#define MIKA_PHYSICAL_LAYER_100BASE_TX 0x0004u
#define MIKA_PHYSICAL_LAYER_SFP_PLUS_CU 0x0008u
#define MIKA_PHYSICAL_LAYER_10GBASE_LR 0x0010u
#define MIKA_PHYSICAL_LAYER_10GBASE_SR 0x0040u
#define MIKA_PHYSICAL_LAYER_10GBASE_KX4 0x0080u
#define MIKA_PHYSICAL_LAYER_10GBASE_CX4 0x0100u
#define MIKA_PHYSICAL_LAYER_1000BASE_KX 0x0200u
#define MIKA_PHYSICAL_LAYER_1000BASE_BX 0x0400u
#define MIKA_PHYSICAL_LAYER_10GBASE_KR 0x0800u
#define MIKA_PHYSICAL_LAYER_10GBASE_XAUI 0x1000u
#define MIKA_PHYSICAL_LAYER_SFP_ACTIVE_DA 0x2000u

// mac.flags: the last bus-master disable failed, so the next MAC reset is
// issued twice.
#define MIKA_FLAGS_DOUBLE_RESET 0x01u

// Resources of the software/firmware semaphore register.
#define MIKA_GSSR_EEP_SM 0x0001u
#define MIKA_GSSR_PHY0_SM 0x0002u
#define MIKA_GSSR_PHY1_SM 0x0004u
#define MIKA_GSSR_MAC_CSR_SM 0x0008u

// The iterator of the address-list updates: the next six-byte address of
// the list (the cursor advanced) and its pool.
typedef u8* (*mika_mc_addr_itr)(mika_hw* hw, u8** cursor, u32* pool);

// ---- Operation tables ----
//
// Every slot takes the record first. The slot order is the tables'
// published order: the adapter module and the diagnostics address slots by
// position.

struct mika_mac_operations {
    s32 (*init_hw)(mika_hw*);                                                          // 0
    s32 (*reset_hw)(mika_hw*);                                                         // 1
    s32 (*start_hw)(mika_hw*);                                                         // 2
    s32 (*clear_hw_cntrs)(mika_hw*);                                                   // 3
    void (*enable_relaxed_ordering)(mika_hw*);                                         // 4
    u32 (*get_media_type)(mika_hw*);                                                   // 5
    u32 (*get_supported_physical_layer)(mika_hw*);                                     // 6
    s32 (*get_mac_addr)(mika_hw*, u8* addr);                                           // 7
    s32 (*get_san_mac_addr)(mika_hw*, u8* addr);                                       // 8
    s32 (*set_san_mac_addr)(mika_hw*, const u8* addr);                                 // 9
    s32 (*get_device_caps)(mika_hw*, u16* caps);                                       // 10
    s32 (*get_wwn_prefix)(mika_hw*, u16* wwnn, u16* wwpn);                             // 11
    s32 (*get_fcoe_boot_status)(mika_hw*, u16* status);                                // 12
    s32 (*stop_adapter)(mika_hw*);                                                     // 13
    s32 (*get_bus_info)(mika_hw*);                                                     // 14
    void (*set_lan_id)(mika_hw*);                                                      // 15
    s32 (*read_analog_reg8)(mika_hw*, u32 reg, u8* value);                             // 16
    s32 (*write_analog_reg8)(mika_hw*, u32 reg, u8 value);                             // 17
    s32 (*setup_sfp)(mika_hw*);                                                        // 18
    s32 (*enable_rx_dma)(mika_hw*, u32 rxctrl);                                        // 19
    s32 (*acquire_swfw_sync)(mika_hw*, u16 mask);                                      // 20
    void (*release_swfw_sync)(mika_hw*, u16 mask);                                     // 21
    void (*disable_tx_laser)(mika_hw*);                                                // 22
    void (*enable_tx_laser)(mika_hw*);                                                 // 23
    void (*flap_tx_laser)(mika_hw*);                                                   // 24
    s32 (*setup_link)(mika_hw*, u32 speed, bool autoneg, bool wait);                   // 25
    s32 (*check_link)(mika_hw*, u32* speed, bool* up, bool wait);                      // 26
    s32 (*get_link_capabilities)(mika_hw*, u32* speed, bool* autoneg);                 // 27
    s32 (*led_on)(mika_hw*, u32 index);                                                // 28
    s32 (*led_off)(mika_hw*, u32 index);                                               // 29
    s32 (*blink_led_start)(mika_hw*, u32 index);                                       // 30
    s32 (*blink_led_stop)(mika_hw*, u32 index);                                        // 31
    s32 (*set_rar)(mika_hw*, u32 index, const u8* addr, u32 pool, u32 enable);         // 32
    s32 (*clear_rar)(mika_hw*, u32 index);                                             // 33
    s32 (*insert_mac_addr)(mika_hw*, const u8* addr, u32 pool);                        // 34
    s32 (*set_poolq)(mika_hw*, u32 index, u32 pool);                                   // 35
    s32 (*clear_poolq)(mika_hw*, u32 index, u32 pool);                                 // 36
    s32 (*init_rx_addrs)(mika_hw*);                                                    // 37
    s32 (*update_uc_addr_list)(mika_hw*, u8* list, u32 count, mika_mc_addr_itr next);  // 38
    s32 (*update_mc_addr_list)(mika_hw*, u8* list, u32 count, mika_mc_addr_itr next);  // 39
    s32 (*enable_mc)(mika_hw*);                                                        // 40
    s32 (*disable_mc)(mika_hw*);                                                       // 41
    s32 (*clear_vfta)(mika_hw*);                                                       // 42
    s32 (*set_vfta)(mika_hw*, u32 vlan, u32 pool, bool on);                            // 43
    s32 (*init_uta_tables)(mika_hw*);                                                  // 44
    s32 (*fc_enable)(mika_hw*, s32 packet_buffer);                                     // 45
};

struct mika_phy_operations {
    s32 (*identify)(mika_hw*);                                              // 0
    s32 (*identify_sfp)(mika_hw*);                                          // 1
    s32 (*init)(mika_hw*);                                                  // 2
    s32 (*reset)(mika_hw*);                                                 // 3
    s32 (*read_reg)(mika_hw*, u32 reg, u32 mmd, u16* value);                // 4
    s32 (*write_reg)(mika_hw*, u32 reg, u32 mmd, u16 value);                // 5
    s32 (*setup_link)(mika_hw*);                                            // 6
    s32 (*setup_link_speed)(mika_hw*, u32 speed, bool autoneg, bool wait);  // 7
    s32 (*check_link)(mika_hw*, u32* speed, bool* up);                      // 8
    s32 (*get_firmware_version)(mika_hw*, u16* version);                    // 9
    s32 (*read_i2c_byte)(mika_hw*, u8 offset, u8 device, u8* value);        // 10
    s32 (*write_i2c_byte)(mika_hw*, u8 offset, u8 device, u8 value);        // 11
    s32 (*read_i2c_eeprom)(mika_hw*, u8 offset, u8* value);                 // 12
    s32 (*write_i2c_eeprom)(mika_hw*, u8 offset, u8 value);                 // 13
    void (*i2c_bus_clear)(mika_hw*);                                        // 14
    s32 (*check_overtemp)(mika_hw*);                                        // 15
};

struct mika_eeprom_operations {
    s32 (*init_params)(mika_hw*);                       // 0
    s32 (*read)(mika_hw*, u16 offset, u16* data);       // 1
    s32 (*write)(mika_hw*, u16 offset, u16 data);       // 2
    s32 (*validate_checksum)(mika_hw*, u16* checksum);  // 3
    s32 (*update_checksum)(mika_hw*);                   // 4
    u16 (*calc_checksum)(mika_hw*);                     // 5
};

struct mika_mbx_operations {
    s32 (*init_params)(mika_hw*);                                    // 0
    s32 (*read)(mika_hw*, u32* msg, u16 size, u16 mailbox);          // 1
    s32 (*write)(mika_hw*, u32* msg, u16 size, u16 mailbox);         // 2
    s32 (*read_posted)(mika_hw*, u32* msg, u16 size, u16 mailbox);   // 3
    s32 (*write_posted)(mika_hw*, u32* msg, u16 size, u16 mailbox);  // 4
    s32 (*check_for_msg)(mika_hw*, u16 mailbox);                     // 5
    s32 (*check_for_ack)(mika_hw*, u16 mailbox);                     // 6
    s32 (*check_for_rst)(mika_hw*, u16 mailbox);                     // 7
};

// ---- The sub-records ----

#define MIKA_ETH_ADDR_LEN 6
#define MIKA_MTA_SHADOW_SIZE 128  // multicast table words

struct mika_mac_info {
    mika_mac_operations ops;
    u32 type;                         // mika_mac_type
    u8 addr[MIKA_ETH_ADDR_LEN];       // station address in use
    u8 perm_addr[MIKA_ETH_ADDR_LEN];  // permanent address read at reset
    u8 san_addr[MIKA_ETH_ADDR_LEN];   // storage (SAN) address
    u16 wwnn_prefix;                  // world-wide names, 0xFFFF when absent
    u16 wwpn_prefix;
    u32 mta_shadow[MIKA_MTA_SHADOW_SIZE];
    s32 mc_filter_type;   // multicast hash selector 0-3
    u32 mcft_size;        // multicast table registers in use
    u32 vft_size;         // VLAN filter table registers
    u32 num_rar_entries;  // receive address registers of the driver code
    u32 rar_highwater;    // first never-used receive address register
    u32 rx_pb_size;       // receive packet buffer, KB
    u32 max_tx_queues;
    u32 max_rx_queues;
    u32 max_msix_vectors;
    bool msix_vectors_from_pcie;
    u8 Pad0[3];
    u32 orig_autoc;   // 0x042A0 as found at the first reset
    u32 orig_autoc2;  // 0x042A8 as found at the first reset
    bool orig_link_settings_stored;
    bool autotry_restart;
    u8 flags;                // MIKA_FLAGS_*
    bool swsm_bypass;        // 0x10140 is not used
    bool restricted_device;  // fixed 1 Gb/s, slow reset
    u8 Pad1[3];
};

struct mika_addr_filter_info {
    u32 num_mc_addrs;
    u32 rar_used_count;
    u32 mta_in_use;
    u32 overflow_promisc;
    bool user_set_promisc;
    u8 Pad0[3];
};

struct mika_fc_info {
    u32 high_water;
    u32 low_water;
    u16 pause_time;
    bool send_xon;
    bool strict_ieee;
    bool disable_fc_autoneg;
    bool fc_was_autonegged;
    u8 Pad0[2];
    u32 current_mode;    // mika_fc_mode
    u32 requested_mode;  // mika_fc_mode
};

struct mika_phy_info {
    mika_phy_operations ops;
    u32 type;  // mika_phy_type
    u32 addr;  // MDIO address
    u32 id;
    u32 sfp_type;  // mika_sfp_type
    bool sfp_setup_needed;
    u8 Pad0[3];
    u32 revision;
    u32 media_type;  // mika_media_type
    bool reset_disable;
    u8 Pad1[3];
    u32 autoneg_advertised;  // link-speed bits
    u32 kelvane;             // mika_kelvane_mode
    bool kelvane_active;
    bool multispeed_fiber;
    bool reset_if_overtemp;
    u8 Pad2;
};

struct mika_eeprom_info {
    mika_eeprom_operations ops;
    u32 type;             // mika_eeprom_type
    u32 semaphore_delay;  // ms waited after releasing the EEPROM
    u16 word_size;
    u16 address_bits;  // 8 or 16
};

struct mika_bus_info {
    u32 speed;  // MT/s: 0, 2500, 5000
    u32 width;  // lanes: 0, 1, 2, 4, 8
    u32 type;   // 3: PCI Express
    u16 func;   // PCI function as the LAN logic sees it after a port swap
    u16 lan_id;
};

struct mika_mbx_stats {
    u32 msgs_tx;
    u32 msgs_rx;
    u32 acks;
    u32 reqs;
    u32 rsts;
};

struct mika_mbx_info {
    mika_mbx_operations ops;
    mika_mbx_stats stats;
    u32 timeout;
    u32 usec_delay;
    u32 v2p_mailbox;
    u16 size;
    u8 Pad0[2];
};

#define MIKA_BUS_TYPE_PCI_EXPRESS 3u

struct mika_hw {
    u8* csr_base;                // start of the mapped register window
    OXA_ADAPTER_HANDLE adapter;  // every register, PCI and delay call goes through it
    mika_mac_info mac;
    mika_addr_filter_info addr_ctrl;
    mika_fc_info fc;
    mika_phy_info phy;
    mika_eeprom_info eeprom;
    mika_bus_info bus;
    mika_mbx_info mbx;
    u16 device_id;
    u16 vendor_id;
    u16 subsystem_device_id;
    u16 subsystem_vendor_id;
    u8 revision_id;
    bool adapter_stopped;
    bool force_link_reset;
};
