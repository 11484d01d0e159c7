// The cluster adapter's host-interface queues on a simulated host: the
// start's registration, control entries, completions and events in host
// memory, the doorbells, the work-entry formats, the start's refusals and
// failures (with what a failed start leaves behind), the control wait's
// event check, the control ring's wrap, and the teardown of reset and
// release.
#include "adapters/module4/pesk_i.h"

#include "access/src/device_i.h"
#include "access/src/oxaos.h"
#include "tests/support/pesk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the queue code from both of its ends: the rings and indexes the adapter keeps in host
// memory, and the simulated controller's trace of what it received. A start builds the control
// queue, the control completion queue, the event queue, the NIC completion queue and the queue
// pair; a reset or release takes them down again. Later steps wait for completions in queues made
// by earlier ones, so the order is part of what is checked. Counting DMA blocks before and after
// shows what a start, a failure or a release leaves allocated.
class PeskQueues : public oxatest::PeskHostTest {
protected:
    // The queue status register is per port, 8 bytes apart: 0x40 for port 0 and 0x48 for port 1.
    static u32 Status(OXA_ADAPTER_HANDLE port) {
        u32 value = 0;
        EXPECT_EQ(OxaReadIndexedMacRegister32(port, 8 * OXA_PESK_INTERFACE(port)->Port + 0x40, &value), 0u);
        return value;
    }
    static _OXA_PESK_WQE ControlEntry(OXA_ADAPTER_HANDLE port, u32 index) {
        _OXA_PESK_WQE entry;
        // An entry is 64 bytes, 16 words. It is copied out of the ring, so the returned value
        // stays valid after the ring changes.
        OxaKtoUMemcpy(&entry, OXA_PESK_INTERFACE(port)->ControlQueueRing + 64 * index, 64);
        return entry;
    }
    // The low half is word i and the high half word i + 1. The cast has to come before the shift,
    // since shifting a 32-bit value by 32 is undefined.
    static u64 Word64(const _OXA_PESK_WQE& e, u32 i) { return static_cast<u64>(e.w[i + 1]) << 32 | e.w[i]; }
    // Host-record blocks a start keeps: the event ring, 32 transmit and 32
    // receive buffers.
    static constexpr size_t kRecordBlocks = 1 + 32 + 32;
};

