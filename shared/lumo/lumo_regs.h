// Controller register offsets (the later register layout; lumo_osdep
// translates them for the oldest controller) and the bits the generic code
// uses.
#pragma once

#include "access/src/oxatypes.h"

// ---- Registers ----

#define LUMO_CTRL 0x00000               // device control
#define LUMO_CTRL_ALIAS 0x00004         // CTRL at the alias the oldest two types take their reset through
#define LUMO_STATUS 0x00008             // device status; one read of it is the "flush"
#define LUMO_EECD 0x00010               // EEPROM control
#define LUMO_EERD 0x00014               // EEPROM read
#define LUMO_CTRL_EXT 0x00018           // extended device control
#define LUMO_FLA 0x0001C                // flash access
#define LUMO_MDIC 0x00020               // MDI control
#define LUMO_SCTL 0x00024               // SerDes control
#define LUMO_FEXTNVM4 0x00024           // the integrated LAN's NVM-loaded extras, 4 (where the others have SCTL)
#define LUMO_FCAL 0x00028               // flow-control address low
#define LUMO_FEXTNVM 0x00028            // the integrated LAN's NVM-loaded extras (where the others have FCAL)
#define LUMO_FCAH 0x0002C               // flow-control address high
#define LUMO_FCT 0x00030                // flow-control type
#define LUMO_DASTREL 0x00034            // direct access to the SerDes and PHY registers
#define LUMO_VET 0x00038                // VLAN ether type
#define LUMO_PIN_CONFIGURATION 0x0003C  // software-definable pin configuration
#define LUMO_ICR 0x000C0                // interrupt cause, read to clear
#define LUMO_ICS 0x000C8                // interrupt cause set
#define LUMO_IMS 0x000D0                // interrupt mask set
#define LUMO_IMC 0x000D8                // interrupt mask clear
#define LUMO_RCTL 0x00100               // receive control
#define LUMO_FCTTV 0x00170              // flow-control transmit timer value
#define LUMO_TXCW 0x00178               // transmit configuration word
#define LUMO_RXCW 0x00180               // receive configuration word
#define LUMO_TCTL 0x00400               // transmit control
#define LUMO_TCTL_EXT 0x00404           // extended transmit control
#define LUMO_TIPG 0x00410               // transmit inter-packet gap
#define LUMO_AIT 0x00458                // adaptive IFS throttle
#define LUMO_VF_MBX_MEM 0x00800         // (VF side) mailbox memory
#define LUMO_V2PMAILBOX 0x00C40         // (VF side) mailbox control
#define LUMO_MBVFICR 0x00C80            // (PF side) mailbox interrupt cause, a bit per VF
#define LUMO_VFLRE 0x00C88              // (PF side) function-level resets of the VFs
#define LUMO_VFTE 0x00C8C               // (PF side) transmit enable, a bit per VF
#define LUMO_VFRE 0x00C90               // (PF side) receive enable, a bit per VF
#define LUMO_LEDCTL 0x00E00             // LED control
#define LUMO_MDICNFG 0x00E04            // MDI configuration
#define LUMO_EEER 0x00E30               // energy-efficient Ethernet control
#define LUMO_EEE_SU 0x00E34             // energy-efficient Ethernet setup
#define LUMO_IPCNFG 0x00E38             // internal PHY configuration
#define LUMO_EXTCNF_CTRL 0x00F00
#define LUMO_PHY_CTRL 0x00F10       // the integrated PHY's power control
#define LUMO_VFGPRC 0x00F10         // (VF side) good packets received
#define LUMO_VFGPTC 0x00F14         // (VF side) good packets transmitted
#define LUMO_VFGORC 0x00F18         // (VF side) good octets received
#define LUMO_VFGOTC 0x00F34         // (VF side) good octets transmitted
#define LUMO_VFMPRC 0x00F3C         // (VF side) multicast packets received
#define LUMO_PBA 0x01000            // packet buffer allocation
#define LUMO_PBS 0x01008            // packet buffer size
#define LUMO_EEMNGCTL 0x01010       // manageability EEPROM control
#define LUMO_I2CCMD 0x01028         // I2C command
#define LUMO_EEWR 0x0102C           // EEPROM write
#define LUMO_FLOP 0x0103C           // flash opcode
#define LUMO_PBA_ECC 0x01100        // packet buffer ECC
#define LUMO_EIMC 0x01528           // extended interrupt mask clear
#define LUMO_ERT 0x02008            // early receive threshold
#define LUMO_FCRTL 0x02160          // flow-control receive threshold low
#define LUMO_FCRTH 0x02168          // flow-control receive threshold high
#define LUMO_RXPBS 0x02404          // receive packet buffer size
#define LUMO_RX_CACHE_PAGE 0x025FC  // receive descriptor cache page
#define LUMO_THIRD_PBS 0x03004      // the third packet buffer's size
#define LUMO_KABGTXD 0x03004       // the integrated LAN's transmit DMA setting (where the others size the third buffer)
#define LUMO_FIFO_CONTROL 0x03100  // packet buffer access control
#define LUMO_FIFO_DATA 0x03110     // packet buffer access data
#define LUMO_FIFO_PAGE 0x03400     // packet buffer access page
#define LUMO_TXPBS 0x03404         // transmit packet buffer size
#define LUMO_TDFH 0x03410          // transmit data FIFO head
#define LUMO_TDFT 0x03418          // transmit data FIFO tail
#define LUMO_TDFHS 0x03420         // transmit data FIFO head saved
#define LUMO_TDFTS 0x03428         // transmit data FIFO tail saved
#define LUMO_DTXSWC 0x03500        // VM-to-VM switch control
#define LUMO_CM_CONTROL 0x035A4    // CM tag control
#define LUMO_TX_CACHE_PAGE 0x035FC    // transmit descriptor cache page
#define LUMO_PCS_CFG0 0x04200         // PCS configuration
#define LUMO_PCS_LCTL 0x04208         // PCS link control
#define LUMO_PCS_LSTAT 0x0420C        // PCS link status
#define LUMO_RXCSUM 0x05000           // receive checksum control
#define LUMO_RLPML 0x05004            // receive long-packet maximum length
#define LUMO_RFCTL 0x05008            // receive filter control
#define LUMO_MTA 0x05200              // multicast table, mta_reg_count words
#define LUMO_RA 0x05400               // receive addresses 0-15: low, high
#define LUMO_RA_HIGH_ENTRIES 0x05460  // receive addresses 16 and up (at 0x5460 + 8n)
#define LUMO_RA_UPPER 0x054E0         // receive addresses 16 and up of the later controllers (at 0x54E0 + 8n)
#define LUMO_VFTA 0x05600             // VLAN filter table
#define LUMO_WUC 0x05800              // wake-up control
#define LUMO_WUFC 0x05808             // wake-up filter control
#define LUMO_WUS 0x05810              // wake-up status
#define LUMO_MRQC 0x05818             // multiple receive queues command
#define LUMO_VT_CTL 0x0581C           // virtualisation control (the pools)
#define LUMO_MANC 0x05820             // management control
#define LUMO_TTQF 0x059E0             // two-tuple queue filters
#define LUMO_IMIR 0x05A80             // immediate interrupt (port) filters
#define LUMO_IMIREXT 0x05AA0          // immediate interrupt filter extensions
#define LUMO_TXSWC 0x05ACC            // transmit switch control
#define LUMO_VMOLR 0x05AD0            // VM offload, a register per pool
#define LUMO_GCR 0x05B00              // PCI Express control
#define LUMO_VT_CONTROL 0x05B00       // virtualisation enable of the later controllers (where the others have GCR)
#define LUMO_FACTPS 0x05B30           // function active and power state
#define LUMO_GIOCTL 0x05B44           // GIO control
#define LUMO_CCMCTL 0x05B48           // common clock control
#define LUMO_SCCTL 0x05B4C            // SerDes clock control
#define LUMO_SWSM 0x05B50             // software semaphore
#define LUMO_FWSM 0x05B54             // firmware semaphore
#define LUMO_SWSM2 0x05B58            // second software semaphore
#define LUMO_SW_FW_SYNC 0x05B5C
#define LUMO_CB_COMMAND 0x05B60  // configuration-bus command
#define LUMO_CB_ADDRESS 0x05B64  // configuration-bus address
#define LUMO_GCR2 0x05B64        // second PCI Express control (where the later controllers have the configuration bus)
#define LUMO_CB_READ_DATA 0x05B68     // configuration-bus read data
#define LUMO_INTERRUPT_EXTRA 0x05B68  // the extra interrupt enables, written at start-up
#define LUMO_CB_WRITE_DATA 0x05B6C    // configuration-bus write data
#define LUMO_ULT_LOW 0x05B7C
#define LUMO_ULT_HIGH 0x05B80
#define LUMO_VF_CONFIG_ADDRESS 0x05B88  // (PF side) a VF's configuration space: address
#define LUMO_VF_CONFIG_DATA 0x05B8C     // (PF side) a VF's configuration space: data
#define LUMO_FLASH_PRESENCE 0x05BBC     // flash presence and size
#define LUMO_RETA 0x05C00               // redirection table
#define LUMO_RSSRK 0x05C80              // RSS random key
#define LUMO_ETQF0 0x05CB0              // ether-type queue filter 0
#define LUMO_FFLT_DBG 0x05F04           // flexible filter debug
#define LUMO_FCRTV 0x05F40              // flow-control refresh threshold value
#define LUMO_CRC_OFFSET 0x05F50         // CRC offset of the integrated LAN
#define LUMO_TSYNC_MODE 0x05F50         // 0x100 in timesync mode 0 (where the integrated LAN has its CRC offset)
#define LUMO_HOST_IF 0x08800            // host-interface RAM
#define LUMO_HICR 0x08F00               // host-interface control
#define LUMO_UTA 0x0A000                // unicast table array
#define LUMO_LS_TX_CONTROL 0x0B004
#define LUMO_LS_TX_SCI_LOW 0x0B008
#define LUMO_LS_TX_SCI_HIGH 0x0B00C
#define LUMO_LS_TX_SA 0x0B010
#define LUMO_LS_TX_PN0 0x0B018
#define LUMO_LS_TX_PN1 0x0B01C
#define LUMO_LS_TX_KEY 0x0B020
#define LUMO_CM_ETHERTYPE 0x0B200
#define LUMO_LS_RX_CONTROL 0x0B304
#define LUMO_LS_RX_SA 0x0B310
#define LUMO_LS_RX_SA_PN 0x0B314
#define LUMO_LS_RX_B330 0x0B330
#define LUMO_LS_RX_KEY 0x0B350
#define LUMO_LS_RX_SCI_LOW 0x0B3D0
#define LUMO_LS_RX_SCI_HIGH 0x0B3E0
#define LUMO_RX_SA_INDEX 0x0B400
#define LUMO_RX_SA_SALT 0x0B404
#define LUMO_RX_SA_CONTROL 0x0B408
#define LUMO_RX_SA_SPI 0x0B40C
#define LUMO_RX_SA_KEY 0x0B410
#define LUMO_RX_SA_ADDRESS 0x0B420
#define LUMO_SECURITY_CONTROL 0x0B430
#define LUMO_TX_SA_INDEX 0x0B450
#define LUMO_TX_SA_SALT 0x0B454
#define LUMO_TX_SA_KEY 0x0B460
#define LUMO_SYSTIM_LOW 0x0B600
#define LUMO_SYSTIM_HIGH 0x0B604
#define LUMO_TIMINCA 0x0B608
#define LUMO_TIMADJ_LOW 0x0B60C
#define LUMO_TIMADJ_HIGH 0x0B610
#define LUMO_TSYNCTXCTL 0x0B614
#define LUMO_TXSTMP_LOW 0x0B618
#define LUMO_TXSTMP_HIGH 0x0B61C
#define LUMO_TSYNCRXCTL 0x0B620
#define LUMO_RXSTMP_LOW 0x0B624
#define LUMO_RXSTMP_HIGH 0x0B628
#define LUMO_RXSATRH 0x0B630
#define LUMO_RXCFGL 0x0B634
#define LUMO_TSAUXC 0x0B640
#define LUMO_TRGTTIM_LOW 0x0B644
#define LUMO_TRGTTIM_HIGH 0x0B648
#define LUMO_SYSTIM_LATCH 0x0B6F8

