// The gigabit family's register, PHY register and interrupt tests: the
// pattern tables of each MAC generation, the reset-value check of the
// newer MACs, the PHY register check, the interrupt causes each MAC type
// can raise, the ICS/ICR trigger test and the MSI-X tests.
#include "adapters/module0/varo_d.h"

#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "access/src/pci_i.h"
#include "adapters/module0/varo_i.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"

#include <cstring>

// ---- Register pattern tables: offset, pattern mask, write mask, count ----

const _TEVO_REGISTER_PATTERN_ROW Global_zqcRegTestMatrix[25] = {
    {0x38, 0xFFFF, 0xFFFFFFFF, 1},       {0x2800, 0xFFFFF000, 0xFFFFFFFF, 1}, {0x2900, 0xFFFFF000, 0xFFFFFFFF, 1},
    {0x2804, 0xFFFFFFFF, 0xFFFFFFFF, 1}, {0x2904, 0xFFFFFFFF, 0xFFFFF000, 1}, {0x2808, 0xFFF80, 0xFFFFF, 1},
    {0x2908, 0xFFF80, 0xFFFFF, 1},       {0x2810, 0xFFFF, 0xFFFF, 1},         {0x2910, 0xFFFF, 0xFFFF, 1},
    {0x2818, 0xFFFF, 0xFFFF, 1},         {0x2918, 0xFFFF, 0xFFFF, 1},         {0x05200, 0xFFFFFFFF, 0xFFFFFFFF, 128},
    {0x2168, 0xFFF8, 0xFFF, 1},          {0x2160, 0x8000FFF8, 0x8000FFF8, 1}, {0x170, 0xFFFF, 0xFFFF, 1},
    {0x178, 0xC000FFFF, 0xC000FFFF, 1},  {0x408, 0xFFFFFFC0, 0xFFFFFFF, 1},   {0x40C, 0xFFFFFFFF, 0xFFFFFFF, 1},
    {0x410, 0x3FFFFFFF, 0x3FFFFFFF, 1},  {0x3800, 0xFFFFF000, 0xFFFFFFF, 1},  {0x3804, 0xFFFFFFFF, 0xFFFFFFF, 1},
    {0x3808, 0xFFF80, 0xFFFFF, 1},       {0x3810, 0xFFFF, 0xFFFF, 1},         {0x3818, 0xFFFF, 0xFFFF, 1},
    {0x3820, 0xFFFF, 0xFFFF, 1},
};

// The default table: MAC types at or above OXA_VARO_MAC_ZQD that are not integrated LANs use it.
// Unlike the zqc table it has no rows for a second set at 0x2900 to 0x2918, and its 0x2800 and
// 0x3800 patterns reach down to bit 4 (0xFFFFFFF0) instead of bit 12. A count of 128 makes one row
// cover a whole run of registers.
const _TEVO_REGISTER_PATTERN_ROW Global_zqdRegTestMatrix[19] = {
    {0x38, 0xFFFF, 0xFFFFFFFF, 1},       {0x2820, 0xFFFF, 0xFFFFFFFF, 1},
    {0x2800, 0xFFFFFFF0, 0xFFFFFFFF, 1}, {0x2804, 0xFFFFFFFF, 0xFFFFFFFF, 1},
    {0x2808, 0xFFF80, 0xFFFFF, 1},       {0x2810, 0xFFFF, 0xFFFF, 1},
    {0x2818, 0xFFFF, 0xFFFF, 1},         {0x05200, 0xFFFFFFFF, 0xFFFFFFFF, 128},
    {0x2168, 0xFFF8, 0xFFF8, 1},         {0x2160, 0x8000FFF8, 0x8000FFF8, 1},
    {0x170, 0xFFFF, 0xFFFF, 1},          {0x178, 0xC000FFFF, 0xC000FFFF, 1},
    {0x410, 0x3FFFFFFF, 0x3FFFFFFF, 1},  {0x3800, 0xFFFFFFF0, 0xFFFFFFFF, 1},
    {0x3804, 0xFFFFFFFF, 0xFFFFFFFF, 1}, {0x3808, 0xFFF80, 0xFFFFF, 1},
    {0x3810, 0xFFFF, 0xFFFF, 1},         {0x3818, 0xFFFF, 0xFFFF, 1},
    {0x3820, 0xFFFF, 0xFFFF, 1},
};

// The integrated LAN's: no 0x38 or 0x178, a 32-register multicast table.
const _TEVO_REGISTER_PATTERN_ROW Global_JeretRegTestMatrix[17] = {
    {0x2820, 0xFFFF, 0xFFFFFFFF, 1},       {0x2800, 0xFFFFFFF0, 0xFFFFFFFF, 1},
    {0x2804, 0xFFFFFFFF, 0xFFFFFFFF, 1},   {0x2808, 0xFFF80, 0xFFFFF, 1},
    {0x2810, 0xFFFF, 0xFFFF, 1},           {0x2818, 0xFFFF, 0xFFFF, 1},
    {0x05200, 0xFFFFFFFF, 0xFFFFFFFF, 32}, {0x2168, 0xFFF8, 0xFFF8, 1},
    {0x2160, 0x8000FFF8, 0x8000FFF8, 1},   {0x170, 0xFFFF, 0xFFFF, 1},
    {0x410, 0x3FFFFFFF, 0x3FFFFFFF, 1},    {0x3800, 0xFFFFFFF0, 0xFFFFFFFF, 1},
    {0x3804, 0xFFFFFFFF, 0xFFFFFFFF, 1},   {0x3808, 0xFFF80, 0xFFFFF, 1},
    {0x3810, 0xFFFF, 0xFFFF, 1},           {0x3818, 0xFFFF, 0xFFFF, 1},
    {0x3820, 0xFFFF, 0xFFFF, 1},
};

