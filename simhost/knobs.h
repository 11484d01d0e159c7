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
#define SIMHOST_GIGABIT_KNOBS(X)                                                                                    \
    X(withholdGrant, "withhold_grant", Flag, false, "EECD REQ (bit 6) is never answered with GNT (bit 7)")         \
    X(firmwareHoldsSmbi, "firmware_holds_smbi", Flag, false, "SWSM bit 0 reads set: the firmware uses the NVM")    \
    X(refuseSwesmbi, "refuse_swesmbi", Flag, false, "SWSM bit 1 cannot be taken")                                 \
    X(eerdNeverCompletes, "eerd_never_completes", Flag, false, "EERD never sets its done bit")                    \
    X(masterRequestsStuck, "master_requests_stuck", Flag, false, "STATUS bit 19 stays set after master disable")  \
    X(firmwareHoldsMdio, "firmware_holds_mdio", Flag, false, "EXTCNF_CTRL bit 5 cannot be taken")                 \
    X(commitNeverCompletes, "commit_never_completes", Flag, false,                                                 \
      "EECD bit 19 stays set once a commit of the flash shadow started")                                           \
    X(firmwareSilent, "firmware_silent", Flag, false,                                                              \
      "the management firmware never takes a command (HICR bit 1 stays set)")                                      \
    X(firmwareNoStatus, "firmware_no_status", Flag, false, "the firmware takes commands but never sets HICR bit 2") \
    X(firmwareSyncBits, "firmware_sync_bits", Hex32, 0,                                                            \
      "SW_FW_SYNC bits 16-31 the firmware holds (bits 0-15 must be 0)")                                            \
    X(firmwareIgnoresPatch, "firmware_ignores_patch", Flag, false,                                                 \
      "the firmware takes a size-word patch request but keeps FWSM (0x5B54) bit 0 set for good")                   \
    X(eepromInvalid, "eeprom_invalid", Flag, false,                                                                \
      "EECD bit 8 reads 0: the load found the EEPROM invalid, so its size is found by trial writes")               \
    X(flashWithholdGrant, "flash_withhold_grant", Flag, false,                                                     \
      "FLA's flash request (bit 4) is never granted: the flash reads as absent")                                   \
    X(flashBusyStuck, "flash_busy_stuck", Flag, false, "FLA's busy bit (30) stays set once an erase started")      \
    X(flashWindowWritesIgnored, "flash_window_writes_ignored", Flag, false,                                        \
      "writes to the flash window never program the part")                                                        \
    X(flashEraseMs, "flash_erase_ms", Count, 0, "the virtual time a whole-flash erase takes (0: 2,000 ms)")        \
    X(phyMdicNeverReady, "phy_mdic_never_ready", Flag, false, "MDIC never reports a command done (ready bit 28)")   \
    X(phyMdicError, "phy_mdic_error", Flag, false, "every MDIC command ends with the error bit (30)")              \
    X(phyNoCable, "phy_no_cable", Flag, false, "auto-negotiation never finds a link partner")                      \
    X(loopbackPlug, "loopback_plug", Flag, false,                                                                   \
      "a loopback plug is fitted: frames sent come back while the link is up, a forced PHY links at its speed")    \
    X(txStalled, "tx_stalled", Flag, false, "the transmit engines take no descriptor (a stalled queue)")           \
    X(rxCrcErrors, "rx_crc_errors", Flag, false,                                                                  \
      "every frame received has a CRC error: counted in 0x4000, delivered only while RCTL bit 2 is set")        \
    X(firmwareBlocksPhyReset, "firmware_blocks_phy_reset", Flag, false,                                           \
      "MANC (0x5820) bit 18 reads set: the firmware keeps the PHY out of reset")

}  // namespace simhost
