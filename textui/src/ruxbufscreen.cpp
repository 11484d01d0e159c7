// Cell editing of the memory buffer screens, shared with the page and
// offset fields of the single-register screens.
#include "textui/src/rux.h"
#include "textui/src/ruxhelper_i.h"

#include <cstring>

_RUX_CONTROL* Global_RuxBufferResumeControl;

void _RuxBufScreenHexEditControlPopUp(_RUX_CONTROL* control) {
    if (control == nullptr) {
        return;
    }
    char copy[80];
    snprintf(copy, sizeof(copy), "%.79s", control->Text);
    RuxHexInputPopUp(control->Text, control->Width);
    if (strcmp(copy, control->Text) != 0) {
        control->Changed = 1;
        // Fields without an element (the single-register screens' page and
        // offset) keep the value in their text only.
        if (control->UserData != nullptr) {
            const u64 value = _RuxAsciiToHex(control->Text);
            switch (control->Width) {
            case 2: *static_cast<u8*>(control->UserData) = static_cast<u8>(value); break;
            case 4: *static_cast<u16*>(control->UserData) = static_cast<u16>(value); break;
            case 8: *static_cast<u32*>(control->UserData) = static_cast<u32>(value); break;
            case 16: *static_cast<u64*>(control->UserData) = value; break;
            default: break;
            }
        }
    }
    if (control->Draw != nullptr) {
        control->Draw(control);
    }
    Global_RuxBufferResumeControl = control;
}
