// PCI Express slot hot-plug: a power-off and power-on of the slot above an
// adapter, with the adapter's configuration saved before and written back
// after; the slot's failures; its number, presence and power indicator;
// and the configuration store.
#include "access/src/devicegen_i.h"
#include "access/src/pcihotplug.h"
#include "tests/core/api_fixture.h"

#include <functional>
#include <string>
#include <vector>

using apitest::ApiTest;
using apitest::kInvalidHandle;
using apitest::kNotImplemented;
using oxatest::SlotLocation;

namespace {

const OXA_STATUS kInvalidSlot = 0xC86A4002u;
const OXA_STATUS kNotEnoughSpace = 0xC86A0002u;
const char kPort[] = "0000:00:1c.0";
const char kAdapter[] = "0000:01:00.0";
const u32 kPortCapability = 0x40;

simhost::DeviceSpec Bridge(const char* slot, u8 secondary, bool hotPlug) {
    simhost::DeviceSpec port;
    port.slot = slot;
    port.vendor = 0x8086;
    port.device = 0x3A40;
    port.classCode = 0x060400;
    port.bars = {};
    port.secondaryBus = secondary;
    port.hotPlugSlot.present = hotPlug;
    port.hotPlugSlot.number = 5;
    simhost::CapabilitySpec pcie;
    pcie.kind = simhost::CapabilityKind::PciExpress;
    pcie.port = hotPlug ? simhost::PciePort::RootPort : simhost::PciePort::DownstreamPort;
    pcie.offset = kPortCapability;
    port.capabilities = {pcie};
    return port;
}

simhost::DeviceSpec Adapter(const char* slot) {
    simhost::DeviceSpec adapter;
    adapter.slot = slot;
    simhost::CapabilitySpec pcie;
    pcie.kind = simhost::CapabilityKind::PciExpress;
    adapter.capabilities = {pcie};
    return adapter;
}

// A root port with a hot-plug slot holding a gigabit adapter.
simhost::HostSpec SlotHost() {
    simhost::HostSpec setup;
    setup.devices = {Bridge(kPort, 1, true), Adapter(kAdapter)};
    return setup;
}

class HotPlugTest : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        _OxaClearPciExpressConfigStore();
    }
    void TearDown() override {
        _OxaClearPciExpressConfigStore();
        ApiTest::TearDown();
    }
    std::vector<u8> Config(const char* slot) {
        std::vector<u8> bytes;
        EXPECT_TRUE(simhost::ReadConfigSpace(host_, slot, &bytes)) << slot;
        bytes.resize(4096);
        return bytes;
    }
    u32 ConfigDword(const char* slot, u32 offset) {
        const std::vector<u8> bytes = Config(slot);
        u32 value = 0;
        memcpy(&value, bytes.data() + offset, sizeof(value));
        return value;
    }
    u16 SlotControl() { return static_cast<u16>(ConfigDword(kPort, kPortCapability + 0x18)); }
    bool Powered(const char* slot) {
        for (const simhost::DeviceState& d : State().devices) {
            if (d.slot == slot) {
                return d.powered;
            }
        }
        ADD_FAILURE() << slot;
        return false;
    }
    // The configuration a driver left in the adapter: a BAR moved, the
    // interrupt line, a word of the device-specific area.
    void Configure(const char* slot) {
        const OXA_DEVICE_LOCATION l = SlotLocation(slot);
        const _OXA_LOCATION_WORDS w = OxaLocationWords(&l);
        ASSERT_EQ(OxaWritePciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], 4, 0xF7400000), 0u);
        ASSERT_EQ(OxaWritePciExConfig8(w.Word[0], w.Word[1], w.Word[2], w.Word[3], 0x3C, 0x2B), 0u);
        ASSERT_EQ(OxaWritePciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], 0x300 / 4, 0xCAFEF00D), 0u);
    }
    void ExpectConfigured(const char* slot, bool configured) {
        EXPECT_EQ(ConfigDword(slot, 0x10) == 0xF7400000u, configured);
        EXPECT_EQ(Config(slot)[0x3C], configured ? 0x2B : 10);
        EXPECT_EQ(ConfigDword(slot, 0x300), configured ? 0xCAFEF00Du : 0u);
    }
    OXA_STATUS PowerOff(const char* slot, u8 save) {
        const OXA_DEVICE_LOCATION l = SlotLocation(slot);
        const _OXA_LOCATION_WORDS w = OxaLocationWords(&l);
        return OxaPowerOffSlot(w.Word[0], w.Word[1], w.Word[2], w.Word[3], save);
    }
    OXA_STATUS PowerOn(const char* slot, u8 restore) {
        const OXA_DEVICE_LOCATION l = SlotLocation(slot);
        const _OXA_LOCATION_WORDS w = OxaLocationWords(&l);
        return OxaPowerOnSlot(w.Word[0], w.Word[1], w.Word[2], w.Word[3], restore);
    }
};

