// The gigabit shared driver code's per-port record, lumo_hw, with its four
// operation tables (MAC, PHY, NVM, mailbox), the controller and PHY codes and
// the status values every lumo_ function returns.
//
// The adapter module allocates the record zero-filled (every slot empty,
// every flag false), fills the back pointer, the mapped windows and the PCI
// identity, and calls lumo_setup_init_funcs, which recognises the controller
// from its device identifier and fills the tables: generic defaults first,
// then the controller family's own functions.
#pragma once

#include "access/src/oxatypes.h"

struct lumo_hw;

// The shared code's results are signed 32-bit values.
typedef i32 s32;

// ---- Status values (s32): 0 success, small negative errors, a few positive values ----

#define LUMO_SUCCESS 0
#define LUMO_ERR_NVM (-1)          // NVM access, grant or semaphore, checksum
#define LUMO_ERR_PHY (-2)          // PHY access; also a VF's acquire
#define LUMO_ERR_CONFIG (-3)       // empty slot, hardware not supported, not mapped
#define LUMO_ERR_PARAM (-4)        // parameter out of range
#define LUMO_ERR_MAC_TYPE (-5)     // no MAC type for the device; VF request refused
#define LUMO_ERR_PHY_ADDRESS (-6)  // no PHY answered
#define LUMO_ERR_FIFO_BUSY (-8)    // transmit FIFO not idle
#define LUMO_ERR_AUTO_READ (-9)    // automatic NVM read or configuration done
#define LUMO_ERR_MASTER_REQUESTS_PENDING (-10)
#define LUMO_ERR_HOST_INTERFACE (-11)
#define LUMO_ERR_SW_FW_SYNC (-13)
#define LUMO_ERR_MBX (-15)
#define LUMO_PHY_RESET_BLOCKED 12
#define LUMO_NOT_IMPLEMENTED 14
#define LUMO_ERR_NULL_ARGUMENT 16
#define LUMO_ERR_BUFFER_TOO_SMALL 17
#define LUMO_ERR_PBA_SECTION 18

// ---- Codes ----

// The controller, from the PCI device identifier (0: not set).
enum lumo_mac_type : u32 {
    lumo_undefined = 0,
    lumo_zqc = 1,
    lumo_zqd = 2,
    lumo_zqe = 3,
    lumo_zqa = 4,
    lumo_zqf_5 = 5,
    lumo_zqf_6 = 6,
    lumo_zqg_7 = 7,
    lumo_zqg_8 = 8,
    lumo_zqb_9 = 9,
    lumo_zqb_10 = 10,
    lumo_zqh_11 = 11,
    lumo_zqh_12 = 12,
    lumo_zqj = 13,
    lumo_zqk = 14,
    lumo_zql = 15,
    lumo_zqm = 16,
    lumo_zqv = 17,
    lumo_zqwlan = 18,
    lumo_vrb1lan = 19,
    lumo_vrb2lan = 20,
    lumo_vrb3lan = 21,
    lumo_qshlan = 22,
    lumo_qshblan = 23,
    lumo_zqn = 24,
    lumo_zqp = 25,
    lumo_zqu = 26,
    lumo_zqx = 27,
    lumo_zqp_vf = 28,
    lumo_zqx_vf = 29,
    lumo_num_macs
};

enum lumo_media_type : u32 {
    lumo_media_type_unknown = 0,
    lumo_media_type_copper = 1,
    lumo_media_type_fiber = 2,
    lumo_media_type_internal_serdes = 3,
};

enum lumo_nvm_type : u32 {
    lumo_nvm_unknown = 0,
    lumo_nvm_none = 1,
    lumo_nvm_eeprom_spi = 2,
    lumo_nvm_eeprom_microwire = 3,
    lumo_nvm_flash_hw = 4,  // flash behind the MAC
    lumo_nvm_flash_sw = 5,  // the platform's SPI flash
};

