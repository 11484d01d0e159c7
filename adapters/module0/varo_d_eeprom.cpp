// The gigabit family's EEPROM test: the checksum, the size word, the
// signature of the configuration word, the EEPROM-present bit, and on the
// integrated LAN a write test of one word and the chipset's flash set-up.
#include "adapters/module0/varo_d.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxanvminfo.h"
#include "access/src/oxaos.h"
#include "access/src/strings.h"
#include "adapters/module0/varo_i.h"
#include "diagnostics/src/tevoapi.h"
#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_osdep.h"

#include <cstring>

namespace {

// Debug mask for findings that fail a test. Progress messages use OXA_DEBUG_DIAGNOSTIC instead, so
// the two can be told apart in the log.
const u32 kFailures = 0x900000u;

u32 MacType(OXA_ADAPTER_HANDLE handle) {
    return OxaGetMacType(handle) & 0xFFFFu;
}

// The read status is dropped. If the read stores nothing the result is 0, which then fails the
// signature checks below, because each of them needs at least one bit set.
u16 Word(OXA_ADAPTER_HANDLE handle, u32 index) {
    u16 value = 0;
    OxaReadEeprom16(handle, index, &value);
    return value;
}

// The configuration word whose bits 15:14 carry the signature, and the
// pattern; word 0 for none.
struct Signature {
    u32 Word;
    u16 Bits;
};
// Picks the word by MAC type, the range 3 to 19 first. Bits 15:14 must read 01 (0x4000), or 10
// (0x8000) on the integrated LAN. For example, 0x4A5B masked with 0xC000 gives 0x4000, which
// passes for MAC 10 but would fail on the integrated LAN.
Signature SignatureOf(u32 mac) {
    if (mac >= 3 && mac <= 19) {
        return {0x0A, 0x4000};
    }
    if (OXA_VARO_IS_INTEGRATED_LAN(mac)) {
        return {0x13, 0x8000};
    }
    return {0x12, 0x4000};
}

// The LPC bridges whose root complex holds the chipset's flash values.
bool IsLpcBridge(u16 device) {
    static const u16 kIds[] = {0x2810, 0x2811, 0x2815, 0x2910, 0x2911, 0x2914, 0x2916,
                               0x2918, 0x3A10, 0x3A14, 0x3A16, 0x3A18, 0x3A1A, 0x3A1E};
    for (u16 id : kIds) {
        if (id == device) {
            return true;
        }
    }
    // Besides the single ids above, this whole block of 32 ids counts as a bridge.
    return device >= 0x3B00 && device <= 0x3B1F;
}

}  // namespace

