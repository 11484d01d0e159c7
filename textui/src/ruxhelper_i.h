// Character and string helpers of the text UI library that the command-line
// parser uses: ASCII lower-casing, a comparison without regard to case, and
// the hexadecimal text reader.
#pragma once

#include "access/src/oxatypes.h"

// "A" to "Z" become "a" to "z"; any other byte is returned unchanged. The
// result is the byte read as a signed char, so bytes 128-255 come back
// negative.
i32 RuxCharToLower(u8 character);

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
