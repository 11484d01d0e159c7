// A virtual function of a zrn or zrp port opened as an adapter of its own:
// it keeps its parent port open, reaches its registers through the
// parent's register window (the shared code's VF register map), its
// configuration space through the parent's VF configuration window, and
// talks to the parent's driver through the PF/VF mailbox.
#include "adapters/module3/mika_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "access/src/pciexp_i.h"
#include "shared/mika/mika_api.h"
#include "shared/mika/mika_mbx.h"
#include "shared/mika/mika_vf.h"

#include <cstring>
#include <initializer_list>

// The first VF number of a location (its index is the number - 16).
#define OXA_MIKA_VF_NUMBER_BASE 16
#define OXA_MIKA_VF_RESET_CHECKS 200
#define OXA_MIKA_VF_MBX_TIMEOUT 2000
#define OXA_MIKA_VF_OFFLOAD_CAPABILITIES 0x2055u
#define OXA_MIKA_VF_FAMILY 3
#define OXA_MIKA_STATISTICS_BYTES (8u * OXA_MIKA_STATISTICS_COUNT)
// The VF's registers (VF offsets, before the map).
#define OXA_MIKA_VF_CTRL 0x0000u
#define OXA_MIKA_VF_CTRL_RESET 0x04000000u
#define OXA_MIKA_VF_STATUS 0x0008u
#define OXA_MIKA_VF_LINKS 0x0010u
#define OXA_MIKA_VF_LINKS_UP (1u << 30)
#define OXA_MIKA_VF_LINKS_10G (1u << 29)
#define OXA_MIKA_VF_RX_PACKETS 0x101Cu
#define OXA_MIKA_VF_RX_OCTETS 0x1020u
#define OXA_MIKA_VF_RX_MULTICAST 0x1034u
#define OXA_MIKA_VF_TX_PACKETS 0x201Cu
#define OXA_MIKA_VF_TX_OCTETS 0x2020u
// The parent's VF configuration window.
#define OXA_MIKA_VFCFG_INDEX 0x11088u
#define OXA_MIKA_VFCFG_DATA 0x1108Cu
#define OXA_MIKA_VFCFG_ENABLE 0x80000000u
// Counters of the statistics block a VF keeps, and the wrap counts'
// places in the adapter structure.
#define OXA_MIKA_STAT_RX_PACKETS 58
#define OXA_MIKA_STAT_RX_MULTICAST 60
#define OXA_MIKA_STAT_TX_PACKETS 61
#define OXA_MIKA_STAT_RX_OCTETS 62
#define OXA_MIKA_STAT_TX_OCTETS 63
#define OXA_MIKA_STAT_RX_OCTETS_TOTAL 79
#define OXA_MIKA_STAT_RX_PACKETS_TOTAL 80
#define OXA_MIKA_STAT_TX_PACKETS_TOTAL 81
#define OXA_MIKA_WRAP_RX_PACKETS 0
#define OXA_MIKA_WRAP_TX_PACKETS 1
#define OXA_MIKA_WRAP_RX_OCTETS 2
#define OXA_MIKA_WRAP_TX_OCTETS 3

static BOOLEAN Global_MikaVfLinkChangeSeen = FALSE;

static u32 _OxaMikaVfIndex(OXA_ADAPTER_HANDLE adapter) {
    return adapter->Module3VfWord - OXA_MIKA_VF_NUMBER_BASE;
}

static u32 _OxaMikaVirtRead(OXA_ADAPTER_HANDLE adapter, u32 offset) {
    u32 value = 0;
    (void)OxaReadMacRegister32(adapter, offset, &value);
    return value;
}

static void _OxaMikaVirtWrite(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    (void)OxaWriteMacRegister32(adapter, offset, value);
}

// ---- Register and configuration access through the parent ----

static OXA_STATUS _OxaMikaVirtReadMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value) {
    return OxaReadMacRegister32(adapter->ParentHandle,
                                mika_virt_get_mac_register_offset(offset, _OxaMikaVfIndex(adapter)), value);
}

static OXA_STATUS _OxaMikaVirtWriteMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    return OxaWriteMacRegister32(adapter->ParentHandle,
                                 mika_virt_get_mac_register_offset(offset, _OxaMikaVfIndex(adapter)), value);
}

static u32 _OxaMikaVfConfigIndex(OXA_ADAPTER_HANDLE adapter, u32 dword) {
    return (_OxaMikaVfIndex(adapter) << 16) | OXA_MIKA_VFCFG_ENABLE | (dword * 4u);
}

