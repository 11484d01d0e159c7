// The device selection screens on simulated hosts: the lines of the
// graphics and line lists, choosing and leaving, paging, the list modes,
// blinking an adapter's LED and substituting a device ID from the list.
#include "tests/support/core.h"
#include "tests/support/screen.h"
#include "textui/src/ruxdevsel.h"

#include "access/src/devicegen_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxamain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using oxatest::RunScreen;
using oxatest::ScreenResult;
using oxatest::ScreenRun;
using oxatest::Snapshots;
using oxatest::TraceMicroseconds;
namespace keys = oxatest::keys;

const OXA_STATUS kUserExit = 0x486C2000u;

const char* TreePreset() {
    return OXA_TEST_64BIT ? "x86_64" : "default";
}

simhost::HostSpec TwoPorts() {
    return oxatest::HostBuilder(TreePreset()).Driver().Setup();
}

simhost::DeviceSpec Plain(const std::string& slot, uint16_t vendor, uint16_t device, uint32_t classCode) {
    simhost::DeviceSpec function;
    function.slot = slot;
    function.vendor = vendor;
    function.device = device;
    function.subsystemVendor = vendor;
    function.classCode = classCode;
    function.model = "plain";
    return function;
}

// The two ports, an unclaimed network function, a storage controller and
// a bridge.
simhost::HostSpec MixedHost() {
    simhost::DeviceSpec bridge = Plain("0000:00:1e.0", 0x8086, 0x244E, 0x060400);
    bridge.bars = {};
    bridge.secondaryBus = 5;
    return oxatest::HostBuilder(TreePreset())
        .Driver()
        .Add(Plain("0000:03:00.0", 0x1234, 0x5678, 0x020000))
        .Add(Plain("0000:04:00.0", 0x1000, 0x0030, 0x010000))
        .Add(bridge)
        .Setup();
}

// Ports on buses 1 to 10, two functions each.
simhost::HostSpec TwentyPorts() {
    simhost::HostSpec setup = TwoPorts();
    const simhost::DeviceSpec first = setup.devices.at(0);
    setup.devices.clear();
    for (u32 i = 0; i < 20; i++) {
        simhost::DeviceSpec port = first;
        char slot[16];
        snprintf(slot, sizeof(slot), "0000:%02x:00.%u", 1 + i / 2, i % 2);
        port.slot = slot;
        port.interface = "eth" + std::to_string(i);
        port.eeprom = "eeprom-" + std::to_string(i) + ".bin";
        port.flash = "flash-" + std::to_string(i) + ".bin";
        port.bars[0].value = 0xF0000000u + 0x100000u * i;
        port.bars[1].value = 0xE8000000u + 0x100000u * i;
        port.bars[2].value = 0x0000C001u + 0x40u * i;
        setup.devices.push_back(port);
    }
    return setup;
}

std::string Slot(const OXA_DEVICE_LOCATION& location) {
    char text[16];
    snprintf(text, sizeof(text), "%02x:%02x.%x", location.Bus, location.DeviceFunction & 0x1F,
             location.DeviceFunction >> 5);
    return text;
}

// A screen with the core started on the host: the body's report, the
// run's trace and clock.
ScreenResult Devices(const simhost::HostSpec& host, std::vector<std::string> typed, std::function<std::string()> body,
                     u8 graphics = 1) {
    ScreenRun run;
    run.machine = host;
    run.keys = std::move(typed);
    run.timeoutMs = 30000;
    run.body = [body, graphics] {
        if (OxaInitializeOs() != OXA_SUCCESS) {
            return std::string("no core");
        }
        RuxInitializeLibraryEx(0, graphics);
        oxatest::TrapSnapshots();
        const std::string report = body();
        RuxExitLibrary(0);
        OxaExitOs();
        return report;
    };
    const ScreenResult result = RunScreen(run);
    EXPECT_FALSE(result.timedOut);
    return result;
}

