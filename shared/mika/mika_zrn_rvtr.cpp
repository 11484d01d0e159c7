// The second 10-gigabit MAC generation's (zrn) Rivtar flow filters: the
// flow input record and its accessors, the hardware's keyed hash over it,
// the table initialisation in signature and perfect-match mode, adding a
// filter of either kind and re-initialising the tables.
#include "shared/mika/mika_osdep.h"
#include "shared/mika/mika_zrn.h"

#include <cstring>

#define MIKA_RVTRCTRL 0x0EE00u
#define MIKA_RVTRCTRL_INIT_DONE 0x00000008u
#define MIKA_RVTRIPV6(n) (0x0EE0Cu + 4u * (n))  // source IPv6 words 1-3
#define MIKA_RVTRIPSA 0x0EE18u
#define MIKA_RVTRIPDA 0x0EE1Cu
#define MIKA_RVTRPORT 0x0EE20u
#define MIKA_RVTRVLAN 0x0EE24u
#define MIKA_RVTRHASH 0x0EE28u
#define MIKA_RVTRCMD 0x0EE2Cu
#define MIKA_RVTRCMD_MASK 0x00000003u
#define MIKA_RVTRCMD_ADD_FLOW 0x00000001u
#define MIKA_RVTRCMD_FILTER_UPDATE 0x00000008u
#define MIKA_RVTRCMD_IPV6_DST 0x00000010u
#define MIKA_RVTRCMD_IPV6 0x00000080u
#define MIKA_RVTRCMD_CLEAR_HT 0x00000100u
#define MIKA_RVTRCMD_LAST 0x00000800u
#define MIKA_RVTRCMD_QUEUE_EN 0x00008000u
#define MIKA_RVTRFREE 0x0EE38u
#define MIKA_RVTRDIP4M 0x0EE3Cu
#define MIKA_RVTRSIP4M 0x0EE40u
#define MIKA_RVTRTCPM 0x0EE44u
#define MIKA_RVTRUDPM 0x0EE48u
#define MIKA_RVTRUSTAT 0x0EE50u
#define MIKA_RVTRFSTAT 0x0EE54u
#define MIKA_RVTRMATCH 0x0EE58u
#define MIKA_RVTRMISS 0x0EE5Cu
#define MIKA_RVTRLEN 0x0EE4Cu
#define MIKA_RVTRHKEY 0x0EE68u
#define MIKA_RVTRSKEY 0x0EE6Cu
#define MIKA_RVTRM 0x0EE70u
#define MIKA_RXPBSIZE(n) (0x03C00u + 4u * (n))

// The bucket-hash and signature-hash keys: fixed choices, used as numbers
// by the software hash and written to the hardware byte-reversed.
#define MIKA_RVTR_BUCKET_KEY 0x3DAD14E2u
#define MIKA_RVTR_SIGNATURE_KEY 0x174D3614u

static u32 mika_rvtr_reverse(u32 key) {
    return (key >> 24) | ((key >> 8) & 0xFF00u) | ((key << 8) & 0xFF0000u) | (key << 24);
}

static void mika_qsk_put_word(u8* at, u32 value) {
    for (u32 b = 0; b < 4; b++) {
        at[b] = static_cast<u8>(value >> (8 * b));
    }
}

static u32 mika_qsk_word(const u8* at) {
    return static_cast<u32>(at[0]) | static_cast<u32>(at[1]) << 8 | static_cast<u32>(at[2]) << 16 |
           static_cast<u32>(at[3]) << 24;
}

u32 mika_rvtr_bucket_key_zrn(void) {
    return MIKA_RVTR_BUCKET_KEY;
}

u32 mika_rvtr_signature_key_zrn(void) {
    return MIKA_RVTR_SIGNATURE_KEY;
}

// ---- Accessors ----

s32 mika_qsk_set_vlan_id_zrn(mika_qsk_input* input, u16 vlan) {
    MIKA_DEBUG_FUNC();
    input->formatted[MIKA_QSK_VLAN] = static_cast<u8>(vlan);
    input->formatted[MIKA_QSK_VLAN + 1] = static_cast<u8>(vlan >> 8);
    return 0;
}

s32 mika_qsk_get_vlan_id_zrn(const mika_qsk_input* input, u16* vlan) {
    MIKA_DEBUG_FUNC();
    *vlan = static_cast<u16>(input->formatted[MIKA_QSK_VLAN] | input->formatted[MIKA_QSK_VLAN + 1] << 8);
    return 0;
}

