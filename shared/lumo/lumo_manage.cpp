// The host interface of the management firmware: command RAM writes, the
// command header and the enable check the MAC table's defaults use.
#include "shared/lumo/lumo_manage.h"

#include "shared/lumo/lumo_api.h"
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

// ---- Firmware mode, commands, cookie, pass-through ----

#define LUMO_FWSM_MODE_MASK 0x0000000Eu
#define LUMO_FWSM_MODE_SHIFT 1
#define LUMO_MNG_IAMT_MODE 0x3
#define LUMO_MNG_PASS_THRU_MODE 0x2
#define LUMO_FACTPS_MNGCG 0x20000000u
#define LUMO_MANC_SMBUS_EN 0x00000001u
#define LUMO_MANC_ASF_EN 0x00000002u
#define LUMO_MANC_RCV_TCO_EN 0x00020000u
#define LUMO_HI_MAX_BLOCK_BYTE_LENGTH 1792
#define LUMO_HI_COMMAND_TIMEOUT 500  // 1 ms apart
#define LUMO_MNG_DHCP_COMMAND_OFFSET 8
#define LUMO_MNG_DHCP_TX_PAYLOAD_CMD 0x40
#define LUMO_MNG_DHCP_COOKIE_OFFSET 0x6F0  // in host-interface RAM, bytes
#define LUMO_MNG_DHCP_COOKIE_LENGTH 16
#define LUMO_MNG_DHCP_COOKIE_STATUS_PARSING 0x01
#define LUMO_IAMT_SIGNATURE 0x4B4C4F57u  // "WOLK", little-endian

static u32 lumo_fwsm_mode(lumo_hw* hw) {
    return (lumo_read_reg(hw, LUMO_FWSM) & LUMO_FWSM_MODE_MASK) >> LUMO_FWSM_MODE_SHIFT;
}

bool lumo_check_mng_mode_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    return lumo_fwsm_mode(hw) == LUMO_MNG_IAMT_MODE;
}

s32 lumo_host_interface_command(lumo_hw* hw, u32* buffer, u32 length) {
    LUMO_DEBUG_FUNC();
    if (!hw->mac.arc_subsystem_valid) {
        LUMO_DEBUG_OUT("%s: Hardware doesn't support host interface command.\n");
        return LUMO_SUCCESS;
    }
    if (!hw->mac.asf_firmware_present) {
        LUMO_DEBUG_OUT("%s: Firmware is not present.\n");
        return LUMO_SUCCESS;
    }
    if (buffer == nullptr || length == 0 || (length & 3) != 0 || length > LUMO_HI_MAX_BLOCK_BYTE_LENGTH) {
        LUMO_DEBUG_OUT("%s: Buffer length failure.\n");
        return LUMO_ERR_HOST_INTERFACE;
    }
    const u32 hicr = lumo_read_reg(hw, LUMO_HICR);
    if ((hicr & LUMO_HICR_EN) == 0) {
        LUMO_DEBUG_OUT("%s: LUMO_HOST_EN bit disabled.\n");
        return LUMO_ERR_HOST_INTERFACE;
    }
    const u32 dwords = length >> 2;
    for (u32 i = 0; i < dwords; i++) {
        lumo_write_reg_array(hw, LUMO_HOST_IF, i, buffer[i]);
    }
    lumo_write_reg(hw, LUMO_HICR, hicr | LUMO_HICR_C);

    u32 status = hicr | LUMO_HICR_C;
    for (u32 i = 0; i < LUMO_HI_COMMAND_TIMEOUT; i++) {
        status = lumo_read_reg(hw, LUMO_HICR);
        if ((status & LUMO_HICR_C) == 0) {
            break;
        }
        lumo_msec_delay(1);
    }
    if ((status & LUMO_HICR_C) != 0 || (status & LUMO_HICR_SV) == 0) {
        LUMO_DEBUG_OUT("%s: Command has failed with no status valid.\n");
        return LUMO_ERR_HOST_INTERFACE;
    }
    for (u32 i = 0; i < dwords; i++) {
        buffer[i] = lumo_read_reg_array(hw, LUMO_HOST_IF, i);
    }
    return LUMO_SUCCESS;
}

s32 lumo_mng_write_dhcp_info_generic(lumo_hw* hw, u8* buffer, u16 length) {
    LUMO_DEBUG_FUNC();
    lumo_host_mng_command_header hdr = {};
    hdr.command_id = LUMO_MNG_DHCP_TX_PAYLOAD_CMD;
    hdr.command_length = length;

    s32 ret_val = lumo_mng_enable_host_if(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_mng_host_if_write(hw, buffer, length, LUMO_MNG_DHCP_COMMAND_OFFSET, &hdr.checksum);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_mng_write_cmd_header(hw, &hdr);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    lumo_write_reg(hw, LUMO_HICR, lumo_read_reg(hw, LUMO_HICR) | LUMO_HICR_C);
    return LUMO_SUCCESS;
}

s32 lumo_mng_write_dhcp_info(lumo_hw* hw, u8* buffer, u16 length) {
    return lumo_mng_write_dhcp_info_generic(hw, buffer, length);
}

bool lumo_enable_tx_pkt_filtering_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    hw->mac.tx_pkt_filtering = 1;
    if (!lumo_check_mng_mode(hw)) {
        hw->mac.tx_pkt_filtering = 0;
        return false;
    }
    if (lumo_mng_enable_host_if(hw) != LUMO_SUCCESS) {
        hw->mac.tx_pkt_filtering = 0;
        return false;
    }
    for (u32 i = 0; i < LUMO_MNG_DHCP_COOKIE_LENGTH / 4; i++) {
        const u32 data = lumo_read_reg_array(hw, LUMO_HOST_IF, (LUMO_MNG_DHCP_COOKIE_OFFSET >> 2) + i);
        for (u32 j = 0; j < 4; j++) {
            hw->mng_cookie[i * 4 + j] = static_cast<u8>(data >> (j * 8));
        }
    }
    const u8 stored = hw->mng_cookie[15];
    hw->mng_cookie[15] = 0;
    const u8 computed = lumo_calculate_checksum(hw->mng_cookie, LUMO_MNG_DHCP_COOKIE_LENGTH);
    hw->mng_cookie[15] = stored;
    const u32 signature = static_cast<u32>(hw->mng_cookie[0]) | (static_cast<u32>(hw->mng_cookie[1]) << 8) |
                          (static_cast<u32>(hw->mng_cookie[2]) << 16) | (static_cast<u32>(hw->mng_cookie[3]) << 24);
    // A cookie that cannot be trusted: assume the firmware filters.
    if (stored == computed && signature == LUMO_IAMT_SIGNATURE) {
        if ((hw->mng_cookie[4] & LUMO_MNG_DHCP_COOKIE_STATUS_PARSING) == 0) {
            hw->mac.tx_pkt_filtering = 0;
        }
    }
    return hw->mac.tx_pkt_filtering != 0;
}

