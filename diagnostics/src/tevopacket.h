// The packet builder's protocol-info block of a node.
#pragma once

#include "diagnostics/src/tevotypes.h"

// Allocates the node's protocol-info block zero-filled with the frame
// sequence number 1; 1 when it cannot be allocated.
OXA_STATUS _TevoInitializePacketInfo(ADAPTER_NODE* node);
