// The register table screen: a table of adapter registers read anew on
// every pass, edited in place on editable screens, refreshed, dumped to a
// file and, for PHY tables, shown with the PHY's identity and page.
#include "textui/src/rux.h"
#include "textui/src/ruxhelper_i.h"
#include "textui/src/ruxregscreen_i.h"

#include "access/src/device_i.h"
#include "access/src/oxaadapter.h"

#include <cstdlib>
#include <cstring>

#define RUX_ACTION_F3 0xF300u
#define RUX_ACTION_F5 0xF500u
#define RUX_ACTION_F7 0xF700u
#define RUX_ACTION_F8 0xF800u
#define RUX_PHY_PAGE_SELECT_ID 0x02A80380u

namespace {

struct _RUX_PHY_VENDOR {
    u16 Vendor;
    const char* Line;
    u8 Firmware;      // the firmware line is shown
    u8 ReadFirmware;  // the firmware version is read
};

const _RUX_PHY_VENDOR kPhyVendors[] = {
    {0x02A8, "PHY Vendor:   Kavex", 0, 0},    {0x0141, "PHY Vendor:   Kavex-M", 0, 0},
    {0x0013, "PHY Vendor:   Kavex-L1", 0, 0}, {0x0154, "PHY Vendor:   Kavex-LSI", 0, 0},
    {0x00A1, "PHY Vendor:   Kavex-Tn", 1, 1}, {0x03A1, "PHY Vendor:   Kavex-AQ", 1, 1},
    {0x0342, "PHY Vendor:   Kavex-Al", 1, 1}, {0x004D, "PHY Vendor:   Kavex-Ath", 0, 1},
};

void _RuxSchemeColours(void) {
    RuxSetForegroundColor(RuxGetColorSchemeForeground());
    RuxSetBackgroundColor(RuxGetColorSchemeBackground());
}

u8 _RuxKnownKind(u32 kind) {
    return kind <= RUX_REGISTER_PCI_EXPRESS && kind != 4;
}

void _RuxInstallEditCallbacks(_RUX_CONTROL* control, u32 kind) {
    switch (kind) {
    case RUX_REGISTER_MAC:
        control->LostFocus = _RuxMacEditControlHexValidateAndSave;
        break;
    case RUX_REGISTER_INDEXED_MAC:
        control->LostFocus = _RuxIndexedMacEditControlHexValidateAndSave;
        control->Action = _RuxIndexedMacHexEditControlPopUp;
        break;
    case RUX_REGISTER_PHY:
        control->LostFocus = _RuxPhyEditControlHexValidateAndSave;
        control->Action = _RuxPhyHexEditControlPopUp;
        break;
    case RUX_REGISTER_ANALOG:
        control->LostFocus = _RuxAnalogEditControlHexValidateAndSave;
        control->Action = _RuxAnalogHexEditControlPopUp;
        break;
    case RUX_REGISTER_EEPROM:
        control->LostFocus = _RuxEepromEditControlHexValidateAndSave;
        control->Action = _RuxEepromHexEditControlPopUp;
        break;
    case RUX_REGISTER_PCI:
        control->LostFocus = _RuxPciEditControlHexValidateAndSave;
        control->Action = _RuxPciHexEditControlPopUp;
        break;
    case RUX_REGISTER_PCI_EXPRESS:
        control->LostFocus = _RuxPciExEditControlHexValidateAndSave;
        control->Action = _RuxPciExHexEditControlPopUp;
        break;
    case RUX_REGISTER_MULTIPLE:
        control->LostFocus = _RuxMultipleEditControlHexValidateAndSave;
        control->Action = _RuxMultipleHexEditControlPopUp;
        break;
    default:
        break;
    }
}

void _RuxDrawPhyPanel(_RUX_REGISTER_TABLE* table) {
    OXA_ADAPTER_HANDLE adapter = table->Adapter;
    const u32 address = static_cast<u32>(OxaGetPhyAddress(adapter));
    u32 id = 0;
    OxaGetPhyId(adapter, &id);
    if (id == RUX_PHY_PAGE_SELECT_ID) {
        OxaWritePhyRegister16(adapter, 0x1F, 0);
    }
    _RuxSchemeColours();
    RuxPrintTextAt(2, 3, "[PHY Registers]");
    RuxPrintTextAt(2, 33, "[PHY Details]");
    if (address == 0xFFFFFFFFu) {
        RuxPrintTextAt(4, 33, "No PHY Found");
        return;
    }
    u16 high = 0;
    u16 low = 0;
    u16 vendor = 0;
    OxaReadPhyRegister16(adapter, 2, &high);
    OxaReadPhyRegister16(adapter, 3, &low);
    OxaGetPhyVendor(adapter, &vendor);
    RuxPrintTextAt(4, 33, "PHY Address:  0x%08X", address);
    RuxPrintTextAt(5, 33, "PHY OUI:      0x%06X", static_cast<u32>((low >> 10) | (static_cast<u32>(high) << 6)));
    RuxPrintTextAt(6, 33, "PHY Model:    0x%02X", static_cast<u32>((low >> 4) & 0x3F));
    RuxPrintTextAt(7, 33, "PHY Revision: 0x%01X", static_cast<u32>(low & 0xF));
    char line[80];
    u8 firmware = 0;
    RuxPrintTextAt(8, 33, "%s", _RuxPhyVendorLine(vendor, line, sizeof(line), &firmware));
    for (const auto& v : kPhyVendors) {
        if (v.Vendor == vendor && v.ReadFirmware) {
            u16 version = 0;
            OxaGetPhyFirmwareVersion(adapter, &version);
            if (v.Firmware) {
                RuxPrintTextAt(9, 33, "PHY Rev:      %04x", version);
            }
        }
    }
    RuxPrintTextAt(10, 33, "PHY Page:     0x%X", Global_PhyPageSelected);
    RuxPrintTextAt(21, 2, "[F7] Set PHY Page  [F8] Set Phy Address");
}

u16 _RuxAskPhyNumber(const char* prompt, u16 current) {
    char initial[8];
    snprintf(initial, sizeof(initial), "%X", current);
    for (;;) {
        char reply[80];
        snprintf(reply, sizeof(reply), "%s", RuxInputBox(prompt, initial, RUX_MB_STYLE_NORMAL));
        if (reply[0] == '\0') {
            return 0;
        }
        // A reply that is not a hex number would otherwise select a page
        // the user never typed; it is refused and asked again.
        u16 value = 0;
        if (_RuxParsePhyNumber(reply, &value)) {
            return value;
        }
        RuxShowError("'%s' is not a hexadecimal number of one to four digits.", reply);
    }
}

}  // namespace

