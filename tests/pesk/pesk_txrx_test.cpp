// The cluster adapter's transmit, receive and statistics on a simulated
// host: frames through PHY loopback and a loopback plug coming back byte
// for byte round the rings, the receive's edges, preloading and posting,
// a transmit whose completion never comes, the statistics record and its
// sources, and the answers before the first start.
#include "adapters/module4/pesk_i.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxaos.h"
#include "tests/support/pesk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class PeskTraffic : public oxatest::PeskHostTest {
protected:
    // Port 0 started with its frames coming back: a 10-gigabit PHY put in
    // loopback by a link reset, or a SerDes port with a loopback plug.
    OXA_ADAPTER_HANDLE Looped(bool phy, const std::function<void(simhost::DeviceSpec&)>& edit = nullptr) {
        pesktest::ImageSpec image;
        image.phyType[0] = phy ? 4 : 1;
        OXA_ADAPTER_HANDLE port = StartedPort(0, image, [&](simhost::DeviceSpec& d) {
            if (d.slot == "0000:02:00.0") {
                d.peskPhy = phy ? "10g" : "";
                d.peskLoopbackPlug = !phy;
            }
            if (edit) {
                edit(d);
            }
        });
        if (port != NULL && phy) {
            OXA_LINK_SETTINGS settings = {sizeof(OXA_LINK_SETTINGS), 1, 0x80, 0, 0xFFFF, OXA_LOOPBACK_PHY, 0};
            EXPECT_EQ(OxaResetLink(port, &settings, NULL), 0u);
        }
        simhost::ClearTrace(host_);
        return port;
    }
    static std::vector<u8> Frame(u32 length, u32 seed) {
        std::vector<u8> frame(length);
        for (u32 i = 0; i < length; i++) {
            frame[i] = static_cast<u8>(i * 7 + seed);
        }
        return frame;
    }
    static u32 Pending(OXA_ADAPTER_HANDLE port) {
        u32 count = 0xFFFF;
        EXPECT_EQ(OxaGetReceiveResourceCountOnQueue(port, 0, &count), 0u);
        return count;
    }
    static std::vector<u64> Statistics(OXA_ADAPTER_HANDLE port) {
        std::vector<u64> counters(19, 0xFFFF);
        EXPECT_EQ(OxaGetAdapterStatistics(port, counters.data(), 152), 0u);
        return counters;
    }
};

TEST_F(PeskTraffic, LoopedFramesComeBackByteForByteRoundTheRings) {
    for (bool phy : {true, false}) {
        const char* what = phy ? "PHY loopback" : "loopback plug";
        OXA_ADAPTER_HANDLE port = Looped(phy);
        ASSERT_NE(port, nullptr) << what;
        _OXA_PESK_QUEUE_PAIR* qp = OXA_PESK_INTERFACE(port)->QueuePairs;
        // 40 frames: past the ends of the send and receive rings (32), the
        // event ring (32) and the NIC completion ring (66 entries, two per frame).
        for (u32 n = 0; n < 40; n++) {
            const u32 length = 60 + 37 * n;
            const std::vector<u8> frame = Frame(length, n);
            const u32 slot = qp->ReceiveConsumer;
            simhost::ClearTrace(host_);
            if (n % 2 == 0) {
                ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(port, 0, frame.data(), length, 0, NULL), 0u) << what << n;
            } else {
                u32 flags = 0;
                ASSERT_EQ(OxaTransmitDataOnQueue(port, 0, frame.data(), length, &flags), 0u) << what << n;
            }
            // The transmit completion was consumed and returned; the
            // receive completion waits.
            EXPECT_EQ(ModelLines("doorbell completion"),
                      (std::vector<std::string>{"doorbell completion queue=16 count=1"}))
                << what << n;
            EXPECT_EQ(Pending(port), 1u) << what << n;
            std::vector<u8> got(4096, 0xEE);
            u32 size = 4096;
            u32 status = 0;
            ASSERT_EQ(OxaReceiveDataOnQueue(port, 0, got.data(), &size, &status), 0u) << what << n;
            ASSERT_EQ(size, length) << what << n;
            got.resize(size);
            EXPECT_EQ(got, frame) << what << n;
            EXPECT_EQ(status, 1u);
            EXPECT_EQ(Pending(port), 0u) << what << n;
            std::vector<u8> left(4096, 0xEE);
            OxaKtoUMemcpy(left.data(), qp->ReceiveBuffers[slot], 4096);
            EXPECT_EQ(left, std::vector<u8>(4096, 0)) << what << n;                                   // zeroed
            EXPECT_EQ(ModelLines("doorbell work queue=16 count=1 receive").size(), 1u) << what << n;  // reposted
        }
        EXPECT_EQ(_OxaGetTransmitBufferCount(port), 32u) << what;  // every buffer back
        EXPECT_EQ(qp->SendOutstanding, 0u);
        EXPECT_EQ(qp->SendConsumer, qp->SendProducer);
    }
}

