// Whether a received frame is the frame that was sent: the data CRC of the
// diagnostic frame, the byte comparisons (sampled, with the header, from
// an offset), the frame's signature and the verdict that counts.
#include "access/src/oxadebug.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevoengine.h"

#include <cstring>

namespace {

// The data CRC of a diagnostic frame sits at bytes 44-47.
const u32 kDataCrcOffset = 44;
const u32 kDataCrcBytes = 4;
// The sampled comparison leaves the header alone.
const u32 kPayloadOffset = 44;

u32 CrcStep(u32 crc, const u8* bytes, u32 length) {
    for (u32 i = 0; i < length; i++) {
        crc = (crc >> 8) ^ Global_Crc32Table[(crc ^ bytes[i]) & 0xFFu];
    }
    return crc;
}

// The frame CRC of the frame with its CRC field counted as zero, in three
// pieces so the caller's frame stays as it is.
u32 CrcWithoutField(const u8* frame, u32 length) {
    if (length == 0) {
        return 0;
    }
    if (Global_Crc32Table[1] == 0) {
        _TevoCrc32InitTable();
    }
    const u8 zeros[kDataCrcBytes] = {0, 0, 0, 0};
    const u32 head = length < kDataCrcOffset ? length : kDataCrcOffset;
    u32 crc = CrcStep(0xFFFFFFFFu, frame, head);
    if (length > kDataCrcOffset) {
        const u32 field = length - kDataCrcOffset < kDataCrcBytes ? length - kDataCrcOffset : kDataCrcBytes;
        crc = CrcStep(crc, zeros, field);
        if (length > kDataCrcOffset + kDataCrcBytes) {
            crc = CrcStep(crc, frame + kDataCrcOffset + kDataCrcBytes, length - kDataCrcOffset - kDataCrcBytes);
        }
    }
    return ~crc;
}

u8 Passed(ADAPTER_NODE* node) {
    node->Stats.VerificationSuccesses++;
    node->CorruptedPacket.Corrupted = 0;
    return 1;
}

// Keeps the failed comparison for TevoGetCorruptedPacketData. The copies
// hold at most their 16384 bytes; the compare size is recorded as it was.
u8 Failed(ADAPTER_NODE* node, const u8* received, const u8* expected, u32 offset, u32 size) {
    OxaMaskedDebugPrint(0x900000u, "Packet fails check\n");
    node->Stats.VerificationErrors++;
    _TEVO_CORRUPTED_PACKET* record = &node->CorruptedPacket;
    record->Corrupted = 1;
    record->FirstBadOffset = offset;
    record->ComparedLength = size;
    memset(record->Received, 0, sizeof(record->Received));
    memset(record->Expected, 0, sizeof(record->Expected));
    const u32 copy = size < TEVO_FRAME_COPY_BYTES ? size : TEVO_FRAME_COPY_BYTES;
    memcpy(record->Received, received, copy);
    memcpy(record->Expected, expected, copy);
    OxaMaskedDebugPrint(0x900000u, "Corrupted packet stored. Bad offset %d\n", offset);
    OxaMaskedDebugPrint(0x900000u, "Compare size %d\n", size);
    return 0;
}

// Compares offsets first, first + stride, ... below the shorter length; a
// shorter length than minimum passes without comparing.
u8 Compare(ADAPTER_NODE* node, const u8* received, u32 receivedLength, const u8* expected, u32 expectedLength,
           u32 first, u32 stride, u32 minimum) {
    if (node == NULL || received == NULL || expected == NULL) {
        return 0;
    }
    const u32 size = receivedLength < expectedLength ? receivedLength : expectedLength;
    if (size < minimum) {
        return Passed(node);
    }
    for (u32 offset = first; offset < size; offset += stride) {
        if (received[offset] != expected[offset]) {
            return Failed(node, received, expected, offset, size);
        }
    }
    return Passed(node);
}

}  // namespace

u8 _TevoCheckPacketDataCrc(ADAPTER_NODE* node, u32 format, const u8* frame, u32 length, const u8* header) {
    if (format < 0xFF020000u) {
        return 1;
    }
    if (node == NULL || frame == NULL || header == NULL) {
        return 0;
    }
    const u32 stored = static_cast<u32>(header[kDataCrcOffset]) << 24 |
                       static_cast<u32>(header[kDataCrcOffset + 1]) << 16 |
                       static_cast<u32>(header[kDataCrcOffset + 2]) << 8 | header[kDataCrcOffset + 3];
    if (CrcWithoutField(frame, length) == stored) {
        node->Stats.DataCrcMatches++;
        return 1;
    }
    node->Stats.DataCrcErrors++;
    return 0;
}

u8 _TevoFastCheckPacketData(ADAPTER_NODE* node, const u8* received, u32 receivedLength, const u8* expected,
                            u32 expectedLength, u32 percentage) {
    const u32 stride = percentage >= 1 && percentage <= 100 ? 100 / percentage : 1;
    return Compare(node, received, receivedLength, expected, expectedLength, kPayloadOffset, stride,
                   kPayloadOffset + 1);
}

u8 _TevoFastCheckPacketDataWithHeader(ADAPTER_NODE* node, const u8* received, u32 receivedLength, const u8* expected,
                                      u32 expectedLength, u32 percentage) {
    const u32 stride = percentage >= 1 && percentage <= 100 ? 100 / percentage : 1;
    return Compare(node, received, receivedLength, expected, expectedLength, 0, stride, 1);
}

u8 _TevoFastCheckPacketDataStartingAt(ADAPTER_NODE* node, const u8* received, u32 receivedLength, const u8* expected,
                                      u32 expectedLength, u32 start) {
    // A size not above the start offset passes; start + 1 cannot wrap a
    // comparison that would have anything to compare.
    const u32 minimum = start == 0xFFFFFFFFu ? start : start + 1;
    return Compare(node, received, receivedLength, expected, expectedLength, start, 1, minimum);
}

u8 _TevoCheckPacketData(ADAPTER_NODE* node, u32, const u8* received, u32 receivedLength, const u8* expected,
                        u32 expectedLength) {
    return _TevoFastCheckPacketData(node, received, receivedLength, expected, expectedLength, 100);
}

u8 _TevoValidatePacketAndIncrementStats(ADAPTER_NODE* node, const TxrxParameters* parameters, const u8* received,
                                        u32 receivedLength, const u8* expected, u32 expectedLength) {
    if (node == NULL || parameters == NULL || received == NULL) {
        return 0;
    }
    node->Stats.PacketsReceived++;
    u8 verdict = 1;
    if (parameters->VerifyReceiveData == 1 && expected != NULL) {
        verdict =
            _TevoCheckPacketData(node, parameters->PacketFormat, received, receivedLength, expected, expectedLength);
    }
    if (parameters->VerifyPacketDataCrc == 1 && verdict == 1) {
        verdict = _TevoCheckPacketDataCrc(node, parameters->PacketFormat, received, receivedLength, received);
    }
    if (verdict == 1) {
        node->Stats.PacketsReceivedGood++;
    } else {
        node->Stats.PacketsFailedValidation++;
    }
    return verdict;
}

u32 _TevoPacketHasDiagnosticSignature(const u8* frame) {
    static const u8 kSignature[22] = {0,   0,   0,   0,   'A', 'D', 'A', 'P', 'T', 'E', 'R',
                                      ' ', 'D', 'I', 'A', 'G', 'N', 'O', 'S', 'T', 'I', 'C'};
    if (frame == NULL) {
        return 0;
    }
    return memcmp(frame + 14, kSignature, sizeof(kSignature)) == 0 ? 1 : 0;
}
