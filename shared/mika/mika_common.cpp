// Operations the 10-gigabit generations share, and the EEPROM access,
// semaphores, checksum and EEPROM readers of the first two generations.
#include "shared/mika/mika_common.h"

#include "shared/mika/mika_api.h"
#include "shared/mika/mika_osdep.h"
#include "shared/mika/mika_regs.h"

#include <cstring>

// ---- Table filler ----

s32 mika_init_ops_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    mika_eeprom_operations* eeprom = &hw->eeprom.ops;
    eeprom->init_params = mika_init_eeprom_params_generic;
    // The word-read register serves only a part the load found valid.
    if (mika_read_reg(hw, MIKA_EEC) & MIKA_EEC_PRES) {
        eeprom->read = mika_read_eerd_generic;
    } else {
        eeprom->read = mika_read_eeprom_bit_bang_generic;
    }
    eeprom->write = mika_write_eeprom_generic;
    eeprom->validate_checksum = mika_validate_eeprom_checksum_generic;
    eeprom->update_checksum = mika_update_eeprom_checksum_generic;
    eeprom->calc_checksum = mika_calc_eeprom_checksum_generic;

    mika_mac_operations* mac = &hw->mac.ops;
    mac->init_hw = mika_init_hw_generic;
    mac->reset_hw = nullptr;
    mac->start_hw = mika_start_hw_generic;
    mac->clear_hw_cntrs = mika_clear_hw_cntrs_generic;
    mac->get_media_type = nullptr;
    mac->get_supported_physical_layer = nullptr;
    mac->get_mac_addr = mika_get_mac_addr_generic;
    mac->stop_adapter = mika_stop_adapter_generic;
    mac->get_bus_info = mika_get_bus_info_generic;
    mac->set_lan_id = mika_set_lan_id_multi_port_pcie;
    mac->enable_rx_dma = mika_enable_rx_dma_generic;
    mac->acquire_swfw_sync = mika_acquire_swfw_sync;
    mac->release_swfw_sync = mika_release_swfw_sync;
    mac->led_on = mika_led_on_generic;
    mac->led_off = mika_led_off_generic;
    mac->blink_led_start = mika_blink_led_start_generic;
    mac->blink_led_stop = mika_blink_led_stop_generic;
    mac->set_rar = mika_set_rar_generic;
    mac->clear_rar = mika_clear_rar_generic;
    mac->init_rx_addrs = mika_init_rx_addrs_generic;
    mac->update_uc_addr_list = mika_update_uc_addr_list_generic;
    mac->update_mc_addr_list = mika_update_mc_addr_list_generic;
    mac->enable_mc = mika_enable_mc_generic;
    mac->disable_mc = mika_disable_mc_generic;
    mac->fc_enable = mika_fc_enable_generic;
    return 0;
}

// ---- EEPROM parameters and word reads ----

s32 mika_init_eeprom_params_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    mika_eeprom_info* eeprom = &hw->eeprom;
    if (eeprom->type == mika_eeprom_uninitialized) {
        eeprom->type = mika_eeprom_none;
        eeprom->semaphore_delay = 10;
        const u32 eec = mika_read_reg(hw, MIKA_EEC);
        if (eec & MIKA_EEC_PRES) {
            eeprom->type = mika_eeprom_spi;
            const u32 code = (eec & MIKA_EEC_SIZE) >> MIKA_EEC_SIZE_SHIFT;
            eeprom->word_size = static_cast<u16>(1u << (code + 6));
        }
        eeprom->address_bits = (eec & MIKA_EEC_ADDR_SIZE) ? 16 : 8;
        MIKA_DEBUG_OUT("%s: Eeprom params: type = %d, size = %d, address bits: %d\n", static_cast<int>(eeprom->type),
                       static_cast<int>(eeprom->word_size), static_cast<int>(eeprom->address_bits));
    }
    return 0;
}

// The parameters through the record's slot (a generation may have its own).
static void mika_eeprom_params(mika_hw* hw) {
    if (hw->eeprom.ops.init_params != nullptr) {
        hw->eeprom.ops.init_params(hw);
    } else {
        mika_init_eeprom_params_generic(hw);
    }
}

s32 mika_read_eerd_generic(mika_hw* hw, u16 offset, u16* data) {
    MIKA_DEBUG_FUNC();
    mika_eeprom_params(hw);
    if (offset >= hw->eeprom.word_size) {
        return MIKA_ERR_EEPROM;
    }
    mika_write_reg(hw, MIKA_EERD, (static_cast<u32>(offset) << MIKA_EEPROM_RW_ADDR_SHIFT) | MIKA_EEPROM_RW_REG_START);
    const s32 status = mika_poll_eerd_eewr_done(hw, 0);
    if (status != 0) {
        MIKA_DEBUG_OUT("%s: Eeprom read timed out\n");
        return status;
    }
    *data = static_cast<u16>(mika_read_reg(hw, MIKA_EERD) >> MIKA_EEPROM_RW_REG_DATA);
    return 0;
}

s32 mika_poll_eerd_eewr_done(mika_hw* hw, u32 which) {
    MIKA_DEBUG_FUNC();
    const u32 reg = which == 0 ? MIKA_EERD : MIKA_EEWR;
    for (u32 i = 0; i < 100000; i++) {
        if (mika_read_reg(hw, reg) & MIKA_EEPROM_RW_REG_DONE) {
            return 0;
        }
        mika_usec_delay(5);
    }
    return MIKA_ERR_EEPROM;
}

// ---- The SPI part by bit-banging ----

#define MIKA_SPI_READ_OPCODE 0x03
#define MIKA_SPI_WRITE_OPCODE 0x02
#define MIKA_SPI_A8_OPCODE 0x08  // ninth address bit of 8-bit parts
#define MIKA_SPI_WREN_OPCODE 0x06
#define MIKA_SPI_RDSR_OPCODE 0x05
#define MIKA_SPI_STATUS_BUSY 0x01
#define MIKA_SPI_MAX_RETRY 5000
#define MIKA_EEC_GRANT_ATTEMPTS 1000

s32 mika_acquire_eeprom(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    if (mika_acquire_swfw_sync(hw, MIKA_GSSR_EEP_SM) != 0) {
        return MIKA_ERR_SWFW_SYNC;
    }
    u32 eec = mika_read_reg(hw, MIKA_EEC);
    eec |= MIKA_EEC_REQ;
    mika_write_reg(hw, MIKA_EEC, eec);
    for (u32 i = 0; i < MIKA_EEC_GRANT_ATTEMPTS; i++) {
        eec = mika_read_reg(hw, MIKA_EEC);
        if (eec & MIKA_EEC_GNT) {
            break;
        }
        mika_usec_delay(5);
    }
    if (!(eec & MIKA_EEC_GNT)) {
        eec &= ~MIKA_EEC_REQ;
        mika_write_reg(hw, MIKA_EEC, eec);
        MIKA_DEBUG_OUT("%s: Could not acquire EEPROM grant\n");
        mika_release_swfw_sync(hw, MIKA_GSSR_EEP_SM);
        return MIKA_ERR_EEPROM;
    }
    // Chip select is active low: clearing it selects the part.
    eec &= ~(MIKA_EEC_CS | MIKA_EEC_SK);
    mika_write_reg(hw, MIKA_EEC, eec);
    mika_write_flush(hw);
    mika_usec_delay(1);
    return 0;
}

void mika_release_eeprom(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    u32 eec = mika_read_reg(hw, MIKA_EEC);
    eec |= MIKA_EEC_CS;
    eec &= ~MIKA_EEC_SK;
    mika_write_reg(hw, MIKA_EEC, eec);
    mika_write_flush(hw);
    mika_usec_delay(1);
    eec &= ~(MIKA_EEC_REQ | MIKA_EEC_SK);
    mika_write_reg(hw, MIKA_EEC, eec);
    mika_release_swfw_sync(hw, MIKA_GSSR_EEP_SM);
    mika_msec_delay(hw->eeprom.semaphore_delay);
}

s32 mika_ready_eeprom(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    u16 i = 0;
    for (; i < MIKA_SPI_MAX_RETRY; i += 5) {
        mika_shift_out_eeprom_bits(hw, MIKA_SPI_RDSR_OPCODE, 8);
        const u8 status = static_cast<u8>(mika_shift_in_eeprom_bits(hw, 8));
        if (!(status & MIKA_SPI_STATUS_BUSY)) {
            break;
        }
        mika_usec_delay(5);
        mika_standby_eeprom(hw);
    }
    if (i >= MIKA_SPI_MAX_RETRY) {
        MIKA_DEBUG_OUT("%s: SPI EEPROM Status error\n");
        return MIKA_ERR_EEPROM;
    }
    return 0;
}

void mika_standby_eeprom(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    u32 eec = mika_read_reg(hw, MIKA_EEC);
    eec |= MIKA_EEC_CS;
    mika_write_reg(hw, MIKA_EEC, eec);
    mika_write_flush(hw);
    mika_usec_delay(1);
    eec &= ~MIKA_EEC_CS;
    mika_write_reg(hw, MIKA_EEC, eec);
    mika_write_flush(hw);
    mika_usec_delay(1);
}