TEST_F(PeskTraffic, ReceiveEdges) {
    OXA_ADAPTER_HANDLE port = Looped(false);
    ASSERT_NE(port, nullptr);
    // A 3,000-byte frame into a 4,096-byte buffer: the maximum packet size.
    const std::vector<u8> big = Frame(3000, 1);
    ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(port, 0, big.data(), 3000, 0, NULL), 0u);
    std::vector<u8> got(4096);
    u32 size = 4096;
    ASSERT_EQ(OxaReceiveDataOnQueue(port, 0, got.data(), &size, NULL), 0u);
    EXPECT_EQ(size, 2048u);
    EXPECT_TRUE(std::equal(big.begin(), big.begin() + 2048, got.begin()));

    // A NULL buffer takes the frame and reposts its entry, copying nothing.
    const std::vector<u8> small = Frame(64, 2);
    ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(port, 0, small.data(), 64, 0, NULL), 0u);
    simhost::ClearTrace(host_);
    EXPECT_EQ(OxaReceiveDataOnQueue(port, 0, NULL, NULL, NULL), 0u);
    EXPECT_EQ(ModelLines("doorbell work queue=16 count=1 receive").size(), 1u);
    EXPECT_EQ(Pending(port), 0u);
    // Nothing waits.
    size = 4096;
    EXPECT_EQ(OxaReceiveDataOnQueue(port, 0, got.data(), &size, NULL), OXA_STATUS_OS_INIT_FAILED());

    // A frame longer than a transmit buffer is refused before one is taken.
    const std::vector<u8> huge = Frame(4097, 3);
    simhost::ClearTrace(host_);
    EXPECT_EQ(OxaTransmitDataOnQueueAndConfirm(port, 0, huge.data(), 4097, 0, NULL), OXA_STATUS_PACKET_TOO_LARGE());
    EXPECT_EQ(_OxaGetTransmitBufferCount(port), 32u);
    EXPECT_TRUE(ModelLines("doorbell").empty());
}

TEST_F(PeskTraffic, PreloadAndPost) {
    const std::vector<u8> pool = Frame(4 * 64, 5);
    {
        // The whole ring even when fewer buffers are free; no doorbell.
        OXA_ADAPTER_HANDLE port = Looped(false);
        ASSERT_NE(port, nullptr);
        for (u32 i = 0; i < 10; i++) {
            ASSERT_GE(_OxaGetNextAvailableTransmitBuffer(port, 0), 0);
        }
        u32 count = 0xFFFFFFFFu;
        EXPECT_EQ(OxaLoadPackets(port, 0, pool.data(), 256, 64, &count), 0u);
        EXPECT_EQ(count, 32u);
        EXPECT_TRUE(ModelLines("doorbell").empty());
        EXPECT_EQ(_OxaGetTransmitBufferCount(port), 21u);  // one buffer for the run
    }
    struct Case {
        u32 asked, posted, received, dropped;
    } cases[] = {{32, 31, 30, 1}, {5, 5, 5, 0}};
    for (const Case& c : cases) {
        OXA_ADAPTER_HANDLE port = Looped(false);
        ASSERT_NE(port, nullptr);
        ASSERT_EQ(OxaClearAdapterStatistics(port), 0u);
        u32 count = c.asked;
        EXPECT_EQ(OxaTransmitPackets(port, 0, pool.data(), 256, 64, &count), 0u) << c.asked;
        EXPECT_EQ(count, c.posted) << c.asked;
        EXPECT_EQ(ModelLines("doorbell work queue=16 count=1 send").size(), c.posted) << c.asked;
        // 30 receive entries were posted at start: a 31st frame is dropped.
        EXPECT_EQ(Pending(port), c.received) << c.asked;
        const std::vector<u64> s = Statistics(port);
        EXPECT_EQ(s[9], c.dropped) << c.asked;
        EXPECT_EQ(s[13], 64u * c.posted) << c.asked;
        // Every entry of a run carries the last packet copied.
        std::vector<u8> got(64);
        u32 size = 64;
        ASSERT_EQ(OxaReceiveDataOnQueue(port, 0, got.data(), &size, NULL), 0u);
        const u32 last = (c.asked - 1) % 4;  // the last of the packets loaded
        EXPECT_TRUE(std::equal(got.begin(), got.end(), pool.begin() + 64 * last)) << c.asked;
    }
}

