// Boot settings kept in the EEPROM of an adapter port: the PXE setup and
// mode words of its PCI function and its FCoE block. The checksum switch
// (Global_CalculateChecksum, fimidentity.h) decides whether the PXE writers
// update the EEPROM checksum; the FCoE block writer never does.
//
// Every function returns OXA_STATUS (0 success) unless it says otherwise.
#pragma once

#include "access/src/oxaadapter.h"
#include "fimsupport.h"

// ---- PXE: the port setup and mode words ----
//
// The network boot firmware reads its per-port options from two EEPROM
// words chosen by the PCI function: the setup word (boot protocol, wait
// time, Ctrl-S message, forced link; FIM_EEPROM_PORT_SETUP_FUNCTION*) and
// the mode word that follows it (menus, title, continuous retry).
// Functions 4 to 7 use the words of function 0.
#define FIM_EEPROM_PORT_MODE_FUNCTION0 0x31u
#define FIM_EEPROM_PORT_MODE_FUNCTION1 0x35u
#define FIM_EEPROM_PORT_MODE_FUNCTION2 0x39u
#define FIM_EEPROM_PORT_MODE_FUNCTION3 0x3Bu

// Setup word fields.
#define FIM_SETUP_WAIT_TIME_MASK 0x00C0u  // 11 = 0 s, 00 = 2 s, 01 = 3 s, 10 = 5 s
#define FIM_SETUP_WAIT_TIME_SHIFT 6u
#define FIM_SETUP_CTRL_S_MESSAGE 0x0100u    // 1 = show the Ctrl-S setup message
#define FIM_SETUP_FORCED_LINK_MASK 0x1C00u  // bit 12 full duplex, bits 11:10 speed
#define FIM_SETUP_FORCED_10_HALF 0x0400u
#define FIM_SETUP_FORCED_100_HALF 0x0800u
#define FIM_SETUP_FORCED_10_FULL 0x1400u
#define FIM_SETUP_FORCED_100_FULL 0x1800u
// Mode word bits (1 = the option is disabled, except continuous retry).
#define FIM_MODE_SETUP_MENU_DISABLED 0x0001u
#define FIM_MODE_TITLE_MESSAGE_DISABLED 0x0002u
#define FIM_MODE_PROTOCOL_SELECTION_DISABLED 0x0004u
#define FIM_MODE_BOOT_ORDER_SELECTION_DISABLED 0x0008u
#define FIM_MODE_CONTINUOUS_RETRY 0x0800u
// The words FimEnableDefaultNoxConfiguration writes: PXE, 2 s wait,
// Ctrl-S message shown, auto-negotiation; the mode word's default.
#define FIM_DEFAULT_PORT_SETUP 0x0100u
#define FIM_DEFAULT_PORT_MODE 0x4000u

// Speed and duplex modes of FimSetSpeedDuplex.
#define FIM_SPEED_AUTONEG 0u
#define FIM_SPEED_10_HALF 1u
#define FIM_SPEED_10_FULL 2u
#define FIM_SPEED_100_HALF 4u
#define FIM_SPEED_100_FULL 8u

// The setup and mode words of the adapter's PCI function.
OXA_STATUS FimGetPortBootWords(OXA_ADAPTER_HANDLE adapter, u16* setupWord, u16* modeWord);

// Each clears the option's mode-word bit when enable is 1 and sets it
// otherwise.
OXA_STATUS FimEnableSetupMenu(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS FimEnableTitleMessage(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS FimEnableProtocolSelection(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS FimEnableBootOrderSelection(OXA_ADAPTER_HANDLE adapter, u8 enable);
// Sets bit 11 when enable is 1, clears it otherwise.
OXA_STATUS FimEnableContinuousRetry(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS FimEnableDefaultNoxConfiguration(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS FimSetSpeedDuplex(OXA_ADAPTER_HANDLE adapter, u32 mode);
// Not implemented: each returns "Not Implemented".
OXA_STATUS FimGetSetupMenuStatus(OXA_ADAPTER_HANDLE adapter, u8* enabled);
OXA_STATUS FimGetTitleMessageStatus(OXA_ADAPTER_HANDLE adapter, u8* enabled);
OXA_STATUS FimGetProtocolSelectionStatus(OXA_ADAPTER_HANDLE adapter, u8* enabled);
OXA_STATUS FimGetBootOrderSelectionStatus(OXA_ADAPTER_HANDLE adapter, u8* enabled);
OXA_STATUS FimGetContinuousRetryStatus(OXA_ADAPTER_HANDLE adapter, u8* enabled);
OXA_STATUS FimSetBootProtocol(OXA_ADAPTER_HANDLE adapter, u32 protocol);

// Which of the two words an edit changes.
enum FimBootWord { FIM_SETUP_WORD, FIM_MODE_WORD };

// Reads the word, replaces the bits of mask with value, writes it back and,
// when asked, updates the checksum. A failed read writes nothing.
OXA_STATUS FimEditBootWord(OXA_ADAPTER_HANDLE adapter, FimBootWord which, u16 mask, u16 value, BOOLEAN checksum);

// ---- The image as a whole ----

// Whether the port's EEPROM checksum holds. One that does not marks words
// an interrupted write left behind: a write that sealed a new checksum
// over them would make the broken image look sound, so the programs
// refuse writes to such a port and keep only their restores open.
BOOLEAN FimEepromImageHolds(OXA_ADAPTER_HANDLE adapter);

// ---- FCoE: boot targets and world-wide-name prefixes ----

// A port's FCoE block: 36 words inside its iSCSI port part (behind word
// 0x17), four boot target records from word 4.
#define FIM_FCOE_BLOCK_WORDS 36u
#define FIM_FCOE_BLOCK_FUNCTION0 370u  // words from the pointer
#define FIM_FCOE_BLOCK_FUNCTION1 672u
#define FIM_FCOE_FIRST_TARGET_WORD 4u
#define FIM_FCOE_TARGET_WORDS 8u
#define FIM_FCOE_TARGET_COUNT 4u
// The SAN MAC address block (must exist) and the block that holds the
// prefixes: the WWNN prefix in its word 7, the WWPN prefix in its word 8.
#define FIM_EEPROM_SAN_MAC_POINTER 0x28u
#define FIM_EEPROM_ALT_SAN_MAC_POINTER 0x27u
#define FIM_WWNN_PREFIX_WORD 7u
#define FIM_WWPN_PREFIX_WORD 8u

#pragma pack(push, 1)
struct _FIM_FCOE_TARGET {
    u8 Wwpn[8];      // byte 0 first, as written on the command line
    u16 Lun;         // 0 to 255
    u16 Vlan;        // 0 to 4094
    u8 BootOrder;    // 0 to 4; 0 keeps the target out of the boot order
    u8 Reserved[3];  // cleared whenever the boot order is written
};
#pragma pack(pop)
static_assert(sizeof(_FIM_FCOE_TARGET) == 16, "an FCoE boot target is 8 words");

// Reads hexadecimal digit pairs into out (at most maxBytes); the separators
// - . : , and " are skipped; *stop receives the character the walk ended
// at. Returns the number of complete bytes.
u32 StringToHex(const char* text, u8* out, u8 maxBytes, char* stop);
OXA_STATUS FimReadFcoeBlock(OXA_ADAPTER_HANDLE adapter, u16 block[FIM_FCOE_BLOCK_WORDS]);
OXA_STATUS FimWriteFcoeBlock(OXA_ADAPTER_HANDLE adapter, const u16 block[FIM_FCOE_BLOCK_WORDS]);
