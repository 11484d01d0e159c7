// PHY register access, identification and reset: the MDI control register
// of the MAC, the paged schemes of the Ptg, m88 and pqa PHYs on top of it,
// the identifier and its PHY model, the PHY operation table's defaults, the
// software and hardware resets, the reset-block test, the configuration
// wait, power up and down and the DSP reset.
//
// An unlocked accessor takes the PHY through the table's acquire slot and
// gives it back through release whatever the access returned; the locked
// variants leave that to their caller.
#pragma once

#include "shared/lumo/lumo_hw.h"

// ---- Clause 22 registers and the bits the generic code uses ----

#define LUMO_PHY_CONTROL 0x00
#define LUMO_PHY_STATUS 0x01
#define LUMO_PHY_ID1 0x02
#define LUMO_PHY_ID2 0x03
#define LUMO_PHY_AUTONEG_ADV 0x04
#define LUMO_PHY_LP_ABILITY 0x05
#define LUMO_PHY_AUTONEG_EXP 0x06
#define LUMO_PHY_1000T_CTRL 0x09
#define LUMO_PHY_1000T_STATUS 0x0A
#define LUMO_MAX_PHY_REG_ADDRESS 0x1F

#define LUMO_MII_CR_SPEED_SELECT_MSB 0x0040
#define LUMO_MII_CR_FULL_DUPLEX 0x0100
#define LUMO_MII_CR_RESTART_AUTO_NEG 0x0200
#define LUMO_MII_CR_POWER_DOWN 0x0800
#define LUMO_MII_CR_AUTO_NEG_EN 0x1000
#define LUMO_MII_CR_SPEED_SELECT_LSB 0x2000
#define LUMO_MII_CR_RESET 0x8000
#define LUMO_MII_SR_LINK_STATUS 0x0004
#define LUMO_MII_SR_AUTONEG_COMPLETE 0x0020
#define LUMO_PHY_REVISION_MASK 0xFFFFFFF0u

// ---- PHY identifiers ----

#define LUMO_M88_PHY_ID_REV2_SPECIAL 0x01410CC0u  // revision 2 takes its own extended-control value
#define LUMO_M88_PHY_ID_GEN2_A 0x01410C90u
#define LUMO_M88_PHY_ID_GEN2_B 0x01410DC0u
#define LUMO_PQA_PHY_ID_B1 0x01410CB1u
#define LUMO_PQC_PHY_ID 0x01410CD0u

// ---- MDI control register ----
s32 lumo_read_phy_reg_mdic(lumo_hw* hw, u32 offset, u16* data);
s32 lumo_write_phy_reg_mdic(lumo_hw* hw, u32 offset, u16 data);

// ---- Paged accessors ----
s32 lumo_read_phy_reg_m88(lumo_hw* hw, u32 offset, u16* data);
s32 lumo_write_phy_reg_m88(lumo_hw* hw, u32 offset, u16 data);
// Ptg: a register value above 15 goes whole to the page-select register 31
// first, then register value & 31 is accessed.
s32 __lumo_read_phy_reg_ptg(lumo_hw* hw, u32 offset, u16* data, u8 locked);
s32 __lumo_write_phy_reg_ptg(lumo_hw* hw, u32 offset, u16 data, u8 locked);
s32 lumo_read_phy_reg_ptg(lumo_hw* hw, u32 offset, u16* data);
s32 lumo_write_phy_reg_ptg(lumo_hw* hw, u32 offset, u16 data);
s32 lumo_read_phy_reg_ptg_locked(lumo_hw* hw, u32 offset, u16* data);
s32 lumo_write_phy_reg_ptg_locked(lumo_hw* hw, u32 offset, u16 data);
// pqa at PHY address 1: page = offset >> 5 (800 is the wake-up page),
// register 22 selects it.
s32 lumo_read_phy_reg_pqa2(lumo_hw* hw, u32 offset, u16* data);
s32 lumo_write_phy_reg_pqa2(lumo_hw* hw, u32 offset, u16 data);
// One register of wake-up page 800; the caller holds the PHY.
s32 lumo_access_phy_wakeup_reg_pqa(lumo_hw* hw, u32 offset, u16* data, u8 read);

