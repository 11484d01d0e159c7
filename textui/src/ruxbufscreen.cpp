// Cell editing of the memory buffer screens, shared with the page and
// offset fields of the single-register screens.
#include "textui/src/linux/ruxlinux_i.h"
#include "textui/src/rux.h"
#include "textui/src/ruxhelper_i.h"

#include "access/src/oxacodes.h"
#include "access/src/pci_i.h"
#include "access/src/pciexp_i.h"

#include <cstring>
#include <initializer_list>

// Shows a caller's buffer as a grid of hex cells that can be edited, paged, saved to a file, and
// committed or undone. _RuxShowMemoryBufferXXScreen works out the layout, keeps a copy of the data
// and runs _RuxManageBufferScreenControls until the user leaves. Key handlers do not act
// themselves: they record a code in Global_RuxHelperGlobalAction, and the loop carries it out
// after the focus call returns, then gives the focus to the control remembered here. Edits go
// straight into the caller's buffer, so leaving with escape has to copy the old data back. The PCI
// screens run this on a local image of the registers and write back the ones that differ.
_RUX_CONTROL* Global_RuxBufferScreen_Control;
// A cell was edited since the screen started or since the last restore.
static u8 Global_RuxBufferCellEdited;

// Lets the user edit the control's text in place and, if it differs afterwards, stores the value
// in the element behind the cell. The other fields that share this function have no element and
// keep just the text.
void _RuxBufScreenHexEditControlPopUp(_RUX_CONTROL* control) {
    if (control == nullptr) {
        return;
    }
    char copy[80];
    snprintf(copy, sizeof(copy), "%.79s", control->Text);
    RuxHexInputPopUp(control->Text, control->Width);
    if (strcmp(copy, control->Text) != 0) {
        control->Changed = 1;
        // Fields without an element (the single-register screens' page and
        // offset) keep the value in their text only.
        if (control->UserData != nullptr) {
            // Stays set even if a later edit puts the old value back, so a commit then still
            // reports a change.
            Global_RuxBufferCellEdited = 1;
            const u64 value = _RuxAsciiToHex(control->Text);
            // Width counts hex digits, two to a byte, and so tells the element size: a width of 4
            // stores a u16. With any other width the text changes but no memory is written.
            switch (control->Width) {
            case 2:
                *static_cast<u8*>(control->UserData) = static_cast<u8>(value);
                break;
            case 4:
                *static_cast<u16*>(control->UserData) = static_cast<u16>(value);
                break;
            case 8:
                *static_cast<u32*>(control->UserData) = static_cast<u32>(value);
                break;
            case 16:
                *static_cast<u64*>(control->UserData) = value;
                break;
            default:
                break;
            }
        }
    }
    if (control->Draw != nullptr) {
        control->Draw(control);
    }
    // The screen loop gives the focus back to this control after the edit.
    Global_RuxBufferScreen_Control = control;
}

// These codes are 0xF100 plus the key's edit result, the same sum that
// _RuxBufScreenControlFuncKeyAction forms. A real key press and the on-screen key control
// therefore give the loop the same value, and 0 stays free for no action.
#define RUX_BUF_ESC 0xF102u
#define RUX_BUF_F5 0xF10Bu
#define RUX_BUF_F6 0xF10Cu
#define RUX_BUF_F7 0xF10Du
#define RUX_BUF_F9 0xF10Fu
#define RUX_BUF_F10 0xF110u
#define RUX_BUF_PGDN 0xF113u
#define RUX_BUF_PGUP 0xF114u

