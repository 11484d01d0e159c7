// The gigabit family's fixed-parameter loopback tests and its external
// loopback over a plug: the preconfigured runs (two passes with the
// receive packet buffer at its smallest and largest share, optionally with
// segmentation offload), the Qsh form of them, the plug's set-up at one
// speed and the external test at 10, 100 and 1000 Mb/s.
#include "adapters/module0/varo_d.h"

#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "adapters/module0/varo_i.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"

#include <cstdio>
#include <cstring>

namespace {

const u32 kFailures = 0x900000u;
const u32 kCtrl = 0x0000;
const u32 kPba = 0x1000;
const u32 kSegmentationOffload = 0x2000u;

#define TEVO_STATUS_EXTERNAL_LOOPBACK_FAILED() TEVO_CODE(3, 0x7017, "External loopback failed")
#define TEVO_STATUS_OPERATOR_TERMINATION() TEVO_CODE(1, 0x6004, "Operator termination")

// Null never stops a run, and only the value 1 does. The volatile read picks up a change made
// while the test is running.
bool Stopped(const u32* stop) {
    return stop != NULL && *static_cast<const volatile u32*>(stop) == 1;
}

// The comparisons in this code use the low 16 bits of the type only.
u32 MacType(OXA_ADAPTER_HANDLE handle) {
    return OxaGetMacType(handle) & 0xFFFFu;
}

bool IsQsh(u32 mac) {
    return mac == OXA_VARO_MAC_QSH || mac == OXA_VARO_MAC_QSHB;
}

// Never returns null, so the result can go straight to a %s in a debug print.
const char* Describe(OXA_STATUS status) {
    const char* text = OxaGetStatusCodeDescription(status);
    return text != NULL ? text : "";
}

// The fixed parameter set of the preconfigured runs.
TxrxParameters Preset(ADAPTER_NODE* node) {
    OXA_ADAPTER_HANDLE handle = node->Handle;
    TxrxParameters p;
    // Fields not set below stay 0, PacketsToReceive among them.
    memset(&p, 0, sizeof(p));
    // The integrated LAN's FPGA parts run a short test.
    p.PacketsToSend = OXA_VARO_HW(handle)->mac.fpga_part ? 500 : 50000;
    p.PacketSize = 1008;
    // GenerateRandomPacketSize is set below, so these two bound the frame size: 64 to 1024 bytes
    // on the Qsh types, 64 to 4096 elsewhere.
    p.MinRandomPacketSize = 64;
    p.MaxRandomPacketSize = IsQsh(MacType(handle)) ? 1024 : 4096;
    p.MaxHwStatFailures = 1;
    // In _TevoVaroLoopback the run of 50000 frames has 10 chunks, so its tenth restart ends it
    // before this limit is exceeded. The short run of 500 ends at its first restart.
    p.MaxMissingPackets = 10;
    p.PacketFormat = 0xFF020001u;
    p.PacketVerifyPercentage = 100;
    p.ClearStatsCounts = 1;
    p.StopOnRxDescriptorCrcError = 1;
    p.ConfirmEveryTransmit = 1;
    // Either of the two random-data flags makes _TevoVaroLoopback shuffle the node's random table
    // before it starts.
    p.GenerateRandomPacketData = 1;
    p.GenerateRandomPayloadData = 1;
    p.GenerateRandomPacketSize = 1;
    p.ResetOnMissingPacket = 1;
    p.VerifyReceiveData = 1;
    p.DontResetAdapter = 0;
    p.ContinueOnMissingPacket = 0;
    return p;
}

// The preset's values for the segmentation-offload pass.
TxrxParameters SegmentationPreset(ADAPTER_NODE* node) {
    TxrxParameters p = Preset(node);
    p.PacketFormat = 0xFF060001u;
    // RunPass has already reset the adapter and then set the offload mode, so the run is told not
    // to reset it again.
    p.DontResetAdapter = 1;
    return p;
}

// The public loopback call of the chosen mode: 1 MAC, 2 PHY, 3 transceiver.
OXA_STATUS RunLoopback(ADAPTER_NODE* node, u32 mode, const TxrxParameters& preset, u32* stop) {
    // Link settings, length and data are passed as NULL, 0 and NULL for each mode. Any mode other
    // than 2 or 3 falls to MAC loopback.
    switch (mode) {
    case 2:
        return TevoTestPhyLoopback(node, preset, NULL, 0, NULL, stop);
    case 3:
        return TevoTestTcvrLoopback(node, preset, NULL, 0, NULL, stop);
    default:
        return TevoTestMacLoopback(node, preset, NULL, 0, NULL, stop);
    }
}

// One run with segmentation offload when it was asked and the adapter can,
// else the plain preset.
OXA_STATUS RunPass(ADAPTER_NODE* node, u32 mode, bool segmentation, bool setDescriptorType, u32* stop) {
    OXA_ADAPTER_HANDLE handle = node->Handle;
    // An adapter that lacks the offload is no error: the pass runs with the plain preset and the
    // offload mode is left alone.
    if (!segmentation || !OxaIsOffloadCapable(handle, kSegmentationOffload)) {
        return RunLoopback(node, mode, Preset(node), stop);
    }
    // Read before the reset and put back after the run whatever its status. The order in between
    // matters: reset first, then offload mode, then descriptor type, so that the reset comes
    // before the settings the run relies on.
    const u32 saved = OxaGetOffloadMode(handle);
    OxaResetAdapter(handle);
    OxaSetOffloadMode(handle, kSegmentationOffload);
    if (setDescriptorType) {
        OxaSetTxDescriptorType(handle, 1);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Running Loopback with TSO enabled\n");
    const OXA_STATUS status = RunLoopback(node, mode, SegmentationPreset(node), stop);
    OxaSetOffloadMode(handle, saved);
    return status;
}

}  // namespace

// ---- Preconfigured loopback ----

void _TevoVaroSetPba(ADAPTER_NODE* node, u8 pass) {
    if (node == NULL) {
        return;
    }
    // While diagnostic prints are on, the initialization prints are added for the partitioning
    // call. The decision is kept in a variable so that the push below and the pop at the end stay
    // paired.
    const bool traced = (OxaGetCurrentDebugPrintMask() & OXA_DEBUG_DIAGNOSTIC) != 0;
    if (traced) {
        OxaDebugPrintPushMask(OxaGetCurrentDebugPrintMask() | OXA_DEBUG_INITIALIZATION);
    }
    // Pass 1 gives the receive side its largest share; any other value gives it the smallest.
    if (pass == 1) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Setting PBA to max for RX\n");
        _OxaVaroPartitionFifo(node->Handle, 2);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Setting PBA to min for RX\n");
        _OxaVaroPartitionFifo(node->Handle, 1);
    }
    if (traced) {
        OxaDebugPrintPopMask();
    }
}

