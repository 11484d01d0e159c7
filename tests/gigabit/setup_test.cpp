// Set-up of the shared code: the controller from the PCI device
// identifier, the generic defaults of the operation tables, the set-up's
// refusals, and what the wrappers answer for empty slots.
#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_mac.h"
#include "shared/lumo/lumo_mbx.h"
#include "shared/lumo/lumo_nvm.h"
#include "shared/lumo/lumo_phy.h"
#include "tests/gigabit/gigabit_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

// The controllers and their device identifiers.
const struct {
    u32 macType;
    // An identifier may stand in one row only. The test below collects them in a set and expects
    // 133 distinct values, so a duplicate or a forgotten entry changes that count.
    std::vector<u16> ids;
} kControllers[] = {
    {1, {0x1000}},
    {2, {0x1001, 0x1004}},
    {3, {0x1008, 0x1009, 0x100C, 0x100D}},
    {4, {0x100E, 0x1015, 0x1016, 0x1017, 0x101E}},
    {5, {0x100F, 0x1011}},
    {6, {0x1026, 0x1027, 0x1028}},
    {7, {0x1010, 0x1012, 0x101D}},
    {8, {0x1079, 0x107A, 0x107B, 0x108A, 0x1099, 0x109B, 0x10B5}},
    {9, {0x1013, 0x1014, 0x1018}},
    {10, {0x1076, 0x1077, 0x1078, 0x107C}},
    {11, {0x1019, 0x101A}},
    {12, {0x1075}},
    {13, {0x105E, 0x105F, 0x1060, 0x10A0, 0x10A1, 0x10A4, 0x10A5, 0x10BC, 0x10C1, 0x10D5, 0x10D9, 0x10DA}},
    {14, {0x107D, 0x107E, 0x107F, 0x10B9}},
    {15, {0x108B, 0x108C, 0x109A}},
    {16, {0x10D3, 0x10F6, 0xF0F3}},
    {17, {0x150C}},
    {18, {0x1096, 0x1098, 0x10BA, 0x10BB}},
    {19, {0x1049, 0x104A, 0x104B, 0x104C, 0x104D, 0x10C4, 0x10C5, 0x1501}},
    {20, {0x10BD, 0x10BF, 0x10C0, 0x10C2, 0x10C3, 0x10CB, 0x10CC, 0x10CD, 0x10CE, 0x10E5, 0x10F5, 0x294C}},
    {21, {0x10DE, 0x10DF, 0x1525, 0xF0FC, 0xF0FD, 0xF0FE}},
    {22, {0x10EA, 0x10EB, 0x10EF, 0x10F0, 0x1506, 0x1519}},
    {23, {0x1502, 0x1503}},
    {24, {0x10A7, 0x10A9, 0x10AA, 0x10AC, 0x10D6, 0x10E2, 0xF0E0}},
    {25, {0x10C9, 0x10E6, 0x10E7, 0x10E8, 0x150A, 0x150D, 0x1518, 0x1526, 0xF0E1}},
    {26, {0x0436, 0x0438, 0x1509, 0x150E, 0x150F, 0x1510, 0x1511, 0x1516, 0x1527, 0xF0E2}},
    {27, {0x151F, 0x1521, 0x1522, 0x1523, 0x1524, 0xF0F8, 0xF0F9}},
    {28, {0x10CA}},
    {29, {0x1520}},
};

// Zeroing leaves every operation slot null and every parameter 0, which the tests on empty slots
// and unrun parameters rely on. The window address only has to be non-zero, because the set-up
// refuses a record whose registers are not mapped.
lumo_hw Record(u16 deviceId) {
    lumo_hw hw;
    memset(&hw, 0, sizeof(hw));
    hw.device_id = deviceId;
    hw.hw_addr = 0xFEB00000u;
    return hw;
}

// A record with the generic tables every family starts from, filled
// without a family (every family now fills its own slots over them).
lumo_hw GenericRecord(u16 deviceId) {
    lumo_hw hw = Record(deviceId);
    // This is an EXPECT because a fatal ASSERT returns without a value and does not compile in a
    // function that returns a record. The calls after it only fill slots; the parameter functions
    // are left for the tests to run.
    EXPECT_EQ(lumo_set_mac_type(&hw), 0);
    lumo_init_mac_ops_generic(&hw);
    lumo_init_phy_ops_generic(&hw);
    lumo_init_nvm_ops_generic(&hw);
    lumo_init_mbx_ops_generic(&hw);
    return hw;
}