TEST_F(PeskQueues, StartBuildsTheQueuesInOrder) {
    MakePesk();
    OXA_ADAPTER_HANDLE port = OpenPort(0, OXA_INIT_DIAGNOSTICS);
    ASSERT_NE(port, nullptr);
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaStartAdapter(port), 0u);
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(port);

    // The control queue registered with the high half first.
    const std::vector<std::string> writes = ModelLines(":=");
    // The next lines index the list, so the test must stop here if the start wrote nothing.
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[0].rfind("indexed 0x0004 := 0x00000000", 0), 0u) << writes[0];
    EXPECT_EQ(writes[1].rfind("indexed 0x0000 := ", 0), 0u) << writes[1];
    EXPECT_EQ(ModelLines("register context").size(), 1u);
    EXPECT_EQ(Status(port), 0xB00u);  // bits 8, 9 and 11

    // The control completion queue comes first because the completions of the later entries land
    // in it. The event queue comes next, and from then on the waits need an event as well.
    EXPECT_EQ(ModelLines("control port=0 opcode"),
              (std::vector<std::string>{"control port=0 opcode=0x03 create completion queue=0 entries=32",
                                        "control port=0 opcode=0x16 create event queue entries=32",
                                        "control port=0 opcode=0x03 create completion queue=16 entries=66",
                                        "control port=0 opcode=0x00 create queue pair=16"}));
    // The control completion queue's own creation has no completion; the
    // event queue's has no event; the later two have both, and the waits
    // consumed them.
    EXPECT_EQ(ModelLines("completion queue=0 at="),
              (std::vector<std::string>{"completion queue=0 at=0 e=0x80000116", "completion queue=0 at=1 e=0x80000103",
                                        "completion queue=0 at=2 e=0x80000100"}));
    EXPECT_EQ(ModelLines("event port"),
              (std::vector<std::string>{"event port=0 queue=0 at=0", "event port=0 queue=0 at=1"}));
    // Four entries were posted. The first has no completion, so the completion index is 3; the
    // second has no event either, so the event index is 2.
    EXPECT_EQ(pesk->EventQueue->Index, 2u);
    EXPECT_EQ(pesk->CompletionQueues[0].Index, 3u);
    // A new completion queue is handed over with its full size, 32 or 66 entries, and after that
    // one entry is given back for each completion consumed. The receive doorbell announces 30
    // entries although 32 are filled in below.
    EXPECT_EQ(
        ModelLines("doorbell"),
        (std::vector<std::string>{"doorbell work queue=0 count=1 send", "doorbell completion queue=0 count=32",
                                  "doorbell work queue=0 count=1 send", "doorbell completion queue=0 count=1",
                                  "doorbell work queue=0 count=1 send", "doorbell completion queue=0 count=1",
                                  "doorbell work queue=0 count=1 send", "doorbell completion queue=0 count=1",
                                  "doorbell work queue=16 count=30 receive", "doorbell completion queue=16 count=66"}));

    // The MAC script with the station address, after the queues.
    const std::vector<std::string> script = ModelLines("indexed 0x620");
    EXPECT_EQ(script, (std::vector<std::string>{"indexed 0x6200 := 0x213C4D50", "indexed 0x6204 := 0x0010001B"}));

    // 32 receive entries, each with the buffer size and its buffer.
    _OXA_PESK_QUEUE_PAIR* qp = pesk->QueuePairs;
    for (u32 i = 0; i < 32; i++) {
        _OXA_PESK_WQE entry;
        OxaKtoUMemcpy(&entry, qp->ReceiveRing + 64 * i, 64);
        // Word 0 holds the buffer's size in bytes, and words 2 and 3 hold its physical address,
        // which must be that of the buffer with the same index.
        EXPECT_EQ(entry.w[0], 4096u) << i;
        EXPECT_EQ(Word64(entry, 2), qp->ReceiveBufferPhysical[i]) << i;
    }
    EXPECT_EQ(OXA_PESK_STARTED(port), 1u);
    EXPECT_EQ(OxaGetTxQueueCount(port), 1u);
    EXPECT_EQ(OxaGetRxQueueCount(port), 1u);
}

