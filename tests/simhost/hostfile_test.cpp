// host.json and the simhost tool: what is accepted, what is refused and how
// the refusal reads; hosts made from presets and files, and shown.
#include "tests/support/simdriver.h"

#include <sys/stat.h>

namespace {

using oxatest::PresetHost;
using oxatest::ReadFile;
using oxatest::RunResult;
using oxatest::RunTool;
using oxatest::SimHostTest;
using oxatest::WriteFile;

// Fixture for the tests of host.json and the simhost tool. The base class gives the directory
// host_. Some tests make one simulated host right there, others keep several hosts and input files
// in subdirectories of it.
class HostFileTest : public SimHostTest {
protected:
    // Writes the text as the host.json of host_ and makes the host from it. The result is false
    // when the text is refused, with the reason in *error. A second call replaces the file of the
    // first, which lets the tables below run their cases one after another in one directory.
    bool InitFrom(const std::string& json, std::string* error) {
        WriteFile(host_ + "/host.json", json);
        return simhost::InitHostFromJson(host_, error);
    }
};

// A device with nothing but slot, vendor and device. It is text for splicing into a device list:
// once for the defaults, twice in one list to provoke the duplicate slot, and before a second
// device to shift the index in a message to devices[1].
const char* const kMinimalDevice = R"({"slot": "0000:02:00.0", "vendor": "0x8086", "device": "0x10D3"})";

// Checks defaults at two levels: the description that LoadSpec reads back, and the live state made
// from it.
TEST_F(HostFileTest, SparseFileTakesDefaults) {
    std::string error;
    // The raw string stops right after the opening bracket of the list, so the device text and the
    // closing "]}" complete the document.
    ASSERT_TRUE(InitFrom(std::string(R"({"devices": [)") + kMinimalDevice + "]}", &error)) << error;
    simhost::HostSpec setup;
    ASSERT_TRUE(simhost::LoadSpec(host_, &setup, &error)) << error;
    // The file names no machine and no driver, so this value and the two driver values below can
    // come from the defaults alone.
    EXPECT_EQ(setup.machine, "i686");
    EXPECT_EQ(setup.driver.version, "1.1.1.0");
    EXPECT_EQ(setup.driver.major, 250u);
    ASSERT_EQ(setup.devices.size(), 1u);
    EXPECT_EQ(setup.devices[0].device, 0x10D3);
    EXPECT_TRUE(setup.devices[0].interface.empty());
    const simhost::HostState state = State();
    EXPECT_FALSE(state.driverLoaded);
    // A new host's clock does not start at zero. The tool test further down shows the same start
    // as "clock 1.000000000 s".
    EXPECT_EQ(state.clockNs, simhost::kInitialClockNs);
    // The device names no interface, so the live state has none to list either.
    EXPECT_TRUE(state.interfaces.empty());
}

// Moves many fields away from their preset values, makes a host, loads its description and
// compares the two as JSON text. Fields set here should differ from what the reader would fill in
// by itself, or a key lost on the way could go unnoticed.
TEST_F(HostFileTest, SpecSurvivesTheFile) {
    simhost::HostSpec setup = PresetHost("default");
    setup.machine = "x86_64";
    setup.uid = 1000;
    setup.devmemOpenErrno = 13;
    setup.setitimerFails = true;
    // Quotes and a newline have to be escaped in JSON and come back as they were. The text is 18
    // characters long and so stays within the 32 that driver.version may have.
    setup.driver.version = "1.1.1.0x \"quoted\"\n";
    setup.driver.node = simhost::DriverSpec::Node::Present;
    // Differs from the driver's default major, 250, so the check of state.nodeMajor at the end can
    // tell the node's own number from the driver's.
    setup.driver.nodeMajor = 251;
    setup.devices[1].revision = 0xA1;
    setup.devices[1].subsystem = 0x0001;
    // A name of its own for the second function: in the preset both functions share
    // flash-01-00.bin. With flashBytes at 4096 below, the file read at the end can be no other
    // than this one.
    setup.devices[1].flash = "flash-01.bin";
    setup.devices[1].flashChip = "0x1F45";
    setup.devices[1].flashBytes = 4096;
    setup.devices[1].busInfo = "01:00.1";
    setup.devices[0].gigabitFaults.withholdGrant = true;
    // Bits 16 and 17. The description accepts bits 16 to 31 here and refuses lower ones, as the
    // case with "0x1" in the mistakes table shows.
    setup.devices[0].gigabitFaults.firmwareSyncBits = 0x00030000u;
    // The machine's configuration, firmware and knobs.
    simhost::HostSpec hotplug;
    ASSERT_TRUE(simhost::PresetSpec("hotplug", &hotplug));
    // A hot-plug slot is accepted on a bridge only, and the default preset has two network ports
    // and no bridge. The one borrowed from the hotplug preset becomes index 2, which the next line
    // relies on.
    setup.devices.push_back(hotplug.devices[2]);
    setup.devices[2].hotPlugSlot.stuck = true;
    setup.devices[0].multiFunction = simhost::Choice::No;
    setup.devices[0].command = 0x0106;
    // Accepted because this function has a memory BAR in the preset; on a device without one the
    // key is refused.
    setup.devices[0].configWindow = true;
    setup.devices[0].configBytes = {{0x40, {0xDE, 0xAD}}};
    setup.devices[0].failConfigDword = 7;
    setup.devices[0].inUse = true;
    setup.devices[0].regionsResult = 0xFFFFFFF0u;
    // The preset lists its capabilities as pm, msi, pcie, so index 1 is the MSI capability.
    setup.devices[0].capabilities[1].vectors = 8;
    // Here back() is still the PCI Express capability. This has to come before the push_back of
    // the MSI-X one below, after which back() would mean that.
    setup.devices[1].capabilities.back().port = simhost::PciePort::Endpoint;
    simhost::CapabilitySpec msix;
    msix.kind = simhost::CapabilityKind::MsiX;
    // Points the table at BAR 3, which the preset leaves empty, so the BAR is filled in below.
    msix.tableBar = 3;
    setup.devices[1].capabilities.push_back(msix);
    // A 64-bit BAR takes two slots. The low bits 0xC mark this one as 64-bit and prefetchable, and
    // the next slot holds the upper half with size 0: 0x10 above 0xC0000000 gives the address
    // 0x10C0000000.
    setup.devices[1].bars[3] = {0xC000000C, 0x4000};
    setup.devices[1].bars[4] = {0x00000010, 0};
    setup.firmware.ibft = true;
    setup.firmware.ibftNic1 = "0000:01:00.1";
    setup.physicalMemory = {{0x9F000, {1, 2, 3}}};
    setup.mapLimit = 0x18000;
    setup.traceAbsentConfig = true;
    std::string error;
    ASSERT_TRUE(simhost::CreateHost(host_, setup, &error)) << error;
    simhost::HostSpec back;
    ASSERT_TRUE(simhost::LoadSpec(host_, &back, &error)) << error;
    // Comparing the serialised forms covers nested lists and optional parts in one step and prints
    // readable text on a mismatch. The searches that follow pin how single values are spelled in
    // the file, which a round trip alone would not show.
    EXPECT_EQ(simhost::SpecToJson(back), simhost::SpecToJson(setup));
    EXPECT_NE(ReadFile(host_ + "/host.json").find("\"revision\": \"0xA1\""), std::string::npos);
    EXPECT_NE(ReadFile(host_ + "/host.json").find("\"node\": \"present\""), std::string::npos);
    // The two bytes 0xDE, 0xAD given for offset 0x40, written as lower-case digit pairs without a
    // space.
    EXPECT_NE(ReadFile(host_ + "/host.json").find("\"bytes\": \"dead\""), std::string::npos);
    // Nothing above sets this one: the writer also puts out a value the test left alone.
    EXPECT_NE(ReadFile(host_ + "/host.json").find("\"eeprom_kind\": \"spi\""), std::string::npos);
    EXPECT_NE(ReadFile(host_ + "/host.json").find("\"withhold_grant\": true"), std::string::npos);
    // Chip images made: one EEPROM for both functions, its first 64 words
    // from eeprom_bytes and the rest erased; the flash holds the preset's
    // boot image (flash_content), then erased bytes.
    const std::string eeprom = ReadFile(host_ + "/eeprom-01-00.bin");
    // 1024 words of two bytes.
    ASSERT_EQ(eeprom.size(), 2048u);
    // The explicit length is needed because the text begins with a zero byte; without it the
    // string would end there and be empty.
    EXPECT_EQ(eeprom.substr(0, 6), std::string("\x00\x11\x22\x33\x44\x56", 6));
    // 64 words are 0x80 bytes, so the remaining 2048 - 128 = 1920 bytes must read as erased.
    EXPECT_EQ(eeprom.substr(0x80), std::string(2048 - 0x80, '\xFF'));
    const std::string flash = ReadFile(host_ + "/flash-01.bin");
    ASSERT_EQ(flash.size(), 4096u);
    // 0x55 0xAA is the signature that opens a PCI expansion ROM image.
    EXPECT_EQ(flash.substr(0, 2), std::string("\x55\xAA"));
    EXPECT_EQ(flash.substr(1024), std::string(4096 - 1024, '\xFF'));
    const simhost::HostState state = State();
    // From here on the live state is checked, not the description: CreateHost has to carry the
    // node settings over into it.
    EXPECT_TRUE(state.nodePresent);
    EXPECT_EQ(state.nodeMajor, 251u);
}

// Reads a hand-written description with a bridge and an adapter behind it, then checks the parsed
// fields and, at the end, the configuration space built from them.
TEST_F(HostFileTest, MachineKeysReadFromTheFile) {
    // Hex byte strings occur in both accepted forms, with spaces between the pairs
    // (physical_memory) and without (config_bytes). The empty object in the adapter's bars keeps
    // its place, so the entry after it is BAR 2 and not BAR 1.
    const char* const json = R"({
  "mcfg_window": "0xE0000000",
  "firmware": {"acpi": true, "mcfg_base": "0xE0000000", "ibft": true, "ibft_oem": "OTHERS"},
  "physical_memory": [{"address": "0xE1000", "bytes": "52 53 44 54"}],
  "devices": [
    {"slot": "0000:00:1c.0", "vendor": "0x8086", "device": "0x3A40", "class": "0x060400", "bars": [],
     "secondary_bus": 2, "hot_plug_slot": {"present": true, "number": 5}},
    {"slot": "0000:02:00.0", "vendor": "0x8086", "device": "0x10D3", "multi_function": true,
     "bars": [{"value": "0xF7C00000", "size": "0x20000"}, {}, {"value": "0x0000E001"}],
     "capabilities": [{"id": "msix", "table_size": 5, "table_bar": 0, "table_offset": "0xE000"}, {"id": "pcie"}],
     "extended_capabilities": [{"id": "0x0001", "length": 72}],
     "config_bytes": [{"offset": "0xF0", "bytes": "78563412"}],
     "interrupt_line": 11, "fail_config_byte": 256, "model": "plain"}
  ]
})";
    std::string error;
    ASSERT_TRUE(InitFrom(json, &error)) << error;
    simhost::HostSpec setup;
    ASSERT_TRUE(simhost::LoadSpec(host_, &setup, &error)) << error;
    ASSERT_EQ(setup.devices.size(), 2u);
    const simhost::DeviceSpec& bridge = setup.devices[0];
    EXPECT_EQ(bridge.classCode, 0x060400u);
    EXPECT_EQ(bridge.bars[0].size, 0u) << "an empty list: no BARs";
    EXPECT_TRUE(bridge.hotPlugSlot.present);
    EXPECT_EQ(bridge.hotPlugSlot.number, 5u);
    const simhost::DeviceSpec& adapter = setup.devices[1];
    EXPECT_EQ(adapter.multiFunction, simhost::Choice::Yes);
    EXPECT_EQ(adapter.bars[0].value, 0xF7C00000u);
    EXPECT_EQ(adapter.bars[1].size, 0u);
    // Bit 0 marks an I/O BAR, here with its base at 0xE000. The file gives no size for it.
    EXPECT_EQ(adapter.bars[2].value, 0xE001u);
    ASSERT_EQ(adapter.capabilities.size(), 2u);
    EXPECT_EQ(adapter.capabilities[0].kind, simhost::CapabilityKind::MsiX);
    EXPECT_EQ(adapter.capabilities[0].tableOffset, 0xE000u);
    // The pairs are taken in the order written, with no swapping. Read as a little-endian dword at
    // 0xF0 they make 0x12345678.
    EXPECT_EQ(adapter.configBytes[0].bytes, (std::vector<u8>{0x78, 0x56, 0x34, 0x12}));
    // 256 is the first offset past the conventional 256-byte space, so the field has to hold more
    // than a byte's range.
    EXPECT_EQ(adapter.failConfigByte, 256);
    // The bytes 52 53 44 54 are the ASCII letters of an ACPI table signature.
    EXPECT_EQ(setup.physicalMemory[0].bytes, (std::vector<u8>{'R', 'S', 'D', 'T'}));
    EXPECT_EQ(setup.firmware.ibftOem, "OTHERS");
    EXPECT_EQ(setup.mcfgWindow, 0xE0000000u);
    std::vector<u8> config;
    // Looks at the device's configuration space instead of the description, which proves that the
    // keys had an effect on the host that was made.
    ASSERT_TRUE(simhost::ReadConfigSpace(host_, "0000:02:00.0", &config));
    EXPECT_EQ(config[0xF0], 0x78);
    // Offset 0x0E is the header type, and its bit 7 says multi-function. It comes from
    // "multi_function": true, as header type 0 alone would read 0x00.
    EXPECT_EQ(config[0x0E], 0x80);
}