void mika_shift_out_eeprom_bits(mika_hw* hw, u16 data, u16 count) {
    MIKA_DEBUG_FUNC();
    u32 eec = mika_read_reg(hw, MIKA_EEC);
    u32 mask = count != 0 ? 1u << (count - 1) : 0;
    for (u16 i = 0; i < count; i++) {
        if (data & mask) {
            eec |= MIKA_EEC_DI;
        } else {
            eec &= ~MIKA_EEC_DI;
        }
        mika_write_reg(hw, MIKA_EEC, eec);
        mika_write_flush(hw);
        mika_usec_delay(1);
        mika_raise_eeprom_clk(hw, &eec);
        mika_lower_eeprom_clk(hw, &eec);
        mask >>= 1;
    }
    eec &= ~MIKA_EEC_DI;
    mika_write_reg(hw, MIKA_EEC, eec);
    mika_write_flush(hw);
}

u16 mika_shift_in_eeprom_bits(mika_hw* hw, u16 count) {
    MIKA_DEBUG_FUNC();
    u32 eec = mika_read_reg(hw, MIKA_EEC);
    eec &= ~(MIKA_EEC_DO | MIKA_EEC_DI);
    u16 data = 0;
    for (u16 i = 0; i < count; i++) {
        data = static_cast<u16>(data << 1);
        mika_raise_eeprom_clk(hw, &eec);
        eec = mika_read_reg(hw, MIKA_EEC);
        eec &= ~MIKA_EEC_DI;
        if (eec & MIKA_EEC_DO) {
            data |= 1;
        }
        eec &= ~MIKA_EEC_DO;
        mika_lower_eeprom_clk(hw, &eec);
    }
    return data;
}

void mika_raise_eeprom_clk(mika_hw* hw, u32* eec) {
    MIKA_DEBUG_FUNC();
    *eec |= MIKA_EEC_SK;
    mika_write_reg(hw, MIKA_EEC, *eec);
    mika_write_flush(hw);
    mika_usec_delay(1);
}

void mika_lower_eeprom_clk(mika_hw* hw, u32* eec) {
    MIKA_DEBUG_FUNC();
    *eec &= ~MIKA_EEC_SK;
    mika_write_reg(hw, MIKA_EEC, *eec);
    mika_write_flush(hw);
    mika_usec_delay(1);
}

// The opcode of a read or write of word `offset`: an 8-bit part takes the
// ninth bit of the byte address in the opcode.
static u16 mika_spi_opcode(const mika_hw* hw, u16 opcode, u16 offset) {
    if (hw->eeprom.address_bits == 8 && offset >= 128) {
        opcode |= MIKA_SPI_A8_OPCODE;
    }
    return opcode;
}

s32 mika_read_eeprom_bit_bang_generic(mika_hw* hw, u16 offset, u16* data) {
    MIKA_DEBUG_FUNC();
    mika_eeprom_params(hw);
    if (offset >= hw->eeprom.word_size) {
        return MIKA_ERR_EEPROM;
    }
    s32 status = mika_acquire_eeprom(hw);
    if (status != 0) {
        return status;
    }
    if (mika_ready_eeprom(hw) != 0) {
        mika_release_eeprom(hw);
        return MIKA_ERR_EEPROM;
    }
    mika_standby_eeprom(hw);
    mika_shift_out_eeprom_bits(hw, mika_spi_opcode(hw, MIKA_SPI_READ_OPCODE, offset), 8);
    mika_shift_out_eeprom_bits(hw, static_cast<u16>(offset * 2), hw->eeprom.address_bits);
    // The low byte of the word comes first on the wire.
    const u16 word_in = mika_shift_in_eeprom_bits(hw, 16);
    *data = static_cast<u16>((word_in >> 8) | (word_in << 8));
    mika_release_eeprom(hw);
    return 0;
}

s32 mika_write_eeprom_generic(mika_hw* hw, u16 offset, u16 data) {
    MIKA_DEBUG_FUNC();
    mika_eeprom_params(hw);
    if (offset >= hw->eeprom.word_size) {
        return MIKA_ERR_EEPROM;
    }
    s32 status = mika_acquire_eeprom(hw);
    if (status != 0) {
        return status;
    }
    if (mika_ready_eeprom(hw) != 0) {
        mika_release_eeprom(hw);
        return MIKA_ERR_EEPROM;
    }
    mika_standby_eeprom(hw);
    mika_shift_out_eeprom_bits(hw, MIKA_SPI_WREN_OPCODE, 8);
    mika_standby_eeprom(hw);
    mika_shift_out_eeprom_bits(hw, mika_spi_opcode(hw, MIKA_SPI_WRITE_OPCODE, offset), 8);
    mika_shift_out_eeprom_bits(hw, static_cast<u16>(offset * 2), hw->eeprom.address_bits);
    mika_shift_out_eeprom_bits(hw, static_cast<u16>((data >> 8) | (data << 8)), 16);
    mika_standby_eeprom(hw);
    mika_release_eeprom(hw);
    return 0;
}

// ---- Semaphores ----

s32 mika_get_eeprom_semaphore(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    if (hw->mac.swsm_bypass) {
        return 0;
    }
    bool granted = false;
    for (u32 i = 0; i < 2000; i++) {
        // A read that finds the bit clear has taken it.
        if (!(mika_read_reg(hw, MIKA_SWSM) & MIKA_SWSM_SMBI)) {
            granted = true;
            break;
        }
        mika_usec_delay(50);
    }
    if (!granted) {
        MIKA_DEBUG_OUT("%s: Software semaphore SMBI between device drivers not granted.\n");
        return MIKA_ERR_EEPROM;
    }
    for (u32 i = 0; i < 2000; i++) {
        const u32 swsm = mika_read_reg(hw, MIKA_SWSM);
        mika_write_reg(hw, MIKA_SWSM, swsm | MIKA_SWSM_SWESMBI);
        if (mika_read_reg(hw, MIKA_SWSM) & MIKA_SWSM_SWESMBI) {
            return 0;
        }
        mika_usec_delay(50);
    }
    MIKA_DEBUG_OUT("%s: SWESMBI Software EEPROM semaphore not granted.\n");
    // Only the inter-driver bit was taken; the software EEPROM bit is
    // another holder's.
    mika_write_reg(hw, MIKA_SWSM, mika_read_reg(hw, MIKA_SWSM) & ~MIKA_SWSM_SMBI);
    mika_write_flush(hw);
    return MIKA_ERR_EEPROM;
}

void mika_release_eeprom_semaphore(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    if (hw->mac.swsm_bypass) {
        return;
    }
    const u32 swsm = mika_read_reg(hw, MIKA_SWSM);
    mika_write_reg(hw, MIKA_SWSM, swsm & ~(MIKA_SWSM_SMBI | MIKA_SWSM_SWESMBI));
    mika_write_flush(hw);
}

s32 mika_acquire_swfw_sync(mika_hw* hw, u16 mask) {
    MIKA_DEBUG_FUNC();
    const u32 swmask = mask;
    const u32 fwmask = static_cast<u32>(mask) << 5;
    for (u32 attempt = 0; attempt < 200; attempt++) {
        if (mika_get_eeprom_semaphore(hw) != 0) {
            return MIKA_ERR_SWFW_SYNC;
        }
        const u32 gssr = mika_read_reg(hw, MIKA_GSSR);
        if (!(gssr & (fwmask | swmask))) {
            mika_write_reg(hw, MIKA_GSSR, gssr | swmask);
            mika_release_eeprom_semaphore(hw);
            return 0;
        }
        // Firmware or another driver holds the resource.
        mika_release_eeprom_semaphore(hw);
        mika_msec_delay(5);
    }
    MIKA_DEBUG_OUT("%s: Driver can't access resource, SW_FW_SYNC timeout.\n");
    return MIKA_ERR_SWFW_SYNC;
}

void mika_release_swfw_sync(mika_hw* hw, u16 mask) {
    MIKA_DEBUG_FUNC();
    // 0x10160 is only rewritten under the inter-driver semaphore: without
    // it the write could undo another holder's change. The resource bit
    // then stays set.
    if (mika_get_eeprom_semaphore(hw) == 0) {
        mika_write_reg(hw, MIKA_GSSR, mika_read_reg(hw, MIKA_GSSR) & ~static_cast<u32>(mask));
        mika_release_eeprom_semaphore(hw);
    } else {
        MIKA_DEBUG_OUT("%s: Resource 0x%X not released: the inter-driver semaphore was not granted\n",
                       static_cast<unsigned>(mask));
    }
}

// ---- Checksum ----

static s32 mika_eeprom_read(mika_hw* hw, u32 offset, u16* data) {
    // Words beyond the 16-bit range are beyond every part.
    if (offset > 0xFFFF || hw->eeprom.ops.read == nullptr) {
        return MIKA_ERR_EEPROM;
    }
    return hw->eeprom.ops.read(hw, static_cast<u16>(offset), data);
}

// The checksum and the status of its reads: any failed read (a section
// word beyond the part included) ends the sum, since a checksum made from
// words that were not read would make a sound EEPROM invalid once written.
static s32 mika_calc_eeprom_checksum_checked(mika_hw* hw, u16* checksum) {
    u16 sum = 0;
    u16 word = 0;
    for (u32 i = 0; i < MIKA_EEPROM_CHECKSUM; i++) {
        const s32 status = mika_eeprom_read(hw, i, &word);
        if (status != 0) {
            MIKA_DEBUG_OUT("%s: EEPROM read failed\n");
            return status;
        }
        sum = static_cast<u16>(sum + word);
    }
    for (u32 i = MIKA_PCIE_ANALOG_PTR; i < MIKA_FW_PTR; i++) {
        u16 pointer = 0;
        s32 status = mika_eeprom_read(hw, i, &pointer);
        if (status != 0) {
            MIKA_DEBUG_OUT("%s: EEPROM read failed\n");
            return status;
        }
        if (!MIKA_EEPROM_WORD_VALID(pointer)) {
            continue;
        }
        u16 length = 0;
        status = mika_eeprom_read(hw, pointer, &length);
        if (status != 0) {
            MIKA_DEBUG_OUT("%s: EEPROM read failed\n");
            return status;
        }
        if (!MIKA_EEPROM_WORD_VALID(length)) {
            continue;
        }
        for (u32 j = static_cast<u32>(pointer) + 1; j <= static_cast<u32>(pointer) + length; j++) {
            status = mika_eeprom_read(hw, j, &word);
            if (status != 0) {
                MIKA_DEBUG_OUT("%s: EEPROM read failed\n");
                return status;
            }
            sum = static_cast<u16>(sum + word);
        }
    }
    *checksum = static_cast<u16>(MIKA_EEPROM_SUM - sum);
    return 0;
}

