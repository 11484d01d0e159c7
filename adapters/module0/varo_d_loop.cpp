// The gigabit family's loopback loop and its MAC, PHY and transceiver
// loopback tests: lock-step runs in chunks, restarted after a lost frame
// while the restart rule allows.
#include "adapters/module0/varo_d.h"

#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "adapters/module0/varo_i.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"

#include <cstring>

namespace {

const u32 kFailures = 0x900000u;
const u32 kRctl = 0x0100;

// Only the value 1 asks for a stop, and a null pointer means that nobody can stop the run. The
// volatile read makes the compiler fetch the flag anew on each call, so a value written during the
// run is seen.
bool Stopped(const u32* stop) {
    return stop != NULL && *static_cast<const volatile u32*>(stop) == 1;
}

}  // namespace

// Sets the loopback up once, then repeats the lock-step test only while it ends with a lost frame.
// The caller owns adapter start and stop; this function turns the transmit and receive units on
// and off itself. It writes to p, so changed fields stay changed after the return.
OXA_STATUS _TevoVaroLoopback(ADAPTER_NODE* node, TxrxParameters* p, OXA_LINK_SETTINGS* link, u16 length, u8* data,
                             u32* stop) {
    if (node == NULL || p == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    const u32 mac = OxaGetMacType(handle) & 0xFFFFu;
    const u64 toSend = p->PacketsToSend;
    const u64 restartLimit = toSend >= 20000 ? toSend / 5000 : 3;
    // The number of restarts after which the run ends. 50000 frames give 10; 500 give 0, which is
    // raised to 1, so the first restart is also the last. A count of 0xFFFFFFFF is handled as 1
    // too.
    u64 chunks = toSend / 5000;
    if (chunks == 0 || toSend == 0xFFFFFFFFu) {
        chunks = 1;
    }
    if (p->GenerateRandomPacketData || p->GenerateRandomPayloadData) {
        _TevoShuffleRandomTable(node, 0);
    }
    p->TxQueueNumber = 0xFFFFFFFFu;
    // The address read here is the destination of the test frames below, so it has to be in the
    // node before the loop starts.
    OxaReadAdapterMacAddress(handle, node->PermanentMacAddress);

    OXA_LINK_STATE state;
    memset(&state, 0, sizeof(state));
    state.Size = sizeof(state);
    OxaResetLink(handle, link, &state);
    if (p->ClearStatsCounts) {
        memset(&node->Stats, 0, sizeof(node->Stats));
    }
    // Without link settings the expected mode is 0, so the check below then demands that no
    // loopback is active.
    const u32 asked = link != NULL ? link->LoopbackMode : 0;
    if (state.LoopbackMode != asked) {
        OxaMaskedDebugPrint(kFailures, "Failing loopbackmode because loopback state could not be established\n");
        OxaMaskedDebugPrint(kFailures, "Asked for loopback mode %x got %x\n", asked, state.LoopbackMode);
        return TEVO_CODE(3, 0x701B, "Error setting up loopback mode");
    }
    OxaSetTransmitUnit(handle, 1);
    OxaSetReceiveUnit(handle, 1);
    const OXA_STATUS lost = TEVO_STATUS_EXPECTED_PACKET();
    OXA_STATUS status = OXA_SUCCESS;
    u64 restarts = 0;
    // PacketsSent counts towards toSend even when it comes from an earlier run, which happens if
    // ClearStatsCounts was 0.
    while (node->Stats.PacketsSent < toSend) {
        u32 rctl = 0;
        OxaReadMacRegister32(handle, kRctl, &rctl);
        // Clears bits 15 and 4 and sets bit 2, leaving the rest as read. It sits inside the loop
        // so that it is applied again after each restart.
        OxaWriteMacRegister32(handle, kRctl, (rctl & 0xFFFF7FEFu) | 0x4u);
        if (OXA_VARO_HW(handle)->phy.type == 7) {
            OxaDelayMicroseconds(2000000);
        }
        if (mac == OXA_VARO_MAC_QSH || mac == OXA_VARO_MAC_QSHB) {
            p->StopOnRxDescriptorCrcError = 0;
        }
        status = Global_TevoEngineCalls.GenericTestTransmitAndReceiveLockStep(node, p, node->PermanentMacAddress,
                                                                              length, data, stop);
        // Success leaves here as well, since only the lost-frame status leads to another round.
        if (status != lost || Stopped(stop) || (!p->ContinueOnMissingPacket && restarts > p->MaxMissingPackets)) {
            break;
        }
        if (p->ResetOnMissingPacket) {
            const u32 errors = OxaGetHwStatFailures(handle);
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Errors: %d\n", errors);
            // With a limit of 1, one counted error still allows a restart and two end the run.
            // status keeps the lost-frame code.
            if (errors > p->MaxHwStatFailures) {
                OxaMaskedDebugPrint(kFailures,
                                    "_TevoVaroLoopback returning error due to HW errors (CRC or Alignment errors)\n");
                break;
            }
        }
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "_TevoVaroLoopback resetting and continuing. Packets Sent: %d\n",
                            static_cast<u32>(node->Stats.PacketsSent));
        _TevoStartAdapterForTest(node, p, link, 1);
        restarts++;
        // Takes the missing frames back out of the count so that they are sent again: 120 sent and
        // 119 received continues from 119.
        node->Stats.PacketsSent = node->Stats.PacketsReceived;
        if (restarts > restartLimit) {
            OxaMaskedDebugPrint(kFailures,
                                "_TevoVaroLoopback - too many times a packet was expected and not received.\n");
            break;
        }
        // A run that ends here still returns the lost-frame status, because no later round has
        // replaced it.
        if (restarts == chunks || node->Stats.PacketsSent >= toSend) {
            break;
        }
    }
    OxaDelayMicroseconds(5000);
    OxaSetTransmitUnit(handle, 0);
    OxaSetReceiveUnit(handle, 0);
    // Read before the status is judged, so a failed run leaves its hardware counters in the node
    // too.
    if (node->HwStats != NULL) {
        OxaGetAdapterStatistics(handle, node->HwStats, TEVO_VARO_HW_STATS_BYTES);
    }
    if (status != OXA_SUCCESS) {
        return status;
    }
    if (node->Stats.PacketsSent == 0) {
        OxaMaskedDebugPrint(kFailures, "_TevoVaroLoopback: Zero packets sent\n");
        return TEVO_CODE(3, 0x701C, "LB: No packets were transferred.");
    }
    return OXA_SUCCESS;
}

