// The only ways out of the gigabit shared code: controller registers, the
// I/O window, PCI configuration words, I/O ports, the flash-controller
// window, delays and the debug print, all reached with the port's adapter
// handle (lumo_hw.back).
//
// Registers, the I/O window and the port's identity (location, init flags)
// belong to the adapter access core and the adapter module, which hand them
// over as one table of functions, lumo_adapter_glue, installed once per
// process with lumo_set_adapter_glue. Every function of the table gets the
// record's back pointer and nothing else, so one table serves every open
// port. Without a table a register reads all ones, as an absent device does,
// and writes go nowhere.
#pragma once

#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "access/src/oxatypes.h"
#include "shared/lumo/lumo_hw.h"

struct lumo_adapter_glue {
    // 32-bit controller register of the port's register window (the
    // adapter's register slots, whichever access mode they use).
    u32 (*read_mac_reg)(void* back, u32 offset);
    void (*write_mac_reg)(void* back, u32 offset, u32 value);
    // The same registers through the I/O window (address port, data port):
    // a status, 0 on success.
    OXA_STATUS (*read_mac_reg_io)(void* back, u32 offset, u32* value);
    OXA_STATUS (*write_mac_reg_io)(void* back, u32 offset, u32 value);
    // The port's PCI location; FALSE when the handle has none.
    BOOLEAN (*get_location)(void* back, OXA_DEVICE_LOCATION* location);
    // The init flags the adapter was opened with.
    u32 (*get_init_flags)(void* back);
    // One byte of the port's register window (the flexible manageability
    // window is reached a byte at a time).
    u8 (*read_mac_reg8)(void* back, u32 offset);
    void (*write_mac_reg8)(void* back, u32 offset, u8 value);
};

// Installs the table (NULL removes it). The table must outlive its use.
void lumo_set_adapter_glue(const lumo_adapter_glue* glue);
const lumo_adapter_glue* lumo_get_adapter_glue(void);

// Init flag: program the PCI command register (memory write and invalidate).
#define LUMO_INIT_FLAG_PCI_COMMAND 0x08000000u

// ---- Trace ----

// "Entering <function>" under the SDK function trace.
#define LUMO_DEBUG_FUNC() OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION, "Entering %s\n", __func__)
// A diagnostic line of the shared code; the format starts with "%s:", which
// receives the function's name.
#define LUMO_DEBUG_OUT(format, ...) OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, format, __func__, ##__VA_ARGS__)

// ---- Registers ----

// The offset the oldest controller (MAC type below 2) has for a register of
// the later layout; any other offset unchanged.
u32 lumo_translate_register_zqc(u32 offset);

u32 lumo_read_reg(lumo_hw* hw, u32 offset);
void lumo_write_reg(lumo_hw* hw, u32 offset, u32 value);
// Element index of a register array: the array's base is translated, the
// displacement (index x 4) added afterwards.
u32 lumo_read_reg_array(lumo_hw* hw, u32 base, u32 index);
void lumo_write_reg_array(lumo_hw* hw, u32 base, u32 index, u32 value);
// One read of the device status register, which forces earlier writes out.
void lumo_write_flush(lumo_hw* hw);
// One byte at a byte offset of the register window (no translation: only
// the later layout has byte-wide windows). Without the glue a byte reads
// all ones and a write goes nowhere.
u8 lumo_read_reg8(lumo_hw* hw, u32 offset);
void lumo_write_reg8(lumo_hw* hw, u32 offset, u8 value);

// ---- Delays ----

void lumo_usec_delay(u32 microseconds);
void lumo_msec_delay(u32 milliseconds);

// ---- PCI configuration ----

// The 16-bit word at a byte offset (0-255) of the port's configuration space.
void lumo_read_pci_cfg(lumo_hw* hw, u32 offset, u16* value);
void lumo_write_pci_cfg(lumo_hw* hw, u32 offset, u16 value);
// Not provided on this platform: 1, the output untouched.
s32 lumo_read_pcie_cap_reg(lumo_hw* hw, u32 offset, u16* value);
void lumo_pci_set_mwi(lumo_hw* hw);
void lumo_pci_clear_mwi(lumo_hw* hw);

// ---- I/O ports and the I/O window ----

u32 lumo_io_read(lumo_hw* hw, u16 port);
void lumo_io_write(lumo_hw* hw, u16 port, u32 value);
void _OxaLumoWriteMacRegPortIo(void* adapter, u32 reg, u32 value);
// 0 when the access fails.
u32 _OxaLumoReadMacRegPortIo(void* adapter, u32 reg);

// ---- Flash-controller window of integrated-LAN controllers (base = flash_address) ----

u8 _OxaLumoReadVrb1Reg8(void* adapter, OXA_UPTR base, u32 offset);
u16 _OxaLumoReadVrb1Reg16(void* adapter, OXA_UPTR base, u32 offset);
u32 _OxaLumoReadVrb1Reg(void* adapter, OXA_UPTR base, u32 offset);
void _OxaLumoWriteVrb1Reg8(void* adapter, OXA_UPTR base, u32 offset, u8 value);
void _OxaLumoWriteVrb1Reg16(void* adapter, OXA_UPTR base, u32 offset, u16 value);
void _OxaLumoWriteVrb1Reg(void* adapter, OXA_UPTR base, u32 offset, u32 value);

// ---- The integrated-LAN software flag as the adapter module's PHY lock ----

s32 lumo_acquire_swflag_vrblan_vk(lumo_hw* hw);
void lumo_release_swflag_vrblan_vk(lumo_hw* hw);