u16 mika_calc_eeprom_checksum_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    u16 checksum = 0;
    (void)mika_calc_eeprom_checksum_checked(hw, &checksum);
    return checksum;
}

// The record's checksum, with the status of its reads where the generic
// calculation makes it.
static s32 mika_eeprom_checksum(mika_hw* hw, u16* checksum) {
    if (hw->eeprom.ops.calc_checksum == nullptr || hw->eeprom.ops.calc_checksum == mika_calc_eeprom_checksum_generic) {
        return mika_calc_eeprom_checksum_checked(hw, checksum);
    }
    *checksum = hw->eeprom.ops.calc_checksum(hw);
    return 0;
}

s32 mika_validate_eeprom_checksum_generic(mika_hw* hw, u16* checksum_val) {
    MIKA_DEBUG_FUNC();
    u16 word = 0;
    s32 status = mika_eeprom_read(hw, 0, &word);
    if (status != 0) {
        MIKA_DEBUG_OUT("%s: EEPROM read failed\n");
        return status;
    }
    u16 checksum = 0;
    status = mika_eeprom_checksum(hw, &checksum);
    if (status != 0) {
        return status;
    }
    u16 stored = 0;
    status = mika_eeprom_read(hw, MIKA_EEPROM_CHECKSUM, &stored);
    if (status != 0) {
        MIKA_DEBUG_OUT("%s: EEPROM read failed\n");
        return status;
    }
    if (checksum_val != nullptr) {
        *checksum_val = checksum;
    }
    return stored != checksum ? MIKA_ERR_EEPROM_CHECKSUM : 0;
}

s32 mika_update_eeprom_checksum_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    u16 word = 0;
    s32 status = mika_eeprom_read(hw, 0, &word);
    if (status != 0) {
        MIKA_DEBUG_OUT("%s: EEPROM read failed\n");
        return status;
    }
    u16 checksum = 0;
    status = mika_eeprom_checksum(hw, &checksum);
    if (status != 0) {
        return status;
    }
    if (hw->eeprom.ops.write == nullptr) {
        return MIKA_NOT_IMPLEMENTED;
    }
    return hw->eeprom.ops.write(hw, MIKA_EEPROM_CHECKSUM, checksum);
}

// ---- Part number ----

s32 mika_read_pba_num_generic(mika_hw* hw, u32* number) {
    MIKA_DEBUG_FUNC();
    u16 data0 = 0;
    u16 data1 = 0;
    s32 status = mika_eeprom_read(hw, MIKA_PBANUM0_PTR, &data0);
    if (status != 0) {
        MIKA_DEBUG_OUT("%s: NVM Read Error\n");
        return status;
    }
    if (data0 == MIKA_PBANUM_PTR_GUARD) {
        MIKA_DEBUG_OUT("%s: NVM Not supported\n");
        return MIKA_NOT_IMPLEMENTED;
    }
    status = mika_eeprom_read(hw, MIKA_PBANUM1_PTR, &data1);
    if (status != 0) {
        MIKA_DEBUG_OUT("%s: NVM Read Error\n");
        return status;
    }
    if (number != nullptr) {
        *number = (static_cast<u32>(data0) << 16) | data1;
    }
    return 0;
}

// Words 0x15 and 0x16.
static s32 mika_read_pba_words(mika_hw* hw, u16* data0, u16* data1) {
    s32 status = mika_eeprom_read(hw, MIKA_PBANUM0_PTR, data0);
    if (status == 0) {
        status = mika_eeprom_read(hw, MIKA_PBANUM1_PTR, data1);
    }
    if (status != 0) {
        MIKA_DEBUG_OUT("%s: NVM Read Error\n");
    }
    return status;
}

s32 mika_read_pba_length_generic(mika_hw* hw, u32* length) {
    MIKA_DEBUG_FUNC();
    if (length == nullptr) {
        MIKA_DEBUG_OUT("%s: PBA buffer size was null\n");
        return MIKA_ERR_INVALID_ARGUMENT;
    }
    u16 data0 = 0;
    u16 data1 = 0;
    s32 status = mika_read_pba_words(hw, &data0, &data1);
    if (status != 0) {
        return status;
    }
    if (data0 != MIKA_PBANUM_PTR_GUARD) {
        *length = 11;
        return 0;
    }
    u16 section_length = 0;
    status = mika_eeprom_read(hw, data1, &section_length);
    if (status != 0) {
        MIKA_DEBUG_OUT("%s: NVM Read Error\n");
        return status;
    }
    if (!MIKA_EEPROM_WORD_VALID(section_length)) {
        MIKA_DEBUG_OUT("%s: NVM PBA number section invalid length\n");
        return MIKA_ERR_PBA_SECTION;
    }
    *length = static_cast<u32>(section_length) * 2 - 1;
    return 0;
}

static char mika_hex_digit(u32 value) {
    value &= 0xF;
    return static_cast<char>(value < 10 ? '0' + value : 'A' + (value - 10));
}

s32 mika_read_pba_string_generic(mika_hw* hw, u8* buffer, u32 size) {
    MIKA_DEBUG_FUNC();
    if (buffer == nullptr) {
        MIKA_DEBUG_OUT("%s: PBA string buffer was null\n");
        return MIKA_ERR_INVALID_ARGUMENT;
    }
    u16 data0 = 0;
    u16 data1 = 0;
    s32 status = mika_read_pba_words(hw, &data0, &data1);
    if (status != 0) {
        return status;
    }
    if (data0 != MIKA_PBANUM_PTR_GUARD) {
        MIKA_DEBUG_OUT("%s: NVM PBA number is not stored as string\n");
        if (size < 11) {
            MIKA_DEBUG_OUT("%s: PBA string buffer too small\n");
            return MIKA_ERR_NO_SPACE;
        }
        // Word 0x15's four digits, word 0x16's first two, "-0", its last two.
        const u32 digits[10] = {static_cast<u32>(data0) >> 12,
                                static_cast<u32>(data0) >> 8,
                                static_cast<u32>(data0) >> 4,
                                data0,
                                static_cast<u32>(data1) >> 12,
                                static_cast<u32>(data1) >> 8,
                                0,
                                0,
                                static_cast<u32>(data1) >> 4,
                                data1};
        for (u32 i = 0; i < 10; i++) {
            buffer[i] = static_cast<u8>(mika_hex_digit(digits[i]));
        }
        buffer[6] = '-';
        buffer[7] = '0';
        buffer[10] = '\0';
        return 0;
    }
    u16 section_length = 0;
    status = mika_eeprom_read(hw, data1, &section_length);
    if (status != 0) {
        MIKA_DEBUG_OUT("%s: NVM Read Error\n");
        return status;
    }
    if (!MIKA_EEPROM_WORD_VALID(section_length)) {
        MIKA_DEBUG_OUT("%s: NVM PBA number section invalid length\n");
        return MIKA_ERR_PBA_SECTION;
    }
    if (static_cast<u32>(section_length) * 2 - 1 > size) {
        MIKA_DEBUG_OUT("%s: PBA string buffer too small\n");
        return MIKA_ERR_NO_SPACE;
    }
    // The length word counts itself: L - 1 words of two characters follow.
    for (u32 i = 1; i < section_length; i++) {
        u16 word = 0;
        status = mika_eeprom_read(hw, static_cast<u32>(data1) + i, &word);
        if (status != 0) {
            MIKA_DEBUG_OUT("%s: NVM Read Error\n");
            return status;
        }
        buffer[2 * (i - 1)] = static_cast<u8>(word >> 8);
        buffer[2 * (i - 1) + 1] = static_cast<u8>(word & 0xFF);
    }
    buffer[2 * (section_length - 1)] = '\0';
    return 0;
}

// ---- SAN address, world-wide names, FCoE boot ----

s32 mika_get_san_mac_addr_offset(mika_hw* hw, u16* offset) {
    MIKA_DEBUG_FUNC();
    return mika_eeprom_read(hw, MIKA_SAN_MAC_ADDR_PTR, offset);
}

// The first word of this port's three in the SAN address block.
static void mika_san_port_offset(mika_hw* hw, u16* offset) {
    if (hw->mac.ops.set_lan_id != nullptr) {
        hw->mac.ops.set_lan_id(hw);
    }
    if (hw->bus.func == 1) {
        *offset = static_cast<u16>(*offset + 3);
    }
}