TEST_F(HotPlugTest, APowerCycleRestoresTheSavedConfiguration) {
    Start(SlotHost(), true);
    Configure(kAdapter);
    const u32 devices = OxaGetDeviceCount();
    ASSERT_EQ(devices, 2u);

    u64 before = ClockMs();
    ASSERT_EQ(PowerOff(kAdapter, 1), 0u);
    EXPECT_EQ(ClockMs() - before, 700u);  // the interrupt switch settles, then the power falls
    EXPECT_FALSE(Powered(kAdapter));
    EXPECT_EQ(OxaGetDeviceCount(), 1u);
    EXPECT_EQ(oxatest::TraceLines(host_, "slot "), std::vector<std::string>{"slot 0000:00:1c.0 power off"});
    // Powered off, and the hot-plug interrupt stays off so that the
    // operating system leaves the slot alone.
    EXPECT_EQ(SlotControl() & 0x0420u, 0x0400u);
    EXPECT_EQ(Global_SavedDeviceLocationMaxIndex, 1u);

    before = ClockMs();
    ASSERT_EQ(PowerOn(kAdapter, 1), 0u);
    EXPECT_EQ(ClockMs() - before, 2000u);  // power up, then one function settles
    EXPECT_TRUE(Powered(kAdapter));
    EXPECT_EQ(OxaGetDeviceCount(), devices);
    EXPECT_EQ(SlotControl() & 0x0420u, 0u);
    ExpectConfigured(kAdapter, true);
    EXPECT_EQ(Global_SavedDeviceLocationMaxIndex, 0u);
}

TEST_F(HotPlugTest, PowerOnWithoutRestoreLeavesTheResetConfiguration) {
    Start(SlotHost(), true);
    Configure(kAdapter);
    ASSERT_EQ(PowerOff(kAdapter, 1), 0u);
    ASSERT_EQ(PowerOn(kAdapter, 0), 0u);
    ExpectConfigured(kAdapter, false);
    EXPECT_EQ(Global_SavedDeviceLocationMaxIndex, 1u);  // still there for a later restore

    // Nothing saved, nothing to restore.
    _OxaClearPciExpressConfigStore();
    ASSERT_EQ(PowerOff(kAdapter, 0), 0u);
    EXPECT_EQ(Global_SavedDeviceLocationMaxIndex, 0u);
    ASSERT_EQ(PowerOn(kAdapter, 1), 0u);
}

