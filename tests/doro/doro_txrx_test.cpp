// Module 2's descriptor rings, transmit and receive through MAC loopback in
// the model's descriptor engine, the ring accounting and the statistics
// records, through the public adapter API.
#include "tests/doro/doro_host.h"

namespace {

using dorotest::kInventoryFlags;

class DoroRings : public dorotest::DoroHostTest {
protected:
    // Started, with MAC loopback on.
    void StartLooped() {
        Start();
        ASSERT_EQ(Open(kInventoryFlags), 0u);
        ASSERT_EQ(OxaStartAdapter(adapter_), 0u);
        // The current settings are copied and only loopback is changed, so the link reset keeps
        // the rest.
        OXA_LINK_SETTINGS s = adapter_->LinkSettings;
        s.LoopbackMode = 1;
        ASSERT_EQ(OxaResetLink(adapter_, &s, NULL), 0u);
        // Start leaves both units off (TCTL 5, RCTL without bit 1).
        ASSERT_EQ(OxaSetTransmitUnit(adapter_, 1), 0u);
        ASSERT_EQ(OxaSetReceiveUnit(adapter_, 1), 0u);
    }
    std::vector<u8> Frame(u32 length) {
        std::vector<u8> frame(length);
        for (u32 i = 0; i < length; i++) {
            // Neighbouring bytes differ and, 13 being odd, the pattern repeats only after 256
            // bytes, so data copied from a slightly wrong offset does not compare equal.
            frame[i] = static_cast<u8>(i * 13 + 1);
        }
        return frame;
    }
};

TEST_F(DoroRings, AllocationRoundsUpAndTheFreeCountComesFromHeadAndTail) {
    Start();
    ASSERT_EQ(Open(kInventoryFlags), 0u);
    ASSERT_EQ(OxaAllocateTransmitResources(adapter_, 60, 0), 0u);
    ASSERT_EQ(OxaAllocateReceiveResources(adapter_, 60, 0), 0u);
    EXPECT_EQ(Doro()->Tx.Count, 64u);
    EXPECT_EQ(Doro()->Tx.BufferCount, 64u);
    EXPECT_EQ(Doro()->Rx.Count, 64u);
    EXPECT_EQ(Doro()->Tx.PhysicalAddress % 4096, 0u);
    u32 amount = 0;
    ASSERT_EQ(OxaGetTxResourceAllocationAmount(adapter_, &amount), 0u);
    EXPECT_EQ(amount, 64u);
    std::map<u32, u32> sizes;
    for (const simhost::DmaBlockState& b : State().dmaBlocks) {
        sizes[b.size]++;
    }
    // The two blocks of 1024 bytes are the transmit and receive rings; the 128 blocks of 4096 are
    // one buffer for each of the 64 descriptors in both.
    EXPECT_EQ(sizes[64 * 16], 2u);
    EXPECT_EQ(sizes[4096], 128u);
    struct {
        u32 head, tail, free;
    } cases[] = {{5, 9, 60}, {9, 5, 4}, {7, 7, 64}};
    for (const auto& c : cases) {
        SetReg(0x0618, c.head);
        SetReg(0x0620, c.tail);
        u32 free = 0;
        ASSERT_EQ(OxaGetTransmitResourceCount(adapter_, &free), 0u);
        EXPECT_EQ(free, c.free) << c.head << " " << c.tail;
    }
    OXA_DORO_TX_RING record;
    ASSERT_EQ(OxaGetTxControlStructure(adapter_, &record), 0u);
    EXPECT_EQ(record.Count, 64u);
    EXPECT_EQ(record.PhysicalAddress, Doro()->Tx.PhysicalAddress);
    Release();
    EXPECT_TRUE(State().dmaBlocks.empty());
}

TEST_F(DoroRings, LoopbackFramesRoundTripThroughBothRings) {
    StartLooped();
    const std::vector<u8> frame = Frame(1500);
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaTransmitDataAndConfirm(adapter_, frame.data(), 1500, 10, NULL), 0u);
    EXPECT_EQ(ModelLines("transmit descriptor=0 length=1500").size(), 1u);
    u32 ready = 0;
    ASSERT_EQ(OxaGetReceiveResourceCount(adapter_, &ready), 0u);
    EXPECT_EQ(ready, 1u);
    std::vector<u8> buffer(2048, 0);
    u32 length = 2048;
    u32 end = 0;
    u8 descriptor[16];
    ASSERT_EQ(OxaReceiveDataAndDescriptor(adapter_, buffer.data(), &length, &end, descriptor), 0u);
    EXPECT_EQ(length, 1500u);
    EXPECT_EQ(end, 1u);
    // Byte 12 is the status; bit 0 says the descriptor is done and bit 1 that it ends the packet.
    EXPECT_EQ(descriptor[12] & 3u, 3u);
    EXPECT_EQ(std::vector<u8>(buffer.begin(), buffer.begin() + 1500), frame);
    // The tail moves from 63 to the descriptor just read, which is 0 after the wrap.
    EXPECT_EQ(Reg(0x0130), 0u);  // the descriptor went back to the controller
    // The length is passed both ways: room on entry, frame size on return. It holds 1500 now and
    // must be set again before the next call.
    length = 2048;
    EXPECT_EQ(OxaReceiveData(adapter_, buffer.data(), &length, NULL), OXA_STATUS_RESOURCE_UNAVAILABLE());
    Release();
}