s32 mika_get_san_mac_addr_generic(mika_hw* hw, u8* addr) {
    MIKA_DEBUG_FUNC();
    // The address stays all ones (multicast, so never taken as valid) unless
    // all three words were read.
    memset(addr, 0xFF, MIKA_ETH_ADDR_LEN);
    u16 offset = 0;
    s32 status = mika_get_san_mac_addr_offset(hw, &offset);
    if (status != 0 || !MIKA_EEPROM_WORD_VALID(offset)) {
        return status;
    }
    mika_san_port_offset(hw, &offset);
    u8 read[MIKA_ETH_ADDR_LEN];
    for (u32 i = 0; i < 3; i++) {
        u16 word = 0;
        status = mika_eeprom_read(hw, static_cast<u32>(offset) + i, &word);
        if (status != 0) {
            return status;
        }
        read[2 * i] = static_cast<u8>(word & 0xFF);
        read[2 * i + 1] = static_cast<u8>(word >> 8);
    }
    memcpy(addr, read, MIKA_ETH_ADDR_LEN);
    return 0;
}

s32 mika_set_san_mac_addr_generic(mika_hw* hw, const u8* addr) {
    MIKA_DEBUG_FUNC();
    u16 offset = 0;
    s32 status = mika_get_san_mac_addr_offset(hw, &offset);
    if (status != 0) {
        return status;
    }
    if (!MIKA_EEPROM_WORD_VALID(offset)) {
        return MIKA_ERR_NO_SAN_ADDR_PTR;
    }
    mika_san_port_offset(hw, &offset);
    if (hw->eeprom.ops.write == nullptr) {
        return MIKA_NOT_IMPLEMENTED;
    }
    for (u32 i = 0; i < 3; i++) {
        const u16 word = static_cast<u16>(addr[2 * i] | (addr[2 * i + 1] << 8));
        status = hw->eeprom.ops.write(hw, static_cast<u16>(offset + i), word);
        if (status != 0) {
            return status;
        }
    }
    return 0;
}

s32 mika_get_wwn_prefix_generic(mika_hw* hw, u16* wwnn, u16* wwpn) {
    MIKA_DEBUG_FUNC();
    *wwnn = 0xFFFF;
    *wwpn = 0xFFFF;
    u16 block = 0;
    if (mika_eeprom_read(hw, MIKA_ALT_SAN_MAC_ADDR_BLK_PTR, &block) != 0 || !MIKA_EEPROM_WORD_VALID(block)) {
        return 0;
    }
    u16 caps = 0;
    if (mika_eeprom_read(hw, block, &caps) != 0 || !(caps & 0x1)) {
        return 0;
    }
    u16 value = 0xFFFF;
    if (mika_eeprom_read(hw, static_cast<u32>(block) + 7, &value) == 0) {
        *wwnn = value;
    }
    value = 0xFFFF;
    if (mika_eeprom_read(hw, static_cast<u32>(block) + 8, &value) == 0) {
        *wwpn = value;
    }
    return 0;
}

s32 mika_get_fcoe_boot_status_generic(mika_hw* hw, u16* status_out) {
    MIKA_DEBUG_FUNC();
    *status_out = 0xFFFF;
    u16 caps = 0;
    s32 status = mika_eeprom_read(hw, MIKA_FCOE_BOOT_CAPS_PTR, &caps);
    if (status != 0 || !(caps & 0x20)) {
        return status;
    }
    u16 block = 0;
    status = mika_eeprom_read(hw, MIKA_ISCSI_FCOE_BLK_PTR, &block);
    if (status != 0 || !MIKA_EEPROM_WORD_VALID(block)) {
        return status;
    }
    u16 flags = 0;
    status = mika_eeprom_read(hw, block, &flags);
    if (status != 0) {
        return status;
    }
    *status_out = flags & 0x1;
    return 0;
}

// ---- Start, stop, bus master, statistics ----

s32 mika_init_hw_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    s32 status = mika_reset_hw(hw);
    if (status == 0) {
        status = mika_start_hw(hw);
    }
    return status;
}

s32 mika_start_hw_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    hw->phy.media_type = mika_get_media_type(hw);
    // Every generation that starts this way fills both slots; the wrappers
    // keep a table still being built from calling an empty one.
    (void)mika_clear_vfta(hw);
    (void)mika_clear_hw_cntrs(hw);
    mika_write_reg(hw, MIKA_CTRL_EXT, mika_read_reg(hw, MIKA_CTRL_EXT) | MIKA_CTRL_EXT_NS_DIS);
    mika_write_flush(hw);
    (void)mika_setup_fc(hw, 0);
    hw->adapter_stopped = false;
    return 0;
}

static void mika_read_words(mika_hw* hw, u32 first, u32 count) {
    for (u32 i = 0; i < count; i++) {
        (void)mika_read_reg(hw, first + 4 * i);
    }
}

s32 mika_clear_hw_cntrs_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    const bool zrm = hw->mac.type < mika_mac_zrn;
    (void)mika_read_reg(hw, 0x04000);
    (void)mika_read_reg(hw, 0x04004);
    (void)mika_read_reg(hw, 0x04008);
    (void)mika_read_reg(hw, 0x04010);
    mika_read_words(hw, 0x03FA0, 8);
    (void)mika_read_reg(hw, 0x04034);
    (void)mika_read_reg(hw, 0x04038);
    (void)mika_read_reg(hw, 0x04040);
    (void)mika_read_reg(hw, 0x03F60);
    (void)mika_read_reg(hw, 0x03F68);
    if (zrm) {
        (void)mika_read_reg(hw, 0x0CF60);
        (void)mika_read_reg(hw, 0x0CF68);
    } else {
        (void)mika_read_reg(hw, 0x041A4);
        (void)mika_read_reg(hw, 0x041A8);
    }
    for (u32 n = 0; n < 8; n++) {
        (void)mika_read_reg(hw, 0x03F00 + 4 * n);
        (void)mika_read_reg(hw, 0x03F20 + 4 * n);
        if (zrm) {
            (void)mika_read_reg(hw, 0x0CF00 + 4 * n);
            (void)mika_read_reg(hw, 0x0CF20 + 4 * n);
        } else {
            (void)mika_read_reg(hw, 0x04140 + 4 * n);
            (void)mika_read_reg(hw, 0x04160 + 4 * n);
        }
    }
    if (!zrm) {
        mika_read_words(hw, 0x03240, 8);
    }
    mika_read_words(hw, 0x0405C, 10);
    mika_read_words(hw, 0x04088, 4);
    mika_read_words(hw, 0x03FC0, 8);
    mika_read_words(hw, 0x040A4, 6);
    (void)mika_read_reg(hw, 0x0CF90);
    (void)mika_read_reg(hw, 0x040C0);
    (void)mika_read_reg(hw, 0x040C4);
    (void)mika_read_reg(hw, 0x040D0);
    (void)mika_read_reg(hw, 0x040D4);
    mika_read_words(hw, 0x040D8, 8);
    for (u32 q = 0; q < 16; q++) {
        (void)mika_read_reg(hw, 0x01030 + 0x40 * q);
        (void)mika_read_reg(hw, 0x06030 + 0x40 * q);
        if (zrm) {
            (void)mika_read_reg(hw, 0x01034 + 0x40 * q);
            (void)mika_read_reg(hw, 0x06034 + 0x40 * q);
        } else {
            (void)mika_read_reg(hw, 0x01034 + 0x40 * q);
            (void)mika_read_reg(hw, 0x01038 + 0x40 * q);
            (void)mika_read_reg(hw, 0x08700 + 8 * q);
            (void)mika_read_reg(hw, 0x08704 + 8 * q);
            (void)mika_read_reg(hw, 0x01430 + 0x40 * q);
        }
    }
    return 0;
}

s32 mika_get_mac_addr_generic(mika_hw* hw, u8* addr) {
    MIKA_DEBUG_FUNC();
    const u32 low = mika_read_reg(hw, MIKA_RAL(0));
    const u32 high = mika_read_reg(hw, MIKA_RAH(0));
    for (u32 i = 0; i < 4; i++) {
        addr[i] = static_cast<u8>(low >> (8 * i));
    }
    addr[4] = static_cast<u8>(high);
    addr[5] = static_cast<u8>(high >> 8);
    return 0;
}

s32 mika_stop_adapter_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    hw->adapter_stopped = true;
    mika_write_reg(hw, MIKA_RXCTRL, mika_read_reg(hw, MIKA_RXCTRL) & ~MIKA_RXCTRL_RXEN);
    mika_write_flush(hw);
    mika_msec_delay(2);
    mika_write_reg(hw, MIKA_EIMC, 0xFFFFFFFFu);
    (void)mika_read_reg(hw, MIKA_EICR);
    for (u32 q = 0; q < hw->mac.max_tx_queues; q++) {
        const u32 txdctl = mika_read_reg(hw, MIKA_TXDCTL(q));
        if (txdctl & MIKA_QUEUE_ENABLE) {
            mika_write_reg(hw, MIKA_TXDCTL(q), txdctl & ~MIKA_QUEUE_ENABLE);
        }
    }
    // A failed shutdown is remembered for the next reset; the stop goes on.
    (void)mika_disable_pcie_master(hw);
    return 0;
}

