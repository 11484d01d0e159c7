// The offload and feature test calls: each checks the adapter's
// capability, builds its fixed parameter set and dispatches to its slot,
// some once per header variant.
#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaoffload.h"
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"

#include <cstring>

#define TEVO_OFFLOAD_ROW_OF(Call, SlotName, mask, format, min, max, mode, options) \
    {#Call, &_TEVO_FUNC_POINTERS::TevoFunc##SlotName, mask, format, min, max, mode, options},
const TEVO_OFFLOAD_ROW Global_TevoOffloadTable[TEVO_OFFLOAD_COUNT] = {TEVO_OFFLOAD_TABLE(TEVO_OFFLOAD_ROW_OF)};
#undef TEVO_OFFLOAD_ROW_OF

namespace {

const u32 kHeaderBits = 0x70000000u;

// The header variants of a call: the capability bits all further variants
// need, and per variant its offload mode, packet format (0 keeps the set's)
// and the line that names it.
struct Variant {
    u32 Mode;
    u32 Format;
    const char* Text;
};
struct VariantSet {
    TEVO_OFFLOAD_CALL Call;
    u32 Needs;
    u32 Count;
    Variant Variants[4];
};
const VariantSet kVariants[] = {
    {TEVO_OFFLOAD_TevoTestRss,
     kHeaderBits,
     4,
     {{0x1000000u, 0, "Testing RSS offload.....\n"},
      {0x11000000u, 0, "Testing CTSL2 RSS offload.....\n"},
      {0x21000000u, 0, "Testing CTSL3 RSS offload.....\n"},
      {0x41000000u, 0, "Testing SIA RSS offload.....\n"}}},
    {TEVO_OFFLOAD_TevoTestSctpTxCrcOffload,
     0x50000000u,
     3,
     {{0x200000u, 0, "Testing SCTP IPV4 Tx checksum offload.....\n"},
      {0x10200000u, 0, "Testing CTSL2 SCTP IPV4 Tx checksum offload.....\n"},
      {0x40200000u, 0, "Testing SIA SCTP IPV4 RX checksum offload.....\n"}}},
    {TEVO_OFFLOAD_TevoTestSctpRxCrcOffload,
     0x50000000u,
     3,
     {{0x400000u, 0, "Testing SCTP IPV4 RX checksum offload.....\n"},
      {0x10400000u, 0, "Testing CTSL2 SCTP IPV4 RX checksum offload.....\n"},
      {0x40400000u, 0, "Testing SIA SCTP IPV4 RX checksum offload.....\n"}}},
    {TEVO_OFFLOAD_TevoTestRxChecksumOffload,
     kHeaderBits,
     4,
     {{0x10u, 0xFF190001u, "Testing IPV4 RX checksum offload.....\n"},
      {0x10000000u, 0xFF270001u, "Testing CTSL2 IPV4 RX checksum offload.....\n"},
      {0x20000000u, 0xFF280001u, "Testing CTSL3 IPV4 RX checksum offload.....\n"},
      {0x40000000u, 0xFF290001u, "Testing SIA IPV4 RX checksum offload.....\n"}}},
    {TEVO_OFFLOAD_TevoTestTxChecksumOffload,
     kHeaderBits,
     4,
     {{0x1u, 0, "Testing IPV4/TCP/UDP TX checksum offload.....\n"},
      {0x10000000u, 0, "Testing CTSL2 IPV4/TCP/UDP TX checksum offload.....\n"},
      {0x20000000u, 0, "Testing CTSL3 IPV4/TCP/UDP TX checksum offload.....\n"},
      {0x40000000u, 0, "Testing SIA IPV4/TCP/UDP TX checksum offload.....\n"}}},
};

const VariantSet* VariantsOf(TEVO_OFFLOAD_CALL call) {
    for (const VariantSet& set : kVariants) {
        if (set.Call == call) {
            return &set;
        }
    }
    return NULL;
}

bool IsSctp(TEVO_OFFLOAD_CALL call) {
    return call == TEVO_OFFLOAD_TevoTestSctpTxCrcOffload || call == TEVO_OFFLOAD_TevoTestSctpRxCrcOffload;
}

u32 MaxPacketSize(ADAPTER_NODE* node) {
    u32 max = 0;
    if (OxaGetMaxPacketSize(node->Handle, &max) != OXA_SUCCESS) {
        max = 0;
    }
    return max;
}

// The call's set; max is read only when the set needs it.
void FillSet(ADAPTER_NODE* node, const TEVO_OFFLOAD_ROW& row, TxrxParameters* set) {
    memset(set, 0, sizeof(*set));
    if ((row.Options & TEVO_SET_BASE) != 0) {
        set->ClearStatsCounts = 1;
        set->VerifyReceiveData = 1;
        set->GenerateRandomPacketData = 1;
        set->GenerateRandomPayloadData = 1;
        set->GenerateRandomPacketSize = 1;
        set->ConfirmEveryTransmit = 1;
        set->DontResetAdapter = 0;
        set->PacketSize = 1008;
        set->PacketVerifyPercentage = 100;
    }
    if ((row.Options & TEVO_SET_BROADCAST) != 0) {
        set->AcceptBroadcastPackets = 1;
    }
    if ((row.Options & TEVO_SET_VLAN) != 0) {
        set->ContinueOnMissingPacket = 1;
        set->ResetOnMissingPacket = 1;
        set->StopOnRxDescriptorCrcError = 1;
        set->MaxHwStatFailures = 1;
    }
    if ((row.Options & TEVO_SET_MANY) != 0) {
        set->PacketsToSend = 15000;
    }
    if (row.PacketFormat != 0) {
        set->PacketFormat = row.PacketFormat;
    }
    set->MinRandomPacketSize = row.MinSize;
    if (row.MaxSize == TEVO_SIZE_MAX || row.MaxSize == TEVO_SIZE_MAX_TAG) {
        const u32 max = MaxPacketSize(node);
        set->MaxRandomPacketSize = row.MaxSize == TEVO_SIZE_MAX ? max : max - 4;
    } else {
        set->MaxRandomPacketSize = row.MaxSize;
    }
    set->OffloadMode = row.OffloadMode;
}

OXA_STATUS CallSlot(ADAPTER_NODE* node, const TEVO_OFFLOAD_ROW& row, TxrxParameters* set, OXA_LINK_SETTINGS* link,
                    u32* stop) {
    TEVO_OFFLOAD_SLOT slot = node->FuncPointers.*row.Slot;
    if (slot == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    return slot(node, set, link, stop);
}

// NULL link settings become the default ones with the node's preferred
// loopback mode.
OXA_LINK_SETTINGS* DefaultLink(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, OXA_LINK_SETTINGS* local) {
    if (link != NULL) {
        return link;
    }
    memset(local, 0, sizeof(*local));
    _TevoGetDefaultLinkSettings(node, local);
    local->LoopbackMode = node->PreferredLoopbackMode;
    return local;
}

OXA_STATUS RunOffload(TEVO_OFFLOAD_CALL call, ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, u32* stop) {
    const TEVO_OFFLOAD_ROW& row = Global_TevoOffloadTable[call];
    if (IsSctp(call)) {
        if (node == NULL || stop == NULL || !OxaIsOffloadCapable(node->Handle, row.Capability)) {
            return OXA_STATUS_NOT_IMPLEMENTED();
        }
    } else {
        if (node == NULL) {
            return OXA_INVALID_PARAMETER;
        }
        const bool capable =
            call == TEVO_OFFLOAD_TevoTestTupleOffload
                ? OxaIsOffloadCapable(node->Handle, row.Capability) || OxaIsOffloadCapable(node->Handle, 0x40000u)
                : row.Capability == 0 || OxaIsOffloadCapable(node->Handle, row.Capability);
        if (!capable) {
            return TEVO_STATUS_NOT_SUPPORTED();
        }
    }
    TxrxParameters set;
    FillSet(node, row, &set);
    OXA_LINK_SETTINGS local;
    if (call == TEVO_OFFLOAD_TevoTestTupleOffload) {
        link = DefaultLink(node, link, &local);
    }
    const VariantSet* variants = VariantsOf(call);
    if (variants == NULL) {
        return CallSlot(node, row, &set, link, stop);
    }
    const u32 capabilities = OxaGetOffloadCapabilities(node->Handle);
    const u32 count = (capabilities & variants->Needs) == variants->Needs ? variants->Count : 1;
    if ((row.Options & TEVO_SET_MANY) != 0 && count == 4) {
        set.PacketsToSend = 3500;
    }
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 v = 0; v < count && status == OXA_SUCCESS; v++) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "%s", variants->Variants[v].Text);
        set.OffloadMode = variants->Variants[v].Mode;
        if (variants->Variants[v].Format != 0) {
            set.PacketFormat = variants->Variants[v].Format;
        }
        status = CallSlot(node, row, &set, link, stop);
    }
    return status;
}

}  // namespace

