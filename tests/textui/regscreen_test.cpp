// Register table screens on a module-0 port of a simulated host: the
// values read on every pass, edits written back through the adapter, the
// read-only key loop, the PHY details panel and page, the EEPROM checksum
// after an edit, mixed tables with bit fields, actions and the dump; the
// single PHY register screen.
#include "tests/support/core.h"
#include "tests/support/screen.h"
#include "textui/src/rux.h"

#include "access/src/oxaadapter.h"
#include "access/src/pci_i.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using oxatest::RunScreen;
using oxatest::ScreenResult;
using oxatest::ScreenRun;
using oxatest::Snapshots;
namespace keys = oxatest::keys;

const char* TreePreset() {
    return OXA_TEST_64BIT ? "x86_64" : "default";
}

simhost::HostSpec TwoPorts() {
    return oxatest::HostBuilder(TreePreset()).Driver().Setup();
}

const auto Keys = keys::Joined;

// The body runs with the first port open as the programs open it.
ScreenResult OnPort(const simhost::HostSpec& host, std::vector<std::string> typed,
                    std::function<std::string(OXA_ADAPTER_HANDLE)> body, unsigned timeoutMs = 60000) {
    ScreenRun run;
    run.machine = host;
    run.keys = std::move(typed);
    run.timeoutMs = timeoutMs;  // generous by default: the machine is shared
    run.body = [body] {
        if (OxaInitializeOs() != OXA_SUCCESS) {
            return std::string("no core");
        }
        const OXA_DEVICE_LOCATION location = oxatest::SlotLocation("0000:01:00.0");
        const _OXA_LOCATION_WORDS words = OxaLocationWords(&location);
        OXA_ADAPTER_HANDLE adapter = nullptr;
        if (OxaInitializeAdapter(words.Word[0], words.Word[1], words.Word[2], words.Word[3], nullptr, &adapter,
                                 OXA_INIT_BOOT_UTILITY) != OXA_SUCCESS) {
            OxaExitOs();
            return std::string("no port");
        }
        RuxInitializeLibrary(0);
        oxatest::TrapSnapshots();
        const std::string report = body(adapter);
        RuxExitLibrary(0);
        OxaReleaseAdapter(adapter);
        OxaExitOs();
        return report;
    };
    ScreenResult result = RunScreen(run);
    EXPECT_FALSE(result.timedOut);
    return result;
}

std::string Hex(u32 value) {
    char text[16];
    snprintf(text, sizeof(text), "%08X", value);
    return text;
}

