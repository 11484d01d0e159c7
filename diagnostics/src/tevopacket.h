// The packet builder: the diagnostic test frame and the command frame, the
// protocol-info block with its header slots, frames built from the header
// stack, the byte-order conversions, the header searches in received
// frames, and the checksums and CRCs of built frames.
//
// Headers are composed in their slots with multi-byte fields in host byte
// order (little-endian), so lengths and checksums are plain arithmetic;
// a frame is converted to network byte order as the last step of a build.
// Every byte offset the builder, the test engine and the special-frame
// builders share is named here once.
#pragma once

#include "diagnostics/src/tevotypes.h"

#include <cstdio>

// ---- PacketFormat ----

#define TEVO_PACKET_HEADER_TYPE(format) (((format) >> 16) & 0xFFu)
#define TEVO_PACKET_FORMAT(type, pattern) (0xFF000000u | ((u32)(type) << 16) | ((u32)(pattern)&0xFFFFu))

// Data patterns.
#define TEVO_PATTERN_INCREMENTING 0u
#define TEVO_PATTERN_RANDOM 1u
#define TEVO_PATTERN_USER_DATA 2u
#define TEVO_PATTERN_ALL_ONES 4u
#define TEVO_PATTERN_AA 5u
#define TEVO_PATTERN_5A 6u
#define TEVO_PATTERN_SEQUENCE_5 7u
#define TEVO_PATTERN_LENGTH 8u
#define TEVO_PATTERN_SEQUENCE_3 9u
#define TEVO_PATTERN_55 10u
#define TEVO_PATTERN_MAC 13u

// ---- Header type ids (TEVO_HEADER_TYPE) ----

typedef u32 TEVO_HEADER_TYPE;
#define TEVO_HEADER_RAW 0u
#define TEVO_HEADER_8023 1u
#define TEVO_HEADER_DIAGNOSTIC 2u
#define TEVO_HEADER_ETHII 3u
#define TEVO_HEADER_SNAP 4u
#define TEVO_HEADER_FCOE_LONG 10u
#define TEVO_HEADER_FCOE_SHORT 11u
#define TEVO_HEADER_FCOE_VLAN_LONG 16u
#define TEVO_HEADER_FCOE_VLAN_SHORT 17u
#define TEVO_HEADER_VLAN_ETHII 19u
#define TEVO_HEADER_VLAN_SNAP 20u
#define TEVO_HEADER_PTP 21u
#define TEVO_HEADER_VLAN_PTP 22u
#define TEVO_HEADER_8023_RAW 23u
#define TEVO_HEADER_8023_LLC 24u
#define TEVO_HEADER_IPV4 25u
#define TEVO_HEADER_IPV6 26u
#define TEVO_HEADER_AH 27u
#define TEVO_HEADER_ESP 28u
#define TEVO_HEADER_ICMPV4 29u
#define TEVO_HEADER_TCP 30u
#define TEVO_HEADER_UDP 31u
#define TEVO_HEADER_SCTP 32u
#define TEVO_HEADER_NFS_WRITE 33u
#define TEVO_HEADER_NFS_READ 34u
#define TEVO_HEADER_SIA 35u
#define TEVO_HEADER_CTS_L2 36u
#define TEVO_HEADER_CTS_L3 37u
#define TEVO_HEADER_NONE 47u

// ---- Diagnostic test frame (wire format, big-endian fields) ----

#define TEVO_DIAG_ETHERTYPE 0x8887u
#define TEVO_DIAG_OFFSET_DESTINATION 0u
#define TEVO_DIAG_OFFSET_SOURCE 6u
#define TEVO_DIAG_OFFSET_ETHERTYPE 12u
#define TEVO_DIAG_OFFSET_ZERO 14u
#define TEVO_DIAG_OFFSET_SIGNATURE 18u
#define TEVO_DIAG_OFFSET_LENGTH 36u
#define TEVO_DIAG_OFFSET_SEQUENCE 40u
#define TEVO_DIAG_OFFSET_CRC 44u
#define TEVO_DIAG_HEADER_BYTES 48u
#define TEVO_DIAG_SIGNATURE "ADAPTER DIAGNOSTIC"
#define TEVO_DIAG_SIGNATURE_BYTES 18u