// Picks one loopback mode for the whole test, then runs one or two passes with it. The returned
// status is that of the last pass that ran, and because a failed first pass stops the loop, a
// failure is not overwritten by a later success.
OXA_STATUS _TevoVaroPerformPreconfiguredLoopbackTest(ADAPTER_NODE* node, u8 usePhy, u8 segmentation, u32* stop) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    const u32 mac = MacType(handle);
    // The Qsh types leave before the packet buffer is read or divided; their form has a single
    // pass.
    if (IsQsh(mac)) {
        return _TevoQshPerformPreconfiguredLoopbackTest(node, usePhy, segmentation, stop);
    }
    OXA_LINK_STATE state;
    memset(&state, 0, sizeof(state));
    state.Size = sizeof(state);
    u32 mode = 1;
    // This case comes first so that it overrides usePhy: a SerDes port without link is tested at
    // the MAC even if PHY loopback was asked. If the link state cannot be read, the choice falls
    // through to usePhy.
    if (mac >= OXA_VARO_MAC_ZQU && OxaGetLinkState(handle, &state) == OXA_SUCCESS && state.LinkEstablished == 0 &&
        state.MediaType == OXA_MEDIA_SERDES) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Link not found - forcing MAC loopback");
    } else if (usePhy == 1 && OxaGetMediaType(handle) == OXA_MEDIA_COPPER) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Running PHY loopback\n");
        mode = 2;
    } else if (usePhy == 1) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Running Transceiver loopback\n");
        mode = 3;
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Running MAC loopback\n");
    }
    // The packet buffer register is saved and restored only below this type; the write-back at the
    // end depends on the same flag.
    const bool savesPba = mac < OXA_VARO_MAC_ZQP;
    u32 savedPba = 0;
    if (savesPba) {
        OxaReadMacRegister32(handle, kPba, &savedPba);
    }
    const bool splits = mac > 10;
    // Types up to 10 skip pass 0 and keep their buffer division, but still run pass 1, the one
    // that may use segmentation offload.
    const u8 first = splits ? 0 : 1;
    OXA_STATUS status = OXA_SUCCESS;
    for (u8 pass = first; pass <= 1; pass++) {
        if (splits) {
            _TevoVaroSetPba(node, pass);
        }
        // Type 12, if it is not a Qsh type, with segmentation 1 runs pass 0 plain with the
        // smallest receive share, then pass 1 with offload and the largest. The descriptor type is
        // set only above type 19.
        status = RunPass(node, mode, pass == 1 && segmentation == 1, mac > 19, stop);
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Loopback function returned %08x\n", status);
        if (pass == 0 && status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(kFailures, "Not running second pass because first pass failed 0x%08x - %s\n", status,
                                Describe(status));
            break;
        }
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Restoring original PBA value of 0x%08x\n", savedPba);
    // Reached after a failed first pass too, since the loop is left by break. The register is
    // written only if its value has really changed.
    if (savesPba) {
        u32 now = 0;
        OxaReadMacRegister32(handle, kPba, &now);
        if (now != savedPba) {
            OxaWriteMacRegister32(handle, kPba, savedPba);
        }
    }
    return status;
}

