// Device selection screens on the diagnostics adapter list.
#include "textui/src/ruxdevsel.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/oxaadapter.h"
#include "access/src/oxacodes.h"
#include "access/src/pci_i.h"
#include "access/src/strings.h"
#include "textui/src/linux/ruxlinux_i.h"
#include "textui/src/ruxhelper_i.h"

#include <cstdlib>
#include <cstring>

u8 Global_ShowSelectOnOneDevice = 1;
u8 Global_SelectDeviceAdvanced = 0;
u8 Global_Impersonated = 0;

namespace {

const char kInUseName[] = "*** Currently in-use adapter - do not select! ***";

u8 _RuxIsGraphics(void) {
    return Global_InitializeGraphics == 1;
}

void _RuxWriteLine(const char* text) {
    _RuxLinuxWriteOutput(text, strlen(text));
}

// One device line in its two forms: the name, or for a device the naming
// tables do not know, "Unsupported" and its class name.
void _RuxFormatDeviceLine(char* out, size_t size, u32 number, const char* name, u16 vendor, u16 device,
                          const OXA_DEVICE_LOCATION* location, u32 classCode) {
    const u32 bus = location->Bus;
    const u32 slot = location->DeviceFunction & 0x1F;
    const u32 function = location->DeviceFunction >> 5;
    if (strstr(name, "Unknown Device") != nullptr) {
        char className[80];
        u32 length = sizeof(className);
        RuxGetDeviceClassString(classCode, className, &length);
        snprintf(out, size, " %-2.2d) Unsupported %-37s %04X-%04X  %3d:%02d.%01d ", static_cast<int>(number), className,
                 vendor, device, static_cast<int>(bus), static_cast<int>(slot), static_cast<int>(function));
    } else {
        snprintf(out, size, " %-2.2d) %-49s %04X-%04X  %3d:%02d.%01d ", static_cast<int>(number), name, vendor, device,
                 static_cast<int>(bus), static_cast<int>(slot), static_cast<int>(function));
    }
}

void _RuxBrandingName(const OXA_DEVICE_LOCATION* location, char* name) {
    u32 size = 51;
    name[0] = '\0';
    if (OxaGetDeviceBrandingString(location, name, &size) != OXA_SUCCESS) {
        name[0] = '\0';
    }
    name[50] = '\0';
}

u8 _RuxIsInUse(const OXA_DEVICE_LOCATION* location, const u16* inUse) {
    if (inUse == nullptr) {
        return 0;
    }
    u16 first;
    memcpy(&first, location, sizeof(first));
    return first == *inUse;
}

void _RuxNodeLine(ADAPTER_NODE* node, u32 index, const u16* inUse, char* out, size_t size) {
    char name[64];
    if (_RuxIsInUse(&node->Location, inUse)) {
        snprintf(name, sizeof(name), "%s", kInUseName);
    } else {
        _RuxBrandingName(&node->Location, name);
    }
    _RuxFormatDeviceLine(out, size, index + 1, name, node->PciDevice.VendorId, node->PciDevice.DeviceId,
                         &node->Location, node->OxaDevice.BaseClass);
}

// Blinks the LED of the node's adapter for up to ten seconds; Esc stops it.
void _RuxBlinkNode(ADAPTER_NODE* node) {
    if (!OxaIsSupportedDeviceLocation(&node->Location)) {
        RuxShowMessage("This device is not a supported network adapter");
        return;
    }
    if (node->Handle != nullptr) {
        return;
    }
    u32 location[4];
    memcpy(location, &node->Location, sizeof(location));
    if (TevoInitializeAdapterNode(location, nullptr, 1, 0, node) != OXA_SUCCESS) {
        RuxShowError("Adapter could not be initialized for blinking");
        return;
    }
    RuxShowEventBox("Blinking Adapter, press [ESC] to stop..", 0, 0, 255, 255);
    for (u32 i = 0; i < 10; i++) {
        OxaBlinkAdapterLed(node->Handle, 1, 250);
        _RUX_KEY key;
        memset(&key, 0, sizeof(key));
        RuxGetPendingKeyStroke(&key);
        if (key.AsciiFlag == 0 && key.Code == RUX_KEY_ESC) {
            break;
        }
    }
    RuxHideEventBox();
    TevoReleaseAdapter(node);
}

// One to four hexadecimal digits, with an optional 0x before them.
u8 _RuxIsDeviceIdText(const char* text) {
    const char* digits = text;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits += 2;
    }
    const size_t length = strlen(digits);
    return length >= 1 && length <= 4 && RuxIsHexString(text);
}