// ---- Command frame ----

#define TEVO_COMMAND_FRAME_BYTES 100u
#define TEVO_COMMAND_OFFSET_DESTINATION 0u
#define TEVO_COMMAND_OFFSET_SOURCE 6u
#define TEVO_COMMAND_OFFSET_LENGTH 12u  // the value 100, little-endian
#define TEVO_COMMAND_OFFSET_SIGNATURE 14u
#define TEVO_COMMAND_OFFSET_COMMAND 26u  // little-endian u32
#define TEVO_COMMAND_OFFSET_DATA 30u
#define TEVO_COMMAND_DATA_BYTES 70u
#define TEVO_COMMAND_SIGNATURE "TEVO COMMAND"
#define TEVO_COMMAND_SIGNATURE_BYTES 12u
#define TEVO_COMMAND_RESET 1u
#define TEVO_COMMAND_STOP 3u
#define TEVO_COMMAND_CLEAR_STATS 4u
#define TEVO_COMMAND_START_SMART_BER 5u
#define TEVO_COMMAND_SEND_IEEE_STATS 6u

struct _TEVO_COMMAND_PACKET {
    u8 Bytes[TEVO_COMMAND_FRAME_BYTES];
};

// ---- Header slots: the auxiliary area ----

// Flag bytes of most headers.
#define TEVO_AUX_CHECKSUM_ENABLE 0u
#define TEVO_AUX_SECOND_FLAG 1u
#define TEVO_AUX_APPEND_FRAME_CRC 2u
#define TEVO_AUX_FOURTH_FLAG 3u
// TCP.
#define TEVO_AUX_TCP_SEGMENT_SIZE 0u   // u32
#define TEVO_AUX_TCP_CHECKSUM_MODE 4u  // u32: 0 complete, 1 pseudo header, 2 pseudo header without length
#define TEVO_AUX_TCP_UPDATE_SEQUENCE 8u
// FCoE.
#define TEVO_AUX_FCOE_LONG_FORM 4u
// SCTP: the chunks back to back, then their count and total length.
#define TEVO_AUX_SCTP_CHUNKS 2u
#define TEVO_AUX_SCTP_CHUNK_BYTES 65536u
#define TEVO_AUX_SCTP_CHUNK_COUNT 65538u  // u8
#define TEVO_AUX_SCTP_CHUNK_TOTAL 65539u  // u16
// IPv6: the extension headers, then their total length, count and flag.
#define TEVO_AUX_IPV6_EXTENSIONS 0u
#define TEVO_AUX_IPV6_EXTENSION_BYTES 65537u
#define TEVO_AUX_IPV6_EXT_TOTAL 65537u    // u16
#define TEVO_AUX_IPV6_EXT_COUNT 65539u    // u8
#define TEVO_AUX_IPV6_EXT_PRESENT 65540u  // u8

// ---- Header fields (offsets inside a header) ----