TEST(MacType, EveryIdentifierGivesItsController) {
    std::set<u16> known;
    for (const auto& c : kControllers) {
        for (u16 id : c.ids) {
            lumo_hw hw = Record(id);
            EXPECT_EQ(lumo_set_mac_type(&hw), 0) << std::hex << id;
            EXPECT_EQ(hw.mac.type, c.macType) << std::hex << id;
            known.insert(id);
        }
    }
    EXPECT_EQ(known.size(), 133u);

    // Anything else is refused and leaves the type as it was; module 0
    // substitutes 0x10BE and 0xFF20 before it asks.
    for (u16 id : {0x0000, 0x1002, 0x10BE, 0xFF20, 0x10FF, 0xFFFF}) {
        lumo_hw hw = Record(id);
        // A type that is neither 0 nor the right answer for these identifiers makes it visible if
        // the refusal cleared or overwrote the field.
        hw.mac.type = 7;
        EXPECT_EQ(lumo_set_mac_type(&hw), -5) << std::hex << id;
        EXPECT_EQ(hw.mac.type, 7u) << std::hex << id;
    }
}

// These tests need the host for its debug log and virtual clock, whereas the identifier test above
// works on bare records and goes without it.
class SetupTest : public gbtest::GigabitTest {};

TEST_F(SetupTest, SetUpRefusesWhatItCannotServe) {
    struct {
        u16 id;
        OXA_UPTR window;
        s32 result;
        // The type expected after the refusal shows how far the set-up got. It stays 0 for the
        // unknown 0x10FF, but is already 13 or 29 when the missing window or the unsupported
        // family stops the call.
        u32 macType;
        const char* message;
    } cases[] = {
        {0x10FF, 0xFEB00000u, -5, 0, "lumo_setup_init_funcs: ERROR: MAC type could not be set properly.\n"},
        {0x105E, 0, -3, 13, "lumo_setup_init_funcs: ERROR: Registers not mapped\n"},
        {0x1520, 0xFEB00000u, -3, 29, "lumo_setup_init_funcs: Hardware not supported\n"},
    };
    for (const auto& c : cases) {
        lumo_hw hw = Record(c.id);
        hw.hw_addr = c.window;
        EXPECT_EQ(lumo_setup_init_funcs(&hw, true), c.result) << std::hex << c.id;
        EXPECT_EQ(hw.mac.type, c.macType);
        // The message is needed to tell two of the rows apart, since an unmapped window and an
        // unsupported controller both return -3.
        EXPECT_NE(DebugLog().find(c.message), std::string::npos) << c.message;
    }
}

TEST_F(SetupTest, DefaultsFillTheTablesAndTheParametersRunOnRequest) {
    // Every family now fills its own slots; what they all start from is
    // the generic set, filled here without a family.
    for (u16 id : {0x10D3}) {
        lumo_hw hw = GenericRecord(id);
        EXPECT_EQ(hw.nvm.spi_write_delay_ms, 0u) << "no parameters without init_device";
        EXPECT_EQ(hw.mac.ops.rar_set, lumo_rar_set_generic);
        EXPECT_EQ(hw.mac.ops.read_mac_addr, lumo_read_mac_addr_generic);
        EXPECT_EQ(hw.mac.ops.set_lan_id, lumo_set_lan_id_multi_port_pcie);
        EXPECT_EQ(hw.mac.ops.config_collision_dist, lumo_config_collision_dist_generic);
        // This slot has no generic default and stays null. Its wrapper accepts that and answers 0,
        // as the table of empty slots further down shows.
        EXPECT_EQ(hw.mac.ops.id_led_init, nullptr);
        EXPECT_EQ(hw.mac.ops.wait_autoneg, lumo_wait_autoneg_generic);
        EXPECT_EQ(hw.nvm.ops.reload, lumo_reload_nvm_generic);
        EXPECT_EQ(hw.nvm.ops.read, lumo_null_read_nvm);
        EXPECT_EQ(hw.phy.ops.read_reg, lumo_null_read_reg);
        EXPECT_EQ(hw.phy.ops.power_down, lumo_null_phy_generic);
        EXPECT_EQ(hw.mbx.ops.read_posted, lumo_read_posted_mbx);
        EXPECT_EQ(hw.mbx.ops.check_for_ack, lumo_null_mbx_check_for_flag);

        // Filling the tables and running the parameters are separate steps. The write delay was
        // still 0 after the first and becomes 10 only once lumo_init_nvm_params has run.
        EXPECT_EQ(lumo_init_mac_params(&hw), 0);
        EXPECT_EQ(lumo_init_nvm_params(&hw), 0);
        EXPECT_EQ(lumo_init_phy_params(&hw), 0);
        EXPECT_EQ(lumo_init_mbx_params(&hw), 0);
        EXPECT_EQ(hw.nvm.spi_write_delay_ms, 10u);
    }
}

