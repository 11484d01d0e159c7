// Register tables: the titled item lists behind the register screens, their
// layout in one or two columns of an 80-column screen, and the dump of the
// values last shown into a text file.
#include "textui/src/linux/ruxlinux_i.h"
#include "textui/src/rux.h"
#include "textui/src/ruxhelper_i.h"

#include <cstdlib>
#include <cstring>

namespace {

_RUX_REGISTER_TABLE* _RuxNewTable(OXA_ADAPTER_HANDLE adapter, u32 kind, u32 columns, const char* title,
                                  _RUX_SCREEN_ACTION* action, u8 readOnly) {
    _RUX_REGISTER_TABLE* table = static_cast<_RUX_REGISTER_TABLE*>(_RuxAllocateMemory(sizeof(_RUX_REGISTER_TABLE)));
    if (table == nullptr) {
        return nullptr;
    }
    table->Adapter = adapter;
    table->Kind = kind;
    table->Columns = columns;
    table->ReadOnly = readOnly;
    table->Action = action;
    snprintf(table->Title, sizeof(table->Title), "[ %.75s ]", title != nullptr ? title : "");
    return table;
}

RUX_CONTROL_FUNCTION _RuxPopUpOfKind(u32 kind) {
    switch (kind) {
    case RUX_REGISTER_PHY:
        return _RuxPhyHexEditControlPopUp;
    case RUX_REGISTER_ANALOG:
        return _RuxAnalogHexEditControlPopUp;
    case RUX_REGISTER_EEPROM:
        return _RuxEepromHexEditControlPopUp;
    case RUX_REGISTER_PCI:
        return _RuxPciHexEditControlPopUp;
    case RUX_REGISTER_PCI_EXPRESS:
        return _RuxPciExHexEditControlPopUp;
    default:
        return _RuxMacHexEditControlPopUp;
    }
}

// Widths of a table's kind: value, offset, first row, rows added.
struct _RUX_TABLE_WIDTHS {
    u32 Value;
    u32 Offset;
    u32 FirstRow;
    u32 RowsAdded;
};

_RUX_TABLE_WIDTHS _RuxWidthsOfKind(u32 kind) {
    switch (kind) {
    case RUX_REGISTER_MAC:
    case RUX_REGISTER_INDEXED_MAC:
    case RUX_REGISTER_PCI:
    case RUX_REGISTER_PCI_EXPRESS:
    case RUX_REGISTER_MULTIPLE:
        return {8, 7, 2, 0};
    case RUX_REGISTER_PHY:
    case RUX_REGISTER_EEPROM:
        return {4, 6, 4, 2};
    case RUX_REGISTER_ANALOG:
        return {2, 6, 2, 0};
    default:
        return {0, 0, 0, 0};
    }
}

// Digits a multiple table's item shows: those of its field, at most the
// digits of its kind's registers.
u8 _RuxMultipleItemWidth(const _RUX_REGISTER_ITEM* item) {
    u8 limit = 8;
    if (item->Kind == RUX_REGISTER_PHY || item->Kind == RUX_REGISTER_EEPROM) {
        limit = 4;
    } else if (item->Kind == RUX_REGISTER_ANALOG) {
        limit = 2;
    }
    const u8 width = RuxGetMinWidth(item->BitCount);
    return width == 0 || width > limit ? limit : width;
}

}  // namespace

_RUX_REGISTER_TABLE* RuxCreateRegisterTable(OXA_ADAPTER_HANDLE adapter, u32 kind, u32 columns, const char* title,
                                            u8 readOnly) {
    return _RuxNewTable(adapter, kind, columns, title, nullptr, readOnly);
}

_RUX_REGISTER_TABLE* RuxCreateRegisterTableWithAction(OXA_ADAPTER_HANDLE adapter, u32 kind, u32 columns,
                                                      const char* title, _RUX_SCREEN_ACTION* action, u8 readOnly) {
    return _RuxNewTable(adapter, kind, columns, title, action, readOnly);
}