TEST_F(HotPlugTest, SlotsThatCannotBeSwitched) {
    struct Case {
        const char* name;
        std::function<void(simhost::HostSpec&)> edit;
        const char* device;
        OXA_STATUS status;
        const char* line;  // a line the power-off prints
    } cases[] = {
        {"no power controller", [](simhost::HostSpec& s) { s.devices[0].hotPlugSlot.powerController = false; },
         kAdapter, kNotImplemented, "The slot doesnot have Power controller present, cannot switch off power\n"},
        {"power that does not follow", [](simhost::HostSpec& s) { s.devices[0].hotPlugSlot.stuck = true; }, kAdapter,
         kNotImplemented, "power is still on!!!!!\n"},
        {"no bridge above", [](simhost::HostSpec&) {}, kPort, kInvalidSlot, ""},
        {"bridges without a slot", [](simhost::HostSpec& s) { s.devices[0].hotPlugSlot.present = false; }, kAdapter,
         kInvalidSlot, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simhost::HostSpec setup = SlotHost();
        c.edit(setup);
        Start(setup, true);
        OxaEnableDebugPrint(OXA_DEBUG_BUS_SCAN);
        EXPECT_EQ(PowerOff(c.device, 1), c.status);
        OxaEnableDebugPrint(0);
        EXPECT_NE(DriverLog().find(c.line), std::string::npos);
        EXPECT_TRUE(oxatest::TraceLines(host_, "slot ").empty());
        if (c.status == kInvalidSlot) {
            EXPECT_EQ(Global_SavedDeviceLocationMaxIndex, 0u);  // a failed walk keeps nothing listed
        }
    }
}

TEST_F(HotPlugTest, TheWalkUpTheBridgesEndsAfter32Levels) {
    // Two bridges that each name the other's bus: the walk up from the
    // adapter never reaches a slot.
    simhost::HostSpec setup;
    setup.devices = {Bridge("0000:03:00.0", 4, false), Bridge("0000:04:00.0", 3, false), Adapter("0000:04:01.0")};
    Start(setup, true);
    OxaEnableDebugPrint(OXA_DEBUG_BUS_SCAN);
    EXPECT_EQ(PowerOff("0000:04:01.0", 1), kInvalidSlot);
    // Each level saved the function it passed.
    const std::string log = DriverLog();
    const std::string line = "Index returned from OxaFindStorageForConfigSpace";
    size_t levels = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
        levels++;
    }
    EXPECT_EQ(levels, static_cast<size_t>(OXA_HOTPLUG_MAX_LEVELS));
    EXPECT_EQ(Global_SavedDeviceLocationMaxIndex, 0u);
}

TEST_F(HotPlugTest, SlotNumberPresenceAndIndicator) {
    simhost::HostSpec setup = SlotHost();
    setup.devices.push_back(Bridge("0000:00:1d.0", 2, true));
    setup.devices.back().hotPlugSlot.cardPresent = false;
    setup.devices.back().hotPlugSlot.powerIndicator = false;
    Start(setup, true);
    const OXA_DEVICE_LOCATION adapter = SlotLocation(kAdapter);
    const OXA_DEVICE_LOCATION empty = SlotLocation("0000:02:00.0");
    const OXA_DEVICE_LOCATION onBusZero = SlotLocation(kPort);

    EXPECT_EQ(OxaGetPhysicalSlotNumber(&adapter), 5u);
    EXPECT_EQ(OxaGetPhysicalSlotNumber(&onBusZero), 0xFFFFFFFFu);
    EXPECT_TRUE(OxaIsCardPresent(&adapter));
    EXPECT_FALSE(OxaIsCardPresent(&empty));
    EXPECT_FALSE(OxaIsCardPresent(NULL));

    OXA_DEVICE_LOCATION bridge;
    memset(&bridge, 0, sizeof(bridge));
    EXPECT_TRUE(OxaIsHotplugCapable(&adapter, &bridge));
    EXPECT_EQ(bridge.Bus, 0u);
    EXPECT_EQ(bridge.DeviceFunction, 0x1Cu);
    EXPECT_FALSE(OxaIsHotplugCapable(&onBusZero, NULL));

    // The indicator blinks for ten seconds, then goes off.
    const u64 before = ClockMs();
    EXPECT_EQ(OxaFlashSlotLeds(&adapter), 0u);
    EXPECT_EQ(ClockMs() - before, 10000u);
    EXPECT_EQ(SlotControl() & 0x0300u, 0x0300u);
    EXPECT_EQ(OxaFlashSlotLeds(&onBusZero), 0xC86A4006u);
}

