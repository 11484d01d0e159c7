// PHY access, SFP+ module identification and the I2C bus of the
// 10-gigabit driver code.
#include "shared/mika/mika_phy.h"

#include "shared/mika/mika_api.h"
#include "shared/mika/mika_osdep.h"

// MDIO command register and data register.
#define MIKA_MSCA 0x0425Cu
// Shared by both directions: a write puts its data in the lower 16 bits, a read finds its result
// in the upper 16.
#define MIKA_MSRWD 0x04260u
// A command holds the register in bits 0 to 15, the MMD in bits 16 to 20 and the PHY address in
// bits 21 to 25. A command with neither the read nor the write bit is the address cycle.
#define MIKA_MSCA_MMD_SHIFT 16
#define MIKA_MSCA_PHY_ADDR_SHIFT 21
#define MIKA_MSCA_WRITE 0x04000000u
#define MIKA_MSCA_READ 0x08000000u
#define MIKA_MSCA_BUSY 0x40000000u
// With 10 microseconds before each poll, a command gets about one millisecond to finish.
#define MIKA_MDIO_POLLS 100u
#define MIKA_STATUS_LAN1 0x00000004u

// MMDs.
#define MIKA_MMD_PMA_PMD 0x1u
#define MIKA_MMD_PHY_XS 0x4u
#define MIKA_MMD_AUTO_NEG 0x7u
#define MIKA_MMD_VENDOR 0x1Eu

// I2C pins.
#define MIKA_I2CCTL 0x00028u
// The IN bits show the level on the wire, the OUT bits what this side drives. They can differ,
// because the module may hold a line low.
#define MIKA_I2C_CLK_IN 0x1u
#define MIKA_I2C_CLK_OUT 0x2u
#define MIKA_I2C_DATA_IN 0x4u
#define MIKA_I2C_DATA_OUT 0x8u
// The low bit selects the direction: 0xA0 addresses the module for writing, and the read path sets
// the bit to get 0xA1.
#define MIKA_I2C_EEPROM_DEV_ADDR 0xA0u

// SFF-8472 bytes.
#define MIKA_SFF_IDENTIFIER 0x00u
#define MIKA_SFF_IDENTIFIER_SFP 0x03u
#define MIKA_SFF_10GBE_COMP_CODES 0x03u
#define MIKA_SFF_1GBE_COMP_CODES 0x06u
#define MIKA_SFF_CABLE_TECHNOLOGY 0x08u
#define MIKA_SFF_VENDOR_OUI_BYTE0 0x25u
#define MIKA_SFF_CABLE_SPEC_COMP 0x3Cu
#define MIKA_SFF_DA_PASSIVE_CABLE 0x4u
#define MIKA_SFF_DA_ACTIVE_CABLE 0x8u
#define MIKA_SFF_DA_SPEC_ACTIVE_LIMITING 0x4u
#define MIKA_SFF_1GBASESX_CAPABLE 0x1u
#define MIKA_SFF_1GBASELX_CAPABLE 0x2u
#define MIKA_SFF_1GBASET_CAPABLE 0x8u
#define MIKA_SFF_10GBASESR_CAPABLE 0x10u
#define MIKA_SFF_10GBASELR_CAPABLE 0x20u
// The three vendor bytes are compared packed into bits 31 to 8, so bytes 00, 17, 6A read as
// 0x00176A00.
#define MIKA_SFF_VENDOR_OUI_B 0x00176A00u
#define MIKA_SFF_VENDOR_OUI_C 0x00906500u
#define MIKA_SFF_VENDOR_OUI_A 0x00407600u

// EEPROM word holding the pointer to the list of module initialization sequences.
#define MIKA_PHY_INIT_OFFSET_NL 0x2Bu
#define MIKA_DEVICE_CAPS_ALLOW_ANY_SFP 0x1u

// The PHY semaphore of the port: LAN 1 has its own.
static u16 mika_phy_semaphore(mika_hw* hw) {
    // MDIO and I2C accesses both take this semaphore, so on one port they exclude each other.
    return (mika_read_reg(hw, MIKA_STATUS) & MIKA_STATUS_LAN1) ? MIKA_GSSR_PHY1_SM : MIKA_GSSR_PHY0_SM;
}

// Installs the default hooks. The PHY type is left alone, so identification still depends on what
// it held before.
s32 mika_init_phy_ops_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    mika_phy_operations* phy = &hw->phy.ops;
    phy->identify = mika_identify_phy_generic;
    phy->identify_sfp = mika_identify_sfp_module_generic;
    phy->reset = mika_reset_phy_generic;
    phy->read_reg = mika_read_phy_reg_generic;
    phy->write_reg = mika_write_phy_reg_generic;
    phy->setup_link = mika_setup_phy_link_generic;
    phy->setup_link_speed = mika_setup_phy_link_speed_generic;
    phy->check_link = nullptr;
    phy->get_firmware_version = mika_get_phy_firmware_version_generic;
    phy->read_i2c_byte = mika_read_i2c_byte_generic;
    phy->write_i2c_byte = mika_write_i2c_byte_generic;
    phy->read_i2c_eeprom = mika_read_i2c_eeprom_generic;
    phy->write_i2c_eeprom = mika_write_i2c_eeprom_generic;
    phy->i2c_bus_clear = mika_i2c_bus_clear;
    // Can be installed for all devices because the function returns 0 at once for device ids it
    // does not handle.
    phy->check_overtemp = mika_tn_check_overtemp;
    // Identification compares its result with this value, so the first module that gets a known
    // type marks the SFP set-up as needed.
    hw->phy.sfp_type = mika_sfp_type_unknown;
    return 0;
}

// ---- MDIO ----

// Starts a command and waits for the busy bit to clear.
static bool mika_mdio_command(mika_hw* hw, u32 command) {
    // The command word already contains the busy bit; the hardware clears it when the cycle is
    // done. The caller must hold the PHY semaphore, because the register is shared.
    mika_write_reg(hw, MIKA_MSCA, command);
    for (u32 i = 0; i < MIKA_MDIO_POLLS; i++) {
        mika_usec_delay(10);
        if (!(mika_read_reg(hw, MIKA_MSCA) & MIKA_MSCA_BUSY)) {
            return true;
        }
    }
    return false;
}

