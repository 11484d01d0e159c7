// PHY access of the 10-gigabit driver code: clause-45 MDIO through the
// MAC, PHY discovery and the PHY-type table, the soft and the scripted
// PHY reset, the copper link set-up and checks, the over-temperature
// check; and the SFP+ module: its identification after SFF-8472, the
// lookup of its init sequence in the EEPROM and the bit-banged I2C bus
// that reaches its identification EEPROM.
#pragma once

#include "shared/mika/mika_hw.h"

// The adapter maker's own modules carry this vendor OUI (bytes 37-39 << 8).
#define MIKA_SFF_OUI_MAKER 0x001B2100u

s32 mika_init_phy_ops_generic(mika_hw* hw);
s32 mika_read_phy_reg_generic(mika_hw* hw, u32 reg, u32 mmd, u16* value);
s32 mika_write_phy_reg_generic(mika_hw* hw, u32 reg, u32 mmd, u16 value);
s32 mika_identify_phy_generic(mika_hw* hw);
bool mika_validate_phy_addr(mika_hw* hw, u32 address);
s32 mika_get_phy_id(mika_hw* hw);
u32 mika_get_phy_type_from_id(u32 id);
s32 mika_reset_phy_generic(mika_hw* hw);
s32 mika_reset_phy_nl(mika_hw* hw);
s32 mika_setup_phy_link_generic(mika_hw* hw);
s32 mika_setup_phy_link_tnx(mika_hw* hw);
s32 mika_setup_phy_link_speed_generic(mika_hw* hw, u32 speed, bool autoneg, bool wait);
s32 mika_check_phy_link_tnx(mika_hw* hw, u32* speed, bool* up);
s32 mika_get_copper_link_capabilities_generic(mika_hw* hw, u32* speed, bool* autoneg);
// The copper layers the PHY's extended abilities (MMD 1 register 0xB) name.
u32 mika_get_copper_physical_layer(mika_hw* hw);
s32 mika_get_phy_firmware_version_generic(mika_hw* hw, u16* version);
s32 mika_get_phy_firmware_version_tnx(mika_hw* hw, u16* version);
s32 mika_tn_check_overtemp(mika_hw* hw);

s32 mika_identify_sfp_module_generic(mika_hw* hw);
s32 mika_get_sfp_init_sequence_offsets(mika_hw* hw, u16* list_offset, u16* data_offset);

s32 mika_read_i2c_byte_generic(mika_hw* hw, u8 offset, u8 device, u8* value);
s32 mika_write_i2c_byte_generic(mika_hw* hw, u8 offset, u8 device, u8 value);
s32 mika_read_i2c_eeprom_generic(mika_hw* hw, u8 offset, u8* value);
s32 mika_write_i2c_eeprom_generic(mika_hw* hw, u8 offset, u8 value);
void mika_i2c_bus_clear(mika_hw* hw);
