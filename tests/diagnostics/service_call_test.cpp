// The set-up and service calls on an opened port: register scripts through
// a scripted engine parser, generated 5-tuple filters and security
// associations, the MSI-X records and DMA pages, the flash check, the queue
// flags, the reset loop and the command-frame and engine forwarders.
#include "tests/diagnostics/diag_host.h"

#include "access/src/oxaoffload.h"
#include "diagnostics/src/tevoengine.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const OXA_STATUS kSyntax = 0xC86B8016u;

std::vector<u8> Bytes(const u8* p, size_t n) {
    return std::vector<u8>(p, p + n);
}
const OXA_STATUS kNotSupported = 0xC86B8014u;
const OXA_STATUS kFlashFailed = 0xC86B8015u;

u32 g_filters = 8;
u32 Filters(OXA_ADAPTER_HANDLE, u32) {
    return g_filters;
}
u32 g_saRows = 1024;
u32 SaRows(OXA_ADAPTER_HANDLE) {
    return g_saRows;
}
OXA_STATUS MsiX(OXA_ADAPTER_HANDLE, u32* mask, u64* table, u32* offset, u32* capability, u8* present) {
    *mask = 0x5;
    *table = 0xFEB00000u;
    *offset = 0x2000;
    *capability = 0x70;
    *present = 1;
    return 0;
}
OXA_STATUS NoMsi(OXA_ADAPTER_HANDLE, u32* offset, u8* present) {
    *offset = 0x50;
    *present = 0;
    return 0;
}
OXA_FLASH_INFO g_flash;
OXA_STATUS Flash(OXA_ADAPTER_HANDLE, OXA_FLASH_INFO* info) {
    *info = g_flash;
    return 0;
}
u32* g_stop = nullptr;
u32 g_resets = 0;
// Another party ends the loop after five resets.
OXA_STATUS CountReset(OXA_ADAPTER_HANDLE) {
    if (++g_resets == 5 && g_stop != nullptr) {
        *g_stop = 1;
    }
    return 0;
}
OXA_STATUS ScriptParsed(ADAPTER_NODE*, FILE* file, u32* line) {
    char text[32] = {0};
    const bool read = fgets(text, sizeof(text), file) != nullptr;
    *line = read && std::string(text) == "ok\n" ? 0 : 9;
    return *line == 0 ? 0 : kSyntax;
}
OXA_STATUS ScriptRun(ADAPTER_NODE*, u32* offset, u32*, u32*) {
    *offset = 0x1234;
    return 0;
}

class ServiceCalls : public diagtest::DiagHostTest {
protected:
    void SetUp() override {
        diagtest::DiagHostTest::SetUp();
        g_filters = 8;
        g_saRows = 1024;
        memset(&g_flash, 0, sizeof(g_flash));
        g_resets = 0;
        g_stop = nullptr;
        Start();
        ListPorts();
        node_ = TevoGetNthAdapter(head_, 0);
        ASSERT_EQ(TevoInitializeAdapter(OXA_INIT_DIAGNOSTICS, node_), 0u);
        OXA_ADAPTER_FUNCTIONS& f = node_->Handle->Functions;
        f.GetFilterCount = Filters;
        f.GetIpSecMaxSecurityAssociations = SaRows;
        f.GetMsiXCapabilities = MsiX;
        f.GetMsiCapabilities = NoMsi;
        f.GetFlashInfoStructure = Flash;
    }
    void TearDown() override {
        Global_TevoEngineCalls = Global_TevoEngineStandIns;
        if (node_ != nullptr) {
            node_->Handle->Functions.ResetAdapter = NULL;
            EXPECT_EQ(TevoReleaseAdapter(node_), 0u);
        }
        diagtest::DiagHostTest::TearDown();
    }
    ADAPTER_NODE* node_ = nullptr;
};

