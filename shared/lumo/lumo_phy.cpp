// PHY register access, identification, the PHY table's defaults, resets
// and power.
#include "shared/lumo/lumo_phy.h"

#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_regs.h"

// ---- MDI control register ----

#define LUMO_MDIC_DATA_MASK 0x0000FFFFu
#define LUMO_MDIC_REG_SHIFT 16
#define LUMO_MDIC_PHY_SHIFT 21
#define LUMO_MDIC_OP_WRITE 0x04000000u
#define LUMO_MDIC_OP_READ 0x08000000u
#define LUMO_MDIC_READY 0x10000000u
#define LUMO_MDIC_ERROR 0x40000000u
#define LUMO_GEN_POLL_TIMEOUT 1920  // 50 us apart: about 96 ms
#define LUMO_MANC_BLK_PHY_RST_ON_IDE 0x00040000u
#define LUMO_PHY_CTRL_GBE_DISABLE 0x00000040u

// One MDI command and its wait. `caller` names the accessor in the
// messages. The register and address go into their fields only: a wider
// value would otherwise land in the address or opcode bits.
static s32 lumo_mdic_transfer(lumo_hw* hw, u32 offset, u16* data, bool read, const char* caller) {
    lumo_phy_info* phy = &hw->phy;
    u32 mdic =
        ((offset & LUMO_MAX_PHY_REG_ADDRESS) << LUMO_MDIC_REG_SHIFT) | ((phy->addr & 0x1Fu) << LUMO_MDIC_PHY_SHIFT);
    mdic |= read ? LUMO_MDIC_OP_READ : (LUMO_MDIC_OP_WRITE | *data);
    lumo_write_reg(hw, LUMO_MDIC, mdic);

    // Early zqr parts need the time before they answer at all.
    if (phy->type == lumo_phy_zqr && hw->revision_id < 3) {
        lumo_msec_delay(10);
    }
    u32 i = 0;
    for (; i < LUMO_GEN_POLL_TIMEOUT; i++) {
        lumo_usec_delay(50);
        mdic = lumo_read_reg(hw, LUMO_MDIC);
        if (mdic & LUMO_MDIC_READY) {
            break;
        }
    }
    if (!(mdic & LUMO_MDIC_READY)) {
        OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE,
                            read ? "%s: MDI Read did not complete\n" : "%s: MDI Write did not complete\n", caller);
        return LUMO_ERR_PHY;
    }
    if (mdic & LUMO_MDIC_ERROR) {
        OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "%s: MDI Error\n", caller);
        return LUMO_ERR_PHY;
    }
    if (read) {
        *data = static_cast<u16>(mdic & LUMO_MDIC_DATA_MASK);
    }
    return LUMO_SUCCESS;
}

s32 lumo_read_phy_reg_mdic(lumo_hw* hw, u32 offset, u16* data) {
    LUMO_DEBUG_FUNC();
    if (data == nullptr) {
        return LUMO_ERR_PARAM;
    }
    return lumo_mdic_transfer(hw, offset, data, true, __func__);
}

s32 lumo_write_phy_reg_mdic(lumo_hw* hw, u32 offset, u16 data) {
    LUMO_DEBUG_FUNC();
    return lumo_mdic_transfer(hw, offset, &data, false, __func__);
}

// ---- m88 ----

s32 lumo_read_phy_reg_m88(lumo_hw* hw, u32 offset, u16* data) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.ops.acquire == nullptr) {
        return LUMO_SUCCESS;
    }
    s32 ret_val = hw->phy.ops.acquire(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_read_phy_reg_mdic(hw, offset & LUMO_MAX_PHY_REG_ADDRESS, data);
    lumo_release_phy(hw);
    return ret_val;
}

s32 lumo_write_phy_reg_m88(lumo_hw* hw, u32 offset, u16 data) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.ops.acquire == nullptr) {
        return LUMO_SUCCESS;
    }
    s32 ret_val = hw->phy.ops.acquire(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_write_phy_reg_mdic(hw, offset & LUMO_MAX_PHY_REG_ADDRESS, data);
    lumo_release_phy(hw);
    return ret_val;
}

// ---- Ptg ----

#define LUMO_PTG_PAGE_SELECT 0x1F
#define LUMO_PTG_MAX_DIRECT_REG 0x0F

