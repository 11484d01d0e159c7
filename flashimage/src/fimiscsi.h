// The iSCSI boot block of the adapter EEPROM: one initiator name for the
// adapter and one part per PCI function with the port's addresses, target
// and CHAP credentials. The block is a run of EEPROM words, word k holding
// bytes 2k and 2k+1, low byte first; all numbers in it are little-endian.
// FimVerifyIscsiBlock finds and checks it.
#pragma once

#include "access/src/oxaadapter.h"
#include "fimsupport.h"

// The word that points at the block: gigabit controllers of adapter
// module 0, and the 10-gigabit zrm and zrn controllers.
#define FIM_EEPROM_ISCSI_POINTER_GIGABIT 0x3Du
#define FIM_EEPROM_ISCSI_POINTER_10GBE 0x17u
// A pointer below this word means that no block has been set up.
#define FIM_ISCSI_LOWEST_BLOCK_WORD 0x40u

// ---- The block (byte offsets) ----
#define FIM_ISCSI_SIGNATURE 0x5369u
#define FIM_ISCSI_LENGTH_ONE_PORT 900u     // function 0 only
#define FIM_ISCSI_LENGTH_TWO_PORTS 1504u   // functions 0 and 1
#define FIM_ISCSI_LENGTH_FOUR_PORTS 2712u  // functions 0 to 3
#define FIM_ISCSI_MAX_LENGTH FIM_ISCSI_LENGTH_FOUR_PORTS
#define FIM_ISCSI_INITIATOR_NAME 6u  // 256 bytes, NUL-padded, shared by the ports
#define FIM_ISCSI_NAME_SIZE 256u
#define FIM_ISCSI_PORT_PARTS 296u  // the part of function f at 296 + 604 f
#define FIM_ISCSI_PORT_PART_SIZE 604u
#define FIM_ISCSI_INITIATOR_NAME_WORD 3u  // the name as words 3 to 130 of the block
#define FIM_ISCSI_NAME_WORDS 128u
#define FIM_ISCSI_PORT_PART_WORD 148u  // the part of function f at word 148 + 302 f
#define FIM_ISCSI_PORT_PART_WORDS 302u

// ---- A port part (byte offsets) ----
#define FIM_ISCSI_FLAGS 0u
#define FIM_ISCSI_FLAG_INITIATOR_DHCP 0x01u
#define FIM_ISCSI_FLAG_TARGET_DHCP 0x02u
#define FIM_ISCSI_FLAG_AUTH_MASK 0x0Cu  // 00 none, 01 CHAP, 10 mutual CHAP
#define FIM_ISCSI_FLAG_AUTH_SHIFT 2u
#define FIM_ISCSI_FLAG_MENU_MASK 0x30u  // expansion ROM menu prompt: 00 enabled, 11 disabled
#define FIM_ISCSI_CONNECTION_WAIT 1u    // bits 7:2 seconds, bits 1:0 01 once set
#define FIM_ISCSI_WAIT_SET 0x01u
#define FIM_ISCSI_INITIATOR_IP 2u
#define FIM_ISCSI_SUBNET_MASK 6u
#define FIM_ISCSI_GATEWAY_IP 10u
#define FIM_ISCSI_BOOT_LUN 14u
#define FIM_ISCSI_TARGET_IP 16u
#define FIM_ISCSI_TARGET_PORT 20u
#define FIM_ISCSI_DEFAULT_TARGET_PORT 3260u
#define FIM_ISCSI_TARGET_NAME 22u   // 256 bytes
#define FIM_ISCSI_CHAP_SECRET 278u  // 17 bytes
#define FIM_ISCSI_SECRET_SIZE 17u
#define FIM_ISCSI_CHAP_NAME 296u  // 128 bytes
#define FIM_ISCSI_CHAP_NAME_SIZE 128u
#define FIM_ISCSI_MUTUAL_CHAP_SECRET 426u  // 17 bytes

// The pointer word of the adapter's block: "Adapter not supported by flash
// firmware" for an adapter that has none.
OXA_STATUS FimGetIscsiPointerWord(OXA_ADAPTER_HANDLE adapter, u16* word);
// The number of port parts of a block of this length; 0 for a length that
// no block has.
u32 FimIscsiPortParts(u16 lengthBytes);

// Finds and checks the port's iSCSI boot block. Success with *start 0xFFFF
// and *lengthBytes 0 means that the adapter has no block yet.
#define FIM_NO_ISCSI_BLOCK 0xFFFFu
OXA_STATUS FimVerifyIscsiBlock(OXA_ADAPTER_HANDLE adapter, u16* start, u16* lengthBytes);