// IPv6 words 4, 3, 2, 1 from the field's start; an IPv4 address is word 1.
static void mika_qsk_set_ipv6(u8* field, u32 word1, u32 word2, u32 word3, u32 word4) {
    mika_qsk_put_word(field, word4);
    mika_qsk_put_word(field + 4, word3);
    mika_qsk_put_word(field + 8, word2);
    mika_qsk_put_word(field + 12, word1);
}

static void mika_qsk_get_ipv6(const u8* field, u32* word1, u32* word2, u32* word3, u32* word4) {
    *word4 = mika_qsk_word(field);
    *word3 = mika_qsk_word(field + 4);
    *word2 = mika_qsk_word(field + 8);
    *word1 = mika_qsk_word(field + 12);
}

s32 mika_qsk_set_src_ipv4_zrn(mika_qsk_input* input, u32 address) {
    MIKA_DEBUG_FUNC();
    mika_qsk_put_word(input->formatted + MIKA_QSK_SRC_IP + 12, address);
    return 0;
}

s32 mika_qsk_get_src_ipv4_zrn(const mika_qsk_input* input, u32* address) {
    MIKA_DEBUG_FUNC();
    *address = mika_qsk_word(input->formatted + MIKA_QSK_SRC_IP + 12);
    return 0;
}

s32 mika_qsk_set_dst_ipv4_zrn(mika_qsk_input* input, u32 address) {
    MIKA_DEBUG_FUNC();
    mika_qsk_put_word(input->formatted + MIKA_QSK_DST_IP + 12, address);
    return 0;
}

s32 mika_qsk_get_dst_ipv4_zrn(const mika_qsk_input* input, u32* address) {
    MIKA_DEBUG_FUNC();
    *address = mika_qsk_word(input->formatted + MIKA_QSK_DST_IP + 12);
    return 0;
}

s32 mika_qsk_set_src_ipv6_zrn(mika_qsk_input* input, u32 word1, u32 word2, u32 word3, u32 word4) {
    MIKA_DEBUG_FUNC();
    mika_qsk_set_ipv6(input->formatted + MIKA_QSK_SRC_IP, word1, word2, word3, word4);
    return 0;
}

s32 mika_qsk_get_src_ipv6_zrn(const mika_qsk_input* input, u32* word1, u32* word2, u32* word3, u32* word4) {
    MIKA_DEBUG_FUNC();
    mika_qsk_get_ipv6(input->formatted + MIKA_QSK_SRC_IP, word1, word2, word3, word4);
    return 0;
}

s32 mika_qsk_set_dst_ipv6_zrn(mika_qsk_input* input, u32 word1, u32 word2, u32 word3, u32 word4) {
    MIKA_DEBUG_FUNC();
    mika_qsk_set_ipv6(input->formatted + MIKA_QSK_DST_IP, word1, word2, word3, word4);
    return 0;
}

s32 mika_qsk_get_dst_ipv6_zrn(const mika_qsk_input* input, u32* word1, u32* word2, u32* word3, u32* word4) {
    MIKA_DEBUG_FUNC();
    mika_qsk_get_ipv6(input->formatted + MIKA_QSK_DST_IP, word1, word2, word3, word4);
    return 0;
}

// Ports are stored least significant byte first and read back as byte
// 0 << 8 | byte 1: the getter gives the two bytes exchanged.
s32 mika_qsk_set_src_port_zrn(mika_qsk_input* input, u16 port) {
    MIKA_DEBUG_FUNC();
    input->formatted[MIKA_QSK_SRC_PORT] = static_cast<u8>(port);
    input->formatted[MIKA_QSK_SRC_PORT + 1] = static_cast<u8>(port >> 8);
    return 0;
}

s32 mika_qsk_get_src_port_zrn(const mika_qsk_input* input, u16* port) {
    MIKA_DEBUG_FUNC();
    *port = static_cast<u16>(input->formatted[MIKA_QSK_SRC_PORT] << 8 | input->formatted[MIKA_QSK_SRC_PORT + 1]);
    return 0;
}

s32 mika_qsk_set_dst_port_zrn(mika_qsk_input* input, u16 port) {
    MIKA_DEBUG_FUNC();
    input->formatted[MIKA_QSK_DST_PORT] = static_cast<u8>(port);
    input->formatted[MIKA_QSK_DST_PORT + 1] = static_cast<u8>(port >> 8);
    return 0;
}

s32 mika_qsk_get_dst_port_zrn(const mika_qsk_input* input, u16* port) {
    MIKA_DEBUG_FUNC();
    *port = static_cast<u16>(input->formatted[MIKA_QSK_DST_PORT] << 8 | input->formatted[MIKA_QSK_DST_PORT + 1]);
    return 0;
}

