// The steps the transmit/receive loops run around every frame when a test
// asks for IPsec or VLAN tagging: the security association of the next
// frame, the VLAN identifier of the next frame and the VLAN verdict on a
// received one.
#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevoengine.h"

namespace {

const u32 kIpSecOffload = 0x8000u;
const u32 kVlanIds = 4096;
const u32 kTxFlagInsertVlan = 0x4u;

u32 NextVlanId(u32 id) {
    return id >= kVlanIds - 1 ? 0 : id + 1;
}

}  // namespace

OXA_STATUS _TevoSetIpSec(ADAPTER_NODE* node, const TxrxParameters* parameters, u32 frameIndex) {
    if (node == NULL || parameters == NULL) {
        return 1;
    }
    if ((OxaGetOffloadMode(node->Handle) & kIpSecOffload) == 0) {
        return OXA_SUCCESS;
    }
    const u32 used = _OxaGetUsedIpSecSaCount(node->Handle);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "_TevoSetIpSec: %d security associations in use\n", used);
    // With no association stored there is none to choose, and an IPsec
    // header would be built over whatever association was current.
    if (used == 0) {
        return 1;
    }
    const u32 index = frameIndex % used;
    _OxaSetCurrentIpSecSa(node->Handle, static_cast<u8>(index));
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "_TevoSetIpSec: security association %d is current\n", index);
    if ((parameters->OffloadMode & kIpSecOffload) != 0) {
        // The builder takes AH or ESP from the current association's mode.
        // The record is the caller's: its frame format follows the test.
        const_cast<TxrxParameters*>(parameters)->PacketFormat = (parameters->PacketFormat & 0xFFFFu) | 0xFF1B0000u;
    }
    return OXA_SUCCESS;
}

OXA_STATUS _TevoSetVlanTxFlag(ADAPTER_NODE* node, const TxrxParameters* parameters, u32* flags, u32* vlanId) {
    if (node == NULL || parameters == NULL || flags == NULL || vlanId == NULL) {
        return 1;
    }
    if (parameters->VlanFilterintEnabled != 0) {
        u32 id = *vlanId;
        u32 tries = 0;
        for (; tries < kVlanIds; tries++) {
            id = NextVlanId(id);
            if (OxaIsVlanIdEnabled(node->Handle, id) == TRUE) {
                break;
            }
        }
        *vlanId = tries < kVlanIds ? id : 0;
    } else if (parameters->VlanStrippingEnabled == 1) {
        *vlanId = NextVlanId(*vlanId);
    } else {
        return OXA_SUCCESS;
    }
    *flags = (*vlanId << 16) | (*flags & 0xFFFFu) | kTxFlagInsertVlan;
    return OXA_SUCCESS;
}

OXA_STATUS _TevoGetVlanResult(ADAPTER_NODE* node, const TxrxParameters* parameters, u32 flags, u32 rxVlan, u32 vlanId,
                              OXA_STATUS rxStatus) {
    if (node == NULL || parameters == NULL) {
        return rxStatus;
    }
    bool enabled = true;
    if (parameters->VlanFilterintEnabled != 0) {
        enabled = OxaIsVlanIdEnabled(node->Handle, vlanId) == TRUE;
        if (!enabled && rxStatus == OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Received VLAN packet with disabled VLAN ID\n");
            return TEVO_STATUS_VLAN_VALIDATION();
        }
        if (!enabled && rxStatus == TEVO_STATUS_EXPECTED_PACKET()) {
            return OXA_SUCCESS;  // the filter rightly kept the frame out
        }
    }
    if (parameters->VlanStrippingEnabled == 0 || !enabled) {
        return rxStatus;
    }
    if ((rxVlan >> 16) == (flags >> 16)) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC | OXA_DEBUG_TXRX_LOOPING,
                            "Received packet and stripped VLAN tag: 0x%04X\n", rxVlan >> 16);
        return rxStatus;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                        "Error in expected VLAN tag in received packet.  Expected = 0x%04X, Received = 0x%04X\n",
                        flags >> 16, rxVlan >> 16);
    return TEVO_STATUS_VLAN_VALIDATION();
}