TEST_F(DoroRings, ConfirmOnTheLastDescriptorAndBulkSendsOneShortOfTheRing) {
    StartLooped();
    // Next to use at the ring's end: the frame goes into descriptor 63 and
    // the confirmation polls it after the wrap to 0.
    SetReg(0x0618, 63);
    SetReg(0x0620, 63);
    // The software index has to agree with the head and tail registers just set, as it chooses the
    // descriptor to fill.
    Doro()->Tx.NextToUse = 63;
    const std::vector<u8> frame = Frame(64);
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaTransmitDataAndConfirm(adapter_, frame.data(), 64, 10, NULL), 0u);
    EXPECT_EQ(ModelLines("transmit descriptor=63").size(), 1u);
    EXPECT_EQ(Doro()->Tx.NextToUse, 0u);

    // A bulk send of a whole ring sends one less, so the tail never meets the head.
    ASSERT_EQ(OxaSetReceiveUnit(adapter_, 0), 0u);
    const std::vector<u8> pool = Frame(64 * 60);
    u32 count = 64;
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaTransmitPackets(adapter_, 0, pool.data(), static_cast<u32>(pool.size()), 60, &count), 0u);
    // The count is updated to the number really sent. From index 0, 63 frames put the tail at 63
    // with the head behind it; a 64th would bring it to 0, which reads as an empty ring.
    EXPECT_EQ(count, 63u);
    EXPECT_EQ(Reg(0x0620), 63u);
    EXPECT_EQ(ModelLines("transmit descriptor=").size(), 63u);
    Release();
}

TEST_F(DoroRings, AFullRingAndAnOversizedFrameAreRefusedBeforeAnythingIsPlaced) {
    StartLooped();
    ASSERT_EQ(OxaSetTransmitUnit(adapter_, 0), 0u);  // nothing completes
    const std::vector<u8> frame = Frame(5000);
    // One byte over the 4096-byte packet limit. The unmoved tail shows that the refusal came
    // before a descriptor was handed over.
    EXPECT_EQ(OxaTransmitData(adapter_, frame.data(), 4097, NULL), OXA_STATUS_PACKET_TOO_LARGE());
    EXPECT_EQ(Reg(0x0620), 0u);
    u32 sent = 0;
    OXA_STATUS status = OXA_SUCCESS;
    // The bound of 100 ends the loop should the ring never report itself full.
    while ((status = OxaTransmitData(adapter_, frame.data(), 4096, NULL)) == OXA_SUCCESS && sent < 100) {
        sent++;
    }
    EXPECT_EQ(status, OXA_STATUS_RESOURCE_UNAVAILABLE());
    // This path stops earlier than the bulk send: after 61 frames, with three descriptors still
    // free, the next is refused.
    EXPECT_EQ(sent, 61u);
    EXPECT_NE(Reg(0x0620), Reg(0x0618));
    Release();
}