s32 mika_qsk_set_flex_byte_zrn(mika_qsk_input* input, u16 flex) {
    MIKA_DEBUG_FUNC();
    input->formatted[MIKA_QSK_FLEX] = static_cast<u8>(flex);
    input->formatted[MIKA_QSK_FLEX + 1] = static_cast<u8>(flex >> 8);
    return 0;
}

s32 mika_qsk_get_flex_byte_zrn(const mika_qsk_input* input, u16* flex) {
    MIKA_DEBUG_FUNC();
    *flex = static_cast<u16>(input->formatted[MIKA_QSK_FLEX] | input->formatted[MIKA_QSK_FLEX + 1] << 8);
    return 0;
}

s32 mika_qsk_set_vm_pool_zrn(mika_qsk_input* input, u8 pool) {
    MIKA_DEBUG_FUNC();
    input->formatted[MIKA_QSK_POOL] = pool;
    return 0;
}

s32 mika_qsk_get_vm_pool_zrn(const mika_qsk_input* input, u8* pool) {
    MIKA_DEBUG_FUNC();
    *pool = input->formatted[MIKA_QSK_POOL];
    return 0;
}

s32 mika_qsk_set_l4type_zrn(mika_qsk_input* input, u8 type) {
    MIKA_DEBUG_FUNC();
    input->formatted[MIKA_QSK_L4TYPE] = type;
    return 0;
}

s32 mika_qsk_get_l4type_zrn(const mika_qsk_input* input, u8* type) {
    MIKA_DEBUG_FUNC();
    *type = input->formatted[MIKA_QSK_L4TYPE];
    return 0;
}

// ---- Hash ----

// The hardware's keyed XOR hash over 351 bits of the input: for every set
// bit of the (shifted) key stream, the 16 input bits at that position are
// XORed in.
u16 mika_qsk_compute_hash_zrn(const mika_qsk_input* input, u32 key) {
    u8 stream[48];
    for (u32 i = 0; i < sizeof(stream); i++) {
        stream[i] = static_cast<u8>(key >> (8 * (i % 4)));
    }
    u8 interim[44];
    interim[0] = static_cast<u8>(stream[0] >> 1);
    for (u32 i = 1; i < sizeof(interim); i++) {
        interim[i] = static_cast<u8>(stream[i - 1] << 7 | stream[i] >> 1);
    }
    u8 cyclic[46];
    for (u32 n = 0; n < sizeof(cyclic); n++) {
        cyclic[n] = input->formatted[(n + 40) % MIKA_QSK_INPUT_BYTES];
    }
    u8 bits[46];
    bits[0] = static_cast<u8>((cyclic[0] & 0x7F) >> 1);
    for (u32 i = 1; i < sizeof(bits); i++) {
        bits[i] = static_cast<u8>(cyclic[i - 1] << 7 | cyclic[i] >> 1);
    }
    u16 hash = 0;
    u32 k = 0;
    for (int i = 45, j = 43; k < 351 && i >= 2 && j >= 0; i--, j--) {
        for (u32 h = 0; h < 8 && k < 351; h++, k++) {
            if ((interim[j] >> h & 1u) == 0) {
                continue;
            }
            const u32 value = static_cast<u32>(bits[i]) >> h | static_cast<u32>(bits[i - 1]) << (8 - h) |
                              (static_cast<u32>(bits[i - 2]) & ((1u << h) - 1u)) << (16 - h);
            hash = static_cast<u16>(hash ^ value);
        }
    }
    return hash;
}

// ---- Tables ----

static s32 mika_init_rvtr_zrn(mika_hw* hw, u32 allocation, u32 base, bool perfect) {
    // Receive packet buffer 0 gives up the table's memory; the other
    // buffers get none.
    mika_write_reg(hw, MIKA_RXPBSIZE(0), mika_read_reg(hw, MIKA_RXPBSIZE(0)) - (1u << (16 + allocation)));
    for (u32 n = 1; n < 8; n++) {
        mika_write_reg(hw, MIKA_RXPBSIZE(n), 0);
    }
    if (allocation > 2) {
        return MIKA_ERR_CONFIG;
    }
    const u32 control = base + allocation + 1;
    mika_write_reg(hw, MIKA_RVTRHKEY, mika_rvtr_reverse(MIKA_RVTR_BUCKET_KEY));
    mika_write_reg(hw, MIKA_RVTRSKEY, mika_rvtr_reverse(MIKA_RVTR_SIGNATURE_KEY));
    mika_write_reg(hw, MIKA_RVTRCTRL, control);
    mika_write_flush(hw);
    for (u32 i = 0; i < 10; i++) {
        if (mika_read_reg(hw, MIKA_RVTRCTRL) & MIKA_RVTRCTRL_INIT_DONE) {
            return 0;
        }
        mika_msec_delay(1);
    }
    if (perfect) {
        MIKA_DEBUG_OUT("%s: Rivtar Perfect poll time exceeded!\n");
    } else {
        MIKA_DEBUG_OUT("%s: Rivtar Signature poll time exceeded!\n");
    }
    return 0;
}

