// Family-independent routines on EEPROM contents: word access to the
// adapter's EEPROM or to a caller's image of it, the manageability
// checksums that firmware on the adapter checks (ASF1 CRC, ASF2 CRCs, the
// ASF2 checksum, the sideband CRC), and the EEPROM size probe by address
// aliasing.
//
// Every routine takes the adapter handle, an optional image (u16 words) and
// the image's length in words. Without an image a word goes to or comes
// from the adapter's EEPROM through the public word access (with the
// module's bound checks); with one, the image word is used and an index
// not below the length is refused. An update argument of 1 writes the
// computed value; any other value only checks it.
#pragma once

#include "oxaadapter.h"
#include "oxatypes.h"

// The CRC-8 with polynomial x^8 + x^2 + x + 1, most significant bit first;
// every CRC here starts from 0 and takes a byte b as crc = table[crc ^ b].
extern const u8 Global_CrcTable[256];

OXA_STATUS _OxaReadEepromBuffer16(OXA_ADAPTER_HANDLE adapter, u32 index, u16* image, u32 imageWords, u16* value);
OXA_STATUS _OxaWriteEepromBuffer16(OXA_ADAPTER_HANDLE adapter, u32 index, u16* image, u32 imageWords, u16 value);

// ASF1: the 367 bytes from the even byte offset start; the CRC is the high
// byte of the word right after them, word (start + 366) / 2.
OXA_STATUS _OxaCalculateEepromAsf1Crc(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u32 start, u8* crc);
OXA_STATUS _OxaEvaluateEepromAsf1Crc(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u16 crcWord, u32 start,
                                     u8 update);

// ASF2 CRC block: the pointer word holds the block's first word p; word p
// holds the block length in words (low byte) and the CRC (high byte).
OXA_STATUS _OxaCalculateEepromAsf2Crc(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u16 pointerWord, u8* crc,
                                      u16* blockStart);
OXA_STATUS _OxaEvaluateEepromAsf2Crc(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u16 pointerWord,
                                     u8 update);

// ASF2 checksum: word 0xF8 holds the area's start p, bytes swapped; word
// p + 92 holds the checksum of words 0x100-0x190 and p to p + 91.
OXA_STATUS _OxaCalculateEepromAsf2Checksum(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u16 areaStart,
                                           u16* checksum);
OXA_STATUS _OxaEvaluateEepromAsf2Checksum(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u32 unused1,
                                          u32 unused2, u8 update);

// Sideband CRC: the pointer word holds the block's first word p; word p
// holds the length of the words from p + 2 on, word p + 1 the CRC.
OXA_STATUS _OxaCalculateEepromSidebandCrc(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u16 pointerWord,
                                          u8* crc, u16* blockStart);
OXA_STATUS _OxaEvaluateEepromSidebandCrc(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u16 pointerWord,
                                         u8 update);

// Finds the EEPROM's word count by aliasing: a part ignores the address
// bits it lacks, so a marker written at the end of a larger range lands on
// its last word. Sets the record's size and *words.
void _OxaGenericDetectEepromSize(OXA_ADAPTER_STRUCTURE* adapter, u32* words);