// Descriptions that are well-formed JSON but contradict the machine they describe. The full
// message is compared, so rewording one in the reader means changing it here too.
TEST_F(HostFileTest, MachineMistakesAreRefused) {
    // The start of a device, left open after the comma for a case to add its key and close the
    // brackets. Its length enters the expected columns: 13 characters of {"devices": [ plus 65 of
    // this plus 8 of "bars": put the opening bracket of the value at column 87.
    const std::string device = R"({"slot": "0000:02:00.0", "vendor": "0x8086", "device": "0x10D3", )";
    // The numbers sit just over a limit. Base 0xF7C10000 leaves 0x10000 when divided by 0x20000,
    // so it is misaligned. Two bytes at 0xFFF end at 0x1001, past the 4096-byte space. The value
    // 0xF7C00001 has bit 0 set, so its size is held to the I/O limits.
    struct Case {
        std::string json;
        const char* message;
    } cases[] = {
        {R"({"devices": [)" + device + R"("bars": [{}, {}, {}, {}, {}, {}, {}]}]})",
         "host.json: devices[0].bars (line 1 column 87): at most 6 entries"},
        {R"({"devices": [)" + device + R"("bars": [{"value": "0xF7C00001", "size": "0x30"}]}]})",
         "host.json: devices[0].bars[0] size 0x30 is not a power of two from 4 to 256 (I/O)"},
        {R"({"devices": [)" + device + R"("bars": [{"value": "0xF7C10000", "size": "0x20000"}]}]})",
         "host.json: devices[0].bars[0] base 0xF7C10000 is not aligned to its size 0x20000"},
        {R"({"devices": [)" + device + R"("capabilities": [{"id": "agp"}]}]})",
         "host.json: devices[0].capabilities[0].id (line 1 column 103): expected \"pm\", \"msi\", \"msix\" or "
         "\"pcie\""},
        {R"({"devices": [)" + device + R"("config_bytes": [{"offset": "0xFFF", "bytes": "0102"}]}]})",
         "host.json: devices[0].config_bytes at 0xFFF run past the 4096-byte space"},
        {R"({"devices": [)" + device + R"("config_bytes": [{"offset": "0x40", "bytes": "0g"}]}]})",
         "host.json: devices[0].config_bytes[0].bytes (line 1 column 124): expected a string of hex digit pairs like "
         "\"52534420\""},
        {R"({"devices": [)" + device + R"("hot_plug_slot": {"present": true}}]})",
         "host.json: devices[0].hot_plug_slot belongs to a bridge (class 0x0604xx)"},
        {R"({"devices": [)" + device + R"("model": "gizmo"}]})",
         "host.json: devices[0].model \"gizmo\" is not known; models: plain, hubflash, gigabit, sena, tengig, pesk, "
         "doro"},
        {R"({"devices": [)" + device + R"("link_partner": "idle"}]})",
         "host.json: devices[0].link_partner \"idle\" is \"negotiating\", \"forced\" or \"none\""},
        {R"({"devices": [)" + device + R"("link_mode": "fiber"}]})",
         "host.json: devices[0].link_mode \"fiber\" is \"copper\", \"kx\", \"sgmii\" or \"serdes\""},
        {R"({"devices": [)" + device + R"("phy_i2c_address": 8}]})",
         "host.json: devices[0].phy_i2c_address is an I2C address from 0 to 7, or -1"},
        {R"({"devices": [)" + device + R"("bars": [], "config_window": true}]})",
         "host.json: devices[0].config_window reaches the first memory BAR, and there is none"},
        {R"({"firmware": {"mcfg_base": "0xE0000000"}})",
         "host.json: firmware.mcfg_base and firmware.asf are tables of the ACPI root table: they need firmware.acpi"},
        {R"({"mcfg_window": "0x10000000"})",
         "host.json: mcfg_window 0x10000000 is not a 1 MB-aligned window of 256 MB clear of low memory, the DMA arena "
         "and the firmware"},
        {R"({"physical_memory": [{"address": "0x10000000", "bytes": "00"}]})",
         "host.json: physical_memory[0] at 0x10000000 overlaps the DMA arena (0x10000000, 64 MB)"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so a message left by one case cannot satisfy the next.
        std::string error;
        EXPECT_FALSE(InitFrom(c.json, &error)) << c.json;
        EXPECT_EQ(error, c.message) << c.json;
    }
}

// Making a host must not overwrite a chip image that is already in its directory, even where the
// preset has contents of its own for that part.
TEST_F(HostFileTest, ExistingChipImagesAreKept) {
    // Has to be written before CreateHost runs. The four bytes are the little-endian words 0x1234
    // and 0x5678, a file much shorter than the part.
    WriteFile(host_ + "/eeprom-01-00.bin", std::string("\x34\x12\x78\x56", 4));
    std::string error;
    ASSERT_TRUE(simhost::CreateHost(host_, PresetHost("default"), &error)) << error;
    // The part's words as they were; the gigabit model opened it at its
    // size, the rest of it erased.
    const std::string image = ReadFile(host_ + "/eeprom-01-00.bin");
    EXPECT_EQ(image.substr(0, 4), std::string("\x34\x12\x78\x56", 4));
    // The part has 1024 words, so 2048 - 4 = 2044 bytes are filled up as erased.
    EXPECT_EQ(image.substr(4), std::string(2 * 1024 - 4, '\xFF'));
}

// Covers syntax errors, unknown or missing keys, wrong types and values out of range. Adding a key
// to the top level, to driver or to gigabit_faults changes the list of known keys in a message
// here.
TEST_F(HostFileTest, MistakesAreRefusedWithTheirPlace) {
    // Columns count from 1 and start again on a new line. An unknown or duplicate key is reported
    // where its opening quote stands, a wrong value where the value starts: in {"uid": 0, "uid":
    // 1} the second key begins at column 12, and in {"uid": "0"} the string begins at column 9.
    struct Case {
        std::string json;
        // Null marks the one case whose message is checked by its beginning only, in the loop
        // below.
        const char* message;  // the whole message
    } cases[] = {
        {R"({"relase": "2.6.32"})",
         "host.json: unknown key \"relase\" in the top level (line 1 column 2); known keys: machine, release, uid, "
         "page_size, cpus, devmem_open_errno, socket_fails, setitimer_fails, clock_fails, mcfg_window, map_limit, "
         "suse_release, wall_clock_start, file_owner, dma_block_limit, wire_time, trace_absent_config, "
         "adapter_lock_wait_ms, request_cost_ns, driver, firmware, devices, physical_memory, events, cable"},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E"}], "cable": [{"a": "0000:01:00.0", "b": "0000:01:00.1"}]})",
         "host.json: cable[0]: a cable joins two ports of devices"},
        {"{\n  \"driver\": {\"versoin\": \"1.1.1.0\"}\n}",
         "host.json: unknown key \"versoin\" in driver (line 2 column 14); known keys: version, loaded, major, "
         "proc_devices_line, proc_devices_name, insmod_fails, open_errno, reference_count, node, node_major"},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E", "vendr": "0x8086"}]})",
         nullptr},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x80G6", "device": "0x105E"}]})",
         "host.json: devices[0].vendor (line 1 column 49): expected a hex string like \"0x105E\""},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": 32902, "device": "0x105E"}]})",
         "host.json: devices[0].vendor (line 1 column 49): expected a hex string like \"0x105E\""},
        {R"({"devices": [{"slot": "0000:01:00.0", "device": "0x105E"}]})",
         "host.json: devices[0] (line 1 column 14): the key \"vendor\" is missing"},
        {R"({"devices": [{"slot": "0000:01:20.0", "vendor": "0x8086", "device": "0x105E"}]})",
         "host.json: devices[0].slot \"0000:01:20.0\" is not SSSS:BB:DD.F (hex; device up to 1F, function up to 7)"},
        {std::string(R"({"devices": [)") + kMinimalDevice + ", " + kMinimalDevice + "]}",
         "host.json: devices[1].slot \"0000:02:00.0\" is named twice"},
        // The scripted peer's modes, and a bridge that would send without pause.
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E", "peer": {"mode": "echo"}}]})",
         "host.json: devices[0].peer.mode \"echo\" is none of \"responder\", \"silent\", \"ber_receiver\", "
         "\"smart_ber_receiver\", \"ber_transmitter\", \"smart_ber_transmitter\", \"bridge\""},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E", )"
         R"("peer": {"mode": "bridge", "period_ms": 0}}]})",
         "host.json: devices[0].peer.period_ms of a bridge is at least 1"},
        {R"({"uid": "0"})", "host.json: \"uid\" (line 1 column 9): expected a number, found a string"},
        {R"({"uid": 0.5})", "host.json: line 1 column 10: numbers in a host description are integers"},
        {R"({"uid": 0, "uid": 1})", "host.json: line 1 column 12: duplicate key \"uid\""},
        {R"({"uid": 0,})", "host.json: line 1 column 11: expected a key in double quotes"},
        {R"({"driver": {"node": "maybe"}})",
         "host.json: driver.node (line 1 column 21): expected \"auto\", \"present\" or \"absent\""},
        {R"({"driver": {"version": "123456789012345678901234567890123"}})",
         "host.json: driver.version is at most 32 characters (the driver's version field)"},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E", "eeprom": "../x"}]})",
         "host.json: devices[0].eeprom \"../x\" must be a plain file name inside the host"},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E", "eeprom": "e.bin", )"
         R"("eeprom_words": 100}]})",
         "host.json: devices[0].eeprom_words of a gigabit controller's part is a power of two from 64 to 65536"},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E", "tengig_fuses": "0x10000000000000000"}]})",
         "host.json: devices[0].tengig_fuses (line 1 column 95): expected a hex string of up to 16 digits like "
         "\"0xE0000000\""},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E", "bus": "pcix"}]})",
         "host.json: devices[0].bus \"pcix\" is \"pci\", \"pci66\", \"pcix66\", \"pcix100\" or \"pcix133\""},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E", "eeprom_kind": "i2c"}]})",
         "host.json: devices[0].eeprom_kind \"i2c\" is \"spi\" or \"microwire\""},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E", "eeprom_address_bits": 12}]})",
         "host.json: devices[0].eeprom_address_bits of an SPI part is 8 or 16"},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E", "eeprom_kind": "microwire", )"
         R"("eeprom_address_bits": 8}]})",
         "host.json: devices[0].eeprom_address_bits is for an SPI part"},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E", "eeprom_words": 512, )"
         R"("eeprom_address_bits": 8}]})",
         "host.json: devices[0].eeprom_address_bits 8 reach at most 256 words"},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E", "eeprom": "e.bin", )"
         R"("eeprom_bytes": [{"offset": "0x1FF", "bytes": "0000"}]}]})",
         "host.json: devices[0].eeprom_bytes lie inside the image of eeprom_words words (and need eeprom)"},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E", )"
         R"("register_power_up": [{"offset": "0x0F02", "value": "0x1"}]}]})",
         "host.json: devices[0].register_power_up offsets are dword offsets below 0x20000"},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E", )"
         R"("register_power_up": [{"offset": "0x20000", "value": "0x1"}]}]})",
         "host.json: devices[0].register_power_up offsets are dword offsets below 0x20000"},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E", )"
         R"("gigabit_faults": {"firmware_sync_bits": "0x1"}}]})",
         "host.json: devices[0].gigabit_faults.firmware_sync_bits are the firmware's: bits 16-31 only"},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E", )"
         R"("gigabit_faults": {"withold_grant": true}}]})",
         "host.json: unknown key \"withold_grant\" in devices[0].gigabit_faults (line 1 column 98); known keys: "
         "withhold_grant, firmware_holds_smbi, refuse_swesmbi, eerd_never_completes, master_requests_stuck, "
         "firmware_holds_mdio, commit_never_completes, firmware_silent, firmware_no_status, firmware_sync_bits, "
         "firmware_ignores_patch, eeprom_invalid, flash_withhold_grant, flash_busy_stuck, "
         "flash_window_writes_ignored, flash_erase_ms, phy_mdic_never_ready, phy_mdic_error, phy_no_cable, "
         "loopback_plug, tx_stalled, rx_crc_errors, firmware_blocks_phy_reset, firmware_smbus, firmware_mode, "
         "withhold_cfg_done, pqe_select_misread, mailbox_refuse, mailbox_peer_silent, hub_nvm_region, hub_erase_unit, "
         "hub_cycle_error, hub_write_fail_after, hub_erase_fails, hub_busy_us, hub_descriptor_invalid, hub_ss_error, "
         "fwsm_power_up, shra_locked, phy_lock_loss, hub_bank_bits_invalid, ipsec_busy_stuck, pcs_no_partner, "
         "phy_autoneg_ms, register_fault_offset, register_stuck_0, register_stuck_1, ics_ignored_bits, "
         "msi_not_delivered, msi_wrong_data, msix_drop_vectors, capability_enable_stuck, phy_fault_register, "
         "phy_stuck_0, phy_stuck_1, phy_fault_reads, fifo_fault_dword, fifo_stuck_0, fifo_stuck_1, fifo_fault_once, "
         "nvm_word_write_ignored, phy_partner_abilities, tx_checksum_ignored, tso_ignored, vlan_strip_ignored, "
         "vlan_filter_open, rx_checksum_lies"},

        {std::string(R"({"devices": [)") + kMinimalDevice +
             R"(], "events": [{"slot": "0000:09:00.0", "what": "unplug"}]})",
         "host.json: events[0]: slot \"0000:09:00.0\" is no gigabit or 10-gigabit port of the host"},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E"}], )"
         R"("events": [{"slot": "0000:01:00.0", "what": "unplugged"}]})",
         "host.json: events[0]: \"unplugged\" is no event"},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E"}], )"
         R"("events": [{"slot": "0000:01:00.0", "what": "deliver"}]})",
         "host.json: events[0]: \"deliver\" is no event"},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E"}], )"
         R"("events": [{"slot": "0000:01:00.0", "what": "knob", "knob": "spi_busy", "value": 1}]})",
         "host.json: events[0]: knob \"spi_busy\" is no knob of the port's model"},
        {std::string(R"({"devices": [)") + kMinimalDevice +
             R"(, {"slot": "0000:01:00.0", "vendor": "0x8086", )"
             R"("device": "0x1229", "link_flaps": [{"down_ms": 5}]}]})",
         "host.json: devices[1].link_flaps need a gigabit or 10-gigabit port"},
        {R"({"page_size": 3000})", "host.json: page_size 3000 is not a power of two from 512 to 16777216"},
        {R"([])", "host.json: the document (line 1 column 1): expected an object, found an array"},
        {"", "host.json: line 1 column 1: unexpected end of the document"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(InitFrom(c.json, &error)) << c.json;
        if (c.message != nullptr) {
            EXPECT_EQ(error, c.message) << c.json;
        } else {
            // A result of 0 means the message starts with this text. Place and first known keys
            // are fixed, while the rest of the long device key list may grow without touching this
            // test.
            EXPECT_EQ(error.find("host.json: unknown key \"vendr\" in devices[0] (line 1 column 79); known keys: slot, "
                                 "vendor, device,"),
                      0u)
                << error;
        }
    }
}

