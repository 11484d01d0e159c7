// The per-queue engine and the multi-queue receive on simulated zqn-family
// ports: the thread-count rule, the contexts and their allocation
// failures, one lock-step loop per queue with each queue's frames steered
// by the receive-address pools, the summary, and the receive that drains
// the queues in use.
#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"
#include "tests/diagnostics/diag_host.h"
#include "tests/support/diagnode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const OXA_STATUS kMissing = 0xC86B7014u;

simhost::HostSpec FamilyHost(const char* preset) {
    return oxatest::HostBuilder(preset).Machine(oxatest::TreeMachine()).Driver().Setup();
}

// The zqn host's ports as another member of the family: the zqu (0x1509)
// and zqx (0x1521) have eight queues and a bit per pool.
simhost::HostSpec FamilyMember(u16 device) {
    simhost::HostSpec setup = FamilyHost("zqn");
    for (simhost::DeviceSpec& port : setup.devices) {
        port.device = device;
    }
    return setup;
}

// The queue counts a port reports, set by the table rows.
u32 g_rxQueues = 0;
u32 g_txQueues = 0;
u32 RxQueues(OXA_ADAPTER_HANDLE) {
    return g_rxQueues;
}
u32 TxQueues(OXA_ADAPTER_HANDLE) {
    return g_txQueues;
}

struct ThreadRow {
    u32 rx;
    u32 tx;
    u8 multiple;
    u32 threads;
    u32 expected;
};

class ThreadCount : public oxatest::DiagNodeTest {
protected:
    void Check(u32 cpus, const std::vector<ThreadRow>& rows) {
        simhost::HostSpec setup = diagtest::PortHost();
        setup.cpus = cpus;
        Open(setup);
        node_->Handle->Functions.GetRxQueueCount = RxQueues;
        node_->Handle->Functions.GetTxQueueCount = TxQueues;
        for (const ThreadRow& row : rows) {
            g_rxQueues = row.rx;
            g_txQueues = row.tx;
            TxrxParameters p = Record();
            p.UseMultipleThreads = row.multiple;
            p.ThreadCount = row.threads;
            EXPECT_EQ(TevoGetTxrxThreadCount(node_, &p), row.expected)
                << row.rx << " rx, " << row.tx << " tx, multiple " << static_cast<u32>(row.multiple) << ", threads "
                << row.threads << ", " << cpus << " cpus";
        }
    }
};

// The core reads the processor count once a process: one host, one count.
TEST_F(ThreadCount, TheLeastOfQueuesRecordAndProcessors) {
    Check(3, {
                 {8, 4, 1, 16, 3},  // the processors
                 {8, 2, 1, 16, 2},  // the transmit queues
                 {2, 8, 1, 16, 2},  // the receive queues
                 {8, 8, 1, 2, 2},   // the record
                 {8, 4, 0, 16, 1},
                 {8, 4, 1, 1, 1},
                 {8, 4, 2, 16, 1},  // only 1 asks for several
             });
}

// ---- Contexts ----

class Contexts : public oxatest::DiagNodeTest {};

TEST_F(Contexts, EachQueueGetsItsAddressBuffersAndCopy) {
    Open(diagtest::PortHost());
    OXA_SPIN_LOCK lock;
    _TEVO_THREAD_START* records = _TevoAllocateAndInitializeThreadContexts(node_, &lock, 3);
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(node_->ThreadContextCount, 3u);
    for (u32 q = 0; q < 3; q++) {
        const _TEVO_THREAD_CONTEXT* context = _TevoThreadContextOf(node_, q);
        ASSERT_NE(context, nullptr);
        u8 address[6];
        _OxaComputeMacAddress(node_->PermanentMacAddress, q, address);
        EXPECT_EQ(memcmp(context->MacAddress, address, 6), 0) << q;
        EXPECT_NE(context->TxBuffer, nullptr);
        EXPECT_NE(context->RxBuffer, nullptr);
        ASSERT_NE(context->PacketInfo, nullptr);
        EXPECT_NE(context->PacketInfo, node_->PacketInfo);
        EXPECT_EQ(memcmp(context->PacketInfo, node_->PacketInfo, sizeof(_TEVO_PACKET_INFO)), 0) << q;
        EXPECT_EQ(records[q].Node, node_);
        EXPECT_EQ(records[q].QueueIndex, q);
    }
    // A queue beyond the contexts has none: nothing indexes past them.
    EXPECT_EQ(_TevoThreadContextOf(node_, 3), nullptr);
    EXPECT_EQ(_TevoThreadContextOf(node_, 0xFFFFFFFFu), nullptr);
    _TevoFreeThreadContexts(node_, records, 3);
    EXPECT_EQ(node_->ThreadContexts, nullptr);
    EXPECT_EQ(node_->ThreadContextCount, 0u);
}

