// Module 3's offload modes: the hardware set-up and tear-down of each
// feature when the mode changes, the test defaults of a full open, the
// packet context the packet builder stores, the offload fields of the
// advanced transmit descriptors, the security and hash results of advanced
// receive descriptors, the congestion-management tag, the "CTS" and "SIA"
// test headers, and the interrupt mask the coalescing set-up needs.
#include "adapters/module3/mika_offload.h"
#include "adapters/module3/mika_i.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"

#include <cstdlib>
#include <cstring>

// ---- Registers ----

#define OXA_MIKA_EICR 0x00800u
#define OXA_MIKA_EIMS 0x00880u
#define OXA_MIKA_EIMC 0x00888u
#define OXA_MIKA_EIAC 0x00810u
#define OXA_MIKA_EIMC_EXTENDED 0x11068u  // the later generations' vectors 16 and up (zrn, zrp)
#define OXA_MIKA_HLREG0 0x04240u
#define OXA_MIKA_HLREG0_TXCRCEN 0x00000001u  // frame CRC insertion, which checksum insertion needs
#define OXA_MIKA_HLREG0_RXCRCSTRP 0x00000002u
#define OXA_MIKA_HLREG0_TXPADEN 0x00000400u
#define OXA_MIKA_RDRXCTL 0x02F00u
#define OXA_MIKA_PSRTYPE0 0x05480u
#define OXA_MIKA_RSC_DBU 0x03028u
#define OXA_MIKA_DCA_CTRL 0x11074u
#define OXA_MIKA_GPIE 0x00898u
#define OXA_MIKA_CMTAG_CTRL 0x04A90u
#define OXA_MIKA_BCN_ETHERTYPE 0x08B00u
#define OXA_MIKA_CTSL2_WORD0 0x05B80u
#define OXA_MIKA_CTSL2_WORD1 0x05B84u
#define OXA_MIKA_CTSL3_WORD0 0x05B88u
#define OXA_MIKA_CTSL3_WORD1 0x05B8Cu
#define OXA_MIKA_SIA_WORD0 0x05B00u
#define OXA_MIKA_SIA_WORD1 0x05B04u
#define OXA_MIKA_HEADER_RESET 0x7FFFFFFFu

// ---- Offload mode bits ----

#define OXA_MIKA_OFFLOAD_IPV4_CHECKSUM 0x00000001u
#define OXA_MIKA_OFFLOAD_TCP_CHECKSUM 0x00000004u
#define OXA_MIKA_OFFLOAD_UDP_CHECKSUM 0x00000008u
#define OXA_MIKA_OFFLOAD_CHECKSUM_OPTIONS 0x000000F0u
#define OXA_MIKA_OFFLOAD_SEGMENTATION 0x00002000u
#define OXA_MIKA_OFFLOAD_MACSEC 0x00004000u
#define OXA_MIKA_OFFLOAD_IPSEC 0x00008000u
#define OXA_MIKA_OFFLOAD_TIMESYNC 0x00010000u
#define OXA_MIKA_OFFLOAD_COALESCING 0x00020000u
#define OXA_MIKA_OFFLOAD_TUPLE 0x04040000u
#define OXA_MIKA_OFFLOAD_CM_TAG 0x00080000u
#define OXA_MIKA_OFFLOAD_DCB 0x00100000u
#define OXA_MIKA_OFFLOAD_SCTP_CRC 0x00200000u
#define OXA_MIKA_OFFLOAD_FCOE_CRC 0x00800000u
#define OXA_MIKA_OFFLOAD_RSS 0x01000000u
#define OXA_MIKA_OFFLOAD_RIVTAR 0x02000000u
#define OXA_MIKA_OFFLOAD_CTS_L2 0x10000000u
#define OXA_MIKA_OFFLOAD_CTS_L3 0x20000000u
#define OXA_MIKA_OFFLOAD_SIA 0x40000000u
#define OXA_MIKA_OFFLOAD_HEADERS 0x70000000u
// Any of these turns the transmit checksum insertion on.
#define OXA_MIKA_OFFLOAD_TX_CHECKSUM 0x0020000Du

// ---- Packet context and descriptor fields ----

#define OXA_MIKA_HEADER_IP 0x0003u
#define OXA_MIKA_HEADER_TCP 0x0010u
#define OXA_MIKA_HEADER_UDP 0x0020u
#define OXA_MIKA_HEADER_CTS_L3 0x0200u

