// The offload tests' shared steps and the tests of the checksum engines
// (IPv4 receive checksum, transmit checksum insertion, SCTP receive and
// transmit CRC) and of VLAN tagging, stripping and filtering.
#include "diagnostics/src/tevodiag_offload.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"
#include "diagnostics/src/tevopacket.h"

#include <cstdint>
#include <cstring>

namespace {

const u32 kTestDebug = OXA_DEBUG_DIAGNOSTIC;
const u32 kFailures = OXA_DEBUG_DIAGNOSTIC | OXA_DEBUG_FAILURES;
const u32 kCurrentQueue = 0xFFFFFFFFu;

const u32 kModeCtsL2 = 0x10000000u;
const u32 kModeCtsL3 = 0x20000000u;
const u32 kModeSia = 0x40000000u;
const u32 kVariantBits[4] = {0, kModeCtsL2, kModeCtsL3, kModeSia};
// Receive flag bits 5 and 6: the layer-4 and IPv4 checksum errors.
const u32 kRxChecksumErrors = 0x60u;

// The frame count of a phase: a non-zero upper word means no limit.
bool MoreFrames(const TxrxParameters* parameters, u64 sent) {
    return (parameters->PacketsToSend >> 32) != 0 || sent < parameters->PacketsToSend;
}

bool Stopped(const u32* stop) {
    return stop != NULL && *stop == 1;
}

u16 Big16(const u8* bytes) {
    return static_cast<u16>(bytes[0] << 8 | bytes[1]);
}

}  // namespace

// ---- The shared steps ----

OXA_STATUS _TevoOffloadStart(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link) {
    return _TevoStartAdapterForTest(node, parameters, link, 1);
}

void _TevoOffloadReset(ADAPTER_NODE* node, const TxrxParameters* parameters) {
    if (parameters->DontResetAdapter == 0) {
        OxaResetAdapter(node->Handle);
    }
}

void _TevoOffloadDescriptors(ADAPTER_NODE* node, u32 transmit, u32 receive) {
    OxaSetTxDescriptorType(node->Handle, transmit);
    OxaSetRxDescriptorType(node->Handle, receive);
}

void _TevoOffloadLoopback(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link) {
    _TevoSetPreferredLoopbackMode(node, link);
}

u8 _TevoOffloadLink(ADAPTER_NODE* node, const TxrxParameters* parameters, u32* stop) {
    return _TevoPollForValidLinkState(node, stop, 0, parameters->BlindLinkWait);
}

void _TevoOffloadAddress(ADAPTER_NODE* node) {
    OxaReadAdapterMacAddress(node->Handle, node->PermanentMacAddress);
}

void _TevoOffloadUnits(ADAPTER_NODE* node) {
    OxaSetTransmitUnit(node->Handle, 1);
    OxaSetReceiveUnit(node->Handle, 1);
}

bool _TevoOffloadBuffers(_TEVO_OFFLOAD_BUFFERS* buffers) {
    buffers->Tx = static_cast<u8*>(_OxaAllocateMemory(TEVO_OFFLOAD_BUFFER_BYTES, __FILE__, __LINE__));
    buffers->Rx = static_cast<u8*>(_OxaAllocateMemory(TEVO_OFFLOAD_BUFFER_BYTES, __FILE__, __LINE__));
    if (buffers->Tx == NULL || buffers->Rx == NULL) {
        _OxaFreeMemory(buffers->Tx, __FILE__, __LINE__);
        _OxaFreeMemory(buffers->Rx, __FILE__, __LINE__);
        buffers->Tx = NULL;
        buffers->Rx = NULL;
        return false;
    }
    memset(buffers->Tx, 0, TEVO_OFFLOAD_BUFFER_BYTES);
    memset(buffers->Rx, 0, TEVO_OFFLOAD_BUFFER_BYTES);
    return true;
}

OXA_STATUS _TevoOffloadSend(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* frame, u32 length, u32* flags) {
    return _TevoSendOnePacket(node, parameters, OxaGetCurrentTxQueue(node->Handle), frame, length, flags);
}

OXA_STATUS _TevoOffloadReceive(ADAPTER_NODE* node, TxrxParameters* parameters, u32 queue, u8* buffer, u32* length,
                               u32* stop, u32* status) {
    memset(buffer, 0, TEVO_OFFLOAD_BUFFER_BYTES);
    *length = TEVO_OFFLOAD_BUFFER_BYTES;
    const u32 from = queue == kCurrentQueue ? OxaGetCurrentRxQueue(node->Handle) : queue;
    return _TevoPollForAndReceivePacket(node, parameters, from, buffer, length, stop, status);
}

