// The generic posted mailbox operations (wait for the answer) of the
// mailbox table's defaults.
#pragma once

#include "shared/lumo/lumo_hw.h"

s32 lumo_poll_for_msg(lumo_hw* hw, u16 mbx_id);
s32 lumo_poll_for_ack(lumo_hw* hw, u16 mbx_id);
s32 lumo_read_posted_mbx(lumo_hw* hw, u32* msg, u16 size, u16 mbx_id);
s32 lumo_write_posted_mbx(lumo_hw* hw, u32* msg, u16 size, u16 mbx_id);
