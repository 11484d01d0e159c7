// The host interface of the management firmware: command RAM writes, the
// command header and the enable check the MAC table's defaults use.
#include "shared/lumo/lumo_manage.h"

#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_regs.h"

u8 lumo_calculate_checksum(u8* buffer, u32 length) {
    LUMO_DEBUG_FUNC();
    if (buffer == nullptr || length == 0) {
        return 0;
    }
    u8 sum = 0;
    for (u32 i = 0; i < length; i++) {
        sum = static_cast<u8>(sum + buffer[i]);
    }
    return static_cast<u8>(0 - sum);
}

s32 lumo_mng_enable_host_if_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (!hw->mac.arc_subsystem_valid) {
        LUMO_DEBUG_OUT("%s: ARC subsystem not valid.\n");
        return LUMO_ERR_HOST_INTERFACE;
    }
    u32 hicr = lumo_read_reg(hw, LUMO_HICR);
    if ((hicr & LUMO_HICR_EN) == 0) {
        LUMO_DEBUG_OUT("%s: LUMO_HOST_EN bit disabled.\n");
        return LUMO_ERR_HOST_INTERFACE;
    }
    // The firmware clears the command bit when it has taken the last command.
    for (u32 check = 0; check < 10; check++) {
        hicr = lumo_read_reg(hw, LUMO_HICR);
        if ((hicr & LUMO_HICR_C) == 0) {
            return LUMO_SUCCESS;
        }
        lumo_msec_delay(1);
    }
    LUMO_DEBUG_OUT("%s: Previous command timeout failed .\n");
    return LUMO_ERR_HOST_INTERFACE;
}

// Host-interface RAM is written in whole dwords, byte 0 lowest.
s32 lumo_mng_host_if_write_generic(lumo_hw* hw, u8* buffer, u16 length, u16 offset, u8* sum) {
    LUMO_DEBUG_FUNC();
    if (length == 0 || static_cast<u32>(offset) + length > LUMO_HI_MAX_MNG_DATA_LENGTH || buffer == nullptr ||
        sum == nullptr) {
        return LUMO_ERR_PARAM;
    }
    u32 remaining = length;
    u32 dword_index = offset >> 2;
    const u32 prev_bytes = offset & 3;
    if (prev_bytes != 0) {
        // Keep the bytes before the offset; never take more than the buffer holds.
        u32 data = lumo_read_reg_array(hw, LUMO_HOST_IF, dword_index);
        for (u32 j = prev_bytes; j < 4 && remaining != 0; j++) {
            const u8 byte = *buffer++;
            data = (data & ~(0xFFu << (j * 8))) | (static_cast<u32>(byte) << (j * 8));
            *sum = static_cast<u8>(*sum + byte);
            remaining--;
        }
        lumo_write_reg_array(hw, LUMO_HOST_IF, dword_index, data);
        dword_index++;
    }
    while (remaining != 0) {
        // A last partial dword is padded with zero bytes, which add nothing to the sum.
        u32 data = 0;
        for (u32 j = 0; j < 4 && remaining != 0; j++) {
            const u8 byte = *buffer++;
            data |= static_cast<u32>(byte) << (j * 8);
            *sum = static_cast<u8>(*sum + byte);
            remaining--;
        }
        lumo_write_reg_array(hw, LUMO_HOST_IF, dword_index, data);
        dword_index++;
    }
    return LUMO_SUCCESS;
}

s32 lumo_mng_write_cmd_header_generic(lumo_hw* hw, lumo_host_mng_command_header* hdr) {
    LUMO_DEBUG_FUNC();
    if (hdr == nullptr) {
        return LUMO_ERR_NULL_ARGUMENT;
    }
    // The checksum byte holds the payload's running sum; the result makes
    // header and payload add up to 0.
    u8 bytes[8] = {
        hdr->command_id,
        hdr->checksum,
        static_cast<u8>(hdr->reserved1),
        static_cast<u8>(hdr->reserved1 >> 8),
        static_cast<u8>(hdr->reserved2),
        static_cast<u8>(hdr->reserved2 >> 8),
        static_cast<u8>(hdr->command_length),
        static_cast<u8>(hdr->command_length >> 8),
    };
    hdr->checksum = lumo_calculate_checksum(bytes, sizeof(bytes));
    bytes[1] = hdr->checksum;
    for (u32 i = 0; i < 2; i++) {
        const u32 data = static_cast<u32>(bytes[i * 4]) | (static_cast<u32>(bytes[i * 4 + 1]) << 8) |
                         (static_cast<u32>(bytes[i * 4 + 2]) << 16) | (static_cast<u32>(bytes[i * 4 + 3]) << 24);
        lumo_write_reg_array(hw, LUMO_HOST_IF, i, data);
        lumo_write_flush(hw);
    }
    return LUMO_SUCCESS;
}
