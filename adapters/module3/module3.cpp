// Registry entry points of adapter module 3, the 10-gigabit family. Until
// the family is built its device test accepts no device.
#include "access/src/oxamodules.h"

BOOLEAN _OxaIsVyrMikaDevice(const PCI_DEVICE*) {
    return FALSE;
}

// Virtual functions of its own come with the family.
OXA_DEFINE_UNBUILT_MODULE(3, _OxaIsVyrMikaDevice, OXA_STATUS_MODULE_UNSUPPORTED())