TEST_F(Contexts, AFailureAtAnyAllocationLeavesNothing) {
    Open(diagtest::PortHost());
    const u32 count = 3;
    const u32 allocations = 2 + 3 * count;  // records, contexts, then copy and two buffers each
    const u32 live = Global_OxaLiveAllocations;
    for (u32 before = 0; before < allocations; before++) {
        OXA_SPIN_LOCK lock;
        Global_OxaAllocationsBeforeFailure = before;
        Global_OxaFailAllocations = 1;
        EXPECT_EQ(_TevoAllocateAndInitializeThreadContexts(node_, &lock, count), nullptr) << before;
        Global_OxaFailAllocations = 0;
        Global_OxaAllocationsBeforeFailure = 0;
        EXPECT_EQ(Global_OxaLiveAllocations, live) << before;
        EXPECT_EQ(node_->ThreadContexts, nullptr) << before;
        EXPECT_EQ(node_->ThreadContextCount, 0u) << before;
    }
    OXA_SPIN_LOCK lock;
    Global_OxaAllocationsBeforeFailure = allocations;
    Global_OxaFailAllocations = 1;
    _TEVO_THREAD_START* records = _TevoAllocateAndInitializeThreadContexts(node_, &lock, count);
    Global_OxaFailAllocations = 0;
    Global_OxaAllocationsBeforeFailure = 0;
    ASSERT_NE(records, nullptr) << "the allocations counted are all there are";
    _TevoFreeThreadContexts(node_, records, count);
    EXPECT_EQ(Global_OxaLiveAllocations, live);
}

// ---- Queue pools on the zqn ----

struct QueueFrames {
    std::vector<u32> tx;
    std::vector<u32> rx;
};

class QueuePools : public oxatest::DiagNodeTest {
protected:
    // The zqn's first port with entries 0 to queues - 1 holding base + q,
    // the pools on and every queue's rings set up.
    void OpenPools(simhost::HostSpec setup, u32 queues, bool loopback) {
        Open(setup);
        if (loopback) {
            Loopback(1);
        } else {
            ASSERT_EQ(_TevoStartAdapterForTest(node_, NULL, NULL, 1), 0u);
        }
        OXA_ADAPTER_HANDLE handle = node_->Handle;
        for (u32 q = 0; q < queues; q++) {
            ASSERT_EQ(OxaSetRarEntry(handle, Address(q).data(), q), 0u);
        }
        ASSERT_EQ(OxaSetHwMacAddressPacketClassification(handle, 1), 0u);
        for (u32 q = 0; q < queues; q++) {
            ASSERT_EQ(OxaSetCurrentTxQueue(handle, q), 0u) << q;
            ASSERT_EQ(OxaSetCurrentRxQueue(handle, q), 0u) << q;
        }
        ASSERT_EQ(OxaSetCurrentTxQueue(handle, 0), 0u);
        ASSERT_EQ(OxaSetCurrentRxQueue(handle, 0), 0u);
        before_ = Frames();
    }
    std::vector<u8> Address(u32 q) const {
        std::vector<u8> address(6);
        _OxaComputeMacAddress(node_->PermanentMacAddress, q, address.data());
        return address;
    }
    // What each queue carried since OpenPools.
    QueueFrames Carried() const {
        QueueFrames now = Frames();
        for (size_t q = 0; q < now.tx.size(); q++) {
            now.tx[q] -= before_.tx[q];
            now.rx[q] -= before_.rx[q];
        }
        return now;
    }
    QueueFrames Frames() const {
        QueueFrames frames;
        EXPECT_TRUE(simhost::ReadQueueFrames(host_, diagtest::SlotOf(node_), &frames.tx, &frames.rx));
        return frames;
    }
    QueueFrames before_;
};

