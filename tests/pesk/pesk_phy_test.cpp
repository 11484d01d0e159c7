// The cluster adapter's PHY access on a simulated host: identification
// from EEPROM section 2, management frames of both clauses with the port in
// the device argument, the PHY identifier, the 10-gigabit firmware start
// and the resets by PHY type.
#include "adapters/module4/pesk_i.h"

#include "access/src/device_i.h"
#include "tests/support/pesk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the PHY code against simulated 1-gigabit and 10-gigabit PHYs whose faults the tests switch
// on. The EEPROM image decides the type the adapter believes in, while the host decides which PHY
// really answers, so OpenWith sets both. Results are read from the adapter's interface fields,
// from the management frames in the trace and, for the firmware start, from the simulated clock.
class PeskPhy : public oxatest::PeskHostTest {
protected:
    // Opens port with the EEPROM's PHY types (port 0, port 1) and this
    // port's PHY on the host; knobs go to both functions.
    OXA_ADAPTER_HANDLE OpenWith(u32 port, u8 type0, u8 type1, const std::string& phy,
                                const std::function<void(simhost::PeskFaultSpec&)>& knobs = nullptr,
                                u32 flags = OXA_INIT_BOOT_UTILITY) {
        pesktest::ImageSpec layout;
        layout.phyType[0] = type0;
        layout.phyType[1] = type1;
        MakePesk(layout, [&](simhost::DeviceSpec& d) {
            // Only the opened port gets the PHY. The slot is built from the port number as a
            // single digit, which fits ports 0 and 1.
            if (d.slot == "0000:02:00." + std::to_string(port)) {
                d.peskPhy = phy;
            }
            if (knobs) {
                knobs(d.peskFaults);
            }
        });
        OXA_ADAPTER_HANDLE handle = OpenPort(port, flags);
        // Frames sent while opening are dropped here, so the counts in the tests cover only the
        // call under test.
        simhost::ClearTrace(host_);
        return handle;
    }
    // This is the host's simulated clock in nanoseconds; a difference divided by 1000000 gives
    // milliseconds.
    u64 Now() { return State().clockNs; }
};

TEST_F(PeskPhy, TypeAndAddressComeFromThePortsByte) {
    // The byte 12 is stored as type 10, and the other bytes are kept as they are. Types 4, 8, 9
    // and 10 count as 10-gigabit, types 2 and 5 use clause 22, and types 3 and 7 are neither.
    struct Case {
        u32 port;
        u8 type0, type1;
        u32 type;
        u8 tenGigabit, clause22;
    } cases[] = {
        {0, 12, 7, 10, 1, 0}, {1, 12, 7, 7, 0, 0}, {0, 2, 5, 2, 0, 1}, {1, 2, 5, 5, 0, 1},
        {0, 4, 9, 4, 1, 0},   {1, 4, 9, 9, 1, 0},  {1, 1, 3, 3, 0, 0}, {0, 8, 6, 8, 1, 0},
    };
    for (const Case& c : cases) {
        pesktest::ImageSpec layout;
        layout.phyType[0] = c.type0;
        layout.phyType[1] = c.type1;
        // The two addresses differ, so reading the other port's byte would show.
        layout.phyAddress[0] = 0x11;
        layout.phyAddress[1] = 0x05;
        MakePesk(layout);
        // This flag alone leaves the PHY unidentified at open, so the values checked below come
        // from the explicit call that follows.
        OXA_ADAPTER_HANDLE port = OpenPort(c.port, 0x08000000u);
        ASSERT_NE(port, nullptr);
        ASSERT_EQ(_OxaPeskIdentifyPhy(port), 0u);
        const OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(port);
        const std::string what =
            "port " + std::to_string(c.port) + " byte " + std::to_string(c.port ? c.type1 : c.type0);
        EXPECT_EQ(pesk->PhyType, c.type) << what;
        EXPECT_EQ(pesk->TenGigabitPhy, c.tenGigabit) << what;
        EXPECT_EQ(pesk->Clause22Phy, c.clause22) << what;
        EXPECT_EQ(OxaGetPhyAddress(port), c.port == 0 ? 0x11 : 0x05) << what;
    }
}

// With 0x20000000 the open identifies and initialises the PHY: the MAC's
// register 0x2004 of the port-0 block for types 4 to 9, the port's own
// block and the 1-gigabit sequence for type 2.
TEST_F(PeskPhy, InitialisedAtOpen) {
    struct Case {
        u8 type;
        const char* phy;
        const char* write;
    } cases[] = {{4, "10g", "indexed 0x2004 := 0x00000015"}, {2, "1g", "indexed 0x2204 := 0x00000004"}};
    for (const Case& c : cases) {
        pesktest::ImageSpec layout;
        layout.phyType[1] = c.type;
        MakePesk(layout, [&](simhost::DeviceSpec& d) { d.peskPhy = c.phy; });
        // The open itself is what is examined, so the port is opened directly: OpenWith would
        // clear the trace afterwards.
        ASSERT_NE(OpenPort(1, 0x20000000u), nullptr);
        // The complete list is compared. For type 4 the single write goes to 0x2004 although port
        // 1 is open; for type 2 it goes to port 1's own register, 0x2004 + 0x200 = 0x2204.
        EXPECT_EQ(ModelLines("indexed 0x2"), (std::vector<std::string>{c.write})) << int(c.type);
        // The 1-gigabit sequence resets the PHY and sets its advertisement.
        EXPECT_EQ(ModelLines("mdio c22 write phy=1 reg=4 ").size(), c.type == 2 ? 1u : 0u);
    }
}

