// Module 3's further features: link modes and link-change detection, flow
// control pause times, the DCB arbiter with eight traffic classes, the
// descriptor-cache range, the interrupt throttle and the wake-up filters.
#include "adapters/module3/mika_offload.h"

#include "access/src/device_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"

#include <cstring>

// Drives the link, flow-control, DCB, descriptor-cache, interrupt-throttle and wake-up registers,
// and hands its routines to the core through adapter->Functions, which
// _OxaMikaFillFeatureFunctions fills at the end. One table of link modes serves the setter, which
// turns a code into register fields, while a decoder written as branches turns the fields back
// into a code; the two have to agree. The generations differ in registers and queue layout, so
// MacType picks a routine or a branch inside it. The pause-time routines take their queue from
// CurrentTxQueue in the adapter's interface record, so the queue has to be selected before they
// are called.
#define OXA_MIKA_EICR 0x00800u
#define OXA_MIKA_EICR_LSC 0x00100000u  // link status change
#define OXA_MIKA_ESDP 0x00020u
#define OXA_MIKA_AUTOC 0x042A0u
#define OXA_MIKA_AUTOC_RESTART 0x00001000u
#define OXA_MIKA_AUTOC_LMS_SHIFT 13u
#define OXA_MIKA_AUTOC_LMS_MASK 0x0000E000u
#define OXA_MIKA_AUTOC_KX4_KX_SHIFT 7u
#define OXA_MIKA_AUTOC_KX4_KX_MASK 0x00000180u
#define OXA_MIKA_AUTOC_1G_PMA 0x00000200u
#define OXA_MIKA_AUTOC2 0x042A8u
#define OXA_MIKA_AUTOC2_10G_SHIFT 16u
#define OXA_MIKA_AUTOC2_10G_MASK 0x00030000u
#define OXA_MIKA_LINKS 0x042A4u
#define OXA_MIKA_LINKS_UP 0x40000000u
#define OXA_MIKA_FCTTV(q) (0x03200u + 4u * ((q) / 2u))
#define OXA_MIKA_EITR_LOW(v) (0x00820u + 4u * (v))
#define OXA_MIKA_EITR_HIGH(v) (0x122A0u + 4u * (v))
#define OXA_MIKA_WUFC 0x05808u
#define OXA_MIKA_WUS 0x05810u
#define OXA_MIKA_DCB_TX_PB 0x02430u
#define OXA_MIKA_DCB_TX_PB_ARBDIS 0x00000040u
#define OXA_MIKA_MRQC 0x05818u
#define OXA_MIKA_RTTUP2TC 0x0C800u
#define OXA_MIKA_RTRUP2TC 0x03020u
#define OXA_MIKA_ZRM_DCB_TX 0x03D00u
#define OXA_MIKA_ZRM_DCB_RX 0x050A0u
#define OXA_MIKA_DCB_CLASSES 8u
#define OXA_MIKA_KEPT 0xFFu
#define OXA_MIKA_RDMAM_SELECT 0x02F30u
#define OXA_MIKA_RDMAM_DATA 0x02F34u
#define OXA_MIKA_TDCACHE_LINE 0x082CCu
#define OXA_MIKA_TDCACHE_READY 0x80000000u
#define OXA_MIKA_TDCACHE_DATA 0x082B0u
#define OXA_MIKA_ZRM_RDCACHE 0x02F08u  // data words at 0x02F10-0x02F1C
#define OXA_MIKA_ZRM_TDCACHE 0x07F08u  // data words at 0x07F10-0x07F1C
#define OXA_MIKA_ZRM_CACHE_REQUEST 0x00800000u

// ---- Link modes ----

// One row per link mode (each generation's list below says which it has):
// the fields of 0x42A0 (link mode bits 13-15, bits 7-8, bit 9) and 0x42A8
// (bits 16-17) that select it; OXA_MIKA_KEPT leaves a field as it is.
struct OXA_MIKA_LINK_MODE_ROW {
    // Has to be unique in the table, because the lookup stops at the first row that matches.
    u32 Code;
    u8 Lms;
    u8 Kx4Kx;
    u8 Pma1g;
    // Applied by _OxaMikaSetLinkMode on zrn alone; on another MAC type the setter leaves 0x42A8
    // unwritten.
    u8 Autoc2;
};

