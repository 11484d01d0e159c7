// Message, input and event boxes: the pop-ups every screen of the library
// uses. All three save the screen under them into Global_EventBoxScreen and
// put it back, so they do not nest.
#include "textui/src/rux.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// Draws boxes of wrapped text, either with buttons that wait for an answer or as a passive notice
// that stays until it is hidden. For the waiting boxes, _RuxDrawMessageBox works out the size and
// paints, then _RuxShowMessageChoices builds the controls and gives them the focus. Button and
// escape actions hand the answer back through Global_Response, which is read once the focus call
// returns. RuxShowEventBox returns right after painting and needs a later RuxHideEventBox. A
// failed allocation does not surface as an error code: it becomes a cancel answer or a box that is
// not drawn.
u32 Global_Response;
char RuxResponseString[80];
// Forces allocation failures: with 1 here and 2 in Global_RuxAllocationsBeforeFailure, two calls
// succeed, the third returns null and the fourth succeeds again.
u32 Global_RuxFailAllocations;
u32 Global_RuxAllocationsBeforeFailure;

void* _RuxAllocateMemory(size_t size) {
    if (Global_RuxFailAllocations > 0 && Global_RuxAllocationsBeforeFailure > 0) {
        Global_RuxAllocationsBeforeFailure--;
    } else if (Global_RuxFailAllocations > 0) {
        Global_RuxFailAllocations--;
        return nullptr;
    }
    // The memory comes back zeroed, and callers build on that: pointers and flags they do not set
    // start as null and 0. A size of 0 is raised to 1, because calloc may answer 0 bytes with
    // null, which callers take for a failure.
    return calloc(1, size == 0 ? 1 : size);
}

void _RuxFreeMemory(void* pointer) {
    // Null is accepted, so error paths can release several blocks without testing which of them
    // were obtained.
    free(pointer);
}

namespace {

struct _RUX_BUTTON {
    const char* Label;
    u32 Response;
};

// Each label is padded to exactly ten characters, which matches the fixed button width and the
// ten-column step in _RuxShowMessageChoices. A label of another length would overlap its neighbour
// or leave a gap.
const _RUX_BUTTON kOk = {"    OK    ", RUX_RESPONSE_OK};
const _RUX_BUTTON kCancel = {"  CANCEL  ", RUX_RESPONSE_CANCEL};
const _RUX_BUTTON kYes = {"    YES   ", RUX_RESPONSE_YES};
const _RUX_BUTTON kNo = {"    NO    ", RUX_RESPONSE_NO};
const _RUX_BUTTON kAbort = {"  ABORT   ", RUX_RESPONSE_ABORT};
const _RUX_BUTTON kRetry = {"  RETRY   ", RUX_RESPONSE_RETRY};

// The buttons of a choice value; their number.
u32 _RuxButtonsOf(i32 choices, const _RUX_BUTTON** buttons) {
    // Fills the array from the left in display order, so the caller needs room for three pointers.
    // An unknown choice value falls back to a single OK button, so a box can still be answered.
    switch (choices) {
    case RUX_MB_OK_CANCEL:
    case RUX_MB_INPUT:
        buttons[0] = &kOk;
        buttons[1] = &kCancel;
        return 2;
    case RUX_MB_YES_NO:
        buttons[0] = &kYes;
        buttons[1] = &kNo;
        return 2;
    case RUX_MB_YES_NO_CANCEL:
        buttons[0] = &kYes;
        buttons[1] = &kNo;
        buttons[2] = &kCancel;
        return 3;
    case RUX_MB_ABORT_RETRY:
        buttons[0] = &kAbort;
        buttons[1] = &kRetry;
        return 2;
    case RUX_MB_ABORT_RETRY_CANCEL:
        buttons[0] = &kAbort;
        buttons[1] = &kRetry;
        buttons[2] = &kCancel;
        return 3;
    default:
        buttons[0] = &kOk;
        return 1;
    }
}

// Picks the fill of the box itself. The text behind the message keeps the scheme's panel or
// background colour, whatever the style.
u32 _RuxStyleColour(i32 style) {
    switch (style) {
    case RUX_MB_STYLE_ERROR:
        return 4;
    case RUX_MB_STYLE_BROWN:
        return 6;
    default:
        return RuxGetColorSchemeBackground();
    }
}

u8 _RuxPanelsOn(void) {
    // Without a colour scheme the boxes are laid out as if panels were off.
    return Global_CurrentColorScheme != nullptr && Global_CurrentColorScheme->PanelsOn;
}

}  // namespace

