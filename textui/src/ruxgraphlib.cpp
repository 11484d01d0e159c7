// Colour schemes, boxes and text wrapping.
#include "textui/src/rux.h"

#include "access/src/oxaos.h"

#include <cstdarg>
#include <cstring>

_RUX_COLOR_SCHEME Global_DefaultColorScheme;
_RUX_COLOR_SCHEME* Global_CurrentColorScheme = nullptr;

// ---- Filling a scheme ----

OXA_STATUS RuxSetColorSchemeColors(_RUX_COLOR_SCHEME* scheme, u32 foreground, u32 background) {
    if (scheme == nullptr || foreground > 15 || background > 15) {
        return OXA_INVALID_PARAMETER;
    }
    scheme->Foreground = foreground;
    scheme->Background = background;
    return OXA_SUCCESS;
}

static void _RuxSetColour(u32* field, u32 colour) {
    if (colour <= 15) {
        *field = colour;
    }
}

OXA_STATUS RuxSetColorSchemeBoxBorders(_RUX_COLOR_SCHEME* scheme, u8 on, u32 foreground, u32 background) {
    if (scheme == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    scheme->BoxBorderOn = on;
    _RuxSetColour(&scheme->BoxBorderForeground, foreground);
    _RuxSetColour(&scheme->BoxBorderBackground, background);
    return OXA_SUCCESS;
}

OXA_STATUS RuxSetColorSchemeScreenBorders(_RUX_COLOR_SCHEME* scheme, u8 on, u32 foreground, u32 background) {
    if (scheme == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    scheme->ScreenBorderOn = on;
    _RuxSetColour(&scheme->ScreenBorderForeground, foreground);
    _RuxSetColour(&scheme->ScreenBorderBackground, background);
    return OXA_SUCCESS;
}

OXA_STATUS RuxSetColorSchemeShadows(_RUX_COLOR_SCHEME* scheme, u8 on) {
    if (scheme == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    scheme->ShadowsOn = on;
    return OXA_SUCCESS;
}

OXA_STATUS RuxSetColorSchemePanels(_RUX_COLOR_SCHEME* scheme, u8 on, u32 text, u32 background) {
    if (scheme == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    scheme->PanelsOn = on;
    if (on != 0) {
        _RuxSetColour(&scheme->PanelText, text);
        _RuxSetColour(&scheme->PanelBackground, background);
    } else {
        scheme->PanelBackground = scheme->Background;
    }
    return OXA_SUCCESS;
}

OXA_STATUS RuxSetColorSchemeHighlighterColors(_RUX_COLOR_SCHEME* scheme, u32 highlighter, u32 text) {
    if (scheme == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    _RuxSetColour(&scheme->Highlighter, highlighter);
    _RuxSetColour(&scheme->HighlighterText, text);
    return OXA_SUCCESS;
}

OXA_STATUS RuxSetColorSchemeHotkeyColors(_RUX_COLOR_SCHEME* scheme, u32 background, u32 text) {
    if (scheme == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    _RuxSetColour(&scheme->HotkeyBackground, background);
    _RuxSetColour(&scheme->HotkeyText, text);
    return OXA_SUCCESS;
}

OXA_STATUS RuxSetColorSchemeToDefaults(_RUX_COLOR_SCHEME* scheme) {
    if (scheme == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    scheme->Background = 1;
    scheme->Foreground = 15;
    scheme->BoxBorderOn = 1;
    scheme->BoxBorderBackground = 1;
    scheme->BoxBorderForeground = 15;
    scheme->ScreenBorderOn = 0;
    scheme->ShadowsOn = 0;
    scheme->PanelsOn = 0;
    scheme->Highlighter = 7;
    scheme->HighlighterText = 0;
    scheme->HotkeyText = 14;
    scheme->HotkeyBackground = 1;
    return OXA_SUCCESS;
}

// ---- Reading the current scheme (0 while none is current) ----

#define RUX_SCHEME_GETTER(name, field)                                                      \
    u32 name(void) {                                                                        \
        return Global_CurrentColorScheme != nullptr ? Global_CurrentColorScheme->field : 0; \
    }
RUX_SCHEME_GETTER(RuxGetColorSchemeBackground, Background)
RUX_SCHEME_GETTER(RuxGetColorSchemeForeground, Foreground)
RUX_SCHEME_GETTER(RuxGetColorSchemePanelText, PanelText)
RUX_SCHEME_GETTER(RuxGetColorSchemePanelBackground, PanelBackground)
RUX_SCHEME_GETTER(RuxGetColorSchemeScreenBorderForeground, ScreenBorderForeground)
RUX_SCHEME_GETTER(RuxGetColorSchemeScreenBorderBackground, ScreenBorderBackground)
RUX_SCHEME_GETTER(RuxGetColorSchemeBoxBorderForeground, BoxBorderForeground)
RUX_SCHEME_GETTER(RuxGetColorSchemeBoxBorderBackground, BoxBorderBackground)
RUX_SCHEME_GETTER(RuxGetColorSchemeHighlighterColor, Highlighter)
RUX_SCHEME_GETTER(RuxGetColorSchemeHighlighterTextColor, HighlighterText)
RUX_SCHEME_GETTER(RuxGetColorSchemeHotkeyTextColor, HotkeyText)
RUX_SCHEME_GETTER(RuxGetColorSchemeHotkeyBackgroundColor, HotkeyBackground)

_RUX_COLOR_SCHEME* RuxGetCurrentColorScheme(void) {
    return Global_CurrentColorScheme;
}

// ---- Managing schemes ----

void _RuxSetDefaultColorScheme(void) {
    RuxSetColorSchemeToDefaults(&Global_DefaultColorScheme);
    Global_CurrentColorScheme = &Global_DefaultColorScheme;
}

OXA_STATUS RuxCreateEmptyColorScheme(_RUX_COLOR_SCHEME** scheme) {
    if (scheme == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    _RUX_COLOR_SCHEME* record =
        static_cast<_RUX_COLOR_SCHEME*>(_OxaAllocateMemory(sizeof(_RUX_COLOR_SCHEME), __FILE__, __LINE__));
    *scheme = record;
    if (record == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    memset(record, 0, sizeof(*record));
    RuxSetColorSchemeToDefaults(record);
    return OXA_SUCCESS;
}

OXA_STATUS RuxSelectColorScheme(_RUX_COLOR_SCHEME* scheme) {
    if (scheme == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    if (!scheme->PanelsOn) {
        scheme->PanelBackground = scheme->Background;
        scheme->PanelText = scheme->Foreground;
    }
    Global_CurrentColorScheme = scheme;
    RuxSetForegroundColor(scheme->Foreground);
    RuxSetBackgroundColor(scheme->Background);
    return OXA_SUCCESS;
}

OXA_STATUS RuxFreeColorScheme(_RUX_COLOR_SCHEME* scheme) {
    // The library's own record is handed out by RuxGetCurrentColorScheme but
    // was never allocated.
    if (scheme == nullptr || scheme == &Global_DefaultColorScheme) {
        return OXA_INVALID_PARAMETER;
    }
    if (scheme == Global_CurrentColorScheme) {
        Global_CurrentColorScheme = &Global_DefaultColorScheme;
    }
    _OxaFreeMemory(scheme, __FILE__, __LINE__);
    return OXA_SUCCESS;
}

OXA_STATUS RuxCopyDefaultColorScheme(_RUX_COLOR_SCHEME* scheme) {
    if (scheme == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    *scheme = Global_DefaultColorScheme;
    return OXA_SUCCESS;
}

OXA_STATUS RuxSelectPremadeColorScheme(i32 number) {
    _RUX_COLOR_SCHEME* scheme = Global_CurrentColorScheme;
    if (scheme == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    RuxSetColorSchemeToDefaults(scheme);
    switch (number) {
    case 0:
        scheme->ShadowsOn = 1;
        return OXA_SUCCESS;
    case 1:
        return OXA_SUCCESS;
    case 2:
        scheme->Background = 3;
        scheme->Foreground = 15;
        scheme->BoxBorderOn = 1;
        scheme->BoxBorderBackground = 3;
        scheme->BoxBorderForeground = 15;
        scheme->Highlighter = 0;
        scheme->HighlighterText = 15;
        scheme->HotkeyText = 0;
        scheme->HotkeyBackground = 3;
        scheme->ShadowsOn = 1;
        return OXA_SUCCESS;
    default:
        return OXA_INVALID_PARAMETER;
    }
}

void RuxClearScreenWithColorScheme(void) {
    RuxSetForegroundColor(RuxGetColorSchemeForeground());
    RuxSetBackgroundColor(RuxGetColorSchemeBackground());
    RuxClearScreen();
    const _RUX_COLOR_SCHEME* scheme = Global_CurrentColorScheme;
    if (scheme == nullptr || !scheme->ScreenBorderOn || Global_MaxRows == 0) {
        return;
    }
    RuxSetBackgroundColor(scheme->ScreenBorderBackground);
    RuxPrintTextAt(static_cast<u8>(Global_MaxRows - 1), 79, " ");
    RuxSetBackgroundColor(scheme->Background);
    _RUX_BOX box;
    memset(&box, 0, sizeof(box));
    box.TopRow = 0;
    box.LeftColumn = 0;
    box.BottomRow = static_cast<u8>(Global_MaxRows - 1);
    box.RightColumn = 79;
    box.UseScheme = 1;
    box.Fill = 1;
    RuxDrawBox(&box);
}

// ---- Boxes ----

#define RUX_BOX_TEXT_SIZE 82

// Boxes near the end of the u8 range reach rows and columns past 255: those
// are off the screen, never wrapped back to its top or left.
static void _RuxPrintBoxText(i32 row, i32 column, const char* text) {
    if (row >= 0 && row <= 255 && column >= 0 && column <= 255) {
        RuxPrintTextAt(static_cast<u8>(row), static_cast<u8>(column), "%s", text);
    }
}

OXA_STATUS RuxDrawBox(_RUX_BOX* box) {
    if (box == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 savedForeground = Global_CurrentForegroundColor;
    const u32 savedBackground = Global_CurrentBackgroundColor;
    i32 top = box->TopRow;
    i32 left = box->LeftColumn;
    i32 bottom = box->BottomRow;
    i32 right = box->RightColumn;
    const u8 wholeScreen = left == 0 && right == 79 && bottom == Global_MaxRows - 1 && top == 0;

    u8 fill = box->Fill;
    u32 fillColour = box->FillColor;
    u8 shadow = box->Shadow;
    u8 border = box->BorderColors != nullptr;
    u32 borderBackground = border ? box->BorderColors[0] : 0;
    u32 borderForeground = border ? box->BorderColors[1] : 0;
    u8 panel = box->PanelColor != nullptr;
    u32 panelColour = panel ? *box->PanelColor : 0;
    if (box->UseScheme) {
        const _RUX_COLOR_SCHEME* scheme = Global_CurrentColorScheme;
        _RUX_COLOR_SCHEME none;
        memset(&none, 0, sizeof(none));
        if (scheme == nullptr) {
            scheme = &none;
        }
        fill = 1;
        fillColour = scheme->Background;
        if (wholeScreen) {
            border = scheme->ScreenBorderOn;
            borderBackground = scheme->ScreenBorderBackground;
            borderForeground = scheme->ScreenBorderForeground;
            shadow = 0;
            panel = 0;
        } else {
            border = scheme->BoxBorderOn;
            borderBackground = scheme->BoxBorderBackground;
            borderForeground = scheme->BoxBorderForeground;
            shadow = scheme->ShadowsOn;
            panel = scheme->PanelsOn;
            panelColour = scheme->PanelBackground;
        }
    } else if (wholeScreen) {
        shadow = 0;
    }
    if (shadow) {
        right--;
        bottom--;
    }
    if (right <= left || bottom < top - 1) {
        return RUX_STATUS_OUT_OF_RANGE();
    }

    char fillText[RUX_BOX_TEXT_SIZE];
    fillText[0] = '\0';
    if (fill) {
        i32 length = right - left - (border ? 1 : 0);
        if (length > 80) {
            length = 80;
        }
        if (length < 0) {
            length = 0;
        }
        memset(fillText, ' ', static_cast<size_t>(length));
        fillText[length] = '\0';
    }
    const i32 fillFirst = border ? top + 1 : top;
    const i32 fillLast = border ? bottom - 1 : bottom;

    if (shadow) {
        RuxSetBackgroundColor(0);
        for (i32 row = top + 1; row <= bottom; row++) {
            _RuxPrintBoxText(row, right + 1, " ");
        }
        const i32 first = border ? left + 1 : left + 2;
        char run[RUX_BOX_TEXT_SIZE];
        i32 length = right + 1 - first + 1;
        if (length > 80) {
            length = 80;
        }
        if (length > 0) {
            memset(run, ' ', static_cast<size_t>(length));
            run[length] = '\0';
            _RuxPrintBoxText(bottom + 1, first, run);
        }
    }

    if (border) {
        char topLine[RUX_BOX_TEXT_SIZE];
        char bottomLine[RUX_BOX_TEXT_SIZE];
        i32 run = right - left - 1;
        if (run > 78) {
            run = 78;
        }
        topLine[0] = static_cast<char>(201);
        bottomLine[0] = static_cast<char>(200);
        memset(topLine + 1, 205, static_cast<size_t>(run));
        memset(bottomLine + 1, 205, static_cast<size_t>(run));
        topLine[run + 1] = static_cast<char>(187);
        bottomLine[run + 1] = static_cast<char>(188);
        topLine[run + 2] = '\0';
        bottomLine[run + 2] = '\0';
        if (box->Title != nullptr) {
            char title[RUX_BOX_TEXT_SIZE];
            snprintf(title, sizeof(title), "%.80s", box->Title);
            i32 length = static_cast<i32>(strlen(title));
            if (length >= right - left) {
                length = right - left - 1;
                title[length] = '\0';
            }
            const i32 start = (right - left - length) / 2;
            for (i32 i = 0; i < length && start + i < run + 2; i++) {
                topLine[start + i] = title[i];
            }
        }
        RuxSetBackgroundColor(borderBackground);
        RuxSetForegroundColor(borderForeground);
        _RuxPrintBoxText(bottom, left, bottomLine);
        _RuxPrintBoxText(top, left, topLine);
        const char side[2] = {static_cast<char>(186), '\0'};
        for (i32 row = top + 1; row <= bottom - 1; row++) {
            _RuxPrintBoxText(row, left, side);
            _RuxPrintBoxText(row, right, side);
        }
    }

    if (fill) {
        RuxSetBackgroundColor(fillColour);
        for (i32 row = fillFirst; row <= fillLast; row++) {
            _RuxPrintBoxText(row, left + 1, fillText);
        }
    }

    if (panel && fill && right - left >= 5 && bottom - top >= 5 && strlen(fillText) >= 5) {
        fillText[strlen(fillText) - 2] = '\0';
        RuxSetBackgroundColor(panelColour);
        for (i32 row = top + 2; row <= bottom - 2; row++) {
            _RuxPrintBoxText(row, left + 2, fillText);
        }
    }

    RuxSetForegroundColor(savedForeground);
    RuxSetBackgroundColor(savedBackground);
    return OXA_SUCCESS;
}

// ---- Wrapping ----

void _RuxParseMessageForBox(const char* text, char (*lines)[RUX_COLUMNS], u8* lineCount, u8* longest, u32 maximumLines,
                            u32 lineWidth) {
    if (lineCount != nullptr) {
        *lineCount = 0;
    }
    if (longest != nullptr) {
        *longest = 0;
    }
    if (text == nullptr || lines == nullptr || lineCount == nullptr || longest == nullptr || maximumLines == 0) {
        return;
    }
    if (lineWidth > RUX_COLUMNS - 1) {
        lineWidth = RUX_COLUMNS - 1;
    }
    const size_t total = strlen(text);
    size_t position = 0;
    while (position < total && (text[position] == '\r' || text[position] == '\n')) {
        position++;
    }
    if (position >= total || lineWidth == 0) {
        return;
    }
    u32 count = 0;
    while (position < total && count < maximumLines) {
        const char* current = text + position;
        const size_t rest = total - position;
        size_t length;
        if (rest <= lineWidth) {
            const char* feed = static_cast<const char*>(memchr(current, '\n', rest));
            length = feed != nullptr ? static_cast<size_t>(feed - current) : rest;
        } else {
            size_t breakAt = lineWidth;
            for (size_t i = lineWidth; i >= 1; i--) {
                if (current[i] == ' ') {
                    breakAt = i;
                    break;
                }
            }
            const char* feed = static_cast<const char*>(memchr(current, '\n', breakAt));
            length = feed != nullptr ? static_cast<size_t>(feed - current) : breakAt;
        }
        if (length > lineWidth) {
            length = lineWidth;
        }
        memcpy(lines[count], current, length);
        lines[count][length] = '\0';
        if (length > *longest) {
            *longest = static_cast<u8>(length);
        }
        position += length;
        if (position < total && (text[position] == ' ' || text[position] == '\n')) {
            position++;
        }
        count++;
        while (position < total && (text[position] == ' ' || text[position] == '\n')) {
            if (text[position] == '\n' && count < maximumLines) {
                lines[count][0] = '\0';
                count++;
            }
            position++;
        }
    }
    *lineCount = static_cast<u8>(count);
}

void _RuxParseMessage(const char* text, char (*lines)[RUX_COLUMNS], u8* lineCount, u8* longest) {
    const u32 maximum = Global_MaxRows > 10 ? static_cast<u32>(Global_MaxRows - 10) : 0;
    _RuxParseMessageForBox(text, lines, lineCount, longest, maximum, 70);
}

void RuxTypeTextInBox(_RUX_BOX* box, const char* format, ...) {
    if (box == nullptr || format == nullptr) {
        return;
    }
    char text[1500];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    const i32 rows = box->BottomRow - box->TopRow - 1;
    const i32 width = box->RightColumn - box->LeftColumn - 1;
    box->Fill = 1;
    char lines[RUX_MAX_ROWS][RUX_COLUMNS];
    memset(lines, 0, sizeof(lines));
    u8 count = 0;
    u8 longest = 0;
    if (rows > 0 && width > 0) {
        _RuxParseMessageForBox(text, lines, &count, &longest,
                               static_cast<u32>(rows > RUX_MAX_ROWS ? RUX_MAX_ROWS : rows), static_cast<u32>(width));
    }
    if (RuxDrawBox(box) != OXA_SUCCESS) {
        return;
    }
    for (i32 i = 1; i <= rows && i <= RUX_MAX_ROWS; i++) {
        _RuxPrintBoxText(box->TopRow + i, box->LeftColumn + 1, lines[i - 1]);
    }
}

OXA_STATUS RuxDrawMenuItemDescriptionBox(const char* text) {
    const i32 last = RuxGetLastUsableScreenRow();
    const u8 shadows = Global_CurrentColorScheme != nullptr && Global_CurrentColorScheme->ShadowsOn;
    _RUX_BOX box;
    memset(&box, 0, sizeof(box));
    box.TopRow = static_cast<u8>(last - (shadows ? 4 : 3));
    box.BottomRow = static_cast<u8>(last - 1);
    box.LeftColumn = 2;
    box.RightColumn = 78;
    box.UseScheme = 1;
    box.Fill = 1;
    box.Title = text;
    return RuxDrawBox(&box);
}
