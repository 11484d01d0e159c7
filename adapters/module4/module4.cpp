// Registry entry points of adapter module 4, the cluster adapter. Until the
// family is built its device test accepts no device.
#include "access/src/oxamodules.h"

BOOLEAN _OxaIsVyrPeskDevice(const PCI_DEVICE*) {
    return FALSE;
}

OXA_DEFINE_UNBUILT_MODULE(4, _OxaIsVyrPeskDevice, OXA_SUCCESS)
