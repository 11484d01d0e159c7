// The fault knobs of the device models: one row a knob, from which the
// host.json reader and writer, the model's record of its knobs and the
// documentation's key table are all made.
//
// A row: X(member, "key", kind, default, "meaning")
//   member  the field of the host's setup and of the model's record
//   key     its name in host.json
//   kind    Flag (a boolean), Count (a number), Hex32 (a hex string)
//   meaning the line of the host reference (simhost/README.md) that says
//           what the hardware does when the knob is set
// Adding a knob is one row here and its behaviour in the model; the record
// of the model keeps every knob as a 32-bit word, so its layout stays the
// same in 32- and 64-bit processes whatever rows are added.
#pragma once

#include <cstdint>

namespace simhost {
namespace knob {
using Flag = bool;
using Count = uint32_t;
using Hex32 = uint32_t;
}  // namespace knob

// "gigabit_faults" of a device: the gigabit controller model. The knobs
// survive the controller's resets and power-on.
#define SIMHOST_GIGABIT_KNOBS(X)                                                                                       \
    X(withholdGrant, "withhold_grant", Flag, false, "EECD REQ (bit 6) is never answered with GNT (bit 7)")             \
    X(firmwareHoldsSmbi, "firmware_holds_smbi", Flag, false, "SWSM bit 0 reads set: the firmware uses the NVM")        \
    X(refuseSwesmbi, "refuse_swesmbi", Flag, false, "SWSM bit 1 cannot be taken")                                      \
    X(eerdNeverCompletes, "eerd_never_completes", Flag, false, "EERD never sets its done bit")                         \
    X(masterRequestsStuck, "master_requests_stuck", Flag, false, "STATUS bit 19 stays set after master disable")       \
    X(firmwareHoldsMdio, "firmware_holds_mdio", Flag, false, "EXTCNF_CTRL bit 5 cannot be taken")                      \
    X(commitNeverCompletes, "commit_never_completes", Flag, false,                                                     \
      "EECD bit 19 stays set once a commit of the flash shadow started")                                               \
    X(firmwareSilent, "firmware_silent", Flag, false,                                                                  \
      "the management firmware never takes a command (HICR bit 1 stays set)")                                          \
    X(firmwareNoStatus, "firmware_no_status", Flag, false, "the firmware takes commands but never sets HICR bit 2")    \
    X(firmwareSyncBits, "firmware_sync_bits", Hex32, 0,                                                                \
      "SW_FW_SYNC bits 16-31 the firmware holds (bits 0-15 must be 0)")                                                \
    X(firmwareIgnoresPatch, "firmware_ignores_patch", Flag, false,                                                     \
      "the firmware takes a size-word patch request but keeps FWSM (0x5B54) bit 0 set for good")                       \
    X(eepromInvalid, "eeprom_invalid", Flag, false,                                                                    \
      "EECD bit 8 reads 0: the load found the EEPROM invalid, so its size is found by trial writes")                   \
    X(flashWithholdGrant, "flash_withhold_grant", Flag, false,                                                         \
      "FLA's flash request (bit 4) is never granted: the flash reads as absent")                                       \
    X(flashBusyStuck, "flash_busy_stuck", Flag, false, "FLA's busy bit (30) stays set once an erase started")          \
    X(flashWindowWritesIgnored, "flash_window_writes_ignored", Flag, false,                                            \
      "writes to the flash window never program the part")                                                             \
    X(flashEraseMs, "flash_erase_ms", Count, 0, "the virtual time a whole-flash erase takes (0: 2,000 ms)")            \
    X(phyMdicNeverReady, "phy_mdic_never_ready", Flag, false, "MDIC never reports a command done (ready bit 28)")      \
    X(phyMdicError, "phy_mdic_error", Flag, false, "every MDIC command ends with the error bit (30)")                  \
    X(phyNoCable, "phy_no_cable", Flag, false, "auto-negotiation never finds a link partner")                          \
    X(loopbackPlug, "loopback_plug", Flag, false,                                                                      \
      "a loopback plug is fitted: frames sent come back while the link is up, a forced PHY links at its speed")        \
    X(txStalled, "tx_stalled", Flag, false, "the transmit engines take no descriptor (a stalled queue)")               \
    X(rxCrcErrors, "rx_crc_errors", Flag, false,                                                                       \
      "every frame received has a CRC error: counted in 0x4000, delivered only while RCTL bit 2 is set")               \
    X(firmwareBlocksPhyReset, "firmware_blocks_phy_reset", Flag, false,                                                \
      "MANC (0x5820) bit 18 reads set: the firmware keeps the PHY out of reset")                                       \
    X(firmwareSmbus, "firmware_smbus", Flag, false,                                                                    \
      "MANC (0x5820) bit 0 reads set: the firmware uses the SMBus, so the PHY is not powered down")                    \
    X(firmwareMode, "firmware_mode", Count, 0,                                                                         \
      "FWSM (0x5B54) bits 1-3: the firmware's mode (0 none, 2 pass-through, 3 manageability)")                         \
    X(withholdCfgDone, "withhold_cfg_done", Flag, false,                                                               \
      "EEMNGCTL (0x1010) never shows the port's configuration-done bit")                                               \
    X(pqeSelectMisread, "pqe_select_misread", Flag, false,                                                             \
      "the pqe PHY's page-select registers (22, 29) read back one more than was written")                              \
    X(mailboxRefuse, "mailbox_refuse", Flag, false,                                                                    \
      "the PF stand-in answers a VF's station address and promiscuous requests with NACK")                             \
    X(mailboxPeerSilent, "mailbox_peer_silent", Flag, false,                                                           \
      "the mailbox's stand-in at the other end (PF for a VF, VFs for a PF) answers nothing")                           \
    X(hubNvmRegion, "hub_nvm_region", Hex32, 0x00020001,                                                               \
      "the hub flash window's GFPREG: last 4 KB sector of the NVM region << 16 | its first sector")                    \
    X(hubEraseUnit, "hub_erase_unit", Count, 1,                                                                        \
      "the hub flash's erase unit in HSFSTS bits 3-4 (0: 256 bytes, 1: 4 KB, 2: 8 KB, 3: 64 KB)")                      \
    X(hubCycleError, "hub_cycle_error", Flag, false,                                                                   \
      "every hub flash cycle ends done with the error bit (HSFSTS bit 1)")                                             \
    X(hubWriteFailAfter, "hub_write_fail_after", Count, 0,                                                             \
      "hub flash write cycles end with the error bit once this many bytes were programmed (0: never)")                 \
    X(hubEraseFails, "hub_erase_fails", Flag, false, "hub flash erase cycles end with the error bit")                  \
    X(hubBusyUs, "hub_busy_us", Count, 0,                                                                              \
      "another user of the platform flash holds the cycle-in-progress bit (HSFSTS bit 5, SSFSTS bit 0) for this long " \
      "after power-on")                                                                                                \
    X(hubDescriptorInvalid, "hub_descriptor_invalid", Flag, false,                                                     \
      "the hub flash's HSFSTS bit 14 (descriptor valid) reads clear whatever the flash holds")                         \
    X(hubSsError, "hub_ss_error", Flag, false,                                                                         \
      "every hub flash software-sequencing cycle ends with the error bit (SSFSTS bit 3)")                              \
    X(fwsmPowerUp, "fwsm_power_up", Hex32, 0,                                                                          \
      "integrated LAN: FWSM (0x5B54) after every reset (0: 0x8040, firmware valid and PHY resets allowed)")            \
    X(shraLocked, "shra_locked", Flag, false,                                                                          \
      "integrated LAN: SHRAL/SHRAH (0x5438-0x5457, shared receive addresses 0-3) keep their value: the firmware "      \
      "locked them")                                                                                                   \
    X(phyLockLoss, "phy_lock_loss", Flag, false,                                                                       \
      "integrated LAN: the ptg_3 PHY's page 770 register 19 reads bit 1 (interconnect lock lost) whatever resets it "  \
      "gets")                                                                                                          \
    X(hubBankBitsInvalid, "hub_bank_bits_invalid", Flag, false,                                                        \
      "integrated LAN types 19-20: EECD bits 8 and 22 read 0, so the flash signatures decide the valid bank")          \
    X(ipsecBusyStuck, "ipsec_busy_stuck", Flag, false,                                                                 \
      "the receive SA control's busy bit (0xB408 bit 31) reads set for good")                                          \
    X(pcsNoPartner, "pcs_no_partner", Flag, false,                                                                     \
      "zqn family with a link_mode: no SerDes partner, PCS_LSTAT (0x420C) reads 0 and the link stays down")            \
    X(phyAutonegMs, "phy_autoneg_ms", Count, 1000,                                                                     \
      "the virtual time the PHY's negotiation takes, and a forced link to come up (milliseconds)")                     \
    X(registerFaultOffset, "register_fault_offset", Hex32, 0xFFFFFFFF,                                                 \
      "reads of the register at this offset have stuck bits, over resets (0xFFFFFFFF: none)")                          \
    X(registerStuck0, "register_stuck_0", Hex32, 0, "bits of that register that read 0 whatever it holds")             \
    X(registerStuck1, "register_stuck_1", Hex32, 0, "bits of that register that read 1 whatever it holds")             \
    X(icsIgnoredBits, "ics_ignored_bits", Hex32, 0, "cause bits a write to ICS (0x00C8) does not latch in ICR")        \
    X(msiNotDelivered, "msi_not_delivered", Flag, false, "with MSI enabled the function never writes its message")     \
    X(msiWrongData, "msi_wrong_data", Flag, false, "the MSI message is written with bit 0 of its data flipped")        \
    X(msixDropVectors, "msix_drop_vectors", Hex32, 0,                                                                  \
      "MAC types above 61: the MSI-X vectors (bit v: table entry v) whose messages are never written")                 \
    X(capabilityEnableStuck, "capability_enable_stuck", Hex32, 0,                                                      \
      "the enable bit of the MSI (bit 0 of the knob) or MSI-X (bit 1) capability reads back as it was, whatever is "   \
      "written")                                                                                                       \
    X(phyFaultRegister, "phy_fault_register", Count, 0xFFFFFFFF,                                                       \
      "the PHY register (0-31) whose MDIC reads have stuck bits (0xFFFFFFFF: none)")                                   \
    X(phyStuck0, "phy_stuck_0", Hex32, 0, "bits of that PHY register that read 0")                                     \
    X(phyStuck1, "phy_stuck_1", Hex32, 0, "bits of that PHY register that read 1")                                     \
    X(phyFaultReads, "phy_fault_reads", Count, 0,                                                                      \
      "the fault holds for the register's first reads, this many, PHY resets included (0: every read)")                \
    /* The packet buffer and the NVM words. */                                                                         \
    X(fifoFaultDword, "fifo_fault_dword", Hex32, 0xFFFFFFFF,                                                           \
      "the packet-buffer dword (byte address / 4) whose reads have stuck bits (0xFFFFFFFF: none)")                     \
    X(fifoStuck0, "fifo_stuck_0", Hex32, 0, "bits of that dword that read 0")                                          \
    X(fifoStuck1, "fifo_stuck_1", Hex32, 0, "bits of that dword that read 1")                                          \
    X(fifoFaultOnce, "fifo_fault_once", Flag, false,                                                                   \
      "the fault holds only for the dword's first read after each write")                                              \
    X(nvmWordWriteIgnored, "nvm_word_write_ignored", Hex32, 0xFFFFFFFF,                                                \
      "writes of this NVM word do not take: the EEPROM cell keeps its value, the integrated LAN's platform flash "     \
      "leaves the word's bytes unprogrammed in either bank (0xFFFFFFFF: none)")                                        \
    /* The built-in link partner of a port without cable or peer. */                                                   \
    X(phyPartnerAbilities, "phy_partner_abilities", Hex32, 0,                                                          \
      "what the built-in link partner advertises, in the bits of the link speed masks: 0x01 10 half, 0x02 10 full, "   \
      "0x04 100 half, 0x08 100 full, 0x10 1,000 half, 0x20 1,000 full; pause both ways (0: all of them)")              \
    /* The offload engines of the DMA path: checksums, segmentation, VLAN tags. */                                     \
    X(txChecksumIgnored, "tx_checksum_ignored", Flag, false,                                                           \
      "the transmit engines insert no checksum whatever the descriptors ask (frames go out as queued)")                \
    X(tsoIgnored, "tso_ignored", Flag, false,                                                                          \
      "the transmit engines do not segment: a segmentation frame goes out whole")                                      \
    X(vlanStripIgnored, "vlan_strip_ignored", Flag, false,                                                             \
      "CTRL bit 30 strips no tag: tagged frames are stored whole and the write-back shows no tag")                     \
    X(vlanFilterOpen, "vlan_filter_open", Flag, false,                                                                 \
      "the VLAN filter table passes every id while RCTL bit 18 is set")                                                \
    X(rxChecksumLies, "rx_checksum_lies", Flag, false,                                                                 \
      "the receive checksum checks report every IPv4 checksum and SCTP CRC good")

// "tengig_faults" of a device: the 10-gigabit controller model. The knobs
// survive the controller's resets and power-on.
#define SIMHOST_TENGIG_KNOBS(X)                                                                                        \
    X(withholdGrant, "withhold_grant", Flag, false, "EEC request (bit 6) is never answered with the grant (bit 7)")    \
    X(eepromInvalid, "eeprom_invalid", Flag, false,                                                                    \
      "EEC bit 8 reads 0: the load found the EEPROM invalid (receive address entry 0 and the port swap stay 0)")       \
    X(eerdNeverCompletes, "eerd_never_completes", Flag, false, "the word-read register never sets its done bit")       \
    X(eerdFailsWord, "eerd_fails_word", Hex32, 0xFFFFFFFF,                                                             \
      "a word-read request (0x10014) for this word never sets its done bit (0xFFFFFFFF: none)")                        \
    X(spiBusy, "spi_busy", Flag, false, "the SPI EEPROM's status reports busy (bit 0) for good")                       \
    X(spiBusyAfterWrites, "spi_busy_after_writes", Count, 0,                                                           \
      "after this many word writes since power-on the SPI EEPROM stays busy for good (0: never)")                      \
    X(spiWriteUs, "spi_write_us", Count, 0,                                                                            \
      "virtual microseconds the SPI EEPROM stays busy after a word write, as a slow or worn part does (0: 500)")       \
    X(smbiHeld, "smbi_held", Flag, false, "0x10140 bit 0 is held by another driver: every read finds it set")          \
    X(refuseSwesmbi, "refuse_swesmbi", Flag, false, "0x10140 bit 1 cannot be taken")                                   \
    X(firmwareSyncBits, "firmware_sync_bits", Hex32, 0,                                                                \
      "firmware bits of 0x10160 the firmware holds (bits 5-8, the software bit << 5)")                                 \
    X(masterRequestsStuck, "master_requests_stuck", Flag, false,                                                       \
      "STATUS bit 19 stays set after master disable (CTRL bit 2) while bus mastering is on")                           \
    X(mdioNeverCompletes, "mdio_never_completes", Flag, false, "0x0425C keeps its busy bit (30) once a cycle started") \
    X(phyResetStuck, "phy_reset_stuck", Flag, false, "the PHY's soft reset (MMD 4 register 0 bit 15) never clears")    \
    X(phyOvertemp, "phy_overtemp", Flag, false,                                                                        \
      "the PHY's over-temperature alarm (MMD 1 register 0x9005 bit 3) is set")                                         \
    X(macResetStuck, "mac_reset_stuck", Flag, false,                                                                   \
      "CTRL bits 3 (link reset) and 26 (device reset) stay set once written; the reset itself still happens")          \
    X(anStateStuck, "an_state_stuck", Flag, false,                                                                     \
      "0x042B0 bits 19:16 (autonegotiation state) stay 0 after a link restart, module or not")                         \
    X(securityNeverIdle, "security_never_idle", Flag, false,                                                           \
      "0x08D04 bit 0 never sets (the security path never drains)")                                                     \
    X(sfpHoldsNack, "sfp_holds_nack", Flag, false,                                                                     \
      "the module holds the I2C data line low through the no-acknowledge bit of its first read since power-on")        \
    X(flashWithholdGrant, "flash_withhold_grant", Flag, false,                                                         \
      "0x1001C bit 4 (flash pins request) is never answered with the grant (bit 5): the flash reads as absent")        \
    X(flashBusyStuck, "flash_busy_stuck", Flag, false,                                                                 \
      "after a whole-device erase (0x1001C bit 31) bit 30 (busy) never clears")                                        \
    X(flashWindowWritesIgnored, "flash_window_writes_ignored", Flag, false,                                            \
      "byte writes into the flash window never program the part")                                                      \
    X(flashEraseMs, "flash_erase_ms", Count, 0,                                                                        \
      "virtual milliseconds a whole-device erase keeps 0x1001C bit 30 set (0: 2000)")                                  \
    X(probeWritable, "probe_writable", Flag, false,                                                                    \
      "0x05010 keeps what is written to it (else it reads its fixed value and drops writes)")                          \
    X(flashControl, "flash_control", Hex32, 0xFFFFFFFF,                                                                \
      "0x110F4 (zrn, zrp): bits 0x2700 flash present, bits 10:8 size code, bit 13; 0xFFFFFFFF: the flash image's "     \
      "presence and size code with bit 13 set, 0 without a flash")                                                     \
    X(krTrainingFails, "kr_training_fails", Flag, false,                                                               \
      "KR training never succeeds: a negotiating backplane links only when KR (0x042A0 bit 16) is not advertised")     \
    X(eewrNeverCompletes, "eewr_never_completes", Flag, false,                                                         \
      "zrp: the word-write register 0x10018 never sets its done bit (1)")                                              \
    X(flashUpdateNeverCompletes, "flash_update_never_completes", Flag, false,                                          \
      "zrp: a flash update (0x10010 bit 23) never ends: bit 26 stays clear and the flash keeps its bytes")             \
    X(flashSecondUpdate, "flash_second_update", Flag, false,                                                           \
      "zrp: 0x10010 bit 25 is set (revision 0 updates the flash twice)")                                               \
    X(nvmHardwareHeld, "nvm_hardware_held", Flag, false, "zrp: the hardware holds the NVM: 0x10160 bit 4 reads set")   \
    X(registerSemaphoreHeld, "register_semaphore_held", Flag, false,                                                   \
      "zrp: another agent holds the register semaphore (0x10160 bit 31) from power-on until a write with bit 31 "      \
      "clear lets it go")                                                                                              \
    X(txStalled, "tx_stalled", Flag, false, "the transmit engines take no descriptor (a stalled queue)")               \
    X(txDoneDelayUs, "tx_done_delay_us", Count, 0,                                                                     \
      "a transmit tail write is served this many virtual microseconds later (0: at once): done bits and head move "    \
      "then")                                                                                                          \
    X(rxErrors, "rx_errors", Flag, false,                                                                              \
      "every frame received is marked with a receive error (counted in 0x4000), delivered only while 0x05080 bit 1 "   \
      "is set")                                                                                                        \
    X(loopbackPlug, "loopback_plug", Flag, false,                                                                      \
      "a loopback plug is fitted in the port's cage: the fiber link comes up against itself and frames sent come "     \
      "back")                                                                                                          \
    X(ipsecBusyStuck, "ipsec_busy_stuck", Hex32, 0,                                                                    \
      "zrn, zrp: the security-table index register (0x08900 transmit, 0x08E00 receive) whose store and load bits "     \
      "(31, 30) never clear; 0: none")                                                                                 \
    X(rivtarInitStuck, "rivtar_init_stuck", Flag, false,                                                               \
      "zrn, zrp: the flow-filter tables never report their initialisation done (0x0EE00 bit 3)")                       \
    X(rivtarCommandStuck, "rivtar_command_stuck", Flag, false,                                                         \
      "zrn, zrp: a flow-filter command (0x0EE2C bits 1:0) never returns to idle")                                      \
    /* The virtual functions' mailbox and its PF-driver stand-in. */                                                   \
    X(mailboxRefuse, "mailbox_refuse", Flag, false,                                                                    \
      "zrn, zrp: the PF-driver stand-in answers a VF's set-MAC request with NACK (0x40000002)")                        \
    X(mailboxPeerSilent, "mailbox_peer_silent", Flag, false, "zrn, zrp: the PF-driver stand-in answers nothing")       \
    X(mailboxNackReset, "mailbox_nack_reset", Flag, false,                                                             \
      "zrn, zrp: the PF-driver stand-in answers a VF's reset request with NACK (0x40000001)")                          \
    X(vfResetStuck, "vf_reset_stuck", Flag, false,                                                                     \
      "zrn, zrp: after a VF's function-level reset (0x0300 + 4i bit 26) its mailbox's bit 6 never clears")

// "tengig_port" of a device: the port's PHY and SFP+ module, as fitted,
// and the power-on values of its link registers.
// They keep their settings over the controller's resets.
#define SIMHOST_TENGIG_PORT(X)                                                                                         \
    X(phyId, "phy_id", Hex32, 0,                                                                                       \
      "identifier of the clause-45 PHY with its revision nibble (MMD 1 registers 2 and 3); 0: no PHY, every MDIO "     \
      "read gives 0xFFFF")                                                                                             \
    X(phyAddress, "phy_address", Count, 0, "the PHY's MDIO address (0-31)")                                            \
    X(phyAbilities, "phy_abilities", Hex32, 0x31, "MMD 1 register 4: bit 0 10 Gb/s, bit 4 1 Gb/s, bit 5 100 Mb/s")     \
    X(phyExtAbilities, "phy_ext_abilities", Hex32, 0xA4,                                                               \
      "MMD 1 register 0xB: bit 2 10GBASE-T, bit 5 1000BASE-T, bit 7 100BASE-TX")                                       \
    X(phyFirmware, "phy_firmware", Hex32, 0,                                                                           \
      "the PHY's firmware version words: bits 31:16 MMD 30 register 0x20, bits 15:0 MMD 30 register 0xB")              \
    X(phyResetMs, "phy_reset_ms", Count, 20, "virtual milliseconds the PHY's soft reset takes")                        \
    X(phyPartner, "phy_partner", Flag, true,                                                                           \
      "a copper link partner answers: autonegotiation completes after power-on and after every restart (MMD 7 "        \
      "register 1 bits 2 and 5)")                                                                                      \
    X(sfpPresent, "sfp_present", Flag, false,                                                                          \
      "an SFP+ module is fitted: its identification EEPROM answers at I2C device 0xA0")                                \
    X(autoc, "autoc", Hex32, 0, "the link-mode register 0x042A0 at power-on and after every device reset")             \
    X(autoc2, "autoc2", Hex32, 0, "0x042A8 at power-on and after every device reset")                                  \
    X(gcr, "gcr", Hex32, 0,                                                                                            \
      "0x11000 at power-on and after every device reset (bits 15:12 completion timeout, bit 18 capability version 2)") \
    X(linkModel, "link_model", Flag, false,                                                                            \
      "the link status 0x042A4 follows the link partner below (otherwise it is plain storage that tests set)")         \
    X(partner, "partner", Flag, true, "with link_model: a link partner is cabled to the port")                         \
    X(partnerSpeeds, "partner_speeds", Hex32, 0x3,                                                                     \
      "the partner's speeds: bit 0 10 Gb/s, bit 1 1 Gb/s, bit 2 100 Mb/s")                                             \
    X(partnerAn, "partner_an", Hex32, 0x7, "the backplane partner's negotiation kinds: bit 0 KR, bit 1 KX4, bit 2 KX") \
    X(partnerPause, "partner_pause", Hex32, 0x1, "the partner's pause abilities: bit 0 symmetric, bit 1 asymmetric")   \
    X(trainingMs, "training_ms", Count, 10,                                                                            \
      "virtual milliseconds the link trains after power-on, a restart (0x042A0 bit 12), a rate or a laser change")

}  // namespace simhost

