// The generic self tests the family register, FIFO, EEPROM and interrupt
// tests run with their own tables: the register matrix, the five-pattern
// register and FIFO tests, the EEPROM checksum test, the MSI/MSI-X switch
// in configuration space and the MSI delivery test.
#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "access/src/pci_i.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"

#include <cstdlib>
#include <cstring>

namespace {

const u32 kFailures = 0x900000u;

bool Stopped(const u32* stop) {
    return stop != NULL && *static_cast<const volatile u32*>(stop) == 1;
}

// The patterns by pass mod 5; index 2 is the random one.
u32 Pattern(u32 pass, u32 random) {
    static const u32 kPatterns[5] = {0x5A5A5A5Au, 0xA5A5A5A5u, 0, 0x00000000u, 0xFFFFFFFFu};
    return pass % 5 == 2 ? random : kPatterns[pass % 5];
}

// A configuration dword of the adapter at capability offset / 4 + n.
u32 ReadConfig(ADAPTER_NODE* node, u32 capability, u32 n) {
    const u32* w = reinterpret_cast<const u32*>(&node->Location);
    u32 value = 0;
    OxaReadPciConfig32(w[0], w[1], w[2], w[3], capability / 4 + n, &value);
    return value;
}
void WriteConfig(ADAPTER_NODE* node, u32 capability, u32 n, u32 value) {
    const u32* w = reinterpret_cast<const u32*>(&node->Location);
    OxaWritePciConfig32(w[0], w[1], w[2], w[3], capability / 4 + n, value);
}

// A write of a capability's first dword, read back and tried up to five
// times 10 ms apart; a device that never takes it is left as it is.
void VerifiedWrite(ADAPTER_NODE* node, u32 capability, u32 value, u32 site) {
    for (u32 attempt = 0; attempt < 5; attempt++) {
        WriteConfig(node, capability, 0, value);
        if (ReadConfig(node, capability, 0) == value) {
            return;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, " MsgControl word didnt write line %d attempt %d, trying again\n",
                            site, attempt);
        OxaDelayMicroseconds(10000);
    }
}

// Reads the capability's first dword (saved when asked), changes one bit
// and writes it back verified.
void ChangeEnable(ADAPTER_NODE* node, u32 capability, u32 bit, bool set, u32* saved, u32 site, const char* trace) {
    if (capability == 0) {
        return;
    }
    const u32 dword = ReadConfig(node, capability, 0);
    if (saved != NULL) {
        *saved = dword;
    }
    VerifiedWrite(node, capability, set ? dword | bit : dword & ~bit, site);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "%s", trace);
}

const u32 kMsiEnable = 1u << 16;
const u32 kMsixEnable = 1u << 31;

}  // namespace

// ---- Register matrix and patterns ----

OXA_STATUS _TevoGenericTestAdapterRegistersWithMatrix(ADAPTER_NODE* node, _TEVO_REGISTER_MATRIX_ENTRY* entries,
                                                      u32 count, u32* stop) {
    if (node == NULL || entries == NULL || count == 0 || Stopped(stop)) {
        return OXA_SUCCESS;
    }
    OXA_STATUS result = OXA_SUCCESS;
    for (u32 i = 0; i < count; i++) {
        _TEVO_REGISTER_MATRIX_ENTRY& e = entries[i];
        if (e.WriteFlag == 1) {
            const u32 value = e.WriteValue != 0 ? e.WriteValue : e.ReadMask;
            OxaWriteMacRegister32(node->Handle, e.Offset, value & e.WriteMask);
            OxaDelayMicroseconds(e.Delay);
        }
        if (e.Passed == 0) {
            OxaReadMacRegister32(node->Handle, e.Offset, &e.LastRead);
            const u32 masked = e.LastRead & e.ReadMask;
            if (masked == e.Expected) {
                e.Passed = 1;
            } else {
                e.Passed = 0;
                OxaMaskedDebugPrint(kFailures,
                                    "Offset 0x%08x not expected value. Expected/Masked = 0x%08x/0x%08x, "
                                    "Register = 0x%08x\n",
                                    e.Offset, e.Expected, masked, e.LastRead);
                result = TEVO_STATUS_REGISTER_TEST_FAILED();
            }
        }
        if (Stopped(stop)) {
            break;
        }
    }
    return result;
}

