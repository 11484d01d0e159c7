// Generic NVM access of the gigabit controllers.
#include "shared/lumo/lumo_nvm.h"

#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_regs.h"

// ---- Bounds ----

// Nothing outside the part and no empty request reaches the hardware.
static bool lumo_nvm_request_in_bounds(const lumo_hw* hw, u16 offset, u16 words) {
    const lumo_nvm_info* nvm = &hw->nvm;
    return offset < nvm->word_size && words != 0 && words <= nvm->word_size - offset;
}

#define LUMO_NVM_BOUNDS_CHECK(hw, offset, words, data)                                   \
    do {                                                                                 \
        if (!lumo_nvm_request_in_bounds((hw), (offset), (words)) || (data) == nullptr) { \
            LUMO_DEBUG_OUT("%s: nvm parameter(s) out of bounds\n");                      \
            return LUMO_ERR_NVM;                                                         \
        }                                                                                \
    } while (0)

// ---- The read engine ----

s32 lumo_poll_eerd_eewr_done(lumo_hw* hw, int which) {
    LUMO_DEBUG_FUNC();
    const u32 reg = (which == LUMO_NVM_POLL_READ) ? LUMO_EERD : LUMO_EEWR;
    for (u32 attempt = 0; attempt < 100000; attempt++) {
        if (lumo_read_reg(hw, reg) & LUMO_NVM_RW_REG_DONE) {
            return LUMO_SUCCESS;
        }
        lumo_usec_delay(5);
    }
    return LUMO_ERR_NVM;
}

s32 lumo_read_nvm_eerd(lumo_hw* hw, u16 offset, u16 words, u16* data) {
    LUMO_DEBUG_FUNC();
    LUMO_NVM_BOUNDS_CHECK(hw, offset, words, data);
    if (hw->nvm.read_timed_out) {
        return LUMO_ERR_NVM;
    }
    for (u32 i = 0; i < words; i++) {
        const u32 eerd = ((offset + i) << LUMO_NVM_RW_ADDR_SHIFT) | LUMO_NVM_RW_REG_START;
        lumo_write_reg(hw, LUMO_EERD, eerd);
        const s32 ret_val = lumo_poll_eerd_eewr_done(hw, LUMO_NVM_POLL_READ);
        if (ret_val != LUMO_SUCCESS) {
            hw->nvm.read_timed_out = true;
            LUMO_DEBUG_OUT("%s: NVM read timed out; the NVM of this port is taken as failed\n");
            return ret_val;
        }
        data[i] = static_cast<u16>(lumo_read_reg(hw, LUMO_EERD) >> LUMO_NVM_RW_REG_DATA_SHIFT);
    }
    return LUMO_SUCCESS;
}

// ---- Ownership ----

s32 lumo_acquire_nvm_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 eecd = lumo_read_reg(hw, LUMO_EECD);
    lumo_write_reg(hw, LUMO_EECD, eecd | LUMO_EECD_REQ);
    for (u32 check = 0; check < 1000; check++) {
        eecd = lumo_read_reg(hw, LUMO_EECD);
        if (eecd & LUMO_EECD_GNT) {
            return LUMO_SUCCESS;
        }
        lumo_usec_delay(5);
    }
    lumo_write_reg(hw, LUMO_EECD, eecd & ~LUMO_EECD_REQ);
    LUMO_DEBUG_OUT("%s: Could not acquire NVM grant\n");
    return LUMO_ERR_NVM;
}

void lumo_release_nvm_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_stop_nvm(hw);
    const u32 eecd = lumo_read_reg(hw, LUMO_EECD);
    lumo_write_reg(hw, LUMO_EECD, eecd & ~LUMO_EECD_REQ);
}

// ---- Bit level ----

void lumo_raise_eec_clk(lumo_hw* hw, u32* eecd) {
    *eecd |= LUMO_EECD_SK;
    lumo_write_reg(hw, LUMO_EECD, *eecd);
    lumo_write_flush(hw);
    lumo_usec_delay(hw->nvm.delay_usec);
}

void lumo_lower_eec_clk(lumo_hw* hw, u32* eecd) {
    *eecd &= ~LUMO_EECD_SK;
    lumo_write_reg(hw, LUMO_EECD, *eecd);
    lumo_write_flush(hw);
    lumo_usec_delay(hw->nvm.delay_usec);
}

