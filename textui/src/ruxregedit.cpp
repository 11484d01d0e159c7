// Register value editing: the Enter actions that open the hex pop-up on a
// value control and the lost-focus checks that write the value back with a
// read-modify-write of the register (field-aware on multiple tables), and
// the two single-register screens.
#include "textui/src/rux.h"
#include "textui/src/ruxhelper_i.h"
#include "textui/src/ruxregscreen_i.h"

#include "access/src/device_i.h"
#include "access/src/oxaadapter.h"
#include "access/src/oxacodes.h"
#include "access/src/pci_i.h"
#include "access/src/pciexp_i.h"

#include <cstring>

OXA_ADAPTER_HANDLE Global_RuxRegisterAdapter;

namespace {

u8 _RuxIsHexText(const char* text) {
    for (const char* c = text; *c != '\0'; c++) {
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f') || (*c >= 'A' && *c <= 'F'))) {
            return 0;
        }
    }
    return 1;
}

_OXA_LOCATION_WORDS _RuxAdapterLocationWords(OXA_ADAPTER_HANDLE adapter) {
    OXA_DEVICE_LOCATION location;
    memset(&location, 0, sizeof(location));
    OxaGetAdapterLocation(adapter, &location);
    return OxaLocationWords(&location);
}

void _RuxEditPopUp(_RUX_CONTROL* control, u32 kind) {
    if (control == nullptr) {
        return;
    }
    char copy[80];
    snprintf(copy, sizeof(copy), "%.79s", control->Text);
    RuxHexInputPopUp(control->Text, control->Width);
    if (strcmp(copy, control->Text) != 0) {
        control->Changed = 1;
    }
    if (control->Draw != nullptr) {
        control->Draw(control);
    }
    _RuxRegisterEditControlHexValidateAndSave(control, kind);
    if (control->GotFocus != nullptr) {
        control->GotFocus(control);
    }
}

}  // namespace

u32 _RuxReadRegisterOfKind(OXA_ADAPTER_HANDLE adapter, u32 kind, u32 page, u32 offset) {
    switch (kind) {
    case RUX_REGISTER_MAC: {
        u32 value = 0;
        OxaReadMacRegister32(adapter, offset, &value);
        return value;
    }
    case RUX_REGISTER_INDEXED_MAC: {
        u32 value = 0;
        OxaReadIndexedMacRegister32(adapter, offset, &value);
        return value;
    }
    case RUX_REGISTER_PHY: {
        u16 value = 0;
        if (OxaGetAdapterFamily(adapter) == 2) {
            OxaSetPhyDevice(adapter, page);
            OxaReadPhyRegister16(adapter, offset, &value);
        } else {
            OxaReadPhyRegister16Ex(adapter, page, offset, &value);
        }
        return value;
    }
    case RUX_REGISTER_PCI: {
        u32 value = 0;
        const _OXA_LOCATION_WORDS l = _RuxAdapterLocationWords(adapter);
        OxaReadPciConfig32(l.Word[0], l.Word[1], l.Word[2], l.Word[3], offset, &value);
        return value;
    }
    case RUX_REGISTER_PCI_EXPRESS: {
        u32 value = 0;
        const _OXA_LOCATION_WORDS l = _RuxAdapterLocationWords(adapter);
        OxaReadPciExConfig32(l.Word[0], l.Word[1], l.Word[2], l.Word[3], offset, &value);
        return value;
    }
    case RUX_REGISTER_ANALOG: {
        u8 value = 0;
        OxaReadAnalogReg8(adapter, page, offset, &value);
        return value;
    }
    case RUX_REGISTER_EEPROM: {
        u16 value = 0;
        OxaReadEeprom16(adapter, offset, &value);
        return value;
    }
    default:
        return 0;
    }
}

