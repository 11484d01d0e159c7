// The boot-setting calls of the image library on open ports of a simulated
// host, for what no option reaches: the protocol and boot-order menus, the
// checksum switch, the FCoE block pair and the iSCSI block check.
#include "access/src/device_i.h"
#include "access/src/oxaioctllib.h"
#include "access/src/oxamain.h"
#include "access/src/oxaos.h"
#include "access/src/pci_i.h"
#include "boot_settings_host.h"
#include "tests/tarvolin/opened_ports.h"

namespace {

using boottest::BootHostTest;
using boottest::Words;

class BootLibraryTest : public BootHostTest, protected tarvtest::OpenedPorts {
protected:
    void TearDown() override {
        Close();
        BootHostTest::TearDown();
    }
    void Start(const Words& words) {
        driverLoaded_ = true;
        MakeBootHost(words);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    }
};

// Each menu call flips its own mode-word bit of its function; with the
// checksum switch off the library leaves the checksum word alone, while the
// front end's own setters always renew it.
TEST_F(BootLibraryTest, ModeWordCallsAndChecksumSwitch) {
    const struct {
        const char* what;
        OXA_STATUS (*call)(OXA_ADAPTER_HANDLE);
        u32 function;
        Words changed;
        bool checksumKept;  // the checksum word still matches the words
    } cases[] = {
        {"protocol selection off",
         [](OXA_ADAPTER_HANDLE a) { return FimEnableProtocolSelection(a, 0); },
         0,
         {{0x31, 0x0004}},
         true},
        {"boot order selection on",
         [](OXA_ADAPTER_HANDLE a) { return FimEnableBootOrderSelection(a, 1); },
         1,
         {{0x35, 0x0000}},
         true},
        {"any value but 1 disables",
         [](OXA_ADAPTER_HANDLE a) { return FimEnableSetupMenu(a, 7); },
         0,
         {{0x31, 0x0001}},
         true},
        {"switch off: library",
         [](OXA_ADAPTER_HANDLE a) {
             FimEnableChecksumCalculation(0);
             return FimEnableTitleMessage(a, 0);
         },
         0,
         {{0x31, 0x0002}},
         false},
        {"switch off: front end",
         [](OXA_ADAPTER_HANDLE a) {
             FimEnableChecksumCalculation(0);
             return UtlMessageSet(a, 1);
         },
         0,
         {{0x30, 0x0120}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start({{0x30, 0x0020}, {0x31, 0x0000}, {0x34, 0x0020}, {0x35, 0x0008}});
        OXA_ADAPTER_HANDLE adapter = Open(c.function);
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(c.call(adapter), 0u);
        EXPECT_EQ(Changed(), c.changed);
        EXPECT_EQ(ChecksumValid(), c.checksumKept);
        Close();
    }
    // A missing adapter and the readers that are not carried.
    EXPECT_EQ(FimEnableSetupMenu(nullptr, 1), FIM_ERROR_VALUE(FIM_CODE_BAD_PARAMETER));
    EXPECT_EQ(FimSetSpeedDuplex(nullptr, FIM_SPEED_10_HALF), FIM_ERROR_VALUE(FIM_CODE_BAD_PARAMETER));
    u8 enabled = 0;
    EXPECT_EQ(FimGetSetupMenuStatus(nullptr, &enabled), OXA_STATUS_NOT_IMPLEMENTED());
    EXPECT_EQ(FimSetBootProtocol(nullptr, 0), OXA_STATUS_NOT_IMPLEMENTED());
}

// The FCoE block of each function reads and writes as 36 words at its
// place; a port without FCoE firmware or without the block is refused.
TEST_F(BootLibraryTest, FcoeBlockPair) {
    const Words fcoe = {{0x33, 0x4020}, {0x17, 0x100}, {0x100, 0x5369}};
    for (u32 function : {0u, 1u}) {
        SCOPED_TRACE(function);
        Start(fcoe);
        OXA_ADAPTER_HANDLE adapter = Open(function);
        ASSERT_NE(adapter, nullptr);
        u16 block[FIM_FCOE_BLOCK_WORDS];
        for (u32 i = 0; i < FIM_FCOE_BLOCK_WORDS; i++) {
            block[i] = static_cast<u16>(0x1000 * function + i);
        }
        EXPECT_EQ(FimWriteFcoeBlock(adapter, block), 0u);
        Words expected;
        const u32 first = 0x100 + (function == 0 ? 370 : 672);
        for (u32 i = 0; i < FIM_FCOE_BLOCK_WORDS; i++) {
            expected[first + i] = block[i];
        }
        EXPECT_EQ(Changed(), expected);
        u16 read[FIM_FCOE_BLOCK_WORDS] = {};
        EXPECT_EQ(FimReadFcoeBlock(adapter, read), 0u);
        EXPECT_EQ(std::vector<u16>(read, read + FIM_FCOE_BLOCK_WORDS),
                  std::vector<u16>(block, block + FIM_FCOE_BLOCK_WORDS));
        Close();
    }
    for (const Words& refused : {Words{{0x33, 0x4010}, {0x17, 0x100}, {0x100, 0x5369}},
                                 Words{{0x33, 0x4020}, {0x17, 0xFFFF}}, Words{{0x33, 0x4020}, {0x17, 0x100}}}) {
        Start(refused);
        OXA_ADAPTER_HANDLE adapter = Open(0);
        ASSERT_NE(adapter, nullptr);
        u16 block[FIM_FCOE_BLOCK_WORDS] = {};
        EXPECT_EQ(FimReadFcoeBlock(adapter, block), FIM_ERROR_VALUE(FIM_CODE_BAD_PARAMETER));
        EXPECT_EQ(FimWriteFcoeBlock(adapter, block), FIM_ERROR_VALUE(FIM_CODE_BAD_PARAMETER));
        EXPECT_EQ(Changed(), Words{});
        Close();
    }
}

// The block check: where the block starts and how long it is, no block
// for an empty pointer, and refusals for what the block cannot be.
TEST_F(BootLibraryTest, IscsiBlockCheck) {
    const struct {
        const char* what;
        Words words;
        u32 function;
        OXA_STATUS status;
        u16 start;
        u16 length;
    } cases[] = {
        {"two-port block", {{0x3D, 0x100}, {0x100, 0x5369}, {0x101, 1504}}, 1, 0, 0x100, 1504},
        {"one-port block", {{0x3D, 0x100}, {0x100, 0x5369}, {0x101, 900}}, 0, 0, 0x100, 900},
        {"erased pointer", {{0x3D, 0xFFFF}}, 0, 0, FIM_NO_ISCSI_BLOCK, 0},
        {"pointer into the settings", {{0x3D, 0x3F}}, 0, 0, FIM_NO_ISCSI_BLOCK, 0},
        {"one-port block, second function",
         {{0x3D, 0x100}, {0x100, 0x5369}, {0x101, 900}},
         1,
         FIM_ERROR_VALUE(FIM_CODE_INVALID_ISCSI),
         0,
         0},
        {"no signature",
         {{0x3D, 0x100}, {0x100, 0x5368}, {0x101, 1504}},
         0,
         FIM_ERROR_VALUE(FIM_CODE_INVALID_ISCSI),
         0,
         0},
        {"unknown length",
         {{0x3D, 0x100}, {0x100, 0x5369}, {0x101, 1500}},
         0,
         FIM_ERROR_VALUE(FIM_CODE_INVALID_ISCSI),
         0,
         0},
        {"past the EEPROM's end",
         {{0x3D, 0x300}, {0x300, 0x5369}, {0x301, 1504}},
         0,
         FIM_ERROR_VALUE(FIM_CODE_INVALID_ISCSI),
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.words);
        OXA_ADAPTER_HANDLE adapter = Open(c.function);
        ASSERT_NE(adapter, nullptr);
        u16 start = 0x1234;
        u16 length = 0x1234;
        EXPECT_EQ(FimVerifyIscsiBlock(adapter, &start, &length), c.status);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(FimVerifyIscsiBlock(adapter, nullptr, &length), FIM_ERROR_VALUE(FIM_CODE_BAD_PARAMETER));
        Close();
    }
}

}  // namespace
