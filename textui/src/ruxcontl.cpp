// The line editor and the controls with their focus loop.
#include "textui/src/linux/ruxlinux_i.h"
#include "textui/src/rux.h"
#include "textui/src/ruxhelper_i.h"

#include <cstring>

// Reads keys into a text field and runs the focus loop that joins fields and selectable items into
// one screen, then draws those controls, spinners and progress bars. RuxInitializeControl fills a
// control with callbacks and links it to itself. RuxGotFocus then waits on the control, turns the
// key into an edit result, and follows a neighbour link or ends the loop through a callback.
// HasFocus ties the parts together: a LostFocus callback that leaves it set keeps the loop on that
// control. Drawing goes through the global current colours and cursor, so most drawing code saves
// and restores them.
static u8 _RuxIsGraphics(void) {
    return Global_InitializeGraphics == 1;
}

// ---- Line editor ----

static u8 _RuxModeAccepts(i32 mode, u8 c) {
    // Only the three numeric modes filter characters. Any other mode, RUX_INPUT_ANY and
    // RUX_INPUT_STRING included, takes every character.
    const u8 digit = c >= '0' && c <= '9';
    switch (mode) {
    case RUX_INPUT_DECIMAL:
        return digit;
    case RUX_INPUT_DOTTED:
        return digit || c == '.';
    case RUX_INPUT_HEX:
        return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    default:
        return 1;
    }
}

// The edit result of a key that leaves the field; 0xFF for one that does
// not. Right and Left are handled by the caller.
static u32 _RuxLeavingKey(const _RUX_KEY* key) {
    // Enter, Tab and Esc are matched before AsciiFlag is looked at, so they leave the field
    // whichever way the keyboard code flags them.
    switch (key->Code) {
    case RUX_KEY_ENTER:
        return RUX_EDIT_ENTER;
    case RUX_KEY_TAB:
        return RUX_EDIT_TAB;
    case RUX_KEY_ESC:
        return RUX_EDIT_ESCAPE;
    default:
        break;
    }
    // From here on the codes mean special keys. A typed character can carry the same number as one
    // of them, so it has to be turned away first.
    if (key->AsciiFlag != 0) {
        return 0xFF;
    }
    if (key->Code >= RUX_KEY_F1 && key->Code <= RUX_KEY_F10) {
        // Key codes and edit results for F1 to F10 run in the same order, a fixed 52 apart: key
        // code 64 gives 12, the result the debug mask screen handles as F6.
        return static_cast<u32>(key->Code - 52);
    }
    switch (key->Code) {
    case RUX_KEY_UP:
        return RUX_EDIT_UP;
    case RUX_KEY_DOWN:
        return RUX_EDIT_DOWN;
    case RUX_KEY_HOME:
        return RUX_EDIT_HOME;
    case RUX_KEY_END:
        return RUX_EDIT_END;
    case RUX_KEY_PGDN:
        return RUX_EDIT_PAGE_DOWN;
    case RUX_KEY_PGUP:
        return RUX_EDIT_PAGE_UP;
    case RUX_KEY_DELETE:
        return RUX_EDIT_DELETE;
    case RUX_KEY_INSERT:
        return RUX_EDIT_INSERT;
    default:
        return 0xFF;
    }
}

