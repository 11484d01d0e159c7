// Test parameters, test names, supported tests, the test runner and the
// status texts.
#include "tests/diagnostics/diag_host.h"

#include "access/src/oxaos.h"
#include "diagnostics/src/tevorun.h"
#include "diagnostics/src/tevostrs.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using diagtest::kNotImplemented;

// What the family's slot 72 reports.
std::vector<u32> g_family;
OXA_STATUS FamilyTests(ADAPTER_NODE*, u32* count, u32* ids) {
    const u32 n = static_cast<u32>(g_family.size()) < *count ? static_cast<u32>(g_family.size()) : *count;
    for (u32 i = 0; i < n; i++) {
        ids[i] = g_family[i];
    }
    *count = n;
    return 0;
}

// Slot 31 (the EEPROM test) while the runner runs: the core's timer is
// taken when the runner registered the callback there.
bool g_timerBusyInTest = false;
u32 g_nodeIntervalInTest = 0;
OXA_STATUS EepromWhileRunning(ADAPTER_NODE* node) {
    u32 period = 100, handle = 0;
    const OXA_STATUS status = OxaRegisterTimerCallback([](void*) {}, &period, NULL, &handle);
    g_timerBusyInTest = status != 0;
    if (status == 0) {
        OxaUnregisterTimerCallback(handle);
    }
    g_nodeIntervalInTest = node->CallbackInterval;
    return 0;
}

int g_calls = 0;
void Callback(void*) {
    g_calls++;
}

class DiagRun : public diagtest::DiagHostTest {
protected:
    void Open() {
        Start();
        ListPorts();
        node_ = TevoGetNthAdapter(head_, 0);
        ASSERT_EQ(TevoInitializeAdapter(0, node_), 0u);
    }
    ADAPTER_NODE* node_ = NULL;
};

TEST(DiagNames, TestNamesAndTheParameterRecord) {
    EXPECT_STREQ(TevoGetTestNameString(30), "Time Sync");
    EXPECT_STREQ(TevoGetTestNameString(7), "Tranceiver Loopback");
    EXPECT_STREQ(TevoGetTestNameString(16), "Kavex(R) HMX");
    EXPECT_STREQ(TevoGetTestNameString(9), "Unknown");
    EXPECT_STREQ(TevoGetTestNameString(static_cast<u32>(-5)), "Unknown");
    EXPECT_EQ(TevoTestNameString[33].Id, -1);

    TxrxParameters* plain = TevoAllocateTxrxParametersStructure(0);
    ASSERT_NE(plain, nullptr);
    const TxrxParameters zero = {};
    EXPECT_EQ(memcmp(plain, &zero, sizeof(zero)), 0);
    TxrxParameters* defaults = TevoAllocateTxrxParametersStructure(1);
    ASSERT_NE(defaults, nullptr);
    TxrxParameters expected = {};
    expected.ClearStatsCounts = 1;
    expected.PacketFormat = 0xFF020000u;
    EXPECT_EQ(memcmp(defaults, &expected, sizeof(expected)), 0);
    _OxaFreeMemory(plain, __FILE__, __LINE__);
    _OxaFreeMemory(defaults, __FILE__, __LINE__);
}

TEST(DiagNames, StatusCodeStrings) {
    const OXA_STATUS code = OXA_STATUS_NOT_IMPLEMENTED();  // "Not Implemented", 15 characters
    char buffer[32];
    u32 size = 15;
    memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(TevoGetStatusCodeString(code, buffer, &size), diagtest::kNotEnoughSpace);
    EXPECT_STREQ(buffer, "Not Implemente");
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(TevoGetStatusCodeString(code, buffer, &size), 0u);
    EXPECT_STREQ(buffer, "Not Implemented");
    size = 0;
    EXPECT_EQ(TevoGetStatusCodeString(code, NULL, &size), diagtest::kNotEnoughSpace);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(TevoGetStatusCodeString(code, buffer, NULL), 1u);

    memset(buffer, 'x', sizeof(buffer));
    size = sizeof(buffer);
    EXPECT_EQ(TevoGetStatusCodeString(0xC86B0999u, buffer, &size), diagtest::kStringNotFound);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(size, 1u);
    // A buffer of size 0 gets nothing written, not even the terminator.
    memset(buffer, 'x', sizeof(buffer));
    size = 0;
    EXPECT_EQ(TevoGetStatusCodeString(0xC86B0999u, buffer, &size), diagtest::kStringNotFound);
    EXPECT_EQ(buffer[0], 'x');
    memset(buffer, 'x', sizeof(buffer));
    size = 0;
    TevoGetStatusCodeString(code, buffer, &size);
    EXPECT_EQ(buffer[0], 'x');
}

