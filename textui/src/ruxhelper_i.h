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
