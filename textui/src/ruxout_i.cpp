// The screen mirror and all text output of the text UI library: cursor
// placement, colours, printing with the box-character translation, clear,
// save and restore, the debug line and the application clear hook.
#include "textui/src/linux/ruxlinux_i.h"
#include "textui/src/rux.h"

#include "access/src/oxaos.h"

#include <cstdarg>
#include <cstring>

RUX_SCREEN Global_CurrentScreen;
RUX_SCREEN Global_EventBoxScreen;
RUX_SCREEN Global_RuxBufferScreenSnapshot;
RUX_SCREEN Global_RuxBinaryPopupScreen;
RUX_SCREEN Global_HexEditPopupscreen;

u8 Global_CurrentRow = 0;
u8 Global_CurrentColumn = 0;
u8 Global_CurrentCursor = 0;
u32 Global_CurrentForegroundColor = 0;
u32 Global_CurrentBackgroundColor = 0;
u8 Global_MaxRows = 0;
RUX_CLEAR_SCREEN_FUNCTION Global_ClearScreenFunction = nullptr;
u32 Global_ClearScreenContext = 0;
char Global_RuxColorTable[16][15];
char Global_BackgroundColorTable[8][15];

#define RUX_FORMAT_SIZE 1500

// Formats the variable arguments of the enclosing function into buffer,
// bounded; the empty text for a NULL format.
#define RUX_FORMAT_INTO(buffer, format)                        \
    do {                                                       \
        (buffer)[0] = '\0';                                    \
        if ((format) != nullptr) {                             \
            va_list args;                                      \
            va_start(args, format);                            \
            vsnprintf((buffer), sizeof(buffer), format, args); \
            va_end(args);                                      \
        }                                                      \
    } while (0)

static u8 _RuxIsGraphics(void) {
    return Global_InitializeGraphics == 1;
}

void _RuxWriteTerminal(const char* bytes, size_t length) {
    _RuxLinuxWriteOutput(bytes, length);
}

static void _RuxWriteString(const char* text) {
    _RuxWriteTerminal(text, strlen(text));
}

void _RuxBuildColorTables(void) {
    // PC colour order (blue 1, red 4) against the ANSI digits (red 1, blue 4).
    static const char* const foregrounds[16] = {
        "%c[0;30m", "%c[0;34m", "%c[0;32m", "%c[0;36m", "%c[0;31m", "%c[0;35m", "%c[0;33m", "%c[0;37m",
        "%c[1;30m", "%c[1;34m", "%c[1;32m", "%c[1;36m", "%c[1;31m", "%c[1;35m", "%c[1;33m", "%c[1;37m",
    };
    static const char* const backgrounds[8] = {
        "%c[40m", "%c[44m", "%c[42m", "%c[46m", "%c[41m", "%c[45m", "%c[43m", "%c[47m",
    };
    for (u32 i = 0; i < 16; i++) {
        snprintf(Global_RuxColorTable[i], sizeof(Global_RuxColorTable[i]), foregrounds[i], 0x1B);
    }
    for (u32 i = 0; i < 8; i++) {
        snprintf(Global_BackgroundColorTable[i], sizeof(Global_BackgroundColorTable[i]), backgrounds[i], 0x1B);
    }
}

OXA_STATUS RuxSetScreenMode(u8 fiftyRows) {
    Global_MaxRows = fiftyRows != 0 ? 50 : 25;
    return OXA_SUCCESS;
}

u8 RuxGetScreenMode(void) {
    return Global_MaxRows != 25 ? 1 : 0;
}

