// What the core does itself when a module leaves a slot empty: the LED
// blink on the virtual clock, the flash identity from the adapter's flash
// record, the part number and the MAC address from EEPROM words, the
// generic EEPROM erase, the LAN port, queue selection and the per-queue
// control structures. Only "Not Implemented" counts as empty.
#include "tests/core/api_fixture.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

using apitest::ApiTest;
using apitest::Global_Eeprom;
using apitest::kHardwareFailure;
using apitest::kInvalidHandle;
using apitest::kNotImplemented;

namespace {

const OXA_STATUS kFlashNotThere = 0xC86A200Du;
const OXA_STATUS kFlashUnknown = 0x086A200Eu;

// The LED toggles: the state asked for and the virtual time (ms) it came.
std::vector<std::pair<u8, u64>> Global_Toggles;

OXA_STATUS Toggle(OXA_ADAPTER_HANDLE, u8 on) {
    Global_Toggles.push_back({on, OxaGetTimeStamp() / 1000000u});
    return 0;
}
OXA_STATUS BlinkOfItsOwn(OXA_ADAPTER_HANDLE, u32, u32) {
    return kHardwareFailure;
}

class FallbackTest : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        Start();
        Global_Toggles.clear();
        adapter_->Functions.ToggleAdapterLed = Toggle;
    }
};

TEST_F(FallbackTest, LedBlinkTogglesOnTheVirtualClock) {
    struct Case {
        u32 seconds, intervalMs;
        OXA_STATUS expected;
        std::vector<u64> toggleTimes;  // ms after the start, off first and alternating
    } cases[] = {
        {3, 500, 0, {0, 500, 1000, 1500, 2000, 2500}},
        {1, 300, 0, {0, 300, 600, 900}},
        {1, 0, kNotImplemented, {}},
        {0, 500, kNotImplemented, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s at " + std::to_string(c.intervalMs) + " ms");
        Global_Toggles.clear();
        const u64 start = ClockMs();
        EXPECT_EQ(OxaBlinkAdapterLed(adapter_, c.seconds, c.intervalMs), c.expected);
        ASSERT_EQ(Global_Toggles.size(), c.toggleTimes.size() + 1);
        for (size_t i = 0; i < c.toggleTimes.size(); i++) {
            EXPECT_EQ(Global_Toggles[i].first, i % 2) << "toggle " << i;
            EXPECT_EQ(Global_Toggles[i].second - start, c.toggleTimes[i]) << "toggle " << i;
        }
        // The LED ends off, after the last interval.
        const u64 waited = c.toggleTimes.empty() ? 0 : c.toggleTimes.back() + c.intervalMs;
        EXPECT_EQ(Global_Toggles.back().first, 0u);
        EXPECT_EQ(Global_Toggles.back().second - start, waited);
        EXPECT_EQ(ClockMs() - start, waited);
    }

    // A module's own blink is the answer, without the final switch-off.
    Global_Toggles.clear();
    adapter_->Functions.BlinkAdapterLed = BlinkOfItsOwn;
    EXPECT_EQ(OxaBlinkAdapterLed(adapter_, 3, 500), kHardwareFailure);
    EXPECT_TRUE(Global_Toggles.empty());
    stranger_->Functions.ToggleAdapterLed = Toggle;
    EXPECT_EQ(OxaBlinkAdapterLed(stranger_, 3, 500), 1u);
    EXPECT_TRUE(Global_Toggles.empty());
}

// A slot that answers N counts as empty; other answers are the module's.
u32 Global_SlotCalls = 0;
OXA_STATUS Global_SlotAnswer = 0;
template <typename... A>
OXA_STATUS Answer(OXA_ADAPTER_HANDLE, A...) {
    Global_SlotCalls++;
    return Global_SlotAnswer;
}

TEST_F(FallbackTest, FlashIdentityComesFromTheFlashRecord) {
    struct Case {
        u16 chipId;
        OXA_STATUS status;
    } cases[] = {{0x1F05, 0}, {0x9090, kFlashNotThere}, {0x0000, kFlashNotThere}, {0x4242, kFlashUnknown}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chipId);
        adapter_->FlashInfo.ChipId = c.chipId;
        adapter_->FlashInfo.Size = 0x10000u + c.chipId;
        u16 id = 0;
        u32 size = 0;
        EXPECT_EQ(OxaGetFlashChipId(adapter_, &id), c.status);
        EXPECT_EQ(id, c.chipId);
        EXPECT_EQ(OxaGetFlashSize(adapter_, &size), c.status);
        EXPECT_EQ(size, 0x10000u + c.chipId);
    }
    OXA_FLASH_INFO info;
    memset(&info, 0, sizeof(info));
    EXPECT_EQ(OxaGetFlashInfoStructure(adapter_, &info), 0u);
    EXPECT_EQ(memcmp(&info, &adapter_->FlashInfo, sizeof(info)), 0);

    // A slot answering N is empty; one answering anything else is not.
    adapter_->Functions.GetFlashChipId = Answer<u16*>;
    Global_SlotAnswer = kNotImplemented;
    u16 id = 0;
    EXPECT_EQ(OxaGetFlashChipId(adapter_, &id), kFlashUnknown);
    EXPECT_EQ(id, 0x4242u);
    Global_SlotAnswer = kHardwareFailure;
    id = 0;
    EXPECT_EQ(OxaGetFlashChipId(adapter_, &id), kHardwareFailure);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(Global_SlotCalls, 2u);

    EXPECT_EQ(OxaGetFlashChipId(adapter_, NULL), 1u);
    EXPECT_EQ(OxaGetFlashSize(stranger_, NULL), kInvalidHandle);
}

