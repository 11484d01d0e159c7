// A test and demo program of the text UI library; never installed.
//   ruxdemo [OPTIONS] keys [--poll] [--trap KEY]
//   ruxdemo [OPTIONS] edit MODE MAX INIT [--inline] [--type T]
//   ruxdemo [OPTIONS] box [--title T] [--shadow] [--panel] [--noborder] [--text TEXT]
//                         [--progress VALUE] [--height H] [--spin N]
//   ruxdemo [OPTIONS] form
//   ruxdemo [OPTIONS] msg TEXT CHOICES STYLE | input PROMPT INIT | event TEXT
//   ruxdemo [OPTIONS] list N PAGEROWS START [--hotkeys] [--trigger K] [--exit-trigger]
//   ruxdemo [OPTIONS] bar LABEL... | menu | debug [FILE]
//   ruxdemo [OPTIONS] file FILTER SORT [PATTERN...] [--enter-dirs] [--no-manual] [--dir DIR]
//   ruxdemo [OPTIONS] device MODE [--one] [--adv] [--line] [--inuse B:D.F] | vf [--enable N]
//   ruxdemo [OPTIONS] hex DIGITS VALUE [--row R --col C]
//   ruxdemo [OPTIONS] regs mac|macro|phy|phyro|multi|wide [--port N] | phyreg [--port N]
//   ruxdemo [OPTIONS] buf BITS COUNT [ROWS] [--ro] [--format HEX] [--first N] [--action KEY]
//   ruxdemo [OPTIONS] pci [--ro] | pcie [--ro]
// OPTIONS: --rows 50, --line, --scheme 0|1|2, --play FILE, --record FILE,
// --out FILE. The stop clears the screen, so the result goes to --out after
// it: "status=0x%08X value=..." and the lines the subcommand adds.
#include "textui/src/linux/ruxlinux_i.h"
#include "textui/src/rux.h"
#include "textui/src/ruxdevsel.h"
#include "textui/src/ruxhelper_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/oxaadapter.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxamain.h"
#include "access/src/pci_i.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs one screen or control of the text UI library per process and reports what came of it. main
// reads the options up to the first word without "--", picks the subcommand's function, starts the
// library, runs the function and stops the library again. A subcommand returns a status and leaves
// its result in the globals Value and Lines, which main writes out after the stop. Control
// callbacks report through another global, Ender. Subcommands that need an adapter start the
// access library themselves and stop it before they return.
const char kUsage[] =
    "usage: ruxdemo [--rows 50] [--line] [--scheme 0|1|2] [--play FILE] [--record FILE] [--out FILE] COMMAND\n"
    "  keys [--poll] [--trap KEY]      one line per key (code/flag in hex); Q ends\n"
    "  edit MODE MAX INIT [--inline] [--type T]\n"
    "                                  one field (MODE 0 decimal, 1 dotted, 2 hex, 3 string, 4 any)\n"
    "  box [--title T] [--shadow] [--panel] [--noborder] [--text TEXT] [--progress VALUE]\n"
    "      [--height H] [--spin N]     a box, a text box, a progress bar, a spinner; a key ends\n"
    "  form                            three fields and two buttons\n"
    "  msg TEXT CHOICES STYLE          a message box; the response\n"
    "  input PROMPT INIT               an input box; the reply\n"
    "  event TEXT                      an event box until a key\n"
    "  list N PAGEROWS START [--hotkeys] [--trigger K] [--exit-trigger]\n"
    "                                  a list of N items; the choice and the trigger calls\n"
    "  bar LABEL...                    a bar of the labels; the choice\n"
    "  menu                            a menu of three rows; the choice\n"
    "  file FILTER SORT [PATTERN...] [--enter-dirs] [--no-manual] [--dir DIR]\n"
    "                                  the open-file dialog; the path or NULL\n"
    "  debug [FILE]                    the debug print options; the mask and target\n"
    "  device MODE [--one] [--adv] [--line] [--inuse B:D.F]\n"
    "                                  the device list; the chosen location or the status\n"
    "  vf [--enable N]                 the virtual functions of the first port (N enabled first)\n"
    "  hex DIGITS VALUE [--row R --col C]\n"
    "                                  the hex pop-up of DIGITS digits; the result and the text\n"
    "  regs mac|macro|phy|phyro|multi|wide [--port N]\n"
    "                                  a register table screen of a port; the status\n"
    "  phyreg [--port N]               the single PHY register screen of a port\n"
    "  buf BITS COUNT [ROWS] [--ro] [--format HEX] [--first N] [--action KEY]\n"
    "                                  a buffer of COUNT elements (element i holds i); the changed\n"
    "                                  flag and the elements changed\n"
    "  pci [--ro] | pcie [--ro]        the raw configuration screens of the first port\n"
    "KEY: F1-F12, Up, Down, Left, Right, Home, End, PgUp, PgDn, Insert, or a scan code (0x..)\n";

// What the options before the command ask for, with the defaults for a plain run. A scheme of -1
// leaves the library's colours alone, and a null file name means that the file is not wanted.
struct Options {
    u8 fiftyRows = 0;
    u8 graphics = 1;
    int scheme = -1;
    const char* play = nullptr;
    const char* record = nullptr;
    const char* out = nullptr;
};

// A bad command line is recognised by Value and Lines both being empty, so a subcommand must not
// touch either before its arguments are checked.
std::vector<std::string> Lines;  // what goes to --out after the status line
std::string Value;
// The next row that Show prints on. Row 0 is left for a heading.
u8 Row = 1;

// Logs a line for --out and shows it at once. After the last usable row the output starts again at
// row 1 and overwrites the oldest lines. Without graphics the line goes to stdout as well, flushed
// so that a program reading a pipe sees it immediately.
void Show(const std::string& line) {
    Lines.push_back(line);
    if (Row > RuxGetLastUsableScreenRow()) {
        Row = 1;
    }
    // The padding to 40 columns wipes what a longer line left on this row before the wrap.
    RuxPrintTextAt(Row, 0, "%-40s", line.c_str());
    Row++;
    if (Global_InitializeGraphics != 1) {
        printf("%s\n", line.c_str());
        fflush(stdout);
    }
}