namespace simhost {

// "sena_faults" of a device: the 10/100 controller model. The knobs survive
// the controller's resets and power-on.
#define SIMHOST_SENA_KNOBS(X)                                                                                        \
    X(scbCommandStuck, "scb_command_stuck", Flag, false,                                                             \
      "the SCB command byte (CSR byte 2) never clears: no command is taken")                                         \
    X(ruNeverStarts, "ru_never_starts", Flag, false, "a receive-unit start (SCB 0x01) leaves the receive unit idle") \
    X(dumpNoCompletion, "dump_no_completion", Flag, false,                                                           \
      "a counter dump (SCB 0x70) writes the counters but never its completion word 0xA007")                          \
    X(mdiNeverReady, "mdi_never_ready", Flag, false, "the MDI register (CSR dword 16) never sets its ready bit 28")  \
    X(noLinkPartner, "no_link_partner", Flag, false, "no link partner: auto-negotiation never completes, no link")   \
    X(rxCrcErrors, "rx_crc_errors", Count, 0, "receive CRC errors every counter dump adds to counter 10")            \
    X(rxAlignmentErrors, "rx_alignment_errors", Count, 0,                                                            \
      "receive alignment errors every counter dump adds to counter 11")

// "pesk_faults" of a device: the Pesk cluster controller model. The port's
// own knob (link_down) is its function's; the others act on the whole
// controller and are read from its first function.
#define SIMHOST_PESK_KNOBS(X)                                                                                          \
    X(eepromNeverFinishes, "eeprom_never_finishes", Flag, false,                                                       \
      "the EEPROM engine's command bit (0x20 bit 16 or 17) never clears, and a write changes no word")                 \
    X(eepromBadWord, "eeprom_bad_word", Hex32, 0xFFFFFFFF,                                                             \
      "a write of this EEPROM word never finishes and changes nothing (0xFFFFFFFF: none)")                             \
    X(flashControllerBusy, "flash_controller_busy", Flag, false,                                                       \
      "the flash command register's busy bit (0x28 bit 0) stays set")                                                  \
    X(flashBusyAfterCommands, "flash_busy_after_commands", Count, 0,                                                   \
      "the first this many flash commands (writes of 0x28) since power-on complete; from the next one on 0x28 bit 0 "  \
      "stays set (0: never)")                                                                                          \
    X(fifoNeverReady, "fifo_never_ready", Flag, false,                                                                 \
      "the flash controller's FIFO state (0x28 bits 2-1) never reads ready (0x2)")                                     \
    X(flashProtected, "flash_protected", Flag, false, "the flash part powers up with its block protection bits set")   \
    X(mdioNoCompletion, "mdio_no_completion", Flag, false, "a clause-45 frame never sets 0x21F0 bit 0")                \
    X(mdioDoneExtraBits, "mdio_done_extra_bits", Hex32, 0, "bits of 0x21F0 other than bit 0 that read set")            \
    X(phyHeartbeatStuck, "phy_heartbeat_stuck", Flag, false,                                                           \
      "the 10-gigabit PHY's heartbeat (device 3 register 0xD7EE) never changes")                                       \
    X(phyReadyZeroAtFirst, "phy_ready_zero_at_first", Flag, false,                                                     \
      "device 3 register 55293 reads 0 until register 0xE854 is written 0xC0 and then 0x40")                           \
    X(phyReadyNeverRises, "phy_ready_never_rises", Flag, false, "device 3 register 55293 always reads 0")              \
    X(phyResetStuck, "phy_reset_stuck", Flag, false, "the 1-gigabit PHY's reset bit (register 0 bit 15) never clears") \
    X(queueNotReady, "queue_not_ready", Flag, false, "indexed register 0xA0 reads 0, not 0x80")                        \
    X(controlQueueNeverReady, "control_queue_never_ready", Flag, false,                                                \
      "a registered control queue never sets its ready bit (indexed 8p + 0x40 bit 8)")                                 \
    X(noCompletionOpcode, "no_completion_opcode", Hex32, 0xFFFFFFFF,                                                   \
      "control entries with this opcode are done but get no completion entry (0xFFFFFFFF: none)")                      \
    X(errorCompletionOpcode, "error_completion_opcode", Hex32, 0xFFFFFFFF,                                             \
      "control entries with this opcode complete with an error (c6 non-zero) (0xFFFFFFFF: none)")                      \
    X(eventsNotWritten, "events_not_written", Flag, false, "the event queue gets no event entries")                    \
    X(transmitCompletionsNeverCome, "transmit_completions_never_come", Flag, false,                                    \
      "frames are sent but no transmit completion entry is written")                                                   \
    X(receivedFramesDropped, "received_frames_dropped", Flag, false,                                                   \
      "every frame that reaches a port is dropped and counted (P+0x2154)")                                             \
    X(linkDown, "link_down", Flag, false, "the port (this function) has no link")

}  // namespace simhost