// Advanced context descriptor.
#define OXA_MIKA_CTX_TYPE 0x20200000u  // extended, type 2
#define OXA_MIKA_CTX_IPV4 0x00000400u
#define OXA_MIKA_CTX_TCP 0x00000800u
#define OXA_MIKA_CTX_SCTP 0x00001000u
#define OXA_MIKA_CTX_ESP 0x00002000u
#define OXA_MIKA_CTX_ENCRYPT 0x00004000u
#define OXA_MIKA_CTX_FCOE 0x00008000u
// Advanced data descriptor.
#define OXA_MIKA_TXD_MACSEC 0x00040000u
#define OXA_MIKA_TXD_TIMESTAMP 0x00080000u
#define OXA_MIKA_TXD_IFCS 0x02000000u
#define OXA_MIKA_TXD_SEGMENT 0x80000000u
#define OXA_MIKA_TXD_CM_TAG 0x00000080u
#define OXA_MIKA_TXD_IP_CHECKSUM 0x00000100u
#define OXA_MIKA_TXD_L4_CHECKSUM 0x00000200u
#define OXA_MIKA_TXD_IPSEC 0x00000400u
// Advanced receive write-back.
#define OXA_MIKA_RXD_SECURITY 0x00020000u      // word 2: security processing was done
#define OXA_MIKA_RXD_IPSEC_TYPE 0x00003000u    // word 0: an IPsec packet (AH or ESP)
#define OXA_MIKA_RXD_SECURITY_ERROR_SHIFT 27u  // word 2 bits 27-28

static BOOLEAN _OxaMikaIsZrnOrLater(OXA_ADAPTER_HANDLE adapter) {
    return adapter->MacType > OXA_MIKA_MAC_ZRM;
}

BOOLEAN _OxaMikaHasSecurityTables(OXA_ADAPTER_HANDLE adapter) {
    return adapter->MacType == OXA_MIKA_MAC_ZRN || adapter->MacType == OXA_MIKA_MAC_ZRP;
}

// Read, modify and write one register.
void _OxaMikaChangeBits(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 clear, u32 set) {
    _OxaMikaWrite(adapter, offset, (_OxaMikaRead(adapter, offset) & ~clear) | set);
}

// ---- Interrupts (slot 42) ----

static OXA_STATUS _OxaMikaSetInterrupts(OXA_ADAPTER_HANDLE adapter, u8 on) {
    if (on == 1) {
        _OxaMikaWrite(adapter, OXA_MIKA_EIMS, 0xFFFFFFFFu);
        OxaDelayMicroseconds(1);
        return OXA_SUCCESS;
    }
    // Auto-clear off, every cause masked, the pending causes read away,
    // and the later generations' upper vectors masked too.
    _OxaMikaWrite(adapter, OXA_MIKA_EIAC, 0);
    OxaDelayMicroseconds(1);
    _OxaMikaWrite(adapter, OXA_MIKA_EIMC, 0xFFFFFFFFu);
    OxaDelayMicroseconds(1);
    (void)_OxaMikaRead(adapter, OXA_MIKA_EICR);
    OxaDelayMicroseconds(1);
    _OxaMikaWrite(adapter, OXA_MIKA_EIMC_EXTENDED, 0x000FFFFFu);
    OxaDelayMicroseconds(1);
    return OXA_SUCCESS;
}

// ---- Enables ----

static OXA_STATUS _OxaMikaEnableHlreg0(OXA_ADAPTER_HANDLE adapter, u32 bits) {
    _OxaMikaChangeBits(adapter, OXA_MIKA_HLREG0, 0, bits);
    OxaDelayMilliseconds(100);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaEnableTsoOffloadMode(OXA_ADAPTER_HANDLE adapter) {
    return _OxaMikaEnableHlreg0(adapter, OXA_MIKA_HLREG0_TXCRCEN | OXA_MIKA_HLREG0_TXPADEN);
}

static OXA_STATUS _OxaMikaEnableTxChecksumOffloadMode(OXA_ADAPTER_HANDLE adapter) {
    return _OxaMikaEnableHlreg0(adapter, OXA_MIKA_HLREG0_TXCRCEN);
}

static OXA_STATUS _OxaMikaSetupFcoeCrcOffload(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (!_OxaMikaIsZrnOrLater(adapter) || enable == 0) {
        return OXA_SUCCESS;
    }
    return _OxaMikaEnableHlreg0(adapter, OXA_MIKA_HLREG0_TXCRCEN);
}

// Receive side coalescing: interrupts masked first, since the set-up
// changes how the receive queues raise them.
static OXA_STATUS _OxaMikaEnableRscOffloadMode(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaMikaIsZrnOrLater(adapter)) {
        return OXA_SUCCESS;
    }
    (void)OxaSetInterrupts(adapter, 0);
    _OxaMikaChangeBits(adapter, 0x0900u, 0, 0x80u);
    _OxaMikaChangeBits(adapter, 0x102Cu, 0, 0x1u);
    _OxaMikaChangeBits(adapter, 0x12000u, 0x2u, 0x1u);
    _OxaMikaChangeBits(adapter, OXA_MIKA_HLREG0, 0, OXA_MIKA_HLREG0_RXCRCSTRP);
    _OxaMikaChangeBits(adapter, 0x2100u, 0, 0x02000000u);
    _OxaMikaChangeBits(adapter, OXA_MIKA_RDRXCTL, 0x80u, 0);
    _OxaMikaChangeBits(adapter, OXA_MIKA_PSRTYPE0, 0, 0x110u);
    return OXA_SUCCESS;
}