#define TEVO_OFFLOAD_DEFINE(Call, SlotName, mask, format, min, max, mode, options) \
    OXA_STATUS Call(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, u32* stop) {      \
        return RunOffload(TEVO_OFFLOAD_##Call, node, link, stop);                  \
    }
TEVO_OFFLOAD_DEFINE(TevoTestNfsPacketIdentification, , , , , , , )
TEVO_OFFLOAD_DEFINE(TevoTestMultipleRxQueues, , , , , , , )
TEVO_OFFLOAD_DEFINE(TevoTestDceArbiters, , , , , , , )
TEVO_OFFLOAD_DEFINE(TevoTestPoolqSupportInHw, , , , , , , )
TEVO_OFFLOAD_DEFINE(TevoTestFcoeTxRxFeatures, , , , , , , )
TEVO_OFFLOAD_DEFINE(TevoTestTimeSyncOffload, , , , , , , )
TEVO_OFFLOAD_DEFINE(TevoTestIpSecTsoOffload, , , , , , , )
TEVO_OFFLOAD_DEFINE(TevoTestBcnTx, , , , , , , )
TEVO_OFFLOAD_DEFINE(TevoTestIpSecOffload, , , , , , , )
TEVO_OFFLOAD_DEFINE(TevoTestMacSecOffload, , , , , , , )
TEVO_OFFLOAD_DEFINE(TevoTestRivtarOffload, , , , , , , )
TEVO_OFFLOAD_DEFINE(TevoTestVlan, , , , , , , )
TEVO_OFFLOAD_DEFINE(TevoTestRss, , , , , , , )
TEVO_OFFLOAD_DEFINE(TevoTestSctpTxCrcOffload, , , , , , , )
TEVO_OFFLOAD_DEFINE(TevoTestSctpRxCrcOffload, , , , , , , )
TEVO_OFFLOAD_DEFINE(TevoTestRxChecksumOffload, , , , , , , )
TEVO_OFFLOAD_DEFINE(TevoTestTupleOffload, , , , , , , )
#undef TEVO_OFFLOAD_DEFINE

OXA_STATUS TevoTestTxChecksumOffload(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, u32* stop) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    // The variants change the offload mode; the previous one comes back
    // whatever they answer.
    const u32 saved = OxaGetOffloadMode(node->Handle);
    const OXA_STATUS status = RunOffload(TEVO_OFFLOAD_TevoTestTxChecksumOffload, node, link, stop);
    OxaSetOffloadMode(node->Handle, saved);
    return status;
}

