// Adapter module 0: the device test and MAC types, the registry entry, the
// open's refusals, the filler's choice of register path, the register
// paths' range checks, and, on a simulated controller wired into the
// register slots, the station address, the statistics and the release
// sequences of the two programs' init flags.
#include "adapters/module0/varo_i.h"

#include "access/src/hwbus_i.h"

#include "access/src/device_i.h"
#include "access/src/oxaflash.h"
#include "access/src/oxamodules.h"
#include "access/src/oxaos.h"
#include "shared/lumo/lumo_phy.h"
#include "tests/gigabit/gigabit_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using gbtest::Access;
using gbtest::EepromKind;
using simhost::models::DefaultGeometry;

const OXA_STATUS kInvalidHandle = 0xC86A2001u;
const OXA_STATUS kInitFailed = 0xC86A2002u;
const OXA_STATUS kInvalidRegister = 0xC86A2006u;
const OXA_STATUS kUnavailable = 0xC86A2014u;
const OXA_STATUS kUnsupported = 0xC86A201Fu;
const OXA_STATUS kNotEnoughSpace = 0xC86A0002u;
const OXA_STATUS kIoFailure = 0xC86A8002u;
const OXA_STATUS kNotMapped = 0xC86A8005u;

PCI_DEVICE Header(u16 vendor, u16 device) {
    PCI_DEVICE header;
    memset(&header, 0, sizeof(header));
    header.VendorId = vendor;
    header.DeviceId = device;
    return header;
}

// ---- Device test and MAC types ----

TEST(Module0Identity, EveryDeviceOfTheSharedCodeHasItsModuleCode) {
    // lumo_mac_type -> the module's code, written out here on their own
    // so that a slip in the module's table shows.
    const u32 expected[] = {0,  1,  3,  6,  7,  8,  8,  8,  8,  11, 11, 13, 13, 20, 20,
                            30, 31, 31, 40, 50, 51, 52, 53, 54, 60, 62, 64, 65, 63, 66};
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), static_cast<size_t>(lumo_num_macs));
    for (u32 row = 0; row < Global_LumoDeviceTableRows; ++row) {
        const lumo_device_row& device = Global_LumoDeviceTable[row];
        const PCI_DEVICE header = Header(OXA_KAVEX_VENDOR_ID, device.device_id);
        EXPECT_EQ(_OxaVaroGetMacIdFromPci(&header, NULL), expected[device.mac_type])
            << std::hex << "device 0x" << device.device_id;
        EXPECT_TRUE(OxaIsVyr1000Device(&header)) << std::hex << device.device_id;
    }
}

TEST(Module0Identity, DeviceTestRefusesOtherVendorsUnknownDevicesAndNoHeader) {
    const struct {
        u16 vendor;
        u16 device;
        bool claimed;
        u32 type;
    } cases[] = {
        {0x8086, 0x105E, true, 20},   // zqj copper
        {0x8086, 0x10A7, true, 60},   // zqn
        {0x8086, 0x1049, true, 50},   // first integrated LAN
        {0x8086, 0x10BE, true, 51},   // looked up as 0x10F5
        {0x8086, 0xFF20, true, 60},   // looked up as 0xF0E0
        {0x8086, 0x1234, false, 0},   // not a gigabit device
        {0x10EC, 0x105E, false, 20},  // another maker's part with a known identifier
    };
    for (const auto& c : cases) {
        const PCI_DEVICE header = Header(c.vendor, c.device);
        EXPECT_EQ(OxaIsVyr1000Device(&header) != FALSE, c.claimed) << std::hex << c.vendor << ":" << c.device;
        EXPECT_EQ(_OxaVaroGetMacIdFromPci(&header, NULL), c.type) << std::hex << c.device;
    }
    EXPECT_FALSE(OxaIsVyr1000Device(NULL));

    // With the caller's record the record keeps the shared code's type.
    lumo_hw hw;
    memset(&hw, 0, sizeof(hw));
    const PCI_DEVICE alias = Header(0x8086, 0x10BE);
    EXPECT_EQ(_OxaVaroGetMacIdFromPci(&alias, &hw), 51u);
    EXPECT_EQ(hw.mac.type, static_cast<u32>(lumo_vrb2lan));
    EXPECT_EQ(hw.device_id, 0x10F5);
}

TEST(Module0Identity, RegistryEntryCarriesTheCoresSignature) {
    EXPECT_TRUE(OxaIsActiveModule0());
    EXPECT_EQ(OxaGetValidityCodeModule0(), Global_DeviceValidityTable[0]);
    EXPECT_NE(OxaGetValidityCodeModule0(), 0u);
    EXPECT_FALSE(OxaIsSupportedDeviceModule0(NULL));
}

// ---- Adapters built by hand on a simulated host ----

class Module0Test : public gbtest::GigabitTest {
protected:
    void SetUp() override {
        GigabitTest::SetUp();
        _OxaClearAdapterTable();
    }
    void TearDown() override {
        for (OXA_ADAPTER_HANDLE adapter : adapters_) {
            if (adapter->ModulePrivate != NULL) {
                _OxaFreeMemory(adapter->ModulePrivate, __FILE__, __LINE__);
                adapter->ModulePrivate = NULL;
            }
            _OxaFreeMemory(adapter, __FILE__, __LINE__);
        }
        adapters_.clear();
        _OxaClearAdapterTable();
        GigabitTest::TearDown();
    }
    // A zero-filled adapter structure of the core's table, with the
    // identity the core gives it at open.
    OXA_ADAPTER_HANDLE NewAdapter(u16 deviceId, u32 bus = 1) {
        OXA_ADAPTER_HANDLE adapter = NULL;
        const u32 word = OxaMakeLocationWord(0, bus, 0, 0);
        EXPECT_EQ(_OxaFindAvailableAdapterStructure(word, 0, 0, 0, &adapter), 0u);
        adapter->VendorInfo.VendorId = 0x8086;
        adapter->VendorInfo.DeviceId = deviceId;
        adapter->Location = OxaLocationFromWords(word, 0, 0, 0);
        adapters_.push_back(adapter);
        return adapter;
    }
    // An adapter of the module as the open leaves it, with its private block.
    OXA_ADAPTER_HANDLE ModuleAdapter(u16 deviceId, u32 flags) {
        OXA_ADAPTER_HANDLE adapter = NewAdapter(deviceId);
        adapter->InitFlags = flags;
        adapter->ModulePrivate = _OxaAllocateMemory(sizeof(OXA_VARO_ADAPTER_INTERFACE), __FILE__, __LINE__);
        EXPECT_TRUE(_OxaVaroSetMacIdFromPci(adapter));
        _OxaVaroInitAdapterFunctions(adapter, flags);
        return adapter;
    }
    OXA_DEVICE Record() {
        OXA_DEVICE record;
        memset(&record, 0, sizeof(record));
        record.Marker = OXA_DEVICE_MARKER;
        record.VendorId = 0x8086;
        return record;
    }