void lumo_shift_out_eec_bits(lumo_hw* hw, u16 data, u16 count) {
    LUMO_DEBUG_FUNC();
    u32 eecd = lumo_read_reg(hw, LUMO_EECD);
    if (hw->nvm.type == lumo_nvm_eeprom_spi) {
        eecd |= LUMO_EECD_DO;
    } else if (hw->nvm.type == lumo_nvm_eeprom_microwire) {
        eecd &= ~LUMO_EECD_DO;
    }
    // Most significant bit first; the EEPROM takes DI on the rising edge.
    for (u32 bit = count; bit > 0; bit--) {
        eecd &= ~LUMO_EECD_DI;
        if (bit <= 16 && ((static_cast<u32>(data) >> (bit - 1)) & 1u)) {
            eecd |= LUMO_EECD_DI;
        }
        lumo_write_reg(hw, LUMO_EECD, eecd);
        lumo_write_flush(hw);
        lumo_usec_delay(hw->nvm.delay_usec);
        lumo_raise_eec_clk(hw, &eecd);
        lumo_lower_eec_clk(hw, &eecd);
    }
    eecd &= ~LUMO_EECD_DI;
    lumo_write_reg(hw, LUMO_EECD, eecd);
}

u16 lumo_shift_in_eec_bits(lumo_hw* hw, u16 count) {
    LUMO_DEBUG_FUNC();
    if (count == 0) {
        return 0;
    }
    u32 eecd = lumo_read_reg(hw, LUMO_EECD);
    eecd &= ~(LUMO_EECD_DO | LUMO_EECD_DI);
    u32 data = 0;
    for (u32 i = 0; i < count; i++) {
        data <<= 1;
        lumo_raise_eec_clk(hw, &eecd);
        eecd = lumo_read_reg(hw, LUMO_EECD);
        eecd &= ~LUMO_EECD_DI;
        if (eecd & LUMO_EECD_DO) {
            data |= 1;
        }
        lumo_lower_eec_clk(hw, &eecd);
    }
    return static_cast<u16>(data);
}

void lumo_standby_nvm(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 eecd = lumo_read_reg(hw, LUMO_EECD);
    if (hw->nvm.type == lumo_nvm_eeprom_microwire) {
        eecd &= ~(LUMO_EECD_CS | LUMO_EECD_SK);
        lumo_write_reg(hw, LUMO_EECD, eecd);
        lumo_write_flush(hw);
        lumo_usec_delay(hw->nvm.delay_usec);
        lumo_raise_eec_clk(hw, &eecd);
        eecd |= LUMO_EECD_CS;
        lumo_write_reg(hw, LUMO_EECD, eecd);
        lumo_write_flush(hw);
        lumo_usec_delay(hw->nvm.delay_usec);
        lumo_lower_eec_clk(hw, &eecd);
    } else if (hw->nvm.type == lumo_nvm_eeprom_spi) {
        // Chip select is active low: a high pulse ends one command.
        eecd |= LUMO_EECD_CS;
        lumo_write_reg(hw, LUMO_EECD, eecd);
        lumo_write_flush(hw);
        lumo_usec_delay(hw->nvm.delay_usec);
        eecd &= ~LUMO_EECD_CS;
        lumo_write_reg(hw, LUMO_EECD, eecd);
        lumo_write_flush(hw);
        lumo_usec_delay(hw->nvm.delay_usec);
    }
}

void lumo_stop_nvm(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 eecd = lumo_read_reg(hw, LUMO_EECD);
    if (hw->nvm.type == lumo_nvm_eeprom_spi) {
        eecd |= LUMO_EECD_CS;
        lumo_lower_eec_clk(hw, &eecd);
    } else if (hw->nvm.type == lumo_nvm_eeprom_microwire) {
        eecd &= ~(LUMO_EECD_CS | LUMO_EECD_DI);
        lumo_write_reg(hw, LUMO_EECD, eecd);
        lumo_raise_eec_clk(hw, &eecd);
        lumo_lower_eec_clk(hw, &eecd);
    }
}

