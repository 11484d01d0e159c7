// The first 10-gigabit family's shared driver code: the hardware record the
// adapter module keeps first in its private block, the controller's
// registers and the functions that bring the MAC up, drive its EEPROM, its
// link, its MDIO and its address filters.
#pragma once

#include "access/src/oxatypes.h"

#define TOVA_EEPROM_WORDS 64

// ---- Registers (byte offsets of the 128 KB window) ----
#define TOVA_CTRL 0x0000u
#define TOVA_CTRL_EXT 0x0008u
#define TOVA_STATUS 0x0010u
#define TOVA_EECD 0x0018u
#define TOVA_MFS 0x0020u
#define TOVA_ICR 0x0080u
#define TOVA_IMS 0x0090u
#define TOVA_IMC 0x0098u
#define TOVA_RCTL 0x0100u
#define TOVA_FCRTL 0x0108u
#define TOVA_FCRTH 0x0110u
#define TOVA_RDBAL 0x0118u
#define TOVA_RDBAH 0x011Cu
#define TOVA_RDLEN 0x0120u
#define TOVA_RDH 0x0128u
#define TOVA_RDT 0x0130u
#define TOVA_RAL(n) (0x0180u + 8u * (n))
#define TOVA_RAH(n) (0x0184u + 8u * (n))
#define TOVA_MTA 0x0200u
#define TOVA_VFTA 0x0400u
#define TOVA_TABLE_REGISTERS 128u
#define TOVA_TCTL 0x0600u
#define TOVA_TDBAL 0x0608u
#define TOVA_TDBAH 0x060Cu
#define TOVA_TDLEN 0x0610u
#define TOVA_TDH 0x0618u
#define TOVA_TDT 0x0620u
#define TOVA_PAP 0x0640u
#define TOVA_XPCSS 0x0720u
#define TOVA_MDIRW 0x0758u
#define TOVA_MDIRD 0x0760u
#define TOVA_LOOPBACK 0x4050u
#define TOVA_RX_FIFO_PAGE 0x4058u
#define TOVA_TX_FIFO_PAGE 0x4060u
#define TOVA_RX_FIFO_WINDOW 0x5000u
#define TOVA_TX_FIFO_WINDOW 0x6000u
#define TOVA_STAT_LFC 0x2188u
#define TOVA_STAT_RFC 0x2190u

#define TOVA_CTRL_LINK_RESET 0x00000008u
#define TOVA_CTRL_START 0x00000010u
#define TOVA_CTRL_LOOPBACK 0x00000020u
#define TOVA_CTRL_NO_FLOW_CONTROL 0x00000080u
#define TOVA_CTRL_LED_OFF 0x00040000u
#define TOVA_CTRL_RX_PAUSE 0x08000000u
#define TOVA_CTRL_TX_PAUSE 0x10000000u
#define TOVA_CTRL_GLOBAL_RESET 0x07F40000u
#define TOVA_CTRL_EXT_EE_RESET 0x00002000u
#define TOVA_STATUS_LINK_UP 0x00000002u
#define TOVA_STATUS_66MHZ 0x00000800u
#define TOVA_STATUS_64BIT 0x00001000u
#define TOVA_STATUS_PCIX 0x00002000u
#define TOVA_STATUS_PCIX_SPEED 0x0000C000u
#define TOVA_EECD_SK 0x01u
#define TOVA_EECD_CS 0x02u
#define TOVA_EECD_DI 0x04u
#define TOVA_EECD_DO 0x08u
#define TOVA_EECD_FLASH_ENABLE 0x20u
#define TOVA_EECD_FLASH_DISABLE 0x10u
#define TOVA_UNIT_ENABLE 0x00000002u
#define TOVA_RCTL_STORE_BAD 0x00000004u
#define TOVA_RAH_VALID 0x80000000u
#define TOVA_FCRTL_XON 0x80000000u
#define TOVA_XPCSS_ALIGNED 0x00001000u
#define TOVA_LOOPBACK_MAC 0x00000400u
#define TOVA_MDIO_ADDRESS_CYCLE 0x40000000u
#define TOVA_MDIO_WRITE_CYCLE 0x44000000u
#define TOVA_MDIO_READ_CYCLE 0x48000000u
#define TOVA_MDIO_BUSY 0x40000000u
#define TOVA_ICR_LSC 0x00000004u

// Optics types.
#define tova_optics_none 0u
#define tova_optics_ztc 1u
#define tova_optics_ztd 2u
#define tova_optics_zta 3u
#define tova_optics_ztb 4u

