// Handlers of the device section: the port list of -E, the LED blink and
// Wake-on-LAN.
#include "tarvolin.h"

#include "access/src/device_i.h"
#include "access/src/linux/library/oxaplatform.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// ---- -E ----

// The file -O names, or NULL. Read from the option row itself: the
// operation text of a later option (-UP, -I) replaces gpParamString.
static const char* UtlOutputFileName(void) {
    const u32 row = RuxGetParamIndex("O", gParams);
    if (row >= gParamsRowCount || gParams[row].Status != 1) {
        return nullptr;
    }
    return reinterpret_cast<const char*>(gParams[row].Maximum);
}

void UtlEnumerateNics(void) {
    const char* path = UtlOutputFileName();
    FILE* out = stdout;
    if (path != nullptr) {
        out = OxaPlatCreateUserFile(path, "w", 0644, FALSE);
        if (out == nullptr) {
            printf("\nERROR: Could not open specified file %s", path);
            gErrorMsgDisplayed = 1;
            UtlSetError(UTL_EXIT_FILE_FAILED);
            return;
        }
    }
    printf("\n");
    for (u16 port = 0; port < gNumOfNic; port++) {
        UTL_PORT_RECORD& record = gNic[port];
        OxaReadAdapterMacAddress(record.Adapter, record.StationAddress);
        const u8* mac = record.StationAddress;
        fprintf(out, "NIC=%2d MACAddress=%02X%02X%02X%02X%02X%02X\n", port + 1, mac[0], mac[1], mac[2], mac[3], mac[4],
                mac[5]);
    }
    if (out != stdout) {
        const BOOLEAN written = fclose(out) == 0;
        if (!written) {
            printf("\nERROR: Could not open specified file %s", path);
            gErrorMsgDisplayed = 1;
            UtlSetError(UTL_EXIT_FILE_FAILED);
            return;
        }
        printf("\nMAC address list written to %s\n", path);
    }
}

// ---- -BLINK ----

// The controller whose LED is driven only after a reset.
#define UTL_RESET_BEFORE_BLINK_DEVICE 0x1502u
#define UTL_BLINK_SECONDS 10u
#define UTL_BLINK_INTERVAL_MS 500u

void UtlBlinkNicLed(void) {
    BOOLEAN blinked = FALSE;
    const u16 current = gParamNic;
    for (u16 port = 0; port < gNumOfNic; port++) {
        UTL_PORT_RECORD& record = gNic[port];
        if (!record.Selected) {
            continue;
        }
        gParamNic = port;
        printf("\nThe LED on port %d is now blinking", port + 1);
        printf("\nIt will blink for about 10 seconds");
        fflush(stdout);
        if (record.Config.DeviceId == UTL_RESET_BEFORE_BLINK_DEVICE) {
            OxaResetAdapter(record.Adapter);
        }
        if (OxaBlinkAdapterLed(record.Adapter, UTL_BLINK_SECONDS, UTL_BLINK_INTERVAL_MS) == OXA_SUCCESS) {
            blinked = TRUE;
        }
    }
    gParamNic = current;
    UtlSetError(blinked ? OXA_SUCCESS : FIM_STATUS_BAD_PARAMETER());
}

// ---- -WOLENABLE, -WOLDISABLE ----

// After Wake-on-LAN is enabled on zqp the wake-up control register gets
// this value, so that the setting holds before the EEPROM is reloaded.
#define UTL_ZQP_MAC_TYPE 62u
#define UTL_WAKE_UP_CONTROL 0x5800u
#define UTL_WAKE_UP_CONTROL_VALUE 9u

// Failures that concern one port only: the loop goes on to the next port.
static BOOLEAN UtlIsPortRefusal(OXA_STATUS status) {
    return status == FIM_ERROR_VALUE(FIM_CODE_INVALID_ADAPTER) ||
           status == FIM_ERROR_VALUE(FIM_CODE_UNSUPPORTED_FEATURE) ||
           status == FIM_ERROR_VALUE(FIM_CODE_NOT_BOOTABLE) || status == FIM_ERROR_VALUE(FIM_CODE_FLASH_ON_LOM);
}

static void UtlWolSet(u8 enable) {
    OXA_STATUS status = FIM_STATUS_BAD_PARAMETER();
    const u16 current = gParamNic;
    BOOLEAN stopped = FALSE;
    for (u16 port = 0; port < gNumOfNic; port++) {
        UTL_PORT_RECORD& record = gNic[port];
        if (!record.Selected) {
            continue;
        }
        gParamNic = port;
        printf(enable ? "\nEnabling Wake On LAN for port %d..." : "\nDisabling Wake On LAN for port %d...", port + 1);
        fflush(stdout);
        status = FimEnableWakeOnLan(record.Adapter, enable);
        const char* text = OxaGetStatusCodeDescription(status);
        printf("%s\n", text != nullptr ? text : "");
        gErrorMsgDisplayed = 1;
        if (status == OXA_SUCCESS) {
            if (enable) {
                if (record.MacType == UTL_ZQP_MAC_TYPE) {
                    OxaWriteMacRegister32(record.Adapter, UTL_WAKE_UP_CONTROL, UTL_WAKE_UP_CONTROL_VALUE);
                }
            } else {
                OxaResetAdapter(record.Adapter);
            }
        } else if (!UtlIsPortRefusal(status)) {
            stopped = TRUE;
            break;
        }
        UtlFigureOutWolStatus(port);
    }
    // A failure that stopped the loop names its port in the exit message.
    if (!stopped) {
        gParamNic = current;
    }
    UtlSetError(status);
}

void UtlWolEnable(void) {
    UtlWolSet(1);
}

void UtlWolDisable(void) {
    UtlWolSet(0);
}