TEST_F(HotPlugTest, AMultiFunctionAdapterIsStoredAndRestoredFunctionByFunction) {
    simhost::HostSpec setup = SlotHost();
    setup.devices.push_back(Adapter("0000:01:00.1"));
    Start(setup, true);
    Configure(kAdapter);
    Configure("0000:01:00.1");
    ASSERT_EQ(PowerOff("0000:01:00.1", 1), 0u);
    ASSERT_EQ(PowerOn("0000:01:00.1", 0), 0u);
    simhost::ClearTrace(host_);
    const OXA_DEVICE_LOCATION own = SlotLocation("0000:01:00.1");
    const _OXA_LOCATION_WORDS w = OxaLocationWords(&own);
    ASSERT_EQ(_OxaRestoreConfigSpace(w.Word[0], w.Word[1], w.Word[2], w.Word[3]), 0u);
    ExpectConfigured(kAdapter, true);
    ExpectConfigured("0000:01:00.1", true);
    // Its own function is written first.
    const std::vector<std::string> writes = oxatest::TraceLines(host_, "ioctl 0x802/5 ");
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.front().substr(0, 40), "ioctl 0x802/5 0000:01:00.1 dword=0 value");
    EXPECT_EQ(writes.back().substr(0, 30), "ioctl 0x802/5 0000:01:00.0 dwo");
}

TEST_F(HotPlugTest, TheStoreHoldsOneRowPerFunctionAndRunsFull) {
    Start(SlotHost(), true);
    const OXA_DEVICE_LOCATION adapter = SlotLocation(kAdapter);
    const _OXA_LOCATION_WORDS w = OxaLocationWords(&adapter);
    ASSERT_EQ(_OxaStoreConfigSpace(w.Word[0], w.Word[1], w.Word[2], w.Word[3]), 0u);
    ASSERT_EQ(_OxaStoreConfigSpace(w.Word[0], w.Word[1], w.Word[2], w.Word[3]), 0u);
    u8 newRow = 9;
    EXPECT_EQ(_OxaFindStorageForConfigSpace(&adapter, &newRow), 0);
    EXPECT_EQ(newRow, 0u);
    const OXA_DEVICE_LOCATION other = SlotLocation("0000:07:00.0");
    EXPECT_EQ(_OxaFindStorageForConfigSpace(&other, &newRow), 1);
    EXPECT_EQ(newRow, 1u);
    // The segment is not compared.
    OXA_DEVICE_LOCATION elsewhere = adapter;
    elsewhere.Segment = 3;
    EXPECT_EQ(_OxaFindStorageForConfigSpace(&elsewhere, &newRow), 0);

    // Missing from the store: nothing to restore.
    const OXA_DEVICE_LOCATION port = SlotLocation(kPort);
    const _OXA_LOCATION_WORDS p = OxaLocationWords(&port);
    EXPECT_EQ(_OxaRestoreConfigSpace(p.Word[0], p.Word[1], p.Word[2], p.Word[3]), kInvalidHandle);

    // Thirty-two functions fill it.
    for (u32 row = 1; row < OXA_PCIEXP_CONFIG_STORE_ROWS; row++) {
        const OXA_DEVICE_LOCATION l = SlotLocation("0000:09:00.0");
        Global_PciExpConfigStore[row].Image[0] = 1;
        Global_PciExpConfigStore[row].Location[0] = OxaLocationWords(&l).Word[0] + (row << 8);
    }
    EXPECT_EQ(_OxaFindStorageForConfigSpace(&other, &newRow), -1);
    EXPECT_EQ(_OxaStoreConfigSpace(p.Word[0], p.Word[1], p.Word[2], p.Word[3]), kNotEnoughSpace);
    EXPECT_EQ(_OxaStoreConfigSpace(w.Word[0], w.Word[1], w.Word[2], w.Word[3]), 0u);
}

}  // namespace