// Asks for the device ID that the function at location is to be taken
// for, and records it in the core.
void _RuxImpersonate(const OXA_DEVICE_LOCATION* location, OXA_DEVICE* record) {
    char prompt[600];
    char initial[8];
    snprintf(prompt, sizeof(prompt),
             "Enter the device ID to substitute for this device. The vendor ID will be set to %04X "
             "automatically.\nCommon device IDs:\n"
             "  100E - Kavex Varo zqa Gigabit Adapter\n"
             "  105E - Kavex Varo zqj Gigabit Adapter\n"
             "  10D3 - Kavex Varo zqm Gigabit Network Connection\n"
             "  10BD - Kavex Varo Vrb2 Gigabit Network Connection\n"
             "  10EA - Kavex Varo Qsh Gigabit Network Connection",
             OXA_KAVEX_VENDOR_ID);
    snprintf(initial, sizeof(initial), "%04X", record->DeviceId);
    const char* reply = RuxInputBox(prompt, initial, RUX_MB_STYLE_NORMAL);
    if (reply[0] == '\0') {
        return;
    }
    // The hex reader repeats the previous digit for a stray character, so
    // a typo would substitute another device: refuse anything else.
    if (!_RuxIsDeviceIdText(reply)) {
        RuxShowError("\"%s\" is not a device ID of one to four hexadecimal digits", reply);
        return;
    }
    const u16 id = static_cast<u16>(_RuxAsciiToHex(reply));
    if (id != record->DeviceId || record->VendorId != OXA_KAVEX_VENDOR_ID) {
        const OXA_STATUS status = OxaSubstituteDeviceId(location, id, record);
        if (status == OXA_SUCCESS) {
            RuxShowMessage(
                "The device has been set to device id 0x%04x. Press [ESC] at the device selection screen "
                "if you wish to refresh the device listing",
                id);
        } else {
            RuxShowError("The device ID could not be set: %s", OxaGetStatusCodeDescription(status));
        }
    }
    Global_Impersonated = 1;
}

void _RuxVirtualDeviceBlink(OXA_UPTR context, u8 index) {
    OXA_DEVICE_LOCATION* locations = reinterpret_cast<OXA_DEVICE_LOCATION*>(context);
    ADAPTER_NODE* node = static_cast<ADAPTER_NODE*>(_RuxAllocateMemory(sizeof(ADAPTER_NODE)));
    if (node == nullptr) {
        return;
    }
    if (TevoGenerateAdapterNode(&locations[index], node) == OXA_SUCCESS) {
        _RuxBlinkNode(node);
    }
    _RuxFreeMemory(node);
}

void _RuxVirtualDeviceImpersonate(OXA_UPTR context, u8 index) {
    const OXA_DEVICE_LOCATION* location = reinterpret_cast<OXA_DEVICE_LOCATION*>(context) + index;
    OXA_DEVICE record;
    memset(&record, 0, sizeof(record));
    const u32* words = reinterpret_cast<const u32*>(location);
    if (OxaGetDeviceInformation(words[0], words[1], words[2], words[3], &record) != OXA_SUCCESS) {
        return;
    }
    _RuxImpersonate(location, &record);
}

// The selection screen of a device list: not centred, without a box of
// its own, under the device box's header, with hot keys.
OXA_STATUS _RuxStartDeviceScreen(_RUX_SELECTION_SCREEN* screen, u32 count, const char* shortTitle,
                                 const char* countedTitle) {
    RuxClearScreenApp();
    const OXA_STATUS status = RuxInitializeSelectionScreen(screen);
    if (status != OXA_SUCCESS) {
        RuxFreeSelectionScreen(screen);
        return RUX_STATUS_ALLOCATION();
    }
    screen->PageRows = 17;
    screen->Centered = 0;
    screen->BorderOn = 0;
    screen->TopRow = 3;
    screen->LeftColumn = 1;
    RuxEnableSelectionHotKeys(screen, 1);
    char title[80];
    if (count < 18) {
        snprintf(title, sizeof(title), "%s", shortTitle);
    } else {
        snprintf(title, sizeof(title), countedTitle, static_cast<int>(count));
    }
    RuxSetSelectionScreenTitle(screen, title);
    _RuxDrawDeviceSelectionBox(count, screen->Title);
    return OXA_SUCCESS;
}