// Four queue loops, one after another, with PacketsToSend 10: queue 0
// sends its ten, and every later queue one (the first context, which the
// targets read, counts every queue's sends).
class PerQueueRun : public QueuePools {
protected:
    void Run(const std::vector<simhost::FrameFaultSpec>& faults, const simhost::HostSpec& setup = FamilyHost("zqn"),
             u32 queues = 4) {
        queues_ = queues;
        OpenPools(setup, queues, true);
        ASSERT_TRUE(simhost::SetFrameFaults(host_, diagtest::SlotOf(node_), faults));
        p_ = Record(128);
        p_.PacketsToSend = 10;
        p_.PacketsToReceive = 0;
        p_.VerifyReceiveData = 1;
        OXA_SPIN_LOCK lock;
        records_ = _TevoAllocateAndInitializeThreadContexts(node_, &lock, queues);
        ASSERT_NE(records_, nullptr);
        for (u32 q = 0; q < queues; q++) {
            records_[q].Parameters = &p_;
            records_[q].Stop = &stop_;
        }
        EXPECT_EQ(_TevoCreateAndWaitForThreads(_TevoGenericTransmitReceiveThread, records_, queues), 0u);
    }
    void TearDown() override {
        if (records_ != nullptr) {
            _TevoFreeThreadContexts(node_, records_, queues_);
        }
        QueuePools::TearDown();
    }
    u64 ReceivedOn(u32 q) { return _TevoThreadContextOf(node_, q)->PacketsReceived; }
    // The contexts, the node and its list, before the next case's host.
    void Close() {
        _TevoFreeThreadContexts(node_, records_, queues_);
        records_ = nullptr;
        TevoReleaseAdapter(node_);
        TevoFreeAdapterList(&head_);
        node_ = nullptr;
    }
    TxrxParameters p_;
    u32 stop_ = 0;
    u32 queues_ = 0;
    _TEVO_THREAD_START* records_ = nullptr;
};

