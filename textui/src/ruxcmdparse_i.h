// The table-driven command-line parser of the text UI library.
//
// A program describes its options in one static table of _RUX_PARAM_ENTRY
// rows. Parsing marks the rows of the options given (status 1) and leaves
// each option's value in its own row (the maximum field), so the program
// reads its command line back from the table. A table is parsed once per
// process: the parser refuses a table whose rows are not in their initial
// state.
//
// On the command line an option is a name introduced by '-' or '/', matched
// without regard to case; its value follows after '=' or ',' or as the next
// argument (-NIC=1, -NIC,1 and -NIC 1 are the same). The parser never
// prints: it returns the first error and leaves the last-error record for
// the caller to report.
#pragma once

#include "access/src/oxacodes.h"
#include "access/src/oxatypes.h"

// What follows an option (the kind field of a row).
enum _RUX_PARAM_TYPE : u32 {
    RUX_PARAM_END = 0,           // ends the table
    RUX_PARAM_ONLY = 1,          // no value
    RUX_PARAM_PLUS_UINT = 2,     // one unsigned value: decimal digits, or hex text with or without "0x"
    RUX_PARAM_PLUS_HEXVAL = 3,   // one hex value, "0x" optional
    RUX_PARAM_PLUS_STRING = 4,   // one text value
    RUX_PARAM_VALUE_LIST = 5,    // a list of values, the i-th typed by the i-th sub-table row
    RUX_PARAM_KEYWORD_LIST = 6,  // a list of keywords, each the name of a sub-table row
    RUX_VALUE_UINT = 7,          // sub-table row of a value list: decimal digits only
    RUX_VALUE_HEXVAL = 8,        // sub-table row of a value list: hex value
    RUX_VALUE_STRING = 9,        // sub-table row of a value list: text
    // One text value that names a file. As RUX_PARAM_PLUS_STRING, except
    // that a value starting with '/' is taken as an absolute path unless it
    // is the name of a row of the table.
    RUX_PARAM_PLUS_FILENAME = 10,
};

typedef void (*RUX_PARAM_HANDLER)(void);

// One row of an option table.
struct _RUX_PARAM_ENTRY {
    // Option name without its dash, matched without regard to case;
    // non-empty and without any of "=-,/".
    const char* Name;
    u32 Kind;  // _RUX_PARAM_TYPE; 0 ends the table
    // 0 before parsing; 1 when the option was given and parsed; the status
    // of the parse error when parsing stopped on this row.
    u32 Status;
    // Lowest accepted value (kinds 2, 3, 7, 8) or lowest number of values
    // (kinds 5, 6); 0 = no bound.
    OXA_UPTR Minimum;
    // Highest accepted value or number of values; 0 = no bound. After a
    // successful parse it holds the result: the number (kinds 2, 3, 7, 8),
    // the address of the value text in the token table (kinds 4, 9, 10) or
    // the number of values taken (kinds 5, 6).
    OXA_UPTR Maximum;
    // Two present rows whose masks share a bit may not be combined.
    u64 ConflictMask;
    // The values of a value list (kind 5) or the keywords of a keyword list
    // (kind 6); NULL otherwise.
    _RUX_PARAM_ENTRY* SubTable;
    // What the program runs for the option; NULL for section markers and
    // options that only carry a value.
    RUX_PARAM_HANDLER Handler;
};
typedef _RUX_PARAM_ENTRY RUX_PARAM_ENTRY;

// The token table: one NUL-terminated token a slot; an empty slot ends the
// tokens. Slot 0 holds the program name, the options start in slot 1. The
// tokens stay for the rest of the run, so value texts stay valid.
#define RUX_MAX_TOKENS 256
#define RUX_MAX_TOKEN_LENGTH 128  // the terminator included
extern char Global_Tokens[RUX_MAX_TOKENS][RUX_MAX_TOKEN_LENGTH];

// The last-error record.
#define RUX_NO_INDEX 0xFFFFFFFFu
extern u32 Global_LastError;                // status of the last parse
extern u32 Global_LastErrorTableIndex;      // row at which parsing stopped
extern u32 Global_LastErrorDuplicateIndex;  // row named by a duplicate or conflict
extern char* Global_LastErrorToken;         // token at which parsing stopped

// The parser's statuses.
#define RUX_ERROR(code, text) OxaMakeCode(OXA_SEVERITY_ERROR, OXA_FACILITY_TEXTUI, (code), (text))
#define RUX_ERROR_VALUE(code) ((OXA_SEVERITY_ERROR << 30) | 0x08600000u | (OXA_FACILITY_TEXTUI << 16) | (code))
// Outcomes rather than errors: severity 1, compared by value.
#define RUX_SEVERITY_INFORMATION 1u
#define RUX_INFO(code, text) OxaMakeCode(RUX_SEVERITY_INFORMATION, OXA_FACILITY_TEXTUI, (code), (text))
#define RUX_INFO_VALUE(code) ((RUX_SEVERITY_INFORMATION << 30) | 0x08600000u | (OXA_FACILITY_TEXTUI << 16) | (code))