TEST_F(PeskQueues, WorkEntryFormats) {
    // Port 1 is used so that port and queue numbers differ from 0: the control completion queue is
    // 1 and the NIC queues are 18.
    OXA_ADAPTER_HANDLE port = StartedPort(1);
    ASSERT_NE(port, nullptr);
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(port);
    // These values are copied before the teardown, because destroying a queue clears the records
    // they come from.
    const u64 controlCookie = _OxaPeskCookieOf(pesk->CompletionQueues[0].Cookie);
    const u64 nicCookie = _OxaPeskCookieOf(pesk->CompletionQueues[1].Cookie);
    const u64 controlRing = pesk->CompletionQueues[0].RingPhysical;
    const u64 nicRing = pesk->CompletionQueues[1].RingPhysical;
    const u64 eventRing = pesk->EventQueue->RingPhysical;
    const u64 context = pesk->QueuePairs->ContextPhysical;
    // The teardown's entries follow the start's in the ring; the ring is
    // read before the teardown frees it.
    EXPECT_EQ(_OxaPeskDestroyQueuePair(port, 18), 0u);
    EXPECT_EQ(_OxaPeskDestroyCompletionQueue(port, 18, 1), 0u);
    EXPECT_EQ(_OxaPeskDestroyCompletionQueue(port, 1, 1), 0u);
    EXPECT_EQ(_OxaPeskDestroyCEQueue(port, 1), 0u);
    // The low byte of w0 is the opcode, as in 0x4016 for 0x16 and 0x258000 for 0x00. For the two
    // create completion queue entries the upper half is the size: 32 << 16 | 0x403 is 0x00200403.
    // The low half of w1 is the queue number for completion queues and queue pairs.
    struct Case {
        const char* what;
        u32 w0, w1;
        u64 w2, w6, w8;
    } cases[] = {
        {"create control completion queue", 32u << 16 | 0x403, 1u << 16 | 1, controlCookie, controlRing,
         controlCookie >> 1},
        {"create event queue", 1u << 8 | 0x4016, 32, controlCookie, eventRing, 0},
        {"create NIC completion queue", 66u << 16 | 0x403, 1u << 16 | 18, nicCookie, nicRing, nicCookie >> 1},
        {"create queue pair", 0x258000, 18, nicCookie, context, 0},
        {"destroy queue pair", 0x50002, 18, nicCookie, context, 0},
        {"destroy NIC completion queue", 0x200405, 1u << 16 | 18, nicCookie, nicRing, nicCookie >> 1},
        {"destroy control completion queue", 0x200405, 1u << 16 | 1, controlCookie, controlRing, controlCookie >> 1},
        {"destroy event queue", 1u << 8 | 0x18, 32, 0, eventRing, 0},  // the control queue's cookie is gone by then
    };
    // Entries 0 to 3 were posted by the start and 4 to 7 by the four destroy calls above, in the
    // order of the table.
    for (u32 i = 0; i < 8; i++) {
        const _OXA_PESK_WQE e = ControlEntry(port, i);
        const Case& c = cases[i];
        EXPECT_EQ(e.w[0], c.w0) << c.what;
        EXPECT_EQ(e.w[1], c.w1) << c.what;
        EXPECT_EQ(Word64(e, 2), c.w2) << c.what;
        EXPECT_EQ(Word64(e, 4), 0u) << c.what;
        EXPECT_EQ(Word64(e, 6), c.w6) << c.what;
        EXPECT_EQ(Word64(e, 8), c.w8) << c.what;
        // Together with the checks above this covers all 16 words, so a stray value in an unused
        // word fails too.
        for (u32 w = 10; w < 16; w++) {
            EXPECT_EQ(e.w[w], 0u) << c.what << " w" << w;
        }
    }
    // The cookie is the block's address widened with sign extension.
    if (sizeof(OXA_UPTR) == 4) {
        EXPECT_EQ(controlCookie >> 32, 0xFFFFFFFFu);  // the library's DMA addresses lie above 2 GB
    }
}

TEST_F(PeskQueues, StartRefusesWithoutTouchingTheHardware) {
    // 0x7F000000 sets bits 24 to 30 and leaves bit 31 clear, so the first row lacks only the bit
    // that allows a start.
    struct Case {
        const char* what;
        u32 flags;
        bool blank;
        bool twice;
    } cases[] = {{"without init bit 31", 0x7F000000u, false, false},
                 {"blank EEPROM", OXA_INIT_DIAGNOSTICS, true, false},
                 {"already started", OXA_INIT_DIAGNOSTICS, false, true}};
    for (const Case& c : cases) {
        MakePesk(pesktest::ImageSpec(), [&](simhost::DeviceSpec& d) {
            if (c.blank) {
                std::vector<u16> words = pesktest::Image(pesktest::ImageSpec());
                words[0] = 0xFFFF;
                d.eepromBytes = {oxatest::WordRun(words)};
            }
        });
        OXA_ADAPTER_HANDLE port = OpenPort(0, c.flags);
        ASSERT_NE(port, nullptr) << c.what;
        if (c.twice) {
            ASSERT_EQ(OxaStartAdapter(port), 0u);
        }
        // The count is taken after the first start of the last row, so an unchanged number means
        // that the second start allocated nothing.
        const size_t blocks = DmaBlocks();
        simhost::ClearTrace(host_);
        // A refused start returns 0 just like a successful one. A caller who needs to know whether
        // the queues exist has to look at OXA_PESK_STARTED.
        EXPECT_EQ(OxaStartAdapter(port), 0u) << c.what;
        EXPECT_TRUE(ModelLines(":=").empty()) << c.what;
        EXPECT_TRUE(ModelLines("doorbell").empty()) << c.what;
        EXPECT_EQ(DmaBlocks(), blocks) << c.what;
    }
}

