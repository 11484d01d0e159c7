// Fuzzes the shared ring engine's work on a frame's bytes: the transmit
// offloads (checksums, segmentation, tag insertion) at header offsets and
// lengths the descriptors name, which may lie anywhere in or past the
// frame, and the receive checks and tag stripping of any frame that
// arrives. Each frame is copied into a buffer of exactly its length, so
// the sanitizer sees any access past it.
#include "simhost/models/ringengine.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using simhost::models::RingApplyTxOffload;
using simhost::models::RingReceiveOffload;
using simhost::models::RingRxChecks;
using simhost::models::RingTxOffload;

namespace {

u32 Byte(const uint8_t* data, size_t size, size_t at) {
    return at < size ? data[at] : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // 12 bytes of offload description, then the frame.
    const size_t head = 12;
    const std::vector<u8> frame(data + (size < head ? size : head), data + size);
    const u32 flags = Byte(data, size, 0);
    RingTxOffload o{};
    o.ipChecksum = (flags & 0x01) != 0;
    o.l4Checksum = (flags & 0x02) != 0;
    o.udp = (flags & 0x04) != 0;
    o.sctp = (flags & 0x08) != 0;
    o.segment = (flags & 0x10) != 0;
    o.vlan = (flags & 0x20) != 0;
    o.ipStart = Byte(data, size, 1);
    o.ipOffset = Byte(data, size, 2);
    o.ipEnd = (flags & 0x40) != 0 ? 0xFFFF : Byte(data, size, 3);
    o.l4Start = Byte(data, size, 4);
    o.l4Offset = Byte(data, size, 5);
    o.l4End = Byte(data, size, 6);
    o.headerLength = Byte(data, size, 7);
    o.mss = Byte(data, size, 8) | Byte(data, size, 9) << 8;
    o.tpid = 0x8100;
    o.tag = static_cast<u16>(Byte(data, size, 10));
    std::string done;
    const std::vector<std::vector<u8>> pieces = RingApplyTxOffload(o, frame, &done);
    if (pieces.empty() || pieces.size() > frame.size() + 1) {
        __builtin_trap();
    }
    const u32 checks = Byte(data, size, 11);
    RingRxChecks r{};
    r.ipv4 = (checks & 0x01) != 0;
    r.sctpType = (checks & 0x02) != 0;
    r.sctp = (checks & 0x04) != 0;
    r.strip = (checks & 0x08) != 0;
    r.lies = (checks & 0x10) != 0;
    r.tpid = (checks & 0x20) != 0 ? 0x8100 : 0;
    u32 findings[4] = {0, 0, 0, 0};
    const std::vector<u8> stored = RingReceiveOffload(r, (checks & 0x40) != 0, frame, findings);
    if (stored.size() > frame.size()) {
        __builtin_trap();
    }
    return 0;
}