// Adds the Exit item, shows the list and frees it; the choice of a device
// line as its index, the Exit item as count.
OXA_STATUS _RuxRunDeviceScreen(_RUX_SELECTION_SCREEN* screen, u32 shown, u32 count, u32* choice) {
    char exitLine[80];
    snprintf(exitLine, sizeof(exitLine), "%-75s", "     Exit");
    if (RuxAddSelectionScreenItem(screen, exitLine, 0, 'X', nullptr) != OXA_SUCCESS) {
        RuxFreeSelectionScreen(screen);
        return RUX_STATUS_ALLOCATION();
    }
    RuxSetSelectionScreenItem(screen, 0);
    u8 result = 255;
    RuxShowSelectionScreen(screen, &result);
    RuxFreeSelectionScreen(screen);
    *choice = result == 255 ? 255u : (result >= shown ? count : result);
    return OXA_SUCCESS;
}

}  // namespace

void RuxShowSelectionScreenOnOneDevice(u8 on) {
    Global_ShowSelectOnOneDevice = on;
}

void RuxEnableSelectDeviceOptions(u8 on) {
    Global_SelectDeviceAdvanced = on;
}

void RuxGetDeviceClassString(u32 classCode, char* name, u32* size) {
    static const char* const names[] = {
        "Legacy Device",      "Mass storage controller",
        "Network Controller", "Display Adapter",
        "Multimedia Device",  "Memory Controller",
        "Bridge Device",      "Simple Communication Controller",
        "System Device",      "USB Device",
    };
    if (name == nullptr || size == nullptr || *size < 80) {
        return;
    }
    const char* text = classCode < 10 ? names[classCode] : "Unknown Device";
    snprintf(name, *size, "%s", text);
    *size = static_cast<u32>(strlen(text));
}

void _RuxDrawDeviceSelectionBox(u32 count, const char* title) {
    const u8 shadows = Global_CurrentColorScheme != nullptr && Global_CurrentColorScheme->ShadowsOn;
    _RUX_BOX box;
    memset(&box, 0, sizeof(box));
    box.TopRow = 2;
    box.LeftColumn = 1;
    u32 bottom = count > 16 ? 22 : count + 6;
    u32 right = 80 - 2 * 1;
    if (!shadows) {
        bottom--;
        right--;
    }
    box.BottomRow = static_cast<u8>(bottom);
    box.RightColumn = static_cast<u8>(right);
    box.UseScheme = 1;
    box.Fill = 1;
    box.Title = title;
    RuxDrawBox(&box);
    RuxSetForegroundColor(RuxGetColorSchemeHotkeyTextColor());
    RuxSetBackgroundColor(RuxGetColorSchemeBackground());
    RuxPrintTextAt(3, 3, "Num Description                                       Device-Id  Location");
    RuxSetForegroundColor(RuxGetColorSchemeForeground());
    RuxPrintTextAt(RuxGetLastUsableScreenRow(), 1, "%s",
                   Global_SelectDeviceAdvanced
                       ? "  Select = Up/Down/[Enter]   Exit = X    Blink Adapter = B   Impersonate = I  "
                       : "     Select = Up/Down   Action = [Enter]    Exit = X    Blink Adapter = B     ");
    RuxSetForegroundColor(RuxGetColorSchemeForeground());
    RuxSetBackgroundColor(RuxGetColorSchemeBackground());
}

void _RuxSelectDeviceBlink(OXA_UPTR list, u8 index) {
    ADAPTER_NODE* node = TevoGetNthAdapter(reinterpret_cast<ADAPTER_NODE*>(list), index);
    if (node != nullptr) {
        _RuxBlinkNode(node);
    }
}

void _RuxSelectDeviceImpersonate(OXA_UPTR list, u8 index) {
    ADAPTER_NODE* node = TevoGetNthAdapter(reinterpret_cast<ADAPTER_NODE*>(list), index);
    if (node != nullptr) {
        _RuxImpersonate(&node->Location, &node->OxaDevice);
    }
}