// What the newer MACs' registers read right after a device reset, under
// their read masks (no writes).
const _TEVO_REGISTER_MATRIX_ENTRY Global_ZqnResetValues[12] = {
    {0x0000, 0xE403F706, 0x200, 0, 0, 0, 0, 0, 0},      {0x0018, 0xE923B03F, 0, 0, 0, 0, 0, 0, 0},
    {0x0010, 0xFFFF80F0, 0x10, 0, 0, 0, 0, 0, 0},       {0x0014, 0x1, 0, 0, 0, 0, 0, 0, 0},
    {0x001C, 0xFFFFFFB0, 0, 0, 0, 0, 0, 0, 0},          {0x0028, 0xFFFFFFFF, 0xC28001, 0, 0, 0, 0, 0, 0},
    {0x002C, 0xFFFFFFFF, 0x100, 0, 0, 0, 0, 0, 0},      {0x0030, 0xFFFFFFFF, 0x8808, 0, 0, 0, 0, 0, 0},
    {0x0038, 0xFFFFFFFF, 0x81008100, 0, 0, 0, 0, 0, 0}, {0x0170, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0},
    {0x0178, 0x7FFF0000, 0, 0, 0, 0, 0, 0, 0},          {0x103C, 0xFFFF0000, 0, 0, 0, 0, 0, 0, 0},
};

namespace {

// Debug mask for failure messages, kept apart from OXA_DEBUG_DIAGNOSTIC so that failures can be
// shown without the progress trace.
const u32 kFailures = 0x900000u;
const u32 kCtrl = 0x0000;
// Several reads of this register throw the value away: they are made to drop causes that are still
// pending, so that the next check sees only its own trigger.
const u32 kIcr = 0x00C0;
const u32 kIcs = 0x00C8;
const u32 kIms = 0x00D0;
const u32 kImc = 0x00D8;
const u32 kCtrlDeviceReset = 1u << 26;

// Keeps the low 16 bits, so that the result compares directly with the OXA_VARO_MAC_ constants and
// the plain numbers in the cause table. A handle type of 0x1003E, for example, would give 62.
u32 MacType(OXA_ADAPTER_HANDLE handle) {
    return OxaGetMacType(handle) & 0xFFFFu;
}

// The status of the read is dropped. Because the value starts at 0, a read that stores nothing
// gives 0 rather than stack contents.
u32 Read(OXA_ADAPTER_HANDLE handle, u32 offset) {
    u32 value = 0;
    OxaReadMacRegister32(handle, offset, &value);
    return value;
}

// The pattern test leaves its patterns behind in ring, filter and control registers, so both
// outcomes of the register test end here. The stop comes after the reset, which leaves the adapter
// idle for whatever runs next.
void ResetAndStop(OXA_ADAPTER_HANDLE handle) {
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Resetting the adapter to clear bad values in registers\n");
    OxaResetAdapter(handle);
    OxaStopAdapter(handle);
}

// Media type 0 is copper. The register tests go on to the PHY check only for this type.
bool Copper(OXA_ADAPTER_HANDLE handle) {
    return OxaGetMediaType(handle) == 0;
}

}  // namespace

// ---- Register tests ----

OXA_STATUS _TevoVaroTestAdapterRegisters(ADAPTER_NODE* node, u32* failingOffset, u32* stop) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    const u32 mac = MacType(handle);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Entering Gigabit Varo register test\n");
    // The adapter must be idle first: the patterns go into registers it would otherwise be working
    // from.
    OxaStopAdapter(handle);
    if (mac == OXA_VARO_MAC_QSH || mac == OXA_VARO_MAC_QSHB) {
        // These MACs answer 0 or all ones while they wake: three reads, and
        // the test passes whatever they give.
        for (u32 i = 0; i < 3; i++) {
            const u32 ctrl = Read(handle, kCtrl);
            if (ctrl != 0 && ctrl != 0xFFFFFFFFu) {
                break;
            }
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "CTRL Reg read: 0x%08x\n", ctrl);
        }
    } else {
        // The choice is made in three steps: integrated LANs take their own table, then types
        // below OXA_VARO_MAC_ZQD take the zqc table, and the rest keep this default. The count is
        // computed from the array that was picked, so rows can be added without touching this
        // code, but rows and count must always change together.
        const _TEVO_REGISTER_PATTERN_ROW* rows = Global_zqdRegTestMatrix;
        u32 count = sizeof(Global_zqdRegTestMatrix) / sizeof(Global_zqdRegTestMatrix[0]);
        if (OXA_VARO_IS_INTEGRATED_LAN(mac)) {
            rows = Global_JeretRegTestMatrix;
            count = sizeof(Global_JeretRegTestMatrix) / sizeof(Global_JeretRegTestMatrix[0]);
        } else if (mac < OXA_VARO_MAC_ZQD) {
            rows = Global_zqcRegTestMatrix;
            count = sizeof(Global_zqcRegTestMatrix) / sizeof(Global_zqcRegTestMatrix[0]);
        }
        // Rows run in table order and the first one with errors ends the test, so the offset
        // reported is that of the first failing row.
        for (u32 i = 0; i < count; i++) {
            const _TEVO_REGISTER_PATTERN_ROW& row = rows[i];
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Testing register %08x\n", row.Offset);
            const u32 errors = _TevoPatternTest(node, row.Offset, row.PatternMask, row.WriteMask, row.Count, stop);
            if (errors != 0) {
                // For a row that covers several registers this is the row's base offset, not the
                // exact register: a fault anywhere in the 128 registers from 0x05200 reports
                // 0x05200.
                if (failingOffset != NULL) {
                    *failingOffset = row.Offset;
                }
                OxaMaskedDebugPrint(kFailures, "MAC register test failed with %d errors\n", errors);
                OxaMaskedDebugPrint(kFailures, "Last register tested CSR offset %08x\n", row.Offset);
                // The failing path needs the reset as much as the passing one, since the rows
                // tested so far have already overwritten their registers.
                ResetAndStop(handle);
                return TEVO_STATUS_REGISTER_TEST_FAILED();
            }
        }
        // All ones stands for no failing register, as 0 is itself a real offset (CTRL). The branch
        // that only reads CTRL leaves the caller's variable as it was.
        if (failingOffset != NULL) {
            *failingOffset = 0xFFFFFFFFu;
        }
    }
    ResetAndStop(handle);
    // The PHY is tested after the reset above, and its status becomes the result of the whole
    // test. Older types and other media finish with success here.
    if (mac >= OXA_VARO_MAC_ZQE && Copper(handle)) {
        return _TevoVaroTestPhyRegisters(node);
    }
    return OXA_SUCCESS;
}

