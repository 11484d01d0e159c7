// Character and string helpers of the text UI library, shared by the rest of
// it and the command-line parser: ASCII case conversion, a comparison
// without regard to case, character replacement, path-separator repair,
// padding, the version line and the hexadecimal text reader. Nothing here
// draws on the screen.
#pragma once

#include "access/src/oxatypes.h"

// "A" to "Z" become "a" to "z"; any other byte is returned unchanged. The
// result is the byte read as a signed char, so bytes 128-255 come back
// negative.
i32 RuxCharToLower(u8 character);
// "a" to "z" become "A" to "Z"; otherwise as RuxCharToLower.
i32 RuxCharToUpper(u8 character);

// Convert text in place, character by character; 0 (also for NULL).
i32 RuxStrUpper(char* text);
i32 RuxStrLower(char* text);

// Replaces every occurrence of from by to, in place.
void RuxStrCharSwap(char* text, u8 from, u8 to);

// Replaces every backslash by a slash.
void RuxFixPathSeparators(char* path);

// Appends fill characters up to length characters; a text of length
// characters or more stays unchanged. The buffer holds length + 1 bytes.
void RuxPadString(char* text, u32 length, u8 fill);

// Writes "\nTool version: TEXT\n" to standard output; the number of
// characters written.
i32 RuxPrintVersion(const char* text);

// 0 when a and b are equal without regard to ASCII case, else the
// difference of the first pair of lowered characters that differ. The
// comparison runs over the longer of the two lengths, so a text that is a
// prefix of the other compares below it. NULL reads as the empty text.
i32 RuxInsensitiveStrCmp(const char* a, const char* b);

// The value of hexadecimal text, most significant digit first, from at most
// its first 16 characters. A character that is not a hex digit repeats the
// digit before it (0 at the start), so a "0x" prefix only adds leading
// zeros. 0 for NULL or empty text. Callers pass text that RuxIsHexString
// accepts.
u64 _RuxAsciiToHex(const char* text);

// ---- Number and text helpers of the screens (nothing here draws) ----

struct _RUX_CONTROL;

// 16 upper-case hex digits and a terminator (17 bytes); returns out.
char* _RuxU64ToHexString(char* out, u64 value);
// Decimal without leading zeros; grouped with "," when group is set. out
// holds 27 bytes.
char* _RuxU64ToDecimalString(char* out, u64 value, u8 group);
char* RuxU64ToXXString(char* out, u64 value, i8 decimal, u8 group);
char* RuxU64ToDecimalString(char* out, u64 value);
char* RuxU64ToHexString(char* out, u64 value);
// digits with "," between groups of three from the right; under 4
// characters copied unchanged.
char* RuxFormatVeryLargeNumber(char* out, const char* digits);
char* _RuxStrRev(char* text);
// No validation: callers check the digits first.
u64 RuxDecimalStringToU64(const char* text);
u32 RuxBinaryStringToNumber(const char* text);
// The low 4 x digits bits as '0'/'1' (at most 8 digits), a space after
// every fourth bit but the last when grouped is 1. The result lives in one
// static buffer until the next call.
const char* RuxHexToBinary(u32 value, u32 digits, u8 grouped);
const char* RuxHexAsciiToBinary(const char* hex, u8 grouped);
u32 RuxExtractBits(u32 value, u8 start, u8 count);
u32 RuxInsertBits(u32 old, u32 field, u8 start, u8 count);
// Hex digits a field of that many bits needs.
u8 RuxGetMinWidth(u8 bits);
// The characters after the last '.', empty without one.
u32 RuxExtractExtension(const char* path, char* out);
// The base name without its extension; 1 for NULL or no '.' after the name's start.
u32 RuxExtractFilenameFromPath(const char* path, char* out);
// The characters before the first '.'.
u32 RuxExtractFilename(const char* name, char* out);
u32 RuxConvertToUppercase(char* text);
// vertical 1: first's down and second's up; else first's right and
// second's left. 1 when either is NULL.
u32 RuxLinkControls(_RUX_CONTROL* first, _RUX_CONTROL* second, u8 vertical);