static u32 mika_mdio_address(mika_hw* hw, u32 reg, u32 mmd) {
    // The fields are masked so that an oversized value cannot spill into its neighbour. Register 2
    // of MMD 1 on PHY 3 gives 0x40610002.
    return (reg & 0xFFFFu) | ((mmd & 0x1Fu) << MIKA_MSCA_MMD_SHIFT) |
           ((hw->phy.addr & 0x1Fu) << MIKA_MSCA_PHY_ADDR_SHIFT) | MIKA_MSCA_BUSY;
}

s32 mika_read_phy_reg_generic(mika_hw* hw, u32 reg, u32 mmd, u16* value) {
    MIKA_DEBUG_FUNC();
    // The mask is worked out once so that the release below names the same semaphore as the
    // acquire.
    const u16 mask = mika_phy_semaphore(hw);
    if (mika_acquire_swfw_semaphore(hw, mask) != 0) {
        return MIKA_ERR_SWFW_SYNC;
    }
    const u32 command = mika_mdio_address(hw, reg, mmd);
    s32 status = 0;
    // An access takes two cycles: the first latches the register address in the PHY, the second
    // moves the data. The second is not started if the first did not finish, and the value is left
    // untouched on failure, so callers preset it.
    if (!mika_mdio_command(hw, command)) {
        MIKA_DEBUG_OUT("%s: PHY address command did not complete.\n");
        status = MIKA_ERR_PHY;
    } else if (!mika_mdio_command(hw, command | MIKA_MSCA_READ)) {
        MIKA_DEBUG_OUT("%s: PHY read command didn't complete\n");
        status = MIKA_ERR_PHY;
    } else {
        *value = static_cast<u16>(mika_read_reg(hw, MIKA_MSRWD) >> 16);
    }
    // Success and both command failures meet here, so the semaphore is given back in each case.
    mika_release_swfw_semaphore(hw, mask);
    return status;
}

s32 mika_write_phy_reg_generic(mika_hw* hw, u32 reg, u32 mmd, u16 value) {
    MIKA_DEBUG_FUNC();
    const u16 mask = mika_phy_semaphore(hw);
    if (mika_acquire_swfw_semaphore(hw, mask) != 0) {
        return MIKA_ERR_SWFW_SYNC;
    }
    // The data must be in place before the write command starts, because that cycle sends what
    // this register holds.
    mika_write_reg(hw, MIKA_MSRWD, value);
    const u32 command = mika_mdio_address(hw, reg, mmd);
    s32 status = 0;
    if (!mika_mdio_command(hw, command) || !mika_mdio_command(hw, command | MIKA_MSCA_WRITE)) {
        MIKA_DEBUG_OUT("%s: PHY address cmd didn't complete\n");
        status = MIKA_ERR_PHY;
    }
    mika_release_swfw_semaphore(hw, mask);
    return status;
}

// ---- Discovery ----

bool mika_validate_phy_addr(mika_hw* hw, u32 address) {
    MIKA_DEBUG_FUNC();
    // The register access takes its target from this field, so it has to be set before the probe.
    // It keeps the probed address afterwards, which is how the scan leaves the found PHY selected.
    hw->phy.addr = address;
    u16 id = 0;
    // The status is not needed: a failed read leaves the id 0, which is rejected like the all-ones
    // value of an address where nothing drives the bus.
    hw->phy.ops.read_reg(hw, 2, MIKA_MMD_PMA_PMD, &id);
    return id != 0 && id != 0xFFFF;
}

s32 mika_get_phy_id(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    u16 high = 0;
    u16 low = 0;
    s32 status = hw->phy.ops.read_reg(hw, 2, MIKA_MMD_PMA_PMD, &high);
    if (status == 0) {
        // The id joins registers 2 and 3, with the lowest four bits split off as the revision.
        // Words 0x00A1 and 0x9412 give id 0x00A19410 and revision 2. If the second read fails, the
        // lower half stays 0 and the error is returned.
        hw->phy.id = static_cast<u32>(high) << 16;
        status = hw->phy.ops.read_reg(hw, 3, MIKA_MMD_PMA_PMD, &low);
        hw->phy.id |= low & 0xFFF0u;
        hw->phy.revision = low & 0xFu;
    }
    return status;
}

u32 mika_get_phy_type_from_id(u32 id) {
    MIKA_DEBUG_FUNC();
    u32 type = phy_unknown;
    // These values have a zero revision nibble, so an id must be masked as in mika_get_phy_id
    // before it can match.
    switch (id) {
    case 0x00A19410:
        type = phy_tn;
        break;
    case 0x03A1B420:
    case 0x03A1B440:
        type = phy_cu_b;
        break;
    case 0x0043A400:
        type = phy_xs;
        break;
    case 0x03429050:
        type = phy_nl;
        break;
    default:
        break;
    }
    MIKA_DEBUG_OUT("%s: phy type found is %d\n", static_cast<int>(type));
    return type;
}

s32 mika_identify_phy_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    // A known type is kept, so repeated calls cost no bus traffic. Setting the type back to
    // phy_unknown forces a new scan.
    if (hw->phy.type != phy_unknown) {
        return 0;
    }
    // The address field is five bits wide, hence 32 candidates. The first one that answers ends
    // the scan.
    for (u32 address = 0; address < 32; address++) {
        if (!mika_validate_phy_addr(hw, address)) {
            continue;
        }
        mika_get_phy_id(hw);
        hw->phy.type = mika_get_phy_type_from_id(hw->phy.id);
        if (hw->phy.type == phy_unknown) {
            u16 abilities = 0;
            hw->phy.ops.read_reg(hw, 0xB, MIKA_MMD_PMA_PMD, &abilities);
            // For an id not in the table, the ability bits for 10GBASE-T (0x4) or 1000BASE-T
            // (0x20) mark it as copper; otherwise it is treated as generic.
            hw->phy.type = (abilities & 0x0024u) ? phy_cu_unknown : phy_generic;
        }
        return 0;
    }
    // The probes left the last tried address, 31, in this field.
    hw->phy.addr = 0;
    return MIKA_ERR_PHY_ADDR_INVALID;
}