// Compares registers with their known reset values instead of writing patterns. The caller's
// failing offset is not filled in. The PHY is checked only once the register comparison has
// passed.
OXA_STATUS _TevoZqnTestAdapterRegisters(ADAPTER_NODE* node, u32* failingOffset, u32* stop) {
    (void)failingOffset;
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    _TEVO_REGISTER_MATRIX_ENTRY rows[12];
    // A private copy, because one expected value depends on the MAC type and the shared table is
    // const.
    memcpy(rows, Global_ZqnResetValues, sizeof(rows));
    // Row 2 is offset 0x0010. Types above OXA_VARO_MAC_ZQU also have bit 19 set there: 0x10 |
    // 0x80000 = 0x80010. The row's read mask 0xFFFF80F0 includes bit 19, so the plain 0x10 would
    // not match on them. Reordering the table means changing this index.
    if (MacType(handle) > OXA_VARO_MAC_ZQU) {
        rows[2].Expected = 0x80010;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Entering Gigabit zqn register test rows = %d\n", 12);
    u32 depth = 0;
    // The result is kept because the pop at the end must happen only if this push succeeded;
    // otherwise the two calls would not balance.
    const OXA_STATUS pushed = OxaDebugPrintCheckAndPushMask(OXA_DEBUG_DIAGNOSTIC, 6, &depth, 1);
    // The reset bit is set directly and followed by 100 ms of waiting, so the comparison comes
    // right after the hardware reset with no register writes from this function in between.
    OxaWriteMacRegister32(handle, kCtrl, Read(handle, kCtrl) | kCtrlDeviceReset);
    OxaDelayMicroseconds(100000);
    OXA_STATUS status = _TevoGenericTestAdapterRegistersWithMatrix(node, rows, 12, stop);
    if (status == OXA_SUCCESS) {
        // A full reset brings the adapter back from the bare device reset before the PHY is used.
        OxaResetAdapter(handle);
        OxaStopAdapter(handle);
        if (Copper(handle)) {
            status = _TevoVaroTestPhyRegisters(node);
        }
    }
    if (pushed == OXA_SUCCESS) {
        OxaDebugPrintCheckAndPopMask(OXA_DEBUG_DIAGNOSTIC, depth);
    }
    return status;
}

// Checks PHY register 4, the auto-negotiation advertisement, in two ways: its ability bits must be
// set after a reset, and a written value must read back. There are up to three attempts and the
// first that passes both ends the test. Every attempt waits a full second, so a failing PHY takes
// more than three seconds.
OXA_STATUS _TevoVaroTestPhyRegisters(ADAPTER_NODE* node) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Testing PHY registers\n");
    // This MAC type gets one more adapter reset and half a second to settle before its PHY is
    // touched.
    if (MacType(handle) == OXA_VARO_MAC_VRB1) {
        OxaResetAdapter(handle);
        OxaStopAdapter(handle);
        OxaDelayMicroseconds(500000);
    }
    const u32 phy = OXA_VARO_HW(handle)->phy.type;
    // These PHY types are reset through their own control register; the others are reset along
    // with the whole adapter. The same choice decides which advertisement is put back at the end.
    const bool softReset = phy == 3 || phy == 4 || phy == 6 || phy == 8;
    // 0x0DE1 is the 0x01E0 ability bits plus the two pause bits (0x0C00) and the selector value 1.
    // The other PHYs get the ability bits alone.
    const u16 restore = softReset ? 0x0DE1 : 0x01E0;
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 attempt = 0; attempt < 3; attempt++) {
        if (softReset) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Soft reset the PHY\n");
            u16 control = 0;
            // Read first, so that setting bit 15, the standard PHY reset bit, keeps the other
            // control bits as they are.
            OxaReadPhyRegister16(handle, 0, &control);
            OxaWritePhyRegister16(handle, 0, static_cast<u16>(control | 0x8000u));
        } else {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Perform full adapter RESET to reset PHY\n");
            OxaResetAdapter(handle);
            OxaStopAdapter(handle);
        }
        OxaDelayMicroseconds(1000000);
        // The PHY has just been reset, so it is detected again before its registers are used.
        _OxaVaroDetectPhy(handle);
        u16 value = 0;
        OxaReadPhyRegister16(handle, 4, &value);
        // Bits 5 to 8 are the 10 and 100 Mb/s abilities in half and full duplex, and all four must
        // be set; other bits are ignored. 0x0DE1 passes. 0x0C61, the test value below, gives
        // 0x0060 and fails, so a reset that did not take after an earlier attempt is noticed.
        if ((value & 0x1E0u) != 0x1E0u) {
            OxaMaskedDebugPrint(kFailures, "PHY Reset Test FAILED - PHY reg %d read 0x%04x after reset\n", 4, value);
            status = TEVO_STATUS_PHY_REGISTER_TEST_FAILED();
            continue;
        }
        // The test value leaves out bits 7 and 8, so it always differs from what the check above
        // has just accepted. A write that is ignored therefore cannot pass the read-back.
        OxaWritePhyRegister16(handle, 4, 0x0C61);
        // Cleared so that a read that stores nothing cannot be taken for a match with an older
        // value.
        value = 0;
        OxaReadPhyRegister16(handle, 4, &value);
        if (value != 0x0C61) {
            OxaMaskedDebugPrint(kFailures, "PHY Read/Write Test FAILED - PHY reg %d wrote 0x%04x but read 0x%04x\n", 4,
                                0x0C61u, value);
            status = TEVO_STATUS_PHY_WRITE_FAILED();
            continue;
        }
        // Without this the PHY would go on advertising the test value, which offers 10 Mb/s only.
        OxaWritePhyRegister16(handle, 4, restore);
        return OXA_SUCCESS;
    }
    // Reached only when all three attempts failed; the status is that of the last one, so an
    // earlier failure of the other kind shows only in the debug output.
    return status;
}