#define TEVO_ETH_OFFSET_TYPE 12u
#define TEVO_VLAN_OFFSET_TCI 14u
#define TEVO_VLAN_OFFSET_INNER_TYPE 16u
#define TEVO_SNAP_OFFSET_TYPE 20u
#define TEVO_VLAN_SNAP_OFFSET_TYPE 24u
#define TEVO_PTP_OFFSET_LENGTH 2u
#define TEVO_PTP_OFFSET_SEQUENCE 30u
#define TEVO_IPV4_OFFSET_TOTAL 2u
#define TEVO_IPV4_OFFSET_PROTOCOL 8u  // host order: the TTL/protocol word keeps the protocol in its low byte
#define TEVO_IPV4_OFFSET_CHECKSUM 10u
#define TEVO_IPV4_OFFSET_SOURCE 12u
#define TEVO_IPV4_OFFSET_DESTINATION 16u
#define TEVO_IPV4_OFFSET_OPTIONS 20u
#define TEVO_IPV6_OFFSET_PAYLOAD 4u
#define TEVO_IPV6_OFFSET_NEXT 6u
#define TEVO_IPV6_OFFSET_SOURCE 8u
#define TEVO_IPV6_OFFSET_DESTINATION 24u
#define TEVO_TCP_OFFSET_SEQUENCE 4u
#define TEVO_TCP_OFFSET_FLAGS 12u
#define TEVO_TCP_OFFSET_CHECKSUM 16u
#define TEVO_TCP_OFFSET_OPTIONS 20u
#define TEVO_UDP_OFFSET_LENGTH 4u
#define TEVO_UDP_OFFSET_CHECKSUM 6u
#define TEVO_SCTP_OFFSET_TAG 4u
#define TEVO_SCTP_OFFSET_CHECKSUM 8u
#define TEVO_SCTP_HEADER_BYTES 12u
#define TEVO_RPC_MAX_FIELD 400u
#define TEVO_NFS_WRITE_BYTES 24u
#define TEVO_NFS_READ_BYTES 12u
#define TEVO_NFS_PORT 2049u

// SIA header in its slot (host order).
#define TEVO_SIA_OFFSET_ETHERTYPE 12u  // u16
#define TEVO_SIA_OFFSET_LABEL 14u      // u32 label word
#define TEVO_SIA_OFFSET_TRAILING 18u   // u16 trailing value
#define TEVO_SIA_OFFSET_TAGS 20u       // u32 VLAN tag count
#define TEVO_SIA_OFFSET_SKIP 24u       // u32 skip words
// CTS L2 header in its slot.
#define TEVO_CTSL2_OFFSET_CTS_TYPE 12u   // u16 CTS EtherType
#define TEVO_CTSL2_OFFSET_ETHERTYPE 14u  // u16
#define TEVO_CTSL2_OFFSET_TAGS 16u       // u32 VLAN tag count
#define TEVO_CTSL2_OFFSET_WORDS 20u      // u32 tag words
// CTS L3 header: first word, the constant twice, next byte << 24, tag words.
#define TEVO_CTSL3_CONSTANT 0x02DA5487u
// FCoE header.
#define TEVO_FCOE_OFFSET_SOF 31u
#define TEVO_FCOE_OFFSET_SEQ_CNT 46u
// Fields of a security association row the IPsec frames use.
#define TEVO_SA_OFFSET_DESTINATION 32u
#define TEVO_SA_OFFSET_SPI 36u
#define TEVO_SA_OFFSET_PROTOCOL 40u  // 0 AH, 1 and 2 ESP
#define TEVO_SA_OFFSET_TCP_SEQUENCE 44u
#define TEVO_SA_OFFSET_IPSEC_SEQUENCE 48u

// A caller's custom-flow rule: four u32 source and destination address
// words, ports at 32 and 34, the flow kind at 40 (3-5 IPv6; 2, 4, 5 no TCP).
#define TEVO_CUSTOM_RULE_BYTES 44u

// Flow-control frames are this long; the hardware adds the FCS.
#define TEVO_FLOW_CONTROL_FRAME_BYTES 60u
// The room the test engine gives segmentation: segments and bytes.
#define TEVO_SEGMENT_MAX_COUNT 32u
#define TEVO_SEGMENT_MAX_BYTES 18252u

// Status codes of the builder.
#define TEVO_STATUS_HEADER_TYPE_INVALID() OxaMakeCode(3, OXA_FACILITY_DIAGNOSTICS, 0x6013, "Header Type Invalid")

// ---- The protocol-info block ----