std::string Select(u32 mode, const u16* inUse = nullptr) {
    OXA_DEVICE_LOCATION chosen;
    memset(&chosen, 0xFF, sizeof(chosen));
    const OXA_STATUS status = RuxSelectDeviceEx(mode, inUse, &chosen);
    char text[16];
    snprintf(text, sizeof(text), "%08X", status);
    return std::string(text) + " " + Slot(chosen);
}

std::string Rows(size_t snapshot, unsigned first, unsigned last, unsigned column = 0, unsigned count = 80) {
    if (snapshot >= Snapshots().size()) {
        return "<no snapshot>";
    }
    std::string text;
    for (unsigned row = first; row <= last; row++) {
        std::string line = Snapshots()[snapshot][row].substr(column, count);
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}

std::string MirrorTitle() {
    const std::string row = oxatest::MirrorText(2);
    const size_t start = row.find('[');
    const size_t end = row.find(']');
    return start == std::string::npos || end == std::string::npos ? row : row.substr(start, end - start + 1);
}

const std::string kPortName = "Kavex Varo zqj Gigabit Adapter                   ";

TEST(RuxSelectDevice, TwoAdaptersListedChosenAndLeft) {
    using namespace keys;
    const ScreenResult result = Devices(TwoPorts(), {Snap, Down, Enter, "x", Esc, Snap, Enter}, [] {
        std::string out = Select(3) + "|";
        out += Select(3) + "|";
        out += Select(3) + "|";
        out += Rows(0, 2, 6, 0, 80) + Rows(0, 24, 24) + "|" + std::to_string(Snapshots().size());
        return out;
    });
    const std::string box = "\xC9" + std::string(28, '\xCD') + "[Select a Device]" + std::string(30, '\xCD') + "\xBB";
    EXPECT_EQ(result.report,
              "00000000 01:00.1|486C2000 00:00.0|00000000 01:00.0|"
              " " +
                  box +
                  "\n"
                  " \xBA Num Description                                       Device-Id  Location \xBA\n"
                  " \xBA 01) " +
                  kPortName +
                  " 8086-105E    1:00.0 \xBA\n"
                  " \xBA 02) " +
                  kPortName +
                  " 8086-105E    1:00.1 \xBA\n"
                  " \xBA     Exit                                                                  \xBA\n"
                  "      Select = Up/Down   Action = [Enter]    Exit = X    Blink Adapter = B\n|2");
}

TEST(RuxSelectDevice, OneAdapterWithAndWithoutTheSwitch) {
    simhost::HostSpec one = TwoPorts();
    one.devices.resize(1);
    const ScreenResult result = Devices(one, {keys::Snap, keys::Enter}, [] {
        RuxShowSelectionScreenOnOneDevice(0);
        std::string out = Select(3) + "|";
        out += std::to_string(Snapshots().size()) + "|";
        RuxShowSelectionScreenOnOneDevice(1);
        out += Select(3) + "|";
        out += std::to_string(Snapshots().size());
        return out;
    });
    EXPECT_EQ(result.report, "00000000 01:00.0|0|00000000 01:00.0|1");
}

TEST(RuxSelectDevice, TwentyAdaptersInPages) {
    using namespace keys;
    std::vector<std::string> typed = {Snap};
    for (int i = 0; i < 17; i++) {
        typed.push_back(Down);
    }
    typed.push_back(Snap);
    typed.push_back(Enter);
    typed.push_back(Snap);
    typed.push_back("x");
    const ScreenResult result = Devices(TwentyPorts(), typed, [] {
        std::string out = Select(3) + "|";
        RuxSelectPremadeColorScheme(0);  // shadows on
        out += Select(3) + "|";
        const auto& s = Snapshots();
        out += s[0][2].substr(25, 30) + "|" + s[0][4].substr(2, 5) + s[0][20].substr(2, 5) + "|" +
               s[1][4].substr(2, 5) + s[1][20].substr(2, 5) + "|" + s[0][21].substr(1, 1) + s[0][22].substr(1, 1) +
               s[2][21].substr(1, 1) + "|" + oxatest::SnapshotColours()[2][22].substr(7, 1);
        return out;
    });
    // The box ends at row 21; with shadows a shadow row 22 below it.
    EXPECT_EQ(
        result.report,
        "00000000 09:00.1|486C2000 00:00.0|[Select a Device (20 found)]\xCD\xCD| 01)  17) | 02)  18) |\xC8 \xC8|0");
}

TEST(RuxSelectDevice, ListModesOnAMixedHost) {
    using namespace keys;
    const u16 inUse = 0x0001;  // bus 1, device 0, function 0
    const ScreenResult result = Devices(MixedHost(), {Snap, Esc, "x", Snap, "x", Snap, "x"}, [&inUse] {
        std::string out = std::to_string(RuxGetDeviceCount(1)) + std::to_string(RuxGetDeviceCount(2)) +
                          std::to_string(RuxGetDeviceCount(3)) + "|";
        out += Select(1) + "|";
        out += Select(2) + "|";
        out += Select(3, &inUse) + "|";
        out += Rows(0, 4, 9, 2, 75) + Rows(1, 4, 7, 2, 75) + Rows(2, 4, 5, 2, 75);
        char name[80] = "untouched";
        u32 size = 40;
        RuxGetDeviceClassString(6, name, &size);
        out += std::string(name) + std::to_string(size);
        size = 80;
        RuxGetDeviceClassString(42, name, &size);
        out += "|" + std::string(name) + std::to_string(size);
        return out;
    });
    const std::string bridge = " 01) Unsupported Bridge Device                         8086-244E    0:30.0\n";
    EXPECT_EQ(result.report,
              "532|486C2000 00:00.0|486C2000 00:00.0|486C2000 00:00.0|" + bridge + " 02) " + kPortName +
                  " 8086-105E    1:00.0\n 03) " + kPortName + " 8086-105E    1:00.1\n" +
                  " 04) Unsupported Network Controller                    1234-5678    3:00.0\n"
                  " 05) Unsupported Mass storage controller               1000-0030    4:00.0\n"
                  "     Exit\n"
                  " 01) " +
                  kPortName + " 8086-105E    1:00.0\n 02) " + kPortName + " 8086-105E    1:00.1\n" +
                  " 03) Unsupported Network Controller                    1234-5678    3:00.0\n     Exit\n"
                  " 01) *** Currently in-use adapter - do not select! *** 8086-105E    1:00.0\n"
                  " 02) " +
                  kPortName +
                  " 8086-105E    1:00.1\n"
                  "untouched40|Unknown Device14");
}

TEST(RuxSelectDevice, NoDevices) {
    const simhost::HostSpec empty =
        oxatest::HostBuilder(TreePreset()).Driver().Edit([](simhost::HostSpec& s) { s.devices.clear(); }).Setup();
    const ScreenResult graphics = Devices(empty, {keys::Snap, keys::Enter}, [] {
        const std::string out = Select(3) + "|";
        return out + Rows(0, 10, 10, 29, 18);
    });
    EXPECT_EQ(graphics.report, "486C2000 00:00.0|No devices located\n");
    const ScreenResult line = Devices(
        empty, {}, [] { return Select(3); }, 0);
    EXPECT_EQ(line.report, "486C2000 00:00.0");
    EXPECT_NE(line.output.find("\nNo device located"), std::string::npos);
}

TEST(RuxSelectDevice, LineList) {
    const ScreenResult result = Devices(
        TwoPorts(), {"2", keys::Enter, "q", "u", "i", "t", keys::Enter, "9", keys::Enter, "1", keys::Enter},
        [] {
            std::string out = Select(3) + "|";
            out += Select(3) + "|";
            return out + Select(3);
        },
        0);
    EXPECT_EQ(result.report, "00000000 01:00.1|486C2000 00:00.0|00000000 01:00.0");
    const std::string prompt = "\nEnter Device Number or 'exit' to quit: ";
    EXPECT_NE(result.output.find(" 01) " + kPortName + " 8086-105E    1:00.0 \n 02) " + kPortName +
                                 " 8086-105E    1:00.1 \n" + prompt + "2"),
              std::string::npos);
    EXPECT_NE(result.output.find(prompt + "9" + prompt + "1"), std::string::npos);
}

}  // namespace