TEST_F(DoroRings, ReceiveClampsTheHardwaresLengthToTheBuffer) {
    StartLooped();
    u8 d[16] = {};
    // The descriptor is copied out first and only patched, so its buffer address survives. Bytes 8
    // and 9 make the length 65535, and status 3 marks a finished, complete packet.
    OxaKtoUMemcpy(d, Doro()->Rx.RingAddress, 16);
    d[8] = 0xFF;
    d[9] = 0xFF;
    d[12] = 0x03;
    OxaUtoKMemcpy(Doro()->Rx.RingAddress, d, 16);
    // The caller's room is four times a ring buffer, so the 4096 below can come only from the ring
    // buffer's size.
    std::vector<u8> buffer(16384, 0);
    u32 length = 16384;
    ASSERT_EQ(OxaReceiveData(adapter_, buffer.data(), &length, NULL), 0u);
    EXPECT_EQ(length, 4096u);
    Release();
}

TEST_F(DoroRings, StatisticsRecordsBySizeAndTheFailureCounter) {
    Start([](simhost::DeviceSpec& d) { d.doroFaults.rxErrors = 5; });
    ASSERT_EQ(Open(kInventoryFlags), 0u);
    // Stopped: the clear reads no counter.
    ASSERT_EQ(OxaClearAdapterStatistics(adapter_), 0u);
    // The five errors are still there because the clear on a stopped adapter left the register
    // unread.
    EXPECT_EQ(OxaGetHwStatFailures(adapter_), 5u);
    EXPECT_EQ(OxaGetHwStatFailures(adapter_), 5u);  // accumulated; the register cleared when read
    ASSERT_EQ(OxaStartAdapter(adapter_), 0u);
    OXA_LINK_SETTINGS s = adapter_->LinkSettings;
    s.LoopbackMode = 1;
    ASSERT_EQ(OxaResetLink(adapter_, &s, NULL), 0u);
    ASSERT_EQ(OxaSetTransmitUnit(adapter_, 1), 0u);
    ASSERT_EQ(OxaSetReceiveUnit(adapter_, 1), 0u);
    // Cleared once more, now running, so that the counts below start from zero.
    ASSERT_EQ(OxaClearAdapterStatistics(adapter_), 0u);
    const std::vector<u8> frame = Frame(100);
    ASSERT_EQ(OxaTransmitDataAndConfirm(adapter_, frame.data(), 100, 10, NULL), 0u);
    ASSERT_EQ(OxaTransmitDataAndConfirm(adapter_, frame.data(), 100, 10, NULL), 0u);
    // The size passed in selects the record: 42 values of 8 bytes give the combined counters, 60
    // give one value for each register, and 400 bytes match neither and are refused.
    u64 wide[42];
    ASSERT_EQ(OxaGetAdapterStatistics(adapter_, wide, sizeof(wide)), 0u);
    EXPECT_EQ(wide[0], 2u);   // frames received, 0x2000/0x2004
    EXPECT_EQ(wide[17], 2u);  // frames sent, 0x2100/0x2104
    u64 perRegister[60];
    ASSERT_EQ(OxaGetAdapterStatistics(adapter_, perRegister, sizeof(perRegister)), 0u);
    EXPECT_EQ(perRegister[0], 2u);
    EXPECT_EQ(perRegister[26], 2u);
    u8 other[400];
    EXPECT_EQ(OxaGetAdapterStatistics(adapter_, other, sizeof(other)), OXA_STATUS_NOT_ENOUGH_SPACE());
    ASSERT_EQ(OxaUpdateTxRxStatistics(adapter_, 1, 0), 0u);
    // No frame was sent since the last reading, so the update must leave the total at 2.
    EXPECT_EQ(Doro()->WideCounters[17], 2u);
    Release();
}

}  // namespace