TEST_F(PeskTraffic, TransmitWithoutCompletionGivesItsBufferBack) {
    struct Case {
        const char* what;
        bool noCompletion;
        OXA_STATUS transmit;
        u32 received, dropped;
    } cases[] = {{"no transmit completion", true, OXA_STATUS_OS_INIT_FAILED(), 1, 0},
                 {"received frames dropped", false, 0, 0, 1}};
    for (const Case& c : cases) {
        OXA_ADAPTER_HANDLE port = Looped(false, [&](simhost::DeviceSpec& d) {
            d.peskFaults.transmitCompletionsNeverCome = c.noCompletion;
            d.peskFaults.receivedFramesDropped = !c.noCompletion;
        });
        ASSERT_NE(port, nullptr);
        ASSERT_EQ(OxaClearAdapterStatistics(port), 0u);
        _OXA_PESK_QUEUE_PAIR* qp = OXA_PESK_INTERFACE(port)->QueuePairs;
        const std::vector<u8> frame = Frame(100, 9);
        EXPECT_EQ(OxaTransmitDataOnQueueAndConfirm(port, 0, frame.data(), 100, 0, NULL), c.transmit) << c.what;
        // Whatever the outcome, the buffer is back and the consumer moved on.
        EXPECT_EQ(_OxaGetTransmitBufferCount(port), 32u) << c.what;
        EXPECT_EQ(qp->SendConsumer, 1u) << c.what;
        EXPECT_EQ(qp->SendOutstanding, 0u) << c.what;
        EXPECT_EQ(Pending(port), c.received) << c.what;  // the frame was sent all the same
        EXPECT_EQ(Statistics(port)[9], c.dropped) << c.what;
    }
}

TEST_F(PeskTraffic, StatisticsCountTheBytesMoved) {
    OXA_ADAPTER_HANDLE port = Looped(true);
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(OxaClearAdapterStatistics(port), 0u);
    u32 moved = 0;
    for (u32 length : {100u, 200u, 300u}) {
        const std::vector<u8> frame = Frame(length, length);
        ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(port, 0, frame.data(), length, 0, NULL), 0u);
        moved += length;
    }
    const std::vector<u64> s = Statistics(port);
    EXPECT_EQ(s[13], moved);  // bytes transmitted
    EXPECT_EQ(s[5], moved);   // bytes received
    EXPECT_EQ(s[14], 3u);     // frames transmitted (the model's choice)
    EXPECT_EQ(s[2], 3u);      // frames received
    EXPECT_EQ(s[12], 3u);
    EXPECT_EQ(s[11], 3u);

    // Too small a buffer before anything else, even without an adapter.
    u8 small[100];
    EXPECT_EQ(OxaGetAdapterStatistics(port, small, 100), OXA_STATUS_NOT_ENOUGH_SPACE());
    EXPECT_EQ(_OxaPeskGetAdapterStatistics(NULL, small, 100), OXA_STATUS_NOT_ENOUGH_SPACE());

    // Only the flag value 1 counts.
    const std::vector<u8> frame = Frame(64, 1);
    ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(port, 0, frame.data(), 64, 0, NULL), 0u);
    const u64 sent = OXA_PESK_INTERFACE(port)->Statistics[14];
    EXPECT_EQ(OxaUpdateTxRxStatistics(port, 2, 2), 0u);
    EXPECT_EQ(OXA_PESK_INTERFACE(port)->Statistics[14], sent);
    EXPECT_EQ(OxaUpdateTxRxStatistics(port, 1, 0), 0u);
    EXPECT_EQ(OXA_PESK_INTERFACE(port)->Statistics[14], sent + 1);

    // A clear zeroes the counters and restarts the registers.
    ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(port, 0, frame.data(), 64, 0, NULL), 0u);
    EXPECT_EQ(OxaClearAdapterStatistics(port), 0u);
    for (u32 k = 0; k < 19; k++) {
        EXPECT_EQ(OXA_PESK_INTERFACE(port)->Statistics[k], 0u) << k;
    }
    EXPECT_EQ(Statistics(port), std::vector<u64>(19, 0));
}

