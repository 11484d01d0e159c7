// Registry entry points of adapter module 0, the gigabit family. Until the
// family is built the module claims no device.
#include "access/src/oxamodules.h"

BOOLEAN OxaIsVyr1000Device(const PCI_DEVICE*) {
    return FALSE;
}

// Virtual functions of its own come with the family.
OXA_DEFINE_UNBUILT_MODULE(0, OxaIsVyr1000Device, OXA_STATUS_MODULE_UNSUPPORTED())