s32 mika_disable_pcie_master(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    if (!(mika_read_reg(hw, MIKA_STATUS) & MIKA_STATUS_GIO)) {
        return 0;
    }
    for (u32 q = 0; q < hw->mac.max_rx_queues; q++) {
        const u32 rxdctl = mika_read_reg(hw, MIKA_RXDCTL(q));
        if (rxdctl & MIKA_QUEUE_ENABLE) {
            mika_write_reg(hw, MIKA_RXDCTL(q), rxdctl & ~MIKA_QUEUE_ENABLE);
        }
    }
    mika_write_reg(hw, MIKA_CTRL, mika_read_reg(hw, MIKA_CTRL) | MIKA_CTRL_GIO_DIS);
    for (u32 i = 0; i < 800; i++) {
        if (!(mika_read_reg(hw, MIKA_STATUS) & MIKA_STATUS_GIO)) {
            return 0;
        }
        mika_usec_delay(100);
    }
    MIKA_DEBUG_OUT("%s: GIO Master Disable bit didn't clear - requesting resets\n");
    bool pending = true;
    for (u32 i = 0; i < 800; i++) {
        if (!(mika_read_pci_cfg_word(hw, MIKA_PCI_DEVICE_STATUS) & MIKA_PCI_DEVICE_STATUS_TRANSACTION_PENDING)) {
            pending = false;
            break;
        }
        mika_usec_delay(100);
    }
    if (pending) {
        MIKA_DEBUG_OUT("%s: PCIe transaction pending bit also did not clear.\n");
    }
    hw->mac.flags |= MIKA_FLAGS_DOUBLE_RESET;
    return MIKA_ERR_MASTER_REQUESTS_PENDING;
}

s32 mika_get_bus_info_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    hw->bus.type = MIKA_BUS_TYPE_PCI_EXPRESS;
    const u16 link = mika_read_pci_cfg_word(hw, MIKA_PCI_LINK_STATUS);
    switch (link & 0x3F0) {
    case 0x10:
        hw->bus.width = 1;
        break;
    case 0x20:
        hw->bus.width = 2;
        break;
    case 0x40:
        hw->bus.width = 4;
        break;
    case 0x80:
        hw->bus.width = 8;
        break;
    default:
        hw->bus.width = 0;
        break;
    }
    switch (link & 0xF) {
    case 1:
        hw->bus.speed = 2500;
        break;
    case 2:
        hw->bus.speed = 5000;
        break;
    default:
        hw->bus.speed = 0;
        break;
    }
    if (hw->mac.ops.set_lan_id != nullptr) {
        hw->mac.ops.set_lan_id(hw);
    }
    return 0;
}

void mika_set_lan_id_multi_port_pcie(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    const u32 status = mika_read_reg(hw, MIKA_STATUS);
    hw->bus.lan_id = static_cast<u16>((status & MIKA_STATUS_LAN_ID) >> MIKA_STATUS_LAN_ID_SHIFT);
    hw->bus.func = hw->bus.lan_id;
    // The two ports' functions are swapped.
    if (mika_read_reg(hw, MIKA_FACTPS) & MIKA_FACTPS_LFS) {
        hw->bus.func ^= 0x1;
    }
}

u32 mika_get_pcie_msix_count_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    if (!hw->mac.msix_vectors_from_pcie) {
        return 64;
    }
    return (mika_read_pci_cfg_word(hw, MIKA_PCIE_MSIX_CAPS) & MIKA_PCIE_MSIX_TBL_SZ_MASK) + 1u;
}

s32 mika_validate_mac_addr(const u8* addr) {
    MIKA_DEBUG_FUNC();
    if (addr[0] & 0x01) {
        MIKA_DEBUG_OUT("%s: MAC address is multicast\n");
        return MIKA_ERR_INVALID_MAC_ADDR;
    }
    if ((addr[0] | addr[1] | addr[2] | addr[3] | addr[4] | addr[5]) == 0) {
        MIKA_DEBUG_OUT("%s: MAC address is all zeros\n");
        return MIKA_ERR_INVALID_MAC_ADDR;
    }
    return 0;
}

s32 mika_enable_rx_dma_generic(mika_hw* hw, u32 rxctrl) {
    MIKA_DEBUG_FUNC();
    mika_write_reg(hw, MIKA_RXCTRL, rxctrl);
    return 0;
}

// ---- Receive address entries ----

s32 mika_set_rar_generic(mika_hw* hw, u32 index, const u8* addr, u32 pool, u32 enable) {
    MIKA_DEBUG_FUNC();
    if (index >= hw->mac.num_rar_entries) {
        MIKA_DEBUG_OUT("%s: RAR index %d is out of range.\n", static_cast<int>(index));
        return MIKA_ERR_INVALID_ARGUMENT;
    }
    (void)mika_set_poolq(hw, index, pool);
    const u32 low = static_cast<u32>(addr[0]) | (static_cast<u32>(addr[1]) << 8) | (static_cast<u32>(addr[2]) << 16) |
                    (static_cast<u32>(addr[3]) << 24);
    u32 high = mika_read_reg(hw, MIKA_RAH(index));
    high &= ~(0x0000FFFFu | MIKA_RAH_AV);
    high |= static_cast<u32>(addr[4]) | (static_cast<u32>(addr[5]) << 8);
    if (enable != 0) {
        high |= MIKA_RAH_AV;
    }
    mika_write_reg(hw, MIKA_RAL(index), low);
    mika_write_reg(hw, MIKA_RAH(index), high);
    return 0;
}

s32 mika_clear_rar_generic(mika_hw* hw, u32 index) {
    MIKA_DEBUG_FUNC();
    if (index >= hw->mac.num_rar_entries) {
        MIKA_DEBUG_OUT("%s: RAR index %d is out of range.\n", static_cast<int>(index));
        return MIKA_ERR_INVALID_ARGUMENT;
    }
    u32 high = mika_read_reg(hw, MIKA_RAH(index));
    high &= ~(0x0000FFFFu | MIKA_RAH_AV);
    mika_write_reg(hw, MIKA_RAL(index), 0);
    mika_write_reg(hw, MIKA_RAH(index), high);
    (void)mika_clear_poolq(hw, index, 0xFFFFFFFFu);
    return 0;
}

s32 mika_init_rx_addrs_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    const u32 rar_entries = hw->mac.num_rar_entries;
    u8* addr = hw->mac.addr;
    if (mika_validate_mac_addr(addr) != 0) {
        (void)mika_get_mac_addr(hw, addr);
        MIKA_DEBUG_OUT("%s:  Keeping Current RAR0 Addr =%.2X %.2X %.2X ", addr[0], addr[1], addr[2]);
        MIKA_DEBUG_OUT("%s: %.2X %.2X %.2X\n", addr[3], addr[4], addr[5]);
    } else {
        MIKA_DEBUG_OUT("%s: Overriding MAC Address in RAR[0]\n");
        MIKA_DEBUG_OUT("%s:  New MAC Addr =%.2X %.2X %.2X ", addr[0], addr[1], addr[2]);
        MIKA_DEBUG_OUT("%s: %.2X %.2X %.2X\n", addr[3], addr[4], addr[5]);
        (void)mika_set_rar(hw, 0, addr, 0, 1);
    }
    hw->addr_ctrl.overflow_promisc = 0;
    hw->addr_ctrl.rar_used_count = 1;
    MIKA_DEBUG_OUT("%s: Clearing RAR[1-%d]\n", static_cast<int>(rar_entries) - 1);
    for (u32 i = 1; i < rar_entries; i++) {
        mika_write_reg(hw, MIKA_RAL(i), 0);
        mika_write_reg(hw, MIKA_RAH(i), 0);
    }
    hw->addr_ctrl.mta_in_use = 0;
    mika_write_reg(hw, MIKA_MCSTCTRL, static_cast<u32>(hw->mac.mc_filter_type));
    MIKA_DEBUG_OUT("%s:  Clearing MTA\n");
    for (u32 i = 0; i < hw->mac.mcft_size; i++) {
        mika_write_reg(hw, MIKA_MTA(i), 0);
    }
    (void)mika_init_uta_tables(hw);
    return 0;
}

void mika_add_uc_addr(mika_hw* hw, const u8* addr, u32 pool) {
    MIKA_DEBUG_FUNC();
    MIKA_DEBUG_OUT("%s:  UC Addr = %.2X %.2X %.2X %.2X %.2X %.2X\n", addr[0], addr[1], addr[2], addr[3], addr[4],
                   addr[5]);
    if (hw->addr_ctrl.rar_used_count < hw->mac.num_rar_entries) {
        const u32 rar = hw->addr_ctrl.rar_used_count;
        (void)mika_set_rar(hw, rar, const_cast<u8*>(addr), pool, 1);
        MIKA_DEBUG_OUT("%s: Added a secondary address to RAR[%d]\n", static_cast<int>(rar));
        hw->addr_ctrl.rar_used_count++;
    } else {
        hw->addr_ctrl.overflow_promisc++;
    }
    MIKA_DEBUG_OUT("%s: mika_add_uc_addr Complete\n");
}

s32 mika_update_uc_addr_list_generic(mika_hw* hw, u8* list, u32 count, mika_mc_addr_itr next) {
    MIKA_DEBUG_FUNC();
    const u32 old_promisc = hw->addr_ctrl.overflow_promisc;
    const u32 old_used = hw->addr_ctrl.rar_used_count;
    hw->addr_ctrl.rar_used_count = 1;
    hw->addr_ctrl.overflow_promisc = 0;
    MIKA_DEBUG_OUT("%s: Clearing RAR[1-%d]\n", static_cast<int>(old_used));
    for (u32 i = 1; i < old_used; i++) {
        mika_write_reg(hw, MIKA_RAL(i), 0);
        mika_write_reg(hw, MIKA_RAH(i), 0);
    }
    MIKA_DEBUG_OUT("%s:  Adding the secondary addresses:\n");
    u8* cursor = list;
    for (u32 i = 0; i < count; i++) {
        u32 pool = 0;
        const u8* addr = next(hw, &cursor, &pool);
        mika_add_uc_addr(hw, addr, pool);
    }
    if (!hw->addr_ctrl.user_set_promisc) {
        if (old_promisc != 0 && hw->addr_ctrl.overflow_promisc == 0) {
            MIKA_DEBUG_OUT("%s:  Leaving address overflow promisc mode\n");
            mika_write_reg(hw, MIKA_FCTRL, mika_read_reg(hw, MIKA_FCTRL) & ~MIKA_FCTRL_UPE);
        } else if (old_promisc == 0 && hw->addr_ctrl.overflow_promisc != 0) {
            MIKA_DEBUG_OUT("%s:  Entering address overflow promisc mode\n");
            mika_write_reg(hw, MIKA_FCTRL, mika_read_reg(hw, MIKA_FCTRL) | MIKA_FCTRL_UPE);
        }
    }
    MIKA_DEBUG_OUT("%s: mika_update_uc_addr_list_generic Complete\n");
    return 0;
}