s32 lumo_ready_nvm_eeprom(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 eecd = lumo_read_reg(hw, LUMO_EECD);
    if (hw->nvm.type == lumo_nvm_eeprom_microwire) {
        eecd &= ~(LUMO_EECD_DI | LUMO_EECD_SK);
        lumo_write_reg(hw, LUMO_EECD, eecd);
        eecd |= LUMO_EECD_CS;
        lumo_write_reg(hw, LUMO_EECD, eecd);
    } else if (hw->nvm.type == lumo_nvm_eeprom_spi) {
        if (hw->nvm.read_timed_out) {
            // A part that stayed busy through a whole wait is not waited
            // for again word after word: the pass ends at its first failure.
            return LUMO_ERR_NVM;
        }
        eecd &= ~(LUMO_EECD_CS | LUMO_EECD_SK);
        lumo_write_reg(hw, LUMO_EECD, eecd);
        lumo_usec_delay(1);
        // The part answers its status register with bit 0 set while a
        // write is still being programmed.
        for (u32 attempt = 0; attempt < 5000; attempt++) {
            lumo_shift_out_eec_bits(hw, LUMO_NVM_SPI_RDSR_OPCODE, hw->nvm.opcode_bits);
            const u8 spi_stat = static_cast<u8>(lumo_shift_in_eec_bits(hw, 8));
            if ((spi_stat & LUMO_NVM_SPI_STATUS_BUSY) == 0) {
                return LUMO_SUCCESS;
            }
            lumo_usec_delay(5);
            lumo_standby_nvm(hw);
        }
        hw->nvm.read_timed_out = true;
        LUMO_DEBUG_OUT("%s: SPI NVM Status error\n");
        return LUMO_ERR_NVM;
    }
    return LUMO_SUCCESS;
}

// ---- SPI ----

// Parts with 8 address bits reach words 128 and up with the ninth address
// bit carried in the command.
static u16 lumo_spi_opcode(const lumo_hw* hw, u16 opcode, u32 word) {
    if (hw->nvm.address_bits == 8 && word >= 128) {
        opcode |= LUMO_NVM_SPI_A8_OPCODE;
    }
    return opcode;
}

s32 lumo_read_nvm_spi(lumo_hw* hw, u16 offset, u16 words, u16* data) {
    LUMO_DEBUG_FUNC();
    LUMO_NVM_BOUNDS_CHECK(hw, offset, words, data);
    s32 ret_val = hw->nvm.ops.acquire ? hw->nvm.ops.acquire(hw) : LUMO_SUCCESS;
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_ready_nvm_eeprom(hw);
    if (ret_val == LUMO_SUCCESS) {
        lumo_standby_nvm(hw);
        // One command for the whole request: the part's address counter
        // runs on across the array.
        lumo_shift_out_eec_bits(hw, lumo_spi_opcode(hw, LUMO_NVM_SPI_READ_OPCODE, offset), hw->nvm.opcode_bits);
        lumo_shift_out_eec_bits(hw, static_cast<u16>(offset * 2), hw->nvm.address_bits);
        for (u32 i = 0; i < words; i++) {
            const u16 word_in = lumo_shift_in_eec_bits(hw, 16);
            data[i] = static_cast<u16>((word_in >> 8) | (word_in << 8));
        }
    }
    if (hw->nvm.ops.release) {
        hw->nvm.ops.release(hw);
    }
    return ret_val;
}