// Runs the tool as a program: init with no option, with a preset and with a file, each followed by
// show.
TEST_F(HostFileTest, ToolMakesAndShowsHosts) {
    // None of these three directory levels exists yet, so init has to make the parents too.
    const std::string host = host_ + "/made/by/tool";
    RunResult run = RunTool({"init", host});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Init prints nothing when it succeeds.
    EXPECT_EQ(run.output, "");
    run = RunTool({"show", host});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The entire listing for a host made without options, which is the default preset. A change in
    // the format, in the preset or in a default of the models shows up here. The node is absent
    // because the driver is not loaded; the loaded host further down has one.
    const std::string expected =
        "host " + host +
        "\n"
        "machine i686, release 2.6.32-5-686, uid 0, 4 cpus, page size 4096\n"
        "driver vkrlinux: not loaded, major 250, version \"1.1.1.0\", users 0\n"
        "/proc/devices: no line for the driver\n"
        "node /dev/oxa: absent\n"
        "clock 1.000000000 s\n"
        "refused requests 0, refused addresses 0\n"
        "firmware: ACPI (RSDT, MCFG base 0xE0000000), SMBIOS, $PIR; configuration window at 0xE0000000\n"
        "devices 2\n"
        "  0000:01:00.0 8086:105E subsystem 8086:115E revision 0x06 eeprom eeprom-01-00.bin flash flash-01-00.bin "
        "interface eth0 up (flags 0x1043)\n"
        "    class 0x020000, header type 0x80, command 0x0003, interrupt line 16 pin 1, model gigabit\n"
        "    bar0 memory32 0xFEBE0000, 128 KB\n"
        "    bar1 memory32 0xFEBC0000, 128 KB\n"
        "    bar2 i/o 0xEC00, 32 bytes\n"
        "    capabilities pm at 0xC8, msi at 0xD0, pcie at 0xE0; extended 0x0001 at 0x100, 0x0003 at 0x140\n"
        "  0000:01:00.1 8086:105E subsystem 8086:115E revision 0x06 eeprom eeprom-01-00.bin flash flash-01-00.bin "
        "interface eth1 up (flags 0x1043)\n"
        "    class 0x020000, header type 0x80, command 0x0003, interrupt line 17 pin 2, model gigabit\n"
        "    bar0 memory32 0xFEBA0000, 128 KB\n"
        "    bar1 memory32 0xFEB80000, 128 KB\n"
        "    bar2 i/o 0xEC20, 32 bytes\n"
        "    capabilities pm at 0xC8, msi at 0xD0, pcie at 0xE0; extended 0x0001 at 0x100, 0x0003 at 0x140\n"
        "in-use marks: none\n"
        "dma blocks 0\n"
        "mappings 0, interrupt contexts 0\n";
    EXPECT_EQ(run.output, expected);

    // The directory already holds a host. Init replaces it, as the x86_64 machine line in the next
    // listing shows.
    run = RunTool({"init", host, "--preset", "x86_64"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // With no directory argument, show takes the host from OXA_SIM_HOST.
    run = RunTool({"show"}, {{"OXA_SIM_HOST", host}});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("machine x86_64, release 2.6.32-5-amd64, uid 0"), std::string::npos) << run.output;

    // A host from a file; its mistakes are the file's.
    WriteFile(host_ + "/mine.json", R"({"uid": 1000, "driver": {"loaded": true, "reference_count": 2}})");
    // The file sets the driver to loaded and says nothing about the node. The listing below shows
    // what follows from that: a line in /proc/devices and a node with the driver's major number,
    // 250.
    run = RunTool({"init", host_ + "/second", "--from", host_ + "/mine.json"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = RunTool({"show", host_ + "/second"});
    EXPECT_NE(run.output.find("driver vkrlinux: loaded, major 250, version \"1.1.1.0\", users 2\n"
                              "/proc/devices: \"250 oxa\"\n"
                              "node /dev/oxa: present, major 250, minor 0, mode 0400\n"),
              std::string::npos)
        << run.output;
    WriteFile(host_ + "/bad.json", R"({"machine": "i686", "uuid": 0})");
    run = RunTool({"init", host_ + "/third", "--from", host_ + "/bad.json"});
    // Exit code 1: the command line was right but the description was refused. Mistakes in the
    // command line give 2.
    EXPECT_EQ(run.exitCode, 1);
    // The message speaks of host.json although the file read was bad.json, so the text is the same
    // for both ways of making a host.
    EXPECT_EQ(run.output.find("simhost: host.json: unknown key \"uuid\" in the top level"), 0u) << run.output;
}

// The live state is made from host.json at init: a program started after
// host.json was edited, and `simhost show`, refuse the host, naming the
// file and the command that remakes the host from it; the remade host runs.
TEST_F(HostFileTest, EditedHostJsonIsRefusedUntilTheHostIsRemade) {
    const std::string host = host_ + "/edited";
    // The preset follows the machine the programs of this build tree are for, because the last
    // check expects tarvolin to run on the remade host.
    ASSERT_EQ(
        RunTool({"init", host, "--preset", oxatest::TreeMachine() == std::string("x86_64") ? "x86_64" : "default"})
            .exitCode,
        0);
    std::string text = ReadFile(host + "/host.json");
    const size_t cpus = text.find("\"cpus\": 4");
    // Stops the test if the text is not there: replace with npos as its position would throw.
    ASSERT_NE(cpus, std::string::npos) << text;
    // The length 9 is that of "cpus": 4 with its quotes, colon and space, so exactly the old pair
    // is replaced.
    text.replace(cpus, 9, "\"cpus\": 2");
    // Written past the tool, so the live state still belongs to the text with 4 cpus.
    WriteFile(host + "/host.json", text);
    // The command that both messages must offer. The test later runs it with the same arguments,
    // so the advice is shown to work.
    const std::string remake = "simhost init " + host + " --from " + host + "/host.json";
    const RunResult tarvolin = oxatest::RunProgram(oxatest::SimProgram(oxatest::TarvolinName()), {}, host);
    EXPECT_NE(tarvolin.exitCode, 0);
    // Searched for as a part, since a program may print other text around it. The tool's own
    // output is compared whole below.
    EXPECT_NE(tarvolin.output.find(host + "/host.json changed after the host was made from it"), std::string::npos)
        << tarvolin.output;
    EXPECT_NE(tarvolin.output.find(remake), std::string::npos) << tarvolin.output;
    const RunResult show = RunTool({"show", host});
    EXPECT_EQ(show.exitCode, 1);
    EXPECT_EQ(show.output, "simhost: " + host +
                               "/host.json changed after the host was made from it; remake the host "
                               "from it with: " +
                               remake + "\n");

    // The source is the host's own file, so init has to take in the edited text before it writes
    // the directory anew.
    ASSERT_EQ(RunTool({"init", host, "--from", host + "/host.json"}).exitCode, 0);
    EXPECT_NE(RunTool({"show", host}).output.find(", 2 cpus, "), std::string::npos) << "the edit took effect";
    EXPECT_EQ(oxatest::RunProgram(oxatest::SimProgram(oxatest::TarvolinName()), {}, host).exitCode, 0);
}

// Pins the exit codes and the first line printed: 2 with a usage text when the command line is
// wrong, 1 when a valid command cannot do its work, such as a missing directory or file.
TEST_F(HostFileTest, ToolUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* firstLine;
    } cases[] = {
        {{}, 2, "usage: simhost init DIR [--preset NAME | --from FILE]"},
        {{"frobnicate"}, 2, "simhost: unknown command frobnicate"},
        {{"init"}, 2, "simhost: init needs a directory"},
        {{"init", "/tmp/x", "--preset"}, 2, "simhost: unexpected argument --preset"},
        {{"show"}, 2, "simhost: show needs a directory (or OXA_SIM_HOST)"},
        {{"show", "a", "b"}, 2, "simhost: show takes one directory"},
        {{"show", "/nonexistent"}, 1, "simhost: /nonexistent is not a simulated host (no usable state.bin)"},
        {{"init", "/tmp/x", "--from", "/nonexistent.json"}, 1, "simhost: cannot read /nonexistent.json"},
    };
    for (const Case& c : cases) {
        const RunResult run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        // Cuts the output at the first newline. Output without a newline is compared whole, since
        // substr with npos takes everything.
        EXPECT_EQ(run.output.substr(0, run.output.find('\n')), c.firstLine);
        if (c.exitCode == 2) {
            EXPECT_NE(run.output.find("usage: simhost"), std::string::npos) << "a usage line";
        }
    }
    // The preset list, and the unknown-preset message naming the same list.
    const RunResult presets = RunTool({"presets"});
    EXPECT_EQ(presets.exitCode, 0);
    // Fixes the names at the start and their order; further presets may follow them.
    EXPECT_EQ(presets.output.find("default\nx86_64\nhotplug\niscsi\nsena\npesk\ndoro\n"), 0u) << presets.output;
    std::string names;
    // Turns the list, one name to a line, into the comma-separated form of the error message:
    // "default\nx86_64\n" becomes "default, x86_64". The search for the next newline ends the
    // loop, so a name counts only if its line is ended.
    for (size_t at = 0, end; (end = presets.output.find('\n', at)) != std::string::npos; at = end + 1) {
        names += (names.empty() ? "" : ", ") + presets.output.substr(at, end - at);
    }
    const RunResult unknown = RunTool({"init", "/tmp/x", "--preset", "sparc"});
    // An unknown preset name counts as a mistake in the command line, so it gives 2 and not 1.
    EXPECT_EQ(unknown.exitCode, 2);
    // The expected names come from the output of the presets command, so the two lists cannot
    // drift apart and a new preset needs no change here.
    EXPECT_EQ(unknown.output.substr(0, unknown.output.find('\n')),
              "simhost: unknown preset \"sparc\"; presets: " + names);
    EXPECT_NE(unknown.output.find("usage: simhost"), std::string::npos) << "a usage line";
}

}  // namespace