    std::vector<OXA_ADAPTER_HANDLE> adapters_;
};

TEST_F(Module0Test, OpenRefusesBadArgumentsBeforeTakingAnything) {
    OXA_ADAPTER_HANDLE adapter = NewAdapter(0x105E);
    OXA_DEVICE record = Record();
    OXA_ADAPTER_HANDLE empty = NULL;
    EXPECT_EQ(OxaVaroInitializeAdapter(0, 0, 0, 0, &record, NULL, OXA_INIT_BOOT_UTILITY), 1u);
    EXPECT_EQ(OxaVaroInitializeAdapter(0, 0, 0, 0, NULL, &adapter, OXA_INIT_BOOT_UTILITY), 1u);
    EXPECT_EQ(OxaVaroInitializeAdapter(0, 0, 0, 0, &record, &empty, OXA_INIT_BOOT_UTILITY), kInvalidHandle);
    EXPECT_EQ(OxaVaroInitializeAdapter(0, 0, 0, 0, &record, &adapter, 0x68000003), 1u);
    EXPECT_EQ(adapter->ModulePrivate, nullptr) << "nothing allocated for refused arguments";
}

TEST_F(Module0Test, OpenFailsForDevicesThatAreNotTheFamilysAndForUnreachableRegisters) {
    OXA_DEVICE record = Record();
    // Not a gigabit device.
    OXA_ADAPTER_HANDLE other = NewAdapter(0x1234);
    EXPECT_EQ(OxaVaroInitializeAdapter(0, 0, 0, 0, &record, &other, OXA_INIT_BOOT_UTILITY), kInitFailed);
    EXPECT_EQ(other->ModulePrivate, nullptr) << "the failed open gives its private block back";
    // No register window and no configuration-space path on a zqj.
    OXA_ADAPTER_HANDLE zqj = NewAdapter(0x105E);
    EXPECT_EQ(OxaVaroInitializeAdapter(0, 0, 0, 0, &record, &zqj, OXA_INIT_BOOT_UTILITY), kInitFailed);
    EXPECT_EQ(zqj->InitFlags & 3u, 1u) << "the open fell back to configuration space";
    EXPECT_EQ(zqj->Functions.ReadMacRegister32, OxaVaroReadMacRegister32) << "mode 1 on a zqj keeps the window path";
    EXPECT_EQ(zqj->ModulePrivate, nullptr);
}

TEST_F(Module0Test, RegistryRefusesLocationsItDoesNotClaim) {
    OXA_ADAPTER_HANDLE adapter = NewAdapter(0x105E);
    OXA_DEVICE record = Record();
    // Nothing answers at this location, so the module claims nothing there.
    const u32 word = OxaMakeLocationWord(0, 0x7F, 0x1F, 7);
    EXPECT_EQ(OxaInitializeAdapterModule0(word, 0, 0, 0, &record, &adapter, OXA_INIT_BOOT_UTILITY), kUnsupported);
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(word, 0, 0, 0);
    char name[64];
    u32 size = sizeof(name);
    EXPECT_EQ(OxaGetDeviceBrandingStringModule0(&location, name, &size), kUnsupported);
}

// ---- The filler ----

TEST_F(Module0Test, FillerPicksTheRegisterAndFlashPathsByTypeAndFlags) {
    typedef OXA_STATUS (*Read)(OXA_ADAPTER_HANDLE, u32, u32*);
    typedef OXA_STATUS (*Erase)(OXA_ADAPTER_HANDLE);
    const struct {
        u16 device;
        u32 flags;
        Read read;
        bool pciCsrSlot;
        bool memoryFlash;
        Erase erase;
    } cases[] = {
        {0x105E, 0, OxaVaroReadMacRegister32, false, true, _OxaSerialEraseFlashImage},
        {0x105E, 1, OxaVaroReadMacRegister32, false, true, _OxaSerialEraseFlashImage},  // mode 1 not on a zqj
        {0x105E, 2, OxaVaroReadMacRegisterIo32, false, true, _OxaSerialEraseFlashImage},
        {0x105E, 8, OxaVaroReadMacRegister32, false, false, _OxaSerialEraseFlashImage},      // flash through I/O
        {0x1502, 1, _OxaGenericReadMacRegister32Pci, true, false, _OxaVrb1EraseFlashImage},  // type 54: the hub's flash
        {0x1509, 1, _OxaGenericReadMacRegister32Pci, true, true, _OxaVaroRegisterSetEraseFlashImage},  // type 64
        {0x1008, 0, OxaVaroReadMacRegister32, false, true, OxaGenericEraseFlashImage},                 // type 6
        {0x100E, 0, OxaVaroReadMacRegister32, false, true, _OxaSerialEraseFlashImage},                 // type 7
    };
    for (const auto& c : cases) {
        OXA_ADAPTER_HANDLE adapter = ModuleAdapter(c.device, c.flags);
        const OXA_ADAPTER_FUNCTIONS& f = adapter->Functions;
        SCOPED_TRACE(testing::Message() << std::hex << "device 0x" << c.device << " flags 0x" << c.flags);
        EXPECT_EQ(f.ReadMacRegister32, c.read);
        EXPECT_EQ(f.IsPciCsrSupported != NULL, c.pciCsrSlot);
        EXPECT_EQ(f.ReadFlash32 == OxaMemReadFlash32, c.memoryFlash);
        EXPECT_EQ(f.EraseFlashImage, c.erase);
        EXPECT_EQ(f.ReadMacRegister16, nullptr);
        EXPECT_EQ(f.WriteMacRegister8, nullptr);
        EXPECT_EQ(f.InitAdapterFunctions, _OxaVaroInitAdapterFunctions);
        EXPECT_EQ(f.ReleaseAdapter, OxaVaroReleaseAdapter);
        EXPECT_EQ(f.GetAdapterFamily, _OxaVaroGetAdapterFamily);
    }
    // A zqe in PCI-X mode reads its flash through the I/O window.
    OXA_ADAPTER_HANDLE zqe = ModuleAdapter(0x1008, 0);
    zqe->PcixMode = 1;
    _OxaVaroInitAdapterFunctions(zqe, 0);
    EXPECT_EQ(zqe->Functions.ReadFlash32, OxaVaroReadFlashIo32);
    // Energy-efficient Ethernet from type 65, wake-up from 64.
    EXPECT_EQ(ModuleAdapter(0x1509, 0)->Functions.IsTxLpiOn, nullptr);
    EXPECT_NE(ModuleAdapter(0x1509, 0)->Functions.GetWakeUpStatus, nullptr);
    EXPECT_NE(ModuleAdapter(0x1521, 0)->Functions.IsTxLpiOn, nullptr);
}