OXA_STATUS _OxaMikaVirtReadPciConfig32(OXA_ADAPTER_HANDLE adapter, u32 dword, u32* value) {
    OXA_ADAPTER_HANDLE parent = adapter->ParentHandle;
    (void)OxaWriteMacRegister32(parent, OXA_MIKA_VFCFG_INDEX, _OxaMikaVfConfigIndex(adapter, dword));
    (void)OxaReadMacRegister32(parent, OXA_MIKA_VFCFG_DATA, value);
    (void)OxaWriteMacRegister32(parent, OXA_MIKA_VFCFG_INDEX, 0);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaVirtWritePciConfig32(OXA_ADAPTER_HANDLE adapter, u32 dword, u32 value) {
    OXA_ADAPTER_HANDLE parent = adapter->ParentHandle;
    (void)OxaWriteMacRegister32(parent, OXA_MIKA_VFCFG_INDEX, _OxaMikaVfConfigIndex(adapter, dword));
    (void)OxaWriteMacRegister32(parent, OXA_MIKA_VFCFG_DATA, value);
    (void)OxaWriteMacRegister32(parent, OXA_MIKA_VFCFG_INDEX, 0);
    return OXA_SUCCESS;
}

// ---- Reset and start ----

// The reset indication of the VF's mailbox (bits 6-7, as read now or
// collected before).
static BOOLEAN _OxaMikaVirtResetIndicated(mika_hw* hw) {
    const u32 before = hw->mbx.v2p_mailbox;
    const u32 value = mika_read_v2p_mailbox(hw);
    const BOOLEAN reset = ((value | before) & (MIKA_VFMAILBOX_RSTI | MIKA_VFMAILBOX_RSTD)) != 0;
    if (reset) {
        hw->mbx.stats.rsts++;
    }
    hw->mbx.v2p_mailbox &= ~(MIKA_VFMAILBOX_RSTI | MIKA_VFMAILBOX_RSTD);
    return reset;
}

OXA_STATUS _OxaMikaVirtResetHardware(OXA_ADAPTER_HANDLE adapter) {
    mika_hw* hw = OXA_MIKA_HW(adapter);
    if (hw->mac.ops.stop_adapter != nullptr) {
        (void)hw->mac.ops.stop_adapter(hw);
    }
    // The VF's own control register: the map applies the VF's index once.
    _OxaMikaVirtWrite(adapter, OXA_MIKA_VF_CTRL, _OxaMikaVirtRead(adapter, OXA_MIKA_VF_CTRL) | OXA_MIKA_VF_CTRL_RESET);
    (void)_OxaMikaVirtRead(adapter, OXA_MIKA_VF_STATUS);
    OxaDelayMicroseconds(1);
    if (_OxaMikaVirtResetIndicated(hw)) {
        BOOLEAN cleared = FALSE;
        for (u32 i = 0; i < OXA_MIKA_VF_RESET_CHECKS && !cleared; i++) {
            OxaDelayMicroseconds(5);
            cleared = !_OxaMikaVirtResetIndicated(hw);
        }
        if (!cleared) {
            return OXA_SUCCESS;
        }
    }
    hw->mbx.timeout = OXA_MIKA_VF_MBX_TIMEOUT;
    u32 msg[4] = {MIKA_VF_RESET, 0, 0, 0};
    (void)mika_write_posted_mbx(hw, msg, 1, 0);
    OxaDelayMilliseconds(10);
    (void)mika_read_posted_mbx(hw, msg, 4, 0);
    if (msg[0] != (MIKA_VF_RESET | MIKA_VT_MSGTYPE_ACK)) {
        return OXA_STATUS_INVALID_MAC_REGISTER();
    }
    memcpy(hw->mac.perm_addr, &msg[1], 4);
    hw->mac.perm_addr[4] = static_cast<u8>(msg[2]);
    hw->mac.perm_addr[5] = static_cast<u8>(msg[2] >> 8);
    hw->mac.mc_filter_type = static_cast<s32>(msg[3]);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaVirtInitHardware(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_RESET, "Entering _OxaMikaVirtInitHardware\n");
    if (!adapter->HardwareInitialized) {
        mika_hw* hw = OXA_MIKA_HW(adapter);
        OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_RESET, "Reading MAC Address from shared code\n");
        (void)OxaReadAdapterMacAddress(adapter, hw->mac.perm_addr);
        (void)_OxaMikaVirtResetHardware(adapter);
        OxaDelayMilliseconds(5);
        (void)mika_init_hw(hw);
        adapter->HardwareInitialized = 1;
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_RESET,
                            "Initialization skipped because NIC is already initialized.\n");
    }
    return 1;
}

static OXA_STATUS _OxaMikaVirtStopAdapter(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION, "_OxaMikaVirtStopAdapter: Begin ");
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION,
                        "Stopping the transmit unit, receive unit, and masking off interrupts\n");
    (void)OxaSetTransmitUnit(adapter, 0);
    (void)OxaSetReceiveUnit(adapter, 0);
    (void)OxaSetInterrupts(adapter, 0);
    OXA_MIKA_HW(adapter)->adapter_stopped = true;
    adapter->AdapterStopped = 1;
    OxaDelayMilliseconds(500);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaVirtStartAdapter(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION, "_OxaMikaVirtStartAdapter: Begin ");
    mika_hw* hw = OXA_MIKA_HW(adapter);
    if (!hw->adapter_stopped) {
        OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION, "Adapter is already started, exiting _OxaMikaVirtStartAdapter\n");
        return OXA_SUCCESS;
    }
    (void)OxaStopAdapter(adapter);
    const u32 top = adapter->InitFlags & 0xFF000000u;
    const BOOLEAN initialized = top != 0 && top != 0x80000000u;
    if (initialized) {
        (void)_OxaMikaVirtInitHardware(adapter);
    }
    OXA_ADAPTER_HANDLE parent = adapter->ParentHandle;
    for (u32 offset : {0x051E0u, 0x051E4u, 0x08110u, 0x08114u}) {
        (void)OxaWriteMacRegister32(parent, offset, 0xFFFFFFFFu);
    }
    if (adapter->InitFlags & OXA_INIT_FULL) {
        OXA_STATUS status = OxaAllocateTransmitResources(adapter, 0xFFFFFFFFu, 0);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION, "_OxaMikaVirtStartAdapter failed to allocate TX resources\n");
            return status;
        }
        status = OxaAllocateReceiveResources(adapter, 0xFFFFFFFFu, 0);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION, "_OxaMikaVirtStartAdapter failed to allocate RX resources\n");
            return status;
        }
        status = _OxaMikaVirtSetupTxRxResources(adapter);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION, "_OxaMikaVirtStartAdapter setup TX and RX resources\n");
            return status;
        }
        if (initialized) {
            OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION,
                                "Setting up tx/rx defaults by writing to several tx and rx registers\n");
            (void)_OxaMikaVirtSetupRxDefaultsOnQueue(adapter, 0);
        }
    }
    hw->adapter_stopped = false;
    adapter->AdapterStopped = 0;
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaVirtResetAdapter(OXA_ADAPTER_HANDLE adapter) {
    (void)OxaStopAdapter(adapter);
    adapter->HardwareInitialized = 0;
    return OxaStartAdapter(adapter);
}