s32 lumo_write_nvm_spi(lumo_hw* hw, u16 offset, u16 words, u16* data) {
    LUMO_DEBUG_FUNC();
    LUMO_NVM_BOUNDS_CHECK(hw, offset, words, data);
    if (hw->nvm.page_size == 0) {
        // Without a page size the part would wrap the burst inside a page.
        LUMO_DEBUG_OUT("%s: SPI NVM page size not set\n");
        return LUMO_ERR_NVM;
    }
    s32 ret_val = hw->nvm.ops.acquire ? hw->nvm.ops.acquire(hw) : LUMO_SUCCESS;
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    u32 widx = 0;
    while (widx < words) {
        ret_val = lumo_ready_nvm_eeprom(hw);
        if (ret_val != LUMO_SUCCESS) {
            if (hw->nvm.ops.release) {
                hw->nvm.ops.release(hw);
            }
            return ret_val;
        }
        lumo_standby_nvm(hw);
        lumo_shift_out_eec_bits(hw, LUMO_NVM_SPI_WREN_OPCODE, hw->nvm.opcode_bits);
        lumo_standby_nvm(hw);

        // Each page is its own command, addressed (ninth bit included) by
        // the page's first word.
        const u32 word = offset + widx;
        lumo_shift_out_eec_bits(hw, lumo_spi_opcode(hw, LUMO_NVM_SPI_WRITE_OPCODE, word), hw->nvm.opcode_bits);
        lumo_shift_out_eec_bits(hw, static_cast<u16>(word * 2), hw->nvm.address_bits);

        while (widx < words) {
            const u16 word_out = static_cast<u16>((data[widx] >> 8) | (data[widx] << 8));
            lumo_shift_out_eec_bits(hw, word_out, 16);
            widx++;
            const u32 next = offset + widx;
            // A page never spans the ninth address bit's change, whatever
            // the page size: the command's address bit must hold for the
            // whole burst.
            if ((next * 2) % hw->nvm.page_size == 0 || (hw->nvm.address_bits == 8 && next == 128)) {
                lumo_standby_nvm(hw);
                break;
            }
        }
    }
    lumo_msec_delay(hw->nvm.spi_write_delay_ms);
    if (hw->nvm.ops.release) {
        hw->nvm.ops.release(hw);
    }
    return LUMO_SUCCESS;
}

// ---- Microwire ----

s32 lumo_read_nvm_microwire(lumo_hw* hw, u16 offset, u16 words, u16* data) {
    LUMO_DEBUG_FUNC();
    LUMO_NVM_BOUNDS_CHECK(hw, offset, words, data);
    s32 ret_val = hw->nvm.ops.acquire ? hw->nvm.ops.acquire(hw) : LUMO_SUCCESS;
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_ready_nvm_eeprom(hw);
    if (ret_val == LUMO_SUCCESS) {
        for (u32 i = 0; i < words; i++) {
            lumo_shift_out_eec_bits(hw, LUMO_NVM_MICROWIRE_READ_OPCODE, hw->nvm.opcode_bits);
            lumo_shift_out_eec_bits(hw, static_cast<u16>(offset + i), hw->nvm.address_bits);
            data[i] = lumo_shift_in_eec_bits(hw, 16);
            lumo_standby_nvm(hw);
        }
    }
    if (hw->nvm.ops.release) {
        hw->nvm.ops.release(hw);
    }
    return ret_val;
}

// Erase/write enable and disable: the start bit and four opcode bits, then
// zeros up to the command's length.
static void lumo_microwire_ew_command(lumo_hw* hw, u16 opcode) {
    lumo_shift_out_eec_bits(hw, opcode, static_cast<u16>(hw->nvm.opcode_bits + 2));
    lumo_shift_out_eec_bits(hw, 0, static_cast<u16>(hw->nvm.address_bits > 2 ? hw->nvm.address_bits - 2 : 0));
}

s32 lumo_write_nvm_microwire(lumo_hw* hw, u16 offset, u16 words, u16* data) {
    LUMO_DEBUG_FUNC();
    LUMO_NVM_BOUNDS_CHECK(hw, offset, words, data);
    s32 ret_val = hw->nvm.ops.acquire ? hw->nvm.ops.acquire(hw) : LUMO_SUCCESS;
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_ready_nvm_eeprom(hw);
    if (ret_val != LUMO_SUCCESS) {
        if (hw->nvm.ops.release) {
            hw->nvm.ops.release(hw);
        }
        return ret_val;
    }
    lumo_microwire_ew_command(hw, LUMO_NVM_MICROWIRE_EWEN_OPCODE);
    lumo_standby_nvm(hw);

    for (u32 i = 0; i < words; i++) {
        lumo_shift_out_eec_bits(hw, LUMO_NVM_MICROWIRE_WRITE_OPCODE, hw->nvm.opcode_bits);
        lumo_shift_out_eec_bits(hw, static_cast<u16>(offset + i), hw->nvm.address_bits);
        lumo_shift_out_eec_bits(hw, data[i], 16);
        // Dropping chip select starts programming; once it is raised again
        // the part holds DO low until the word is written.
        lumo_standby_nvm(hw);
        bool ready = false;
        for (u32 check = 0; check < 200; check++) {
            if (lumo_read_reg(hw, LUMO_EECD) & LUMO_EECD_DO) {
                ready = true;
                break;
            }
            lumo_usec_delay(50);
        }
        if (!ready) {
            LUMO_DEBUG_OUT("%s: NVM Write did not complete\n");
            // Leave the part write-protected whatever happened to the word.
            lumo_standby_nvm(hw);
            lumo_microwire_ew_command(hw, LUMO_NVM_MICROWIRE_EWDS_OPCODE);
            if (hw->nvm.ops.release) {
                hw->nvm.ops.release(hw);
            }
            return LUMO_ERR_NVM;
        }
        lumo_standby_nvm(hw);
    }
    lumo_microwire_ew_command(hw, LUMO_NVM_MICROWIRE_EWDS_OPCODE);
    if (hw->nvm.ops.release) {
        hw->nvm.ops.release(hw);
    }
    return LUMO_SUCCESS;
}

