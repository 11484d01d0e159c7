// Register offsets and bits of the 10-gigabit controllers (byte offsets of
// the register window; per-queue registers at base + 0x40 x queue).
#pragma once

#define MIKA_CTRL 0x00000u
#define MIKA_CTRL_GIO_DIS 0x00000004u  // master disable
#define MIKA_CTRL_LNK_RST 0x00000008u
#define MIKA_CTRL_RST 0x04000000u
// The device status register; a read of it pushes posted writes out.
#define MIKA_STATUS 0x00008u
#define MIKA_STATUS_LAN_ID 0x0000000Cu
#define MIKA_STATUS_LAN_ID_SHIFT 2
#define MIKA_STATUS_GIO 0x00080000u  // bus master active
#define MIKA_CTRL_EXT 0x00018u
#define MIKA_CTRL_EXT_NS_DIS 0x00010000u
#define MIKA_LEDCTL 0x00200u
#define MIKA_EICR 0x00800u
#define MIKA_EIMC 0x00888u

// EEPROM control and the word registers.
#define MIKA_EEC 0x10010u
#define MIKA_EEC_SK 0x00000001u
#define MIKA_EEC_CS 0x00000002u
#define MIKA_EEC_DI 0x00000004u
#define MIKA_EEC_DO 0x00000008u
#define MIKA_EEC_REQ 0x00000040u
#define MIKA_EEC_GNT 0x00000080u
#define MIKA_EEC_PRES 0x00000100u
#define MIKA_EEC_ADDR_SIZE 0x00000400u
#define MIKA_EEC_SIZE 0x00007800u
#define MIKA_EEC_SIZE_SHIFT 11
#define MIKA_EERD 0x10014u
#define MIKA_EEWR 0x10018u
#define MIKA_EEPROM_RW_REG_START 0x1u
#define MIKA_EEPROM_RW_REG_DONE 0x2u
#define MIKA_EEPROM_RW_ADDR_SHIFT 2
#define MIKA_EEPROM_RW_REG_DATA 16

#define MIKA_FACTPS 0x10150u
#define MIKA_FACTPS_LFS 0x40000000u  // LAN function swap
#define MIKA_SWSM 0x10140u
#define MIKA_SWSM_SMBI 0x1u
#define MIKA_SWSM_SWESMBI 0x2u
#define MIKA_GSSR 0x10160u