OXA_STATUS _TevoInitializePacketInfo(ADAPTER_NODE* node);
OXA_STATUS TevoClearProtocolInfo(ADAPTER_NODE* node);
// The next free slot with the type's defaults; NULL for a NULL node or a
// full block ("Not enough space").
_TEVO_HEADER_SLOT* TevoAddProtocol(ADAPTER_NODE* node, u32 headerType);
_TEVO_HEADER_SLOT* TevoAddFormattedPtpHeader(ADAPTER_NODE* node, u8 messageType, u16 sequenceId);
// Bytes added; 0 when the extension would not fit the slot.
u16 TevoAddIpV6ExtensionHeader(_TEVO_HEADER_SLOT* slot, u8 length, const u8* data, u32 kind);
OXA_STATUS TevoAddSctpChunk(ADAPTER_NODE* node, TxrxParameters* parameters, u8 flags, u32 chunkKind, const u8* data,
                            u16 dataLength);
u32 TevoAddIpV4Address(const char* text);
u16 TevoGetHeaderSize(ADAPTER_NODE* node, u32 headerType);
u32 _TevoGetNumberOfProtocolHeadersAdded(const _TEVO_PACKET_INFO* info);
u8 _TevoIsSctpHeaderPresent(const _TEVO_PACKET_INFO* info);
OXA_STATUS _TevoAddCompoundHeader(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* destinationMac);
u16 _TevoGetHigherProtocolValueEthII(const _TEVO_PACKET_INFO* info, u32 slot);
u8 _TevoGetHigherProtocolValueIpV4(const _TEVO_PACKET_INFO* info, u32 slot);
u8 _TevoGetHigherProtocolValueIpV6(const _TEVO_PACKET_INFO* info, u32 slot);
u16 _TevoGetHigherProtocolValueCtsSia(const _TEVO_PACKET_INFO* info, u32 slot);
u8 _TevoGetSctpChunkTypeValue(u32 kind);

// Default contents no header type id selects.
OXA_STATUS _TevoBuildDefaultIcmpV4EchoHeader(ADAPTER_NODE* node, _TEVO_HEADER_SLOT* slot);
u16 _TevoBuildDefaultSctpInitChunk(u8* chunk);
u16 _TevoBuildDefaultSctpShutdownCompleteChunk(u8* chunk);
u16 _TevoBuildDefaultSctpPayloadChunk(ADAPTER_NODE* node, u8* chunk, u16 payloadLength);
OXA_STATUS _TevoAddSctpPaddingChunk(_TEVO_HEADER_SLOT* slot, u16 headersLength, u8* frame, u16* frameSize);
u8 _TevoFindIpSecEspHeader(const _TEVO_PACKET_INFO* info, u16 slotCount);
OXA_STATUS _TevoBuildAndValidateEth8023LlcHeader(_TEVO_HEADER_SLOT* slot, u8* frame, u16 offset, u8 skipCheck);
OXA_STATUS _TevoBuildAndValidateIcmpV4EchoHeader(ADAPTER_NODE* node, _TEVO_HEADER_SLOT* slot, u8* frame, u16 offset,
                                                 u8 skipCheck);

// ---- Frames ----

u16 _TevoBuildPacket(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* destinationMac, u16 userDataLength,
                     const u8* userData, u8* frame);
u16 _TevoBuildPacketData(ADAPTER_NODE* node, u16 pattern, u8* dest, u16 length, const u8* userData, u16 userDataLength);
u16 _TevoGenerateRandomPacketLength(TxrxParameters* parameters);
u16 _TevoBuildSimplePacket(ADAPTER_NODE* node, const u8* destinationMac, u32 headerType, u32 pattern, u32 size,
                           const u8* userData, u16 userDataLength, u8* frame);
u16 TevoBuildPacket(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* destinationMac, u16 userDataLength,
                    const u8* userData, u8* frame);
