// Generic NVM access: the EEPROM read register, the bit-banged SPI and
// Microwire EEPROMs behind the EEPROM control register, the ownership
// handshake, the checksum, the part number, the reload and the software
// semaphore. Offsets and counts are in 16-bit words.
#pragma once

#include "shared/lumo/lumo_hw.h"

// ---- The read engine ----
s32 lumo_read_nvm_eerd(lumo_hw* hw, u16 offset, u16 words, u16* data);
// which: LUMO_NVM_POLL_READ (the read register) or LUMO_NVM_POLL_WRITE (EEWR).
s32 lumo_poll_eerd_eewr_done(lumo_hw* hw, int which);

// ---- Ownership of the EEPROM pins ----
s32 lumo_acquire_nvm_generic(lumo_hw* hw);
void lumo_release_nvm_generic(lumo_hw* hw);

// ---- Bit-banged accesses (each takes and returns the NVM through the table) ----
s32 lumo_read_nvm_spi(lumo_hw* hw, u16 offset, u16 words, u16* data);
s32 lumo_write_nvm_spi(lumo_hw* hw, u16 offset, u16 words, u16* data);
s32 lumo_read_nvm_microwire(lumo_hw* hw, u16 offset, u16 words, u16* data);
s32 lumo_write_nvm_microwire(lumo_hw* hw, u16 offset, u16 words, u16* data);

// ---- Bit level ----
void lumo_raise_eec_clk(lumo_hw* hw, u32* eecd);
void lumo_lower_eec_clk(lumo_hw* hw, u32* eecd);
void lumo_shift_out_eec_bits(lumo_hw* hw, u16 data, u16 count);
u16 lumo_shift_in_eec_bits(lumo_hw* hw, u16 count);
void lumo_standby_nvm(lumo_hw* hw);
s32 lumo_ready_nvm_eeprom(lumo_hw* hw);
void lumo_stop_nvm(lumo_hw* hw);

// ---- Checksum (words 0x00-0x3F add up to 0xBABA) ----
s32 lumo_validate_nvm_checksum_generic(lumo_hw* hw);
s32 lumo_update_nvm_checksum_generic(lumo_hw* hw);

// ---- Part number (words 0x08, 0x09) ----
s32 lumo_read_pba_num_generic(lumo_hw* hw, u32* pba_num);
s32 lumo_read_pba_length_generic(lumo_hw* hw, u32* pba_num_size);
s32 lumo_read_pba_string_generic(lumo_hw* hw, u8* pba_num, u32 pba_num_size);

void lumo_reload_nvm_generic(lumo_hw* hw);
s32 lumo_get_auto_rd_done_generic(lumo_hw* hw);

// ---- The software semaphore (SWSM) ----
s32 lumo_get_hw_semaphore_generic(lumo_hw* hw);
void lumo_put_hw_semaphore_generic(lumo_hw* hw);

// ---- The software/firmware resource register (SW_FW_SYNC) under SWSM ----
//
// The families with the register take a resource with up to `attempts`
// tries 5 ms apart and give it back the same way: the release takes the
// software semaphore with the same bound as the take, and reports -13 when
// it cannot (the resource then stays marked as held). Families name their
// own limit (50 or 200 tries).
s32 lumo_acquire_swfw_sync_generic(lumo_hw* hw, u16 mask, u32 attempts);
s32 lumo_release_swfw_sync_generic(lumo_hw* hw, u16 mask, u32 attempts);