// ---- Resets ----

s32 mika_reset_phy_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    if (hw->phy.type == phy_unknown) {
        const s32 status = mika_identify_phy(hw);
        if (status != 0) {
            return status;
        }
    }
    if (hw->phy.type == phy_none) {
        return 0;
    }
    // An overheated PHY is left alone and the call still reports success, unless reset_if_overtemp
    // asks for the reset anyway.
    if (!hw->phy.reset_if_overtemp && hw->phy.ops.check_overtemp != nullptr &&
        hw->phy.ops.check_overtemp(hw) == MIKA_ERR_OVERTEMP) {
        return 0;
    }
    // Bit 15 of the control register starts the reset, and the PHY clears it when done. The loop
    // below allows up to 30 waits of 100 ms, about three seconds.
    hw->phy.ops.write_reg(hw, 0, MIKA_MMD_PHY_XS, 0x8000);
    for (u32 i = 0; i < 30; i++) {
        mika_msec_delay(100);
        u16 control = 0;
        hw->phy.ops.read_reg(hw, 0, MIKA_MMD_PHY_XS, &control);
        if (!(control & 0x8000u)) {
            mika_usec_delay(2);
            return 0;
        }
    }
    MIKA_DEBUG_OUT("%s: PHY reset polling failed to complete.\n");
    return MIKA_ERR_RESET_FAILED;
}

s32 mika_reset_phy_nl(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    u16 control = 0;
    hw->phy.ops.read_reg(hw, 0, MIKA_MMD_PHY_XS, &control);
    // The other control bits are written back as read; only the reset bit is added.
    hw->phy.ops.write_reg(hw, 0, MIKA_MMD_PHY_XS, static_cast<u16>(control | 0x8000u));
    bool done = false;
    // About one second in total, checked before each wait so that a fast reset returns early.
    for (u32 i = 0; i < 100; i++) {
        hw->phy.ops.read_reg(hw, 0, MIKA_MMD_PHY_XS, &control);
        if (!(control & 0x8000u)) {
            done = true;
            break;
        }
        mika_msec_delay(10);
    }
    if (!done) {
        MIKA_DEBUG_OUT("%s: PHY reset did not complete.\n");
        return MIKA_ERR_PHY;
    }
    u16 list_offset = 0;
    u16 data_offset = 0;
    // Needs sfp_type to be set by a prior identification, because the script is picked by module
    // type.
    s32 status = mika_get_sfp_init_sequence_offsets(hw, &list_offset, &data_offset);
    if (status != 0) {
        return status;
    }
    // The header word, then the script.
    u32 at = static_cast<u32>(data_offset) + 1u;
    for (;;) {
        u16 word = 0;
        status = mika_read_eeprom(hw, static_cast<u16>(at++), &word);
        if (status != 0) {
            return status;
        }
        // The top four bits select the kind and the lower twelve carry its value. 0x0064 waits 100
        // ms, 0x1003 is followed by a register number and three data words, 0xF000 marks a start
        // and 0xFFFF the end.
        const u32 control_type = word >> 12;
        const u32 value = word & 0xFFFu;
        if (control_type == 0) {
            MIKA_DEBUG_OUT("%s: DELAY: %d MS\n", static_cast<int>(value));
            mika_msec_delay(value);
        } else if (control_type == 1) {
            MIKA_DEBUG_OUT("%s: DATA:  \n");
            u16 reg = 0;
            status = mika_read_eeprom(hw, static_cast<u16>(at++), &reg);
            if (status != 0) {
                return status;
            }
            // The data words go to consecutive registers: a start register of 0x10 with a count of
            // 3 fills 0x10, 0x11 and 0x12.
            for (u32 i = 0; i < value; i++) {
                u16 data = 0;
                status = mika_read_eeprom(hw, static_cast<u16>(at++), &data);
                if (status != 0) {
                    return status;
                }
                hw->phy.ops.write_reg(hw, reg, MIKA_MMD_PMA_PMD, data);
                MIKA_DEBUG_OUT("%s: Wrote %4.4x to %4.4x\n", static_cast<unsigned>(data), static_cast<unsigned>(reg));
                reg++;
            }
        } else if (control_type == 0xF) {
            MIKA_DEBUG_OUT("%s: CONTROL: \n");
            // The normal way out of the loop; otherwise it ends only on a read error or a word it
            // does not accept.
            if (value == 0xFFF) {
                MIKA_DEBUG_OUT("%s: EOL\n");
                return 0;
            }
            if (value != 0) {
                MIKA_DEBUG_OUT("%s: Bad control value\n");
                return MIKA_ERR_PHY;
            }
            MIKA_DEBUG_OUT("%s: SOL\n");
        } else {
            MIKA_DEBUG_OUT("%s: Bad control type\n");
            return MIKA_ERR_PHY;
        }
    }
}

// ---- Copper link ----

s32 mika_get_copper_link_capabilities_generic(mika_hw* hw, u32* speed, bool* autoneg) {
    MIKA_DEBUG_FUNC();
    *speed = 0;
    *autoneg = true;
    u16 abilities = 0;
    // If the read fails, the speed mask stays 0 while autonegotiation is still reported as true.
    const s32 status = hw->phy.ops.read_reg(hw, 4, MIKA_MMD_PMA_PMD, &abilities);
    if (status == 0) {
        if (abilities & 0x1u) {
            *speed |= MIKA_LINK_SPEED_10GB_FULL;
        }
        if (abilities & 0x10u) {
            *speed |= MIKA_LINK_SPEED_1GB_FULL;
        }
        if (abilities & 0x20u) {
            *speed |= MIKA_LINK_SPEED_100_FULL;
        }
    }
    return status;
}