u16 TevoBuildSimplePacket(ADAPTER_NODE* node, const u8* destinationMac, u32 headerType, u32 pattern, u32 size,
                          const u8* userData, u16 userDataLength, u8* frame);
u32 _TevoIdentifyCommandPacket(const u8* frame);
u16 _TevoReadOneBlastPacket(FILE* file, u8* frame, u32 maximum);
u32 _TevoSetDestinationAddress(const u8 source[6], u8 destination[6]);
void _TevoDebugPrintPacket(const u8* frame, u16 length);

u16 TevoBuildProtocolPacket(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* userData, u16 userDataLength,
                            u8* frame);
OXA_STATUS _TevoUpdateAllHeaderLengths(ADAPTER_NODE* node, u16* total);
OXA_STATUS _TevoGetTotalHeaderLength(ADAPTER_NODE* node, u16* total);
OXA_STATUS _TevoUpdateLengthFieldValues(ADAPTER_NODE* node, u16 headerCount, u16* length);
u16 _TevoBuildPacketHeaders(ADAPTER_NODE* node, u8* frame, u16* frameLength);

// ---- Special frames ----

// CTS and SIA configuration of the adapter; every output may be NULL.
OXA_STATUS _TevoGetSiaHeaderInfo(OXA_ADAPTER_HANDLE handle, u32* flagA, u32* flagB, u32* skipLength);
OXA_STATUS _TevoGetCtsL2HeaderInfo(OXA_ADAPTER_HANDLE handle, u32* tagLength, u16* etherType);
OXA_STATUS _TevoGetCtsL3HeaderInfo(OXA_ADAPTER_HANDLE handle, u32* tagLength, u32* nextByte, u32* firstWord);
OXA_STATUS _TevoUpdateSiaHeaderInfo(OXA_ADAPTER_HANDLE handle, u16 vlanId, u16 etherType, u16 label);
// Checksum, segmentation and CTS offload frames; 0 when the build fails.
u16 _TevoBuildPacketForOffload(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* destinationMac,
                               u16 userDataLength, const u8* userData, u8* frame);
// Kind 0 PAUSE, 1 class-based PAUSE, 2 BCN, others PAUSE with time 0;
// always 60 bytes.
u32 TevoBuildFlowControlFrame(ADAPTER_NODE* node, const u8* destinationMac, u32 kind, const u16* parameters, u8* frame);
u32 _TevoBuildEthernetFlowControlPauseFrame(ADAPTER_NODE* node, const u8* destinationMac, u16 pauseTime, u8* frame);
u32 _TevoBuildClassBasedFlowControlPauseFrame(ADAPTER_NODE* node, const u8* destinationMac, const u16* parameters,
                                              u8* frame);
u32 _TevoBuildBcnFlowControlFrame(ADAPTER_NODE* node, const u8* destinationMac, u8* frame);
// The segments the hardware should cut a TCP send packet into; 1 for a
// stack it cannot segment or segments beyond the caller's room.
u32 _TevoBuildPacketSegments(ADAPTER_NODE* node, const u8* packet, u32 packetLength, u8* segments, u32* segmentLengths,
                             u32* segmentCount);
OXA_STATUS _TevoBuildAndValidateFcoeFrame(_TEVO_HEADER_SLOT* slot, u8* frame, u16* offset);
// The FCoE frame of the first slot; *crc the Fibre Channel CRC byte-reversed.
u16 _TevoBuildFcoeFrame(ADAPTER_NODE* node, TxrxParameters* parameters, u32* crc, u8* frame);
// An AH or ESP frame of the adapter's current security association.
u16 _TevoBuildIpSecPacket(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* destinationMac, u16 userDataLength,
                          const u8* userData, u32 layer4Type, u8* frame);