// Receive and transmit.
#define MIKA_RXCTRL 0x03000u
#define MIKA_RXCTRL_RXEN 0x00000001u
#define MIKA_TXDCTL(q) (0x06028u + 0x40u * (q))
#define MIKA_RXDCTL(q) ((q) < 64 ? 0x01028u + 0x40u * (q) : 0x0D028u + 0x40u * ((q)-64))
#define MIKA_QUEUE_ENABLE 0x02000000u
// The rings: a transmit queue's block at 0x6000 + 0x40 x queue, a receive
// queue's at 0x1000 + 0x40 x queue below 64 and 0xC000 + 0x40 x queue from 64.
#define MIKA_TDBAL(q) (0x06000u + 0x40u * (q))
#define MIKA_TDBAH(q) (0x06004u + 0x40u * (q))
#define MIKA_TDLEN(q) (0x06008u + 0x40u * (q))
#define MIKA_TDH(q) (0x06010u + 0x40u * (q))
#define MIKA_TDT(q) (0x06018u + 0x40u * (q))
#define MIKA_TDWBAL(q) (0x06038u + 0x40u * (q))
#define MIKA_TDWBAH(q) (0x0603Cu + 0x40u * (q))
#define MIKA_TDWBAL_HEAD_WB_EN 0x00000001u
#define MIKA_RX_BLOCK(q) ((q) < 64 ? 0x01000u + 0x40u * (q) : 0x0C000u + 0x40u * (q))
#define MIKA_RDBAL(q) (MIKA_RX_BLOCK(q) + 0x00u)
#define MIKA_RDBAH(q) (MIKA_RX_BLOCK(q) + 0x04u)
#define MIKA_RDLEN(q) (MIKA_RX_BLOCK(q) + 0x08u)
#define MIKA_RDH(q) (MIKA_RX_BLOCK(q) + 0x10u)
#define MIKA_RDT(q) (MIKA_RX_BLOCK(q) + 0x18u)
// One register: queues 0-15 also answer at 0x2100 + 4 x queue.
#define MIKA_SRRCTL(q) ((q) < 16 ? 0x02100u + 4u * (q) : MIKA_RX_BLOCK(q) + 0x14u)
#define MIKA_SRRCTL_BSIZEPKT_MASK 0x0000003Fu
#define MIKA_SRRCTL_BSIZEHDR_MASK 0x00003F00u
#define MIKA_SRRCTL_DESCTYPE_MASK 0x06000000u
#define MIKA_SRRCTL_DESCTYPE_SHIFT 25
#define MIKA_VMOLR(p) (0x0F000u + 4u * (p))
#define MIKA_VMOLR_DEFAULTS 0x19000000u
#define MIKA_FCTRL_RX_DEFAULTS 0x00000702u  // store bad frames, MPE, UPE, BAM
#define MIKA_HLREG0 0x04240u
#define MIKA_HLREG0_TX_DEFAULTS 0x00000404u
#define MIKA_HLREG0_LPBK 0x00008000u
#define MIKA_MHADD 0x04268u
#define MIKA_MHADD_MFS_SHIFT 16
#define MIKA_DMATXCTL 0x04A80u
#define MIKA_DMATXCTL_TE 0x00000001u
#define MIKA_RTTDCS 0x04900u  // zrn and later
#define MIKA_ZRM_DPMCS 0x07F40u
#define MIKA_TXPBSIZE(n) (0x0CC00u + 4u * (n))
#define MIKA_PBSIZE_MASK 0x000FFC00u
#define MIKA_RTTPCS 0x0CD00u
#define MIKA_GPRC 0x040D0u
#define MIKA_GPTC 0x040D4u
#define MIKA_CRCERRS 0x04000u

// Receive addresses and pools.
#define MIKA_RAL(n) ((n) <= 15 ? 0x05400u + 8u * (n) : 0x0A200u + 8u * (n))
#define MIKA_RAH(n) (MIKA_RAL(n) + 4u)
#define MIKA_RAH_AV 0x80000000u
#define MIKA_MPSAR_LO(n) (0x0A600u + 8u * (n))
#define MIKA_MPSAR_HI(n) (0x0A604u + 8u * (n))
#define MIKA_MTA(n) (0x05200u + 4u * (n))
#define MIKA_MCSTCTRL 0x05090u
#define MIKA_MCSTCTRL_MFE 0x4u
#define MIKA_FCTRL 0x05080u
#define MIKA_FCTRL_UPE 0x00000200u
#define MIKA_VFTA(n) (0x0A000u + 4u * (n))
#define MIKA_VLVF(n) (0x0F100u + 4u * (n))
#define MIKA_VLVF_VIEN 0x80000000u
#define MIKA_VLVF_ENTRIES 64u
#define MIKA_VLVFB(m) (0x0F200u + 4u * (m))
#define MIKA_VT_CTL 0x051B0u
#define MIKA_VT_CTL_VT_ENABLE 0x1u
#define MIKA_UTA(n) (0x0F400u + 4u * (n))