OXA_STATUS _RuxDeviceMenuDrawSelect(ADAPTER_NODE* list, const u16* inUse, u32* choice) {
    const u32 count = TevoGetNumberOfAdaptersInList(list);
    const u32 shown = count > RUX_DEVICE_LIST_MAX ? RUX_DEVICE_LIST_MAX : count;
    _RUX_SELECTION_SCREEN screen;
    OXA_STATUS status = _RuxStartDeviceScreen(&screen, count, "[Select a Device]", "[Select a Device (%d found)]");
    if (status != OXA_SUCCESS) {
        return status;
    }
    RuxRegisterSelectionTriggerKey(&screen, _RuxSelectDeviceBlink, 'B', reinterpret_cast<OXA_UPTR>(list));
    if (Global_SelectDeviceAdvanced) {
        RuxRegisterSelectionTriggerKey(&screen, _RuxSelectDeviceImpersonate, 'I', reinterpret_cast<OXA_UPTR>(list));
    }
    ADAPTER_NODE* node = list;
    for (u32 i = 0; i < shown && node != nullptr; i++, node = _TevoGetNextAdapter(node)) {
        char line[128];
        _RuxNodeLine(node, i, inUse, line, sizeof(line));
        if (RuxAddSelectionScreenItem(&screen, line, 0, 0, nullptr) != OXA_SUCCESS) {
            RuxFreeSelectionScreen(&screen);
            return RUX_STATUS_ALLOCATION();
        }
    }
    return _RuxRunDeviceScreen(&screen, shown, count, choice);
}

OXA_STATUS _RuxDeviceMenuDrawSelectInText(ADAPTER_NODE* list, u32* choice) {
    const u32 count = TevoGetNumberOfAdaptersInList(list);
    const u32 shown = count > RUX_DEVICE_LIST_MAX ? RUX_DEVICE_LIST_MAX : count;
    RuxClearScreenApp();
    ADAPTER_NODE* node = list;
    for (u32 i = 0; i < shown && node != nullptr; i++, node = _TevoGetNextAdapter(node)) {
        char line[128];
        _RuxNodeLine(node, i, nullptr, line, sizeof(line) - 1);
        strcat(line, "\n");
        _RuxWriteLine(line);
    }
    for (;;) {
        _RuxWriteLine("\nEnter Device Number or 'exit' to quit: ");
        char reply[8] = "";
        RuxGetStringFromKeyboardEx(reply, 5, RUX_INPUT_ANY, 0);
        if (strcmp(reply, "exit") == 0 || strcmp(reply, "quit") == 0) {
            *choice = count;
            return OXA_SUCCESS;
        }
        u32 number = 0;
        u8 digits = reply[0] != '\0';
        for (const char* c = reply; *c != '\0'; c++) {
            if (*c < '0' || *c > '9') {
                digits = 0;
                break;
            }
            number = number * 10 + static_cast<u32>(*c - '0');
        }
        if (digits && number >= 1 && number <= shown) {
            *choice = number - 1;
            return OXA_SUCCESS;
        }
    }
}

OXA_STATUS _RuxVirtualDeviceMenuDrawSelect(OXA_DEVICE_LOCATION* locations, u32 count, u32* choice) {
    const u32 shown = count > RUX_DEVICE_LIST_MAX ? RUX_DEVICE_LIST_MAX : count;
    _RUX_SELECTION_SCREEN screen;
    OXA_STATUS status =
        _RuxStartDeviceScreen(&screen, count, "[Select a Virtual Function]", "[Select a Virtual Function (%d found)]");
    if (status != OXA_SUCCESS) {
        return status;
    }
    RuxRegisterSelectionTriggerKey(&screen, _RuxVirtualDeviceBlink, 'B', reinterpret_cast<OXA_UPTR>(locations));
    if (Global_SelectDeviceAdvanced) {
        RuxRegisterSelectionTriggerKey(&screen, _RuxVirtualDeviceImpersonate, 'I',
                                       reinterpret_cast<OXA_UPTR>(locations));
    }
    for (u32 i = 0; i < shown; i++) {
        char name[64];
        _RuxBrandingName(&locations[i], name);
        OXA_DEVICE record;
        memset(&record, 0, sizeof(record));
        const u32* words = reinterpret_cast<const u32*>(&locations[i]);
        OxaGetDeviceInformation(words[0], words[1], words[2], words[3], &record);
        char line[128];
        snprintf(line, sizeof(line), " %-2.2d) %-49s %04X-%04X  %3d:%02d.%01d ", static_cast<int>(i + 1), name,
                 record.VendorId, record.DeviceId, static_cast<int>(locations[i].Bus),
                 static_cast<int>(locations[i].DeviceFunction & 0x1F),
                 static_cast<int>(locations[i].DeviceFunction >> 5));
        if (RuxAddSelectionScreenItem(&screen, line, 0, 0, nullptr) != OXA_SUCCESS) {
            RuxFreeSelectionScreen(&screen);
            return RUX_STATUS_ALLOCATION();
        }
    }
    return _RuxRunDeviceScreen(&screen, shown, count, choice);
}

