#include "ruxhelper_i.h"
#include "textui/src/rux.h"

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

// ---- Number and text helpers of the screens ----

char* _RuxU64ToHexString(char* out, u64 value) {
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 15; i >= 0; i--) {
        out[i] = digits[value & 0xF];
        value >>= 4;
    }
    out[16] = '\0';
    return out;
}

char* _RuxStrRev(char* text) {
    if (text == nullptr) {
        return text;
    }
    const size_t length = strlen(text);
    for (size_t i = 0; i < length / 2; i++) {
        const char t = text[i];
        text[i] = text[length - 1 - i];
        text[length - 1 - i] = t;
    }
    return text;
}

char* _RuxU64ToDecimalString(char* out, u64 value, u8 group) {
    char scratch[40];
    size_t n = 0;
    do {
        scratch[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    scratch[n] = '\0';
    _RuxStrRev(scratch);
    if (group) {
        return RuxFormatVeryLargeNumber(out, scratch);
    }
    memcpy(out, scratch, n + 1);
    return out;
}

char* RuxU64ToXXString(char* out, u64 value, i8 decimal, u8 group) {
    return decimal == 0 ? _RuxU64ToHexString(out, value) : _RuxU64ToDecimalString(out, value, group);
}

char* RuxU64ToDecimalString(char* out, u64 value) {
    return RuxU64ToXXString(out, value, 1, 1);
}

char* RuxU64ToHexString(char* out, u64 value) {
    return RuxU64ToXXString(out, value, 0, 0);
}

char* RuxFormatVeryLargeNumber(char* out, const char* digits) {
    const size_t length = strlen(digits);
    if (length < 4) {
        memmove(out, digits, length + 1);
        return out;
    }
    const size_t total = length + (length - 1) / 3;
    out[total] = '\0';
    size_t to = total;
    size_t copied = 0;
    for (size_t from = length; from-- > 0;) {
        out[--to] = digits[from];
        copied++;
        if (copied % 3 == 0 && from > 0) {
            out[--to] = ',';
        }
    }
    return out;
}

u64 RuxDecimalStringToU64(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    u64 sum = 0;
    u64 power = 1;
    for (size_t i = strlen(text); i-- > 0;) {
        sum += static_cast<u64>(static_cast<i64>(text[i] - '0')) * power;
        power *= 10;
    }
    return sum;
}

u32 RuxBinaryStringToNumber(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    u32 sum = 0;
    const size_t length = strlen(text);
    for (size_t k = 0; k < length && k < 32; k++) {
        if (text[length - 1 - k] == '1') {
            sum += 1u << k;
        }
    }
    return sum;
}

static char Global_RuxBinaryText[40];

const char* RuxHexToBinary(u32 value, u32 digits, u8 grouped) {
    memset(Global_RuxBinaryText, 0, sizeof(Global_RuxBinaryText));
    const u32 budget = digits > 8 ? 40 : digits * 5;
    const u32 bits = budget / 5 * 4;
    size_t used = 0;
    for (u32 i = 0; i < bits; i++) {
        const u32 bit = bits - 1 - i;
        Global_RuxBinaryText[used++] = (value >> bit) & 1 ? '1' : '0';
        if (grouped == 1 && bit % 4 == 0 && bit != 0) {
            Global_RuxBinaryText[used++] = ' ';
        }
    }
    Global_RuxBinaryText[used] = '\0';
    return Global_RuxBinaryText;
}

const char* RuxHexAsciiToBinary(const char* hex, u8 grouped) {
    if (hex == nullptr) {
        return nullptr;
    }
    return RuxHexToBinary(static_cast<u32>(_RuxAsciiToHex(hex)), static_cast<u32>(strlen(hex)), grouped);
}

// Bits start to start + count - 1, built bit by bit and never past bit 31.
static u32 _RuxFieldMask(u8 start, u8 count) {
    u32 mask = 0;
    for (u32 i = start; i < static_cast<u32>(start) + count && i < 32; i++) {
        mask |= 1u << i;
    }
    return mask;
}

u32 RuxExtractBits(u32 value, u8 start, u8 count) {
    if (count == 0) {
        return value;
    }
    if (start > 31) {
        return 0;
    }
    return (value & _RuxFieldMask(start, count)) >> start;
}

u32 RuxInsertBits(u32 old, u32 field, u8 start, u8 count) {
    if (count == 0) {
        return field;
    }
    if (start > 31) {
        return old;
    }
    const u32 mask = _RuxFieldMask(start, count);
    return (old & ~mask) | ((field << start) & mask);
}

u8 RuxGetMinWidth(u8 bits) {
    return static_cast<u8>((bits + 3) / 4);
}

u32 RuxExtractExtension(const char* path, char* out) {
    if (out == nullptr) {
        return 0;
    }
    out[0] = '\0';
    if (path == nullptr) {
        return 0;
    }
    const char* dot = strrchr(path, '.');
    if (dot != nullptr) {
        strcpy(out, dot + 1);
    }
    return 0;
}

u32 RuxExtractFilenameFromPath(const char* path, char* out) {
    if (path == nullptr || out == nullptr) {
        return 1;
    }
    const char* start = strrchr(path, '/');
    if (start == nullptr) {
        start = strrchr(path, '\\');
    }
    start = start != nullptr ? start + 1 : path;
    const char* dot = strrchr(start, '.');
    if (dot == nullptr) {
        return 1;
    }
    const size_t length = static_cast<size_t>(dot - start);
    memcpy(out, start, length);
    out[length] = '\0';
    return 0;
}

u32 RuxExtractFilename(const char* name, char* out) {
    if (name == nullptr || out == nullptr) {
        return 0;
    }
    const char* dot = strchr(name, '.');
    const size_t length = dot != nullptr ? static_cast<size_t>(dot - name) : strlen(name);
    memset(out, 0, length + 1);
    memcpy(out, name, length);
    return 0;
}

u32 RuxConvertToUppercase(char* text) {
    if (text == nullptr) {
        return 0;
    }
    for (; *text != '\0'; text++) {
        *text = static_cast<char>(RuxCharToUpper(static_cast<u8>(*text)));
    }
    return 0;
}

u32 RuxLinkControls(_RUX_CONTROL* first, _RUX_CONTROL* second, u8 vertical) {
    if (first == nullptr || second == nullptr) {
        return 1;
    }
    if (vertical == 1) {
        first->Down = second;
        second->Up = first;
    } else {
        first->Right = second;
        second->Left = first;
    }
    return 0;
}