s32 __lumo_read_phy_reg_ptg(lumo_hw* hw, u32 offset, u16* data, u8 locked) {
    LUMO_DEBUG_FUNC();
    s32 ret_val = LUMO_SUCCESS;
    if (!locked) {
        if (hw->phy.ops.acquire == nullptr) {
            return LUMO_SUCCESS;
        }
        ret_val = hw->phy.ops.acquire(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    if (offset > LUMO_PTG_MAX_DIRECT_REG) {
        ret_val = lumo_write_phy_reg_mdic(hw, LUMO_PTG_PAGE_SELECT, static_cast<u16>(offset));
    }
    if (ret_val == LUMO_SUCCESS) {
        ret_val = lumo_read_phy_reg_mdic(hw, offset & LUMO_MAX_PHY_REG_ADDRESS, data);
    }
    if (!locked) {
        lumo_release_phy(hw);
    }
    return ret_val;
}

s32 __lumo_write_phy_reg_ptg(lumo_hw* hw, u32 offset, u16 data, u8 locked) {
    LUMO_DEBUG_FUNC();
    s32 ret_val = LUMO_SUCCESS;
    if (!locked) {
        if (hw->phy.ops.acquire == nullptr) {
            return LUMO_SUCCESS;
        }
        ret_val = hw->phy.ops.acquire(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    if (offset > LUMO_PTG_MAX_DIRECT_REG) {
        ret_val = lumo_write_phy_reg_mdic(hw, LUMO_PTG_PAGE_SELECT, static_cast<u16>(offset));
    }
    if (ret_val == LUMO_SUCCESS) {
        ret_val = lumo_write_phy_reg_mdic(hw, offset & LUMO_MAX_PHY_REG_ADDRESS, data);
    }
    if (!locked) {
        lumo_release_phy(hw);
    }
    return ret_val;
}

s32 lumo_read_phy_reg_ptg(lumo_hw* hw, u32 offset, u16* data) {
    return __lumo_read_phy_reg_ptg(hw, offset, data, false);
}

s32 lumo_write_phy_reg_ptg(lumo_hw* hw, u32 offset, u16 data) {
    return __lumo_write_phy_reg_ptg(hw, offset, data, false);
}

s32 lumo_read_phy_reg_ptg_locked(lumo_hw* hw, u32 offset, u16* data) {
    return __lumo_read_phy_reg_ptg(hw, offset, data, true);
}

s32 lumo_write_phy_reg_ptg_locked(lumo_hw* hw, u32 offset, u16 data) {
    return __lumo_write_phy_reg_ptg(hw, offset, data, true);
}

// ---- pqa at PHY address 1 ----

#define LUMO_PQA_PAGE_SHIFT 5
#define LUMO_PQA_PAGE_SELECT 0x16  // register 22
#define LUMO_PQA_MAX_DIRECT_REG 0x0F
#define LUMO_PQA_WAKEUP_PAGE 800
#define LUMO_PQA_PORT_CTRL_PAGE 769
#define LUMO_PQA_PAGE_SELECT_PAGED 0x1F  // register 31 of the pages at address 1
#define LUMO_PQA_PORT_GEN_CFG 17         // page 769: bit 2 wake-up access enable, bit 4 host wake-up
#define LUMO_PQA_WAKEUP_ADDRESS_OPCODE 17
#define LUMO_PQA_WAKEUP_DATA_OPCODE 18
#define LUMO_PQA_WUC_ENABLE_BIT 0x0004u
#define LUMO_PQA_WUC_HOST_WU_BIT 0x0010u

// The acquire slot may be empty (a table set up by hand): then there is
// nothing to take.
static s32 lumo_acquire_if_any(lumo_hw* hw) {
    return hw->phy.ops.acquire != nullptr ? hw->phy.ops.acquire(hw) : LUMO_SUCCESS;
}

static s32 lumo_access_phy_reg_pqa2(lumo_hw* hw, u32 offset, u16* data, bool read) {
    s32 ret_val = lumo_acquire_if_any(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    const u32 page = (offset >> LUMO_PQA_PAGE_SHIFT) & 0xFFFFu;
    if (page == LUMO_PQA_WAKEUP_PAGE) {
        ret_val = lumo_access_phy_wakeup_reg_pqa(hw, offset, data, read);
        lumo_release_phy(hw);
        return ret_val;
    }
    hw->phy.addr = 1;
    if (offset > LUMO_PQA_MAX_DIRECT_REG) {
        ret_val = lumo_write_phy_reg_mdic(hw, LUMO_PQA_PAGE_SELECT, static_cast<u16>(offset >> LUMO_PQA_PAGE_SHIFT));
        if (ret_val != LUMO_SUCCESS) {
            lumo_release_phy(hw);
            return ret_val;
        }
    }
    ret_val = read ? lumo_read_phy_reg_mdic(hw, offset & LUMO_MAX_PHY_REG_ADDRESS, data)
                   : lumo_write_phy_reg_mdic(hw, offset & LUMO_MAX_PHY_REG_ADDRESS, *data);
    lumo_release_phy(hw);
    return ret_val;
}

s32 lumo_read_phy_reg_pqa2(lumo_hw* hw, u32 offset, u16* data) {
    LUMO_DEBUG_FUNC();
    if (data == nullptr) {
        return LUMO_ERR_PARAM;
    }
    return lumo_access_phy_reg_pqa2(hw, offset, data, true);
}

s32 lumo_write_phy_reg_pqa2(lumo_hw* hw, u32 offset, u16 data) {
    LUMO_DEBUG_FUNC();
    return lumo_access_phy_reg_pqa2(hw, offset, &data, false);
}

s32 lumo_access_phy_wakeup_reg_pqa(lumo_hw* hw, u32 offset, u16* data, u8 read) {
    LUMO_DEBUG_FUNC();
    if (data == nullptr) {
        return LUMO_ERR_PARAM;
    }
    if (hw->mac.type == lumo_qshlan && !(lumo_read_reg(hw, LUMO_PHY_CTRL) & LUMO_PHY_CTRL_GBE_DISABLE)) {
        LUMO_DEBUG_OUT("%s: Attempting to access page 800 while gig enabled.\n");
    }
    hw->phy.addr = 1;
    // The wake-up registers open only while page 769 enables their access.
    (void)lumo_write_phy_reg_mdic(hw, LUMO_PQA_PAGE_SELECT_PAGED,
                                  static_cast<u16>(LUMO_PQA_PORT_CTRL_PAGE << LUMO_PQA_PAGE_SHIFT));
    u16 phy_reg = 0;
    s32 ret_val = lumo_read_phy_reg_mdic(hw, LUMO_PQA_PORT_GEN_CFG, &phy_reg);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Could not read PHY page 769\n");
        return ret_val;
    }
    phy_reg &= static_cast<u16>(~LUMO_PQA_WUC_HOST_WU_BIT);
    ret_val = lumo_write_phy_reg_mdic(hw, LUMO_PQA_PORT_GEN_CFG, phy_reg);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Could not clear PHY page 769 bit 4\n");
        return ret_val;
    }
    ret_val = lumo_write_phy_reg_mdic(hw, LUMO_PQA_PORT_GEN_CFG, static_cast<u16>(phy_reg | LUMO_PQA_WUC_ENABLE_BIT));
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Could not write PHY page 769 bit 2\n");
        return ret_val;
    }
    (void)lumo_write_phy_reg_mdic(hw, LUMO_PQA_PAGE_SELECT_PAGED,
                                  static_cast<u16>(LUMO_PQA_WAKEUP_PAGE << LUMO_PQA_PAGE_SHIFT));
    const u16 reg = static_cast<u16>(((offset >> 16) & 0xFFE0u) | (offset & LUMO_MAX_PHY_REG_ADDRESS));
    ret_val = lumo_write_phy_reg_mdic(hw, LUMO_PQA_WAKEUP_ADDRESS_OPCODE, reg);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Could not write address opcode to page 800\n");
        return ret_val;
    }
    ret_val = read ? lumo_read_phy_reg_mdic(hw, LUMO_PQA_WAKEUP_DATA_OPCODE, data)
                   : lumo_write_phy_reg_mdic(hw, LUMO_PQA_WAKEUP_DATA_OPCODE, *data);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Could not access data value from page 800\n");
        return ret_val;
    }
    (void)lumo_write_phy_reg_mdic(hw, LUMO_PQA_PAGE_SELECT_PAGED,
                                  static_cast<u16>(LUMO_PQA_PORT_CTRL_PAGE << LUMO_PQA_PAGE_SHIFT));
    ret_val = lumo_write_phy_reg_mdic(hw, LUMO_PQA_PORT_GEN_CFG, phy_reg);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Could not clear PHY page 769 bit 2\n");
    }
    return ret_val;
}

