// Registry entry points of adapter module 2, the first 10-gigabit family.
// Until the family is built its device test accepts no device.
#include "access/src/oxamodules.h"

BOOLEAN OxaIsVyr10GbeDevice(const PCI_DEVICE*) {
    return FALSE;
}

OXA_DEFINE_UNBUILT_MODULE(2, OxaIsVyr10GbeDevice, OXA_SUCCESS)