u32 _TevoBlockMemoryTest(ADAPTER_NODE* node, u32 start, u32 startValue, u32 patternMask, u32 count, u32 stride,
                         u32* stop) {
    if (node == NULL || count == 0 || Stopped(stop)) {
        return 0;
    }
    const u32 expected = startValue & patternMask;
    u32 errors = 0;
    for (u32 i = 0; i < count; i++) {
        const u32 offset = start + i * stride;
        OxaWriteMacRegister32(node->Handle, offset, startValue);
        u32 read = 0;
        OxaReadMacRegister32(node->Handle, offset, &read);
        if (read != expected) {
            errors++;
            OxaMaskedDebugPrint(kFailures, "_TevoBlockMemoryTest:\n");
            OxaMaskedDebugPrint(kFailures, "Error occurred at address: %lX\n", static_cast<unsigned long>(offset));
            OxaMaskedDebugPrint(kFailures, "Index:  %d\n", i);
            OxaMaskedDebugPrint(kFailures, "StartValue:  %lX\n", static_cast<unsigned long>(startValue));
            OxaMaskedDebugPrint(kFailures, "PatternMask: %lX\n", static_cast<unsigned long>(patternMask));
            OxaMaskedDebugPrint(kFailures, "ReadValue:   %lX\n", static_cast<unsigned long>(read));
            OxaMaskedDebugPrint(kFailures, "(StartValue & PatternMask): %lX\n", static_cast<unsigned long>(expected));
        }
        if (Stopped(stop)) {
            break;
        }
    }
    return errors;
}

u32 _TevoDrawRandomPattern(void) {
    // Two 31-bit results scaled to 0..65534 each, in floating point as the
    // test's data has always been made.
    const double r1 = static_cast<double>(rand());
    const double r2 = static_cast<double>(rand());
    const u32 upper = static_cast<u32>(r1 * 65535.0 / 2147483648.0);
    const u32 lower = static_cast<u32>(r2 * 65535.0 / 2147483648.0);
    return (upper << 16) | lower;
}

u32 _TevoPatternTest(ADAPTER_NODE* node, u32 offset, u32 patternMask, u32 writeMask, u32 count, u32* stop) {
    _TevoSeedRandomNumberGenerator();
    u32 random = 0;
    for (u32 pass = 0; pass < 50; pass++) {
        if (Stopped(stop)) {
            return 0;
        }
        if (pass % 5 == 2) {
            random = _TevoDrawRandomPattern();
        }
        const u32 pattern = Pattern(pass, random);
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Running pattern test with pattern 0x%08x\n", pattern);
        const u32 errors = _TevoBlockMemoryTest(node, offset, pattern & writeMask, patternMask, count, 4, stop);
        if (errors != 0) {
            OxaMaskedDebugPrint(kFailures, "Error count at %d, quitting test\n", errors);
            return errors;
        }
    }
    return 0;
}

OXA_STATUS _TevoFifoPatternTest(ADAPTER_NODE* node, u32 dwords, u32* stop) {
    _TevoSeedRandomNumberGenerator();
    OXA_STATUS result = OXA_SUCCESS;
    u32 random = 0;
    for (u32 pass = 0; pass < 5; pass++) {
        if (Stopped(stop)) {
            return result;
        }
        if (pass == 2) {
            random = _TevoDrawRandomPattern();
        }
        const u32 pattern = Pattern(pass, random);
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Running pattern test with pattern 0x%08x\n", pattern);
        for (u32 i = 0; i < dwords; i++) {
            OxaWriteFifo32(node->Handle, i, pattern);
            u32 read = 0;
            OxaReadFifo32(node->Handle, i, &read);
            if (read == pattern) {
                continue;
            }
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                                "_TevoFifoPatternTest: DWORD %d ReadValue 0x%08x but expected 0x%08x. Rereading..\n", i,
                                read, pattern);
            OxaReadFifo32(node->Handle, i, &read);
            if (read != pattern) {
                OxaMaskedDebugPrint(kFailures,
                                    "_TevoFifoPatternTest: DWORD %d ReadValue 0x%08x but expected 0x%08x. Failing..\n",
                                    i, read, pattern);
                result = TEVO_STATUS_FIFO_TEST_FAILED();
                break;
            }
        }
    }
    return result;
}

OXA_STATUS _TevoGenericTestFifo(ADAPTER_NODE* node, u32* stop) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OxaStopAdapter(node->Handle);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Entering generic FIFO test.\n");
    return _TevoFifoPatternTest(node, OxaGetFifoSize(node->Handle) / 4, stop);
}

// ---- EEPROM ----

OXA_STATUS _TevoGenericTestEeprom(ADAPTER_NODE* node, u16 checksumWord) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OxaStopAdapter(node->Handle);
    u16 stored = 0;
    u16 computed = 0;
    const OXA_STATUS read = OxaReadEeprom16(node->Handle, checksumWord, &stored);
    const OXA_STATUS sum = OxaCalculateEepromChecksum(node->Handle, &computed);
    // Both start at 0: two failed accesses would otherwise compare equal.
    if (read != OXA_SUCCESS || sum != OXA_SUCCESS || stored != computed) {
        return TEVO_STATUS_EEPROM_TEST_FAILED();
    }
    const OXA_STATUS size = OxaVerifyEepromSizeWord(node->Handle);
    if (size == OXA_SUCCESS || size == OXA_STATUS_NOT_IMPLEMENTED()) {
        return OXA_SUCCESS;
    }
    return TEVO_STATUS_EEPROM_UNCONFIGURED();
}