TEST_F(Module0Test, IoModeSwitchRefillsTheRegisterSlots) {
    OXA_ADAPTER_HANDLE adapter = ModuleAdapter(0x105E, OXA_INIT_BOOT_UTILITY);
    EXPECT_EQ(OxaSetIoMode(adapter, 1, 0), 0u);
    EXPECT_EQ(adapter->Functions.ReadMacRegister32, OxaVaroReadMacRegisterIo32);
    EXPECT_EQ(adapter->Functions.WriteMacRegister32, OxaVaroWriteMacRegisterIo32);
    EXPECT_EQ(adapter->InitFlags, OXA_INIT_BOOT_UTILITY) << "the stored flags stay";
    EXPECT_EQ(OxaSetIoMode(adapter, 2, 1), 0u);
    EXPECT_EQ(adapter->Functions.ReadMacRegister32, OxaVaroReadMacRegister32);
    EXPECT_NE(adapter->Functions.ReadFlash32, OxaMemReadFlash32) << "flash mode 1: through the I/O window";
    EXPECT_EQ(_OxaVaroSetIoMode(reinterpret_cast<OXA_ADAPTER_HANDLE>(0x1000), 1, 0), kInvalidHandle);
}

TEST_F(Module0Test, QueueCountsByTypeAndTheSingleQueueDevices) {
    const struct {
        u16 device;
        u32 tx;
        u32 rx;
    } cases[] = {
        {0x1008, 1, 1},    // below type 20
        {0x105E, 2, 1},    // zqj
        {0x10DE, 2, 2},    // type 52
        {0x10DF, 1, 1},    // type 52, a single-queue device
        {0x10EF, 2, 2},    // type 53
        {0x10EA, 1, 1},    // type 53, a single-queue device
        {0x10BD, 1, 1},    // type 51
        {0x10A7, 4, 4},    // zqn
        {0x10C9, 16, 16},  // zqp
        {0x1509, 8, 8},    // zqu
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device);
        OXA_ADAPTER_HANDLE adapter = ModuleAdapter(c.device, OXA_INIT_BOOT_UTILITY);
        _OxaVaroDetermineQueueCounts(adapter, OXA_INIT_BOOT_UTILITY);
        EXPECT_EQ(OxaGetTxQueueCount(adapter), c.tx);
        EXPECT_EQ(OxaGetRxQueueCount(adapter), c.rx);
    }
}

// ---- Register paths without hardware behind them ----

TEST_F(Module0Test, RegisterPathsCheckHandleOffsetAndWindowBeforeAnyAccess) {
    OXA_ADAPTER_HANDLE zqd = ModuleAdapter(0x1001, 0);  // type 3
    OXA_ADAPTER_HANDLE zqe = ModuleAdapter(0x1008, 0);  // type 6
    OXA_ADAPTER_HANDLE bogus = reinterpret_cast<OXA_ADAPTER_HANDLE>(0x1000);
    u32 value = 0;
    const struct {
        OXA_ADAPTER_HANDLE adapter;
        u32 offset;
        OXA_STATUS memory;
    } cases[] = {
        {zqd, 0x57FC, kNotMapped},  // in range: refused only for the missing window
        {zqd, 0x5800, kInvalidRegister},  {zqd, 0xFFFC, kInvalidRegister},  {zqd, 0x10000, kNotMapped},
        {zqd, 0x20000, kInvalidRegister}, {zqe, 0x5800, kNotMapped},        {zqe, 0x1FFFC, kNotMapped},
        {zqe, 0x1FFFD, kInvalidRegister},  // the dword would run past the window
        {zqe, 0x1FFFF, kInvalidRegister}, {zqe, 0x20000, kInvalidRegister}, {bogus, 0, kInvalidHandle},
    };
    simhost::ClearTrace(host_);
    for (const auto& c : cases) {
        EXPECT_EQ(OxaVaroReadMacRegister32(c.adapter, c.offset, &value), c.memory) << std::hex << c.offset;
        EXPECT_EQ(OxaVaroWriteMacRegister32(c.adapter, c.offset, 1), c.memory) << std::hex << c.offset;
    }
    EXPECT_EQ(OxaVaroReadMacRegister32(zqe, 0, NULL), 1u);
    // The I/O window: no base fails whatever the offset; with a base, the
    // offset is checked against the window.
    EXPECT_EQ(OxaVaroReadMacRegisterIo32(zqe, 0, &value), kIoFailure);
    EXPECT_EQ(OxaVaroWriteMacRegisterIo32(zqe, 0x30000, 0), kIoFailure);
    zqe->IoBase = 0xE000;
    EXPECT_EQ(OxaVaroReadMacRegisterIo32(zqe, 0x20000, &value), kInvalidRegister);
    EXPECT_EQ(OxaVaroWriteMacRegisterIo32(zqe, 0x20000, 0), kInvalidRegister);
    EXPECT_EQ(OxaVaroReadMacRegisterIo32(zqe, 0, NULL), 1u);
    EXPECT_EQ(OxaVaroReadMacRegisterIo32(bogus, 0, &value), kInvalidHandle);
    EXPECT_TRUE(oxatest::TraceLines(host_, "ioctl 0x801/").empty()) << "a refused access reaches nothing";
}

// The shared code tests single bits of what it reads: a refused or failed
// read must read as 0, or a "blocked" bit (the firmware's PHY reset block
// at 0x5B54, refused below type 6) would look set.
TEST_F(Module0Test, SharedCodeReadsARefusedOrFailedRegisterAsZero) {
    OXA_ADAPTER_HANDLE zqd = ModuleAdapter(0x1001, 0);  // type 3, no window mapped
    _OxaVaroInstallSharedCodeGlue();
    lumo_hw* hw = OXA_VARO_HW(zqd);
    hw->back = zqd;
    EXPECT_EQ(lumo_read_reg(hw, 0x5B54), 0u);
    EXPECT_EQ(lumo_read_reg(hw, 0x10000), 0u);
    lumo_set_adapter_glue(&gbtest::kPortGlue);
}