TEST_F(ServiceCalls, RegisterScripts) {
    _TEVO_REGISTER_SCRIPT_NODE* list =
        static_cast<_TEVO_REGISTER_SCRIPT_NODE*>(calloc(1, sizeof(_TEVO_REGISTER_SCRIPT_NODE)));
    node_->RegisterScript = list;
    u32 line = 77;
    EXPECT_EQ(TevoParseScriptFile(node_, NULL, &line), 0u);
    EXPECT_EQ(node_->RegisterScript, list) << "the list stays";
    EXPECT_EQ(TevoParseScriptFile(node_, "/tmp/pkt-no-such-script-5c1f", &line), kSyntax);
    EXPECT_EQ(node_->RegisterScript, list);
    EXPECT_EQ(line, 77u);
    node_->RegisterScript = NULL;
    free(list);

    const std::string path = "/tmp/pkt-script-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".txt";
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("ok\n", file);
    fclose(file);
    // The engine's own parser: one word is no statement.
    EXPECT_EQ(TevoParseScriptFile(node_, path.c_str(), &line), kSyntax);
    EXPECT_EQ(line, 1u);
    Global_TevoEngineCalls.ParseOpenScriptFile = ScriptParsed;
    Global_TevoEngineCalls.TestRegistersFromScriptStructure = ScriptRun;
    u32 offset = 0;
    u32 value = 0;
    EXPECT_EQ(TevoTestRegistersFromScriptFile(node_, path.c_str(), &offset, &value, &line), 0u);
    EXPECT_EQ(offset, 0x1234u);
    file = fopen(path.c_str(), "w");
    fputs("bad\n", file);
    fclose(file);
    offset = 0;
    EXPECT_EQ(TevoTestRegistersFromScriptFile(node_, path.c_str(), &offset, &value, &line), kSyntax);
    EXPECT_EQ(line, 9u);
    EXPECT_EQ(offset, 0u) << "no run after a failed parse";
    remove(path.c_str());
    EXPECT_EQ(TevoTestRegistersFromScriptStructure(NULL, &offset, &value, &line), 1u);
}

TEST_F(ServiceCalls, GeneratedTupleFilters) {
    const u32 queues = OxaGetRxQueueCount(node_->Handle);
    ASSERT_GT(queues, 0u);
    _OXA_TUPLE_PARAMS params;
    memset(&params, 0, sizeof(params));
    u8* record = reinterpret_cast<u8*>(&params);
    record[OXA_TUPLE_PARAMS_FILTER_COUNT] = 5;
    ASSERT_EQ(TevoInitMultiple5TupleFilters(node_, &params), 0u);
    ASSERT_NE(params.Entries, nullptr);
    u8* entries = static_cast<u8*>(params.Entries);
    EXPECT_EQ(Bytes(entries + 4 * 20 + 12, 6), (std::vector<u8>{1, u8(4 % queues), 4, 5, 1, 0}));

    // 3 over 5: entries 3 and 4 removed, nothing generated.
    const std::vector<u8> first(entries, entries + 3 * 20);
    record[OXA_TUPLE_PARAMS_FILTER_COUNT] = 3;
    ASSERT_EQ(TevoInitMultiple5TupleFilters(node_, &params), 0u);
    EXPECT_EQ(Bytes(entries, 3 * 20), first);
    EXPECT_EQ(Bytes(entries + 3 * 20, 40), std::vector<u8>(40, 0));

    // 5 over 3: entries 3 and 4 generated, their last two bytes untouched.
    entries[4 * 20 + 18] = 0xAB;
    entries[4 * 20 + 19] = 0xCD;
    record[OXA_TUPLE_PARAMS_FILTER_COUNT] = 5;
    ASSERT_EQ(TevoInitMultiple5TupleFilters(node_, &params), 0u);
    EXPECT_EQ(Bytes(entries, 3 * 20), first);
    EXPECT_EQ(Bytes(entries + 3 * 20 + 12, 6), (std::vector<u8>{0, u8(3 % queues), 3, 4, 1, 0}));
    EXPECT_EQ(Bytes(entries + 4 * 20 + 12, 8), (std::vector<u8>{1, u8(4 % queues), 4, 5, 1, 0, 0xAB, 0xCD}));

    // More filters than the adapter has: refused, nothing written.
    const std::vector<u8> before(entries, entries + 8 * 20);
    record[OXA_TUPLE_PARAMS_FILTER_COUNT] = 9;
    EXPECT_EQ(TevoInitMultiple5TupleFilters(node_, &params), diagtest::kNotEnoughSpace);
    EXPECT_EQ(Bytes(entries, 8 * 20), before);
    _OxaFreeMemory(params.Entries, __FILE__, __LINE__);
    EXPECT_EQ(TevoInitMultiple5TupleFilters(node_, NULL), 1u);
}