u32 mika_get_copper_physical_layer(mika_hw* hw) {
    u16 abilities = 0;
    // A missing read hook and a failed read both give the unknown layer, so this can be called
    // before the hooks are installed.
    if (hw->phy.ops.read_reg == nullptr || hw->phy.ops.read_reg(hw, 0xB, MIKA_MMD_PMA_PMD, &abilities) != 0) {
        return MIKA_PHYSICAL_LAYER_UNKNOWN;
    }
    u32 layer = MIKA_PHYSICAL_LAYER_UNKNOWN;
    if (abilities & 0x4u) {
        layer |= MIKA_PHYSICAL_LAYER_10GBASE_T;
    }
    if (abilities & 0x20u) {
        layer |= MIKA_PHYSICAL_LAYER_1000BASE_T;
    }
    if (abilities & 0x80u) {
        layer |= MIKA_PHYSICAL_LAYER_100BASE_TX;
    }
    return layer;
}

// Sets or clears `bit` of an MMD 7 register by whether `speed` is advertised.
static void mika_advertise(mika_hw* hw, u32 reg, u16 bit, u32 speed) {
    // Read and written back as a whole so that the other advertisement bits in the register
    // survive.
    u16 value = 0;
    hw->phy.ops.read_reg(hw, reg, MIKA_MMD_AUTO_NEG, &value);
    if (hw->phy.autoneg_advertised & speed) {
        value = static_cast<u16>(value | bit);
    } else {
        // A speed that is no longer wanted has to be withdrawn explicitly, or the bit of an
        // earlier set-up would keep offering it.
        value = static_cast<u16>(value & ~bit);
    }
    hw->phy.ops.write_reg(hw, reg, MIKA_MMD_AUTO_NEG, value);
}

// Programs the advertisement and restarts autonegotiation; the read's
// status once it completed, else MIKA_ERR_LINK_SETUP.
static s32 mika_setup_copper_advertisement(mika_hw* hw, u32 gigabit_reg, u16 gigabit_bit) {
    u32 speed = 0;
    bool autoneg = false;
    mika_get_copper_link_capabilities_generic(hw, &speed, &autoneg);
    // Only speeds the PHY reports as supported have their registers touched. If the capability
    // read failed, the mask is 0 and autonegotiation restarts with the existing advertisement.
    if (speed & MIKA_LINK_SPEED_10GB_FULL) {
        mika_advertise(hw, 0x20, 0x1000, MIKA_LINK_SPEED_10GB_FULL);
    }
    if (speed & MIKA_LINK_SPEED_1GB_FULL) {
        // The gigabit bit is the one place where the two callers differ: 0x8000 in register 0xC400
        // for the generic PHY, 0x4000 in register 0x17 for the tnx variant.
        mika_advertise(hw, gigabit_reg, gigabit_bit, MIKA_LINK_SPEED_1GB_FULL);
    }
    if (speed & MIKA_LINK_SPEED_100_FULL) {
        mika_advertise(hw, 0x10, 0x0100, MIKA_LINK_SPEED_100_FULL);
    }
    u16 control = 0;
    hw->phy.ops.read_reg(hw, 0, MIKA_MMD_AUTO_NEG, &control);
    // Bit 9 restarts autonegotiation. It must come after the advertisement writes, since the
    // exchange with the link partner uses what is set at that point.
    hw->phy.ops.write_reg(hw, 0, MIKA_MMD_AUTO_NEG, static_cast<u16>(control | 0x0200u));
    for (u32 i = 0; i < 10; i++) {
        mika_usec_delay(10);
        u16 state = 0;
        const s32 status = hw->phy.ops.read_reg(hw, 1, MIKA_MMD_AUTO_NEG, &state);
        // Bit 5 reports autonegotiation complete. Ten polls of 10 microseconds make a short wait
        // of about 100 microseconds, plus the time of the register reads.
        if (state & 0x0020u) {
            return status;
        }
    }
    return MIKA_ERR_LINK_SETUP;
}

s32 mika_setup_phy_link_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    const s32 status = mika_setup_copper_advertisement(hw, 0xC400, 0x8000);
    if (status == MIKA_ERR_LINK_SETUP) {
        MIKA_DEBUG_OUT("%s: mika_setup_phy_link_generic: time out");
    }
    return status;
}

s32 mika_setup_phy_link_tnx(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    const s32 status = mika_setup_copper_advertisement(hw, 0x17, 0x4000);
    if (status == MIKA_ERR_LINK_SETUP) {
        MIKA_DEBUG_OUT("%s: mika_setup_phy_link_tnx: time out");
    }
    return status;
}

s32 mika_setup_phy_link_speed_generic(mika_hw* hw, u32 speed, bool, bool) {
    MIKA_DEBUG_FUNC();
    // Stored before the set-up call, because the advertisement code decides from this field which
    // bits to set or clear. Speeds other than these three are dropped, and the two unnamed flags
    // have no effect.
    hw->phy.autoneg_advertised =
        speed & (MIKA_LINK_SPEED_10GB_FULL | MIKA_LINK_SPEED_1GB_FULL | MIKA_LINK_SPEED_100_FULL);
    mika_setup_phy_link(hw);
    return 0;
}

s32 mika_check_phy_link_tnx(mika_hw* hw, u32* speed, bool* up) {
    MIKA_DEBUG_FUNC();
    *up = false;
    *speed = MIKA_LINK_SPEED_10GB_FULL;
    s32 status = 0;
    // Gives the link about 100 microseconds to show up and stops at the first sighting. The speed
    // is preset to 10 Gb/s, so it means something only when the link is reported as up.
    for (u32 i = 0; i < 10; i++) {
        mika_usec_delay(10);
        u16 state = 0;
        status = hw->phy.ops.read_reg(hw, 1, MIKA_MMD_VENDOR, &state);
        if (state & 0x8u) {
            *up = true;
            // Bit 4 lowers the preset speed to 1 Gb/s; it is looked at only once bit 3 has shown a
            // link.
            if (state & 0x10u) {
                *speed = MIKA_LINK_SPEED_1GB_FULL;
            }
            break;
        }
    }
    return status;
}

s32 mika_get_phy_firmware_version_generic(mika_hw* hw, u16* version) {
    MIKA_DEBUG_FUNC();
    return hw->phy.ops.read_reg(hw, 0x20, MIKA_MMD_VENDOR, version);
}

