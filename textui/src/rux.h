// The text UI library: terminal and keys, the screen mirror and text output,
// key traps and keystroke scripts, colour schemes, boxes and wrapping, the
// line editor and the controls with their focus loop.
//
// The library drives an 80-column ANSI terminal of 25 or 50 rows on
// standard input and output. Every print also lands in a cell-by-cell
// mirror of the screen (Global_CurrentScreen), so screens can be saved and
// redrawn. Nothing runs before RuxInitializeLibraryEx: no handler, no write.
#pragma once

#include "access/src/oxatypes.h"
#include "textui/src/ruxcmdparse_i.h"

#include <cstdio>
#include <termios.h>

// ---- Keys ----

// One keystroke. As a 16-bit value (scripts, triggers): code | AsciiFlag << 8.
struct _RUX_KEY {
    u8 Code;       // the character, or the PC scan code of a special key
    u8 AsciiFlag;  // 1 for an ordinary character, 0 for a special key
};

// Scan codes of the special keys (ASCII flag 0).
#define RUX_KEY_ESC 0x1B
#define RUX_KEY_F1 0x3B
#define RUX_KEY_F2 0x3C
#define RUX_KEY_F3 0x3D
#define RUX_KEY_F4 0x3E
#define RUX_KEY_F5 0x3F
#define RUX_KEY_F6 0x40
#define RUX_KEY_F7 0x41
#define RUX_KEY_F8 0x42
#define RUX_KEY_F9 0x43
#define RUX_KEY_F10 0x44
#define RUX_KEY_F11 0x85
#define RUX_KEY_F12 0x86
#define RUX_KEY_HOME 0x47
#define RUX_KEY_UP 0x48
#define RUX_KEY_PGUP 0x49
#define RUX_KEY_LEFT 0x4B
#define RUX_KEY_RIGHT 0x4D
#define RUX_KEY_END 0x4F
#define RUX_KEY_DOWN 0x50
#define RUX_KEY_PGDN 0x51
#define RUX_KEY_INSERT 0x52
#define RUX_KEY_DELETE 0x53  // known to the line editor; never decoded
// Ordinary characters (ASCII flag 1) with a meaning of their own.
#define RUX_KEY_BACKSPACE 0x08
#define RUX_KEY_TAB 0x09
#define RUX_KEY_ENTER 0x0D

// ---- Start, stop and the terminal ----

extern u8 Global_InitializeGraphics;  // 1: graphics (full screen); other: line mode
extern char Global_TermType[25];      // TERM, at most 24 characters
extern struct termios Global_SavedTerminal;
extern struct termios Global_CurrentTerminal;
extern u32 Global_ExitForegroundColor;
extern u32 Global_ExitBackgroundColor;

OXA_STATUS RuxInitializeLibraryEx(u8 fiftyRows, u8 graphics);
OXA_STATUS RuxInitializeLibrary(u8 fiftyRows);
OXA_STATUS RuxExitLibrary(u8 clearScreen);
int _RuxSetTerminalModesNonBlocking(void);
int _RuxRestoreTerminalModes(void);

// Raw readers: no traps, no scripts. Screens use the wrapped readers below.
OXA_STATUS _RuxWaitForKeyPress(_RUX_KEY* key);
OXA_STATUS _RuxGetPendingKeyStroke(_RUX_KEY* key);
// Decodes the bytes of one read (at least 4 readable bytes, unread ones 0).
void _RuxDecodeKeyStroke(const u8* bytes, _RUX_KEY* key);

void RuxEnableRuxCtrlBreakHandling(u8 on);
void RuxControlBreakHandler(void);
u8 RuxWasCtrlBreakPressed(void);
void RuxResetCtrlBreak(void);

// ---- Key traps and keystroke scripts ----

typedef void (*RUX_TRAP_FUNCTION)(u32 context);
struct _RUX_KEY_TRAP {
    u8 Key;  // scan code; 0: free
    RUX_TRAP_FUNCTION Function;
    u32 Context;
};
#define RUX_KEY_TRAP_COUNT 25
extern _RUX_KEY_TRAP Global_KeyTrapTable[RUX_KEY_TRAP_COUNT];
extern FILE* Global_KeystrokeScriptFile;
extern u8 Global_ReadingKeystrokeFile;
extern u8 Global_WritingKeystrokeFile;

OXA_STATUS RuxRegisterKeyTrapFunction(u8 key, RUX_TRAP_FUNCTION function, u32 context);
OXA_STATUS RuxUnregisterKeyTrapFunction(u8 key);
OXA_STATUS RuxWaitForKeyPress(_RUX_KEY* key);
OXA_STATUS RuxGetPendingKeyStroke(_RUX_KEY* key);
OXA_STATUS RuxRecordKeyStrokeScript(const char* fileName);
OXA_STATUS RuxPlayBackKeyStrokeScript(const char* fileName);
OXA_STATUS _RuxStopKeystrokeRecordingAndReading(void);
OXA_STATUS _RuxAddKeystrokeToFile(u16 keystroke);
OXA_STATUS _RuxGetKeystrokeFromFile(_RUX_KEY* key);

// ---- Screen mirror and output ----