void _RuxRegisterEditControlHexValidateAndSave(_RUX_CONTROL* control, u32 kind) {
    if (control == nullptr) {
        return;
    }
    OXA_ADAPTER_HANDLE adapter = Global_RuxRegisterAdapter;
    u32 page = Global_PhyPageSelected;
    if (!_RuxIsHexText(control->Text) || strlen(control->Text) != control->Width) {
        RuxShowError(
            "The value '%s' is invalid.\n You must enter characters with values 0-9, A-F\nPlease correct this "
            "now.",
            control->Text);
    } else if (control->Changed) {
        u8 bitStart = 0;
        u8 bitCount = 0;
        const _RUX_REGISTER_ITEM* item = static_cast<const _RUX_REGISTER_ITEM*>(control->UserData);
        if (kind == RUX_REGISTER_MULTIPLE && item != nullptr) {
            kind = item->Kind;
            page = item->Page & 0xFFFF;
            bitStart = item->BitStart;
            bitCount = item->BitCount;
        }
        const u32 offset = control->Tag;
        const u32 field = static_cast<u32>(_RuxAsciiToHex(control->Text));
        u32 old = 0;
        if (kind != RUX_REGISTER_MULTIPLE) {
            old = _RuxReadRegisterOfKind(adapter, kind, page, offset);
        }
        const u32 value = bitCount == 0 ? field : RuxInsertBits(old, field, bitStart, bitCount);
        switch (kind) {
        case RUX_REGISTER_MAC:
            OxaWriteMacRegister32(adapter, offset, value);
            break;
        case RUX_REGISTER_INDEXED_MAC:
            OxaWriteIndexedMacRegister32(adapter, offset, value);
            break;
        case RUX_REGISTER_PHY:
            if (OxaGetAdapterFamily(adapter) == 2) {
                OxaWritePhyRegister16(adapter, offset, static_cast<u16>(value));
            } else {
                OxaWritePhyRegister16Ex(adapter, page, offset, static_cast<u16>(value));
            }
            break;
        case RUX_REGISTER_PCI: {
            const _OXA_LOCATION_WORDS l = _RuxAdapterLocationWords(adapter);
            OxaWritePciConfig32(l.Word[0], l.Word[1], l.Word[2], l.Word[3], offset, value);
            break;
        }
        case RUX_REGISTER_PCI_EXPRESS: {
            const _OXA_LOCATION_WORDS l = _RuxAdapterLocationWords(adapter);
            OxaWritePciExConfig32(l.Word[0], l.Word[1], l.Word[2], l.Word[3], offset, value);
            break;
        }
        case RUX_REGISTER_ANALOG:
            OxaWriteAnalogReg8(adapter, page, offset, static_cast<u8>(value));
            break;
        case RUX_REGISTER_EEPROM: {
            // A word written without its checksum leaves the EEPROM invalid,
            // so a failure of either step is shown. The manageability CRCs
            // are best effort, as in the checksum-and-CRC update.
            OXA_STATUS status = OxaWriteEeprom16(adapter, offset, static_cast<u16>(value));
            if (status == OXA_SUCCESS) {
                OxaUpdateManageabilityCrcs(adapter, nullptr, 0);
                status = OxaUpdateEepromChecksum(adapter);
            }
            if (status != OXA_SUCCESS) {
                RuxShowError("%s", OxaGetStatusCodeDescription(status));
            }
            break;
        }
        default:
            break;
        }
    }
    if (control->Type == RUX_CONTROL_SELECTABLE) {
        RuxSelectableLostFocus(control);
    } else {
        RuxEditLostFocus(control);
    }
    control->Changed = 0;
}

#define RUX_EDIT_FAMILY(Name, kind)                                         \
    void _Rux##Name##HexEditControlPopUp(_RUX_CONTROL* control) {           \
        _RuxEditPopUp(control, kind);                                       \
    }                                                                       \
    void _Rux##Name##EditControlHexValidateAndSave(_RUX_CONTROL* control) { \
        _RuxRegisterEditControlHexValidateAndSave(control, kind);           \
    }
RUX_EDIT_FAMILY(Mac, RUX_REGISTER_MAC)
RUX_EDIT_FAMILY(Phy, RUX_REGISTER_PHY)
RUX_EDIT_FAMILY(Pci, RUX_REGISTER_PCI)
RUX_EDIT_FAMILY(Analog, RUX_REGISTER_ANALOG)
RUX_EDIT_FAMILY(IndexedMac, RUX_REGISTER_INDEXED_MAC)
RUX_EDIT_FAMILY(Eeprom, RUX_REGISTER_EEPROM)
RUX_EDIT_FAMILY(PciEx, RUX_REGISTER_PCI_EXPRESS)
RUX_EDIT_FAMILY(Multiple, RUX_REGISTER_MULTIPLE)
#undef RUX_EDIT_FAMILY
u32 Global_PhyPageSelected;

