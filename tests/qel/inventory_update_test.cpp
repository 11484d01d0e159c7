// The inventory and the update pass end to end: the simulated qel on
// simulated hosts with a copy of the simulated tarvolin32 as ./tarvolin32 in
// its working directory, judged by the exit code, the reports (byte for
// byte and against their schemas), the flash bytes, the EEPROM words and
// the host's trace.
#include "simhost/flbbuilder.h"
#include "tests/qel/qel_host.h"
#include "tests/support/core.h"
#include "tests/support/tengigwords.h"
#include "tests/tarvolin/zqj_host.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <sys/stat.h>

namespace {

using flbtest::Bytes;
using oxatest::Contains;
using qeltest::QelTest;

constexpr const char* kBranding = "Kavex Varo zqj Gigabit Adapter";
constexpr uint16_t kVpdStart = 0x200;

// The combo of the update: a combo head 1.4.5 and PXE 1.3.2 for the
// port the rules name.
struct Combo {
    Bytes head = flbtest::KindRom(flbtest::Kind::ComboHead, 0x1405, 0x105E, 1);
    Bytes pxe = flbtest::PxeRom(1, 3, 2);
    Bytes Flb(uint16_t device = 0x105E) const {
        return flbtest::Concat({flbtest::ComboRulesRecord({{0x105E, 0xFFFF, 0xFFFF, 0x43}}),
                                flbtest::FlbPlusRecord(flbtest::kComboHead, {1, 4, 5}, {}, head),
                                flbtest::FlbPlusRecord(flbtest::kPxe, {1, 3, 2}, {device}, pxe)});
    }
};

// A configuration of one block for 8086:105E (further lines inside it).
std::string ConfigFor(const std::string& lines, const std::string& family = "14.0.1") {
    return "CURRENT FAMILY: " + family +
           "\nCONFIG VERSION: 2.3\nBEGIN DEVICE\nDEVICENAME: Kavex dual port\nVENDOR: 8086\nDEVICE: 105E\n" + lines +
           "IMAGE: boot.flb\nEEP: image.eep\nEEPID: 1234\nEEPIDOFFSET: 3E\nEND\n";
}
const std::string kUpdateConfig = ConfigFor("SMCLP: 1.4.5\nPXE: 1.3.2\nVPDOFFSET: 200\n");

std::string DeviceLine(int function, const std::string& display = kBranding) {
    return "   <Device vendorID=\"8086\" deviceID=\"105E\" subVendorID=\"8086\" subDeviceID=\"115E\" bus=\"1\" "
           "device=\"0\" function=\"" +
           std::to_string(function) + "\" display=\"" + display + "\">\n";
}

std::string InventoryReport(const std::string& family) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QRMInventory lang=\"en\">\n";
    for (int function = 0; function < 2; function++) {
        text += DeviceLine(function) + "      <Application componentType=\"FRMW\" version=\"" + family +
                "\" display=\"" + kBranding + "\" />\n   </Device>\n";
    }
    return text + "</QRMInventory>\n";
}

// One device of the execution report.
std::string ExecutionDevice(int function, const std::string& before, const std::string& package, int id,
                            const std::string& failure = "") {
    return DeviceLine(function) + "      <Application componentType=\"FRMW\" version=\"" + before + "\" display=\"" +
           kBranding + "\">\n        <Package version=\"" + package + "\" />\n        <SPStatus result=\"" +
           (id == 0 ? "true" : "false") + "\">\n          <Message id=\"" + std::to_string(id) + "\">Update " +
           (id == 0 ? "Succeeded" : "Failed [" + failure + "]") +
           ".</Message>\n        </SPStatus>\n      </Application>\n   </Device>\n";
}

std::string ExecutionReport(const std::string& devices, int reboot) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QRMExecution lang=\"en\">\n" + devices + "  <RebootRequired>" +
           std::to_string(reboot) + "</RebootRequired>\n</QRMExecution>\n";
}