// Edits text in place in overwrite mode, starting at its first character, and returns the
// RUX_EDIT_ code of the key that ended the edit. The buffer needs room for maximumLength
// characters and the closing zero. Typing 7 over "123" and pressing Enter leaves "723", because
// length only grows when a character is added at the end.
u32 RuxGetStringFromKeyboardEx(char* text, u8 maximumLength, i32 inputMode, u8 inlineCursor) {
    const u8 graphics = _RuxIsGraphics();
    if (text == nullptr) {
        if (graphics) {
            Global_CurrentCursor = 0;
        }
        return RUX_EDIT_ENTER;
    }
    const u8 savedCursor = Global_CurrentCursor;
    if (graphics) {
        Global_CurrentCursor = 1;
    }
    // The controls here work with 80-byte text buffers, so 79 characters and the closing zero are
    // the most that fit.
    if (maximumLength > 79) {
        maximumLength = 79;
    }
    size_t length = strlen(text);
    // The caller has to place the screen cursor on the first character beforehand, because
    // position and cursor then move in step from there.
    size_t position = 0;
    u32 result;
    for (;;) {
        _RUX_KEY key;
        memset(&key, 0, sizeof(key));
        RuxWaitForKeyPress(&key);
        if (key.Code == RUX_KEY_BACKSPACE) {
            // Text output does not use the tracked column, so 1 stands in for it and only position
            // decides whether there is something to erase. In graphics, column 0 is refused
            // because column - 1 would wrap in a u8.
            const u8 column = graphics ? Global_CurrentColumn : 1;
            if (position == 0 || column == 0) {
                continue;
            }
            position--;
            text[position] = '\0';
            if (graphics) {
                RuxSetCursorPosition(Global_CurrentRow, static_cast<u8>(column - 1));
                RuxPrintText(" ");
                RuxSetCursorPosition(Global_CurrentRow, static_cast<u8>(column - 1));
            } else {
                // Step back, overwrite with a space, step back again: the terminal's own cursor
                // ends where the erased character stood.
                _RuxLinuxWriteOutput("\b \b", 3);
            }
            continue;
        }
        if (key.AsciiFlag == 0 && key.Code == RUX_KEY_RIGHT) {
            // Without an inline cursor, Right and Left leave the field, which lets the focus loop
            // move to a neighbour. With one they move inside the text.
            if (!inlineCursor) {
                result = RUX_EDIT_RIGHT;
                break;
            }
            // The cursor may stand just behind the last character, where typing appends, but no
            // further.
            if (position >= length || !graphics) {
                continue;
            }
            RuxSetCursorPosition(Global_CurrentRow, static_cast<u8>(Global_CurrentColumn + 1));
            position++;
            continue;
        }
        if (key.AsciiFlag == 0 && key.Code == RUX_KEY_LEFT) {
            if (!inlineCursor) {
                result = RUX_EDIT_LEFT;
                break;
            }
            if (position == 0) {
                continue;
            }
            if (graphics) {
                RuxSetCursorPosition(Global_CurrentRow, static_cast<u8>(Global_CurrentColumn - 1));
            }
            position--;
            continue;
        }
        result = _RuxLeavingKey(&key);
        // 0xFF means the key belongs to the field, so it goes on to the character checks below.
        if (result != 0xFF) {
            break;
        }
        // F11, F12 and other special keys store nothing.
        if (key.AsciiFlag == 0 || position >= maximumLength || !_RuxModeAccepts(inputMode, key.Code)) {
            continue;
        }
        if (graphics) {
            const u8 row = Global_CurrentRow;
            const u8 column = Global_CurrentColumn;
            RuxPrintText("%c", key.Code);
            // The cursor is set from the place saved before printing, so it lands one column on
            // regardless of where RuxPrintText leaves it.
            RuxSetCursorPosition(row, static_cast<u8>(column + 1));
        } else {
            const char c = static_cast<char>(key.Code);
            _RuxLinuxWriteOutput(&c, 1);
        }
        text[position] = static_cast<char>(key.Code);
        // Has to be tested before position moves on: equality means the character was appended,
        // anything less means it replaced one.
        if (position == length) {
            length++;
        }
        position++;
    }
    // Appended characters overwrite the old closing zero and none is written while typing, so the
    // string is closed here.
    text[length] = '\0';
    if (graphics) {
        Global_CurrentCursor = savedCursor;
    }
    return result;
}

// ---- Controls ----

void RuxControlDefault(_RUX_CONTROL*) {}
// The do-nothing callbacks let a new control be used before its owner sets any. RuxControlDefault
// also serves as a marker: RuxGotFocus compares Escape with it to see whether Esc is handled at
// all.
void RuxFuncKeyDefault(_RUX_CONTROL*, u32) {}

static u8 _RuxIsField(u32 type) {
    // Relies on the numbering of the types: everything up to RUX_CONTROL_DECIMAL_INLINE is an
    // editable field, and the two string types, numbered apart, are named one by one.
    return type <= RUX_CONTROL_DECIMAL_INLINE || type == RUX_CONTROL_STRING || type == RUX_CONTROL_STRING_INLINE;
}