s32 mika_get_phy_firmware_version_tnx(mika_hw* hw, u16* version) {
    MIKA_DEBUG_FUNC();
    // Same MMD as the generic version, but this PHY keeps its version in register 0xB instead of
    // 0x20.
    return hw->phy.ops.read_reg(hw, 0xB, MIKA_MMD_VENDOR, version);
}

s32 mika_tn_check_overtemp(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    // Only this device id has its alarm register read; others report no overheating.
    if (hw->device_id != 0x151C) {
        return 0;
    }
    u16 alarm = 0;
    // A failed read leaves the alarm word 0 and so counts as not overheated.
    hw->phy.ops.read_reg(hw, 0x9005, MIKA_MMD_PMA_PMD, &alarm);
    return (alarm & 0x8u) ? MIKA_ERR_OVERTEMP : 0;
}

// ---- SFP+ module ----

// A read of the module's byte; true when the module did not answer (the
// read failed with -20 or -18), which ends the identification.
static bool mika_sfp_byte_lost(mika_hw* hw, u8 offset, u8* value) {
    *value = 0;
    const s32 status = mika_read_i2c_eeprom(hw, offset, value);
    if (status == MIKA_ERR_SFP_NOT_PRESENT || status == MIKA_ERR_I2C) {
        return true;
    }
    // Any other failure counts as a byte of 0 and identification goes on. For the identifier, 0
    // does not match the SFP value, so such a module ends up as not supported rather than not
    // present.
    if (status != 0) {
        *value = 0;
    }
    return false;
}

s32 mika_identify_sfp_module_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    if (mika_get_media_type(hw) != mika_media_type_fiber) {
        hw->phy.sfp_type = mika_sfp_type_not_present;
        return MIKA_ERR_SFP_NOT_PRESENT;
    }
    u8 identifier = 0;
    u8 comp_codes_1g = 0;
    u8 comp_codes_10g = 0;
    u8 cable_tech = 0;
    u8 cable_spec = 0;
    u8 oui_bytes[3] = {0, 0, 0};
    bool lost = mika_sfp_byte_lost(hw, MIKA_SFF_IDENTIFIER, &identifier);
    if (!lost) {
        // The port number must be known before the type is chosen below, because on zrn each port
        // has its own set of types.
        if (hw->mac.ops.set_lan_id != nullptr) {
            hw->mac.ops.set_lan_id(hw);
        }
        if (identifier != MIKA_SFF_IDENTIFIER_SFP) {
            hw->phy.type = phy_sfp_unsupported;
            return MIKA_ERR_SFP_NOT_SUPPORTED;
        }
        // The chain stops at the first byte that is lost, so a module pulled midway does not cost
        // further retries.
        lost = mika_sfp_byte_lost(hw, MIKA_SFF_1GBE_COMP_CODES, &comp_codes_1g) ||
               mika_sfp_byte_lost(hw, MIKA_SFF_10GBE_COMP_CODES, &comp_codes_10g) ||
               mika_sfp_byte_lost(hw, MIKA_SFF_CABLE_TECHNOLOGY, &cable_tech);
    }
    if (!lost) {
        // Remembered before it is overwritten, to tell a changed module from the same one
        // identified again.
        const u32 stored_sfp_type = hw->phy.sfp_type;
        const bool passive = (cable_tech & MIKA_SFF_DA_PASSIVE_CABLE) != 0;
        const bool active = (cable_tech & MIKA_SFF_DA_ACTIVE_CABLE) != 0;
        const bool sr = (comp_codes_10g & MIKA_SFF_10GBASESR_CAPABLE) != 0;
        const bool lr = (comp_codes_10g & MIKA_SFF_10GBASELR_CAPABLE) != 0;
        u32 type = mika_sfp_type_unknown;
        // This MAC has one type per kind of module, without a port distinction. The cable is
        // tested first, so a passive cable wins over any optical codes it may also carry.
        if (hw->mac.type == mika_mac_zrm) {
            if (passive) {
                type = mika_sfp_type_da_cu;
            } else if (sr) {
                type = mika_sfp_type_sr;
            } else if (lr) {
                type = mika_sfp_type_lr;
            }
        } else if (hw->mac.type == mika_mac_zrn) {
            const bool port1 = hw->bus.lan_id != 0;
            if (passive) {
                type = port1 ? mika_sfp_type_da_cu_core1 : mika_sfp_type_da_cu_core0;
            } else if (active) {
                // Byte 60 says whether the active cable is limiting; its
                // failure leaves the byte 0.
                if (mika_read_i2c_eeprom(hw, MIKA_SFF_CABLE_SPEC_COMP, &cable_spec) != 0) {
                    cable_spec = 0;
                }
                // An active cable that is not limiting keeps the unknown type, and the init
                // sequence lookup later refuses it.
                if (cable_spec & MIKA_SFF_DA_SPEC_ACTIVE_LIMITING) {
                    type = port1 ? mika_sfp_type_da_act_lmt_core1 : mika_sfp_type_da_act_lmt_core0;
                }
            } else if (sr || lr) {
                // Short-range and long-range optics share one type here, unlike on zrm.
                type = port1 ? mika_sfp_type_srlr_core1 : mika_sfp_type_srlr_core0;
            } else if (comp_codes_1g & MIKA_SFF_1GBASET_CAPABLE) {
                type = port1 ? mika_sfp_type_1g_cu_core1 : mika_sfp_type_1g_cu_core0;
            }
        }
        hw->phy.sfp_type = type;
        // The flag is only raised here, not cleared, so a pending set-up survives identifying the
        // same module again.
        if (type != stored_sfp_type) {
            hw->phy.sfp_setup_needed = true;
        }
        // Both speeds must be offered by the same kind of optics. Codes 0x01 and 0x10 (1 Gb/s SX
        // with 10 Gb/s SR) qualify; 0x01 with 0x20 (SX with LR) does not.
        hw->phy.multispeed_fiber =
            ((comp_codes_1g & MIKA_SFF_1GBASESX_CAPABLE) && sr) || ((comp_codes_1g & MIKA_SFF_1GBASELX_CAPABLE) && lr);
        // A phy_nl PHY sits in front of the module, so its own id and type must not be replaced by
        // those of the module.
        if (hw->phy.type != phy_nl) {
            hw->phy.id = identifier;
            for (u32 i = 0; i < 3 && !lost; i++) {
                lost = mika_sfp_byte_lost(hw, static_cast<u8>(MIKA_SFF_VENDOR_OUI_BYTE0 + i), &oui_bytes[i]);
            }
            if (!lost) {
                const u32 oui = (static_cast<u32>(oui_bytes[0]) << 24) | (static_cast<u32>(oui_bytes[1]) << 16) |
                                (static_cast<u32>(oui_bytes[2]) << 8);
                switch (oui) {
                case MIKA_SFF_VENDOR_OUI_B:
                    hw->phy.type = phy_sfp_oui_b;
                    break;
                case MIKA_SFF_VENDOR_OUI_C:
                    hw->phy.type = active ? phy_sfp_oui_c_active : phy_sfp_oui_c;
                    break;
                case MIKA_SFF_VENDOR_OUI_A:
                    // Only the passive cables of this vendor get a type of their own; for its
                    // other modules the earlier PHY type stays.
                    if (passive) {
                        hw->phy.type = phy_sfp_passive_oui_a;
                    }
                    break;
                case MIKA_SFF_OUI_MAKER:
                    hw->phy.type = phy_sfp_maker;
                    break;
                default:
                    hw->phy.type =
                        passive ? phy_sfp_passive_unknown : (active ? phy_sfp_active_unknown : phy_sfp_unknown);
                    break;
                }
            }
        }
        if (!lost) {
            u16 caps = 0;
            // If the capabilities cannot be read, they count as 0, so the permission for any
            // module is not assumed.
            if (mika_get_device_caps(hw, &caps) != 0) {
                caps = 0;
            }
            // Cables, modules on zrm, 1 Gb/s copper modules and the maker's own modules are
            // accepted in any case. Other optics need the capability bit; without it they are
            // refused even though sfp_type has been set.
            if (passive || active || hw->mac.type == mika_mac_zrm || (caps & MIKA_DEVICE_CAPS_ALLOW_ANY_SFP) ||
                type == mika_sfp_type_1g_cu_core0 || type == mika_sfp_type_1g_cu_core1 ||
                hw->phy.type == phy_sfp_maker) {
                return 0;
            }
            MIKA_DEBUG_OUT("%s: SFP+ module not supported\n");
            hw->phy.type = phy_sfp_unsupported;
            return MIKA_ERR_SFP_NOT_SUPPORTED;
        }
    }
    // The module did not answer.
    hw->phy.sfp_type = mika_sfp_type_not_present;
    // Forgets the module so that the next one is classified afresh. For phy_nl these fields
    // describe the PHY itself and stay valid without a module.
    if (hw->phy.type != phy_nl) {
        hw->phy.id = 0;
        hw->phy.type = phy_unknown;
    }
    return MIKA_ERR_SFP_NOT_PRESENT;
}