// The configuration check for ZQL and ZQM, which replaces the plain signature test. The first
// check applies to any EEPROM type, the others only to flash parts. The node is used unchecked;
// _TevoVaroTestEeprom has tested it by then.
OXA_STATUS _TevoZqmTestEepromConfiguration(ADAPTER_NODE* node) {
    OXA_ADAPTER_HANDLE handle = node->Handle;
    const u16 w12 = Word(handle, 0x12);
    const u16 w11 = Word(handle, 0x11);
    const OXA_STATUS unconfigured = TEVO_STATUS_EEPROM_UNCONFIGURED();
    // Bits 14 to 9 must all be set. Bits 15 and 8 are not looked at, so a high byte of 7E, 7F, FE
    // or FF passes.
    if ((w12 & 0x7E00u) != 0x7E00u) {
        OxaMaskedDebugPrint(kFailures, "EEPROM configuration check failed (word 0x12 had invalid siguature of 7E)\n");
        return unconfigured;
    }
    const OXA_EEPROM_INFO* eeprom = OxaGetEepromInfo(handle);
    // The remaining checks compare the words with the flash part's data, so without a flash part
    // the test ends here with success.
    if (eeprom == NULL || eeprom->Type != OXA_EEPROM_FLASH) {
        return OXA_SUCCESS;
    }
    // Bit 7 is demanded on ZQM only; ZQL goes straight on to the opcode check.
    if (MacType(handle) == OXA_VARO_MAC_ZQM && (w12 & 0x80u) == 0) {
        OxaMaskedDebugPrint(kFailures,
                            "EEPROM configuration check failed (word 0x12 must be set to load FLOP from NVM (bit 7) "
                            "for flash based EEPROMs.)\n");
        return unconfigured;
    }
    OXA_FLASH_INFO flash;
    memset(&flash, 0, sizeof(flash));
    OxaGetFlashInfoStructure(handle, &flash);
    const u8 opcode = flash.Opcodes[OXA_FLASH_OPCODE_SMALL_ERASE];
    // The high byte of word 0x11 must equal the part's small-erase opcode: 0x2000 matches a part
    // that erases with 0x20.
    if ((w11 >> 8) != opcode) {
        OxaMaskedDebugPrint(kFailures,
                            "EEPROM configuration check failed (word 0x11 has incorrect sector erase opcode. Part "
                            "requires 0x%02x, 11h has 0x%02x)\n",
                            opcode, static_cast<u32>(w11 >> 8));
        return unconfigured;
    }
    // Bits 3:2 give the sector size, 0 for 256 bytes and 1 for 4096. Word 0x7E84 yields 1 and so
    // fits a part with 4096-byte sectors. A part with any other sector size passes without a
    // comparison.
    const u32 sizeBits = (w12 >> 2) & 0x3u;
    if ((flash.SmallSectorSize == 256 && sizeBits != 0) || (flash.SmallSectorSize == 4096 && sizeBits != 1)) {
        OxaMaskedDebugPrint(kFailures,
                            "EEPROM configuration check failed (Sector size not match. Sector size: %d, word 12h: "
                            "0x%04x)\n",
                            flash.SmallSectorSize, w12);
        return unconfigured;
    }
    return OXA_SUCCESS;
}

// Writes a pattern to word 0x30, reads it back and then restores the old value. The statuses of
// the writes are not used; what is read back decides. Stopping between the two writes would leave
// the pattern in the EEPROM.
OXA_STATUS _TevoVaroTestEepromWrite(ADAPTER_NODE* node) {
    OXA_ADAPTER_HANDLE handle = node->Handle;
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Entering _TevoVaroTestEepromWrite to test EEPROM writes for Vrb\n");
    u16 saved = 0;
    // A value that was never read must not be written back over the word.
    if (OxaReadEeprom16(handle, 0x30, &saved) != OXA_SUCCESS) {
        OxaMaskedDebugPrint(kFailures, "Eeprom write test failed. Word 0x%04x could not be read\n", 0x30u);
        return TEVO_STATUS_EEPROM_TEST_FAILED();
    }
    OXA_STATUS result = OXA_SUCCESS;
    OxaWriteEeprom16(handle, 0x30, 0xDEAD);
    // The changed word makes the stored checksum stale, so it is renewed after the pattern and
    // again after the restore. The 100 ms wait comes before each read-back.
    OxaUpdateEepromChecksum(handle);
    OxaDelayMicroseconds(100000);
    u16 read = Word(handle, 0x30);
    if (read != 0xDEAD) {
        OxaMaskedDebugPrint(kFailures, "Eeprom write test failed. Wrote 0x%04x and read 0x%04x\n", 0xDEADu, read);
        // The failure is only noted here, not returned, so that the restore below still runs.
        result = TEVO_STATUS_EEPROM_TEST_FAILED();
    }
    OxaWriteEeprom16(handle, 0x30, saved);
    OxaUpdateEepromChecksum(handle);
    OxaDelayMicroseconds(100000);
    read = Word(handle, 0x30);
    // A failed restore ends the test with an error even if the pattern had been read back
    // correctly, as the word no longer holds its former value.
    if (read != saved) {
        OxaMaskedDebugPrint(kFailures,
                            "Eeprom write test failed. Wrote 0x%04x and read 0x%04x. Eeprom PXE word 0x%04x may be "
                            "corrupted.\n",
                            saved, read, saved);
        return TEVO_STATUS_EEPROM_TEST_FAILED();
    }
    return result;
}

