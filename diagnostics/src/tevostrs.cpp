// Test names and status texts of the diagnostics library.
#include "diagnostics/src/tevostrs.h"

#include "access/src/oxacodes.h"
#include "diagnostics/src/tevoapi.h"

#include <cstring>

const TEVO_TEST_NAME_ROW TevoTestNameString[34] = {
    {1, "EEPROM"},
    {2, "FIFO"},
    {3, "Register"},
    {4, "Interrupt"},
    {5, "MAC Loopback"},
    {6, "PHY Loopback"},
    {7, "Tranceiver Loopback"},
    {8, "External Loopback"},
    {11, "Link"},
    {12, "Network"},
    {13, "TDR"},
    {14, "IPSecurity"},
    {15, "Modem"},
    {16, "Kavex(R) HMX"},
    {17, "Loopback"},
    {18, "Extended Loopback"},
    {19, "TSO"},
    {20, "TX Checksum Offload"},
    {21, "RX Checksum Offload"},
    {22, "VLAN"},
    {23, "Poolq"},
    {24, "NFS"},
    {27, "Kryseal"},
    {31, "RX Filters"},
    {30, "Time Sync"},
    {33, "SCTP Crc Offload"},
    {34, "BCN CM Tag Offload"},
    {36, "BCN RX Filter"},
    {39, "FCoE Tx/Rx Features"},
    {32, "5 tuple filter Offload"},
    {41, "RSS Offload"},
    {45, "Rivtar filter Offload"},
    {46, "Wake Up Filters"},
    {-1, "Unknown"},
};

const char* TevoGetTestNameString(u32 id) {
    for (const TEVO_TEST_NAME_ROW& row : TevoTestNameString) {
        if (row.Id == -1 || static_cast<u32>(row.Id) == id) {
            return row.Name;
        }
    }
    return "Unknown";
}

const char* _TevoLookupStatusCodeString(OXA_STATUS code, u32* length) {
    const char* text = OxaGetStatusCodeDescription(code);
    if (length != NULL) {
        *length = text != NULL ? static_cast<u32>(strlen(text)) : 0;
    }
    return text;
}

OXA_STATUS TevoGetStatusCodeString(OXA_STATUS code, char* buffer, u32* size) {
    if (size == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u32 length = 0;
    const char* text = _TevoLookupStatusCodeString(code, &length);
    if (text == NULL) {
        // A buffer of no bytes has no room even for the terminator.
        if (buffer != NULL && *size > 0) {
            buffer[0] = '\0';
        }
        *size = 1;
        return TEVO_STATUS_STRING_NOT_FOUND();
    }
    if (buffer != NULL && *size > 0) {
        buffer[0] = '\0';
        const u32 copied = length < *size - 1 ? length : *size - 1;
        memcpy(buffer, text, copied);
        buffer[copied] = '\0';
    }
    const OXA_STATUS result = *size < length + 1 ? OXA_STATUS_NOT_ENOUGH_SPACE() : OXA_SUCCESS;
    *size = length + 1;
    return result;
}