// Resets the whole control, so position, text, links and callbacks of the caller's own must be set
// after this call. An unknown type or a null control is refused before anything is written.
OXA_STATUS RuxInitializeControl(_RUX_CONTROL* control, u32 type, u8 useScheme) {
    if (control == nullptr || type > RUX_CONTROL_STRING_INLINE) {
        return OXA_INVALID_PARAMETER;
    }
    memset(control, 0, sizeof(*control));
    control->Type = type;
    control->Width = 10;
    control->Height = 1;
    // A link to the control itself means that there is no neighbour on that side; _RuxHasNeighbour
    // treats it like null.
    control->Left = control->Right = control->Up = control->Down = control;
    control->GotFocus = RuxControlDefault;
    control->LostFocus = RuxControlDefault;
    control->Draw = RuxControlDefault;
    control->Action = RuxControlDefault;
    control->Escape = RuxControlDefault;
    control->FunctionKey = RuxFuncKeyDefault;
    control->UseScheme = useScheme;
    control->Visible = 1;
    if (useScheme) {
        control->NormalForeground = RuxGetColorSchemeForeground();
        control->NormalBackground = RuxGetColorSchemeBackground();
        control->FocusForeground = RuxGetColorSchemeBoxBorderForeground();
        control->FocusBackground = RuxGetColorSchemeBoxBorderBackground();
    } else {
        control->NormalForeground = control->FocusForeground = Global_CurrentForegroundColor;
        control->NormalBackground = control->FocusBackground = Global_CurrentBackgroundColor;
    }
    // Fields and selectable items take the highlighter colours for focus even when useScheme is 0,
    // replacing the focus colours chosen above.
    if (_RuxIsField(type) || type == RUX_CONTROL_SELECTABLE) {
        control->Draw = _RuxIsField(type) ? RuxDrawEditControl : RuxDrawSelectableControl;
        control->GotFocus = RuxGotFocus;
        control->LostFocus = _RuxIsField(type) ? RuxEditLostFocus : RuxSelectableLostFocus;
        control->FocusForeground = RuxGetColorSchemeHighlighterTextColor();
        control->FocusBackground = RuxGetColorSchemeHighlighterColor();
    } else if (type == RUX_CONTROL_PROGRESS_BAR) {
        control->Draw = RuxDrawProgressBarControl;
        control->Width = 78;
        // Height 4 is the three-row framed bar plus a row for the shadow, which
        // RuxDrawProgressBarControl draws for heights 4 and 6.
        control->Height = Global_CurrentColorScheme != nullptr && Global_CurrentColorScheme->ShadowsOn ? 4 : 3;
        // With the drawing function as Action, an owner can change Value and call Action to
        // refresh the bar.
        control->Action = RuxDrawProgressBarControl;
        control->NormalForeground = RuxGetColorSchemeForeground();
        control->NormalBackground = RuxGetColorSchemeBackground();
        control->FocusForeground = RuxGetColorSchemeHighlighterTextColor();
        control->FocusBackground = RuxGetColorSchemeHighlighterColor();
    } else {
        // The types left over here are drawn as a one-column spinner, and calling Action moves it
        // on by one step.
        control->Draw = RuxDrawSpinnerControl;
        control->Width = 1;
        strcpy(control->Text, "-");
        control->Action = RuxSpinnerSpin;
    }
    return OXA_SUCCESS;
}

// Prints text cut or padded to width at the control's place in the given
// colours; restore: put the current colours back afterwards.
static void _RuxShowControlText(const _RUX_CONTROL* control, const char* text, u32 width, u32 foreground,
                                u32 background, u8 restore = 1) {
    const u32 savedForeground = Global_CurrentForegroundColor;
    const u32 savedBackground = Global_CurrentBackgroundColor;
    if (width > 79) {
        width = 79;
    }
    char shown[80];
    // The width is given twice, as minimum and as precision, so the text is both padded and cut.
    // With width 5, "ab" becomes "ab" and three spaces, and "abcdefg" becomes "abcde". The padding
    // wipes what a longer text left on the screen.
    snprintf(shown, sizeof(shown), "%-*.*s", static_cast<int>(width), static_cast<int>(width), text);
    RuxSetForegroundColor(foreground);
    RuxSetBackgroundColor(background);
    // The text goes through "%s" so that a percent sign typed by the user is not taken as a
    // format.
    RuxPrintTextAt(control->Row, control->Column, "%s", shown);
    if (restore) {
        RuxSetForegroundColor(savedForeground);
        RuxSetBackgroundColor(savedBackground);
    }
}