// ---- Checksum ----

s32 lumo_validate_nvm_checksum_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u16 checksum = 0;
    for (u16 i = 0; i < LUMO_NVM_CHECKSUM_REG + 1; i++) {
        u16 nvm_data = 0;
        const s32 ret_val = lumo_read_nvm(hw, i, 1, &nvm_data);
        if (ret_val != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: NVM Read Error\n");
            return ret_val;
        }
        checksum = static_cast<u16>(checksum + nvm_data);
    }
    if (checksum != OXA_NVM_SUM) {
        LUMO_DEBUG_OUT("%s: NVM Checksum Invalid\n");
        return LUMO_ERR_NVM;
    }
    return LUMO_SUCCESS;
}

s32 lumo_update_nvm_checksum_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u16 checksum = 0;
    for (u16 i = 0; i < LUMO_NVM_CHECKSUM_REG; i++) {
        u16 nvm_data = 0;
        const s32 ret_val = lumo_read_nvm(hw, i, 1, &nvm_data);
        if (ret_val != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: NVM Read Error while updating checksum.\n");
            return ret_val;
        }
        checksum = static_cast<u16>(checksum + nvm_data);
    }
    u16 new_checksum = static_cast<u16>(OXA_NVM_SUM - checksum);
    const s32 ret_val = lumo_write_nvm(hw, LUMO_NVM_CHECKSUM_REG, 1, &new_checksum);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: NVM Write Error while updating checksum.\n");
    }
    return ret_val;
}

// ---- Part number ----

s32 lumo_read_pba_num_generic(lumo_hw* hw, u32* pba_num) {
    LUMO_DEBUG_FUNC();
    if (pba_num == nullptr) {
        return LUMO_ERR_NULL_ARGUMENT;
    }
    u16 nvm_data = 0;
    s32 ret_val = lumo_read_nvm(hw, LUMO_NVM_PBA_OFFSET_0, 1, &nvm_data);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: NVM Read Error\n");
        return ret_val;
    }
    if (nvm_data == LUMO_NVM_PBA_PTR_GUARD) {
        LUMO_DEBUG_OUT("%s: NVM Not Supported\n");
        return LUMO_NOT_IMPLEMENTED;
    }
    *pba_num = static_cast<u32>(nvm_data) << 16;
    ret_val = lumo_read_nvm(hw, LUMO_NVM_PBA_OFFSET_1, 1, &nvm_data);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: NVM Read Error\n");
        return ret_val;
    }
    *pba_num |= nvm_data;
    return LUMO_SUCCESS;
}

// Words 0x08 and 0x09: the number itself, or the guard and the section pointer.
static s32 lumo_read_pba_words(lumo_hw* hw, u16* nvm_data, u16* pba_ptr, const char* caller) {
    s32 ret_val = lumo_read_nvm(hw, LUMO_NVM_PBA_OFFSET_0, 1, nvm_data);
    if (ret_val == LUMO_SUCCESS) {
        ret_val = lumo_read_nvm(hw, LUMO_NVM_PBA_OFFSET_1, 1, pba_ptr);
    }
    if (ret_val != LUMO_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "%s: NVM Read Error\n", caller);
    }
    return ret_val;
}

