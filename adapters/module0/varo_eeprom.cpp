// Module 0's EEPROM layer: what kind of NVM the port has and how many words
// it holds, word read and write through the shared code's NVM operations,
// and the checksum that makes words 0x00-0x3F add up to 0xBABA.
//
// Detection is lazy: the first size query after open runs it, and every
// word access asks for the size first. The record (the adapter's EEPROM
// information) keeps what detection found until the adapter is released.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaeeprom.h"
#include "access/src/oxaos.h"
#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_nvm.h"
#include "shared/lumo/lumo_zqj.h"

#include <cstring>

#define OXA_VARO_EECD_PRESENT 0x00000100u       // the part was found present and valid at load
#define OXA_VARO_EECD_ADDRESS_SIZE 0x00018000u  // bits 15-16: 01 8-bit, 10 16-bit addresses
#define OXA_VARO_EECD_ADDRESS_8 0x00008000u
#define OXA_VARO_EECD_ADDRESS_16 0x00010000u
#define OXA_VARO_EECD_WORD_ACCESS 0x00040000u  // set before every word access above MAC type 64
#define OXA_VARO_EERD_START 0x1u
#define OXA_VARO_EERD_DONE 0x2u

#define OXA_VARO_EEPROM_CHECKSUM_WORD 0x3Fu
#define OXA_VARO_EEPROM_SIZE_WORD 0x12u
#define OXA_VARO_EEPROM_MAX_WORDS 16384u
// The test values of a trial write: the second when the word already holds the first.
#define OXA_VARO_EEPROM_TRIAL_VALUE 0xA5A5u
#define OXA_VARO_EEPROM_TRIAL_OTHER 0xA5A4u
// The aliasing probe writes only to words 2^k - 1 (the last word of every
// power-of-two size it tries, 32 to 16384 words).
#define OXA_VARO_EEPROM_PROBE_FIRST_BITS 5u
#define OXA_VARO_EEPROM_PROBE_LAST_BITS 14u

// ---- Small helpers ----

static u32 _OxaVaroReadEecd(OXA_ADAPTER_HANDLE adapter) {
    return _OxaVaroRead(adapter, LUMO_EECD);
}

// On the newest controllers the host claims the NVM interface for word access.
static void _OxaVaroClaimWordAccess(OXA_ADAPTER_HANDLE adapter) {
    if (OXA_VARO_TYPE(adapter) > 64) {
        _OxaVaroWrite(adapter, LUMO_EECD, _OxaVaroReadEecd(adapter) | OXA_VARO_EECD_WORD_ACCESS);
    }
}

// The shared code may change the words it is given (bits a family forces
// into some words), so it gets a copy.
static s32 _OxaVaroSharedWrite(lumo_hw* hw, u32 word, u16 value, u16* written = NULL) {
    u16 copy = value;
    const s32 result = lumo_write_nvm(hw, static_cast<u16>(word), 1, &copy);
    if (written != NULL) {
        *written = copy;
    }
    return result;
}

static s32 _OxaVaroSharedRead(lumo_hw* hw, u32 word, u16* value) {
    return lumo_read_nvm(hw, static_cast<u16>(word), 1, value);
}

// ---- Parameters ----

OXA_STATUS _OxaVaroInitNvmParams(OXA_ADAPTER_HANDLE adapter) {
    lumo_hw* hw = OXA_VARO_HW(adapter);
    const s32 result = lumo_init_nvm_params(hw);
    // Bursts are timed by polling the part's status; the extra wait comes
    // only once the stored settings are known to work.
    hw->nvm.spi_write_delay_ms = 0;
    return static_cast<OXA_STATUS>(result);
}

static void _OxaVaroCopySharedCodeEepromSettings(OXA_ADAPTER_HANDLE adapter) {
    const lumo_nvm_info* nvm = &OXA_VARO_HW(adapter)->nvm;
    OXA_EEPROM_INFO* info = &adapter->EepromInfo;
    info->Type = nvm->type == lumo_nvm_eeprom_microwire ? OXA_EEPROM_MICROWIRE : OXA_EEPROM_SPI;
    info->AddressBits = nvm->address_bits;
    info->PageSize = nvm->page_size;
    info->Size = nvm->word_size;
}

// ---- Mode selection by trial ----