enum lumo_phy_type : u32 {
    lumo_phy_unknown = 0,
    lumo_phy_none = 1,
    lumo_phy_m88 = 2,
    lumo_phy_ptg = 3,
    lumo_phy_ptg_2 = 4,
    lumo_phy_pqe = 5,
    lumo_phy_ptg_3 = 6,
    lumo_phy_pkf = 7,
    lumo_phy_pqa = 8,
    lumo_phy_pqb = 9,
    lumo_phy_zqr = 10,
    lumo_phy_pqc = 11,
    lumo_phy_zqu = 12,
    lumo_phy_vf = 14,
};

enum lumo_bus_type : u32 {
    lumo_bus_type_unknown = 0,
    lumo_bus_type_pci = 1,
    lumo_bus_type_pcix = 2,
    lumo_bus_type_pci_express = 3,
    lumo_bus_type_reserved = 4,
};

enum lumo_bus_speed : u32 {
    lumo_bus_speed_unknown = 0,
    lumo_bus_speed_33 = 1,
    lumo_bus_speed_66 = 2,
    lumo_bus_speed_100 = 3,
    lumo_bus_speed_120 = 4,
    lumo_bus_speed_133 = 5,
    lumo_bus_speed_2500 = 6,
    lumo_bus_speed_5000 = 7,
    lumo_bus_speed_reserved = 8,
};

// 1 to 8 are PCI Express lane counts.
enum lumo_bus_width : u32 {
    lumo_bus_width_unknown = 0,
    lumo_bus_width_pcie_x1 = 1,
    lumo_bus_width_pcie_x2 = 2,
    lumo_bus_width_pcie_x4 = 4,
    lumo_bus_width_pcie_x8 = 8,
    lumo_bus_width_32 = 9,
    lumo_bus_width_64 = 10,
};

enum lumo_fc_mode : u32 {
    lumo_fc_none = 0,
    lumo_fc_rx_pause = 1,
    lumo_fc_tx_pause = 2,
    lumo_fc_full = 3,
    lumo_fc_default = 255,  // take the mode from the NVM
};

// The 8-byte header of a management-firmware command, sent as two
// little-endian dwords.
struct lumo_host_mng_command_header {
    u8 command_id;
    u8 checksum;
    u16 reserved1;
    u16 reserved2;
    u16 command_length;
};

// ---- Operation tables ----
//
// Every slot takes the record first. Slot order is the tables' published
// order; the wrappers of lumo_api.h call them.

struct lumo_mac_operations {
    s32 (*init_mac_params)(lumo_hw*);                                                 // 0
    s32 (*id_led_init)(lumo_hw*);                                                     // 1
    s32 (*blink_led)(lumo_hw*);                                                       // 2
    s32 (*check_for_link)(lumo_hw*);                                                  // 3
    bool (*check_mng_mode)(lumo_hw*);                                                 // 4
    s32 (*cleanup_led)(lumo_hw*);                                                     // 5
    void (*clear_hw_cntrs)(lumo_hw*);                                                 // 6
    void (*clear_vfta)(lumo_hw*);                                                     // 7
    s32 (*get_bus_info)(lumo_hw*);                                                    // 8
    void (*set_lan_id)(lumo_hw*);                                                     // 9
    s32 (*get_link_up_info)(lumo_hw*, u16* speed, u16* duplex);                       // 10
    s32 (*led_on)(lumo_hw*);                                                          // 11
    s32 (*led_off)(lumo_hw*);                                                         // 12
    void (*update_mc_addr_list)(lumo_hw*, u8* addresses, u32 count);                  // 13
    s32 (*reset_hw)(lumo_hw*);                                                        // 14
    s32 (*init_hw)(lumo_hw*);                                                         // 15
    void (*shutdown_serdes)(lumo_hw*);                                                // 16
    void (*power_up_serdes)(lumo_hw*);                                                // 17
    s32 (*setup_link)(lumo_hw*);                                                      // 18
    s32 (*setup_physical_interface)(lumo_hw*);                                        // 19
    s32 (*setup_led)(lumo_hw*);                                                       // 20
    void (*write_vfta)(lumo_hw*, u32 index, u32 value);                               // 21
    void (*config_collision_dist)(lumo_hw*);                                          // 22
    void (*rar_set)(lumo_hw*, u8* address, u32 index);                                // 23
    s32 (*read_mac_addr)(lumo_hw*);                                                   // 24
    s32 (*validate_mdi_setting)(lumo_hw*);                                            // 25
    void (*get_mac_addr)(lumo_hw*, u8* address);                                      // 26
    s32 (*mng_host_if_write)(lumo_hw*, u8* buffer, u16 length, u16 offset, u8* sum);  // 27
    s32 (*mng_write_cmd_header)(lumo_hw*, lumo_host_mng_command_header* header);      // 28
    s32 (*mng_enable_host_if)(lumo_hw*);                                              // 29
    s32 (*wait_autoneg)(lumo_hw*);                                                    // 30
};

