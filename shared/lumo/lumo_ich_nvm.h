// The integrated-LAN NVM: its words live in a region of the platform's SPI
// flash behind the controller hub's flash register window (flash_address).
// The region holds two banks, each a whole image; signature word 0x13
// marks the valid one. Word writes wait in a 2048-word shadow RAM until the
// checksum update commits them to the other bank.
//
// The flash primitives take offsets inside the NVM region (bytes, or words
// for the word forms); the adapter module uses them for its flash slots.
#pragma once

#include "shared/lumo/lumo_hw.h"

// Flash register window (byte offsets).
#define LUMO_ICH_GFPREG 0x00
#define LUMO_ICH_HSFSTS 0x04
#define LUMO_ICH_HSFCTL 0x06
#define LUMO_ICH_FADDR 0x08
#define LUMO_ICH_FDATA0 0x10

#define LUMO_ICH_HSFSTS_DONE 0x0001
#define LUMO_ICH_HSFSTS_ERROR 0x0002
#define LUMO_ICH_HSFSTS_DAEL 0x0004
#define LUMO_ICH_HSFSTS_ERASE_UNIT_SHIFT 3
#define LUMO_ICH_HSFSTS_IN_PROGRESS 0x0020
#define LUMO_ICH_HSFSTS_DESCRIPTOR_VALID 0x4000

#define LUMO_ICH_HSFCTL_GO 0x0001
#define LUMO_ICH_HSFCTL_WRITE 0x0004
#define LUMO_ICH_HSFCTL_ERASE 0x0006

#define LUMO_ICH_FLASH_CYCLE_REPEAT 11
#define LUMO_ICH_FLASH_COMMAND_TIMEOUT 10000000
#define LUMO_ICH_FLASH_BYTE_RETRIES 100
#define LUMO_ICH_FLASH_ERASE_ATTEMPTS 10
#define LUMO_ICH_NVM_SIG_WORD 0x13
#define LUMO_ICH_NVM_SIG_BYTE 0x27  // high byte of the signature word
#define LUMO_ICH_NVM_LED_DEFAULT 0x1981

s32 lumo_init_nvm_params_vrblan(lumo_hw* hw);
s32 lumo_acquire_nvm_vrblan(lumo_hw* hw);
void lumo_release_nvm_vrblan(lumo_hw* hw);
s32 lumo_read_nvm_vrblan(lumo_hw* hw, u16 offset, u16 words, u16* data);
s32 lumo_write_nvm_vrblan(lumo_hw* hw, u16 offset, u16 words, u16* data);
s32 lumo_update_nvm_checksum_vrblan(lumo_hw* hw);
s32 lumo_validate_nvm_checksum_vrblan(lumo_hw* hw);
s32 lumo_valid_led_default_vrblan(lumo_hw* hw, u16* data);
s32 lumo_valid_nvm_bank_detect_vrblan(lumo_hw* hw, u32* bank);

// ---- Flash primitives (offsets inside the NVM region) ----
s32 lumo_flash_cycle_init_vrblan(lumo_hw* hw);
s32 lumo_flash_cycle_vrblan(lumo_hw* hw, u32 timeout);
s32 lumo_read_flash_data_vrblan(lumo_hw* hw, u32 offset, u8 size, u16* data);
s32 lumo_write_flash_data_vrblan(lumo_hw* hw, u32 offset, u8 size, u16 data);
s32 lumo_read_flash_byte_vrblan(lumo_hw* hw, u32 offset, u8* data);
s32 lumo_read_flash_word_vrblan(lumo_hw* hw, u32 offset, u16* data);
s32 lumo_write_flash_byte_vrblan(lumo_hw* hw, u32 offset, u8 data);
s32 lumo_write_flash_word_vrblan(lumo_hw* hw, u32 offset, u16 data);
s32 lumo_retry_write_flash_byte_vrblan(lumo_hw* hw, u32 offset, u8 byte);
s32 lumo_erase_flash_bank_vrblan(lumo_hw* hw, u32 bank);