void _OxaVaroUpdateEepromRegister(OXA_ADAPTER_HANDLE adapter) {
    const u32 type = OXA_VARO_TYPE(adapter);
    if (!((type >= 30 && type <= 40) || type >= 60)) {
        return;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Updating the EECD register for EEPROM type\n");
    const u32 eecd = _OxaVaroReadEecd(adapter);
    const u16 bits = adapter->EepromInfo.AddressBits;
    const u32 size = eecd & OXA_VARO_EECD_ADDRESS_SIZE;
    if (size == OXA_VARO_EECD_ADDRESS_8 && bits != 8) {
        _OxaVaroWrite(adapter, LUMO_EECD, (eecd & ~OXA_VARO_EECD_ADDRESS_SIZE) | OXA_VARO_EECD_ADDRESS_16);
    } else if (size == OXA_VARO_EECD_ADDRESS_16 && bits != 16) {
        _OxaVaroWrite(adapter, LUMO_EECD, (eecd & ~OXA_VARO_EECD_ADDRESS_SIZE) | OXA_VARO_EECD_ADDRESS_8);
    }
}

#define OXA_VARO_EEPROM_MODE_MICROWIRE 0u
#define OXA_VARO_EEPROM_MODE_SPI 1u

static void _OxaVaroSetEepromMode(OXA_ADAPTER_HANDLE adapter, u32 kind, u16 addressBits) {
    lumo_nvm_info* nvm = &OXA_VARO_HW(adapter)->nvm;
    OXA_EEPROM_INFO* info = &adapter->EepromInfo;
    if (kind == OXA_VARO_EEPROM_MODE_MICROWIRE) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Setting Microwire %d bit address EEPROM\n", addressBits);
        nvm->type = lumo_nvm_eeprom_microwire;
        nvm->opcode_bits = 3;
        nvm->delay_usec = 50;
        nvm->address_bits = addressBits;
        info->Type = OXA_EEPROM_MICROWIRE;
        info->AddressBits = addressBits;
        nvm->word_size = addressBits == 6 ? 64 : 256;
        info->Size = nvm->word_size;
        return;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Setting SPI %d bit address EEPROM\n", addressBits);
    nvm->delay_usec = 1;
    nvm->type = lumo_nvm_eeprom_spi;
    nvm->address_bits = addressBits;
    info->AddressBits = addressBits;
    info->Type = OXA_EEPROM_SPI;
    _OxaVaroUpdateEepromRegister(adapter);
    if (addressBits == 16) {
        nvm->page_size = 32;
        nvm->opcode_bits = 8;
        nvm->word_size = OXA_VARO_EEPROM_MAX_WORDS;
    } else {
        nvm->page_size = 8;
        nvm->word_size = 256;
    }
}

// Writes a test value to the last word the settings reach and reads it
// back, directly through the shared code. The word is put back whenever
// the trial changed it, also when the settings turn out not to work.
static BOOLEAN _OxaVaroDoesEepromAccessWork(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_EEPROM | OXA_DEBUG_INITIALIZATION,
                        "Entering _OxaVaroDoesEepromAccessWork to test EEPROM settings by trial and error\n");
    lumo_hw* hw = OXA_VARO_HW(adapter);
    const u32 word = hw->nvm.word_size != 0 ? hw->nvm.word_size - 1u : 0u;
    u16 kept = 0;
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Reading word 0x%x from EEPROM to save it off.\n", word);
    const BOOLEAN keptRead = _OxaVaroSharedRead(hw, word, &kept) == LUMO_SUCCESS;
    if (!keptRead) {
        // What cannot be read cannot be put back: no test write.
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Current settings do not work. EEPROM detection not yet complete.\n");
        return FALSE;
    }
    const u16 test = kept == OXA_VARO_EEPROM_TRIAL_VALUE ? OXA_VARO_EEPROM_TRIAL_OTHER : OXA_VARO_EEPROM_TRIAL_VALUE;
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Writing 0x%x to word 0x%x in EEPROM\n", test, word);
    _OxaVaroSharedWrite(hw, word, test);
    u16 back = 0;
    const BOOLEAN backRead = _OxaVaroSharedRead(hw, word, &back) == LUMO_SUCCESS;
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Read 0x%x from word 0x%x in EEPROM\n", back, word);
    if (backRead && back == test) {
        _OxaVaroSharedWrite(hw, word, kept);
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Current settings work. EEPROM detection succeeded\n");
        return TRUE;
    }
    // The word reads otherwise than before: the trial changed it.
    if (backRead && back != kept) {
        _OxaVaroSharedWrite(hw, word, kept);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Current settings do not work. EEPROM detection not yet complete.\n");
    return FALSE;
}

// ---- Stored settings ----

// How often, and how far apart, a wrong sum read through the read register
// is read again before the stored settings are given up.
#define OXA_VARO_CHECKSUM_SETTLE_ATTEMPTS 20u
#define OXA_VARO_CHECKSUM_SETTLE_MS 5u

static BOOLEAN _OxaVaroAreStoredSettingsWorkable(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_EEPROM | OXA_DEBUG_INITIALIZATION,
                        "Entering _OxaVaroAreStoredSettingsWorkable\n");
    const u32 type = OXA_VARO_TYPE(adapter);
    if (type >= 20 && type != OXA_VARO_MAC_VRB3 && (_OxaVaroReadEecd(adapter) & OXA_VARO_EECD_PRESENT) == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM | OXA_DEBUG_INITIALIZATION,
                            "HW does not believe EEPROM is present and valid. Flagging settings as unworkable.\n");
        return FALSE;
    }
    _OxaVaroCopySharedCodeEepromSettings(adapter);
    if (type < 11) {
        return TRUE;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM | OXA_DEBUG_INITIALIZATION, "Verifying EEPROM checksum\n");
    BOOLEAN correct = _OxaVaroVerifyEepromChecksum(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM | OXA_DEBUG_INITIALIZATION, "Checksum is %s\n",
                        correct ? "Correct" : "Incorrect");
    if (correct) {
        return TRUE;
    }
    lumo_nvm_info* nvm = &OXA_VARO_HW(adapter)->nvm;
    if (nvm->ops.read == lumo_read_nvm_eerd) {
        // Words read through the read register do not depend on the address
        // width, so the other width cannot be told by reading again: a sum
        // that comes right on a second read means the words changed in
        // between, as when another agent has written a word and not yet its
        // checksum. Give such an agent time to finish before the part is
        // sized by trial writes; the width stays as the straps give it.
        for (u32 attempt = 0; attempt < OXA_VARO_CHECKSUM_SETTLE_ATTEMPTS && !correct; attempt++) {
            OxaDelayMilliseconds(OXA_VARO_CHECKSUM_SETTLE_MS);
            correct = _OxaVaroVerifyEepromChecksum(adapter);
        }
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM | OXA_DEBUG_INITIALIZATION, "Checksum is %s\n",
                            correct ? "Correct" : "Incorrect");
        return correct;
    }
    // The straps may name the other address width: try it once.
    if (adapter->EepromInfo.AddressBits == 8) {
        adapter->EepromInfo.AddressBits = 16;
        nvm->address_bits = 16;
        nvm->page_size = 32;
    } else {
        adapter->EepromInfo.AddressBits = 8;
        nvm->address_bits = 8;
        nvm->page_size = 8;
    }
    adapter->EepromInfo.PageSize = nvm->page_size;
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM | OXA_DEBUG_INITIALIZATION, "Verifying EEPROM checksum\n");
    correct = _OxaVaroVerifyEepromChecksum(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM | OXA_DEBUG_INITIALIZATION, "Checksum is %s\n",
                        correct ? "Correct" : "Incorrect");
    return correct;
}