void _RuxMessageBoxSelectAction(_RUX_CONTROL* control) {
    // Value was loaded with the button's response code when the button was built. It is stored
    // before LostFocus runs, so the answer is already in place when the focus call ends.
    Global_Response = control->Value;
    if (control->LostFocus != nullptr) {
        control->LostFocus(control);
    }
}

void _RuxMessageBoxEscAction(_RUX_CONTROL* control) {
    // Shared by the input field and the buttons, so escape gives the same answer wherever the
    // focus is.
    Global_Response = RUX_RESPONSE_CANCEL;
    if (control->LostFocus != nullptr) {
        control->LostFocus(control);
    }
}

// Builds the row of buttons, with a text field two rows above it for an input box, runs them and
// returns the response. The caller has already painted the box; width is the space in which the
// buttons are centred.
u32 _RuxShowMessageChoices(i32 choices, u8 row, u8 column, u8 width, u32 foreground, u32 background, char* reply) {
    const _RUX_BUTTON* buttons[3];
    const u32 count = _RuxButtonsOf(choices, buttons);
    const u8 input = choices == RUX_MB_INPUT;
    // Four controls cover the largest need: one input field or none, and up to three buttons.
    _RUX_CONTROL* controls = static_cast<_RUX_CONTROL*>(_RuxAllocateMemory(4 * sizeof(_RUX_CONTROL)));
    if (controls == nullptr) {
        Global_Response = RUX_RESPONSE_CANCEL;
        return Global_Response;
    }
    _RUX_CONTROL* field = input ? &controls[0] : nullptr;
    // In an input box the field takes slot 0 and the buttons start at slot 1; otherwise the
    // buttons start at slot 0.
    _RUX_CONTROL* first = input ? &controls[1] : &controls[0];
    if (field != nullptr) {
        RuxInitializeControl(field, RUX_CONTROL_TEXT, 1);
        field->Row = row;
        field->Column = static_cast<u8>(column + 1);
        field->Width = static_cast<u8>(width - 2);
        field->NormalBackground = RuxGetColorSchemeHighlighterColor();
        // The initial text is cut to the visible width of the field.
        snprintf(field->Text, sizeof(field->Text), "%.*s", static_cast<int>(field->Width),
                 reply != nullptr ? reply : "");
        field->Escape = _RuxMessageBoxEscAction;
        row = static_cast<u8>(row + 2);
    }
    // Centres the buttons: a width of 30 with one button gives (30 - 10) / 2 = 10 columns of
    // indent, with three buttons 0.
    const i32 start = column + (static_cast<i32>(width) - 10 * static_cast<i32>(count)) / 2;
    for (u32 i = 0; i < count; i++) {
        _RUX_CONTROL* button = &first[i];
        RuxInitializeControl(button, RUX_CONTROL_SELECTABLE, 1);
        strcpy(button->Text, buttons[i]->Label);
        button->Value = buttons[i]->Response;
        button->Width = 10;
        button->Row = row;
        button->Column = static_cast<u8>(start + 10 * static_cast<i32>(i));
        button->NormalForeground = foreground;
        button->NormalBackground = background;
        button->Action = _RuxMessageBoxSelectAction;
        button->Escape = _RuxMessageBoxEscAction;
        // Neighbours are linked in both directions. The outer sides of the row are not joined
        // here, so the row does not wrap round.
        if (i > 0) {
            first[i - 1].Right = button;
            button->Left = &first[i - 1];
        }
    }
    if (field != nullptr) {
        field->Right = field->Down = &first[0];
        first[0].Left = first[0].Up = field;
        // An input box has two buttons, OK and CANCEL, so the second one exists here and can lead
        // back up to the field as well.
        first[1].Up = field;
    }
    const u32 total = count + (input ? 1 : 0);
    for (u32 i = 0; i < total; i++) {
        controls[i].Draw(&controls[i]);
    }
    // A box left in a way that sets no response (a function key or a page
    // key on a button) answers as cancelled, never with an earlier box's.
    Global_Response = RUX_RESPONSE_CANCEL;
    // The focus starts on the field of an input box, otherwise on the leftmost button. The actions
    // above change Global_Response while this call runs.
    RuxGotFocus(&controls[0]);
    // The typed text is copied out for OK alone; after any other answer reply still holds the
    // initial text. The bound is the size of RuxResponseString, so reply has to point to at least
    // 80 bytes.
    if (field != nullptr && Global_Response == RUX_RESPONSE_OK && reply != nullptr) {
        snprintf(reply, sizeof(RuxResponseString), "%s", field->Text);
    }
    _RuxFreeMemory(controls);
    return Global_Response;
}

