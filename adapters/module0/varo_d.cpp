// The gigabit family's test table and the operations the node set-up runs:
// which test goes in which slot for this adapter, the preferred loopback,
// the supported test ids, the statistics block and its accessors.
#include "adapters/module0/varo_d.h"

#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxaos.h"
#include "adapters/module0/varo_i.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodiag_offload.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"
#include "diagnostics/src/tevorun.h"

#include <cstddef>
#include <cstring>

namespace {

// What decides the fill, read once from the open adapter.
struct FillContext {
    // The low 16 bits of OxaGetMacType. The limits in the fill rows (19, 50 to 54, 59, 63) are in
    // this numbering, not in that of the shared code's mac.type.
    u32 Mac;
    u32 Phy;
    bool Copper;  // opened with init flag bit 31 and reported copper
    bool Timesync;
};

// A plain function pointer, so a row can name one of the functions below or hold a lambda, as long
// as the lambda captures nothing.
typedef bool (*Condition)(const FillContext& c);

bool Always(const FillContext&) {
    return true;
}
// Together with NotCopperOtherMac this splits the non-copper adapters by MAC, so such an adapter
// gets exactly one TestTcvrLoopback entry and a copper one gets none. Keep the two as exact
// opposites on Mac, or the slot could stay empty or be written twice.
bool NotCopperMac8(const FillContext& c) {
    return !c.Copper && c.Mac == OXA_VARO_MAC_ZQFG;
}
bool NotCopperOtherMac(const FillContext& c) {
    return !c.Copper && c.Mac != OXA_VARO_MAC_ZQFG;
}
bool NotMac6(const FillContext& c) {
    return c.Mac != OXA_VARO_MAC_ZQE;
}
// UpTo59 and Above59 cover every MAC value between them, so the TestAdapterRegisters slot is
// filled on each adapter: 59 takes the Varo test, 60 the Zqn one.
bool UpTo59(const FillContext& c) {
    return c.Mac <= 59;
}
bool Above59(const FillContext& c) {
    return c.Mac > 59;
}

// One row of the fill: the slot (as its member's offset, the function
// checked against the member's type when the row is made) and when it is
// written. Rows are applied in order, so a later row of the same slot wins.
struct FillRow {
    size_t Offset;
    // Held under one neutral function type so that a single array can carry slots of different
    // signatures. It must not be called through this type; Apply copies it back into the slot of
    // its real type.
    void (*Function)(void);
    Condition When;
};

// The static_cast to the member's own type has to stay inside the reinterpret_cast: it is what
// makes a function with the wrong signature fail to compile. The outer cast alone would accept any
// function.
#define TEVO_VARO_ROW(Name, function, when)                                                                         \
    {                                                                                                               \
        offsetof(_TEVO_FUNC_POINTERS, TevoFunc##Name),                                                              \
            reinterpret_cast<void (*)(void)>(static_cast<decltype(_TEVO_FUNC_POINTERS::TevoFunc##Name)>(function)), \
            when                                                                                                    \
    }

// In the order the family has always filled the table: the per-adapter
// slots, the loopback and register slots, the unconditional ones, then the
// common entries. Slots without a row here stay empty for this family.
const FillRow kFillRows[] = {
    TEVO_VARO_ROW(AdapterSpecificInit, _TevoVaroAdapterSpecificInit, Always),
    TEVO_VARO_ROW(TestLoopback, _TevoVaroTestLoopback, Always),
    TEVO_VARO_ROW(TestPhyLoopback, _TevoVaroTestPhyLoopback, Always),
    TEVO_VARO_ROW(TestTcvrLoopback, _TevoVaroTestPhyLoopback, NotCopperMac8),
    TEVO_VARO_ROW(TestTcvrLoopback, _TevoVaroTestTransceiverLoopback, NotCopperOtherMac),
    TEVO_VARO_ROW(TestMacLoopback, _TevoVaroTestMacLoopback, NotMac6),
    TEVO_VARO_ROW(TestAdapterRegisters, _TevoVaroTestAdapterRegisters, UpTo59),
    TEVO_VARO_ROW(TestAdapterRegisters, _TevoZqnTestAdapterRegisters, Above59),
    TEVO_VARO_ROW(TestAdapterInterrupt, _TevoVaroTestAdapterInterrupt, Always),
    TEVO_VARO_ROW(TestAdapterMsiXInterrupt, _TevoVaroTestAdapterMsiXInterrupts, Always),
    TEVO_VARO_ROW(TestEeprom, _TevoVaroTestEeprom, Always),
    TEVO_VARO_ROW(TestFifo, _TevoGenericTestFifo, Always),
    TEVO_VARO_ROW(TestForLink, _TevoGenericTestForLink, Always),
    TEVO_VARO_ROW(TestReceive, _TevoGenericTestReceive, Always),
    TEVO_VARO_ROW(TestTransmitAndReceive, _TevoGenericTestTransmitAndReceive, Always),
    TEVO_VARO_ROW(TestTransmitAndReceiveLockStep, _TevoGenericTestTransmitAndReceiveLockStep, Always),
    TEVO_VARO_ROW(TestTransmitAndReceiveIncPayload, _TevoGenericTestTransmitAndReceiveIncPayload, Always),
    // The transmit, bit-error-rate, peer and wire-speed entries of the
    // engine, on every port.
    TEVO_VARO_ROW(Transmit, _TevoGenericTransmitSamePacket, Always),
    TEVO_VARO_ROW(TestTransmit, _TevoGenericTestTransmit, Always),
    TEVO_VARO_ROW(TestPerformBerTransmit, _TevoGenericPerformBerTransmit, Always),
    TEVO_VARO_ROW(TestPerformBerReceive, _TevoGenericPerformBerReceive, Always),
    TEVO_VARO_ROW(TestSender, _TevoGenericTestSender, Always),
    TEVO_VARO_ROW(TestResponder, _TevoGenericTestResponder, Always),
    TEVO_VARO_ROW(CalculateCurrentWireSpeed, _TevoCalculateCurrentWireSpeed, Always),
    TEVO_VARO_ROW(GetTotalBytesTransmitted, _TevoVaroGetTotalBytesTransmitted, Always),
    TEVO_VARO_ROW(GetTotalBytesReceived, _TevoVaroGetTotalBytesReceived, Always),
    TEVO_VARO_ROW(GetSupportedTests, _TevoVaroGetSupportedTests, Always),
    TEVO_VARO_ROW(Loopback, _TevoVaroLoopbackSlot, Always),
    TEVO_VARO_ROW(TransmitAndReceive, _TevoGenericTransmitAndReceiveSamePacket, Always),
    TEVO_VARO_ROW(UpdateTxStats, _TevoVaroUpdateTxStats, Always),
    TEVO_VARO_ROW(AllocateHwStats, _TevoVaroAllocateHwStats, Always),
    TEVO_VARO_ROW(GetDefaultLinkSettings, _TevoVaroGetDefaultLinkSettings, Always),
    TEVO_VARO_ROW(GetIeeeStats, _TevoVaroGetIeeeStats, Always),
    // The preconfigured and external loopback tests.
    TEVO_VARO_ROW(SetupExternalLoopback, _TevoVaroSetupExternalLoopback, Always),
    TEVO_VARO_ROW(PreconfiguredLoopbackTest, _TevoVaroPreconfiguredLoopbackTest, Always),
    TEVO_VARO_ROW(PreconfiguredExtendedLoopbackTest, _TevoVaroPreconfiguredExtendedLoopbackTest, Always),
    TEVO_VARO_ROW(TestExternalLoopback, _TevoVaroExternalLoopbackTest, Always),
    // The checksum and VLAN offload tests and their hooks.
    TEVO_VARO_ROW(ReceiveAndCheckIpv4Checksum, _TevoVaroReceiveAndCheckIpv4Checksum, Always),
    TEVO_VARO_ROW(ValidateSctpTxRxOffload, _TevoVaroValidateSctpTxRxOffload,
                  [](const FillContext& c) { return c.Mac > 63; }),
    TEVO_VARO_ROW(TestTxChecksumOffload, _TevoGenericTestTxChecksumOffload, Always),
    TEVO_VARO_ROW(TestRxChecksumOffload, _TevoGenericTestRxChecksumOffload, Always),
    TEVO_VARO_ROW(TestVlan, _TevoClientTestVlan, [](const FillContext& c) { return c.Mac >= 50 && c.Mac <= 54; }),
    TEVO_VARO_ROW(TestVlan, _TevoGenericTestVlan,
                  [](const FillContext& c) { return c.Mac > 19 && (c.Mac < 50 || c.Mac > 54); }),
    TEVO_VARO_ROW(TestSctpTxCrcOffload, _TevoGenericTestSctpTxCrcOffload,
                  [](const FillContext& c) { return c.Mac > 63; }),
    TEVO_VARO_ROW(TestSctpRxCrcOffload, _TevoGenericTestSctpRxCrcOffload,
                  [](const FillContext& c) { return c.Mac > 63; }),
};

#undef TEVO_VARO_ROW

// Walks the rows from first to last and copies the pointer's bytes to the row's offset in the
// table. A row whose condition fails writes nothing, so a slot without a matching row keeps what
// it held before; the table must therefore be cleared before the fill if such slots are to read as
// empty.
void Apply(const FillRow* rows, size_t count, const FillContext& context, _TEVO_FUNC_POINTERS* table) {
    u8* base = reinterpret_cast<u8*>(table);
    for (size_t i = 0; i < count; i++) {
        if (rows[i].When(context)) {
            memcpy(base + rows[i].Offset, &rows[i].Function, sizeof(rows[i].Function));
        }
    }
}

// The media type as the adapter reports it now: 0 is copper.
bool MediaIsCopper(OXA_ADAPTER_HANDLE handle) {
    return OxaGetMediaType(handle) == 0;
}

// The upper half is masked off because the callers compare the result with whole MAC constants; a
// bit left there would defeat every equality test.
u32 MacType(OXA_ADAPTER_HANDLE handle) {
    return OxaGetMacType(handle) & 0xFFFFu;
}

// Tested in the node's InitFlags during the fill and in the flags argument of
// _TevoVaroAdapterSpecificInit. Without it, neither place asks for the media type.
const u32 kInitFlagFull = 0x80000000u;

// Appends an id while there is room; counts it either way.
struct IdList {
    // May be NULL as long as Capacity is 0, because Add then never reaches the store.
    u32* Ids;
    u32 Capacity;
    u32 Count;
    void Add(u32 id) {
        if (Count < Capacity) {
            Ids[Count] = id;
        }
        // Counting goes on past the capacity so that the caller learns the size it needs: five ids
        // added with room for two leave two stored and Count at 5.
        Count++;
    }
};

}  // namespace

// Collects the facts the row conditions test and then applies kFillRows to the node's table. The
// node is used unchecked and its handle must belong to an open adapter, since the hardware record
// is read through it.
OXA_STATUS _TevoVaroInitFuncPointers(ADAPTER_NODE* node) {
    OXA_ADAPTER_HANDLE handle = node->Handle;
    FillContext context;
    context.Mac = MacType(handle);
    context.Copper = false;
    // Detection has to come before the media query and before the PHY type is read below, as both
    // are meant to see its outcome. Without the flag Copper stays false whatever the media is, so
    // the non-copper TestTcvrLoopback rows apply.
    if ((node->InitFlags & kInitFlagFull) != 0) {
        // The detection's outcome is not looked at: the PHY type it leaves
        // in the record is.
        _OxaVaroDetectPhy(handle);
        context.Copper = MediaIsCopper(handle);
    }
    context.Phy = OXA_VARO_HW(handle)->phy.type;
    context.Timesync = OxaIsOffloadCapable(handle, 0x8010000u) != 0;
    // As an example, MAC 52 gets the Varo register test and _TevoClientTestVlan. MAC 64 gets the
    // Zqn register test, _TevoGenericTestVlan and the three SCTP entries. MAC 19 gets no VLAN test
    // at all.
    Apply(kFillRows, sizeof(kFillRows) / sizeof(kFillRows[0]), context, &node->FuncPointers);
    return OXA_SUCCESS;
}

// ---- Node set-up ----

OXA_STATUS _TevoVaroAdapterSpecificInit(ADAPTER_NODE* node, u32 flags) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    const u32 mac = MacType(handle);
    // Mode 2 is the PHY loopback and mode 1 the MAC loopback. The choice is built up by
    // overwriting: first this default, then the flag's refinement, then the FPGA parts, then the
    // Qsh MACs. The order of these steps is therefore their priority.
    u32 mode = 2;
    if ((flags & kInitFlagFull) != 0) {
        const bool copper = MediaIsCopper(handle);
        // Lack of the PHY loopback test is checked before the media, so a non-copper adapter
        // without that test gets mode 1, not 3. With the test, mode 3 goes to non-copper adapters
        // other than ZQE and ZQFG, which keep 2.
        if (TevoIsTestSupported(node, TEVO_TEST_PHY_LOOPBACK) == 0) {
            mode = 1;
        } else if (!copper && mac != OXA_VARO_MAC_ZQE && mac != OXA_VARO_MAC_ZQFG) {
            mode = 3;
        }
    }
    // The integrated LAN's FPGA parts loop back in the PHY; the Qsh MACs
    // only in the MAC.
    if (OXA_VARO_HW(handle)->mac.fpga_part) {
        mode = 2;
    }
    // This must stay the last assignment: a Qsh MAC ends with mode 1 whatever the steps above
    // chose.
    if (mac == OXA_VARO_MAC_QSH || mac == OXA_VARO_MAC_QSHB) {
        mode = 1;
    }
    node->PreferredLoopbackMode = mode;
    return OXA_SUCCESS;
}

// Has to run before _TevoVaroGetIeeeStats, which refuses to work without the block. The pointer in
// the node is overwritten without releasing an earlier block, so call it once for each block the
// node is to own.
OXA_STATUS _TevoVaroAllocateHwStats(ADAPTER_NODE* node) {
    if (node == NULL) {
        return 1;
    }
    // A failed allocation is reported by the users of the block (slot 8).
    node->HwStats = _OxaAllocateMemory(TEVO_VARO_HW_STATS_BYTES, __FILE__, __LINE__);
    if (node->HwStats != NULL) {
        // The 640 bytes hold 80 counters of 64 bits. Zeroing them means that a counter not yet
        // filled in reads as 0.
        memset(node->HwStats, 0, TEVO_VARO_HW_STATS_BYTES);
    }
    return OXA_SUCCESS;
}

u8 _TevoVaroIsDeviceIdHmxCapable(u16 deviceId) {
    return deviceId == 0x108C ? 1 : 0;
}

// On entry *count is the room in ids, on return the number of supported tests. With ids NULL the
// room counts as 0, so a sizing call gets the number in *count together with the not-enough-space
// status. A caller has to treat that status as the expected answer there.
OXA_STATUS _TevoVaroGetSupportedTests(ADAPTER_NODE* node, u32* count, u32* ids) {
    if (node == NULL || count == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    const u32 mac = MacType(handle);
    const bool copper = MediaIsCopper(handle);
    // The capacity is taken from *count here because the same variable receives the result at the
    // end.
    IdList list = {ids, ids != NULL ? *count : 0, 0};
    list.Add(1);
    if (mac != OXA_VARO_MAC_ZQU && mac != OXA_VARO_MAC_ZQX) {
        list.Add(2);
    }
    static const u32 kCommon[] = {3, 4, 12, 11, 17, 18, 31};
    // Ids are added in the order the rules run, not sorted (12 comes before 11). When the room is
    // short, the ones kept are those added first.
    for (u32 id : kCommon) {
        list.Add(id);
    }
    // This MAC is the reverse of the others for two ids: it has test 5 on any media and test 6 on
    // copper only, while the rest have test 6 always and test 5 by the rule below.
    if (mac == OXA_VARO_MAC_ZQWLAN) {
        if (copper) {
            list.Add(6);
            list.Add(8);
            list.Add(13);
        }
        list.Add(5);
    } else {
        list.Add(6);
        if (copper && mac > OXA_VARO_MAC_ZQE) {
            list.Add(8);
            list.Add(13);
        }
        // Test 5 is ruled out for ZQE, ZQA and ZQFG on any media. ZQJ and the MACs from ZQN
        // upwards have it only on copper; those that remain have it on any media. The ordering of
        // the MAC constants matters here, not just their being distinct.
        if (mac != OXA_VARO_MAC_ZQE && mac != OXA_VARO_MAC_ZQA && mac != OXA_VARO_MAC_ZQFG &&
            ((mac != OXA_VARO_MAC_ZQJ && mac < OXA_VARO_MAC_ZQN) || copper)) {
            list.Add(5);
        }
    }
    // The device id is compared first, so the flash query and the EEPROM read happen only on the
    // one id that can qualify.
    if (_TevoVaroIsDeviceIdHmxCapable(node->PciDevice.DeviceId) && _OxaVaroIsFarrowOnboardNvmFlash(handle)) {
        u16 word = 0;
        OxaReadEeprom16(handle, 0x10, &word);
        // Both bits 2 and 3 must be set: 0x000C adds test 16, 0x0008 does not. The word starts at
        // 0, so a read that stores nothing leaves the test out.
        if ((word & 0x000Cu) == 0x000Cu) {
            list.Add(16);
        }
    }
    if (mac == OXA_VARO_MAC_ZQM || mac == OXA_VARO_MAC_ZQN || mac == OXA_VARO_MAC_ZQP || mac == OXA_VARO_MAC_ZQU ||
        mac == OXA_VARO_MAC_ZQX) {
        list.Add(44);
    }
    // The same lower bound as the two TestVlan rows of the fill, which together cover the MACs
    // above 19. Move one and the other has to follow, or the list and the table disagree.
    if (mac > 19) {
        static const u32 kOffloads[] = {19, 22, 20, 21};
        for (u32 id : kOffloads) {
            list.Add(id);
        }
    }
    // MAC type 21 of the shared code is the third integrated-LAN generation.
    if (mac >= OXA_VARO_MAC_ZQN || OXA_VARO_HW(handle)->mac.type == 21) {
        list.Add(23);
        if (mac == OXA_VARO_MAC_ZQP) {
            list.Add(34);
            list.Add(36);
        }
    }
    if (OXA_VARO_HW(handle)->phy.type == 8) {
        list.Add(42);
        list.Add(43);
    }
    static const struct {
        u32 Bits;
        u32 Id;
    } kCapabilities[] = {{0x4000, 27}, {0x8000, 28}, {0xA000, 29}, {0x10000, 30}, {0x1000000, 41}};
    // Each mask is asked on its own, so one adapter can add several of these ids.
    for (const auto& row : kCapabilities) {
        if (OxaIsOffloadCapable(handle, row.Bits)) {
            list.Add(row.Id);
        }
    }
    if (mac == OXA_VARO_MAC_ZQP) {
        list.Add(38);
    }
    if (mac > OXA_VARO_MAC_ZQP_VF) {
        static const u32 kLater[] = {32, 33, 40, 46};
        for (u32 id : kLater) {
            list.Add(id);
        }
        if (mac > OXA_VARO_MAC_ZQU) {
            list.Add(47);
        }
    }
    // With room for 4 ids and 20 tests found, the first 4 are stored, *count becomes 20 and the
    // status tells the caller to come back with a larger array.
    const u32 capacity = list.Capacity;
    *count = list.Count;
    return list.Count > capacity ? OXA_STATUS_NOT_ENOUGH_SPACE() : OXA_SUCCESS;
}

// ---- Statistics ----

namespace {

// Counter positions of the module's statistics block.
const u32 kStatCrcErrors = 0;
// These are indexes of 64-bit counters, not byte offsets: position 26 starts at byte 208. They are
// applied both to the module's own counters and to the node's HwStats copy, so the two must keep
// the same layout.
const u32 kStatMissed = 4;
const u32 kStatGoodReceived = 26;
const u32 kStatOctetsReceived = 40;
const u32 kStatOctetsTransmitted = 41;
const u32 kStatPacketsTransmitted = 43;

// Returns a pointer into the module's block, not a copy, or NULL when the adapter has no interface
// block. Each caller has to test for NULL before indexing.
const u64* ModuleCounters(OXA_ADAPTER_HANDLE handle) {
    const OXA_VARO_ADAPTER_INTERFACE* block =
        static_cast<const OXA_VARO_ADAPTER_INTERFACE*>(OxaGetAdapterInterface(handle));
    return block != NULL ? block->Statistics : NULL;
}

}  // namespace

OXA_STATUS _TevoVaroUpdateTxStats(ADAPTER_NODE* node, TxrxParameters*) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    // The refresh must precede the read below, which would otherwise pick up the counters of an
    // earlier update.
    OxaUpdateTxRxStatistics(node->Handle, 1, 0);
    const u64* counters = ModuleCounters(node->Handle);
    if (counters != NULL) {
        // The module's total replaces the node's value and is not added to it. When there are no
        // counters the old value stays and the call still succeeds.
        node->Stats.PacketsSent = counters[kStatPacketsTransmitted];
    }
    return OXA_SUCCESS;
}

// Gives the same defaults for every adapter, as the node is not looked at. Only the five fields
// below are written; anything else in the record is left to the caller.
OXA_STATUS _TevoVaroGetDefaultLinkSettings(ADAPTER_NODE*, OXA_LINK_SETTINGS* settings) {
    if (settings == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    // The record's size word stays as the caller set it.
    settings->AutoNegEnabled = 1;
    settings->AutoNegAdvertisedSpeedDuplex = 0x2F;
    settings->AutoNegAdvertisedFlowControl = 1;
    settings->ForcedSpeedDuplex = 0;
    settings->LoopbackMode = 0;
    return OXA_SUCCESS;
}

OXA_STATUS _TevoVaroGetIeeeStats(ADAPTER_NODE* node, void* record) {
    if (node == NULL || record == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    // Here a failed or skipped _TevoVaroAllocateHwStats comes to light.
    if (node->HwStats == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    // The status is kept and returned only after the record has been filled. On a failure the
    // record therefore holds whatever the block contains, so the caller must check the status
    // before using the numbers.
    const OXA_STATUS status = OxaGetAdapterStatistics(node->Handle, node->HwStats, TEVO_VARO_HW_STATS_BYTES);
    const u64* block = static_cast<const u64*>(node->HwStats);
    _TEVO_VARO_IEEE_STATS stats;
    stats.GoodPacketsReceived = block[kStatGoodReceived];
    stats.CrcErrors = block[kStatCrcErrors];
    stats.MissedPackets = block[kStatMissed];
    // Copying bytes puts no alignment demand on the caller's untyped buffer, but it must have room
    // for the three counters, 24 bytes.
    memcpy(record, &stats, sizeof(stats));
    return status;
}

// The answer goes out through bytes; the return value is 0 in every case and tells nothing.
// Without a node or counters *bytes is not touched, so preset it. The counters are not refreshed
// here, so the total is as recent as the module's last update.
u64 _TevoVaroGetTotalBytesTransmitted(ADAPTER_NODE* node, u64* bytes) {
    const u64* counters = node != NULL ? ModuleCounters(node->Handle) : NULL;
    if (counters != NULL && bytes != NULL) {
        *bytes = counters[kStatOctetsTransmitted];
    }
    return 0;
}

// Follows the same contract as the transmit total above, with the received octets.
u64 _TevoVaroGetTotalBytesReceived(ADAPTER_NODE* node, u64* bytes) {
    const u64* counters = node != NULL ? ModuleCounters(node->Handle) : NULL;
    if (counters != NULL && bytes != NULL) {
        *bytes = counters[kStatOctetsReceived];
    }
    return 0;
}