TEST_F(Module0Test, ConfigurationSpacePathOnlyOnTheTypesThatHaveIt) {
    OXA_ADAPTER_HANDLE zqj = ModuleAdapter(0x105E, 1);
    EXPECT_EQ(_OxaVaroConfigurePciCsr(zqj), kUnavailable);
    EXPECT_FALSE(_OxaVaroIsPciCsrSupported(zqj));
    EXPECT_EQ(zqj->PciRegisterPath.EnableMask, 0u);

    OXA_ADAPTER_HANDLE qsh = ModuleAdapter(0x1502, 1);  // type 54
    u32 value = 0;
    EXPECT_EQ(_OxaGenericReadMacRegister32Pci(qsh, 8, &value), 1u) << "not configured yet";
    EXPECT_EQ(_OxaVaroConfigurePciCsr(qsh), 0u);
    EXPECT_EQ(qsh->PciRegisterPath.AddressDword, 38u);
    EXPECT_EQ(qsh->PciRegisterPath.DataDword, 39u);
    EXPECT_EQ(qsh->PciRegisterPath.EnableMask, 0x80000000u);
    OxaFreeSpinLock(&qsh->RegisterLock);
}

// Single registers move as the shared code's table says; the multicast,
// receive-address and VLAN tables move as a whole, each element to the new
// base plus its displacement (RAH0 included).
TEST_F(Module0Test, OldestControllerLayoutAgreesWithTheSharedCodes) {
    const struct { u32 base, bytes; } tables[] = {{0x5200, 0x200}, {0x5400, 0x80}, {0x5600, 0x200}};
    for (u32 offset = 0; offset < 0x6000; offset += 4) {
        u32 expected = lumo_translate_register_zqc(offset);
        for (const auto& t : tables) {
            if (offset >= t.base && offset < t.base + t.bytes) {
                expected = lumo_translate_register_zqc(t.base) + (offset - t.base);
            }
        }
        EXPECT_EQ(_OxaZqcTranslateMacRegister(offset), expected) << std::hex << offset;
    }
    EXPECT_EQ(_OxaZqcTranslateMacRegister(0x5400), 0x40u);
    EXPECT_EQ(_OxaZqcTranslateMacRegister(0x5404), 0x44u);
    EXPECT_EQ(_OxaZqcTranslateMacRegister(0x5418), 0x58u);
    EXPECT_EQ(_OxaZqcTranslateMacRegister(0x53FC), 0x3FCu);
    EXPECT_EQ(_OxaZqcTranslateMacRegister(0x5480), 0x5480u) << "past the receive addresses";
}

// ---- A simulated controller behind the register slots ----
//
// The simulated driver does not map registers yet; these tests put the
// controller model behind slots 9 and 12 themselves, the way the window
// path reaches it, so every access of the module and of the shared code
// is seen by the model and logged.

gbtest::Port* Global_SlotPort = nullptr;

OXA_STATUS SlotRead(OXA_ADAPTER_HANDLE, u32 offset, u32* value) {
    *value = gbtest::PortRead(Global_SlotPort, offset);
    return 0;
}
OXA_STATUS SlotWrite(OXA_ADAPTER_HANDLE, u32 offset, u32 value) {
    gbtest::PortWrite(Global_SlotPort, offset, value);
    return 0;
}