namespace {

// The single PHY (analog 0) or analog (analog 1) register screen.
OXA_STATUS _RuxShowSingleRegister(OXA_ADAPTER_HANDLE adapter, u8 analog) {
    const i32 family = OxaGetAdapterFamily(adapter);
    _RUX_CONTROL* controls = static_cast<_RUX_CONTROL*>(_RuxAllocateMemory(3 * sizeof(_RUX_CONTROL)));
    if (controls == nullptr) {
        RuxMessageBox("Memory Allocation Failed!", RUX_MB_OK, RUX_MB_STYLE_NORMAL);
        return RUX_STATUS_ALLOCATION();
    }
    Global_PhyPageSelected = 0;
    if (!analog && (family == 2 || family == 3)) {
        Global_PhyPageSelected = 1;
        if (family == 2) {
            OxaSetPhyDevice(adapter, 1);
        }
    }
    Global_RuxRegisterAdapter = adapter;
    RuxClearScreen();
    const u8 width = analog ? 2 : 4;
    _RUX_CONTROL* page = &controls[0];
    _RUX_CONTROL* offset = &controls[1];
    _RUX_CONTROL* value = &controls[2];
    for (u32 i = 0; i < 3; i++) {
        _RUX_CONTROL* control = &controls[i];
        RuxInitializeControl(control, RUX_CONTROL_SELECTABLE, 1);
        control->Row = static_cast<u8>(2 + 2 * i);
        control->Column = 18;
        control->Width = width;
        control->NormalForeground = RuxGetColorSchemeHotkeyTextColor();
        control->Up = &controls[(i + 2) % 3];
        control->Down = &controls[(i + 1) % 3];
        control->Escape = _RuxControlEscapeAction;
        control->Action = _RuxBufScreenHexEditControlPopUp;
    }
    value->LostFocus = analog ? _RuxAnalogEditControlHexValidateAndSave : _RuxPhyEditControlHexValidateAndSave;
    value->Action = analog ? _RuxAnalogHexEditControlPopUp : _RuxPhyHexEditControlPopUp;
    u32 registerOffset = 0;
    const u32 kind = analog ? RUX_REGISTER_ANALOG : RUX_REGISTER_PHY;
    u32 current = _RuxReadRegisterOfKind(adapter, kind, Global_PhyPageSelected, registerOffset);
    _RUX_BOX box;
    memset(&box, 0, sizeof(box));
    box.BottomRow = 9;
    box.RightColumn = 23;
    box.UseScheme = 1;
    box.Fill = 1;
    box.Title = analog ? "[Analog Register]" : "[PHY Register]";
    RuxDrawBox(&box);
    RuxSetForegroundColor(RuxGetColorSchemeForeground());
    RuxSetBackgroundColor(RuxGetColorSchemeBackground());
    RuxPrintTextAt(2, 3, "%s", analog ? "          Page" : (family == 2 ? "     Device ID" : "      PHY Page"));
    RuxPrintTextAt(4, 3, "        Offset");
    RuxPrintTextAt(6, 3, "Register Value");
    RuxPrintTextAt(8, 3, "[ESC] to Exit");
    Global_RuxHelperGlobalAction = 0;
    for (;;) {
        const char* format = analog ? "%2.2X" : "%4.4X";
        snprintf(page->Text, sizeof(page->Text), format, Global_PhyPageSelected);
        snprintf(offset->Text, sizeof(offset->Text), format, registerOffset);
        snprintf(value->Text, sizeof(value->Text), format, current);
        value->Tag = registerOffset;
        for (u32 i = 0; i < 3; i++) {
            controls[i].Draw(&controls[i]);
        }
        page->GotFocus(page);
        registerOffset = static_cast<u32>(_RuxAsciiToHex(offset->Text));
        value->Tag = registerOffset;
        Global_PhyPageSelected = static_cast<u16>(_RuxAsciiToHex(page->Text));
        if (Global_RuxHelperGlobalAction == RUX_ACTION_ESC_SCREEN) {
            break;
        }
        current = _RuxReadRegisterOfKind(adapter, kind, Global_PhyPageSelected, registerOffset);
    }
    _RuxFreeMemory(controls);
    return OXA_SUCCESS;
}

}  // namespace

OXA_STATUS RuxShowPhyRegister(OXA_ADAPTER_HANDLE adapter) {
    return _RuxShowSingleRegister(adapter, 0);
}

OXA_STATUS RuxShowAnalogRegister(OXA_ADAPTER_HANDLE adapter) {
    return _RuxShowSingleRegister(adapter, 1);
}