namespace simhost {

// "doro_faults" of a device: the first 10-gigabit controller model. The
// knobs survive the controller's resets and power-on.
#define SIMHOST_DORO_KNOBS(X)                                                                                      \
    X(linkNeverUp, "link_never_up", Flag, false, "a link reset (CTRL bit 3) never brings the link up")             \
    X(lanesNeverAlign, "lanes_never_align", Flag, false,                                                           \
      "the lanes never align (0x0720 bit 12 stays clear) while the link comes up")                                 \
    X(mdioNeverDone, "mdio_never_done", Flag, false, "an MDIO cycle (0x0758) stays busy (bit 30) for good")        \
    X(rxErrors, "rx_errors", Count, 0, "receive errors counter 0x2068 shows after power-on and each global reset") \
    X(lfcCount, "lfc_count", Count, 0, "what counter 0x2188 shows at every read")                                  \
    X(rfcCount, "rfc_count", Count, 0, "what counter 0x2190 shows at every read")

}  // namespace simhost

namespace simhost {

// "frame_faults" of a device: rows that act on single frames the port
// sends, whatever route they take (MAC, PHY or plug loopback, a cable).
// Frames are numbered from 1 since the rows were set (host.json, or
// SetFrameFaults at run time); a row names a frame ("frame") or every n-th
// ("every"). F(kind, "fault", "meaning")
#define SIMHOST_FRAME_FAULTS(F)                                                                                        \
    F(Drop, "drop", "the frame is lost: it never reaches the other end")                                               \
    F(Corrupt, "corrupt",                                                                                              \
      "byte `offset` is XORed with `mask` before the frame check sequence is made: a good frame with a wrong byte")    \
    F(CrcError, "crc_error",                                                                                           \
      "the frame check sequence fails: counted in the CRC-error counter and dropped, or delivered with the error bit " \
      "while the port keeps bad frames")                                                                               \
    F(ForeignBefore, "foreign_before",                                                                                 \
      "`count` frames to the unicast address 02-00-00-00-00-01 arrive just before it, as manageability traffic would") \
    F(Replace, "replace", "a frame to 02-00-00-00-00-01 arrives instead of it")                                        \
    F(Delay, "delay",                                                                                                  \
      "the frame arrives `delay_ms` milliseconds of virtual time after it was sent, through the host's event list")

}  // namespace simhost

