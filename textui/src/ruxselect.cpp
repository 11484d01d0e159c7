// Selection screens: lists in a box or across the top as a bar, moved with
// the arrow and page keys, chosen with Enter or a hot key, with extended
// descriptions and trigger keys; menus filled from a static table.
#include "textui/src/rux.h"
#include "textui/src/ruxhelper_i.h"

#include <cstring>

namespace {

u8 _RuxUpper(u8 c) {
    return c >= 'a' && c <= 'z' ? static_cast<u8>(c - 'a' + 'A') : c;
}

u32 _RuxBorderColour(const _RUX_SELECTION_SCREEN* screen, u32 which) {
    if (screen->BorderColors != nullptr) {
        return screen->BorderColors[which];
    }
    return which == 0 ? RuxGetColorSchemeBoxBorderBackground() : RuxGetColorSchemeBoxBorderForeground();
}

u32 _RuxPanelColour(const _RUX_SELECTION_SCREEN* screen, u32 which) {
    if (screen->PanelColors != nullptr) {
        return screen->PanelColors[which];
    }
    return which == 0 ? RuxGetColorSchemePanelBackground() : RuxGetColorSchemePanelText();
}

// Pages are in use when page rows are set and fewer than the items.
u8 _RuxPagesUsed(const _RUX_SELECTION_SCREEN* screen) {
    return screen->PageRows != 0 && screen->PageRows < screen->ItemCount;
}

_RUX_SELECTION_ITEM* _RuxItemAt(const _RUX_SELECTION_SCREEN* screen, u32 index) {
    _RUX_SELECTION_ITEM* item = screen->Items;
    for (u32 i = 0; item != nullptr && i < index; i++) {
        item = item->Next;
    }
    return item;
}

_RUX_SELECTION_ITEM* _RuxItemOfControl(const _RUX_SELECTION_SCREEN* screen, const _RUX_CONTROL* control) {
    for (_RUX_SELECTION_ITEM* item = screen->Items; item != nullptr; item = item->Next) {
        if (item->Control == control) {
            return item;
        }
    }
    return nullptr;
}

void _RuxDrawItem(const _RUX_SELECTION_SCREEN* screen, const _RUX_SELECTION_ITEM* item, u8 highlighted) {
    _RUX_CONTROL* control = item->Control;
    if (!control->Visible) {
        return;
    }
    RuxShowCursor(0);
    const u32 savedForeground = Global_CurrentForegroundColor;
    const u32 savedBackground = Global_CurrentBackgroundColor;
    const size_t length = strlen(control->Text);
    if (length > control->Width) {
        control->Width = static_cast<u8>(length);
    }
    u32 width = control->Width;
    if (control->Column + width > 79) {
        width = control->Column < 79 ? 79u - control->Column : 0u;
    }
    char shown[80];
    snprintf(shown, sizeof(shown), "%-*.*s", static_cast<int>(width), static_cast<int>(width), control->Text);
    if (highlighted) {
        RuxSetForegroundColor(control->FocusForeground);
        RuxSetBackgroundColor(control->FocusBackground);
        RuxPrintTextAt(control->Row, control->Column, "%s", shown);
    } else {
        const char* hot = nullptr;
        if (screen->HotKeysOn && control->HotKey != 0) {
            for (const char* c = shown; *c != '\0'; c++) {
                if (_RuxUpper(static_cast<u8>(*c)) == _RuxUpper(control->HotKey)) {
                    hot = c;
                    break;
                }
            }
        }
        RuxSetForegroundColor(control->NormalForeground);
        RuxSetBackgroundColor(control->NormalBackground);
        if (hot == nullptr) {
            RuxPrintTextAt(control->Row, control->Column, "%s", shown);
        } else {
            const int before = static_cast<int>(hot - shown);
            RuxPrintTextAt(control->Row, control->Column, "%.*s", before, shown);
            RuxSetForegroundColor(RuxGetColorSchemeHotkeyTextColor());
            RuxSetBackgroundColor(RuxGetColorSchemeHotkeyBackgroundColor());
            RuxPrintTextAt(control->Row, static_cast<u8>(control->Column + before), "%c", *hot);
            RuxSetForegroundColor(control->NormalForeground);
            RuxSetBackgroundColor(control->NormalBackground);
            RuxPrintTextAt(control->Row, static_cast<u8>(control->Column + before + 1), "%s", hot + 1);
        }
    }
    RuxSetForegroundColor(savedForeground);
    RuxSetBackgroundColor(savedBackground);
}

// Shows (or, erase set, blanks in the item colours) an item's extended
// description; the cursor and the current colours are put back.
void _RuxShowDescription(const _RUX_SELECTION_SCREEN* screen, const _RUX_SELECTION_ITEM* item, u8 erase) {
    if (item == nullptr || item->ExtendedDescription == nullptr) {
        return;
    }
    u8 row = 0;
    u8 column = 0;
    RuxGetCursorPosition(&row, &column);
    const u32 savedForeground = Global_CurrentForegroundColor;
    const u32 savedBackground = Global_CurrentBackgroundColor;
    if (erase) {
        size_t length = strlen(item->ExtendedDescription);
        if (length > 80) {
            length = 80;
        }
        char blank[81];
        memset(blank, ' ', length);
        blank[length] = '\0';
        RuxSetForegroundColor(screen->ItemForeground);
        RuxSetBackgroundColor(screen->ItemBackground);
        RuxPrintTextAt(screen->DescriptionRow, screen->DescriptionColumn, "%s", blank);
    } else {
        RuxSetForegroundColor(screen->DescriptionForeground);
        RuxSetBackgroundColor(screen->DescriptionBackground);
        RuxPrintTextAt(screen->DescriptionRow, screen->DescriptionColumn, "%s", item->ExtendedDescription);
    }
    RuxSetForegroundColor(savedForeground);
    RuxSetBackgroundColor(savedBackground);
    RuxSetCursorPosition(row, column);
}

void _RuxRedrawPage(_RUX_SELECTION_SCREEN* screen) {
    if (screen->BorderOn && !screen->FullScreen) {
        RuxDrawBox(&screen->Box);
    }
    for (_RUX_SELECTION_ITEM* item = screen->Items; item != nullptr; item = item->Next) {
        _RuxDrawItem(screen, item, 0);
    }
}

OXA_STATUS _RuxRegisterTrigger(_RUX_SELECTION_SCREEN* screen, RUX_SELECTION_TRIGGER function, i32 key, OXA_UPTR context,
                               u8 ascii) {
    if (screen == nullptr || function == nullptr) {
        return 1;
    }
    if (screen->TriggerCount >= RUX_SELECTION_TRIGGERS) {
        return RUX_STATUS_OUT_OF_RANGE();
    }
    const u32 i = screen->TriggerCount++;
    screen->TriggerFunctions[i] = function;
    // Keys are matched upper-cased, so a printable trigger is stored so.
    screen->TriggerKeys[i].Code = ascii ? _RuxUpper(static_cast<u8>(key)) : static_cast<u8>(key);
    screen->TriggerKeys[i].AsciiFlag = ascii;
    screen->TriggerContexts[i] = context;
    return OXA_SUCCESS;
}

}  // namespace