// Receive addresses 0-15 at LUMO_RA, eight bytes each.
#define LUMO_RAL(n) (LUMO_RA + 8u * (n))
#define LUMO_RAH(n) (LUMO_RA + 8u * (n) + 4u)

// ---- Queue registers ----
// Each queue has a block of 0x100 bytes: receive queues from 0x2800,
// transmit queues from 0x3800; the registers lie at the same place in
// either block (and in a VF's own blocks).
#define LUMO_RX_QUEUE(q) (0x02800u + 0x100u * (q))
#define LUMO_TX_QUEUE(q) (0x03800u + 0x100u * (q))
// Queues 4 and up of the later controllers: blocks of 0x40 bytes.
#define LUMO_RX_QUEUE_HIGH(q) (0x0C000u + 0x40u * (q))
#define LUMO_TX_QUEUE_HIGH(q) (0x0E000u + 0x40u * (q))
#define LUMO_QUEUE_BAL 0x00u     // descriptor ring base, low
#define LUMO_QUEUE_BAH 0x04u     // descriptor ring base, high
#define LUMO_QUEUE_LEN 0x08u     // descriptor ring length, bytes
#define LUMO_QUEUE_SRRCTL 0x0Cu  // receive: split and replication control
#define LUMO_QUEUE_HEAD 0x10u
#define LUMO_QUEUE_HEAD_HIGH 0x14u  // the cleared bit 12 of one FPGA part's receive queue 0
#define LUMO_QUEUE_TAIL 0x18u
#define LUMO_QUEUE_DCTL 0x28u  // RXDCTL / TXDCTL
#define LUMO_QUEUE_WBAL 0x38u  // transmit: head write-back address, low
#define LUMO_QUEUE_WBAH 0x3Cu  // transmit: head write-back address, high
#define LUMO_QUEUE_TARC 0x40u  // transmit: arbitration count