namespace {

// The state of one running screen. The controls point at one another and the box points at Title,
// so the object must stay at its address until the screen has closed.
struct _RUX_BUFFER_SCREEN {
    char Title[80];
    // What the current page shows: pointers into CellBlock, null where the buffer has no element.
    _RUX_CONTROL* Cells[RUX_MAX_ROWS][RUX_COLUMNS];
    _RUX_CONTROL F5, F6, F7, Esc, PgDn, PgUp, ActionControl;
    _RUX_SCREEN_ACTION* Action;
    u8* Buffer;
    _RUX_BOX Box;
    u32 Rows;
    // Index of the element in the top left cell, counted in elements and not in bytes.
    u32 First;
    u8 Changed;
    u8 Paged;
    // Layout, kept for the page and the restore.
    u8* Copy;
    _RUX_CONTROL* CellBlock;
    u32 Count;
    u32 Size;  // bytes per element
    u32 PerRow;
    u32 Digits;  // label digits, 0: 8 shown as 13 columns
    // What the row labels count: 0 for bytes, 1 for elements, 2 and 3 for pairs of elements.
    u32 Mode;
    u8 ColumnLabels;
    u8 ReadOnly;
};

void _RuxBufScreenF5KeyAction(_RUX_CONTROL*) {
    Global_RuxHelperGlobalAction = RUX_BUF_F5;
}
void _RuxBufScreenF6KeyAction(_RUX_CONTROL*) {
    Global_RuxHelperGlobalAction = RUX_BUF_F6;
}
void _RuxBufScreenF7KeyAction(_RUX_CONTROL*) {
    Global_RuxHelperGlobalAction = RUX_BUF_F7;
}
void _RuxBufScreenF9KeyAction(_RUX_CONTROL*) {
    // Attached to the [PGDN] control, so it records the page key's code and not F9's. The loop
    // then puts the focus on that control, which lets the user go on paging; the [PGUP] handler
    // works the same way.
    Global_RuxHelperGlobalAction = RUX_BUF_PGDN;
}
void _RuxBufScreenF10KeyAction(_RUX_CONTROL*) {
    Global_RuxHelperGlobalAction = RUX_BUF_PGUP;
}
void _RuxBufScreenControlFuncKeyAction(_RUX_CONTROL*, u32 editResult) {
    // An edit result of 0x0B, for example, becomes 0xF10B, which is RUX_BUF_F5.
    Global_RuxHelperGlobalAction = 0xF100u + editResult;
}
void _RuxBufScreenCallbackKeyAction(_RUX_CONTROL* control) {
    const _RUX_SCREEN_ACTION* action = static_cast<const _RUX_SCREEN_ACTION*>(control->UserData);
    if (action != nullptr) {
        // Gives the same code as pressing the action's own key, so one test in the loop serves
        // both ways.
        Global_RuxHelperGlobalAction = 0xF100u + action->Key;
    }
}

// Reads in the byte order of the host; a size other than 1, 2 or 4 is read as eight bytes.
u64 _RuxReadElement(const u8* address, u32 size) {
    switch (size) {
    case 1:
        return *address;
    case 2:
        return *reinterpret_cast<const u16*>(address);
    case 4:
        return *reinterpret_cast<const u32*>(address);
    default:
        return *reinterpret_cast<const u64*>(address);
    }
}

// Gives exactly two digits per byte with leading zeros, so a one-byte 5 becomes "05" and the text
// fills the cell's width.
void _RuxElementText(char* out, size_t length, u64 value, u32 size) {
    switch (size) {
    case 1:
        snprintf(out, length, "%-2.2X", static_cast<u32>(value));
        break;
    case 2:
        snprintf(out, length, "%-4.4X", static_cast<u32>(value));
        break;
    case 4:
        snprintf(out, length, "%-8.8X", static_cast<u32>(value));
        break;
    default: {
        // Sixteen digits and the terminator.
        char digits[17];
        _RuxU64ToHexString(digits, value);
        snprintf(out, length, "%s", digits);
        break;
    }
    }
}

// Prepares an on-screen key that can be selected as well as pressed. It takes the same escape and
// function key handlers as the cells, so those keys work wherever the focus is. The text must not
// be null, as its length is taken.
void _RuxKeyControl(_RUX_CONTROL* control, const char* text, u8 row, u8 column, RUX_CONTROL_FUNCTION action) {
    RuxInitializeControl(control, RUX_CONTROL_SELECTABLE, 1);
    snprintf(control->Text, sizeof(control->Text), "%s", text);
    control->Row = row;
    control->Column = column;
    control->Width = static_cast<u8>(strlen(text));
    control->NormalForeground = RuxGetColorSchemeHotkeyTextColor();
    control->Escape = _RuxBufScreenControlEscapeAction;
    control->FunctionKey = _RuxBufScreenControlFuncKeyAction;
    control->Action = action;
}

// Draws the page that starts at First and rebuilds its cells and their links. It runs again for
// each page change, so it also renews the links between the grid and the key controls, whose
// targets depend on the page.
void _RuxShowRawBufferPage(_RUX_BUFFER_SCREEN* s) {
    RuxSetForegroundColor(RuxGetColorSchemeForeground());
    RuxSetBackgroundColor(RuxGetColorSchemeBackground());
    const u32 p = s->PerRow;
    const u32 d = s->Digits == 0 ? 8 : s->Digits;
    u32 start = s->First;
    u32 step = p;
    // With First 16, four-byte elements and four cells a row, byte labels start at 16 x 4 = 0x40
    // and grow by 16; in mode 1 they start at 16 and grow by 4.
    if (s->Mode == 0) {
        start = s->First * s->Size;
        step = s->Size * p;
    } else if (s->Mode >= 2) {
        step = p / 2;
    }
    const u32 left = s->Box.LeftColumn;
    // The label takes "0x", its digits and a blank from left + 2 on. Eight digits put the first
    // cell at left + 13, the same place the fixed case uses.
    const u32 column0 = s->Digits == 0 ? left + 13 : left + 2 + (d + 3);
    const u32 cellWidth = s->Size * 2;
    u32 spacing = cellWidth + 1;
    if (s->Size == 4 && s->ColumnLabels) {
        // Room for an eight-digit cell, a blank, a label of d digits and another blank: with d = 4
        // the cells stand 14 columns apart.
        spacing = d + 10;
    }
    _RUX_CONTROL* firstCell = nullptr;
    _RUX_CONTROL* lastRowFirst = nullptr;
    for (u32 r = 0; r < s->Rows; r++) {
        const u8 row = static_cast<u8>(s->Box.TopRow + 2 + r);
        const u32 label = start + r * step;
        RuxSetForegroundColor(RuxGetColorSchemeForeground());
        RuxSetBackgroundColor(RuxGetColorSchemeBackground());
        // The whole row is cleared first, so cells past the buffer stay blank.
        RuxPrintTextAt(row, static_cast<u8>(left + 2), "%-*s", static_cast<int>(s->Box.RightColumn - left - 3), "");
        if (d == 2) {
            RuxPrintTextAt(row, static_cast<u8>(left + 2), "0x%2.2X", label);
        } else if (d == 4) {
            RuxPrintTextAt(row, static_cast<u8>(left + 2), "0x%4.4X", label);
        } else {
            RuxPrintTextAt(row, static_cast<u8>(left + 2), "0x%8.8X", label);
        }
        for (u32 c = 0; c < p; c++) {
            _RUX_CONTROL* cell = &s->CellBlock[r * p + c];
            // The slot may still hold a cell of the previous page, and the bounds test below can
            // skip this position.
            s->Cells[r][c] = nullptr;
            const u32 e = s->First + r * p + c;
            const u8 column = static_cast<u8>(column0 + spacing * c);
            if (s->Size == 4 && s->ColumnLabels && c > 0) {
                RuxSetForegroundColor(RuxGetColorSchemeForeground());
                RuxSetBackgroundColor(RuxGetColorSchemeBackground());
                // Each cell after the first gets its own label in front, in bytes or elements to
                // match the row label.
                RuxPrintTextAt(row, static_cast<u8>(column - d - 1), "%4.4X",
                               s->Mode == 0 ? label + c * s->Size : label + c);
            }
            // No cell for an element past the caller's buffer: it would
            // read and write outside it.
            if (e >= s->Count) {
                continue;
            }
            RuxInitializeControl(cell, RUX_CONTROL_SELECTABLE, 1);
            cell->Row = row;
            cell->Column = column;
            cell->Width = static_cast<u8>(cellWidth);
            cell->NormalForeground = RuxGetColorSchemeHotkeyTextColor();
            // _RuxBufferScreenClearChanges uses this index to read the element again after a
            // restore.
            cell->Tag = e;
            // Points straight into the caller's buffer, which is where the edit pop-up stores the
            // value. The cast makes the multiplication run in size_t, so a large index does not
            // wrap at 32 bits.
            cell->UserData = s->Buffer + static_cast<size_t>(e) * s->Size;
            cell->Escape = _RuxBufScreenControlEscapeAction;
            cell->FunctionKey = _RuxBufScreenControlFuncKeyAction;
            // A read-only cell still needs an action: the no-op records which cell was chosen, so
            // the focus comes back to it.
            cell->Action = s->ReadOnly ? _RuxBufferScreenNoOp : _RuxBufScreenHexEditControlPopUp;
            _RuxElementText(cell->Text, sizeof(cell->Text),
                            _RuxReadElement(s->Buffer + static_cast<size_t>(e) * s->Size, s->Size), s->Size);
            s->Cells[r][c] = cell;
        }
    }
    // A second pass, because the right and lower neighbours do not exist yet while a cell is being
    // filled. Missing neighbours are left unlinked, as at the end of a partly filled last page.
    for (u32 r = 0; r < s->Rows; r++) {
        for (u32 c = 0; c < p; c++) {
            _RUX_CONTROL* cell = s->Cells[r][c];
            if (cell == nullptr) {
                continue;
            }
            if (c > 0 && s->Cells[r][c - 1] != nullptr) {
                cell->Left = s->Cells[r][c - 1];
            }
            if (c + 1 < p && s->Cells[r][c + 1] != nullptr) {
                cell->Right = s->Cells[r][c + 1];
            }
            if (r > 0 && s->Cells[r - 1][c] != nullptr) {
                cell->Up = s->Cells[r - 1][c];
            }
            if (r + 1 < s->Rows && s->Cells[r + 1][c] != nullptr) {
                cell->Down = s->Cells[r + 1][c];
            }
            // Ends up as the leftmost cell of the last row that has any.
            if (c == 0) {
                lastRowFirst = cell;
            }
            cell->Draw(cell);
        }
    }
    firstCell = s->Cells[0][0];
    if (firstCell != nullptr) {
        // Going up from the first cell leads to the lowest key shown on the left: [PGDN] when
        // paged, [F5] when read-only, as [F6] is not offered there, otherwise [F6].
        _RUX_CONTROL* above = s->Paged ? &s->PgDn : (s->ReadOnly ? &s->F5 : &s->F6);
        firstCell->Up = above;
        above->Down = firstCell;
        if (s->Paged) {
            s->PgUp.Down = firstCell;
        } else {
            s->F7.Down = firstCell;
        }
    }
    if (lastRowFirst != nullptr) {
        if (lastRowFirst != firstCell || s->Rows == 1) {
            lastRowFirst->Down = &s->F5;
        }
        // [F5] and [ESC] form the key row directly under the grid, so going up from them enters it
        // at its last row.
        s->F5.Up = lastRowFirst;
        s->Esc.Up = lastRowFirst;
    }
}

// Puts the whole buffer back to the data the screen was opened with, then renews the changed cells
// on screen. The copy has to come first, as the cell texts are read from the buffer.
void _RuxBufferScreenClearChanges(_RUX_BUFFER_SCREEN* s) {
    memcpy(s->Buffer, s->Copy, static_cast<size_t>(s->Count) * s->Size);
    for (u32 r = 0; r < s->Rows; r++) {
        for (u32 c = 0; c < s->PerRow; c++) {
            _RUX_CONTROL* cell = s->Cells[r][c];
            if (cell == nullptr || !cell->Changed) {
                continue;
            }
            cell->Changed = 0;
            _RuxElementText(cell->Text, sizeof(cell->Text),
                            _RuxReadElement(s->Buffer + static_cast<size_t>(cell->Tag) * s->Size, s->Size), s->Size);
            cell->Draw(cell);
        }
    }
    Global_RuxBufferCellEdited = 0;
}

u8 _RuxBufferScreenCheckForChanges(_RUX_BUFFER_SCREEN* s) {
    // The two tests catch different things: the comparison sees what an action's callback wrote to
    // the buffer, the flag sees a cell that was edited and then set back to its old value.
    return Global_RuxBufferCellEdited || memcmp(s->Buffer, s->Copy, static_cast<size_t>(s->Count) * s->Size) != 0;
}

// Writes the buffer as lines of hex values laid out like the grid. It reads the live buffer from
// element 0, so the file covers more than the visible page and includes edits not yet committed.
void _RuxBufferScreenSaveToFile(_RUX_BUFFER_SCREEN* s) {
    // A snapshot of its own, because the input box below keeps its picture in
    // Global_EventBoxScreen.
    RuxSaveScreen(Global_RuxBufferScreenSnapshot);
    char name[80];
    // The name is copied out because the input box returns a shared buffer. An empty name, which
    // is also what a cancel gives, writes no file.
    snprintf(
        name, sizeof(name), "%s",
        RuxInputBox("              Enter Legal File Name for this OS              ", nullptr, RUX_MB_STYLE_NORMAL));
    RuxRestoreScreen(Global_RuxBufferScreenSnapshot);
    if (name[0] == '\0') {
        return;
    }
    // Opened without following a link at that name.
    FILE* file = _RuxLinuxCreateFileNoFollow(name);
    if (file == nullptr) {
        RuxMessageBox("Could not open file for writing", RUX_MB_OK, RUX_MB_STYLE_NORMAL);
        return;
    }
    const u32 lines = s->Count / s->PerRow;
    for (u32 line = 0; line < lines; line++) {
        for (u32 c = 0; c < s->PerRow; c++) {
            const u32 e = line * s->PerRow + c;
            char text[24];
            const u64 value = _RuxReadElement(s->Buffer + static_cast<size_t>(e) * s->Size, s->Size);
            switch (s->Size) {
            case 1:
                snprintf(text, sizeof(text), "%2.2X", static_cast<u32>(value));
                break;
            case 2:
                snprintf(text, sizeof(text), "%4.4X", static_cast<u32>(value));
                break;
            case 4:
                snprintf(text, sizeof(text), "%8.8X", static_cast<u32>(value));
                break;
            default:
                _RuxU64ToHexString(text, value);
                break;
            }
            // A blank goes before each value but the first, so lines have none at the end.
            fprintf(file, c == 0 ? "%s" : " %s", text);
        }
        fputc('\n', file);
    }
    fclose(file);
}

// Moves by one page and wraps at both ends. With 1024 elements and pages of 64, going down from
// 960 reaches 1024 and wraps to 0, and going up from 0 lands on 1024 - 64 = 960.
void _RuxBufferPage(_RUX_BUFFER_SCREEN* s, u8 down) {
    const u32 page = s->PerRow * s->Rows;
    if (down) {
        s->First += page;
        if (s->First >= s->Count) {
            s->First = 0;
        }
    } else if (s->First >= page) {
        s->First -= page;
    } else {
        // From the first page to the last; never before the first element.
        s->First = s->Count > page ? s->Count - page : 0;
    }
    _RuxShowRawBufferPage(s);
}

// Runs until escape, a commit or an action with Exit set to 1. Each turn gives the focus to the
// remembered control, waits for it to return and then carries out the recorded code.
void _RuxManageBufferScreenControls(_RUX_BUFFER_SCREEN* s) {
    for (;;) {
        // Cleared before the focus call, so a return without a key does not repeat the last
        // action.
        Global_RuxHelperGlobalAction = 0;
        // The [F5] to [F7] handlers do not touch this pointer, so after a refresh or a save the
        // focus returns to the control that had it last.
        _RUX_CONTROL* resume = Global_RuxBufferScreen_Control;
        if (resume != nullptr) {
            resume->GotFocus(resume);
        }
        const u32 action = Global_RuxHelperGlobalAction;
        if (action == RUX_BUF_ESC) {
            // Edits are already in the caller's buffer, so leaving without saving means undoing
            // them there.
            _RuxBufferScreenClearChanges(s);
            s->Changed = 0;
            return;
        }
        if (action == RUX_BUF_F5) {
            _RuxBufferScreenClearChanges(s);
            s->Changed = 0;
        } else if (action == RUX_BUF_F6) {
            // Nothing is stored at this point, as the buffer already holds the edits; a commit
            // just tells the caller whether to act on them.
            if (_RuxBufferScreenCheckForChanges(s)) {
                s->Changed = 1;
            }
            return;
        } else if (action == RUX_BUF_F7) {
            _RuxBufferScreenSaveToFile(s);
        } else if ((action == RUX_BUF_F9 || action == RUX_BUF_F10 || action == RUX_BUF_PGDN ||
                    action == RUX_BUF_PGUP) &&
                   s->Paged) {
            // The page keys move the focus to their own on-screen control, while F9 and F10 page
            // and leave it where it was.
            if (action == RUX_BUF_PGDN) {
                Global_RuxBufferScreen_Control = &s->PgDn;
            } else if (action == RUX_BUF_PGUP) {
                Global_RuxBufferScreen_Control = &s->PgUp;
            }
            _RuxBufferPage(s, action == RUX_BUF_F9 || action == RUX_BUF_PGDN);
        } else if (s->Action != nullptr && action == 0xF100u + s->Action->Key) {
            // An action cannot take over escape, F5, F6 or F7, which are tested first. On a screen
            // without pages, F9, F10 and the page keys fall through to here and can be used by an
            // action. A null callback with Exit set to 1 makes a key that just closes the screen.
            if (s->Action->Callback != nullptr) {
                s->Action->Callback(s->Action);
            }
            if (s->Action->Exit == 1) {
                return;
            }
        }
        // The resume control can be a cell of a page drawn anew: it stays
        // valid, as the cells live in one block for the whole screen.
    }
}

}  // namespace