s32 mika_get_sfp_init_sequence_offsets(mika_hw* hw, u16* list_offset, u16* data_offset) {
    MIKA_DEBUG_FUNC();
    // Worked on as a copy, because the mapping below must not change the type stored in the
    // record.
    u32 sfp_type = hw->phy.sfp_type;
    if (sfp_type == mika_sfp_type_unknown) {
        return MIKA_ERR_SFP_NOT_SUPPORTED;
    }
    if (sfp_type == mika_sfp_type_not_present) {
        return MIKA_ERR_SFP_NOT_PRESENT;
    }
    // This device has no support for direct-attach cables, so the list is not searched.
    if (hw->device_id == 0x10E1 && sfp_type == mika_sfp_type_da_cu) {
        return MIKA_ERR_SFP_NOT_SUPPORTED;
    }
    // Limiting active cables and 1 Gb/s copper modules share the optics' sequence.
    if (sfp_type == mika_sfp_type_da_act_lmt_core0 || sfp_type == mika_sfp_type_1g_cu_core0) {
        sfp_type = mika_sfp_type_srlr_core0;
    } else if (sfp_type == mika_sfp_type_da_act_lmt_core1 || sfp_type == mika_sfp_type_1g_cu_core1) {
        sfp_type = mika_sfp_type_srlr_core1;
    }
    u16 pointer = 0;
    if (mika_read_eeprom(hw, MIKA_PHY_INIT_OFFSET_NL, &pointer) != 0 || !MIKA_EEPROM_WORD_VALID(pointer)) {
        return MIKA_ERR_SFP_NO_INIT_SEQ;
    }
    // The word at the pointer is a header; pairs of type code and data offset follow. With a
    // pointer of 0x0200 the first code is at 0x0201, its offset at 0x0202 and the next code at
    // 0x0203.
    u16 at = static_cast<u16>(pointer + 1);
    *list_offset = at;
    u16 code = 0;
    if (mika_read_eeprom(hw, at, &code) != 0) {
        return MIKA_ERR_PHY;
    }
    // 0xFFFF ends the list. The codes are the numeric values of the sfp_type constants, so those
    // must match what the EEPROM holds.
    while (code != 0xFFFF) {
        if (code == sfp_type) {
            if (mika_read_eeprom(hw, static_cast<u16>(at + 1), data_offset) != 0) {
                return MIKA_ERR_PHY;
            }
            *list_offset = at;
            // The type is listed but has no script, which is reported like a type that is not
            // listed.
            if (!MIKA_EEPROM_WORD_VALID(*data_offset)) {
                MIKA_DEBUG_OUT("%s: SFP+ module not supported\n");
                return MIKA_ERR_SFP_NOT_SUPPORTED;
            }
            return 0;
        }
        // The sum is cut to 16 bits, so stepping on from 0xFFFF gives 1, and the test below
        // notices that the position fell behind the start.
        at = static_cast<u16>(at + 2);
        if (at <= pointer) {
            // The list ran off the end of the word space without its end mark.
            return MIKA_ERR_PHY;
        }
        if (mika_read_eeprom(hw, at, &code) != 0) {
            return MIKA_ERR_PHY;
        }
    }
    MIKA_DEBUG_OUT("%s: No matching SFP+ module found\n");
    return MIKA_ERR_SFP_NOT_SUPPORTED;
}

