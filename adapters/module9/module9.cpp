// Registry entry points of adapter module 9, an empty registration.
#include "access/src/oxamodules.h"

OXA_DEFINE_EMPTY_MODULE(9)
