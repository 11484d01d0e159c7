// The public dispatchers of the operation table, checked row by row from
// the slot table itself: the bad-handle result, the empty-slot result, and
// for the plain dispatchers the slot's own result passed through. Then the
// rules some dispatchers add: queue checks, argument checks, the time-out
// default, the two faces of slot 75, presets and the logging wrappers.
#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

const OXA_STATUS kInvalidHandle = 0xC86A2001u;
const OXA_STATUS kNotImplemented = 0xC86A0003u;
const OXA_STATUS kHardwareFailure = 0xC86A2019u;

// ---- Slots filled with stand-ins of their own type ----
//
// Each slot gets a stand-in of exactly its type, made from the slot table,
// so that every call goes through a function of the type it is called as.
// The stand-in counts the call and answers kSlotAnswer as its result type.

u32 Global_SlotCalls = 0;
const OXA_UPTR kSlotAnswer = 0x5A5A1234u;

template <typename Slot>
struct StandIn;

template <typename R, typename... P>
struct StandIn<R (*)(P...)> {
    static R Answer(P...) {
        Global_SlotCalls++;
        if constexpr (std::is_void_v<R>) {
            return;
        } else if constexpr (std::is_pointer_v<R>) {
            return reinterpret_cast<R>(kSlotAnswer);
        } else {
            return static_cast<R>(kSlotAnswer);
        }
    }
};

#define TEST_FILL_SLOT(n, Name, Kind, Ret, Pub, Params, Args, Bad, Empty, Check)       \
    case n:                                                                            \
        adapter->Functions.Name = &StandIn<decltype(adapter->Functions.Name)>::Answer; \
        break;

void FillSlot(OXA_ADAPTER_HANDLE adapter, u32 slot) {
    switch (slot) {
        OXA_SLOT_TABLE(TEST_FILL_SLOT)
    default:
        ADD_FAILURE() << "no slot " << slot;
    }
}
#undef TEST_FILL_SLOT

void FillAllSlots(OXA_ADAPTER_HANDLE adapter) {
    for (u32 slot = 0; slot < OXA_ADAPTER_FUNCTION_COUNT; slot++) {
        FillSlot(adapter, slot);
    }
}

// ---- Default arguments by parameter type ----

alignas(16) u8 Global_Scratch[4096];

template <typename T>
T DefaultArgument() {
    if constexpr (std::is_pointer_v<T>) {
        if constexpr (std::is_function_v<std::remove_pointer_t<T>>) {
            return nullptr;
        } else {
            return reinterpret_cast<T>(Global_Scratch);
        }
    } else {
        return T{};
    }
}

template <typename R, typename... P>
u64 CallWithDefaults(R (*function)(OXA_ADAPTER_HANDLE, P...), OXA_ADAPTER_HANDLE adapter) {
    return static_cast<u64>(function(adapter, DefaultArgument<P>()...));
}

// ---- The rows of the slot table ----

struct Row {
    u32 slot;
    std::string name;
    std::function<u64(OXA_ADAPTER_HANDLE)> call;
    u64 badHandle;
    u64 emptySlot;
    u64 slotAnswer;  // the stand-in's answer as the function's result type
    bool fallback;   // the empty slot makes the core do the work itself
    bool plain;      // nothing but the handle check and the slot call
};

#define TEST_IS_FALLBACK_R_F true
#define TEST_IS_FALLBACK_R_H false
#define TEST_IS_FALLBACK_R_N false
#define TEST_IS_FALLBACK_R_0 false
#define TEST_IS_FALLBACK_R_1 false
#define TEST_IS_FALLBACK_R_M1 false
#define TEST_IS_FALLBACK_R_FFFF false
#define TEST_IS_FALLBACK_R_NO false
#define TEST_IS_FALLBACK_R_N8 false
#define TEST_IS_FALLBACK_R_NULL false
#define TEST_IS_PLAIN_GEN true
#define TEST_IS_PLAIN_TXQ true
#define TEST_IS_PLAIN_RXQ true
#define TEST_IS_PLAIN_NEXT false
#define TEST_IS_PLAIN_HAND false