struct lumo_phy_operations {
    s32 (*init_phy_params)(lumo_hw*);                      // 0
    s32 (*acquire)(lumo_hw*);                              // 1
    s32 (*cfg_on_link_up)(lumo_hw*);                       // 2
    s32 (*check_polarity)(lumo_hw*);                       // 3
    s32 (*check_reset_block)(lumo_hw*);                    // 4
    s32 (*commit)(lumo_hw*);                               // 5
    s32 (*force_speed_duplex)(lumo_hw*);                   // 6
    s32 (*get_cfg_done)(lumo_hw*);                         // 7
    s32 (*get_cable_length)(lumo_hw*);                     // 8
    s32 (*get_info)(lumo_hw*);                             // 9
    s32 (*read_reg)(lumo_hw*, u32 reg, u16* data);         // 10
    s32 (*read_reg_locked)(lumo_hw*, u32 reg, u16* data);  // 11
    void (*release)(lumo_hw*);                             // 12
    s32 (*reset)(lumo_hw*);                                // 13
    s32 (*set_d0_lplu_state)(lumo_hw*, bool active);       // 14
    s32 (*set_d3_lplu_state)(lumo_hw*, bool active);       // 15
    s32 (*write_reg)(lumo_hw*, u32 reg, u16 data);         // 16
    s32 (*write_reg_locked)(lumo_hw*, u32 reg, u16 data);  // 17
    void (*power_up)(lumo_hw*);                            // 18
    void (*power_down)(lumo_hw*);                          // 19
};

struct lumo_nvm_operations {
    s32 (*init_nvm_params)(lumo_hw*);                          // 0
    s32 (*acquire)(lumo_hw*);                                  // 1
    s32 (*read)(lumo_hw*, u16 offset, u16 words, u16* data);   // 2
    void (*release)(lumo_hw*);                                 // 3
    void (*reload)(lumo_hw*);                                  // 4
    s32 (*update)(lumo_hw*);                                   // 5
    s32 (*valid_led_default)(lumo_hw*, u16* data);             // 6
    s32 (*validate)(lumo_hw*);                                 // 7
    s32 (*write)(lumo_hw*, u16 offset, u16 words, u16* data);  // 8
};

struct lumo_mbx_operations {
    s32 (*init_mbx_params)(lumo_hw*);                                   // 0
    s32 (*read)(lumo_hw*, u32* message, u16 size, u16 mbx_id);          // 1
    s32 (*write)(lumo_hw*, u32* message, u16 size, u16 mbx_id);         // 2
    s32 (*read_posted)(lumo_hw*, u32* message, u16 size, u16 mbx_id);   // 3
    s32 (*write_posted)(lumo_hw*, u32* message, u16 size, u16 mbx_id);  // 4
    s32 (*check_for_msg)(lumo_hw*, u16 mbx_id);                         // 5
    s32 (*check_for_ack)(lumo_hw*, u16 mbx_id);                         // 6
    s32 (*check_for_rst)(lumo_hw*, u16 mbx_id);                         // 7
};

// ---- The sub-records ----