TEST_F(PerQueueRun, EachQueueReceivesItsOwnFramesAndTheSummaryAddsThem) {
    const struct {
        const char* family;
        simhost::HostSpec setup;
        u32 queues;
    } cases[] = {{"zqn", FamilyHost("zqn"), 4}, {"zqu", FamilyMember(0x1509), 8}, {"zqx", FamilyMember(0x1521), 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        Run({}, c.setup, c.queues);
        const u32 sent = 10 + c.queues - 1;
        for (u32 q = 0; q < c.queues; q++) {
            EXPECT_EQ(records_[q].Result, 0u) << q;
        }
        const QueueFrames carried = Carried();
        for (u32 q = 0; q < c.queues; q++) {
            const u32 frames = q == 0 ? 10 : 1;
            EXPECT_EQ(carried.tx[q], frames) << "sent on queue " << q;
            EXPECT_EQ(carried.rx[q], frames) << "steered to queue " << q;
            EXPECT_EQ(ReceivedOn(q), frames) << "counted in context " << q;
        }
        EXPECT_EQ(_TevoThreadContextOf(node_, 0)->PacketsSent, sent);
        EXPECT_EQ(node_->Stats.PacketsSent, sent);
        EXPECT_EQ(node_->Stats.PacketsReceived, sent);
        EXPECT_EQ(node_->Stats.VerificationErrors, 0u);
        Close();
    }
}

// A fault on one queue's frame (the 12th frame sent is queue 2's) fails
// that queue alone; the corruption it found outlives the summary.
// A corrupted frame is still counted as received: the ownership test
// passes before the comparison fails.
struct QueueFault {
    const char* fault;
    OXA_STATUS status;
    u64 received;  // by queue 2
    u64 total;     // in the summary
    u64 verificationErrors;
};

TEST_F(PerQueueRun, AQueueWhoseFrameIsSpoiledFailsAlone) {
    const QueueFault cases[] = {
        {"drop", kMissing, 0, 12, 0},
        {"corrupt", diagtest::kValidation, 1, 13, 1},
    };
    for (const QueueFault& c : cases) {
        SCOPED_TRACE(c.fault);
        simhost::FrameFaultSpec fault;
        fault.fault = c.fault;
        fault.frame = 12;
        fault.offset = 60;
        Run({fault});
        for (u32 q = 0; q < 4; q++) {
            EXPECT_EQ(records_[q].Result, q == 2 ? c.status : 0u) << q;
        }
        EXPECT_EQ(ReceivedOn(2), c.received);
        EXPECT_EQ(ReceivedOn(3), 1u);
        EXPECT_EQ(node_->Stats.PacketsSent, 13u);
        EXPECT_EQ(node_->Stats.PacketsReceived, c.total);
        EXPECT_EQ(node_->Stats.VerificationErrors, c.verificationErrors);
        Close();
    }
}

// ---- The multi-queue receive ----

struct Injected {
    std::string host;
    std::string slot;
    std::vector<std::vector<u8>> frames;
    u32* word;
};
Injected g_injected;

void InjectAll(void*) {
    for (const std::vector<u8>& frame : g_injected.frames) {
        simhost::InjectFrame(g_injected.host, g_injected.slot, frame);
    }
}
void SetWord(void*) {
    *g_injected.word = 1;
}

TEST_F(QueuePools, MultiQueueReceiveCountsOnlyTheQueuesInUse) {
    simhost::HostSpec setup = FamilyHost("zqn");
    setup.requestCostNs = 1000;  // the receive loop polls without sleeping
    OpenPools(setup, 3, false);
    u32 stop = 0;
    ASSERT_EQ(TevoPollForValidLinkState(node_, &stop, 5000), 1);
    EXPECT_EQ(TevoEnableMultiQueueReceiveOnQueue(node_, 0), 1u);
    EXPECT_EQ(TevoEnableMultiQueueReceiveOnQueue(node_, 2), 1u);
    u32 word = 0;
    g_injected = Injected{host_, diagtest::SlotOf(node_), {}, &word};
    for (u32 pool = 0; pool < 3; pool++) {
        for (u32 n = 0; n < 3; n++) {
            std::vector<u8> frame(64, static_cast<u8>(0x40 + 3 * pool + n));
            memcpy(frame.data(), Address(pool).data(), 6);
            memcpy(frame.data() + 6, node_->PermanentMacAddress, 6);
            g_injected.frames.push_back(frame);
        }
    }
    const u64 now = simhost::VirtualClockNs();
    // After the receive's own link wait (up to the default time-out).
    simhost::AddClockHook(now + 11000000000ull, InjectAll, nullptr);
    simhost::AddClockHook(now + 12000000000ull, SetWord, nullptr);
    EXPECT_EQ(TevoMultiQueueReceive(node_, NULL, &word), 0u);
    EXPECT_EQ(TevoGetPacketsCountReceivedOnQueue(node_, 0), 3u);
    EXPECT_EQ(TevoGetPacketsCountReceivedOnQueue(node_, 1), 0u);
    EXPECT_EQ(TevoGetPacketsCountReceivedOnQueue(node_, 2), 3u);
    const QueueFrames carried = Carried();
    EXPECT_EQ(carried.rx[0], 3u);
    EXPECT_EQ(carried.rx[1], 3u) << "queue 1's frames came and were left waiting";
    EXPECT_EQ(carried.rx[2], 3u);
    EXPECT_EQ(OxaGetCurrentRxQueue(node_->Handle), 0u);
    EXPECT_EQ(OxaGetCurrentTxQueue(node_->Handle), 0u);
    u32 waiting = 0xFFFFFFFFu;
    OxaGetReceiveResourceCountOnQueue(node_->Handle, 1, &waiting);
    EXPECT_EQ(waiting, 0u) << "the receive resources were freed";
}

// ---- Round robin over the zqp's sixteen transmit queues ----

class RoundRobin : public oxatest::HostTest {};

TEST_F(RoundRobin, EverySendTakesTheNextOfSixteenQueues) {
    MakeHost(FamilyHost("zqp"));
    // The engine's round-robin counters start at 0 once a process.
    const oxatest::RunResult run = oxatest::RunProgram("queueround", {"17"}, host_);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(oxatest::Contains(run.output, "result 00000000 sent 17 received 17")) << run.output;
    const size_t at = run.output.find("slot ");
    ASSERT_NE(at, std::string::npos) << run.output;
    QueueFrames carried;
    ASSERT_TRUE(simhost::ReadQueueFrames(host_, run.output.substr(at + 5, 12), &carried.tx, &carried.rx));
    // Queues 1, 2, ..., 15, 0, 1: queue 1 twice, every other once, and
    // every frame back on receive queue 0.
    for (u32 q = 0; q < 16; q++) {
        EXPECT_EQ(carried.tx[q], q == 1 ? 2u : 1u) << "sent on queue " << q;
        EXPECT_EQ(carried.rx[q], q == 0 ? 17u : 0u) << "received on queue " << q;
    }
}

}  // namespace