// The congestion-management tag: frames of EtherType 0x8886.
OXA_STATUS _OxaMikaSetupCmTagOffload(OXA_ADAPTER_HANDLE adapter, u32 enable) {
    if (!_OxaMikaIsZrnOrLater(adapter)) {
        return enable != 0 ? OXA_STATUS_FEATURE_UNSUPPORTED() : OXA_SUCCESS;
    }
    const u32 value = _OxaMikaRead(adapter, OXA_MIKA_CMTAG_CTRL) & 0x7FFFFF00u;
    if (enable == 1) {
        _OxaMikaWrite(adapter, OXA_MIKA_CMTAG_CTRL, value | 0xFFu);
        _OxaMikaChangeBits(adapter, OXA_MIKA_BCN_ETHERTYPE, 0, 0x88860000u);
    } else {
        _OxaMikaWrite(adapter, OXA_MIKA_CMTAG_CTRL, value);
    }
    return OXA_SUCCESS;
}

// The test headers: every header register reset first, then the one the
// mode names filled with a random length field.
static OXA_STATUS _OxaMikaEnableCtsSiaHeader(OXA_ADAPTER_HANDLE adapter, u32 mode, u8 enable) {
    _OxaMikaWrite(adapter, OXA_MIKA_CTSL2_WORD1, OXA_MIKA_HEADER_RESET);
    _OxaMikaWrite(adapter, OXA_MIKA_CTSL3_WORD1, OXA_MIKA_HEADER_RESET);
    _OxaMikaWrite(adapter, OXA_MIKA_SIA_WORD1, OXA_MIKA_HEADER_RESET);
    if (enable != 1) {
        return OXA_SUCCESS;
    }
    if (mode & OXA_MIKA_OFFLOAD_CTS_L2) {
        const u32 r = static_cast<u32>(rand());
        _OxaMikaWrite(adapter, OXA_MIKA_CTSL2_WORD0, ((r % 30u) + 2u) << 18);
        _OxaMikaWrite(adapter, OXA_MIKA_CTSL2_WORD1, 0x80008909u);
    } else if (mode & OXA_MIKA_OFFLOAD_CTS_L3) {
        const u32 r = static_cast<u32>(rand());
        _OxaMikaWrite(adapter, OXA_MIKA_CTSL3_WORD0, 1);
        _OxaMikaWrite(adapter, OXA_MIKA_CTSL3_WORD1, 0x80000000u | ((r % 15u) + 1u) << 19 | 0x3263u);
    } else if (mode & OXA_MIKA_OFFLOAD_SIA) {
        const u32 r1 = static_cast<u32>(rand());
        const u32 r2 = static_cast<u32>(rand());
        const u32 r3 = static_cast<u32>(rand());
        _OxaMikaWrite(adapter, OXA_MIKA_SIA_WORD0, ((r1 % 28u) + 2u) << 18 | (r2 % 2u) << 16 | (r3 % 2u) << 17);
        _OxaMikaWrite(adapter, OXA_MIKA_SIA_WORD1, 0x80000000u);
    }
    return OXA_SUCCESS;
}