const char* _RuxPhyVendorLine(u16 vendor, char* out, size_t size, u8* firmware) {
    *firmware = 0;
    for (const auto& v : kPhyVendors) {
        if (v.Vendor == vendor) {
            *firmware = v.Firmware;
            snprintf(out, size, "%s", v.Line);
            return out;
        }
    }
    snprintf(out, size, "PHY Vendor:   Other %04x", vendor);
    return out;
}

u8 _RuxParsePhyNumber(const char* text, u16* value) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
    }
    const size_t length = strlen(text);
    if (length == 0 || length > 4) {
        return 0;
    }
    for (size_t i = 0; i < length; i++) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return 0;
        }
    }
    *value = static_cast<u16>(_RuxAsciiToHex(text));
    return 1;
}

u16 RuxGetPhyPageSelection(u16 current) {
    return _RuxAskPhyNumber("Enter PHY Page in Hexadecimal", current);
}

u16 RuxGetPhyAddressSelection(u16 current) {
    return _RuxAskPhyNumber("Enter PHY Address in Hexadecimal", current);
}

void _RuxControlEscapeAction(_RUX_CONTROL*) {
    Global_RuxHelperGlobalAction = RUX_ACTION_ESC_SCREEN;
}

void _RuxControlFuncKeyAction(_RUX_CONTROL*, u32 editResult) {
    Global_RuxHelperGlobalAction = (editResult * 256u - 0x1600u) & 0xFFFFu;
}

