// Register scripts: the text form an engineer writes, its parser, the list
// of steps the node holds and the executor that runs them on the adapter.
//
// A statement is: command, memory type, offset (hex), value (hex), a word
// that is read and not examined, mask (hex). The number of leading fields
// that could be read decides the form: 2 (only "delay" and a decimal
// count), 4 (mask 0xFFFFFFFF) or 6. Command and memory-type words are
// lower case, at most 7 characters each; a longer word ends the parse at
// its line, since the operator's file must not be able to overrun a field.
#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "access/src/pci_i.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"

#include <cstring>

namespace {

const u32 kFailures = 0x900000u;
const u32 kWordChars = 7;
// A read takes at most this many characters; the rest of a longer line is
// read as a line of its own.
const int kLineChars = 255;

struct Word {
    const char* Text;
    u32 Value;
};
const Word kCommands[] = {{"read", TEVO_SCRIPT_READ}, {"compare", TEVO_SCRIPT_COMPARE}, {"write", TEVO_SCRIPT_WRITE}};
const Word kMemoryTypes[] = {{"csr", TEVO_SCRIPT_CSR},       {"phy", TEVO_SCRIPT_PHY},     {"fifo", TEVO_SCRIPT_FIFO},
                             {"eeprom", TEVO_SCRIPT_EEPROM}, {"flash", TEVO_SCRIPT_FLASH}, {"pci", TEVO_SCRIPT_PCI},
                             {"msix", TEVO_SCRIPT_MSIX}};

// The trace name of a memory type.
const char* TypeName(u32 type) {
    static const char* const kNames[] = {"CSR", "PHY", "FIFO", "EEPROM", "FLASH", "PCI", "MSIX"};
    return type >= 1 && type <= 7 ? kNames[type - 1] : "Unknown";
}

bool Lookup(const Word* table, size_t rows, const char* text, u32* value) {
    for (size_t i = 0; i < rows; i++) {
        if (strcmp(table[i].Text, text) == 0) {
            *value = table[i].Value;
            return true;
        }
    }
    return false;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads the statement's fields in order from the text, as a formatted scan
// would: words are runs of non-space characters, numbers hexadecimal with
// an optional "0x" and continue where the digits stop. The count of fields
// read, or -1 for a word longer than kWordChars.
struct Fields {
    char Command[kWordChars + 1];
    char Type[kWordChars + 1];
    u32 Offset;
    u32 Value;
    char Ignored[kWordChars + 1];
    u32 Mask;
};

const char* SkipSpace(const char* p) {
    while (*p != '\0' && IsSpace(*p)) {
        p++;
    }
    return p;
}

// false when no word is there or it is too long (*tooLong set).
bool ReadWord(const char** cursor, char* out, bool* tooLong) {
    const char* p = SkipSpace(*cursor);
    size_t n = 0;
    while (p[n] != '\0' && !IsSpace(p[n])) {
        n++;
    }
    if (n == 0) {
        return false;
    }
    if (n > kWordChars) {
        *tooLong = true;
        return false;
    }
    memcpy(out, p, n);
    out[n] = '\0';
    *cursor = p + n;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A hexadecimal number; bits above 32 are dropped.
bool ReadHex(const char** cursor, u32* out) {
    const char* p = SkipSpace(*cursor);
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) {
        p += 2;
    }
    if (HexDigit(*p) < 0) {
        return false;
    }
    u32 value = 0;
    while (HexDigit(*p) >= 0) {
        value = (value << 4) | static_cast<u32>(HexDigit(*p));
        p++;
    }
    *out = value;
    *cursor = p;
    return true;
}

int ScanFields(const char* text, Fields* f, bool* tooLong) {
    const char* p = text;
    *tooLong = false;
    if (!ReadWord(&p, f->Command, tooLong)) {
        return 0;
    }
    if (!ReadWord(&p, f->Type, tooLong)) {
        return 1;
    }
    if (!ReadHex(&p, &f->Offset)) {
        return 2;
    }
    if (!ReadHex(&p, &f->Value)) {
        return 3;
    }
    if (!ReadWord(&p, f->Ignored, tooLong)) {
        return 4;
    }
    if (!ReadHex(&p, &f->Mask)) {
        return 5;
    }
    return 6;
}

// A base-10 count from the start of the word; no leading digit gives 0.
u32 DecimalCount(const char* word) {
    u32 value = 0;
    for (const char* p = word; *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + static_cast<u32>(*p - '0');
    }
    return value;
}

// One register access of the executor's table: 0 or the access's status.
OXA_STATUS ReadStep(ADAPTER_NODE* node, u32 type, u32 offset, u32* value) {
    OXA_ADAPTER_HANDLE handle = node->Handle;
    switch (type) {
    case TEVO_SCRIPT_CSR:
        return OxaReadMacRegister32(handle, offset, value);
    case TEVO_SCRIPT_PHY: {
        u16 word = 0;
        const OXA_STATUS status = OxaReadPhyRegister16Ex(handle, offset >> 16, offset & 0xFFFFu, &word);
        *value = word;
        return status;
    }
    case TEVO_SCRIPT_FIFO:
        return OxaReadFifo32(handle, offset, value);
    case TEVO_SCRIPT_EEPROM: {
        u16 word = 0;
        const OXA_STATUS status = OxaReadEeprom16(handle, offset, &word);
        *value = word;
        return status;
    }
    case TEVO_SCRIPT_FLASH: {
        u8 byte = 0;
        const OXA_STATUS status = OxaReadFlash8(handle, offset, &byte);
        *value = byte;
        return status;
    }
    case TEVO_SCRIPT_PCI: {
        const u32* w = reinterpret_cast<const u32*>(&node->Location);
        return OxaReadPciConfig32(w[0], w[1], w[2], w[3], offset, value);
    }
    default:
        return OXA_SUCCESS;
    }
}

void WriteStep(ADAPTER_NODE* node, u32 type, u32 offset, u32 value) {
    OXA_ADAPTER_HANDLE handle = node->Handle;
    switch (type) {
    case TEVO_SCRIPT_CSR:
        OxaWriteMacRegister32(handle, offset, value);
        break;
    case TEVO_SCRIPT_PHY:
        OxaWritePhyRegister16Ex(handle, offset >> 16, offset & 0xFFFFu, static_cast<u16>(value));
        break;
    case TEVO_SCRIPT_FIFO:
        OxaWriteFifo32(handle, offset, value);
        break;
    case TEVO_SCRIPT_EEPROM:
        // A single word: the checksum is the script's business.
        OxaWriteEeprom16(handle, offset, static_cast<u16>(value));
        break;
    case TEVO_SCRIPT_FLASH:
        OxaWriteFlash8(handle, offset, static_cast<u8>(value));
        break;
    case TEVO_SCRIPT_PCI: {
        const u32* w = reinterpret_cast<const u32*>(&node->Location);
        OxaWritePciConfig32(w[0], w[1], w[2], w[3], offset, value);
        break;
    }
    default:
        break;
    }
}

// The access width of a memory type in bits; 0 for MSI-X and unknown types.
u32 TypeWidth(u32 type) {
    switch (type) {
    case TEVO_SCRIPT_CSR:
    case TEVO_SCRIPT_FIFO:
    case TEVO_SCRIPT_PCI:
        return 32;
    case TEVO_SCRIPT_PHY:
    case TEVO_SCRIPT_EEPROM:
        return 16;
    case TEVO_SCRIPT_FLASH:
        return 8;
    default:
        return 0;
    }
}

}  // namespace

u32 _TevoSetBitsWithMask(u32 oldValue, u32 newValue, u32 mask, u32 width) {
    u32 result = 0;
    for (u32 i = 0; i < width && i < 32; i++) {
        const u32 bit = 1u << i;
        result |= ((mask & bit) != 0 ? newValue : oldValue) & bit;
    }
    return result;
}

bool _TevoCompareBitsWithMask(u32 readValue, u32 expected, u32 mask, u32 width) {
    for (u32 i = 0; i < width && i < 32; i++) {
        const u32 bit = 1u << i;
        if ((mask & bit) != 0 && (readValue & bit) != (expected & bit)) {
            OxaMaskedDebugPrint(kFailures, "Bit %d mismatch error", i);
            return false;
        }
    }
    return true;
}

OXA_STATUS _TevoAddRegisterScriptNode(ADAPTER_NODE* node, u32 operation, u32 memoryType, u32 offset, u32 value,
                                      u32 mask, u32 line) {
    _TEVO_REGISTER_SCRIPT_NODE* step = static_cast<_TEVO_REGISTER_SCRIPT_NODE*>(
        _OxaAllocateMemory(sizeof(_TEVO_REGISTER_SCRIPT_NODE), __FILE__, __LINE__));
    if (step == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    memset(step, 0, sizeof(*step));
    step->Operation = operation;
    step->MemoryType = memoryType;
    step->Offset = offset;
    step->Value = value;
    step->Mask = mask;
    step->Line = line;
    _TEVO_REGISTER_SCRIPT_NODE** tail = &node->RegisterScript;
    while (*tail != NULL) {
        tail = &(*tail)->Next;
    }
    *tail = step;
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Adding Line %d) %d, %d, 0x%x, 0x%x, Mask 0x%x\n", line, operation,
                        memoryType, offset, value, mask);
    return OXA_SUCCESS;
}