// The keywords of the VPD region from byte 0 of bytes, and whether its
// bytes up to the RV byte add up to 0.
std::map<std::string, std::string> VpdKeywords(const Bytes& b, std::string* ident, bool* sumOk) {
    std::map<std::string, std::string> keys;
    *sumOk = false;
    if (b.size() < 3 || b[0] != 0x82) {
        return keys;
    }
    size_t at = 3 + (b[1] | b[2] << 8);
    *ident = std::string(b.begin() + 3, b.begin() + static_cast<long>(at));
    if (at + 3 > b.size() || b[at] != 0x90) {
        return keys;
    }
    const size_t end = at + 3 + (b[at + 1] | b[at + 2] << 8);
    at += 3;
    while (at + 3 <= end && end <= b.size()) {
        const std::string name(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 2);
        const size_t length = b[at + 2];
        if (name == "RV") {
            uint8_t sum = 0;
            for (size_t i = 0; i <= at + 3; i++) {
                sum = static_cast<uint8_t>(sum + b[i]);
            }
            *sumOk = sum == 0;
        }
        keys[name] = std::string(b.begin() + static_cast<long>(at) + 3, b.begin() + static_cast<long>(at + 3 + length));
        at += 3 + length;
    }
    return keys;
}

class QelInventoryTest : public QelTest {
protected:
    std::string Report(const char* name = "qeli.xml") const { return oxatest::ReadFile(Work(name)); }
    Bytes Flash() const { return oxatest::ReadBytes(HostFile("flash-01-00.bin")); }
    std::vector<uint16_t> Eeprom() const { return oxatest::ReadWords(HostFile("eeprom-01-00.bin")); }
    // The default preset with edits of its first function.
    void Preset(const std::function<void(simhost::DeviceSpec&)>& edit) {
        MakeHost(oxatest::HostBuilder("default").EditDevice(0, edit).Setup());
    }
};

// The default preset's two ports inventoried: both in the report with the
// branding and the family the inventory made up, the screen rows, and each
// port held (its mark set, its interface down) only while it was read.
TEST_F(QelInventoryTest, TwoPortsOfTheDefaultPreset) {
    Config(qeltest::kValidConfig);
    const oxatest::RunResult r = Qel({"-i", "-n"});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(Report(), InventoryReport("1.0.0"));
    ExpectValid(Work("qeli.xml"), "qeli");
    EXPECT_TRUE(Contains(r.output,
                         "2 adapters discovered.\n\nConfig Vend Dev  MAC          Branding-String\n"
                         "------ ---- ---- ------------ ---------------\n"
                         " Yes   8086 105E 001122334456 Kavex Varo zqj Gigabit Adapter\n"
                         " Yes   8086 105E 001122334457 Kavex Varo zqj Gigabit Adapter\n"
                         "------ ---- ---- ------------ ---------------\n"))
        << r.output;
    std::set<std::string> held;
    MarksAtRuns(r, &held);
    EXPECT_TRUE(held.empty());
    for (const char* slot : {"0000:01:00.0", "0000:01:00.1"}) {
        EXPECT_EQ(Lines(r, std::string("ioctl 0x804/2 ") + slot + " mark=1 result=1").size(), 1u) << slot;
        EXPECT_EQ(Lines(r, std::string("ioctl 0x804/2 ") + slot + " mark=0 result=1").size(), 1u) << slot;
    }
    for (const char* iface : {"iface eth0 down", "iface eth0 up", "iface eth1 down", "iface eth1 up"}) {
        EXPECT_FALSE(Lines(r, iface).empty()) << iface;
    }
}