// Rows 10 and 14, 11 and 15, and 13 and 24 differ in nothing but their code: the first of each
// pair is listed for zrm, the second for zrn. The fields alone therefore don't identify a row, and
// _OxaMikaDecodeLinkMode needs MacType to choose. A new row also needs a branch there and an entry
// in its generation's list.
static const OXA_MIKA_LINK_MODE_ROW Global_MikaLinkModes[] = {
    {6, 1, 0, OXA_MIKA_KEPT, OXA_MIKA_KEPT},
    {7, 1, 2, OXA_MIKA_KEPT, OXA_MIKA_KEPT},
    {8, 4, 1, 1, OXA_MIKA_KEPT},
    {9, 6, 1, 1, OXA_MIKA_KEPT},
    {10, 0, OXA_MIKA_KEPT, 0, OXA_MIKA_KEPT},
    {11, 2, OXA_MIKA_KEPT, 0, OXA_MIKA_KEPT},
    {12, 1, 1, OXA_MIKA_KEPT, OXA_MIKA_KEPT},
    {13, 0, OXA_MIKA_KEPT, 1, OXA_MIKA_KEPT},
    {14, 0, OXA_MIKA_KEPT, 0, OXA_MIKA_KEPT},
    {15, 2, OXA_MIKA_KEPT, 0, OXA_MIKA_KEPT},
    {16, 3, OXA_MIKA_KEPT, OXA_MIKA_KEPT, 2},
    {17, 3, OXA_MIKA_KEPT, OXA_MIKA_KEPT, 0},
    {18, 3, OXA_MIKA_KEPT, OXA_MIKA_KEPT, 1},
    {19, 4, 1, 1, 0},
    {20, 6, 1, 1, 0},
    {21, 7, 1, 1, 0},
    {22, 5, OXA_MIKA_KEPT, 1, OXA_MIKA_KEPT},
    {23, 5, OXA_MIKA_KEPT, 0, OXA_MIKA_KEPT},
    {24, 0, OXA_MIKA_KEPT, 1, OXA_MIKA_KEPT},
    {25, 2, OXA_MIKA_KEPT, 1, OXA_MIKA_KEPT},
};
#define OXA_MIKA_LINK_MODES (sizeof(Global_MikaLinkModes) / sizeof(Global_MikaLinkModes[0]))

// The listing orders of the generations.
static const u32 Global_MikaZrmLinkModeList[] = {6, 7, 8, 9, 10, 11, 12, 13};
// Callers of _OxaMikaGetSupportedLinkMode receive the codes in this order, so 12 comes last, after
// 25.
static const u32 Global_MikaZrnLinkModeList[] = {6, 7, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 12};

// Returns NULL for a code without a row. That includes 0, which the decoder uses for a setting it
// doesn't recognise.
static const OXA_MIKA_LINK_MODE_ROW* _OxaMikaLinkModeRow(u32 code) {
    for (u32 i = 0; i < OXA_MIKA_LINK_MODES; i++) {
        if (Global_MikaLinkModes[i].Code == code) {
            return &Global_MikaLinkModes[i];
        }
    }
    return NULL;
}

// The code registered with its name (the core's table of link-mode names).
static u32 _OxaMikaLinkMode(u32 code) {
    // A code without a row is passed on as 0, so unknown settings all end up as the same mode.
    return _OxaMakeKnownLinkMode(_OxaMikaLinkModeRow(code) != NULL ? code : 0u);
}

