// The zrn's Rivtar flow filters: the flow input and its accessors, the
// keyed hash, and what the table initialisation, the two kinds of filter,
// the re-initialisation and module 3's set-up write on a simulated port.
#include "tests/tengig/module3_offload.h"

#include "access/src/oxaoffload.h"
#include "shared/mika/mika_zrn.h"

namespace {

using tgtest::kZrn;
using tgtest::Module3Offload;

// Clears the whole input first, because the hash runs over the formatted bytes and leftovers in
// unset fields would change it. Ports and addresses are given as plain numbers, so source port
// 0x1234 ends up as bytes 34 12. In l4, 1 is UDP, 2 is TCP and bit 2 marks IPv6.
mika_qsk_input Flow(u32 source, u32 destination, u16 sourcePort, u16 destinationPort, u8 l4) {
    mika_qsk_input input;
    memset(&input, 0, sizeof(input));
    mika_qsk_set_src_ipv4_zrn(&input, source);
    mika_qsk_set_dst_ipv4_zrn(&input, destination);
    mika_qsk_set_src_port_zrn(&input, sourcePort);
    mika_qsk_set_dst_port_zrn(&input, destinationPort);
    mika_qsk_set_l4type_zrn(&input, l4);
    return input;
}

TEST(RivtarHash, ZeroLinearAndAKnownVector) {
    mika_qsk_input zero;
    memset(&zero, 0, sizeof(zero));
    const mika_qsk_input a = Flow(0xC0A80001, 0xC0A80002, 0x1234, 0x0050, 2);
    const mika_qsk_input b = Flow(0x0A000001, 0x0A0000FE, 0x9999, 0x01BB, 1);
    // The hash has no constant term: an input without set bits gives 0 under each key tried, and
    // key 0 gives 0 even for a filled input.
    for (u32 key : {0u, 1u, 0x12345678u, 0xFFFFFFFFu}) {
        EXPECT_EQ(mika_qsk_compute_hash_zrn(&zero, key), 0u) << key;
    }
    EXPECT_EQ(mika_qsk_compute_hash_zrn(&a, 0), 0u);
    mika_qsk_input x;
    for (u32 i = 0; i < MIKA_QSK_INPUT_BYTES; ++i) {
        // Fills x byte by byte with a XOR b. As the hash is linear over XOR, its value for x must
        // equal the XOR of the two separate hashes.
        x.formatted[i] = static_cast<u8>(a.formatted[i] ^ b.formatted[i]);
    }
    for (u32 key : {0x12345678u, 0xDEADBEEFu}) {
        EXPECT_EQ(mika_qsk_compute_hash_zrn(&x, key),
                  mika_qsk_compute_hash_zrn(&a, key) ^ mika_qsk_compute_hash_zrn(&b, key));
    }
    // Source 01 00 A8 C0 at 14-17, destination 02 00 A8 C0 at 30-33,
    // 34 12 50 00 at 34-37, TCP at 41.
    const u8 expected[MIKA_QSK_INPUT_BYTES] = {0, 0, 0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0,
                                               1, 0, 0xA8, 0xC0, 0,    0,    0,    0,    0,    0, 0, 0, 0, 0,
                                               0, 0, 2,    0,    0xA8, 0xC0, 0x34, 0x12, 0x50, 0, 0, 0, 0, 2};
    EXPECT_EQ(memcmp(a.formatted, expected, sizeof(expected)), 0);
    // The fixed value catches what the linearity checks would let through, such as another bit
    // order that is still linear.
    EXPECT_EQ(mika_qsk_compute_hash_zrn(&a, 0x12345678), 0x37CAu);
}

TEST(RivtarHash, AccessorsRoundTrip) {
    mika_qsk_input input;
    memset(&input, 0, sizeof(input));
    mika_qsk_set_src_ipv6_zrn(&input, 0x11111111, 0x22222222, 0x33333333, 0x44444444);
    mika_qsk_set_dst_ipv6_zrn(&input, 0x55555555, 0x66666666, 0x77777777, 0x88888888);
    u32 w[4] = {0, 0, 0, 0};
    mika_qsk_get_src_ipv6_zrn(&input, &w[0], &w[1], &w[2], &w[3]);
    EXPECT_EQ(std::vector<u32>(w, w + 4), (std::vector<u32>{0x11111111, 0x22222222, 0x33333333, 0x44444444}));
    mika_qsk_get_dst_ipv6_zrn(&input, &w[0], &w[1], &w[2], &w[3]);
    EXPECT_EQ(std::vector<u32>(w, w + 4), (std::vector<u32>{0x55555555, 0x66666666, 0x77777777, 0x88888888}));
    EXPECT_EQ(input.formatted[2], 0x44u) << "word 4 first, low byte first";
    mika_qsk_set_src_port_zrn(&input, 0x1234);
    EXPECT_EQ(input.formatted[34], 0x34u);
    EXPECT_EQ(input.formatted[35], 0x12u);
    u16 port = 0;
    mika_qsk_get_src_port_zrn(&input, &port);
    // The port getter does not undo the setter. The setter stores 0x1234 as 34 12, and the getter
    // takes the first byte as the high one, giving 0x3412. The VLAN id, flex bytes and pool below
    // do come back unchanged.
    EXPECT_EQ(port, 0x3412u);
    mika_qsk_set_vlan_id_zrn(&input, 0x0ABC);
    mika_qsk_set_flex_byte_zrn(&input, 0x8100);
    mika_qsk_set_vm_pool_zrn(&input, 7);
    u16 vlan = 0;
    u16 flex = 0;
    u8 pool = 0;
    mika_qsk_get_vlan_id_zrn(&input, &vlan);
    mika_qsk_get_flex_byte_zrn(&input, &flex);
    mika_qsk_get_vm_pool_zrn(&input, &pool);
    EXPECT_EQ(vlan, 0x0ABCu);
    EXPECT_EQ(flex, 0x8100u);
    EXPECT_EQ(pool, 7u);
}

// Swaps the four bytes of a key: 0x12345678 gives 0x12, 0x3400, 0x560000 and 0x78000000, together
// 0x78563412.
u32 Reversed(u32 key) {
    return (key >> 24) | ((key >> 8) & 0xFF00u) | ((key << 8) & 0xFF0000u) | (key << 24);
}

TEST_F(Module3Offload, RivtarTablesAndFilters) {
    OXA_ADAPTER_HANDLE handle = Running(kZrn);
    ASSERT_NE(handle, nullptr);
    mika_hw* hw = OXA_MIKA_HW(handle);
    // Initialisation: buffer 0 reduced, the control value, the keys
    // byte-reversed, the done bit.
    SetReg(handle, 0x3C00, 0x80000);
    // Allocation 2 takes 0x40000 from buffer 0, so the 0x80000 set above leaves 0x40000.
    ASSERT_EQ(mika_init_rvtr_signature_zrn(hw, 2), 0);
    EXPECT_EQ(Reg(handle, 0x3C00), 0x40000u);
    EXPECT_EQ(Reg(handle, 0xEE00), 0x4A060003u | 0x8u);
    EXPECT_EQ(Reg(handle, 0xEE68), Reversed(mika_rvtr_bucket_key_zrn()));
    EXPECT_EQ(Reg(handle, 0xEE6C), Reversed(mika_rvtr_signature_key_zrn()));
    ASSERT_EQ(mika_init_rvtr_perfect_zrn(hw, 2), 0);
    EXPECT_EQ(Reg(handle, 0xEE00) & ~0x8u, 0x4A067F33u);
    SetReg(handle, 0x3C00, 0x80000);
    // Allocation 3 is refused, yet its 0x80000 is already gone from buffer 0. A caller that gets
    // this error cannot take the register as unchanged. The value was reloaded just before, so the
    // 0 read next comes from this call and not from the earlier initialisations.
    EXPECT_EQ(mika_init_rvtr_perfect_zrn(hw, 3), MIKA_ERR_CONFIG);
    EXPECT_EQ(Reg(handle, 0x3C00), 0u) << "reduced before the allocation was checked";

    // L4 type 0: refused without a register write.
    const mika_qsk_input none = Flow(0xC0A80001, 0xC0A80002, 0, 80, 0);
    mika_qsk_input_masks masks;
    memset(&masks, 0, sizeof(masks));
    masks.dst_port_mask = 0x00FF;
    // Empties the trace so that the check for no writes covers just the two refused calls.
    simhost::ClearTrace(host_);
    EXPECT_EQ(mika_rvtr_add_signature_filter_zrn(hw, &none, 1), MIKA_ERR_CONFIG);
    EXPECT_EQ(mika_rvtr_add_perfect_filter_zrn(hw, &none, &masks, 3, 1), MIKA_ERR_CONFIG);
    EXPECT_TRUE(Writes(handle).empty());

    // Signature commands by L4 type, IPv6 adding 0x80.
    const struct {
        u8 l4;
        // The command is 0x8809 with the L4 type shifted up by 5: TCP adds 0x40 for 0x8849, and 2
        // | 4 adds 0xC0 for 0x88C9.
        u32 command;
    } kinds[] = {{2, 0x8849}, {1, 0x8829}, {3, 0x8869}, {2 | 4, 0x88C9}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.l4);
        const mika_qsk_input flow = Flow(0xC0A80001, 0xC0A80002, 0x1234, 80, k.l4);
        ASSERT_EQ(mika_rvtr_add_signature_filter_zrn(hw, &flow, 5), 0);
        EXPECT_EQ(Reg(handle, 0xEE70), 7u);
        // The queue sits from bit 16 up. The low two bits, which tell an add from a remove, are
        // left out of the comparison.
        EXPECT_EQ(Reg(handle, 0xEE2C) & ~3u, (k.command | 5u << 16) & ~3u);
        const u32 hash = Reg(handle, 0xEE28);
        // One register carries both hashes: the bucket hash cut to 15 bits below, the signature
        // hash in the upper 16.
        EXPECT_EQ(hash & 0x7FFFu, mika_qsk_compute_hash_zrn(&flow, mika_rvtr_bucket_key_zrn()) & 0x7FFFu);
        EXPECT_EQ(hash >> 16, mika_qsk_compute_hash_zrn(&flow, mika_rvtr_signature_key_zrn()));
    }
    // A perfect UDP filter from port 0 to port 80.
    const mika_qsk_input udp = Flow(0xC0A80001, 0xC0A80002, 0, 80, 1);
    ASSERT_EQ(mika_rvtr_add_perfect_filter_zrn(hw, &udp, &masks, 9, 4), 0);
    // The destination mask 0x00FF fills the upper half. The source half reads 0xFFFF although
    // masks sets nothing for the source port, which is 0 in this flow.
    EXPECT_EQ(Reg(handle, 0xEE48), 0x00FFFFFFu);
    EXPECT_EQ(Reg(handle, 0xEE18), 0xC0A80001u);
    // Port 80 is stored as 50 00, the getter reads it as 0x5000, and the destination belongs in
    // the upper half.
    EXPECT_EQ(Reg(handle, 0xEE20), 0x50000000u) << "the getters' port values";
    EXPECT_EQ(Reg(handle, 0xEE28) >> 16, 9u);
    EXPECT_EQ(Reg(handle, 0xEE70), 0x37u);
    EXPECT_EQ(Reg(handle, 0xEE2C) & 0xFFFFFFFCu, (4u << 16 | 0x8809u | 0x20u) & 0xFFFFFFFCu);

