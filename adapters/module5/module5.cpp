// Registry entry points of adapter module 5, an empty registration.
#include "access/src/oxamodules.h"

OXA_DEFINE_EMPTY_MODULE(5)