TEST_F(PeskPhy, ThePortRidesInTheDeviceArgument) {
    // Port 1's PHY is at MDIO address 1 while the EEPROM says 0: the port
    // added through the device argument reaches it.
    pesktest::ImageSpec layout;
    layout.phyType[1] = 4;
    layout.phyAddress[1] = 0;
    MakePesk(layout, [](simhost::DeviceSpec& d) {
        if (d.slot == "0000:02:00.1") {
            d.peskPhy = "10g";
            d.peskPhyAddress = 1;
        }
    });
    OXA_ADAPTER_HANDLE port = OpenPort(1, OXA_INIT_BOOT_UTILITY);
    ASSERT_NE(port, nullptr);
    simhost::ClearTrace(host_);
    // The device argument holds the device in its low five bits and the port above them: (1 << 5)
    // | 3 is 0x23, port 1 and device 3. The frame's PHY address becomes 0 from the EEPROM plus 1.
    ASSERT_EQ(OxaWritePhyRegister16Ex(port, (1 << 5) | 3, 0x22, 0xBEEF), 0u);
    u16 value = 0;
    ASSERT_EQ(OxaReadPhyRegister16Ex(port, (1 << 5) | 3, 0x22, &value), 0u);
    EXPECT_EQ(value, 0xBEEFu);
    const std::vector<std::string> frames = ModelLines("mdio");
    // A clause 45 access takes two frames, the register address and then the data, so a write and
    // a read make four.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0], "mdio c45 address phy=1 dev=3 data=0x0022");
    EXPECT_EQ(frames[1], "mdio c45 write phy=1 dev=3 data=0xBEEF");
    EXPECT_EQ(frames[3], "mdio c45 read phy=1 dev=3 data=0xBEEF");
}

TEST_F(PeskPhy, ClauseTwentyTwoIgnoresTheDevice) {
    OXA_ADAPTER_HANDLE port = OpenWith(0, 2, 1, "1g", nullptr, 0x08000000u);
    ASSERT_NE(port, nullptr);
    u16 value = 0;
    // The device argument 7 leaves no mark on the bus: there is one clause 22 frame for register 2
    // and no address frame before it.
    ASSERT_EQ(OxaReadPhyRegister16Ex(port, 7, 2, &value), 0u);
    EXPECT_EQ(value, 0x0141u);
    EXPECT_EQ(ModelLines("mdio"), (std::vector<std::string>{"mdio c22 read phy=0 reg=2 data=0x0141"}));
}

TEST_F(PeskPhy, IdentifierByType) {
    // Type 2 has a PHY that answers, yet its identifier is reported as 0 like type 1's. For type 4
    // the upper half, 0x0043, is what register 2 of device 1 reads.
    struct Case {
        u8 type;
        const char* phy;
        u32 id;
    } cases[] = {{1, "", 0}, {2, "1g", 0}, {4, "10g", 0x0043A400u}};
    for (const Case& c : cases) {
        OXA_ADAPTER_HANDLE port = OpenWith(0, c.type, 1, c.phy, nullptr, 0x08000000u);
        ASSERT_NE(port, nullptr);
        // Starting from all ones shows that the 0 for types 1 and 2 is really written.
        u32 id = 0xFFFFFFFFu;
        EXPECT_EQ(OxaGetPhyId(port, &id), 0u) << int(c.type);
        EXPECT_EQ(id, c.id) << int(c.type);
        // The revision is kept apart from the identifier, in the interface field.
        EXPECT_EQ(OXA_PESK_INTERFACE(port)->PhyRevision, c.type == 4 ? 1u : 0u);
    }
}

TEST_F(PeskPhy, FirmwareStartNeedsAHeartbeat) {
    for (bool stuck : {false, true}) {
        OXA_ADAPTER_HANDLE port =
            OpenWith(0, 4, 1, "10g", [&](simhost::PeskFaultSpec& f) { f.phyHeartbeatStuck = stuck; });
        ASSERT_NE(port, nullptr);
        const u64 before = Now();
        EXPECT_EQ(_OxaPeskInit10gbPhyFw(port), stuck ? OXA_STATUS_INIT_FAILED() : 0u);
        const u64 ms = (Now() - before) / 1000000u;
        if (stuck) {
            // 690 ms, then ten checks of 10 ms, each 1 ms after the last.
            EXPECT_GE(ms, 800u);
            EXPECT_LT(ms, 810u);
        } else {
            // A live heartbeat is seen at the first check: 690 + 10 ms, and 1 ms at most on top. A
            // second check would end past 710 ms, so the limit of 702 rules it out. The stuck case
            // takes 690 + 10 * (10 + 1) = 800 ms.
            EXPECT_LT(ms, 702u);
        }
    }
}