// The next filter test packet's stack from the adapter's Rivtar or
// 5-tuple rules; the caller builds it.
OXA_STATUS _TevoSetRVPacket(ADAPTER_NODE* node, TxrxParameters* parameters, u32 packetNumber);
OXA_STATUS _TevoSetTuplePacket(ADAPTER_NODE* node, TxrxParameters* parameters, u32 packetNumber);
// A TCP flow's frame from the caller's custom-flow rules.
u16 _TevoBuildCustomTcpIpPacket(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* rules, u32 ruleIndex,
                                const u8* destinationMac, u8* frame);

// ---- Byte order ----

OXA_STATUS _TevoReorderPacketInNetworkByteOrder(ADAPTER_NODE* node, u16 headerCount, u8* frame);
OXA_STATUS _TevoReorderPacketInHostByteOrder(ADAPTER_NODE* node, u16 headerCount, u8* frame);

// Each conversion swaps its fields in place, so it is its own inverse; the
// two names of a pair say which way the caller is going.
#define TEVO_ARRANGE_TWINS(Stem, ...)                                    \
    void _TevoArrange##Stem##InNetworkByteOrder(u8* header __VA_ARGS__); \
    void _TevoArrange##Stem##InHostByteOrder(u8* header __VA_ARGS__);
TEVO_ARRANGE_TWINS(EthIIHeader)
TEVO_ARRANGE_TWINS(Eth8023Header)
TEVO_ARRANGE_TWINS(Eth8023LlcHeader)
TEVO_ARRANGE_TWINS(Eth8023SnapHeader)
TEVO_ARRANGE_TWINS(VLanTaggedEthIIHeader)
TEVO_ARRANGE_TWINS(VLanTaggedEthSnapHeader)
TEVO_ARRANGE_TWINS(NormalPacketHeader)
TEVO_ARRANGE_TWINS(PtpV2MessageHeader)
TEVO_ARRANGE_TWINS(FcoeFrame, , u32 headerLength)
TEVO_ARRANGE_TWINS(IpV4Header)
TEVO_ARRANGE_TWINS(IpV6Header)
TEVO_ARRANGE_TWINS(IpSecAhHeader)
TEVO_ARRANGE_TWINS(IpSecEspHeader)
TEVO_ARRANGE_TWINS(CtsL3Header, , u32 headerLength)
TEVO_ARRANGE_TWINS(TcpHeader)
TEVO_ARRANGE_TWINS(UdpHeader)
TEVO_ARRANGE_TWINS(IcmpV4EchoHeader)
TEVO_ARRANGE_TWINS(SctpHeader, , u32 chunkCount, u32 headerLength)
TEVO_ARRANGE_TWINS(EthPauseFlowControlFrame)
TEVO_ARRANGE_TWINS(ClassBasedFlowControlFrame)
TEVO_ARRANGE_TWINS(EthBcnFlowControlFrame)
TEVO_ARRANGE_TWINS(RpcRequestHeader)
TEVO_ARRANGE_TWINS(RpcResponseHeader)
TEVO_ARRANGE_TWINS(NfsV4WriteRequestHeader)
TEVO_ARRANGE_TWINS(NfsV4ReadResponseHeader)
#undef TEVO_ARRANGE_TWINS
// One SCTP chunk by its type byte; the length field is not read.
void _TevoArrangeSctpChunkInNwByteOrder(u8* chunk);
// RPC header lengths of headers in host byte order.
u16 _TevoGetRpcRequestLength(const u8* header);
u16 _TevoGetRpcResponseLength(const u8* header);

// ---- Received frames (network byte order) ----

// The output pointers may be NULL.
u16 _TevoGetL3HeaderOffsetInNwByteOrderedPacket(const u8* frame, u32* layer2Type);
u16 _TevoGetL2HeaderOffsetInNwByteOrderedPacket(const u8* frame, u32* layer2Type);
u32 _TevoIsLayer3HeaderPresentInNwByteOrderedPacket(const u8* frame, u16* layer3Offset, u16* nextProtocol,
                                                    u16* layer4Offset, u16* layer3Length, u32* layer2Type,
                                                    u32* layer3Type);