// The section's length word, which counts itself.
static s32 lumo_read_pba_section_length(lumo_hw* hw, u16 pba_ptr, u16* length, const char* caller) {
    const s32 ret_val = lumo_read_nvm(hw, pba_ptr, 1, length);
    if (ret_val != LUMO_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "%s: NVM Read Error\n", caller);
        return ret_val;
    }
    if (*length == 0 || *length == 0xFFFF) {
        OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "%s: NVM PBA number section invalid length\n", caller);
        return LUMO_ERR_PBA_SECTION;
    }
    return LUMO_SUCCESS;
}

s32 lumo_read_pba_length_generic(lumo_hw* hw, u32* pba_num_size) {
    LUMO_DEBUG_FUNC();
    if (pba_num_size == nullptr) {
        LUMO_DEBUG_OUT("%s: PBA buffer size was null\n");
        return LUMO_ERR_NULL_ARGUMENT;
    }
    u16 nvm_data = 0;
    u16 pba_ptr = 0;
    s32 ret_val = lumo_read_pba_words(hw, &nvm_data, &pba_ptr, __func__);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (nvm_data != LUMO_NVM_PBA_PTR_GUARD) {
        *pba_num_size = 11;  // "XXXXXX-0XX" and its terminator
        return LUMO_SUCCESS;
    }
    u16 length = 0;
    ret_val = lumo_read_pba_section_length(hw, pba_ptr, &length, __func__);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    *pba_num_size = static_cast<u32>(length) * 2 - 1;
    return LUMO_SUCCESS;
}

static char lumo_hex_digit(u32 nibble) {
    nibble &= 0xF;
    return static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10);
}

s32 lumo_read_pba_string_generic(lumo_hw* hw, u8* pba_num, u32 pba_num_size) {
    LUMO_DEBUG_FUNC();
    if (pba_num == nullptr) {
        LUMO_DEBUG_OUT("%s: PBA string buffer was null\n");
        return LUMO_ERR_NULL_ARGUMENT;
    }
    u16 nvm_data = 0;
    u16 pba_ptr = 0;
    s32 ret_val = lumo_read_pba_words(hw, &nvm_data, &pba_ptr, __func__);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }

    if (nvm_data != LUMO_NVM_PBA_PTR_GUARD) {
        LUMO_DEBUG_OUT("%s: NVM PBA number is not stored as string\n");
        if (pba_num_size < 11) {
            LUMO_DEBUG_OUT("%s: PBA string buffer too small\n");
            return LUMO_ERR_BUFFER_TOO_SMALL;
        }
        // Word 0x08, the high byte of word 0x09, "-0", its low byte.
        const u32 number = (static_cast<u32>(nvm_data) << 16) | pba_ptr;
        const int nibbles[] = {28, 24, 20, 16, 12, 8, -1, -2, 4, 0};
        for (u32 i = 0; i < 10; i++) {
            pba_num[i] = static_cast<u8>(nibbles[i] == -1   ? '-'
                                         : nibbles[i] == -2 ? '0'
                                                            : lumo_hex_digit(number >> nibbles[i]));
        }
        pba_num[10] = 0;
        return LUMO_SUCCESS;
    }

    u16 length = 0;
    ret_val = lumo_read_pba_section_length(hw, pba_ptr, &length, __func__);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (pba_num_size < static_cast<u32>(length) * 2 - 1) {
        LUMO_DEBUG_OUT("%s: PBA string buffer too small\n");
        return LUMO_ERR_BUFFER_TOO_SMALL;
    }
    // The characters follow the length word, two a word, the first in the high byte.
    for (u32 i = 0; i + 1 < length; i++) {
        ret_val = lumo_read_nvm(hw, static_cast<u16>(pba_ptr + 1 + i), 1, &nvm_data);
        if (ret_val != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: NVM Read Error\n");
            return ret_val;
        }
        pba_num[i * 2] = static_cast<u8>(nvm_data >> 8);
        pba_num[i * 2 + 1] = static_cast<u8>(nvm_data & 0xFF);
    }
    pba_num[(static_cast<u32>(length) - 1) * 2] = 0;
    return LUMO_SUCCESS;
}

// ---- Reload, automatic read ----

void lumo_reload_nvm_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_usec_delay(10);
    const u32 ctrl_ext = lumo_read_reg(hw, LUMO_CTRL_EXT) | LUMO_CTRL_EXT_EE_RST;
    lumo_write_reg(hw, LUMO_CTRL_EXT, ctrl_ext);
    lumo_write_flush(hw);
}