class Module0ModelTest : public Module0Test {
protected:
    void SetUp() override {
        Module0Test::SetUp();
        MakeAdapter(0x105E, DefaultGeometry(EepromKind::Spi, 1024));
        Global_SlotPort = &PortOf();
        _OxaVaroInstallSharedCodeGlue();
    }
    void TearDown() override {
        Global_SlotPort = nullptr;
        Module0Test::TearDown();
    }
    // A zqj port opened with flags, its registers on the model.
    OXA_ADAPTER_HANDLE Port(u32 flags) {
        OXA_ADAPTER_HANDLE adapter = ModuleAdapter(0x105E, flags);
        adapter->Functions.ReadMacRegister32 = SlotRead;
        adapter->Functions.WriteMacRegister32 = SlotWrite;
        lumo_hw* hw = OXA_VARO_HW(adapter);
        hw->back = adapter;
        hw->hw_addr = 0xFEB00000u;
        lumo_setup_init_funcs(hw, (flags & OXA_INIT_FULL) != 0);
        return adapter;
    }
    std::vector<Access> Writes() {
        std::vector<Access> writes;
        for (const Access& a : PortOf().accesses) {
            if (a.write) {
                writes.push_back(a);
            }
        }
        return writes;
    }
    // Index of the first write to offset at or after `from` whose value
    // matches under mask; -1 when none.
    int FindWrite(const std::vector<Access>& writes, u32 offset, u32 mask, u32 value, int from = 0) {
        for (size_t i = static_cast<size_t>(from); i < writes.size(); ++i) {
            if (writes[i].offset == offset && (writes[i].value & mask) == value) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

TEST_F(Module0ModelTest, StationAddressComesFromTheReceiveAddressRegisters) {
    Program({0x1100, 0x3322, 0x5644});
    Controller().PowerOn();
    OXA_ADAPTER_HANDLE adapter = Port(OXA_INIT_BOOT_UTILITY);
    u8 mac[6] = {};
    EXPECT_EQ(OxaReadAdapterMacAddress(adapter, mac), 0u);
    const u8 expected[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x56};
    EXPECT_EQ(memcmp(mac, expected, 6), 0);
    EXPECT_EQ(memcmp(OXA_VARO_HW(adapter)->mac.perm_addr, expected, 6), 0);
    EXPECT_EQ(OxaVaroReadAdapterMacAddress(adapter, NULL), 1u);
}

// A part that takes the write command but keeps its word (its array write
// protected) must not be reported as written.
TEST_F(Module0ModelTest, AWordWriteThatDidNotTakeIsAWriteFailure) {
    Program({0x1100, 0x3322, 0x5644});
    Controller().PowerOn();
    OXA_ADAPTER_HANDLE adapter = Port(OXA_INIT_BOOT_UTILITY);
    u32 words = 0;
    ASSERT_EQ(OxaGetEepromSize(adapter, &words), 0u);
    ASSERT_EQ(OxaVaroWriteEeprom16(adapter, 0x30, 0x1234), 0u);
    EXPECT_EQ(Eeprom().Word(0x30), 0x1234u);
    Eeprom().Array().Faults().writeProtected = true;
    EXPECT_EQ(OxaVaroWriteEeprom16(adapter, 0x30, 0x4321), 0xC86A200Cu);
    EXPECT_EQ(Eeprom().Word(0x30), 0x1234u);
}

TEST_F(Module0ModelTest, StatisticsAccumulateOverClearOnReadRegisters) {
    OXA_ADAPTER_HANDLE adapter = Port(OXA_INIT_BOOT_UTILITY);
    u64 counters[OXA_VARO_STATISTICS_COUNT] = {};
    Controller().Count(0x4074, 5);      // good packets received
    Controller().Count(0x4000, 2);      // CRC errors
    Controller().Count(0x4088, 0x100);  // good octets received, low word
    ASSERT_EQ(OxaGetAdapterStatistics(adapter, counters, sizeof(counters)), 0u);
    EXPECT_EQ(counters[26], 5u);
    EXPECT_EQ(counters[0], 2u);
    EXPECT_EQ(counters[30], 0x100u);
    // Nothing new: the registers were cleared by the first read.
    ASSERT_EQ(OxaGetAdapterStatistics(adapter, counters, sizeof(counters)), 0u);
    EXPECT_EQ(counters[26], 5u);
    Controller().Count(0x4074, 3);
    // Too small a buffer: the counters still take what was read.
    EXPECT_EQ(OxaGetAdapterStatistics(adapter, counters, 639), kNotEnoughSpace);
    EXPECT_EQ(counters[26], 5u) << "the buffer is not written";
    ASSERT_EQ(OxaGetAdapterStatistics(adapter, counters, sizeof(counters)), 0u);
    EXPECT_EQ(counters[26], 8u);
    EXPECT_EQ(OxaClearAdapterStatistics(adapter), 0u);
    ASSERT_EQ(OxaGetAdapterStatistics(adapter, counters, sizeof(counters)), 0u);
    EXPECT_EQ(counters[26], 0u);
}

TEST_F(Module0ModelTest, ReleaseWithoutFullInitTouchesNoRegister) {
    OXA_ADAPTER_HANDLE adapter = Port(OXA_INIT_BOOT_UTILITY);
    PortOf().logging = true;
    EXPECT_EQ(OxaVaroReleaseAdapter(adapter), 0u);
    EXPECT_TRUE(PortOf().accesses.empty());
    EXPECT_EQ(adapter->ModulePrivate, nullptr);
}

TEST_F(Module0ModelTest, ReleaseWithFullInitStopsResetsAndReloads) {
    OXA_ADAPTER_HANDLE adapter = Port(OXA_INIT_DIAGNOSTICS);
    _OxaVaroSetDriverLoadedBit(adapter, 1);
    ASSERT_NE(Controller().Peek(0x0018) & 0x10000000u, 0u);
    PortOf().logging = true;
    const u64 before = ClockUs();
    EXPECT_EQ(OxaVaroReleaseAdapter(adapter), 0u);
    const std::vector<Access> w = Writes();

    // Stop: transmit and receive units off, receive addresses invalid,
    // wake-up off, every interrupt masked; then the reset and the reload.
    const int tctl = FindWrite(w, 0x0400, 0x2, 0);
    const int rctl = FindWrite(w, 0x0100, 0x801E, 0, tctl);
    const int rah0 = FindWrite(w, 0x5404, 0x80000000u, 0, rctl);
    const int rah14 = FindWrite(w, 0x5474, 0x80000000u, 0, rah0);
    const int wuc = FindWrite(w, 0x5800, 0xFFFFFFFFu, 0, rah14);
    const int imc = FindWrite(w, 0x00D8, 0xFFFFFFFFu, 0xFFFFFFFFu, wuc);
    const int pba = FindWrite(w, 0x1000, 0xFFFFFFFFu, 32, imc);
    const int reload = FindWrite(w, 0x0018, 0x2000, 0x2000, pba);
    const int unloaded = FindWrite(w, 0x0018, 0x10000000u, 0, reload);
    EXPECT_GE(tctl, 0);
    EXPECT_GT(rctl, tctl);
    EXPECT_GT(rah0, rctl);
    EXPECT_GT(rah14, rah0);
    EXPECT_GT(wuc, rah14);
    EXPECT_GT(imc, wuc);
    EXPECT_GT(pba, imc) << "the packet buffer is split again after the reset";
    EXPECT_GT(reload, pba) << "the NVM reload follows the reset";
    EXPECT_GT(unloaded, reload) << "the driver-loaded bit is cleared last";
    EXPECT_EQ(Controller().Peek(0x0018) & 0x10000000u, 0u);
    EXPECT_EQ(Controller().Peek(0x1000) & 0xFFFFu, 32u);
    EXPECT_GE(ClockUs() - before, 510000u) << "500 ms after the stop, 10 ms after it and after the reload";
    EXPECT_EQ(adapter->ModulePrivate, nullptr);
}

TEST_F(Module0ModelTest, FullInitSetsTheDriverLoadedBitAndSplitsThePacketBuffer) {
    OXA_ADAPTER_HANDLE adapter = Port(OXA_INIT_DIAGNOSTICS);
    PortOf().logging = true;
    _OxaVaroSetDriverLoadedBit(adapter, 1);
    EXPECT_EQ(_OxaVaroPartitionFifo(adapter, 0), 0u);
    const std::vector<Access> w = Writes();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].offset, 0x0018u);
    EXPECT_EQ(w[0].value & 0x10000000u, 0x10000000u);
    EXPECT_EQ(w[1].offset, 0x1000u);
    EXPECT_EQ(w[1].value, 32u);
    // The packet size follows the split: 32 KB receive, the rest transmit.
    EXPECT_LE(adapter->MaxPacketSize, 4096u);
}

TEST_F(Module0ModelTest, InterruptMaskingByType) {
    OXA_ADAPTER_HANDLE adapter = Port(OXA_INIT_BOOT_UTILITY);
    PortOf().logging = true;
    EXPECT_EQ(OxaVaroSetInterrupts(adapter, 0), 0u);
    EXPECT_EQ(OxaVaroSetInterrupts(adapter, 1), 0u);
    EXPECT_EQ(OxaVaroSetInterrupts(adapter, 2), 0u);
    const std::vector<Access> w = Writes();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].offset, 0x00D8u);
    EXPECT_EQ(w[0].value, 0xFFFFFFFFu);
    EXPECT_EQ(w[1].offset, 0x00D0u);
    EXPECT_EQ(w[1].value, 0xFFFFFFFFu);
}