// Slot 218.
static OXA_STATUS _OxaMikaGetCtsSiaHeaderInfo(OXA_ADAPTER_HANDLE adapter, u32 kind, u32* word0, u32* word1, u32* field0,
                                              u32* field1, u32* field2) {
    u32 w0 = 0;
    u32 w1 = 0;
    u32 f[3] = {0, 0, 0};
    if (kind == OXA_MIKA_OFFLOAD_CTS_L2) {
        w0 = _OxaMikaRead(adapter, OXA_MIKA_CTSL2_WORD0);
        w1 = _OxaMikaRead(adapter, OXA_MIKA_CTSL2_WORD1);
        f[0] = 18;
    } else if (kind == OXA_MIKA_OFFLOAD_CTS_L3) {
        w0 = _OxaMikaRead(adapter, OXA_MIKA_CTSL3_WORD0);
        w1 = _OxaMikaRead(adapter, OXA_MIKA_CTSL3_WORD1);
        f[0] = 19;
    } else if (kind == OXA_MIKA_OFFLOAD_SIA) {
        w0 = _OxaMikaRead(adapter, OXA_MIKA_SIA_WORD0);
        w1 = _OxaMikaRead(adapter, OXA_MIKA_SIA_WORD1);
        f[0] = 18;
        f[1] = 16;
        f[2] = 17;
    }
    u32* out[5] = {word0, word1, field0, field1, field2};
    const u32 values[5] = {w0, w1, f[0], f[1], f[2]};
    for (u32 i = 0; i < 5; i++) {
        if (out[i] != NULL) {
            *out[i] = values[i];
        }
    }
    return OXA_SUCCESS;
}

// Slot 220.
static OXA_STATUS _OxaMikaUpdateSiaHeaderInfo(OXA_ADAPTER_HANDLE adapter, u32 word0, u32 word1) {
    if (_OxaMikaRead(adapter, OXA_MIKA_SIA_WORD0) != word0) {
        _OxaMikaWrite(adapter, OXA_MIKA_SIA_WORD0, word0);
    }
    if (_OxaMikaRead(adapter, OXA_MIKA_SIA_WORD1) != word1) {
        _OxaMikaWrite(adapter, OXA_MIKA_SIA_WORD1, word1);
    }
    return OXA_SUCCESS;
}

// ---- Mode change (slot 161) ----

static OXA_STATUS _OxaMikaProgramTupleFiltersAroundReset(OXA_ADAPTER_HANDLE adapter) {
    const OXA_STATUS first = _OxaMikaSetupTupleFilters(adapter, 1);
    (void)OxaResetAdapter(adapter);
    const OXA_STATUS second = _OxaMikaSetupTupleFilters(adapter, 1);
    return first != OXA_SUCCESS ? first : second;
}

// Every bit that changes is one step, run in the hardware's order; the
// answer is the first step that failed, so that the core never stores a
// mode whose set-up was refused. Bits whose feature has no tear-down are
// left on in the hardware (until the next reset) and their off step
// succeeds; a capability bit without a set-up of its own fails.
static OXA_STATUS _OxaMikaSetOffloadMode(OXA_ADAPTER_HANDLE adapter, u32 mode) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const u32 current = OxaGetOffloadMode(adapter);
    const u32 on = mode & ~current;
    const u32 off = current & ~mode;
    OXA_STATUS result = OXA_SUCCESS;
    const auto step = [&result](OXA_STATUS status) {
        if (result == OXA_SUCCESS && status != OXA_SUCCESS) {
            result = status;
        }
    };
    u32 handled = 0;
    const auto when = [&handled](u32 bits, u32 set) {
        handled |= bits;
        return (set & bits) != 0;
    };
    if (on != 0) {
        if (when(OXA_MIKA_OFFLOAD_SEGMENTATION, on)) {
            step(_OxaMikaEnableTsoOffloadMode(adapter));
        }
        if (when(OXA_MIKA_OFFLOAD_TX_CHECKSUM, on)) {
            step(_OxaMikaEnableTxChecksumOffloadMode(adapter));
        }
        when(OXA_MIKA_OFFLOAD_CHECKSUM_OPTIONS, on);
        if (when(OXA_MIKA_OFFLOAD_COALESCING, on)) {
            step(_OxaMikaEnableRscOffloadMode(adapter));
        }
        if (when(OXA_MIKA_OFFLOAD_MACSEC, on)) {
            step(_OxaMikaSetupMacSecOffload(adapter, 0, 1));
        }
        if (when(OXA_MIKA_OFFLOAD_IPSEC, on)) {
            step((mode & OXA_MIKA_OFFLOAD_MACSEC) != 0 ? OXA_STATUS_OS_INIT_FAILED()
                                                       : _OxaMikaSetupIpSecOffload(adapter, 0, 1));
        }
        if (when(OXA_MIKA_OFFLOAD_TUPLE, on)) {
            step(_OxaMikaProgramTupleFiltersAroundReset(adapter));
        }
        if (when(OXA_MIKA_OFFLOAD_CM_TAG, on)) {
            step(_OxaMikaSetupCmTagOffload(adapter, 1));
        }
        when(OXA_MIKA_OFFLOAD_DCB, on);
        if (when(OXA_MIKA_OFFLOAD_FCOE_CRC, on)) {
            step(_OxaMikaSetupFcoeCrcOffload(adapter, 1));
        }
        if (when(OXA_MIKA_OFFLOAD_TIMESYNC, on)) {
            step(_OxaMikaSetupTimeSyncOffload(adapter, 0, 1));
        }
        if (when(OXA_MIKA_OFFLOAD_RSS, on)) {
            step(_OxaMikaSetupRss(adapter, 1));
        }
        if (when(OXA_MIKA_OFFLOAD_RIVTAR, on)) {
            step(_OxaMikaSetupRVFilters(adapter, 1));
        }
        if (when(OXA_MIKA_OFFLOAD_HEADERS, on)) {
            step(_OxaMikaEnableCtsSiaHeader(adapter, mode, 1));
        }
        if ((on & ~handled) != 0) {
            step(OXA_STATUS_FEATURE_UNSUPPORTED());
        }
    }
    if (off != 0) {
        if (off & OXA_MIKA_OFFLOAD_MACSEC) {
            step(_OxaMikaSetupMacSecOffload(adapter, 0, 0));
        }
        if (off & OXA_MIKA_OFFLOAD_IPSEC) {
            step(_OxaMikaSetupIpSecOffload(adapter, 0, 0));
        }
        if (off & OXA_MIKA_OFFLOAD_TIMESYNC) {
            step(_OxaMikaSetupTimeSyncOffload(adapter, 0, 0));
        }
        if (off & OXA_MIKA_OFFLOAD_TUPLE) {
            step(_OxaMikaSetupTupleFilters(adapter, 0));
        }
        if (off & OXA_MIKA_OFFLOAD_CM_TAG) {
            step(_OxaMikaSetupCmTagOffload(adapter, 0));
        }
        if (off & OXA_MIKA_OFFLOAD_RSS) {
            step(_OxaMikaSetupRss(adapter, 0));
        }
        if (off & OXA_MIKA_OFFLOAD_RIVTAR) {
            step(_OxaMikaSetupRVFilters(adapter, 0));
        }
        // A change from one test header to another reset every header
        // register in its on step already; resetting them again would
        // switch the new header off.
        if ((off & OXA_MIKA_OFFLOAD_HEADERS) != 0 && (on & OXA_MIKA_OFFLOAD_HEADERS) == 0) {
            step(_OxaMikaEnableCtsSiaHeader(adapter, mode, 0));
        }
    }
    return result;
}