OXA_STATUS _RuxShowRegisterTable(_RUX_REGISTER_TABLE* table) {
    if (table == nullptr || (!_RuxKnownKind(table->Kind) && table->Kind != RUX_REGISTER_MULTIPLE)) {
        return 1;
    }
    const u32 count = table->ItemCount;
    _RUX_CONTROL** controls = static_cast<_RUX_CONTROL**>(_RuxAllocateMemory((count + 1) * sizeof(_RUX_CONTROL*)));
    if (controls == nullptr) {
        return RUX_STATUS_ALLOCATION();
    }
    OXA_ADAPTER_HANDLE adapter = table->Adapter;
    Global_RuxRegisterAdapter = adapter;
    u32 index = 0;
    for (_RUX_REGISTER_ITEM* item = table->FirstItem; item != nullptr && index < count; item = item->Next) {
        controls[index++] = &item->Value;
    }
    const u8 multiple = table->Kind == RUX_REGISTER_MULTIPLE;
    for (_RUX_REGISTER_ITEM* item = table->FirstItem; item != nullptr; item = item->Next) {
        const u32 kind = multiple ? item->Kind : table->Kind;
        if (!_RuxKnownKind(kind)) {
            _RuxFreeMemory(controls);
            return 1;
        }
        const u32 offset = static_cast<u32>(strtoul(item->Offset.Text, nullptr, 10));
        const u32 page = multiple ? item->Page : Global_PhyPageSelected;
        u32 value = 0;
        if (kind == RUX_REGISTER_PHY) {
            u16 word = 0;
            OxaReadPhyRegister16Ex(adapter, page, offset, &word);
            value = word;
        } else {
            value = _RuxReadRegisterOfKind(adapter, kind, page, offset);
        }
        const u32 field = RuxExtractBits(value, item->BitStart, item->BitCount);
        _RUX_CONTROL* control = &item->Value;
        snprintf(control->Text, sizeof(control->Text), "%0*x", static_cast<int>(control->Width), field);
        RuxStrUpper(control->Text);
    }
    const u32 h = count / 2;
    for (u32 i = 0; i < count; i++) {
        _RUX_CONTROL* control = controls[i];
        control->Escape = _RuxControlEscapeAction;
        control->FunctionKey = _RuxControlFuncKeyAction;
        control->NormalForeground = RuxGetColorSchemeHotkeyTextColor();
        control->UserWord = 0;
        if (table->ReadOnly) {
            continue;
        }
        control->Up = controls[(i + count - 1) % count];
        control->Down = controls[(i + 1) % count];
        if (table->Columns == 2) {
            control->Left = control->Right = i < h ? controls[i + h] : controls[i - h];
        }
        _RuxInstallEditCallbacks(control, table->Kind);
    }
    RuxClearScreen();
    _RUX_BOX box;
    memset(&box, 0, sizeof(box));
    box.BottomRow = 23;
    box.RightColumn = table->Kind == RUX_REGISTER_PHY ? 58 : 79;
    box.UseScheme = 1;
    box.Fill = 1;
    box.Title = table->Title;
    RuxDrawBox(&box);
    if (table->Kind == RUX_REGISTER_PHY) {
        _RuxDrawPhyPanel(table);
    }
    const u8 shortOffsets =
        table->Kind == RUX_REGISTER_PHY || table->Kind == RUX_REGISTER_ANALOG || table->Kind == RUX_REGISTER_EEPROM;
    for (_RUX_REGISTER_ITEM* item = table->FirstItem; item != nullptr; item = item->Next) {
        _RuxSchemeColours();
        if (item->Description.Visible) {
            RuxPrintTextAt(item->Description.Row, item->Description.Column, "%s", item->Description.Text);
        }
        if (item->Offset.Visible) {
            RuxPrintTextAt(item->Offset.Row, item->Offset.Column, shortOffsets ? "0x%04lX" : "0x%05lX",
                           strtoul(item->Offset.Text, nullptr, 10));
        }
        item->Value.Draw(&item->Value);
    }
    _RuxSchemeColours();
    if (table->Action != nullptr) {
        RuxPrintTextAt(22, 2, "[F3] Dump to File  [F5] Refresh Screen  %s %s [ESC] Exit", table->Action->Label,
                       table->Action->Description);
    } else {
        RuxPrintTextAt(22, 2, "[F3] Dump to File  [F5] Refresh Screen  [ESC] Exit");
    }
    if (!table->ReadOnly && count > 0) {
        controls[0]->GotFocus(controls[0]);
    }
    _RuxFreeMemory(controls);
    return OXA_SUCCESS;
}