TEST_F(Module0ModelTest, PacketBufferSplitByType) {
    const struct {
        u16 device;
        u32 type;
        int rxKb;  // -1: nothing written
    } cases[] = {
        {0x1000, 1, -1},  {0x1001, 3, 40},  {0x1008, 6, 40},  {0x100E, 7, 40},  {0x1013, 11, 40}, {0x1019, 13, 24},
        {0x105E, 20, 32}, {0x108B, 30, 16}, {0x10D3, 31, 16}, {0x1096, 40, 32}, {0x1049, 50, 10}, {0x10BD, 51, 6},
        {0x10DE, 52, 6},  {0x10EA, 53, -1}, {0x1502, 54, -1}, {0x10A7, 60, 32}, {0x10C9, 62, -1}, {0x1509, 64, -1},
    };
    for (const auto& c : cases) {
        OXA_ADAPTER_HANDLE adapter = ModuleAdapter(c.device, OXA_INIT_BOOT_UTILITY);
        ASSERT_EQ(OXA_VARO_TYPE(adapter), c.type);
        adapter->Functions.ReadMacRegister32 = SlotRead;
        adapter->Functions.WriteMacRegister32 = SlotWrite;
        PortOf().accesses.clear();
        PortOf().logging = true;
        EXPECT_EQ(_OxaVaroPartitionFifo(adapter, 0), 0u);
        PortOf().logging = false;
        int written = -1;
        for (const Access& a : Writes()) {
            if (a.offset == 0x1000) {
                written = static_cast<int>(a.value);
            }
        }
        EXPECT_EQ(written, c.rxKb) << "type " << c.type;
    }
}

TEST_F(Module0ModelTest, PacketSizeFollowsTheSmallerShare) {
    OXA_ADAPTER_HANDLE adapter = Port(OXA_INIT_BOOT_UTILITY);
    // The host writes the receive share; the transmit share is the rest of
    // the zqj's 48 KB packet buffer.
    const struct {
        u32 rxKb;
        u32 pba;
        u32 size;
    } cases[] = {
        {32, 0x00100020, 4096},       // 32 KB receive, 16 KB transmit: the allocation limit
        {47, 0x0001002F, 1024 - 17},  // 1 KB transmit
        {1, 0x002F0001, 1024 - 17},   // 1 KB receive
        {48, 0x00000030, 0},          // no transmit share at all: nothing fits
    };
    for (const auto& c : cases) {
        Controller().Write32(0x1000, c.rxKb);
        EXPECT_EQ(Controller().Read32(0x1000), c.pba) << c.rxKb;
        _OxaVaroCalculateMaxPacketSize(adapter);
        EXPECT_EQ(adapter->MaxPacketSize, c.size) << c.rxKb;
    }
}

TEST_F(Module0ModelTest, DriverLoadedBitAndInterruptMaskByType) {
    const struct {
        u16 device;
        u32 loadedRegister;  // 0: the type has no such bit
        u32 loadedBit;
        std::vector<std::pair<u32, u32>> masked;  // the writes of masking interrupts
    } cases[] = {
        {0x1000, 0, 0, {{0x00D8, 0xFFFFFFF7u}}},                                  // type 1
        {0x1001, 0, 0, {{0x00D8, 0xFFFFFFFFu}}},                                  // type 3
        {0x1013, 0x5820, 0x08000000u, {{0x00D8, 0xFFFFFFFFu}}},                   // type 11
        {0x105E, 0x0018, 0x10000000u, {{0x00D8, 0xFFFFFFFFu}}},                   // type 20
        {0x10D3, 0x5B50, 0x00000008u, {{0x00D8, 0xFFFFFFFFu}, {0x5B68, 0x1Fu}}},  // type 31
        {0x10A7, 0x0018, 0x10000000u, {{0x00D8, 0xFFFFFFFFu}, {0x1528, 0xFFFFFFFFu}, {0x5B68, 0x3FFu}}},
        {0x10C9, 0x0018, 0x10000000u, {{0x00D8, 0xFFFFFFFFu}, {0x1528, 0xFFFFFFFFu}, {0x5B68, 0x01FFFFFFu}}},
    };
    for (const auto& c : cases) {
        OXA_ADAPTER_HANDLE adapter = ModuleAdapter(c.device, OXA_INIT_BOOT_UTILITY);
        SCOPED_TRACE(testing::Message() << "type " << OXA_VARO_TYPE(adapter));
        adapter->Functions.ReadMacRegister32 = SlotRead;
        adapter->Functions.WriteMacRegister32 = SlotWrite;
        PortOf().accesses.clear();
        PortOf().logging = true;
        _OxaVaroSetDriverLoadedBit(adapter, 1);
        std::vector<Access> w = Writes();
        if (c.loadedRegister == 0) {
            EXPECT_TRUE(w.empty());
        } else {
            ASSERT_EQ(w.size(), 1u);
            EXPECT_EQ(w[0].offset, c.loadedRegister);
            EXPECT_EQ(w[0].value & c.loadedBit, c.loadedBit);
            PortOf().accesses.clear();
            _OxaVaroSetDriverLoadedBit(adapter, 0);
            w = Writes();
            ASSERT_EQ(w.size(), 1u);
            EXPECT_EQ(w[0].offset, c.loadedRegister);
            EXPECT_EQ(w[0].value & c.loadedBit, 0u);
        }
        PortOf().accesses.clear();
        EXPECT_EQ(OxaVaroSetInterrupts(adapter, 0), 0u);
        w = Writes();
        ASSERT_EQ(w.size(), c.masked.size());
        for (size_t i = 0; i < w.size(); ++i) {
            EXPECT_EQ(w[i].offset, c.masked[i].first);
            EXPECT_EQ(w[i].value, c.masked[i].second);
        }
        PortOf().logging = false;
    }
}

TEST_F(Module0ModelTest, UltDataIsCutFromTheTwoRegisters) {
    OXA_ADAPTER_HANDLE zqn = ModuleAdapter(0x10A7, OXA_INIT_BOOT_UTILITY);
    zqn->Functions.ReadMacRegister32 = SlotRead;
    zqn->Functions.WriteMacRegister32 = SlotWrite;
    OXA_ULT_DATA data;
    memset(&data, 0, sizeof(data));
    const OXA_STATUS kNotImplemented = 0xC86A0003u;
    EXPECT_EQ(_OxaVaroGetUltData(zqn, &data), kNotImplemented) << "no data";
    EXPECT_EQ(data.RawLow, 0u);
    // Field 2 (bits 2-5, reversed) = 6 makes the data valid; bit 36 is the
    // low bit of field 7, reversed into its sign bit; bit 50 the last field.
    Controller().Write32(0x5B7C, 0x6u << 2);
    Controller().Write32(0x5B80, (1u << (36 - 32)) | (1u << (50 - 32)));
    EXPECT_EQ(_OxaVaroGetUltData(zqn, &data), 0u);
    EXPECT_EQ(data.Valid, 1u);
    EXPECT_EQ(data.Field2, 6u);
    EXPECT_EQ(data.Field7, 0u);
    EXPECT_EQ(data.Flag8, 1u);
    EXPECT_EQ(data.Field11, 1u);
    // Field 2 = 5: filled, not valid.
    memset(&data, 0, sizeof(data));
    Controller().Write32(0x5B7C, 0xAu << 2);
    Controller().Write32(0x5B80, 0);
    EXPECT_EQ(_OxaVaroGetUltData(zqn, &data), kNotImplemented);
    EXPECT_EQ(data.Field2, 5u);
    EXPECT_EQ(data.Valid, 0u);
    EXPECT_EQ(data.RawLow, 0x28u);
    // Below type 60 there is none.
    EXPECT_EQ(_OxaVaroGetUltData(Port(OXA_INIT_BOOT_UTILITY), &data), kNotImplemented);
}