// ---- Building and reading ----

OXA_STATUS RuxInitializeSelectionScreen(_RUX_SELECTION_SCREEN* screen) {
    if (screen == nullptr) {
        return 1;
    }
    memset(screen, 0, sizeof(*screen));
    const _RUX_COLOR_SCHEME* scheme = Global_CurrentColorScheme;
    screen->BorderOn = scheme != nullptr && scheme->BoxBorderOn;
    screen->PanelOn = scheme != nullptr && scheme->PanelsOn;
    screen->ShadowOn = scheme != nullptr && scheme->ShadowsOn;
    screen->Centered = 1;
    screen->DescriptionRow = static_cast<u8>(Global_MaxRows - 2);
    screen->DescriptionColumn = 2;
    screen->ItemForeground = RuxGetColorSchemeForeground();
    screen->ItemBackground = RuxGetColorSchemeBackground();
    screen->DescriptionForeground = screen->ItemForeground;
    screen->DescriptionBackground = screen->ItemBackground;
    screen->BorderColors = static_cast<u32*>(_RuxAllocateMemory(2 * sizeof(u32)));
    screen->PanelColors = static_cast<u32*>(_RuxAllocateMemory(2 * sizeof(u32)));
    if (screen->BorderColors == nullptr || screen->PanelColors == nullptr) {
        // Drawing falls back to the scheme's colours.
        _RuxFreeMemory(screen->BorderColors);
        _RuxFreeMemory(screen->PanelColors);
        screen->BorderColors = screen->PanelColors = nullptr;
        return RUX_STATUS_ALLOCATION();
    }
    screen->BorderColors[0] = RuxGetColorSchemeBoxBorderBackground();
    screen->BorderColors[1] = RuxGetColorSchemeBoxBorderForeground();
    screen->PanelColors[0] = RuxGetColorSchemePanelBackground();
    screen->PanelColors[1] = RuxGetColorSchemePanelText();
    return OXA_SUCCESS;
}