// Splits the text into lines, derives the box from their number and greatest length, paints it and
// then hands over to _RuxShowMessageChoices for the answer. It leaves the colours changed and the
// box on screen; its callers put both back.
u32 _RuxDrawMessageBox(const char* text, i32 choices, i32 style, u8 input, char* reply) {
    char(*lines)[RUX_COLUMNS] = static_cast<char(*)[RUX_COLUMNS]>(_RuxAllocateMemory(RUX_MAX_ROWS * RUX_COLUMNS));
    if (lines == nullptr) {
        Global_Response = RUX_RESPONSE_CANCEL;
        return Global_Response;
    }
    u8 count = 0;
    u8 longest = 0;
    _RuxParseMessage(text, lines, &count, &longest);
    i32 w = longest;
    // An input box has a fixed width, whatever the prompt. Otherwise short texts are widened to
    // make room for buttons: 4 characters with OK give 10, while 12 characters with OK pass that
    // test and reach the last one, which gives 20.
    if (input) {
        w = 70;
    } else if (w < 30 && choices == RUX_MB_YES_NO_CANCEL) {
        w = 30;
    } else if (w < 10 && choices == RUX_MB_OK) {
        w = 10;
    } else if (w < 20) {
        w = 20;
    }
    const i32 n = count;
    const i32 left = (80 - w) / 2 - 3;
    // With 25 rows and one line of text, top is (25 - 7 - 1) / 2 = 8, and without panels bottom is
    // 8 + 1 + 5 = 14.
    const i32 top = (Global_MaxRows - 7 - n) / 2;
    const u8 panels = _RuxPanelsOn();
    // Two more rows, as the input field pushes the buttons down by two.
    const i32 extra = input ? 2 : 0;
    const i32 right = left + w + (panels ? 6 : 4);
    const i32 bottom = top + n + (panels ? 7 : 5) + extra;
    const u32 textBackground = panels ? RuxGetColorSchemePanelBackground() : RuxGetColorSchemeBackground();
    const u32 textForeground = panels ? RuxGetColorSchemePanelText() : RuxGetColorSchemeForeground();

    const u32 border[2] = {RuxGetColorSchemeBoxBorderBackground(), RuxGetColorSchemeBoxBorderForeground()};
    _RUX_BOX box;
    // Members not set below, such as the title and the scheme flag, have to be zero.
    memset(&box, 0, sizeof(box));
    box.TopRow = static_cast<u8>(top);
    box.LeftColumn = static_cast<u8>(left);
    box.BottomRow = static_cast<u8>(bottom);
    box.RightColumn = static_cast<u8>(right);
    box.Fill = 1;
    box.FillColor = _RuxStyleColour(style);
    box.Shadow = Global_CurrentColorScheme != nullptr && Global_CurrentColorScheme->ShadowsOn;
    box.BorderColors = border;
    box.PanelColor = panels ? &textBackground : nullptr;
    RuxDrawBox(&box);

    RuxSetForegroundColor(textForeground);
    RuxSetBackgroundColor(textBackground);
    for (i32 i = 0; i < n; i++) {
        // The text goes through "%s", so a percent sign in a message is printed and not taken as a
        // format.
        RuxPrintTextAt(static_cast<u8>(top + 2 + i), static_cast<u8>(left + 2), "%s", lines[i]);
    }
    // The lines are on the screen by now and are not needed while the box waits.
    _RuxFreeMemory(lines);
    // The text ends on row top + n + 1, so top + n + 3 leaves one blank row before the field or
    // the buttons.
    return _RuxShowMessageChoices(input ? RUX_MB_INPUT : choices, static_cast<u8>(top + n + 3),
                                  static_cast<u8>(left + 2), static_cast<u8>(right - left - 4), textForeground,
                                  textBackground, reply);
}