// Loopback modes of tova_set_loopback_mode.
#define tova_lbm_none 0u
#define tova_lbm_mac 1u
#define tova_lbm_invalid 255u

// The hardware record, in this order.
struct tova_hw {
    OXA_UPTR hw_addr;  // mapped register window
    void* back;        // the adapter handle: register access goes through it
    u32 fc_high_water;
    u32 fc_low_water;
    u16 fc_pause_time;
    u8 fc_send_xon;
    u8 Pad0;
    u32 fc;  // flow-control type 0-3
    u32 bus_speed;
    u32 bus_width;
    u32 bus_type;
    u32 phy_id;
    u32 mdio_type;  // MDIO device type of the PHY access
    u32 mac_type;
    u32 optics_type;
    u32 mc_filter_type;
    u32 num_mc_addrs;
    u8 curr_mac_addr[6];
    u8 link_up;
    u8 adapter_stopped;
    u16 device_id;
    u16 Pad1;
    u16 tova_ee_image[TOVA_EEPROM_WORDS];  // the EEPROM cache; word 10 cleared: invalid
    u32 lfc_count;
    u32 rfc_count;
};

// ---- tova_ee.cpp ----
void tova_setup_eeprom(tova_hw* hw, u32* eecd);
void tova_standby_eeprom(tova_hw* hw, u32* eecd);
void tova_raise_clock(tova_hw* hw, u32* eecd);
void tova_lower_clock(tova_hw* hw, u32* eecd);
void tova_shift_out_bits(tova_hw* hw, u16 data, u16 count);
u16 tova_read_eeprom(tova_hw* hw, u16 word);
// FALSE when the part never showed ready after the write.
BOOLEAN tova_write_eeprom(tova_hw* hw, u16 word, u16 value);
BOOLEAN tova_get_eeprom_data(tova_hw* hw);
BOOLEAN tova_check_and_get_eeprom_data(tova_hw* hw);
BOOLEAN tova_validate_eeprom_checksum(tova_hw* hw);
BOOLEAN tova_update_eeprom_checksum(tova_hw* hw);
u16 tova_get_eeprom_word(tova_hw* hw, u16 word);
void tova_get_ee_mac_addr(tova_hw* hw, u8* address);
u16 tova_get_ee_compatibility(tova_hw* hw);
u32 tova_get_ee_pba_number(tova_hw* hw);
u16 tova_get_ee_init_ctrl_reg_1(tova_hw* hw);
u16 tova_get_ee_subsystem_id(tova_hw* hw);
u16 tova_get_ee_subvendor_id(tova_hw* hw);
u16 tova_get_ee_device_id(tova_hw* hw);
u16 tova_get_ee_vendor_id(tova_hw* hw);
u16 tova_get_ee_init_ctrl_reg_2(tova_hw* hw);
u16 tova_get_ee_swdpins_reg(tova_hw* hw);
u8 tova_get_ee_d3_power(tova_hw* hw);
u8 tova_get_ee_d0_power(tova_hw* hw);

// ---- tova_hw.cpp ----
BOOLEAN tova_init_hw(tova_hw* hw);
u32 tova_mac_reset(tova_hw* hw);
void tova_adapter_stop(tova_hw* hw);
void tova_check_for_link(tova_hw* hw);
BOOLEAN tova_link_reset(tova_hw* hw);
BOOLEAN tova_check_for_bad_link(tova_hw* hw);
BOOLEAN tova_setup_fc(tova_hw* hw);
void tova_init_rx_addrs(tova_hw* hw);
void tova_rar_set(tova_hw* hw, const u8* address, u32 index);
void tova_mc_addr_list_update(tova_hw* hw, const u8* list, u32 count, u32 gap);
void tova_clear_vfta(tova_hw* hw);
void tova_write_vfta(tova_hw* hw, u32 index, u32 value);
void tova_clear_hw_cntrs(tova_hw* hw);
u16 tova_read_phy_reg(tova_hw* hw, u32 reg, u32 phyAddress, u32 deviceType);
u32 tova_write_phy_reg(tova_hw* hw, u32 reg, u32 phyAddress, u32 deviceType, u16 value);
void tova_led_on(tova_hw* hw);
void tova_led_off(tova_hw* hw);
BOOLEAN tova_set_mac_loopback(tova_hw* hw);
BOOLEAN tova_set_loopback_mode(tova_hw* hw, u32 mode);
BOOLEAN mac_addr_valid(const u8* address);
