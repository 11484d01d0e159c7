// The debug print options screen: the core's debug-print mask as 26 check
// boxes in two columns, all bits at once with F6, and the output target
// (log file or debugger) with F7.
#include "textui/src/rux.h"

#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"

#include <cstring>
#include <initializer_list>

// Shows the debug mask as a group of linked selectable controls and applies each choice at once.
// This table gives the boxes their text and bit, and its order sets their place: the first 13 rows
// form the left column. The focus loop calls back with the key pressed; toggling one bit is done
// in the callback, while Esc, F6 and F7 are only noted in two globals. RuxSetDebugMaskScreen reads
// those globals after each return of the focus loop, does the work and gives the focus back, until
// Esc was noted.
const _RUX_DEBUG_MASK_ROW Global_RuxSetMasks[RUX_DEBUG_MASK_ROWS] = {
    {"Application Prints", 0x1},
    {"MAC Register Reads", 0x2},
    {"MAC Register Writes", 0x4},
    {"Transmit Setup Flow", 0x8},
    {"Receive Setup Flow", 0x10},
    {"TX/RX Looping Flow", 0x20},
    {"Shared Code", 0x40},
    {"PHY Register Reads", 0x80},
    {"PHY Register Writes", 0x100},
    {"Initialization Flow", 0x200},
    {"Adapter Release Flow", 0x400},
    {"Adapter Reset Flow", 0x800},
    {"Link Reset Flow", 0x1000},
    {"Get Link Flow", 0x2000},
    {"OS Specific Trace", 0x4000},
    {"App Function Trace", 0x8000},
    {"SDK Function Trace", 0x10000},
    {"Kernel Level Debug", 0x20000},
    {"EEPROM Access Flow", 0x40000},
    {"Flash Access Flow", 0x80000},
    {"Diagnostic Test Debug", 0x100000},
    {"Memory Allocation Debug", 0x200000},
    {"Bus Scan Flow", 0x400000},
    {"Diagnostic Failures", 0x800000},
    {"Timesync SV Test Logs", 0x1000000},
    {"Reserved For User", 0x80000000},
};

// What the last key asked for, as a RUX_DEBUG_ACTION_ value, or 0 for a key without meaning on
// this screen.
u32 Global_RuxHelperGlobalAction;
// The control that gets the focus on the next pass, so the user stays where the last action was
// taken.
_RUX_CONTROL* Global_DebugMaskControl;

#define RUX_DEBUG_ACTION_ENTER 0xF100u
#define RUX_DEBUG_ACTION_ESC 0xF102u
// The F6 and F7 values are RUX_DEBUG_ACTION_ENTER plus the edit result of the key: 0xF100 + 12 =
// 0xF10C. _RuxDebugMaskFuncKeyAction depends on this.
#define RUX_DEBUG_ACTION_F6 0xF10Cu
#define RUX_DEBUG_ACTION_F7 0xF10Du
#define RUX_DEBUG_TARGET_DEBUGGER 0x2u
#define RUX_DEBUG_TARGET_SELECTABLE 0x8u