u32 RuxMessageBox(const char* text, i32 choices, i32 style) {
    if (text == nullptr) {
        // Null text returns 6 without touching the screen or Global_Response.
        return 6;
    }
    // Drawing changes the current colours, and the screen restore is followed by setting them back
    // explicitly.
    const u32 foreground = Global_CurrentForegroundColor;
    const u32 background = Global_CurrentBackgroundColor;
    RuxSaveScreen(Global_EventBoxScreen);
    const u32 response = _RuxDrawMessageBox(text, choices, style, 0, nullptr);
    RuxRestoreScreen(Global_EventBoxScreen);
    RuxSetForegroundColor(foreground);
    RuxSetBackgroundColor(background);
    return response;
}

// Returns the shared RuxResponseString, which the next input box overwrites; a caller that keeps
// the answer has to copy it. An empty string means either a cancelled box or an empty entry. The
// initial text must not lie in that same buffer, because snprintf does not allow overlapping
// source and target.
char* RuxInputBox(const char* prompt, const char* initial, i32 style) {
    const u32 foreground = Global_CurrentForegroundColor;
    const u32 background = Global_CurrentBackgroundColor;
    RuxSaveScreen(Global_EventBoxScreen);
    // The buffer serves both ways: _RuxShowMessageChoices fills the field from it and writes the
    // typed text back into it.
    snprintf(RuxResponseString, sizeof(RuxResponseString), "%s", initial != nullptr ? initial : "");
    const u32 response = _RuxDrawMessageBox(prompt != nullptr ? prompt : "", RUX_MB_INPUT, style, 1, RuxResponseString);
    RuxRestoreScreen(Global_EventBoxScreen);
    RuxSetForegroundColor(foreground);
    RuxSetBackgroundColor(background);
    // After a cancel the buffer still holds the initial text, which would otherwise look like an
    // answer.
    if (response == RUX_RESPONSE_CANCEL) {
        RuxResponseString[0] = '\0';
    }
    return RuxResponseString;
}

static void _RuxShowFormatted(i32 style, const char* format, va_list args) {
    char text[1500];
    // Longer texts are cut to 1499 characters. The variadic caller starts and ends args.
    vsnprintf(text, sizeof(text), format, args);
    RuxMessageBox(text, RUX_MB_OK, style);
}