struct _RUX_SCREEN_CELL {
    u32 Foreground;
    u32 Background;
    u8 Character;  // the PC code-page byte written
};
#define RUX_MAX_ROWS 50
#define RUX_COLUMNS 80
typedef _RUX_SCREEN_CELL RUX_SCREEN[RUX_MAX_ROWS][RUX_COLUMNS];
extern RUX_SCREEN Global_CurrentScreen;
extern RUX_SCREEN Global_EventBoxScreen;
extern RUX_SCREEN Global_RuxBufferScreenSnapshot;
extern RUX_SCREEN Global_RuxBinaryPopupScreen;
extern RUX_SCREEN Global_HexEditPopupscreen;

extern u8 Global_CurrentRow;
extern u8 Global_CurrentColumn;
extern u8 Global_CurrentCursor;
extern u32 Global_CurrentForegroundColor;
extern u32 Global_CurrentBackgroundColor;
extern u8 Global_MaxRows;
typedef void (*RUX_CLEAR_SCREEN_FUNCTION)(u32 context);
extern RUX_CLEAR_SCREEN_FUNCTION Global_ClearScreenFunction;
extern u32 Global_ClearScreenContext;
extern char Global_RuxColorTable[16][15];
extern char Global_BackgroundColorTable[8][15];

void _RuxBuildColorTables(void);
OXA_STATUS RuxSetScreenMode(u8 fiftyRows);
u8 RuxGetScreenMode(void);
OXA_STATUS RuxGetCursorPosition(u8* row, u8* column);
OXA_STATUS RuxSetCursorPosition(u8 row, u8 column);
void RuxShowCursor(u8 visible);
u8 RuxIsCursorEnabled(void);
OXA_STATUS RuxSetForegroundColor(u32 colour);
OXA_STATUS RuxSetBackgroundColor(u32 colour);
u32 RuxGetCurrentForegroundColor(void);
u32 RuxGetCurrentBackgroundColor(void);
void RuxPrintText(const char* format, ...) __attribute__((format(printf, 1, 2)));
OXA_STATUS RuxPrintTextAt(u8 row, u8 column, const char* format, ...) __attribute__((format(printf, 3, 4)));
OXA_STATUS RuxCenterTextAt(u8 row, const char* format, ...) __attribute__((format(printf, 2, 3)));
void RuxClearScreen(void);
OXA_STATUS RuxSaveScreen(_RUX_SCREEN_CELL (*screen)[RUX_COLUMNS]);
OXA_STATUS RuxRestoreScreen(_RUX_SCREEN_CELL (*screen)[RUX_COLUMNS]);
void RuxDebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RuxDebugErase(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RuxDebugPause(const char* format, ...) __attribute__((format(printf, 1, 2)));
OXA_STATUS RuxRegisterClearScreen(RUX_CLEAR_SCREEN_FUNCTION function, u32 context);
OXA_STATUS RuxUnregisterClearScreen(void);
OXA_STATUS RuxClearScreenApp(void);
u8 RuxGetLastUsableScreenRow(void);
// Writes raw bytes to the terminal and flushes.
void _RuxWriteTerminal(const char* bytes, size_t length);

// ---- Colour schemes ----

struct _RUX_COLOR_SCHEME {
    u32 Background;
    u32 Foreground;
    u8 BoxBorderOn;
    u32 BoxBorderBackground;
    u32 BoxBorderForeground;
    u8 ScreenBorderOn;
    u32 ScreenBorderBackground;
    u32 ScreenBorderForeground;
    u8 ShadowsOn;
    u8 PanelsOn;
    u32 PanelBackground;
    u32 PanelText;
    u32 Highlighter;
    u32 HighlighterText;
    u32 HotkeyText;
    u32 HotkeyBackground;
};
extern _RUX_COLOR_SCHEME Global_DefaultColorScheme;
extern _RUX_COLOR_SCHEME* Global_CurrentColorScheme;

OXA_STATUS RuxSetColorSchemeColors(_RUX_COLOR_SCHEME* scheme, u32 foreground, u32 background);
OXA_STATUS RuxSetColorSchemeBoxBorders(_RUX_COLOR_SCHEME* scheme, u8 on, u32 foreground, u32 background);
OXA_STATUS RuxSetColorSchemeScreenBorders(_RUX_COLOR_SCHEME* scheme, u8 on, u32 foreground, u32 background);
OXA_STATUS RuxSetColorSchemeShadows(_RUX_COLOR_SCHEME* scheme, u8 on);
OXA_STATUS RuxSetColorSchemePanels(_RUX_COLOR_SCHEME* scheme, u8 on, u32 text, u32 background);
OXA_STATUS RuxSetColorSchemeHighlighterColors(_RUX_COLOR_SCHEME* scheme, u32 highlighter, u32 text);
OXA_STATUS RuxSetColorSchemeHotkeyColors(_RUX_COLOR_SCHEME* scheme, u32 background, u32 text);
OXA_STATUS RuxSetColorSchemeToDefaults(_RUX_COLOR_SCHEME* scheme);
u32 RuxGetColorSchemeBackground(void);
u32 RuxGetColorSchemeForeground(void);
u32 RuxGetColorSchemePanelText(void);
u32 RuxGetColorSchemePanelBackground(void);
u32 RuxGetColorSchemeScreenBorderForeground(void);
u32 RuxGetColorSchemeScreenBorderBackground(void);
u32 RuxGetColorSchemeBoxBorderForeground(void);
u32 RuxGetColorSchemeBoxBorderBackground(void);
u32 RuxGetColorSchemeHighlighterColor(void);
u32 RuxGetColorSchemeHighlighterTextColor(void);
u32 RuxGetColorSchemeHotkeyTextColor(void);
u32 RuxGetColorSchemeHotkeyBackgroundColor(void);
_RUX_COLOR_SCHEME* RuxGetCurrentColorScheme(void);
void _RuxSetDefaultColorScheme(void);
OXA_STATUS RuxCreateEmptyColorScheme(_RUX_COLOR_SCHEME** scheme);
OXA_STATUS RuxSelectColorScheme(_RUX_COLOR_SCHEME* scheme);
OXA_STATUS RuxFreeColorScheme(_RUX_COLOR_SCHEME* scheme);
OXA_STATUS RuxCopyDefaultColorScheme(_RUX_COLOR_SCHEME* scheme);
OXA_STATUS RuxSelectPremadeColorScheme(i32 number);
void RuxClearScreenWithColorScheme(void);

// ---- Boxes and wrapping ----

struct _RUX_BOX {
    u8 TopRow;
    u8 LeftColumn;
    u8 BottomRow;    // the shadow row included
    u8 RightColumn;  // the shadow column included
    u8 UseScheme;
    u8 Fill;
    u32 FillColor;
    u8 Shadow;
    const char* Title;        // NULL: none
    const u32* BorderColors;  // background then foreground; NULL: no border
    const u32* PanelColor;    // background; NULL: no panel
};

OXA_STATUS RuxDrawBox(_RUX_BOX* box);
void _RuxParseMessageForBox(const char* text, char (*lines)[RUX_COLUMNS], u8* lineCount, u8* longest, u32 maximumLines,
                            u32 lineWidth);
void _RuxParseMessage(const char* text, char (*lines)[RUX_COLUMNS], u8* lineCount, u8* longest);
void RuxTypeTextInBox(_RUX_BOX* box, const char* format, ...) __attribute__((format(printf, 2, 3)));
OXA_STATUS RuxDrawMenuItemDescriptionBox(const char* text);

// ---- Line editor ----

enum _RUX_INPUT_MODE : i32 {
    RUX_INPUT_DECIMAL = 0,
    RUX_INPUT_DOTTED = 1,
    RUX_INPUT_HEX = 2,
    RUX_INPUT_STRING = 3,
    RUX_INPUT_ANY = 4,
};

enum _RUX_EDIT_RESULT : u32 {
    RUX_EDIT_ENTER = 0,
    RUX_EDIT_TAB = 1,
    RUX_EDIT_ESCAPE = 2,
    RUX_EDIT_UP = 3,
    RUX_EDIT_DOWN = 4,
    RUX_EDIT_RIGHT = 5,
    RUX_EDIT_LEFT = 6,
    RUX_EDIT_F1 = 7,
    RUX_EDIT_F10 = 16,
    RUX_EDIT_HOME = 17,
    RUX_EDIT_END = 18,
    RUX_EDIT_PAGE_DOWN = 19,
    RUX_EDIT_PAGE_UP = 20,
    RUX_EDIT_DELETE = 21,
    RUX_EDIT_INSERT = 22,
    RUX_EDIT_NO_CONTROL = 23,
};

u32 RuxGetStringFromKeyboardEx(char* text, u8 maximumLength, i32 inputMode, u8 inlineCursor);

// ---- Controls ----

enum _RUX_CONTROL_TYPE : u32 {
    RUX_CONTROL_TEXT = 0,
    RUX_CONTROL_HEX_INLINE = 1,
    RUX_CONTROL_HEX = 2,
    RUX_CONTROL_TEXT_INLINE = 3,
    RUX_CONTROL_DECIMAL = 4,
    RUX_CONTROL_DECIMAL_INLINE = 5,
    RUX_CONTROL_SELECTABLE = 6,
    RUX_CONTROL_PROGRESS_BAR = 7,
    RUX_CONTROL_SPINNER = 8,
    RUX_CONTROL_STRING = 9,
    RUX_CONTROL_STRING_INLINE = 10,
};

struct _RUX_CONTROL;
typedef void (*RUX_CONTROL_FUNCTION)(_RUX_CONTROL* control);
typedef void (*RUX_FUNCTION_KEY_FUNCTION)(_RUX_CONTROL* control, u32 editResult);

struct _RUX_CONTROL {
    u32 Type;
    u8 Row;
    u8 Column;
    u8 Width;
    u8 Height;
    u32 Value;
    u32 Tag;
    void* UserData;
    char Text[80];
    u8 HotKey;
    u32 NormalForeground;
    u32 NormalBackground;
    u32 FocusForeground;
    u32 FocusBackground;
    _RUX_CONTROL* Left;
    _RUX_CONTROL* Right;
    _RUX_CONTROL* Up;
    _RUX_CONTROL* Down;
    RUX_CONTROL_FUNCTION PreFocus;
    RUX_CONTROL_FUNCTION GotFocus;
    RUX_CONTROL_FUNCTION LostFocus;
    RUX_CONTROL_FUNCTION Draw;
    RUX_CONTROL_FUNCTION SecondPreFocus;
    RUX_CONTROL_FUNCTION Action;
    RUX_CONTROL_FUNCTION Escape;
    RUX_FUNCTION_KEY_FUNCTION FunctionKey;
    u8 UseScheme;
    u8 HasFocus;
    u8 Changed;
    u32 UserWord;
    u8 Visible;
    u8 EnterEndsLoop;
};

OXA_STATUS RuxInitializeControl(_RUX_CONTROL* control, u32 type, u8 useScheme);
void RuxGotFocus(_RUX_CONTROL* control);
u32 _RuxEditGotFocus(_RUX_CONTROL* control);
u32 _RuxSelectableGotFocus(_RUX_CONTROL* control);
void RuxEditLostFocus(_RUX_CONTROL* control);
void RuxSelectableLostFocus(_RUX_CONTROL* control);
void RuxDrawEditControl(_RUX_CONTROL* control);
void RuxDrawSelectableControl(_RUX_CONTROL* control);
void RuxDrawSpinnerControl(_RUX_CONTROL* control);
void RuxDrawProgressBarControl(_RUX_CONTROL* control);
void _RuxUpdateProgressBar(_RUX_CONTROL* control);
void RuxSpinnerSpin(_RUX_CONTROL* control);
void RuxControlDefault(_RUX_CONTROL* control);
void RuxFuncKeyDefault(_RUX_CONTROL* control, u32 editResult);

// ---- Memory of the screens ----

// Zero-filled heap memory of the library's screens, NULL on failure; freed
// with _RuxFreeMemory. While Global_RuxFailAllocations is above 0 each
// request fails and counts it down (a hook for the tests of the screens'
// failure paths).
extern u32 Global_RuxFailAllocations;
extern u32 Global_RuxAllocationsBeforeFailure;  // requests that still succeed first
void* _RuxAllocateMemory(size_t size);
void _RuxFreeMemory(void* pointer);

// ---- Message, input and event boxes ----

enum _RUX_MESSAGE_CHOICES : i32 {
    RUX_MB_OK = 0,
    RUX_MB_OK_CANCEL = 1,
    RUX_MB_YES_NO = 2,
    RUX_MB_YES_NO_CANCEL = 3,
    RUX_MB_ABORT_RETRY = 4,
    RUX_MB_ABORT_RETRY_CANCEL = 5,
    RUX_MB_INPUT = 12,
};

enum _RUX_RESPONSE : u32 {
    RUX_RESPONSE_OK = 0,
    RUX_RESPONSE_YES = 7,
    RUX_RESPONSE_NO = 8,
    RUX_RESPONSE_ABORT = 9,
    RUX_RESPONSE_RETRY = 10,
    RUX_RESPONSE_CANCEL = 11,
};

#define RUX_MB_STYLE_NORMAL 0
#define RUX_MB_STYLE_ERROR 1
#define RUX_MB_STYLE_BROWN 2

extern u32 Global_Response;
extern char RuxResponseString[80];

// The three pop-ups save the screen into Global_EventBoxScreen and put it
// back, so they do not nest.
u32 RuxMessageBox(const char* text, i32 choices, i32 style);
char* RuxInputBox(const char* prompt, const char* initial, i32 style);
void RuxShowError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RuxShowMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
OXA_STATUS RuxShowEventBox(const char* text, u8 row, u8 column, i32 foreground, i32 background);
OXA_STATUS RuxHideEventBox(void);
u32 _RuxDrawMessageBox(const char* text, i32 choices, i32 style, u8 input, char* reply);
u32 _RuxShowMessageChoices(i32 choices, u8 row, u8 column, u8 width, u32 foreground, u32 background, char* reply);
void _RuxMessageBoxSelectAction(_RUX_CONTROL* control);
void _RuxMessageBoxEscAction(_RUX_CONTROL* control);

// ---- Selection screens and menus ----

// A trigger: called with its context and the highlighted item's index.
// The context is pointer-sized, so a trigger can be handed a list or the
// screen itself.
typedef void (*RUX_SELECTION_TRIGGER)(OXA_UPTR context, u8 index);

struct _RUX_SELECTION_ITEM {
    _RUX_CONTROL* Control;      // label, hot key and index (Value); links chain the items
    char* ExtendedDescription;  // NULL: none
    _RUX_SELECTION_ITEM* Next;
    u8 HotKey;
};

#define RUX_SELECTION_TRIGGERS 26
// Indexes from 255 up cannot be told from Esc.
#define RUX_SELECTION_MAX_ITEMS 255

struct _RUX_SELECTION_SCREEN {
    _RUX_SELECTION_ITEM* Items;
    u32 ItemCount;
    u8 PageRows;  // 0: all shown
    u8 CurrentItem;
    u8 HotKeysOn;
    u8 FullScreen;
    u8 BorderOn;
    u8 PanelOn;
    u8 ShadowOn;
    u8 Centered;
    u8 TopRow;
    u8 LeftColumn;
    u8 DescriptionRow;
    u8 DescriptionColumn;
    u8 MinimumWidth;
    u32* BorderColors;  // background then foreground; NULL: the scheme's
    u32* PanelColors;   // background then foreground; NULL: the scheme's
    u32 ItemForeground;
    u32 ItemBackground;
    u32 DescriptionForeground;
    u32 DescriptionBackground;
    _RUX_BOX Box;
    RUX_SELECTION_TRIGGER TriggerFunctions[RUX_SELECTION_TRIGGERS];
    _RUX_KEY TriggerKeys[RUX_SELECTION_TRIGGERS];
    OXA_UPTR TriggerContexts[RUX_SELECTION_TRIGGERS];
    u8 ExitAfterTrigger;
    u32 TriggerCount;
    char Title[80];
};

struct _RUX_MENU_ITEM {
    u32 HotKey;        // the key in the low byte
    const char* Text;  // "End" ends the table
    const char* Description;
};

OXA_STATUS RuxInitializeSelectionScreen(_RUX_SELECTION_SCREEN* screen);
OXA_STATUS RuxAddSelectionScreenItem(_RUX_SELECTION_SCREEN* screen, const char* label, u8 makeCurrent, u8 hotKey,
                                     u8* newIndex);
OXA_STATUS RuxDeleteSelectionScreenItem(_RUX_SELECTION_SCREEN* screen, u8 index);
OXA_STATUS RuxFreeSelectionScreen(_RUX_SELECTION_SCREEN* screen);
u8 RuxGetSelectionScreenItemCount(_RUX_SELECTION_SCREEN* screen);
OXA_STATUS RuxSetSelectionScreenItem(_RUX_SELECTION_SCREEN* screen, u8 index);
_RUX_SELECTION_ITEM* RuxGetSelectionScreenItem(_RUX_SELECTION_SCREEN* screen, u8 index);
OXA_STATUS RuxGetSelectionItemDescription(_RUX_SELECTION_SCREEN* screen, u8 index, char* label);
OXA_STATUS RuxSetSelectionItemExtendedDescription(_RUX_SELECTION_SCREEN* screen, u8 index, const char* text);
OXA_STATUS RuxSetSelectionScreenTitle(_RUX_SELECTION_SCREEN* screen, const char* text);
OXA_STATUS RuxSetSelectionScreenAppearance(_RUX_SELECTION_SCREEN* screen, u8 fullScreen, u8 useScheme, u32 background,
                                           u32 foreground);
OXA_STATUS RuxEnableSelectionHotKeys(_RUX_SELECTION_SCREEN* screen, u32 on);
OXA_STATUS RuxEnableSelectionScreenBorder(_RUX_SELECTION_SCREEN* screen, u32 on, i32 foreground, i32 background);
OXA_STATUS RuxEnableSelectionScreenPanel(_RUX_SELECTION_SCREEN* screen, u32 on, i32 foreground, i32 background);
OXA_STATUS RuxSetSelectionDescriptionPosition(_RUX_SELECTION_SCREEN* screen, u8 row, u8 column);
OXA_STATUS RuxSetSelectionExtendedDescriptionColors(_RUX_SELECTION_SCREEN* screen, u32 foreground, u32 background);
OXA_STATUS RuxRegisterSelectionTriggerKey(_RUX_SELECTION_SCREEN* screen, RUX_SELECTION_TRIGGER function, i32 key,
                                          OXA_UPTR context);
OXA_STATUS RuxRegisterSelectionTriggerNonPrintableKey(_RUX_SELECTION_SCREEN* screen, RUX_SELECTION_TRIGGER function,
                                                      i32 key, OXA_UPTR context);
OXA_STATUS RuxShowSelectionScreen(_RUX_SELECTION_SCREEN* screen, u8* result);
OXA_STATUS RuxShowSelectionScreenAsBar(_RUX_SELECTION_SCREEN* screen, u8* result);
OXA_STATUS RuxCreateMenuScreen(_RUX_SELECTION_SCREEN* screen, const char* title, const _RUX_MENU_ITEM* menu,
                               u8* current, u8 withDescriptions);
u8 _RuxSelectionScreenBegin(_RUX_SELECTION_SCREEN* screen);
void _RuxSelectionScroll(_RUX_SELECTION_SCREEN* screen, _RUX_SELECTION_ITEM* target, u8 down);

// ---- Directory scan and the file dialog ----

#define RUX_DIR_ENTRY_FILE 1u
#define RUX_DIR_ENTRY_DIRECTORY 2u
#define RUX_PATH_SIZE 1026

struct _RUX_DIR_ENTRY {
    char* Name;
    u32 Kind;  // RUX_DIR_ENTRY_FILE or RUX_DIR_ENTRY_DIRECTORY
};

// An open directory; its first two fields are laid out as _RUX_DIR_ENTRY,
// and RuxReadDir returns the handle itself as the current entry.
struct _RUX_DIR {
    char* Name;
    u32 Kind;
    void* Entry;   // the system's directory entry
    void* Stream;  // the system's directory stream
    char* Path;
};

typedef u8 (*RUX_SCAN_FILTER)(const char* const* patterns, const _RUX_DIR_ENTRY* entry);
typedef int (*RUX_SCAN_COMPARE)(const void* a, const void* b);

extern char Global_CurrentWorkingDirectory[RUX_PATH_SIZE];
extern char LastReturnedFile[RUX_PATH_SIZE];

_RUX_DIR* RuxOpenDir(const char* path);
_RUX_DIR_ENTRY* RuxReadDir(_RUX_DIR* handle);
OXA_STATUS RuxRewindDir(_RUX_DIR* handle);
OXA_STATUS RuxCloseDir(_RUX_DIR* handle);
u8 _RuxScanDirFilterAll(const char* const* patterns, const _RUX_DIR_ENTRY* entry);
u8 _RuxScanDirFilterDirsOnly(const char* const* patterns, const _RUX_DIR_ENTRY* entry);
u8 _RuxScanDirFilterFilesOnly(const char* const* patterns, const _RUX_DIR_ENTRY* entry);
u8 _RuxScanDirFilterFilesWithPrevDir(const char* const* patterns, const _RUX_DIR_ENTRY* entry);
u8 _RuxScanDirFilterFilesWithCurrentDir(const char* const* patterns, const _RUX_DIR_ENTRY* entry);
u8 _RuxScanDirFilterFilesWithPrevCurrent(const char* const* patterns, const _RUX_DIR_ENTRY* entry);
int _RuxScanDirFilterCmpDirsFirst(const void* a, const void* b);
int _RuxScanDirFilterCmpFilesFirst(const void* a, const void* b);
int _RuxScanDirFilterCmpDirsFirstPrevLast(const void* a, const void* b);
int _RuxScanDirFilterCmpFilesFirstPrevLast(const void* a, const void* b);
int _RuxScanDirFilterCmpAlphaNumeric(const void* a, const void* b);
i32 RuxCustomScanDir(const char* path, _RUX_DIR_ENTRY** entries, RUX_SCAN_FILTER filter, RUX_SCAN_COMPARE compare,
                     const char* const* patterns);
i32 RuxScanDir(const char* path, _RUX_DIR_ENTRY** entries, i32 filter, i32 sort, const char* const* patterns);
void RuxFreeDirEntryList(_RUX_DIR_ENTRY* entries, i32 count);
u8 RuxStrMatch(const char* name, const char* pattern);
u8 RuxInsensitiveStrMatch(const char* name, const char* pattern);
u8 _RuxStrMatch(const char* name, const char* pattern, u8 insensitive);
// The working directory with slashes and a slash at the end, in one static
// buffer; NULL when it cannot be read or does not fit the buffer.
char* RuxGetWorkingDirectory(void);
OXA_STATUS RuxChangeDir(const char* path);
// The chosen path (a static buffer), or NULL.
char* RuxOpenFileDialog(const char* title, i32 filter, i32 sort, const char* const* patterns, u8 enterDirectories,
                        u8 restoreScreen, u8 noManualEntry);

// ---- Debug print options screen ----

struct _RUX_DEBUG_MASK_ROW {
    const char* Name;
    u32 Bit;
};
#define RUX_DEBUG_MASK_ROWS 26
extern const _RUX_DEBUG_MASK_ROW Global_RuxSetMasks[RUX_DEBUG_MASK_ROWS];
// The last action of a helper screen's controls, and the debug screen's
// resume control.
extern u32 Global_RuxHelperGlobalAction;
extern _RUX_CONTROL* Global_DebugMaskControl;

// Runs the screen until Esc. fileName: the debug log (NULL: "debuglog.log");
// *toFile: 1 while output goes to the file, 0 while to the debugger (NULL
// reads as 1).
void RuxSetDebugMaskScreen(const char* fileName, u8* toFile);
void _RuxDrawDebugMaskScreenControls(_RUX_CONTROL* controls, i32 count);
void _RuxDebugMaskControlAction(_RUX_CONTROL* control);
void _RuxDebugMaskEscAction(_RUX_CONTROL* control);
void _RuxDebugMaskF6Action(_RUX_CONTROL* control);
void _RuxDebugMaskF7Action(_RUX_CONTROL* control);
void _RuxDebugMaskFuncKeyAction(_RUX_CONTROL* control, u32 editResult);

// ---- Register tables and the register dump file ----

typedef struct _OXA_ADAPTER_STRUCTURE* OXA_ADAPTER_HANDLE;

enum _RUX_REGISTER_KIND : u32 {
    RUX_REGISTER_MAC = 0,
    RUX_REGISTER_PHY = 1,
    RUX_REGISTER_PCI = 2,
    RUX_REGISTER_ANALOG = 3,
    RUX_REGISTER_INDEXED_MAC = 5,
    RUX_REGISTER_EEPROM = 6,
    RUX_REGISTER_PCI_EXPRESS = 7,
    RUX_REGISTER_MULTIPLE = 8,  // tables only: each item has its own kind
};

struct _RUX_LABEL {
    char Text[80];
    u8 Visible;
    u8 Row;
    u8 Column;
};

struct _RUX_REGISTER_ITEM {
    _RUX_LABEL Description;
    _RUX_LABEL Offset;  // the offset in decimal
    u32 Page;           // PHY or analog page of an item of a multiple table
    u8 BitStart;
    u8 BitCount;         // 0: the whole register
    _RUX_CONTROL Value;  // tag: offset; user data: the item; user word: the adapter
    u32 Kind;
    _RUX_REGISTER_ITEM* Next;
    _RUX_REGISTER_ITEM* Previous;
};

struct _RUX_SCREEN_ACTION;
typedef void (*RUX_SCREEN_ACTION_FUNCTION)(_RUX_SCREEN_ACTION* action);

struct _RUX_SCREEN_ACTION {
    RUX_SCREEN_ACTION_FUNCTION Callback;
    u32 Key;         // a key's code on register screens, an edit result on memory screens
    u32 ActionCode;  // the action value that chooses it on an editable register screen
    char Label[80];
    char Description[80];
    u8 Exit;  // 1: the screen ends after the callback
};

struct _RUX_REGISTER_TABLE {
    OXA_ADAPTER_HANDLE Adapter;
    _RUX_REGISTER_ITEM* FirstItem;
    u32 Kind;
    char Title[80];  // "[ title ]"
    u32 Columns;     // 0 automatic, 1 or 2; the layout stores the mode it chose
    u32 ItemCount;
    u8 ReadOnly;
    _RUX_SCREEN_ACTION* Action;  // the caller's, NULL: none
};

struct _RUX_REGISTER_DEFINITION {
    u32 Offset;
    u32 Page;
    u8 BitStart;
    u8 BitCount;
    u32 Kind;
    char Description[80];
};

_RUX_REGISTER_TABLE* RuxCreateRegisterTable(OXA_ADAPTER_HANDLE adapter, u32 kind, u32 columns, const char* title,
                                            u8 readOnly);
_RUX_REGISTER_TABLE* RuxCreateRegisterTableWithAction(OXA_ADAPTER_HANDLE adapter, u32 kind, u32 columns,
                                                      const char* title, _RUX_SCREEN_ACTION* action, u8 readOnly);
OXA_STATUS RuxAddItemToRegisterTable(_RUX_REGISTER_TABLE* table, u32 offset, const char* description, u8 showOffset,
                                     u8 showDescription);
OXA_STATUS RuxAddItemToRegisterTableWithExtras(_RUX_REGISTER_TABLE* table, u32 offset, u32 page, u8 bitStart,
                                               u8 bitCount, u32 kind, const char* description, u8 showOffset,
                                               u8 showDescription);
u32 RuxFreeRegisterTable(_RUX_REGISTER_TABLE* table);
OXA_STATUS RuxFormatRegisterTable(_RUX_REGISTER_TABLE* table);
u32 _RuxWhatIsTheLargestDescriptionWidth(_RUX_REGISTER_TABLE* table, u32 from, u32 to);
void _RuxRecordLabelRowAndColumn(_RUX_REGISTER_ITEM* item, u8 row, u8 descriptionColumn, u8 offsetColumn,
                                 u8 valueColumn, u8 valueWidth);
void _RuxRecordLabelRowAndColumnWithMultipleWidth(_RUX_REGISTER_ITEM* item, u8 row, u8 descriptionColumn,
                                                  u8 offsetColumn, u8 valueEnd);
void RuxDumpRegisterImageToFile(_RUX_REGISTER_TABLE* table);
// The dump's lines of a table (what RuxDumpRegisterImageToFile writes).
void _RuxWriteRegisterDump(_RUX_REGISTER_TABLE* table, FILE* file);

// ---- Register value editing (Enter actions and lost-focus checks) ----

void _RuxMacHexEditControlPopUp(_RUX_CONTROL* control);
void _RuxPhyHexEditControlPopUp(_RUX_CONTROL* control);
void _RuxPciHexEditControlPopUp(_RUX_CONTROL* control);
void _RuxAnalogHexEditControlPopUp(_RUX_CONTROL* control);
void _RuxIndexedMacHexEditControlPopUp(_RUX_CONTROL* control);
void _RuxEepromHexEditControlPopUp(_RUX_CONTROL* control);
void _RuxPciExHexEditControlPopUp(_RUX_CONTROL* control);
void _RuxMultipleHexEditControlPopUp(_RUX_CONTROL* control);
void _RuxMacEditControlHexValidateAndSave(_RUX_CONTROL* control);
void _RuxPhyEditControlHexValidateAndSave(_RUX_CONTROL* control);
void _RuxPciEditControlHexValidateAndSave(_RUX_CONTROL* control);
void _RuxAnalogEditControlHexValidateAndSave(_RUX_CONTROL* control);
void _RuxIndexedMacEditControlHexValidateAndSave(_RUX_CONTROL* control);
void _RuxEepromEditControlHexValidateAndSave(_RUX_CONTROL* control);
void _RuxPciExEditControlHexValidateAndSave(_RUX_CONTROL* control);
void _RuxMultipleEditControlHexValidateAndSave(_RUX_CONTROL* control);
void _RuxRegisterEditControlHexValidateAndSave(_RUX_CONTROL* control, u32 kind);
extern u32 Global_PhyPageSelected;

// ---- Hex and binary input pop-ups ----

bool RuxHexInputPopUpWithReturn(char* text, u8 width);
void RuxHexInputPopUp(char* text, u8 width);
bool RuxHexInputPopUpNoBinaryWithReturn(char* text, u8 width);
void RuxHexInputPopUpNoBinary(char* text, u8 width);
void RuxBinaryInputPopUp(_RUX_CONTROL* group);
void _RuxBufScreenControlEscapeAction(_RUX_CONTROL* control);

// ---- Register table screens ----

#define RUX_ACTION_ESC_SCREEN 0x00FEu
void _RuxControlEscapeAction(_RUX_CONTROL* control);
void _RuxControlFuncKeyAction(_RUX_CONTROL* control, u32 editResult);
OXA_STATUS RuxShowMacRegisterScreen(OXA_ADAPTER_HANDLE adapter, _RUX_REGISTER_DEFINITION* definitions, u32 count,
                                    const char* title);
OXA_STATUS RuxShowMacRegisterScreenReadOnly(OXA_ADAPTER_HANDLE adapter, _RUX_REGISTER_DEFINITION* definitions,
                                            u32 count, const char* title);
OXA_STATUS RuxShowIndexedMacRegisterScreen(OXA_ADAPTER_HANDLE adapter, _RUX_REGISTER_DEFINITION* definitions, u32 count,
                                           const char* title);
OXA_STATUS RuxShowIndexedMacRegisterScreenReadOnly(OXA_ADAPTER_HANDLE adapter, _RUX_REGISTER_DEFINITION* definitions,
                                                   u32 count, const char* title);
OXA_STATUS RuxShowPhyRegisterScreen(OXA_ADAPTER_HANDLE adapter, const u32* registers, u32 count, const char* title);
OXA_STATUS RuxShowPhyRegisterScreenReadOnly(OXA_ADAPTER_HANDLE adapter, const u32* registers, u32 count,
                                            const char* title);
OXA_STATUS RuxShowMultipleRegisterScreen(OXA_ADAPTER_HANDLE adapter, _RUX_REGISTER_DEFINITION* definitions, u32 count,
                                         _RUX_SCREEN_ACTION* action, const char* title);
OXA_STATUS _RuxShowRegisterScreen(OXA_ADAPTER_HANDLE adapter, _RUX_REGISTER_DEFINITION* definitions, u32 count,
                                  const char* title, u32 kind, _RUX_SCREEN_ACTION* action, u8 readOnly);
OXA_STATUS _RuxShowRegisterTable(_RUX_REGISTER_TABLE* table);
u16 RuxGetPhyPageSelection(u16 current);
u16 RuxGetPhyAddressSelection(u16 current);
// The vendor line of the PHY details panel; *firmware: the firmware line
// follows it.
const char* _RuxPhyVendorLine(u16 vendor, char* out, size_t size, u8* firmware);
// Parses one to four hex digits, with an optional 0x before them.
u8 _RuxParsePhyNumber(const char* text, u16* value);
// The single-register screens.
OXA_STATUS RuxShowPhyRegister(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS RuxShowAnalogRegister(OXA_ADAPTER_HANDLE adapter);
void _RuxBufScreenHexEditControlPopUp(_RUX_CONTROL* control);

// ---- Memory buffer screens and the raw PCI screens ----

typedef u32 _RUX_BUFFER_FORMAT;  // bits 0-4 label digits, 5-6 label mode, 7 column labels, 8-12 per row, 13 centred
#define RUX_BUFFER_FORMAT(digits, mode, columnLabels, perRow, centred) \
    ((digits) | (mode) << 5 | (columnLabels) << 7 | (perRow) << 8 | (centred) << 13)
extern _RUX_CONTROL* Global_RuxBufferScreen_Control;
OXA_STATUS _RuxShowMemoryBufferXXScreen(void* buffer, u32 count, u32 first, _RUX_SCREEN_ACTION* action, u32 rows,
                                        u8 readOnly, const char* title, u32 bits, u32 format, u8* changed);
#define RUX_MEMORY_SCREEN(bits)                                                                                     \
    OXA_STATUS RuxShowMemoryBuffer##bits##Screen(void* buffer, u32 count, u32 first, u32 rows, u8 readOnly,         \
                                                 const char* title, const _RUX_BUFFER_FORMAT* format, u8* changed); \
    OXA_STATUS RuxShowMemoryBuffer##bits##ScreenWithAction(                                                         \
        void* buffer, u32 count, u32 first, _RUX_SCREEN_ACTION* action, u32 rows, u8 readOnly, const char* title,   \
        const _RUX_BUFFER_FORMAT* format, u8* changed);
RUX_MEMORY_SCREEN(8)
RUX_MEMORY_SCREEN(16)
RUX_MEMORY_SCREEN(32)
RUX_MEMORY_SCREEN(64)
#undef RUX_MEMORY_SCREEN
void _RuxBufferScreenNoOp(_RUX_CONTROL* control);
void RuxDisplayPciRawRegistersScreen(const OXA_DEVICE_LOCATION* location, u8 readOnly);
void RuxDisplayPciExRawRegistersScreen(const OXA_DEVICE_LOCATION* location, u8 readOnly);