#define LUMO_RDT(q) (LUMO_RX_QUEUE(q) + LUMO_QUEUE_TAIL)
#define LUMO_RXDCTL(q) (LUMO_RX_QUEUE(q) + LUMO_QUEUE_DCTL)
#define LUMO_TDH(q) (LUMO_TX_QUEUE(q) + LUMO_QUEUE_HEAD)
#define LUMO_TDT(q) (LUMO_TX_QUEUE(q) + LUMO_QUEUE_TAIL)
#define LUMO_TXDCTL(q) (LUMO_TX_QUEUE(q) + LUMO_QUEUE_DCTL)
#define LUMO_TARC(q) (LUMO_TX_QUEUE(q) + LUMO_QUEUE_TARC)

#define LUMO_QUEUE_ENABLE 0x02000000u       // RXDCTL / TXDCTL: queue enable
#define LUMO_TXDCTL_COUNT_DESC 0x00400000u  // bit 22, set by every family's initialisation

// ---- Statistics registers ----
// Every counter clears when read. One row each: name, offset, meaning.
#define LUMO_STATISTICS_REGISTERS(X)                                               \
    X(LUMO_CRCERRS, 0x04000u, "CRC errors")                                        \
    X(LUMO_ALGNERRC, 0x04004u, "alignment errors")                                 \
    X(LUMO_SYMERRS, 0x04008u, "symbol errors")                                     \
    X(LUMO_RXERRC, 0x0400Cu, "receive errors")                                     \
    X(LUMO_MPC, 0x04010u, "missed packets")                                        \
    X(LUMO_SCC, 0x04014u, "single collisions")                                     \
    X(LUMO_ECOL, 0x04018u, "excessive collisions")                                 \
    X(LUMO_MCC, 0x0401Cu, "multiple collisions")                                   \
    X(LUMO_LATECOL, 0x04020u, "late collisions")                                   \
    X(LUMO_COLC, 0x04028u, "collisions")                                           \
    X(LUMO_CBTMPC, 0x0402Cu, "circuit-breaker transmit manageability packets")     \
    X(LUMO_DC, 0x04030u, "defers")                                                 \
    X(LUMO_TNCRS, 0x04034u, "transmits with no carrier sense")                     \
    X(LUMO_SEC, 0x04038u, "sequence errors")                                       \
    X(LUMO_CEXTERR, 0x0403Cu, "carrier extension errors")                          \
    X(LUMO_RLEC, 0x04040u, "receive length errors")                                \
    X(LUMO_CBRDPC, 0x04044u, "circuit-breaker receive dropped packets")            \
    X(LUMO_XONRXC, 0x04048u, "XON received")                                       \
    X(LUMO_XONTXC, 0x0404Cu, "XON transmitted")                                    \
    X(LUMO_XOFFRXC, 0x04050u, "XOFF received")                                     \
    X(LUMO_XOFFTXC, 0x04054u, "XOFF transmitted")                                  \
    X(LUMO_FCRUC, 0x04058u, "flow-control receive unsupported")                    \
    X(LUMO_PRC64, 0x0405Cu, "packets received, 64 bytes")                          \
    X(LUMO_PRC127, 0x04060u, "packets received, 65-127 bytes")                     \
    X(LUMO_PRC255, 0x04064u, "packets received, 128-255 bytes")                    \
    X(LUMO_PRC511, 0x04068u, "packets received, 256-511 bytes")                    \
    X(LUMO_PRC1023, 0x0406Cu, "packets received, 512-1023 bytes")                  \
    X(LUMO_PRC1522, 0x04070u, "packets received, 1024 bytes and up")               \
    X(LUMO_GPRC, 0x04074u, "good packets received")                                \
    X(LUMO_BPRC, 0x04078u, "broadcast packets received")                           \
    X(LUMO_MPRC, 0x0407Cu, "multicast packets received")                           \
    X(LUMO_GPTC, 0x04080u, "good packets transmitted")                             \
    X(LUMO_GORCL, 0x04088u, "good octets received, low")                           \
    X(LUMO_GORCH, 0x0408Cu, "good octets received, high")                          \
    X(LUMO_GOTCL, 0x04090u, "good octets transmitted, low")                        \
    X(LUMO_GOTCH, 0x04094u, "good octets transmitted, high")                       \
    X(LUMO_RNBC, 0x040A0u, "receive no buffers")                                   \
    X(LUMO_RUC, 0x040A4u, "receive undersize")                                     \
    X(LUMO_RFC, 0x040A8u, "receive fragments")                                     \
    X(LUMO_ROC, 0x040ACu, "receive oversize")                                      \
    X(LUMO_RJC, 0x040B0u, "receive jabber")                                        \
    X(LUMO_MGTPRC, 0x040B4u, "management packets received")                        \
    X(LUMO_MGTPDC, 0x040B8u, "management packets dropped")                         \
    X(LUMO_MGTPTC, 0x040BCu, "management packets transmitted")                     \
    X(LUMO_TORL, 0x040C0u, "total octets received, low")                           \
    X(LUMO_TORH, 0x040C4u, "total octets received, high")                          \
    X(LUMO_TOTL, 0x040C8u, "total octets transmitted, low")                        \
    X(LUMO_TOTH, 0x040CCu, "total octets transmitted, high")                       \
    X(LUMO_TPR, 0x040D0u, "total packets received")                                \
    X(LUMO_TPT, 0x040D4u, "total packets transmitted")                             \
    X(LUMO_PTC64, 0x040D8u, "packets transmitted, 64 bytes")                       \
    X(LUMO_PTC127, 0x040DCu, "packets transmitted, 65-127 bytes")                  \
    X(LUMO_PTC255, 0x040E0u, "packets transmitted, 128-255 bytes")                 \
    X(LUMO_PTC511, 0x040E4u, "packets transmitted, 256-511 bytes")                 \
    X(LUMO_PTC1023, 0x040E8u, "packets transmitted, 512-1023 bytes")               \
    X(LUMO_PTC1522, 0x040ECu, "packets transmitted, 1024 bytes and up")            \
    X(LUMO_MPTC, 0x040F0u, "multicast packets transmitted")                        \
    X(LUMO_BPTC, 0x040F4u, "broadcast packets transmitted")                        \
    X(LUMO_TSCTC, 0x040F8u, "segmentation contexts transmitted")                   \
    X(LUMO_TSCTFC, 0x040FCu, "segmentation context failures")                      \
    X(LUMO_IAC, 0x04100u, "interrupt assertions")                                  \
    X(LUMO_ICRXPTC, 0x04104u, "interrupts: receive packet timer")                  \
    X(LUMO_ICRXATC, 0x04108u, "interrupts: receive absolute timer")                \
    X(LUMO_ICTXPTC, 0x0410Cu, "interrupts: transmit packet timer")                 \
    X(LUMO_ICTXATC, 0x04110u, "interrupts: transmit absolute timer")               \
    X(LUMO_ICTXQEC, 0x04118u, "interrupts: transmit queue empty")                  \
    X(LUMO_ICTXQMTC, 0x0411Cu, "interrupts: transmit queue minimum threshold")     \
    X(LUMO_ICRXDMTC, 0x04120u, "interrupts: receive descriptor minimum threshold") \
    X(LUMO_ICRXOC, 0x04124u, "interrupts: receive overrun")                        \
    X(LUMO_HGORCL, 0x04128u, "host good octets received, low")                     \
    X(LUMO_HGORCH, 0x0412Cu, "host good octets received, high")                    \
    X(LUMO_HGOTCL, 0x04130u, "host good octets transmitted, low")                  \
    X(LUMO_HGOTCH, 0x04134u, "host good octets transmitted, high")                 \
    X(LUMO_LENERRS, 0x04138u, "length errors")                                     \
    X(LUMO_SCVPC, 0x04228u, "SerDes/SGMII code violation packets")

enum lumo_statistics_register : u32 {
#define LUMO_STATISTICS_ENUM(name, offset, meaning) name = offset,
    LUMO_STATISTICS_REGISTERS(LUMO_STATISTICS_ENUM)
#undef LUMO_STATISTICS_ENUM
};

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
#define LUMO_EECD_SK 0x00000001u       // clock
#define LUMO_EECD_CS 0x00000002u       // chip select
#define LUMO_EECD_DI 0x00000004u       // data to the EEPROM
#define LUMO_EECD_DO 0x00000008u       // data from the EEPROM
#define LUMO_EECD_REQ 0x00000040u      // request access
#define LUMO_EECD_GNT 0x00000080u      // access granted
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
#define LUMO_HICR_EN 0x1u                  // host interface enabled (firmware-owned)
#define LUMO_HICR_C 0x2u                   // command pending
#define LUMO_HICR_SV 0x4u                  // status valid
#define LUMO_HI_MAX_MNG_DATA_LENGTH 0x6F8  // host-interface RAM a command may fill, bytes

// ---- NVM ----
#define LUMO_NVM_CHECKSUM_REG 0x003F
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
