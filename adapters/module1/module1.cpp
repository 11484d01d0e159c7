// Registry entry points of adapter module 1, the 10/100 family. Until the
// family is built its device test accepts no device.
#include "access/src/oxamodules.h"

BOOLEAN OxaIsVyr100Device(const PCI_DEVICE*) {
    return FALSE;
}

OXA_DEFINE_UNBUILT_MODULE(1, OxaIsVyr100Device, OXA_SUCCESS)