// ---- Interrupts ----

namespace {

// The causes each MAC type can raise: one row a group of MAC types, with
// its bits. Types without a row of their own take the row of 7 when they
// are 7 or above, else the base set.
const u32 kBaseCauses = 0x1Fu | 1u << 6 | 1u << 7;
// Four slots hold up to three types and the end mark. The lookup also stops after four, so a
// completely filled list would still be read correctly.
struct CauseRow {
    u32 Types[4];  // 0xFFFF ends the list
    u32 Bits;
};
// A type must appear in one row only, because the lookup lets the last match win. As an example,
// types 3 and 6 get 0xDF | 0x200 | 0x400 = 0x6DF, which is causes 0 to 4, 6, 7, 9 and 10.
const CauseRow kCauseRows[] = {
    {{1, 0xFFFF}, 0x1FFu},
    {{3, 6, 0xFFFF}, kBaseCauses | 1u << 9 | 1u << 10},
    {{30, 31, 0xFFFF}, 0x17u | 1u << 6 | 1u << 7 | 1u << 9 | 0xFu << 15},
    {{50, 51, 52, 0xFFFF}, 0xFFu | 1u << 9 | 1u << 12 | 0x7Fu << 15},
    {{60, 0xFFFF}, kBaseCauses | 0x3Fu << 9 | 1u << 18 | 0x7Fu << 20 | 1u << 28},
    {{62, 0xFFFF}, 1u << 0 | 0xFFu << 2 | 0x1Fu << 11 | 1u << 18 | 1u << 20 | 0x1Fu << 22 | 1u << 28 | 1u << 30},
};
// Works out to 0x196DF: the base set plus causes 9, 10, 12, 15 and 16.
const u32 kLaterCauses = kBaseCauses | 1u << 9 | 1u << 10 | 1u << 12 | 1u << 15 | 1u << 16;

// Masks every legacy cause, waits 10 ms, then reads ICR to drop what is pending. The mask has to
// come first, or a cause arriving after the read could still raise an interrupt. Callers that loop
// over causes pay the 10 ms in each round.
void ClearMask(OXA_ADAPTER_HANDLE handle) {
    OxaWriteMacRegister32(handle, kImc, 0xFFFFFFFFu);
    OxaDelayMicroseconds(10000);
    Read(handle, kIcr);
}

}  // namespace

// Spreads the cause word over 32 bytes, one flag of 0 or 1 per bit. Type 5 has no row and is below
// 7, so it gets the base set 0xDF; type 61 has no row either and gets 0x196DF. A new MAC type of 7
// or above gets the later set unless a row is added for it.
void _TevoVaroDetermineInterruptBits(u32 macType, u8 flags[32]) {
    u32 bits = macType >= 7 ? kLaterCauses : kBaseCauses;
    for (const CauseRow& row : kCauseRows) {
        for (u32 i = 0; i < 4 && row.Types[i] != 0xFFFF; i++) {
            if (row.Types[i] == macType) {
                bits = row.Bits;
            }
        }
    }
    for (u32 b = 0; b < 32; b++) {
        flags[b] = static_cast<u8>((bits >> b) & 1u);
    }
}

void _TevoVaroClearInterruptMask(OXA_ADAPTER_HANDLE handle) {
    ClearMask(handle);
}

// Triggers one cause at a time through ICS and looks for it in ICR. All causes stay masked and
// nothing here unmasks them, so this proves the registers work, not that an interrupt reaches the
// system. Returns 1 on success and 0 at the first cause that stays silent. The node must not be
// NULL.
u8 _TevoVaroTestInterruptOnAdapter(ADAPTER_NODE* node) {
    OXA_ADAPTER_HANDLE handle = node->Handle;
    u8 flags[32];
    _TevoVaroDetermineInterruptBits(MacType(handle), flags);
    for (u32 b = 0; b < 32; b++) {
        if (flags[b] == 0) {
            continue;
        }
        // Drops the cause of the previous round, so that a bit found below comes from this round's
        // trigger.
        ClearMask(handle);
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, " Pass %d, Setting ICS for bit %x\n", b, 1u << b);
        OxaWriteMacRegister32(handle, kIcs, 1u << b);
        OxaDelayMicroseconds(10000);
        const u32 icr = Read(handle, kIcr);
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, " Pass %d, Read ICR: %x\n", b, icr);
        // Only the triggered bit is checked. Other causes may be set at the same moment without
        // failing the test.
        if ((icr & (1u << b)) == 0) {
            OxaMaskedDebugPrint(kFailures, " Failed. The ICR did not respond to the ICS trigger for bit %d\n", b);
            ClearMask(handle);
            return 0;
        }
        OxaDelayMicroseconds(10000);
    }
    ClearMask(handle);
    return 1;
}

// Checks the path that the ICR test leaves out: one cause is unmasked and raised, and the system
// side is asked whether an interrupt arrived. A result of 0 means either that none arrived or that
// interrupts could not be set up.
u8 _TevoVaroTestInterruptPropagation(ADAPTER_NODE* node) {
    OXA_ADAPTER_HANDLE handle = node->Handle;
    if (OxaInitializeInterrupts(handle) != OXA_SUCCESS) {
        return 0;
    }
    // Everything is masked and the old causes are dropped before cause 0 is unmasked, so that an
    // interrupt seen later belongs to the trigger. Cause 0 must be unmasked before ICS raises it.
    OxaWriteMacRegister32(handle, kImc, 0xFFFFFFFFu);
    Read(handle, kIcr);
    OxaWriteMacRegister32(handle, kIms, 1);
    OxaWriteMacRegister32(handle, kIcs, 1);
    OxaDelayMicroseconds(10000);
    Read(handle, kIcr);
    // Masks everything again before the result is collected, so no further interrupt comes in
    // while the hook is being removed.
    ClearMask(handle);
    u8 result = 0;
    if (OxaHasInterruptOccurred(handle)) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Interrupt HAS been propagated to the system\n");
        result = 1;
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Interrupt has not been propagated to the system\n");
    }
    OxaUninitializeInterrupts(handle);
    return result;
}