std::string Row(size_t snapshot, unsigned row, unsigned column = 0, unsigned count = 80) {
    if (snapshot >= Snapshots().size()) {
        return "<no snapshot>";
    }
    std::string line = Snapshots()[snapshot][row].substr(column, count);
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

_RUX_REGISTER_DEFINITION Def(u32 offset, const char* description, u32 kind = RUX_REGISTER_MAC, u32 page = 0,
                             u8 start = 0, u8 count = 0) {
    _RUX_REGISTER_DEFINITION d;
    memset(&d, 0, sizeof(d));
    d.Offset = offset;
    d.Page = page;
    d.BitStart = start;
    d.BitCount = count;
    d.Kind = kind;
    snprintf(d.Description, sizeof(d.Description), "%s", description);
    return d;
}

OXA_ADAPTER_HANDLE Global_TestAdapter;

// F11 behind the screen: the LED control changed by someone else.
void ChangeLedBehind(u32) {
    OxaWriteMacRegister32(Global_TestAdapter, 0x0E00, 0x0A0B0C0D);
}

std::vector<std::string> MacWrites(const std::vector<std::string>& trace, const std::string& offset) {
    std::vector<std::string> writes;
    for (const std::string& line : trace) {
        if (line.find("ioctl 0x801/21 ") != std::string::npos &&
            line.find(offset + " registers value=") != std::string::npos) {
            writes.push_back(line.substr(line.find("value=") + 6, line.find(" rc=") - line.find("value=") - 6));
        }
    }
    return writes;
}

std::string Rows(size_t snapshot, unsigned first, unsigned last, unsigned column = 0, unsigned count = 80) {
    std::string text;
    for (unsigned row = first; row <= last; row++) {
        text += Row(snapshot, row, column, count) + "\n";
    }
    return text;
}

TEST(RuxRegisterScreen, EditableMacWritesAndShowsTheValue) {
    const auto typed = Keys({{keys::Snap, keys::Enter, keys::Snap},
                             keys::Typed("12345678", {keys::Enter}),
                             {keys::F5, keys::Snap, keys::Esc}});
    const ScreenResult result = OnPort(TwoPorts(), typed, [](OXA_ADAPTER_HANDLE adapter) {
        _RUX_REGISTER_DEFINITION defs[] = {Def(0x0E00, "LED Control"), Def(0x5400, "Receive Address Low")};
        const OXA_STATUS status = RuxShowMacRegisterScreen(adapter, defs, 2, "MAC");
        // The pop-up opens beside the value, below the cursor's row.
        const std::string popUp = Row(1, 3);
        return Hex(status) + "|" + Row(0, 0, 0, 20) + "|" + Rows(0, 2, 3, 0, 60) + Row(0, 22, 0, 60) + "|" +
               popUp.substr(popUp.find("\xBAHex:")) + "|" + Rows(2, 2, 2, 0, 60);
    });
    EXPECT_EQ(result.report,
              "00000000|"
              "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
              "|"
              "\xBA LED Control         0x00E00 07060302\n"
              "\xBA Receive Address Low 0x05400 33221100\n"
              "\xBA [F3] Dump to File  [F5] Refresh Screen  [ESC] Exit|"
              "\xBAHex: 07060302" +
                  std::string(32, ' ') +
                  "\xBA|"
                  "\xBA LED Control         0x00E00 12345678\n");
    EXPECT_EQ(MacWrites(result.trace, "0e00"), std::vector<std::string>{"0x12345678"});
}

TEST(RuxRegisterScreen, ReadOnlyMacIgnoresKeysAndRefreshes) {
    const auto typed = {keys::Down, keys::Enter, keys::Right, keys::F11, keys::Snap, keys::F5, keys::Snap, keys::Esc};
    const ScreenResult result = OnPort(TwoPorts(), typed, [](OXA_ADAPTER_HANDLE adapter) {
        Global_TestAdapter = adapter;
        RuxRegisterKeyTrapFunction(RUX_KEY_F11, ChangeLedBehind, 0);
        _RUX_REGISTER_DEFINITION defs[] = {Def(0x0E00, "LED Control"), Def(0x5400, "Receive Address Low")};
        const OXA_STATUS status = RuxShowMacRegisterScreenReadOnly(adapter, defs, 2, "MAC");
        return Hex(status) + "|" + Rows(0, 2, 2, 0, 60) + Rows(1, 2, 2, 0, 60) + std::to_string(Snapshots().size());
    });
    EXPECT_EQ(result.report,
              "00000000|\xBA LED Control         0x00E00 07060302\n"
              "\xBA LED Control         0x00E00 0A0B0C0D\n2");
}

// The PHY register writes through MDIC, as "register=data" in hex.
std::vector<std::string> PhyWrites(const std::vector<std::string>& trace) {
    std::vector<std::string> writes;
    for (const std::string& line : trace) {
        const size_t at = line.find("0020 registers value=0x");
        if (line.find("ioctl 0x801/21 ") == std::string::npos || at == std::string::npos) {
            continue;
        }
        const u32 value = static_cast<u32>(std::stoul(line.substr(at + 23), nullptr, 16));
        if (((value >> 26) & 3) == 1) {
            char text[16];
            snprintf(text, sizeof(text), "%X=%04X", (value >> 16) & 0x1F, value & 0xFFFF);
            writes.push_back(text);
        }
    }
    return writes;
}

TEST(RuxRegisterScreen, PhyPanelPageResetAndInvalidValues) {
    // Three digits are refused with the error box; the same digits again
    // (no change) write nothing and show nothing.
    // The check runs again when the value loses the focus (F5 here), so
    // the error shows twice before the refresh reads the register back.
    const std::vector<std::string> typed = {
        keys::Snap, keys::Enter, keys::Right, keys::Right, keys::Right, keys::Right, keys::Backspace, keys::Enter,
        keys::Snap, keys::Enter, keys::F5,    keys::Enter, keys::Enter, keys::Enter, keys::Snap,      keys::Esc};
    const ScreenResult result = OnPort(TwoPorts(), typed, [](OXA_ADAPTER_HANDLE adapter) {
        const u32 registers[] = {0, 2, 3};
        const OXA_STATUS status = RuxShowPhyRegisterScreen(adapter, registers, 3, "PHY");
        std::string error;
        for (const auto& row : Snapshots().at(1)) {
            if (row.find("is invalid") != std::string::npos) {
                error = row.substr(row.find("The value"), 26);
            }
        }
        return Hex(status) + "|" + Rows(0, 2, 10, 0, 59) + Row(0, 21, 0, 59) + "|" + Row(0, 0, 55, 10) + "|" + error +
               "|" + std::to_string(Snapshots().size()) + "|" + Row(2, 4, 0, 30);
    });
    EXPECT_EQ(result.report,
              "00000000|\xBA"
              "  [PHY Registers]               [PHY Details]            \xBA"
              "\n"
              "\xBA"
              "                                                         \xBA"
              "\n"
              "\xBA"
              "  0x0000 1140                   PHY Address:  0x00000001 \xBA"
              "\n"
              "\xBA"
              "  0x0002 02A8                   PHY OUI:      0x00AA00   \xBA"
              "\n"
              "\xBA"
              "  0x0003 0380                   PHY Model:    0x38       \xBA"
              "\n"
              "\xBA"
              "                                PHY Revision: 0x0        \xBA"
              "\n"
              "\xBA"
              "                                PHY Vendor:   Kavex      \xBA"
              "\n"
              "\xBA"
              "                                                         \xBA"
              "\n"
              "\xBA"
              "                                PHY Page:     0x0        \xBA"
              "\n"
              "\xBA"
              " [F7] Set PHY Page  [F8] Set Phy Address                 \xBA"
              "|\xCD"
              "\xCD"
              "\xCD"
              "\xBB"
              "|The value '114 ' is invali|3|\xBA"
              "  0x0000 1140");
    // The page register reset to 0 on each pass; no other register written
    // (the module's paged reads select pages through register 0x1F too).
    int resets = 0;
    for (const std::string& write : PhyWrites(result.trace)) {
        EXPECT_EQ(write.substr(0, 3), "1F=") << write;
        resets += write == "1F=0000" ? 1 : 0;
    }
    EXPECT_EQ(resets, 2) << "one per pass";
}

TEST(RuxRegisterScreen, MixedTableEepromWordAndPhyField) {
    const auto typed = Keys({{keys::Enter},
                             keys::Typed("BEEF", {keys::Enter, keys::Down, keys::Enter}),
                             keys::Typed("a", {keys::Enter, keys::Snap, keys::Esc})});
    const ScreenResult result = OnPort(TwoPorts(), typed, [](OXA_ADAPTER_HANDLE adapter) {
        u16 before = 0;
        OxaReadPhyRegister16Ex(adapter, 2, 0x10, &before);
        _RUX_REGISTER_DEFINITION defs[] = {Def(0x10, "EEPROM word", RUX_REGISTER_EEPROM),
                                           Def(0x10, "PHY field", RUX_REGISTER_PHY, 2, 4, 4)};
        const OXA_STATUS status = RuxShowMultipleRegisterScreen(adapter, defs, 2, nullptr, "Mixed");
        u16 after = 0;
        OxaReadPhyRegister16Ex(adapter, 2, 0x10, &after);
        u16 word = 0;
        u16 sum = 0;
        for (u32 i = 0; i <= 0x3F; i++) {
            u16 value = 0;
            OxaReadEeprom16(adapter, i, &value);
            sum = static_cast<u16>(sum + value);
            if (i == 0x10) {
                word = value;
            }
        }
        char text[96];
        snprintf(text, sizeof(text), "%08X %04X %04X field %X rest %d", status, word, sum, (after >> 4) & 0xF,
                 (after & ~0xF0) == (before & ~0xF0));
        return std::string(text) + "|" + Rows(0, 2, 3, 0, 40);
    });
    EXPECT_EQ(
        result.report,
        "00000000 BEEF BABA field A rest 1|\xBA EEPROM word 0x00010     BEEF\n\xBA PHY field   0x00010        A\n");
}

int Global_ActionRuns;
void CountAction(_RUX_SCREEN_ACTION*) {
    Global_ActionRuns++;
}

TEST(RuxRegisterScreen, ActionEndsTheScreenOnItsKey) {
    for (u8 readOnly : {0, 1}) {
        const ScreenResult result = OnPort(TwoPorts(), {keys::Snap, keys::F9}, [readOnly](OXA_ADAPTER_HANDLE adapter) {
            _RUX_SCREEN_ACTION action;
            memset(&action, 0, sizeof(action));
            action.Callback = CountAction;
            action.Key = 0x43;
            action.ActionCode = 0xF900;
            action.Exit = 1;
            strcpy(action.Label, "[F9]");
            strcpy(action.Description, "Count");
            _RUX_REGISTER_DEFINITION defs[] = {Def(0x0E00, "LED Control")};
            const OXA_STATUS status =
                _RuxShowRegisterScreen(adapter, defs, 1, "Act", RUX_REGISTER_MAC, &action, readOnly);
            return Hex(status) + " " + std::to_string(Global_ActionRuns) + "|" + Row(0, 22, 0, 70);
        });
        EXPECT_EQ(result.report, "00000000 1|\xBA [F3] Dump to File  [F5] Refresh Screen  [F9] Count [ESC] Exit")
            << "read only " << int(readOnly);
    }
}

TEST(RuxRegisterScreen, TwoColumnRingAndDump) {
    const std::string dir = oxatest::MakeTempDir("tui-regs");
    const std::string file = dir + "/r.txt";
    const auto typed =
        Keys({{keys::Down, keys::Down, keys::Down, keys::Right, keys::Snap, keys::Right, keys::Snap, keys::F3},
              keys::Typed(file, {keys::Enter, keys::Enter, keys::Esc})});
    const ScreenResult result = OnPort(TwoPorts(), typed, [](OXA_ADAPTER_HANDLE adapter) {
        std::vector<_RUX_REGISTER_DEFINITION> defs;
        for (u32 i = 0; i < 21; i++) {
            char name[8];
            snprintf(name, sizeof(name), "R%02u", i);
            defs.push_back(Def(0x5400 + 4 * i, name));
        }
        const OXA_STATUS status = RuxShowMacRegisterScreen(adapter, defs.data(), 21, "Ring");
        // Item 3 at (5, 14), item 13 at (5, 36); items 4 and 14 below them.
        auto focused = [](size_t snap, unsigned column) {
            const auto& colours = oxatest::SnapshotColours().at(snap);
            return colours[5].substr(column * 2, 2) != colours[6].substr(column * 2, 2);
        };
        return Hex(status) + " " + std::to_string(focused(0, 36)) + std::to_string(focused(0, 14)) +
               std::to_string(focused(1, 36)) + std::to_string(focused(1, 14));
    });
    EXPECT_EQ(result.report, "00000000 1001");
    const std::string dump = oxatest::ReadFile(file);
    EXPECT_EQ(dump.substr(0, dump.find('\n', 50) + 1),
              "MAC Registers\nOffset   Value     Description\n0x05400  33221100  R00\n");
    oxatest::RemoveTree(dir);
}

TEST(RuxRegisterScreen, PhyPageRepliesMustBeHexNumbers) {
    const auto typed = Keys({keys::Typed("1G", {keys::Enter, keys::Enter, keys::Enter}),
                             keys::Typed("12345", {keys::Enter, keys::Enter, keys::Enter}),
                             keys::Typed("0x7", {keys::Enter, keys::Enter}),
                             {keys::Esc},
                             {keys::Enter, keys::Enter}});
    const ScreenResult result = OnPort(TwoPorts(), typed, [](OXA_ADAPTER_HANDLE) {
        const u16 page = RuxGetPhyPageSelection(0);
        const u16 escaped = RuxGetPhyPageSelection(5);
        const u16 address = RuxGetPhyAddressSelection(0);
        return std::to_string(page) + " " + std::to_string(escaped) + " " + std::to_string(address);
    });
    EXPECT_EQ(result.report, "7 0 0");
}

TEST(RuxRegisterScreen, SinglePhyRegisterScreen) {
    const auto typed = Keys({{keys::Snap, keys::Down, keys::Enter},
                             keys::Typed("0002", {keys::Enter, keys::Snap}),
                             {keys::Enter},
                             keys::Typed("0001", {keys::Enter, keys::Snap, keys::Down, keys::Esc})});
    const ScreenResult result = OnPort(TwoPorts(), typed, [](OXA_ADAPTER_HANDLE adapter) {
        const OXA_STATUS status = RuxShowPhyRegister(adapter);
        return Hex(status) + "|" + Rows(0, 0, 9, 0, 24) + "|" + Row(1, 4, 0, 23) + Row(1, 6, 0, 23) + "|" +
               Row(2, 2, 0, 23) + " " + std::to_string(Global_PhyPageSelected);
    });
    EXPECT_EQ(result.report,
              "00000000|\xC9\xCD\xCD\xCD[PHY Register]\xCD\xCD\xCD\xCD\xCD\xBB\n"
              "\xBA                      \xBA\n"
              "\xBA        PHY Page 0000 \xBA\n"
              "\xBA                      \xBA\n"
              "\xBA          Offset 0000 \xBA\n"
              "\xBA                      \xBA\n"
              "\xBA  Register Value 1140 \xBA\n"
              "\xBA                      \xBA\n"
              "\xBA  [ESC] to Exit       \xBA\n"
              "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\n"
              "|\xBA          Offset 0002\xBA  Register Value 02A8|\xBA        PHY Page 0001 1");
}

// A part that stays busy once a write started: the failure is shown, not
// left behind a screen that says nothing.
TEST(RuxRegisterScreen, FailedEepromUpdateIsShown) {
    simhost::HostSpec host = TwoPorts();
    for (auto& device : host.devices) {
        device.eepromFaults.stuckBusy = true;
    }
    const auto typed = Keys({{keys::Enter}, keys::Typed("BEEF", {keys::Enter, keys::Snap, keys::Enter, keys::Esc})});
    const ScreenResult result = OnPort(host, typed, [](OXA_ADAPTER_HANDLE adapter) {
        _RUX_REGISTER_DEFINITION defs[] = {Def(0x10, "EEPROM word", RUX_REGISTER_EEPROM)};
        const OXA_STATUS status = RuxShowMultipleRegisterScreen(adapter, defs, 1, nullptr, "Mixed");
        const std::string box = Row(0, 10);
        return Hex(status) + "|" + box.substr(box.find("EEPROM"), 20);
    });
    EXPECT_EQ(result.report, "00000000|EEPROM write failure");
}

TEST(RuxRegisterScreen, F8OnAPhyScreenIsNotSupported) {
    const ScreenResult result =
        OnPort(TwoPorts(), {keys::Snap, keys::F8, keys::Snap, keys::Enter, keys::Esc}, [](OXA_ADAPTER_HANDLE adapter) {
            const u32 registers[] = {0};
            const OXA_STATUS status = RuxShowPhyRegisterScreenReadOnly(adapter, registers, 1, "PHY");
            std::string message;
            for (const auto& row : Snapshots().at(1)) {
                if (row.find("Not Supported") != std::string::npos) {
                    message = "Not Supported by this adapter";
                }
            }
            return Hex(status) + " " + std::to_string(Global_PhyPageSelected) + "|" + message;
        });
    EXPECT_EQ(result.report, "00000000 0|Not Supported by this adapter");
}

// A fiber port has no PHY: the details panel says so at its place, with
// neither the page line nor the F7/F8 line.
TEST(RuxRegisterScreen, NoPhyFoundOnAFiberPort) {
    const simhost::HostSpec fiber =
        oxatest::HostBuilder(TreePreset()).Driver().EditDevice(0, [](simhost::DeviceSpec& d) { d.device = 0x105F; });
    const ScreenResult result = OnPort(fiber, {keys::Snap, keys::Esc}, [](OXA_ADAPTER_HANDLE adapter) {
        const u32 registers[] = {0};
        const OXA_STATUS status = RuxShowPhyRegisterScreenReadOnly(adapter, registers, 1, "PHY");
        return Hex(status) + "|" + Rows(0, 2, 10, 0, 59) + Row(0, 21, 0, 59);
    });
    EXPECT_EQ(result.report,
              "00000000|\xBA"
              "  [PHY Registers]               [PHY Details]            \xBA"
              "\n"
              "\xBA"
              "                                                         \xBA"
              "\n"
              "\xBA"
              "  0x0000 0000                   No PHY Found             \xBA"
              "\n"
              "\xBA"
              "                                                         \xBA"
              "\n"
              "\xBA"
              "                                                         \xBA"
              "\n"
              "\xBA"
              "                                                         \xBA"
              "\n"
              "\xBA"
              "                                                         \xBA"
              "\n"
              "\xBA"
              "                                                         \xBA"
              "\n"
              "\xBA"
              "                                                         \xBA"
              "\n"
              "\xBA"
              "                                                         \xBA");
}

// Editable screens without a register: the empty table, ended by Esc
// (there is no value whose focus loop would read the keys).
TEST(RuxRegisterScreen, EditableScreensWithoutRegistersEndOnEscape) {
    const struct {
        const char* name;
        std::function<OXA_STATUS(OXA_ADAPTER_HANDLE)> show;
    } cases[] = {
        {"MAC", [](OXA_ADAPTER_HANDLE a) { return RuxShowMacRegisterScreen(a, nullptr, 0, "MAC"); }},
        {"indexed MAC", [](OXA_ADAPTER_HANDLE a) { return RuxShowIndexedMacRegisterScreen(a, nullptr, 0, "MAC"); }},
        {"PHY", [](OXA_ADAPTER_HANDLE a) { return RuxShowPhyRegisterScreen(a, nullptr, 0, "PHY"); }},
        {"multiple", [](OXA_ADAPTER_HANDLE a) { return RuxShowMultipleRegisterScreen(a, nullptr, 0, nullptr, "ALL"); }},
    };
    for (const auto& c : cases) {
        const ScreenResult result = OnPort(
            TwoPorts(), {keys::F5, keys::Snap, keys::Esc},
            [&c](OXA_ADAPTER_HANDLE adapter) {
                const OXA_STATUS status = c.show(adapter);
                return Hex(status) + "|" + std::to_string(Snapshots().size()) + "|" + Row(0, 22, 0, 52);
            },
            20000);
        EXPECT_EQ(result.report, "00000000|1|\xBA [F3] Dump to File  [F5] Refresh Screen  [ESC] Exit") << c.name;
    }
}

TEST(RuxRegisterScreen, PhyVendorLines) {
    const struct {
        u16 vendor;
        const char* line;
        u8 firmware;
    } cases[] = {
        {0x02A8, "PHY Vendor:   Kavex", 0},      {0x0141, "PHY Vendor:   Kavex-M", 0},
        {0x0013, "PHY Vendor:   Kavex-L1", 0},   {0x0154, "PHY Vendor:   Kavex-LSI", 0},
        {0x00A1, "PHY Vendor:   Kavex-Tn", 1},   {0x03A1, "PHY Vendor:   Kavex-AQ", 1},
        {0x0342, "PHY Vendor:   Kavex-Al", 1},   {0x004D, "PHY Vendor:   Kavex-Ath", 0},
        {0x1234, "PHY Vendor:   Other 1234", 0},
    };
    for (const auto& c : cases) {
        char line[80];
        u8 firmware = 9;
        EXPECT_STREQ(_RuxPhyVendorLine(c.vendor, line, sizeof(line), &firmware), c.line);
        EXPECT_EQ(firmware, c.firmware) << c.line;
    }
}

}  // namespace