// Turns a KEY argument into a scan code, or -1 when it is neither a listed name nor a number.
// Names are tried first, then strtoul with base 0: "0x3B" and "59" both give 59, the code of F1,
// while a leading zero means octal.
int KeyByName(const char* name) {
    static const struct {
        const char* name;
        u8 code;
    } names[] = {
        {"F1", 0x3B},   {"F2", 0x3C},   {"F3", 0x3D},     {"F4", 0x3E},    {"F5", 0x3F},   {"F6", 0x40},
        {"F7", 0x41},   {"F8", 0x42},   {"F9", 0x43},     {"F10", 0x44},   {"F11", 0x85},  {"F12", 0x86},
        {"Up", 0x48},   {"Down", 0x50}, {"Left", 0x4B},   {"Right", 0x4D}, {"Home", 0x47}, {"End", 0x4F},
        {"PgUp", 0x49}, {"PgDn", 0x51}, {"Insert", 0x52},
    };
    for (const auto& n : names) {
        if (RuxInsensitiveStrCmp(name, n.name) == 0) {
            return n.code;
        }
    }
    char* end = nullptr;
    const unsigned long code = strtoul(name, &end, 0);
    // The whole argument must be a number from 1 to 255. An empty string fails because end equals
    // name, "12x" because text is left over, and "0" because of the lower limit.
    return end != name && *end == '\0' && code > 0 && code < 256 ? static_cast<int>(code) : -1;
}

void ShowTrap(u32) {
    Show("TRAP");
}

// Writes a key as code and flag in hexadecimal: the letter Q with an AsciiFlag of 1 becomes
// "51/1".
std::string KeyLine(const _RUX_KEY& key) {
    char text[16];
    snprintf(text, sizeof(text), "%X/%X", key.Code, key.AsciiFlag);
    return text;
}

// Shows each key as it arrives until Q, and gives the number of keys as the value, the final Q
// included. Traps are registered while the arguments are read, so they are in force before the
// first key is awaited. A trapped key shows as "TRAP" through ShowTrap.
OXA_STATUS Keys(int argc, char** argv) {
    bool poll = false;
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "--poll") == 0) {
            poll = true;
        } else if (strcmp(argv[i], "--trap") == 0 && i + 1 < argc) {
            const int code = KeyByName(argv[++i]);
            if (code < 0) {
                return OXA_INVALID_PARAMETER;
            }
            RuxRegisterKeyTrapFunction(static_cast<u8>(code), ShowTrap, 0);
        } else {
            return OXA_INVALID_PARAMETER;
        }
    }
    RuxPrintTextAt(0, 0, "%s", poll ? "keys (polling); Q ends" : "keys; Q ends");
    u32 count = 0;
    for (;;) {
        _RUX_KEY key = {};
        const OXA_STATUS status = poll ? RuxGetPendingKeyStroke(&key) : RuxWaitForKeyPress(&key);
        // Looked at before the status, so that a break is shown whatever the key call returned.
        // Without the reset the flag could be reported again on the next round.
        if (RuxWasCtrlBreakPressed()) {
            Show("BRK");
            RuxResetCtrlBreak();
        }
        // In polling mode this status means that no key is pending. The short sleep keeps the loop
        // from using a whole processor while it waits, and nothing is shown or counted.
        if (status == RUX_INFO_VALUE(3) && poll) {
            _RuxLinuxSleepMilliseconds(10);
            continue;
        }
        // Any other failure is shown with a leading "!" to tell it from a key, and the loop goes
        // on without counting it.
        if (status != OXA_SUCCESS) {
            char text[16];
            snprintf(text, sizeof(text), "!%08X", status);
            Show(text);
            continue;
        }
        Show(KeyLine(key));
        count++;
        // The flag has to be tested too: 'Q' is 0x51, which is also the scan code of PgDn in the
        // table of KeyByName. Without it PgDn would end the loop.
        if (key.AsciiFlag == 1 && (key.Code == 'Q' || key.Code == 'q')) {
            break;
        }
    }
    Value = std::to_string(count);
    return OXA_SUCCESS;
}

// How the last control was left: a word for the way out, then the control's name, as in "escape
// count". The three callbacks below overwrite it, so the last one to run is what Edit and Form
// report. It stays empty when none has run.
std::string Ender;
void EndAction(_RUX_CONTROL* c) {
    Ender = "action " + std::string(c->UserData != nullptr ? static_cast<const char*>(c->UserData) : "");
}
void EndEscape(_RUX_CONTROL* c) {
    Ender = "escape " + std::string(c->UserData != nullptr ? static_cast<const char*>(c->UserData) : "");
}
// As the other two, with the number that the library passes for the key between the word and the
// name.
void EndKey(_RUX_CONTROL* c, u32 result) {
    Ender = "key " + std::to_string(result) + " " +
            std::string(c->UserData != nullptr ? static_cast<const char*>(c->UserData) : "");
}

// Prepares a control whose ways out are all recorded in Ender. The caller's control is an
// uninitialised local, so RuxInitializeControl must come first and the own values after it. Only
// the pointer to name is stored, so the string must outlive the control; the callers pass
// literals. The callbacks only read it, which is why the const may be cast away.
void Setup(_RUX_CONTROL* c, u32 type, u8 row, u8 column, const char* name) {
    RuxInitializeControl(c, type, 1);
    c->Row = row;
    c->Column = column;
    c->UserData = const_cast<char*>(name);
    c->Action = EndAction;
    c->Escape = EndEscape;
    c->FunctionKey = EndKey;
}