OXA_STATUS RuxAddSelectionScreenItem(_RUX_SELECTION_SCREEN* screen, const char* label, u8 makeCurrent, u8 hotKey,
                                     u8* newIndex) {
    if (screen == nullptr) {
        return 1;
    }
    // An index of 255 would read as Esc, and more would wrap to another item.
    if (screen->ItemCount >= RUX_SELECTION_MAX_ITEMS) {
        return RUX_STATUS_OUT_OF_RANGE();
    }
    _RUX_CONTROL* control = static_cast<_RUX_CONTROL*>(_RuxAllocateMemory(sizeof(_RUX_CONTROL)));
    if (control == nullptr) {
        return 1;
    }
    _RUX_SELECTION_ITEM* item = static_cast<_RUX_SELECTION_ITEM*>(_RuxAllocateMemory(sizeof(_RUX_SELECTION_ITEM)));
    if (item == nullptr) {
        _RuxFreeMemory(control);
        return RUX_STATUS_ALLOCATION();
    }
    RuxInitializeControl(control, RUX_CONTROL_SELECTABLE, 1);
    control->Row = 0;
    control->Column = 0;
    snprintf(control->Text, sizeof(control->Text), "%.79s", label != nullptr ? label : "");
    control->HotKey = hotKey;
    control->Value = screen->ItemCount;
    control->Width = static_cast<u8>(strlen(control->Text));
    control->NormalForeground = screen->ItemForeground;
    control->NormalBackground = screen->ItemBackground;
    item->Control = control;
    item->HotKey = hotKey;
    _RUX_SELECTION_ITEM** tail = &screen->Items;
    while (*tail != nullptr) {
        tail = &(*tail)->Next;
    }
    *tail = item;
    const u8 index = static_cast<u8>(screen->ItemCount);
    screen->ItemCount++;
    if (makeCurrent) {
        screen->CurrentItem = index;
    }
    if (newIndex != nullptr) {
        *newIndex = index;
    }
    return OXA_SUCCESS;
}

OXA_STATUS RuxDeleteSelectionScreenItem(_RUX_SELECTION_SCREEN* screen, u8 index) {
    if (screen == nullptr || index >= screen->ItemCount) {
        return 1;
    }
    _RUX_SELECTION_ITEM** link = &screen->Items;
    for (u32 i = 0; i < index; i++) {
        link = &(*link)->Next;
    }
    _RUX_SELECTION_ITEM* item = *link;
    *link = item->Next;
    // Links of the others that named the deleted control point back at
    // their own, so the next show links them anew instead of following it.
    for (_RUX_SELECTION_ITEM* other = screen->Items; other != nullptr; other = other->Next) {
        _RUX_CONTROL* c = other->Control;
        if (c->Up == item->Control)
            c->Up = c;
        if (c->Down == item->Control)
            c->Down = c;
        if (c->Left == item->Control)
            c->Left = c;
        if (c->Right == item->Control)
            c->Right = c;
    }
    _RuxFreeMemory(item->ExtendedDescription);
    _RuxFreeMemory(item->Control);
    _RuxFreeMemory(item);
    screen->ItemCount--;
    return OXA_SUCCESS;
}

