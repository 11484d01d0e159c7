// The integrated-LAN NVM in the platform's flash: hardware-sequenced flash
// cycles through the controller hub's window, the two banks and their
// signature, the shadow RAM and the commit.
#include "shared/lumo/lumo_ich_nvm.h"

#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_nvm.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_regs.h"

namespace {

u16 ReadFlash16(lumo_hw* hw, u32 offset) {
    return _OxaLumoReadVrb1Reg16(hw->back, hw->flash_address, offset);
}
u32 ReadFlash32(lumo_hw* hw, u32 offset) {
    return _OxaLumoReadVrb1Reg(hw->back, hw->flash_address, offset);
}
void WriteFlash16(lumo_hw* hw, u32 offset, u16 value) {
    _OxaLumoWriteVrb1Reg16(hw->back, hw->flash_address, offset, value);
}
void WriteFlash32(lumo_hw* hw, u32 offset, u32 value) {
    _OxaLumoWriteVrb1Reg(hw->back, hw->flash_address, offset, value);
}

void ClearShadowRam(lumo_hw* hw) {
    for (lumo_shadow_ram& entry : hw->dev_spec.vrblan.shadow_ram) {
        entry.value = 0xFFFF;
        entry.modified = false;
    }
}

bool OutOfBounds(const lumo_hw* hw, u16 offset, u16 words) {
    const u32 size = hw->nvm.word_size;
    return offset >= size || words > size - offset || words == 0;
}

// A failed cycle either ended (done or error: worth another attempt) or
// never finished (the controller hangs: give up at once).
bool CycleEnded(lumo_hw* hw) {
    const u16 hsfsts = ReadFlash16(hw, LUMO_ICH_HSFSTS);
    return (hsfsts & (LUMO_ICH_HSFSTS_ERROR | LUMO_ICH_HSFSTS_DONE)) != 0;
}

u32 DetectBankOrZero(lumo_hw* hw) {
    u32 bank = 0;
    if (lumo_valid_nvm_bank_detect_vrblan(hw, &bank) != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Could not detect valid bank, assuming bank 0\n");
        bank = 0;
    }
    return bank;
}

bool ValidSignature(u8 byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

// ---- Flash cycles ----

s32 lumo_flash_cycle_init_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // A controller that stayed busy for a whole bound is taken as failed
    // for the rest of the run, as a timed-out EERD read is: every later
    // access would only wait out its bound again.
    if (hw->nvm.read_timed_out) {
        return LUMO_ERR_NVM;
    }
    u16 hsfsts = ReadFlash16(hw, LUMO_ICH_HSFSTS);
    if ((hsfsts & LUMO_ICH_HSFSTS_DESCRIPTOR_VALID) == 0) {
        LUMO_DEBUG_OUT("%s: Flash descriptor invalid.  SW Sequencing must be used.\n");
        return LUMO_ERR_NVM;
    }
    WriteFlash16(hw, LUMO_ICH_HSFSTS, static_cast<u16>(hsfsts | LUMO_ICH_HSFSTS_ERROR | LUMO_ICH_HSFSTS_DAEL));
    if ((hsfsts & LUMO_ICH_HSFSTS_IN_PROGRESS) == 0) {
        WriteFlash16(hw, LUMO_ICH_HSFSTS,
                     static_cast<u16>(hsfsts | LUMO_ICH_HSFSTS_DONE | LUMO_ICH_HSFSTS_ERROR | LUMO_ICH_HSFSTS_DAEL));
        return LUMO_SUCCESS;
    }
    for (u32 i = 0; i < LUMO_ICH_FLASH_COMMAND_TIMEOUT; i++) {
        hsfsts = ReadFlash16(hw, LUMO_ICH_HSFSTS);
        if ((hsfsts & LUMO_ICH_HSFSTS_IN_PROGRESS) == 0) {
            WriteFlash16(hw, LUMO_ICH_HSFSTS, static_cast<u16>(hsfsts | LUMO_ICH_HSFSTS_DONE));
            return LUMO_SUCCESS;
        }
        lumo_usec_delay(1);
    }
    LUMO_DEBUG_OUT("%s: Flash controller busy, cannot get access\n");
    hw->nvm.read_timed_out = true;
    return LUMO_ERR_NVM;
}

s32 lumo_flash_cycle_vrblan(lumo_hw* hw, u32 timeout) {
    LUMO_DEBUG_FUNC();
    WriteFlash16(hw, LUMO_ICH_HSFCTL, static_cast<u16>(ReadFlash16(hw, LUMO_ICH_HSFCTL) | LUMO_ICH_HSFCTL_GO));
    u16 hsfsts = 0;
    for (u32 i = 0; i <= timeout; i++) {
        hsfsts = ReadFlash16(hw, LUMO_ICH_HSFSTS);
        if ((hsfsts & LUMO_ICH_HSFSTS_DONE) != 0) {
            break;
        }
        lumo_usec_delay(1);
    }
    return (hsfsts & 0x3) == LUMO_ICH_HSFSTS_DONE ? LUMO_SUCCESS : LUMO_ERR_NVM;
}

s32 lumo_read_flash_data_vrblan(lumo_hw* hw, u32 offset, u8 size, u16* data) {
    LUMO_DEBUG_FUNC();
    if ((size != 1 && size != 2) || offset > 0xFFFFFF) {
        return LUMO_ERR_NVM;
    }
    const u32 address = (offset & 0xFFFFFF) + hw->nvm.flash_base_addr;
    s32 ret_val = LUMO_ERR_NVM;
    for (u32 attempt = 0; attempt < LUMO_ICH_FLASH_CYCLE_REPEAT; attempt++) {
        lumo_usec_delay(1);
        ret_val = lumo_flash_cycle_init_vrblan(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        const u16 hsfctl = static_cast<u16>((ReadFlash16(hw, LUMO_ICH_HSFCTL) & 0xFCF9) | ((size - 1) << 8));
        WriteFlash16(hw, LUMO_ICH_HSFCTL, hsfctl);
        WriteFlash32(hw, LUMO_ICH_FADDR, address);
        ret_val = lumo_flash_cycle_vrblan(hw, LUMO_ICH_FLASH_COMMAND_TIMEOUT);
        if (ret_val == LUMO_SUCCESS) {
            const u32 fdata = ReadFlash32(hw, LUMO_ICH_FDATA0);
            *data = static_cast<u16>(size == 1 ? fdata & 0xFF : fdata & 0xFFFF);
            return LUMO_SUCCESS;
        }
        if (!CycleEnded(hw)) {
            LUMO_DEBUG_OUT("%s: Timeout error - flash cycle did not complete.\n");
            return ret_val;
        }
    }
    return ret_val;
}

s32 lumo_write_flash_data_vrblan(lumo_hw* hw, u32 offset, u8 size, u16 data) {
    LUMO_DEBUG_FUNC();
    if ((size != 1 && size != 2) || offset > 0xFFFFFF || (size == 1 && data > 0xFF)) {
        return LUMO_ERR_NVM;
    }
    const u32 address = (offset & 0xFFFFFF) + hw->nvm.flash_base_addr;
    s32 ret_val = LUMO_ERR_NVM;
    for (u32 attempt = 0; attempt < LUMO_ICH_FLASH_CYCLE_REPEAT; attempt++) {
        lumo_usec_delay(1);
        ret_val = lumo_flash_cycle_init_vrblan(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        const u16 hsfctl =
            static_cast<u16>((ReadFlash16(hw, LUMO_ICH_HSFCTL) & 0xFCF9) | ((size - 1) << 8) | LUMO_ICH_HSFCTL_WRITE);
        WriteFlash16(hw, LUMO_ICH_HSFCTL, hsfctl);
        WriteFlash32(hw, LUMO_ICH_FADDR, address);
        WriteFlash32(hw, LUMO_ICH_FDATA0, size == 1 ? (data & 0xFFu) : data);
        ret_val = lumo_flash_cycle_vrblan(hw, LUMO_ICH_FLASH_COMMAND_TIMEOUT);
        if (ret_val == LUMO_SUCCESS) {
            return LUMO_SUCCESS;
        }
        if (!CycleEnded(hw)) {
            LUMO_DEBUG_OUT("%s: Timeout error - flash cycle did not complete.\n");
            return ret_val;
        }
    }
    return ret_val;
}

s32 lumo_read_flash_byte_vrblan(lumo_hw* hw, u32 offset, u8* data) {
    u16 word = 0;
    const s32 ret_val = lumo_read_flash_data_vrblan(hw, offset, 1, &word);
    if (ret_val == LUMO_SUCCESS) {
        *data = static_cast<u8>(word);
    }
    return ret_val;
}

s32 lumo_read_flash_word_vrblan(lumo_hw* hw, u32 offset, u16* data) {
    return lumo_read_flash_data_vrblan(hw, offset * 2, 2, data);
}

s32 lumo_write_flash_byte_vrblan(lumo_hw* hw, u32 offset, u8 data) {
    return lumo_write_flash_data_vrblan(hw, offset, 1, data);
}

s32 lumo_write_flash_word_vrblan(lumo_hw* hw, u32 offset, u16 data) {
    return lumo_write_flash_data_vrblan(hw, offset * 2, 2, data);
}

s32 lumo_retry_write_flash_byte_vrblan(lumo_hw* hw, u32 offset, u8 byte) {
    LUMO_DEBUG_FUNC();
    if (lumo_write_flash_byte_vrblan(hw, offset, byte) == LUMO_SUCCESS) {
        return LUMO_SUCCESS;
    }
    for (u32 retry = 0; retry < LUMO_ICH_FLASH_BYTE_RETRIES; retry++) {
        LUMO_DEBUG_OUT("%s: Retrying Byte %2.2X at offset %u\n", byte, offset);
        lumo_usec_delay(100);
        if (lumo_write_flash_byte_vrblan(hw, offset, byte) == LUMO_SUCCESS) {
            return LUMO_SUCCESS;
        }
    }
    return LUMO_ERR_NVM;
}

s32 lumo_erase_flash_bank_vrblan(lumo_hw* hw, u32 bank) {
    LUMO_DEBUG_FUNC();
    const u32 bank_bytes = hw->nvm.flash_bank_size * 2;
    const u16 hsfsts = ReadFlash16(hw, LUMO_ICH_HSFSTS);
    u32 unit = 0;
    u32 steps = 1;
    switch ((hsfsts >> LUMO_ICH_HSFSTS_ERASE_UNIT_SHIFT) & 0x3) {
    case 0:
        unit = 256;
        steps = bank_bytes / 256;
        break;
    case 1:
        unit = 4096;
        break;
    case 2:
        unit = 8192;
        break;
    default:
        unit = 65536;
        break;
    }
    const u32 start = hw->nvm.flash_base_addr + (bank == 0 ? 0 : bank_bytes);
    u32 failures = 0;
    s32 ret_val = LUMO_SUCCESS;
    for (u32 j = 0; j < steps;) {
        ret_val = lumo_flash_cycle_init_vrblan(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        WriteFlash16(hw, LUMO_ICH_HSFCTL, static_cast<u16>(ReadFlash16(hw, LUMO_ICH_HSFCTL) | LUMO_ICH_HSFCTL_ERASE));
        WriteFlash32(hw, LUMO_ICH_FADDR, start + j * unit);
        ret_val = lumo_flash_cycle_vrblan(hw, LUMO_ICH_FLASH_COMMAND_TIMEOUT);
        if (ret_val == LUMO_SUCCESS) {
            j++;
            continue;
        }
        if (!CycleEnded(hw)) {
            return ret_val;
        }
        // The budget of failed attempts covers the whole bank: once it is
        // spent the erase gives up with the failed cycle's status.
        if (++failures >= LUMO_ICH_FLASH_ERASE_ATTEMPTS) {
            return ret_val;
        }
    }
    return ret_val;
}

// ---- Banks ----

s32 lumo_valid_nvm_bank_detect_vrblan(lumo_hw* hw, u32* bank) {
    LUMO_DEBUG_FUNC();
    if (hw->mac.type == lumo_vrb1lan || hw->mac.type == lumo_vrb2lan) {
        const u32 eecd = lumo_read_reg(hw, LUMO_EECD);
        if ((eecd & 0x300) == 0x300) {
            *bank = (eecd >> 22) & 1;
            return LUMO_SUCCESS;
        }
        LUMO_DEBUG_OUT("%s: Unable to determine valid NVM bank via EEC - reading flash signature\n");
    }
    *bank = 0;
    u8 byte = 0;
    s32 ret_val = lumo_read_flash_byte_vrblan(hw, LUMO_ICH_NVM_SIG_BYTE, &byte);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (ValidSignature(byte)) {
        return LUMO_SUCCESS;
    }
    ret_val = lumo_read_flash_byte_vrblan(hw, hw->nvm.flash_bank_size * 2 + LUMO_ICH_NVM_SIG_BYTE, &byte);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (ValidSignature(byte)) {
        *bank = 1;
        return LUMO_SUCCESS;
    }
    LUMO_DEBUG_OUT("%s: ERROR: No valid NVM bank present\n");
    return LUMO_ERR_NVM;
}

// ---- NVM operations ----

s32 lumo_acquire_nvm_vrblan(lumo_hw* hw) {
    (void)hw;
    LUMO_DEBUG_FUNC();
    OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "Shared code requesting mutex acquire, we ignore");
    return LUMO_SUCCESS;
}

void lumo_release_nvm_vrblan(lumo_hw* hw) {
    (void)hw;
    LUMO_DEBUG_FUNC();
    OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "Shared code requesting mutex release, we ignore");
}

s32 lumo_read_nvm_vrblan(lumo_hw* hw, u16 offset, u16 words, u16* data) {
    LUMO_DEBUG_FUNC();
    if (OutOfBounds(hw, offset, words)) {
        LUMO_DEBUG_OUT("%s: nvm parameter(s) out of bounds\n");
        LUMO_DEBUG_OUT("%s: NVM read error: %d\n", LUMO_ERR_NVM);
        return LUMO_ERR_NVM;
    }
    hw->nvm.ops.acquire(hw);
    const u32 bank_offset = DetectBankOrZero(hw) == 1 ? hw->nvm.flash_bank_size : 0;
    s32 ret_val = LUMO_SUCCESS;
    for (u16 i = 0; i < words; i++) {
        const lumo_shadow_ram& entry = hw->dev_spec.vrblan.shadow_ram[offset + i];
        if (entry.modified) {
            data[i] = entry.value;
            continue;
        }
        ret_val = lumo_read_flash_word_vrblan(hw, bank_offset + offset + i, &data[i]);
        if (ret_val != LUMO_SUCCESS) {
            break;
        }
    }
    hw->nvm.ops.release(hw);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: NVM read error: %d\n", ret_val);
    }
    return ret_val;
}

s32 lumo_write_nvm_vrblan(lumo_hw* hw, u16 offset, u16 words, u16* data) {
    LUMO_DEBUG_FUNC();
    if (OutOfBounds(hw, offset, words)) {
        LUMO_DEBUG_OUT("%s: nvm parameter(s) out of bounds\n");
        return LUMO_ERR_NVM;
    }
    hw->nvm.ops.acquire(hw);
    for (u16 i = 0; i < words; i++) {
        hw->dev_spec.vrblan.shadow_ram[offset + i].value = data[i];
        hw->dev_spec.vrblan.shadow_ram[offset + i].modified = true;
    }
    hw->nvm.ops.release(hw);
    return LUMO_SUCCESS;
}

// The commit writes the signature word with bits 15-14 at 10b whatever it
// reads before (bank 0's word when neither bank is valid, or a pending
// value), so the checksum is taken over the word as it will be written.
static s32 MarkSignatureForCommit(lumo_hw* hw) {
    u16 word = 0;
    const s32 ret_val = lumo_read_nvm_vrblan(hw, LUMO_ICH_NVM_SIG_WORD, 1, &word);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if ((word & 0xC000) != 0x8000) {
        lumo_shadow_ram& entry = hw->dev_spec.vrblan.shadow_ram[LUMO_ICH_NVM_SIG_WORD];
        entry.value = static_cast<u16>((word & 0x3FFF) | 0x8000);
        entry.modified = true;
    }
    return LUMO_SUCCESS;
}

s32 lumo_update_nvm_checksum_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    s32 ret_val = hw->nvm.type == lumo_nvm_flash_sw ? MarkSignatureForCommit(hw) : LUMO_SUCCESS;
    if (ret_val == LUMO_SUCCESS) {
        ret_val = lumo_update_nvm_checksum_generic(hw);
    }
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: NVM update error: %d\n", ret_val);
        return ret_val;
    }
    if (hw->nvm.type != lumo_nvm_flash_sw) {
        return LUMO_SUCCESS;
    }
    hw->nvm.ops.acquire(hw);
    const u32 bank = DetectBankOrZero(hw);
    const u32 old_offset = bank == 1 ? hw->nvm.flash_bank_size : 0;
    const u32 new_offset = bank == 1 ? 0 : hw->nvm.flash_bank_size;
    ret_val = lumo_erase_flash_bank_vrblan(hw, bank == 1 ? 0 : 1);
    if (ret_val != LUMO_SUCCESS) {
        hw->nvm.ops.release(hw);
        LUMO_DEBUG_OUT("%s: NVM update error: %d\n", ret_val);
        return ret_val;
    }
    for (u32 i = 0; i < LUMO_SHADOW_RAM_WORDS && ret_val == LUMO_SUCCESS; i++) {
        u16 data = 0;
        const lumo_shadow_ram& entry = hw->dev_spec.vrblan.shadow_ram[i];
        if (entry.modified) {
            data = entry.value;
        } else {
            ret_val = lumo_read_flash_word_vrblan(hw, old_offset + i, &data);
            if (ret_val != LUMO_SUCCESS) {
                break;
            }
        }
        // The new bank stays marked "not yet valid" (11b) until the whole
        // image is in.
        if (i == LUMO_ICH_NVM_SIG_WORD) {
            data |= 0xC000;
        }
        const u32 address = (new_offset + i) * 2;
        lumo_usec_delay(100);
        ret_val = lumo_retry_write_flash_byte_vrblan(hw, address, static_cast<u8>(data & 0xFF));
        if (ret_val != LUMO_SUCCESS) {
            break;
        }
        lumo_usec_delay(100);
        ret_val = lumo_retry_write_flash_byte_vrblan(hw, address + 1, static_cast<u8>(data >> 8));
    }
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Flash commit failed.\n");
        hw->nvm.ops.release(hw);
        LUMO_DEBUG_OUT("%s: NVM update error: %d\n", ret_val);
        return ret_val;
    }
    u16 signature = 0;
    ret_val = lumo_read_flash_word_vrblan(hw, new_offset + LUMO_ICH_NVM_SIG_WORD, &signature);
    if (ret_val == LUMO_SUCCESS) {
        signature &= 0xBFFF;
        ret_val = lumo_retry_write_flash_byte_vrblan(hw, (new_offset + LUMO_ICH_NVM_SIG_WORD) * 2 + 1,
                                                     static_cast<u8>(signature >> 8));
    }
    if (ret_val == LUMO_SUCCESS) {
        ret_val = lumo_retry_write_flash_byte_vrblan(hw, old_offset * 2 + LUMO_ICH_NVM_SIG_BYTE, 0);
    }
    if (ret_val != LUMO_SUCCESS) {
        hw->nvm.ops.release(hw);
        LUMO_DEBUG_OUT("%s: NVM update error: %d\n", ret_val);
        return ret_val;
    }
    ClearShadowRam(hw);
    hw->nvm.ops.release(hw);
    lumo_reload_nvm(hw);
    lumo_msec_delay(10);
    return LUMO_SUCCESS;
}