// Runs the ICS/ICR test first and the MSI test only if that passed, since the MSI test triggers
// through the same registers. When a message page exists, the MSI test's result replaces the first
// one.
OXA_STATUS _TevoVaroTestAdapterInterrupt(ADAPTER_NODE* node) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    const u32 mac = MacType(handle);
    ClearMask(handle);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Resetting Adapter to put into known state.\n");
    OxaResetAdapter(handle);
    const u8 passed = _TevoVaroTestInterruptOnAdapter(node);
    OXA_STATUS status = passed ? OXA_SUCCESS : TEVO_STATUS_INTERRUPT_TEST_FAILED();
    // For these two types the ICS/ICR result is the whole test; no MSI resources have been set up
    // at this point, so there are none to free.
    if (mac == OXA_VARO_MAC_QSH || mac == OXA_VARO_MAC_QSHB) {
        return status;
    }
    TevoSetExtendedInterruptCapabilities(node);
    // The MSI test leaves MSI-X alone.
    node->MsixCapabilityOffset = 0;
    // Without a message page the status of the ICS/ICR test stands, so an adapter that has no MSI
    // can still pass.
    if (passed && node->MsiMessagePage != NULL) {
        u8 flags[32];
        _TevoVaroDetermineInterruptBits(mac, flags);
        status = _TevoGenericTestMsiInterrupts(node, kIcr, kIcs, kImc, kIms, flags);
    }
    _TevoFreeInterruptResources(node);
    OxaStopAdapter(handle);
    return status;
}

// ---- MSI-X ----

namespace {

const u32 kCtrlExt = 0x0018;
const u32 kCtrlExtMsixBit = 1u << 31;
const u32 kIvar = 0x00E4;
const u32 kGpie = 0x1514;
const u32 kEics = 0x1520;
const u32 kEims = 0x1524;
const u32 kEimc = 0x1528;
const u32 kEiac = 0x152C;
const u32 kEicr = 0x1580;
const u32 kVectorMap = 0x1600;
const u32 kPbacl = 0x5B68;
// Bit 31 in a vector's MaskBit marks the vector for the other causes. The zqn test raises it
// through the legacy ICS register instead of EICS.
const u32 kOtherCauses = 0x80000000u;
// Bit 0 of an MSI-X entry's control word is the standard per-vector mask. A masked vector holds
// its message back as pending until it is unmasked.
const u32 kVectorMasked = 1;
const u8 kTypeMsix = 0;

void Write(OXA_ADAPTER_HANDLE handle, u32 offset, u32 value) {
    OxaWriteMacRegister32(handle, offset, value);
}

// A write the adapter is given a microsecond to take.
void WriteSettled(OXA_ADAPTER_HANDLE handle, u32 offset, u32 value) {
    OxaWriteMacRegister32(handle, offset, value);
    OxaDelayMicroseconds(1);
}

// An MSI-X table entry is four 32-bit words: address low, address high, data and control. The
// index counts words, so entry 2, word 3 is index 11.
u32 EntryRead(OXA_ADAPTER_HANDLE handle, u32 entry, u32 word) {
    u32 value = 0;
    OxaReadMsixMemory32(handle, entry * 4 + word, &value);
    OxaDelayMicroseconds(1);
    return value;
}

void EntryWrite(OXA_ADAPTER_HANDLE handle, u32 entry, u32 word, u32 value) {
    OxaWriteMsixMemory32(handle, entry * 4 + word, value);
    OxaDelayMicroseconds(1);
}

// The capability offset is in bytes and configuration space is read here by 32-bit words, so
// offset 0x70 becomes word 0x1C. The standard places message control in the upper 16 bits of this
// word. The node's Location is read as four 32-bit values, so its layout must match the first four
// arguments of the read.
u32 MsixControlDword(ADAPTER_NODE* node) {
    const u32* w = reinterpret_cast<const u32*>(&node->Location);
    u32 value = 0;
    OxaReadPciConfig32(w[0], w[1], w[2], w[3], node->MsixCapabilityOffset / 4, &value);
    return value;
}

// The entries the capability announces, no more than the node's vectors.
u32 CappedTableSize(ADAPTER_NODE* node) {
    // The table size field is 11 bits wide and holds the size minus one. A message control of
    // 0x8009 gives 9 after the mask drops the enable bit, hence 10 entries; with 5 vectors in the
    // node the result is 5.
    const u32 size = ((MsixControlDword(node) >> 16) & 0x7FFu) + 1;
    return size < node->MsixVectorCount ? size : node->MsixVectorCount;
}

// A count without a vector array is treated as no vectors, so loops that run up to this value
// never index a NULL array.
u32 VectorCount(ADAPTER_NODE* node) {
    return node->MsixVectors != NULL ? node->MsixVectorCount : 0;
}

// Sets the four bytes that a vector's message will overwrite. The slot is a kernel address, so it
// is reached through the copy routines and never dereferenced here.
void FillTarget(const _TEVO_MSIX_VECTOR& vector, u32 value) {
    if (value == 0) {
        OxaKMemset(reinterpret_cast<OXA_UPTR>(vector.MessageSlot), 0, 4);
    } else {
        OxaUtoKMemcpy(reinterpret_cast<OXA_UPTR>(vector.MessageSlot), &value, 4);
    }
}

void FillTargets(ADAPTER_NODE* node, u32 value) {
    for (u32 i = 0; i < VectorCount(node); i++) {
        FillTarget(node->MsixVectors[i], value);
    }
}

// Reads back what the adapter wrote. If the copy stores nothing the result is 0, which does not
// count as a message.
u32 Target(const _TEVO_MSIX_VECTOR& vector) {
    u32 value = 0;
    OxaKtoUMemcpy(&value, reinterpret_cast<OXA_UPTR>(vector.MessageSlot), 4);
    return value;
}

// The vector's message is the complement of its cause bit.
bool HoldsMessage(const _TEVO_MSIX_VECTOR& vector, u32 target) {
    // With MaskBit 0x4 the message is 0xFFFFFFFB, and OR with 0x4 gives all ones. The two fill
    // values cannot pass with a single-bit mask: 0 gives 0x4, and 0x55555555 stays 0x55555555.
    return (target | vector.MaskBit) == 0xFFFFFFFFu;
}

_TEVO_MSIX_SAVE_RECORD* AllocateSaveArea() {
    return static_cast<_TEVO_MSIX_SAVE_RECORD*>(
        _OxaAllocateMemory(TEVO_VARO_MSIX_SAVE_RECORDS * sizeof(_TEVO_MSIX_SAVE_RECORD), __FILE__, __LINE__));
}

// Only logs; the caller records the failure itself. It reads the live table entry, so it has to be
// called before the saved table is put back.
void MessageFailed(ADAPTER_NODE* node, u32 entry, u32 target, u32 expected) {
    OXA_ADAPTER_HANDLE handle = node->Handle;
    OxaMaskedDebugPrint(kFailures, " MSI-X Interrupt Test: Failed. Message Received/Expected %8.8X/%8.8X\n", target,
                        expected);
    OxaMaskedDebugPrint(kFailures, " PCI MSI-X message control: 0x%04x\n", MsixControlDword(node) >> 16);
    for (u32 word = 0; word < 4; word++) {
        OxaMaskedDebugPrint(kFailures, " MSI-X entry %d word %d: 0x%08x\n", entry, word,
                            EntryRead(handle, entry, word));
    }
    OxaMaskedDebugPrint(kFailures, " PBACL: 0x%08x\n", Read(handle, kPbacl));
}

}  // namespace