namespace simhost {

// "events" of the host, and what link_flaps and delayed frames put on its
// event list: things that happen to a port at a time of the virtual clock.
// E(kind, "what", "meaning")
#define SIMHOST_EVENTS(E)                                                                                           \
    E(Unplug, "unplug",                                                                                             \
      "the port's cable is pulled: its PHY loses the partner and the link drops (at both ends of a cable)")         \
    E(Plug, "plug",                                                                                                 \
      "the cable is plugged back: the PHY negotiates again, at both ends of a cable (the link comes up after the "  \
      "negotiation time)")                                                                                          \
    E(Flap, "flap",                                                                                                 \
      "the link goes down for `down_ms`, then comes back (unplug, plug); `count` times, `period_ms` apart")         \
    E(FitLoopbackPlug, "fit_loopback_plug",                                                                         \
      "a loopback plug is fitted: the port is its own partner and its frames come back")                            \
    E(RemoveLoopbackPlug, "remove_loopback_plug",                                                                   \
      "the loopback plug is taken out: the port has its cable's partner again")                                     \
    E(Inject, "inject", "the frame `bytes` enters the port's receive path as from its cable")                       \
    E(Knob, "knob", "the fault knob `knob` of the port's `gigabit_faults` or `tengig_faults` takes `value`")        \
    E(Deliver, "deliver",                                                                                           \
      "a frame a `delay` fault held back reaches the port's receive side, or the far end of the port's cable (the " \
      "port puts it there)")                                                                                        \
    /* The scripted peer's own clock. */                                                                            \
    E(PeerTick, "peer_tick",                                                                                        \
      "the port's scripted peer acts (sends its next bit-error-rate, command or spanning-tree frame); the peer "    \
      "puts these on the list itself")

}  // namespace simhost