// Splits a control type into the two settings of the line editor: which characters it accepts and
// whether Left and Right stay inside the field. Types not listed accept any character and use the
// arrows to leave.
static void _RuxEditorMode(u32 type, i32* mode, u8* inlineCursor) {
    switch (type) {
    case RUX_CONTROL_HEX_INLINE:
        *mode = RUX_INPUT_HEX;
        *inlineCursor = 1;
        return;
    case RUX_CONTROL_HEX:
        *mode = RUX_INPUT_HEX;
        *inlineCursor = 0;
        return;
    case RUX_CONTROL_TEXT_INLINE:
        *mode = RUX_INPUT_ANY;
        *inlineCursor = 1;
        return;
    case RUX_CONTROL_DECIMAL:
        *mode = RUX_INPUT_DECIMAL;
        *inlineCursor = 0;
        return;
    case RUX_CONTROL_DECIMAL_INLINE:
        *mode = RUX_INPUT_DECIMAL;
        *inlineCursor = 1;
        return;
    case RUX_CONTROL_STRING:
        *mode = RUX_INPUT_STRING;
        *inlineCursor = 0;
        return;
    case RUX_CONTROL_STRING_INLINE:
        *mode = RUX_INPUT_STRING;
        *inlineCursor = 1;
        return;
    default:
        *mode = RUX_INPUT_ANY;
        *inlineCursor = 0;
        return;
    }
}

// Shows the field in its focus colours, runs the line editor on the control's own text and returns
// the key that ended it. HasFocus stays set on return; clearing it is the job of the LostFocus
// callback.
u32 _RuxEditGotFocus(_RUX_CONTROL* control) {
    if (control == nullptr) {
        return RUX_EDIT_NO_CONTROL;
    }
    const u32 savedForeground = Global_CurrentForegroundColor;
    const u32 savedBackground = Global_CurrentBackgroundColor;
    Global_CurrentCursor = 1;
    // The focus colours stay current, so the editor echoes in them.
    _RuxShowControlText(control, control->Text, control->Width, control->FocusForeground, control->FocusBackground, 0);
    control->HasFocus = 1;
    char copy[80];
    // The editor writes straight into Text, so the old content has to be copied first to detect a
    // change. Text must hold at least 80 bytes for this copy.
    memcpy(copy, control->Text, sizeof(copy));
    // Printing moved the cursor, and the editor expects it on the first character.
    RuxSetCursorPosition(control->Row, control->Column);
    i32 mode;
    u8 inlineCursor;
    _RuxEditorMode(control->Type, &mode, &inlineCursor);
    const u32 result = RuxGetStringFromKeyboardEx(control->Text, control->Width, mode, inlineCursor);
    if (strcmp(copy, control->Text) != 0) {
        // Changed is only ever set here. Whoever acts on it has to clear it.
        control->Changed = 1;
    }
    Global_CurrentForegroundColor = savedForeground;
    Global_CurrentBackgroundColor = savedBackground;
    return result;
}

// The draw functions use the normal colours, so swapping the two pairs is what highlights a
// selectable item. A second swap undoes the first, so calls must come in pairs.
static void _RuxSwapColours(_RUX_CONTROL* control) {
    u32 t = control->NormalForeground;
    control->NormalForeground = control->FocusForeground;
    control->FocusForeground = t;
    t = control->NormalBackground;
    control->NormalBackground = control->FocusBackground;
    control->FocusBackground = t;
}

static u8 _RuxHasNeighbour(const _RUX_CONTROL* control, const _RUX_CONTROL* neighbour) {
    return neighbour != nullptr && neighbour != control;
}