// Edits a single field and reports its final text, how it was left and whether it changed. MODE
// chooses the control type unless --type names one by number. MODE is not range checked: 1, 4 and
// unknown values all take the general text control.
OXA_STATUS Edit(int argc, char** argv) {
    if (argc < 3) {
        return OXA_INVALID_PARAMETER;
    }
    const int mode = atoi(argv[0]);
    const int maximum = atoi(argv[1]);
    // INIT must fit into the field's MAX characters, because it is copied into the control below
    // with strcpy, which checks no length.
    if (maximum < 1 || maximum > 79 || strlen(argv[2]) > static_cast<size_t>(maximum)) {
        return OXA_INVALID_PARAMETER;
    }
    bool inlineCursor = false;
    int type = -1;
    for (int i = 3; i < argc; i++) {
        if (strcmp(argv[i], "--inline") == 0) {
            inlineCursor = true;
        } else if (strcmp(argv[i], "--type") == 0 && i + 1 < argc) {
            type = atoi(argv[++i]);
        } else {
            return OXA_INVALID_PARAMETER;
        }
    }
    // Still negative when --type was not given; a negative number given to --type ends up here as
    // well and lets MODE decide.
    if (type < 0) {
        switch (mode) {
        case 0:
            type = inlineCursor ? RUX_CONTROL_DECIMAL_INLINE : RUX_CONTROL_DECIMAL;
            break;
        case 2:
            type = inlineCursor ? RUX_CONTROL_HEX_INLINE : RUX_CONTROL_HEX;
            break;
        case 3:
            type = inlineCursor ? RUX_CONTROL_STRING_INLINE : RUX_CONTROL_STRING;
            break;
        default:
            type = inlineCursor ? RUX_CONTROL_TEXT_INLINE : RUX_CONTROL_TEXT;
            break;
        }
    }
    // These three types are no edit fields, and numbers above the last known type are refused
    // before they reach the library.
    if (type == RUX_CONTROL_SELECTABLE || type == RUX_CONTROL_PROGRESS_BAR || type == RUX_CONTROL_SPINNER ||
        type > static_cast<int>(RUX_CONTROL_STRING_INLINE)) {
        return OXA_INVALID_PARAMETER;
    }
    _RUX_CONTROL field;
    Setup(&field, static_cast<u32>(type), 3, 10, "field");
    field.Width = static_cast<u8>(maximum);
    strcpy(field.Text, argv[2]);
    RuxPrintTextAt(1, 0, "edit: Enter ends, Esc and F-keys leave");
    RuxDrawEditControl(&field);
    // The results are read straight after this call, so the editing is over when it returns. By
    // then one of the callbacks from Setup has noted the way out.
    RuxGotFocus(&field);
    Value = field.Text;
    Lines.push_back("end=" + Ender);
    Lines.push_back("changed=" + std::to_string(field.Changed));
    return OXA_SUCCESS;
}

// Draws a box and, when asked, a text box, a progress bar and a spinner, each in rows of its own
// so that they do not cover one another. A key then ends the display and becomes the value. The
// status returned is that of drawing the main box alone.
OXA_STATUS Box(int argc, char** argv) {
    _RUX_BOX box = {};
    box.TopRow = 3;
    box.LeftColumn = 10;
    box.BottomRow = 12;
    box.RightColumn = 60;
    box.Fill = 1;
    box.FillColor = RuxGetColorSchemeBackground();
    // Background first, then foreground. The box keeps pointers to this array and to panel, so
    // both must live for as long as the box is used.
    const u32 border[2] = {RuxGetColorSchemeBoxBorderBackground(), RuxGetColorSchemeBoxBorderForeground()};
    const u32 panel = 0;
    box.BorderColors = border;
    const char* text = nullptr;
    int progress = -1;
    int height = 3;
    int spins = 0;
    for (int i = 0; i < argc; i++) {
        const bool more = i + 1 < argc;
        if (strcmp(argv[i], "--title") == 0 && more) {
            box.Title = argv[++i];
        } else if (strcmp(argv[i], "--shadow") == 0) {
            box.Shadow = 1;
        } else if (strcmp(argv[i], "--panel") == 0) {
            // The colour is handed over by address, so that colour 0 can be told from no panel
            // colour at all, which is a null pointer.
            box.PanelColor = &panel;
        } else if (strcmp(argv[i], "--noborder") == 0) {
            box.BorderColors = nullptr;
        } else if (strcmp(argv[i], "--text") == 0 && more) {
            text = argv[++i];
        } else if (strcmp(argv[i], "--progress") == 0 && more) {
            progress = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--height") == 0 && more) {
            height = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--spin") == 0 && more) {
            spins = atoi(argv[++i]);
        } else {
            return OXA_INVALID_PARAMETER;
        }
    }
    // -1 stands for no progress bar, so "--progress -1" is the same as leaving the option out;
    // other negative values are refused.
    if (progress < 0 && progress != -1) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_STATUS status = RuxDrawBox(&box);
    if (text != nullptr) {
        _RUX_BOX textBox = {};
        textBox.TopRow = 13;
        textBox.LeftColumn = 10;
        textBox.BottomRow = 17;
        textBox.RightColumn = 60;
        textBox.UseScheme = 1;
        RuxTypeTextInBox(&textBox, "%s", text);
    }
    if (progress >= 0) {
        _RUX_CONTROL bar;
        RuxInitializeControl(&bar, RUX_CONTROL_PROGRESS_BAR, 1);
        bar.Row = 18;
        bar.Column = 10;
        bar.Width = 40;
        // Clamped to 0 to 6 before the cast to u8: 9 becomes 6 and -2 becomes 0, where a plain
        // cast would have made 254 of it.
        bar.Height = static_cast<u8>(height < 0 ? 0 : height > 6 ? 6 : height);
        bar.Value = static_cast<u32>(progress);
        bar.Draw(&bar);
    }
    if (spins > 0) {
        _RUX_CONTROL spinner;
        RuxInitializeControl(&spinner, RUX_CONTROL_SPINNER, 1);
        spinner.Row = 1;
        spinner.Column = 2;
        for (int i = 0; i < spins; i++) {
            // One call of Action is one step of the spinner, so --spin 3 moves it three times.
            spinner.Action(&spinner);
        }
    }
    RuxPrintTextAt(2, 10, "%s", "any key ends");
    _RUX_KEY key = {};
    RuxWaitForKeyPress(&key);
    Value = KeyLine(key);
    return status;
}

// Keeps the focus on the count field while it is empty. The library's own handler runs first, and
// HasFocus is set after it so that this value is the one that stands.
void RefuseEmptyCount(_RUX_CONTROL* c) {
    RuxEditLostFocus(c);
    if (c->Text[0] == '\0') {
        RuxPrintTextAt(13, 5, "%s", "count must not be empty");
        c->HasFocus = 1;
    }
}