// A trial with the wrong address width may land its test write on other
// words (a part with 8-bit addresses takes the high address byte of a
// 16-bit command as its address and the low one as data). Where words are
// read through the read register, whatever the trial settings, the first
// 256 words (all of such a part) are read before the trials and put back
// with the settings that worked.
#define OXA_VARO_EEPROM_TRIAL_GUARD_WORDS 256u

struct _OXA_VARO_TRIAL_GUARD {
    u8 Active;
    u16 Value[OXA_VARO_EEPROM_TRIAL_GUARD_WORDS];
    u8 Known[OXA_VARO_EEPROM_TRIAL_GUARD_WORDS];
};

static void _OxaVaroGuardTrials(lumo_hw* hw, _OXA_VARO_TRIAL_GUARD* guard) {
    guard->Active = hw->nvm.ops.read == lumo_read_nvm_eerd;
    for (u32 word = 0; guard->Active && word < OXA_VARO_EEPROM_TRIAL_GUARD_WORDS; word++) {
        guard->Known[word] = _OxaVaroSharedRead(hw, word, &guard->Value[word]) == LUMO_SUCCESS;
    }
}

static void _OxaVaroRestoreAfterTrials(lumo_hw* hw, const _OXA_VARO_TRIAL_GUARD* guard) {
    for (u32 word = 0; guard->Active && word < OXA_VARO_EEPROM_TRIAL_GUARD_WORDS; word++) {
        u16 now = 0;
        if (guard->Known[word] && _OxaVaroSharedRead(hw, word, &now) == LUMO_SUCCESS && now != guard->Value[word]) {
            OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Restoring word 0x%x after the trial writes\n", word);
            _OxaVaroSharedWrite(hw, word, guard->Value[word]);
        }
    }
}