// ---- pqa, address by page ----

#define LUMO_PQA_ADDRESS_PAGE 768  // pages from here live at PHY address 1

u32 lumo_get_phy_addr_for_pqa_page(u32 page, u32 reg) {
    if (page >= LUMO_PQA_ADDRESS_PAGE || (page == 0 && reg == 25) || reg == 31) {
        return 1;
    }
    return 2;
}

static s32 lumo_access_phy_reg_pqa(lumo_hw* hw, u32 offset, u16* data, bool read) {
    // The acquire slot may be empty (module 0 empties it on one device).
    s32 ret_val = lumo_acquire_if_any(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    const u32 page = offset >> LUMO_PQA_PAGE_SHIFT;
    if (page == LUMO_PQA_WAKEUP_PAGE) {
        ret_val = lumo_access_phy_wakeup_reg_pqa(hw, offset, data, read);
        lumo_release_phy(hw);
        return ret_val;
    }
    hw->phy.addr = lumo_get_phy_addr_for_pqa_page(page, offset);
    if (offset > LUMO_PQA_MAX_DIRECT_REG) {
        if (hw->phy.addr == 1) {
            ret_val =
                lumo_write_phy_reg_mdic(hw, LUMO_PQA_PAGE_SELECT_PAGED, static_cast<u16>(page << LUMO_PQA_PAGE_SHIFT));
        } else {
            ret_val = lumo_write_phy_reg_mdic(hw, LUMO_PQA_PAGE_SELECT, static_cast<u16>(page));
        }
        if (ret_val != LUMO_SUCCESS) {
            lumo_release_phy(hw);
            return ret_val;
        }
    }
    ret_val = read ? lumo_read_phy_reg_mdic(hw, offset & LUMO_MAX_PHY_REG_ADDRESS, data)
                   : lumo_write_phy_reg_mdic(hw, offset & LUMO_MAX_PHY_REG_ADDRESS, *data);
    lumo_release_phy(hw);
    return ret_val;
}

s32 lumo_read_phy_reg_pqa(lumo_hw* hw, u32 offset, u16* data) {
    LUMO_DEBUG_FUNC();
    if (data == nullptr) {
        return LUMO_ERR_PARAM;
    }
    return lumo_access_phy_reg_pqa(hw, offset, data, true);
}

s32 lumo_write_phy_reg_pqa(lumo_hw* hw, u32 offset, u16 data) {
    LUMO_DEBUG_FUNC();
    return lumo_access_phy_reg_pqa(hw, offset, &data, false);
}

// ---- pqb ----

#define LUMO_PQB_DEBUG_ADDRESS 29
#define LUMO_PQB_DEBUG_DATA 30
#define LUMO_PQB_DEBUG_ADDRESS_OTHER 16
#define LUMO_PQB_DEBUG_DATA_OTHER 17
#define LUMO_PQB_POWER_DOWN_DEBUG_REG 67
#define LUMO_PQB_POWER_DOWN_DEBUG_VALUE 0x7EFF
#define LUMO_PQB_ADDRESS_PAGE 768

u32 lumo_get_phy_addr_for_pqb_page(u32 page) {
    return page >= LUMO_PQB_ADDRESS_PAGE ? 1 : 2;
}

s32 lumo_access_phy_debug_regs_pqb(lumo_hw* hw, u32 offset, u16* data, u8 read) {
    LUMO_DEBUG_FUNC();
    if (data == nullptr) {
        return LUMO_ERR_PARAM;
    }
    const bool pqb = hw->phy.type == lumo_phy_pqb;
    const u32 address_reg = pqb ? LUMO_PQB_DEBUG_ADDRESS : LUMO_PQB_DEBUG_ADDRESS_OTHER;
    const u32 data_reg = pqb ? LUMO_PQB_DEBUG_DATA : LUMO_PQB_DEBUG_DATA_OTHER;
    hw->phy.addr = 2;
    s32 ret_val = lumo_write_phy_reg_mdic(hw, address_reg, static_cast<u16>(offset & 0x3F));
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Could not write PHY the PQB address register\n");
        return ret_val;
    }
    ret_val = read ? lumo_read_phy_reg_mdic(hw, data_reg, data) : lumo_write_phy_reg_mdic(hw, data_reg, *data);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Could not read data value from PQB data register\n");
    }
    return ret_val;
}