OXA_STATUS RuxFreeSelectionScreen(_RUX_SELECTION_SCREEN* screen) {
    if (screen == nullptr) {
        return 1;
    }
    _RUX_SELECTION_ITEM* item = screen->Items;
    while (item != nullptr) {
        _RUX_SELECTION_ITEM* next = item->Next;
        _RuxFreeMemory(item->ExtendedDescription);
        _RuxFreeMemory(item->Control);
        _RuxFreeMemory(item);
        item = next;
    }
    screen->Items = nullptr;
    _RuxFreeMemory(screen->BorderColors);
    _RuxFreeMemory(screen->PanelColors);
    screen->BorderColors = screen->PanelColors = nullptr;
    screen->ItemCount = 0;
    screen->CurrentItem = 0;
    return OXA_SUCCESS;
}

u8 RuxGetSelectionScreenItemCount(_RUX_SELECTION_SCREEN* screen) {
    return screen == nullptr ? 0 : static_cast<u8>(screen->ItemCount);
}

OXA_STATUS RuxSetSelectionScreenItem(_RUX_SELECTION_SCREEN* screen, u8 index) {
    if (screen == nullptr || index >= screen->ItemCount) {
        return 1;
    }
    screen->CurrentItem = index;
    return OXA_SUCCESS;
}

_RUX_SELECTION_ITEM* RuxGetSelectionScreenItem(_RUX_SELECTION_SCREEN* screen, u8 index) {
    if (screen == nullptr || index >= screen->ItemCount) {
        return nullptr;
    }
    return _RuxItemAt(screen, index);
}

OXA_STATUS RuxGetSelectionItemDescription(_RUX_SELECTION_SCREEN* screen, u8 index, char* label) {
    _RUX_SELECTION_ITEM* item = RuxGetSelectionScreenItem(screen, index);
    if (item == nullptr || label == nullptr) {
        return 1;
    }
    snprintf(label, 80, "%s", item->Control->Text);
    return OXA_SUCCESS;
}

OXA_STATUS RuxSetSelectionItemExtendedDescription(_RUX_SELECTION_SCREEN* screen, u8 index, const char* text) {
    _RUX_SELECTION_ITEM* item = RuxGetSelectionScreenItem(screen, index);
    if (item == nullptr || text == nullptr) {
        return 1;
    }
    char* copy = static_cast<char*>(_RuxAllocateMemory(80));
    if (copy == nullptr) {
        return RUX_STATUS_ALLOCATION();
    }
    snprintf(copy, 80, "%.79s", text);
    _RuxFreeMemory(item->ExtendedDescription);
    item->ExtendedDescription = copy;
    return OXA_SUCCESS;
}

OXA_STATUS RuxSetSelectionScreenTitle(_RUX_SELECTION_SCREEN* screen, const char* text) {
    if (screen == nullptr || text == nullptr) {
        return 1;
    }
    snprintf(screen->Title, sizeof(screen->Title), "%.79s", text);
    return OXA_SUCCESS;
}

// ---- Appearance ----

OXA_STATUS RuxSetSelectionScreenAppearance(_RUX_SELECTION_SCREEN* screen, u8 fullScreen, u8 useScheme, u32 background,
                                           u32 foreground) {
    if (screen == nullptr) {
        return 1;
    }
    screen->FullScreen = fullScreen;
    if (useScheme) {
        screen->ItemForeground = RuxGetColorSchemeForeground();
        screen->ItemBackground = RuxGetColorSchemeBackground();
    } else {
        screen->ItemForeground = foreground;
        screen->ItemBackground = background;
    }
    for (_RUX_SELECTION_ITEM* item = screen->Items; item != nullptr; item = item->Next) {
        item->Control->NormalForeground = screen->ItemForeground;
        item->Control->NormalBackground = screen->ItemBackground;
    }
    if (fullScreen) {
        screen->ShadowOn = 0;
    }
    return OXA_SUCCESS;
}

OXA_STATUS RuxEnableSelectionHotKeys(_RUX_SELECTION_SCREEN* screen, u32 on) {
    if (screen == nullptr) {
        return 1;
    }
    screen->HotKeysOn = on != 0;
    return OXA_SUCCESS;
}