// ---- Defaults at open ----

void _OxaMikaInitOffloadDefaults(OXA_ADAPTER_HANDLE adapter) {
    if (OxaIsOffloadCapable(adapter, OXA_MIKA_OFFLOAD_SEGMENTATION)) {
        _OxaSetupTsoDefaults(adapter);
    }
    if (OxaIsOffloadCapable(adapter, OXA_MIKA_OFFLOAD_MACSEC)) {
        (void)_OxaMikaSetupMacSecDefaults(adapter);
    }
    if (OxaIsOffloadCapable(adapter, OXA_MIKA_OFFLOAD_IPSEC)) {
        _OxaSetupIpSecDefaults(adapter);
    }
    if (OxaIsOffloadCapable(adapter, 0x04000000u)) {
        (void)_OxaMikaSetupTupleDefaults(adapter);
    }
    if (OxaIsOffloadCapable(adapter, OXA_MIKA_OFFLOAD_TIMESYNC)) {
        (void)_OxaMikaSetupTimeSyncDefaults(adapter);
    }
}

// ---- Packet context (slot 181) ----

static OXA_STATUS _OxaMikaUpdatePacketContextInfo(OXA_ADAPTER_HANDLE adapter, OXA_PACKET_CONTEXT* context) {
    if (context == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_PACKET_CONTEXT incoming = *context;
    OXA_PACKET_CONTEXT stored = adapter->PacketContext;
    incoming.Changed = 0;
    stored.Changed = 0;
    const BOOLEAN changed = memcmp(&incoming, &stored, sizeof(incoming)) != 0;
    adapter->PacketContext = *context;
    if (changed) {
        adapter->PacketContext.Changed = 1;
    }
    return OXA_SUCCESS;
}

// ---- Transmit descriptor fields ----

static void _OxaMikaContextHeaders(const OXA_PACKET_CONTEXT& pc, OXA_MIKA_DESCRIPTOR* context) {
    context->d[0] |= static_cast<u32>(pc.MacHeaderLength & 0x7Fu) << 9 | (pc.IpHeaderLength & 0xFFu);
}

static u32 _OxaMikaContextIpv4(const OXA_PACKET_CONTEXT& pc) {
    return pc.IsIpv4 == 1 ? OXA_MIKA_CTX_IPV4 : 0u;
}

static OXA_STATUS _OxaMikaSetupSctpCrcOffloadInDesc(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_DESCRIPTOR* data,
                                                    OXA_MIKA_DESCRIPTOR* context) {
    if (!_OxaMikaIsZrnOrLater(adapter)) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    const OXA_PACKET_CONTEXT& pc = adapter->PacketContext;
    if (context != NULL) {
        context->d[2] |= _OxaMikaContextIpv4(pc) | OXA_MIKA_CTX_TYPE | OXA_MIKA_CTX_SCTP;
        _OxaMikaContextHeaders(pc, context);
    }
    data->d[3] |= OXA_MIKA_TXD_L4_CHECKSUM;
    if (adapter->OffloadMode & OXA_MIKA_OFFLOAD_IPV4_CHECKSUM) {
        data->d[3] |= OXA_MIKA_TXD_IP_CHECKSUM | OXA_MIKA_TXD_L4_CHECKSUM;
    }
    data->d[2] |= OXA_MIKA_TXD_IFCS;
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaSetupIpSecInDesc(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_DESCRIPTOR* data,
                                           OXA_MIKA_DESCRIPTOR* context) {
    if (!_OxaMikaIsZrnOrLater(adapter)) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    if (data == NULL || context == NULL) {
        return 1;
    }
    const OXA_PACKET_CONTEXT& pc = adapter->PacketContext;
    data->d[3] |= OXA_MIKA_TXD_IPSEC;
    context->d[2] = (context->d[2] & ~(OXA_MIKA_CTX_IPV4 | OXA_MIKA_CTX_TCP)) | _OxaMikaContextIpv4(pc) |
                    ((pc.HeaderFlags & OXA_MIKA_HEADER_TCP) != 0 ? OXA_MIKA_CTX_TCP : 0u) | OXA_MIKA_CTX_TYPE;
    _OxaMikaContextHeaders(pc, context);
    u8 row[OXA_IPSEC_SA_BYTES];
    memset(row, 0, sizeof(row));
    context->d[1] |= _OxaGetCurrentIpSecSa(adapter, row);
    context->d[2] |= pc.TrailerLength & 0x1FFu;
    u32 protocol = 0;
    memcpy(&protocol, row + OXA_IPSEC_SA_MODE, sizeof(protocol));
    if (protocol == 2) {
        context->d[2] |= OXA_MIKA_CTX_ESP | OXA_MIKA_CTX_ENCRYPT;
    } else if (protocol == 1) {
        context->d[2] = (context->d[2] | OXA_MIKA_CTX_ESP) & ~OXA_MIKA_CTX_ENCRYPT;
    } else {
        context->d[2] &= ~(OXA_MIKA_CTX_ESP | OXA_MIKA_CTX_ENCRYPT);
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaSetupMacSecInDesc(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_DESCRIPTOR* data) {
    if (!_OxaMikaIsZrnOrLater(adapter)) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    data->d[2] |= OXA_MIKA_TXD_MACSEC;
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaSetupTimeSyncInDesc(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_DESCRIPTOR* data) {
    if (!_OxaMikaIsZrnOrLater(adapter)) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    data->d[2] |= OXA_MIKA_TXD_TIMESTAMP;
    OxaMaskedDebugPrint(OXA_DEBUG_TIMESYNC, "Timesync Tx Desc - Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n", data->d[1],
                        data->d[0], data->d[3], data->d[2]);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaSetupCmTagOffloadInDesc(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_DESCRIPTOR* data,
                                                  OXA_MIKA_DESCRIPTOR* context) {
    if (data == NULL || context == NULL) {
        return 1;
    }
    if (_OxaMikaIsZrnOrLater(adapter)) {
        data->d[3] |= OXA_MIKA_TXD_CM_TAG;
    }
    context->d[2] |= OXA_MIKA_CTX_TYPE;
    return _OxaMikaIsZrnOrLater(adapter) ? OXA_SUCCESS : OXA_STATUS_NOT_IMPLEMENTED();
}

static OXA_STATUS _OxaMikaSetupFcoeCrcOffloadInDesc(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_DESCRIPTOR* data,
                                                    OXA_MIKA_DESCRIPTOR* context) {
    if (!_OxaMikaIsZrnOrLater(adapter)) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    // The FCoE header and trailer take 8 bytes of the frame length.
    const u16 length = static_cast<u16>(adapter->FcoeFrameLength - 8u);
    if (context != NULL) {
        context->d[2] |= OXA_MIKA_CTX_FCOE | OXA_MIKA_CTX_TYPE;
        context->d[0] |= 0x38u << 8 | (length & 0x1FFu);
        context->d[1] |= 1u << 10 | 1u << 12 | 1u << 14;
    }
    if (data != NULL) {
        data->d[2] |= 0x23300000u;
        data->d[3] |= OXA_MIKA_TXD_CM_TAG | static_cast<u32>(length) << 14;
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaSetupHwOffloadInDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, OXA_MIKA_DESCRIPTOR* data,
                                        OXA_MIKA_DESCRIPTOR* context, u8* needed) {
    *needed = 1;
    const OXA_MIKA_TX_QUEUE* record = _OxaMikaTxRecord(adapter, queue);
    if (record == NULL || record->DescriptorType != 1) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    const u32 mode = adapter->OffloadMode;
    const OXA_PACKET_CONTEXT& pc = adapter->PacketContext;
    const u32 flags = pc.HeaderFlags;
    // No feature's fields: nothing to send ahead of the frame.
    OXA_STATUS result = OXA_STATUS_NOT_IMPLEMENTED();
    if ((mode & (OXA_MIKA_OFFLOAD_SEGMENTATION | OXA_MIKA_OFFLOAD_COALESCING)) != 0 &&
        (flags & OXA_MIKA_HEADER_TCP) != 0) {
        data->d[2] |= OXA_MIKA_TXD_SEGMENT | OXA_MIKA_TXD_IFCS;
        data->d[3] |= OXA_MIKA_TXD_IP_CHECKSUM | OXA_MIKA_TXD_L4_CHECKSUM | static_cast<u32>(pc.PayloadLength) << 14;
        if (context != NULL) {
            context->d[3] |= (pc.MaximumSegmentSize & 0xFFFFu) << 16 | static_cast<u32>(pc.L4HeaderLength & 0xFFu) << 8;
            context->d[2] |= _OxaMikaContextIpv4(pc) | OXA_MIKA_CTX_TCP | OXA_MIKA_CTX_TYPE;
            _OxaMikaContextHeaders(pc, context);
        }
        result = OXA_SUCCESS;
    } else if ((mode & OXA_MIKA_OFFLOAD_SCTP_CRC) != 0 && (flags & (OXA_MIKA_HEADER_TCP | OXA_MIKA_HEADER_UDP)) != 0) {
        result = _OxaMikaSetupSctpCrcOffloadInDesc(adapter, data, context);
    } else if (((mode & OXA_MIKA_OFFLOAD_CTS_L3) != 0 && (flags & OXA_MIKA_HEADER_CTS_L3) != 0) ||
               ((mode & OXA_MIKA_OFFLOAD_TCP_CHECKSUM) != 0 && (flags & OXA_MIKA_HEADER_TCP) != 0) ||
               ((mode & OXA_MIKA_OFFLOAD_UDP_CHECKSUM) != 0 && (flags & OXA_MIKA_HEADER_UDP) != 0) ||
               ((mode & OXA_MIKA_OFFLOAD_IPV4_CHECKSUM) != 0 && (flags & OXA_MIKA_HEADER_IP) != 0)) {
        if (mode & (OXA_MIKA_OFFLOAD_TCP_CHECKSUM | OXA_MIKA_OFFLOAD_UDP_CHECKSUM)) {
            data->d[3] |= OXA_MIKA_TXD_L4_CHECKSUM;
        }
        if (mode & OXA_MIKA_OFFLOAD_IPV4_CHECKSUM) {
            data->d[3] |= OXA_MIKA_TXD_IP_CHECKSUM;
        }
        if (mode & OXA_MIKA_OFFLOAD_CTS_L3) {
            data->d[3] |= OXA_MIKA_TXD_IPSEC;
        }
        data->d[2] |= OXA_MIKA_TXD_IFCS;
        if (context != NULL) {
            const u32 l4 = pc.L4Type == 1 ? OXA_MIKA_CTX_TCP : (pc.L4Type != 0 ? OXA_MIKA_CTX_SCTP : 0u);
            context->d[2] |= _OxaMikaContextIpv4(pc) | l4 | OXA_MIKA_CTX_TYPE;
            _OxaMikaContextHeaders(pc, context);
            if (mode & OXA_MIKA_OFFLOAD_CTS_L3) {
                OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Setting up IPSec in descriptor for CTSL3 header\n");
                context->d[2] |= (pc.TrailerLength & 0x1FFu) | OXA_MIKA_CTX_ESP;
            }
        }
        result = OXA_SUCCESS;
    }
    const u32 macsecMode = static_cast<u32>(adapter->MacSecParams.Data[OXA_MACSEC_TRANSMIT_MODE]) & 0x3u;
    if ((mode & OXA_MIKA_OFFLOAD_MACSEC) != 0 && macsecMode != 0) {
        *needed = 0;
        result = _OxaMikaSetupMacSecInDesc(adapter, data);
    } else if (mode & OXA_MIKA_OFFLOAD_IPSEC) {
        result = _OxaMikaSetupIpSecInDesc(adapter, data, context);
    }
    if (mode & OXA_MIKA_OFFLOAD_TIMESYNC) {
        *needed = 0;
        result = _OxaMikaSetupTimeSyncInDesc(adapter, data);
    }
    if (mode & OXA_MIKA_OFFLOAD_CM_TAG) {
        result = _OxaMikaSetupCmTagOffloadInDesc(adapter, data, context);
    }
    if (mode & OXA_MIKA_OFFLOAD_FCOE_CRC) {
        result = _OxaMikaSetupFcoeCrcOffloadInDesc(adapter, data, context);
    }
    return result;
}

// ---- Receive descriptor results ----

static OXA_STATUS _OxaMikaCheckIpSecInRxDesc(const OXA_MIKA_DESCRIPTOR* descriptor, u32* flags) {
    if ((descriptor->d[2] & OXA_MIKA_RXD_SECURITY) == 0 || (descriptor->d[0] & OXA_MIKA_RXD_IPSEC_TYPE) == 0) {
        return OXA_STATUS_FEATURE_NOT_ENABLED();
    }
    *flags |= 0x10000u << ((descriptor->d[2] >> OXA_MIKA_RXD_SECURITY_ERROR_SHIFT) & 0x3u);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaCheckKrysealInRxDesc(const OXA_MIKA_DESCRIPTOR* descriptor, u32* flags) {
    if ((descriptor->d[2] & OXA_MIKA_RXD_SECURITY) == 0) {
        return OXA_STATUS_FEATURE_NOT_ENABLED();
    }
    *flags |= 0x1000u << ((descriptor->d[2] >> OXA_MIKA_RXD_SECURITY_ERROR_SHIFT) & 0x3u);
    _OxaDebugPrintDescriptor(descriptor);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaCheckRssInRxDesc(OXA_ADAPTER_HANDLE adapter, const OXA_MIKA_DESCRIPTOR* descriptor,
                                           u32* flags) {
    const u32 type = descriptor->d[0] & 0xFu;
    if (type == 0) {
        return OXA_STATUS_FEATURE_NOT_ENABLED();
    }
    *flags |= type << 23;
    adapter->RssParams.LastHash = descriptor->d[1];
    return OXA_SUCCESS;
}

void _OxaMikaAddRxOffloadResults(OXA_ADAPTER_HANDLE adapter, u32 queue, const OXA_MIKA_DESCRIPTOR* descriptor,
                                 u32* flags) {
    (void)queue;
    (void)_OxaMikaCheckRxOffloadResults(adapter, descriptor, flags);
}

OXA_STATUS _OxaMikaCheckRxOffloadResults(OXA_ADAPTER_HANDLE adapter, const OXA_MIKA_DESCRIPTOR* descriptor,
                                         u32* flags) {
    if (!_OxaMikaHasSecurityTables(adapter)) {
        return OXA_STATUS_FEATURE_NOT_ENABLED();
    }
    if (_OxaMikaCheckIpSecInRxDesc(descriptor, flags) == OXA_STATUS_FEATURE_NOT_ENABLED()) {
        (void)_OxaMikaCheckKrysealInRxDesc(descriptor, flags);
    }
    return _OxaMikaCheckRssInRxDesc(adapter, descriptor, flags);
}

// ---- Operation table ----

// A virtual function's table is its own: none of these slots is in it.
void _OxaMikaFillOffloadFunctions(OXA_ADAPTER_HANDLE adapter) {
    if (adapter->MacType == OXA_MIKA_MAC_VF) {
        return;
    }
    OXA_ADAPTER_FUNCTIONS& f = adapter->Functions;
    f.SetInterrupts = _OxaMikaSetInterrupts;
    f.SetOffloadMode = _OxaMikaSetOffloadMode;
    f.UpdatePacketContextInfo = _OxaMikaUpdatePacketContextInfo;
    if (_OxaMikaHasSecurityTables(adapter)) {
        f.GetCtsSiaHeaderInfo = _OxaMikaGetCtsSiaHeaderInfo;
        f.UpdateSiaHeaderInfo = _OxaMikaUpdateSiaHeaderInfo;
    }
    _OxaMikaFillSecurityFunctions(adapter);
    _OxaMikaFillFilterFunctions(adapter);
    _OxaMikaFillFeatureFunctions(adapter);
}