// Looks through the system's devices for the first LPC bridge, maps its register block and reads
// the flash value at the offset for this adapter's MAC. The result starts as 0xFFFFFFFF and is
// replaced only by a completed read, so every path that gives up returns that value.
u32 _TevoVaroReadVsccRegister(ADAPTER_NODE* node) {
    const u32 count = OxaGetDeviceCount();
    if (count == 0) {
        return 0xFFFFFFFFu;
    }
    OXA_DEVICE_LOCATION* list =
        static_cast<OXA_DEVICE_LOCATION*>(_OxaAllocateMemory(count * sizeof(OXA_DEVICE_LOCATION), __FILE__, __LINE__));
    if (list == NULL) {
        return 0xFFFFFFFFu;
    }
    u32 listed = count;
    u32 vscc = 0xFFFFFFFFu;
    bool found = false;
    if (OxaScanForDevices(list, &listed) == OXA_SUCCESS) {
        // Both bounds are needed: listed is what the scan reported, count is what the list has
        // room for.
        for (u32 i = 0; i < listed && i < count && !found; i++) {
            OXA_DEVICE record;
            memset(&record, 0, sizeof(record));
            // The record is viewed as four words, the form in which the calls below take a
            // location. The pointer leads into the list, so the list must outlive the loop body.
            const u32* w = reinterpret_cast<const u32*>(&list[i]);
            if (OxaGetDeviceInformation(w[0], w[1], w[2], w[3], &record) != OXA_SUCCESS) {
                continue;
            }
            PCI_DEVICE pci;
            memset(&pci, 0, sizeof(pci));
            OxaGetPciDeviceFromOxaDevice(&record, &pci);
            if (pci.VendorId != 0x8086 || !IsLpcBridge(pci.DeviceId)) {
                continue;
            }
            // Set before the mapping is tried, so the first bridge settles the search even if its
            // registers cannot be reached, and the message about no bridge being found stays out
            // of the log.
            found = true;
            u32 rcba = 0;
            // The offset 60 counts double words, which is byte 0xF0. Bit 0 is not part of the
            // address and is cleared: 0xFED1C001 becomes 0xFED1C000. As rcba starts at 0, a read
            // that stores nothing ends as not found.
            OxaReadPciConfig32(w[0], w[1], w[2], w[3], 60, &rcba);
            rcba &= ~1u;
            if (rcba == 0) {
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Vrb1 SPIBAR not found - cannot read VSCC register\n");
                break;
            }
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                                "Found Vrb1 - Mapping SPI BAR 0x%08X at DW offset 60 of Device 0x%04X: 0x%04X\n", rcba,
                                pci.VendorId, pci.DeviceId);
            OxaDelayMicroseconds(1000);
            OXA_UPTR mapped = 0;
            // 0x4000 bytes take in the highest offset read below, 0x38C8.
            OXA_UPTR length = 0x4000;
            if (OxaMmapAddress(&mapped, rcba, 0, &length) != OXA_SUCCESS || mapped == 0) {
                break;
            }
            const u32 shared = OXA_VARO_HW(node->Handle)->mac.type;
            // For type 19 the shift moves bits 23:16 of the register to bits 15:8, where the
            // validation looks for the erase opcode; for 20 and 21 they are used as read. Type 22
            // reads nothing and stays silent, so it ends as unreadable like an unknown type, which
            // is logged.
            if (shared == 19) {
                vscc = OxaReadRegister32(mapped + 0x30E0) >> 8;
            } else if (shared == 20 || shared == 21) {
                vscc = OxaReadRegister32(mapped + 0x38C4);
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "VSCC 0x38C8: 0x%08X\n", OxaReadRegister32(mapped + 0x38C8));
            } else if (shared != 22) {
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "\nInvalid MAC Device Id\n");
            }
            OxaUnmapAddress(mapped, rcba, 0, length);
        }
    }
    if (!found) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "No Vrb1 or Vrb2 found in the system!\n");
    }
    // The loop is left by break, never by return, so that each path after the allocation comes
    // through here.
    _OxaFreeMemory(list, __FILE__, __LINE__);
    return vscc;
}

