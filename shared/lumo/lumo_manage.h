// The host interface of the management firmware: the pieces the MAC table's
// defaults use.
#pragma once

#include "shared/lumo/lumo_hw.h"

// The two's complement of the byte sum; 0 for no bytes.
u8 lumo_calculate_checksum(u8* buffer, u32 length);
s32 lumo_mng_enable_host_if_generic(lumo_hw* hw);
s32 lumo_mng_host_if_write_generic(lumo_hw* hw, u8* buffer, u16 length, u16 offset, u8* sum);
s32 lumo_mng_write_cmd_header_generic(lumo_hw* hw, lumo_host_mng_command_header* hdr);