// Mode 1 saves the table and points each entry at its vector's message slot; any other mode writes
// the saved entries back. The same save area must be used for both calls, and the MSI-X resources
// must stay in place between them.
void _TevoVaroSetupAndRestoreMsix(ADAPTER_NODE* node, _TEVO_MSIX_SAVE_RECORD* save, u8 mode) {
    if (node == NULL || save == NULL) {
        return;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    u32 n = VectorCount(node);
    // The save area has a fixed number of records. Entries beyond it are neither saved nor
    // changed, so saving and restoring always cover the same range.
    if (n > TEVO_VARO_MSIX_SAVE_RECORDS) {
        n = TEVO_VARO_MSIX_SAVE_RECORDS;
    }
    if (mode == 1) {
        for (u32 i = 0; i < n; i++) {
            save[i].AddressLow = EntryRead(handle, i, 0);
            save[i].AddressHigh = EntryRead(handle, i, 1);
            save[i].Data = EntryRead(handle, i, 2);
            save[i].VectorControl = EntryRead(handle, i, 3);
        }
        // Starts only after all entries are saved. Within an entry the control word comes last, so
        // that the address and data are complete before 0 unmasks the vector.
        for (u32 i = 0; i < n; i++) {
            const _TEVO_MSIX_VECTOR& v = node->MsixVectors[i];
            EntryWrite(handle, i, 0, static_cast<u32>(v.MessageBusAddress));
            EntryWrite(handle, i, 1, static_cast<u32>(v.MessageBusAddress >> 32));
            // The data word is what the adapter will write into the slot, and the value that
            // HoldsMessage looks for.
            EntryWrite(handle, i, 2, v.InvertedMaskBit);
            EntryWrite(handle, i, 3, 0);
        }
        FillTargets(node, 0);
        return;
    }
    // On the way back the control word comes first, so an entry that was masked before the test is
    // masked again before its address and data change.
    for (u32 i = 0; i < n; i++) {
        EntryWrite(handle, i, 3, save[i].VectorControl);
        EntryWrite(handle, i, 0, save[i].AddressLow);
        EntryWrite(handle, i, 1, save[i].AddressHigh);
        EntryWrite(handle, i, 2, save[i].Data);
    }
}

// Holds each vector masked while its cause is raised, then unmasks it and expects the pending
// message in memory. At the end EICR must show that auto-clear removed the causes. The vector
// array must be present when the capped size is not 0, which the adapter-level entry point checks.
OXA_STATUS _TevoZqpTestMsiXInterrupts(ADAPTER_NODE* node) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Entering zqp MSI-X Interrupt Test\n");
    // Allocated before anything on the adapter changes, so that a failure can return with nothing
    // to undo.
    _TEVO_MSIX_SAVE_RECORD* save = AllocateSaveArea();
    if (save == NULL) {
        OxaMaskedDebugPrint(kFailures, "Could not allocate memory to save current MSI-X table\n");
        return TEVO_STATUS_INTERRUPT_TEST_FAILED();
    }
    u32 savedMsi = 0;
    u32 savedMsix = 0;
    _TevoGenericSetMsiTypeInterrupts(node, kTypeMsix, 1, &savedMsi, &savedMsix);
    const u32 size = CappedTableSize(node);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "%d MSIx vectors enabled by PCI-E 0x72 (EEPROM word 0x16)\n", size);
    WriteSettled(handle, kEims, 0);
    WriteSettled(handle, kEimc, 0);
    WriteSettled(handle, kEiac, 0);
    Read(handle, kEicr);
    Write(handle, kGpie, 0xC0000010u);
    _TevoVaroSetupAndRestoreMsix(node, save, 1);
    bool passed = true;
    u32 tested = 0;
    if (size != 0) {
        // The union of the vectors' cause bits: three vectors with bits 1, 2 and 4 give 7. The
        // same word is used to unmask the causes and to turn on their auto-clear.
        u32 mask = 0;
        for (u32 i = 0; i < size; i++) {
            mask |= node->MsixVectors[i].MaskBit;
        }
        FillTargets(node, 0);
        WriteSettled(handle, kEims, mask);
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Starting MSIx auto-clear test\n");
        // A fill that is neither 0 nor any vector's message, so a slot that still holds it shows
        // that no message was written.
        FillTargets(node, 0x55555555u);
        WriteSettled(handle, kEiac, mask);
        for (u32 i = 0; i < size; i++) {
            const _TEVO_MSIX_VECTOR& v = node->MsixVectors[i];
            // Masked, the trigger leaves the vector pending; the unmask sends it.
            EntryWrite(handle, i, 3, kVectorMasked);
            EntryRead(handle, i, 3);
            Write(handle, kEics, v.MaskBit);
            OxaDelayMicroseconds(500);
            Read(handle, kPbacl);
            EntryWrite(handle, i, 3, 0);
            // Gives the message 10 ms to reach memory before the slot is read.
            OxaDelayMicroseconds(10000);
            // Counts the vector before it is judged, so the failure message includes the one that
            // failed.
            tested = i + 1;
            const u32 target = Target(v);
            if (!HoldsMessage(v, target)) {
                MessageFailed(node, i, target, v.InvertedMaskBit);
                passed = false;
                break;
            }
        }
    } else {
        WriteSettled(handle, kEims, 0);
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Starting MSIx auto-clear test\n");
        WriteSettled(handle, kEiac, 0);
    }
    const u32 eicr = Read(handle, kEicr);
    OXA_STATUS status = OXA_SUCCESS;
    // Only the low 16 bits count: 0x80000000 is accepted and 0x4 is not. A missing message takes
    // this branch too, whatever EICR holds.
    if ((eicr & 0xFFFFu) != 0 || !passed) {
        OxaMaskedDebugPrint(kFailures, "MSI-X Interrupt Test:  Failed Auto-Clear test.");
        OxaMaskedDebugPrint(kFailures, "Vectors test %d out of %d. InterruptRegister = 0x%08x (should be 0).", tested,
                            size, eicr);
        status = TEVO_STATUS_INTERRUPT_TEST_FAILED();
    }
    ClearMask(handle);
    // The MSI-X state goes back with the two values saved at the start, then the table entries
    // follow. The save area is freed last because the restore still reads it.
    _TevoGenericSetMsiTypeInterrupts(node, kTypeMsix, 0, &savedMsi, &savedMsix);
    Write(handle, kIms, 0);
    Write(handle, kImc, 0);
    Read(handle, kIcr);
    _TevoVaroSetupAndRestoreMsix(node, save, 0);
    _OxaFreeMemory(save, __FILE__, __LINE__);
    return status;
}

