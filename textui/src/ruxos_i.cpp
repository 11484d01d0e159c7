// Start and stop of the text UI library, the key decoder, Ctrl-Break, key
// traps and keystroke scripts.
#include "textui/src/linux/ruxlinux_i.h"
#include "textui/src/rux.h"

#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"

#include <csignal>
#include <cstring>

u8 Global_InitializeGraphics = 1;
char Global_TermType[25];
struct termios Global_SavedTerminal;
struct termios Global_CurrentTerminal;
u32 Global_ExitForegroundColor;
u32 Global_ExitBackgroundColor;

// Set from the signal handler; read through the u8 accessors.
static volatile sig_atomic_t Global_CtrlBreakPressed = 0;

static u8 _RuxIsGraphics(void) {
    return Global_InitializeGraphics == 1;
}

OXA_STATUS RuxInitializeLibraryEx(u8 fiftyRows, u8 graphics) {
    Global_InitializeGraphics = graphics;
    Global_CurrentForegroundColor = 7;
    Global_CurrentBackgroundColor = 0;
    Global_ExitForegroundColor = 7;
    Global_ExitBackgroundColor = 0;
    Global_CtrlBreakPressed = 0;
    _RuxBuildColorTables();
    RuxEnableRuxCtrlBreakHandling(1);
    _RuxWriteTerminal(
        "\x1b"
        "c",
        2);
    _RuxWriteTerminal("\x1b\x25\x40", 3);
    if (_RuxIsGraphics()) {
        RuxSetScreenMode(fiftyRows);
    }
    _RuxLinuxGetTermType(Global_TermType, sizeof(Global_TermType));
    if (_RuxLinuxGetTerminal(&Global_SavedTerminal) != 0) {
        return RUX_STATUS_INIT_FAILED();
    }
    Global_CurrentTerminal = Global_SavedTerminal;
    Global_CurrentTerminal.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | INLCR | ICRNL | IUCLC | IXON);
    Global_CurrentTerminal.c_cflag &= ~static_cast<tcflag_t>(PARENB);
    Global_CurrentTerminal.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    Global_CurrentTerminal.c_cc[VMIN] = 0;
    Global_CurrentTerminal.c_cc[VTIME] = 0;
    if (_RuxIsGraphics()) {
        Global_CurrentTerminal.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    }
    // A crash or a kill must not leave the user's shell without echo.
    _RuxLinuxArmTerminalRestore(&Global_SavedTerminal);
    _RuxSetTerminalModesNonBlocking();
    if (_RuxIsGraphics()) {
        Global_CurrentCursor = 0;
        _RuxSetDefaultColorScheme();
        RuxSetForegroundColor(7);
        RuxSetBackgroundColor(0);
        RuxClearScreen();
    }
    return OXA_SUCCESS;
}

OXA_STATUS RuxInitializeLibrary(u8 fiftyRows) {
    return RuxInitializeLibraryEx(fiftyRows, 1);
}

OXA_STATUS RuxExitLibrary(u8 clearScreen) {
    if (_RuxIsGraphics()) {
        RuxSetForegroundColor(Global_ExitForegroundColor);
        RuxSetBackgroundColor(Global_ExitBackgroundColor);
    }
    if (clearScreen == 1) {
        if (_RuxIsGraphics()) {
            _RuxWriteTerminal(
                "\x1b"
                "c",
                2);
        } else {
            RuxClearScreen();
        }
    }
    if (OxaIsDebugFileOpen()) {
        OxaDebugPrintCloseFile();
    }
    if (_RuxIsGraphics()) {
        Global_CurrentCursor = 1;
    }
    _RuxRestoreTerminalModes();
    _RuxLinuxDisarmTerminalRestore();
    return OXA_SUCCESS;
}

int _RuxSetTerminalModesNonBlocking(void) {
    return _RuxLinuxSetTerminal(&Global_CurrentTerminal);
}

int _RuxRestoreTerminalModes(void) {
    return _RuxLinuxSetTerminal(&Global_SavedTerminal);
}