static void _OxaVaroDetermineEepromType(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_EEPROM | OXA_DEBUG_INITIALIZATION,
                        "Entering _OxaVaroDetermineEepromType - current EEPROM settings were not workable\n");
    const u32 type = OXA_VARO_TYPE(adapter);
    if (type == OXA_VARO_MAC_ZQL || type == OXA_VARO_MAC_ZQM) {
        _OxaVaroSetEepromMode(adapter, OXA_VARO_EEPROM_MODE_SPI, 16);
    }
    if (_OxaVaroAreStoredSettingsWorkable(adapter)) {
        return;
    }
    lumo_hw* hw = OXA_VARO_HW(adapter);
    _OXA_VARO_TRIAL_GUARD guard;
    memset(&guard, 0, sizeof(guard));
    _OxaVaroGuardTrials(hw, &guard);
    BOOLEAN worked = FALSE;
    BOOLEAN microwire = FALSE;
    if (type < 20) {
        _OxaVaroSetEepromMode(adapter, OXA_VARO_EEPROM_MODE_MICROWIRE, 6);
        microwire = _OxaVaroDoesEepromAccessWork(adapter);
        if (!microwire) {
            _OxaVaroSetEepromMode(adapter, OXA_VARO_EEPROM_MODE_MICROWIRE, 8);
            microwire = _OxaVaroDoesEepromAccessWork(adapter);
        }
    }
    worked = microwire;
    if (!microwire) {
        _OxaVaroSetEepromMode(adapter, OXA_VARO_EEPROM_MODE_SPI, 16);
        worked = _OxaVaroDoesEepromAccessWork(adapter);
        if (!worked) {
            // The last candidate stays selected whether or not it works.
            _OxaVaroSetEepromMode(adapter, OXA_VARO_EEPROM_MODE_SPI, 8);
            worked = _OxaVaroDoesEepromAccessWork(adapter);
        }
    }
    if (worked) {
        _OxaVaroRestoreAfterTrials(hw, &guard);
    }
    adapter->EepromInfo.FoundByTrial = 1;
}

// ---- SPI size ----

static BOOLEAN _OxaVaroHasSizeWord(u32 type) {
    return type == OXA_VARO_MAC_ZQJ || type == OXA_VARO_MAC_ZQWLAN || type == OXA_VARO_MAC_ZQN ||
           type == OXA_VARO_MAC_ZQP || type > 63;
}

// The words the aliasing probe may write (the last word of each size it
// tries, and the last word of the size it settles on) are read before it
// runs and put back after it wherever they changed: a probe misled by a
// word that already held its marker would otherwise leave the marker and a
// misplaced copy behind.
struct _OXA_VARO_PROBE_SNAPSHOT {
    u16 Value[OXA_VARO_EEPROM_PROBE_LAST_BITS + 1];
    u8 Known[OXA_VARO_EEPROM_PROBE_LAST_BITS + 1];
};

// FALSE when a word cannot be read: the probe then must not run.
static BOOLEAN _OxaVaroTakeProbeSnapshot(lumo_hw* hw, _OXA_VARO_PROBE_SNAPSHOT* snapshot) {
    BOOLEAN complete = TRUE;
    for (u32 bits = OXA_VARO_EEPROM_PROBE_FIRST_BITS; bits <= OXA_VARO_EEPROM_PROBE_LAST_BITS; bits++) {
        snapshot->Known[bits] = _OxaVaroSharedRead(hw, (1u << bits) - 1u, &snapshot->Value[bits]) == LUMO_SUCCESS;
        complete = complete && snapshot->Known[bits];
    }
    return complete;
}

static void _OxaVaroRestoreProbeSnapshot(lumo_hw* hw, const _OXA_VARO_PROBE_SNAPSHOT* snapshot) {
    for (u32 bits = OXA_VARO_EEPROM_PROBE_LAST_BITS + 1; bits-- > OXA_VARO_EEPROM_PROBE_FIRST_BITS;) {
        const u32 word = (1u << bits) - 1u;
        u16 now = 0;
        if (snapshot->Known[bits] && _OxaVaroSharedRead(hw, word, &now) == LUMO_SUCCESS &&
            now != snapshot->Value[bits]) {
            OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Restoring word 0x%x after the size probe\n", word);
            _OxaVaroSharedWrite(hw, word, snapshot->Value[bits]);
        }
    }
}