OXA_STATUS RuxEnableSelectionScreenBorder(_RUX_SELECTION_SCREEN* screen, u32 on, i32 foreground, i32 background) {
    if (screen == nullptr) {
        return 1;
    }
    screen->BorderOn = on != 0;
    if (on && screen->BorderColors != nullptr) {
        screen->BorderColors[0] =
            background == 255 ? RuxGetColorSchemeBoxBorderBackground() : static_cast<u32>(background);
        screen->BorderColors[1] =
            foreground == 255 ? RuxGetColorSchemeBoxBorderForeground() : static_cast<u32>(foreground);
    }
    return OXA_SUCCESS;
}

OXA_STATUS RuxEnableSelectionScreenPanel(_RUX_SELECTION_SCREEN* screen, u32 on, i32 foreground, i32 background) {
    if (screen == nullptr) {
        return 1;
    }
    screen->PanelOn = on != 0;
    if (on && screen->PanelColors != nullptr) {
        screen->PanelColors[0] = background == 255 ? RuxGetColorSchemePanelBackground() : static_cast<u32>(background);
        screen->PanelColors[1] = foreground == 255 ? RuxGetColorSchemePanelText() : static_cast<u32>(foreground);
    }
    return OXA_SUCCESS;
}

OXA_STATUS RuxSetSelectionDescriptionPosition(_RUX_SELECTION_SCREEN* screen, u8 row, u8 column) {
    if (screen == nullptr || row >= Global_MaxRows || column > 79) {
        return RUX_STATUS_OUT_OF_RANGE();
    }
    screen->DescriptionRow = row;
    screen->DescriptionColumn = column;
    return OXA_SUCCESS;
}

OXA_STATUS RuxSetSelectionExtendedDescriptionColors(_RUX_SELECTION_SCREEN* screen, u32 foreground, u32 background) {
    if (screen == nullptr || foreground > 16) {
        return 1;
    }
    screen->DescriptionForeground = foreground;
    screen->DescriptionBackground = background;
    return OXA_SUCCESS;
}

OXA_STATUS RuxRegisterSelectionTriggerKey(_RUX_SELECTION_SCREEN* screen, RUX_SELECTION_TRIGGER function, i32 key,
                                          OXA_UPTR context) {
    return _RuxRegisterTrigger(screen, function, key, context, 1);
}

OXA_STATUS RuxRegisterSelectionTriggerNonPrintableKey(_RUX_SELECTION_SCREEN* screen, RUX_SELECTION_TRIGGER function,
                                                      i32 key, OXA_UPTR context) {
    return _RuxRegisterTrigger(screen, function, key, context, 0);
}

// ---- Showing ----

void _RuxSelectionScroll(_RUX_SELECTION_SCREEN* screen, _RUX_SELECTION_ITEM* target, u8 down) {
    if (!_RuxPagesUsed(screen) || target == nullptr || target->Control->Visible) {
        return;
    }
    u32 index = 0;
    for (_RUX_SELECTION_ITEM* item = screen->Items; item != nullptr && item != target; item = item->Next) {
        index++;
    }
    for (_RUX_SELECTION_ITEM* item = screen->Items; item != nullptr; item = item->Next) {
        item->Control->Visible = 0;
    }
    const u8 base = screen->Items->Control->Row;
    const u32 rows = screen->PageRows;
    const u32 first = down ? (index + 1 >= rows ? index + 1 - rows : 0) : index;
    _RUX_SELECTION_ITEM* item = _RuxItemAt(screen, first);
    for (u32 i = 0; i < rows && item != nullptr; i++, item = item->Next) {
        item->Control->Row = static_cast<u8>(base + i);
        item->Control->Visible = 1;
    }
    // The first item keeps the list's top row as the base of later moves.
    if (!screen->Items->Control->Visible) {
        screen->Items->Control->Row = base;
    }
}