s32 mika_init_rvtr_signature_zrn(mika_hw* hw, u32 allocation) {
    MIKA_DEBUG_FUNC();
    return mika_init_rvtr_zrn(hw, allocation, 0x4A060000u, false);
}

s32 mika_init_rvtr_perfect_zrn(mika_hw* hw, u32 allocation) {
    MIKA_DEBUG_FUNC();
    return mika_init_rvtr_zrn(hw, allocation, 0x4A067F30u, true);
}

// The command register's L4 code (bits 6:5) of a flow; 0 for none.
static u32 mika_rvtr_l4_bits(const mika_qsk_input* input) {
    switch (input->formatted[MIKA_QSK_L4TYPE] & 0x3u) {
    case 1:
        return 0x20;  // UDP
    case 2:
        return 0x40;  // TCP
    case 3:
        return 0x60;  // SCTP
    default:
        return 0;
    }
}

static bool mika_rvtr_ipv6(const mika_qsk_input* input) {
    return (input->formatted[MIKA_QSK_L4TYPE] & 0x4u) != 0;
}

s32 mika_rvtr_add_signature_filter_zrn(mika_hw* hw, const mika_qsk_input* input, u8 queue) {
    MIKA_DEBUG_FUNC();
    const u32 bucket = mika_qsk_compute_hash_zrn(input, MIKA_RVTR_BUCKET_KEY);
    const u32 signature = mika_qsk_compute_hash_zrn(input, MIKA_RVTR_SIGNATURE_KEY);
    const u32 l4 = mika_rvtr_l4_bits(input);
    if (l4 == 0) {
        MIKA_DEBUG_OUT("%s:  Error on l4type input\n");
        return MIKA_ERR_CONFIG;
    }
    u32 command = MIKA_RVTRCMD_ADD_FLOW | MIKA_RVTRCMD_FILTER_UPDATE | MIKA_RVTRCMD_LAST | MIKA_RVTRCMD_QUEUE_EN | l4;
    if (mika_rvtr_ipv6(input)) {
        command |= MIKA_RVTRCMD_IPV6;
    }
    mika_write_reg(hw, MIKA_RVTRM, 0x7);
    const u32 hash = (bucket & 0x7FFFu) | signature << 16;
    MIKA_DEBUG_OUT("%s: Tx Queue=%x hash=%x\n", queue, hash & 0x7FFF7FFFu);
    mika_write_reg(hw, MIKA_RVTRHASH, hash);
    mika_write_reg(hw, MIKA_RVTRCMD, command | static_cast<u32>(queue) << 16);
    return 0;
}