// Compares the chipset's flash set-up with the flash chip that is fitted. The order of the checks
// matters: an unreadable value ends with success, a value of 0 with an error, and the status and
// write-status bits are judged before an unknown chip is let through.
OXA_STATUS _TevoValidateVrbNvmConfig(ADAPTER_NODE* node) {
    OXA_ADAPTER_HANDLE handle = node->Handle;
    const OXA_STATUS error = TEVO_CODE(3, 0x701E, "Vrb Flash Configuration Error.");
    const u16 status = _OxaLumoReadVrb1Reg16(handle, OXA_VARO_HW(handle)->flash_address, 4);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Flash Status Register Value: %4.4X\n", status);
    const u32 vscc = _TevoVaroReadVsccRegister(node);
    // All ones means that nothing was read, which is no verdict on the configuration. It has to be
    // caught before the bits of the value are examined.
    if (vscc == 0xFFFFFFFFu) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "VSCC register could not be read. Not doing Vrb VSCC validation.\n");
        return OXA_SUCCESS;
    }
    if (vscc == 0) {
        OxaMaskedDebugPrint(kFailures, "VSCC register is 0 and not programmed - failing due to misconfigured BIOS.\n");
        return error;
    }
    OXA_FLASH_INFO flash;
    memset(&flash, 0, sizeof(flash));
    OxaGetFlashInfoStructure(handle, &flash);
    u16 id = 0;
    _OxaVrbFlashControlGetFlashId(handle, &id);
    const char* name = NULL;
    // The chip counts as known only if the lookup succeeds and also supplies a name, since the
    // name is printed next.
    const bool known = _OxaLookupFlashChipIdAndStatus(id, &name) == OXA_SUCCESS && name != NULL;
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Flash Id: %4.4X - %s\n", id, known ? name : "Flash Unknown");
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Small Erase Opcode: %2.2X\n",
                        flash.Opcodes[OXA_FLASH_OPCODE_SMALL_ERASE]);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Large Erase Opcode: %2.2X\n",
                        flash.Opcodes[OXA_FLASH_OPCODE_LARGE_ERASE]);
    const u8 maker = static_cast<u8>(id >> 8);
    // The id's high byte is the maker. For makers 0xBF and 0xC2 bit 3 of the value must be set:
    // 0x2008 passes and 0x2000 fails. For other makers the bit is ignored.
    const bool writeStatusMet = (maker != 0xBF && maker != 0xC2) || (vscc & 0x8u) != 0;
    if ((status & 0x4000u) == 0) {
        OxaMaskedDebugPrint(kFailures, "Vrb Flash status register error.\n");
        return error;
    }
    if (!writeStatusMet) {
        OxaMaskedDebugPrint(kFailures, "SST Valid write status bit is not set.\n");
        return error;
    }
    // Without a known chip there are no opcodes to hold the value against, so the test passes at
    // this point, though only after the two status checks above.
    if (!known) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                            "Flash ID is unrecognized. Actual Flash Id = 0x%04x. SDK FlashInfo.FlashId = 0x%04x.\n", id,
                            flash.ChipId);
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Unable to validate opcodes - returning success by default.\n");
        return OXA_SUCCESS;
    }
    // Bits 15:8 carry the erase opcode, 0x20 in 0x2008. It is enough if it equals either the small
    // or the large erase opcode of the part.
    const u8 opcode = static_cast<u8>(vscc >> 8);
    if (opcode == flash.Opcodes[OXA_FLASH_OPCODE_SMALL_ERASE] ||
        opcode == flash.Opcodes[OXA_FLASH_OPCODE_LARGE_ERASE]) {
        return OXA_SUCCESS;
    }
    OxaMaskedDebugPrint(kFailures, "Flash ID is recognized but erase opcodes are not correct.\n");
    return error;
}