TEST_F(Module0ModelTest, IndirectRegisterWindowTimesOutWithoutItsDoneBit) {
    OXA_ADAPTER_HANDLE vrb2 = ModuleAdapter(0x10BD, OXA_INIT_BOOT_UTILITY);  // type 51
    vrb2->Functions.ReadMacRegister32 = SlotRead;
    vrb2->Functions.WriteMacRegister32 = SlotWrite;
    PortOf().logging = true;
    u32 value = 0;
    const u64 before = ClockUs();
    EXPECT_EQ(_OxaReadCircuitBreakerReg32(vrb2, 0x1234, &value), 0xC86A0004u);
    EXPECT_GE(ClockUs() - before, 100u) << "50 polls 2 us apart";
    size_t polls = 0;
    for (const Access& a : PortOf().accesses) {
        polls += (!a.write && a.offset == 0x5B60) ? 1 : 0;
    }
    EXPECT_EQ(polls, 50u);
    // Any other type reaches the register itself.
    OXA_ADAPTER_HANDLE zqj = Port(OXA_INIT_BOOT_UTILITY);
    Controller().Write32(0x1234, 0x77);
    EXPECT_EQ(_OxaReadCircuitBreakerReg32(zqj, 0x1234, &value), 0u);
    EXPECT_EQ(value, 0x77u);
}

// Commands to the management firmware of a port whose controller has one
// (a second function of the model with the firmware stand-in).
TEST_F(Module0ModelTest, HostInterfaceCommandReachesTheFirmware) {
    simhost::models::GigabitConfig config = simhost::models::DefaultConfig(0x105E, 1, Eeprom().Geometry());
    config.hostInterface = true;
    MakeFunction(config);
    Global_SlotPort = &PortOf(1);
    const struct {
        u8 arc;
        bool silent;
        bool noStatus;
        OXA_STATUS result;
        u32 commands;  // what the firmware answered
    } cases[] = {
        {0, false, false, 0xC86A201Cu, 0},  // no management subsystem: nothing is sent
        {1, false, false, 0, 1},
        {1, true, false, 0xC86A201Cu, 0},  // the firmware never takes it
        {1, false, true, 0xC86A201Cu, 1},  // taken, but no valid status
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.arc) << c.silent << c.noStatus);
        Controller(1).PowerOn();
        Controller(1).Faults().firmwareSilent = c.silent ? 1 : 0;
        Controller(1).Faults().firmwareNoStatus = c.noStatus ? 1 : 0;
        OXA_ADAPTER_HANDLE adapter = Port(OXA_INIT_BOOT_UTILITY);
        OXA_VARO_HW(adapter)->mac.arc_subsystem_valid = c.arc;
        OXA_VARO_HW(adapter)->mac.asf_firmware_present = 1;
        ClearChipTrace();
        EXPECT_EQ(_OxaVaroHostInterfaceCommand(adapter, 0x31), c.result);
        EXPECT_EQ(Controller(1).State().hostIfCommands, c.commands);
        if (c.commands != 0) {
            const std::vector<std::string> lines = oxatest::TraceLines(host_, "hostif ");
            ASSERT_EQ(lines.size(), 1u);
            // The header checksum made the bytes add up: the firmware took it.
            EXPECT_EQ(lines[0], "hostif command=0x31 length=0 reply=0x01");
        }
    }
    // Clock off: command 0, then 0x2F.
    Controller(1).Faults().firmwareNoStatus = 0;
    Controller(1).PowerOn();
    OXA_ADAPTER_HANDLE adapter = Port(OXA_INIT_BOOT_UTILITY);
    OXA_VARO_HW(adapter)->mac.arc_subsystem_valid = 1;
    OXA_VARO_HW(adapter)->mac.asf_firmware_present = 1;
    ClearChipTrace();
    _OxaVaroHostInterfaceClockOff(adapter);
    EXPECT_EQ(oxatest::TraceLines(host_, "hostif "),
              (std::vector<std::string>{"hostif command=0x00 length=0 reply=0x01",
                                        "hostif command=0x2F length=0 reply=0x01"}));
}

// The counters of the newest generations, the 64-bit pairs and the
// registers the oldest controller does not have.
TEST_F(Module0ModelTest, StatisticsByGenerationAndPair) {
    const struct {
        u16 device;
        u32 reg;
        u32 events;
        u32 counter;
        u64 expected;
    } cases[] = {
        {0x10A7, 0x4104, 7, 67, 7},                                       // zqn: the counters past 0x40FC
        {0x10A7, 0x4138, 9, 76, 9}, {0x10A7, 0x412C, 2, 74, 2ull << 32},  // the high word of a pair
        {0x10A7, 0x40FC, 4, 53, 4},                              // read for counter 53 first, then 66 finds it cleared
        {0x105E, 0x403C, 6, 13, 6},                              // below type 60 0x403C feeds counter 13
        {0x10A7, 0x403C, 6, 64, 6},                              // from type 60 counter 64
        {0x1000, 0x4004, 5, 1, 0},                               // zqc: no alignment-error register
        {0x1000, 0x40B4, 5, 37, 0}, {0x100E, 0x40B4, 5, 37, 5},  // zqa has it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device << " " << c.reg);
        OXA_ADAPTER_HANDLE adapter = ModuleAdapter(c.device, OXA_INIT_BOOT_UTILITY);
        adapter->Functions.ReadMacRegister32 = SlotRead;
        adapter->Functions.WriteMacRegister32 = SlotWrite;
        Controller().PowerOn();
        Controller().Count(c.reg, c.events);
        u64 counters[OXA_VARO_STATISTICS_COUNT] = {};
        ASSERT_EQ(OxaGetAdapterStatistics(adapter, counters, sizeof(counters)), 0u);
        EXPECT_EQ(counters[c.counter], c.expected);
        if (c.reg == 0x40FC && c.device == 0x10A7) {
            EXPECT_EQ(counters[66], 0u);
        }
        if (c.expected == 0) {
            EXPECT_EQ(Controller().Peek(c.reg), c.events) << "never read";
        }
    }
}