// Highlights the item and waits for a key that means something to the focus loop. An arrow without
// a neighbour on its side is swallowed here, so the item does not flicker through a needless loss
// of focus.
u32 _RuxSelectableGotFocus(_RUX_CONTROL* control) {
    if (control == nullptr) {
        return RUX_EDIT_NO_CONTROL;
    }
    Global_CurrentCursor = 0;
    // When the loop comes back to an item that kept the focus, the colours are already swapped;
    // swapping again would remove the highlight.
    if (!control->HasFocus) {
        _RuxSwapColours(control);
        if (control->Draw != nullptr) {
            control->Draw(control);
        }
        control->HasFocus = 1;
    }
    for (;;) {
        _RUX_KEY key;
        memset(&key, 0, sizeof(key));
        RuxWaitForKeyPress(&key);
        // Tab counts as Right on a selectable item, and it too needs a right neighbour to have an
        // effect.
        if (key.Code == RUX_KEY_TAB || (key.AsciiFlag == 0 && key.Code == RUX_KEY_RIGHT)) {
            if (_RuxHasNeighbour(control, control->Right)) {
                return RUX_EDIT_RIGHT;
            }
            continue;
        }
        if (key.Code == RUX_KEY_ENTER && key.AsciiFlag != 0) {
            return RUX_EDIT_ENTER;
        }
        if (key.AsciiFlag != 0) {
            continue;
        }
        switch (key.Code) {
        case RUX_KEY_LEFT:
            if (_RuxHasNeighbour(control, control->Left)) {
                return RUX_EDIT_LEFT;
            }
            break;
        case RUX_KEY_DOWN:
            if (_RuxHasNeighbour(control, control->Down)) {
                return RUX_EDIT_DOWN;
            }
            break;
        case RUX_KEY_UP:
            if (_RuxHasNeighbour(control, control->Up)) {
                return RUX_EDIT_UP;
            }
            break;
        case RUX_KEY_ESC:
            return RUX_EDIT_ESCAPE;
        case RUX_KEY_PGDN:
            return RUX_EDIT_PAGE_DOWN;
        case RUX_KEY_PGUP:
            return RUX_EDIT_PAGE_UP;
        default:
            if (key.Code >= RUX_KEY_F1 && key.Code <= RUX_KEY_F10) {
                return static_cast<u32>(key.Code - 52);
            }
            break;
        }
    }
}

void RuxSelectableLostFocus(_RUX_CONTROL* control) {
    // HasFocus guards the swap: an item that never had the focus, or lost it already, would
    // otherwise end up highlighted.
    if (control == nullptr || !control->HasFocus) {
        return;
    }
    _RuxSwapColours(control);
    if (control->Draw != nullptr) {
        control->Draw(control);
    }
    control->HasFocus = 0;
}

// Clearing HasFocus is what allows _RuxMove and _RuxFinish to go on. A replacement callback that
// finds the text invalid can leave the flag set to hold the user in the field.
void RuxEditLostFocus(_RUX_CONTROL* control) {
    if (control == nullptr) {
        return;
    }
    Global_CurrentCursor = 0;
    control->HasFocus = 0;
    if (control->Draw != nullptr) {
        control->Draw(control);
    }
}

static void _RuxCall(RUX_CONTROL_FUNCTION function, _RUX_CONTROL* control) {
    if (function != nullptr) {
        function(control);
    }
}

// Moves towards neighbour unless the control keeps the focus; the control
// the loop continues with.
static _RUX_CONTROL* _RuxMove(_RUX_CONTROL* control, _RUX_CONTROL* neighbour) {
    if (!_RuxHasNeighbour(control, neighbour)) {
        return control;
    }
    _RuxCall(control->LostFocus, control);
    // LostFocus has the last word, so the flag is read only after the callback ran.
    return control->HasFocus ? control : neighbour;
}

// Ends the edit of a field: Action runs only if LostFocus let go of the focus.
static void _RuxFinish(_RUX_CONTROL* control) {
    _RuxCall(control->LostFocus, control);
    if (!control->HasFocus) {
        _RuxCall(control->Action, control);
    }
}