TEST_F(ServiceCalls, GeneratedSecurityAssociations) {
    for (u32 rows : {1024u, 256u}) {
        g_saRows = rows;
        std::vector<u8> table(rows * OXA_IPSEC_SA_BYTES, 0xEE);
        _OXA_IPSEC_PARAMS params;
        memset(&params, 0, sizeof(params));
        params.SaTable = table.data();
        // A count of 0 is stored as it is: no association is old.
        ASSERT_EQ(TevoInitMultipleIpSecSa(node_, &params), 0u);
        params.SaCount = 2;
        srand(21);
        std::vector<u32> draws;
        for (u32 i = 0; i < 14; i++) {
            draws.push_back(static_cast<u32>(rand()));
        }
        srand(21);
        ASSERT_EQ(TevoInitMultipleIpSecSa(node_, &params), 0u);
        const u8* row1 = table.data() + OXA_IPSEC_SA_BYTES;
        u32 words[13];
        memcpy(words, row1, sizeof(words));
        // Row 1 takes draws 7..13: five key words, the destination, the SPI.
        EXPECT_EQ(words[0], draws[7]);
        EXPECT_EQ(words[8], rows == 256 ? draws[12] : draws[12] & 0x7F) << rows;
        EXPECT_EQ(words[9], draws[13]);
        EXPECT_EQ(words[5], 0xEEEEEEEEu) << "words 6 to 8 stay";
        EXPECT_EQ(words[10], 1u);
        EXPECT_EQ(words[11], 1u);
        EXPECT_EQ(words[12], 1u);
        EXPECT_EQ(row1[52], 0);
        params.SaCount = static_cast<u16>(rows + 1);
        table.assign(table.size(), 0x11);
        EXPECT_EQ(TevoInitMultipleIpSecSa(node_, &params), diagtest::kNotEnoughSpace);
        EXPECT_EQ(table[2 * OXA_IPSEC_SA_BYTES], 0x11);
    }
}