void _RuxBufferScreenNoOp(_RUX_CONTROL* control) {
    Global_RuxBufferScreen_Control = control;
}

// Checks the format and lays out the box first, then allocates, links the keys, draws and runs the
// loop. The data is edited in place, so buffer must hold count elements of the given width for the
// whole call. The result says whether the screen could be shown; whether data was changed comes
// back through changed, which may be null.
OXA_STATUS _RuxShowMemoryBufferXXScreen(void* buffer, u32 count, u32 first, _RUX_SCREEN_ACTION* action, u32 rows,
                                        u8 readOnly, const char* title, u32 bits, u32 format, u8* changed) {
    if (bits != 8 && bits != 16 && bits != 32 && bits != 64) {
        return 1;
    }
    const u32 size = bits / 8;
    // The format word holds the label digits in bits 0 to 4, the label mode in 5 and 6, column
    // labels in 7, cells per row in 8 to 12 and centring in 13. For example, 0x2488 means 8
    // digits, mode 0, column labels, 4 cells and centred.
    const u32 digits = format & 0x1F;
    const u32 mode = (format >> 5) & 3;
    // Column labels are dropped for other widths, as their spacing is worked out for eight-digit
    // cells.
    const u8 columnLabels = bits == 32 && ((format >> 7) & 1);
    u32 p = (format >> 8) & 0x1F;
    if (p == 0) {
        // The defaults put 16 bytes on a row, or 32 for 64-bit elements.
        p = bits == 8 ? 16 : bits == 16 ? 8 : 4;
    }
    const u8 centred = (format >> 13) & 1;
    const u32 d = digits == 0 ? 8 : digits;
    const u32 L = digits == 0 ? 13 : digits + 5;
    // A cell takes its digits and a blank: sixteen 8-bit cells with eight-digit labels need 3 x 16
    // + 13 = 61 columns.
    u32 W = (size * 2 + 1) * p + L;
    // The box's right column is its left one + W: a wider row (four 64-bit
    // cells, 17 x 4 + 13 = 81) would put its last cell on the border of an
    // 80-column screen. Such a row gets the cells that fit, an even number
    // where a label counts two cells.
    if (!columnLabels && W > 79 && L < 79) {
        // For the 64-bit row above this gives (79 - 13) / 17 = 3 cells and a width of 64; in modes
        // 2 and 3 the count drops to 2 and the width to 47.
        p = (79 - L) / (size * 2 + 1);
        if (mode >= 2 && p > 1) {
            p &= ~1u;
        }
        p = p == 0 ? 1 : p;
        W = (size * 2 + 1) * p + L;
    }
    if (columnLabels) {
        // Each cell but the first brings a label and a blank. Four cells with eight-digit labels
        // need 49 + 3 x 9 = 76 columns and fit; five need 94 and are refused. This comes before
        // the allocations, so a plain return leaks nothing.
        W += (p - 1) * (d + 1);
        if (W > 77) {
            return 1;
        }
    }
    // 1024 elements at four a row make 256 rows, shown 16 at a time with paging; 64 elements make
    // exactly 16 rows and no paging.
    const u32 q = count / p;
    u32 shown = q < 16 ? q : 16;
    const u8 paged = q > 16;
    if (rows != 0) {
        // The limit matches the first dimension of Cells. Rows asked for beyond the data stay
        // without cells.
        shown = rows > RUX_MAX_ROWS ? RUX_MAX_ROWS : rows;
    }
    _RUX_BUFFER_SCREEN* s = static_cast<_RUX_BUFFER_SCREEN*>(_RuxAllocateMemory(sizeof(_RUX_BUFFER_SCREEN)));
    u8* copy = static_cast<u8*>(_RuxAllocateMemory(static_cast<size_t>(count) * size));
    _RUX_CONTROL* cells =
        static_cast<_RUX_CONTROL*>(_RuxAllocateMemory(static_cast<size_t>(shown + 1) * p * sizeof(_RUX_CONTROL)));
    // The check on p guards the second dimension of Cells. All the failures share one exit that
    // releases whatever was obtained, and a bad parameter is reported ahead of a lack of memory.
    if (s == nullptr || copy == nullptr || cells == nullptr || buffer == nullptr || p > RUX_COLUMNS) {
        _RuxFreeMemory(s);
        _RuxFreeMemory(copy);
        _RuxFreeMemory(cells);
        return buffer == nullptr || p > RUX_COLUMNS ? OXA_INVALID_PARAMETER : RUX_STATUS_ALLOCATION();
    }
    // Taken before any edit is possible: refresh, escape and the check for changes all compare
    // with or return to this state.
    memcpy(copy, buffer, static_cast<size_t>(count) * size);
    // The flag is shared by all buffer screens and may still be set from an earlier one.
    Global_RuxBufferCellEdited = 0;
    s->Buffer = static_cast<u8*>(buffer);
    s->Copy = copy;
    s->CellBlock = cells;
    s->Count = count;
    s->Size = size;
    s->PerRow = p;
    s->Digits = digits;
    s->Mode = mode;
    s->ColumnLabels = columnLabels;
    s->ReadOnly = readOnly;
    s->Action = action;
    s->Rows = shown;
    s->Paged = paged;
    // A start beyond the buffer falls back to the first element.
    s->First = first < count ? first : 0;
    if (title != nullptr) {
        // The limit of 75 with the two brackets, two blanks and the terminator fills the 80 bytes
        // exactly.
        snprintf(s->Title, sizeof(s->Title), "[ %.75s ]", title);
    } else {
        snprintf(s->Title, sizeof(s->Title), "[ Memory Buffer ]");
    }
    RuxClearScreen();
    // The key help needs this much: its longest fixed line has 43 characters and starts at column
    // 2, so it ends at 44, inside a border at 46.
    if (W < 46) {
        W = 46;
    }
    u32 top = 0;
    u32 left = 0;
    if (centred) {
        const u32 R = Global_MaxRows == 50 ? 50 : 25;
        // The comparison keeps the unsigned subtraction from wrapping. With 16 rows shown on 25,
        // top is (25 - 16 - 6) / 2 = 1 and the box ends on row 23.
        top = R > shown + 6 ? (R - shown - 6) / 2 : 0;
        left = W < 80 ? (80 - W) / 2 : 0;
    }
    s->Box.TopRow = static_cast<u8>(top);
    s->Box.LeftColumn = static_cast<u8>(left);
    // Besides the cells there are two rows above them, a blank one below, three for the keys and
    // the border.
    s->Box.BottomRow = static_cast<u8>(top + shown + 6);
    s->Box.RightColumn = static_cast<u8>(left + W > 79 ? 79 : left + W);
    s->Box.UseScheme = 1;
    s->Box.Fill = 1;
    s->Box.Title = s->Title;
    const u8 bottom = s->Box.BottomRow;
    const u8 l = s->Box.LeftColumn;
    // The columns 2 and 25 match the places of the bracketed names in the help text printed
    // further down; the two have to be changed together.
    _RuxKeyControl(&s->F5, "[F5]", static_cast<u8>(bottom - 3), static_cast<u8>(l + 2), _RuxBufScreenF5KeyAction);
    _RuxKeyControl(&s->F6, "[F6]", static_cast<u8>(bottom - 2), static_cast<u8>(l + 2), _RuxBufScreenF6KeyAction);
    _RuxKeyControl(&s->F7, "[F7]", static_cast<u8>(bottom - 2), static_cast<u8>(l + 25), _RuxBufScreenF7KeyAction);
    _RuxKeyControl(&s->Esc, "[ESC]", static_cast<u8>(bottom - 3), static_cast<u8>(l + 25),
                   _RuxBufScreenControlEscapeAction);
    _RuxKeyControl(&s->PgDn, "[PGDN]", static_cast<u8>(bottom - 1), static_cast<u8>(l + 2), _RuxBufScreenF9KeyAction);
    _RuxKeyControl(&s->PgUp, "[PGUP]", static_cast<u8>(bottom - 1), static_cast<u8>(l + 25), _RuxBufScreenF10KeyAction);
    if (action != nullptr) {
        _RuxKeyControl(&s->ActionControl, action->Label, static_cast<u8>(bottom - 3), static_cast<u8>(l + 50),
                       _RuxBufScreenCallbackKeyAction);
        s->ActionControl.UserData = action;
        s->ActionControl.Left = &s->Esc;
        s->ActionControl.Right = &s->F5;
    }
    _RUX_CONTROL* actionOrEsc = action != nullptr ? &s->ActionControl : &s->Esc;
    s->F5.Left = actionOrEsc;
    s->F5.Right = &s->Esc;
    // A read-only screen skips [F6], which is neither drawn nor linked from its neighbours. These
    // links stay inside the key area; _RuxShowRawBufferPage later adds the ones into the grid and
    // replaces some set here, so it has to run after them.
    s->F5.Down = readOnly ? (paged ? &s->PgDn : &s->F5) : &s->F6;
    s->F6.Left = s->F6.Right = &s->F7;
    s->F6.Up = &s->F5;
    s->F6.Down = paged ? &s->PgDn : &s->F6;
    if (!readOnly) {
        s->F7.Left = s->F7.Right = &s->F6;
    }
    s->F7.Up = &s->Esc;
    s->F7.Down = paged ? &s->PgUp : &s->F7;
    s->Esc.Left = &s->F5;
    s->Esc.Right = action != nullptr ? &s->ActionControl : &s->F5;
    s->Esc.Down = &s->F7;
    s->PgDn.Left = s->PgDn.Right = &s->PgUp;
    s->PgDn.Up = readOnly ? &s->F7 : &s->F6;
    s->PgUp.Left = s->PgUp.Right = &s->PgDn;
    s->PgUp.Up = &s->F7;
    // The box comes first, then the plain help text, then the key controls over it in the hotkey
    // colour. In another order the help text would cover the coloured keys.
    RuxDrawBox(&s->Box);
    RuxSetForegroundColor(RuxGetColorSchemeForeground());
    RuxSetBackgroundColor(RuxGetColorSchemeBackground());
    RuxPrintTextAt(static_cast<u8>(bottom - 3), static_cast<u8>(l + 2), "[F5] - Refresh Screen  [ESC] - Exit No Save");
    RuxPrintTextAt(
        static_cast<u8>(bottom - 2), static_cast<u8>(l + 2), "%s",
        readOnly ? "                       [F7] - Save to File" : "[F6] - Commit and Exit [F7] - Save to File");
    if (action != nullptr) {
        RuxPrintTextAt(static_cast<u8>(bottom - 3), static_cast<u8>(l + 50), "%s %s", action->Label,
                       action->Description);
    }
    if (paged) {
        RuxPrintTextAt(static_cast<u8>(bottom - 1), static_cast<u8>(l + 2), "[PGDN] - Page Down     [PGUP] - Page Up");
    }
    for (_RUX_CONTROL* key : {&s->F5, &s->F7, &s->Esc}) {
        key->Draw(key);
    }
    if (!readOnly) {
        s->F6.Draw(&s->F6);
    }
    if (paged) {
        s->PgDn.Draw(&s->PgDn);
        s->PgUp.Draw(&s->PgUp);
    }
    if (action != nullptr) {
        s->ActionControl.Draw(&s->ActionControl);
    }
    _RuxShowRawBufferPage(s);
    // An empty buffer has no first cell, so the focus starts on [F5].
    Global_RuxBufferScreen_Control = s->Cells[0][0] != nullptr ? s->Cells[0][0] : &s->F5;
    _RuxManageBufferScreenControls(s);
    // Written on this path alone; after an error the caller's variable keeps its value.
    if (changed != nullptr) {
        *changed = s->Changed;
    }
    _RuxFreeMemory(cells);
    _RuxFreeMemory(copy);
    _RuxFreeMemory(s);
    return OXA_SUCCESS;
}

