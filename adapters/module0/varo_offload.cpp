// Module 0's offload mode and the offload fields of its descriptors: the
// features switched on or off when the mode changes (receive checksum bits,
// segmentation, link security, IPsec, timesync, congestion-management tag,
// RSS, tuple filters), the two-queue arbiter set-up, the packet context
// that the packet builder stores, the fields each feature adds to a
// transmitted frame's data and context descriptors, and the results the
// receive descriptors report.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"

#include <cstring>

// Offload-mode bits.
#define OXA_OFFLOAD_IPV4_TX_CHECKSUM 0x00000001u
#define OXA_OFFLOAD_L4_TX_CHECKSUM 0x00000004u
#define OXA_OFFLOAD_TX_CHECKSUM_OTHER 0x00000008u
#define OXA_OFFLOAD_IPV4_RX_CHECKSUM 0x00000010u
#define OXA_OFFLOAD_IPV6_RX_CHECKSUM 0x00000020u
#define OXA_OFFLOAD_L4_RX_CHECKSUM 0x000000C0u
#define OXA_OFFLOAD_SEGMENTATION 0x00002000u
#define OXA_OFFLOAD_MACSEC 0x00004000u
#define OXA_OFFLOAD_IPSEC 0x00008000u
#define OXA_OFFLOAD_TIMESYNC 0x00010000u
#define OXA_OFFLOAD_TUPLE_FILTERS 0x04040000u
#define OXA_OFFLOAD_CM_TAG 0x00080000u
#define OXA_OFFLOAD_SCTP_TX_CHECKSUM 0x00200000u
#define OXA_OFFLOAD_SCTP_RX_CHECKSUM 0x00400000u
#define OXA_OFFLOAD_RSS 0x01000000u

// ---- Receive checksum switches and segmentation ----