s32 mika_rvtr_add_perfect_filter_zrn(mika_hw* hw, const mika_qsk_input* input, const mika_qsk_input_masks* masks,
                                     u16 soft, u8 queue) {
    MIKA_DEBUG_FUNC();
    u32 command = mika_rvtr_l4_bits(input);
    if (command == 0) {
        MIKA_DEBUG_OUT("%s:  Error on l4type input\n");
        return MIKA_ERR_CONFIG;
    }
    const u32 bucket = mika_qsk_compute_hash_zrn(input, MIKA_RVTR_BUCKET_KEY);
    const bool ipv6 = mika_rvtr_ipv6(input);
    u32 source[4] = {0, 0, 0, 0};
    mika_qsk_get_src_ipv6_zrn(input, &source[0], &source[1], &source[2], &source[3]);
    if (ipv6) {
        mika_write_reg(hw, MIKA_RVTRIPV6(0), source[0]);
        mika_write_reg(hw, MIKA_RVTRIPV6(1), source[1]);
        mika_write_reg(hw, MIKA_RVTRIPV6(2), source[2]);
        mika_write_reg(hw, MIKA_RVTRIPSA, source[3]);
        command |= MIKA_RVTRCMD_IPV6 | MIKA_RVTRCMD_IPV6_DST;
    } else {
        mika_write_reg(hw, MIKA_RVTRIPSA, source[0]);
    }
    u32 destination = 0;
    mika_qsk_get_dst_ipv4_zrn(input, &destination);
    mika_write_reg(hw, MIKA_RVTRIPDA, destination);
    u16 vlan = 0;
    u16 flex = 0;
    u16 sourcePort = 0;
    u16 destinationPort = 0;
    mika_qsk_get_vlan_id_zrn(input, &vlan);
    mika_qsk_get_flex_byte_zrn(input, &flex);
    mika_qsk_get_src_port_zrn(input, &sourcePort);
    mika_qsk_get_dst_port_zrn(input, &destinationPort);
    mika_write_reg(hw, MIKA_RVTRVLAN, static_cast<u32>(flex) << 16 | vlan);
    mika_write_reg(hw, MIKA_RVTRPORT, static_cast<u32>(destinationPort) << 16 | sourcePort);
    mika_write_reg(hw, MIKA_RVTRSIP4M, !ipv6 && source[0] != 0 ? masks->src_ip_mask : 0xFFFFFFFFu);
    mika_write_reg(hw, MIKA_RVTRDIP4M, !ipv6 && destination != 0 ? masks->dst_ip_mask : 0xFFFFFFFFu);
    const u32 portMask = static_cast<u32>(destinationPort != 0 ? masks->dst_port_mask : 0xFFFFu) << 16 |
                         (sourcePort != 0 ? masks->src_port_mask : 0xFFFFu);
    if ((command & 0x60u) == 0x20u) {
        mika_write_reg(hw, MIKA_RVTRUDPM, portMask);
    } else if ((command & 0x60u) == 0x40u) {
        mika_write_reg(hw, MIKA_RVTRTCPM, portMask);
    }
    u32 fields = 0x24;
    if (masks->vlan_id_mask != 0 || vlan == 0) {
        fields |= 0x3;
    }
    if (masks->flex_mask != 0 || flex == 0) {
        fields |= 0x10;
    }
    mika_write_reg(hw, MIKA_RVTRM, fields);
    mika_write_reg(hw, MIKA_RVTRHASH, (bucket & 0x7FFFu) | static_cast<u32>(soft) << 16);
    mika_write_reg(hw, MIKA_RVTRCMD, static_cast<u32>(queue) << 16 | 0x8809u | command);
    return 0;
}

s32 mika_reinit_rvtr_tables_zrn(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    const u32 control = mika_read_reg(hw, MIKA_RVTRCTRL);
    u32 polls = 0;
    while ((mika_read_reg(hw, MIKA_RVTRCMD) & MIKA_RVTRCMD_MASK) != 0) {
        if (++polls >= 10) {
            MIKA_DEBUG_OUT("%s: Rivtar previous command isn't complete, aborting table re-initialization. \n");
            return MIKA_ERR_RVTR_REINIT_FAILED;
        }
        mika_usec_delay(10);
    }
    mika_write_reg(hw, MIKA_RVTRFREE, 0);
    mika_write_flush(hw);
    mika_write_reg(hw, MIKA_RVTRCMD, mika_read_reg(hw, MIKA_RVTRCMD) | MIKA_RVTRCMD_CLEAR_HT);
    mika_write_flush(hw);
    mika_write_reg(hw, MIKA_RVTRCMD, mika_read_reg(hw, MIKA_RVTRCMD) & ~MIKA_RVTRCMD_CLEAR_HT);
    mika_write_flush(hw);
    mika_write_reg(hw, MIKA_RVTRHASH, 0);
    mika_write_flush(hw);
    mika_write_reg(hw, MIKA_RVTRCTRL, control & ~MIKA_RVTRCTRL_INIT_DONE);
    mika_write_flush(hw);
    bool done = false;
    for (u32 i = 0; i < 10 && !done; i++) {
        done = (mika_read_reg(hw, MIKA_RVTRCTRL) & MIKA_RVTRCTRL_INIT_DONE) != 0;
        if (!done) {
            mika_usec_delay(10);
        }
    }
    if (!done) {
        MIKA_DEBUG_OUT("%s: Rivtar Signature poll time exceeded!\n");
        return MIKA_ERR_RVTR_REINIT_FAILED;
    }
    (void)mika_read_reg(hw, MIKA_RVTRUSTAT);
    (void)mika_read_reg(hw, MIKA_RVTRFSTAT);
    (void)mika_read_reg(hw, MIKA_RVTRMATCH);
    (void)mika_read_reg(hw, MIKA_RVTRMISS);
    (void)mika_read_reg(hw, MIKA_RVTRLEN);
    return 0;
}
