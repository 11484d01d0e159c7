// The host interface of the management firmware: the pieces the MAC table's
// defaults use.
#pragma once

#include "shared/lumo/lumo_hw.h"

// The two's complement of the byte sum; 0 for no bytes.
u8 lumo_calculate_checksum(u8* buffer, u32 length);
s32 lumo_mng_enable_host_if_generic(lumo_hw* hw);
s32 lumo_mng_host_if_write_generic(lumo_hw* hw, u8* buffer, u16 length, u16 offset, u8* sum);
s32 lumo_mng_write_cmd_header_generic(lumo_hw* hw, lumo_host_mng_command_header* hdr);

// True when the firmware runs in management mode (FWSM bits 3:1 = 3).
bool lumo_check_mng_mode_generic(lumo_hw* hw);
// One command to the firmware: `length` bytes (a multiple of 4, at most
// 1792) of `buffer`, dword by dword, into host-interface RAM, the answer
// back into `buffer`. 0 also when the port has no host interface or
// firmware (nothing is done).
s32 lumo_host_interface_command(lumo_hw* hw, u32* buffer, u32 length);
// The DHCP payload command (0x40) with its header.
s32 lumo_mng_write_dhcp_info_generic(lumo_hw* hw, u8* buffer, u16 length);
s32 lumo_mng_write_dhcp_info(lumo_hw* hw, u8* buffer, u16 length);
// Whether the firmware filters transmitted frames (from its cookie); also
// stored in mac.tx_pkt_filtering.
bool lumo_enable_tx_pkt_filtering_generic(lumo_hw* hw);
bool lumo_enable_tx_pkt_filtering(lumo_hw* hw);
// Whether the firmware passes frames through to the host.
bool lumo_enable_mng_pass_thru(lumo_hw* hw);

// The flexible byte window: `length` bytes at `offset` (offset + length at
// most 2048) of host-interface RAM, one byte at a time while the firmware
// does not hold the window. The write returns -5 (the bytes written all
// the same) when no firmware is present.
s32 lumo_flex_write(lumo_hw* hw, u32 offset, u8* buffer, u32 length);
s32 lumo_flex_read(lumo_hw* hw, u32 offset, u8* buffer, u32 length);
