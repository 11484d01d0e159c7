// The offload tests' shared steps (start, reset, descriptors, loopback,
// link, address, units, buffers, send, receive, clean-up), which each test
// runs in the order its own steps give, and the checksum and VLAN tests
// built on them.
#pragma once

#include "diagnostics/src/tevotypes.h"

// The node's test status while an offload test runs.
#define TEVO_NODE_IDLE 0u
#define TEVO_NODE_RUNNING 1u
#define TEVO_NODE_LINK 2u
#define TEVO_NODE_TRANSMITTING 5u
#define TEVO_NODE_RECEIVING 6u
#define TEVO_NODE_LOOPING 7u

// The two frame buffers of an offload test.
#define TEVO_OFFLOAD_BUFFER_BYTES 16384u
struct _TEVO_OFFLOAD_BUFFERS {
    u8* Tx;
    u8* Rx;
};

// start: the engine's adapter start with the units on.
OXA_STATUS _TevoOffloadStart(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link);
// reset: unless the record says not to.
void _TevoOffloadReset(ADAPTER_NODE* node, const TxrxParameters* parameters);
// descriptors t/r: 0 legacy, 1 the family's advanced format.
void _TevoOffloadDescriptors(ADAPTER_NODE* node, u32 transmit, u32 receive);
// loopback: the preferred loopback with the given settings.
void _TevoOffloadLoopback(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link);
// link: the wait's answer (1 a link), which the tests mostly do not look at.
u8 _TevoOffloadLink(ADAPTER_NODE* node, const TxrxParameters* parameters, u32* stop);
// address: the adapter's address into the node's; test frames go there.
void _TevoOffloadAddress(ADAPTER_NODE* node);
// units: transmit and receive on.
void _TevoOffloadUnits(ADAPTER_NODE* node);
// buffers: both, zeroed; false when either is missing (the other is
// freed then and both are NULL).
bool _TevoOffloadBuffers(_TEVO_OFFLOAD_BUFFERS* buffers);
// send: on the current transmit queue.
OXA_STATUS _TevoOffloadSend(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* frame, u32 length, u32* flags);
// receive: the buffer cleared, its length set to the whole buffer, the
// next frame of the test from the queue (0xFFFFFFFF: the current one).
OXA_STATUS _TevoOffloadReceive(ADAPTER_NODE* node, TxrxParameters* parameters, u32 queue, u8* buffer, u32* length,
                               u32* stop, u32* status);
// clean-up: buffers freed, units off, the adapter stopped; offloadOff sets
// the offload mode to 0 first.
void _TevoOffloadCleanUp(ADAPTER_NODE* node, _TEVO_OFFLOAD_BUFFERS* buffers, bool offloadOff);

// The checksum tests (slots 51, 46, 65, 64) and the VLAN tests (slot 47).
OXA_STATUS _TevoGenericTestRxChecksumOffload(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link,
                                             u32* stop);
OXA_STATUS _TevoGenericTestTxChecksumOffload(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link,
                                             u32* stop);
OXA_STATUS _TevoGenericTestSctpRxCrcOffload(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link,
                                            u32* stop);
OXA_STATUS _TevoGenericTestSctpTxCrcOffload(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link,
                                            u32* stop);
OXA_STATUS _TevoGenericTestVlan(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link, u32* stop);
OXA_STATUS _TevoClientTestVlan(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link, u32* stop);

// One row of the transmit checksum test's phases: the phase's own mode bit
// and, by the caller's header variant, the variant bit and frame format.
struct _TEVO_TX_CHECKSUM_PHASE {
    const char* Text;
    u32 Mode;
    u32 Formats[4];  // no variant, layer-2 CTS, layer-3 CTS, SIA
};
extern const _TEVO_TX_CHECKSUM_PHASE Global_TevoTxChecksumPhases[3];
// The variant (0 none, 1 layer-2 CTS, 2 layer-3 CTS, 3 SIA) phase p takes
// from the caller's offload mode.
u32 _TevoTxChecksumVariant(u32 phase, u32 callerMode);