namespace {

// The zqn's trigger of vector v: its extended cause, or for the
// other-causes vector a cause of the legacy register.
void ZqnTrigger(OXA_ADAPTER_HANDLE handle, const _TEVO_MSIX_VECTOR& v) {
    // The legacy cause has to be unmasked before it is raised. The extended causes need no such
    // step here, as the caller has already unmasked them all through EIMS.
    if (v.MaskBit == kOtherCauses) {
        Write(handle, kIms, 0x4000000u);
        Write(handle, kIcs, 0x4000000u);
    } else {
        Write(handle, kEics, v.MaskBit);
    }
    OxaDelayMicroseconds(50);
}

void ZqnQuiet(OXA_ADAPTER_HANDLE handle) {
    Write(handle, kEicr, 0);
    WriteSettled(handle, kEims, 0);
    WriteSettled(handle, kEimc, 0);
    WriteSettled(handle, kEiac, 0);
    Write(handle, kIcr, 0);
    Write(handle, kIms, 0);
    Write(handle, kImc, 0);
}

}  // namespace

// Works in two passes. The first triggers every vector and checks both EICR and the message; the
// second turns on auto-clear and checks that EICR ends up empty. With no vectors both passes are
// skipped and the result is success.
OXA_STATUS _TevoZqnTestMsiXInterrupts(ADAPTER_NODE* node) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Entering zqn MSI-X Interrupt Test\n");
    _TEVO_MSIX_SAVE_RECORD* save = AllocateSaveArea();
    if (save == NULL) {
        OxaMaskedDebugPrint(kFailures, "Could not allocate memory to save current MSI-X table\n");
        return TEVO_STATUS_INTERRUPT_TEST_FAILED();
    }
    u32 savedMsi = 0;
    u32 savedMsix = 0;
    _TevoGenericSetMsiTypeInterrupts(node, kTypeMsix, 1, &savedMsi, &savedMsix);
    const u32 n = VectorCount(node);
    ZqnQuiet(handle);
    _TevoVaroSetupAndRestoreMsix(node, save, 1);
    u32 mask = 0;
    for (u32 i = 0; i < n; i++) {
        // Ties vector i to its cause bit. The registers are four bytes apart, so vector 3 is at
        // 0x160C.
        Write(handle, kVectorMap + 4 * i, node->MsixVectors[i].MaskBit);
        mask |= node->MsixVectors[i].MaskBit;
    }
    WriteSettled(handle, kEims, mask);
    bool passed = true;
    for (u32 i = 0; i < n && passed; i++) {
        const _TEVO_MSIX_VECTOR& v = node->MsixVectors[i];
        ZqnTrigger(handle, v);
        const u32 eicr = Read(handle, kEicr);
        const u32 target = Target(v);
        // EICR must equal the vector's bit exactly, so a cause left over from the vector before
        // it, or any stray one, fails the test as well.
        if (eicr != v.MaskBit || !HoldsMessage(v, target)) {
            OxaMaskedDebugPrint(kFailures, " MSI-X Interrupt Test: Vector %d EICR 0x%08x\n", i, eicr);
            MessageFailed(node, i, target, v.InvertedMaskBit);
            passed = false;
        }
    }
    if (passed && n != 0) {
        // Auto-clear: every vector but the last again, EIAC clearing its cause.
        FillTargets(node, 0);
        // Turned on only for the second pass. In the first one it would remove the very cause that
        // the EICR comparison looks for.
        WriteSettled(handle, kEiac, mask);
        // Written as i + 1 < n so that the last vector is left out without subtracting from an
        // unsigned count. Ten vectors test 0 to 8, and a single vector tests none.
        for (u32 i = 0; i + 1 < n && passed; i++) {
            const _TEVO_MSIX_VECTOR& v = node->MsixVectors[i];
            ZqnTrigger(handle, v);
            const u32 target = Target(v);
            if (!HoldsMessage(v, target)) {
                MessageFailed(node, i, target, v.InvertedMaskBit);
                passed = false;
            }
        }
        const u32 eicr = Read(handle, kEicr);
        // Bit 31, the other-causes bit, is ignored; any other cause still set means auto-clear did
        // not work.
        if ((eicr & 0x7FFFFFFFu) != 0) {
            OxaMaskedDebugPrint(kFailures, "MSI-X Interrupt Test:  Failed Auto-Clear test.");
            passed = false;
        }
    }
    ZqnQuiet(handle);
    // Undoes the vector map written at the start, whether the test passed or failed.
    for (u32 i = 0; i < n; i++) {
        Write(handle, kVectorMap + 4 * i, 0);
    }
    _TevoGenericSetMsiTypeInterrupts(node, kTypeMsix, 0, &savedMsi, &savedMsix);
    _TevoVaroSetupAndRestoreMsix(node, save, 0);
    _OxaFreeMemory(save, __FILE__, __LINE__);
    return passed ? OXA_SUCCESS : TEVO_STATUS_INTERRUPT_TEST_FAILED();
}