// Checks the checksum first and, if it holds, the size word, the signature and the presence bit.
// Non-integrated adapters return that result; the integrated LAN goes on to the write test,
// whatever was found so far.
OXA_STATUS _TevoVaroTestEeprom(ADAPTER_NODE* node) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    const u32 mac = MacType(handle);
    OXA_STATUS result = OXA_SUCCESS;
    // A failed checksum is the one finding the integrated LAN's write test
    // repairs: its two checksum updates rewrite the word.
    bool checksumOnly = false;
    if (lumo_validate_nvm_checksum(OXA_VARO_HW(handle)) != 0) {
        OxaMaskedDebugPrint(kFailures, "EEPROM Checksum check failed\n");
        result = TEVO_STATUS_EEPROM_TEST_FAILED();
        checksumOnly = true;
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "EEPROM Checksum check passed\n");
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Validating EEPROM size word and signature where applicable\n");
        const OXA_STATUS size = OxaVerifyEepromSizeWord(handle);
        // A size check that is not implemented for the adapter does not count as a failure.
        if (size != OXA_SUCCESS && size != OXA_STATUS_NOT_IMPLEMENTED()) {
            OxaMaskedDebugPrint(kFailures, "EEPROM configuration check failed (size word failed)\n");
            result = TEVO_STATUS_EEPROM_UNCONFIGURED();
        } else if (mac == OXA_VARO_MAC_ZQC) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "EEPROM configuration check skipped on zqc adapters\n");
            // Returns at once, so neither the presence bit nor the write test is reached for this
            // MAC.
            return OXA_SUCCESS;
        } else if (mac == OXA_VARO_MAC_ZQL || mac == OXA_VARO_MAC_ZQM) {
            result = _TevoZqmTestEepromConfiguration(node);
        } else {
            const Signature signature = SignatureOf(mac);
            if ((Word(handle, signature.Word) & 0xC000u) != signature.Bits) {
                OxaMaskedDebugPrint(
                    kFailures, "EEPROM configuration check failed (word 0x%02X had invalid siguature bits 15:14)\n",
                    signature.Word);
                result = TEVO_STATUS_EEPROM_UNCONFIGURED();
            }
        }
        // Runs only if everything before it passed, so an earlier, more specific result is not
        // replaced. As eec starts at 0, a register read that stores nothing fails the test.
        if (result == OXA_SUCCESS && mac >= OXA_VARO_MAC_ZQB) {
            u32 eec = 0;
            OxaReadMacRegister32(handle, 0x10, &eec);
            if ((eec & 0x100u) == 0) {
                OxaMaskedDebugPrint(kFailures,
                                    "Hardware does not believe EEPROM is present/valid in EEC bit 8. Failing test\n");
                result = TEVO_STATUS_EEPROM_TEST_FAILED();
            }
        }
    }
    if (!OXA_VARO_IS_INTEGRATED_LAN(mac)) {
        return result;
    }
    const OXA_STATUS write = _TevoVaroTestEepromWrite(node);
    if (write != OXA_SUCCESS) {
        // The result is dropped on purpose: the call is made for the messages it logs about the
        // flash set-up, while the caller gets the write test's status.
        _TevoValidateVrbNvmConfig(node);
        return write;
    }
    // After a good write test a bad checksum is forgiven, but a wrong size word, signature or
    // presence bit still fails, since the write test changes none of these.
    return checksumOnly ? OXA_SUCCESS : result;
}