OXA_STATUS TevoTest5TupleOffload(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, u32* stop) {
    return TevoTestTupleOffload(node, link, stop);
}

OXA_STATUS TevoTestRscOffload(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, u32* stop) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (!OxaIsOffloadCapable(node->Handle, 0x20000u)) {
        return TEVO_STATUS_NOT_SUPPORTED();
    }
    OxaResetAdapter(node->Handle);
    TxrxParameters set;
    memset(&set, 0, sizeof(set));
    set.PacketSize = 1800;
    set.ClearStatsCounts = 1;
    set.VerifyReceiveData = 0;
    set.GenerateRandomPacketData = 1;
    set.GenerateRandomPayloadData = 1;
    set.GenerateRandomPacketSize = 0;
    set.ConfirmEveryTransmit = 1;
    set.DontResetAdapter = 1;
    set.PacketFormat = 0xFF060001u;
    set.ContinueOnMissingPacket = 1;
    set.ResetOnMissingPacket = 1;
    set.MaxHwStatFailures = 1;
    set.StopOnRxDescriptorCrcError = 1;
    set.OffloadMode = 0x20000u;
    OXA_LINK_SETTINGS local;
    link = DefaultLink(node, link, &local);
    if (node->FuncPointers.TevoFuncTestRscOffload == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    return node->FuncPointers.TevoFuncTestRscOffload(node, &set, link, stop);
}