// Routes all causes to one vector at a time and raises each cause in turn, so every pairing is
// tried. With five vectors that makes 25 rounds of about 30 ms each, or roughly 0.75 s.
OXA_STATUS _TevoZqmTestMsiXInterrupts(ADAPTER_NODE* node) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Entering zqm MSI-X Interrupt Test\n");
    _TEVO_MSIX_SAVE_RECORD* save = AllocateSaveArea();
    if (save == NULL) {
        OxaMaskedDebugPrint(kFailures, "Could not allocate memory to save current MSI-X table\n");
        return TEVO_STATUS_INTERRUPT_TEST_FAILED();
    }
    u32 savedMsi = 0;
    u32 savedMsix = 0;
    _TevoGenericSetMsiTypeInterrupts(node, kTypeMsix, 1, &savedMsi, &savedMsix);
    // The zqm's MSI-X mode bit; it stays set after the test.
    Write(handle, kCtrlExt, Read(handle, kCtrlExt) | kCtrlExtMsixBit);
    const u32 size = CappedTableSize(node);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "%d MSIx vectors enabled by word 0x1B in EEPROM\n", size);
    Write(handle, kIms, 0);
    Write(handle, kImc, 0);
    Read(handle, kIcr);
    _TevoVaroSetupAndRestoreMsix(node, save, 1);
    bool passed = true;
    for (u32 v = 0; v < size && passed; v++) {
        const _TEVO_MSIX_VECTOR& vector = node->MsixVectors[v];
        // Every cause routed to the vector under test.
        const u32 ivar = 0x88888u | v * 0x11111u;
        // The value is five 4-bit fields, each holding 8 plus the vector number: vector 2 gives
        // 0x88888 | 0x22222 = 0xAAAAA. Vector numbers must stay below 8, or they would run into
        // the next field.
        Write(handle, kIvar, ivar);
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Testing MSIx for vector %d. Wrote 0x%08x to IVAR\n", v, ivar);
        // Causes start at bit 20 and there are as many as vectors, so a size of 5 covers bits 20
        // to 24.
        for (u32 b = 20; b < 20 + size && passed; b++) {
            // Both clean-ups are needed in every round. The vector's message is the same for each
            // cause, so a message left from the round before would hide one that never came.
            ClearMask(handle);
            FillTarget(vector, 0);
            Write(handle, kIms, 1u << b);
            Write(handle, kIcs, 1u << b);
            OxaDelayMicroseconds(10000);
            const u32 icr = Read(handle, kIcr);
            const u32 target = Target(vector);
            // The cause must show in ICR and the message must be in memory; either one missing
            // ends both loops.
            if ((icr & (1u << b)) == 0 || !HoldsMessage(vector, target)) {
                OxaMaskedDebugPrint(kFailures, " MSI-X Interrupt Test: Vector %d cause bit %d ICR 0x%08x\n", v, b, icr);
                MessageFailed(node, v, target, vector.InvertedMaskBit);
                passed = false;
            }
            // Masks this cause again before the next one is unmasked, and allows 10 ms for it.
            Write(handle, kImc, 1u << b);
            OxaDelayMicroseconds(10000);
        }
    }
    ClearMask(handle);
    Write(handle, kIms, 0);
    Write(handle, kImc, 0);
    Read(handle, kIcr);
    _TevoGenericSetMsiTypeInterrupts(node, kTypeMsix, 0, &savedMsi, &savedMsix);
    _TevoVaroSetupAndRestoreMsix(node, save, 0);
    _OxaFreeMemory(save, __FILE__, __LINE__);
    return passed ? OXA_SUCCESS : TEVO_STATUS_INTERRUPT_TEST_FAILED();
}

// Picks the test by MAC type. Types above 61 that are not matched by name share the zqp test;
// whatever is left is answered as unsupported, which is not the same as a failed test.
OXA_STATUS _TevoVaroTestMsiXInterrupts(ADAPTER_NODE* node) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 mac = MacType(node->Handle);
    if (mac == OXA_VARO_MAC_ZQM) {
        return _TevoZqmTestMsiXInterrupts(node);
    }
    if (mac == OXA_VARO_MAC_ZQN) {
        return _TevoZqnTestMsiXInterrupts(node);
    }
    if (mac > 61) {
        return _TevoZqpTestMsiXInterrupts(node);
    }
    return OXA_STATUS_FEATURE_UNSUPPORTED();
}

// The entry point that prepares the resources the three tests rely on, then frees them whatever
// the result. A node without vectors passes, because there is nothing to test.
OXA_STATUS _TevoVaroTestAdapterMsiXInterrupts(ADAPTER_NODE* node) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    // The reset comes before the resources are set up, so the test starts from a known register
    // state.
    OxaResetAdapter(handle);
    TevoSetExtendedInterruptCapabilities(node);
    const OXA_STATUS status =
        node->MsixVectors != NULL && node->MsixVectorCount != 0 ? _TevoVaroTestMsiXInterrupts(node) : OXA_SUCCESS;
    // The pages and records go back through the framework, which leaves
    // the node's fields empty.
    _TevoFreeInterruptResources(node);
    OxaStopAdapter(handle);
    return status;
}
