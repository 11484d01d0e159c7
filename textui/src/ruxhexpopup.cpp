// Hexadecimal input pop-ups opened at the cursor beside the value being
// edited: with a binary view (one group of four bits per digit, each group
// editable on its own) for up to 8 digits, a plain field for longer values.
// Every pop-up takes only hex digits, answers in upper case and leaves the
// caller's text alone after Esc.
#include "textui/src/rux.h"
#include "textui/src/ruxhelper_i.h"

#include <cstring>

#define RUX_POPUP_ACTION_ESC 0xF102u
#define RUX_POPUP_MAX_DIGITS 8u

void _RuxBufScreenControlEscapeAction(_RUX_CONTROL*) {
    Global_RuxHelperGlobalAction = RUX_POPUP_ACTION_ESC;
}

namespace {

void _RuxSchemeColours(void) {
    RuxSetForegroundColor(RuxGetColorSchemeForeground());
    RuxSetBackgroundColor(RuxGetColorSchemeBackground());
}

void _RuxDrawPopUpBox(u8 top, u8 left, u8 bottom, u8 right) {
    _RUX_BOX box;
    memset(&box, 0, sizeof(box));
    box.TopRow = top;
    box.LeftColumn = left;
    box.BottomRow = bottom;
    box.RightColumn = right;
    box.UseScheme = 1;
    box.Fill = 1;
    RuxDrawBox(&box);
}

u8 _RuxIsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Every character a hex digit (the empty text passes); lower-case digits
// are upper-cased in place.
u8 _RuxCheckHexText(char* text) {
    for (const char* c = text; *c != '\0'; c++) {
        if (!_RuxIsHexDigit(*c)) {
            return 0;
        }
    }
    RuxStrUpper(text);
    return 1;
}

u8 _RuxIsBinaryText(const char* text) {
    for (const char* c = text; *c != '\0'; c++) {
        if (*c != '0' && *c != '1') {
            return 0;
        }
    }
    return 1;
}

// A field of the given type and width for the pop-ups, ended by Enter.
void _RuxInitPopUpField(_RUX_CONTROL* field, u32 type, u8 width, const char* text, u8 row, u8 column) {
    RuxInitializeControl(field, type, 1);
    field->Row = row;
    field->Column = column;
    field->Width = width;
    snprintf(field->Text, sizeof(field->Text), "%.*s", static_cast<int>(width), text);
    field->Escape = _RuxBufScreenControlEscapeAction;
    field->EnterEndsLoop = 1;
}

}  // namespace

void RuxBinaryInputPopUp(_RUX_CONTROL* group) {
    if (group == nullptr) {
        return;
    }
    _RUX_CONTROL* hex = static_cast<_RUX_CONTROL*>(group->UserData);
    RuxSaveScreen(Global_RuxBinaryPopupScreen);
    u8 row = 0;
    u8 column = 0;
    RuxGetCursorPosition(&row, &column);
    const u8 width = group->Width;
    if (column + width > 78) {
        column = static_cast<u8>(78 - width);
    }
    _RuxDrawPopUpBox(row, column, static_cast<u8>(row + 2), static_cast<u8>(column + width + 1));
    _RUX_CONTROL field;
    _RuxInitPopUpField(&field, RUX_CONTROL_STRING_INLINE, width, group->Text, static_cast<u8>(row + 1),
                       static_cast<u8>(column + 1));
    for (;;) {
        Global_RuxHelperGlobalAction = 0;
        RuxGotFocus(&field);
        if (Global_RuxHelperGlobalAction == RUX_POPUP_ACTION_ESC || _RuxIsBinaryText(field.Text)) {
            break;
        }
    }
    if (Global_RuxHelperGlobalAction == RUX_POPUP_ACTION_ESC) {
        Global_RuxHelperGlobalAction = 0;
    } else {
        snprintf(group->Text, sizeof(group->Text), "%s", field.Text);
        Global_RuxHelperGlobalAction = group->Tag;
    }
    if (hex != nullptr) {
        const size_t length = strlen(hex->Text);
        // The group's digit; a field shortened by the user may have none.
        if (group->Value < length) {
            const u32 digit = RuxBinaryStringToNumber(group->Text) & 0xF;
            const u8 lower = hex->Text[0] >= 'a' && hex->Text[0] <= 'z';
            hex->Text[length - 1 - group->Value] =
                static_cast<char>(digit < 10 ? '0' + digit : (lower ? 'a' : 'A') + digit - 10);
        }
    }
    RuxRestoreScreen(Global_RuxBinaryPopupScreen);
}