#define LUMO_MTA_SHADOW_SIZE 128  // the largest multicast table, in 32-bit registers
#define LUMO_ETH_ADDR_LEN 6

struct lumo_mac_info {
    lumo_mac_operations ops;
    u8 addr[LUMO_ETH_ADDR_LEN];       // station address in use (receive-address entry 0)
    u8 perm_addr[LUMO_ETH_ADDR_LEN];  // permanent address from the NVM or the registers
    u32 type;                         // lumo_mac_type
    u32 collision_delta;              // adaptive IFS inputs, filled by the caller
    u32 ledctl_default;
    u32 ledctl_mode1;    // copper: LED off
    u32 ledctl_mode2;    // copper: LED on
    u32 mc_filter_type;  // 0-3: which address bits the multicast hash takes
    u32 tx_packet_delta;
    u32 txcw;
    u16 current_ifs_val;
    u16 ifs_max_val;
    u16 ifs_min_val;
    u16 ifs_ratio;
    u16 ifs_step_size;
    u16 mta_reg_count;  // multicast table registers (128; 32 on integrated LAN)
    u16 uta_reg_count;
    u32 mta_shadow[LUMO_MTA_SHADOW_SIZE];
    u16 rar_entry_count;
    u8 forced_speed_duplex;
    u8 adaptive_ifs;
    u8 has_fwsm;
    u8 arc_subsystem_valid;
    u8 asf_firmware_present;
    u8 autoneg;
    u8 autoneg_failed;
    u8 disable_hw_init_bits;
    u8 get_link_status;
    u8 in_ifs_mode;
    u8 serdes_has_link;
    u8 tx_pkt_filtering;
    u8 fpga_part;
    u32 serdes_link_state;  // internal serdes link state machine (zqj family): 0 down ... 3 forced up
};

struct lumo_fc_info {
    u32 high_water;
    u32 low_water;
    u16 pause_time;
    u16 refresh_time;
    u8 send_xon;
    u32 current_mode;    // lumo_fc_mode
    u32 requested_mode;  // lumo_fc_mode
};

struct lumo_phy_info {
    lumo_phy_operations ops;
    u32 type;  // lumo_phy_type
    u32 local_rx;
    u32 remote_rx;
    u32 ms_type;
    u32 prior_ms_type;
    u32 cable_polarity;
    u32 kelvane_mode;
    u32 addr;
    u32 id;
    u32 reset_delay_us;
    u32 revision;
    u32 media_type;  // lumo_media_type
    u16 autoneg_advertised;
    u16 autoneg_mask;
    u16 cable_length;
    u16 max_cable_length;
    u16 min_cable_length;
    u8 mdix;
    u8 disable_polarity_correction;
    u8 is_mdix;
    u8 polarity_correction;
    u8 reset_disable;
    u8 speed_downgraded;
    u8 autoneg_wait_to_complete;
};

struct lumo_nvm_info {
    lumo_nvm_operations ops;
    u32 type;      // lumo_nvm_type
    u32 override;  // forced NVM kind and geometry; 0 reads them from the hardware
    u32 flash_bank_size;
    u32 flash_base_addr;
    u32 spi_write_delay_ms;  // waited once after an SPI write burst
    u16 word_size;
    u16 delay_usec;  // bit-bang half period
    u16 address_bits;
    u16 opcode_bits;
    u16 page_size;  // SPI write page, bytes
    // Set once the read engine, the platform flash's controller or a
    // hand-clocked SPI part's status wait timed out: a part that never
    // answers is not polled out again for every further word until the
    // next reset.
    bool read_timed_out;
};

struct lumo_bus_info {
    u32 type;   // lumo_bus_type
    u32 speed;  // lumo_bus_speed
    u32 width;  // lumo_bus_width
    u16 func;   // PCI function number of the port
    u16 pci_cmd_word;
};

struct lumo_mbx_info {
    lumo_mbx_operations ops;
    u32 msgs_tx;  // counters of successful exchanges
    u32 msgs_rx;
    u32 acks;
    u32 reqs;
    u32 rsts;
    u32 timeout;     // polls a posted operation may make; 0 disables posted operations
    u32 usec_delay;  // between polls
    u16 size;        // mailbox words
};