TEST_F(FallbackTest, PartNumberAndMacAddressFromEepromWords) {
    UseEeprom();
    Global_Eeprom.words[0] = 0x1B00;
    Global_Eeprom.words[1] = 0x3C21;
    Global_Eeprom.words[2] = 0x5F4E;
    Global_Eeprom.words[8] = 0xA0B1;
    Global_Eeprom.words[9] = 0xC2D3;

    u32 partNumber = 0;
    EXPECT_EQ(OxaReadPartNumber(adapter_, &partNumber), 0u);
    EXPECT_EQ(partNumber, 0xA0B1C2D3u);
    // The status is the first word's; the second still counts.
    Global_Eeprom.failRead = 9;
    EXPECT_EQ(OxaReadPartNumber(adapter_, &partNumber), 0u);
    EXPECT_EQ(partNumber, 0xA0B10000u);
    Global_Eeprom.failRead = 8;
    EXPECT_EQ(OxaReadPartNumber(adapter_, &partNumber), kHardwareFailure);
    Global_Eeprom.failRead = -1;

    u8 address[6] = {};
    EXPECT_EQ(OxaReadMacAddressFromEeprom(adapter_, 0, address), 0u);
    const u8 expected[6] = {0x00, 0x1B, 0x21, 0x3C, 0x4E, 0x5F};
    EXPECT_EQ(memcmp(address, expected, 6), 0);
    u8 untouched[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(OxaReadMacAddressFromEeprom(adapter_, 1, untouched), kNotImplemented);
    EXPECT_EQ(untouched[0] + untouched[5], 18);

    const u8 next[6] = {0x00, 0xAA, 0x00, 0xBB, 0x11, 0xCC};
    EXPECT_EQ(OxaWriteMacAddressToEeprom(adapter_, 0, next), 0u);
    EXPECT_EQ(Global_Eeprom.words[0], 0xAA00u);
    EXPECT_EQ(Global_Eeprom.words[1], 0xBB00u);
    EXPECT_EQ(Global_Eeprom.words[2], 0xCC11u);
    EXPECT_EQ(OxaWriteMacAddressToEeprom(adapter_, 2, next), kNotImplemented);
    // The status is the last word's; an earlier failure does not stop it.
    Global_Eeprom.written.clear();
    Global_Eeprom.failWrite = 0;
    EXPECT_EQ(OxaWriteMacAddressToEeprom(adapter_, 0, next), 0u);
    EXPECT_EQ(Global_Eeprom.written, (std::vector<u32>{1, 2}));
    Global_Eeprom.failWrite = 2;
    EXPECT_EQ(OxaWriteMacAddressToEeprom(adapter_, 0, next), kHardwareFailure);
}

TEST_F(FallbackTest, GenericEepromEraseWritesEveryWord) {
    UseEeprom();
    Global_Eeprom.words.assign(64, 0x1234);
    OxaEnableDebugPrint(OXA_DEBUG_EEPROM);
    EXPECT_EQ(OxaEraseEepromImage(adapter_), 0u);
    EXPECT_EQ(Global_Eeprom.words, std::vector<u16>(64, 0xFFFF));
    EXPECT_EQ(DriverLog().substr(0, 27), "Erasing EEPROM generically\n");
    // The last write decides.
    Global_Eeprom.failWrite = 63;
    EXPECT_EQ(OxaEraseEepromImage(adapter_), kHardwareFailure);
    Global_Eeprom.failWrite = 10;
    EXPECT_EQ(OxaEraseEepromImage(adapter_), 0u);
    // No EEPROM, no erase.
    Global_Eeprom.words.clear();
    EXPECT_EQ(OxaEraseEepromImage(adapter_), kNotImplemented);
    adapter_->Functions.GetEepromSize = NULL;
    EXPECT_EQ(OxaEraseEepromImage(adapter_), kNotImplemented);
}

OXA_STATUS WholeTx(OXA_ADAPTER_HANDLE, void* record) {
    *static_cast<u32*>(record) = 0x7777;
    return 0;
}

TEST_F(FallbackTest, QueueZeroIsTheOneQueueOfAnAdapterWithoutQueues) {
    adapter_->Location = oxatest::SlotLocation("0000:05:03.6");
    EXPECT_EQ(OxaGetLanPort(adapter_), 6u);
    EXPECT_EQ(OxaGetLanPort(stranger_), 0u);

    const struct {
        const char* name;
        std::function<OXA_STATUS(u32)> call;
    } selectors[] = {
        {"transmit", [this](u32 q) { return OxaSetCurrentTxQueue(adapter_, q); }},
        {"receive", [this](u32 q) { return OxaSetCurrentRxQueue(adapter_, q); }},
    };
    for (const auto& s : selectors) {
        EXPECT_EQ(s.call(0), 0u) << s.name;
        EXPECT_EQ(s.call(1), kNotImplemented) << s.name;
    }
    adapter_->Functions.SetCurrentRxQueue = Answer<u32>;
    Global_SlotAnswer = kHardwareFailure;
    EXPECT_EQ(OxaSetCurrentRxQueue(adapter_, 0), kHardwareFailure);

    u32 record = 0;
    EXPECT_EQ(OxaGetTxControlStructureForQueue(adapter_, 0, &record), kNotImplemented);
    adapter_->Functions.GetTxControlStructure = WholeTx;
    EXPECT_EQ(OxaGetTxControlStructureForQueue(adapter_, 0, &record), 0u);
    EXPECT_EQ(record, 0x7777u);
    EXPECT_EQ(OxaGetTxControlStructureForQueue(adapter_, 1, &record), kNotImplemented);
    EXPECT_EQ(OxaGetTxControlStructureForQueue(adapter_, 0, NULL), 1u);
    EXPECT_EQ(OxaGetRxControlStructureForQueue(adapter_, 0, &record), kNotImplemented);
    EXPECT_EQ(OxaGetRxControlStructureForQueue(stranger_, 0, &record), kInvalidHandle);
}

}  // namespace