TEST_F(QelInventoryTest, Failures) {
    const std::string empty = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QRMInventory lang=\"en\" />\n";
    // A port another program holds: no report, no update pass, the library
    // shut down.
    Preset([](simhost::DeviceSpec& d) { d.inUse = true; });
    Config(qeltest::kValidConfig);
    PutTarvolin();
    oxatest::RunResult r = Qel({"-u"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(Contains(r.errors, "Cannot initialize adapter.\n")) << r.errors;
    EXPECT_FALSE(oxatest::FileExists(Work("qelx.xml")));
    EXPECT_TRUE(ToolRuns(r).empty());
    EXPECT_EQ(State().referenceCount, 0u);

    // An adapter that another process has open (here this one, through its
    // second port): the same after the wait, with the reason.
    MakeHost(
        oxatest::HostBuilder("default").Driver().Edit([](simhost::HostSpec& h) { h.adapterLockWaitMs = 200; }).Setup());
    ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    const OXA_DEVICE_LOCATION port2 = oxatest::SlotLocation("0000:01:00.1");
    const _OXA_LOCATION_WORDS second = OxaLocationWords(&port2);
    OXA_ADAPTER_HANDLE held = NULL;
    ASSERT_EQ(OxaInitializeAdapter(second.Word[0], second.Word[1], second.Word[2], second.Word[3], NULL, &held,
                                   OXA_INIT_BOOT_UTILITY),
              0u);
    r = Qel({"-u"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(Contains(r.errors, "Cannot initialize adapter.\nAdapter is already in use\n")) << r.errors;
    EXPECT_FALSE(oxatest::FileExists(Work("qelx.xml")));
    EXPECT_TRUE(ToolRuns(r).empty());
    EXPECT_EQ(OxaReleaseAdapter(held), 0u);
    oxatest::ForgetCore();

    // An adapter no record names: on screen, not in the report.
    MakeHost(oxatest::PresetHost("default"));
    Config(ConfigFor("").replace(ConfigFor("").find("DEVICE: 105E"), 12, "DEVICE: 10D3"));
    r = Qel({"-i", "-n"});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_TRUE(Contains(r.output, "...... 8086 105E 001122334456 Kavex Varo zqj Gigabit Adapter\n")) << r.output;
    EXPECT_EQ(Report(), empty);
    ExpectValid(Work("qeli.xml"), "qeli");

    // No supported adapter at all.
    MakeHost(oxatest::DriverHost());
    Config(qeltest::kValidConfig);
    r = Qel({"-i"});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(Report(), empty);
    r = Qel({"-i", "-n"});
    EXPECT_TRUE(Contains(r.output, "No Kavex adapters discovered.\n0 adapters discovered.\n")) << r.output;

    // Reports that cannot be created: a directory at the name and at the
    // default name; nothing updated.
    MakeHost(oxatest::PresetHost("default"));
    oxatest::RemoveTree(Work("qeli.xml"));
    ASSERT_EQ(mkdir(Work("qeli.xml").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Work("qelx.xml").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Work("mine.xml").c_str(), 0755), 0);
    r = Qel({"-i", "-y", "mine.xml"});
    EXPECT_EQ(r.exitCode, 4);
    Config(kUpdateConfig);
    r = Qel({"-u", "-x", "mine.xml"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_TRUE(Contains(r.errors, "Error: Could not create execution file mine.xml\n")) << r.errors;
    EXPECT_TRUE(ToolRuns(r).empty());
}

class QelUpdateTest : public QelInventoryTest {
protected:
    void SetUp() override {
        QelInventoryTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        PutTarvolin();
        oxatest::WriteBytes(Work("boot.flb"), combo_.Flb());
        Config(kUpdateConfig);
    }
    // The exit status of the tool run in the trace that has this text.
    static int ToolStatus(const oxatest::RunResult& r, const std::string& text) {
        bool seen = false;
        for (const std::string& line : r.trace) {
            if (line.rfind("run ./tarvolin32", 0) == 0) {
                seen = Contains(line, text);
            } else if (seen && line.rfind("exit ", 0) == 0 && Contains(line, " ./tarvolin32")) {
                return atoi(line.c_str() + 5);
            }
        }
        return -1;
    }
    Combo combo_;
};

// The main road: the firmware of adapter 1 through tarvolin32, the family
// in a VPD region qel creates, the report; adapter 2 shares the flash and
// is left alone. Afterwards the inventory finds what was written and a
// second update has nothing to do.
TEST_F(QelUpdateTest, FirmwareAndFamilyOfTheFirstPort) {
    const Bytes before = Flash();
    const oxatest::RunResult r = Qel({"-u", "-l"});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    const std::vector<std::string> runs = {"./tarvolin32 -quiet -e -o=qel_ports.txt",
                                           "./tarvolin32 -quiet -nic=1 -saveimage -file=qel_1.flb",
                                           "./tarvolin32 -quiet -nic=1 -update=combo -file=boot.flb"};
    EXPECT_EQ(ToolRuns(r), runs);
    for (const std::set<std::string>& held : MarksAtRuns(r, nullptr)) {
        EXPECT_TRUE(held.empty());
    }
    const std::string log = oxatest::ReadFile(Work("qel.log"));
    for (const std::string& run : runs) {
        EXPECT_TRUE(Contains(log, "Calling Tool with command line '" + run + "'.\n")) << run;
    }
    EXPECT_FALSE(oxatest::FileExists(Work("qel_ports.txt")));
    EXPECT_EQ(oxatest::ReadBytes(Work("qel_1.flb")), before);
    const Bytes flash = Flash();
    EXPECT_EQ(flbtest::Get16(flash, 0), 0xAA55);
    ASSERT_GE(flash.size(), combo_.head.size() + combo_.pxe.size());
    EXPECT_EQ(Bytes(flash.begin() + static_cast<long>(combo_.head.size()),
                    flash.begin() + static_cast<long>(combo_.head.size() + combo_.pxe.size())),
              combo_.pxe);

    const std::vector<uint16_t> words = Eeprom();
    EXPECT_EQ(words[0x2F], kVpdStart);
    EXPECT_EQ(tarvtest::ChecksumSum(words), tarvtest::kChecksumSum);
    Bytes region;
    for (uint16_t i = 0; i < 128; i++) {
        region.push_back(static_cast<uint8_t>(words[kVpdStart + i]));
        region.push_back(static_cast<uint8_t>(words[kVpdStart + i] >> 8));
    }
    std::string ident;
    bool sumOk = false;
    auto keys = VpdKeywords(region, &ident, &sumOk);
    // The library pads the identifier string with blanks to align the
    // region's resources.
    EXPECT_EQ(ident.substr(0, strlen(kBranding)), kBranding);
    EXPECT_EQ(ident.find_first_not_of(' ', strlen(kBranding)), std::string::npos) << ident;
    EXPECT_EQ(keys["MN"], "1028");
    EXPECT_EQ(keys["V0"], std::string("14.0.1") + std::string(10, '\0'));
    EXPECT_TRUE(sumOk);

    EXPECT_EQ(Report("qelx.xml"),
              ExecutionReport(ExecutionDevice(0, "1.0.0", "14.0.1", 0) + ExecutionDevice(1, "1.0.0", "14.0.1", 0), 1));
    ExpectValid(Work("qelx.xml"), "qelx");

    oxatest::RunResult again = Qel({"-i", "-l"});
    EXPECT_EQ(again.exitCode, 0);
    const std::string inventoryLog = oxatest::ReadFile(Work("qel.log"));
    EXPECT_TRUE(Contains(inventoryLog, "Family version found in VPD: 14.0.1\n")) << inventoryLog;
    EXPECT_TRUE(Contains(inventoryLog, "No FFV prefix found")) << inventoryLog;
    EXPECT_TRUE(Contains(inventoryLog, "SMCLP:1.4.5 iSCSI:NONE PXE:1.3.2 EFI:NONE FCOE:NONE\n")) << inventoryLog;
    again = Qel({"-u", "-l"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(ToolRuns(again).empty());
    EXPECT_TRUE(Contains(oxatest::ReadFile(Work("qel.log")), "Device matched config, no update required.\n"));

    // Only the family differing: no tarvolin32 run, V0 changed in place.
    Config(ConfigFor("SMCLP: 1.4.5\nPXE: 1.3.2\nVPDOFFSET: 200\n", "14.0.2"));
    again = Qel({"-u"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(ToolRuns(again).empty());
    EXPECT_EQ(
        Report("qelx.xml"),
        ExecutionReport(ExecutionDevice(0, "14.0.1", "14.0.2", 0) + ExecutionDevice(1, "14.0.1", "14.0.2", 0), 1));
    ExpectValid(Work("qelx.xml"), "qelx");
    const std::vector<uint16_t> changed = Eeprom();
    EXPECT_EQ(changed[0x2F], kVpdStart);
    region.clear();
    for (uint16_t i = 0; i < 128; i++) {
        region.push_back(static_cast<uint8_t>(changed[kVpdStart + i]));
        region.push_back(static_cast<uint8_t>(changed[kVpdStart + i] >> 8));
    }
    keys = VpdKeywords(region, &ident, &sumOk);
    EXPECT_EQ(keys["V0"], std::string("14.0.2") + std::string(10, '\0'));
    EXPECT_TRUE(sumOk);
}

// A port whose flash is disabled: enabled for the update and disabled
// again after it.
TEST_F(QelUpdateTest, DisabledFlashEnabledAroundTheUpdate) {
    simhost::HostSpec setup = tarvtest::ZqjHost(
        tarvtest::Zqj({{0x24, 0x0C00}, {0x33, 0x4000}, {0x0B, 0x115E}, {0x0C, 0x8086}, {0x0D, 0x105E}}, 2));
    MakeHost(setup);
    const oxatest::RunResult r = Qel({"-u"});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    const std::vector<std::string> runs = {
        "./tarvolin32 -quiet -e -o=qel_ports.txt", "./tarvolin32 -quiet -nic=1 -saveimage -file=qel_1.flb",
        "./tarvolin32 -quiet -nic=1 -flashenable", "./tarvolin32 -quiet -nic=1 -update=combo -file=boot.flb",
        "./tarvolin32 -quiet -nic=1 -flashdisable"};
    EXPECT_EQ(ToolRuns(r), runs);
    EXPECT_EQ(tarvtest::EepromWords(host_)[0x24] & 0x0800, 0x0800);
    EXPECT_TRUE(Contains(oxatest::ReadFile(Work("qelx.xml")), "Update Succeeded."));
}

// A failed tarvolin32 run is a failure of that adapter, never a success:
// programming that changes nothing, an image tarvolin32 refuses, a save
// that cannot be made. The saved image is restored only after an update
// that reached the flash; a refusal before it leaves the old firmware in
// place, even on a flash that would fail a restore. The second function,
// which shares the flash, reports what the flash holds after the pass.
TEST_F(QelUpdateTest, FailedToolRuns) {
    const std::string update = "-update=combo";
    const std::string noImage = "The shared flash holds no firmware image";
    const struct {
        const char* what;
        std::function<void()> arrange;
        const char* failedRun;
        bool restored;              // the -restoreimage run follows
        std::string sharedFailure;  // the second function's failure, "" for none
    } cases[] = {
        {"programming fails", [this] { Preset([](simhost::DeviceSpec& d) { d.flashFaults.failProgram = true; }); },
         "-update=combo", true, noImage},
        {"image for another device",
         [this] {
             MakeHost(oxatest::PresetHost("default"));
             oxatest::WriteBytes(Work("boot.flb"), combo_.Flb(0x10D3));
         },
         "-update=combo", false, ""},
        {"image for another device, failing flash",
         [this] {
             Preset([](simhost::DeviceSpec& d) { d.flashFaults.failProgram = true; });
             oxatest::WriteBytes(Work("boot.flb"), combo_.Flb(0x10D3));
         },
         "-update=combo", false, ""},
        {"save file cannot be made",
         [this] {
             MakeHost(oxatest::PresetHost("default"));
             ASSERT_EQ(mkdir(Work("qel_1.flb").c_str(), 0755), 0);
             oxatest::WriteFile(Work("qel_1.flb/keep"), "x");
         },
         "-saveimage", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        oxatest::RemoveTree(Work("qel_1.flb"));
        oxatest::WriteBytes(Work("boot.flb"), combo_.Flb());
        c.arrange();
        const Bytes before = Flash();
        const std::vector<uint16_t> eepromBefore = Eeprom();
        const oxatest::RunResult r = Qel({"-u", "-l"});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        const std::vector<std::string> runs = ToolRuns(r);
        const int status = ToolStatus(r, c.failedRun);
        EXPECT_GT(status, 0);
        const std::string failure = "Tool failed with code " + std::to_string(status << 8);
        EXPECT_EQ(
            Report("qelx.xml"),
            ExecutionReport(ExecutionDevice(0, "1.0.0", "14.0.1", 6, failure) +
                                ExecutionDevice(1, "1.0.0", "14.0.1", c.sharedFailure.empty() ? 0 : 6, c.sharedFailure),
                            1));
        ExpectValid(Work("qelx.xml"), "qelx");
        EXPECT_TRUE(Contains(r.errors, "UpdateDevice Error: 6 [" + failure + "]\n")) << r.errors;
        const std::string log = oxatest::ReadFile(Work("qel.log"));
        EXPECT_FALSE(Contains(log, "About to update the VPD"));
        EXPECT_EQ(Eeprom()[0x2F], eepromBefore[0x2F]);
        ASSERT_FALSE(runs.empty());
        if (c.restored) {
            EXPECT_EQ(runs.back(), "./tarvolin32 -quiet -nic=1 -restoreimage -file=qel_1.flb");
            EXPECT_TRUE(Contains(log, "Tarvolin -restoreimage ")) << log;
        } else {
            EXPECT_TRUE(Contains(runs.back(), c.failedRun)) << runs.back();
            EXPECT_FALSE(Contains(log, "-restoreimage")) << log;
            EXPECT_EQ(Flash(), before);
        }
        if (std::string(c.failedRun) == "-saveimage") {
            EXPECT_EQ(runs.size(), 2u);
            EXPECT_FALSE(Contains(log, update));
        }
    }
}

// Adapter numbers tarvolin32 cannot select or that name another of its
// ports get no firmware run.
TEST_F(QelUpdateTest, PortNumbersTarvolinCannotMatch) {
    // Seventeen ports; the configuration names only the last.
    tarvtest::ZqjSetup many = tarvtest::Zqj();
    many.buses = 17;
    simhost::HostSpec setup = tarvtest::ZqjHost(many);
    setup.devices[16].subsystem = 0x1234;
    MakeHost(setup);
    Config(ConfigFor("SUBDEVICE: 1234\nPXE: 9.9.9\n"));
    oxatest::RunResult r = Qel({"-u"});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_TRUE(ToolRuns(r).empty());
    EXPECT_TRUE(Contains(oxatest::ReadFile(Work("qelx.xml")),
                         "Update Failed [Adapter number 17 is beyond the 16 ports tarvolin32 can select]."));
    ExpectValid(Work("qelx.xml"), "qelx");

    // The first port's configuration is unreadable past the header, so
    // tarvolin32 leaves it out and calls the second port its first.
    tarvtest::ZqjSetup two = tarvtest::Zqj();
    two.buses = 2;
    setup = tarvtest::ZqjHost(two);
    setup.devices[0].failConfigDword = 40;
    setup.devices[1].subsystem = 0x1234;
    MakeHost(setup);
    const Bytes first = oxatest::ReadBytes(HostFile("flash.bin"));
    const Bytes second = oxatest::ReadBytes(HostFile("flash-02.bin"));
    r = Qel({"-u"});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(ToolRuns(r), std::vector<std::string>{"./tarvolin32 -quiet -e -o=qel_ports.txt"});
    EXPECT_TRUE(
        Contains(oxatest::ReadFile(Work("qelx.xml")), "Update Failed [tarvolin32 port 2 is not this adapter]."));
    ExpectValid(Work("qelx.xml"), "qelx");
    EXPECT_EQ(oxatest::ReadBytes(HostFile("flash.bin")), first);
    EXPECT_EQ(oxatest::ReadBytes(HostFile("flash-02.bin")), second);
}

// A ./tarvolin32 another user could have replaced is never run; with -x
// and no name standard output is the report alone while tarvolin32 runs.
TEST_F(QelUpdateTest, ToolAndReportOnStandardOutput) {
    PutTarvolin(0777);
    oxatest::RunResult r = Qel({"-u"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Lines(r, "run ./tarvolin32").empty());
    EXPECT_TRUE(Contains(oxatest::ReadFile(Work("qelx.xml")),
                         "Update Failed [Tool refused: ./tarvolin32 is not a regular file owned by root and writable "
                         "only by its owner]."));

    PutTarvolin(0755);
    oxatest::RemoveTree(Work("qelx.xml"));
    r = Qel({"-u", "-x"});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(ToolRuns(r).size(), 3u);
    EXPECT_EQ(r.output,
              ExecutionReport(ExecutionDevice(0, "1.0.0", "14.0.1", 0) + ExecutionDevice(1, "1.0.0", "14.0.1", 0), 1));
    oxatest::WriteFile(Work("stdout.xml"), r.output);
    ExpectValid(Work("stdout.xml"), "qelx");
    EXPECT_FALSE(oxatest::FileExists(Work("qelx.xml")));
}

// -m naming no adapter: nothing done and no reboot.
TEST_F(QelUpdateTest, MacFilterNamingNoAdapter) {
    const oxatest::RunResult r = Qel({"-u", "-m", "0000000000AA"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(ToolRuns(r).empty());
    EXPECT_EQ(Report("qelx.xml"),
              ExecutionReport(ExecutionDevice(0, "1.0.0", "14.0.1", 0) + ExecutionDevice(1, "1.0.0", "14.0.1", 0), 0));
    ExpectValid(Work("qelx.xml"), "qelx");
    EXPECT_EQ(Eeprom()[0x2F], 0x0000);
}

// The EEPROM-update device, a two-port 8086:10F8 adapter with subsystem
// 8086:000C on the zrn preset, whose flash already holds the configured
// PXE image, and the text image and configuration of its rewrite.
class QelTengigUpdateTest : public QelUpdateTest {
protected:
    // The device on the host with these EEPROM words; *live: its words.
    void UpdateDevice(std::vector<uint16_t>* live, const std::function<void(std::vector<uint16_t>&)>& edit = nullptr) {
        simhost::HostSpec setup = oxatest::PresetHost("zrn");
        const Bytes& bytes = setup.devices[0].eepromBytes[0].bytes;
        live->clear();
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            live->push_back(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
        }
        (*live)[0x40 + 8] = 0x000C;
        (*live)[0x58 + 2] = 0x10F8;
        (*live)[0x5C + 2] = 0x10F8;
        (*live)[0x3F] = oxatest::SectionChecksum(*live);
        if (edit) {
            edit(*live);
        }
        for (simhost::DeviceSpec& d : setup.devices) {
            d.device = 0x10F8;
            d.subsystem = 0x000C;
            d.eepromBytes[0].bytes.clear();
            for (uint16_t w : *live) {
                d.eepromBytes[0].bytes.push_back(static_cast<uint8_t>(w));
                d.eepromBytes[0].bytes.push_back(static_cast<uint8_t>(w >> 8));
            }
        }
        // The default preset's images are kept by the host directory: the
        // adapter's come afresh.
        std::remove(HostFile("eeprom-01-00.bin").c_str());
        std::remove(HostFile("flash-01-00.bin").c_str());
        MakeHost(setup);
    }
    // The image: the live words with new version words, a new word in the
    // LAN section, the identifier 0x1235 at 0x7E, and the MAC address and
    // setup word of the first port changed, which the preserve list keeps;
    // the configuration naming it with this family.
    void RewriteOf(const std::vector<uint16_t>& live, const std::string& family = "14.0.1") {
        std::vector<uint16_t> image(live.begin(), live.begin() + 0x80);
        image[0x29] = 0x0003;
        image[0x2A] = 0x0004;
        image[0x40 + 12] = 0x0055;
        image[0x7E] = 0x0000;
        image[0x7F] = 0x1235;
        image[0x61] = 0xAAAA;
        image[0x30] = 0x0000;
        image[0x3F] = 0x0000;
        std::string text = "; 10-gigabit image\n";
        for (size_t i = 0; i < image.size(); i += 8) {
            char line[64];
            snprintf(line, sizeof(line), "%04X %04X %04X %04X %04X %04X %04X %04X\n", image[i], image[i + 1],
                     image[i + 2], image[i + 3], image[i + 4], image[i + 5], image[i + 6], image[i + 7]);
            text += line;
        }
        oxatest::WriteFile(Work("image.eep"), text);
        Config("CURRENT FAMILY: " + family +
               "\nCONFIG VERSION: 2.3\nBEGIN DEVICE\nDEVICENAME: Kavex mezzanine\nVENDOR: 8086\n"
               "DEVICE: 10F8\nSUBVENDOR: 8086\nSUBDEVICE: 000C\nPXE: 1.3.2\nVPDOFFSET: 200\nIMAGE: boot.flb\n"
               "EEP: image.eep\nEEPID: 1235\nEEPIDOFFSET: 7E\nEND\n");
    }
};

// No tarvolin32 run, the first port's EEPROM rewritten from the text
// image with the preserve list's words kept, the section checksum made
// over the result, the VPD written behind it; the second port is a shared
// device. A second pass finds the image's identifier and leaves the
// adapter alone.
TEST_F(QelTengigUpdateTest, EepromImageOfTheTengigUpdateDevice) {
    std::vector<uint16_t> live;
    UpdateDevice(&live);
    RewriteOf(live);

    const oxatest::RunResult r = Qel({"-u", "-l"});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_TRUE(ToolRuns(r).empty());
    const std::string log = oxatest::ReadFile(Work("qel.log"));
    EXPECT_TRUE(Contains(log, "No firmware update needed.\n")) << log;
    for (const char* wrote : {"Wrote 3 to EEPROM offset 29\n", "Wrote 4 to EEPROM offset 2a\n",
                              "Wrote 55 to EEPROM offset 4c\n", "Wrote 1235 to EEPROM offset 7f\n"}) {
        EXPECT_TRUE(Contains(log, wrote)) << wrote << log;
    }
    EXPECT_FALSE(Contains(log, "EEPROM offset 61\n")) << log;
    EXPECT_FALSE(Contains(log, "EEPROM offset 30\n")) << log;
    EXPECT_TRUE(Contains(log, "Shared device, no update performed\n")) << log;

    const std::vector<uint16_t> words = Eeprom();
    EXPECT_EQ(words[0x29], 0x0003);
    EXPECT_EQ(words[0x2A], 0x0004);
    EXPECT_EQ(words[0x40 + 12], 0x0055);
    EXPECT_EQ(words[0x7E], 0x0000);
    EXPECT_EQ(words[0x7F], 0x1235);
    EXPECT_EQ(words[0x61], live[0x61]);
    EXPECT_EQ(words[0x30], live[0x30]);
    EXPECT_EQ(words[0x2F], kVpdStart);
    EXPECT_EQ(words[0x3F], oxatest::SectionChecksum(words));
    Bytes region;
    for (uint16_t i = 0; i < 128; i++) {
        region.push_back(static_cast<uint8_t>(words[kVpdStart + i]));
        region.push_back(static_cast<uint8_t>(words[kVpdStart + i] >> 8));
    }
    std::string ident;
    bool sumOk = false;
    auto keys = VpdKeywords(region, &ident, &sumOk);
    EXPECT_FALSE(ident.empty());
    EXPECT_EQ(keys["MN"], "1028");
    EXPECT_EQ(keys["V0"], std::string("14.0.1") + std::string(10, '\0'));
    EXPECT_TRUE(sumOk);
    const std::string report = Report("qelx.xml");
    EXPECT_TRUE(Contains(report, "deviceID=\"10F8\" subVendorID=\"8086\" subDeviceID=\"000C\"")) << report;
    EXPECT_TRUE(Contains(report, "<Message id=\"0\">Update Succeeded.</Message>")) << report;
    EXPECT_FALSE(Contains(report, "Update Failed")) << report;
    EXPECT_TRUE(Contains(report, "<RebootRequired>1</RebootRequired>")) << report;
    ExpectValid(Work("qelx.xml"), "qelx");

    const oxatest::RunResult again = Qel({"-u", "-l"});
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_TRUE(ToolRuns(again).empty());
    EXPECT_TRUE(Contains(oxatest::ReadFile(Work("qel.log")), "Device matched config, no update required.\n"));
    EXPECT_EQ(Eeprom(), words);
}

// A port whose EEPROM checksum does not hold (a version word changed after
// the checksum was made, as a write cut short leaves it): the rewrite is
// refused and so is the VPD update, either of which would seal a checksum
// over the broken words, with nothing written; the flash save and restore
// qel runs stay open on that port.
TEST_F(QelTengigUpdateTest, BrokenEepromRefusesRewriteAndVpdButNotTheRestore) {
    const auto breakWord = [](std::vector<uint16_t>& w) { w[0x29] ^= 0x0100; };
    const auto refused = [&](int id, const char* step) {
        const Bytes before = oxatest::ReadBytes(HostFile("eeprom-01-00.bin"));
        const oxatest::RunResult r = Qel({"-u", "-l"});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_TRUE(ToolRuns(r).empty());
        EXPECT_EQ(oxatest::ReadBytes(HostFile("eeprom-01-00.bin")), before) << "written to the broken image";
        const std::string log = oxatest::ReadFile(Work("qel.log"));
        EXPECT_FALSE(Contains(log, "to EEPROM offset")) << log;
        EXPECT_TRUE(Contains(log, step)) << log;
        EXPECT_TRUE(Contains(Report("qelx.xml"), "<Message id=\"" + std::to_string(id) +
                                                     "\">Update Failed [EEPROM image is bad].</Message>"))
            << Report("qelx.xml");
    };
    // The image identifier differs: the rewrite.
    std::vector<uint16_t> live;
    UpdateDevice(&live, breakWord);
    RewriteOf(live);
    refused(6, "QELUpdateEEPROM failed.\n");

    // Rewritten while sound, broken afterwards; then only the family
    // differs: the VPD update.
    UpdateDevice(&live);
    RewriteOf(live);
    ASSERT_EQ(Qel({"-u"}).exitCode, 0);
    std::vector<uint16_t> words = Eeprom();
    breakWord(words);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words.data());
    oxatest::WriteBytes(HostFile("eeprom-01-00.bin"), Bytes(bytes, bytes + 2 * words.size()));
    RewriteOf(live, "14.0.2");
    refused(7, "VPD update failed.\n");

    // The save and the restore qel runs around a flash update, on a port of
    // the preset whose flash holds its own boot firmware, broken alike.
    std::remove(HostFile("eeprom-01-00.bin").c_str());
    std::remove(HostFile("flash-01-00.bin").c_str());
    MakeHost(oxatest::PresetHost("zrn"));
    words = Eeprom();
    breakWord(words);
    bytes = reinterpret_cast<const uint8_t*>(words.data());
    oxatest::WriteBytes(HostFile("eeprom-01-00.bin"), Bytes(bytes, bytes + 2 * words.size()));
    for (const char* option : {"-saveimage", "-restoreimage"}) {
        const oxatest::RunResult run =
            oxatest::RunProgram(Work("tarvolin32"), {"-quiet", "-nic=1", option, "-file=" + Work("qel_1.flb")}, host_);
        EXPECT_EQ(run.exitCode, 0) << option << "\n" << run.output;
        EXPECT_TRUE(Contains(run.output, " EEPROM image is bad\n")) << run.output;
    }
}

}  // namespace