u8 _RuxSelectionScreenBegin(_RUX_SELECTION_SCREEN* screen) {
    if (screen->ItemCount == 0) {
        return 255;
    }
    if (screen->CurrentItem >= screen->ItemCount) {
        screen->CurrentItem = 0;
    }
    _RUX_SELECTION_ITEM* current = _RuxItemAt(screen, screen->CurrentItem);
    if (_RuxPagesUsed(screen) && screen->CurrentItem >= screen->PageRows) {
        _RuxSelectionScroll(screen, current, 1);
        _RuxRedrawPage(screen);
    }
    _RuxDrawItem(screen, current, 1);
    _RuxShowDescription(screen, current, 0);
    auto moveTo = [&](_RUX_SELECTION_ITEM* target, u8 down) {
        _RuxShowDescription(screen, current, 1);
        _RuxDrawItem(screen, current, 0);
        if (!target->Control->Visible) {
            _RuxSelectionScroll(screen, target, down);
            _RuxRedrawPage(screen);
        }
        current = target;
        _RuxDrawItem(screen, current, 1);
        _RuxShowDescription(screen, current, 0);
    };
    for (;;) {
        _RUX_KEY key;
        memset(&key, 0, sizeof(key));
        RuxWaitForKeyPress(&key);
        _RUX_CONTROL* control = current->Control;
        if (key.AsciiFlag == 0) {
            _RUX_CONTROL* neighbour = nullptr;
            u8 down = 1;
            switch (key.Code) {
            case RUX_KEY_RIGHT:
                neighbour = control->Right;
                break;
            case RUX_KEY_LEFT:
                neighbour = control->Left;
                down = 0;
                break;
            case RUX_KEY_DOWN:
                neighbour = control->Down;
                break;
            case RUX_KEY_UP:
                neighbour = control->Up;
                down = 0;
                break;
            case RUX_KEY_PGDN:
            case RUX_KEY_PGUP: {
                down = key.Code == RUX_KEY_PGDN;
                const u32 step = _RuxPagesUsed(screen) ? screen->PageRows - 1u : screen->ItemCount - 1u;
                _RUX_CONTROL* target = control;
                for (u32 i = 0; i < step; i++) {
                    _RUX_CONTROL* next = down ? target->Down : target->Up;
                    if (next == nullptr || next == target) {
                        break;
                    }
                    target = next;
                }
                neighbour = target;
                break;
            }
            default:
                break;
            }
            if (neighbour != nullptr && neighbour != control) {
                _RUX_SELECTION_ITEM* target = _RuxItemOfControl(screen, neighbour);
                if (target != nullptr) {
                    moveTo(target, down);
                    continue;
                }
            }
        } else if (key.Code == RUX_KEY_ENTER) {
            _RuxShowDescription(screen, current, 1);
            return static_cast<u8>(control->Value);
        }
        // Triggers, then Esc, then hot keys.
        u8 triggered = 0;
        for (u32 i = 0; i < screen->TriggerCount; i++) {
            const _RUX_KEY* trigger = &screen->TriggerKeys[i];
            if (trigger->AsciiFlag == key.AsciiFlag && trigger->Code == _RuxUpper(key.Code)) {
                screen->TriggerFunctions[i](screen->TriggerContexts[i], static_cast<u8>(control->Value));
                triggered = 1;
                break;
            }
        }
        if (triggered) {
            if (screen->ExitAfterTrigger) {
                return 255;
            }
            continue;
        }
        if (key.AsciiFlag == 0 && key.Code == RUX_KEY_ESC) {
            _RuxShowDescription(screen, current, 1);
            return 255;
        }
        if (screen->HotKeysOn && key.AsciiFlag != 0) {
            for (_RUX_SELECTION_ITEM* item = screen->Items; item != nullptr; item = item->Next) {
                if (item->HotKey != 0 && _RuxUpper(item->HotKey) == _RuxUpper(key.Code)) {
                    _RuxShowDescription(screen, current, 1);
                    return static_cast<u8>(item->Control->Value);
                }
            }
        }
    }
}