TEST_F(PeskTraffic, CounterSources) {
    OXA_ADAPTER_HANDLE port = StartedPort(1);
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(OxaClearAdapterStatistics(port), 0u);
    // Each source register (P + offset) holding a value of its own.
    struct Source {
        u32 counter, low, high;
    } sources[] = {{0, 0x2180, 0},      {1, 0x2184, 0},       {2, 0x2144, 0x2148},  {3, 0x214C, 0},  {4, 0x2150, 0},
                   {5, 0x213C, 0x2140}, {6, 0x2174, 0},       {7, 0x217C, 0},       {8, 0x2178, 0},  {9, 0x2154, 0},
                   {10, 0x2188, 0},     {13, 0x2100, 0x2104}, {14, 0x2108, 0x210C}, {15, 0x2138, 0}, {16, 0x2114, 0},
                   {17, 0x2110, 0},     {18, 0x2118, 0}};
    const u32 p = 0x200;
    std::vector<u64> expected(19, 0);
    for (const Source& s : sources) {
        const u64 value = 0x100u * (s.counter + 1) + (s.high != 0 ? (u64(s.counter + 1) << 32) : 0);
        ASSERT_EQ(OxaWriteIndexedMacRegister32(port, p + s.low, static_cast<u32>(value)), 0u);
        if (s.high != 0) {
            ASSERT_EQ(OxaWriteIndexedMacRegister32(port, p + s.high, static_cast<u32>(value >> 32)), 0u);
        }
        expected[s.counter] = value;
    }
    expected[11] = expected[0] + expected[1] + expected[2] + expected[7] + expected[9] + expected[10];
    expected[12] = expected[14] + expected[15] + expected[18];
    EXPECT_EQ(Statistics(port), expected);
    // Read once, the registers count again from 0.
    EXPECT_EQ(Statistics(port), expected);
}

TEST_F(PeskTraffic, CabledPortsReachEachOtherAndAnOpenPortLosesItsFrames) {
    for (bool cabled : {true, false}) {
        OXA_ADAPTER_HANDLE a =
            StartedPort(0, pesktest::ImageSpec(), [&](simhost::DeviceSpec& d) { d.peskPortsCabled = cabled; });
        ASSERT_NE(a, nullptr);
        OXA_ADAPTER_HANDLE b = OpenPort(1, OXA_INIT_DIAGNOSTICS);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(OxaStartAdapter(b), 0u);
        ASSERT_EQ(OxaClearAdapterStatistics(a), 0u);
        const std::vector<u8> frame = Frame(128, 4);
        ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(a, 0, frame.data(), 128, 0, NULL), 0u);
        EXPECT_EQ(Pending(a), 0u);
        EXPECT_EQ(Pending(b), cabled ? 1u : 0u);
        if (cabled) {
            std::vector<u8> got(2048);
            u32 size = 2048;
            ASSERT_EQ(OxaReceiveDataOnQueue(b, 0, got.data(), &size, NULL), 0u);
            got.resize(size);
            EXPECT_EQ(got, frame);
        }
        EXPECT_EQ(Statistics(a)[18], cabled ? 0u : 1u);  // lost on the wire (the model's choice)
    }
}

TEST_F(PeskTraffic, BeforeTheFirstStart) {
    MakePesk();
    OXA_ADAPTER_HANDLE port = OpenPort(0, OXA_INIT_DIAGNOSTICS);
    ASSERT_NE(port, nullptr);
    u32 count = 0xFFFF;
    EXPECT_EQ(OxaGetTxResourceAllocationAmount(port, &count), OXA_STATUS_RESOURCE_UNAVAILABLE());
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Pending(port), 0u);
    EXPECT_EQ(OxaSetCurrentTxQueue(port, 0), 1u);
    EXPECT_EQ(OxaSetCurrentRxQueue(port, 0), OXA_STATUS_INVALID_HANDLE());
    EXPECT_EQ(OxaGetTransmitResourceCount(port, &count), 0u);
    EXPECT_EQ(count, 0u);  // no pool yet
    ASSERT_EQ(OxaStartAdapter(port), 0u);
    EXPECT_EQ(OxaGetTxResourceAllocationAmount(port, &count), 0u);
    EXPECT_EQ(count, 32u);
    EXPECT_EQ(OxaSetCurrentTxQueue(port, 0), 0u);
    EXPECT_EQ(OxaSetCurrentRxQueue(port, 0), 0u);
    EXPECT_EQ(OxaSetCurrentTxQueue(port, 1), 1u);
    EXPECT_EQ(OxaGetTransmitResourceCount(port, &count), 0u);
    EXPECT_EQ(count, 32u);
}

}  // namespace