namespace {

void _RuxSchemeColours(void) {
    RuxSetForegroundColor(RuxGetColorSchemeForeground());
    RuxSetBackgroundColor(RuxGetColorSchemeBackground());
}

void _RuxPrintMark(const _RUX_CONTROL* control, const char* mark) {
    RuxSetForegroundColor(RuxGetColorSchemeHotkeyTextColor());
    RuxSetBackgroundColor(RuxGetColorSchemeBackground());
    // The brackets start four columns left of the text, so the mark three columns left falls
    // between them. Controls drawn this way need a column of at least 4.
    RuxPrintTextAt(control->Row, static_cast<u8>(control->Column - 3), "%s", mark);
    _RuxSchemeColours();
}

// Opens the log file; a failure is shown, since the core then writes to
// the driver log instead.
void _RuxOpenLog(const char* fileName) {
    const OXA_STATUS status = OxaDebugPrintOpenFile(fileName);
    if (status != OXA_SUCCESS) {
        RuxShowError("The debug log file %s could not be opened: %s", fileName, OxaGetStatusCodeDescription(status));
    }
}

// The text before a file name, the name and the text after it in width
// columns: a name too long for them keeps its end (the file's own name and
// the closing text stay on the screen) behind "...".
void _RuxFitFileName(char* line, size_t size, const char* before, const char* name, const char* after, size_t width) {
    const size_t fixed = strlen(before) + strlen(after);
    const size_t length = strlen(name);
    // A name that fits is printed whole. So is one where the fixed text leaves no room for the
    // dots and a character of the name; the caller's print format then does the cutting.
    if (fixed + length <= width || fixed + 3 >= width) {
        snprintf(line, size, "%s%s%s", before, name, after);
        return;
    }
    // Keeps the last width - fixed - 3 characters. For a fixed text of 29, width 66 and a name of
    // 50, the last 34 are kept, from offset 16, and 29 + 3 + 34 fills the 66 columns exactly.
    snprintf(line, size, "%s...%s%s", before, name + length - (width - fixed - 3), after);
}

// The two lines that name the target. Each is padded to the box's inner
// edge, so a shorter line leaves nothing of a longer one behind.
void _RuxPrintTargetLines(const char* fileName, u8 toFile, u32 targets) {
    _RuxSchemeColours();
    char line[RUX_COLUMNS + 1];
    // If the target cannot be chosen, neither the mode nor the F7 line is shown.
    if ((targets & RUX_DEBUG_TARGET_SELECTABLE) == 0) {
        RuxPrintTextAt(19, 4, "[ESC]   - Exit with current options. ");
        return;
    }
    if (toFile) {
        _RuxFitFileName(line, sizeof(line), "[ESC]   - Exit with current options. (Mode: Output to File ", fileName,
                        ")", 74);
        // 74 columns from column 4 and 66 from column 12 both end at column 77, just short of the
        // frame at 78.
        RuxPrintTextAt(19, 4, "%-74.74s", line);
        RuxPrintTextAt(22, 12, "%-66.66s", "- Send debug output to debugger                               ");
    } else {
        RuxPrintTextAt(19, 4, "%-74.74s", "[ESC]   - Exit with current options. (Mode: Output to Debugger)         ");
        _RuxFitFileName(line, sizeof(line), "- Send debug output to file: ", fileName, "", 66);
        RuxPrintTextAt(22, 12, "%-66.66s", line);
    }
}

}  // namespace

// Draws all boxes from the core's current mask, not from a copy kept here, so it can be called
// again after any change of the mask.
void _RuxDrawDebugMaskScreenControls(_RUX_CONTROL* controls, i32 count) {
    if (controls == nullptr) {
        return;
    }
    const u32 mask = OxaGetCurrentDebugPrintMask();
    for (i32 i = 0; i < count; i++) {
        _RUX_CONTROL* control = &controls[i];
        _RuxSchemeColours();
        // Empty brackets come first, which also clears a mark left from an earlier draw.
        RuxPrintTextAt(control->Row, static_cast<u8>(control->Column - 4), "( ) ");
        if ((mask & control->Value) != 0) {
            _RuxPrintMark(control, "*");
        }
        control->Draw(control);
    }
}

void _RuxDebugMaskControlAction(_RUX_CONTROL* control) {
    Global_RuxHelperGlobalAction = RUX_DEBUG_ACTION_ENTER;
    Global_DebugMaskControl = control;
    const u32 mask = OxaGetCurrentDebugPrintMask();
    const u8 set = (mask & control->Value) != 0;
    // Flips just this box's bit: with mask 0x5 and bit 0x4 the result is 0x1, and the next press
    // gives 0x5 again. The other boxes are unaffected, so only this mark is redrawn.
    OxaEnableDebugPrint(set ? mask & ~control->Value : mask | control->Value);
    _RuxPrintMark(control, set ? " " : "*");
}

void _RuxDebugMaskEscAction(_RUX_CONTROL*) {
    Global_RuxHelperGlobalAction = RUX_DEBUG_ACTION_ESC;
}