#define TEST_ROW_NONE(n, Name, Kind, Ret, Pub, Bad, Empty)
#define TEST_ROW_RSVD(n, Name, Kind, Ret, Pub, Bad, Empty)
#define TEST_ROW_PUBLIC(n, Name, Kind, Ret, Pub, Bad, Empty)                                                          \
    rows.push_back(Row{                                                                                               \
        n, #Pub, [](OXA_ADAPTER_HANDLE adapter) { return CallWithDefaults(&Pub, adapter); },                          \
        static_cast<u64>(static_cast<Ret>(OXA_RESULT_##Bad)), static_cast<u64>(static_cast<Ret>(OXA_RESULT_##Empty)), \
        static_cast<u64>(static_cast<Ret>(kSlotAnswer)), TEST_IS_FALLBACK_##Empty, TEST_IS_PLAIN_##Kind});
#define TEST_ROW_GEN TEST_ROW_PUBLIC
#define TEST_ROW_TXQ TEST_ROW_PUBLIC
#define TEST_ROW_RXQ TEST_ROW_PUBLIC
#define TEST_ROW_NEXT TEST_ROW_PUBLIC
#define TEST_ROW_HAND TEST_ROW_PUBLIC
#define TEST_ROW(n, Name, Kind, Ret, Pub, Params, Args, Bad, Empty, Check) \
    TEST_ROW_##Kind(n, Name, Kind, Ret, Pub, Bad, Empty)

std::vector<Row> TableRows() {
    std::vector<Row> rows;
    OXA_SLOT_TABLE(TEST_ROW)
    OXA_SLOT_EXTRA_TABLE(TEST_ROW)
    for (Row& row : rows) {
        // Its size rules refuse the default arguments before the slot.
        if (row.name == "OxaLoadPackets") {
            row.call = [](OXA_ADAPTER_HANDLE adapter) {
                u32 count = 1;
                return static_cast<u64>(OxaLoadPackets(adapter, 0, Global_Scratch, 600, 300, &count));
            };
        }
    }
    return rows;
}

// What the typed stand-ins below saw.
struct Seen {
    u32 queue = 0xFFFFFFFF;
    u32 timeout = 0xFFFFFFFF;
    u8 update = 0xFF;
    u32 calls = 0;
};
Seen Global_Seen;

// An adapter in the handle table with an empty operation table.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        _OxaClearAdapterTable();
        adapter_ = NewStructure();
        adapter_->MaxPacketSize = 1514;
        Global_OxaAdapters[3] = adapter_;
        stranger_ = NewStructure();
        FillAllSlots(stranger_);
        Global_SlotCalls = 0;
        Global_Seen = Seen();
    }
    void TearDown() override {
        _OxaClearAdapterTable();
        free(adapter_);
        free(stranger_);
    }
    static OXA_ADAPTER_HANDLE NewStructure() {
        return static_cast<OXA_ADAPTER_HANDLE>(calloc(1, sizeof(OXA_ADAPTER_STRUCTURE)));
    }
    OXA_ADAPTER_HANDLE adapter_ = NULL;
    OXA_ADAPTER_HANDLE stranger_ = NULL;  // a structure that is not in the table, every slot filled
};

TEST_F(DispatchTest, EveryRowAnswersItsTableResults) {
    const std::vector<Row> rows = TableRows();
    ASSERT_GT(rows.size(), 200u);
    for (const Row& row : rows) {
        SCOPED_TRACE("slot " + std::to_string(row.slot) + " " + row.name);

        // A handle that is not open reaches no slot.
        EXPECT_EQ(row.call(NULL), row.badHandle);
        EXPECT_EQ(row.call(stranger_), row.badHandle);
        EXPECT_EQ(Global_SlotCalls, 0u);
        Global_SlotCalls = 0;

        // The MSI-X table size is consulted by the MSI-X accesses.
        memset(&adapter_->Functions, 0, sizeof(adapter_->Functions));
        if (row.slot != 18) {
            FillSlot(adapter_, 18);
        }
        if (!row.fallback) {
            EXPECT_EQ(row.call(adapter_), row.emptySlot) << "empty slot";
        }
        if (row.plain) {
            FillSlot(adapter_, row.slot);
            Global_SlotCalls = 0;
            EXPECT_EQ(row.call(adapter_), row.slotAnswer) << "filled slot";
            EXPECT_EQ(Global_SlotCalls, 1u);
        }
        Global_SlotCalls = 0;
    }
}

TEST_F(DispatchTest, EverySlotWithAPublicFunctionHasARow) {
    std::vector<bool> reached(OXA_ADAPTER_FUNCTION_COUNT, false);
    for (const Row& row : TableRows()) {
        reached[row.slot] = true;
    }
    // The initializer, the filler, two capability queries the modules call
    // themselves and the reserved slots have no public function.
    const std::vector<u32> unreached = {0, 105, 106, 107, 143, 144, 145, 146, 168, 170};
    for (u32 slot = 0; slot < OXA_ADAPTER_FUNCTION_COUNT; slot++) {
        const bool expected = std::find(unreached.begin(), unreached.end(), slot) == unreached.end();
        EXPECT_EQ(reached[slot], expected) << "slot " << slot;
    }
}

// ---- Typed stand-ins for the rules ----

OXA_STATUS SeeTransmit(OXA_ADAPTER_HANDLE, u32 queue, const void*, u32, u32*) {
    Global_Seen.queue = queue;
    Global_Seen.calls++;
    return 0;
}
OXA_STATUS SeeConfirm(OXA_ADAPTER_HANDLE, u32 queue, const void*, u32, u32 timeout, u32*) {
    Global_Seen.queue = queue;
    Global_Seen.timeout = timeout;
    return 0;
}
OXA_STATUS SeeConfirmWithDescriptor(OXA_ADAPTER_HANDLE, u32, const void*, u32, u32 timeout, u32*, void*) {
    Global_Seen.timeout = timeout;
    return 0;
}
OXA_STATUS SeeReceive(OXA_ADAPTER_HANDLE, u32 queue, void*, u32*, u32*) {
    Global_Seen.queue = queue;
    return 0;
}
OXA_STATUS SeeCrcs(OXA_ADAPTER_HANDLE, u16*, u32, u8 update) {
    Global_Seen.update = update;
    return 0;
}
u32 QueueThree(OXA_ADAPTER_HANDLE) {
    return 3;
}
u32 QueueFive(OXA_ADAPTER_HANDLE) {
    return 5;
}
u32 MsixTableOf16Entries(OXA_ADAPTER_HANDLE) {
    return 16 * 4;
}
OXA_STATUS ReadMsix(OXA_ADAPTER_HANDLE, u32, u32* value) {
    *value = 0x11;
    return 0;
}
OXA_STATUS LoadSeen(OXA_ADAPTER_HANDLE, u32, const void*, u32, u32, u32*) {
    Global_Seen.calls++;
    return 0;
}
u32 BiggerPackets(OXA_ADAPTER_HANDLE adapter) {
    adapter->MaxPacketSize = 9018;
    return 77;
}
OXA_STATUS FailingStatus(OXA_ADAPTER_HANDLE, u32*, u8*) {
    return kHardwareFailure;
}
OXA_STATUS FillUlt(OXA_ADAPTER_HANDLE, OXA_ULT_DATA* data) {
    data->Valid = 1;
    return 0;
}

TEST_F(DispatchTest, QueueFunctionsCheckTheQueueAndTheirTwinsUseTheCurrentOne) {
    adapter_->Functions.TransmitDataOnQueue = SeeTransmit;
    adapter_->Functions.ReceiveDataOnQueue = SeeReceive;
    u8 frame[64] = {};
    u32 length = 0;
    // Without a count slot an adapter has one queue of each kind.
    EXPECT_EQ(OxaTransmitDataOnQueue(adapter_, 1, frame, 64, NULL), kInvalidHandle);
    EXPECT_EQ(OxaReceiveDataOnQueue(adapter_, 1, frame, &length, NULL), kInvalidHandle);
    EXPECT_EQ(OxaGetReceiveResourceCountOnQueue(adapter_, 1, &length), 1u);
    EXPECT_EQ(OxaTransmitPackets(adapter_, 1, frame, 64, 64, &length), 1u);
    EXPECT_EQ(Global_Seen.calls, 0u);
    EXPECT_EQ(OxaTransmitDataOnQueue(adapter_, 0, frame, 64, NULL), 0u);
    EXPECT_EQ(Global_Seen.queue, 0u);

    adapter_->Functions.GetTxQueueCount = QueueFive;
    EXPECT_EQ(OxaTransmitDataOnQueue(adapter_, 4, frame, 64, NULL), 0u);
    EXPECT_EQ(Global_Seen.queue, 4u);
    EXPECT_EQ(OxaTransmitDataOnQueue(adapter_, 5, frame, 64, NULL), kInvalidHandle);

    // The twins take the current queue, unchecked.
    adapter_->Functions.GetTxQueueCount = NULL;
    adapter_->Functions.GetCurrentTxQueue = QueueThree;
    adapter_->Functions.GetCurrentRxQueue = QueueFive;
    EXPECT_EQ(OxaTransmitData(adapter_, frame, 64, NULL), 0u);
    EXPECT_EQ(Global_Seen.queue, 3u);
    EXPECT_EQ(OxaReceiveData(adapter_, frame, &length, NULL), 0u);
    EXPECT_EQ(Global_Seen.queue, 5u);
}

TEST_F(DispatchTest, ConfirmingTransmitsDefaultTheirTimeOut) {
    adapter_->Functions.TransmitDataOnQueueAndConfirm = SeeConfirm;
    adapter_->Functions.TransmitDataAndDescOnQueueAndConfirm = SeeConfirmWithDescriptor;
    u8 frame[64] = {};
    u8 descriptor[16] = {};
    const struct { u32 given, passed; } cases[] = {{0, 500}, {1, 1}, {250, 250}, {1000, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(OxaTransmitDataAndConfirm(adapter_, frame, 64, c.given, NULL), 0u);
        EXPECT_EQ(Global_Seen.timeout, c.passed);
        EXPECT_EQ(OxaTransmitDataOnQueueAndConfirm(adapter_, 0, frame, 64, c.given, NULL), 0u);
        EXPECT_EQ(Global_Seen.timeout, c.passed);
        EXPECT_EQ(OxaTransmitDataAndDescOnQueueAndConfirm(adapter_, 0, frame, 64, c.given, NULL, descriptor), 0u);
        EXPECT_EQ(Global_Seen.timeout, c.passed);
    }
}

TEST_F(DispatchTest, ManageabilityCrcsAreCheckedOrRewrittenThroughOneSlot) {
    adapter_->Functions.EvaluateManageabilityCrcs = SeeCrcs;
    EXPECT_EQ(OxaValidateManageabilityCrcs(adapter_, NULL, 0), 0u);
    EXPECT_EQ(Global_Seen.update, 0u);
    EXPECT_EQ(OxaUpdateManageabilityCrcs(adapter_, NULL, 0), 0u);
    EXPECT_EQ(Global_Seen.update, 1u);
}

TEST_F(DispatchTest, ArgumentChecks) {
    u32 word = 0;
    u8 byte = 0;
    u64 wide = 0;
    u8 frame[4096] = {};
    adapter_->Functions.GetMsixMemorySize = MsixTableOf16Entries;
    const struct {
        const char* what;
        std::function<OXA_STATUS()> call;
        OXA_STATUS expected;
    } cases[] = {
        // NULL outputs answer 1 ...
        {"register read", [&] { return OxaReadMacRegister32(adapter_, 0, NULL); }, 1},
        {"16-bit register read", [&] { return OxaReadMacRegister16(adapter_, 0, NULL); }, 1},
        {"PHY read", [&] { return OxaReadPhyRegister16(adapter_, 0, NULL); }, 1},
        {"EEPROM read", [&] { return OxaReadEeprom16(adapter_, 0, NULL); }, 1},
        {"link state", [&] { return OxaGetLinkState(adapter_, NULL); }, 1},
        {"flash read", [&] { return OxaReadFlash8(adapter_, 0, NULL); }, 1},
        {"part number", [&] { return OxaReadPartNumber(adapter_, NULL); }, 1},
        {"FIFO range end", [&] { return OxaGetFifoRange(adapter_, 0, &word, NULL); }, 1},
        {"descriptor cache range start", [&] { return OxaGetDescriptorCacheRange(adapter_, 0, NULL, &word); }, 1},
        {"virtual device count", [&] { return OxaScanForEnabledVirtualDevices(adapter_, NULL, NULL); }, 1},
        {"receive resource count", [&] { return OxaGetReceiveResourceCount(adapter_, NULL); }, 1},
        {"transmitted packet count", [&] { return OxaTransmitPackets(adapter_, 0, frame, 64, 64, NULL); }, 1},
        // ... NULL inputs too ...
        {"EEPROM image", [&] { return OxaWriteEepromImage(adapter_, NULL, 64, 0, NULL); }, 1},
        {"flash image", [&] { return OxaWriteFlashImage(adapter_, NULL, 64, NULL); }, 1},
        {"receive address", [&] { return OxaSetRarEntry(adapter_, NULL, 0); }, 1},
        {"arbiter configuration", [&] { return OxaSetHwDceArbiterConfiguration(adapter_, 1, NULL); }, 1},
        // ... except where the handle's answer is given for them ...
        {"link capabilities", [&] { return OxaGetLinkCapabilities(adapter_, NULL); }, kInvalidHandle},
        {"transmit allocation", [&] { return OxaGetTxResourceAllocationAmount(adapter_, NULL); }, kInvalidHandle},
        {"receive allocation", [&] { return OxaGetRxResourceAllocationAmount(adapter_, NULL); }, kInvalidHandle},
        {"maximum packet size", [&] { return OxaGetMaxPacketSize(adapter_, NULL); }, kInvalidHandle},
        {"descriptor cache read", [&] { return OxaReadDescriptorCache32(adapter_, 0, NULL); }, 0},
        // ... and where the outputs are looked at before the handle.
        {"MSI outputs, bad handle", [&] { return OxaGetMsiCapabilities(stranger_, NULL, &byte); }, 1},
        {"MSI, bad handle", [&] { return OxaGetMsiCapabilities(stranger_, &word, &byte); }, kInvalidHandle},
        {"MSI-X outputs", [&] { return OxaGetMsiXCapabilities(adapter_, &word, &wide, &word, NULL, &byte); }, 1},
        {"MSI-X, bad handle", [&] { return OxaGetMsiXCapabilities(stranger_, &word, &wide, &word, &word, &byte); }, 1},
        // The MSI-X table index counts dwords and must lie inside the table.
        {"MSI-X last dword", [&] { return OxaReadMsixMemory32(adapter_, 15, &word); }, kNotImplemented},
        {"MSI-X past the table", [&] { return OxaReadMsixMemory32(adapter_, 16, &word); }, 1},
        {"MSI-X write past the table", [&] { return OxaWriteMsixMemory32(adapter_, 16, 0); }, 1},
        {"MSI-X index that wraps", [&] { return OxaReadMsixMemory32(adapter_, 0x40000000, &word); }, 1},
        {"MSI-X NULL output", [&] { return OxaReadMsixMemory32(adapter_, 0, NULL); }, 1},
        {"MSI-X bad handle", [&] { return OxaReadMsixMemory32(stranger_, 0, &word); }, 0},
        // Packet loads: sizes that fit the adapter's largest packet, a
        // whole number of packets, on an existing queue.
        {"load 1000 in 300s", [&] { return OxaLoadPackets(adapter_, 0, frame, 1000, 300, &word); }, 1},
        {"load 600 in 300s", [&] { return OxaLoadPackets(adapter_, 0, frame, 600, 300, &word); }, kNotImplemented},
        {"load nothing", [&] { return OxaLoadPackets(adapter_, 0, frame, 0, 0, &word); }, 1},
        {"load less than a packet", [&] { return OxaLoadPackets(adapter_, 0, frame, 300, 600, &word); }, 1},
        {"load at the largest size", [&] { return OxaLoadPackets(adapter_, 0, frame, 3028, 1514, &word); },
         kNotImplemented},
        {"load above the largest size", [&] { return OxaLoadPackets(adapter_, 0, frame, 3030, 1515, &word); }, 1},
        {"load without data", [&] { return OxaLoadPackets(adapter_, 0, NULL, 600, 300, &word); }, 1},
        {"load without count", [&] { return OxaLoadPackets(adapter_, 0, frame, 600, 300, NULL); }, 1},
        {"load on a missing queue", [&] { return OxaLoadPackets(adapter_, 1, frame, 600, 300, &word); }, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
    }
}

TEST_F(DispatchTest, MsixTableAccessReachesTheSlotInsideTheTable) {
    adapter_->Functions.GetMsixMemorySize = MsixTableOf16Entries;
    adapter_->Functions.ReadMsixMemory32 = ReadMsix;
    u32 value = 0;
    EXPECT_EQ(OxaReadMsixMemory32(adapter_, 15, &value), 0u);
    EXPECT_EQ(value, 0x11u);
}

TEST_F(DispatchTest, PacketLoadsAskTheModulesCurrentLargestPacket) {
    adapter_->Functions.LoadPackets = LoadSeen;
    u8 frame[9018] = {};
    u32 count = 1;
    EXPECT_EQ(OxaLoadPackets(adapter_, 0, frame, 9018, 9018, &count), 1u);
    adapter_->Functions.GetMaxPacketSize = BiggerPackets;
    EXPECT_EQ(OxaLoadPackets(adapter_, 0, frame, 9018, 9018, &count), 0u);
    EXPECT_EQ(Global_Seen.calls, 1u);
}

TEST_F(DispatchTest, MaximumPacketSizeComesFromTheAdapterAfterTheSlotRefreshesIt) {
    u32 size = 0;
    EXPECT_EQ(OxaGetMaxPacketSize(adapter_, &size), 0u);
    EXPECT_EQ(size, 1514u);
    adapter_->Functions.GetMaxPacketSize = BiggerPackets;
    EXPECT_EQ(OxaGetMaxPacketSize(adapter_, &size), 0u);
    EXPECT_EQ(size, 9018u);
    EXPECT_EQ(OxaGetMaxPacketSize(stranger_, &size), kInvalidHandle);
}

TEST_F(DispatchTest, OutputsPresetOrClearedBeforeTheSlot) {
    // The pool query presets its outputs to 1, even for a bad handle.
    for (OXA_ADAPTER_HANDLE handle : {stranger_, adapter_}) {
        u32 pools = 9, queues = 9;
        u8 flag = 9;
        EXPECT_EQ(OxaGetNoOfPoolqPoolsSupported(handle, &pools, &queues, &flag), 0u);
        EXPECT_EQ(pools, 1u);
        EXPECT_EQ(queues, 1u);
        EXPECT_EQ(flag, 1u);
    }
    EXPECT_EQ(OxaGetNoOfPoolqPoolsSupported(adapter_, NULL, NULL, NULL), 0u);

    // The traceability record is cleared before the slot runs.
    OXA_ULT_DATA ult;
    memset(&ult, 0xFF, sizeof(ult));
    EXPECT_EQ(OxaGetUltData(adapter_, &ult), kNotImplemented);
    const OXA_ULT_DATA zero = {};
    EXPECT_EQ(memcmp(&ult, &zero, sizeof(ult)), 0);
    adapter_->Functions.GetUltData = FillUlt;
    EXPECT_EQ(OxaGetUltData(adapter_, &ult), 0u);
    EXPECT_EQ(ult.Valid, 1u);

    // An MSI query the module does not answer reports nothing found.
    u32 offset = 0xFFFFFFFF;
    u8 present = 0xFF;
    EXPECT_EQ(OxaGetMsiCapabilities(adapter_, &offset, &present), kNotImplemented);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(present, 0u);
    u32 mask = 7, tableOffset = 7;
    u64 tableBar = 7;
    offset = 7;
    present = 7;
    EXPECT_EQ(OxaGetMsiXCapabilities(adapter_, &mask, &tableBar, &tableOffset, &offset, &present), kNotImplemented);
    EXPECT_EQ(mask + tableBar + tableOffset + offset + present, 0u);
    // A module's own failure leaves the outputs to the module.
    adapter_->Functions.GetMsiCapabilities = FailingStatus;
    offset = 5;
    present = 5;
    EXPECT_EQ(OxaGetMsiCapabilities(adapter_, &offset, &present), kHardwareFailure);
    EXPECT_EQ(offset, 5u);
    EXPECT_EQ(present, 5u);
}

TEST_F(DispatchTest, CallerWordsAreKeptOnlyInOpenAdapters) {
    EXPECT_EQ(OxaSetAdapterAppContext(adapter_, 0x1234), 0u);
    EXPECT_EQ(OxaGetAdapterAppContext(adapter_), 0x1234u);
    EXPECT_EQ(OxaSetSkipFifoPartitionOnReset(adapter_, 1), 0u);
    EXPECT_EQ(adapter_->SkipFifoPartitionOnReset, 1u);

    stranger_->AppContext = 0x55;
    EXPECT_EQ(OxaSetAdapterAppContext(stranger_, 0x1234), kInvalidHandle);
    EXPECT_EQ(OxaGetAdapterAppContext(stranger_), 0u);
    EXPECT_EQ(OxaSetSkipFifoPartitionOnReset(stranger_, 1), kInvalidHandle);
    EXPECT_EQ(stranger_->AppContext, 0x55u);
    EXPECT_EQ(stranger_->SkipFifoPartitionOnReset, 0u);
    EXPECT_EQ(OxaSetAdapterAppContext(NULL, 1), kInvalidHandle);
    EXPECT_EQ(OxaGetAdapterAppContext(NULL), 0u);
}

// ---- Logging wrappers ----

u32 Global_Register = 0;
OXA_STATUS ReadRegister(OXA_ADAPTER_HANDLE, u32, u32* value) {
    *value = 0xDEADBEEF;
    return 0;
}
OXA_STATUS ReadRegister16(OXA_ADAPTER_HANDLE, u32, u16* value) {
    *value = 0xBEEF;
    return 0;
}
OXA_STATUS WriteRegister(OXA_ADAPTER_HANDLE, u32, u32 value) {
    Global_Register = value;
    return 0;
}
OXA_STATUS FailRegisterWrite(OXA_ADAPTER_HANDLE, u32, u8) {
    return kHardwareFailure;
}
OXA_STATUS FailPhyRead(OXA_ADAPTER_HANDLE, u32, u16*) {
    return kHardwareFailure;
}
OXA_STATUS ReadPhyPaged(OXA_ADAPTER_HANDLE, u32, u32, u16* value) {
    *value = 0x7777;
    return 0;
}
OXA_STATUS WritePhy(OXA_ADAPTER_HANDLE, u32, u16) {
    return 0;
}
OXA_STATUS ReadWord(OXA_ADAPTER_HANDLE, u32, u16* value) {
    *value = 0x1234;
    return 0;
}
OXA_STATUS FailWordWrite(OXA_ADAPTER_HANDLE, u32, u16) {
    return OXA_STATUS_HARDWARE_FAILURE();
}

class LoggingTest : public oxatest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MakeHost(simhost::HostSpec());
        _OxaClearAdapterTable();
        adapter_ = static_cast<OXA_ADAPTER_HANDLE>(calloc(1, sizeof(OXA_ADAPTER_STRUCTURE)));
        Global_OxaAdapters[0] = adapter_;
        OxaEnableDebugPrint(OXA_DEBUG_MAC_READS | OXA_DEBUG_MAC_WRITES | OXA_DEBUG_PHY_READS | OXA_DEBUG_PHY_WRITES |
                            OXA_DEBUG_EEPROM);
    }
    void TearDown() override {
        OxaEnableDebugPrint(0);
        _OxaClearAdapterTable();
        free(adapter_);
        HostTest::TearDown();
    }
    std::string DriverLog() { return oxatest::ReadFile(host_ + "/var/log/vkrlinux.log"); }
    OXA_ADAPTER_HANDLE adapter_ = NULL;
};

TEST_F(LoggingTest, RegisterPhyAndEepromAccessesAreLogged) {
    OXA_ADAPTER_FUNCTIONS& f = adapter_->Functions;
    f.ReadMacRegister32 = ReadRegister;
    f.ReadMacRegister16 = ReadRegister16;
    f.WriteMacRegister32 = WriteRegister;
    f.WriteMacRegister8 = FailRegisterWrite;
    f.ReadPhyRegister16 = FailPhyRead;
    f.ReadPhyRegister16Ex = ReadPhyPaged;
    f.WritePhyRegister16 = WritePhy;
    f.ReadEeprom16 = ReadWord;
    f.WriteEeprom16 = FailWordWrite;

    u32 value = 0;
    u16 half = 0;
    EXPECT_EQ(OxaReadMacRegister32(adapter_, 0x10, &value), 0u);
    EXPECT_EQ(OxaReadMacRegister16(adapter_, 0x2, &half), 0u);
    EXPECT_EQ(OxaWriteMacRegister32(adapter_, 0x20, 5), 0u);
    EXPECT_EQ(Global_Register, 5u);
    EXPECT_EQ(OxaWriteMacRegister8(adapter_, 0x21, 1), kHardwareFailure);
    EXPECT_EQ(OxaReadPhyRegister16(adapter_, 1, &half), kHardwareFailure);
    EXPECT_EQ(OxaReadPhyRegister16Ex(adapter_, 2, 3, &half), 0u);
    EXPECT_EQ(OxaWritePhyRegister16(adapter_, 4, 9), 0u);
    EXPECT_EQ(OxaWritePhyRegister16Ex(adapter_, 1, 2, 3), kNotImplemented);
    EXPECT_EQ(OxaReadEeprom16(adapter_, 5, &half), 0u);
    EXPECT_EQ(OxaWriteEeprom16(adapter_, 7, 0xAAAA), kHardwareFailure);
    EXPECT_EQ(OxaReadMacRegister8(adapter_, 0x3, reinterpret_cast<u8*>(&half)), kNotImplemented);

    // A handle that is not open prints nothing.
    OXA_ADAPTER_STRUCTURE stranger;
    memset(&stranger, 0, sizeof(stranger));
    stranger.Functions = adapter_->Functions;
    EXPECT_EQ(OxaReadMacRegister32(&stranger, 0x10, &value), 1u);
    EXPECT_EQ(OxaReadPhyRegister16Ex(&stranger, 2, 3, &half), kInvalidHandle);
    EXPECT_EQ(OxaReadEeprom16(&stranger, 5, &half), kInvalidHandle);
    EXPECT_EQ(OxaWriteEeprom16(&stranger, 7, 1), kInvalidHandle);

    EXPECT_EQ(DriverLog(),
              "Read MAC Register offset 0x00000010 = 0xdeadbeef\n"
              "Read MAC Register (16-bit) offset 0x00000002 = 0xbeef\n"
              "Write MAC Register offset 0x00000020 = 0x00000005\n"
              "FAILED to read PHY Register offset 0x00000001\n"
              "Read PHY Register page 0x0002, offset 0x00000003 = 0x7777\n"
              "Write PHY Register offset 0x00000004 = 0x0009\n"
              "FAILED to Write PHY Register page 0x0001, offset 0x00000002\n"
              "Read 0x1234 from word 0x0005\n"
              "Write to word 7 failed code c86a2019 Hardware Failure\n");
}

}  // namespace