namespace {

struct LedWrites {
    int on = 0;        // writes that turn the LED on
    std::string last;  // the last value written
    uint64_t firstUs = 0, lastUs = 0;
};

LedWrites Leds(const std::vector<std::string>& trace) {
    LedWrites leds;
    for (const std::string& line : trace) {
        const std::string tag = "model 0000:01:00.0 ledctl=";
        if (line.compare(0, tag.size(), tag) != 0) {
            continue;
        }
        const std::string value = line.substr(tag.size(), 10);
        const uint64_t us = TraceMicroseconds(line);
        leds.on += value == "0x0F0F0302" ? 1 : 0;
        if (leds.firstUs == 0) {
            leds.firstUs = us;
        }
        leds.lastUs = us;
        leds.last = value;
    }
    return leds;
}

bool Mapped(const std::vector<std::string>& trace) {
    for (const std::string& line : trace) {
        if (line.find("ioctl 0x801/25 ") != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool Unmapped(const std::vector<std::string>& trace) {
    for (const std::string& line : trace) {
        if (line.find("ioctl 0x801/26 ") != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool Shown(const std::string& text) {
    for (const auto& snapshot : Snapshots()) {
        std::string all;
        for (const std::string& row : snapshot) {
            all += row;
        }
        if (all.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// B blinks the highlighted port for ten virtual seconds and puts the LED
// back; the event box is gone afterwards and the port released. The keys
// come from a script, whose next keystroke each poll between blinks takes:
// B, ten empty polls, a snapshot, X.
TEST(RuxSelectDevice, BlinkTheHighlightedPort) {
    const std::string dir = oxatest::MakeTempDir("tui-blink");
    const std::string script = dir + "/keys";
    oxatest::WriteFile(script, "322\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n134\n376\n");
    const ScreenResult result = Devices(TwoPorts(), {}, [script] {
        RuxPlayBackKeyStrokeScript(script.c_str());
        const std::string out = Select(3);
        return out + (Snapshots().size() != 1 || Shown("Blinking Adapter") ? "|box left" : "|box gone");
    });
    oxatest::RemoveTree(dir);
    EXPECT_EQ(result.report, "486C2000 00:00.0|box gone");
    const LedWrites leds = Leds(result.trace);
    EXPECT_EQ(leds.on, 10);
    EXPECT_GE(leds.lastUs - leds.firstUs, 9000000u);
    EXPECT_EQ(leds.last, "0x07060302") << "the LED control as it was";
    EXPECT_TRUE(Unmapped(result.trace));
    EXPECT_GE(result.clockNs, 10000000000ull);
    // Opened with init flags 0: no in-use mark, the interface left as it was.
    for (const std::string& line : result.trace) {
        EXPECT_EQ(line.find("ioctl 0x801/2 "), std::string::npos) << line;
        EXPECT_EQ(line.find("SIOCSIFFLAGS"), std::string::npos) << line;
    }
}

// Esc from a replayed script, read between blinks, stops after the first.
TEST(RuxSelectDevice, EscFromAScriptStopsTheBlink) {
    const std::string dir = oxatest::MakeTempDir("tui-blink");
    const std::string script = dir + "/keys";
    oxatest::WriteFile(script, "322\n27\n376\n");  // B, Esc, X
    const ScreenResult result = Devices(TwoPorts(), {}, [script] {
        RuxPlayBackKeyStrokeScript(script.c_str());
        return Select(3);
    });
    oxatest::RemoveTree(dir);
    EXPECT_EQ(result.report, "486C2000 00:00.0");
    EXPECT_EQ(Leds(result.trace).on, 1);
}

TEST(RuxSelectDevice, BlinkOnABridgeOpensNothing) {
    const ScreenResult result = Devices(MixedHost(), {"b", keys::Snap, keys::Enter, "x"}, [] {
        const std::string out = Select(1);
        return out + "|" + Rows(0, 10, 10, 16, 46);
    });
    EXPECT_EQ(result.report, "486C2000 00:00.0|This device is not a supported network adapter\n");
    EXPECT_FALSE(Mapped(result.trace));
}

std::string DeviceIdOf(const char* slot) {
    const OXA_DEVICE_LOCATION location = oxatest::SlotLocation(slot);
    const u32* words = reinterpret_cast<const u32*>(&location);
    OXA_DEVICE record;
    memset(&record, 0, sizeof(record));
    OxaGetDeviceInformation(words[0], words[1], words[2], words[3], &record);
    char text[16];
    snprintf(text, sizeof(text), "%04X-%04X", record.VendorId, record.DeviceId);
    return text;
}

TEST(RuxSelectDevice, SubstituteADeviceId) {
    using namespace keys;
    struct Case {
        const char* name;
        u8 advanced;
        std::vector<std::string> keys;
        const char* shown;  // a text some snapshot holds ("" none)
        std::string report;
    };
    const Case cases[] = {
        {"a new ID",
         1,
         {"i", "1", "0", "D", "3", Enter, Enter, Snap, Enter, Esc, Snap, Enter},
         "The device has been set to device id 0x10d3. Press [ESC]",
         "00000000 01:00.0|0|8086-10D3|Kavex Varo zqm Gigabit Network Connection         8086-10D3"},
        {"the current ID",
         1,
         {"i", Snap, Enter, Enter, Enter},
         "Enter the device ID to substitute",
         "00000000 01:00.0|1|8086-105E|Kavex Varo zqj Gigabit Adapter                    8086-105E"},
        {"without advanced options",
         0,
         {"i", Snap, Enter},
         "",
         "00000000 01:00.0|0|8086-105E|Kavex Varo zqj Gigabit Adapter                    8086-105E"},
        {"a typo",
         1,
         {"i", "1", "0", "D", "3", "x", Enter, Enter, Snap, Enter, Enter},
         "\"10D3x\" is not a device ID",
         "00000000 01:00.0|0|8086-105E|Kavex Varo zqj Gigabit Adapter                    8086-105E"},
        {"ID 0",
         1,
         {"i", "0", "0", "0", "0", Enter, Enter, Snap, Enter, Enter},
         "The device ID could not be set",
         "00000000 01:00.0|1|8086-105E|Kavex Varo zqj Gigabit Adapter                    8086-105E"},
    };
    for (const Case& c : cases) {
        const ScreenResult result = Devices(TwoPorts(), c.keys, [&c] {
            RuxEnableSelectDeviceOptions(c.advanced);
            std::string out = Select(3) + "|";
            out += std::to_string(Global_Impersonated) + "|";
            out += DeviceIdOf("0000:01:00.0") + "|";
            const size_t last = Snapshots().size() - 1;
            out += Snapshots().empty() ? "" : Snapshots()[last][4].substr(7, 59);
            out += c.shown[0] == '\0' || Shown(c.shown) ? "" : std::string("|not shown: ") + c.shown;
            if (!c.advanced && Shown("Enter the device ID")) {
                out += "|input box shown";
            }
            return out;
        });
        EXPECT_EQ(result.report, c.report) << c.name;
    }
}

// The virtual-function list of an open port: the zqp's first port with
// two VFs enabled shows both, Enter on the second chooses it, X leaves with
// the user's exit.
TEST(RuxSelectDevice, VirtualFunctionsListedChosenAndLeft) {
    using namespace keys;
    const simhost::HostSpec zqp = oxatest::HostBuilder("zqp").Machine(oxatest::TreeMachine()).Driver().Setup();
    const ScreenResult result = Devices(zqp, {Snap, Down, Enter, "x"}, [] {
        ADAPTER_NODE* ports = nullptr;
        TevoGenerateAdapterList(3, 1, &ports);
        OXA_ADAPTER_HANDLE port = TevoGetAdapterHandle(ports);
        std::string out = std::to_string(OxaEnableVirtualDevices(port, 2, 1)) + "|";
        for (int run = 0; run < 2; run++) {
            OXA_DEVICE_LOCATION chosen;
            memset(&chosen, 0xFF, sizeof(chosen));
            char status[16];
            snprintf(status, sizeof(status), "%08X", RuxSelectVirtualDevice(port, &chosen));
            out += std::string(status) + " " + Slot(chosen) + "|";
        }
        out += Rows(0, 2, 5, 0, 80);
        TevoFreeAdapterList(&ports);
        return out;
    });
    const std::string box =
        "\xC9" + std::string(23, '\xCD') + "[Select a Virtual Function]" + std::string(25, '\xCD') + "\xBB";
    EXPECT_EQ(result.report,
              "0|00000000 01:12.0|486C2000 00:00.0|"
              " " +
                  box +
                  "\n"
                  " \xBA Num Description                                       Device-Id  Location \xBA\n"
                  " \xBA 01) Kavex Varo zqp Virtual Function                   8086-10CA    1:16.0 \xBA\n"
                  " \xBA 02) Kavex Varo zqp Virtual Function                   8086-10CA    1:18.0 \xBA\n");
}

TEST(RuxSelectDevice, FailuresAndLimits) {
    const ScreenResult result = Devices(TwoPorts(), {"x", "2", "5", "5", keys::Enter, "2", "5", "4", keys::Enter}, [] {
        // No memory for the list's screen: an error, not the first device.
        Global_RuxFailAllocations = 1;
        std::string out = Select(3) + "|";
        Global_RuxFailAllocations = 0;
        out += std::to_string(RuxGetDeviceCount(3)) + std::to_string(RuxGetDeviceCount(1)) + "|";
        // A port without enabled virtual functions.
        ADAPTER_NODE* ports = nullptr;
        TevoGenerateAdapterList(3, 1, &ports);
        OXA_DEVICE_LOCATION chosen;
        memset(&chosen, 0xFF, sizeof(chosen));
        out += std::to_string(RuxSelectVirtualDevice(TevoGetAdapterHandle(ports), &chosen)) + " ";
        out += Slot(chosen) + "|";
        TevoFreeAdapterList(&ports);
        // 300 devices: the Exit item answers as the count, not as device 254.
        ADAPTER_NODE* many = nullptr;
        PCI_DEVICE record;
        memset(&record, 0, sizeof(record));
        record.VendorId = 0x8086;
        record.DeviceId = 0x105E;
        for (u32 i = 0; i < 300; i++) {
            u32 location[4] = {(0x20u + i / 32) | ((i % 32) << 8), 0, 0, 0};
            TevoAddPciLocationToList(&many, location, &record, 0, 0);
        }
        u32 choice = 0;
        _RuxDeviceMenuDrawSelect(many, nullptr, &choice);
        out += std::to_string(choice) + " " + std::string(MirrorTitle());
        // The line list takes numbers up to those shown.
        RuxExitLibrary(0);
        RuxInitializeLibraryEx(0, 0);
        _RuxDeviceMenuDrawSelectInText(many, &choice);
        out += "|" + std::to_string(choice);
        TevoFreeAdapterList(&many);
        return out;
    });
    EXPECT_EQ(result.report, "C86C0009 00:00.0|22|1 00:00.0|300 [Select a Device (300 found)]|253");
}

}  // namespace