OXA_STATUS TevoTestWakeUpFilters(ADAPTER_NODE* node, u32* stop) {
    if (node == NULL || stop == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    TxrxParameters set;
    memset(&set, 0, sizeof(set));
    set.ClearStatsCounts = 1;
    set.AcceptBroadcastPackets = 1;
    set.PacketSize = 1008;
    if (node->FuncPointers.TevoFuncTestWakeUpFilters == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    return node->FuncPointers.TevoFuncTestWakeUpFilters(node, &set, NULL, stop);
}

OXA_STATUS TevoTestBcnRx(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, u32 selector, u32* stop) {
    TxrxParameters set;
    memset(&set, 0, sizeof(set));
    set.ClearStatsCounts = 1;
    set.PacketSize = 60;
    set.PacketFormat = 0xFF020000u;
    set.PacketCountLimit = 100;
    set.PacketsToSend = 1;
    set.PacketsToReceive = 1;
    set.ConfirmEveryTransmit = 1;
    if (stop != NULL) {
        *stop = 0;
    }
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    // A family without the EtherType filter has no BCN receive test.
    const OXA_STATUS probe = OxaEnableEth2FilterRx(node->Handle, 0, 0, 0, 0);
    if (probe == OXA_STATUS_NOT_IMPLEMENTED()) {
        return probe;
    }
    OxaResetAdapter(node->Handle);
    const u32 first = selector <= 1 ? 4 : 0;
    const u32 last = selector <= 1 ? 4 : 7;
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 variant = first; variant <= last; variant++) {
        node->CurrentTestStatus = 1;
        TevoClearAdapterStatistics(node);
        _TevoStartAdapterForTest(node, &set, link, 1);
        OXA_LINK_SETTINGS current;
        u32 saved = 0;
        const bool changed = link == NULL && OxaGetLinkSettings(node->Handle, &current) == OXA_SUCCESS;
        if (changed) {
            saved = current.LoopbackMode;
            current.LoopbackMode = node->PreferredLoopbackMode;
            OxaResetLink(node->Handle, &current, NULL);
            OxaDelayMilliseconds(100);
        }
        status = node->FuncPointers.TevoFuncTestBcnRx == NULL
                     ? OXA_STATUS_NOT_IMPLEMENTED()
                     : node->FuncPointers.TevoFuncTestBcnRx(node, &set, variant, stop);
        node->CurrentTestStatus = 0;
        if (changed) {
            current.LoopbackMode = saved;
            OxaResetLink(node->Handle, &current, NULL);
        }
        if (status != OXA_SUCCESS) {
            break;
        }
    }
    OxaStopAdapter(node->Handle);
    return status;
}

OXA_STATUS TevoTestTimesyncLoop(ADAPTER_NODE* node, _TEVO_TIMESYNC_TEST_PARAMETERS* record, u32* stop) {
    if (node == NULL || record == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (!OxaIsOffloadCapable(node->Handle, 0x8010000u)) {
        return TEVO_STATUS_NOT_SUPPORTED();
    }
    OxaSetCurrentTxQueue(node->Handle, record->Parameters.TxQueueNumber);
    OxaSetCurrentRxQueue(node->Handle, record->Parameters.RxQueueNumber);
    OxaSetTimesyncMode(node->Handle, record->Mode);
    OxaSetTimesyncSystemTimerResolution(node->Handle, record->Resolution[0], record->Resolution[1],
                                        record->Resolution[2]);
    if (record->TargetClockEnabled != 0 &&
        OxaTimesyncSetupTargetTimeClock(node->Handle, record->TargetClock[0], record->TargetClock[1],
                                        record->TargetClock[2], 1) != OXA_SUCCESS) {
        // The test goes on without the target clock.
        record->TargetClockEnabled = 0;
    }
    _TevoStartAdapterForTest(node, &record->Parameters, NULL, 1);
    node->CurrentTestStatus = 1;
    OXA_STATUS status;
    if (record->Mode == 0) {
        status = node->FuncPointers.TevoFuncTestTimesyncMasterMode == NULL
                     ? OXA_STATUS_NOT_IMPLEMENTED()
                     : node->FuncPointers.TevoFuncTestTimesyncMasterMode(node, record, stop);
    } else {
        status = node->FuncPointers.TevoFuncTestTimesyncSlaveMode == NULL
                     ? OXA_STATUS_NOT_IMPLEMENTED()
                     : node->FuncPointers.TevoFuncTestTimesyncSlaveMode(node, record, stop);
    }
    node->CurrentTestStatus = 0;
    return status;
}
