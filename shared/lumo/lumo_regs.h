// Controller register offsets (the later register layout; lumo_osdep
// translates them for the oldest controller) and the bits the generic code
// uses.
#pragma once

// ---- Registers ----

#define LUMO_CTRL 0x00000      // device control
#define LUMO_STATUS 0x00008    // device status; one read of it is the "flush"
#define LUMO_EECD 0x00010      // EEPROM control
#define LUMO_EERD 0x00014      // EEPROM read
#define LUMO_CTRL_EXT 0x00018  // extended device control
#define LUMO_MDIC 0x00020      // MDI control
#define LUMO_ICR 0x000C0       // interrupt cause, read to clear
#define LUMO_IMC 0x000D8       // interrupt mask clear
#define LUMO_TCTL 0x00400      // transmit control
#define LUMO_AIT 0x00458       // adaptive IFS throttle
#define LUMO_LEDCTL 0x00E00    // LED control
#define LUMO_EXTCNF_CTRL 0x00F00
#define LUMO_EEWR 0x0102C      // EEPROM write
#define LUMO_MTA 0x05200       // multicast table, mta_reg_count words
#define LUMO_RA 0x05400        // receive addresses 0-15: low, high
#define LUMO_RA_HIGH_ENTRIES 0x05460  // receive addresses 16 and up (at 0x5460 + 8n)
#define LUMO_VFTA 0x05600      // VLAN filter table
#define LUMO_GCR 0x05B00       // PCI Express control
#define LUMO_SWSM 0x05B50      // software semaphore
#define LUMO_FWSM 0x05B54      // firmware semaphore
#define LUMO_SW_FW_SYNC 0x05B5C
#define LUMO_HOST_IF 0x08800   // host-interface RAM
#define LUMO_HICR 0x08F00      // host-interface control

#define LUMO_VFTA_ENTRIES 128
#define LUMO_RAR_LOW_ENTRIES 16  // entries at LUMO_RA; the rest at LUMO_RA_HIGH_ENTRIES

// ---- CTRL ----
#define LUMO_CTRL_GIO_MASTER_DISABLE 0x00000004u
#define LUMO_CTRL_SWDPIN0 0x00040000u  // software pin 0 value: the LED of fiber ports
#define LUMO_CTRL_SWDPIO0 0x00400000u  // software pin 0 direction
#define LUMO_CTRL_RST 0x04000000u      // global reset, self-clearing
#define LUMO_CTRL_PHY_RST 0x80000000u

// ---- STATUS ----
#define LUMO_STATUS_FUNC_MASK 0x0000000Cu
#define LUMO_STATUS_FUNC_SHIFT 2
#define LUMO_STATUS_PCI66 0x00000800u
#define LUMO_STATUS_BUS64 0x00001000u
#define LUMO_STATUS_PCIX_MODE 0x00002000u
#define LUMO_STATUS_PCIX_SPEED 0x0000C000u
#define LUMO_STATUS_PCIX_SPEED_66 0x00000000u
#define LUMO_STATUS_PCIX_SPEED_100 0x00004000u
#define LUMO_STATUS_PCIX_SPEED_133 0x00008000u
#define LUMO_STATUS_GIO_MASTER_ENABLE 0x00080000u  // master requests pending

// ---- EECD ----
#define LUMO_EECD_SK 0x00000001u   // clock
#define LUMO_EECD_CS 0x00000002u   // chip select
#define LUMO_EECD_DI 0x00000004u   // data to the EEPROM
#define LUMO_EECD_DO 0x00000008u   // data from the EEPROM
#define LUMO_EECD_REQ 0x00000040u  // request access
#define LUMO_EECD_GNT 0x00000080u  // access granted
#define LUMO_EECD_AUTO_RD 0x00000200u  // automatic read done

// ---- EERD / EEWR ----
#define LUMO_NVM_RW_REG_START 0x1u
#define LUMO_NVM_RW_REG_DONE 0x2u
#define LUMO_NVM_RW_ADDR_SHIFT 2
#define LUMO_NVM_RW_REG_DATA_SHIFT 16
#define LUMO_NVM_POLL_READ 0
#define LUMO_NVM_POLL_WRITE 1

// ---- CTRL_EXT ----
#define LUMO_CTRL_EXT_EE_RST 0x00002000u  // reload the NVM-loaded registers, self-clearing

// ---- receive-address high word ----
#define LUMO_RAH_AV 0x80000000u  // address valid

// ---- LEDCTL ----
#define LUMO_LEDCTL_LED0_MODE_MASK 0x0000000Fu
#define LUMO_LEDCTL_LED0_IVRT 0x00000040u
#define LUMO_LEDCTL_LED0_BLINK 0x00000080u
#define LUMO_LEDCTL_MODE_LED_ON 0xEu
#define LUMO_LEDCTL_MODE_LED_OFF 0xFu

// ---- TCTL ----
#define LUMO_TCTL_COLD 0x003FF000u  // collision distance
#define LUMO_COLLISION_DISTANCE 63
#define LUMO_COLD_SHIFT 12

// ---- GCR ----
#define LUMO_GCR_NO_SNOOP_MASK 0x3Fu

// ---- SWSM ----
#define LUMO_SWSM_SMBI 0x1u     // set by hardware or firmware
#define LUMO_SWSM_SWESMBI 0x2u  // software ownership

// ---- EXTCNF_CTRL ----
#define LUMO_EXTCNF_CTRL_SWFLAG 0x20u

// ---- HICR ----
#define LUMO_HICR_EN 0x1u  // host interface enabled (firmware-owned)
#define LUMO_HICR_C 0x2u   // command pending
#define LUMO_HICR_SV 0x4u  // status valid
#define LUMO_HI_MAX_MNG_DATA_LENGTH 0x6F8  // host-interface RAM a command may fill, bytes

// ---- NVM ----
#define LUMO_NVM_CHECKSUM_REG 0x003F
#define LUMO_NVM_SUM 0xBABA
#define LUMO_NVM_COMPAT 0x0003
#define LUMO_NVM_COMPAT_ALT_MAC 0x0800u  // an alternate station address may be present
#define LUMO_NVM_ID_LED_SETTINGS 0x0004
#define LUMO_NVM_PBA_OFFSET_0 0x0008
#define LUMO_NVM_PBA_OFFSET_1 0x0009
#define LUMO_NVM_PBA_PTR_GUARD 0xFAFA  // word 0x08: the part number is a string section
#define LUMO_NVM_ALT_MAC_ADDR_PTR 0x0037
#define LUMO_NVM_ALT_MAC_NONE 0xFFFF
#define LUMO_ID_LED_DEFAULT 0x8911

// ---- serial EEPROM commands ----
#define LUMO_NVM_SPI_READ_OPCODE 0x03
#define LUMO_NVM_SPI_WRITE_OPCODE 0x02
#define LUMO_NVM_SPI_A8_OPCODE 0x08  // the ninth address bit of 8-address-bit parts
#define LUMO_NVM_SPI_WREN_OPCODE 0x06
#define LUMO_NVM_SPI_RDSR_OPCODE 0x05
#define LUMO_NVM_SPI_STATUS_BUSY 0x01
#define LUMO_NVM_MICROWIRE_READ_OPCODE 0x6   // start bit, 10
#define LUMO_NVM_MICROWIRE_WRITE_OPCODE 0x5  // start bit, 01
#define LUMO_NVM_MICROWIRE_EWEN_OPCODE 0x13  // start bit, 00, 11
#define LUMO_NVM_MICROWIRE_EWDS_OPCODE 0x10  // start bit, 00, 00