// Makes two functions for each element width, one without and one with an extra action key. A null
// format becomes 0, which selects the default layout with byte labels, eight digits and no
// centring.
#define RUX_MEMORY_SCREEN(bits)                                                                                      \
    OXA_STATUS RuxShowMemoryBuffer##bits##Screen(void* buffer, u32 count, u32 first, u32 rows, u8 readOnly,          \
                                                 const char* title, const _RUX_BUFFER_FORMAT* format, u8* changed) { \
        return _RuxShowMemoryBufferXXScreen(buffer, count, first, nullptr, rows, readOnly, title, bits,              \
                                            format != nullptr ? *format : 0, changed);                               \
    }                                                                                                                \
    OXA_STATUS RuxShowMemoryBuffer##bits##ScreenWithAction(                                                          \
        void* buffer, u32 count, u32 first, _RUX_SCREEN_ACTION* action, u32 rows, u8 readOnly, const char* title,    \
        const _RUX_BUFFER_FORMAT* format, u8* changed) {                                                             \
        return _RuxShowMemoryBufferXXScreen(buffer, count, first, action, rows, readOnly, title, bits,               \
                                            format != nullptr ? *format : 0, changed);                               \
    }
RUX_MEMORY_SCREEN(8)
RUX_MEMORY_SCREEN(16)
RUX_MEMORY_SCREEN(32)
RUX_MEMORY_SCREEN(64)
#undef RUX_MEMORY_SCREEN

