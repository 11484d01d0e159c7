// The physical function's side of the 10-gigabit controllers' single-root
// I/O virtualisation: the SR-IOV capability of its configuration space
// and its side of each VF's mailbox.
#include "adapters/module3/mika_i.h"

#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxaos.h"
#include "access/src/pci_i.h"
#include "access/src/pciexp_i.h"
#include "shared/mika/mika_mbx.h"

// Dword of the SR-IOV capability (at byte 0x160) with the total VFs in
// its upper half.
#define OXA_MIKA_IOV_TOTAL 0x5Bu

u32 _OxaMikaGetNumOfSupportedVfs(OXA_ADAPTER_HANDLE adapter) {
    if (adapter->MacType == OXA_MIKA_MAC_ZRM) {
        return 0;
    }
    const _OXA_LOCATION_WORDS w = OxaLocationWords(&adapter->Location);
    u32 total = 0;
    (void)OxaReadPciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], OXA_MIKA_IOV_TOTAL, &total);
    return total >> 16;
}

// ---- The physical function's mail ----

// The caller's record: VF number, size in words, the words.
struct _OXA_MIKA_PF_MAIL {
    u16 VfNumber;
    u16 Size;
    u32 Words[16];
};

// Mailbox cause word of VF v: bit v % 16 is its request.
#define OXA_MIKA_MBVFICR(v) (0x00710u + 4u * ((v) / 16u))

OXA_STATUS _OxaMikaSendPhysicalFunctionMail(OXA_ADAPTER_HANDLE adapter, void* mail) {
    if (mail == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OXA_MIKA_PF_MAIL* m = static_cast<_OXA_MIKA_PF_MAIL*>(mail);
    if (mika_write_mbx(OXA_MIKA_HW(adapter), m->Words, m->Size, m->VfNumber) != 0) {
        return OXA_STATUS_TIMEOUT();
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaRcvPhysicalFunctionMail(OXA_ADAPTER_HANDLE adapter, void* mail) {
    if (mail == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OXA_MIKA_PF_MAIL* m = static_cast<_OXA_MIKA_PF_MAIL*>(mail);
    const u32 bit = 1u << (m->VfNumber % 16u);
    for (u32 i = 0; i < 1000; i++) {
        if ((_OxaMikaRead(adapter, OXA_MIKA_MBVFICR(m->VfNumber)) & bit) != 0) {
            // The request bit clears when written back; left set, the
            // next receive would take this message again.
            _OxaMikaWrite(adapter, OXA_MIKA_MBVFICR(m->VfNumber), bit);
            if (mika_read_mbx(OXA_MIKA_HW(adapter), m->Words, m->Size, m->VfNumber) != 0) {
                return OXA_STATUS_TIMEOUT();
            }
            return OXA_SUCCESS;
        }
        OxaDelayMilliseconds(5);
    }
    return OXA_STATUS_TIMEOUT();
}