s32 lumo_validate_nvm_checksum_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u16 data = 0;
    s32 ret_val = lumo_read_nvm(hw, 0x19, 1, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if ((data & 0x40) == 0) {
        data |= 0x40;
        ret_val = lumo_write_nvm(hw, 0x19, 1, &data);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        ret_val = lumo_update_nvm_checksum(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    return lumo_validate_nvm_checksum_generic(hw);
}

s32 lumo_valid_led_default_vrblan(lumo_hw* hw, u16* data) {
    LUMO_DEBUG_FUNC();
    const s32 ret_val = lumo_read_nvm(hw, 0x04, 1, data);
    if (ret_val != LUMO_SUCCESS) {
        *data = LUMO_ICH_NVM_LED_DEFAULT;
        return ret_val;
    }
    if (*data == 0x0000 || *data == 0xFFFF) {
        *data = LUMO_ICH_NVM_LED_DEFAULT;
    }
    return LUMO_SUCCESS;
}

s32 lumo_init_nvm_params_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->flash_address == 0) {
        LUMO_DEBUG_OUT("%s: ERROR: Flash registers not mapped\n");
        return LUMO_ERR_CONFIG;
    }
    lumo_nvm_info* nvm = &hw->nvm;
    nvm->type = lumo_nvm_flash_sw;
    const u32 gfpreg = ReadFlash32(hw, LUMO_ICH_GFPREG);
    const u32 first = gfpreg & 0x1FFF;
    const u32 last = (gfpreg >> 16) & 0x1FFF;
    nvm->flash_base_addr = first * 4096;
    // The region holds two banks; the bank size is kept in words.
    nvm->flash_bank_size = (last >= first ? (last - first + 1) * 4096 : 0) / 4;
    nvm->word_size = LUMO_SHADOW_RAM_WORDS;
    ClearShadowRam(hw);
    OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "Shared code requesting mutex init, we ignore");
    OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "Shared code requesting mutex init, we ignore");
    nvm->ops.acquire = lumo_acquire_nvm_vrblan;
    nvm->ops.release = lumo_release_nvm_vrblan;
    nvm->ops.read = lumo_read_nvm_vrblan;
    nvm->ops.update = lumo_update_nvm_checksum_vrblan;
    nvm->ops.valid_led_default = lumo_valid_led_default_vrblan;
    nvm->ops.validate = lumo_validate_nvm_checksum_vrblan;
    nvm->ops.write = lumo_write_nvm_vrblan;
    return LUMO_SUCCESS;
}
