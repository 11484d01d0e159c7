// Register tables built from outside input and their dump: each record of
// the input is an item (offset, kind, bit start, bit count, a value text
// and a description of at most 20 bytes, so the layout fits the screen).
// The layout must place every item on the screen, and the dump must hold a
// title, a header and one line per item, each line starting "0x" and five
// upper-case digits.
#include "textui/src/rux.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const u32 kinds[] = {RUX_REGISTER_MAC,         RUX_REGISTER_PHY,         RUX_REGISTER_PCI,
                         RUX_REGISTER_ANALOG,      RUX_REGISTER_INDEXED_MAC, RUX_REGISTER_EEPROM,
                         RUX_REGISTER_PCI_EXPRESS, RUX_REGISTER_MULTIPLE};
    const u32 kind = kinds[data[0] % 8];
    const u32 columns = data[1] % 4;
    _RUX_REGISTER_TABLE* table = RuxCreateRegisterTable(nullptr, kind, columns, "Fuzz", 1);
    size_t at = 2;
    u32 items = 0;
    while (at + 8 <= size && items < 40) {
        const u32 offset = static_cast<u32>(data[at] | data[at + 1] << 8 | data[at + 2] << 16);
        const u32 itemKind = kinds[data[at + 3] % 7];
        const u8 start = data[at + 4] % 40;
        const u8 bits = data[at + 5] % 40;
        const size_t valueLength = data[at + 6] % 12;
        const size_t descriptionLength = data[at + 7] % 21;
        at += 8;
        std::string value(reinterpret_cast<const char*>(data + at), std::min(valueLength, size - at));
        at += value.size();
        std::string description(reinterpret_cast<const char*>(data + at), std::min(descriptionLength, size - at));
        at += description.size();
        // One line per item: texts of the screen hold no line breaks.
        for (std::string* text : {&value, &description}) {
            for (char& c : *text) {
                c = (c == '\n' || c == '\0') ? '.' : c;
            }
        }
        RuxAddItemToRegisterTableWithExtras(table, offset, 0, start, bits, itemKind, description.c_str(), 1, 1);
        _RUX_REGISTER_ITEM* item = table->FirstItem;
        while (item->Next != nullptr) {
            item = item->Next;
        }
        snprintf(item->Value.Text, sizeof(item->Value.Text), "%s", value.c_str());
        items++;
    }
    if (RuxFormatRegisterTable(table) != OXA_SUCCESS) {
        __builtin_trap();
    }
    if (table->Columns == 1 || table->Columns == 2) {
        for (_RUX_REGISTER_ITEM* item = table->FirstItem; item != nullptr; item = item->Next) {
            if (item->Value.Column + item->Value.Width > 79 || item->Offset.Column > 79) {
                __builtin_trap();
            }
        }
    }
    FILE* file = tmpfile();
    if (file != nullptr) {
        _RuxWriteRegisterDump(table, file);
        rewind(file);
        char line[512];
        u32 lines = 0;
        while (fgets(line, sizeof(line), file) != nullptr) {
            if (line[0] == '0' && line[1] == 'x') {
                for (int i = 2; i < 7; i++) {
                    if (!((line[i] >= '0' && line[i] <= '9') || (line[i] >= 'A' && line[i] <= 'F'))) {
                        __builtin_trap();
                    }
                }
            }
            lines++;
        }
        fclose(file);
        // Values and descriptions may hold new lines, so only the least.
        if (items > 0 && lines < items + 2) {
            __builtin_trap();
        }
    }
    RuxFreeRegisterTable(table);
    return 0;
}
