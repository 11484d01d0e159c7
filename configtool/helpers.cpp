// Small text functions the option handlers share: dotted address texts,
// numbers in a radix, lower-casing, and the progress spinner of flash
// writes.
#include "tarvolin.h"

#include <cctype>
#include <cstdio>

// Reads the four dotted fields of text into one address, the first field
// in the most significant byte. An empty field reads 0; a field above 255,
// any character other than a digit or '.', fewer than three or more than
// three dots make the text invalid.
static BOOLEAN UtlReadDottedFields(const char* text, u32* address, u32* first) {
    if (text == nullptr) {
        return FALSE;
    }
    for (const char* p = text; *p != '\0'; p++) {
        if (!isdigit(static_cast<unsigned char>(*p)) && *p != '.') {
            return FALSE;
        }
    }
    u32 value = 0;
    const char* p = text;
    for (u32 field = 0; field < 4; field++) {
        if (field > 0) {
            if (*p != '.') {
                return FALSE;
            }
            p++;
        }
        u32 number = 0;
        for (; isdigit(static_cast<unsigned char>(*p)); p++) {
            number = number * 10 + static_cast<u32>(*p - '0');
            if (number > 255) {
                return FALSE;
            }
        }
        if (field == 0) {
            *first = number;
        }
        value = (value << 8) | number;
    }
    if (*p != '\0') {
        return FALSE;
    }
    *address = value;
    return TRUE;
}

u32 isIpValid(const char* text) {
    u32 address = 0;
    u32 first = 0;
    if (!UtlReadDottedFields(text, &address, &first) || first < 1 || first > 223) {
        return UTL_INVALID_ADDRESS;
    }
    return address;
}

u32 isSubnetValid(const char* text) {
    u32 mask = 0;
    u32 first = 0;
    if (!UtlReadDottedFields(text, &mask, &first) || (mask & 0x80000000u) == 0 || (mask & 1u) != 0) {
        return UTL_INVALID_ADDRESS;
    }
    // One block of ones from the top: bits 1 to 31 change value at most once.
    u32 changes = 0;
    for (u32 bit = 1; bit < 31; bit++) {
        changes += ((mask >> bit) & 1u) != ((mask >> (bit + 1)) & 1u);
    }
    return changes <= 1 ? mask : UTL_INVALID_ADDRESS;
}

char* itoa(i16 value, char* buffer, i16 radix) {
    static const char kDigits[] = "0123456789ABCDEF";
    if (buffer == nullptr) {
        return buffer;
    }
    buffer[0] = '\0';
    if (value == 0) {
        buffer[0] = '0';
        buffer[1] = '\0';
        return buffer;
    }
    if (value < 0 || radix < 2 || radix > 16) {
        return buffer;
    }
    char reversed[16];
    u32 count = 0;
    for (u32 rest = static_cast<u32>(value); rest != 0 && count < sizeof(reversed); rest /= static_cast<u32>(radix)) {
        reversed[count++] = kDigits[rest % static_cast<u32>(radix)];
    }
    for (u32 i = 0; i < count; i++) {
        buffer[i] = reversed[count - 1 - i];
    }
    buffer[count] = '\0';
    return buffer;
}

char* lowercase(char* text) {
    if (text != nullptr) {
        for (char* p = text; *p != '\0'; p++) {
            *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
        }
    }
    return text;
}

char* inet_ntoa(char* buffer, u32 address) {
    if (buffer != nullptr) {
        snprintf(buffer, 16, "%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                 address & 0xFF);
    }
    return buffer;
}

void UtlPrintStatus(u32 progress) {
    static const char kSpinner[] = "/-\\|";
    printf("\b%c", kSpinner[progress & 3]);
    fflush(stdout);
}