// Link and flow control.
#define MIKA_PCS1GANA 0x04218u
#define MIKA_PCS1GANLP 0x0421Cu
#define MIKA_PCS1GLCTL 0x04208u
#define MIKA_PCS1GLCTL_AN_1G_TIMEOUT_EN 0x00040000u
#define MIKA_PCS1GLSTA 0x0420Cu
#define MIKA_PCS1GLSTA_AN_COMPLETE 0x00010000u
#define MIKA_PCS1GANA_SYM_PAUSE 0x80u
#define MIKA_PCS1GANA_ASM_PAUSE 0x100u
#define MIKA_AUTOC 0x042A0u
#define MIKA_AUTOC_FLU 0x00000001u
#define MIKA_AUTOC_AN_RESTART 0x00001000u
#define MIKA_AUTOC_SYM_PAUSE 0x10000000u
#define MIKA_AUTOC_ASM_PAUSE 0x20000000u
#define MIKA_LINKS 0x042A4u
#define MIKA_LINKS_KX_AN_COMP 0x80000000u
#define MIKA_LINKS_UP 0x40000000u
#define MIKA_LINKS_SPEED 0x30000000u
#define MIKA_LINKS_SPEED_10G 0x30000000u
#define MIKA_LINKS_SPEED_1G 0x20000000u
#define MIKA_LINKS_SPEED_100 0x10000000u
#define MIKA_ANLP1 0x042B0u
#define MIKA_ANLP1_SYM_PAUSE 0x400u
#define MIKA_ANLP1_ASM_PAUSE 0x800u
#define MIKA_MMNGC 0x04324u  // zrn: bit 6, the backplane partner's negotiation
#define MIKA_MFLCN 0x04294u
#define MIKA_MFLCN_DPF 0x2u
#define MIKA_MFLCN_RPFCE 0x4u
#define MIKA_MFLCN_RFCE 0x8u
#define MIKA_FCCFG 0x03D00u
#define MIKA_FCCFG_TFCE_802_3X 0x8u
#define MIKA_FCCFG_TFCE_PRIORITY 0x10u
#define MIKA_MTQC 0x08120u
#define MIKA_RXPBSIZE(n) (0x03C00u + 4u * (n))
#define MIKA_FCRTL(n) (0x03220u + 4u * (n))
#define MIKA_FCRTH(n) (0x03260u + 4u * (n))
#define MIKA_FCRT_XON 0x80000000u
#define MIKA_FCTTV(n) (0x03200u + 4u * (n))
#define MIKA_FCRTV 0x032A0u
#define MIKA_MDIO_AUTO_NEG_ADVT 0x10u
#define MIKA_MDIO_AUTO_NEG_LP 0x13u
#define MIKA_MDIO_MMD_AUTO_NEG 0x7u
#define MIKA_TAF_SYM_PAUSE 0x400u
#define MIKA_TAF_ASM_PAUSE 0x800u

// PCI Express configuration words.
#define MIKA_PCI_DEVICE_STATUS 0xAAu
#define MIKA_PCI_DEVICE_STATUS_TRANSACTION_PENDING 0x0020u
#define MIKA_PCI_LINK_STATUS 0xB2u
#define MIKA_PCI_DEVICE_CONTROL2 0xC8u
#define MIKA_PCIE_MSIX_CAPS 0x72u
#define MIKA_PCIE_MSIX_TBL_SZ_MASK 0x7FFu

// EEPROM words.
#define MIKA_EEPROM_CHECKSUM 0x3Fu
#define MIKA_EEPROM_SUM 0xBABAu
#define MIKA_PBANUM0_PTR 0x15u
#define MIKA_PBANUM1_PTR 0x16u
#define MIKA_PBANUM_PTR_GUARD 0xFAFAu
#define MIKA_ISCSI_FCOE_BLK_PTR 0x17u
#define MIKA_ALT_SAN_MAC_ADDR_BLK_PTR 0x27u
#define MIKA_SAN_MAC_ADDR_PTR 0x28u
#define MIKA_DEVICE_CAPS 0x2Cu
#define MIKA_FCOE_BOOT_CAPS_PTR 0x33u
#define MIKA_PCIE_ANALOG_PTR 0x03u
#define MIKA_FW_PTR 0x0Fu