// One pass with the buffer division untouched. usePhy 1 selects PHY loopback and any other value
// MAC loopback; transceiver loopback is not chosen here. An offload run always sets the descriptor
// type.
OXA_STATUS _TevoQshPerformPreconfiguredLoopbackTest(ADAPTER_NODE* node, u8 usePhy, u8 segmentation, u32* stop) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "_TevoQshPerformPreconfiguredLoopbackTest\n");
    const OXA_STATUS status = RunPass(node, usePhy == 1 ? 2 : 1, segmentation == 1, true, stop);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Loopback function returned %08x\n", status);
    return status;
}

// The plain form: segmentation is 0, so both passes use the normal preset.
OXA_STATUS _TevoVaroPreconfiguredLoopbackTest(ADAPTER_NODE* node, u32 usePhy, u32* stop) {
    return _TevoVaroPerformPreconfiguredLoopbackTest(node, static_cast<u8>(usePhy), 0, stop);
}

// The extended form asks for segmentation offload, which takes effect in pass 1 on adapters that
// support it.
OXA_STATUS _TevoVaroPreconfiguredExtendedLoopbackTest(ADAPTER_NODE* node, u32 usePhy, u32* stop) {
    return _TevoVaroPerformPreconfiguredLoopbackTest(node, static_cast<u8>(usePhy), 1, stop);
}

// ---- External loopback ----

namespace {

// Appends the line while the buffer (TEVO_EXTERNAL_LOOPBACK_MESSAGE_BYTES)
// has room; what does not fit is cut.
void Append(char* message, const char* line) {
    if (message == NULL) {
        return;
    }
    // The buffer must already hold a terminated string, because the new text goes after it.
    // Searching one byte less than the size keeps the last byte for the terminator. In a buffer of
    // N bytes holding N - 4 characters, room is 3; when it is full, room is 0 and only the
    // terminator is rewritten.
    const size_t used = strnlen(message, TEVO_EXTERNAL_LOOPBACK_MESSAGE_BYTES - 1);
    const size_t room = TEVO_EXTERNAL_LOOPBACK_MESSAGE_BYTES - 1 - used;
    size_t length = strlen(line);
    if (length > room) {
        length = room;
    }
    memcpy(message + used, line, length);
    message[used + length] = '\0';
}

// The plug's parameter set for one speed.
TxrxParameters ExternalSet(u32 frames) {
    TxrxParameters p;
    memset(&p, 0, sizeof(p));
    // Both counts are the same, as each frame sent through the plug should come back. Unlike the
    // presets above, size and data are not randomised, and the missing-packet options stay 0
    // because the caller does its own retries.
    p.PacketsToSend = frames;
    p.PacketsToReceive = frames;
    p.PacketSize = 1008;
    p.PacketFormat = 0xFF020000u;
    p.ClearStatsCounts = 1;
    p.VerifyReceiveData = 1;
    p.ConfirmEveryTransmit = 1;
    return p;
}

// Maps Mb/s to the ForcedSpeedDuplex value: 10 gives 2, 100 gives 8, and everything else gives
// 0x8000, the value that the set-up function uses for 1000.
u32 ForcedSpeed(u32 speed) {
    switch (speed) {
    case 10:
        return 2;
    case 100:
        return 8;
    default:
        return 0x8000u;
    }
}

// PHY register 0 written twice 10 ms apart, then CTRL with its speed bits
// 9:8 cleared and the forced-link bits set.
void ForcePhy(OXA_ADAPTER_HANDLE handle, u16 first, u16 second, u32 ctrlBits) {
    OxaWritePhyRegister16(handle, 0, first);
    OxaDelayMilliseconds(10);
    OxaWritePhyRegister16(handle, 0, second);
    OxaDelayMilliseconds(10);
    u32 ctrl = 0;
    OxaReadMacRegister32(handle, kCtrl, &ctrl);
    // The speed bits must be cleared first, because OR can only add bits: an old 0x200 combined
    // with a new 0x100 would leave 0x300. The 100 Mb/s value 0x1941 sets bit 8, while the 10 Mb/s
    // value 0x1841 leaves both bits 0.
    OxaWriteMacRegister32(handle, kCtrl, (ctrl & ~0x300u) | ctrlBits);
}

}  // namespace

