// Debug print: every library writes its trace lines through here.
#include "oxadebug.h"

#include "linux/library/oxaplatform.h"
#include "oxacodes.h"

#include <pthread.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const Global_DebugMaskNames[32] = {
    "Application Prints",
    "MAC Register Reads",
    "MAC Register Writes",
    "Transmit Setup Flow",
    "Receive Setup Flow",
    "TX/RX Looping Flow",
    "Shared Code",
    "PHY Register Reads",
    "PHY Register Writes",
    "Initialization Flow",
    "Adapter Release Flow",
    "Adapter Reset Flow",
    "Link Reset Flow",
    "Get Link Flow",
    "OS Specific Trace",
    "App Function Trace",
    "SDK Function Trace",
    "Kernel Level Debug",
    "EEPROM Access Flow",
    "Flash Access Flow",
    "Diagnostic Test Debug",
    "Memory Allocation Debug",
    "Bus Scan Flow",
    "Diagnostic Failures",
    "Timesync SV Test Logs",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "Reserved For User",
};

u32 Global_DebugPrintMask;
u32 Global_DebugMaskStack[OXA_DEBUG_STACK_SIZE];
u32 Global_DebugMaskStackIndex;
FILE* Global_DebugFilePointer;
u8 Global_FileDebugPrintEnabled;
// Serialises formatting and writing so lines never interleave.
static pthread_mutex_t Global_DebugSyncSpinLock = PTHREAD_MUTEX_INITIALIZER;

u32 _OxaDebugPrintToDebugger(char* line) {
    const size_t length = strlen(line);
    if (length > 0 && line[length - 1] == '\n') {
        line[length - 1] = '\0';
    }
    FILE* log = OxaPlatOpenSystemFile(OXA_DRIVER_LOG_PATH, "a");
    if (log == nullptr) {
        return 0;  // a line that cannot be written is dropped
    }
    fprintf(log, "%s\n", line);
    fclose(log);
    return 0;
}

static void _OxaDebugVPrint(const char* format, va_list arguments) {
    char line[OXA_DEBUG_LINE_SIZE];
    pthread_mutex_lock(&Global_DebugSyncSpinLock);
    vsnprintf(line, sizeof(line), format, arguments);
    if (Global_FileDebugPrintEnabled == 1 && Global_DebugFilePointer != nullptr) {
        fputs(line, Global_DebugFilePointer);
        fflush(Global_DebugFilePointer);
    } else {
        _OxaDebugPrintToDebugger(line);
    }
    pthread_mutex_unlock(&Global_DebugSyncSpinLock);
}

u32 OxaMaskedDebugPrint(u32 mask, const char* format, ...) {
    if ((mask & Global_DebugPrintMask) == 0) {
        return 0;
    }
    va_list arguments;
    va_start(arguments, format);
    _OxaDebugVPrint(format, arguments);
    va_end(arguments);
    return 0;
}

u32 OxaDebugPrint(const char* format, ...) {
    if ((OXA_DEBUG_APPLICATION & Global_DebugPrintMask) == 0) {
        return 0;
    }
    va_list arguments;
    va_start(arguments, format);
    _OxaDebugVPrint(format, arguments);
    va_end(arguments);
    return 0;
}

void _OxaEnableDebugPrint(void) {
    if (Global_FileDebugPrintEnabled) {
        return;
    }
    char line[] = "--- Enabled Debug Print ---";
    _OxaDebugPrintToDebugger(line);
}

void OxaEnableDebugPrint(u32 mask) {
    Global_DebugPrintMask = mask;
    Global_DebugMaskStackIndex = 0;
    Global_DebugMaskStack[0] = mask;
    if (mask & OXA_DEBUG_KERNEL) {
        _OxaEnableDebugPrint();
    }
}

u32 OxaGetCurrentDebugPrintMask(void) {
    return Global_DebugPrintMask;
}

OXA_STATUS OxaDebugPrintPushMask(u32 mask) {
    if (Global_DebugMaskStackIndex >= OXA_DEBUG_STACK_SIZE - 1) {
        return OXA_STATUS_DEBUG_STACK_FULL();
    }
    Global_DebugMaskStackIndex++;
    Global_DebugPrintMask = mask;
    Global_DebugMaskStack[Global_DebugMaskStackIndex] = mask;
    return OXA_SUCCESS;
}

u32 OxaDebugPrintPopMask(void) {
    const u32 before = Global_DebugPrintMask;
    if (Global_DebugMaskStackIndex == 0) {
        return before;
    }
    Global_DebugMaskStackIndex--;
    Global_DebugPrintMask = Global_DebugMaskStack[Global_DebugMaskStackIndex];
    return before;
}

OXA_STATUS OxaDebugPrintCheckAndPushMask(u32 required, u32 mask, u32* depth, u8 addCurrent) {
    if (depth == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    if ((Global_DebugMaskStack[Global_DebugMaskStackIndex] & required) != required) {
        return OXA_SUCCESS;
    }
    const OXA_STATUS status = OxaDebugPrintPushMask(addCurrent == 1 ? (mask | Global_DebugPrintMask) : mask);
    *depth = Global_DebugMaskStackIndex;
    return status;
}

u32 OxaDebugPrintCheckAndPopMask(u32 required, u32 depth) {
    if (Global_DebugMaskStackIndex < depth || depth >= OXA_DEBUG_STACK_SIZE ||
        (Global_DebugMaskStack[depth] & required) != required) {
        return 0;
    }
    return OxaDebugPrintPopMask();
}

OXA_STATUS OxaDebugPrintOpenFile(const char* path) {
    if (path == nullptr || Global_DebugFilePointer != nullptr) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    FILE* file = fopen(path, "a");
    if (file == nullptr) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    Global_DebugFilePointer = file;
    Global_FileDebugPrintEnabled = 1;
    fputs("-------------Opening debuglog file-------------\n", file);
    fflush(file);
    return OXA_SUCCESS;
}

u32 OxaDebugPrintCloseFile(void) {
    if (Global_DebugFilePointer != nullptr) {
        fputs("-------------Closing debuglog file-------------\n", Global_DebugFilePointer);
        fclose(Global_DebugFilePointer);
        Global_DebugFilePointer = nullptr;
    }
    Global_FileDebugPrintEnabled = 0;
    return 0;
}

BOOLEAN OxaIsDebugFileOpen(void) {
    return Global_DebugFilePointer != nullptr ? TRUE : FALSE;
}

u32 OxaDebugPrintSupport(u32* targets) {
    if (targets != nullptr) {
        *targets = 0x0B;
    }
    return 0;
}

BOOLEAN _OxaCheckSystemVariableForDebugMask(u32* mask) {
    const char* value = getenv("VK_DEBUG_LOG");
    if (value == nullptr) {
        return FALSE;
    }
    bool wellFormed = strlen(value) == 10 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
    for (int i = 2; wellFormed && i < 10; i++) {
        wellFormed = isxdigit(static_cast<unsigned char>(value[i])) != 0;
    }
    if (!wellFormed) {
        char line[] = "Env. variable debug mask incorrect, '0xXXXXXXXX' hexadecimal format should be used!\n";
        _OxaDebugPrintToDebugger(line);
        return FALSE;
    }
    if (mask != nullptr) {
        *mask = static_cast<u32>(strtoul(value + 2, nullptr, 16));
    }
    return TRUE;
}
