// The 10-gigabit shared code's EEPROM: a 64-word Microwire part bit-banged
// on register 0x18 (50 us after every line change), word read and write,
// the cached image of all 64 words and its accessors, the checksum.
#include "shared/tova/tova_hw.h"
#include "shared/tova/tova_osdep.h"

#define TOVA_EE_DELAY_US 50u
#define TOVA_EE_WRITE_POLLS 200u
#define TOVA_EE_READ_OPCODE 6u     // 110
#define TOVA_EE_WRITE_OPCODE 5u    // 101
#define TOVA_EE_EWEN_OPCODE 0x13u  // 10011, then 0000
#define TOVA_EE_EWDS_OPCODE 0x10u  // 10000, then 0000
#define TOVA_EE_ADDRESS_BITS 6u
#define TOVA_EE_SIGNATURE_MASK 0xC000u
#define TOVA_EE_SIGNATURE 0x4000u
#define TOVA_EE_INIT_CONTROL_1 10u

static void tova_ee_write(tova_hw* hw, u32 eecd) {
    tova_write_reg(hw, TOVA_EECD, eecd);
    tova_usec_delay(TOVA_EE_DELAY_US);
}

void tova_setup_eeprom(tova_hw* hw, u32* eecd) {
    u32 x = tova_read_reg(hw, TOVA_EECD);
    x &= ~(TOVA_EECD_SK | TOVA_EECD_DI);
    tova_ee_write(hw, x);
    x |= TOVA_EECD_CS;
    tova_ee_write(hw, x);
    if (eecd != NULL) {
        *eecd = x;
    }
}

void tova_standby_eeprom(tova_hw* hw, u32* eecd) {
    const u32 x = *eecd & ~(TOVA_EECD_CS | TOVA_EECD_SK);
    tova_ee_write(hw, x);
    tova_ee_write(hw, x | TOVA_EECD_SK);
    tova_ee_write(hw, x | TOVA_EECD_SK | TOVA_EECD_CS);
    tova_ee_write(hw, x | TOVA_EECD_CS);
    *eecd = x | TOVA_EECD_CS;
}

void tova_raise_clock(tova_hw* hw, u32* eecd) {
    *eecd |= TOVA_EECD_SK;
    tova_ee_write(hw, *eecd);
}

void tova_lower_clock(tova_hw* hw, u32* eecd) {
    *eecd &= ~TOVA_EECD_SK;
    tova_ee_write(hw, *eecd);
}

void tova_shift_out_bits(tova_hw* hw, u16 data, u16 count) {
    u32 x = tova_read_reg(hw, TOVA_EECD) & ~(TOVA_EECD_DI | TOVA_EECD_DO);
    for (u32 mask = 1u << (count - 1); mask != 0; mask >>= 1) {
        x = (data & mask) ? (x | TOVA_EECD_DI) : (x & ~TOVA_EECD_DI);
        tova_ee_write(hw, x);
        tova_raise_clock(hw, &x);
        tova_lower_clock(hw, &x);
    }
    x &= ~TOVA_EECD_DI;
    tova_ee_write(hw, x);
}

static void tova_command(tova_hw* hw, u16 opcode, u16 address) {
    tova_shift_out_bits(hw, opcode, 3);
    tova_shift_out_bits(hw, address, TOVA_EE_ADDRESS_BITS);
}

u16 tova_read_eeprom(tova_hw* hw, u16 word) {
    u32 eecd = 0;
    tova_setup_eeprom(hw, &eecd);
    tova_command(hw, TOVA_EE_READ_OPCODE, word);
    u32 x = tova_read_reg(hw, TOVA_EECD) & ~(TOVA_EECD_DI | TOVA_EECD_DO);
    u16 value = 0;
    for (u32 i = 0; i < 16; i++) {
        value = static_cast<u16>(value << 1);
        tova_raise_clock(hw, &x);
        x = tova_read_reg(hw, TOVA_EECD);
        if (x & TOVA_EECD_DO) {
            value |= 1;
        }
        x &= ~TOVA_EECD_DI;
        tova_lower_clock(hw, &x);
    }
    tova_standby_eeprom(hw, &x);
    return value;
}

BOOLEAN tova_write_eeprom(tova_hw* hw, u16 word, u16 value) {
    u32 eecd = 0;
    tova_setup_eeprom(hw, &eecd);
    tova_shift_out_bits(hw, TOVA_EE_EWEN_OPCODE, 5);
    tova_shift_out_bits(hw, 0, 4);
    eecd = tova_read_reg(hw, TOVA_EECD);
    tova_standby_eeprom(hw, &eecd);
    tova_command(hw, TOVA_EE_WRITE_OPCODE, word);
    tova_shift_out_bits(hw, value, 16);
    eecd = tova_read_reg(hw, TOVA_EECD);
    tova_standby_eeprom(hw, &eecd);
    BOOLEAN ready = FALSE;
    for (u32 i = 0; i < TOVA_EE_WRITE_POLLS; i++) {
        if (tova_read_reg(hw, TOVA_EECD) & TOVA_EECD_DO) {
            ready = TRUE;
            break;
        }
        tova_usec_delay(TOVA_EE_DELAY_US);
    }
    eecd = tova_read_reg(hw, TOVA_EECD);
    tova_standby_eeprom(hw, &eecd);
    tova_shift_out_bits(hw, TOVA_EE_EWDS_OPCODE, 5);
    tova_shift_out_bits(hw, 0, 4);
    // Clean-up: deselect, then one clock pulse.
    eecd = tova_read_reg(hw, TOVA_EECD) & ~(TOVA_EECD_CS | TOVA_EECD_DI);
    tova_write_reg(hw, TOVA_EECD, eecd);
    eecd |= TOVA_EECD_SK;
    tova_ee_write(hw, eecd);
    eecd &= ~TOVA_EECD_SK;
    tova_ee_write(hw, eecd);
    hw->tova_ee_image[TOVA_EE_INIT_CONTROL_1] = 0;
    if (!ready) {
        TOVA_DEBUG_OUT("%s: tova_ee: Write of word %u never completed.\n", word);
    }
    return ready;
}