TEST_F(DiagRun, SupportedTestsAddTheGenericLoopback) {
    Open();
    // The framework with slots a family leaves empty.
    _TevoInitFuncPointersToNull(node_);
    u32 ids[48];
    u32 count = 48;
    EXPECT_EQ(TevoGetSupportedTests(node_, &count, ids), kNotImplemented);
    EXPECT_EQ(TevoIsTestSupported(node_, 17), 0u);
    EXPECT_EQ(TevoIsTestSupported(node_, 1), 0u);
    EXPECT_EQ(TevoGetSupportedTests(NULL, &count, ids), 1u);
    EXPECT_EQ(TevoGetSupportedTests(node_, NULL, ids), 1u);
    count = 3;
    EXPECT_EQ(TevoGetSupportedTests(node_, &count, NULL), diagtest::kNotEnoughSpace);
    EXPECT_EQ(count, 48u);

    node_->FuncPointers.TevoFuncGetSupportedTests = FamilyTests;
    struct Case {
        std::vector<u32> family;
        u32 capacity;
        std::vector<u32> expected;
    };
    std::vector<u32> full;
    for (u32 i = 1; i <= 48; i++) {
        full.push_back(i == 2 ? 5 : i);
    }
    const Case cases[] = {
        {{1, 3, 5}, 48, {1, 3, 5, 17}},
        {{1, 6, 17}, 48, {1, 6, 17, 17}},
        {{1, 3, 4}, 48, {1, 3, 4}},
        {full, 48, full},
        // The caller's array holds three: no element past it.
        {{1, 3, 5}, 3, {1, 3, 5}},
    };
    for (const Case& c : cases) {
        g_family = c.family;
        std::vector<u32> out(c.capacity + 1, 0xEEEEEEEEu);
        count = c.capacity;
        ASSERT_EQ(TevoGetSupportedTests(node_, &count, out.data()), 0u);
        ASSERT_EQ(count, c.expected.size());
        EXPECT_EQ(std::vector<u32>(out.begin(), out.begin() + count), c.expected);
        EXPECT_EQ(out[c.capacity], 0xEEEEEEEEu) << "nothing written past the capacity";
    }
    g_family = {1, 5};
    EXPECT_EQ(TevoIsTestSupported(node_, 17), 1u);
    EXPECT_EQ(TevoIsTestSupported(node_, 6), 0u);
}

TEST_F(DiagRun, CallbacksGoToTheTimerOrTheNodeFor500Milliseconds) {
    Open();
    node_->FuncPointers.TevoFuncTestEeprom = EepromWhileRunning;
    const u64 before = State().clockNs;
    u32 stop = 5;
    EXPECT_EQ(TevoPerformDiagnosticTest(node_, Callback, 0, 1, &stop, NULL, 0), 0u);
    EXPECT_EQ(stop, 0u);
    EXPECT_TRUE(g_timerBusyInTest) << "id 1 runs with the callback on the core's timer";
    EXPECT_EQ(g_nodeIntervalInTest, 0u);
    EXPECT_GE(State().clockNs - before, 500000000ull) << "the closing delay is the interval";
    const std::vector<std::string> timer = Trace("itimer ");
    ASSERT_GE(timer.size(), 2u);
    EXPECT_TRUE(oxatest::Contains(timer[timer.size() - 2], "interval=0.500000")) << timer[timer.size() - 2];

    // Id 5 keeps the callback on the node; here its slot is left empty.
    node_->FuncPointers.TevoFuncTestMacLoopback = NULL;
    node_->FuncPointers.TevoFuncTestLoopback = NULL;
    const size_t timerLines = Trace("itimer ").size();
    EXPECT_EQ(TevoPerformDiagnosticTest(node_, Callback, 0, 5, NULL, NULL, 0), kNotImplemented);
    EXPECT_EQ(Trace("itimer ").size(), timerLines) << "id 5 leaves the core's timer alone";
    EXPECT_EQ(node_->CallbackInterval, 0u) << "unregistered afterwards";

    // An id without a test registers and unregisters all the same.
    EXPECT_EQ(TevoPerformDiagnosticTest(node_, Callback, 0, 48, NULL, NULL, 0), kNotImplemented);
    EXPECT_EQ(Trace("itimer ").size(), timerLines + 2);
    EXPECT_EQ(TevoPerformDiagnosticTest(node_, NULL, 0, 7, NULL, NULL, 0), kNotImplemented);
}

TEST_F(DiagRun, ARefusedRegistrationLeavesTheOtherTimerRunning) {
    Open();
    u32 period = 200, handle = 0;
    ASSERT_EQ(OxaRegisterTimerCallback(Callback, &period, NULL, &handle), 0u);
    node_->FuncPointers.TevoFuncTestEeprom = EepromWhileRunning;
    EXPECT_EQ(TevoPerformDiagnosticTest(node_, Callback, 100, 1, NULL, NULL, 0), 0u);
    EXPECT_EQ(OxaUnregisterTimerCallback(handle), 0u) << "the other user's timer was still registered";
}

TEST_F(DiagRun, IdsWithoutTheirData) {
    Open();
    // The framework with slots a family leaves empty.
    _TevoInitFuncPointersToNull(node_);
    u32 stop = 0;
    EXPECT_EQ(TevoPerformDiagnosticTest(node_, NULL, 0, 8, &stop, NULL, 0), diagtest::kLoopbackFailed);
    u32 counts[4] = {1, 1, 1, 1};
    EXPECT_EQ(TevoPerformDiagnosticTest(node_, NULL, 0, 8, &stop, counts, 0), kNotImplemented);
    EXPECT_EQ(TevoPerformDiagnosticTest(node_, NULL, 0, 14, &stop, NULL, 0), 1u);
    EXPECT_EQ(TevoPerformDiagnosticTest(node_, NULL, 0, 14, &stop, counts, 0), kNotImplemented);
    EXPECT_EQ(TevoPerformDiagnosticTest(node_, NULL, 0, 1, NULL, NULL, 0), kNotImplemented);
    EXPECT_EQ(TevoPerformDiagnosticTest(NULL, NULL, 0, 1, NULL, NULL, 0), 1u);
    // Every id of the table runs something of its own.
    for (u32 id = 0; id <= 50; id++) {
        const TEVO_TEST_ROW* row = _TevoFindTestRow(id);
        EXPECT_EQ(row == NULL, id == 0 || id == 7 || id == 9 || id == 10 || id > 47) << id;
    }
}

}  // namespace