static s32 lumo_access_phy_reg_pqb(lumo_hw* hw, u32 offset, u16* data, bool read, u8 locked) {
    s32 ret_val = LUMO_SUCCESS;
    if (!locked) {
        ret_val = lumo_acquire_if_any(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    u32 page = (offset >> LUMO_PQA_PAGE_SHIFT) & 0xFFFFu;
    if (page == LUMO_PQA_WAKEUP_PAGE) {
        ret_val = lumo_access_phy_wakeup_reg_pqa(hw, offset, data, read);
    } else if (page > 0 && page < LUMO_PQB_ADDRESS_PAGE) {
        ret_val = lumo_access_phy_debug_regs_pqb(hw, offset, data, read);
    } else {
        hw->phy.addr = lumo_get_phy_addr_for_pqb_page(page);
        if (page == LUMO_PQB_ADDRESS_PAGE) {
            page = 0;
        }
        const u32 reg = (offset & LUMO_MAX_PHY_REG_ADDRESS) | ((offset >> 21) << 5);
        // Powering the PHY down: its power-down debug register first.
        if (!read && hw->phy.type == lumo_phy_pqb && hw->phy.revision != 0 && hw->phy.addr == 2 &&
            (reg & LUMO_MAX_PHY_REG_ADDRESS) == 0 && (*data & LUMO_MII_CR_POWER_DOWN)) {
            u16 value = LUMO_PQB_POWER_DOWN_DEBUG_VALUE;
            ret_val = lumo_access_phy_debug_regs_pqb(hw, LUMO_PQB_POWER_DOWN_DEBUG_REG, &value, false);
            hw->phy.addr = 2;
        }
        if (ret_val == LUMO_SUCCESS && reg > LUMO_PQA_MAX_DIRECT_REG) {
            const u32 saved = hw->phy.addr;
            hw->phy.addr = 1;
            ret_val =
                lumo_write_phy_reg_mdic(hw, LUMO_PQA_PAGE_SELECT_PAGED, static_cast<u16>(page << LUMO_PQA_PAGE_SHIFT));
            hw->phy.addr = saved;
        }
        if (ret_val == LUMO_SUCCESS) {
            ret_val = read ? lumo_read_phy_reg_mdic(hw, reg & LUMO_MAX_PHY_REG_ADDRESS, data)
                           : lumo_write_phy_reg_mdic(hw, reg & LUMO_MAX_PHY_REG_ADDRESS, *data);
        }
    }
    if (!locked) {
        lumo_release_phy(hw);
    }
    return ret_val;
}

s32 __lumo_read_phy_reg_pqb(lumo_hw* hw, u32 offset, u16* data, u8 locked) {
    LUMO_DEBUG_FUNC();
    if (data == nullptr) {
        return LUMO_ERR_PARAM;
    }
    return lumo_access_phy_reg_pqb(hw, offset, data, true, locked);
}

s32 __lumo_write_phy_reg_pqb(lumo_hw* hw, u32 offset, u16 data, u8 locked) {
    LUMO_DEBUG_FUNC();
    return lumo_access_phy_reg_pqb(hw, offset, &data, false, locked);
}

s32 lumo_read_phy_reg_pqb(lumo_hw* hw, u32 offset, u16* data) {
    return __lumo_read_phy_reg_pqb(hw, offset, data, false);
}

s32 lumo_write_phy_reg_pqb(lumo_hw* hw, u32 offset, u16 data) {
    return __lumo_write_phy_reg_pqb(hw, offset, data, false);
}

s32 lumo_read_phy_reg_pqb_locked(lumo_hw* hw, u32 offset, u16* data) {
    return __lumo_read_phy_reg_pqb(hw, offset, data, true);
}

s32 lumo_write_phy_reg_pqb_locked(lumo_hw* hw, u32 offset, u16 data) {
    return __lumo_write_phy_reg_pqb(hw, offset, data, true);
}

// ---- I2C command register ----

#define LUMO_I2CCMD_REG_SHIFT 16
#define LUMO_I2CCMD_PHY_ADDR_SHIFT 24
#define LUMO_I2CCMD_OPCODE_READ 0x08000000u
#define LUMO_I2CCMD_READY 0x20000000u
#define LUMO_I2CCMD_ERROR 0x80000000u
#define LUMO_I2CCMD_POLLS 200  // 50 us apart

// One I2C transaction. The register fills bits 23-16 and the address bits
// 26-24 only: a wider address would reach the opcode and turn a write into
// a read.
static s32 lumo_i2c_transfer(lumo_hw* hw, u32 offset, u16* data, bool read, const char* caller) {
    u32 i2ccmd = ((offset & 0xFFu) << LUMO_I2CCMD_REG_SHIFT) | ((hw->phy.addr & 0x7u) << LUMO_I2CCMD_PHY_ADDR_SHIFT);
    if (read) {
        i2ccmd |= LUMO_I2CCMD_OPCODE_READ;
    } else {
        i2ccmd |= static_cast<u32>(((*data >> 8) & 0x00FFu) | ((*data << 8) & 0xFF00u));
    }
    lumo_write_reg(hw, LUMO_I2CCMD, i2ccmd);
    u32 i = 0;
    for (; i < LUMO_I2CCMD_POLLS; i++) {
        lumo_usec_delay(50);
        i2ccmd = lumo_read_reg(hw, LUMO_I2CCMD);
        if (i2ccmd & LUMO_I2CCMD_READY) {
            break;
        }
    }
    if (!(i2ccmd & LUMO_I2CCMD_READY)) {
        OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE,
                            read ? "%s: I2CCMD Read did not complete\n" : "%s: I2CCMD Write did not complete\n",
                            caller);
        return LUMO_ERR_PHY;
    }
    if (i2ccmd & LUMO_I2CCMD_ERROR) {
        OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "%s: I2CCMD Error bit set\n", caller);
        return LUMO_ERR_PHY;
    }
    if (read) {
        *data = static_cast<u16>(((i2ccmd >> 8) & 0x00FFu) | ((i2ccmd << 8) & 0xFF00u));
    }
    return LUMO_SUCCESS;
}