OXA_STATUS RuxSelectDeviceEx(u32 listMode, const u16* inUse, OXA_DEVICE_LOCATION* chosen) {
    if (chosen == nullptr) {
        return 1;
    }
    memset(chosen, 0, sizeof(*chosen));
    ADAPTER_NODE* list = nullptr;
    if (TevoGenerateAdapterList(listMode, 0, &list) != OXA_SUCCESS || TevoGetNumberOfAdaptersInList(list) == 0) {
        TevoFreeAdapterList(&list);
        if (_RuxIsGraphics()) {
            RuxMessageBox("No devices located", RUX_MB_OK, RUX_MB_STYLE_NORMAL);
        } else {
            _RuxWriteLine("\nNo device located");
        }
        return RUX_STATUS_USER_EXIT();
    }
    u32 choice = 0;
    OXA_STATUS status = OXA_SUCCESS;
    if (TevoGetNumberOfAdaptersInList(list) != 1 || Global_ShowSelectOnOneDevice) {
        for (;;) {
            Global_Impersonated = 0;
            status = _RuxIsGraphics() ? _RuxDeviceMenuDrawSelect(list, inUse, &choice)
                                      : _RuxDeviceMenuDrawSelectInText(list, &choice);
            if (status != OXA_SUCCESS) {
                break;
            }
            if (Global_Impersonated) {
                TevoFreeAdapterList(&list);
                if (TevoGenerateAdapterList(listMode, 0, &list) != OXA_SUCCESS) {
                    TevoFreeAdapterList(&list);
                    return RUX_STATUS_USER_EXIT();
                }
            }
            if (choice != 255) {
                break;
            }
        }
    }
    if (status == OXA_SUCCESS) {
        ADAPTER_NODE* node = choice < TevoGetNumberOfAdaptersInList(list) ? TevoGetNthAdapter(list, choice) : nullptr;
        if (node == nullptr) {
            status = RUX_STATUS_USER_EXIT();
        } else {
            memcpy(chosen, &node->Location, sizeof(*chosen));
        }
    }
    TevoFreeAdapterList(&list);
    return status;
}

OXA_STATUS RuxSelectDevice(u32 listMode, OXA_DEVICE_LOCATION* chosen) {
    return RuxSelectDeviceEx(listMode, nullptr, chosen);
}

OXA_STATUS RuxSelectVirtualDevice(OXA_ADAPTER_HANDLE adapter, OXA_DEVICE_LOCATION* chosen) {
    if (chosen == nullptr) {
        return 1;
    }
    memset(chosen, 0, sizeof(*chosen));
    // The counting call answers "Not enough space" with the count filled:
    // the count is taken whatever it answers.
    u32 count = 0;
    OxaScanForEnabledVirtualDevices(adapter, nullptr, &count);
    if (count == 0) {
        return 1;
    }
    OXA_DEVICE_LOCATION* locations =
        static_cast<OXA_DEVICE_LOCATION*>(_RuxAllocateMemory(count * sizeof(OXA_DEVICE_LOCATION)));
    if (locations == nullptr) {
        return 1;
    }
    u32 filled = count;
    if (OxaScanForEnabledVirtualDevices(adapter, locations, &filled) != OXA_SUCCESS || filled == 0) {
        _RuxFreeMemory(locations);
        return 1;
    }
    if (filled < count) {
        count = filled;
    }
    u32 choice = 255;
    OXA_STATUS status = OXA_SUCCESS;
    while (choice == 255) {
        status = _RuxVirtualDeviceMenuDrawSelect(locations, count, &choice);
        if (status != OXA_SUCCESS) {
            break;
        }
    }
    if (status == OXA_SUCCESS) {
        if (choice < count) {
            memcpy(chosen, &locations[choice], sizeof(*chosen));
        } else {
            status = RUX_STATUS_USER_EXIT();
        }
    }
    _RuxFreeMemory(locations);
    return status;
}

u32 RuxGetDeviceCount(u32 listMode) {
    ADAPTER_NODE* list = nullptr;
    TevoGenerateAdapterList(listMode, 0, &list);
    const u32 count = TevoGetNumberOfAdaptersInList(list);
    TevoFreeAdapterList(&list);
    return count;
}