// pqa by page: pages from 768 up, page-0 register 25 and register 31 at
// PHY address 1 (page << 5 into register 31), the rest at address 2 (page
// into register 22).
u32 lumo_get_phy_addr_for_pqa_page(u32 page, u32 reg);
s32 lumo_read_phy_reg_pqa(lumo_hw* hw, u32 offset, u16* data);
s32 lumo_write_phy_reg_pqa(lumo_hw* hw, u32 offset, u16 data);
// pqb: page = (offset >> 5) & 0xFFFF; 800 the wake-up page, 1-767 debug
// registers at address 2, 768 and up at address 1 (768 addressed as page
// 0); registers above 15 select the page with register 31 at address 1.
u32 lumo_get_phy_addr_for_pqb_page(u32 page);
s32 lumo_access_phy_debug_regs_pqb(lumo_hw* hw, u32 offset, u16* data, u8 read);
s32 __lumo_read_phy_reg_pqb(lumo_hw* hw, u32 offset, u16* data, u8 locked);
s32 __lumo_write_phy_reg_pqb(lumo_hw* hw, u32 offset, u16 data, u8 locked);
s32 lumo_read_phy_reg_pqb(lumo_hw* hw, u32 offset, u16* data);
s32 lumo_write_phy_reg_pqb(lumo_hw* hw, u32 offset, u16 data);
s32 lumo_read_phy_reg_pqb_locked(lumo_hw* hw, u32 offset, u16* data);
s32 lumo_write_phy_reg_pqb_locked(lumo_hw* hw, u32 offset, u16 data);

// ---- I2C command register (no resource taken) ----
s32 lumo_read_phy_reg_i2c(lumo_hw* hw, u32 offset, u16* data);
s32 lumo_write_phy_reg_i2c(lumo_hw* hw, u32 offset, u16 data);

// ---- Dastrel interconnect (0x0034; five offset bits reach it) ----
s32 __lumo_read_pqd_reg(lumo_hw* hw, u32 offset, u16* data, u8 locked);
s32 __lumo_write_pqd_reg(lumo_hw* hw, u32 offset, u16 data, u8 locked);
s32 lumo_read_pqd_reg_generic(lumo_hw* hw, u32 offset, u16* data);
s32 lumo_write_pqd_reg_generic(lumo_hw* hw, u32 offset, u16 data);
s32 lumo_read_pqd_reg_locked(lumo_hw* hw, u32 offset, u16* data);
s32 lumo_write_pqd_reg_locked(lumo_hw* hw, u32 offset, u16 data);

// ---- Identification ----
s32 lumo_get_phy_id(lumo_hw* hw);
u32 lumo_get_phy_type_from_id(u32 phy_id);  // lumo_phy_type; 0 for an unlisted identifier
s32 lumo_determine_phy_address(lumo_hw* hw);

// ---- The operation table's defaults ----
void lumo_init_phy_ops_generic(lumo_hw* hw);
s32 lumo_null_read_reg(lumo_hw* hw, u32 reg, u16* data);
s32 lumo_null_write_reg(lumo_hw* hw, u32 reg, u16 data);
s32 lumo_null_lplu_state(lumo_hw* hw, bool active);
void lumo_null_phy_generic(lumo_hw* hw);

// ---- Reset, configuration, power ----
s32 lumo_phy_sw_reset_generic(lumo_hw* hw);
s32 lumo_phy_hw_reset_generic(lumo_hw* hw);
// 0, or LUMO_PHY_RESET_BLOCKED while the firmware keeps the PHY out of reset.
s32 lumo_check_reset_block_generic(lumo_hw* hw);
s32 lumo_get_cfg_done_generic(lumo_hw* hw);
void lumo_power_up_phy_copper(lumo_hw* hw);
void lumo_power_down_phy_copper(lumo_hw* hw);
s32 lumo_phy_reset_dsp_generic(lumo_hw* hw);

// Waits for auto-negotiation (PHY status register bit 5), 45 x 100 ms at
// most; the result is the last register read's.
s32 lumo_wait_autoneg_generic(lumo_hw* hw);