// ---- I2C ----

static void mika_raise_i2c_clk(mika_hw* hw, u32* i2cctl) {
    *i2cctl |= MIKA_I2C_CLK_OUT;
    // The clock helpers write the caller's copy of the register, so the copy must hold the current
    // data bit or the data line would change along with the clock.
    mika_write_reg(hw, MIKA_I2CCTL, *i2cctl);
    mika_usec_delay(1);
}

static void mika_lower_i2c_clk(mika_hw* hw, u32* i2cctl) {
    *i2cctl &= ~MIKA_I2C_CLK_OUT;
    mika_write_reg(hw, MIKA_I2CCTL, *i2cctl);
    mika_usec_delay(1);
}

static bool mika_get_i2c_data(u32 i2cctl) {
    // Looks at the input bit, meaning the real level of the line, not the level this side drives.
    return (i2cctl & MIKA_I2C_DATA_IN) != 0;
}

static s32 mika_set_i2c_data(mika_hw* hw, u32* i2cctl, bool data) {
    if (data) {
        *i2cctl |= MIKA_I2C_DATA_OUT;
    } else {
        *i2cctl &= ~MIKA_I2C_DATA_OUT;
    }
    mika_write_reg(hw, MIKA_I2CCTL, *i2cctl);
    // The line needs time to settle before the read-back, which also refreshes the caller's copy.
    mika_usec_delay(3);
    *i2cctl = mika_read_reg(hw, MIKA_I2CCTL);
    // A mismatch means that the wire does not follow, for instance because the module holds it low
    // while a 1 is sent.
    if (data != mika_get_i2c_data(*i2cctl)) {
        MIKA_DEBUG_OUT("%s: Error - I2C data was not set to %X.\n", data ? 1u : 0u);
        return MIKA_ERR_I2C;
    }
    return 0;
}

static void mika_i2c_start(mika_hw* hw) {
    // The start condition is data falling while the clock is high. Data is raised first so that
    // there is an edge even if the line was low, which also allows a repeated start in the middle
    // of a transfer.
    u32 i2cctl = mika_read_reg(hw, MIKA_I2CCTL);
    mika_set_i2c_data(hw, &i2cctl, true);
    mika_raise_i2c_clk(hw, &i2cctl);
    mika_usec_delay(5);
    mika_set_i2c_data(hw, &i2cctl, false);
    mika_usec_delay(4);
    // Leaves the clock low, as the bit functions expect: data may change only in that phase, or it
    // would look like a start or stop.
    mika_lower_i2c_clk(hw, &i2cctl);
    mika_usec_delay(5);
}

static void mika_i2c_stop(mika_hw* hw) {
    // The stop condition is the reverse: data rises while the clock is high. Both lines are left
    // high, which is the idle state of the bus.
    u32 i2cctl = mika_read_reg(hw, MIKA_I2CCTL);
    mika_set_i2c_data(hw, &i2cctl, false);
    mika_raise_i2c_clk(hw, &i2cctl);
    mika_usec_delay(4);
    mika_set_i2c_data(hw, &i2cctl, true);
    mika_usec_delay(5);
}

static s32 mika_clock_out_i2c_bit(mika_hw* hw, bool data) {
    u32 i2cctl = mika_read_reg(hw, MIKA_I2CCTL);
    // Data is set while the clock is still low and then held through the whole pulse. If the line
    // does not follow, no pulse is given, so the module does not take in a wrong bit.
    if (mika_set_i2c_data(hw, &i2cctl, data) != 0) {
        MIKA_DEBUG_OUT("%s: I2C data was not set to %X\n", data ? 1u : 0u);
        return MIKA_ERR_I2C;
    }
    mika_raise_i2c_clk(hw, &i2cctl);
    mika_usec_delay(4);
    mika_lower_i2c_clk(hw, &i2cctl);
    mika_usec_delay(5);
    return 0;
}

static s32 mika_clock_out_i2c_byte(mika_hw* hw, u8 data) {
    s32 status = 0;
    // The highest bit goes first: 0xA0 is sent as 1, 0, 1, 0, 0, 0, 0, 0. The first failed bit
    // ends the loop, but the line is still released below.
    for (s32 i = 7; i >= 0; i--) {
        status = mika_clock_out_i2c_bit(hw, ((data >> i) & 1u) != 0);
        if (status != 0) {
            break;
        }
    }
    // The line released for the acknowledge.
    u32 i2cctl = mika_read_reg(hw, MIKA_I2CCTL);
    i2cctl |= MIKA_I2C_DATA_OUT;
    mika_write_reg(hw, MIKA_I2CCTL, i2cctl);
    return status;
}

static s32 mika_get_i2c_ack(mika_hw* hw) {
    u32 i2cctl = mika_read_reg(hw, MIKA_I2CCTL);
    // The ninth clock pulse belongs to the receiver, which pulls the data line low to acknowledge.
    mika_raise_i2c_clk(hw, &i2cctl);
    mika_usec_delay(4);
    bool ack = true;
    for (u32 i = 0; i < 10; i++) {
        i2cctl = mika_read_reg(hw, MIKA_I2CCTL);
        // The variable holds the line level, so true means not acknowledged. The line is sampled
        // up to ten times, about a microsecond apart, and the first low level ends the wait.
        ack = mika_get_i2c_data(i2cctl);
        mika_usec_delay(1);
        if (!ack) {
            break;
        }
    }
    s32 status = 0;
    if (ack) {
        MIKA_DEBUG_OUT("%s: I2C ack was not received.\n");
        status = MIKA_ERR_I2C;
    }
    // The pulse is finished in both cases, so the clock is low again for whatever follows.
    mika_lower_i2c_clk(hw, &i2cctl);
    mika_usec_delay(5);
    return status;
}

static bool mika_clock_in_i2c_bit(mika_hw* hw) {
    u32 i2cctl = mika_read_reg(hw, MIKA_I2CCTL);
    mika_raise_i2c_clk(hw, &i2cctl);
    mika_usec_delay(4);
    // Read again after the rise, because the earlier copy shows the line before the module's bit
    // was valid.
    i2cctl = mika_read_reg(hw, MIKA_I2CCTL);
    const bool bit = mika_get_i2c_data(i2cctl);
    mika_lower_i2c_clk(hw, &i2cctl);
    mika_usec_delay(5);
    return bit;
}

