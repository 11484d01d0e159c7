// Debug print: masked trace lines to the debug log file or the driver log.
#pragma once

#include "oxatypes.h"

// Categories of the debug mask, one bit each.
#define OXA_DEBUG_APPLICATION 0x1u
#define OXA_DEBUG_MAC_READS 0x2u
#define OXA_DEBUG_MAC_WRITES 0x4u
#define OXA_DEBUG_TRANSMIT_SETUP 0x8u
#define OXA_DEBUG_RECEIVE_SETUP 0x10u
#define OXA_DEBUG_TXRX_LOOPING 0x20u
#define OXA_DEBUG_SHARED_CODE 0x40u
#define OXA_DEBUG_PHY_READS 0x80u
#define OXA_DEBUG_PHY_WRITES 0x100u
#define OXA_DEBUG_INITIALIZATION 0x200u
#define OXA_DEBUG_RELEASE 0x400u
#define OXA_DEBUG_RESET 0x800u
#define OXA_DEBUG_LINK_RESET 0x1000u
#define OXA_DEBUG_GET_LINK 0x2000u
#define OXA_DEBUG_OS_TRACE 0x4000u
#define OXA_DEBUG_APP_FUNCTION 0x8000u
#define OXA_DEBUG_SDK_FUNCTION 0x10000u
#define OXA_DEBUG_KERNEL 0x20000u
#define OXA_DEBUG_EEPROM 0x40000u
#define OXA_DEBUG_FLASH 0x80000u
#define OXA_DEBUG_DIAGNOSTIC 0x100000u
#define OXA_DEBUG_MEMORY 0x200000u
#define OXA_DEBUG_BUS_SCAN 0x400000u
#define OXA_DEBUG_FAILURES 0x800000u
#define OXA_DEBUG_TIMESYNC 0x1000000u
#define OXA_DEBUG_USER 0x80000000u

#define OXA_DEBUG_STACK_SIZE 256
#define OXA_DEBUG_LINE_SIZE 500
#define OXA_DRIVER_LOG_PATH "/var/log/vkrlinux.log"

// The category names, indexed by bit number (NULL for unused bits).
extern const char* const Global_DebugMaskNames[32];

extern u32 Global_DebugPrintMask;

u32 OxaMaskedDebugPrint(u32 mask, const char* format, ...) __attribute__((format(printf, 2, 3)));
u32 OxaDebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OxaEnableDebugPrint(u32 mask);
u32 OxaGetCurrentDebugPrintMask(void);
OXA_STATUS OxaDebugPrintPushMask(u32 mask);
u32 OxaDebugPrintPopMask(void);
OXA_STATUS OxaDebugPrintCheckAndPushMask(u32 required, u32 mask, u32* depth, u8 addCurrent);
u32 OxaDebugPrintCheckAndPopMask(u32 required, u32 depth);
OXA_STATUS OxaDebugPrintOpenFile(const char* path);
u32 OxaDebugPrintCloseFile(void);
BOOLEAN OxaIsDebugFileOpen(void);
u32 OxaDebugPrintSupport(u32* targets);
BOOLEAN _OxaCheckSystemVariableForDebugMask(u32* mask);
u32 _OxaDebugPrintToDebugger(char* line);
void _OxaEnableDebugPrint(void);