void _TevoOffloadCleanUp(ADAPTER_NODE* node, _TEVO_OFFLOAD_BUFFERS* buffers, bool offloadOff) {
    if (offloadOff) {
        OxaSetOffloadMode(node->Handle, 0);
    }
    _OxaFreeMemory(buffers->Tx, __FILE__, __LINE__);
    _OxaFreeMemory(buffers->Rx, __FILE__, __LINE__);
    buffers->Tx = NULL;
    buffers->Rx = NULL;
    OxaSetTransmitUnit(node->Handle, 0);
    OxaSetReceiveUnit(node->Handle, 0);
    OxaStopAdapter(node->Handle);
    node->CurrentTestStatus = TEVO_NODE_IDLE;
}

// ---- IPv4 receive checksum ----

OXA_STATUS _TevoGenericTestRxChecksumOffload(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link,
                                             u32* stop) {
    if (node == NULL || parameters == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _TevoOffloadReset(node, parameters);
    OxaSetRxDescriptorType(node->Handle, 0);
    OxaStartAdapter(node->Handle);
    _TevoOffloadLoopback(node, link);
    _TevoOffloadLink(node, parameters, stop);
    _TevoOffloadAddress(node);
    _TevoOffloadUnits(node);
    // One buffer, for the frame sent: slot 10 has its own for the frame
    // received.
    _TEVO_OFFLOAD_BUFFERS buffers = {
        static_cast<u8*>(_OxaAllocateMemory(TEVO_OFFLOAD_BUFFER_BYTES, __FILE__, __LINE__)), NULL};
    OxaMaskedDebugPrint(
        kTestDebug, "Starting RX checksum offload test to see if valid/invalid checksums are identified correctly.\n");
    // The reset leaves the adapter's mode word at what the hardware's reset
    // values mean, which need not be what the receive checksum control
    // holds now: everything off first, so that the caller's bits are
    // written whatever the word said.
    OxaSetOffloadMode(node->Handle, 0);
    OxaSetOffloadMode(node->Handle, parameters->OffloadMode);
    OXA_STATUS status = OXA_SUCCESS;
    if (buffers.Tx == NULL) {
        // The frame cannot be built anywhere.
        status = OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    for (u32 phase = 0; phase < 2 && status == OXA_SUCCESS; phase++) {
        OXA_STATUS last = OXA_SUCCESS;
        for (u64 sent = 0; MoreFrames(parameters, sent) && !Stopped(stop); sent++) {
            const u16 length = _TevoBuildPacket(node, parameters, node->PermanentMacAddress, 0, NULL, buffers.Tx);
            if (phase == 1) {
                u16 field = 0;
                _TevoGetIpV4Checksum(node, buffers.Tx, &field);
                buffers.Tx[field + 1] = static_cast<u8>(buffers.Tx[field + 1] + 1);
            }
            _TevoOffloadSend(node, parameters, buffers.Tx, length, NULL);
            u8 good = 0;
            last = node->FuncPointers.TevoFuncReceiveAndCheckIpv4Checksum != NULL
                       ? node->FuncPointers.TevoFuncReceiveAndCheckIpv4Checksum(node, parameters, 0, &good)
                       : OXA_STATUS_NOT_IMPLEMENTED();
            if (last == TEVO_STATUS_EXPECTED_PACKET()) {
                OxaMaskedDebugPrint(kFailures, "No packet received in IPV4 checksum test.\n");
                status = last;
                break;
            }
            if (last == TEVO_STATUS_PACKET_VALIDATION()) {
                OxaMaskedDebugPrint(kFailures, "IPv4 checksum test failed to set IPCS in RX descriptor.\n");
                status = last;
                break;
            }
            if (phase == 0 && good == 0) {
                OxaMaskedDebugPrint(kFailures, "IPv4 valid checksum set IPE bit in RX descriptor incorrectly.\n");
                status = TEVO_STATUS_PACKET_VALIDATION();
                break;
            }
            if (phase == 1 && good == 1) {
                OxaMaskedDebugPrint(kFailures,
                                    "IPv4 invalid checksum test failed to set IPE bit in RX descriptor correctly.\n");
                status = TEVO_STATUS_PACKET_VALIDATION();
                break;
            }
        }
        // Another failure of the slot (one that is empty among them) still
        // standing when the phase has sent its frames ends the test.
        if (status == OXA_SUCCESS && last != OXA_SUCCESS) {
            status = last;
        }
    }
    _TevoOffloadCleanUp(node, &buffers, false);
    return status;
}

// ---- Transmit checksum insertion ----

const _TEVO_TX_CHECKSUM_PHASE Global_TevoTxChecksumPhases[3] = {
    {"Testing IPv4 TX checksum offload.\n", 0x1u, {0xFF190001u, 0xFF270001u, 0xFF280001u, 0xFF290001u}},
    {"Testing IPv4/TCP TX checksum offload.\n", 0x4u, {0xFF060001u, 0xFF0D0001u, 0xFF0E0001u, 0xFF0F0001u}},
    {"Testing IPv4/UDP TX checksum offload.\n", 0x8u, {0xFF080001u, 0xFF2A0001u, 0xFF2C0001u, 0xFF2D0001u}},
};

u32 _TevoTxChecksumVariant(u32 phase, u32 callerMode) {
    if ((callerMode & kModeCtsL2) != 0) {
        return 1;
    }
    // The IPv4 phase takes the layer-3 form only when it is all the caller
    // asked for; the TCP and UDP phases whenever its bit is set.
    if (phase == 0 ? callerMode == kModeCtsL3 : (callerMode & kModeCtsL3) != 0) {
        return 2;
    }
    return callerMode == kModeSia ? 3 : 0;
}

namespace {

// The checksum phase p expects for the frame (headers in host byte order
// while it is computed), and the offset of its field.
u16 ExpectedChecksum(ADAPTER_NODE* node, u32 phase, u8* frame, u16 length, u16* field) {
    const u16 headers = static_cast<u16>(_TevoGetNumberOfProtocolHeadersAdded(node->PacketInfo));
    _TevoReorderPacketInHostByteOrder(node, headers, frame);
    u16 expected = 0;
    if (phase == 0) {
        expected = _TevoGetIpV4Checksum(node, frame, field);
    } else if (phase == 1) {
        expected = _TevoGetTcpChecksum(node, frame, field, 0, length);
    } else {
        expected = _TevoGetUdpChecksum(node, frame, field, length, 0);
    }
    _TevoReorderPacketInNetworkByteOrder(node, headers, frame);
    return expected;
}

}  // namespace

OXA_STATUS _TevoGenericTestTxChecksumOffload(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link,
                                             u32* stop) {
    if (node == NULL || parameters == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _TevoOffloadReset(node, parameters);
    _TevoOffloadDescriptors(node, 1, 0);
    OxaStartAdapter(node->Handle);
    _TevoOffloadLoopback(node, link);
    _TevoOffloadLink(node, parameters, stop);
    _TevoOffloadAddress(node);
    _TevoOffloadUnits(node);
    _TEVO_OFFLOAD_BUFFERS buffers;
    const bool have = _TevoOffloadBuffers(&buffers);
    OxaMaskedDebugPrint(kTestDebug, "Starting TX checksum offload (checksum insertion) test.\n");
    const u32 caller = parameters->OffloadMode;
    OXA_STATUS status = have ? OXA_SUCCESS : OXA_STATUS_NOT_ENOUGH_SPACE();
    u32 mode = 0;
    for (u32 phase = 0; phase < 3 && status == OXA_SUCCESS; phase++) {
        const _TEVO_TX_CHECKSUM_PHASE& row = Global_TevoTxChecksumPhases[phase];
        const u32 variant = _TevoTxChecksumVariant(phase, caller);
        OxaMaskedDebugPrint(kTestDebug, "%s", row.Text);
        parameters->PacketFormat = row.Formats[variant];
        mode |= row.Mode | kVariantBits[variant];
        OxaSetOffloadMode(node->Handle, 0);
        OxaSetOffloadMode(node->Handle, mode);
        for (u64 sent = 0; MoreFrames(parameters, sent) && !Stopped(stop); sent++) {
            const u16 length =
                _TevoBuildPacketForOffload(node, parameters, node->PermanentMacAddress, 0, NULL, buffers.Tx);
            u16 summed = length;
            if (variant == 2) {
                OXA_PACKET_CONTEXT context;
                memset(&context, 0, sizeof(context));
                _OxaGetPacketContextInfo(node->Handle, reinterpret_cast<u32*>(&context));
                summed = static_cast<u16>(length - context.TrailerLength);
            }
            u16 field = 0;
            const u16 expected = ExpectedChecksum(node, phase, buffers.Tx, summed, &field);
            if (phase == 0) {
                buffers.Tx[field] = 0;
                buffers.Tx[field + 1] = 0;
            }
            _TevoOffloadSend(node, parameters, buffers.Tx, length, NULL);
            u32 received = 0;
            u32 flags = 0;
            if (_TevoOffloadReceive(node, parameters, kCurrentQueue, buffers.Rx, &received, stop, &flags) !=
                OXA_SUCCESS) {
                OxaMaskedDebugPrint(kFailures, "No packet received in TX checksum offload test.\n");
                status = TEVO_STATUS_PACKET_VALIDATION();
                break;
            }
            const u16 got = field + 1u < received ? Big16(buffers.Rx + field) : 0;
            if ((flags & kRxChecksumErrors) != 0 || field + 1u >= received || got != expected) {
                OxaMaskedDebugPrint(kFailures, "TX Checksum offload failure.\n");
                OxaMaskedDebugPrint(kFailures, "Checksum = 0x%02X%02X.  Expected checksum = 0x%04X.\n", got >> 8,
                                    got & 0xFF, expected);
                status = TEVO_STATUS_PACKET_VALIDATION();
                break;
            }
        }
    }
    _TevoOffloadCleanUp(node, &buffers, false);
    return status;
}

// ---- SCTP receive and transmit CRC ----

namespace {

// The SCTP frame's format and the offset of its checksum field.
void SctpFormat(ADAPTER_NODE* node, TxrxParameters* parameters, u32 caller, u16* field) {
    if ((caller & kModeCtsL2) != 0) {
        parameters->PacketFormat = 0xFF2B0001u;
        *field = static_cast<u16>(_TevoGetCtsSiaHeaderLength(node, kModeCtsL2) + 28);
    } else if ((caller & kModeSia) != 0) {
        parameters->PacketFormat = 0xFF2E0001u;
        *field = static_cast<u16>(_TevoGetCtsSiaHeaderLength(node, kModeSia) + 28);
    } else {
        parameters->PacketFormat = 0xFF0C0001u;
        *field = 42;
    }
}

// Sends the frame and takes the test's frame from receive queue 0 with its
// descriptor; false when none of the frames waiting was the test's.
bool SendAndTake(ADAPTER_NODE* node, TxrxParameters* parameters, _TEVO_OFFLOAD_BUFFERS* buffers, u16 length,
                 const char* descriptorLine, const char* nothing, u32 descriptor[4]) {
    node->CurrentTestStatus = TEVO_NODE_TRANSMITTING;
    _TevoSendOnePacket(node, parameters, 0, buffers->Tx, length, NULL);
    node->CurrentTestStatus = TEVO_NODE_RECEIVING;
    const u32 pending = _TevoPollForPendingRxResource(node, 0, 200);
    if (pending == 0) {
        OxaMaskedDebugPrint(kTestDebug, "%s", nothing);
        return false;
    }
    for (u32 i = 0; i < pending; i++) {
        u32 room = TEVO_OFFLOAD_BUFFER_BYTES;
        u32 flags = 0;
        memset(descriptor, 0, 16);
        if (OxaReceiveDataAndDescriptorOnQueue(node->Handle, 0, buffers->Rx, &room, &flags, descriptor) !=
            OXA_SUCCESS) {
            return false;
        }
        OxaMaskedDebugPrint(kTestDebug, descriptorLine, descriptor[0], descriptor[1], descriptor[2], descriptor[3]);
        if (_TevoIsPacketMyPacketOnQueue(node, buffers->Rx, parameters, 0) == 1) {
            return true;
        }
    }
    return false;
}

OXA_STATUS Judge(ADAPTER_NODE* node, const u32 d[4], u32 expected, u8* frame, u32 pass) {
    if (node->FuncPointers.TevoFuncValidateSctpTxRxOffload == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    // The slot carries every argument pointer-wide.
    return node->FuncPointers.TevoFuncValidateSctpTxRxOffload(
        node, reinterpret_cast<void*>(static_cast<uintptr_t>(d[0])),
        reinterpret_cast<void*>(static_cast<uintptr_t>(d[1])), reinterpret_cast<void*>(static_cast<uintptr_t>(d[2])),
        reinterpret_cast<void*>(static_cast<uintptr_t>(d[3])),
        reinterpret_cast<void*>(static_cast<uintptr_t>(expected)), frame,
        reinterpret_cast<void*>(static_cast<uintptr_t>(pass)));
}

// The SCTP tests' start: start, descriptors 1/1, loopback, link, address,
// node status 1 and the buffers; false without them.
bool SctpStart(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link, u32* stop,
               _TEVO_OFFLOAD_BUFFERS* buffers) {
    _TevoOffloadStart(node, parameters, link);
    _TevoOffloadDescriptors(node, 1, 1);
    _TevoOffloadLoopback(node, link);
    _TevoOffloadLink(node, parameters, stop);
    _TevoOffloadAddress(node);
    node->CurrentTestStatus = TEVO_NODE_RUNNING;
    if (!_TevoOffloadBuffers(buffers)) {
        OxaMaskedDebugPrint(kFailures, "Not enough space for TxPacket or RxBuffer.\n");
        return false;
    }
    return true;
}

}  // namespace

OXA_STATUS _TevoGenericTestSctpRxCrcOffload(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link,
                                            u32* stop) {
    if (node == NULL || parameters == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _TEVO_OFFLOAD_BUFFERS buffers;
    OxaMaskedDebugPrint(kTestDebug, "Starting SCTP RX CRC offload test.\n");
    if (!SctpStart(node, parameters, link, stop, &buffers)) {
        _TevoOffloadCleanUp(node, &buffers, true);
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    u16 field = 0;
    SctpFormat(node, parameters, parameters->OffloadMode, &field);
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 pass = 0; pass < 2; pass++) {
        OxaMaskedDebugPrint(kTestDebug, "Testing SCTP RX CRC offload: Test Pass - %d.\n", pass);
        if (status != OXA_SUCCESS) {
            break;
        }
        for (u32 frame = 0; frame < 100 && status == OXA_SUCCESS && !Stopped(stop); frame++) {
            const u16 length = _TevoBuildPacket(node, parameters, NULL, 0, NULL, buffers.Tx);
            if (length == 0) {
                OxaMaskedDebugPrint(kFailures, "SCTP Tx Packet was not created. Aborting.\n");
                status = TEVO_STATUS_PACKET_VALIDATION();
                break;
            }
            if (pass == 1) {
                buffers.Tx[field] = static_cast<u8>(buffers.Tx[field] + 1);
            }
            u32 d[4] = {0, 0, 0, 0};
            if (!SendAndTake(node, parameters, &buffers, length,
                             "RxDescriptor: LowPart = %08X, %08X, HighPart = %08X, %08X\n", "No packet received \n",
                             d)) {
                OxaMaskedDebugPrint(kFailures, "No packet received in SCTP Tx checksum offload test.\n");
                status = TEVO_STATUS_PACKET_VALIDATION();
                break;
            }
            status = Judge(node, d, 0, buffers.Rx, pass);
        }
    }
    _TevoOffloadCleanUp(node, &buffers, true);
    return status;
}

OXA_STATUS _TevoGenericTestSctpTxCrcOffload(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link,
                                            u32* stop) {
    if (node == NULL || parameters == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OxaMaskedDebugPrint(kTestDebug, "Starting SCTP TX CRC offload (Checksum insertion) test.\n");
    _TEVO_OFFLOAD_BUFFERS buffers;
    if (!SctpStart(node, parameters, link, stop, &buffers)) {
        _TevoOffloadCleanUp(node, &buffers, true);
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    u16 field = 0;
    SctpFormat(node, parameters, parameters->OffloadMode, &field);
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 frame = 0; frame < 100 && status == OXA_SUCCESS && !Stopped(stop); frame++) {
        memset(buffers.Tx, 0, TEVO_OFFLOAD_BUFFER_BYTES);
        memset(buffers.Rx, 0, TEVO_OFFLOAD_BUFFER_BYTES);
        const u16 length = _TevoBuildPacket(node, parameters, NULL, 0, NULL, buffers.Tx);
        if (length == 0) {
            OxaMaskedDebugPrint(kFailures, "SCTP Tx Packet was not created. Aborting.\n");
            status = TEVO_STATUS_PACKET_VALIDATION();
            break;
        }
        u16 at = 0;
        const u32 expected = _TevoGetSctpChecksum(node, buffers.Tx, &at, length, 1);
        OxaMaskedDebugPrint(kTestDebug, "\nExpectedChecksum = 0x%08X\n", expected);
        u32 d[4] = {0, 0, 0, 0};
        if (!SendAndTake(node, parameters, &buffers, length,
                         "\nRxDescriptor: LowPart = %08X, %08X, HighPart = %08X, %08X\n",
                         "No Packet in SCTP CRC offload test\n", d)) {
            OxaMaskedDebugPrint(kFailures, "No packet received in SCTP Tx checksum offload test.\n");
            status = TEVO_STATUS_PACKET_VALIDATION();
            break;
        }
        status = Judge(node, d, expected, buffers.Rx, 0);
    }
    _TevoOffloadCleanUp(node, &buffers, true);
    return status;
}

// ---- VLAN ----

namespace {

// The loopback run over the enabled identifiers, every frame tagged, its
// tag stripped and compared; filtering is on when it ends.
OXA_STATUS RunEnabledVlans(ADAPTER_NODE* node, TxrxParameters* parameters, u32 frames, u32 filtering, u32* stop) {
    if (parameters->DontResetAdapter == 0) {
        OxaResetAdapter(node->Handle);
        parameters->DontResetAdapter = 1;
    }
    OxaSetupVlanFiltering(node->Handle, 1);
    _TevoOffloadDescriptors(node, 0, 0);
    parameters->PacketFormat = 0xFF030001u;
    parameters->PacketsToSend = frames;
    parameters->VlanFilterintEnabled = filtering;
    parameters->VlanStrippingEnabled = 1;
    OxaMaskedDebugPrint(kTestDebug, "Running VLAN test with enabled VIDs\n");
    const OXA_STATUS status = TevoTestLoopback(node, *parameters, NULL, 0, NULL, stop);
    OxaMaskedDebugPrint(kTestDebug, "VLAN Loopback function testing enabled VIDs returned %08x\n", status);
    return status;
}

}  // namespace

OXA_STATUS _TevoClientTestVlan(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link, u32* stop) {
    (void)link;
    if (node == NULL || parameters == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_STATUS status = RunEnabledVlans(node, parameters, 10, 0, stop);
    OxaSetupVlanFiltering(node->Handle, 0);
    return status;
}

OXA_STATUS _TevoGenericTestVlan(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link, u32* stop) {
    if (node == NULL || parameters == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    // Phase 1: the enabled identifiers.
    OXA_STATUS status = RunEnabledVlans(node, parameters, 4096, 1, stop);
    if (status != OXA_SUCCESS) {
        OxaSetupVlanFiltering(node->Handle, 0);
        return status;
    }
    // Phase 2: one frame per disabled identifier; the filter keeps them all out.
    OxaMaskedDebugPrint(kTestDebug, "Running VLAN test with disabled VIDs\n");
    OxaResetAdapter(node->Handle);
    _TevoOffloadLoopback(node, link);
    _TevoOffloadLink(node, parameters, stop);
    OxaSetupVlanFiltering(node->Handle, 1);
    _TevoOffloadAddress(node);
    _TevoOffloadUnits(node);
    _TEVO_OFFLOAD_BUFFERS buffers;
    if (!_TevoOffloadBuffers(&buffers)) {
        _TevoOffloadCleanUp(node, &buffers, false);
        OxaSetupVlanFiltering(node->Handle, 0);
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    const u16 length = _TevoBuildPacket(node, parameters, node->PermanentMacAddress, 0, NULL, buffers.Tx);
    for (u32 id = 0; id < 4096 && !Stopped(stop); id++) {
        if (OxaIsVlanIdEnabled(node->Handle, id) == TRUE) {
            continue;
        }
        u32 flags = (id << 16) | 5u;
        _TevoOffloadSend(node, parameters, buffers.Tx, length, &flags);
    }
    u32 received = 0;
    u32 descriptorStatus = 0;
    const OXA_STATUS got =
        _TevoOffloadReceive(node, parameters, kCurrentQueue, buffers.Rx, &received, stop, &descriptorStatus);
    if (got != TEVO_STATUS_EXPECTED_PACKET()) {
        OxaMaskedDebugPrint(kFailures, "Error in VLAN Filtering.  Packet received with a disabled VLAD ID.\n");
        status = TEVO_STATUS_PACKET_VALIDATION();
    }
    _TevoOffloadCleanUp(node, &buffers, false);
    OxaSetupVlanFiltering(node->Handle, 0);
    return status;
}