s32 mika_insert_mac_addr_generic(mika_hw* hw, const u8* addr, u32 pool) {
    MIKA_DEBUG_FUNC();
    const u32 addr_low = static_cast<u32>(addr[0]) | (static_cast<u32>(addr[1]) << 8) |
                         (static_cast<u32>(addr[2]) << 16) | (static_cast<u32>(addr[3]) << 24);
    const u32 addr_high = static_cast<u32>(addr[4]) | (static_cast<u32>(addr[5]) << 8);
    u32 first_empty = hw->mac.num_rar_entries;
    u32 match = hw->mac.num_rar_entries;
    for (u32 rar = 0; rar < hw->mac.rar_highwater; rar++) {
        const u32 high = mika_read_reg(hw, MIKA_RAH(rar));
        if (!(high & MIKA_RAH_AV)) {
            if (first_empty == hw->mac.num_rar_entries) {
                first_empty = rar;
            }
        } else if ((high & 0xFFFF) == addr_high && mika_read_reg(hw, MIKA_RAL(rar)) == addr_low) {
            match = rar;
            break;
        }
    }
    u32 rar;
    if (match < hw->mac.num_rar_entries) {
        rar = match;
        (void)mika_set_poolq(hw, rar, pool);
    } else if (first_empty < hw->mac.num_rar_entries) {
        rar = first_empty;
        (void)mika_set_rar(hw, rar, const_cast<u8*>(addr), pool, 1);
    } else if (hw->mac.rar_highwater >= hw->mac.num_rar_entries) {
        return MIKA_ERR_INVALID_MAC_ADDR;
    } else {
        rar = hw->mac.rar_highwater;
        (void)mika_set_rar(hw, rar, const_cast<u8*>(addr), pool, 1);
        hw->mac.rar_highwater++;
    }
    // Entry 0 is the default pool's: it keeps receiving there.
    if (rar == 0) {
        (void)mika_clear_poolq(hw, 0, 0);
    }
    return static_cast<s32>(rar);
}

s32 mika_set_poolq_generic(mika_hw* hw, u32 index, u32 pool) {
    MIKA_DEBUG_FUNC();
    if (index >= hw->mac.num_rar_entries) {
        MIKA_DEBUG_OUT("%s: RAR index %d is out of range.\n", static_cast<int>(index));
        return MIKA_ERR_INVALID_ARGUMENT;
    }
    if (pool < 32) {
        mika_write_reg(hw, MIKA_MPSAR_LO(index), mika_read_reg(hw, MIKA_MPSAR_LO(index)) | (1u << pool));
    } else {
        mika_write_reg(hw, MIKA_MPSAR_HI(index), mika_read_reg(hw, MIKA_MPSAR_HI(index)) | (1u << (pool % 32)));
    }
    return 0;
}

s32 mika_clear_poolq_generic(mika_hw* hw, u32 index, u32 pool) {
    MIKA_DEBUG_FUNC();
    if (index >= hw->mac.num_rar_entries) {
        MIKA_DEBUG_OUT("%s: RAR index %d is out of range.\n", static_cast<int>(index));
        return MIKA_ERR_INVALID_ARGUMENT;
    }
    u32 lo = mika_read_reg(hw, MIKA_MPSAR_LO(index));
    u32 hi = mika_read_reg(hw, MIKA_MPSAR_HI(index));
    if (lo == 0 && hi == 0) {
        return 0;
    }
    if (pool == 0xFFFFFFFFu) {
        if (lo != 0) {
            mika_write_reg(hw, MIKA_MPSAR_LO(index), 0);
        }
        if (hi != 0) {
            mika_write_reg(hw, MIKA_MPSAR_HI(index), 0);
        }
        return 0;
    }
    if (pool < 32) {
        lo &= ~(1u << pool);
        mika_write_reg(hw, MIKA_MPSAR_LO(index), lo);
    } else {
        hi &= ~(1u << (pool % 32));
        mika_write_reg(hw, MIKA_MPSAR_HI(index), hi);
    }
    // An entry no pool uses is cleared, except entry 0 (the station address).
    if (lo == 0 && hi == 0 && index != 0) {
        (void)mika_clear_rar(hw, index);
    }
    return 0;
}

// ---- Multicast ----

u32 mika_mta_vector(mika_hw* hw, const u8* addr) {
    u32 vector = 0;
    switch (hw->mac.mc_filter_type) {
    case 0:
        vector = (static_cast<u32>(addr[4]) >> 4) | (static_cast<u32>(addr[5]) << 4);
        break;
    case 1:
        vector = (static_cast<u32>(addr[4]) >> 3) | (static_cast<u32>(addr[5]) << 5);
        break;
    case 2:
        vector = (static_cast<u32>(addr[4]) >> 2) | (static_cast<u32>(addr[5]) << 6);
        break;
    case 3:
        vector = static_cast<u32>(addr[4]) | (static_cast<u32>(addr[5]) << 8);
        break;
    default:
        OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "%s: MC filter type param set incorrectly\n", "mika_set_mta");
        break;
    }
    return vector & 0xFFF;
}

void mika_set_mta(mika_hw* hw, const u8* addr) {
    MIKA_DEBUG_FUNC();
    hw->addr_ctrl.mta_in_use++;
    const u32 vector = mika_mta_vector(hw, addr);
    MIKA_DEBUG_OUT("%s:  bit-vector = 0x%03X\n", vector);
    hw->mac.mta_shadow[(vector >> 5) & 0x7F] |= 1u << (vector & 0x1F);
}

s32 mika_update_mc_addr_list_generic(mika_hw* hw, u8* list, u32 count, mika_mc_addr_itr next) {
    MIKA_DEBUG_FUNC();
    hw->addr_ctrl.num_mc_addrs = count;
    hw->addr_ctrl.mta_in_use = 0;
    MIKA_DEBUG_OUT("%s:  Clearing MTA\n");
    memset(hw->mac.mta_shadow, 0, sizeof(hw->mac.mta_shadow));
    u8* cursor = list;
    for (u32 i = 0; i < count; i++) {
        MIKA_DEBUG_OUT("%s:  Adding the multicast addresses:\n");
        u32 pool = 0;
        mika_set_mta(hw, next(hw, &cursor, &pool));
    }
    for (u32 i = 0; i < hw->mac.mcft_size && i < MIKA_MTA_SHADOW_SIZE; i++) {
        mika_write_reg(hw, MIKA_MTA(i), hw->mac.mta_shadow[i]);
    }
    if (hw->addr_ctrl.mta_in_use != 0) {
        mika_write_reg(hw, MIKA_MCSTCTRL, static_cast<u32>(hw->mac.mc_filter_type) | MIKA_MCSTCTRL_MFE);
    }
    MIKA_DEBUG_OUT("%s: mika_update_mc_addr_list_generic Complete\n");
    return 0;
}

s32 mika_enable_mc_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    if (hw->addr_ctrl.mta_in_use != 0) {
        mika_write_reg(hw, MIKA_MCSTCTRL, static_cast<u32>(hw->mac.mc_filter_type) | MIKA_MCSTCTRL_MFE);
    }
    return 0;
}

s32 mika_disable_mc_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    if (hw->addr_ctrl.mta_in_use != 0) {
        mika_write_reg(hw, MIKA_MCSTCTRL, static_cast<u32>(hw->mac.mc_filter_type));
    }
    return 0;
}

// ---- VLAN and unicast tables ----

s32 mika_clear_vfta_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    for (u32 i = 0; i < hw->mac.vft_size; i++) {
        mika_write_reg(hw, MIKA_VFTA(i), 0);
    }
    for (u32 i = 0; i < MIKA_VLVF_ENTRIES; i++) {
        mika_write_reg(hw, MIKA_VLVF(i), 0);
        mika_write_reg(hw, MIKA_VLVFB(2 * i), 0);
        mika_write_reg(hw, MIKA_VLVFB(2 * i + 1), 0);
    }
    return 0;
}

s32 mika_find_vlvf_slot(mika_hw* hw, u32 vlan) {
    MIKA_DEBUG_FUNC();
    if (vlan == 0) {
        return 0;
    }
    u32 first_empty = 0;
    for (u32 i = 1; i < MIKA_VLVF_ENTRIES; i++) {
        const u32 bits = mika_read_reg(hw, MIKA_VLVF(i));
        if (bits == 0 && first_empty == 0) {
            first_empty = i;
        } else if ((bits & 0x0FFF) == vlan) {
            return static_cast<s32>(i);
        }
    }
    if (first_empty != 0) {
        return static_cast<s32>(first_empty);
    }
    MIKA_DEBUG_OUT("%s: No space in VLVF.\n");
    return MIKA_ERR_NO_SPACE;
}