s32 lumo_read_phy_reg_i2c(lumo_hw* hw, u32 offset, u16* data) {
    LUMO_DEBUG_FUNC();
    if (data == nullptr) {
        return LUMO_ERR_PARAM;
    }
    return lumo_i2c_transfer(hw, offset, data, true, __func__);
}

s32 lumo_write_phy_reg_i2c(lumo_hw* hw, u32 offset, u16 data) {
    LUMO_DEBUG_FUNC();
    return lumo_i2c_transfer(hw, offset, &data, false, __func__);
}

// ---- Dastrel interconnect ----

#define LUMO_DASTREL_OFFSET_MASK 0x001F0000u
#define LUMO_DASTREL_READ_ENABLE 0x00200000u
#define LUMO_DASTREL_DATA_MASK 0x0000FFFFu

s32 __lumo_read_pqd_reg(lumo_hw* hw, u32 offset, u16* data, u8 locked) {
    LUMO_DEBUG_FUNC();
    if (data == nullptr) {
        return LUMO_ERR_PARAM;
    }
    if (!locked) {
        if (hw->phy.ops.acquire == nullptr) {
            return LUMO_SUCCESS;
        }
        const s32 ret_val = hw->phy.ops.acquire(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    lumo_write_reg(hw, LUMO_DASTREL, ((offset << 16) & LUMO_DASTREL_OFFSET_MASK) | LUMO_DASTREL_READ_ENABLE);
    lumo_usec_delay(2);
    *data = static_cast<u16>(lumo_read_reg(hw, LUMO_DASTREL) & LUMO_DASTREL_DATA_MASK);
    if (!locked) {
        lumo_release_phy(hw);
    }
    return LUMO_SUCCESS;
}

s32 __lumo_write_pqd_reg(lumo_hw* hw, u32 offset, u16 data, u8 locked) {
    LUMO_DEBUG_FUNC();
    if (!locked) {
        if (hw->phy.ops.acquire == nullptr) {
            return LUMO_SUCCESS;
        }
        const s32 ret_val = hw->phy.ops.acquire(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    lumo_write_reg(hw, LUMO_DASTREL, ((offset << 16) & LUMO_DASTREL_OFFSET_MASK) | data);
    lumo_usec_delay(2);
    if (!locked) {
        lumo_release_phy(hw);
    }
    return LUMO_SUCCESS;
}

s32 lumo_read_pqd_reg_generic(lumo_hw* hw, u32 offset, u16* data) {
    return __lumo_read_pqd_reg(hw, offset, data, false);
}

s32 lumo_write_pqd_reg_generic(lumo_hw* hw, u32 offset, u16 data) {
    return __lumo_write_pqd_reg(hw, offset, data, false);
}

s32 lumo_read_pqd_reg_locked(lumo_hw* hw, u32 offset, u16* data) {
    return __lumo_read_pqd_reg(hw, offset, data, true);
}

s32 lumo_write_pqd_reg_locked(lumo_hw* hw, u32 offset, u16 data) {
    return __lumo_write_pqd_reg(hw, offset, data, true);
}

// ---- Identification ----

s32 lumo_get_phy_id(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    if (phy->ops.read_reg == nullptr) {
        return LUMO_SUCCESS;
    }
    // A PHY still coming out of reset answers all zeros or all ones: one
    // more look.
    for (u32 attempt = 0; attempt < 2; attempt++) {
        u16 phy_id = 0;
        s32 ret_val = phy->ops.read_reg(hw, LUMO_PHY_ID1, &phy_id);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        phy->id = static_cast<u32>(phy_id) << 16;
        lumo_usec_delay(20);
        ret_val = phy->ops.read_reg(hw, LUMO_PHY_ID2, &phy_id);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        phy->id |= static_cast<u32>(phy_id) & LUMO_PHY_REVISION_MASK;
        phy->revision = static_cast<u32>(phy_id) & ~LUMO_PHY_REVISION_MASK;
        if (phy->id != 0 && phy->id != LUMO_PHY_REVISION_MASK) {
            break;
        }
    }
    return LUMO_SUCCESS;
}

// Identifiers with their revision bits cleared, and the model each names.
static const struct {
    u32 first;
    u32 last;
    u32 type;
} Global_LumoPhyTypes[] = {
    {0x01410C20, 0x01410C20, lumo_phy_m88},   {0x01410C30, 0x01410C30, lumo_phy_m88},
    {0x01410C50, 0x01410C50, lumo_phy_m88},   {0x01410C90, 0x01410C90, lumo_phy_m88},
    {0x01410CC0, 0x01410CC0, lumo_phy_m88},   {0x01410DC0, 0x01410DC0, lumo_phy_m88},
    {0x02A80380, 0x02A80380, lumo_phy_ptg_2}, {0x01410CA0, 0x01410CA0, lumo_phy_pqe},
    {0x02A80390, 0x02A80390, lumo_phy_ptg_3}, {0x001378E0, 0x001378E0, lumo_phy_pkf},
    {0x02A80310, 0x02A80310, lumo_phy_pkf},   {0x02A80320, 0x02A80320, lumo_phy_pkf},
    {0x02A80330, 0x02A80330, lumo_phy_pkf},   {0x01410CB0, 0x01410CB1, lumo_phy_pqa},
    {0x004DD040, 0x004DD042, lumo_phy_pqb},   {0x004DD3A0, 0x004DD3A0, lumo_phy_pqb},
    {0x01540050, 0x01540053, lumo_phy_zqr},   {0x01410CD0, 0x01410CD0, lumo_phy_pqc},
    {0x01540090, 0x01540090, lumo_phy_pqc},   {0x015403A0, 0x015403A0, lumo_phy_zqu},
};

u32 lumo_get_phy_type_from_id(u32 phy_id) {
    LUMO_DEBUG_FUNC();
    for (const auto& row : Global_LumoPhyTypes) {
        if (phy_id >= row.first && phy_id <= row.last) {
            return row.type;
        }
    }
    return lumo_phy_unknown;
}

s32 lumo_determine_phy_address(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    phy->id = 0;
    for (u32 addr = 0; addr < 4; addr++) {
        phy->addr = addr;
        for (u32 attempt = 0; attempt < 10; attempt++) {
            (void)lumo_get_phy_id(hw);
            if (lumo_get_phy_type_from_id(phy->id) != lumo_phy_unknown) {
                return LUMO_SUCCESS;
            }
            lumo_msec_delay(1);
        }
    }
    return LUMO_ERR_PHY_ADDRESS;
}

// ---- The operation table's defaults ----

void lumo_init_phy_ops_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_operations* phy = &hw->phy.ops;
    phy->init_phy_params = lumo_null_ops_generic;
    phy->acquire = lumo_null_ops_generic;
    phy->cfg_on_link_up = lumo_null_ops_generic;
    phy->check_polarity = lumo_null_ops_generic;
    phy->check_reset_block = lumo_null_ops_generic;
    phy->commit = lumo_null_ops_generic;
    phy->force_speed_duplex = lumo_null_ops_generic;
    phy->get_cfg_done = lumo_null_ops_generic;
    phy->get_cable_length = lumo_null_ops_generic;
    phy->get_info = lumo_null_ops_generic;
    phy->read_reg = lumo_null_read_reg;
    phy->read_reg_locked = lumo_null_read_reg;
    phy->release = lumo_null_phy_generic;
    phy->reset = lumo_null_ops_generic;
    phy->set_d0_lplu_state = lumo_null_lplu_state;
    phy->set_d3_lplu_state = lumo_null_lplu_state;
    phy->write_reg = lumo_null_write_reg;
    phy->write_reg_locked = lumo_null_write_reg;
    phy->power_up = lumo_null_phy_generic;
    phy->power_down = lumo_null_phy_generic;
}

s32 lumo_null_read_reg(lumo_hw* hw, u32 reg, u16* data) {
    (void)hw;
    (void)reg;
    (void)data;
    LUMO_DEBUG_FUNC();
    return LUMO_SUCCESS;
}

s32 lumo_null_write_reg(lumo_hw* hw, u32 reg, u16 data) {
    (void)hw;
    (void)reg;
    (void)data;
    LUMO_DEBUG_FUNC();
    return LUMO_SUCCESS;
}

s32 lumo_null_lplu_state(lumo_hw* hw, bool active) {
    (void)hw;
    (void)active;
    LUMO_DEBUG_FUNC();
    return LUMO_SUCCESS;
}

void lumo_null_phy_generic(lumo_hw* hw) {
    (void)hw;
    LUMO_DEBUG_FUNC();
}

// ---- Reset, configuration, power ----

s32 lumo_phy_sw_reset_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.ops.read_reg == nullptr || hw->phy.ops.write_reg == nullptr) {
        return LUMO_SUCCESS;
    }
    u16 phy_ctrl = 0;
    s32 ret_val = hw->phy.ops.read_reg(hw, LUMO_PHY_CONTROL, &phy_ctrl);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = hw->phy.ops.write_reg(hw, LUMO_PHY_CONTROL, static_cast<u16>(phy_ctrl | LUMO_MII_CR_RESET));
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    lumo_usec_delay(1);
    return LUMO_SUCCESS;
}

s32 lumo_phy_hw_reset_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    if (phy->ops.check_reset_block != nullptr && phy->ops.check_reset_block(hw) != LUMO_SUCCESS) {
        return LUMO_SUCCESS;
    }
    s32 ret_val = lumo_acquire_if_any(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    const u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    lumo_write_reg(hw, LUMO_CTRL, ctrl | LUMO_CTRL_PHY_RST);
    lumo_write_flush(hw);
    lumo_usec_delay(phy->reset_delay_us);
    lumo_write_reg(hw, LUMO_CTRL, ctrl);
    lumo_write_flush(hw);
    lumo_usec_delay(150);
    lumo_release_phy(hw);

    ret_val = phy->ops.get_cfg_done != nullptr ? phy->ops.get_cfg_done(hw) : LUMO_SUCCESS;
    // The FPGA build of this PHY needs its clock setting again after a reset.
    if (hw->mac.fpga_part && phy->id == LUMO_PQC_PHY_ID && phy->ops.write_reg != nullptr) {
        (void)phy->ops.write_reg(hw, 24, 0x4104);
    }
    return ret_val;
}

s32 lumo_check_reset_block_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    return (lumo_read_reg(hw, LUMO_MANC) & LUMO_MANC_BLK_PHY_RST_ON_IDE) ? LUMO_PHY_RESET_BLOCKED : LUMO_SUCCESS;
}