OXA_STATUS RuxShowSelectionScreen(_RUX_SELECTION_SCREEN* screen, u8* result) {
    if (screen == nullptr || result == nullptr) {
        return 1;
    }
    const u32 shown = _RuxPagesUsed(screen) ? screen->PageRows : screen->ItemCount;
    i32 width = 0;
    for (_RUX_SELECTION_ITEM* item = screen->Items; item != nullptr; item = item->Next) {
        const i32 length = static_cast<i32>(strlen(item->Control->Text));
        width = length > width ? length : width;
    }
    width = width > 79 ? 79 : width;
    i32 rows = static_cast<i32>(shown);
    i32 top = screen->TopRow;
    i32 left = screen->LeftColumn;
    const u8 panel = screen->BorderOn && screen->PanelOn && !screen->FullScreen;
    memset(&screen->Box, 0, sizeof(screen->Box));
    if (screen->FullScreen) {
        RuxClearScreen();
        if (screen->BorderOn) {
            const u32 border[2] = {_RuxBorderColour(screen, 0), _RuxBorderColour(screen, 1)};
            _RUX_BOX whole;
            memset(&whole, 0, sizeof(whole));
            whole.BottomRow = static_cast<u8>(Global_MaxRows - 1);
            whole.RightColumn = 79;
            whole.Fill = 1;
            whole.FillColor = screen->ItemBackground;
            whole.BorderColors = border;
            RuxDrawBox(&whole);
        }
        if (screen->Centered) {
            left = (80 - width) / 2;
            top = (Global_MaxRows - rows) / 2;
        }
    } else {
        if (width < screen->MinimumWidth) {
            width = screen->MinimumWidth;
        }
        if (screen->BorderOn) {
            width += 2;
            rows += 2;
            if (screen->PanelOn) {
                width += 2;
                rows += 2;
            }
        }
        width = width > 79 ? 79 : width;
        rows = rows > Global_MaxRows ? Global_MaxRows : rows;
        if (!screen->ShadowOn) {
            width--;
            rows--;
        }
        if (screen->Centered) {
            left = (80 - width) / 2;
            top = (Global_MaxRows - rows) / 2;
        }
        // The box is drawn again while the list is up, so its colours are
        // the screen's own blocks; without them, the scheme's.
        static u32 schemeBorder[2];
        static u32 schemePanel;
        schemeBorder[0] = RuxGetColorSchemeBoxBorderBackground();
        schemeBorder[1] = RuxGetColorSchemeBoxBorderForeground();
        schemePanel = RuxGetColorSchemePanelBackground();
        _RUX_BOX* box = &screen->Box;
        box->TopRow = static_cast<u8>(top);
        box->LeftColumn = static_cast<u8>(left);
        box->BottomRow = static_cast<u8>(top + rows);
        box->RightColumn = static_cast<u8>(left + width);
        box->Fill = 1;
        box->FillColor = screen->ItemBackground;
        box->Shadow = screen->ShadowOn;
        box->Title = screen->Title[0] != '\0' ? screen->Title : nullptr;
        box->BorderColors = screen->BorderColors != nullptr ? screen->BorderColors : schemeBorder;
        const u32* panelColour = screen->PanelColors != nullptr ? &screen->PanelColors[0] : &schemePanel;
        box->PanelColor = screen->PanelOn ? panelColour : nullptr;
        if (screen->BorderOn) {
            RuxDrawBox(box);
        }
    }
    const i32 inset = screen->FullScreen && !screen->BorderOn ? 0 : (panel ? 2 : 1);
    const i32 originRow = top + inset;
    const i32 originColumn = left + inset;
    u32 i = 0;
    _RUX_CONTROL* previous = nullptr;
    for (_RUX_SELECTION_ITEM* item = screen->Items; item != nullptr; item = item->Next, i++) {
        _RUX_CONTROL* control = item->Control;
        if (control->Column == 0) {
            control->Column = static_cast<u8>(originColumn);
        }
        if (control->Row == 0) {
            control->Row = static_cast<u8>(originRow + static_cast<i32>(i));
        }
        if (panel) {
            control->NormalForeground = _RuxPanelColour(screen, 1);
            control->NormalBackground = _RuxPanelColour(screen, 0);
        } else {
            control->NormalForeground = screen->ItemForeground;
            control->NormalBackground = screen->ItemBackground;
        }
        control->Value = i;
        if (previous != nullptr && control->Up == control) {
            control->Up = previous;
            if (previous->Down == previous) {
                previous->Down = control;
            }
        }
        control->Visible = i < shown;
        _RuxDrawItem(screen, item, 0);
        previous = control;
    }
    *result = _RuxSelectionScreenBegin(screen);
    return OXA_SUCCESS;
}