s32 mika_set_vfta_generic(mika_hw* hw, u32 vlan, u32 pool, bool on) {
    MIKA_DEBUG_FUNC();
    if (vlan > 4095) {
        return MIKA_ERR_PARAM;
    }
    const u32 index = (vlan >> 5) & 0x7F;
    const u32 bit = 1u << (vlan & 0x1F);
    const u32 old_bits = mika_read_reg(hw, MIKA_VFTA(index));
    const u32 new_bits = on ? (old_bits | bit) : (old_bits & ~bit);
    const bool changed = new_bits != old_bits;
    if (mika_read_reg(hw, MIKA_VT_CTL) & MIKA_VT_CTL_VT_ENABLE) {
        const s32 slot = mika_find_vlvf_slot(hw, vlan);
        if (slot < 0) {
            return slot;
        }
        const u32 entry = static_cast<u32>(slot);
        const u32 word = pool < 32 ? 2 * entry : 2 * entry + 1;
        u32 pools = mika_read_reg(hw, MIKA_VLVFB(word));
        if (on) {
            pools |= 1u << (pool % 32);
        } else {
            pools &= ~(1u << (pool % 32));
        }
        mika_write_reg(hw, MIKA_VLVFB(word), pools);
        const u32 remaining = mika_read_reg(hw, MIKA_VLVFB(2 * entry)) | mika_read_reg(hw, MIKA_VLVFB(2 * entry + 1));
        if (remaining != 0) {
            mika_write_reg(hw, MIKA_VLVF(entry), MIKA_VLVF_VIEN | vlan);
            // Other pools still use the VLAN: its filter bit stays.
            if (!on) {
                return 0;
            }
        } else {
            mika_write_reg(hw, MIKA_VLVF(entry), 0);
        }
    }
    if (changed) {
        mika_write_reg(hw, MIKA_VFTA(index), new_bits);
    }
    return 0;
}

s32 mika_init_uta_tables_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    MIKA_DEBUG_OUT("%s:  Clearing UTA\n");
    for (u32 i = 0; i < 128; i++) {
        mika_write_reg(hw, MIKA_UTA(i), 0);
    }
    return 0;
}

// ---- LEDs ----

#define MIKA_LED_MODE_MASK(i) (0x0Fu << (8 * (i)))
#define MIKA_LED_BLINK(i) (0x80u << (8 * (i)))
#define MIKA_LED_ON 0xEu
#define MIKA_LED_OFF 0xFu
#define MIKA_LED_LINK_ACTIVE 0x4u

s32 mika_led_on_generic(mika_hw* hw, u32 index) {
    MIKA_DEBUG_FUNC();
    u32 led = mika_read_reg(hw, MIKA_LEDCTL);
    led &= ~MIKA_LED_MODE_MASK(index);
    led |= MIKA_LED_ON << (8 * index);
    mika_write_reg(hw, MIKA_LEDCTL, led);
    mika_write_flush(hw);
    return 0;
}

s32 mika_led_off_generic(mika_hw* hw, u32 index) {
    MIKA_DEBUG_FUNC();
    u32 led = mika_read_reg(hw, MIKA_LEDCTL);
    led &= ~MIKA_LED_MODE_MASK(index);
    led |= MIKA_LED_OFF << (8 * index);
    mika_write_reg(hw, MIKA_LEDCTL, led);
    mika_write_flush(hw);
    return 0;
}

s32 mika_blink_led_start_generic(mika_hw* hw, u32 index) {
    MIKA_DEBUG_FUNC();
    const u32 autoc = mika_read_reg(hw, MIKA_AUTOC);
    u32 led = mika_read_reg(hw, MIKA_LEDCTL);
    u32 speed = 0;
    bool up = false;
    (void)mika_check_link(hw, &speed, &up, false);
    // The LED blinks only with the link forced up.
    if (!up) {
        mika_write_reg(hw, MIKA_AUTOC, autoc | MIKA_AUTOC_FLU | MIKA_AUTOC_AN_RESTART);
        mika_msec_delay(10);
    }
    led &= ~MIKA_LED_MODE_MASK(index);
    led |= MIKA_LED_BLINK(index);
    mika_write_reg(hw, MIKA_LEDCTL, led);
    mika_write_flush(hw);
    return 0;
}

s32 mika_blink_led_stop_generic(mika_hw* hw, u32 index) {
    MIKA_DEBUG_FUNC();
    u32 autoc = mika_read_reg(hw, MIKA_AUTOC);
    u32 led = mika_read_reg(hw, MIKA_LEDCTL);
    autoc &= ~MIKA_AUTOC_FLU;
    autoc |= MIKA_AUTOC_AN_RESTART;
    mika_write_reg(hw, MIKA_AUTOC, autoc);
    led &= ~(MIKA_LED_MODE_MASK(index) | MIKA_LED_BLINK(index));
    led |= MIKA_LED_LINK_ACTIVE << (8 * index);
    mika_write_reg(hw, MIKA_LEDCTL, led);
    mika_write_flush(hw);
    return 0;
}

// ---- Flow control ----

s32 mika_setup_fc(mika_hw* hw, s32 packet_buffer) {
    MIKA_DEBUG_FUNC();
    if (packet_buffer < 0 || packet_buffer > 7) {
        MIKA_DEBUG_OUT("%s: Invalid packet buffer number [%d], expected range is 0-7\n",
                       static_cast<int>(packet_buffer));
        return MIKA_ERR_INVALID_LINK_SETTINGS;
    }
    if (hw->fc.low_water == 0 || hw->fc.high_water == 0 || hw->fc.pause_time == 0) {
        MIKA_DEBUG_OUT("%s: Invalid water mark configuration\n");
        return MIKA_ERR_INVALID_LINK_SETTINGS;
    }
    if (hw->fc.strict_ieee && hw->fc.requested_mode == mika_fc_rx_pause) {
        MIKA_DEBUG_OUT("%s: mika_fc_rx_pause not valid in strict IEEE mode\n");
        return MIKA_ERR_INVALID_LINK_SETTINGS;
    }
    if (hw->fc.requested_mode == mika_fc_default) {
        hw->fc.requested_mode = mika_fc_full;
    }
    u32 pcs_anadv = 0;
    u32 autoc = 0;
    u16 phy_reg = 0;
    switch (hw->phy.media_type) {
    case mika_media_type_copper:
        (void)mika_read_phy_reg(hw, MIKA_MDIO_AUTO_NEG_ADVT, MIKA_MDIO_MMD_AUTO_NEG, &phy_reg);
        break;
    case mika_media_type_fiber:
    case mika_media_type_backplane:
        pcs_anadv = mika_read_reg(hw, MIKA_PCS1GANA);
        autoc = mika_read_reg(hw, MIKA_AUTOC);
        break;
    default:
        break;
    }
    switch (hw->fc.requested_mode) {
    case mika_fc_none:
        pcs_anadv &= ~(MIKA_PCS1GANA_SYM_PAUSE | MIKA_PCS1GANA_ASM_PAUSE);
        if (hw->phy.media_type == mika_media_type_backplane) {
            autoc &= ~(MIKA_AUTOC_SYM_PAUSE | MIKA_AUTOC_ASM_PAUSE);
        } else if (hw->phy.media_type == mika_media_type_copper) {
            phy_reg &= static_cast<u16>(~(MIKA_TAF_SYM_PAUSE | MIKA_TAF_ASM_PAUSE));
        }
        break;
    case mika_fc_tx_pause:
        pcs_anadv |= MIKA_PCS1GANA_ASM_PAUSE;
        pcs_anadv &= ~MIKA_PCS1GANA_SYM_PAUSE;
        if (hw->phy.media_type == mika_media_type_backplane) {
            autoc |= MIKA_AUTOC_ASM_PAUSE;
            autoc &= ~MIKA_AUTOC_SYM_PAUSE;
        } else if (hw->phy.media_type == mika_media_type_copper) {
            phy_reg |= MIKA_TAF_ASM_PAUSE;
            phy_reg &= static_cast<u16>(~MIKA_TAF_SYM_PAUSE);
        }
        break;
    case mika_fc_rx_pause:
    case mika_fc_full:
        pcs_anadv |= MIKA_PCS1GANA_SYM_PAUSE | MIKA_PCS1GANA_ASM_PAUSE;
        if (hw->phy.media_type == mika_media_type_backplane) {
            autoc |= MIKA_AUTOC_SYM_PAUSE | MIKA_AUTOC_ASM_PAUSE;
        } else if (hw->phy.media_type == mika_media_type_copper) {
            phy_reg |= MIKA_TAF_SYM_PAUSE | MIKA_TAF_ASM_PAUSE;
        }
        break;
    default:
        MIKA_DEBUG_OUT("%s: Flow control param set incorrectly\n");
        return MIKA_ERR_CONFIG;
    }
    mika_write_reg(hw, MIKA_PCS1GANA, pcs_anadv);
    u32 link_ctl = mika_read_reg(hw, MIKA_PCS1GLCTL);
    if (hw->fc.strict_ieee) {
        link_ctl &= ~MIKA_PCS1GLCTL_AN_1G_TIMEOUT_EN;
    }
    mika_write_reg(hw, MIKA_PCS1GLCTL, link_ctl);
    MIKA_DEBUG_OUT("%s: Set up FC; PCS1GLCTL = 0x%08X\n", link_ctl);
    if (hw->phy.media_type == mika_media_type_backplane) {
        autoc |= MIKA_AUTOC_AN_RESTART;
        mika_write_reg(hw, MIKA_AUTOC, autoc);
    } else if (hw->phy.media_type == mika_media_type_copper && mika_device_supports_autoneg_fc(hw) == 0) {
        (void)mika_write_phy_reg(hw, MIKA_MDIO_AUTO_NEG_ADVT, MIKA_MDIO_MMD_AUTO_NEG, phy_reg);
    }
    MIKA_DEBUG_OUT("%s: Set up FC; MIKA_AUTOC = 0x%08X\n", autoc);
    return 0;
}