// Runs when Enter is pressed on the [F6] label and notes the same action as the key itself, so
// both ways meet in the screen's loop.
void _RuxDebugMaskF6Action(_RUX_CONTROL* control) {
    Global_RuxHelperGlobalAction = RUX_DEBUG_ACTION_F6;
    Global_DebugMaskControl = control;
}

void _RuxDebugMaskF7Action(_RUX_CONTROL* control) {
    Global_RuxHelperGlobalAction = RUX_DEBUG_ACTION_F7;
    Global_DebugMaskControl = control;
}

void _RuxDebugMaskFuncKeyAction(_RUX_CONTROL* control, u32 editResult) {
    // 12 and 13 are the edit results of F6 and F7. Other function keys and the page keys arrive
    // here too; they clear the action, and the loop just gives the focus back.
    if (editResult == 12 || editResult == 13) {
        Global_RuxHelperGlobalAction = RUX_DEBUG_ACTION_ENTER + editResult;
        Global_DebugMaskControl = control;
    } else {
        Global_RuxHelperGlobalAction = 0;
    }
}

// Runs the screen until Esc. toFile is read as the starting target and written back with the final
// one; null stands for output to a file, with the choice not reported.
void RuxSetDebugMaskScreen(const char* fileName, u8* toFile) {
    u8 localToFile = 1;
    if (toFile == nullptr) {
        toFile = &localToFile;
    }
    if (fileName == nullptr) {
        fileName = "debuglog.log";
    }
    u32 targets = 0;
    OxaDebugPrintSupport(&targets);
    const u8 selectable = (targets & RUX_DEBUG_TARGET_SELECTABLE) != 0;
    // A log left open is closed first, so that the file named by this call is the one in use.
    if (OxaIsDebugFileOpen()) {
        OxaDebugPrintCloseFile();
    }
    // Without a debugger to write to, the file is the only target left, whatever the caller asked
    // for.
    if ((targets & RUX_DEBUG_TARGET_DEBUGGER) == 0 && *toFile == 0) {
        *toFile = 1;
    }
    if (*toFile == 1) {
        _RuxOpenLog(fileName);
    }
    _RUX_CONTROL* boxes = static_cast<_RUX_CONTROL*>(_RuxAllocateMemory(RUX_DEBUG_MASK_ROWS * sizeof(_RUX_CONTROL)));
    if (boxes == nullptr) {
        RuxMessageBox("Could not allocate memory for Screen Controls", RUX_MB_OK, RUX_MB_STYLE_NORMAL);
        return;
    }
    _RUX_CONTROL f6;
    _RUX_CONTROL f7;
    for (_RUX_CONTROL* key : {&f6, &f7}) {
        RuxInitializeControl(key, RUX_CONTROL_SELECTABLE, 1);
        key->Column = 4;
        key->Width = 4;
        key->NormalForeground = RuxGetColorSchemeHotkeyTextColor();
        key->NormalBackground = RuxGetColorSchemeHotkeyBackgroundColor();
        // Needs a callback of its own: with the default one the focus loop ignores Esc and the
        // screen could not be left.
        key->Escape = _RuxDebugMaskEscAction;
        key->FunctionKey = _RuxDebugMaskFuncKeyAction;
    }
    strcpy(f6.Text, "[F6]");
    f6.Row = 21;
    f6.Action = _RuxDebugMaskF6Action;
    strcpy(f7.Text, "[F7]");
    f7.Row = 22;
    f7.Action = _RuxDebugMaskF7Action;
    for (u32 i = 0; i < RUX_DEBUG_MASK_ROWS; i++) {
        _RUX_CONTROL* box = &boxes[i];
        RuxInitializeControl(box, RUX_CONTROL_SELECTABLE, 1);
        snprintf(box->Text, sizeof(box->Text), "%s", Global_RuxSetMasks[i].Name);
        box->Width = static_cast<u8>(strlen(box->Text));
        box->Height = 1;
        // Box 0 is at row 2 and box 12 at row 14; box 13 starts the right column at row 2 again.
        box->Row = static_cast<u8>(2 + i % 13);
        box->Column = i < 13 ? 8 : 48;
        box->Tag = i;
        box->Value = Global_RuxSetMasks[i].Bit;
        box->Action = _RuxDebugMaskControlAction;
        box->Escape = _RuxDebugMaskEscAction;
        box->FunctionKey = _RuxDebugMaskFuncKeyAction;
    }
    for (u32 i = 0; i < RUX_DEBUG_MASK_ROWS; i++) {
        _RUX_CONTROL* box = &boxes[i];
        box->Up = i > 0 ? &boxes[i - 1] : box;
        box->Down = i + 1 < RUX_DEBUG_MASK_ROWS ? &boxes[i + 1] : box;
        // Left and Right both lead to the same row of the other column: box 3 and box 16 point at
        // each other.
        box->Left = box->Right = &boxes[i < 13 ? i + 13 : i - 13];
    }
    // The plain chain above is corrected at the column ends. Down from either column leads to
    // [F6], then to [F7] if the target can be chosen, then to box 0. Otherwise [F7] is left out of
    // the ring.
    boxes[0].Up = selectable ? &f7 : &f6;
    boxes[13].Up = selectable ? &f7 : &boxes[25];
    boxes[12].Down = &f6;
    boxes[25].Down = &f6;
    f6.Up = &boxes[12];
    f6.Down = selectable ? &f7 : &boxes[0];
    f7.Up = &f6;
    f7.Down = &boxes[0];

    RuxClearScreen();
    _RUX_BOX frame;
    memset(&frame, 0, sizeof(frame));
    frame.BottomRow = 23;
    frame.RightColumn = 78;
    frame.UseScheme = 1;
    frame.Fill = 1;
    frame.Title = "[Debug Print Options]";
    RuxDrawBox(&frame);
    _RuxPrintTargetLines(fileName, *toFile, targets);
    _RuxSchemeColours();
    RuxPrintTextAt(20, 4, "[ENTER] - Toggle debug print option On/Off (On = *)");
    RuxPrintTextAt(21, 4, "[F6]    - Toggle all options On/Off");
    // The key labels are drawn over the text just printed at the same place, so they have to come
    // after it.
    f6.Draw(&f6);
    if (selectable) {
        f7.Draw(&f7);
    }
    _RuxDrawDebugMaskScreenControls(boxes, RUX_DEBUG_MASK_ROWS);

    Global_RuxHelperGlobalAction = 0;
    Global_DebugMaskControl = &boxes[0];
    while (Global_RuxHelperGlobalAction != RUX_DEBUG_ACTION_ESC) {
        // Returns after each action. LostFocus has then restored the control's colours, so the
        // boxes can be redrawn and the control entered again.
        Global_DebugMaskControl->GotFocus(Global_DebugMaskControl);
        switch (Global_RuxHelperGlobalAction) {
        case RUX_DEBUG_ACTION_F6:
            // Any bit set means all off; only an empty mask turns all on. That also sets the bits
            // for which there is no box.
            OxaEnableDebugPrint(OxaGetCurrentDebugPrintMask() == 0 ? 0xFFFFFFFFu : 0u);
            _RuxSchemeColours();
            _RuxDrawDebugMaskScreenControls(boxes, RUX_DEBUG_MASK_ROWS);
            break;
        case RUX_DEBUG_ACTION_F7:
            // F7 reaches this point as a key on any control, even when its label is not on the
            // screen.
            if (!selectable) {
                break;
            }
            if ((targets & RUX_DEBUG_TARGET_DEBUGGER) == 0) {
                RuxMessageBox("Output to debug console not supported", RUX_MB_OK, RUX_MB_STYLE_NORMAL);
                break;
            }
            if (*toFile) {
                *toFile = 0;
                // Target and log file change together: the file is open only while it is the
                // chosen target.
                OxaDebugPrintCloseFile();
            } else {
                *toFile = 1;
                _RuxOpenLog(fileName);
            }
            _RuxPrintTargetLines(fileName, *toFile, targets);
            break;
        default:
            break;
        }
    }
    // Only the controls are released. The mask and the chosen target stay in effect after the
    // screen is left.
    _RuxFreeMemory(boxes);
}