s32 lumo_get_cfg_done_generic(lumo_hw* hw) {
    (void)hw;
    LUMO_DEBUG_FUNC();
    lumo_msec_delay(10);
    return LUMO_SUCCESS;
}

void lumo_power_up_phy_copper(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.ops.read_reg == nullptr || hw->phy.ops.write_reg == nullptr) {
        return;
    }
    u16 mii_reg = 0;
    (void)hw->phy.ops.read_reg(hw, LUMO_PHY_CONTROL, &mii_reg);
    (void)hw->phy.ops.write_reg(hw, LUMO_PHY_CONTROL, static_cast<u16>(mii_reg & ~LUMO_MII_CR_POWER_DOWN));
}

void lumo_power_down_phy_copper(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.ops.read_reg == nullptr || hw->phy.ops.write_reg == nullptr) {
        return;
    }
    u16 mii_reg = 0;
    (void)hw->phy.ops.read_reg(hw, LUMO_PHY_CONTROL, &mii_reg);
    (void)hw->phy.ops.write_reg(hw, LUMO_PHY_CONTROL, static_cast<u16>(mii_reg | LUMO_MII_CR_POWER_DOWN));
    lumo_msec_delay(1);
}

#define LUMO_M88_PHY_GEN_CONTROL 0x1E