// Wraps _TevoVaroLoopback in adapter start and stop and selects the loopback mode.
OXA_STATUS _TevoVaroTestLoopback(ADAPTER_NODE* node, TxrxParameters* p, OXA_LINK_SETTINGS* link, u16 length, u8* data,
                                 u32* stop, u32 mode) {
    if (node == NULL || p == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    OxaClearAdapterStatistics(handle);
    OxaStartAdapter(handle);
    OXA_LINK_SETTINGS settings;
    // With no settings given, the current ones are read into a local copy. Otherwise the caller's
    // own structure is edited, and it comes back with LoopbackMode 0 whatever it held before.
    if (link == NULL) {
        memset(&settings, 0, sizeof(settings));
        settings.Size = sizeof(settings);
        OxaGetLinkSettings(handle, &settings);
        link = &settings;
    }
    link->LoopbackMode = mode;
    // The status is kept rather than returned at once, so the link reset without loopback and the
    // adapter stop follow a failed run too.
    const OXA_STATUS status = _TevoVaroLoopback(node, p, link, length, data, stop);
    link->LoopbackMode = 0;
    OXA_LINK_STATE state;
    memset(&state, 0, sizeof(state));
    state.Size = sizeof(state);
    OxaResetLink(handle, link, &state);
    OxaStopAdapter(handle);
    return status;
}

// The table's loopback slots pass link settings where their type names a
// destination address.
OXA_STATUS _TevoVaroLoopbackSlot(ADAPTER_NODE* node, TxrxParameters* p, u8* link, u16 length, u8* data, u32* stop) {
    // Runs in the mode already stored in the settings and neither starts nor stops the adapter,
    // unlike the three tests below.
    return _TevoVaroLoopback(node, p, reinterpret_cast<OXA_LINK_SETTINGS*>(link), length, data, stop);
}
// This and the next two differ only in the mode they pass: 1 for MAC, 2 for PHY, 3 for
// transceiver. The link pointer must really point to OXA_LINK_SETTINGS or be null.
OXA_STATUS _TevoVaroTestMacLoopback(ADAPTER_NODE* node, TxrxParameters* p, u8* link, u16 length, u8* data, u32* stop) {
    return _TevoVaroTestLoopback(node, p, reinterpret_cast<OXA_LINK_SETTINGS*>(link), length, data, stop, 1);
}
OXA_STATUS _TevoVaroTestPhyLoopback(ADAPTER_NODE* node, TxrxParameters* p, u8* link, u16 length, u8* data, u32* stop) {
    return _TevoVaroTestLoopback(node, p, reinterpret_cast<OXA_LINK_SETTINGS*>(link), length, data, stop, 2);
}
OXA_STATUS _TevoVaroTestTransceiverLoopback(ADAPTER_NODE* node, TxrxParameters* p, u8* link, u16 length, u8* data,
                                            u32* stop) {
    return _TevoVaroTestLoopback(node, p, reinterpret_cast<OXA_LINK_SETTINGS*>(link), length, data, stop, 3);
}
