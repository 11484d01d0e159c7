// The status registry: texts enter it the first time a status is made.
#include "oxacodes.h"

_OXA_CODE_STRUCT Global_CodeStruct[OXA_CODE_TABLE_SIZE];

OXA_STATUS OxaMakeCode(u32 severity, u32 facility, u32 code, const char* text) {
    if (severity == 0 && code == 0) {
        return 0;
    }
    const OXA_STATUS value = (severity << 30) | 0x08600000u | (facility << 16) | (code & 0xFFFFu);
    _OXA_CODE_STRUCT* freeRow = nullptr;
    for (auto& row : Global_CodeStruct) {
        if (!row.InUse) {
            if (freeRow == nullptr) {
                freeRow = &row;
            }
        } else if (row.Code == value) {
            // The text of the first registration stays.
            return value;
        }
    }
    if (freeRow == nullptr) {
        // A full registry is not an error: the status just has no text.
        return value;
    }
    freeRow->InUse = 1;
    freeRow->Code = value;
    freeRow->Text = text;
    return value;
}

const char* OxaGetStatusCodeDescription(OXA_STATUS status) {
    if (status == OXA_SUCCESS) {
        return "Success";
    }
    if (status == OXA_INVALID_PARAMETER) {
        return "A parameter was invalid";
    }
    for (const auto& row : Global_CodeStruct) {
        if (!row.InUse) {
            return nullptr;
        }
        if (row.Code == status) {
            return row.Text;
        }
    }
    return nullptr;
}
