// The physical function's side of the 10-gigabit controllers' single-root
// I/O virtualisation: the SR-IOV capability of its configuration space.
#include "adapters/module3/mika_i.h"

#include "access/src/device_i.h"
#include "access/src/pci_i.h"
#include "access/src/pciexp_i.h"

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