    // Re-initialisation: the statistics read away, bit 3 back.
    SetReg(handle, 0xEE50, 7);
    ASSERT_EQ(mika_reinit_rvtr_tables_zrn(hw), 0);
    EXPECT_EQ(Reg(handle, 0xEE50), 0u);
    EXPECT_NE(Reg(handle, 0xEE00) & 0x8u, 0u);
}

TEST_F(Module3Offload, RivtarFaults) {
    OXA_ADAPTER_HANDLE handle =
        Running(kZrn, 1, [](simhost::HostSpec& setup) { setup.devices[0].tengigFaults.rivtarCommandStuck = true; });
    ASSERT_NE(handle, nullptr);
    mika_hw* hw = OXA_MIKA_HW(handle);
    const mika_qsk_input flow = Flow(0xC0A80001, 0xC0A80002, 0x1234, 80, 2);
    // The add reports success without waiting for the port to finish, which leaves the stuck
    // command for the re-initialisation to run into.
    ASSERT_EQ(mika_rvtr_add_signature_filter_zrn(hw, &flow, 1), 0);
    s32 status = 0;
    const std::string log =
        oxatest::DebugOutput(host_, OXA_DEBUG_SHARED_CODE, [&] { status = mika_reinit_rvtr_tables_zrn(hw); });
    EXPECT_EQ(status, MIKA_ERR_RVTR_REINIT_FAILED);
    EXPECT_NE(log.find("Rivtar previous command isn't complete, aborting table re-initialization."), std::string::npos)
        << log;
    // Starts over with the other fault, so both handle and hw have to be fetched again.
    Again();
    handle = Running(kZrn, 1, [](simhost::HostSpec& setup) { setup.devices[0].tengigFaults.rivtarInitStuck = true; });
    ASSERT_NE(handle, nullptr);
    hw = OXA_MIKA_HW(handle);
    const std::string init =
        oxatest::DebugOutput(host_, OXA_DEBUG_SHARED_CODE, [&] { status = mika_init_rvtr_signature_zrn(hw, 0); });
    // A timeout during initialisation is only logged and the status stays 0, whereas the stuck
    // command above fails the re-initialisation.
    EXPECT_EQ(status, 0);
    EXPECT_NE(init.find("Rivtar Signature poll time exceeded!"), std::string::npos) << init;
}