TEST_F(SetupTest, ParameterFunctionsReportAnEmptySlotAndFailures) {
    lumo_hw hw = GenericRecord(0x10D3);
    // An empty slot is reported as -3 and nothing is set up, so the delay stays 0. A slot that is
    // present but fails, like the PHY one below, has its own code passed on unchanged, here -2.
    hw.nvm.ops.init_nvm_params = nullptr;
    EXPECT_EQ(lumo_init_nvm_params(&hw), -3);
    EXPECT_EQ(hw.nvm.spi_write_delay_ms, 0u);
    hw.phy.ops.init_phy_params = [](lumo_hw*) -> s32 { return -2; };
    EXPECT_EQ(lumo_init_phy_params(&hw), -2);
    const std::string log = DebugLog();
    EXPECT_NE(log.find("lumo_init_nvm_params: nvm.init_nvm_params was NULL\n"), std::string::npos);
    EXPECT_NE(log.find("lumo_init_phy_params: PHY Initialization Error\n"), std::string::npos);

    // The set-up stops at the first failing table.
    lumo_hw failing = GenericRecord(0x10D3);
    failing.nvm.ops.init_nvm_params = [](lumo_hw*) -> s32 { return -1; };
    // The slot is a plain function pointer, and only a lambda without captures converts to one, so
    // the counter has to be static. A static outlives the test body, which is why it is set to 0
    // again for repeated runs.
    static int phyRuns = 0;
    phyRuns = 0;
    failing.phy.ops.init_phy_params = [](lumo_hw*) -> s32 { return ++phyRuns, 0; };
    EXPECT_EQ(lumo_init_mac_params(&failing), 0);
    EXPECT_EQ(lumo_init_nvm_params(&failing), -1);
    EXPECT_EQ(phyRuns, 0);
}