TEST_F(PeskQueues, FailedStartLeavesNoQueueBehind) {
    // The last column is creates plus destroys. If the event queue gets no completion, two creates
    // were posted and one queue, the control completion queue, is destroyed: 2 + 1. Without event
    // entries the event queue is still made, because its creation waits for no event; the NIC
    // completion queue is the first to fail, giving 3 + 2.
    struct Case {
        const char* what;
        void (*knob)(simhost::PeskFaultSpec&);
        OXA_STATUS status;
        size_t controlEntries;
    } cases[] = {
        {"control queue never ready", [](simhost::PeskFaultSpec& f) { f.controlQueueNeverReady = true; },
         OXA_STATUS_TIMEOUT(), 0},
        {"no completion for the event queue", [](simhost::PeskFaultSpec& f) { f.noCompletionOpcode = 0x16; },
         OXA_STATUS_OS_INIT_FAILED(), 2 + 1},
        {"no completion for the NIC completion queue", [](simhost::PeskFaultSpec& f) { f.noCompletionOpcode = 0x03; },
         OXA_STATUS_OS_INIT_FAILED(), 3 + 2},
        {"error completion for the queue pair", [](simhost::PeskFaultSpec& f) { f.errorCompletionOpcode = 0x00; },
         OXA_STATUS_OS_INIT_FAILED(), 4 + 3},
        {"no event entries", [](simhost::PeskFaultSpec& f) { f.eventsNotWritten = true; }, OXA_STATUS_OS_INIT_FAILED(),
         3 + 2},
    };
    for (const Case& c : cases) {
        MakePesk(pesktest::ImageSpec(), [&](simhost::DeviceSpec& d) { c.knob(d.peskFaults); });
        // The three counts are the host before the open, after the open, and after the failed
        // start; the release has to come back to the first.
        const size_t before = DmaBlocks();
        OXA_ADAPTER_HANDLE port = OpenPort(0, OXA_INIT_DIAGNOSTICS);
        ASSERT_NE(port, nullptr) << c.what;
        const size_t opened = DmaBlocks();
        simhost::ClearTrace(host_);
        EXPECT_EQ(OxaStartAdapter(port), c.status) << c.what;
        OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(port);
        EXPECT_EQ(OXA_PESK_STARTED(port), 0u) << c.what;
        // Both addresses are cleared after the failure, so a later release does not find a ring
        // that is already gone.
        EXPECT_EQ(pesk->ControlQueueRing, 0u) << c.what;
        EXPECT_EQ(pesk->ControlQueueContext, 0u) << c.what;
        // What was built is destroyed (the creates, then the destroys of
        // the queues that were made) and the hardware reset drops the
        // registration.
        EXPECT_EQ(ModelLines("control port=0 opcode").size(), c.controlEntries) << c.what;
        EXPECT_EQ(ModelLines("queues port=0 reset").size(), 1u) << c.what;
        EXPECT_EQ(Status(port), 0u) << c.what;
        // The queues' memory is freed, but the 65 record blocks stay with the port until its
        // release. This holds even if the control queue never gets ready.
        EXPECT_EQ(DmaBlocks(), opened + kRecordBlocks) << c.what;
        EXPECT_EQ(OxaReleaseAdapter(port), 0u);
        EXPECT_EQ(DmaBlocks(), before) << c.what;
    }
}