static void _OxaVaroDetectEepromSize(OXA_ADAPTER_HANDLE adapter) {
    lumo_hw* hw = OXA_VARO_HW(adapter);
    const u32 type = OXA_VARO_TYPE(adapter);
    u16 sizeWord = 0;
    _OxaVaroSharedRead(hw, OXA_VARO_EEPROM_SIZE_WORD, &sizeWord);
    if (_OxaVaroHasSizeWord(type) && ((sizeWord >> 14) & 0x3u) == 1u && (sizeWord & 0xFu) != 0) {
        adapter->EepromInfo.Size = 1u << (((sizeWord >> 10) & 0xFu) + 6u);
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM | OXA_DEBUG_INITIALIZATION,
                            "HEPSize different than 0000, took the EEPROM size from word 0x12\n");
    } else {
        const u16 before = hw->nvm.word_size;
        hw->nvm.word_size = OXA_VARO_EEPROM_MAX_WORDS;
        _OXA_VARO_PROBE_SNAPSHOT snapshot;
        memset(&snapshot, 0, sizeof(snapshot));
        if (!_OxaVaroTakeProbeSnapshot(hw, &snapshot)) {
            // Its marker could not be taken back: the size stays as it was.
            OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "EEPROM words cannot be read; skipping the size probe\n");
            hw->nvm.word_size = before;
        } else {
            u32 found = 0;
            _OxaGenericDetectEepromSize(adapter, &found);
            _OxaVaroRestoreProbeSnapshot(hw, &snapshot);
            if (found > OXA_VARO_EEPROM_MAX_WORDS) {
                found = OXA_VARO_EEPROM_MAX_WORDS;
            }
            hw->nvm.word_size = static_cast<u16>(found);
        }
    }
    if (adapter->EepromInfo.Size > OXA_VARO_EEPROM_MAX_WORDS) {
        adapter->EepromInfo.Size = OXA_VARO_EEPROM_MAX_WORDS;
    }
}

// ---- Detection ----

// A depth no push gives: the matching pop then leaves the stack alone.
#define OXA_VARO_NOT_PUSHED 0xFFFFFFFFu

void _OxaVaroDetectAndIdEeprom(OXA_ADAPTER_HANDLE adapter, u8 manual) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_INITIALIZATION, "Entering _OxaVaroDetectAndIdEeprom\n");
    u32 depth = OXA_VARO_NOT_PUSHED;
    OxaDebugPrintCheckAndPushMask(OXA_DEBUG_INITIALIZATION, OXA_DEBUG_EEPROM | OXA_DEBUG_SHARED_CODE, &depth, 1);
    _OxaVaroInitNvmParams(adapter);
    lumo_hw* hw = OXA_VARO_HW(adapter);
    OXA_EEPROM_INFO* info = &adapter->EepromInfo;
    switch (hw->nvm.type) {
    case lumo_nvm_flash_hw:
    case lumo_nvm_flash_sw:
        info->Present = 1;
        info->Detected = 1;
        info->Type = OXA_EEPROM_FLASH;
        info->Size = hw->nvm.word_size;
        lumo_validate_nvm_checksum(hw);
        break;
    case lumo_nvm_none:
        info->Present = 0;
        info->Type = OXA_EEPROM_NONE;
        info->Size = 0;
        break;
    default:
        // Set first: the checks below read through the public word read,
        // whose bound check asks for the size, and must not start this again.
        info->Present = 1;
        info->Detected = 1;
        if (!manual && _OxaVaroAreStoredSettingsWorkable(adapter)) {
            hw->nvm.spi_write_delay_ms = 10;
        } else {
            _OxaVaroDetermineEepromType(adapter);
            if (info->Type == OXA_EEPROM_SPI) {
                OxaMaskedDebugPrint(OXA_DEBUG_EEPROM | OXA_DEBUG_INITIALIZATION, "SPI EEPROM Detected\n");
                _OxaVaroDetectEepromSize(adapter);
            } else {
                OxaMaskedDebugPrint(OXA_DEBUG_EEPROM | OXA_DEBUG_INITIALIZATION,
                                    "Non-SPI EEPROM Detected. Skipping size detection.\n");
            }
        }
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "EepromSize: %d\n", static_cast<int>(info->Size));
        info->Present = 1;
        break;
    }
    info->Detected = 1;
    OxaDebugPrintCheckAndPopMask(OXA_DEBUG_INITIALIZATION, depth);
}

OXA_STATUS _OxaVaroManuallyDetectEeprom(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    _OxaVaroDetectAndIdEeprom(adapter, 1);
    return OXA_SUCCESS;
}

// The adapter whose flash is being identified on the way to its first
// EEPROM detection (single-threaded process: one at a time).
static OXA_ADAPTER_HANDLE Global_VaroEepromFlashPending = NULL;