OXA_STATUS _RuxShowRegisterScreen(OXA_ADAPTER_HANDLE adapter, _RUX_REGISTER_DEFINITION* definitions, u32 count,
                                  const char* title, u32 kind, _RUX_SCREEN_ACTION* action, u8 readOnly) {
    Global_RuxHelperGlobalAction = 0;
    _RUX_REGISTER_TABLE* table = RuxCreateRegisterTableWithAction(adapter, kind, 0, title, action, readOnly);
    if (table == nullptr) {
        return RUX_STATUS_ALLOCATION();
    }
    for (u32 i = 0; definitions != nullptr && i < count; i++) {
        const _RUX_REGISTER_DEFINITION* d = &definitions[i];
        const OXA_STATUS status = RuxAddItemToRegisterTableWithExtras(table, d->Offset, d->Page, d->BitStart,
                                                                      d->BitCount, d->Kind, d->Description, 1, 1);
        if (status != OXA_SUCCESS) {
            RuxFreeRegisterTable(table);
            return status;
        }
    }
    OXA_STATUS status = RuxFormatRegisterTable(table);
    if (status != OXA_SUCCESS) {
        RuxFreeRegisterTable(table);
        return status;
    }
    for (;;) {
        if (Global_RuxHelperGlobalAction == RUX_ACTION_ESC_SCREEN) {
            break;
        }
        status = _RuxShowRegisterTable(table);
        if (status != OXA_SUCCESS) {
            break;
        }
        // A table without items has no control to run the focus loop that
        // leaves an action: its keys are read as on a read-only one, so the
        // empty screen still ends on Esc.
        if (readOnly || table->ItemCount == 0) {
            Global_RuxHelperGlobalAction = 0;
            while (Global_RuxHelperGlobalAction == 0) {
                _RUX_KEY key;
                memset(&key, 0, sizeof(key));
                if (RuxWaitForKeyPress(&key) != OXA_SUCCESS) {
                    continue;
                }
                if (key.AsciiFlag == 0 || key.Code == RUX_KEY_ESC) {
                    switch (key.Code) {
                    case RUX_KEY_F5:
                        Global_RuxHelperGlobalAction = RUX_ACTION_F5;
                        continue;
                    case RUX_KEY_F3:
                        Global_RuxHelperGlobalAction = RUX_ACTION_F3;
                        continue;
                    case RUX_KEY_F7:
                        Global_RuxHelperGlobalAction = RUX_ACTION_F7;
                        continue;
                    case RUX_KEY_F8:
                        Global_RuxHelperGlobalAction = RUX_ACTION_F8;
                        continue;
                    case RUX_KEY_ESC:
                        Global_RuxHelperGlobalAction = RUX_ACTION_ESC_SCREEN;
                        continue;
                    default:
                        break;
                    }
                }
                if (action != nullptr && key.Code == static_cast<u8>(action->Key)) {
                    Global_RuxHelperGlobalAction = action->ActionCode & 0xFFFF;
                }
            }
        }
        const u32 chosen = Global_RuxHelperGlobalAction;
        if (chosen == RUX_ACTION_ESC_SCREEN) {
            break;
        }
        if (chosen == RUX_ACTION_F3) {
            RuxDumpRegisterImageToFile(table);
        } else if (action != nullptr && chosen == (action->ActionCode & 0xFFFF)) {
            if (action->Callback != nullptr) {
                action->Callback(action);
            }
            if (action->Exit == 1) {
                break;
            }
        } else if (chosen == RUX_ACTION_F7 && kind == RUX_REGISTER_PHY) {
            Global_PhyPageSelected = RuxGetPhyPageSelection(static_cast<u16>(Global_PhyPageSelected));
        } else if (chosen == RUX_ACTION_F8 && kind == RUX_REGISTER_PHY) {
            RuxShowMessage("Not Supported by this adapter");
        }
        Global_RuxHelperGlobalAction = 0;
    }
    RuxFreeRegisterTable(table);
    return status;
}