// Shows three fields and two buttons linked for the arrow keys. The value tells which control
// ended the form and how; the lines hold the texts of the fields, whether the form ended by OK,
// Cancel or Escape. The controls point at each other, so all of them live in this one scope.
OXA_STATUS Form(int argc, char**) {
    if (argc != 0) {
        return OXA_INVALID_PARAMETER;
    }
    _RUX_CONTROL name, count, hex, ok, cancel;
    // Only name keeps the width that the library gave it; the other four get their own below.
    Setup(&name, RUX_CONTROL_TEXT, 4, 20, "name");
    Setup(&count, RUX_CONTROL_DECIMAL, 6, 20, "count");
    Setup(&hex, RUX_CONTROL_HEX, 8, 20, "hex");
    Setup(&ok, RUX_CONTROL_SELECTABLE, 11, 20, "OK");
    Setup(&cancel, RUX_CONTROL_SELECTABLE, 11, 30, "Cancel");
    count.Width = 5;
    hex.Width = 8;
    ok.Width = 6;
    cancel.Width = 8;
    count.LostFocus = RefuseEmptyCount;
    strcpy(count.Text, "5");
    strcpy(ok.Text, "  OK");
    strcpy(cancel.Text, " Cancel");
    // The links with 1 join controls that stand one below the other; the one with 0 joins the two
    // buttons on the same row.
    RuxLinkControls(&name, &count, 1);
    RuxLinkControls(&count, &hex, 1);
    RuxLinkControls(&hex, &ok, 1);
    RuxLinkControls(&ok, &cancel, 0);
    // Cancel has been linked only with OK, so its way up to the hex field has to be set by hand.
    cancel.Up = &hex;
    RuxPrintTextAt(4, 5, "Name:");
    RuxPrintTextAt(6, 5, "Count:");
    RuxPrintTextAt(8, 5, "Hex:");
    _RUX_CONTROL* all[] = {&name, &count, &hex, &ok, &cancel};
    // All five are drawn before the first gets the focus, so that the whole form is visible while
    // name is edited.
    for (auto* c : all) {
        c->Draw(c);
    }
    RuxGotFocus(&name);
    Value = Ender;
    Lines.push_back(std::string("name=") + name.Text);
    Lines.push_back(std::string("count=") + count.Text);
    Lines.push_back(std::string("hex=") + hex.Text);
    return OXA_SUCCESS;
}

// CHOICES and STYLE are the library's numbers, passed on without a check; a word that is no number
// becomes 0.
OXA_STATUS Msg(int argc, char** argv) {
    if (argc != 3) {
        return OXA_INVALID_PARAMETER;
    }
    Value = std::to_string(RuxMessageBox(argv[0], atoi(argv[1]), atoi(argv[2])));
    return OXA_SUCCESS;
}

OXA_STATUS Input(int argc, char** argv) {
    if (argc != 2) {
        return OXA_INVALID_PARAMETER;
    }
    Value = RuxInputBox(argv[0], argv[1], RUX_MB_STYLE_NORMAL);
    return OXA_SUCCESS;
}

// Keeps the event box up until a key comes, hides it and reports that key.
OXA_STATUS Event(int argc, char** argv) {
    if (argc != 1) {
        return OXA_INVALID_PARAMETER;
    }
    RuxShowEventBox(argv[0], 0, 0, 255, 255);
    _RUX_KEY key = {};
    RuxWaitForKeyPress(&key);
    RuxHideEventBox();
    Value = KeyLine(key);
    return OXA_SUCCESS;
}

// Shared by list, bar and menu. One process runs one subcommand, so they never use it at the same
// time.
_RUX_SELECTION_SCREEN List;
void LogTrigger(OXA_UPTR, u8 index) {
    Lines.push_back("trigger " + std::to_string(index));
}
// Logs like LogTrigger and also asks the screen to close. The number it gets is the address of
// List that ListCommand registered, cast back to a pointer here.
void ExitTrigger(OXA_UPTR screen, u8 index) {
    Lines.push_back("trigger " + std::to_string(index));
    reinterpret_cast<_RUX_SELECTION_SCREEN*>(screen)->ExitAfterTrigger = 1;
}

// Shows a list of N made-up items and reports the index chosen, with a "trigger" line for each
// call of the trigger key. Once the screen is initialised, every way out has to free it, the one
// for a bad option included.
OXA_STATUS ListCommand(int argc, char** argv) {
    if (argc < 3) {
        return OXA_INVALID_PARAMETER;
    }
    const int count = atoi(argv[0]);
    if (count < 1 || count > 300) {
        return OXA_INVALID_PARAMETER;
    }
    RuxInitializeSelectionScreen(&List);
    List.PageRows = static_cast<u8>(atoi(argv[1]));
    bool exitTrigger = false;
    int trigger = 0;
    for (int i = 3; i < argc; i++) {
        if (strcmp(argv[i], "--hotkeys") == 0) {
            RuxEnableSelectionHotKeys(&List, 1);
        } else if (strcmp(argv[i], "--trigger") == 0 && i + 1 < argc) {
            // Only the first character counts. It is kept until all arguments are read, so
            // --exit-trigger works before or after --trigger; without --trigger it has no effect.
            trigger = argv[++i][0];
        } else if (strcmp(argv[i], "--exit-trigger") == 0) {
            exitTrigger = true;
        } else {
            RuxFreeSelectionScreen(&List);
            return OXA_INVALID_PARAMETER;
        }
    }
    if (trigger != 0) {
        RuxRegisterSelectionTriggerKey(&List, exitTrigger ? ExitTrigger : LogTrigger, trigger,
                                       reinterpret_cast<OXA_UPTR>(&List));
    }
    OXA_STATUS status = OXA_SUCCESS;
    // Stops at the first item that the library refuses. The list is still shown with the items
    // added so far, and the refusal is returned as the status.
    for (int i = 0; i < count && status == OXA_SUCCESS; i++) {
        char label[32];
        // The letters start again after 26 items: item 27 has 27 % 26 = 1 and is labelled "B Item
        // 027". The same letter is passed along with the item.
        const char letter = static_cast<char>('A' + i % 26);
        snprintf(label, sizeof(label), "%c Item %03d", letter, i);
        status = RuxAddSelectionScreenItem(&List, label, 0, static_cast<u8>(letter), nullptr);
    }
    // START is an index into the items, so it is set after they have been added.
    RuxSetSelectionScreenItem(&List, static_cast<u8>(atoi(argv[2])));
    u8 result = 0;
    RuxShowSelectionScreen(&List, &result);
    RuxFreeSelectionScreen(&List);
    Value = std::to_string(result);
    return status;
}

// Shows the arguments as labels of a bar, in the order given, and reports the index of the choice.
OXA_STATUS Bar(int argc, char** argv) {
    if (argc < 1) {
        return OXA_INVALID_PARAMETER;
    }
    RuxInitializeSelectionScreen(&List);
    for (int i = 0; i < argc; i++) {
        RuxAddSelectionScreenItem(&List, argv[i], 0, 0, nullptr);
    }
    u8 result = 0;
    RuxShowSelectionScreenAsBar(&List, &result);
    RuxFreeSelectionScreen(&List);
    Value = std::to_string(result);
    return OXA_SUCCESS;
}