// The inverse of _OxaMikaSetLinkMode: reads the live registers and returns a code, or 0 for a
// combination that no branch knows. For example, 0xC280 holds link mode 6, 1 in bits 7-8 and bit 9
// set: zrm gives code 9, while zrn gives 20 if bits 16-17 of 0x42A8 are 0.
static u32 _OxaMikaDecodeLinkMode(OXA_ADAPTER_HANDLE adapter) {
    const u32 autoc = _OxaMikaRead(adapter, OXA_MIKA_AUTOC);
    const u32 field = (autoc & OXA_MIKA_AUTOC_LMS_MASK) >> OXA_MIKA_AUTOC_LMS_SHIFT;
    const u32 kx = (autoc & OXA_MIKA_AUTOC_KX4_KX_MASK) >> OXA_MIKA_AUTOC_KX4_KX_SHIFT;
    const BOOLEAN pma = (autoc & OXA_MIKA_AUTOC_1G_PMA) != 0;
    // Link mode 1 is decoded before the MAC type is looked at, because codes 6, 7 and 12 are in
    // the lists of both generations.
    if (field == 1) {
        return kx == 0 ? 6u : kx == 2 ? 7u : kx == 1 ? 12u : 0u;
    }
    if (adapter->MacType == OXA_MIKA_MAC_ZRM) {
        if (!pma) {
            return field == 2 ? 11u : field == 0 ? 10u : 0u;
        }
        if (field == 0) {
            return 13;
        }
        // Bit 9 is known to be set here. Codes 8 and 9 also need 1 in bits 7-8, as their rows
        // write it.
        if (kx == 1) {
            return field == 6 ? 9u : field == 4 ? 8u : 0u;
        }
        return 0;
    }
    // Read after the zrm branch has returned, so the second register plays no part in a zrm
    // result.
    const u32 autoc2 = (_OxaMikaRead(adapter, OXA_MIKA_AUTOC2) & OXA_MIKA_AUTOC2_10G_MASK) >> OXA_MIKA_AUTOC2_10G_SHIFT;
    switch (field) {
    case 2:
        return pma ? 25u : 15u;
    case 0:
        return pma ? 24u : 14u;
    case 5:
        return pma ? 22u : 23u;
    case 3:
        return autoc2 == 2 ? 16u : autoc2 == 1 ? 18u : autoc2 == 0 ? 17u : 0u;
    case 4:
    case 6:
    case 7:
        // Codes 19, 20 and 21 differ in the link mode field alone, so the other three fields have
        // to match their rows exactly before that field picks the code.
        if (pma && kx == 1 && autoc2 == 0) {
            return field == 4 ? 19u : field == 6 ? 20u : 21u;
        }
        return 0;
    default:
        return 0;
    }
}

static u32 _OxaMikaGetLinkMode(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return _OxaMikaLinkMode(0);
    }
    return _OxaMikaLinkMode(_OxaMikaDecodeLinkMode(adapter));
}

// Replaces one register field and leaves the other bits alone; a kept field returns the value
// unchanged. The shift is done before the mask, so field 4 at shift 13 becomes 0x8000 inside
// 0xE000, and bits beyond the field are cut off.
static u32 _OxaMikaPut(u32 value, u32 mask, u32 shift, u8 field) {
    return field == OXA_MIKA_KEPT ? value : (value & ~mask) | (static_cast<u32>(field) << shift & mask);
}

// A code outside the table is refused before anything is written: it
// would leave link mode 0 (1 Gb/s without negotiation) in force.
static OXA_STATUS _OxaMikaSetLinkMode(OXA_ADAPTER_HANDLE adapter, u32 code) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const OXA_MIKA_LINK_MODE_ROW* row = _OxaMikaLinkModeRow(code);
    if (row == NULL) {
        return OXA_STATUS_FEATURE_UNSUPPORTED();
    }
    mika_hw* hw = OXA_MIKA_HW(adapter);
    const BOOLEAN zrn = adapter->MacType == OXA_MIKA_MAC_ZRN;
    // Starts from the settings stored in hw->mac once there are some, and from the live registers
    // the first time. A field that the row keeps therefore comes from the stored value, not from
    // what the register holds at the moment.
    u32 autoc = hw->mac.orig_link_settings_stored ? hw->mac.orig_autoc : _OxaMikaRead(adapter, OXA_MIKA_AUTOC);
    u32 autoc2 = hw->mac.orig_link_settings_stored ? hw->mac.orig_autoc2 : _OxaMikaRead(adapter, OXA_MIKA_AUTOC2);
    autoc &= ~OXA_MIKA_AUTOC_LMS_MASK;
    autoc = _OxaMikaPut(autoc, OXA_MIKA_AUTOC_LMS_MASK, OXA_MIKA_AUTOC_LMS_SHIFT, row->Lms);
    autoc = _OxaMikaPut(autoc, OXA_MIKA_AUTOC_KX4_KX_MASK, OXA_MIKA_AUTOC_KX4_KX_SHIFT, row->Kx4Kx);
    autoc = _OxaMikaPut(autoc, OXA_MIKA_AUTOC_1G_PMA, 9, row->Pma1g);
    // 0x42A8 is written ahead of 0x42A0 because the latter carries the restart bit: the link
    // restarts with both registers already holding the new mode.
    if (zrn) {
        autoc2 = _OxaMikaPut(autoc2, OXA_MIKA_AUTOC2_10G_MASK, OXA_MIKA_AUTOC2_10G_SHIFT, row->Autoc2);
        hw->mac.orig_autoc2 = autoc2;
        _OxaMikaWrite(adapter, OXA_MIKA_AUTOC2, autoc2);
    }
    // The copy is stored without the restart bit, so that it describes the settings alone; the bit
    // is added just for the write below.
    hw->mac.orig_autoc = autoc & ~OXA_MIKA_AUTOC_RESTART;
    _OxaMikaWrite(adapter, OXA_MIKA_AUTOC, autoc | OXA_MIKA_AUTOC_RESTART);
    hw->mac.orig_link_settings_stored = true;
    return OXA_SUCCESS;
}