// Prepares the adapter for one speed without sending anything. 10 and 100 are forced by direct PHY
// and CTRL writes, 1000 goes through a link reset, and other speeds return not implemented before
// the units are turned on.
OXA_STATUS _TevoVaroSetupExternalLoopback(ADAPTER_NODE* node, u32 speed, TxrxParameters*) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    OXA_LINK_SETTINGS settings;
    memset(&settings, 0, sizeof(settings));
    settings.Size = sizeof(settings);
    // The current settings are the base for the 1000 Mb/s case, which changes only speed and
    // loopback mode in them.
    OxaGetLinkSettings(handle, &settings);
    OxaStartAdapter(handle);
    if (speed == 100) {
        // The two PHY values differ only in bit 15, which is set in the first write and clear in
        // the second. The 10 Mb/s pair below follows the same pattern.
        ForcePhy(handle, 0xA100, 0x2100, 0x1941u);
    } else if (speed == 10) {
        ForcePhy(handle, 0x8100, 0x0100, 0x1841u);
    } else if (speed == 1000) {
        settings.ForcedSpeedDuplex = 0x8000u;
        settings.LoopbackMode = 2;
        OXA_LINK_STATE state;
        memset(&state, 0, sizeof(state));
        state.Size = sizeof(state);
        OxaResetLink(handle, &settings, &state);
    } else {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    OxaSetTransmitUnit(handle, 1);
    OxaSetReceiveUnit(handle, 1);
    // The counters start from zero for the test that follows this set-up.
    memset(&node->Stats, 0, sizeof(node->Stats));
    return OXA_SUCCESS;
}