TEST_F(PeskPhy, TenGigabitResetByFirmwareReadiness) {
    struct Case {
        const char* what;
        bool zeroAtFirst;
        bool neverRises;
        OXA_STATUS status;
    } cases[] = {
        {"ready", false, false, 0},
        {"zero at first", true, false, 0},
        {"never rises", false, true, OXA_STATUS_INIT_FAILED()},
    };
    // Type 3 takes the same path as 4 and 8, although its TenGigabitPhy field is 0.
    for (u8 type : {3, 4, 8}) {
        for (const Case& c : cases) {
            OXA_ADAPTER_HANDLE port = OpenWith(0, type, 1, "10g", [&](simhost::PeskFaultSpec& f) {
                f.phyReadyZeroAtFirst = c.zeroAtFirst;
                f.phyReadyNeverRises = c.neverRises;
            });
            ASSERT_NE(port, nullptr);
            EXPECT_EQ(_OxaPeskResetPhy(port), c.status) << c.what << ", type " << int(type);
            // The write of 0x00C0 is the recovery. It is made once when the ready value is 0 and
            // not repeated if that does not help: the row that never rises also counts 1 and then
            // fails.
            const u32 recoveries = static_cast<u32>(ModelLines("mdio c45 write phy=0 dev=3 data=0x00C0").size());
            EXPECT_EQ(recoveries, c.zeroAtFirst || c.neverRises ? 1u : 0u) << c.what << ", type " << int(type);
        }
    }
}

TEST_F(PeskPhy, TypeNineResetProgramsTheLoopbackRequest) {
    for (u32 request : {0u, 1u}) {
        OXA_ADAPTER_HANDLE port = OpenWith(0, 9, 1, "10g");
        ASSERT_NE(port, nullptr);
        // The reset takes the loopback from this field, so it has to be set before the call.
        OXA_PESK_INTERFACE(port)->PhyLoopbackRequest = request;
        EXPECT_EQ(_OxaPeskResetPhy(port), 0u);
        // The pattern stops before the last digit and so finds both 0x0E00 and 0x0E03. Exactly one
        // match means that the other value was not written as well.
        const std::vector<std::string> writes = ModelLines("mdio c45 write phy=0 dev=3 data=0x0E0");
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0],
                  request ? "mdio c45 write phy=0 dev=3 data=0x0E03" : "mdio c45 write phy=0 dev=3 data=0x0E00");
    }
    // A dead heartbeat makes the type 9 reset fail, so its result depends on the firmware running
    // and not only on the loopback write.
    OXA_ADAPTER_HANDLE port = OpenWith(0, 9, 1, "10g", [](simhost::PeskFaultSpec& f) { f.phyHeartbeatStuck = true; });
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(_OxaPeskResetPhy(port), OXA_STATUS_INIT_FAILED());
}

TEST_F(PeskPhy, OneGigabitResetTimesOut) {
    for (bool stuck : {false, true}) {
        OXA_ADAPTER_HANDLE port = OpenWith(0, 2, 1, "1g", [&](simhost::PeskFaultSpec& f) { f.phyResetStuck = stuck; });
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(_OxaPeskResetPhy(port), stuck ? OXA_STATUS_TIMEOUT() : 0u);
        if (!stuck) {
            u16 advertised = 0;
            EXPECT_EQ(OxaReadPhyRegister16(port, 4, &advertised), 0u);
            // The mask keeps only bit 0 of 0x01E1, and the two top bits are then set: 0x0001 |
            // 0xC000 = 0xC001.
            EXPECT_EQ(advertised, (0x01E1 & 0x3C1F) | 0xC000);
        }
    }
}

// Only bit 0 of 0x21F0 says a frame completed.
TEST_F(PeskPhy, CompletionNeedsBitZero) {
    for (bool completes : {true, false}) {
        OXA_ADAPTER_HANDLE port = OpenWith(0, 4, 1, "10g", [&](simhost::PeskFaultSpec& f) {
            f.mdioNoCompletion = !completes;
            // The extra bit 8 is set in both rows. Code that merely tested the register for a
            // non-zero value would take the frame that never completes for a finished one.
            f.mdioDoneExtraBits = 0x100;
        });
        // The open has to succeed even in the row where no frame completes.
        ASSERT_NE(port, nullptr);
        u16 value = 0;
        EXPECT_EQ(OxaReadPhyRegister16Ex(port, 1, 2, &value), completes ? 0u : OXA_STATUS_TIMEOUT());
        // After the timeout the caller's variable still reads 0, so the status is what tells a
        // failed read from a register holding 0.
        EXPECT_EQ(value, completes ? 0x0043u : 0u);
    }
}

}  // namespace