static OXA_STATUS _OxaVaroChangeRxChecksum(OXA_ADAPTER_HANDLE adapter, u32 bit, BOOLEAN on) {
    u32 value = _OxaVaroRead(adapter, LUMO_RXCSUM);
    value = on ? (value | bit) : (value & ~bit);
    _OxaVaroWrite(adapter, LUMO_RXCSUM, value);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroEnableIpVer4RxChecksumOffloadMode(OXA_ADAPTER_HANDLE adapter) {
    return _OxaVaroChangeRxChecksum(adapter, 0x100u, TRUE);
}
OXA_STATUS _OxaVaroDisableIpVer4RxChecksumOffloadMode(OXA_ADAPTER_HANDLE adapter) {
    return _OxaVaroChangeRxChecksum(adapter, 0x100u, FALSE);
}
OXA_STATUS _OxaVaroEnableTcpUdpRxChecksumOffloadMode(OXA_ADAPTER_HANDLE adapter) {
    return _OxaVaroChangeRxChecksum(adapter, 0x200u, TRUE);
}
OXA_STATUS _OxaVaroDisableTcpUdpRxChecksumOffloadMode(OXA_ADAPTER_HANDLE adapter) {
    return _OxaVaroChangeRxChecksum(adapter, 0x200u, FALSE);
}
OXA_STATUS _OxaVaroEnableIpVer6RxChecksumOffloadMode(OXA_ADAPTER_HANDLE adapter) {
    return _OxaVaroChangeRxChecksum(adapter, 0x400u, TRUE);
}
OXA_STATUS _OxaVaroDisableIpVer6RxChecksumOffloadMode(OXA_ADAPTER_HANDLE adapter) {
    return _OxaVaroChangeRxChecksum(adapter, 0x400u, FALSE);
}
OXA_STATUS _OxaVaroEnableSctpRxChecksumOffloadMode(OXA_ADAPTER_HANDLE adapter) {
    return _OxaVaroChangeRxChecksum(adapter, 0x800u, TRUE);
}
OXA_STATUS _OxaVaroDisableSctpRxChecksumOffloadMode(OXA_ADAPTER_HANDLE adapter) {
    return _OxaVaroChangeRxChecksum(adapter, 0x800u, FALSE);
}

OXA_STATUS _OxaVaroEnableTsoOffloadMode(OXA_ADAPTER_HANDLE adapter) {
    _OxaVaroWrite(adapter, LUMO_TCTL, _OxaVaroRead(adapter, LUMO_TCTL) | 0x8u);
    return OXA_SUCCESS;
}

// ---- Congestion-management tag ----

OXA_STATUS _OxaVaroSetupCmTagOffload(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (OXA_VARO_TYPE(adapter) != OXA_VARO_MAC_ZQP) {
        return enable != 0 ? OXA_STATUS_FEATURE_UNSUPPORTED() : OXA_SUCCESS;
    }
    if (enable == 1) {
        _OxaVaroWrite(adapter, LUMO_CTRL_EXT, _OxaVaroRead(adapter, LUMO_CTRL_EXT) | 0x20000000u);
        _OxaVaroWrite(adapter, LUMO_CM_CONTROL, (_OxaVaroRead(adapter, LUMO_CM_CONTROL) | 0x3u) & ~0x80000000u);
        _OxaVaroWrite(adapter, LUMO_CM_ETHERTYPE, _OxaVaroRead(adapter, LUMO_CM_ETHERTYPE) | 0x88860000u);
    } else {
        _OxaVaroWrite(adapter, LUMO_CTRL_EXT, _OxaVaroRead(adapter, LUMO_CTRL_EXT) & ~0x20000000u);
        _OxaVaroWrite(adapter, LUMO_CM_CONTROL, _OxaVaroRead(adapter, LUMO_CM_CONTROL) & ~0x80000003u);
    }
    return OXA_SUCCESS;
}

// ---- The offload mode ----

// One feature switch of a mode change: the bits that select it and what
// runs for it.
struct _OXA_VARO_OFFLOAD_STEP {
    u32 bits;
    OXA_STATUS (*run)(OXA_ADAPTER_HANDLE adapter, u32 newMode);
};

static OXA_STATUS _OxaVaroStepNone(OXA_ADAPTER_HANDLE, u32) {
    return OXA_SUCCESS;
}
static OXA_STATUS _OxaVaroStepTsoOn(OXA_ADAPTER_HANDLE a, u32) {
    return _OxaVaroEnableTsoOffloadMode(a);
}
static OXA_STATUS _OxaVaroStepL4On(OXA_ADAPTER_HANDLE a, u32) {
    return _OxaVaroEnableTcpUdpRxChecksumOffloadMode(a);
}
static OXA_STATUS _OxaVaroStepL4Off(OXA_ADAPTER_HANDLE a, u32) {
    return _OxaVaroDisableTcpUdpRxChecksumOffloadMode(a);
}
static OXA_STATUS _OxaVaroStepIpv4On(OXA_ADAPTER_HANDLE a, u32) {
    return _OxaVaroEnableIpVer4RxChecksumOffloadMode(a);
}
static OXA_STATUS _OxaVaroStepIpv4Off(OXA_ADAPTER_HANDLE a, u32) {
    return _OxaVaroDisableIpVer4RxChecksumOffloadMode(a);
}
static OXA_STATUS _OxaVaroStepIpv6On(OXA_ADAPTER_HANDLE a, u32) {
    return _OxaVaroEnableIpVer6RxChecksumOffloadMode(a);
}
static OXA_STATUS _OxaVaroStepIpv6Off(OXA_ADAPTER_HANDLE a, u32) {
    return _OxaVaroDisableIpVer6RxChecksumOffloadMode(a);
}
static OXA_STATUS _OxaVaroStepSctpOn(OXA_ADAPTER_HANDLE a, u32) {
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Checksum offload mode enabled\n");
    return _OxaVaroEnableSctpRxChecksumOffloadMode(a);
}
static OXA_STATUS _OxaVaroStepSctpOff(OXA_ADAPTER_HANDLE a, u32) {
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Checksum offload mode enabled\n");
    return _OxaVaroDisableSctpRxChecksumOffloadMode(a);
}
static OXA_STATUS _OxaVaroStepMacSecOn(OXA_ADAPTER_HANDLE a, u32) {
    return _OxaVaroSetupMacSecOffload(a, 0, 1);
}
static OXA_STATUS _OxaVaroStepMacSecOff(OXA_ADAPTER_HANDLE a, u32) {
    return _OxaVaroSetupMacSecOffload(a, 0, 0);
}
static OXA_STATUS _OxaVaroStepIpSecOn(OXA_ADAPTER_HANDLE a, u32 newMode) {
    // The two security engines do not run together.
    if ((newMode & OXA_OFFLOAD_MACSEC) != 0) {
        return OXA_STATUS_FEATURE_UNSUPPORTED();
    }
    return _OxaVaroSetupIpSecOffload(a, 0, 1);
}
static OXA_STATUS _OxaVaroStepIpSecOff(OXA_ADAPTER_HANDLE a, u32) {
    return _OxaVaroSetupIpSecOffload(a, 0, 0);
}
static OXA_STATUS _OxaVaroStepTimesyncOn(OXA_ADAPTER_HANDLE a, u32) {
    return _OxaVaroSetupTimesyncOffload(a, 0, 1);
}
static OXA_STATUS _OxaVaroStepTimesyncOff(OXA_ADAPTER_HANDLE a, u32) {
    return _OxaVaroSetupTimesyncOffload(a, 0, 0);
}
static OXA_STATUS _OxaVaroStepCmTagOn(OXA_ADAPTER_HANDLE a, u32) {
    return _OxaVaroSetupCmTagOffload(a, 1);
}
static OXA_STATUS _OxaVaroStepCmTagOff(OXA_ADAPTER_HANDLE a, u32) {
    return _OxaVaroSetupCmTagOffload(a, 0);
}
static OXA_STATUS _OxaVaroStepRssOn(OXA_ADAPTER_HANDLE a, u32) {
    return _OxaVaroSetupRss(a, 1);
}
static OXA_STATUS _OxaVaroStepRssOff(OXA_ADAPTER_HANDLE a, u32) {
    return _OxaVaroSetupRss(a, 0);
}
static OXA_STATUS _OxaVaroStepTuplesOn(OXA_ADAPTER_HANDLE a, u32) {
    return _OxaVaroSetupTupleFilters(a, 1);
}
static OXA_STATUS _OxaVaroStepTuplesOff(OXA_ADAPTER_HANDLE a, u32) {
    return _OxaVaroSetupTupleFilters(a, 0);
}

// The switching order for the bits that come on; segmentation first.
static const _OXA_VARO_OFFLOAD_STEP Global_VaroOffloadOnSteps[] = {
    {OXA_OFFLOAD_SEGMENTATION, _OxaVaroStepTsoOn},
    {OXA_OFFLOAD_IPV4_TX_CHECKSUM | OXA_OFFLOAD_L4_TX_CHECKSUM | OXA_OFFLOAD_TX_CHECKSUM_OTHER, _OxaVaroStepNone},
    {OXA_OFFLOAD_L4_RX_CHECKSUM, _OxaVaroStepL4On},
    {OXA_OFFLOAD_IPV4_RX_CHECKSUM, _OxaVaroStepIpv4On},
    {OXA_OFFLOAD_IPV6_RX_CHECKSUM, _OxaVaroStepIpv6On},
    {OXA_OFFLOAD_SCTP_RX_CHECKSUM, _OxaVaroStepSctpOn},
    {OXA_OFFLOAD_MACSEC, _OxaVaroStepMacSecOn},
    {OXA_OFFLOAD_IPSEC, _OxaVaroStepIpSecOn},
    {OXA_OFFLOAD_TIMESYNC, _OxaVaroStepTimesyncOn},
    {OXA_OFFLOAD_CM_TAG, _OxaVaroStepCmTagOn},
    {OXA_OFFLOAD_RSS, _OxaVaroStepRssOn},
    {OXA_OFFLOAD_TUPLE_FILTERS, _OxaVaroStepTuplesOn},
};

// The bits that go off; segmentation has no off step (transmit control
// bit 3 stays set).
static const _OXA_VARO_OFFLOAD_STEP Global_VaroOffloadOffSteps[] = {
    {OXA_OFFLOAD_L4_RX_CHECKSUM, _OxaVaroStepL4Off},
    {OXA_OFFLOAD_IPV4_RX_CHECKSUM, _OxaVaroStepIpv4Off},
    {OXA_OFFLOAD_IPV6_RX_CHECKSUM, _OxaVaroStepIpv6Off},
    {OXA_OFFLOAD_SCTP_RX_CHECKSUM, _OxaVaroStepSctpOff},
    {OXA_OFFLOAD_MACSEC, _OxaVaroStepMacSecOff},
    {OXA_OFFLOAD_IPSEC, _OxaVaroStepIpSecOff},
    {OXA_OFFLOAD_TIMESYNC, _OxaVaroStepTimesyncOff},
    {OXA_OFFLOAD_CM_TAG, _OxaVaroStepCmTagOff},
    {OXA_OFFLOAD_RSS, _OxaVaroStepRssOff},
    {OXA_OFFLOAD_TUPLE_FILTERS, _OxaVaroStepTuplesOff},
};

OXA_STATUS _OxaVaroSetOffloadMode(OXA_ADAPTER_HANDLE adapter, u32 mode) {
    if (OXA_VARO_TYPE(adapter) < 20) {
        return OXA_STATUS_FEATURE_UNSUPPORTED();
    }
    const u32 old = OxaGetOffloadMode(adapter);
    const u32 on = mode & ~old;
    const u32 off = old & ~mode;
    // Every step runs, but the first failure is the answer: a later step's
    // success must not hide a feature that never came on (the core would
    // store a mode that includes it).
    OXA_STATUS result = OXA_SUCCESS;
    for (const _OXA_VARO_OFFLOAD_STEP& step : Global_VaroOffloadOnSteps) {
        if ((on & step.bits) != 0) {
            const OXA_STATUS status = step.run(adapter, mode);
            if (result == OXA_SUCCESS) {
                result = status;
            }
        }
    }
    for (const _OXA_VARO_OFFLOAD_STEP& step : Global_VaroOffloadOffSteps) {
        if ((off & step.bits) != 0) {
            const OXA_STATUS status = step.run(adapter, mode);
            if (result == OXA_SUCCESS) {
                result = status;
            }
        }
    }
    return result;
}

// ---- The two-queue arbiter ----

OXA_STATUS _OxaVaroSetHwDceArbiterConfiguration(OXA_ADAPTER_HANDLE adapter, u8 enable, void* configuration) {
    if (configuration != NULL) {
        const u32 pairs = 2;
        memcpy(configuration, &pairs, sizeof(pairs));
    }
    if (OXA_VARO_TYPE(adapter) == OXA_VARO_MAC_ZQP && enable == 1) {
        OxaMaskedDebugPrint(OXA_DEBUG_TRANSMIT_SETUP | OXA_DEBUG_RECEIVE_SETUP,
                            "Setting TX FIFO size to 2 buffers of 20K\n");
        _OxaVaroWrite(adapter, LUMO_TXPBS, 0x00140014u);
        OxaMaskedDebugPrint(OXA_DEBUG_TRANSMIT_SETUP | OXA_DEBUG_RECEIVE_SETUP,
                            "Setting RX FIFO size to 2 buffers of 32K\n");
        _OxaVaroWrite(adapter, LUMO_RXPBS, 0x00200020u);
        _OxaVaroWrite(adapter, LUMO_CTRL_EXT, _OxaVaroRead(adapter, LUMO_CTRL_EXT) | 0x20000000u);
        _OxaVaroWrite(adapter, LUMO_MRQC, _OxaVaroRead(adapter, LUMO_MRQC) | 0x1u);
        OxaSetTxDescriptorType(adapter, 1);
        OxaSetRxDescriptorType(adapter, 1);
        OXA_STATUS status = OXA_SUCCESS;
        for (u32 i = 0; i < 2; i++) {
            OxaSetCurrentTxQueue(adapter, 8 * i);
            status = OxaSetCurrentRxQueue(adapter, 8 * i);
        }
        return status;
    }
    OxaFreeReceiveResources(adapter);
    OxaSetCurrentTxQueue(adapter, 0);
    OxaSetCurrentRxQueue(adapter, 0);
    return OXA_SUCCESS;
}

// ---- The packet context ----

OXA_STATUS _OxaVaroUpdatePacketContextInfo(OXA_ADAPTER_HANDLE adapter, OXA_PACKET_CONTEXT* context) {
    if (context == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    // The fields that change from frame to frame of one test (the header
    // flags, and the payload length where the advanced layout carries it
    // in the data descriptor) do not make the context a new one.
    // Field by field: the record's padding bytes are nobody's.
    const OXA_PACKET_CONTEXT& old = adapter->PacketContext;
    const OXA_PACKET_CONTEXT& c = *context;
    const BOOLEAN payloadCounts = OXA_VARO_TYPE(adapter) < 60;
    const BOOLEAN differs =
        old.MacHeaderLength != c.MacHeaderLength || old.IpHeaderLength != c.IpHeaderLength || old.IsIpv4 != c.IsIpv4 ||
        old.L4HeaderLength != c.L4HeaderLength || old.L4Type != c.L4Type || old.IsSnap != c.IsSnap ||
        old.TcpChecksumOffset != c.TcpChecksumOffset || old.L4HeaderOffset != c.L4HeaderOffset ||
        old.MaximumSegmentSize != c.MaximumSegmentSize || (payloadCounts && old.PayloadLength != c.PayloadLength) ||
        old.ContextWord != c.ContextWord || old.TrailerLength != c.TrailerLength;
    adapter->PacketContext = c;
    if (differs) {
        adapter->PacketContext.Changed = 1;
    }
    return OXA_SUCCESS;
}

// ---- Transmit descriptor fields ----

// The descriptor words of the module's ring layouts.
struct _OXA_VARO_OFFLOAD_DESCRIPTOR {
    u32 d[4];
};

#define OXA_VARO_OPTIONS_IP_CHECKSUM 0x100u
#define OXA_VARO_OPTIONS_L4_CHECKSUM 0x200u

OXA_STATUS _OxaVaroSetupExtDescTxOffload(OXA_ADAPTER_HANDLE adapter, u32 queue, void* dataIn, void* contextIn) {
    (void)queue;
    const u32 type = OXA_VARO_TYPE(adapter);
    if (type < 20 || type > 59) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    u32* data = static_cast<u32*>(dataIn);
    u32* context = static_cast<u32*>(contextIn);
    const u32 mode = adapter->OffloadMode;
    const BOOLEAN segment = (mode & OXA_OFFLOAD_SEGMENTATION) != 0;
    const OXA_PACKET_CONTEXT& packet = adapter->PacketContext;
    if (data != NULL) {
        data[2] |= 0x02000000u;
        if (segment) {
            data[2] |= 0x04000000u;
        }
        data[2] |= 0x29100000u;
        data[3] |= OXA_VARO_OPTIONS_IP_CHECKSUM;
        if ((mode & (OXA_OFFLOAD_L4_TX_CHECKSUM | OXA_OFFLOAD_SEGMENTATION)) != 0) {
            data[3] |= OXA_VARO_OPTIONS_IP_CHECKSUM | OXA_VARO_OPTIONS_L4_CHECKSUM;
        }
    }
    if (context != NULL) {
        context[2] = packet.IsIpv4 == 1 ? (context[2] | 0x02000000u) : (context[2] & ~0x02000000u);
        context[2] = packet.L4Type == 1 ? (context[2] | 0x01000000u) : (context[2] & ~0x01000000u);
        context[2] |= 0x20000000u;
        const u32 start = packet.MacHeaderLength & 0xFFu;
        const u32 offset = (packet.MacHeaderLength + packet.ContextWord) & 0xFFu;
        const u32 end = (packet.MacHeaderLength + packet.IpHeaderLength - 1u) & 0xFFFFu;
        context[0] |= start | offset << 8 | end << 16;
        context[1] |= (packet.L4HeaderOffset & 0xFFu) | (packet.TcpChecksumOffset & 0xFFu) << 8;
        if (segment) {
            const u32 header = (packet.L4HeaderLength + packet.MacHeaderLength + packet.IpHeaderLength) & 0xFFu;
            context[2] |= 0x24000000u | (packet.PayloadLength & 0xFFFFFu);
            context[3] |= packet.MaximumSegmentSize << 16 | header << 8;
            if (packet.IsSnap == 1) {
                context[2] |= 0x40000000u;
            }
        }
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Context Desc: Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n",
                            context[1], context[0], context[3], context[2]);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroSetupAdvDescTxOffload(OXA_ADAPTER_HANDLE adapter, u32 queue, void* dataIn, void* contextIn,
                                         u8* needed) {
    (void)queue;
    if (OXA_VARO_TYPE(adapter) < 60) {
        if (needed != NULL) {
            *needed = 0;
        }
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    u32* data = static_cast<u32*>(dataIn);
    u32* context = static_cast<u32*>(contextIn);
    const u32 mode = adapter->OffloadMode;
    const BOOLEAN segment = (mode & OXA_OFFLOAD_SEGMENTATION) != 0;
    const OXA_PACKET_CONTEXT& packet = adapter->PacketContext;
    if (data != NULL) {
        data[2] |= 0x02000000u;
        if ((mode & (OXA_OFFLOAD_IPV4_TX_CHECKSUM | OXA_OFFLOAD_L4_TX_CHECKSUM | OXA_OFFLOAD_SEGMENTATION)) != 0) {
            data[3] |= OXA_VARO_OPTIONS_IP_CHECKSUM | OXA_VARO_OPTIONS_L4_CHECKSUM;
        } else {
            data[3] |= OXA_VARO_OPTIONS_L4_CHECKSUM;
        }
        if (segment) {
            data[2] |= 0x80000000u;
            data[3] |= static_cast<u32>(packet.PayloadLength) << 14;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_TRANSMIT_SETUP | OXA_DEBUG_RECEIVE_SETUP | OXA_DEBUG_TXRX_LOOPING,
                            "\nDataDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", data[0], data[1], data[2],
                            data[3]);
    }
    if (context != NULL) {
        if (needed != NULL) {
            *needed = 1;
        }
        context[2] = packet.IsIpv4 == 1 ? (context[2] | 0x400u) : (context[2] & ~0x400u);
        context[2] &= ~0x1800u;
        if (packet.L4Type == 1) {
            context[2] |= 0x800u;
        } else if (packet.L4Type == 2) {
            context[2] |= 0x1000u;
        }
        context[2] |= 0x20200000u;
        context[0] |= static_cast<u32>(packet.MacHeaderLength) << 9 | (packet.IpHeaderLength & 0xFFu);
        if (segment) {
            context[3] |= packet.MaximumSegmentSize << 16 | (packet.L4HeaderLength & 0xFFu) << 8;
            if (packet.IsSnap == 1) {
                context[2] |= 0x200u;
            }
        }
        OxaMaskedDebugPrint(OXA_DEBUG_TRANSMIT_SETUP | OXA_DEBUG_RECEIVE_SETUP | OXA_DEBUG_TXRX_LOOPING,
                            "\nContextDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", context[0], context[1],
                            context[2], context[3]);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroSetupTxOffloadInDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, void* data, void* context, u8* needed) {
    const u32 type = OXA_VARO_TYPE(adapter);
    if (type >= 60) {
        return _OxaVaroSetupAdvDescTxOffload(adapter, queue, data, context, needed);
    }
    if (type >= 20) {
        const OXA_STATUS status = _OxaVaroSetupExtDescTxOffload(adapter, queue, data, context);
        if (status == OXA_SUCCESS && needed != NULL) {
            *needed = 1;
        }
        return status;
    }
    return OXA_STATUS_NOT_IMPLEMENTED();
}

OXA_STATUS _OxaVaroSetupMacSecInDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, void* dataIn) {
    (void)queue;
    u32* data = static_cast<u32*>(dataIn);
    const u32 type = OXA_VARO_TYPE(adapter);
    if (data == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (type == OXA_VARO_MAC_ZQP) {
        data[2] |= 0x00040000u;
    } else if (type >= 52 && type <= 54) {
        data[2] |= 0x10000000u;
    } else {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Tx Desc: ");
    _OxaDebugPrintDescriptor(data);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroSetupIpSecInDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, void* dataIn, void* contextIn) {
    (void)queue;
    u32* data = static_cast<u32*>(dataIn);
    u32* context = static_cast<u32*>(contextIn);
    if (data == NULL || context == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (OXA_VARO_TYPE(adapter) != OXA_VARO_MAC_ZQP) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    const OXA_PACKET_CONTEXT& packet = adapter->PacketContext;
    data[3] |= 0x400u;
    context[2] = packet.IsIpv4 == 1 ? (context[2] | 0x400u) : (context[2] & ~0x400u);
    context[2] = packet.L4Type == 1 ? (context[2] | 0x800u) : (context[2] & ~0x800u);
    context[2] |= 0x20200000u;
    context[0] |= static_cast<u32>(packet.MacHeaderLength) << 9 | (packet.IpHeaderLength & 0xFFu);
    u8 row[OXA_IPSEC_SA_BYTES];
    memset(row, 0, sizeof(row));
    context[1] |= _OxaGetCurrentIpSecSa(adapter, row);
    context[2] |= packet.TrailerLength;
    u32 saMode = 0;
    memcpy(&saMode, row + OXA_IPSEC_SA_MODE, sizeof(saMode));
    if (saMode == 2) {
        context[2] |= 0x6000u;
    } else if (saMode == 1) {
        context[2] = (context[2] | 0x2000u) & ~0x4000u;
    } else {
        context[2] &= ~0x6000u;
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroSetupTimeSyncInDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, void* dataIn) {
    (void)queue;
    u32* data = static_cast<u32*>(dataIn);
    const u32 type = OXA_VARO_TYPE(adapter);
    if (data == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (type > 61) {
        data[2] |= 0x00080000u;
    } else if (type == OXA_VARO_MAC_VRB3 || type == OXA_VARO_MAC_ZQM) {
        data[3] |= 0x10u;
    } else {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Timesync Tx Desc - Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n", data[1],
                        data[0], data[3], data[2]);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroSetupCmTagOffloadInDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, void* dataIn, void* contextIn) {
    (void)queue;
    u32* data = static_cast<u32*>(dataIn);
    u32* context = static_cast<u32*>(contextIn);
    OXA_STATUS status = OXA_STATUS_NOT_IMPLEMENTED();
    if (OXA_VARO_TYPE(adapter) == OXA_VARO_MAC_ZQP && data != NULL) {
        data[3] |= 0x80u;
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Tx Desc: ");
        _OxaDebugPrintDescriptor(data);
        status = OXA_SUCCESS;
    }
    if (context != NULL) {
        context[2] |= 0x20200000u;
    }
    return status;
}

OXA_STATUS _OxaVaroSetupHwOffloadInDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, void* data, void* context, u8* needed) {
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    if (varo->TxQueues == NULL || queue >= varo->TxQueueCount || varo->TxQueues[queue].DescriptorType != 1) {
        return OXA_SUCCESS;
    }
    const u32 m = adapter->OffloadMode;
    const u32 h = adapter->PacketContext.HeaderFlags;
    OXA_STATUS status = OXA_SUCCESS;
    const u32 checksumBits = OXA_OFFLOAD_IPV4_TX_CHECKSUM | OXA_OFFLOAD_L4_TX_CHECKSUM | OXA_OFFLOAD_SEGMENTATION |
                             OXA_OFFLOAD_SCTP_TX_CHECKSUM;
    if ((m & checksumBits) != 0 && h != 0 &&
        ((h & 0x10u) != 0 || (m & (OXA_OFFLOAD_L4_TX_CHECKSUM | OXA_OFFLOAD_SEGMENTATION)) == 0) &&
        ((h & 0x30u) != 0 || (m & OXA_OFFLOAD_SCTP_TX_CHECKSUM) == 0) &&
        ((h & 0x3u) != 0 || (m & OXA_OFFLOAD_IPV4_TX_CHECKSUM) == 0)) {
        status = _OxaVaroSetupTxOffloadInDesc(adapter, queue, data, context, needed);
    }
    u8 macSec[OXA_MACSEC_PARAMS_SIZE];
    memcpy(macSec, adapter->MacSecParams.Data, sizeof(macSec));
    u32 transmitMode = 0;
    memcpy(&transmitMode, macSec + OXA_MACSEC_TRANSMIT_MODE, sizeof(transmitMode));
    if ((m & OXA_OFFLOAD_MACSEC) != 0 && transmitMode != 0) {
        *needed = 0;
        status = _OxaVaroSetupMacSecInDesc(adapter, queue, data);
    } else if ((m & OXA_OFFLOAD_IPSEC) != 0) {
        status = _OxaVaroSetupIpSecInDesc(adapter, queue, data, context);
        if (status == OXA_SUCCESS) {
            *needed = 1;
        }
    }
    if ((m & OXA_OFFLOAD_TIMESYNC) != 0) {
        *needed = 0;
        status = _OxaVaroSetupTimeSyncInDesc(adapter, queue, data);
    }
    if ((m & OXA_OFFLOAD_CM_TAG) != 0) {
        status = _OxaVaroSetupCmTagOffloadInDesc(adapter, queue, data, context);
        if (status == OXA_SUCCESS) {
            *needed = 1;
        }
    }
    return status;
}

// ---- Receive results ----

OXA_STATUS _OxaVaroCheckIpSecInRxDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* descriptor, u32* flags) {
    (void)queue;
    const u32* d = static_cast<const u32*>(descriptor);
    if (OXA_VARO_TYPE(adapter) == OXA_VARO_MAC_ZQP && (d[2] & 0x20000u) != 0 && (d[0] & 0x3000u) != 0) {
        if ((d[2] & 0x08000000u) != 0) {
            *flags |= 0x20000u;
        } else if ((d[2] & 0x10000000u) != 0) {
            *flags |= 0x40000u;
        } else {
            *flags |= 0x10000u;
        }
        return OXA_SUCCESS;
    }
    return OXA_STATUS_FEATURE_NOT_ENABLED();
}

OXA_STATUS _OxaVaroCheckKrysealInRxDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* descriptor, u32* flags) {
    (void)queue;
    const u32* d = static_cast<const u32*>(descriptor);
    const u32 type = OXA_VARO_TYPE(adapter);
    if (type == OXA_VARO_MAC_ZQP && (d[2] & 0x20000u) != 0) {
        if ((d[2] & 0x08000000u) != 0) {
            *flags |= 0x2000u;
        } else if ((d[2] & 0x10000000u) != 0) {
            *flags |= 0x4000u;
        } else {
            *flags |= 0x1000u;
        }
        return OXA_SUCCESS;
    }
    if (type >= 52 && type <= 54 && (d[0] & 0x01000000u) != 0) {
        if ((d[0] & 0x60000000u) == 0) {
            *flags |= 0x1000u;
        } else if ((d[0] & 0x20000000u) != 0) {
            *flags |= 0x2000u;
        } else {
            *flags |= 0x4000u;
        }
        return OXA_SUCCESS;
    }
    return OXA_STATUS_FEATURE_NOT_ENABLED();
}

OXA_STATUS _OxaVaroCheckRssInRxDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* descriptor, u32* flags) {
    (void)queue;
    const u32* d = static_cast<const u32*>(descriptor);
    if (OXA_VARO_TYPE(adapter) < 64) {
        return OXA_STATUS_FEATURE_NOT_ENABLED();
    }
    const u32 type = d[0] & 0xFu;
    if (type == 0) {
        return OXA_STATUS_FEATURE_NOT_ENABLED();
    }
    *flags |= type << 23;
    adapter->RssParams.LastHash = d[1];
    return OXA_SUCCESS;
}

void _OxaVaroAddRxOffloadResults(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* descriptor, u32* flags) {
    const u32 type = OXA_VARO_TYPE(adapter);
    if (type < 60) {
        return;
    }
    if (_OxaVaroCheckIpSecInRxDesc(adapter, queue, descriptor, flags) == OXA_STATUS_FEATURE_NOT_ENABLED()) {
        _OxaVaroCheckKrysealInRxDesc(adapter, queue, descriptor, flags);
    }
    const u32* d = static_cast<const u32*>(descriptor);
    if (type == OXA_VARO_MAC_ZQP && (d[0] & 0x8000u) != 0) {
        *flags |= (d[0] & 0x70u) << 16;
    }
    if (type > 63) {
        _OxaVaroCheckRssInRxDesc(adapter, queue, descriptor, flags);
    }
}

// ---- Operation-table slots ----

void _OxaVaroFillOffloadFunctions(OXA_ADAPTER_HANDLE adapter) {
    OXA_ADAPTER_FUNCTIONS* f = &adapter->Functions;
    const u32 type = OXA_VARO_TYPE(adapter);

    // What every physical adapter of the module gets.
    f->SetOffloadMode = _OxaVaroSetOffloadMode;
    f->UpdatePacketContextInfo = _OxaVaroUpdatePacketContextInfo;
    f->SetRarEntry = _OxaVaroSetRarEntry;
    f->GetRarEntry = _OxaVaroGetRarEntry;
    f->IsVlanIdEnabled = _OxaVaroIsVlanIdEnabled;
    f->SetupVlanFiltering = _OxaVaroSetupVlanFiltering;
    f->GetNumberOfRarEntries = _OxaVaroGetNumberOfRarEntries;
    f->IsKrysealCapable = _OxaVaroIsKrysealCapable;
    f->GetIpSecMaxSecurityAssociations = _OxaVaroGetIpSecMaxSaCount;
    f->GetUsedIpSecSaCount = _OxaVaroGetUsedSaCount;
    f->SetStoreBadPacket = _OxaVaroSetStoreBadPacket;
    f->EnableEth2FilterRx = _OxaVaroEnableEth2FilterRx;
    f->SetPromiscuousMode = _OxaVaroSetPromiscuousMode;
    f->SetMacAddress = _OxaVaroSetMacAddress;
    f->CheckMacAdrForQueue = _OxaVaroCheckMacAdrForQueue;

    // The zqp's filters, arbiter and SR-IOV.
    if (type == OXA_VARO_MAC_ZQP) {
        f->GetFilterCount = _OxaVaroGetFilterCount;
        f->SetHwDceArbiterConfiguration = _OxaVaroSetHwDceArbiterConfiguration;
        f->GetVfDeviceCount = _OxaVaroGetVfDeviceCount;
        f->GetNoOfVfsSupported = _OxaVaroGetNumOfSupportedVfs;
        f->EnableVirtualDevices = _OxaVaroEnableVirtualDevices;
        f->ScanForEnabledVirtualDevices = _OxaVaroScanForEnabledVirtualDevices;
        f->SendVirtualMail = _OxaVaroSendPhysicalFunctionMail;
        f->ReceiveVirtualMail = _OxaVaroRcvPhysicalFunctionMail;
    }
    if (type >= 60 || type == OXA_VARO_MAC_VRB3) {
        f->SetHwMacAddressPacketClassification = _OxaVaroSetHwMacAddressPacketClassification;
    }
    if (type >= 52) {
        f->GetNoOfPoolqPoolsSupported = _OxaVaroGetNoOfPoolqPoolsSupported;
    }
    if (type >= 64) {
        f->GetFilterCount = _OxaVaroGetFilterCount;
        f->GetRssHwSpecs = _OxaVaroGetRssHwSpecs;
        f->GetQueueFromRDTable = _OxaVaroGetQueueFromRDTable;
    }

    // The packet buffer by generation; the descriptor caches from the zqn.
    if (type == OXA_VARO_MAC_ZQP) {
        f->GetFifoSize = _OxaVelmarGetFifoSize;
        f->ReadFifo32 = _OxaVelmarReadFifo32;
        f->WriteFifo32 = _OxaVelmarWriteFifo32;
        f->GetFifoRange = _OxaVelmarGetFifoRange;
    } else if (type < 64) {
        f->GetFifoSize = OxaVaroGetFifoSize;
        f->ReadFifo32 = _OxaVaroReadFifo32;
        f->WriteFifo32 = _OxaVaroWriteFifo32;
        f->GetFifoRange = _OxaVaroGetFifoRange;
    } else {
        f->GetFifoSize = _OxaZquGetFifoSize;
        f->ReadFifo32 = _OxaZquReadFifo32;
        f->WriteFifo32 = _OxaZquWriteFifo32;
        f->GetFifoRange = _OxaZquGetFifoRange;
        f->ReadSelectedFifo32 = _OxaZquReadSelectedFifo32;
    }
    if (type >= 60) {
        f->GetDescriptorCacheSize = _OxaVaroGetDescriptorCacheSize;
        f->GetDescriptorCacheRange = _OxaVaroGetDescriptorCacheRange;
        f->ReadDescriptorCache32 = _OxaVaroReadDescriptorCache32;
    }

    // Timesync on the controllers with a system time.
    if (type == OXA_VARO_MAC_ZQM || type == OXA_VARO_MAC_VRB3 || type == OXA_VARO_MAC_ZQP || type >= 64) {
        f->CheckValidTimeStamp = _OxaVaroCheckValidTimeStamp;
        f->TimesyncGetSystemTime = _OxaVaroTimesyncGetSystemTime;
        f->TimesyncGetTxPacketTimestamp = _OxaVaroTimesyncGetTxPacketTimestamp;
        f->TimesyncGetRxPacketTimestamp = _OxaVaroTimesyncGetRxPacketTimestamp;
        f->TimesyncClearTxPacketTimestamp = _OxaVaroTimesyncClearTxPacketTimestamp;
        f->TimesyncClearRxPacketTimestamp = _OxaVaroTimesyncClearRxPacketTimestamp;
        f->TimesyncGetRxSequenceId = _OxaVaroTimesyncGetRxSequenceId;
        f->TimesyncIncrementTargetTimeClock = _OxaVaroUpdateTargetTimeClock;
        f->TimesyncWriteTimeAdjustment = _OxaVaroTimesyncWriteTimeAdjustment;
        f->TimesyncAdjustForClockRateError =
            type >= 64 ? _OxaZquTimesyncAdjustForClockRateError : _OxaVaroTimesyncAdjustForClockRateError;
    }
}