// Runs the focus over a group of linked controls until a key ends it, and returns only then.
// Neighbours are handled by this same loop, not through their own GotFocus, so the GotFocus
// callback of the first control serves the whole group.
void RuxGotFocus(_RUX_CONTROL* control) {
    while (control != nullptr) {
        // Both hooks run on every pass, also when the same control goes on with the focus, so they
        // must bear being repeated.
        _RuxCall(control->PreFocus, control);
        _RuxCall(control->SecondPreFocus, control);
        const u32 result =
            control->Type == RUX_CONTROL_SELECTABLE ? _RuxSelectableGotFocus(control) : _RuxEditGotFocus(control);
        switch (result) {
        case RUX_EDIT_DOWN:
            // The continue statements in this switch go to the next pass of the while loop; only
            // the default case reaches the code below.
            control = _RuxMove(control, control->Down);
            continue;
        case RUX_EDIT_UP:
            control = _RuxMove(control, control->Up);
            continue;
        case RUX_EDIT_LEFT:
            control = _RuxMove(control, control->Left);
            continue;
        case RUX_EDIT_RIGHT:
            control = _RuxMove(control, control->Right);
            continue;
        default:
            break;
        }
        const u8 functionKey = (result >= RUX_EDIT_F1 && result <= RUX_EDIT_F10);
        if (control->Type == RUX_CONTROL_SELECTABLE) {
            if (result == RUX_EDIT_ENTER) {
                // LostFocus comes first so that Action finds the item drawn in its normal colours.
                // Unlike for fields, HasFocus is not asked here.
                _RuxCall(control->LostFocus, control);
                _RuxCall(control->Action, control);
                return;
            }
            if (result == RUX_EDIT_ESCAPE) {
                if (control->Escape == RuxControlDefault) {
                    continue;
                }
                _RuxCall(control->LostFocus, control);
                _RuxCall(control->Escape, control);
                return;
            }
            if (functionKey || result == RUX_EDIT_PAGE_DOWN || result == RUX_EDIT_PAGE_UP) {
                _RuxCall(control->LostFocus, control);
                if (control->FunctionKey != nullptr) {
                    control->FunctionKey(control, result);
                }
                return;
            }
            continue;
        }
        if (result == RUX_EDIT_ENTER || result == RUX_EDIT_TAB) {
            if (control->EnterEndsLoop == 1) {
                _RuxFinish(control);
                return;
            }
            // Enter and Tab go to the right first, then down. Only a control linked to itself on
            // both sides finishes; if one of the links is null and the other leads nowhere, the
            // field is simply edited again.
            if (_RuxHasNeighbour(control, control->Right)) {
                control = _RuxMove(control, control->Right);
            } else if (_RuxHasNeighbour(control, control->Down)) {
                control = _RuxMove(control, control->Down);
            } else if (control->Right == control && control->Down == control) {
                _RuxFinish(control);
                return;
            }
            continue;
        }
        if (result == RUX_EDIT_ESCAPE || functionKey) {
            // For a field the Escape callback opens the way for function keys too: while it is the
            // default, both Esc and F1 to F10 return to the editor.
            if (control->Escape == RuxControlDefault) {
                continue;
            }
            _RuxCall(control->LostFocus, control);
            if (!control->HasFocus) {
                if (result == RUX_EDIT_ESCAPE) {
                    _RuxCall(control->Escape, control);
                } else if (control->FunctionKey != nullptr) {
                    control->FunctionKey(control, result);
                }
            }
            return;
        }
    }
}

// ---- Drawing ----

void RuxDrawEditControl(_RUX_CONTROL* control) {
    if (control == nullptr) {
        return;
    }
    Global_CurrentCursor = 1;
    _RuxShowControlText(control, control->Text, control->Width, control->NormalForeground, control->NormalBackground);
}

void RuxDrawSelectableControl(_RUX_CONTROL* control) {
    if (control == nullptr) {
        return;
    }
    if (control->Width > 79) {
        control->Width = 79;
    }
    // Pads the stored text itself, so the highlight covers the full width; the length printed
    // below is taken after that.
    RuxPadString(control->Text, control->Width, ' ');
    _RuxShowControlText(control, control->Text, static_cast<u32>(strlen(control->Text)), control->NormalForeground,
                        control->NormalBackground);
}

void RuxDrawSpinnerControl(_RUX_CONTROL* control) {
    if (control == nullptr) {
        return;
    }
    u32 width = control->Width > 79 ? 79 : control->Width;
    if (width <= 1) {
        static const char frames[] = "-\\|/";
        // Value is advanced before drawing. Starting from 0, the first draw shows the backslash,
        // then the bar, the slash and the dash. Any redraw therefore moves the spinner.
        control->Value = (control->Value + 1) % 4;
        control->Text[0] = frames[control->Value];
        control->Text[1] = '\0';
    } else {
        control->Value++;
        // A wide spinner grows by one dot per draw and starts over empty: with width 3 it shows
        // one, two, three, then no dots. The limit also keeps the second memset inside the width.
        if (control->Value > width) {
            control->Value = 0;
        }
        memset(control->Text, ' ', width);
        memset(control->Text, '.', control->Value);
        control->Text[width] = '\0';
    }
    _RuxShowControlText(control, control->Text, width <= 1 ? 1 : width, control->NormalForeground,
                        control->NormalBackground);
}