BOOLEAN tova_get_eeprom_data(tova_hw* hw) {
    TOVA_DEBUG_OUT("%s: tova_ee: Reading eeprom data\n");
    u16 sum = 0;
    for (u16 i = 0; i < TOVA_EEPROM_WORDS; i++) {
        hw->tova_ee_image[i] = tova_read_eeprom(hw, i);
        sum = static_cast<u16>(sum + hw->tova_ee_image[i]);
    }
    if (sum != OXA_NVM_SUM) {
        TOVA_DEBUG_OUT("%s: tova_ee: Checksum invalid.\n");
        hw->tova_ee_image[TOVA_EE_INIT_CONTROL_1] = 0;
        return FALSE;
    }
    if ((hw->tova_ee_image[TOVA_EE_INIT_CONTROL_1] & TOVA_EE_SIGNATURE_MASK) != TOVA_EE_SIGNATURE) {
        TOVA_DEBUG_OUT("%s: tova_ee: Signature invalid.\n");
        return FALSE;
    }
    return TRUE;
}

BOOLEAN tova_check_and_get_eeprom_data(tova_hw* hw) {
    if ((hw->tova_ee_image[TOVA_EE_INIT_CONTROL_1] & TOVA_EE_SIGNATURE_MASK) == TOVA_EE_SIGNATURE) {
        return TRUE;
    }
    return tova_get_eeprom_data(hw);
}

BOOLEAN tova_validate_eeprom_checksum(tova_hw* hw) {
    u16 sum = 0;
    for (u16 i = 0; i < TOVA_EEPROM_WORDS; i++) {
        sum = static_cast<u16>(sum + tova_read_eeprom(hw, i));
    }
    return sum == OXA_NVM_SUM;
}

BOOLEAN tova_update_eeprom_checksum(tova_hw* hw) {
    u16 sum = 0;
    for (u16 i = 0; i < TOVA_EEPROM_WORDS - 1; i++) {
        sum = static_cast<u16>(sum + tova_read_eeprom(hw, i));
    }
    return tova_write_eeprom(hw, TOVA_EEPROM_WORDS - 1, static_cast<u16>(OXA_NVM_SUM - sum));
}

u16 tova_get_eeprom_word(tova_hw* hw, u16 word) {
    if (word < TOVA_EEPROM_WORDS && tova_check_and_get_eeprom_data(hw)) {
        return hw->tova_ee_image[word];
    }
    return 0;
}

void tova_get_ee_mac_addr(tova_hw* hw, u8* address) {
    if (!tova_check_and_get_eeprom_data(hw)) {
        return;
    }
    for (u32 i = 0; i < 6; i++) {
        const u16 w = hw->tova_ee_image[i / 2];
        address[i] = static_cast<u8>((i & 1) ? w >> 8 : w);
        TOVA_DEBUG_OUT("%s: mac(%d) = %.2X\n", static_cast<int>(i), address[i]);
    }
}

u16 tova_get_ee_compatibility(tova_hw* hw) {
    return tova_get_eeprom_word(hw, 3);
}

u32 tova_get_ee_pba_number(tova_hw* hw) {
    return static_cast<u32>(tova_get_eeprom_word(hw, 8)) | static_cast<u32>(tova_get_eeprom_word(hw, 9)) << 16;
}

u16 tova_get_ee_init_ctrl_reg_1(tova_hw* hw) {
    return tova_get_eeprom_word(hw, 10);
}

u16 tova_get_ee_subsystem_id(tova_hw* hw) {
    return tova_get_eeprom_word(hw, 11);
}

u16 tova_get_ee_subvendor_id(tova_hw* hw) {
    return tova_get_eeprom_word(hw, 12);
}

u16 tova_get_ee_device_id(tova_hw* hw) {
    return tova_get_eeprom_word(hw, 13);
}

u16 tova_get_ee_vendor_id(tova_hw* hw) {
    return tova_get_eeprom_word(hw, 14);
}

u16 tova_get_ee_init_ctrl_reg_2(tova_hw* hw) {
    return tova_get_eeprom_word(hw, 15);
}

u16 tova_get_ee_swdpins_reg(tova_hw* hw) {
    return tova_get_eeprom_word(hw, 32);
}

u8 tova_get_ee_d3_power(tova_hw* hw) {
    return static_cast<u8>(tova_get_eeprom_word(hw, 34));
}

u8 tova_get_ee_d0_power(tova_hw* hw) {
    return static_cast<u8>(tova_get_eeprom_word(hw, 34) >> 8);
}