// Every status of the text UI library, each code defined once.
#define RUX_STATUS_INIT_FAILED() RUX_ERROR(0x0002, "RUX library initialization failed")
#define RUX_STATUS_NO_KEYSTROKE() RUX_INFO(0x0003, "No keystroke was read")
#define RUX_STATUS_BACKGROUND_COLOR() RUX_ERROR(0x0005, "Attempt to use a foreground color for a background has failed")
#define RUX_STATUS_ALLOCATION() RUX_ERROR(0x0009, "RUX allocation failed")
#define RUX_STATUS_SCREEN_TOO_WIDE() RUX_ERROR(0x1007, "RUX screen size exceeds maximum horizontal resolution")
#define RUX_STATUS_USER_EXIT() RUX_INFO(0x2000, "RUX user exit")
#define RUX_STATUS_OUT_OF_RANGE() RUX_ERROR(0x0006, "RUX Out of range error")
#define RUX_STATUS_MALFORMED() RUX_ERROR(0x1001, "RUX command parse list malformed")
#define RUX_STATUS_CONFLICT() RUX_ERROR(0x1002, "RUX conflict detected in command list")
#define RUX_STATUS_INVALID() RUX_ERROR(0x1003, "RUX invalid command parse option")
#define RUX_STATUS_MISSING() RUX_ERROR(0x1004, "RUX no additional parameters")
#define RUX_STATUS_DUPLICATE() RUX_ERROR(0x1005, "RUX duplicate parameter")

// Tokenises the argument vector and parses it over the table; 0 on success,
// else the first error (the rows parsed before it keep status 1). 1 for a
// NULL vector or table.
OXA_STATUS RuxParseCommandLine(int argc, const char* const* argv, RUX_PARAM_ENTRY* table);
// Copies the last-error record when all three pointers are given; returns
// the status of the last parse.
OXA_STATUS RuxGetLastParseError(u32* tableIndex, u32* duplicateIndex, char** token);

// The first row named name (one leading '-' or '/' of a name longer than one
// character is ignored); the terminator's index when none matches, 0 for a
// NULL name or table. Callers tell a match by the kind of the row.
u32 RuxGetParamIndex(const char* name, const RUX_PARAM_ENTRY* table);
// Stores the row index; TRUE when the row exists and was given.
BOOLEAN RuxIsParameterPresent(const char* name, const RUX_PARAM_ENTRY* table, u32* index);

// FALSE for NULL or empty text; an optional "0x" or "0X" is skipped; TRUE
// when every remaining character is a hex digit, and when none remains.
BOOLEAN RuxIsHexString(const char* text);

BOOLEAN _RuxIsDecimalNumber(char c);
BOOLEAN _RuxIsHexNumber(char c);
// Non-empty and decimal digits only.
BOOLEAN _RuxIsUintString(const char* text);
// At least two characters, the first '-' or '/', the second neither.
BOOLEAN _RuxIsValidParameterName(const char* text);
// Non-empty and not a parameter name.
BOOLEAN _RuxIsKeywordString(const char* text);
// TRUE when the token at index is empty or a parameter name.
BOOLEAN _RuxEndOfValues(u32 tokenIndex);
// 6 when value is below a non-zero minimum or above a non-zero maximum.
OXA_STATUS _RuxCheckParameterRange(u64 value, const RUX_PARAM_ENTRY* row);

// The steps of a parse, each answering 1 for a NULL argument. The token
// index goes to *errorToken on an error (the number of tokens stored, for
// the tokeniser; the examined token, for the walk).
OXA_STATUS _RuxParseTokens(int argc, const char* const* argv, u32* errorToken);
OXA_STATUS _RuxCheckTableForErrors(const RUX_PARAM_ENTRY* table, u32* errorRow);
OXA_STATUS _RuxCheckSublistForErrors(const RUX_PARAM_ENTRY* row);
OXA_STATUS _RuxParseCommandLine(RUX_PARAM_ENTRY* table, u32* errorRow, u32* duplicateRow, u32* errorToken);
OXA_STATUS _RuxCheckForConflicts(const RUX_PARAM_ENTRY* table, u32 row, u32* conflictRow);
// Parses the values of the row whose option token is at *tokenIndex; on
// success *tokenIndex is the first token not taken, on an error the token
// at fault.
OXA_STATUS _RuxParseValues(RUX_PARAM_ENTRY* table, u32 row, u32* tokenIndex);