// Draws only the bar inside the frame, with the value as a label near the middle. At width 78 and
// height 4 the bar has 78 - 2 - 1 = 75 cells; a value of 50 fills 75 * 50 / 100 = 37 of them.
void _RuxUpdateProgressBar(_RUX_CONTROL* control) {
    if (control == nullptr) {
        return;
    }
    const u32 savedForeground = Global_CurrentForegroundColor;
    const u32 savedBackground = Global_CurrentBackgroundColor;
    // The bar text fits 79 bytes.
    const i32 width = control->Width > 78 ? 78 : control->Width;
    const u8 height = control->Height > 6 ? 6 : control->Height;
    i32 row = control->Row;
    i32 column = control->Column;
    i32 length = width;
    // Heights 3 and 4 have a border of one cell around the bar, heights 5 and 6 a second ring
    // inside it. Lower ones have no frame and use the full width.
    if (height >= 3 && height <= 4) {
        row += 1;
        column += 1;
        length = width - 2;
    } else if (height >= 5) {
        row += 2;
        column += 2;
        length = width - 4;
    }
    // The even heights carry a shadow, which takes one more column.
    if (height == 4 || height == 6) {
        length -= 1;
    }
    if (length < 1) {
        return;
    }
    const u32 value = control->Value > 100 ? 100 : control->Value;
    char label[16];
    // The label shows Value as it is, while the fill stops at 100: a value of 120 reads "120" on a
    // full bar.
    snprintf(label, sizeof(label), "%u", static_cast<unsigned>(control->Value));
    char bar[80];
    memset(bar, ' ', static_cast<size_t>(length));
    bar[length] = '\0';
    const i32 labelLength = static_cast<i32>(strlen(label));
    const i32 start = (width - labelLength) / 2;
    for (i32 i = 0; i < labelLength; i++) {
        // On a narrow bar the label can reach past the cells; those digits are dropped.
        if (start + i >= 0 && start + i < length) {
            bar[start + i] = label[i];
        }
    }
    const i32 filled = static_cast<i32>(static_cast<u32>(length) * value / 100);
    // The line is printed in two pieces, the filled one in focus colours and the rest in normal
    // ones, so a label that crosses the border between them stays whole.
    char part[80];
    memcpy(part, bar, static_cast<size_t>(filled));
    part[filled] = '\0';
    RuxSetForegroundColor(control->FocusForeground);
    RuxSetBackgroundColor(control->FocusBackground);
    RuxPrintTextAt(static_cast<u8>(row), static_cast<u8>(column), "%s", part);
    RuxSetForegroundColor(control->NormalForeground);
    RuxSetBackgroundColor(control->NormalBackground);
    RuxPrintTextAt(static_cast<u8>(row), static_cast<u8>(column + filled), "%s", bar + filled);
    RuxSetForegroundColor(savedForeground);
    RuxSetBackgroundColor(savedBackground);
}

void RuxDrawProgressBarControl(_RUX_CONTROL* control) {
    if (control == nullptr) {
        return;
    }
    const u32 savedForeground = Global_CurrentForegroundColor;
    const u32 savedBackground = Global_CurrentBackgroundColor;
    if (control->Height > 6) {
        control->Height = 6;
    }
    const u8 width = control->Width > 78 ? 78 : control->Width;
    if (control->Height > 2) {
        // Background comes first, then foreground, the same order as in the scheme branch below.
        u32 border[2] = {control->FocusBackground, control->FocusForeground};
        u32 panel = control->NormalBackground;
        if (control->UseScheme) {
            border[0] = RuxGetColorSchemeBoxBorderBackground();
            border[1] = RuxGetColorSchemeBoxBorderForeground();
            panel = RuxGetColorSchemeBackground();
        }
        _RUX_BOX box;
        memset(&box, 0, sizeof(box));
        box.TopRow = control->Row;
        box.LeftColumn = control->Column;
        // Corners are inclusive: row 10 with height 4 ends at row 13.
        box.BottomRow = static_cast<u8>(control->Row + control->Height - 1);
        box.RightColumn = static_cast<u8>(control->Column + width - 1);
        box.Fill = 1;
        box.FillColor = panel;
        box.Shadow = control->Height == 4 || control->Height == 6;
        box.BorderColors = border;
        box.PanelColor = control->Height >= 5 ? &panel : nullptr;
        RuxDrawBox(&box);
    }
    // Must follow the box, whose fill would otherwise cover the bar.
    _RuxUpdateProgressBar(control);
    RuxSetForegroundColor(savedForeground);
    RuxSetBackgroundColor(savedBackground);
}

void RuxSpinnerSpin(_RUX_CONTROL* control) {
    if (control != nullptr && control->Draw != nullptr) {
        control->Draw(control);
    }
}