OXA_STATUS Menu(int argc, char**) {
    if (argc != 0) {
        return OXA_INVALID_PARAMETER;
    }
    // No count is passed with the table, so the row with key 0 has to stay last to mark its end.
    static const _RUX_MENU_ITEM table[] = {
        {'O', "Open an adapter", "Opens the adapter chosen next"},
        {'T', "Test the adapter", "Runs the adapter's self tests"},
        {'Q', "Quit", "Leaves the program"},
        {0, "End", nullptr},
    };
    // Passed by address: it carries the starting row in and the chosen row out.
    u8 current = 0;
    RuxCreateMenuScreen(&List, "[Menu]", table, &current, 1);
    Value = std::to_string(current);
    return OXA_SUCCESS;
}

// Runs the open-file dialog. The options may stand anywhere among the patterns, and a word that is
// not one of them is itself taken as a pattern, even when it starts with "--".
OXA_STATUS File(int argc, char** argv) {
    if (argc < 2) {
        return OXA_INVALID_PARAMETER;
    }
    std::vector<const char*> patterns;
    u8 enter = 0;
    u8 noManual = 0;
    for (int i = 2; i < argc; i++) {
        if (strcmp(argv[i], "--enter-dirs") == 0) {
            enter = 1;
        } else if (strcmp(argv[i], "--no-manual") == 0) {
            noManual = 1;
        } else if (strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            // Changes the directory at once and not when the dialog opens, so a directory that
            // cannot be entered ends the command before anything is shown.
            if (RuxChangeDir(argv[++i]) != OXA_SUCCESS) {
                return OXA_INVALID_PARAMETER;
            }
        } else {
            patterns.push_back(argv[i]);
        }
    }
    // The null pointer ends the array for the dialog. It also makes the size 1 when no pattern was
    // given, and a null array is passed in that case.
    patterns.push_back(nullptr);
    const char* path = RuxOpenFileDialog(nullptr, atoi(argv[0]), atoi(argv[1]),
                                         patterns.size() > 1 ? patterns.data() : nullptr, enter, 1, noManual);
    Value = path != nullptr ? path : "NULL";
    return OXA_SUCCESS;
}

// Runs the debug options screen, then reads the mask back from the access library, so the value
// shows what is really in force and not what was typed.
OXA_STATUS Debug(int argc, char** argv) {
    if (argc > 1) {
        return OXA_INVALID_PARAMETER;
    }
    u8 toFile = 1;
    RuxSetDebugMaskScreen(argc == 1 ? argv[0] : nullptr, &toFile);
    char text[16];
    snprintf(text, sizeof(text), "0x%08X", OxaGetCurrentDebugPrintMask());
    Value = text;
    Lines.push_back("target=" + std::string(toFile ? "file" : "debugger"));
    // The screen may have opened the debug file. Nothing else here uses it, so it is closed before
    // the program goes on.
    if (OxaIsDebugFileOpen()) {
        OxaDebugPrintCloseFile();
    }
    return OXA_SUCCESS;
}

// DeviceFunction holds the device in its low five bits and the function in the upper three: 0x23
// on bus 2 gives "02:03.1".
std::string LocationText(const OXA_DEVICE_LOCATION& location) {
    char text[16];
    snprintf(text, sizeof(text), "%02x:%02x.%x", location.Bus, location.DeviceFunction & 0x1F,
             location.DeviceFunction >> 5);
    return text;
}

std::string StatusText(OXA_STATUS status) {
    char text[16];
    snprintf(text, sizeof(text), "0x%08X", status);
    return text;
}

// Lets the user pick an adapter and gives its location as the value, or the status when none was
// picked. The arguments are checked before OxaInitializeOs, so a usage error needs no shutdown;
// after it, OxaExitOs follows on the way out.
OXA_STATUS Device(int argc, char** argv) {
    if (argc < 1) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 mode = static_cast<u32>(atoi(argv[0]));
    u16 inUse = 0;
    bool haveInUse = false;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--one") == 0) {
            RuxShowSelectionScreenOnOneDevice(0);
        } else if (strcmp(argv[i], "--adv") == 0) {
            RuxEnableSelectDeviceOptions(1);
        } else if (strcmp(argv[i], "--line") == 0) {
            // taken before the library starts
        } else if (strcmp(argv[i], "--inuse") == 0 && i + 1 < argc) {
            unsigned bus = 0, device = 0, function = 0;
            // All three hexadecimal numbers must be there and within the PCI ranges, or the
            // packing below would let one run into another.
            if (sscanf(argv[++i], "%x:%x.%x", &bus, &device, &function) != 3 || bus > 255 || device > 31 ||
                function > 7) {
                return OXA_INVALID_PARAMETER;
            }
            // Bus in the low byte, device and function in the high byte. 02:03.1 gives 3 | 1 << 5
            // = 0x23 and so 0x2302.
            inUse = static_cast<u16>(bus | (device | function << 5) << 8);
            // A flag of its own is needed because 00:00.0 packs to 0, which is a valid location.
            haveInUse = true;
        } else {
            return OXA_INVALID_PARAMETER;
        }
    }
    OXA_STATUS status = OxaInitializeOs();
    if (status != OXA_SUCCESS) {
        Value = StatusText(status);
        return status;
    }
    OXA_DEVICE_LOCATION chosen = {};
    status = RuxSelectDeviceEx(mode, haveInUse ? &inUse : nullptr, &chosen);
    Value = status == OXA_SUCCESS ? LocationText(chosen) : StatusText(status);
    OxaExitOs();
    return status;
}

// Chooses among the virtual functions of the first supported port, after enabling N of them if
// asked. Each step runs only if the one before succeeded, and the value is then the location or
// the failing status. "--enable 0" is the same as no option.
OXA_STATUS Vf(int argc, char** argv) {
    u32 enable = 0;
    if (argc == 2 && strcmp(argv[0], "--enable") == 0) {
        enable = static_cast<u32>(strtoul(argv[1], nullptr, 10));
    } else if (argc != 0) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_STATUS status = OxaInitializeOs();
    if (status != OXA_SUCCESS) {
        Value = StatusText(status);
        return status;
    }
    // Starts as null because the list is freed below whether or not it could be made.
    ADAPTER_NODE* ports = nullptr;
    // The 1 asks for opened adapters: the calls below use the handle of the first node without
    // opening it themselves.
    status = TevoGenerateAdapterList(TEVO_LIST_SUPPORTED, 1, &ports);
    if (status == OXA_SUCCESS && enable != 0) {
        status = OxaEnableVirtualDevices(TevoGetAdapterHandle(ports), enable, 1);
    }
    if (status == OXA_SUCCESS) {
        OXA_DEVICE_LOCATION chosen = {};
        status = RuxSelectVirtualDevice(TevoGetAdapterHandle(ports), &chosen);
        Value = status == OXA_SUCCESS ? LocationText(chosen) : StatusText(status);
    } else {
        Value = StatusText(status);
    }
    TevoFreeAdapterList(&ports);
    OxaExitOs();
    return status;
}