static u8 mika_clock_in_i2c_byte(mika_hw* hw) {
    u8 data = 0;
    for (u32 i = 0; i < 8; i++) {
        // The first bit received ends up highest: six zeros followed by two ones give 0x03.
        data = static_cast<u8>((data << 1) | (mika_clock_in_i2c_bit(hw) ? 1u : 0u));
    }
    return data;
}

void mika_i2c_bus_clear(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    mika_i2c_start(hw);
    u32 i2cctl = mika_read_reg(hw, MIKA_I2CCTL);
    mika_set_i2c_data(hw, &i2cctl, true);
    // A module interrupted in the middle of a byte may still hold the data line. Nine pulses with
    // the line released cover the remaining bits and the acknowledge slot, so it lets go; the
    // start and stop after them return the bus to idle.
    for (u32 i = 0; i < 9; i++) {
        mika_raise_i2c_clk(hw, &i2cctl);
        mika_usec_delay(4);
        mika_lower_i2c_clk(hw, &i2cctl);
        mika_usec_delay(5);
    }
    mika_i2c_start(hw);
    mika_i2c_stop(hw);
}

// One attempt of a byte read: the random read of the module's EEPROM.
static s32 mika_i2c_read_attempt(mika_hw* hw, u8 offset, u8 device, u8* value) {
    // The caller must hold the semaphore. It also sends the stop after a success or clears the bus
    // after a failure, since this function does neither.
    mika_i2c_start(hw);
    s32 status = mika_clock_out_i2c_byte(hw, device);
    if (status == 0) {
        status = mika_get_i2c_ack(hw);
    }
    if (status == 0) {
        status = mika_clock_out_i2c_byte(hw, offset);
    }
    if (status == 0) {
        status = mika_get_i2c_ack(hw);
    }
    if (status == 0) {
        // A repeated start turns the direction around without a stop. The offset just written
        // stays selected in the module, and the address now goes out with the read bit, 0xA1 for
        // 0xA0.
        mika_i2c_start(hw);
        status = mika_clock_out_i2c_byte(hw, static_cast<u8>(device | 0x1u));
    }
    if (status == 0) {
        status = mika_get_i2c_ack(hw);
    }
    if (status == 0) {
        // Each attempt assembles its own byte.
        const u8 data = mika_clock_in_i2c_byte(hw);
        status = mika_clock_out_i2c_bit(hw, true);  // no acknowledge: the read ends
        // The caller's byte is written only when the whole sequence worked, so a failed attempt
        // leaves it unchanged.
        if (status == 0) {
            *value = data;
        }
    }
    return status;
}

s32 mika_read_i2c_byte_generic(mika_hw* hw, u8 offset, u8 device, u8* value) {
    MIKA_DEBUG_FUNC();
    const u16 mask = mika_phy_semaphore(hw);
    const u32 attempts = 10;
    s32 status = 0;
    for (u32 attempt = 1; attempt <= attempts; attempt++) {
        // Taken anew for each attempt. If it cannot be had, the function gives up at once instead
        // of using up the remaining attempts.
        if (mika_acquire_swfw_semaphore(hw, mask) != 0) {
            return MIKA_ERR_SWFW_SYNC;
        }
        status = mika_i2c_read_attempt(hw, offset, device, value);
        if (status == 0) {
            mika_i2c_stop(hw);
            mika_release_swfw_semaphore(hw, mask);
            return 0;
        }
        // Released before the pause so that other users of the semaphore are not blocked for 100
        // ms. With ten attempts, a module that never answers costs at least a second.
        mika_release_swfw_semaphore(hw, mask);
        mika_msec_delay(100);
        mika_i2c_bus_clear(hw);
        if (attempt == attempts) {
            MIKA_DEBUG_OUT("%s: I2C byte read error.\n");
        } else {
            MIKA_DEBUG_OUT("%s: I2C byte read error - Retrying.\n");
        }
    }
    return status;
}

s32 mika_write_i2c_byte_generic(mika_hw* hw, u8 offset, u8 device, u8 value) {
    MIKA_DEBUG_FUNC();
    const u16 mask = mika_phy_semaphore(hw);
    // A write is tried once only, unlike a read, and the semaphore is held until the bus is idle
    // again.
    if (mika_acquire_swfw_semaphore(hw, mask) != 0) {
        return MIKA_ERR_SWFW_SYNC;
    }
    mika_i2c_start(hw);
    s32 status = mika_clock_out_i2c_byte(hw, device);
    if (status == 0) {
        status = mika_get_i2c_ack(hw);
    }
    if (status == 0) {
        status = mika_clock_out_i2c_byte(hw, offset);
    }
    if (status == 0) {
        status = mika_get_i2c_ack(hw);
    }
    if (status == 0) {
        status = mika_clock_out_i2c_byte(hw, value);
    }
    if (status == 0) {
        status = mika_get_i2c_ack(hw);
    }
    if (status == 0) {
        mika_i2c_stop(hw);
    } else {
        // Clearing the bus ends with a stop of its own, so both branches leave the bus idle.
        mika_i2c_bus_clear(hw);
        MIKA_DEBUG_OUT("%s: I2C byte write error.\n");
    }
    mika_release_swfw_semaphore(hw, mask);
    return status;
}

s32 mika_read_i2c_eeprom_generic(mika_hw* hw, u8 offset, u8* value) {
    MIKA_DEBUG_FUNC();
    // Goes through the byte-read wrapper with the module's fixed device address, so a replaced
    // byte hook is used here as well.
    return mika_read_i2c_byte(hw, offset, MIKA_I2C_EEPROM_DEV_ADDR, value);
}

s32 mika_write_i2c_eeprom_generic(mika_hw* hw, u8 offset, u8 value) {
    MIKA_DEBUG_FUNC();
    return mika_write_i2c_byte(hw, offset, MIKA_I2C_EEPROM_DEV_ADDR, value);
}
