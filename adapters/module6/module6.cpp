// Registry entry points of adapter module 6, an empty registration.
#include "access/src/oxamodules.h"

OXA_DEFINE_EMPTY_MODULE(6)