TEST_F(PeskQueues, ControlWaitTakesOnlyItsOwnEvent) {
    OXA_ADAPTER_HANDLE port = StartedPort(0);
    ASSERT_NE(port, nullptr);
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(port);
    _OXA_PESK_CE_QUEUE* eq = pesk->EventQueue;
    // This has to be a reference: the index is compared again after the calls, and a copy would
    // not show the change.
    _OXA_PESK_COMPLETION_QUEUE& cq = pesk->CompletionQueues[0];
    const u32 eventIndex = eq->Index;
    const u32 cqIndex = cq.Index;
    // A matching completion waits in the control completion queue.
    const u32 completion[8] = {0, 0, 0x1234, 0x5678, 0, 16, 0, 0x80000103u};
    // The completion is placed at the next index before either wait, so the first failure can only
    // come from the event.
    OxaUtoKMemcpy(cq.Ring + 32 * cqIndex, completion, sizeof(completion));
    // An event naming the NIC completion queue: the wait fails, the entry stays.
    const u64 other = 0x8000000000000000ull | (_OxaPeskCookieOf(pesk->CompletionQueues[1].Cookie) >> 1);
    OxaUtoKMemcpy(eq->Ring + 8 * eventIndex, &other, 8);
    EXPECT_EQ(_OxaPeskCheckCompletionForControlWqe(port, 0, 3, 0, NULL), OXA_STATUS_OS_INIT_FAILED());
    u64 left = 0;
    OxaKtoUMemcpy(&left, eq->Ring + 8 * eventIndex, 8);
    EXPECT_EQ(left, other);
    // Neither index moved, so the event is still there for whoever it belongs to and the
    // completion can still be taken.
    EXPECT_EQ(eq->Index, eventIndex);
    EXPECT_EQ(cq.Index, cqIndex);
    // Its own event: consumed with bit 63 cleared, the completion taken and returned.
    const u64 own = 0x8000000000000000ull | (_OxaPeskCookieOf(cq.Cookie) >> 1);
    // The own event goes into the same slot, since the failed wait did not advance past it.
    OxaUtoKMemcpy(eq->Ring + 8 * eventIndex, &own, 8);
    simhost::ClearTrace(host_);
    u32 context[2] = {0, 0};
    EXPECT_EQ(_OxaPeskCheckCompletionForControlWqe(port, 0, 3, 0, context), 0u);
    OxaKtoUMemcpy(&left, eq->Ring + 8 * eventIndex, 8);
    // Only bit 63 is cleared and the cookie stays, so the entry no longer counts as new when the
    // ring comes round to it.
    EXPECT_EQ(left, own & ~0x8000000000000000ull);
    EXPECT_EQ(eq->Index, eventIndex + 1);
    EXPECT_EQ(cq.Index, cqIndex + 1);
    EXPECT_EQ(context[0], 0x1234u);
    EXPECT_EQ(context[1], 0x5678u);
    EXPECT_EQ(ModelLines("doorbell"), (std::vector<std::string>{"doorbell completion queue=0 count=1"}));
}

TEST_F(PeskQueues, QueuePairNumbersRingWrapAndTheControlCompletionQueue) {
    OXA_ADAPTER_HANDLE port = StartedPort(0);
    ASSERT_NE(port, nullptr);
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(port);
    // Below the NIC base: refused before anything reaches the controller.
    EXPECT_EQ(_OxaPeskCreateQueuePair(port, 15), OXA_STATUS_OS_INIT_FAILED());
    EXPECT_EQ(_OxaPeskDestroyQueuePair(port, 3), 0u);
    EXPECT_TRUE(ModelLines("control").empty());

    // 4 entries posted by the start; 28 more bring the producer round to 0.
    ASSERT_EQ(pesk->ControlQueueProducer, 4u);
    _OXA_PESK_WQE unknown;
    memset(&unknown, 0, sizeof(unknown));
    // The simulated controller does not know opcode 0x3F and only logs it, so these entries move
    // the producer without making or destroying a queue.
    unknown.w[0] = 0x3F;
    for (u32 i = 0; i < 28; i++) {
        _OxaPeskPostControlWqe(port, &unknown);
        // The first post moves the producer from 4 to 5. The post for i = 26 gives 31, and the
        // last one, i = 27, gives 32 % 32 = 0.
        EXPECT_EQ(pesk->ControlQueueProducer, (5 + i) % 32);
    }
    // The controller logged 28 entries, so the one in the last slot, 31, was fetched as well as
    // those before it.
    EXPECT_EQ(ModelLines("opcode=0x3F not known").size(), 28u);

    // Destroying the control completion queue posts its entry and waits
    // for nothing.
    simhost::ClearTrace(host_);
    EXPECT_EQ(_OxaPeskDestroyCompletionQueue(port, 0, 0), 0u);
    EXPECT_EQ(ModelLines("control port=0"),
              (std::vector<std::string>{"control port=0 opcode=0x05 destroy completion queue=0"}));
    // The ring's address is cleared as soon as the entry is posted, without a completion to
    // confirm it.
    EXPECT_EQ(pesk->CompletionQueues[0].Ring, 0u);
    EXPECT_TRUE(ModelLines("completion queue=0 at").empty());
}