bool lumo_enable_tx_pkt_filtering(lumo_hw* hw) {
    return lumo_enable_tx_pkt_filtering_generic(hw);
}

bool lumo_enable_mng_pass_thru(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (!hw->mac.asf_firmware_present) {
        return false;
    }
    const u32 manc = lumo_read_reg(hw, LUMO_MANC);
    if ((manc & LUMO_MANC_RCV_TCO_EN) == 0) {
        return false;
    }
    if (hw->mac.has_fwsm) {
        const u32 factps = lumo_read_reg(hw, LUMO_FACTPS);
        return (factps & LUMO_FACTPS_MNGCG) == 0 && lumo_fwsm_mode(hw) == LUMO_MNG_PASS_THRU_MODE;
    }
    if (hw->mac.type == lumo_zqm || hw->mac.type == lumo_zqv) {
        u16 data = 0;
        (void)lumo_read_nvm(hw, 0x000F, 1, &data);
        const u32 factps = lumo_read_reg(hw, LUMO_FACTPS);
        return (factps & LUMO_FACTPS_MNGCG) == 0 && (data & 0x6000) == 0x4000;
    }
    return (manc & (LUMO_MANC_SMBUS_EN | LUMO_MANC_ASF_EN)) == LUMO_MANC_SMBUS_EN;
}

// ---- The flexible byte window ----
//
// Bytes of host-interface RAM the firmware shares with the host, one byte
// access at a time while the firmware does not hold the window.

#define LUMO_FLEX_WINDOW_BYTES 2048
#define LUMO_MANC_FLEX_BUSY 0x40000000u
#define LUMO_FLEX_BUSY_CHECKS 10  // 5 ms apart

static s32 lumo_flex_check_request(lumo_hw* hw, u32 offset, const u8* buffer, u32 length) {
    // Computed wide: a large offset must not wrap past the bound.
    if (buffer == nullptr || length == 0 || static_cast<u64>(offset) + length > LUMO_FLEX_WINDOW_BYTES) {
        return LUMO_ERR_PARAM;
    }
    if (!(lumo_read_reg(hw, LUMO_MANC) & LUMO_MANC_SMBUS_EN)) {
        return LUMO_ERR_HOST_INTERFACE;
    }
    return LUMO_SUCCESS;
}

static s32 lumo_flex_wait_idle(lumo_hw* hw) {
    for (u32 i = 0; i < LUMO_FLEX_BUSY_CHECKS; i++) {
        if (!(lumo_read_reg(hw, LUMO_MANC) & LUMO_MANC_FLEX_BUSY)) {
            return LUMO_SUCCESS;
        }
        lumo_msec_delay(5);
    }
    return LUMO_ERR_HOST_INTERFACE;
}

s32 lumo_flex_write(lumo_hw* hw, u32 offset, u8* buffer, u32 length) {
    LUMO_DEBUG_FUNC();
    // Without firmware the bytes still go out, but the caller learns it.
    const s32 result = hw->mac.asf_firmware_present ? LUMO_SUCCESS : LUMO_ERR_MAC_TYPE;
    const s32 ret_val = lumo_flex_check_request(hw, offset, buffer, length);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    for (u32 i = 0; i < length; i++) {
        if (lumo_flex_wait_idle(hw) != LUMO_SUCCESS) {
            return LUMO_ERR_HOST_INTERFACE;
        }
        lumo_write_reg8(hw, LUMO_HOST_IF + offset + i, buffer[i]);
    }
    return result;
}

s32 lumo_flex_read(lumo_hw* hw, u32 offset, u8* buffer, u32 length) {
    LUMO_DEBUG_FUNC();
    if (!hw->mac.asf_firmware_present) {
        return LUMO_ERR_HOST_INTERFACE;
    }
    if (!hw->mac.arc_subsystem_valid) {
        LUMO_DEBUG_OUT("%s: Flex Manageability registers and ARC subsystem not enabled.\n");
        return LUMO_ERR_HOST_INTERFACE;
    }
    const s32 ret_val = lumo_flex_check_request(hw, offset, buffer, length);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    for (u32 i = 0; i < length; i++) {
        // The first read may catch the byte while the firmware changes it:
        // the second one counts.
        for (u32 pass = 0; pass < 2; pass++) {
            if (lumo_flex_wait_idle(hw) != LUMO_SUCCESS) {
                return LUMO_ERR_HOST_INTERFACE;
            }
            buffer[i] = lumo_read_reg8(hw, LUMO_HOST_IF + offset + i);
        }
    }
    return LUMO_SUCCESS;
}