// Runs the hex pop-up on a copy of VALUE and reports whether it was confirmed, with the text as
// the pop-up left it. The limit of 16 digits is the width of a 64-bit number.
OXA_STATUS Hex(int argc, char** argv) {
    if (argc < 2) {
        return OXA_INVALID_PARAMETER;
    }
    const int digits = atoi(argv[0]);
    if (digits < 1 || digits > 16 || strlen(argv[1]) > 16) {
        return OXA_INVALID_PARAMETER;
    }
    int row = 5;
    int column = 10;
    for (int i = 2; i < argc; i++) {
        if (strcmp(argv[i], "--row") == 0 && i + 1 < argc) {
            row = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--col") == 0 && i + 1 < argc) {
            column = atoi(argv[++i]);
        } else {
            return OXA_INVALID_PARAMETER;
        }
    }
    // The row limit is read from the library because it depends on the screen mode; the columns
    // are fixed at 80.
    if (row < 0 || row >= Global_MaxRows || column < 0 || column > 79) {
        return OXA_INVALID_PARAMETER;
    }
    // The pop-up edits in place, so it gets a buffer of its own. The 16 characters allowed for
    // VALUE leave room to spare in it.
    char text[32];
    snprintf(text, sizeof(text), "%s", argv[1]);
    // The pop-up takes no position as an argument, so --row and --col reach it through the cursor.
    RuxSetCursorPosition(static_cast<u8>(row), static_cast<u8>(column));
    const bool confirmed = RuxHexInputPopUpWithReturn(text, static_cast<u8>(digits));
    Value = std::string(confirmed ? "true " : "false ") + text;
    return OXA_SUCCESS;
}

// Opens the Nth supported port as the programs do; NULL when there is none.
OXA_ADAPTER_HANDLE OpenPort(u32 port) {
    const u32 count = OxaGetDeviceCount();
    // One element more than the count, so the vector is never empty. found goes in as the room
    // available and comes back as the number of devices.
    std::vector<OXA_DEVICE_LOCATION> list(count + 1);
    u32 found = count;
    if (count == 0 || OxaScanForDevices(list.data(), &found) != OXA_SUCCESS) {
        return nullptr;
    }
    u32 seen = 0;
    for (u32 i = 0; i < found && i < count; i++) {
        // Only supported devices are counted, since seen++ is not reached for the others. With an
        // unsupported device followed by two supported ones, port 1 is the third entry: seen is 0
        // at the second and 1 at the third.
        if (!OxaIsSupportedDeviceLocation(&list[i]) || seen++ != port) {
            continue;
        }
        const _OXA_LOCATION_WORDS words = OxaLocationWords(&list[i]);
        OXA_ADAPTER_HANDLE adapter = nullptr;
        // A port that does not open gives null at once; no other port is tried in its place. The
        // caller releases an opened adapter.
        if (OxaInitializeAdapter(words.Word[0], words.Word[1], words.Word[2], words.Word[3], nullptr, &adapter,
                                 OXA_INIT_BOOT_UTILITY) != OXA_SUCCESS) {
            return nullptr;
        }
        return adapter;
    }
    return nullptr;
}

// Builds one entry of a register table. Fields that are not set here are zero, and a description
// too long for its array is cut. The defaults describe a MAC register without a bit range.
_RUX_REGISTER_DEFINITION Register(u32 offset, const char* description, u32 kind = RUX_REGISTER_MAC, u32 page = 0,
                                  u8 start = 0, u8 count = 0) {
    _RUX_REGISTER_DEFINITION d;
    memset(&d, 0, sizeof(d));
    d.Offset = offset;
    d.Page = page;
    d.BitStart = start;
    d.BitCount = count;
    d.Kind = kind;
    snprintf(d.Description, sizeof(d.Description), "%s", description);
    return d;
}