OXA_STATUS RuxShowSelectionScreenAsBar(_RUX_SELECTION_SCREEN* screen, u8* result) {
    if (screen == nullptr || result == nullptr) {
        return 1;
    }
    const u8 border = Global_CurrentColorScheme != nullptr && Global_CurrentColorScheme->ScreenBorderOn;
    const u8 row = border ? 1 : 0;
    const u32 savedForeground = Global_CurrentForegroundColor;
    const u32 savedBackground = Global_CurrentBackgroundColor;
    if (screen->PanelOn) {
        RuxSetBackgroundColor(_RuxPanelColour(screen, 0));
        RuxPrintTextAt(row, border ? 1 : 0, "%*s", border ? 78 : 80, "");
        RuxSetForegroundColor(savedForeground);
        RuxSetBackgroundColor(savedBackground);
    }
    i32 column = 1;
    u32 i = 0;
    _RUX_CONTROL* previous = nullptr;
    for (_RUX_SELECTION_ITEM* item = screen->Items; item != nullptr; item = item->Next, i++) {
        _RUX_CONTROL* control = item->Control;
        if (i >= 50) {
            control->Visible = 0;
            continue;
        }
        control->Row = row;
        control->Column = static_cast<u8>(column > 255 ? 255 : column);
        control->Width = static_cast<u8>(strlen(control->Text));
        control->Value = i;
        control->Visible = 1;
        if (screen->PanelOn) {
            control->NormalForeground = _RuxPanelColour(screen, 1);
            control->NormalBackground = _RuxPanelColour(screen, 0);
        } else {
            control->NormalForeground = screen->ItemForeground;
            control->NormalBackground = screen->ItemBackground;
        }
        if (previous != nullptr) {
            control->Left = previous;
            previous->Right = control;
        }
        column += control->Width + 2;
        _RuxDrawItem(screen, item, 0);
        previous = control;
    }
    *result = _RuxSelectionScreenBegin(screen);
    return OXA_SUCCESS;
}

OXA_STATUS RuxCreateMenuScreen(_RUX_SELECTION_SCREEN* screen, const char* title, const _RUX_MENU_ITEM* menu,
                               u8* current, u8 withDescriptions) {
    if (screen == nullptr || menu == nullptr || current == nullptr) {
        return 1;
    }
    const u8 r = RuxGetLastUsableScreenRow();
    if (withDescriptions) {
        RuxClearScreenApp();
        RuxInitializeSelectionScreen(screen);
        RuxEnableSelectionHotKeys(screen, 1);
        RuxSetSelectionDescriptionPosition(screen, static_cast<u8>(r - 2), 3);
        _RUX_BOX box;
        memset(&box, 0, sizeof(box));
        box.TopRow = static_cast<u8>(r - 3);
        box.LeftColumn = 2;
        box.BottomRow = static_cast<u8>(r - 1);
        box.RightColumn = 78;
        box.UseScheme = 1;
        box.Fill = 1;
        box.Title = "[Action Description]";
        RuxDrawBox(&box);
    } else {
        RuxInitializeSelectionScreen(screen);
        RuxEnableSelectionHotKeys(screen, 1);
        if (screen->BorderColors != nullptr) {
            screen->BorderColors[0] = 0;
        }
    }
    if (title != nullptr) {
        RuxSetSelectionScreenTitle(screen, title);
    }
    for (u32 i = 0; menu[i].Text != nullptr && strcmp(menu[i].Text, "End") != 0; i++) {
        u8 index = 0;
        if (RuxAddSelectionScreenItem(screen, menu[i].Text, 0, static_cast<u8>(menu[i].HotKey), &index) !=
            OXA_SUCCESS) {
            break;
        }
        if (withDescriptions && menu[i].Description != nullptr) {
            RuxSetSelectionItemExtendedDescription(screen, index, menu[i].Description);
        }
    }
    RuxSetSelectionScreenItem(screen, *current);
    RuxShowSelectionScreen(screen, current);
    RuxFreeSelectionScreen(screen);
    return OXA_SUCCESS;
}