OXA_STATUS OxaVaroGetEepromSize(OXA_ADAPTER_HANDLE adapter, u32* words) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (words == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if ((adapter->InitFlags & OXA_INIT_NVM_SETUP) == 0) {
        *words = 0;
        return OXA_SUCCESS;
    }
    if (!adapter->EepromInfo.Detected) {
        u32 depth = OXA_VARO_NOT_PUSHED;
        OxaDebugPrintCheckAndPushMask(OXA_DEBUG_EEPROM, OXA_DEBUG_INITIALIZATION, &depth, 1);
        // The integrated LAN keeps its NVM in the platform's flash, which
        // must be found first. The flash identification asks for words
        // itself; those nested queries go straight to detection.
        const u16 device = adapter->VendorInfo.DeviceId;
        if (OXA_VARO_IS_INTEGRATED_LAN(OXA_VARO_TYPE(adapter)) && device != 0xF0FC && device != 0xF0FD &&
            Global_VaroEepromFlashPending != adapter) {
            OXA_ADAPTER_HANDLE outer = Global_VaroEepromFlashPending;
            Global_VaroEepromFlashPending = adapter;
            _OxaVaroMapAndIdFlash(adapter);
            Global_VaroEepromFlashPending = outer;
        }
        if (!adapter->EepromInfo.Detected) {
            _OxaVaroDetectAndIdEeprom(adapter, 0);
        }
        OxaDebugPrintCheckAndPopMask(OXA_DEBUG_EEPROM, depth);
    }
    *words = adapter->EepromInfo.Size;
    return OXA_SUCCESS;
}

// ---- Word access ----

OXA_STATUS OxaVaroReadEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16* value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    _OxaVaroClaimWordAccess(adapter);
    u32 words = 0;
    OxaGetEepromSize(adapter, &words);
    OXA_STATUS status;
    if (value == NULL) {
        status = OXA_INVALID_PARAMETER;
    } else if (word >= words) {
        status = OXA_STATUS_EEPROM_INDEX();
    } else {
        status = static_cast<OXA_STATUS>(_OxaVaroSharedRead(OXA_VARO_HW(adapter), word, value));
    }
    OxaDelayMicroseconds(100);
    return status;
}

OXA_STATUS OxaVaroWriteEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16 value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    _OxaVaroClaimWordAccess(adapter);
    u32 words = 0;
    OxaGetEepromSize(adapter, &words);
    if (word >= words) {
        return OXA_STATUS_EEPROM_INDEX();
    }
    lumo_hw* hw = OXA_VARO_HW(adapter);
    u16 written = value;
    // The word and its read-back under one hold of the semaphore: another
    // agent's write of the same word cannot come between them.
    bool taken = false;
    const BOOLEAN held = lumo_hold_nvm_semaphore_zqj(hw, &taken) == LUMO_SUCCESS;
    OXA_STATUS status = held && _OxaVaroSharedWrite(hw, word, value, &written) == LUMO_SUCCESS
                            ? OXA_SUCCESS
                            : OXA_STATUS_EEPROM_WRITE_FAILURE();
    // The read settles the part after the write, and shows whether the
    // word took (as the shared code wrote it, with the bits a family
    // forces): a part that kept its old word must not look written.
    u16 back = 0;
    const BOOLEAN backRead = _OxaVaroSharedRead(hw, word, &back) == LUMO_SUCCESS;
    if (taken) {
        lumo_drop_nvm_semaphore_zqj(hw);
    }
    if (status == OXA_SUCCESS && (!backRead || back != written)) {
        status = OXA_STATUS_EEPROM_WRITE_FAILURE();
    }
    OxaDelayMicroseconds(100);
    return status;
}

OXA_STATUS _OxaVaroEerdReadEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16* value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u32 words = 0;
    OxaGetEepromSize(adapter, &words);
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (word >= words) {
        return OXA_STATUS_EEPROM_INDEX();
    }
    _OxaVaroWrite(adapter, LUMO_EERD, word << 2 | OXA_VARO_EERD_START);
    BOOLEAN done = FALSE;
    for (u32 poll = 0; poll < 10000 && !done; poll++) {
        done = (_OxaVaroRead(adapter, LUMO_EERD) & OXA_VARO_EERD_DONE) != 0;
        if (!done) {
            OxaDelayMicroseconds(5);
        }
    }
    *value = static_cast<u16>(_OxaVaroRead(adapter, LUMO_EERD) >> 16);
    return done ? OXA_SUCCESS : OXA_STATUS_TIMEOUT();
}

OXA_STATUS _OxaVaroReloadEeprom(OXA_ADAPTER_HANDLE adapter) {
    _OxaVaroWrite(adapter, LUMO_CTRL_EXT, _OxaVaroRead(adapter, LUMO_CTRL_EXT) | OXA_VARO_CTRL_EXT_EE_RESET);
    OxaDelayMilliseconds(100);
    return OXA_SUCCESS;
}

// ---- Checksum ----