OXA_STATUS _TevoParseScriptLine(ADAPTER_NODE* node, const char* text, u32 line) {
    const char first = text[0];
    if (first == '#' || first == '\n' || first == '\r' || first == ' ' || first == '\0') {
        return OXA_SUCCESS;
    }
    const OXA_STATUS syntax = TEVO_STATUS_SCRIPT_SYNTAX();
    Fields f;
    memset(&f, 0, sizeof(f));
    bool tooLong = false;
    const int count = ScanFields(text, &f, &tooLong);
    if (tooLong) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Word too long at line %d\n", line);
        return syntax;
    }
    if (count == 2) {
        if (strcmp(f.Command, "delay") != 0) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Unknown command '%s' at line %d\n", f.Command, line);
            return syntax;
        }
        return _TevoAddRegisterScriptNode(node, TEVO_SCRIPT_DELAY, TEVO_SCRIPT_CSR, 0, DecimalCount(f.Type),
                                          0xFFFFFFFFu, line);
    }
    if (count == 1) {
        return syntax;
    }
    if (count != 4 && count != 6) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "General syntax error at line %d: '%s'\n", line, text);
        return syntax;
    }
    u32 operation = 0;
    if (!Lookup(kCommands, sizeof(kCommands) / sizeof(kCommands[0]), f.Command, &operation)) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Unknown command '%s' at line %d\n", f.Command, line);
        return syntax;
    }
    u32 type = 0;
    if (!Lookup(kMemoryTypes, sizeof(kMemoryTypes) / sizeof(kMemoryTypes[0]), f.Type, &type)) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Unknown memory type '%s' at line %d\n", f.Type, line);
        return syntax;
    }
    return _TevoAddRegisterScriptNode(node, operation, type, f.Offset, f.Value, count == 6 ? f.Mask : 0xFFFFFFFFu,
                                      line);
}