// The wake-up registers behind pages 800 and 801: enabled through page
// 769, reached through the address and data registers of the page, and
// page 769 left as it was. The model's PHY selects its pages with register
// 31 as that PHY does.
TEST_F(Module0ModelTest, WakeupPagesGoThroughTheEnablePage) {
    OXA_ADAPTER_HANDLE adapter = Port(OXA_INIT_DIAGNOSTICS);
    lumo_hw* hw = OXA_VARO_HW(adapter);
    hw->phy.type = lumo_phy_pqa;
    ASSERT_EQ(lumo_write_phy_reg_mdic(hw, 31, 769 << 5), 0);
    ASSERT_EQ(lumo_write_phy_reg_mdic(hw, 17, 0x0031), 0);
    const struct {
        u32 page;
        bool read;
        u16 pageSelect;
    } cases[] = {
        {800, false, 0x6400},
        {800, true, 0x6400},
        {801, false, 0x6420},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << (c.read ? " read" : " write"));
        PortOf().accesses.clear();
        PortOf().logging = true;
        u16 value = 0xBEEF;
        if (c.read) {
            ASSERT_EQ(OxaReadPhyRegister16Ex(adapter, c.page, 0x12, &value), 0u);
            EXPECT_EQ(value, 0xBEEF) << "what the write left in the data register";
        } else {
            ASSERT_EQ(OxaWritePhyRegister16Ex(adapter, c.page, 0x12, value), 0u);
        }
        PortOf().logging = false;
        // The MDI commands: "W reg=value" or "R reg".
        std::vector<std::string> commands;
        for (const Access& a : PortOf().accesses) {
            if (!a.write || a.offset != 0x0020) {
                continue;
            }
            char text[32];
            const u32 reg = (a.value >> 16) & 0x1F;
            if (a.value & 0x04000000u) {
                snprintf(text, sizeof(text), "W %u=0x%04X", reg, a.value & 0xFFFF);
            } else {
                snprintf(text, sizeof(text), "R %u", reg);
            }
            commands.push_back(text);
        }
        char select[16];
        snprintf(select, sizeof(select), "W 31=0x%04X", c.pageSelect);
        EXPECT_EQ(commands,
                  (std::vector<std::string>{"W 31=0x6020", "R 17", "W 17=0x0001", "W 17=0x0005", select, "W 17=0x0012",
                                            c.read ? "R 18" : "W 18=0xBEEF", "W 31=0x6020", "W 17=0x0031"}));
        EXPECT_EQ(hw->phy.addr, 1u);
    }
    u16 enable = 0;
    ASSERT_EQ(lumo_write_phy_reg_mdic(hw, 31, 769 << 5), 0);
    ASSERT_EQ(lumo_read_phy_reg_mdic(hw, 17, &enable), 0);
    EXPECT_EQ(enable, 0x0031u) << "page 769 as it was";
}

// A virtual function's counters run freely: a register that wraps counts
// on in the high word.
TEST_F(Module0ModelTest, VirtualFunctionCountersCarryTheirWraps) {
    OXA_ADAPTER_HANDLE adapter = Port(OXA_INIT_BOOT_UTILITY);
    const struct {
        u32 received;  // packets received, register 0x0F10
        u32 octets;    // octets transmitted, register 0x0F34
        u64 packets;
        u64 bytes;
    } steps[] = {
        {0xFFFFFFF0u, 0x1000, 0xFFFFFFF0ull, 0x1000},
        {0x10, 0x2000, 0x100000010ull, 0x2000},  // wrapped once
        {0x10, 0x0800, 0x100000010ull, 0x100000800ull},
        {0x05, 0x0900, 0x200000005ull, 0x100000900ull},
    };
    u64 counters[OXA_VARO_STATISTICS_COUNT] = {};
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << std::hex << step.received);
        Controller().Write32(0x0F10, step.received);
        Controller().Write32(0x0F34, step.octets);
        Controller().Write32(0x0F3C, 7);
        ASSERT_EQ(_OxaVaroVirtGetAdapterStatistics(adapter, counters, sizeof(counters)), 0u);
        EXPECT_EQ(counters[42], step.packets);
        EXPECT_EQ(counters[26], step.packets);
        EXPECT_EQ(counters[41], step.bytes);
        EXPECT_EQ(counters[31], step.bytes);
        EXPECT_EQ(counters[28], 7u);
        EXPECT_EQ(Controller().Peek(0x0F10), step.received) << "the registers do not clear";
    }
    EXPECT_EQ(adapter->StatisticsWraps[0], 2u);
    EXPECT_EQ(adapter->StatisticsWraps[3], 1u);
    EXPECT_EQ(_OxaVaroVirtGetAdapterStatistics(adapter, counters, 639), kNotEnoughSpace);
}

// The link state of a port without copper PHY: the status register's
// link bit.
TEST_F(Module0ModelTest, FiberLinkStateFromTheStatusRegister) {
    OXA_ADAPTER_HANDLE adapter = Port(OXA_INIT_BOOT_UTILITY);
    OXA_VARO_HW(adapter)->phy.media_type = lumo_media_type_fiber;
    const struct {
        u32 up;
        u32 established;
        u32 speed;
    } cases[] = {
        {0, 0, 0xFFFF},
        {1, 1, 0x20},
    };
    for (const auto& c : cases) {
        Controller().State().linkUp = c.up;
        OXA_LINK_STATE state;
        memset(&state, 0xEE, sizeof(state));
        ASSERT_EQ(OxaGetLinkState(adapter, &state), 0u);
        EXPECT_EQ(state.LinkEstablished, c.established);
        EXPECT_EQ(state.LinkSpeedDuplex, c.speed);
        EXPECT_EQ(state.MediaPresent, c.established);
        EXPECT_EQ(state.MediaType, 1u) << "fiber";
        EXPECT_EQ(state.LoopbackMode, 0u);
    }
    u32 capabilities = 0;
    ASSERT_EQ(OxaGetLinkCapabilities(adapter, &capabilities), 0u);
    EXPECT_EQ(capabilities, 0x20u);
    EXPECT_EQ(OxaGetLinkState(adapter, NULL), 1u);
}

TEST(Module0Device, HostInterfaceChecksumMakesTheBytesSumToZero) {
    const u8 header[] = {0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(_OxaVaroUpdateHostInterfaceChecksum(header, 4), 0xFF);
    EXPECT_EQ(_OxaVaroUpdateHostInterfaceChecksum(header, 0), 0x00);
    const u8 bytes[] = {0x80, 0x90, 0x05};
    EXPECT_EQ(static_cast<u8>(0x80 + 0x90 + 0x05 + _OxaVaroUpdateHostInterfaceChecksum(bytes, 3)), 0);
}

}  // namespace