static OXA_STATUS _OxaMikaVirtSetInterrupts(OXA_ADAPTER_HANDLE, u8) {
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaVirtReleaseAdapter(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_RELEASE, "_OxaMikaVirtReleaseAdapter: Begin ");
    if (adapter->InitFlags & OXA_INIT_FULL) {
        OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Stopping the adapter\n");
        (void)OxaStopAdapter(adapter);
        OxaDelayMilliseconds(10);
        adapter->HardwareInitialized = 0;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Freeing tx/rx resources\n");
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    if (mika != NULL) {
        (void)_OxaMikaFreeTransmitResources(adapter);
        (void)_OxaMikaFreeReceiveResources(adapter);
        _OxaFreeMemory(mika->TxQueues, __FILE__, __LINE__);
        _OxaFreeMemory(mika->RxQueues, __FILE__, __LINE__);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Unmapping registerset and flash\n");
    // The register window is the parent's: nothing of it is this VF's.
    adapter->RegisterWindow = 0;
    adapter->RegisterWindowPhysical = 0;
    _OxaFreeMemory(mika, __FILE__, __LINE__);
    adapter->ModulePrivate = NULL;
    OXA_ADAPTER_HANDLE parent = adapter->ParentHandle;
    adapter->ParentHandle = NULL;
    if (parent != NULL) {
        (void)OxaReleaseAdapter(parent);
    }
    return OXA_SUCCESS;
}

// ---- Link ----

static OXA_STATUS _OxaMikaVirtGetLinkState(OXA_ADAPTER_HANDLE adapter, OXA_LINK_STATE* state) {
    if (state == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 links = _OxaMikaVirtRead(adapter, OXA_MIKA_VF_LINKS);
    state->LinkEstablished = (links & OXA_MIKA_VF_LINKS_UP) != 0 ? 1 : 0;
    state->LinkSpeedDuplex = (links & OXA_MIKA_VF_LINKS_10G) != 0 ? 0x80u : 0x20u;
    state->MediaType = 4;
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaVirtResetLink(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS*, OXA_LINK_STATE* state) {
    if (state != NULL) {
        (void)OxaGetLinkState(adapter->ParentHandle, state);
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaVirtGetLinkCapabilities(OXA_ADAPTER_HANDLE adapter, u32* capabilities) {
    return OxaGetLinkCapabilities(adapter->ParentHandle, capabilities);
}

// TRUE once per process, on whichever VF asks first.
static BOOLEAN _OxaMikaVirtHasLinkChanged(OXA_ADAPTER_HANDLE adapter) {
    (void)_OxaMikaVirtRead(adapter, OXA_MIKA_VF_LINKS);
    if (Global_MikaVfLinkChangeSeen) {
        return FALSE;
    }
    Global_MikaVfLinkChangeSeen = TRUE;
    return TRUE;
}

static OXA_MEDIA_TYPE _OxaMikaVirtGetMediaType(OXA_ADAPTER_HANDLE adapter) {
    return OxaGetMediaType(adapter->ParentHandle);
}

// The parent's receive-address entry of the VF (VF number - 15).
static OXA_STATUS _OxaMikaVirtReadAdapterMacAddress(OXA_ADAPTER_HANDLE adapter, u8* address) {
    if (address == NULL) {
        return OXA_SUCCESS;
    }
    u64 pool = 0;
    u8 valid = 0;
    (void)OxaGetRarEntry(adapter->ParentHandle, adapter->Module3VfWord - (OXA_MIKA_VF_NUMBER_BASE - 1), address, &pool,
                         &valid);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaVirtInitializeOffloadCapabilities(OXA_ADAPTER_HANDLE adapter) {
    adapter->OffloadCapabilities = OXA_MIKA_VF_OFFLOAD_CAPABILITIES;
    return OXA_SUCCESS;
}

static i32 _OxaMikaVirtGetAdapterFamily(OXA_ADAPTER_HANDLE) {
    return OXA_MIKA_VF_FAMILY;
}

// ---- Statistics ----

// A free-running 32-bit counter into its 64-bit total: a reading below
// the total's low half has wrapped once more.
static void _OxaMikaVirtUpdateStat(u64* counter, u32 reading, u32* wraps) {
    if (reading < static_cast<u32>(*counter)) {
        (*wraps)++;
    }
    *counter = (static_cast<u64>(*wraps) << 32) | reading;
}

static OXA_STATUS _OxaMikaVirtUpdateTxRxStatistics(OXA_ADAPTER_HANDLE adapter, u8 transmit, u8 receive) {
    u64* stats = OXA_MIKA_INTERFACE(adapter)->Statistics;
    if (transmit) {
        _OxaMikaVirtUpdateStat(&stats[OXA_MIKA_STAT_TX_PACKETS_TOTAL],
                               _OxaMikaVirtRead(adapter, OXA_MIKA_VF_TX_PACKETS),
                               &adapter->StatisticsWraps[OXA_MIKA_WRAP_TX_PACKETS]);
    }
    if (receive) {
        _OxaMikaVirtUpdateStat(&stats[OXA_MIKA_STAT_RX_PACKETS_TOTAL],
                               _OxaMikaVirtRead(adapter, OXA_MIKA_VF_RX_PACKETS),
                               &adapter->StatisticsWraps[OXA_MIKA_WRAP_RX_PACKETS]);
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaVirtGetAdapterStatistics(OXA_ADAPTER_HANDLE adapter, void* buffer, u32 size) {
    u64* stats = OXA_MIKA_INTERFACE(adapter)->Statistics;
    (void)_OxaMikaVirtUpdateTxRxStatistics(adapter, 1, 1);
    stats[OXA_MIKA_STAT_TX_PACKETS] = stats[OXA_MIKA_STAT_TX_PACKETS_TOTAL];
    stats[OXA_MIKA_STAT_RX_PACKETS] = stats[OXA_MIKA_STAT_RX_PACKETS_TOTAL];
    _OxaMikaVirtUpdateStat(&stats[OXA_MIKA_STAT_RX_OCTETS_TOTAL], _OxaMikaVirtRead(adapter, OXA_MIKA_VF_RX_OCTETS),
                           &adapter->StatisticsWraps[OXA_MIKA_WRAP_RX_OCTETS]);
    stats[OXA_MIKA_STAT_RX_OCTETS] = stats[OXA_MIKA_STAT_RX_OCTETS_TOTAL];
    _OxaMikaVirtUpdateStat(&stats[OXA_MIKA_STAT_TX_OCTETS], _OxaMikaVirtRead(adapter, OXA_MIKA_VF_TX_OCTETS),
                           &adapter->StatisticsWraps[OXA_MIKA_WRAP_TX_OCTETS]);
    stats[OXA_MIKA_STAT_RX_MULTICAST] = _OxaMikaVirtRead(adapter, OXA_MIKA_VF_RX_MULTICAST);
    if (size < OXA_MIKA_STATISTICS_BYTES) {
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    memcpy(buffer, stats, OXA_MIKA_STATISTICS_BYTES);
    return OXA_SUCCESS;
}

// ---- Mail to and from the parent's driver (mailbox 0) ----

struct _OXA_MIKA_VF_MAIL {
    u16 Unused;
    u16 Size;
    u32 Words[16];
};

static OXA_STATUS _OxaMikaRcvVirtualFunctionMail(OXA_ADAPTER_HANDLE adapter, void* mail) {
    if (mail == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OXA_MIKA_VF_MAIL* m = static_cast<_OXA_MIKA_VF_MAIL*>(mail);
    mika_hw* hw = OXA_MIKA_HW(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "VF Receiving Message\n");
    for (u32 i = 0; i < 5001; i++) {
        if (mika_check_for_msg(hw, 0) == 0) {
            // A read that failed leaves stale words: no message then.
            return mika_read_mbx(hw, m->Words, m->Size, 0) == 0 ? OXA_SUCCESS : OXA_STATUS_TIMEOUT();
        }
        OxaDelayMilliseconds(1);
    }
    return OXA_STATUS_TIMEOUT();
}

static OXA_STATUS _OxaMikaSendVirtualFunctionMail(OXA_ADAPTER_HANDLE adapter, void* mail) {
    if (mail == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OXA_MIKA_VF_MAIL* m = static_cast<_OXA_MIKA_VF_MAIL*>(mail);
    mika_hw* hw = OXA_MIKA_HW(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "VF Sending Msg: Size = %d\t Data = %8.8x\n", static_cast<int>(m->Size),
                        m->Words[0]);
    s32 status = mika_write_mbx(hw, m->Words, m->Size, 0);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Waiting for ACK\n");
    if (status == 0) {
        status = MIKA_ERR_MBX;
        for (u32 i = 0; i < 1000 && status != 0; i++) {
            status = mika_check_for_ack(hw, 0);
            if (status != 0) {
                OxaDelayMilliseconds(5);
            }
        }
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Status = %8.8x\n", static_cast<u32>(status));
    return status == 0 ? OXA_SUCCESS : OXA_STATUS_TIMEOUT();
}

// ---- The VF's queues ----
//
// Queue q's registers are VF offsets; the VF's register access maps them
// onto the parent's queue 4 x index + q.

#define OXA_MIKA_VF_RDBAL(q) (0x1000u + 0x40u * (q))
#define OXA_MIKA_VF_RDBAH(q) (0x1004u + 0x40u * (q))
#define OXA_MIKA_VF_RDLEN(q) (0x1008u + 0x40u * (q))
#define OXA_MIKA_VF_RDH(q) (0x1010u + 0x40u * (q))
#define OXA_MIKA_VF_SRRCTL(q) (0x1014u + 0x40u * (q))
#define OXA_MIKA_VF_RDT(q) (0x1018u + 0x40u * (q))
#define OXA_MIKA_VF_RXDCTL(q) (0x1028u + 0x40u * (q))
#define OXA_MIKA_VF_TDBAL(q) (0x2000u + 0x40u * (q))
#define OXA_MIKA_VF_TDBAH(q) (0x2004u + 0x40u * (q))
#define OXA_MIKA_VF_TDLEN(q) (0x2008u + 0x40u * (q))
#define OXA_MIKA_VF_TDH(q) (0x2010u + 0x40u * (q))
#define OXA_MIKA_VF_TDT(q) (0x2018u + 0x40u * (q))
#define OXA_MIKA_VF_TXDCTL(q) (0x2028u + 0x40u * (q))
#define OXA_MIKA_VF_TDWBAL(q) (0x2038u + 0x40u * (q))
#define OXA_MIKA_VF_TDWBAH(q) (0x203Cu + 0x40u * (q))
#define OXA_MIKA_VF_QUEUE_ENABLE 0x02000000u
#define OXA_MIKA_VF_ENABLE_READBACKS 500
// The parent's registers the VF's units touch.
#define OXA_MIKA_PARENT_DMATXCTL 0x04A80u
#define OXA_MIKA_PARENT_RXCTRL 0x03000u
#define OXA_MIKA_PARENT_RDRXCTL 0x02F00u
#define OXA_MIKA_PARENT_VMOLR_BASE 0x0EFC0u  // + 4 x VF number
#define OXA_MIKA_PARENT_VMOLR_DEFAULTS 0x19000000u

static void _OxaMikaVirtSetBits(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 bits) {
    _OxaMikaVirtWrite(adapter, offset, _OxaMikaVirtRead(adapter, offset) | bits);
}

static void _OxaMikaVirtClearBits(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 bits) {
    _OxaMikaVirtWrite(adapter, offset, _OxaMikaVirtRead(adapter, offset) & ~bits);
}

static void _OxaMikaParentSetBits(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 bits) {
    OXA_ADAPTER_HANDLE parent = adapter->ParentHandle;
    u32 value = 0;
    (void)OxaReadMacRegister32(parent, offset, &value);
    (void)OxaWriteMacRegister32(parent, offset, value | bits);
}

// Sets a queue's enable bit and reads it back up to 500 times, 1 ms apart;
// TRUE once it reads set.
static BOOLEAN _OxaMikaVirtEnableQueue(OXA_ADAPTER_HANDLE adapter, u32 control) {
    _OxaMikaVirtSetBits(adapter, control, OXA_MIKA_VF_QUEUE_ENABLE);
    for (u32 i = 0; i < OXA_MIKA_VF_ENABLE_READBACKS; i++) {
        if (_OxaMikaVirtRead(adapter, control) & OXA_MIKA_VF_QUEUE_ENABLE) {
            return TRUE;
        }
        OxaDelayMilliseconds(1);
    }
    return FALSE;
}

static BOOLEAN _OxaMikaVirtIsQueueEnabled(OXA_ADAPTER_HANDLE adapter, u32 queue, u8 transmit) {
    const u32 control = transmit ? OXA_MIKA_VF_TXDCTL(queue) : OXA_MIKA_VF_RXDCTL(queue);
    return (_OxaMikaVirtRead(adapter, control) & OXA_MIKA_VF_QUEUE_ENABLE) != 0 ? TRUE : FALSE;
}

static OXA_STATUS _OxaMikaVirtSetTransmitUnit(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    if (enable == 0) {
        for (u32 q = 0; q < mika->TxQueueCount; q++) {
            if (_OxaMikaVirtIsQueueEnabled(adapter, q, 1)) {
                _OxaMikaVirtClearBits(adapter, OXA_MIKA_VF_TXDCTL(q), OXA_MIKA_VF_QUEUE_ENABLE);
            }
        }
        return OXA_SUCCESS;
    }
    _OxaMikaParentSetBits(adapter, OXA_MIKA_PARENT_DMATXCTL, 0x1u);
    if (!_OxaMikaVirtEnableQueue(adapter, OXA_MIKA_VF_TXDCTL(0))) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Unable to Set Transmit Path\n");
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaVirtSetReceiveUnit(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    OXA_ADAPTER_HANDLE parent = adapter->ParentHandle;
    u32 rxctrl = 0;
    (void)OxaReadMacRegister32(parent, OXA_MIKA_PARENT_RXCTRL, &rxctrl);
    if (enable == 0) {
        for (u32 q = 0; q < mika->RxQueueCount; q++) {
            _OxaMikaVirtClearBits(adapter, OXA_MIKA_VF_RXDCTL(q), OXA_MIKA_VF_QUEUE_ENABLE);
        }
        return OXA_SUCCESS;
    }
    for (u32 offset : {0x051E0u, 0x051E4u, 0x08110u, 0x08114u}) {
        (void)OxaWriteMacRegister32(parent, offset, 0xFFFFFFFFu);
    }
    const u32 queue = mika->CurrentRxQueue;
    (void)_OxaMikaVirtEnableQueue(adapter, OXA_MIKA_VF_RXDCTL(queue));
    const OXA_MIKA_RX_QUEUE* record = _OxaMikaRxRecord(adapter, queue);
    if (record != NULL && record->DescriptorCount != 0) {
        _OxaMikaVirtWrite(adapter, OXA_MIKA_VF_RDT(queue), record->DescriptorCount - 1);
    }
    if ((rxctrl & 0x1u) == 0) {
        (void)OxaWriteMacRegister32(parent, OXA_MIKA_PARENT_RXCTRL, rxctrl | 0x1u);
    }
    u32 rdrxctl = 0;
    (void)OxaReadMacRegister32(parent, OXA_MIKA_PARENT_RDRXCTL, &rdrxctl);
    if ((rdrxctl & (1u << 16)) == 0) {
        (void)OxaWriteMacRegister32(parent, OXA_MIKA_PARENT_RDRXCTL, rdrxctl | (1u << 12));
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaVirtSetupRxDefaultsOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    const u32 size = _OxaMikaBufferSize();
    u32 kilobytes = size / 1024u;
    if (size < 16384u && size % 1024u != 0) {
        kilobytes = 2;
    }
    const OXA_MIKA_RX_QUEUE* record = _OxaMikaRxRecord(adapter, queue);
    const u32 type = record != NULL ? record->DescriptorType : 0;
    u32 srrctl = _OxaMikaVirtRead(adapter, OXA_MIKA_VF_SRRCTL(queue));
    srrctl = (((srrctl & ~0x3Fu) | (kilobytes & 0x3Fu)) & 0xF83FC0FFu) | (type << 25);
    _OxaMikaVirtWrite(adapter, OXA_MIKA_VF_SRRCTL(queue), srrctl);
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Wrote 0x%08x to the VF SRRCTL%d\n", srrctl, static_cast<int>(queue));
    OXA_ADAPTER_HANDLE parent = adapter->ParentHandle;
    const u32 vmolrOffset = OXA_MIKA_PARENT_VMOLR_BASE + 4u * adapter->Module3VfWord;
    u32 vmolr = 0;
    (void)OxaReadMacRegister32(parent, vmolrOffset, &vmolr);
    vmolr |= OXA_MIKA_PARENT_VMOLR_DEFAULTS;
    (void)OxaWriteMacRegister32(parent, vmolrOffset, vmolr);
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Wrote 0x%08x to the VMOLR\n", vmolr);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaVirtSetupReceiveStructuresPerQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    OXA_MIKA_RX_QUEUE* record = _OxaMikaRxRecord(adapter, queue);
    if (record == NULL || record->Ring == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    record->HeadRegister = OXA_MIKA_VF_RDH(queue);
    record->TailRegister = OXA_MIKA_VF_RDT(queue);
    record->CompletedDescriptors = 0;
    record->DescriptorType = 1;
    for (u32 i = 0; i < record->DescriptorCount; i++) {
        const u64 physical = record->BufferPhysical != NULL && i < record->BufferCount ? record->BufferPhysical[i] : 0;
        const u64 words[2] = {physical, physical};
        OxaUtoKMemcpy(record->Ring + i * OXA_DESCRIPTOR_BYTES, words, OXA_DESCRIPTOR_BYTES);
        if (record->Shadow != NULL) {
            memset(record->Shadow + i * OXA_DESCRIPTOR_BYTES, 0, OXA_DESCRIPTOR_BYTES);
        }
    }
    (void)_OxaMikaVirtEnableQueue(adapter, OXA_MIKA_VF_RXDCTL(queue));
    (void)_OxaMikaVirtSetupRxDefaultsOnQueue(adapter, queue);
    _OxaMikaVirtWrite(adapter, OXA_MIKA_VF_RDBAL(queue), record->RingPhysicalLow);
    _OxaMikaVirtWrite(adapter, OXA_MIKA_VF_RDBAH(queue), record->RingPhysicalHigh);
    _OxaMikaVirtWrite(adapter, OXA_MIKA_VF_RDLEN(queue), record->DescriptorCount * OXA_DESCRIPTOR_BYTES);
    _OxaMikaVirtWrite(adapter, OXA_MIKA_VF_RDH(queue), 0);
    _OxaMikaVirtWrite(adapter, OXA_MIKA_VF_RDT(queue), record->DescriptorCount - 1);
    record->NextDescriptor = 0;
    return OXA_SUCCESS;
}

void _OxaMikaVirtWriteTransmitRegisterDefaults(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_TX_QUEUE* record, u32 queue) {
    _OxaMikaVirtWrite(adapter, OXA_MIKA_VF_TDBAL(queue), record->RingPhysicalLow);
    _OxaMikaVirtWrite(adapter, OXA_MIKA_VF_TDBAH(queue), record->RingPhysicalHigh);
    _OxaMikaVirtWrite(adapter, OXA_MIKA_VF_TDLEN(queue), record->DescriptorCount * OXA_DESCRIPTOR_BYTES);
    record->HeadRegister = OXA_MIKA_VF_TDH(queue);
    record->TailRegister = OXA_MIKA_VF_TDT(queue);
    _OxaMikaVirtWrite(adapter, record->HeadRegister, 0);
    _OxaMikaVirtWrite(adapter, record->TailRegister, 0);
    if (OxaGetCurrentResourceMethod(adapter, 1) == 4 && record->WriteBack != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Turning on head write-back feature.\n");
        OxaKMemset(record->WriteBack, 0, 4);
        _OxaMikaVirtWrite(adapter, OXA_MIKA_VF_TDWBAL(queue), record->WriteBackPhysicalLow | 1u);
        _OxaMikaVirtWrite(adapter, OXA_MIKA_VF_TDWBAH(queue), record->WriteBackPhysicalHigh);
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Wrote 0x%08X'0x%08X to VFTDWBAH'VFTDWBAL \n",
                            record->WriteBackPhysicalHigh, record->WriteBackPhysicalLow | 1u);
    }
}

void _OxaMikaVirtGiveRxDescToHardware(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 index) {
    OXA_MIKA_RX_QUEUE* record = _OxaMikaRxRecord(adapter, queue);
    if (record == NULL || record->Ring == 0 || index >= record->DescriptorCount) {
        return;
    }
    OXA_MIKA_DESCRIPTOR descriptor = _OxaMikaFetchDescriptor(record->Ring, index);
    _OxaMikaRenewRxDescriptor(record, index, &descriptor);
    _OxaMikaStoreDescriptor(record->Ring, index, &descriptor);
    _OxaMikaVirtWrite(adapter, record->TailRegister, index);
    record->NextDescriptor = index + 1 >= record->DescriptorCount ? 0 : index + 1;
}

static OXA_STATUS _OxaMikaVirtSetCurrentRxQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    if (mika->RxQueues == NULL || queue >= mika->RxQueueCount) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    mika->CurrentRxQueue = queue;
    if (mika->RxQueues[queue].Ring != 0) {
        return OXA_SUCCESS;
    }
    const OXA_STATUS status = _OxaMikaAllocateReceiveResourcesPerQueue(adapter, 0xFFFFFFFFu, 0, queue);
    if (status != OXA_SUCCESS) {
        return status;
    }
    (void)_OxaMikaVirtSetupReceiveStructuresPerQueue(adapter, queue);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaVirtSetCurrentTxQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    if (mika->TxQueues == NULL || queue >= mika->TxQueueCount) {
        return 1;
    }
    mika->CurrentTxQueue = queue;
    OXA_STATUS status = OXA_SUCCESS;
    OXA_MIKA_TX_QUEUE* record = &mika->TxQueues[queue];
    if (record->Ring == 0) {
        status = _OxaMikaAllocateTransmitResources(adapter, 0xFFFFFFFFu, 0);
        if (status == OXA_SUCCESS) {
            (void)_OxaMikaSetupTransmitStructuresPerQueue(adapter, record, queue);
        }
    }
    if (!_OxaMikaVirtIsQueueEnabled(adapter, queue, 1)) {
        _OxaMikaVirtSetBits(adapter, OXA_MIKA_VF_TXDCTL(queue), OXA_MIKA_VF_QUEUE_ENABLE);
    }
    return status;
}

static OXA_STATUS _OxaMikaVirtSetTxDescriptorType(OXA_ADAPTER_HANDLE adapter, u32 type) {
    if (type != 1) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET,
                            "_OxaMikaVirtSetTxDescriptorType forcing advanced descriptor type. %d was requested.\n",
                            static_cast<int>(type));
    }
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    for (u32 q = 0; mika->TxQueues != NULL && q < mika->TxQueueCount; q++) {
        if (mika->TxQueues[q].DescriptorType != 1) {
            mika->TxQueues[q].DescriptorType = 1;
            OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Setting TX descriptor type %d\n", 1);
        }
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaVirtSetRxDescriptorType(OXA_ADAPTER_HANDLE adapter, u32 type) {
    if (type != 1) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET,
                            "_OxaMikaVirtSetRxDescriptorType forcing advanced descriptor type. %d was requested.\n",
                            static_cast<int>(type));
    }
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    const u32 current = mika->CurrentRxQueue;
    for (u32 q = 0; mika->RxQueues != NULL && q < mika->RxQueueCount; q++) {
        OXA_MIKA_RX_QUEUE& record = mika->RxQueues[q];
        if (record.DescriptorType == 1) {
            continue;
        }
        record.DescriptorType = 1;
        if (record.Ring != 0) {
            (void)_OxaMikaVirtSetupRxDefaultsOnQueue(adapter, q);
        }
    }
    if (mika->CurrentRxQueue != current) {
        (void)OxaSetCurrentRxQueue(adapter, current);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaVirtSetupTxRxResources(OXA_ADAPTER_HANDLE adapter) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    for (u32 q = 0; mika->TxQueues != NULL && q < mika->TxQueueCount; q++) {
        mika->TxQueues[q].DescriptorType = 1;
    }
    for (u32 q = 0; mika->RxQueues != NULL && q < mika->RxQueueCount; q++) {
        mika->RxQueues[q].DescriptorType = 1;
    }
    return _OxaMikaSetupTxRxResources(adapter);
}

// The software counters of the VF's paths (Statistics 61/63 sent, 58/62
// received, the received bytes' total also in 79).
void _OxaMikaVirtCountFrame(OXA_ADAPTER_HANDLE adapter, BOOLEAN transmit, u32 length) {
    u64* stats = OXA_MIKA_INTERFACE(adapter)->Statistics;
    if (transmit) {
        stats[OXA_MIKA_STAT_TX_PACKETS] += 1;
        stats[OXA_MIKA_STAT_TX_OCTETS] += length;
        return;
    }
    stats[OXA_MIKA_STAT_RX_PACKETS] += 1;
    stats[OXA_MIKA_STAT_RX_OCTETS] += length;
    stats[OXA_MIKA_STAT_RX_OCTETS_TOTAL] = stats[OXA_MIKA_STAT_RX_OCTETS];
}

// The queue slots of the VF's table: its own unit, queue and descriptor
// type operations and the module's paths over the VF's records.
static void _OxaMikaVirtFillQueueFunctions(OXA_ADAPTER_HANDLE adapter) {
    OXA_ADAPTER_FUNCTIONS& f = adapter->Functions;
    _OxaMikaFillTxRxFunctions(adapter);
    // What a VF has no use for: blasting, moving rings, round-robin
    // arbitration, the PF's statistics feeds.
    f.AllocateTxBlastResources = NULL;
    f.ReleaseReceiveResourcesPerQueue = NULL;
    f.MoveAndSetupRxResourcesToQueue = NULL;
    f.DisableRxQueue = NULL;
    f.EnableTxRoundRobinQueue = NULL;
    f.LoadBlastPacket = NULL;
    f.BlastTransmitPackets = NULL;
    f.GetHwStatFailures = NULL;
    f.SetTransmitUnit = _OxaMikaVirtSetTransmitUnit;
    f.SetReceiveUnit = _OxaMikaVirtSetReceiveUnit;
    f.SetRxDescriptorType = _OxaMikaVirtSetRxDescriptorType;
    f.SetTxDescriptorType = _OxaMikaVirtSetTxDescriptorType;
    f.SetCurrentTxQueue = _OxaMikaVirtSetCurrentTxQueue;
    f.SetCurrentRxQueue = _OxaMikaVirtSetCurrentRxQueue;
    f.IsQueueEnabled = _OxaMikaVirtIsQueueEnabled;
}

// ---- The VF's operation table and its open ----

static void _OxaMikaVirtInitAdapterFunctions(OXA_ADAPTER_HANDLE adapter) {
    OXA_ADAPTER_FUNCTIONS& f = adapter->Functions;
    memset(&f, 0, sizeof(f));
    _OxaMikaVirtFillQueueFunctions(adapter);
    f.ReleaseAdapter = _OxaMikaVirtReleaseAdapter;
    f.StartAdapter = _OxaMikaVirtStartAdapter;
    f.StopAdapter = _OxaMikaVirtStopAdapter;
    f.ResetAdapter = _OxaMikaVirtResetAdapter;
    f.ReadMacRegister32 = _OxaMikaVirtReadMacRegister32;
    f.WriteMacRegister32 = _OxaMikaVirtWriteMacRegister32;
    f.SetInterrupts = _OxaMikaVirtSetInterrupts;
    f.ResetLink = _OxaMikaVirtResetLink;
    f.GetLinkState = _OxaMikaVirtGetLinkState;
    f.GetLinkCapabilities = _OxaMikaVirtGetLinkCapabilities;
    f.HasLinkChanged = _OxaMikaVirtHasLinkChanged;
    f.ReadAdapterMacAddress = _OxaMikaVirtReadAdapterMacAddress;
    f.GetAdapterStatistics = _OxaMikaVirtGetAdapterStatistics;
    f.UpdateTxRxStatistics = _OxaMikaVirtUpdateTxRxStatistics;
    f.GetMediaType = _OxaMikaVirtGetMediaType;
    f.InitializeOffloadCapabilities = _OxaMikaVirtInitializeOffloadCapabilities;
    f.SendVirtualMail = _OxaMikaSendVirtualFunctionMail;
    f.ReceiveVirtualMail = _OxaMikaRcvVirtualFunctionMail;
    f.GetAdapterFamily = _OxaMikaVirtGetAdapterFamily;
}

// Gives back what a failed open took after the parent was opened: the
// queue records, the private block and the parent.
static OXA_STATUS _OxaMikaVirtFailInitialization(OXA_ADAPTER_HANDLE adapter, OXA_STATUS status) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    if (mika != NULL) {
        _OxaFreeMemory(mika->TxQueues, __FILE__, __LINE__);
        _OxaFreeMemory(mika->RxQueues, __FILE__, __LINE__);
        _OxaFreeMemory(mika, __FILE__, __LINE__);
    }
    adapter->ModulePrivate = NULL;
    adapter->RegisterWindow = 0;
    adapter->RegisterWindowPhysical = 0;
    memset(&adapter->Functions, 0, sizeof(adapter->Functions));
    if (adapter->ParentHandle != NULL) {
        (void)OxaReleaseAdapter(adapter->ParentHandle);
        adapter->ParentHandle = NULL;
    }
    return status;
}

template <typename Record>
static Record* _OxaMikaVirtAllocateQueues(u32 count) {
    Record* records = static_cast<Record*>(_OxaAllocateMemory(count * sizeof(Record), __FILE__, __LINE__));
    if (records != NULL) {
        memset(records, 0, count * sizeof(Record));
    }
    return records;
}

OXA_STATUS _OxaMikaVirtInitializeAdapter(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* device,
                                         OXA_ADAPTER_HANDLE* handle) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_INITIALIZATION, "Entering _OxaMikaInitializeAdapter\n");
    if (handle == NULL || device == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE adapter = *handle;
    if (adapter == NULL) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(location0, location1, location2, location3);
    OXA_DEVICE_LOCATION parentLocation;
    memset(&parentLocation, 0, sizeof(parentLocation));
    OXA_STATUS status = OxaGetDeviceLocationFromPciExpressSlot(static_cast<u16>(location2), &parentLocation);
    if (status != OXA_SUCCESS) {
        return status;
    }
    // A routing byte that wrapped would reach the PF's or another VF's
    // registers: refused before the parent is touched.
    if (_OxaMikaVfLocationWrapped(&location, &parentLocation)) {
        return OXA_STATUS_INVALID_PCI_SLOT();
    }
    OXA_MIKA_ADAPTER_INTERFACE* mika = static_cast<OXA_MIKA_ADAPTER_INTERFACE*>(
        _OxaAllocateMemory(sizeof(OXA_MIKA_ADAPTER_INTERFACE), __FILE__, __LINE__));
    if (mika == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    memset(mika, 0, sizeof(*mika));
    adapter->ModulePrivate = mika;

    const _OXA_LOCATION_WORDS pw = OxaLocationWords(&parentLocation);
    OXA_ADAPTER_HANDLE parent = NULL;
    status = OxaInitializeAdapter(pw.Word[0], pw.Word[1], pw.Word[2], pw.Word[3], NULL, &parent, 0);
    if (status != OXA_SUCCESS) {
        return _OxaMikaVirtFailInitialization(adapter, status);
    }
    adapter->ParentHandle = parent;
    adapter->ParentLocation = parentLocation;
    adapter->VirtualFunction = 1;
    adapter->Module3VfWord = static_cast<u32>(_OxaMikaGetVfNumber(location0));

    if (!_OxaMikaSetMacTypeFromPci(adapter)) {
        return _OxaMikaVirtFailInitialization(adapter, OXA_STATUS_INIT_FAILED());
    }
    if (parent->RegisterWindow == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION,
                            "Register set address for parent is NULL. Cannot continue init\n");
        return _OxaMikaVirtFailInitialization(adapter, OXA_STATUS_INIT_FAILED());
    }
    adapter->RegisterWindow = parent->RegisterWindow;
    adapter->RegisterWindowPhysical = parent->RegisterWindowPhysical;

    _OxaMikaVirtInitAdapterFunctions(adapter);
    memset(mika->Statistics, 0, sizeof(mika->Statistics));
    mika_hw* hw = &mika->Hw;
    memset(hw, 0, sizeof(*hw));
    hw->csr_base = reinterpret_cast<u8*>(adapter->RegisterWindow);
    hw->adapter = adapter;
    hw->adapter_stopped = true;
    hw->device_id = adapter->VendorInfo.DeviceId;
    hw->vendor_id = adapter->VendorInfo.VendorId;
    hw->subsystem_device_id = adapter->VendorInfo.SubsystemId;
    hw->subsystem_vendor_id = adapter->VendorInfo.SubsystemVendorId;
    hw->revision_id = adapter->VendorInfo.RevisionId;
    (void)mika_init_shared_code(hw);
    // The VF's mailbox table, as the PF's open sets up its own: without it
    // no posted operation, reset handshake or mail would work.
    if (hw->mbx.ops.init_params != nullptr) {
        (void)hw->mbx.ops.init_params(hw);
    }
    memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));

    mika->TxQueueCount = mika_get_num_of_tx_queues(hw);
    mika->RxQueueCount = mika_get_num_of_rx_queues(hw);
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Queue Counts: Tx = %d, Rx = %d\n",
                        static_cast<int>(mika->TxQueueCount), static_cast<int>(mika->RxQueueCount));
    mika->TxQueues = _OxaMikaVirtAllocateQueues<OXA_MIKA_TX_QUEUE>(mika->TxQueueCount);
    mika->RxQueues = _OxaMikaVirtAllocateQueues<OXA_MIKA_RX_QUEUE>(mika->RxQueueCount);
    if (mika->TxQueues == NULL || mika->RxQueues == NULL) {
        return _OxaMikaVirtFailInitialization(adapter, OXA_STATUS_RESOURCE_ALLOCATION());
    }
    const u32 largest = OxaGetMaximumContiguousAllocationSize();
    adapter->MaxPacketSize = largest < 16384u ? largest : 16384u;
    return OXA_SUCCESS;
}