TEST_F(ServiceCalls, InterruptRecordsAndPages) {
    // Each call gives the earlier page back before it takes one: the
    // driver hands out the same page again.
    TevoSetExtendedInterruptCapabilities(node_);
    ASSERT_EQ(node_->MsixVectorCount, 2u);
    const u64 first = node_->MsixVectors[0].MessageBusAddress;
    for (u32 round = 0; round < 5; round++) {
        TevoSetExtendedInterruptCapabilities(node_);
        ASSERT_EQ(node_->MsixVectorCount, 2u) << round;
        EXPECT_EQ(node_->MsixVectors[0].MessageBusAddress, first) << round;
    }
    ASSERT_NE(node_->MsixVectors, nullptr);
    const _TEVO_MSIX_VECTOR* v = node_->MsixVectors;
    u32* page = static_cast<u32*>(node_->MsixMessagePage);
    EXPECT_EQ(v[0].MessageSlot, page);
    EXPECT_EQ(v[1].MessageSlot, page + 1);
    EXPECT_EQ(v[1].MessageBusAddress, v[0].MessageBusAddress + 4);
    EXPECT_EQ(v[0].MessageBusAddress % 4096, 0u);
    EXPECT_EQ(v[0].InvertedMaskBit, 0xFFFFFFFEu);
    EXPECT_EQ(v[0].MaskBit, 1u);
    EXPECT_EQ(v[1].InvertedMaskBit, 0xFFFFFFFBu);
    EXPECT_EQ(v[1].MaskBit, 4u);
    EXPECT_EQ(node_->MsixTableLocation, 0xFEB00000u);
    EXPECT_EQ(node_->MsiCapabilityOffset, 0x50u);
    EXPECT_EQ(node_->MsiMessagePage, nullptr);

    // The node's release gives the page back too.
    ASSERT_EQ(TevoReleaseAdapter(node_), 0u);
    EXPECT_EQ(node_->MsixVectors, nullptr);
    ASSERT_EQ(TevoInitializeAdapter(OXA_INIT_DIAGNOSTICS, node_), 0u);
    node_->Handle->Functions.GetMsiXCapabilities = MsiX;
    node_->Handle->Functions.GetMsiCapabilities = NoMsi;
    TevoSetExtendedInterruptCapabilities(node_);
    ASSERT_EQ(node_->MsixVectorCount, 2u);
    EXPECT_EQ(node_->MsixVectors[0].MessageBusAddress, first);
}

TEST_F(ServiceCalls, FlashQueuesResetLoopAndForwarders) {
    EXPECT_EQ(TevoTestFlash(node_), kNotSupported);
    g_flash.PhysicalAddress = 0xFE000000u;
    EXPECT_EQ(TevoTestFlash(node_), kFlashFailed);
    g_flash.Size = 0x100000;
    EXPECT_EQ(TevoTestFlash(node_), 0u);

    u32 result = 0;
    EXPECT_EQ(TevoEnableMultiQueueReceiveOnQueue(node_, 0xFFFFFFFFu), 1u);
    result = 1;
    EXPECT_EQ(TevoMultiQueueReceive(node_, NULL, &result), 0xC86A2008u)
        << "a word already 1 ends the link wait at once, before any queue is read";
    EXPECT_EQ(TevoEnableMultiQueueReceiveOnQueue(node_, 0xFFFFFFFEu), 1u);
    EXPECT_EQ(TevoMultiQueueReceive(node_, NULL, &result), 1u);
    EXPECT_EQ(TevoEnableMultiQueueReceiveOnQueue(node_, 0x1000u), 1u);
    EXPECT_EQ(TevoMultiQueueReceive(node_, NULL, &result), 1u) << "an invalid queue enables none";
    EXPECT_EQ(TevoGetPacketsCountReceivedOnQueue(node_, 0x1000u), 0u);

    u32 stop = 1;
    u32 count = 99;
    g_stop = &stop;
    node_->Handle->Functions.ResetAdapter = CountReset;
    EXPECT_EQ(TevoPerformResetLoop(node_, &stop, &count), 0u);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(TevoPerformResetLoop(node_, NULL, &count), 1u);

    const u8 peer[6] = {2, 0, 0, 0, 0, 1};
    u8 data[71] = {0};
    EXPECT_EQ(TevoSendCommandPacket(node_, peer, 1, data, 71), 1u) << "the frame holds 70 bytes";
    EXPECT_EQ(TevoSendCommandPacket(node_, peer, 1, data, 70), 0xC86A2024u)
        << "the frame goes to transmit queue 0, which the multi-queue receive left current, of a port not "
           "started: nothing sends it";
    EXPECT_EQ(TevoSendCommandPacket(node_, NULL, 1, data, 0), 1u);
    EXPECT_EQ(TevoTestTimeToLink(NULL, 0, &stop), 0u);
    EXPECT_EQ(TevoPerformIeeeTest(node_, 1, NULL), 1u);
    EXPECT_EQ(TevoPerformIeeeTest(node_, 1, &stop), diagtest::kNotImplemented);
}

}  // namespace