// The module's set-up from the adapter's flow-steering entries: an entry
// to add becomes a signature filter, one to remove a remove command with
// its two hashes, an entry without a source address is skipped.
TEST_F(Module3Offload, RivtarFiltersFromTheEntries) {
    OXA_ADAPTER_HANDLE handle = Running(kZrn);
    ASSERT_NE(handle, nullptr);
    // Sized for the adapter's full filter count, since the test hands over only a pointer and no
    // length.
    std::vector<u8> entries(OxaGetFilterCount(handle, OXA_FILTER_KIND_RV) * OXA_RV_FILTER_BYTES, 0);
    for (u32 i = 0; i < entries.size() / OXA_RV_FILTER_BYTES; ++i) {
        // Byte 46 selects the action: 0 adds and 1 removes, so a zeroed entry would not be marked
        // as skipped.
        entries[i * OXA_RV_FILTER_BYTES + 46] = 2;  // skipped
    }
    u8* add = entries.data();
    const u8 source[4] = {192, 168, 0, 1};
    const u8 destination[4] = {192, 168, 0, 2};
    memcpy(add + 16, source, 4);
    memcpy(add + 32, destination, 4);
    add[36] = 0x12;  // source port 0x1234 as the frame carries it
    add[37] = 0x34;
    add[39] = 80;
    add[43] = 0;  // TCP
    // Queue 6, which shows up as the 0x00060000 in the add command.
    add[44] = 6;
    add[46] = 0;
    u8* remove = entries.data() + OXA_RV_FILTER_BYTES;
    // Copied once the add entry is complete, so both entries describe the same flow and must
    // produce the same hashes.
    memcpy(remove, add, OXA_RV_FILTER_BYTES);
    remove[46] = 1;
    _OXA_RV_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.Entries = entries.data();
    ASSERT_EQ(OxaSetRVParams(handle, &params, 1), 0u);
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaSetOffloadMode(handle, 0x02000000), 0u);
    std::vector<std::string> commands;
    for (const std::string& w : Writes(handle)) {
        // Keeps only writes to the hash and command registers, in the order they were made.
        if (w.rfind("0x0EE2C=", 0) == 0 || w.rfind("0x0EE28=", 0) == 0) {
            commands.push_back(w);
        }
    }
    const mika_qsk_input flow = Flow(0xC0A80001, 0xC0A80002, 0x1234, 80, 2);
    const u32 bucket = mika_qsk_compute_hash_zrn(&flow, mika_rvtr_bucket_key_zrn()) & 0x7FFFu;
    const u32 signature = mika_qsk_compute_hash_zrn(&flow, mika_rvtr_signature_key_zrn());
    char hash[32];
    snprintf(hash, sizeof(hash), "0x0EE28=0x%08X", bucket | signature << 16);
    // The hash has to be written before the command that uses it. The add is 6 << 16 | 0x8849,
    // while the remove is a bare 2 without queue or type. Nothing follows, so the other entries
    // wrote no command.
    EXPECT_EQ(commands, (std::vector<std::string>{hash, "0x0EE2C=0x00068849", hash, "0x0EE2C=0x00000002"}));
    EXPECT_EQ(Reg(handle, 0xEE00) & 0xFFFFFFF7u, 0x4A060003u);
    ASSERT_EQ(OxaSetOffloadMode(handle, 0), 0u);
    EXPECT_NE(Reg(handle, 0xEE00) & 0x8u, 0u) << "tables re-initialised";
}

}  // namespace