// ---- MSI ----

OXA_STATUS _TevoGenericSetMsiTypeInterrupts(ADAPTER_NODE* node, u8 type, u8 action, u32* savedMsi, u32* savedMsix) {
    if (node == NULL) {
        return OXA_SUCCESS;
    }
    const u32 msi = node->MsiCapabilityOffset;
    const u32 msix = node->MsixCapabilityOffset;
    if (action == 1 && type == 1) {
        ChangeEnable(node, msix, kMsixEnable, false, savedMsix, 1, " Disabled MSIx in PCI Express\n");
        ChangeEnable(node, msi, kMsiEnable, true, savedMsi, 2, " Enabled MSI in PCI Express\n");
    } else if (action == 1) {
        ChangeEnable(node, msi, kMsiEnable, false, savedMsi, 3, " Disabled MSI in PCI Express\n");
        ChangeEnable(node, msix, kMsixEnable, true, savedMsix, 4, " Enabled MSIx in PCI Express\n");
    } else {
        if (savedMsix != NULL && msix != 0) {
            VerifiedWrite(node, msix, *savedMsix, 5);
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, " Restored original MSIx in PCI Express\n");
        }
        if (savedMsi != NULL && msi != 0) {
            VerifiedWrite(node, msi, *savedMsi, 6);
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, " Restored original MSI in PCI Express\n");
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS _TevoGenericTestMsiInterrupts(ADAPTER_NODE* node, u32 causeRead, u32 causeSet, u32 maskClear, u32 maskSet,
                                         const u8 flags[32]) {
    if (node == NULL || flags == NULL || node->MsiMessagePage == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Entering Generic PCI-E MSI Interrupt Test\n");
    OXA_STATUS result = TEVO_STATUS_INTERRUPT_TEST_FAILED();
    u32 savedMsi = 0;
    u32 savedMsix = 0;
    _TevoGenericSetMsiTypeInterrupts(node, 1, 1, &savedMsi, &savedMsix);
    const u32 cap = node->MsiCapabilityOffset;
    const u32 saved[3] = {ReadConfig(node, cap, 1), ReadConfig(node, cap, 2), ReadConfig(node, cap, 3)};
    const u64 bus = node->MsiMessagePageBusAddress;
    WriteConfig(node, cap, 1, static_cast<u32>(bus));
    WriteConfig(node, cap, 2, static_cast<u32>(bus >> 32));
    WriteConfig(node, cap, 3, 0xBEEF);
    const OXA_UPTR page = reinterpret_cast<OXA_UPTR>(node->MsiMessagePage);
    bool passed = true;
    for (u32 i = 0; i < 32 && passed; i++) {
        if (flags[i] == 0) {
            continue;
        }
        const u32 m = 1u << i;
        OxaKMemset(page, 0, 2);
        u32 value = 0;
        OxaWriteMacRegister32(handle, maskClear, 0xFFFFFFFFu);
        OxaDelayMicroseconds(10000);
        OxaReadMacRegister32(handle, causeRead, &value);
        OxaWriteMacRegister32(handle, maskSet, m);
        OxaDelayMicroseconds(1);
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, " MSI Interrupt Test: Pass %d, Setting ICS for bit %x\n", i, m);
        OxaWriteMacRegister32(handle, causeSet, m);
        OxaDelayMicroseconds(10000);
        value = 0;
        OxaReadMacRegister32(handle, causeRead, &value);
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, " MSI Interrupt Test: Pass %d, Read ICR: %x\n", i, value);
        if ((value & m) == 0) {
            OxaMaskedDebugPrint(
                kFailures, " MSI Interrupt Test: Failed. The ICR did not respond to the ICS trigger for bit %d\n", m);
            passed = false;
            break;
        }
        u16 message = 0;
        OxaKtoUMemcpy(&message, page, 2);
        if (message != 0xBEEF) {
            OxaWriteMacRegister32(handle, maskClear, m);
            OxaMaskedDebugPrint(kFailures, " MSI Interrupt Test: Failed. Message Received/Expected %4.4X/%4.4X\n",
                                message, 0xBEEFu);
            passed = false;
            break;
        }
        OxaWriteMacRegister32(handle, maskClear, m);
        OxaDelayMicroseconds(10000);
    }
    if (passed) {
        result = OXA_SUCCESS;
    }
    _TevoGenericSetMsiTypeInterrupts(node, 1, 0, &savedMsi, &savedMsix);
    for (u32 n = 0; n < 3; n++) {
        WriteConfig(node, cap, n + 1, saved[n]);
    }
    return result;
}