// A register screen of a port: the table, then the port released.
OXA_STATUS Registers(int argc, char** argv, bool single) {
    // phyreg has no table name among its arguments, so its options start at index 0 and those of
    // regs at 1. regs without a name gets "", which the check below refuses.
    const char* which = single ? "phyreg" : (argc > 0 ? argv[0] : "");
    u32 port = 0;
    for (int i = single ? 0 : 1; i < argc; i++) {
        if (strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = static_cast<u32>(atoi(argv[++i]));
        } else {
            return OXA_INVALID_PARAMETER;
        }
    }
    // Checked before the port is opened, so that a wrong name costs no start of the access
    // library.
    const char* const known[] = {"mac", "macro", "phy", "phyro", "multi", "wide", "phyreg"};
    bool valid = false;
    for (const char* name : known) {
        valid = valid || strcmp(which, name) == 0;
    }
    if (!valid) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_STATUS status = OxaInitializeOs();
    if (status != OXA_SUCCESS) {
        Value = StatusText(status);
        return status;
    }
    OXA_ADAPTER_HANDLE adapter = OpenPort(port);
    if (adapter == nullptr) {
        // Setting the value makes main report this as a result with exit status 1. With Value
        // empty the same status would print the usage text and give 2.
        Value = "no port";
        OxaExitOs();
        return OXA_INVALID_PARAMETER;
    }
    _RUX_REGISTER_DEFINITION mac[] = {Register(0x0000, "Device Control"), Register(0x0008, "Device Status"),
                                      Register(0x0E00, "LED Control"), Register(0x5400, "Receive Address Low"),
                                      Register(0x5404, "Receive Address High")};
    const u32 phy[] = {0, 1, 2, 3, 4, 5};
    if (strcmp(which, "mac") == 0) {
        status = RuxShowMacRegisterScreen(adapter, mac, 5, "MAC Registers");
    } else if (strcmp(which, "macro") == 0) {
        status = RuxShowMacRegisterScreenReadOnly(adapter, mac, 5, "MAC Registers");
    } else if (strcmp(which, "phy") == 0) {
        status = RuxShowPhyRegisterScreen(adapter, phy, 6, "PHY Registers");
    } else if (strcmp(which, "phyro") == 0) {
        status = RuxShowPhyRegisterScreenReadOnly(adapter, phy, 6, "PHY Registers");
    } else if (strcmp(which, "multi") == 0) {
        // One table with four register kinds. The PCI offset counts 32-bit words: 15 * 4 = 0x3C,
        // whose low 8 bits are the Interrupt Line. The LED entry takes just the 4 bits from bit 0
        // of its register.
        _RUX_REGISTER_DEFINITION mixed[] = {Register(0x0E00, "LED 0 Mode", RUX_REGISTER_MAC, 0, 0, 4),
                                            Register(0, "PHY Control", RUX_REGISTER_PHY),
                                            Register(0x10, "EEPROM Word 0x10", RUX_REGISTER_EEPROM),
                                            Register(15, "Interrupt Line", RUX_REGISTER_PCI, 0, 0, 8)};
        status = RuxShowMultipleRegisterScreen(adapter, mixed, 4, nullptr, "Mixed Registers");
    } else if (strcmp(which, "wide") == 0) {
        std::vector<_RUX_REGISTER_DEFINITION> wide;
        // Twenty-two registers in a row, 4 bytes apart, from 0x5400 to 0x5400 + 4 * 21 = 0x5454.
        for (u32 i = 0; i < 22; i++) {
            wide.push_back(Register(0x5400 + 4 * i, "Receive Address Register Word"));
        }
        status = RuxShowMacRegisterScreen(adapter, wide.data(), 22, "Too Wide");
    } else {
        status = RuxShowPhyRegister(adapter);
    }
    Value = StatusText(status);
    // The adapter is released while the access library is still running; OxaExitOs has to come
    // last.
    OxaReleaseAdapter(adapter);
    OxaExitOs();
    return status;
}

OXA_STATUS Regs(int argc, char** argv) {
    return Registers(argc, argv, false);
}

OXA_STATUS PhyReg(int argc, char** argv) {
    return Registers(argc, argv, true);
}

void BufferAction(_RUX_SCREEN_ACTION*) {
    Lines.push_back("action");
}

// Shows a buffer in which element i holds i, then compares it again and lists the elements that
// were edited. The value is the changed flag that the screen itself returned, so the two can be
// checked against each other.
OXA_STATUS Buf(int argc, char** argv) {
    if (argc < 2) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 bits = static_cast<u32>(atoi(argv[0]));
    const long count = atol(argv[1]);
    if (count < 1 || count > 65536) {
        return OXA_INVALID_PARAMETER;
    }
    int i = 2;
    u32 rows = 0;
    // ROWS is optional and is known by not starting with "-"; without it rows stays 0.
    if (i < argc && argv[i][0] != '-') {
        rows = static_cast<u32>(atoi(argv[i++]));
    }
    u8 readOnly = 0;
    u32 format = 0;
    u32 first = 0;
    _RUX_SCREEN_ACTION action;
    memset(&action, 0, sizeof(action));
    bool withAction = false;
    for (; i < argc; i++) {
        if (strcmp(argv[i], "--ro") == 0) {
            readOnly = 1;
        } else if (strcmp(argv[i], "--format") == 0 && i + 1 < argc) {
            format = static_cast<u32>(strtoul(argv[++i], nullptr, 16));
        } else if (strcmp(argv[i], "--first") == 0 && i + 1 < argc) {
            first = static_cast<u32>(atoi(argv[++i]));
        } else if (strcmp(argv[i], "--action") == 0 && i + 1 < argc) {
            withAction = true;
            action.Key = static_cast<u32>(strtoul(argv[++i], nullptr, 0));
            action.Callback = BufferAction;
            // Makes the action key leave the screen after the callback, which adds "action" to the
            // lines.
            action.Exit = 1;
            strcpy(action.Label, "[F2]");
            strcpy(action.Description, "Action");
        } else {
            return OXA_INVALID_PARAMETER;
        }
    }
    // Bytes per element: 16 bits give 2, and anything below 8 still gives 1, so that the elements
    // take up room.
    const size_t size = bits / 8 == 0 ? 1 : bits / 8;
    std::vector<u8> buffer(static_cast<size_t>(count) * size);
    for (long e = 0; e < count; e++) {
        const u64 value = static_cast<u64>(e);
        // Copies the lowest bytes of the number on a little-endian machine, so an index too big
        // for the element wraps: with 8 bits, element 300 holds 44.
        memcpy(&buffer[static_cast<size_t>(e) * size], &value, size);
    }
    u8 changed = 0;
    const OXA_STATUS status =
        _RuxShowMemoryBufferXXScreen(buffer.data(), static_cast<u32>(count), first, withAction ? &action : nullptr,
                                     rows, readOnly, nullptr, bits, format, &changed);
    Value = std::to_string(changed);
    // The elements that no longer hold their index, as "index=value".
    for (long e = 0; e < count; e++) {
        u64 value = 0;
        memcpy(&value, &buffer[static_cast<size_t>(e) * size], size);
        u64 index = 0;
        const u64 wide = static_cast<u64>(e);
        // The index is cut to the element size just as it was when the buffer was filled. Element
        // 300 of 8 bits is compared with 44; against the full 300 it would look edited when it was
        // not.
        memcpy(&index, &wide, size);
        if (value != index) {
            char text[48];
            snprintf(text, sizeof(text), "%ld=%llX", e, static_cast<unsigned long long>(value));
            Lines.push_back(text);
        }
    }
    return status;
}

// Shows the raw configuration space of the first supported port, with express choosing the PCI
// Express screen. The screens take a location and not a handle; the port is opened to find that
// location and held until the screen has closed.
OXA_STATUS RawPci(int argc, char** argv, bool express) {
    u8 readOnly = 0;
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "--ro") != 0) {
            return OXA_INVALID_PARAMETER;
        }
        readOnly = 1;
    }
    OXA_STATUS status = OxaInitializeOs();
    if (status != OXA_SUCCESS) {
        Value = StatusText(status);
        return status;
    }
    OXA_ADAPTER_HANDLE adapter = OpenPort(0);
    if (adapter == nullptr) {
        Value = "no port";
        OxaExitOs();
        return OXA_INVALID_PARAMETER;
    }
    OXA_DEVICE_LOCATION location;
    memset(&location, 0, sizeof(location));
    OxaGetAdapterLocation(adapter, &location);
    if (express) {
        RuxDisplayPciExRawRegistersScreen(&location, readOnly);
    } else {
        RuxDisplayPciRawRegistersScreen(&location, readOnly);
    }
    // What the screens return is not looked at, so a run that gets this far reports "done" and
    // succeeds.
    Value = "done";
    OxaReleaseAdapter(adapter);
    OxaExitOs();
    return OXA_SUCCESS;
}