namespace {

OXA_STATUS _RuxMacScreen(OXA_ADAPTER_HANDLE adapter, _RUX_REGISTER_DEFINITION* definitions, u32 count,
                         const char* title, u32 kind, u8 readOnly) {
    for (u32 i = 0; definitions != nullptr && i < count; i++) {
        definitions[i].Kind = kind;
        definitions[i].Page = 0;
    }
    return _RuxShowRegisterScreen(adapter, definitions, count, title, kind, nullptr, readOnly);
}

OXA_STATUS _RuxPhyScreen(OXA_ADAPTER_HANDLE adapter, const u32* registers, u32 count, const char* title, u8 readOnly) {
    const i32 family = OxaGetAdapterFamily(adapter);
    Global_PhyPageSelected = (family == 3 || (family == 4 && !readOnly)) ? 1 : 0;
    _RUX_REGISTER_DEFINITION* definitions =
        static_cast<_RUX_REGISTER_DEFINITION*>(_RuxAllocateMemory((count + 1) * sizeof(_RUX_REGISTER_DEFINITION)));
    if (definitions == nullptr) {
        return RUX_STATUS_ALLOCATION();
    }
    for (u32 i = 0; registers != nullptr && i < count; i++) {
        definitions[i].Offset = registers[i];
        definitions[i].Kind = RUX_REGISTER_PHY;
    }
    const OXA_STATUS status =
        _RuxShowRegisterScreen(adapter, definitions, count, title, RUX_REGISTER_PHY, nullptr, readOnly);
    _RuxFreeMemory(definitions);
    return status;
}

}  // namespace

OXA_STATUS RuxShowMacRegisterScreen(OXA_ADAPTER_HANDLE adapter, _RUX_REGISTER_DEFINITION* definitions, u32 count,
                                    const char* title) {
    return _RuxMacScreen(adapter, definitions, count, title, RUX_REGISTER_MAC, 0);
}

OXA_STATUS RuxShowMacRegisterScreenReadOnly(OXA_ADAPTER_HANDLE adapter, _RUX_REGISTER_DEFINITION* definitions,
                                            u32 count, const char* title) {
    return _RuxMacScreen(adapter, definitions, count, title, RUX_REGISTER_MAC, 1);
}

OXA_STATUS RuxShowIndexedMacRegisterScreen(OXA_ADAPTER_HANDLE adapter, _RUX_REGISTER_DEFINITION* definitions, u32 count,
                                           const char* title) {
    return _RuxMacScreen(adapter, definitions, count, title, RUX_REGISTER_INDEXED_MAC, 0);
}

OXA_STATUS RuxShowIndexedMacRegisterScreenReadOnly(OXA_ADAPTER_HANDLE adapter, _RUX_REGISTER_DEFINITION* definitions,
                                                   u32 count, const char* title) {
    return _RuxMacScreen(adapter, definitions, count, title, RUX_REGISTER_INDEXED_MAC, 1);
}

OXA_STATUS RuxShowPhyRegisterScreen(OXA_ADAPTER_HANDLE adapter, const u32* registers, u32 count, const char* title) {
    return _RuxPhyScreen(adapter, registers, count, title, 0);
}

OXA_STATUS RuxShowPhyRegisterScreenReadOnly(OXA_ADAPTER_HANDLE adapter, const u32* registers, u32 count,
                                            const char* title) {
    return _RuxPhyScreen(adapter, registers, count, title, 1);
}

OXA_STATUS RuxShowMultipleRegisterScreen(OXA_ADAPTER_HANDLE adapter, _RUX_REGISTER_DEFINITION* definitions, u32 count,
                                         _RUX_SCREEN_ACTION* action, const char* title) {
    return _RuxShowRegisterScreen(adapter, definitions, count, title, RUX_REGISTER_MULTIPLE, action, 0);
}