void RuxDisplayPciRawRegistersScreen(const OXA_DEVICE_LOCATION* location, u8 readOnly) {
    if (location == nullptr) {
        return;
    }
    // The 64 double words of the standard PCI configuration space. The screen edits one image, the
    // other keeps the values as read.
    u32* header = static_cast<u32*>(_RuxAllocateMemory(256));
    u32* copy = static_cast<u32*>(_RuxAllocateMemory(256));
    if (header == nullptr || copy == nullptr) {
        RuxMessageBox("Error allocating memory for PCI Device Read", RUX_MB_OK, RUX_MB_STYLE_NORMAL);
        _RuxFreeMemory(header);
        _RuxFreeMemory(copy);
        return;
    }
    const _OXA_LOCATION_WORDS w = OxaLocationWords(location);
    OxaGetPciDeviceInformation(w.Word[0], w.Word[1], w.Word[2], w.Word[3], reinterpret_cast<PCI_DEVICE*>(header), 64);
    memcpy(copy, header, 256);
    u8 changed = 0;
    // The registers are not touched while the screen is open. Leaving with escape keeps changed at
    // 0, so nothing is written afterwards.
    const OXA_STATUS status =
        _RuxShowMemoryBufferXXScreen(header, 64, 0, nullptr, 16, readOnly, "PCI Raw Register Display", 32,
                                     RUX_BUFFER_FORMAT(8, 0, 0, 4, 1), &changed);
    if (status != OXA_SUCCESS) {
        RuxMessageBox("Error attempting to show the PCI Raw Registers", RUX_MB_OK, RUX_MB_STYLE_NORMAL);
    } else if (changed) {
        for (u32 i = 0; i < 64; i++) {
            // Unchanged registers are left out for a reason: PCI status bits are cleared by
            // writing 1, so writing back a value just read could alter the device. The index
            // counts double words, so a change at byte offset 0x10 goes out as 4.
            if (header[i] != copy[i]) {
                OxaWritePciConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], i, header[i]);
            }
        }
    }
    _RuxFreeMemory(header);
    _RuxFreeMemory(copy);
}