TEST_F(PeskQueues, ResetRebuildsAndReleaseLeavesNothing) {
    // The lambda runs at once and gives the block count of a host whose ports are not open yet,
    // the level to return to at the end.
    const size_t none = [&] {
        MakePesk();
        return DmaBlocks();
    }();
    OXA_ADAPTER_HANDLE port = OpenPort(0, OXA_INIT_DIAGNOSTICS);
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(OxaStartAdapter(port), 0u);
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(port);
    const size_t started = DmaBlocks();
    // The address is remembered to show below that a reset reuses the queue pair record instead of
    // allocating another one.
    _OXA_PESK_QUEUE_PAIR* records = pesk->QueuePairs;
    for (bool full : {false, true}) {
        pesk->FullResetRequest = full ? 1 : 0;
        simhost::ClearTrace(host_);
        EXPECT_EQ(OxaResetAdapter(port), 0u);
        // The four destroys come first, then the same four creates as in a first start. The
        // control completion queue goes before the event queue, and its destruction waits for
        // nothing.
        EXPECT_EQ(ModelLines("control port=0 opcode"),
                  (std::vector<std::string>{"control port=0 opcode=0x02 destroy queue pair=16",
                                            "control port=0 opcode=0x05 destroy completion queue=16",
                                            "control port=0 opcode=0x05 destroy completion queue=0",
                                            "control port=0 opcode=0x18 destroy event queue",
                                            "control port=0 opcode=0x03 create completion queue=0 entries=32",
                                            "control port=0 opcode=0x16 create event queue entries=32",
                                            "control port=0 opcode=0x03 create completion queue=16 entries=66",
                                            "control port=0 opcode=0x00 create queue pair=16"}));
        // The hardware reset happens once in both rounds; the request adds the MAC script and not
        // a second reset.
        EXPECT_EQ(ModelLines("queues port=0 reset").size(), 1u);
        EXPECT_EQ(ModelLines("indexed 0x5004").size(), full ? 1u : 0u);  // the pre-queue script
        // The request is used up by the reset, so the next reset is an ordinary one unless the
        // field is set again.
        EXPECT_EQ(pesk->FullResetRequest, 0u);
        EXPECT_EQ(OXA_PESK_STARTED(port), 1u);
        EXPECT_EQ(pesk->QueuePairs, records);  // kept, re-zeroed
        EXPECT_EQ(pesk->QueuePairs->SendProducer, 0u);
        // An unchanged count after each round shows that what the teardown freed equals what the
        // rebuild allocated.
        EXPECT_EQ(DmaBlocks(), started);
        EXPECT_EQ(Status(port), 0xB00u);
    }
    simhost::ClearTrace(host_);
    EXPECT_EQ(OxaReleaseAdapter(port), 0u);
    // A release posts the four destroys and no create, and then resets the hardware queues once.
    EXPECT_EQ(ModelLines("control port=0 opcode").size(), 4u);
    EXPECT_EQ(ModelLines("queues port=0 reset").size(), 1u);
    EXPECT_EQ(DmaBlocks(), none);
}

}  // namespace