// ---- Reading and decoding keys ----

#define RUX_READ_SIZE 7

OXA_STATUS _RuxWaitForKeyPress(_RUX_KEY* key) {
    u8 buffer[RUX_READ_SIZE + 1];
    memset(buffer, 0, sizeof(buffer));
    for (;;) {
        _RuxLinuxSleepMilliseconds(10);
        if (_RuxLinuxReadInput(buffer, RUX_READ_SIZE) > 0) {
            break;
        }
    }
    if (key != nullptr) {
        _RuxDecodeKeyStroke(buffer, key);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _RuxGetPendingKeyStroke(_RUX_KEY* key) {
    u8 buffer[RUX_READ_SIZE + 1];
    memset(buffer, 0, sizeof(buffer));
    if (_RuxLinuxReadInput(buffer, RUX_READ_SIZE) <= 0) {
        if (key != nullptr) {
            memset(key, 0, sizeof(*key));
        }
        return RUX_STATUS_NO_KEYSTROKE();
    }
    if (key != nullptr) {
        _RuxDecodeKeyStroke(buffer, key);
    }
    return OXA_SUCCESS;
}

static u8 _RuxCursorLetter(u8 letter, u8 fallback) {
    switch (letter) {
    case 'A':
        return RUX_KEY_UP;
    case 'B':
        return RUX_KEY_DOWN;
    case 'C':
        return RUX_KEY_RIGHT;
    case 'D':
        return RUX_KEY_LEFT;
    case 'H':
        return RUX_KEY_HOME;
    case 'F':
        return RUX_KEY_END;
    default:
        return fallback;
    }
}

void _RuxDecodeKeyStroke(const u8* bytes, _RUX_KEY* key) {
    if (bytes == nullptr || key == nullptr) {
        return;
    }
    if (bytes[0] == 0x7F) {
        key->Code = RUX_KEY_BACKSPACE;
        key->AsciiFlag = 1;
        return;
    }
    if (bytes[0] != 0x1B) {
        key->Code = bytes[0];
        key->AsciiFlag = 1;
        return;
    }
    key->Code = RUX_KEY_ESC;
    key->AsciiFlag = 0;
    if (bytes[1] == 0) {
        return;
    }
    u8 code = RUX_KEY_ESC;
    if (bytes[1] == 'O') {
        switch (bytes[2]) {
        case 'P':
            code = RUX_KEY_F1;
            break;
        case 'Q':
            code = RUX_KEY_F2;
            break;
        case 'R':
            code = RUX_KEY_F3;
            break;
        case 'S':
            code = RUX_KEY_F4;
            break;
        default:
            code = _RuxCursorLetter(bytes[2], RUX_KEY_ESC);
            break;
        }
    } else if (bytes[1] == '[' && bytes[2] == '[') {
        switch (bytes[3]) {
        case 'A':
            code = RUX_KEY_F1;
            break;
        case 'B':
            code = RUX_KEY_F2;
            break;
        case 'C':
            code = RUX_KEY_F3;
            break;
        case 'D':
            code = RUX_KEY_F4;
            break;
        case 'E':
            code = RUX_KEY_F5;
            break;
        default:
            break;
        }
    } else if (bytes[1] == '[') {
        // Three groups in order; a later match replaces an earlier one.
        switch (bytes[3]) {
        case '5':
            code = RUX_KEY_F5;
            break;
        case '7':
            code = RUX_KEY_F6;
            break;
        case '8':
            code = RUX_KEY_F7;
            break;
        case '9':
            code = RUX_KEY_F8;
            break;
        case '0':
            code = RUX_KEY_F9;
            break;
        case '1':
            code = RUX_KEY_F10;
            break;
        case '3':
            code = RUX_KEY_F11;
            break;
        case '4':
            code = RUX_KEY_F12;
            break;
        default:
            break;
        }
        code = _RuxCursorLetter(bytes[2], code);
        if (bytes[3] == '~') {
            switch (bytes[2]) {
            case '1':
                code = RUX_KEY_HOME;
                break;
            case '5':
                code = RUX_KEY_PGUP;
                break;
            case '4':
                code = RUX_KEY_END;
                break;
            case '6':
                code = RUX_KEY_PGDN;
                break;
            case '2':
                code = RUX_KEY_INSERT;
                break;
            default:
                break;
            }
        }
    }
    key->Code = code;
}

// ---- Ctrl-Break ----

void RuxEnableRuxCtrlBreakHandling(u8 on) {
    if (on == 1) {
        _RuxLinuxSetBreakSignals(RuxControlBreakHandler);
        Global_CtrlBreakPressed = 0;
    } else {
        _RuxLinuxSetBreakSignals(nullptr);
    }
}

void RuxControlBreakHandler(void) {
    RuxEnableRuxCtrlBreakHandling(1);
    Global_CtrlBreakPressed = 1;
}

u8 RuxWasCtrlBreakPressed(void) {
    return Global_CtrlBreakPressed ? 1 : 0;
}

void RuxResetCtrlBreak(void) {
    Global_CtrlBreakPressed = 0;
}

// ---- Key traps ----

_RUX_KEY_TRAP Global_KeyTrapTable[RUX_KEY_TRAP_COUNT];
FILE* Global_KeystrokeScriptFile = nullptr;
u8 Global_ReadingKeystrokeFile = 0;
u8 Global_WritingKeystrokeFile = 0;

OXA_STATUS RuxRegisterKeyTrapFunction(u8 key, RUX_TRAP_FUNCTION function, u32 context) {
    for (u32 i = 0; i < RUX_KEY_TRAP_COUNT; i++) {
        _RUX_KEY_TRAP* entry = &Global_KeyTrapTable[i];
        if (entry->Key == 0 || entry->Key == key) {
            entry->Key = key;
            entry->Function = function;
            entry->Context = context;
            return OXA_SUCCESS;
        }
    }
    return RUX_STATUS_OUT_OF_RANGE();
}

OXA_STATUS RuxUnregisterKeyTrapFunction(u8 key) {
    for (u32 i = 0; i < RUX_KEY_TRAP_COUNT; i++) {
        _RUX_KEY_TRAP* entry = &Global_KeyTrapTable[i];
        if (entry->Key == key) {
            entry->Key = 0;
            entry->Function = nullptr;
            entry->Context = 0;
            return OXA_SUCCESS;
        }
    }
    return RUX_STATUS_OUT_OF_RANGE();
}

static _RUX_KEY_TRAP* _RuxFindKeyTrap(u8 code) {
    for (u32 i = 0; i < RUX_KEY_TRAP_COUNT; i++) {
        if (Global_KeyTrapTable[i].Key != 0 && Global_KeyTrapTable[i].Key == code) {
            return &Global_KeyTrapTable[i];
        }
    }
    return nullptr;
}

static u8 _RuxIsF1(const _RUX_KEY* key) {
    return key->Code == RUX_KEY_F1 && key->AsciiFlag == 0;
}

OXA_STATUS RuxWaitForKeyPress(_RUX_KEY* key) {
    _RUX_KEY local;
    memset(&local, 0, sizeof(local));
    if (key == nullptr) {
        key = &local;
    }
    for (;;) {
        if (Global_ReadingKeystrokeFile) {
            const OXA_STATUS status = _RuxGetKeystrokeFromFile(key);
            if (status != OXA_SUCCESS) {
                return status;
            }
        } else {
            _RuxWaitForKeyPress(key);
            if (Global_WritingKeystrokeFile) {
                if (_RuxIsF1(key)) {
                    _RuxStopKeystrokeRecordingAndReading();
                    return OXA_SUCCESS;
                }
                _RuxAddKeystrokeToFile(static_cast<u16>(key->Code | key->AsciiFlag << 8));
            }
        }
        if (key->Code == 0 || key->AsciiFlag != 0) {
            return OXA_SUCCESS;
        }
        _RUX_KEY_TRAP* trap = _RuxFindKeyTrap(key->Code);
        if (trap == nullptr) {
            return OXA_SUCCESS;
        }
        if (trap->Function != nullptr) {
            trap->Function(trap->Context);
        }
    }
}

OXA_STATUS RuxGetPendingKeyStroke(_RUX_KEY* key) {
    OXA_STATUS status = _RuxGetPendingKeyStroke(key);
    if (key != nullptr && status == OXA_SUCCESS && _RuxIsF1(key) &&
        (Global_WritingKeystrokeFile || Global_ReadingKeystrokeFile)) {
        _RuxStopKeystrokeRecordingAndReading();
    }
    if (Global_ReadingKeystrokeFile) {
        status = _RuxGetKeystrokeFromFile(key);
    }
    if (key == nullptr || status != OXA_SUCCESS) {
        return status;
    }
    if (key->Code == 0 || key->AsciiFlag != 0) {
        return OXA_SUCCESS;
    }
    _RUX_KEY_TRAP* trap = _RuxFindKeyTrap(key->Code);
    if (trap != nullptr && trap->Function != nullptr) {
        trap->Function(trap->Context);
    }
    return OXA_SUCCESS;
}

// ---- Keystroke scripts ----

OXA_STATUS RuxRecordKeyStrokeScript(const char* fileName) {
    if (fileName == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    // One file reference: a new script ends the open one.
    _RuxStopKeystrokeRecordingAndReading();
    // The tools run as root: a link planted at the name must not redirect
    // the truncation.
    FILE* file = _RuxLinuxCreateFileNoFollow(fileName);
    if (file == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    Global_KeystrokeScriptFile = file;
    Global_WritingKeystrokeFile = 1;
    return OXA_SUCCESS;
}

OXA_STATUS RuxPlayBackKeyStrokeScript(const char* fileName) {
    if (fileName == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    _RuxStopKeystrokeRecordingAndReading();
    FILE* file = fopen(fileName, "r");
    if (file == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    Global_KeystrokeScriptFile = file;
    Global_ReadingKeystrokeFile = 1;
    return OXA_SUCCESS;
}

OXA_STATUS _RuxStopKeystrokeRecordingAndReading(void) {
    if (Global_KeystrokeScriptFile != nullptr) {
        fclose(Global_KeystrokeScriptFile);
        Global_KeystrokeScriptFile = nullptr;
        Global_ReadingKeystrokeFile = 0;
        Global_WritingKeystrokeFile = 0;
    }
    return OXA_SUCCESS;
}

OXA_STATUS _RuxAddKeystrokeToFile(u16 keystroke) {
    if (Global_KeystrokeScriptFile == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    fprintf(Global_KeystrokeScriptFile, "%d\n", static_cast<int>(keystroke));
    fflush(Global_KeystrokeScriptFile);
    return OXA_SUCCESS;
}

OXA_STATUS _RuxGetKeystrokeFromFile(_RUX_KEY* key) {
    if (Global_KeystrokeScriptFile == nullptr || key == nullptr) {
        return RUX_STATUS_NO_KEYSTROKE();
    }
    OXA_STATUS status = RUX_STATUS_NO_KEYSTROKE();
    if (!feof(Global_KeystrokeScriptFile)) {
        int value = 0;
        const int read = fscanf(Global_KeystrokeScriptFile, "%d", &value);
        if (read == 0) {
            // Not a number: it would stop every later read at the same
            // place, so the replay ends here.
            _RuxStopKeystrokeRecordingAndReading();
            return status;
        }
        if (read == 1 && value != 0) {
            key->AsciiFlag = static_cast<u8>((value >> 8) & 0xFF);
            key->Code = static_cast<u8>(value & 0xFF);
            OxaDelayMilliseconds(200);
            status = OXA_SUCCESS;
        }
    }
    if (feof(Global_KeystrokeScriptFile)) {
        _RuxStopKeystrokeRecordingAndReading();
    }
    return status;
}
