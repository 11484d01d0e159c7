// A node made in the test for the packet builder: the default host's
// station address, a filled and shuffled random table and a protocol-info
// block, no adapter handle. Beside it the references the tests compare the
// builder with, written from the protocols' own definitions.
#pragma once

#include "diagnostics/src/tevoengine.h"
#include "diagnostics/src/tevopacket.h"
#include "diagnostics/src/tevorun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace pkttest {

const u8 kMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x56};
// Room for the largest frame and what a build may append.
const size_t kFrameRoom = 16384 + 256;

typedef std::vector<u8> Bytes;

// "ff 00 1a" -> bytes.
inline Bytes Hex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        out.push_back(static_cast<u8>(strtoul(token.c_str(), nullptr, 16)));
    }
    return out;
}

inline Bytes Counting(u32 from, u32 count) {
    Bytes out;
    for (u32 i = 0; i < count; i++) {
        out.push_back(static_cast<u8>(from + i));
    }
    return out;
}

inline u16 WireBe16(const u8* p) {
    return static_cast<u16>((p[0] << 8) | p[1]);
}
inline u32 WireBe32(const u8* p) {
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
}

// The one's-complement sum of big-endian words (RFC 1071), not complemented.
inline u32 OnesSum(const u8* p, size_t n, u32 sum = 0) {
    for (size_t i = 0; i + 1 < n; i += 2) {
        sum += WireBe16(p + i);
    }
    if (n % 2 == 1) {
        sum += static_cast<u32>(p[n - 1]) << 8;
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum;
}

// The CRC-32 of IEEE 802.3, bit by bit.
inline u32 StandardCrc32(const u8* p, size_t n) {
    u32 crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}

// CRC32c (Castagnoli) as RFC 3720 defines it, bit by bit.
inline u32 Crc32c(const u8* p, size_t n) {
    u32 crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++) {
            crc = (crc & 1) ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
        }
    }
    return ~crc;
}

// The diagnostic frame CRC, from its definition: the table is built from
// the reflected polynomial while shifting from the top bit, entries are
// bit-reversed, and the register runs the usual reflected step.
inline u32 DiagnosticFrameCrc(const u8* p, size_t n) {
    if (n == 0) {
        return 0;
    }
    auto reverse = [](u32 v, int bits) {
        u32 r = 0;
        for (int i = 0; i < bits; i++) {
            r = (r << 1) | ((v >> i) & 1);
        }
        return r;
    };
    u32 table[256];
    for (u32 i = 0; i < 256; i++) {
        u32 r = reverse(i, 8) << 24;
        for (int k = 0; k < 8; k++) {
            r = (r & 0x80000000u) ? (r << 1) ^ 0xEDB88320u : r << 1;
        }
        table[i] = reverse(r, 32);
    }
    u32 crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        crc = (crc >> 8) ^ table[(crc ^ p[i]) & 0xFF];
    }
    return ~crc;
}

// A receiver's check of a diagnostic frame: bytes 44-47 read big-endian
// against the CRC of the frame with those bytes taken as zero.
inline bool ReceiverAccepts(const u8* frame, size_t n) {
    Bytes copy(frame, frame + n);
    const u32 stored = WireBe32(&copy[44]);
    memset(&copy[44], 0, 4);
    return DiagnosticFrameCrc(copy.data(), n) == stored;
}

class PacketTest : public ::testing::Test {
protected:
    void SetUp() override {
        node_ = static_cast<ADAPTER_NODE*>(calloc(1, sizeof(ADAPTER_NODE)));
        memcpy(node_->PermanentMacAddress, kMac, 6);
        _TevoShuffleRandomTable(node_, 1);
        ASSERT_EQ(_TevoInitializePacketInfo(node_), 0u);
        params_ = TevoAllocateTxrxParametersStructure(1);
        frame_.assign(kFrameRoom, 0xEE);
    }
    void TearDown() override {
        free(node_->PacketInfo);
        free(node_);
        free(params_);
    }
    _TEVO_PACKET_INFO* Info() { return node_->PacketInfo; }
    _TEVO_HEADER_SLOT* Slot(u32 i) { return &node_->PacketInfo->Slots[i]; }
    u8* F() { return frame_.data(); }
    Bytes Frame(u16 length) const { return Bytes(frame_.begin(), frame_.begin() + length); }
    // A compound frame of type with the pattern and fixed size.
    u16 BuildCompound(u32 type, u32 size, u32 pattern = 0) {
        params_->PacketFormat = TEVO_PACKET_FORMAT(type, pattern);
        params_->PacketSize = size;
        return _TevoBuildPacket(node_, params_, nullptr, 0, nullptr, F());
    }

    ADAPTER_NODE* node_ = nullptr;
    TxrxParameters* params_ = nullptr;
    Bytes frame_;
};

}  // namespace pkttest
