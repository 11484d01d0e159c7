#include "ruxhelper_i.h"

#include <cstdio>
#include <cstring>

i32 RuxCharToLower(u8 character) {
    if (character >= 'A' && character <= 'Z') {
        character = static_cast<u8>(character - 'A' + 'a');
    }
    return static_cast<i32>(static_cast<i8>(character));
}

i32 RuxCharToUpper(u8 character) {
    if (character >= 'a' && character <= 'z') {
        character = static_cast<u8>(character - 'a' + 'A');
    }
    return static_cast<i32>(static_cast<i8>(character));
}

i32 RuxStrUpper(char* text) {
    for (; text != nullptr && *text != '\0'; text++) {
        *text = static_cast<char>(RuxCharToUpper(static_cast<u8>(*text)));
    }
    return 0;
}

i32 RuxStrLower(char* text) {
    for (; text != nullptr && *text != '\0'; text++) {
        *text = static_cast<char>(RuxCharToLower(static_cast<u8>(*text)));
    }
    return 0;
}

void RuxStrCharSwap(char* text, u8 from, u8 to) {
    for (; text != nullptr && *text != '\0'; text++) {
        if (static_cast<u8>(*text) == from) {
            *text = static_cast<char>(to);
        }
    }
}

void RuxFixPathSeparators(char* path) {
    RuxStrCharSwap(path, '\\', '/');
}

void RuxPadString(char* text, u32 length, u8 fill) {
    if (text == nullptr) {
        return;
    }
    size_t end = strlen(text);
    if (end >= length) {
        return;
    }
    for (; end < length; end++) {
        text[end] = static_cast<char>(fill);
    }
    text[length] = '\0';
}

i32 RuxPrintVersion(const char* text) {
    return printf("\nTool version: %s\n", text != nullptr ? text : "");
}

i32 RuxInsensitiveStrCmp(const char* a, const char* b) {
    if (a == nullptr) {
        a = "";
    }
    if (b == nullptr) {
        b = "";
    }
    const size_t lengthA = strlen(a);
    const size_t lengthB = strlen(b);
    const size_t length = lengthA > lengthB ? lengthA : lengthB;
    for (size_t i = 0; i < length; i++) {
        // Past its end the shorter text contributes its terminator.
        const i32 lowerA = RuxCharToLower(static_cast<u8>(i < lengthA ? a[i] : '\0'));
        const i32 lowerB = RuxCharToLower(static_cast<u8>(i < lengthB ? b[i] : '\0'));
        if (lowerA != lowerB) {
            return lowerA - lowerB;
        }
    }
    return 0;
}

static i32 _RuxHexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

u64 _RuxAsciiToHex(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    u64 value = 0;
    u64 digit = 0;
    for (u32 i = 0; i < 16 && text[i] != '\0'; i++) {
        const i32 next = _RuxHexDigitValue(text[i]);
        if (next >= 0) {
            digit = static_cast<u64>(next);
        }
        value = (value << 4) | digit;
    }
    return value;
}