s32 mika_negotiate_fc(mika_hw* hw, u32 adv, u32 lp, u32 adv_sym, u32 adv_asm, u32 lp_sym, u32 lp_asm) {
    MIKA_DEBUG_FUNC();
    if (adv == 0 || lp == 0) {
        return MIKA_ERR_FC_NOT_NEGOTIATED;
    }
    if ((adv & adv_sym) && (lp & lp_sym)) {
        if (hw->fc.requested_mode == mika_fc_full) {
            hw->fc.current_mode = mika_fc_full;
            MIKA_DEBUG_OUT("%s: Flow Control = FULL.\n");
        } else {
            hw->fc.current_mode = mika_fc_rx_pause;
            MIKA_DEBUG_OUT("%s: Flow Control=RX PAUSE frames only\n");
        }
    } else if (!(adv & adv_sym) && (adv & adv_asm) && (lp & lp_sym) && (lp & lp_asm)) {
        hw->fc.current_mode = mika_fc_tx_pause;
        MIKA_DEBUG_OUT("%s: Flow Control = TX PAUSE frames only.\n");
    } else if ((adv & adv_sym) && (adv & adv_asm) && !(lp & lp_sym) && (lp & lp_asm)) {
        hw->fc.current_mode = mika_fc_rx_pause;
        MIKA_DEBUG_OUT("%s: Flow Control = RX PAUSE frames only.\n");
    } else {
        hw->fc.current_mode = mika_fc_none;
        MIKA_DEBUG_OUT("%s: Flow Control = NONE.\n");
    }
    return 0;
}

s32 mika_device_supports_autoneg_fc(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    switch (hw->device_id) {
    case 0x10FA:
    case 0x1512:
    case 0x151C:
        return 0;
    default:
        return MIKA_ERR_FC_NOT_SUPPORTED;
    }
}

s32 mika_fc_autoneg(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    s32 status = MIKA_ERR_FC_NOT_NEGOTIATED;
    u32 speed = 0;
    bool up = false;
    if (hw->fc.disable_fc_autoneg) {
        goto out;
    }
    (void)mika_check_link(hw, &speed, &up, false);
    if (!up) {
        status = MIKA_ERR_FLOW_CONTROL;
        goto out;
    }
    switch (hw->phy.media_type) {
    case mika_media_type_fiber: {
        const u32 linkstat = mika_read_reg(hw, MIKA_PCS1GLSTA);
        if (speed != MIKA_LINK_SPEED_1GB_FULL || !(linkstat & MIKA_PCS1GLSTA_AN_COMPLETE)) {
            break;
        }
        const u32 adv = mika_read_reg(hw, MIKA_PCS1GANA);
        const u32 lp = mika_read_reg(hw, MIKA_PCS1GANLP);
        status = mika_negotiate_fc(hw, adv, lp, MIKA_PCS1GANA_SYM_PAUSE, MIKA_PCS1GANA_ASM_PAUSE,
                                   MIKA_PCS1GANA_SYM_PAUSE, MIKA_PCS1GANA_ASM_PAUSE);
        break;
    }
    case mika_media_type_backplane: {
        const u32 links = mika_read_reg(hw, MIKA_LINKS);
        if (!(links & MIKA_LINKS_KX_AN_COMP)) {
            break;
        }
        if (hw->mac.type == mika_mac_zrn && !(mika_read_reg(hw, MIKA_MMNGC) & 0x40)) {
            break;
        }
        const u32 adv = mika_read_reg(hw, MIKA_AUTOC);
        const u32 lp = mika_read_reg(hw, MIKA_ANLP1);
        status = mika_negotiate_fc(hw, adv, lp, MIKA_AUTOC_SYM_PAUSE, MIKA_AUTOC_ASM_PAUSE, MIKA_ANLP1_SYM_PAUSE,
                                   MIKA_ANLP1_ASM_PAUSE);
        break;
    }
    case mika_media_type_copper: {
        if (mika_device_supports_autoneg_fc(hw) != 0) {
            break;
        }
        u16 adv = 0;
        u16 lp = 0;
        (void)mika_read_phy_reg(hw, MIKA_MDIO_AUTO_NEG_ADVT, MIKA_MDIO_MMD_AUTO_NEG, &adv);
        (void)mika_read_phy_reg(hw, MIKA_MDIO_AUTO_NEG_LP, MIKA_MDIO_MMD_AUTO_NEG, &lp);
        status = mika_negotiate_fc(hw, adv, lp, MIKA_TAF_SYM_PAUSE, MIKA_TAF_ASM_PAUSE, MIKA_TAF_SYM_PAUSE,
                                   MIKA_TAF_ASM_PAUSE);
        break;
    }
    default:
        break;
    }
out:
    if (status == 0) {
        hw->fc.fc_was_autonegged = true;
    } else {
        hw->fc.fc_was_autonegged = false;
        hw->fc.current_mode = hw->fc.requested_mode;
    }
    return status;
}

s32 mika_fc_enable_generic(mika_hw* hw, s32 packet_buffer) {
    MIKA_DEBUG_FUNC();
    const s32 status = mika_fc_autoneg(hw);
    if (status == MIKA_ERR_FLOW_CONTROL) {
        return status;
    }
    u32 mflcn = mika_read_reg(hw, MIKA_MFLCN) & ~(MIKA_MFLCN_RPFCE | MIKA_MFLCN_RFCE);
    u32 fccfg = mika_read_reg(hw, MIKA_FCCFG) & ~(MIKA_FCCFG_TFCE_802_3X | MIKA_FCCFG_TFCE_PRIORITY);
    switch (hw->fc.current_mode) {
    case mika_fc_none:
        break;
    case mika_fc_rx_pause:
        mflcn |= MIKA_MFLCN_RFCE;
        break;
    case mika_fc_tx_pause:
        fccfg |= MIKA_FCCFG_TFCE_802_3X;
        break;
    case mika_fc_full:
        mflcn |= MIKA_MFLCN_RFCE;
        fccfg |= MIKA_FCCFG_TFCE_802_3X;
        break;
    default:
        MIKA_DEBUG_OUT("%s: Flow control param set incorrectly\n");
        return MIKA_ERR_CONFIG;
    }
    mflcn |= MIKA_MFLCN_DPF;
    mika_write_reg(hw, MIKA_MFLCN, mflcn);
    mika_write_reg(hw, MIKA_FCCFG, fccfg);
    const u32 pb = static_cast<u32>(packet_buffer) & 0x7;
    const bool tx_pause = (hw->fc.current_mode & mika_fc_tx_pause) != 0;
    if (mika_read_reg(hw, MIKA_MTQC) & 0x1) {
        const u32 size = mika_read_reg(hw, MIKA_RXPBSIZE(pb));
        mika_write_reg(hw, MIKA_FCRTL(pb), (size >> 5) & 0xFFE0);
        mika_write_reg(hw, MIKA_FCRTH(pb), ((size >> 2) & 0xFFE0) | (tx_pause ? MIKA_FCRT_XON : 0));
    } else if (tx_pause) {
        mika_write_reg(hw, MIKA_FCRTL(pb), hw->fc.low_water | (hw->fc.send_xon ? MIKA_FCRT_XON : 0));
        mika_write_reg(hw, MIKA_FCRTH(pb), hw->fc.high_water | MIKA_FCRT_XON);
    }
    u32 fcttv = mika_read_reg(hw, MIKA_FCTTV(pb / 2));
    if (pb % 2 == 0) {
        fcttv = (fcttv & 0xFFFF0000u) | hw->fc.pause_time;
    } else {
        fcttv = (fcttv & 0x0000FFFFu) | (static_cast<u32>(hw->fc.pause_time) << 16);
    }
    mika_write_reg(hw, MIKA_FCTTV(pb / 2), fcttv);
    mika_write_reg(hw, MIKA_FCRTV, hw->fc.pause_time / 2u);
    return status;
}

// ---- Link ----

s32 mika_check_mac_link_generic(mika_hw* hw, u32* speed, bool* up, bool wait) {
    MIKA_DEBUG_FUNC();
    const u32 first = mika_read_reg(hw, MIKA_LINKS);
    u32 links = mika_read_reg(hw, MIKA_LINKS);
    if (first != links) {
        MIKA_DEBUG_OUT("%s: LINKS changed from %08X to %08X\n", first, links);
    }
    if (wait) {
        *up = false;
        for (u32 i = 0; i < 90; i++) {
            if (links & MIKA_LINKS_UP) {
                *up = true;
                break;
            }
            mika_msec_delay(100);
            links = mika_read_reg(hw, MIKA_LINKS);
        }
        // A link seen only after the last wait came too late.
    } else {
        *up = (links & MIKA_LINKS_UP) != 0;
    }
    switch (links & MIKA_LINKS_SPEED) {
    case MIKA_LINKS_SPEED_10G:
        *speed = MIKA_LINK_SPEED_10GB_FULL;
        break;
    case MIKA_LINKS_SPEED_1G:
        *speed = MIKA_LINK_SPEED_1GB_FULL;
        break;
    case MIKA_LINKS_SPEED_100:
        *speed = MIKA_LINK_SPEED_100_FULL;
        break;
    default:
        *speed = MIKA_LINK_SPEED_UNKNOWN;
        break;
    }
    if (!*up) {
        hw->fc.current_mode = mika_fc_none;
        hw->fc.fc_was_autonegged = false;
    }
    return 0;
}