OXA_STATUS OxaVaroCalculateEepromChecksum(OXA_ADAPTER_HANDLE adapter, u16* checksum) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (checksum == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u16 sum = 0;
    for (u32 word = 0; word < OXA_VARO_EEPROM_CHECKSUM_WORD; word++) {
        u16 value = 0;
        OxaReadEeprom16(adapter, word, &value);
        sum = static_cast<u16>(sum + value);
    }
    *checksum = static_cast<u16>(OXA_NVM_SUM - sum);
    return OXA_SUCCESS;
}

BOOLEAN _OxaVaroVerifyEepromChecksum(OXA_ADAPTER_HANDLE adapter) {
    u16 calculated = 0;
    u16 stored = 0;
    if (OxaVaroCalculateEepromChecksum(adapter, &calculated) != OXA_SUCCESS ||
        OxaReadEeprom16(adapter, OXA_VARO_EEPROM_CHECKSUM_WORD, &stored) != OXA_SUCCESS) {
        return FALSE;
    }
    return calculated == stored;
}

BOOLEAN _OxaVaroIsEepromValid(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_INITIALIZATION, "Entering _OxaVaroIsEepromValid\n");
    const u32 type = OXA_VARO_TYPE(adapter);
    if ((type == OXA_VARO_MAC_ZQL || type == OXA_VARO_MAC_ZQM) && _OxaVaroIsFarrowOnboardNvmFlash(adapter)) {
        return (_OxaVaroReadEecd(adapter) & OXA_VARO_EECD_PRESENT) != 0;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Validating EEPROM checksum\n");
    return _OxaVaroVerifyEepromChecksum(adapter);
}

// A fix-up: the word gets the bits of set and loses those of clear; it is
// written only when that changes it. A failed read or write is kept in
// *failure (the first one).
static void _OxaVaroFixWord(OXA_ADAPTER_HANDLE adapter, u32 word, u16 clear, u16 set, const char* message,
                            OXA_STATUS* failure) {
    u16 value = 0;
    OXA_STATUS status = OxaReadEeprom16(adapter, word, &value);
    if (status == OXA_SUCCESS) {
        const u16 fixed = static_cast<u16>((value & ~clear) | set);
        if (fixed == value) {
            return;
        }
        if (message != NULL) {
            OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "%s", message);
        }
        status = OxaWriteEeprom16(adapter, word, fixed);
    }
    if (status != OXA_SUCCESS && *failure == OXA_SUCCESS) {
        *failure = status;
    }
}

// zqm keeps its NVM in flash: the NVM's flash words must name the part the
// flash identification found.
static void _OxaVaroFixZqmFlashWords(OXA_ADAPTER_HANDLE adapter, OXA_STATUS* failure) {
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Checking and updating zqm flash OpCodes\n");
    OXA_FLASH_INFO flash;
    memset(&flash, 0, sizeof(flash));
    if (OxaGetFlashInfoStructure(adapter, &flash) != OXA_SUCCESS) {
        return;
    }
    _OxaVaroFixWord(adapter, 0x11, 0xFF00,
                    static_cast<u16>(static_cast<u16>(flash.Opcodes[OXA_FLASH_OPCODE_SMALL_ERASE]) << 8),
                    "  Fixing word 11h, was incorrect sector erase opcode.\n", failure);
    if (flash.SmallSectorSize == 256) {
        _OxaVaroFixWord(adapter, 0x12, 0x000C, 0x0000, "  Fixing word 12h, was incorrect sector erase size.\n",
                        failure);
    } else if (flash.SmallSectorSize == 4096) {
        _OxaVaroFixWord(adapter, 0x12, 0x000C, 0x0004, "  Fixing word 12h, was incorrect sector erase size.\n",
                        failure);
    }
    _OxaVaroFixWord(adapter, 0x12, 0, 0x0080, "  Fixing word 12h, setting FLOP loaded from NVM.\n", failure);
    _OxaVaroFixWord(adapter, 0x15, 0x0080, 0, "  Fixing word 15h, disabling HW NVM ID.\n", failure);
}