OXA_STATUS RuxGetCursorPosition(u8* row, u8* column) {
    if (row == nullptr || column == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    *row = Global_CurrentRow;
    *column = Global_CurrentColumn;
    return OXA_SUCCESS;
}

OXA_STATUS RuxSetCursorPosition(u8 row, u8 column) {
    if (row >= Global_MaxRows || column > 79) {
        return RUX_STATUS_OUT_OF_RANGE();
    }
    char bytes[16];
    const int length = snprintf(bytes, sizeof(bytes), "%c[%d;%dH", 0x1B, row + 1, column + 1);
    _RuxWriteTerminal(bytes, static_cast<size_t>(length));
    Global_CurrentRow = row;
    Global_CurrentColumn = column;
    return OXA_SUCCESS;
}

void RuxShowCursor(u8 visible) {
    Global_CurrentCursor = visible;
}

u8 RuxIsCursorEnabled(void) {
    return Global_CurrentCursor;
}

OXA_STATUS RuxSetForegroundColor(u32 colour) {
    if (colour > 15) {
        return OXA_INVALID_PARAMETER;
    }
    Global_CurrentForegroundColor = colour;
    _RuxWriteString(Global_RuxColorTable[colour]);
    return OXA_SUCCESS;
}

OXA_STATUS RuxSetBackgroundColor(u32 colour) {
    if (colour > 15) {
        return OXA_INVALID_PARAMETER;
    }
    if (colour > 7) {
        return RUX_STATUS_BACKGROUND_COLOR();
    }
    Global_CurrentBackgroundColor = colour;
    _RuxWriteString(Global_BackgroundColorTable[colour]);
    return OXA_SUCCESS;
}

u32 RuxGetCurrentForegroundColor(void) {
    return Global_CurrentForegroundColor;
}

u32 RuxGetCurrentBackgroundColor(void) {
    return Global_CurrentBackgroundColor;
}

// Prints already formatted text at the current position.
static void _RuxPrintPlain(const char* text) {
    size_t length = strlen(text);
    const size_t room = Global_CurrentColumn < RUX_COLUMNS ? RUX_COLUMNS - Global_CurrentColumn : 0;
    if (length > room) {
        length = room;
    }
    RuxSetForegroundColor(Global_CurrentForegroundColor);
    RuxSetBackgroundColor(Global_CurrentBackgroundColor);
    const u8 ascii = strcmp(Global_TermType, "ansi") == 0;
    char out[RUX_COLUMNS * 7 + 1];
    size_t used = 0;
    for (size_t i = 0; i < length; i++) {
        const u8 c = static_cast<u8>(text[i]);
        char letter = 0;
        switch (c) {
        case 205:
            letter = 'q';
            break;
        case 186:
            letter = 'x';
            break;
        case 201:
            letter = 'l';
            break;
        case 187:
            letter = 'k';
            break;
        case 200:
            letter = 'm';
            break;
        case 188:
            letter = 'j';
            break;
        default:
            break;
        }
        if (letter == 0) {
            out[used++] = static_cast<char>(c);
        } else if (ascii) {
            out[used++] = c == 186 ? '|' : '-';
        } else {
            memcpy(out + used, "\x1b(0", 3);
            out[used + 3] = letter;
            memcpy(out + used + 4, "\x1b(B", 3);
            used += 7;
        }
    }
    _RuxWriteTerminal(out, used);
    if (Global_CurrentRow < RUX_MAX_ROWS) {
        for (size_t i = 0; i < length; i++) {
            _RUX_SCREEN_CELL* cell = &Global_CurrentScreen[Global_CurrentRow][Global_CurrentColumn + i];
            cell->Character = static_cast<u8>(text[i]);
            cell->Foreground = Global_CurrentForegroundColor;
            cell->Background = Global_CurrentBackgroundColor;
        }
    }
    Global_CurrentColumn = static_cast<u8>(Global_CurrentColumn + length);
}

void RuxPrintText(const char* format, ...) {
    char text[RUX_FORMAT_SIZE];
    RUX_FORMAT_INTO(text, format);
    _RuxPrintPlain(text);
}

static OXA_STATUS _RuxPrintPlainAt(u8 row, u8 column, char* text) {
    if (strlen(text) > 79) {
        text[79] = '\0';
    }
    const OXA_STATUS status = RuxSetCursorPosition(row, column);
    if (status != OXA_SUCCESS) {
        return status;
    }
    _RuxPrintPlain(text);
    return OXA_SUCCESS;
}

OXA_STATUS RuxPrintTextAt(u8 row, u8 column, const char* format, ...) {
    char text[RUX_FORMAT_SIZE];
    RUX_FORMAT_INTO(text, format);
    return _RuxPrintPlainAt(row, column, text);
}

OXA_STATUS RuxCenterTextAt(u8 row, const char* format, ...) {
    char text[RUX_FORMAT_SIZE];
    RUX_FORMAT_INTO(text, format);
    if (strlen(text) > 79) {
        text[79] = '\0';
    }
    const size_t length = strlen(text);
    const u8 column = length >= 80 ? 0 : static_cast<u8>((80 - length) / 2);
    return _RuxPrintPlainAt(row, column, text);
}

void RuxClearScreen(void) {
    if (!_RuxIsGraphics()) {
        _OxaClearScreen();
        return;
    }
    _RuxWriteString("\x1b[2J");
    RuxSetCursorPosition(0, 0);
    for (u32 row = 0; row < Global_MaxRows && row < RUX_MAX_ROWS; row++) {
        for (u32 column = 0; column < RUX_COLUMNS; column++) {
            _RUX_SCREEN_CELL* cell = &Global_CurrentScreen[row][column];
            cell->Character = ' ';
            cell->Foreground = Global_CurrentForegroundColor;
            cell->Background = Global_CurrentBackgroundColor;
        }
    }
}

OXA_STATUS RuxSaveScreen(_RUX_SCREEN_CELL (*screen)[RUX_COLUMNS]) {
    if (screen == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    for (u32 row = 0; row < Global_MaxRows && row < RUX_MAX_ROWS; row++) {
        memcpy(screen[row], Global_CurrentScreen[row], sizeof(Global_CurrentScreen[row]));
    }
    return OXA_SUCCESS;
}

OXA_STATUS RuxRestoreScreen(_RUX_SCREEN_CELL (*screen)[RUX_COLUMNS]) {
    if (screen == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 rows = Global_MaxRows < RUX_MAX_ROWS ? Global_MaxRows : RUX_MAX_ROWS;
    for (u32 row = rows; row-- > 0;) {
        for (u32 column = 0; column < RUX_COLUMNS; column++) {
            const _RUX_SCREEN_CELL* cell = &screen[row][column];
            RuxSetCursorPosition(static_cast<u8>(row), static_cast<u8>(column));
            RuxSetBackgroundColor(cell->Background);
            RuxSetForegroundColor(cell->Foreground);
            const char text[2] = {static_cast<char>(cell->Character), '\0'};
            _RuxPrintPlain(text);
        }
    }
    return OXA_SUCCESS;
}

// The debug line: row Global_MaxRows - 2 from column 1; the cursor is put
// back. blank: spaces in place of the text.
static void _RuxDebugLine(const char* text, u8 blank) {
    char line[RUX_FORMAT_SIZE];
    snprintf(line, sizeof(line), "%s", text);
    if (strlen(line) > 78) {
        line[78] = '\0';
    }
    if (blank) {
        memset(line, ' ', strlen(line));
    }
    const u8 row = Global_CurrentRow;
    const u8 column = Global_CurrentColumn;
    RuxPrintTextAt(static_cast<u8>(Global_MaxRows - 2), 1, "%s", line);
    RuxSetCursorPosition(row, column);
}

void RuxDebugPrint(const char* format, ...) {
    char text[RUX_FORMAT_SIZE];
    RUX_FORMAT_INTO(text, format);
    _RuxDebugLine(text, 0);
}

void RuxDebugErase(const char* format, ...) {
    char text[RUX_FORMAT_SIZE];
    RUX_FORMAT_INTO(text, format);
    _RuxDebugLine(text, 1);
}

void RuxDebugPause(const char* format, ...) {
    char text[RUX_FORMAT_SIZE];
    RUX_FORMAT_INTO(text, format);
    _RuxDebugLine(text, 0);
    RuxWaitForKeyPress(nullptr);
    _RuxDebugLine(text, 1);
}

OXA_STATUS RuxRegisterClearScreen(RUX_CLEAR_SCREEN_FUNCTION function, u32 context) {
    Global_ClearScreenFunction = function;
    Global_ClearScreenContext = context;
    return OXA_SUCCESS;
}

OXA_STATUS RuxUnregisterClearScreen(void) {
    return RuxRegisterClearScreen(nullptr, 0);
}

OXA_STATUS RuxClearScreenApp(void) {
    if (Global_ClearScreenFunction != nullptr) {
        Global_ClearScreenFunction(Global_ClearScreenContext);
    } else if (_RuxIsGraphics()) {
        RuxClearScreenWithColorScheme();
    } else {
        RuxClearScreen();
    }
    return OXA_SUCCESS;
}

u8 RuxGetLastUsableScreenRow(void) {
    const _RUX_COLOR_SCHEME* scheme = Global_CurrentColorScheme;
    const u8 border = scheme != nullptr && scheme->ScreenBorderOn;
    return static_cast<u8>(Global_MaxRows - (border ? 2 : 1));
}