// With modes NULL the call just reports the count, so a caller can size its array first: 8 entries
// for zrm, 15 for zrn. No capacity is passed in, so the array has to hold them all. On another MAC
// type the count is set to 0 before the unsupported status is returned.
static OXA_STATUS _OxaMikaGetSupportedLinkMode(OXA_ADAPTER_HANDLE adapter, u32* modes, u32* count) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const u32* list = NULL;
    u32 n = 0;
    if (adapter->MacType == OXA_MIKA_MAC_ZRM) {
        list = Global_MikaZrmLinkModeList;
        n = sizeof(Global_MikaZrmLinkModeList) / sizeof(u32);
    } else if (adapter->MacType == OXA_MIKA_MAC_ZRN) {
        list = Global_MikaZrnLinkModeList;
        n = sizeof(Global_MikaZrnLinkModeList) / sizeof(u32);
    }
    if (count == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *count = n;
    if (list == NULL) {
        return OXA_STATUS_FEATURE_UNSUPPORTED();
    }
    for (u32 i = 0; modes != NULL && i < n; i++) {
        modes[i] = _OxaMikaLinkMode(list[i]);
    }
    return OXA_SUCCESS;
}

// Reading the cause register clears it; a multispeed fiber port that lost
// its module's rate select and its link counts as changed too.
static BOOLEAN _OxaMikaHasLinkChanged(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return FALSE;
    }
    // Since this read consumes the event, a second call returns TRUE only for a new change or for
    // the fiber condition below.
    if (_OxaMikaRead(adapter, OXA_MIKA_EICR) & OXA_MIKA_EICR_LSC) {
        return TRUE;
    }
    if (!OXA_MIKA_HW(adapter)->phy.multispeed_fiber) {
        return FALSE;
    }
    // Bit 0 of 0x20 and the link-up bit both have to be clear. This tests a state, not an event,
    // so it gives TRUE on every call for as long as the state lasts.
    return (_OxaMikaRead(adapter, OXA_MIKA_ESDP) & 1u) == 0 &&
                   (_OxaMikaRead(adapter, OXA_MIKA_LINKS) & OXA_MIKA_LINKS_UP) == 0
               ? TRUE
               : FALSE;
}

// ---- Pause times ----