// Family-specific state. Each family adds its own member.
struct lumo_dev_spec_vf {
    u32 vf_number;
    u32 v2p_mailbox;  // read-to-clear bits of the VF mailbox register seen so far
};

// zqj family (MAC types 13 to 17).
struct lumo_dev_spec_zqj {
    bool laa_is_present;     // type 13: the last receive-address entry holds the station address
    u32 smbi_timeout_count;  // how often SWSM bit 0 was found stuck
    bool semaphore_held;     // held across a sequence: nested takes and puts leave SWSM alone
};

// zqd and zqe (MAC types 2 and 3).
#define LUMO_TBI_COMPATIBILITY_ON 0x1u
#define LUMO_TBI_SBP_ON 0x2u  // store bad packets
struct lumo_dev_spec_zqd {
    u32 tbi_compatibility;
    u8 init_phy_disabled;  // type 2: no PHY reset in the PHY set-up
};

// zqb and zqh (MAC types 9 to 12): the PHY tuning and the transmit FIFO.
struct lumo_dev_spec_zqb {
    u32 dsp_config;         // 0 disabled, 1 enabled, 2 activated
    u32 ffe_config;         // 0 enabled (may activate), 1 active
    u32 tx_fifo_head;       // software copy of the transmit FIFO head, bytes
    u32 tx_fifo_start;      // written into the FIFO pointers by the wrap workaround
    u32 tx_fifo_size;       // bytes
    u16 ttl_toggle_count;   // 0 idle, 1-11 toggling
    u16 gmii_fifo_default;  // PHY register 20 as read at initialisation
    u8 phy_init_script;     // run the PHY script after PHY and MAC resets
    u8 ttl_workaround;
};

// zqwlan (MAC type 18).
struct lumo_dev_spec_zqwlan {
    u8 page_select_verify;  // read every pqe page select back, with waits around the access
};

// Integrated LAN (MAC types 19 to 23): a word written but not committed
// yet. An entry that is not modified holds 0xFFFF.
#define LUMO_SHADOW_RAM_WORDS 2048
struct lumo_shadow_ram {
    u16 value;
    bool modified;
};

struct lumo_dev_spec_vrblan {
    bool kmrn_lock_loss_workaround_enabled;
    lumo_shadow_ram shadow_ram[LUMO_SHADOW_RAM_WORDS];
    bool nvm_k1_enabled;
};

// zqn family (MAC types 24 to 27). The SGMII flag is the first byte: the
// adapter module reads it there.
struct lumo_dev_spec_zqn {
    bool sgmii_active;  // link mode 10b: an external PHY behind SGMII
    bool eee_disable;   // zqx: EEE switched off
};

union lumo_dev_spec {
    lumo_dev_spec_vf vf;
    lumo_dev_spec_zqd zqd;
    lumo_dev_spec_zqb zqb;
    lumo_dev_spec_zqwlan zqwlan;
    lumo_dev_spec_zqj zqj;
    lumo_dev_spec_vrblan vrblan;
    lumo_dev_spec_zqn zqn;
};

#define LUMO_MNG_COOKIE_SIZE 16

struct lumo_hw {
    void* back;              // the port's adapter handle: every way out of this code passes it
    OXA_UPTR hw_addr;        // mapped register window; must be non-zero before set-up
    OXA_UPTR flash_address;  // mapped flash-controller window (integrated LAN)
    lumo_mac_info mac;
    lumo_fc_info fc;
    lumo_phy_info phy;
    lumo_nvm_info nvm;
    lumo_bus_info bus;
    lumo_mbx_info mbx;
    u8 mng_cookie[LUMO_MNG_COOKIE_SIZE];
    lumo_dev_spec dev_spec;
    u16 device_id;
    u16 subsystem_vendor_id;
    u16 subsystem_device_id;
    u16 vendor_id;
    u8 revision_id;
};