u16 _TevoGetL4HeaderOffsetIpV4InNwByteOrderedPacket(const u8* frame, u32* layer4Type, u64* history);
u16 _TevoGetL4HeaderOffsetIpV6InNwByteOrderedPacket(const u8* frame, u32* layer4Type, u64* history);
// Reads no byte at or beyond frameLength; the result is at most frameLength.
u16 _TevoFindDataOffsetInNwByteOrderedPacket(const u8* frame, u16 frameLength, u64* history);
u16 _TevoMarkEndOfNfsHeaderInNwByteOrderedPacket(const u8* frame, u16 offset, u32* layer4Type, u32* nfsType);
u16 _TevoGetIpv6HdrLengthWithExtensionsFromPacket(const u8* frame, u16 ipv6Offset, u8* nextHeader);
u16 _TevoGetSctpHdrLenWithChunksFromPacket(const u8* frame, u16 frameLength, u16 sctpOffset);
u32 _TevoFindLayer3Version(const u8* frame, u8 hostOrder);

OXA_STATUS _TevoUpdatePacketContextInfo(ADAPTER_NODE* node, OXA_PACKET_CONTEXT* context, u16 frameLength,
                                        u16 headerCount);

// ---- Checksums and CRCs ----

OXA_STATUS _TevoUpdateChecksumFieldValues(ADAPTER_NODE* node, u16 headerCount, u8* frame, u16* frameLength);
u16 _TevoGetIpV4Checksum(ADAPTER_NODE* node, u8* frame, u16* fieldOffset);
u16 _TevoGetTcpChecksum(ADAPTER_NODE* node, u8* frame, u16* fieldOffset, u32 mode, u16 frameLength);
u16 _TevoGetTcpChecksumIpV4(ADAPTER_NODE* node, u8* frame, u16* fieldOffset, u32 mode, u16 frameLength);
u16 _TevoGetTcpChecksumIpV6(ADAPTER_NODE* node, u8* frame, u16* fieldOffset, u32 mode, u16 frameLength);
u16 _TevoGetUdpChecksum(ADAPTER_NODE* node, u8* frame, u16* fieldOffset, u16 frameLength, u8 pseudoOnly);
u16 _TevoGetUdpChecksumIpV4(ADAPTER_NODE* node, u8* frame, u16* fieldOffset, u16 frameLength, u8 pseudoOnly);
u16 _TevoGetUdpChecksumIpV6(ADAPTER_NODE* node, u8* frame, u16* fieldOffset, u16 frameLength, u8 pseudoOnly);
u32 _TevoGetSctpChecksum(ADAPTER_NODE* node, u8* frame, u16* fieldOffset, u16 frameLength, u8 enable);
u32 _TevoSctpCrc32Calculate(const u8* data, u16 length);
extern const u32 Global_SctpCrc32Table[256];
u32 _TevoCalculateFcoeCrc(const u8* data, i32 length);
u32 _TevoFcoeUpdateCrc(u32 crc, const u8* data, i32 length);
void _TevoFcoeBuildCrcTable(void);
u16 _TevoGetIcmpChecksum(u8* frame, u16* fieldOffset, u16 length);
u16 _TevoGetIcmpV4Checksum(u8* frame, u16* fieldOffset);

// Offsets in frames still in host byte order; the node may be NULL (no
// CTS or SIA header then).
u16 _TevoGetLayer3HeaderOffset(ADAPTER_NODE* node, const u8* frame);
u16 _TevoGetLayer4HeaderOffsetIpV4(ADAPTER_NODE* node, const u8* frame, u32* layer4Type);
u16 _TevoGetLayer4HeaderOffsetIpV6(ADAPTER_NODE* node, const u8* frame, u32* layer4Type);
u16 _TevoGetCtsSiaHeaderLength(ADAPTER_NODE* node, u32 mask);
