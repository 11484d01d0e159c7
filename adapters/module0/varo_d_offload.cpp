// The gigabit family's hooks of the generic offload tests: the receive
// side of the IPv4 checksum test and the judgement of the SCTP CRC tests.
#include "adapters/module0/varo_d.h"

#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevoengine.h"

#include <cstdint>
#include <cstring>

namespace {

const u32 kDebug = OXA_DEBUG_DIAGNOSTIC;
const u32 kFailures = OXA_DEBUG_DIAGNOSTIC | OXA_DEBUG_FAILURES;
const u32 kBufferBytes = 16384;
// Legacy receive descriptor: status byte 12 bit 6 (IPv4 checksum
// calculated), error byte 13 bit 6 (it was wrong).
const u32 kStatusByte = 12;
const u32 kErrorByte = 13;
const u8 kIpcs = 0x40;
const u8 kIpe = 0x40;
// Advanced write-back: word 0 bit 10 an SCTP packet; word 2 bit 5 the
// layer-4 checksum was checked, bit 29 it was wrong.
const u32 kSctpPacket = 1u << 10;
const u32 kL4Checked = 1u << 5;
const u32 kL4Error = 1u << 29;
const u32 kSctpTransmitMode = 0x200000u;

// The validation hook receives plain 32-bit values in pointer-typed arguments. Going through
// uintptr_t and then u32 keeps the low 32 bits, and the pointer is never followed.
u32 Word(void* argument) {
    return static_cast<u32>(reinterpret_cast<uintptr_t>(argument));
}

}  // namespace

// good is written only when OXA_SUCCESS is returned. A wrong checksum is a result and not a
// failure: the call succeeds and good is 0.
OXA_STATUS _TevoVaroReceiveAndCheckIpv4Checksum(ADAPTER_NODE* node, TxrxParameters* p, u32 stop, u8* good) {
    (void)stop;
    if (node == NULL || p == NULL || good == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    // From here on there is one exit, which frees the buffer, so the loop leaves by break and not
    // by return.
    u8* buffer = static_cast<u8*>(_OxaAllocateMemory(kBufferBytes, __FILE__, __LINE__));
    if (buffer == NULL) {
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    const u32 queue = OxaGetCurrentRxQueue(node->Handle);
    const u32 pending = _TevoPollForPendingRxResource(node, queue, 200);
    u8 descriptor[16];
    bool found = false;
    // Frames that are not the test's own are read and dropped. With nothing pending the loop is
    // skipped and the frame counts as missing.
    for (u32 i = 0; i < pending; i++) {
        // The length is passed by address, so it is set to the full buffer size before each
        // receive.
        u32 length = kBufferBytes;
        u32 flags = 0;
        // Cleared each time so that status bits of a previous frame cannot be judged as those of
        // this one.
        memset(descriptor, 0, sizeof(descriptor));
        if (OxaReceiveDataAndDescriptorOnQueue(node->Handle, queue, buffer, &length, &flags, descriptor) !=
            OXA_SUCCESS) {
            break;
        }
        if (_TevoIsPacketMyPacketOnQueue(node, buffer, p, queue) == 1) {
            found = true;
            break;
        }
    }
    OXA_STATUS status = OXA_SUCCESS;
    if (!found) {
        status = TEVO_STATUS_EXPECTED_PACKET();
    } else if ((descriptor[kStatusByte] & kIpcs) == 0) {
        OxaMaskedDebugPrint(kFailures, "IPv4 checksum test failed to set IPCS in RX descriptor.\n");
        status = TEVO_STATUS_PACKET_VALIDATION();
    } else {
        *good = (descriptor[kErrorByte] & kIpe) != 0 ? 0 : 1;
    }
    _OxaFreeMemory(buffer, __FILE__, __LINE__);
    return status;
}

// word0 and word2 are descriptor words passed by value, as are expected and pass; frame alone is a
// real pointer.
OXA_STATUS _TevoVaroValidateSctpTxRxOffload(ADAPTER_NODE* node, void* word0, void* word1, void* word2, void* word3,
                                            void* expected, void* frame, void* pass) {
    (void)word1;
    (void)word3;
    const OXA_STATUS failed = TEVO_STATUS_PACKET_VALIDATION();
    if (node == NULL || (OxaGetMacType(node->Handle) & 0xFFFFu) < 64) {
        return failed;
    }
    const u32 d0 = Word(word0);
    const u32 d2 = Word(word2);
    if ((d0 & kSctpPacket) == 0) {
        OxaMaskedDebugPrint(kFailures, "SCTP packet is not recognized.\n");
        return failed;
    }
    // An exact comparison: any other offload mode, even one that includes this bit, is judged as a
    // receive test.
    if (OxaGetOffloadMode(node->Handle) == kSctpTransmitMode) {
        const u8* bytes = static_cast<const u8*>(frame);
        // The SCTP checksum follows 14 bytes of Ethernet, 20 of IPv4 without options and 8 of SCTP
        // header, hence offset 42. It is read high byte first, so 12 34 56 78 becomes 0x12345678.
        // frame must hold at least 46 bytes.
        const u32 crc = bytes == NULL ? 0
                                      : static_cast<u32>(bytes[42]) << 24 | static_cast<u32>(bytes[43]) << 16 |
                                            static_cast<u32>(bytes[44]) << 8 | bytes[45];
        OxaMaskedDebugPrint(kDebug, "\nPacketChecksum in Rx'd buffer = %08X\n", crc);
        // The null test is needed besides the comparison, because a missing frame yields crc 0,
        // which could equal the expected value.
        if ((d2 & kL4Error) == 0 && bytes != NULL && crc == Word(expected)) {
            OxaMaskedDebugPrint(kDebug, "SCTP Tx CRC offload passed.\n");
            return OXA_SUCCESS;
        }
        OxaMaskedDebugPrint(kFailures, "SCTP CRC offload failed.\n");
        OxaMaskedDebugPrint(kFailures, "Checksum = %08X.  Expected checksum = %08X.\n", crc, Word(expected));
        return failed;
    }
    if ((d2 & kL4Checked) == 0) {
        OxaMaskedDebugPrint(kFailures, "TestPass 0: SCTP Rx Checksum wasn't enabled.\n");
        return failed;
    }
    // Pass 1 expects the hardware to report a bad CRC, so the error bit is the success here. A
    // word 2 of 0x20000020 passes in pass 1 and fails in any other; 0x00000020 does the opposite.
    if (Word(pass) == 1) {
        if ((d2 & kL4Error) != 0) {
            OxaMaskedDebugPrint(kDebug, "TestPass1: SCTP CRC error bit set passed.\n");
            return OXA_SUCCESS;
        }
        OxaMaskedDebugPrint(kFailures, "TestPass1: SCTP CRC error bit set failed.\n");
        return failed;
    }
    if ((d2 & kL4Error) == 0) {
        OxaMaskedDebugPrint(kDebug, "TestPass 0: SCTP CRC error bit not set passed.\n");
        return OXA_SUCCESS;
    }
    OxaMaskedDebugPrint(kFailures, "TestPass 0: SCTP CRC error bit not set failed.\n");
    return failed;
}