void RuxDisplayPciExRawRegistersScreen(const OXA_DEVICE_LOCATION* location, u8 readOnly) {
    if (location == nullptr) {
        return;
    }
    const OXA_STATUS capability = OxaIsPciExAdapter(location);
    // A missing capability brings a warning and the display goes on, while a missing ACPI table
    // brings a message and ends it. Any other error ends it without a message.
    if (capability == OxaMakeCode(OXA_SEVERITY_ERROR, 10, 0x4008, "PCI Capability not found")) {
        RuxMessageBox("Warning: This Adapter does not contain PCI-Express capability, possibly a PCI adapter",
                      RUX_MB_OK, RUX_MB_STYLE_NORMAL);
    } else if (capability == OxaMakeCode(OXA_SEVERITY_ERROR, 10, 0x1002, "ACPI BIOS Table was not found")) {
        RuxMessageBox("This System does not support OS independent memory mapping for PCI Express", RUX_MB_OK,
                      RUX_MB_STYLE_NORMAL);
        return;
    } else if (capability != OXA_SUCCESS) {
        return;
    }
    // The extended configuration space of PCI Express is 4096 bytes, or 1024 double words, so this
    // display has pages.
    u32* space = static_cast<u32*>(_RuxAllocateMemory(4096));
    u32* copy = static_cast<u32*>(_RuxAllocateMemory(4096));
    if (space == nullptr || copy == nullptr) {
        RuxMessageBox("Error allocating memory for PCI Express Device Read", RUX_MB_OK, RUX_MB_STYLE_NORMAL);
        _RuxFreeMemory(space);
        _RuxFreeMemory(copy);
        return;
    }
    const _OXA_LOCATION_WORDS w = OxaLocationWords(location);
    OxaReadPciExConfigspace(w.Word[0], w.Word[1], w.Word[2], w.Word[3], 0, 4096, space);
    // Copied after the read and before the screen opens, as the loop at the end finds the edits by
    // comparing the two images.
    memcpy(copy, space, 4096);
    u8 changed = 0;
    const OXA_STATUS status =
        _RuxShowMemoryBufferXXScreen(space, 1024, 0, nullptr, 16, readOnly, "PCI Express Raw Display", 32,
                                     RUX_BUFFER_FORMAT(4, 0, 1, 4, 1), &changed);
    if (status != OXA_SUCCESS) {
        RuxMessageBox("Error attempting to show the PCI Express Registers", RUX_MB_OK, RUX_MB_STYLE_NORMAL);
    } else if (changed) {
        for (u32 i = 0; i < 1024; i++) {
            // The same rule as for the PCI registers: just the double words that differ are
            // written, addressed by index and not by byte offset.
            if (space[i] != copy[i]) {
                OxaWritePciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], i, space[i]);
            }
        }
    }
    _RuxFreeMemory(space);
    _RuxFreeMemory(copy);
}