OXA_STATUS Pci(int argc, char** argv) {
    return RawPci(argc, argv, false);
}

OXA_STATUS PciEx(int argc, char** argv) {
    return RawPci(argc, argv, true);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int i = 1;
    // Ends at the first argument without "--", which is the command. What follows belongs to the
    // subcommand, even when it looks like one of these options. An option that lacks its value
    // falls to the usage error.
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; i++) {
        const bool more = i + 1 < argc;
        if (strcmp(argv[i], "--rows") == 0 && more) {
            const char* rows = argv[++i];
            if (strcmp(rows, "50") == 0) {
                // 25 is accepted as well but changes nothing, as it is the default; every other
                // number is a usage error.
                options.fiftyRows = 1;
            } else if (strcmp(rows, "25") != 0) {
                fputs(kUsage, stderr);
                return 2;
            }
        } else if (strcmp(argv[i], "--line") == 0) {
            options.graphics = 0;
        } else if (strcmp(argv[i], "--scheme") == 0 && more) {
            options.scheme = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--play") == 0 && more) {
            options.play = argv[++i];
        } else if (strcmp(argv[i], "--record") == 0 && more) {
            options.record = argv[++i];
        } else if (strcmp(argv[i], "--out") == 0 && more) {
            options.out = argv[++i];
        } else {
            fputs(kUsage, stderr);
            return 2;
        }
    }
    if (i >= argc) {
        fputs(kUsage, stderr);
        return 2;
    }
    const char* command = argv[i];
    // Chosen before the library starts, so that an unknown command prints the usage text on an
    // untouched screen.
    OXA_STATUS (*run)(int, char**) = nullptr;
    if (strcmp(command, "keys") == 0) {
        run = Keys;
    } else if (strcmp(command, "edit") == 0) {
        run = Edit;
    } else if (strcmp(command, "box") == 0) {
        run = Box;
    } else if (strcmp(command, "form") == 0) {
        run = Form;
    } else if (strcmp(command, "msg") == 0) {
        run = Msg;
    } else if (strcmp(command, "input") == 0) {
        run = Input;
    } else if (strcmp(command, "event") == 0) {
        run = Event;
    } else if (strcmp(command, "list") == 0) {
        run = ListCommand;
    } else if (strcmp(command, "bar") == 0) {
        run = Bar;
    } else if (strcmp(command, "menu") == 0) {
        run = Menu;
    } else if (strcmp(command, "file") == 0) {
        run = File;
    } else if (strcmp(command, "debug") == 0) {
        run = Debug;
    } else if (strcmp(command, "device") == 0) {
        run = Device;
        // device also takes --line after its name. The library needs to know the mode when it
        // starts, before Device reads its arguments, so the option is looked for here and skipped
        // there.
        for (int j = i + 1; j < argc; j++) {
            if (strcmp(argv[j], "--line") == 0) {
                options.graphics = 0;
            }
        }
    } else if (strcmp(command, "vf") == 0) {
        run = Vf;
    } else if (strcmp(command, "hex") == 0) {
        run = Hex;
    } else if (strcmp(command, "regs") == 0) {
        run = Regs;
    } else if (strcmp(command, "phyreg") == 0) {
        run = PhyReg;
    } else if (strcmp(command, "buf") == 0) {
        run = Buf;
    } else if (strcmp(command, "pci") == 0) {
        run = Pci;
    } else if (strcmp(command, "pcie") == 0) {
        run = PciEx;
    } else {
        fputs(kUsage, stderr);
        return 2;
    }
    OXA_STATUS status = RuxInitializeLibraryEx(options.fiftyRows, options.graphics);
    if (status != OXA_SUCCESS) {
        fprintf(stderr, "ruxdemo: %s\n", OxaGetStatusCodeDescription(status));
        return 1;
    }
    if (options.scheme >= 0) {
        RuxSelectPremadeColorScheme(options.scheme);
        // The new colours show on the whole screen only once it has been cleared with them.
        RuxClearScreenWithColorScheme();
    }
    if (options.record != nullptr && RuxRecordKeyStrokeScript(options.record) != OXA_SUCCESS) {
        // The library is stopped before the message is printed, because the stop clears the screen
        // and would wipe it.
        RuxExitLibrary(1);
        fprintf(stderr, "ruxdemo: cannot create %s\n", options.record);
        return 1;
    }
    if (options.play != nullptr && RuxPlayBackKeyStrokeScript(options.play) != OXA_SUCCESS) {
        RuxExitLibrary(1);
        fprintf(stderr, "ruxdemo: cannot open %s\n", options.play);
        return 1;
    }
    // Passes only what follows the command. For "ruxdemo --line msg Hi 1 0" i is 2 and argc is 6,
    // so Msg gets 6 - 2 - 1 = 3 arguments beginning with "Hi".
    status = run(argc - i - 1, argv + i + 1);
    // Ends recording and playback while the library is still up, whatever status the subcommand
    // returned.
    _RuxStopKeystrokeRecordingAndReading();
    RuxExitLibrary(1);
    // The same status can also come from a device or a screen. Only when the subcommand left no
    // result at all is it taken as a wrong command line.
    if (status == OXA_INVALID_PARAMETER && Value.empty() && Lines.empty()) {
        fputs(kUsage, stderr);
        return 2;
    }
    // A failed subcommand gets its result file too, with the status on the first line; only the
    // usage error above leaves none.
    if (options.out != nullptr) {
        FILE* out = fopen(options.out, "w");
        if (out == nullptr) {
            fprintf(stderr, "ruxdemo: cannot write %s\n", options.out);
            return 1;
        }
        fprintf(out, "status=0x%08X value=%s\n", status, Value.c_str());
        for (const auto& line : Lines) {
            fprintf(out, "%s\n", line.c_str());
        }
        fclose(out);
    }
    return status == OXA_SUCCESS ? 0 : 1;
}