OXA_STATUS _TevoParseOpenScriptFile(ADAPTER_NODE* node, FILE* file, u32* line) {
    if (node == NULL || file == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    char text[kLineChars + 1];
    u32 number = 0;
    while (fgets(text, sizeof(text), file) != NULL) {
        number++;
        const OXA_STATUS status = _TevoParseScriptLine(node, text, number);
        if (status != OXA_SUCCESS) {
            if (line != NULL) {
                *line = number;
            }
            return status;
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS _TevoTestRegistersFromScriptStructure(ADAPTER_NODE* node, u32* offset, u32* value, u32* line) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u32 current = 0;
    u32 width = 0;
    for (const _TEVO_REGISTER_SCRIPT_NODE* step = node->RegisterScript; step != NULL; step = step->Next) {
        const char* name = TypeName(step->MemoryType);
        const u32 typeWidth = TypeWidth(step->MemoryType);
        switch (step->Operation) {
        case TEVO_SCRIPT_DELAY:
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Line %d: Delay %d microseconds\n", step->Line, step->Value);
            OxaDelayMicroseconds(step->Value);
            break;
        case TEVO_SCRIPT_WRITE: {
            u32 write = step->Value;
            if (step->Mask != 0xFFFFFFFFu && typeWidth != 0) {
                u32 old = 0;
                ReadStep(node, step->MemoryType, step->Offset, &old);
                write = _TevoSetBitsWithMask(old, step->Value, step->Mask, typeWidth);
            }
            WriteStep(node, step->MemoryType, step->Offset, write);
            current = write;
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Line %d: Wrote %s offset 0x%x = 0x%x\n", step->Line, name,
                                step->Offset, write);
            break;
        }
        case TEVO_SCRIPT_READ:
        case TEVO_SCRIPT_COMPARE: {
            OXA_STATUS access = OXA_SUCCESS;
            if (typeWidth != 0) {
                u32 read = 0;
                access = ReadStep(node, step->MemoryType, step->Offset, &read);
                current = read;
                width = typeWidth;
            }
            if (step->Operation == TEVO_SCRIPT_READ) {
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Line %d: Read 0x%x from %s register 0x%x", step->Line,
                                    current, name, step->Offset);
                break;
            }
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                                "Line %d: Comparing value 0x%x against 0x%x from %s register 0x%x", step->Line, current,
                                step->Value, name, step->Offset);
            // A register that could not be read has not been compared:
            // the value an earlier line left would stand in for it.
            bool match = access == OXA_SUCCESS;
            if (match) {
                match = step->Mask == 0xFFFFFFFFu ? current == step->Value
                                                  : _TevoCompareBitsWithMask(current, step->Value, step->Mask, width);
            }
            if (!match) {
                OxaMaskedDebugPrint(kFailures, "Line %d: Compare failed! Read 0x%x. Expected 0x%x\n", step->Line,
                                    current, step->Value);
                if (offset != NULL) {
                    *offset = step->Offset;
                }
                if (value != NULL) {
                    *value = current;
                }
                if (line != NULL) {
                    *line = step->Line;
                }
                return TEVO_STATUS_REGISTER_TEST_FAILED();
            }
            break;
        }
        default:
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Line %d: Unknown operation %d\n", step->Line, step->Operation);
            break;
        }
    }
    return OXA_SUCCESS;
}