// Two queues share a register: the even one in bits 0-15, the odd one in
// bits 16-31.
static OXA_STATUS _OxaMikaGetFlowControlPauseTime(OXA_ADAPTER_HANDLE adapter, u32* time) {
    if (time == NULL) {
        return 1;
    }
    // The register index is the queue number halved: queue 5 uses 0x3208 and, being odd, its upper
    // half.
    const u32 queue = OXA_MIKA_INTERFACE(adapter)->CurrentTxQueue;
    const u32 value = _OxaMikaRead(adapter, OXA_MIKA_FCTTV(queue));
    *time = (queue & 1u) != 0 ? value >> 16 : value & 0xFFFFu;
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaSetFlowControlPauseTime(OXA_ADAPTER_HANDLE adapter, u16 time) {
    const u32 queue = OXA_MIKA_INTERFACE(adapter)->CurrentTxQueue;
    // The register is read first so that the other queue of the pair keeps its time. With queue 4,
    // time 0x0680 and 0x12340000 in the register, 0x12340680 is written.
    const u32 value = _OxaMikaRead(adapter, OXA_MIKA_FCTTV(queue));
    _OxaMikaWrite(adapter, OXA_MIKA_FCTTV(queue),
                  (queue & 1u) != 0 ? (value & 0xFFFFu) | static_cast<u32>(time) << 16 : (value & 0xFFFF0000u) | time);
    return OXA_SUCCESS;
}

// ---- DCB arbiter ----

// User priority i to traffic class i: i in bits 3i to 3i + 2.
static u32 _OxaMikaIdentityPriorityMap(void) {
    // The result is 0x00FAC688: class 1 adds 0x8, class 2 adds 0x80, class 3 adds 0x600, and so on
    // up to class 7 with 0xE00000. Bits 24-31 stay 0.
    u32 map = 0;
    for (u32 i = 0; i < OXA_MIKA_DCB_CLASSES; i++) {
        map |= i << (3 * i);
    }
    return map;
}

static OXA_STATUS _OxaMikaZrnSetHwDcbArbiterConfiguration(OXA_ADAPTER_HANDLE adapter, u8 enable, void* classes) {
    // The first transmit queue of each class. The classes get unequal shares of 128 queues: 32
    // each for classes 0 and 1, 16 each for 2 and 3, and 8 each for 4 to 7. The receive side is
    // even, with 16 queues per class.
    static const u32 txQueues[OXA_MIKA_DCB_CLASSES] = {0, 32, 64, 80, 96, 104, 112, 120};
    const u32 count = OXA_MIKA_DCB_CLASSES;
    // The caller's buffer receives the class count as a 32-bit value on both paths, so it needs at
    // least four bytes even when the arbiter is being turned off.
    memcpy(classes, &count, sizeof(count));
    // Any value but 1 turns the arbiter off. That path goes back to one packet buffer in each
    // direction, and the zeroed maps send all eight priorities to class 0.
    if (enable != 1) {
        (void)_OxaMikaSetNumberOfTxPB(adapter, 1);
        (void)_OxaMikaSetNumberOfRxPB(adapter, 1);
        _OxaMikaChangeBits(adapter, OXA_MIKA_DCB_TX_PB, 0, OXA_MIKA_DCB_TX_PB_ARBDIS);
        _OxaMikaWrite(adapter, OXA_MIKA_RTRUP2TC, 0);
        _OxaMikaWrite(adapter, OXA_MIKA_RTTUP2TC, 0);
        (void)OxaFreeReceiveResources(adapter);
        (void)OxaSetCurrentTxQueue(adapter, 0);
        (void)OxaSetCurrentRxQueue(adapter, 0);
        return OXA_SUCCESS;
    }
    (void)_OxaMikaSetNumberOfTxPB(adapter, OXA_MIKA_DCB_CLASSES);
    (void)_OxaMikaSetNumberOfRxPB(adapter, OXA_MIKA_DCB_CLASSES);
    // _OxaMikaChangeBits takes the bits to clear and then the bits to set. Here the arbiter's
    // disable bit is cleared; the path above sets it.
    _OxaMikaChangeBits(adapter, OXA_MIKA_DCB_TX_PB, OXA_MIKA_DCB_TX_PB_ARBDIS, 0);
    _OxaMikaChangeBits(adapter, OXA_MIKA_MRQC, 0, 0x2u);
    _OxaMikaChangeBits(adapter, 0x08120u, 0, 0xDu);
    (void)OxaSetTxDescriptorType(adapter, 0);
    (void)OxaSetRxDescriptorType(adapter, 1);
    OXA_STATUS status = OXA_SUCCESS;
    // Goes through the first queue of each class in both directions and ends with class 7,
    // transmit queue 120 and receive queue 112, as the last pair selected.
    for (u32 i = 0; i < OXA_MIKA_DCB_CLASSES; i++) {
        (void)OxaSetCurrentTxQueue(adapter, txQueues[i]);
        status = OxaSetCurrentRxQueue(adapter, 16 * i);
    }
    _OxaMikaWrite(adapter, OXA_MIKA_RTRUP2TC, _OxaMikaIdentityPriorityMap());
    _OxaMikaWrite(adapter, OXA_MIKA_RTTUP2TC, _OxaMikaIdentityPriorityMap());
    return status;
}

static OXA_STATUS _OxaMikaZrmSetHwDcbArbiterConfiguration(OXA_ADAPTER_HANDLE adapter, u8 enable, void* classes) {
    const u32 count = OXA_MIKA_DCB_CLASSES;
    memcpy(classes, &count, sizeof(count));
    if (enable != 1) {
        (void)_OxaMikaSetNumberOfTxPB(adapter, 1);
        (void)_OxaMikaSetNumberOfRxPB(adapter, 1);
        // The two zrm registers work in opposite senses: turning the arbiter off sets bit 6 of the
        // transmit one and clears bit 31 of the receive one. Enabling does the reverse.
        _OxaMikaChangeBits(adapter, OXA_MIKA_ZRM_DCB_TX, 0, 0x40u);
        _OxaMikaChangeBits(adapter, OXA_MIKA_ZRM_DCB_RX, 0x80000000u, 0);
        (void)OxaFreeReceiveResources(adapter);
        (void)OxaSetCurrentTxQueue(adapter, 0);
        (void)OxaSetCurrentRxQueue(adapter, 0);
        return OXA_SUCCESS;
    }
    (void)_OxaMikaSetNumberOfTxPB(adapter, OXA_MIKA_DCB_CLASSES);
    (void)_OxaMikaSetNumberOfRxPB(adapter, OXA_MIKA_DCB_CLASSES);
    _OxaMikaChangeBits(adapter, OXA_MIKA_ZRM_DCB_TX, 0x40u, 0);
    _OxaMikaChangeBits(adapter, OXA_MIKA_ZRM_DCB_RX, 0, 0x80000000u);
    (void)OxaSetTxDescriptorType(adapter, 0);
    (void)OxaSetRxDescriptorType(adapter, 1);
    OXA_STATUS status = OXA_SUCCESS;
    // zrm gives each class the same share: 4 transmit queues, starting at 0, 4 and so on to 28,
    // and 8 receive queues, starting at 0, 8 and so on to 56.
    for (u32 i = 0; i < OXA_MIKA_DCB_CLASSES; i++) {
        (void)OxaSetCurrentTxQueue(adapter, 4 * i);
        status = OxaSetCurrentRxQueue(adapter, 8 * i);
    }
    return status;
}

// ---- Descriptor caches, interrupts, wake-up ----

// In dwords: the receive cache first, the transmit cache after it.
static OXA_STATUS _OxaMikaGetDescriptorCacheRange(OXA_ADAPTER_HANDLE adapter, u32 transmit, u32* first, u32* end) {
    // The cache sizes are kept in bytes, hence the division by 4, and end is one past the last
    // dword. With 1024 bytes of receive and 512 of transmit cache, the receive range is 0 to 256
    // and the transmit range 256 to 384. The slot's read routines take indexes in this same
    // numbering.
    const OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    const u32 rc = mika->RxDescriptorCacheSize;
    const u32 tc = mika->TxDescriptorCacheSize;
    *first = transmit != 0 ? rc / 4 : 0;
    *end = transmit != 0 ? (rc + tc) / 4 : rc / 4;
    return OXA_SUCCESS;
}

// The receive DMA memories of zrn and zrp by kind: their size in dwords
// and the dwords of one line.
static const struct {
    // There is no row for kind 9, so it is handled like any other unknown kind.
    u32 Kind;
    u32 Size;
    u32 Line;
} Global_ZrnReceiveDmaMemories[] = {
    {1, 540, 4}, {2, 336, 7},  {3, 128, 4}, {4, 2304, 9},  {5, 32, 4},
    {6, 256, 4}, {7, 2560, 5}, {8, 128, 4}, {10, 1024, 8}, {11, 256, 8},
};

// An unknown kind has size 0, which makes _OxaZrnReadReceiveDmaMemory refuse every index for it.
u32 _OxaZrnGetReceiveDmaMemorySize(u32 kind) {
    for (const auto& row : Global_ZrnReceiveDmaMemories) {
        if (row.Kind == kind) {
            return row.Size;
        }
    }
    return 0;
}

// The fallback is 1 and not 0 because the caller divides by the result.
static u32 _OxaZrnReceiveDmaMemoryLine(u32 kind) {
    for (const auto& row : Global_ZrnReceiveDmaMemories) {
        if (row.Kind == kind) {
            return row.Line;
        }
    }
    return 1;
}

u32 _OxaZrnReadReceiveDmaMemory(OXA_ADAPTER_HANDLE adapter, u32 index, u32 kind) {
    // Covers an unknown kind too. The 0 returned here looks the same as a stored 0, so a caller
    // that has to tell them apart must check the size itself.
    if (index >= _OxaZrnGetReceiveDmaMemorySize(kind)) {
        return 0;
    }
    const u32 line = _OxaZrnReceiveDmaMemoryLine(kind);
    _OxaMikaWrite(adapter, OXA_MIKA_RDMAM_SELECT, kind << 9 | index / line | (index % line) << 9);
    // Gives the memory time to deliver the selected dword before the data register is read.
    OxaDelayMicroseconds(10);
    return _OxaMikaRead(adapter, OXA_MIKA_RDMAM_DATA);
}

// Slot 184 on zrn and zrp: the receive cache is receive DMA memory kind 1,
// the transmit cache is read a line at a time through 0x82CC.
static OXA_STATUS _OxaZrnReadDescriptorCache32(OXA_ADAPTER_HANDLE adapter, u32 index, u32* value) {
    const OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    const u32 rc = mika->RxDescriptorCacheSize / 4;
    // The index runs over both caches, so the limit is the sum of their sizes in dwords.
    if (index >= rc + mika->TxDescriptorCacheSize / 4) {
        return 1;
    }
    if (index < _OxaZrnGetReceiveDmaMemorySize(1)) {
        *value = _OxaZrnReadReceiveDmaMemory(adapter, index, 1);
        return OXA_SUCCESS;
    }
    const u32 j = index - rc;
    _OxaMikaWrite(adapter, OXA_MIKA_TDCACHE_LINE, j / 4);
    for (u32 i = 0; i < 100; i++) {
        OxaDelayMicroseconds(1);
        if (_OxaMikaRead(adapter, OXA_MIKA_TDCACHE_LINE) & OXA_MIKA_TDCACHE_READY) {
            break;
        }
    }
    *value = _OxaMikaRead(adapter, OXA_MIKA_TDCACHE_DATA + 4 * (j % 4));
    return OXA_SUCCESS;
}

// Slot 184 on zrm: a line of the receive (0x2F08) or transmit (0x7F08)
// cache is asked for with bit 23, which clears when the line is in the
// data registers.
static OXA_STATUS _OxaZrmReadDescriptorCache32(OXA_ADAPTER_HANDLE adapter, u32 index, u32* value) {
    // The handle is checked before the interface record is fetched through it.
    if (!_OxaIsHandleValidFunc(adapter) || value == NULL) {
        return 1;
    }
    const OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    const u32 rc = mika->RxDescriptorCacheSize / 4;
    if (index >= rc + mika->TxDescriptorCacheSize / 4) {
        return 1;
    }
    const BOOLEAN receive = index < rc;
    const u32 reg = receive ? OXA_MIKA_ZRM_RDCACHE : OXA_MIKA_ZRM_TDCACHE;
    const u32 field = receive ? 0x007FF800u : 0x003FF800u;  // bits 11-22, 11-21
    const u32 entry = receive ? index : index - rc;
    _OxaMikaChangeBits(adapter, reg, field, ((entry / 4) << 11 & field) | OXA_MIKA_ZRM_CACHE_REQUEST);
    // Waits at most 10 times 10 microseconds for the request bit to clear.
    for (u32 i = 0; i < 10 && (_OxaMikaRead(adapter, reg) & OXA_MIKA_ZRM_CACHE_REQUEST) != 0; i++) {
        OxaDelayMicroseconds(10);
    }
    *value = _OxaMikaRead(adapter, reg + 8 + 4 * (entry % 4));
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaStartInterruptThrottleTimer(OXA_ADAPTER_HANDLE adapter, u32 vector, u32 interval) {
    const mika_hw* hw = OXA_MIKA_HW(adapter);
    u32 v = interval;
    // The restricted part's timer runs three times slower.
    if (hw->mac.type == mika_mac_zrp && hw->mac.restricted_device) {
        // 511 is the most the register's interval field, bits 3-11, can hold. An interval of 100
        // becomes 300, while 200 is held at 511 instead of 600.
        v = 3 * interval < 511 ? 3 * interval : 511;
    }
    // Vectors from 24 on lie in a second block, but their number is not rebased: vector 24 is at
    // 0x12300.
    const u32 reg = vector < 24 ? OXA_MIKA_EITR_LOW(vector) : OXA_MIKA_EITR_HIGH(vector);
    // The interval goes to bits 3-11 and should stay within 0 to 511: 511 gives 0xFF8, while 512
    // would give 0x1000, which the mask removes.
    _OxaMikaWrite(adapter, reg, (v * 8u) & ~0xF007u);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaSetWakeUpFilters(OXA_ADAPTER_HANDLE adapter, u32 mask) {
    // The mask replaces the whole filter register, so filters left out of it are turned off.
    return OxaWriteMacRegister32(adapter, OXA_MIKA_WUFC, mask);
}

static OXA_STATUS _OxaMikaClearWakeUpStatus(OXA_ADAPTER_HANDLE adapter) {
    // Status bits are cleared by writing ones to them, so all ones clears the whole register.
    _OxaMikaWrite(adapter, OXA_MIKA_WUS, 0xFFFFFFFFu);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaGetWakeUpStatus(OXA_ADAPTER_HANDLE adapter, u32* status) {
    if (status == NULL) {
        return 1;
    }
    *status = _OxaMikaRead(adapter, OXA_MIKA_WUS);
    return OXA_SUCCESS;
}

// ---- Operation table ----

void _OxaMikaFillFeatureFunctions(OXA_ADAPTER_HANDLE adapter) {
    // MacType has to be set before this runs, since it decides which routines go into the slots.
    OXA_ADAPTER_FUNCTIONS& f = adapter->Functions;
    f.GetFlowControlPauseTime = _OxaMikaGetFlowControlPauseTime;
    f.SetFlowControlPauseTime = _OxaMikaSetFlowControlPauseTime;
    f.HasLinkChanged = _OxaMikaHasLinkChanged;
    f.SetHwDceArbiterConfiguration = adapter->MacType == OXA_MIKA_MAC_ZRM ? _OxaMikaZrmSetHwDcbArbiterConfiguration
                                                                          : _OxaMikaZrnSetHwDcbArbiterConfiguration;
    f.GetDescriptorCacheRange = _OxaMikaGetDescriptorCacheRange;
    f.ReadDescriptorCache32 =
        adapter->MacType == OXA_MIKA_MAC_ZRM ? _OxaZrmReadDescriptorCache32 : _OxaZrnReadDescriptorCache32;
    f.StartInterruptThrottleTimer = _OxaMikaStartInterruptThrottleTimer;
    f.GetLinkMode = _OxaMikaGetLinkMode;
    f.SetLinkMode = _OxaMikaSetLinkMode;
    f.GetSupportedLinkModes = _OxaMikaGetSupportedLinkMode;
    // On zrm these five slots are left as they were. The same holds for the wake-up slots below on
    // an adapter without the security tables.
    if (adapter->MacType != OXA_MIKA_MAC_ZRM) {
        f.GetNoOfVfsSupported = _OxaMikaGetNumOfSupportedVfs;
        f.EnableVirtualDevices = _OxaMikaEnableVirtualDevices;
        f.ScanForEnabledVirtualDevices = _OxaMikaScanForEnabledVirtualDevices;
        f.SendVirtualMail = _OxaMikaSendPhysicalFunctionMail;
        f.ReceiveVirtualMail = _OxaMikaRcvPhysicalFunctionMail;
    }
    if (_OxaMikaHasSecurityTables(adapter)) {
        f.SetWakeUpFilters = _OxaMikaSetWakeUpFilters;
        f.ClearWakeUpStatus = _OxaMikaClearWakeUpStatus;
        f.GetWakeUpStatus = _OxaMikaGetWakeUpStatus;
    }
}