// Makes up to five attempts at one speed, then puts the link settings back and stops the adapter
// whatever the outcome. Text is appended to message only on failure or cancellation, and message
// may be null.
OXA_STATUS _TevoVaroPerformExternalLoopback(ADAPTER_NODE* node, u32 speed, u32 frames, char* message, u32* stop) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Performing Ext. Loopback @ %dMbps ...\n", speed);
    // Gives the lock-step call a valid flag when the caller has none. It stays 0 unless that call
    // writes to it.
    u32 localStop = 0;
    if (stop == NULL) {
        stop = &localStop;
    }
    OXA_LINK_SETTINGS saved;
    memset(&saved, 0, sizeof(saved));
    saved.Size = sizeof(saved);
    // Taken before the first attempt changes the link, so that the reset after the loop can return
    // to these settings.
    OxaGetLinkSettings(handle, &saved);
    memset(&node->Stats, 0, sizeof(node->Stats));

    TxrxParameters p = ExternalSet(frames);
    const OXA_STATUS lost = TEVO_STATUS_EXPECTED_PACKET();
    const OXA_STATUS noLink = OXA_STATUS_NO_LINK();
    const u32 kAttempts = 5;
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 attempt = 1; attempt <= kAttempts; attempt++) {
        // Each attempt starts from a reset adapter, so link and units are set up again every time
        // and not just once before the loop.
        OxaResetAdapter(handle);
        OXA_LINK_SETTINGS plug;
        memset(&plug, 0, sizeof(plug));
        plug.Size = sizeof(plug);
        plug.AutoNegEnabled = 1;
        plug.ForcedSpeedDuplex = ForcedSpeed(speed);
        plug.LoopbackMode = 4;
        OXA_LINK_STATE state;
        memset(&state, 0, sizeof(state));
        state.Size = sizeof(state);
        OxaResetLink(handle, &plug, &state);
        OxaSetTransmitUnit(handle, 1);
        OxaSetReceiveUnit(handle, 1);
        status = _TevoGenericTestTransmitAndReceiveLockStepWithMngTolerance(node, &p, node->PermanentMacAddress, 0,
                                                                            NULL, stop);
        // Only a frame that did not come back or a link that did not come
        // up is tried again, and not once the run was asked to stop.
        if ((status != lost && status != noLink) || Stopped(stop)) {
            break;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                            "_TevoGenericTestTransmitAndReceiveLockStep returns 0x%08x, attempt %d of 5\n", status,
                            attempt);
    }
    // A success status is not enough: at least one frame must have been verified and none may have
    // failed. Everything else is folded into one failure code, so a lost frame or a missing link
    // can be told apart only in the debug print of each attempt.
    if (status == OXA_SUCCESS && node->Stats.VerificationErrors == 0 && node->Stats.VerificationSuccesses != 0) {
        OxaMaskedDebugPrint(
            OXA_DEBUG_DIAGNOSTIC, "External Loopback success - %d data verify failure, %d data successes\n",
            static_cast<u32>(node->Stats.VerificationErrors), static_cast<u32>(node->Stats.VerificationSuccesses));
    } else {
        status = TEVO_STATUS_EXTERNAL_LOOPBACK_FAILED();
    }
    OXA_LINK_STATE state;
    memset(&state, 0, sizeof(state));
    state.Size = sizeof(state);
    OxaResetLink(handle, &saved, &state);
    OxaStopAdapter(handle);

    char line[TEVO_EXTERNAL_LOOPBACK_MESSAGE_BYTES];
    // Checked after the result was judged, so a stop request wins even over a run that passed. The
    // local flag also makes this call valid when the caller gave no pointer.
    if (Stopped(stop)) {
        status = TEVO_STATUS_OPERATOR_TERMINATION();
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "ExternalLoopback @ %dMbps cancelled by user.\n", speed);
        snprintf(line, sizeof(line), "External Loopback Test cancelled by user during %uMbps test.\n", speed);
        Append(message, line);
    } else if (status != OXA_SUCCESS) {
        OxaMaskedDebugPrint(kFailures, "ExternalLoopback - %dMbps loopback failed. %08X\n", speed, status);
        snprintf(line, sizeof(line), "External Loopback Test failed loopback at %uMbps.\n", speed);
        Append(message, line);
    }
    return status;
}

// counts holds the frame numbers for 10, 100 and 1000 Mb/s in that order, and 0 skips a speed.
// buffer may be null; otherwise it must have room for TEVO_EXTERNAL_LOOPBACK_MESSAGE_BYTES, the
// size Append works with.
OXA_STATUS _TevoVaroExternalLoopbackTest(ADAPTER_NODE* node, u32* counts, u8* buffer, u32* stop) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (counts == NULL) {
        return TEVO_STATUS_LOOPBACK_FAILED();
    }
    if (counts[0] == 0 && counts[1] == 0 && counts[2] == 0) {
        return 1;
    }
    char* message = reinterpret_cast<char*>(buffer);
    if (message != NULL) {
        // Append looks for the end of the existing text, so the buffer has to be an empty string
        // before the first speed runs.
        message[0] = '\0';
    }
    if (MacType(node->Handle) < 11) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                            "Adapter does not support 1gb external loopback. Setting 1gb packet count to 0\n");
        // This changes the caller's array, so the 1000 Mb/s count reads 0 after the return as
        // well.
        counts[2] = 0;
    }
    // The order of the rows must match the order of counts, as one index is used for both.
    static const struct {
        u32 Speed;
        const char* Name;
    } kSpeeds[] = {{10, "10mbit"}, {100, "100mbit"}, {1000, "1000mbit"}};
    for (u32 i = 0; i < 3; i++) {
        if (counts[i] == 0) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "External loopback at %s requested 0 packets - skipping.\n",
                                kSpeeds[i].Name);
            continue;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "External loopback at %s running.\n", kSpeeds[i].Name);
        const OXA_STATUS status = _TevoVaroPerformExternalLoopback(node, kSpeeds[i].Speed, counts[i], message, stop);
        // The first speed that fails or is cancelled ends the test and its status is returned.
        // With counts of 100, 100 and 100, a failure at 10 Mb/s means that the other two are not
        // tried.
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(kFailures, "External loopback at %s failed. Quitting\n", kSpeeds[i].Name);
            return status;
        }
    }
    return OXA_SUCCESS;
}