bool RuxHexInputPopUpWithReturn(char* text, u8 width) {
    if (text == nullptr) {
        return false;
    }
    if (width > RUX_POPUP_MAX_DIGITS) {
        return RuxHexInputPopUpNoBinaryWithReturn(text, width);
    }
    u32 n = static_cast<u32>(strlen(text));
    if (n > RUX_POPUP_MAX_DIGITS) {
        n = RUX_POPUP_MAX_DIGITS;
    }
    _RUX_CONTROL* controls = static_cast<_RUX_CONTROL*>(_RuxAllocateMemory((n + 1) * sizeof(_RUX_CONTROL)));
    if (controls == nullptr) {
        RuxShowError("Memory Allocation Failed!");
        return false;
    }
    RuxSaveScreen(Global_HexEditPopupscreen);
    u32 w = 5 * n + 5;
    u8 row = 0;
    u8 column = 0;
    RuxGetCursorPosition(&row, &column);
    if (column + 7 + w > 79) {
        column = static_cast<u8>(78 - w);
    }
    if (row + 6 >= Global_MaxRows) {
        row = static_cast<u8>(Global_MaxRows - 7);
    }
    _RUX_CONTROL* field = &controls[0];
    _RUX_CONTROL* groups = &controls[1];
    _RuxInitPopUpField(field, RUX_CONTROL_HEX_INLINE, width, text, static_cast<u8>(row + 1),
                       static_cast<u8>(column + 6));
    field->NormalForeground = RuxGetColorSchemeHotkeyTextColor();
    if (n > 0) {
        field->Down = &groups[0];
    }
    for (u32 i = 1; i <= n; i++) {
        _RUX_CONTROL* group = &groups[i - 1];
        RuxInitializeControl(group, RUX_CONTROL_SELECTABLE, 1);
        group->Row = static_cast<u8>(row + 2);
        group->Column = static_cast<u8>(field->Column + 5 * (i - 1));
        group->Width = 4;
        group->NormalForeground = RuxGetColorSchemeHotkeyTextColor();
        group->Up = field;
        group->Right = &groups[i % n];
        group->Left = &groups[(i + n - 2) % n];
        group->Action = RuxBinaryInputPopUp;
        group->Escape = _RuxBufScreenControlEscapeAction;
        group->Value = n - i;
        group->Tag = i;
        // The field the group belongs to (a pointer does not fit the user word).
        group->UserData = field;
    }
    if (w < 16) {
        w = 17;
    }
    _RuxDrawPopUpBox(row, column, static_cast<u8>(row + 6), static_cast<u8>(column + 1 + w));
    _RuxSchemeColours();
    const u8 left = static_cast<u8>(column + 1);
    RuxPrintTextAt(static_cast<u8>(row + 1), left, "Hex: ");
    RuxPrintTextAt(static_cast<u8>(row + 2), left, "Bin: ");
    RuxPrintTextAt(static_cast<u8>(row + 3), left, "Bit# ");
    const char* help = "[ENTER] on hex=save  [ESC]=quit no save";
    if (w <= 17) {
        help = "ENT=save ESC=quit";
    } else if (w < 40) {
        help = "[ENTER]=save   [ESC]=quit";
    }
    RuxPrintTextAt(static_cast<u8>(row + 5), left, "%s", help);
    RuxSetCursorPosition(static_cast<u8>(row + 3), static_cast<u8>(column + 6));
    for (u32 i = 1; i <= n; i++) {
        RuxPrintText("  %.2u ", static_cast<unsigned>(4 * (n - i)));
    }

    bool result = false;
    Global_RuxHelperGlobalAction = 0;
    for (;;) {
        const u64 value = _RuxAsciiToHex(field->Text);
        field->Draw(field);
        for (u32 i = 0; i < n; i++) {
            const u32 digit = static_cast<u32>(value >> (4 * groups[i].Value)) & 0xF;
            snprintf(groups[i].Text, sizeof(groups[i].Text), "%s", RuxHexToBinary(digit, 1, 0));
            groups[i].Draw(&groups[i]);
        }
        const u32 action = Global_RuxHelperGlobalAction;
        Global_RuxHelperGlobalAction = 0;
        RuxGotFocus(action >= 1 && action <= n ? &groups[action - 1] : field);
        const u32 after = Global_RuxHelperGlobalAction;
        if (after >= 1 && after <= n) {
            continue;
        }
        if (!_RuxCheckHexText(field->Text)) {
            Global_RuxHelperGlobalAction = 0;
            continue;
        }
        if (after == RUX_POPUP_ACTION_ESC) {
            Global_RuxHelperGlobalAction = 0;
            result = false;
        } else {
            memcpy(text, field->Text, strnlen(field->Text, width));
            text[strnlen(field->Text, width)] = '\0';
            result = true;
        }
        break;
    }
    RuxRestoreScreen(Global_HexEditPopupscreen);
    _RuxFreeMemory(controls);
    return result;
}

void RuxHexInputPopUp(char* text, u8 width) {
    RuxHexInputPopUpWithReturn(text, width);
}

bool RuxHexInputPopUpNoBinaryWithReturn(char* text, u8 width) {
    if (text == nullptr) {
        return false;
    }
    if (width > 78) {
        width = 78;
    }
    RuxSaveScreen(Global_RuxBufferScreenSnapshot);
    u8 row = 0;
    u8 column = 0;
    RuxGetCursorPosition(&row, &column);
    if (column + width > 78) {
        column = static_cast<u8>(78 - width);
    }
    _RuxDrawPopUpBox(row, column, static_cast<u8>(row + 2), static_cast<u8>(column + width + 1));
    _RUX_CONTROL field;
    _RuxInitPopUpField(&field, RUX_CONTROL_HEX_INLINE, width, text, static_cast<u8>(row + 1),
                       static_cast<u8>(column + 1));
    for (;;) {
        Global_RuxHelperGlobalAction = 0;
        RuxGotFocus(&field);
        if (_RuxCheckHexText(field.Text)) {
            break;
        }
    }
    RuxRestoreScreen(Global_RuxBufferScreenSnapshot);
    if (Global_RuxHelperGlobalAction == RUX_POPUP_ACTION_ESC) {
        Global_RuxHelperGlobalAction = 0;
        return false;
    }
    const size_t length = strnlen(field.Text, width);
    memcpy(text, field.Text, length);
    text[length] = '\0';
    return true;
}

void RuxHexInputPopUpNoBinary(char* text, u8 width) {
    RuxHexInputPopUpNoBinaryWithReturn(text, width);
}