void RuxShowError(const char* format, ...) {
    if (format == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    _RuxShowFormatted(RUX_MB_STYLE_ERROR, format, args);
    va_end(args);
}

void RuxShowMessage(const char* format, ...) {
    if (format == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    _RuxShowFormatted(RUX_MB_STYLE_NORMAL, format, args);
    va_end(args);
}

// Paints a notice and returns without waiting. Row or column 0 asks for centring in that
// direction, and 255 as a colour keeps the scheme's own.
OXA_STATUS RuxShowEventBox(const char* text, u8 row, u8 column, i32 foreground, i32 background) {
    if (text == nullptr) {
        return 1;
    }
    RuxSaveScreen(Global_EventBoxScreen);
    char(*lines)[RUX_COLUMNS] = static_cast<char(*)[RUX_COLUMNS]>(_RuxAllocateMemory(RUX_MAX_ROWS * RUX_COLUMNS));
    if (lines == nullptr) {
        // Reported as success although nothing was drawn. The screen is already saved, so the
        // matching RuxHideEventBox still has the right picture to restore.
        return OXA_SUCCESS;
    }
    const u32 savedForeground = Global_CurrentForegroundColor;
    const u32 savedBackground = Global_CurrentBackgroundColor;
    u8 count = 0;
    u8 longest = 0;
    _RuxParseMessage(text, lines, &count, &longest);
    const i32 w = longest;
    const i32 n = count;
    const i32 left = column != 0 ? column : (80 - w) / 2;
    const i32 top = row != 0 ? row : (Global_MaxRows - 7 - n) / 2;
    const u8 panels = _RuxPanelsOn();
    i32 right = left + w + (panels ? 4 : 3);
    i32 bottom = top + n + (panels ? 3 : 1);
    // The text starts one row below the top, or two with panels. For top 8 and two lines that is
    // rows 9 and 10 with bottom 11, or rows 10 and 11 with bottom 13.
    const i32 offset = panels ? 2 : 1;
    u32 textBackground = panels ? RuxGetColorSchemePanelBackground() : RuxGetColorSchemeBackground();
    u32 textForeground = panels ? RuxGetColorSchemePanelText() : RuxGetColorSchemeForeground();
    u32 fill = RuxGetColorSchemeBackground();
    if (foreground != 255) {
        textForeground = static_cast<u32>(foreground);
    }
    // A given background colours both the text and the box fill; the panel colour stays the
    // scheme's.
    if (background != 255) {
        textBackground = static_cast<u32>(background);
        fill = static_cast<u32>(background);
    }
    const u32 panel = RuxGetColorSchemePanelBackground();
    const u32 border[2] = {RuxGetColorSchemeBoxBorderBackground(), RuxGetColorSchemeBoxBorderForeground()};
    _RUX_BOX box;
    memset(&box, 0, sizeof(box));
    // The shadow takes the box's last row and column: both move out by one,
    // so that the text keeps its margin inside the border.
    box.Shadow = Global_CurrentColorScheme != nullptr && Global_CurrentColorScheme->ShadowsOn;
    if (box.Shadow) {
        bottom++;
        right++;
    }
    box.TopRow = static_cast<u8>(top);
    box.LeftColumn = static_cast<u8>(left);
    box.BottomRow = static_cast<u8>(bottom);
    box.RightColumn = static_cast<u8>(right);
    box.Fill = 1;
    box.FillColor = fill;
    box.BorderColors =
        Global_CurrentColorScheme != nullptr && Global_CurrentColorScheme->BoxBorderOn ? border : nullptr;
    box.PanelColor = panels ? &panel : nullptr;
    RuxDrawBox(&box);
    RuxSetForegroundColor(textForeground);
    RuxSetBackgroundColor(textBackground);
    for (i32 i = 0; i < n; i++) {
        RuxPrintTextAt(static_cast<u8>(top + offset + i), static_cast<u8>(left + 2), "%s", lines[i]);
    }
    // The colours go back now, while the box is still visible, because RuxHideEventBox restores
    // the screen alone.
    RuxSetForegroundColor(savedForeground);
    RuxSetBackgroundColor(savedBackground);
    _RuxFreeMemory(lines);
    return OXA_SUCCESS;
}

OXA_STATUS RuxHideEventBox(void) {
    // Needs a preceding RuxShowEventBox. If a message or input box was opened in between, the
    // saved picture already contains the event box, and restoring it would not remove the box.
    return RuxRestoreScreen(Global_EventBoxScreen);
}