s32 lumo_phy_reset_dsp_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.ops.write_reg == nullptr) {
        return LUMO_SUCCESS;
    }
    const s32 ret_val = hw->phy.ops.write_reg(hw, LUMO_M88_PHY_GEN_CONTROL, 0x00C1);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    return hw->phy.ops.write_reg(hw, LUMO_M88_PHY_GEN_CONTROL, 0);
}

// ---- Auto-negotiation wait ----

#define LUMO_PHY_AUTO_NEG_LIMIT 45

s32 lumo_wait_autoneg_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.ops.read_reg == nullptr) {
        return LUMO_SUCCESS;
    }
    s32 ret_val = LUMO_SUCCESS;
    for (u32 attempt = 0; attempt < LUMO_PHY_AUTO_NEG_LIMIT; attempt++) {
        // The status register latches: the second read is the current state.
        u16 phy_status = 0;
        ret_val = hw->phy.ops.read_reg(hw, LUMO_PHY_STATUS, &phy_status);
        if (ret_val != LUMO_SUCCESS) {
            break;
        }
        ret_val = hw->phy.ops.read_reg(hw, LUMO_PHY_STATUS, &phy_status);
        if (ret_val != LUMO_SUCCESS) {
            break;
        }
        if (phy_status & LUMO_MII_SR_AUTONEG_COMPLETE) {
            break;
        }
        lumo_msec_delay(100);
    }
    return ret_val;
}