s32 lumo_get_auto_rd_done_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    for (u32 check = 0; check < 10; check++) {
        if (lumo_read_reg(hw, LUMO_EECD) & LUMO_EECD_AUTO_RD) {
            return LUMO_SUCCESS;
        }
        lumo_msec_delay(1);
    }
    LUMO_DEBUG_OUT("%s: Auto read by HW from NVM has not completed.\n");
    return LUMO_ERR_AUTO_READ;
}

// ---- The software semaphore ----

s32 lumo_get_hw_semaphore_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    const u32 timeout = static_cast<u32>(hw->nvm.word_size) + 1;

    // Hardware or firmware holds bit 0 while it uses the NVM itself.
    u32 i = 0;
    for (; i < timeout; i++) {
        if ((lumo_read_reg(hw, LUMO_SWSM) & LUMO_SWSM_SMBI) == 0) {
            break;
        }
        lumo_usec_delay(50);
    }
    if (i == timeout) {
        LUMO_DEBUG_OUT("%s: Driver can't access device - SMBI bit is set.\n");
        return LUMO_ERR_NVM;
    }

    for (i = 0; i < timeout; i++) {
        const u32 swsm = lumo_read_reg(hw, LUMO_SWSM);
        lumo_write_reg(hw, LUMO_SWSM, swsm | LUMO_SWSM_SWESMBI);
        if (lumo_read_reg(hw, LUMO_SWSM) & LUMO_SWSM_SWESMBI) {
            return LUMO_SUCCESS;
        }
        lumo_usec_delay(50);
    }
    lumo_put_hw_semaphore_generic(hw);
    LUMO_DEBUG_OUT("%s: Driver can't access the NVM\n");
    return LUMO_ERR_NVM;
}

void lumo_put_hw_semaphore_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    const u32 swsm = lumo_read_reg(hw, LUMO_SWSM);
    lumo_write_reg(hw, LUMO_SWSM, swsm & ~(LUMO_SWSM_SMBI | LUMO_SWSM_SWESMBI));
}

// ---- The software/firmware resource register ----

s32 lumo_acquire_swfw_sync_generic(lumo_hw* hw, u16 mask, u32 attempts) {
    LUMO_DEBUG_FUNC();
    const u32 swmask = mask;
    const u32 fwmask = static_cast<u32>(mask) << 16;
    for (u32 i = 0; i < attempts; i++) {
        if (lumo_get_hw_semaphore_generic(hw) != LUMO_SUCCESS) {
            return LUMO_ERR_SW_FW_SYNC;
        }
        const u32 swfw_sync = lumo_read_reg(hw, LUMO_SW_FW_SYNC);
        if ((swfw_sync & (swmask | fwmask)) == 0) {
            lumo_write_reg(hw, LUMO_SW_FW_SYNC, swfw_sync | swmask);
            lumo_put_hw_semaphore_generic(hw);
            return LUMO_SUCCESS;
        }
        // Firmware or the other port holds it: give SWSM back and wait.
        lumo_put_hw_semaphore_generic(hw);
        lumo_msec_delay(5);
    }
    LUMO_DEBUG_OUT("%s: Driver can't access resource, SW_FW_SYNC timeout.\n");
    return LUMO_ERR_SW_FW_SYNC;
}

s32 lumo_release_swfw_sync_generic(lumo_hw* hw, u16 mask, u32 attempts) {
    LUMO_DEBUG_FUNC();
    for (u32 i = 0; i < attempts; i++) {
        if (lumo_get_hw_semaphore_generic(hw) == LUMO_SUCCESS) {
            const u32 swfw_sync = lumo_read_reg(hw, LUMO_SW_FW_SYNC);
            lumo_write_reg(hw, LUMO_SW_FW_SYNC, swfw_sync & ~static_cast<u32>(mask));
            lumo_put_hw_semaphore_generic(hw);
            return LUMO_SUCCESS;
        }
        lumo_msec_delay(5);
    }
    LUMO_DEBUG_OUT("%s: Driver can't release resource, SW_FW_SYNC timeout.\n");
    return LUMO_ERR_SW_FW_SYNC;
}