OXA_STATUS RuxAddItemToRegisterTableWithExtras(_RUX_REGISTER_TABLE* table, u32 offset, u32 page, u8 bitStart,
                                               u8 bitCount, u32 kind, const char* description, u8 showOffset,
                                               u8 showDescription) {
    if (table == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    _RUX_REGISTER_ITEM* item = static_cast<_RUX_REGISTER_ITEM*>(_RuxAllocateMemory(sizeof(_RUX_REGISTER_ITEM)));
    if (item == nullptr) {
        return RUX_STATUS_ALLOCATION();
    }
    RuxInitializeControl(&item->Value, RUX_CONTROL_SELECTABLE, 1);
    table->ItemCount++;
    snprintf(item->Offset.Text, sizeof(item->Offset.Text), "%u", static_cast<unsigned>(offset));
    snprintf(item->Description.Text, sizeof(item->Description.Text), "%s", description != nullptr ? description : "");
    item->Offset.Visible = showOffset;
    item->Description.Visible = showDescription;
    item->Page = page;
    item->BitStart = bitStart;
    item->BitCount = bitCount;
    item->Kind = kind;
    item->Value.Tag = offset;
    item->Value.UserData = item;
    item->Value.Action = _RuxPopUpOfKind(kind);
    if (table->FirstItem == nullptr) {
        table->FirstItem = item;
        return OXA_SUCCESS;
    }
    _RUX_REGISTER_ITEM* tail = table->FirstItem;
    while (tail->Next != nullptr) {
        tail = tail->Next;
    }
    tail->Next = item;
    item->Previous = tail;
    return OXA_SUCCESS;
}

OXA_STATUS RuxAddItemToRegisterTable(_RUX_REGISTER_TABLE* table, u32 offset, const char* description, u8 showOffset,
                                     u8 showDescription) {
    return RuxAddItemToRegisterTableWithExtras(table, offset, 0, 0, 0, RUX_REGISTER_MAC, description, showOffset,
                                               showDescription);
}

u32 RuxFreeRegisterTable(_RUX_REGISTER_TABLE* table) {
    if (table == nullptr) {
        return 0;
    }
    _RUX_REGISTER_ITEM* item = table->FirstItem;
    while (item != nullptr) {
        _RUX_REGISTER_ITEM* next = item->Next;
        _RuxFreeMemory(item);
        item = next;
    }
    _RuxFreeMemory(table);
    return 0;
}

u32 _RuxWhatIsTheLargestDescriptionWidth(_RUX_REGISTER_TABLE* table, u32 from, u32 to) {
    if (table == nullptr) {
        return 0;
    }
    u32 longest = 0;
    u32 index = 0;
    for (_RUX_REGISTER_ITEM* item = table->FirstItem; item != nullptr; item = item->Next, index++) {
        if (from != to && (index < from || index >= to)) {
            continue;
        }
        const u32 length = static_cast<u32>(strlen(item->Description.Text));
        if (length > longest) {
            longest = length;
        }
    }
    return longest;
}

void _RuxRecordLabelRowAndColumn(_RUX_REGISTER_ITEM* item, u8 row, u8 descriptionColumn, u8 offsetColumn,
                                 u8 valueColumn, u8 valueWidth) {
    item->Description.Row = row;
    item->Description.Column = descriptionColumn;
    item->Offset.Row = row;
    item->Offset.Column = offsetColumn;
    item->Value.Row = row;
    item->Value.Column = valueColumn;
    item->Value.Width = valueWidth;
}

void _RuxRecordLabelRowAndColumnWithMultipleWidth(_RUX_REGISTER_ITEM* item, u8 row, u8 descriptionColumn,
                                                  u8 offsetColumn, u8 valueEnd) {
    const u8 width = _RuxMultipleItemWidth(item);
    _RuxRecordLabelRowAndColumn(item, row, descriptionColumn, offsetColumn, static_cast<u8>(valueEnd - width), width);
}

OXA_STATUS RuxFormatRegisterTable(_RUX_REGISTER_TABLE* table) {
    if (table == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    u32 n = 0;
    u8 anyDescription = 0;
    u8 anyOffset = 0;
    for (_RUX_REGISTER_ITEM* item = table->FirstItem; item != nullptr; item = item->Next) {
        n++;
        anyDescription |= item->Description.Visible;
        anyOffset |= item->Offset.Visible;
    }
    const u32 h = n / 2;
    const _RUX_TABLE_WIDTHS widths = _RuxWidthsOfKind(table->Kind);
    const u32 v = widths.Value;
    const u32 o = widths.Offset;
    u32 mode = table->Columns;
    if (mode == 0) {
        mode = widths.RowsAdded + n > 20 ? 2 : 1;
    }
    if (mode != 1 && mode != 2) {
        return OXA_SUCCESS;
    }
    u32 d1;
    u32 d2 = 0;
    u32 width;
    if (mode == 1) {
        d1 = _RuxWhatIsTheLargestDescriptionWidth(table, 0, 0);
        width = v + 4 + (anyOffset ? o : 0) + (anyDescription ? d1 : 0);
    } else {
        // An empty range (from equal to to) means every item, so a column
        // without items gets no width of its own.
        d1 = h == 0 ? 0 : _RuxWhatIsTheLargestDescriptionWidth(table, 0, h);
        d2 = h == n ? 0 : _RuxWhatIsTheLargestDescriptionWidth(table, h, n);
        width = 2 * v + 4 + (anyOffset ? 2 * o : 0) + (anyDescription ? d1 + d2 : 0);
    }
    if (width > 75) {
        RuxShowError("Internal Error: Screen exceeds horizontal columns by %d characters",
                     static_cast<int>(width - 75));
        return RUX_STATUS_SCREEN_TOO_WIDE();
    }
    const u8 multiple = table->Kind == RUX_REGISTER_MULTIPLE;
    const u32 c2 = d1 + o + 6 + v;
    u32 index = 0;
    for (_RUX_REGISTER_ITEM* item = table->FirstItem; item != nullptr; item = item->Next, index++) {
        const u8 second = mode == 2 && index >= h;
        const u8 row = static_cast<u8>(widths.FirstRow + (second ? index - h : index));
        const u32 descriptionColumn = second ? c2 : 2;
        const u32 d = second ? d2 : d1;
        const u32 offsetColumn = descriptionColumn + d + 1;
        const u32 valueColumn = descriptionColumn + d + o + 2;
        if (multiple) {
            _RuxRecordLabelRowAndColumnWithMultipleWidth(item, row, static_cast<u8>(descriptionColumn),
                                                         static_cast<u8>(offsetColumn),
                                                         static_cast<u8>(valueColumn + 8));
        } else {
            _RuxRecordLabelRowAndColumn(item, row, static_cast<u8>(descriptionColumn), static_cast<u8>(offsetColumn),
                                        static_cast<u8>(valueColumn), static_cast<u8>(v));
        }
    }
    table->Columns = mode;
    return OXA_SUCCESS;
}

void _RuxWriteRegisterDump(_RUX_REGISTER_TABLE* table, FILE* file) {
    if (table == nullptr || file == nullptr || table->FirstItem == nullptr) {
        return;
    }
    const char* title;
    switch (table->Kind) {
    case RUX_REGISTER_MAC:
    case RUX_REGISTER_INDEXED_MAC:
        title = "MAC Registers\n";
        break;
    case RUX_REGISTER_PHY:
        title = "PHY Registers\n";
        break;
    case RUX_REGISTER_ANALOG:
        title = "Analog Registers\n";
        break;
    case RUX_REGISTER_PCI:
        title = "Pci Registers\n";
        break;
    case RUX_REGISTER_PCI_EXPRESS:
        title = "Pci(e) Registers\n";
        break;
    case RUX_REGISTER_EEPROM:
        title = "Eeprom Values\n";
        break;
    case RUX_REGISTER_MULTIPLE:
        title = "Register Contents\n";
        break;
    default:
        return;
    }
    const u8 phy = table->Kind == RUX_REGISTER_PHY;
    fputs(title, file);
    fputs(phy ? "Offset   Value\n" : "Offset   Value     Description\n", file);
    for (_RUX_REGISTER_ITEM* item = table->FirstItem; item != nullptr; item = item->Next) {
        char offset[16];
        snprintf(offset, sizeof(offset), "%05lx", strtoul(item->Offset.Text, nullptr, 10));
        RuxStrUpper(offset);
        if (phy) {
            fprintf(file, "0x%s  %s\n", offset, item->Value.Text);
        } else {
            fprintf(file, "0x%s  %s  %s\n", offset, item->Value.Text, item->Description.Text);
        }
    }
}

void RuxDumpRegisterImageToFile(_RUX_REGISTER_TABLE* table) {
    if (table == nullptr) {
        return;
    }
    char name[80];
    snprintf(name, sizeof(name), "%s",
             RuxInputBox("Please enter filename to dump contents:", nullptr, RUX_MB_STYLE_NORMAL));
    if (name[0] == '\0') {
        return;
    }
    // Opened without following a link at that name, so a planted link
    // cannot turn the truncation onto another file.
    FILE* file = _RuxLinuxCreateFileNoFollow(name);
    if (file == nullptr) {
        RuxMessageBox("Cannot open file for writing.", RUX_MB_OK, RUX_MB_STYLE_ERROR);
        return;
    }
    RuxShowEventBox("Dumping Contents...", 0, 0, 255, 255);
    _RuxWriteRegisterDump(table, file);
    fclose(file);
    RuxHideEventBox();
}