TEST_F(SetupTest, WrappersAnswerForEmptySlots) {
    lumo_hw hw = Record(0x105E);
    // The size matters for the 17-word write only: it is one word over the limit and gets -15,
    // while a single word with the same empty slot gets 0.
    hw.mbx.size = 16;
    u16 speed = 0, duplex = 0, word = 0;
    u8 address[6] = {};
    u32 message[20] = {};
    lumo_host_mng_command_header header = {};
    u8 sum = 0;
    // The answer for an empty slot depends on the wrapper: 0 where the operation may be absent, -3
    // where it is required, 14 for the management host interface and -15 for most mailbox calls. A
    // 0 is no proof of work done, since read_phy_reg also returns it with no PHY slot to read
    // through.
    const struct {
        const char* name;
        s32 result;
        s32 expected;
    } cases[] = {
        {"init_mac_params", lumo_init_mac_params(&hw), -3},
        {"id_led_init", lumo_id_led_init(&hw), 0},
        {"check_for_link", lumo_check_for_link(&hw), -3},
        {"get_bus_info", lumo_get_bus_info(&hw), 0},
        {"get_speed_and_duplex", lumo_get_speed_and_duplex(&hw, &speed, &duplex), -3},
        {"reset_hw", lumo_reset_hw(&hw), -3},
        {"init_hw", lumo_init_hw(&hw), -3},
        {"setup_link", lumo_setup_link(&hw), -3},
        {"setup_led", lumo_setup_led(&hw), 0},
        {"validate_mdi_setting", lumo_validate_mdi_setting(&hw), 0},
        {"mng_host_if_write", lumo_mng_host_if_write(&hw, address, 1, 0, &sum), 14},
        {"mng_write_cmd_header", lumo_mng_write_cmd_header(&hw, &header), 14},
        {"mng_enable_host_if", lumo_mng_enable_host_if(&hw), 14},
        {"wait_autoneg", lumo_wait_autoneg(&hw), 0},
        {"read_phy_reg", lumo_read_phy_reg(&hw, 2, &word), 0},
        {"power_up_phy", lumo_power_up_phy(&hw), -3},
        {"read_nvm", lumo_read_nvm(&hw, 0, 1, &word), -3},
        {"write_nvm", lumo_write_nvm(&hw, 0, 1, &word), 0},
        {"update_nvm_checksum", lumo_update_nvm_checksum(&hw), -3},
        {"validate_nvm_checksum", lumo_validate_nvm_checksum(&hw), -3},
        {"read_mbx", lumo_read_mbx(&hw, message, 1, 0), -15},
        {"write_mbx", lumo_write_mbx(&hw, message, 1, 0), 0},
        {"write_mbx 17 words", lumo_write_mbx(&hw, message, 17, 0), -15},
        {"check_for_msg", lumo_check_for_msg(&hw, 0), -15},
        {"check_for_rst", lumo_check_for_rst(&hw, 0), -15},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.name;
    }
    EXPECT_FALSE(lumo_check_mng_mode(&hw));
}

// A mailbox that records what reaches its slots.
u16 gReadSize = 0;
u32 gChecks = 0;
// Reports success without filling the buffer, so only the size that arrives is of interest.
s32 RecordRead(lumo_hw*, u32*, u16 size, u16) {
    gReadSize = size;
    return 0;
}
// Stands in for a peer that stays silent and counts how often it is polled.
s32 NeverAnswers(lumo_hw*, u16) {
    ++gChecks;
    return -15;
}

TEST_F(SetupTest, MailboxSizesAndPostedTimeOuts) {
    lumo_hw hw = Record(0x10C9);
    // With false the slots are filled but the parameter functions do not run, so the mailbox size
    // has to be set by hand. The test's own slots go in afterwards, as the set-up would overwrite
    // them.
    ASSERT_EQ(lumo_setup_init_funcs(&hw, false), 0);
    hw.mbx.size = 16;
    u32 message[20] = {};
    hw.mbx.ops.read = RecordRead;
    // Reads and writes treat excess length differently: 20 words are cut to 16 and the read
    // succeeds, whereas the test above has an overlong write refused.
    EXPECT_EQ(lumo_read_mbx(&hw, message, 20, 0), 0);
    EXPECT_EQ(gReadSize, 16) << "a long read is cut to the mailbox";

    // The defaults' flag checks report the flag present; a posted read
    // with time-out 0 fails at once.
    EXPECT_EQ(lumo_check_for_ack(&hw, 0), 0);
    EXPECT_EQ(hw.mbx.ops.read_posted(&hw, message, 1, 0), -15);

    // A posted write whose answer never comes uses up its polls, then
    // every posted operation fails until the time-out is set again.
    hw.mbx.timeout = 5;
    hw.mbx.usec_delay = 100;
    hw.mbx.ops.check_for_ack = NeverAnswers;
    gChecks = 0;
    const u64 start = ClockUs();
    EXPECT_EQ(hw.mbx.ops.write_posted(&hw, message, 1, 0), -15);
    EXPECT_EQ(gChecks, 5u);
    // Five polls have four waits of 100 us between them, which gives 400 and not 500: no time is
    // spent after the last failed check.
    EXPECT_EQ(ClockUs() - start, 400u);
    EXPECT_EQ(hw.mbx.timeout, 0u);
    // The first failure set the time-out to 0, so this call fails without polling and the count
    // stays at 5. A caller that wants to try again must first restore the time-out.
    EXPECT_EQ(hw.mbx.ops.write_posted(&hw, message, 1, 0), -15);
    EXPECT_EQ(gChecks, 5u);
}

}  // namespace