// The checksum word through the shared code. A failure is reported: a
// failed read of words 0x00-0x3E as "Failed to read EEPROM", a failed write
// of the checksum word (or of a fix-up) as "EEPROM write failure".
OXA_STATUS OxaVaroUpdateEepromChecksum(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const u32 type = OXA_VARO_TYPE(adapter);
    OXA_STATUS failure = OXA_SUCCESS;
    if (OXA_VARO_IS_INTEGRATED_LAN(type)) {
        _OxaVaroFixWord(adapter, 0x19, 0, 0x0040, NULL, &failure);
    }
    if (type == OXA_VARO_MAC_ZQM && adapter->EepromInfo.Type == OXA_EEPROM_FLASH) {
        _OxaVaroFixZqmFlashWords(adapter, &failure);
    }
    lumo_hw* hw = OXA_VARO_HW(adapter);
    // The sum and the checksum word under one hold of the semaphore, so that
    // another agent's word cannot land between the reads and the write.
    bool taken = false;
    s32 result = lumo_hold_nvm_semaphore_zqj(hw, &taken);
    if (result == LUMO_SUCCESS) {
        result = lumo_update_nvm_checksum(hw);
    }
    // The checksum word is read back like every other word, under the same
    // hold: a part that took the write but kept its old word leaves words
    // that no longer sum, and that is a failed write, not a success.
    u16 sum = 0;
    for (u32 word = 0; result == LUMO_SUCCESS && word <= OXA_VARO_EEPROM_CHECKSUM_WORD; word++) {
        u16 value = 0;
        if (_OxaVaroSharedRead(hw, word, &value) != LUMO_SUCCESS) {
            break;
        }
        sum = static_cast<u16>(sum + value);
    }
    const BOOLEAN sums = result != LUMO_SUCCESS || sum == OXA_NVM_SUM;
    if (taken) {
        lumo_drop_nvm_semaphore_zqj(hw);
    }
    u16 first = 0;
    _OxaVaroSharedRead(hw, 0, &first);
    if (result != LUMO_SUCCESS) {
        // Which half failed: the sum's reads or the checksum's write.
        OXA_STATUS status = OXA_STATUS_EEPROM_WRITE_FAILURE();
        for (u32 word = 0; word < OXA_VARO_EEPROM_CHECKSUM_WORD; word++) {
            u16 value = 0;
            if (_OxaVaroSharedRead(hw, word, &value) != LUMO_SUCCESS) {
                status = OXA_STATUS_EEPROM_READ();
                break;
            }
        }
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "EEPROM checksum update failed (%d)\n", static_cast<int>(result));
        return status;
    }
    if (!sums) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "EEPROM checksum word did not take\n");
        return OXA_STATUS_EEPROM_WRITE_FAILURE();
    }
    return failure;
}

// ---- The operation table ----

void _OxaVaroFillEepromFunctions(OXA_ADAPTER_HANDLE adapter) {
    OXA_ADAPTER_FUNCTIONS* f = &adapter->Functions;
    const u32 type = OXA_VARO_TYPE(adapter);
    f->GetEepromSize = OxaVaroGetEepromSize;
    f->IsEepromSizeWordReadOnly = OxaVaroIsEepromSizeWordReadOnly;
    f->ReadEeprom16 = OxaVaroReadEeprom16;
    f->WriteEeprom16 = OxaVaroWriteEeprom16;
    f->UpdateEepromChecksum = OxaVaroUpdateEepromChecksum;
    f->CalculateEepromChecksum = OxaVaroCalculateEepromChecksum;
    f->EvaluateManageabilityCrcs = _OxaVaroEvaluateManageabilityCrcs;
    f->GetAsfEepromSupport = _OxaVaroGetAsfEepromSupport;
    f->WriteEepromImage = OxaVaroWriteEepromImage;
    f->ManuallyDetectEeprom = _OxaVaroManuallyDetectEeprom;
    f->ReadPartNumberString = _OxaVaroReadPartNumberString;
    f->GetLanPort = _OxaVaroGetLanPort;
    f->GetEepromVersion = _OxaVaroGetEepromVersion;

    // The size word and the erase: zqh and zqj/zqk only.
    if (type >= 13 && type <= 20) {
        f->CalculateEepromSizeWord = OxaVaroCalculateEepromSizeWord;
        f->UpdateEepromSizeWord = OxaVaroUpdateEepromSizeWord;
        f->VerifyEepromSizeWord = OxaVaroVerifyEepromSizeWord;
        f->EraseEepromImage = _OxaZqjEraseEepromImage;
    } else {
        f->CalculateEepromSizeWord = _OxaVaroGenericCalculateEepromSizeWord;
        f->UpdateEepromSizeWord = _OxaVaroGenericUpdateEepromSizeWord;
        f->VerifyEepromSizeWord = _OxaVaroGenericVerifyEepromSizeWord;
    }

    f->WriteEepromImageToBuffer = type >= 64 ? _OxaVaroWriteEepromImageToBuffer : _OxaGenericWriteEepromImageToBuffer;

    if (type >= 64) {
        f->ReadMacAddressFromEeprom = _OxaZquReadMacAddressFromEeprom;
        f->WriteMacAddressToEeprom = _OxaZquWriteMacAddressToEeprom;
    } else {
        f->ReadMacAddressFromEeprom = _OxaVaroReadMacAddressFromEeprom;
        f->WriteMacAddressToEeprom = _OxaVaroWriteMacAddressToEeprom;
    }
}
