#include "ruxcmdparse_i.h"

#include "ruxhelper_i.h"

#include <cstring>

char Global_Tokens[RUX_MAX_TOKENS][RUX_MAX_TOKEN_LENGTH];
u32 Global_LastError = 0;
u32 Global_LastErrorTableIndex = RUX_NO_INDEX;
u32 Global_LastErrorDuplicateIndex = RUX_NO_INDEX;
char* Global_LastErrorToken = nullptr;

// A decimal value above this reads as this.
#define RUX_DECIMAL_LIMIT 2147483647u
// Numeric value texts longer than this are refused.
#define RUX_MAX_NUMBER_TEXT 16u

// ---- Predicates ----

BOOLEAN _RuxIsDecimalNumber(char c) {
    return c >= '0' && c <= '9';
}

BOOLEAN _RuxIsHexNumber(char c) {
    return _RuxIsDecimalNumber(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

BOOLEAN _RuxIsUintString(const char* text) {
    if (text == nullptr || *text == '\0') {
        return FALSE;
    }
    for (; *text != '\0'; text++) {
        if (!_RuxIsDecimalNumber(*text)) {
            return FALSE;
        }
    }
    return TRUE;
}

BOOLEAN RuxIsHexString(const char* text) {
    if (text == nullptr || *text == '\0') {
        return FALSE;
    }
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
    }
    for (; *text != '\0'; text++) {
        if (!_RuxIsHexNumber(*text)) {
            return FALSE;
        }
    }
    return TRUE;
}

static BOOLEAN _RuxIsOptionIntroducer(char c) {
    return c == '-' || c == '/';
}

BOOLEAN _RuxIsValidParameterName(const char* text) {
    return text != nullptr && _RuxIsOptionIntroducer(text[0]) && text[1] != '\0' && !_RuxIsOptionIntroducer(text[1]);
}

BOOLEAN _RuxIsKeywordString(const char* text) {
    return text != nullptr && *text != '\0' && !_RuxIsValidParameterName(text);
}

static const char* _RuxToken(u32 index) {
    return index < RUX_MAX_TOKENS ? Global_Tokens[index] : "";
}

BOOLEAN _RuxEndOfValues(u32 tokenIndex) {
    const char* token = _RuxToken(tokenIndex);
    return *token == '\0' || _RuxIsValidParameterName(token);
}

OXA_STATUS _RuxCheckParameterRange(u64 value, const RUX_PARAM_ENTRY* row) {
    if (row == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    // The whole value counts: one past 32 bits must not wrap into range.
    if ((row->Minimum != 0 && value < row->Minimum) || (row->Maximum != 0 && value > row->Maximum) ||
        value > 0xFFFFFFFFull) {
        return RUX_STATUS_OUT_OF_RANGE();
    }
    return OXA_SUCCESS;
}

// ---- Lookups ----

u32 RuxGetParamIndex(const char* name, const RUX_PARAM_ENTRY* table) {
    if (name == nullptr || table == nullptr) {
        return 0;
    }
    if (_RuxIsOptionIntroducer(name[0]) && name[1] != '\0') {
        name++;
    }
    u32 index = 0;
    for (; table[index].Kind != RUX_PARAM_END; index++) {
        if (RuxInsensitiveStrCmp(name, table[index].Name) == 0) {
            break;
        }
    }
    return index;
}

BOOLEAN RuxIsParameterPresent(const char* name, const RUX_PARAM_ENTRY* table, u32* index) {
    if (name == nullptr || table == nullptr) {
        return FALSE;
    }
    const u32 row = RuxGetParamIndex(name, table);
    if (index != nullptr) {
        *index = row;
    }
    return table[row].Kind != RUX_PARAM_END && table[row].Status == 1;
}

OXA_STATUS RuxGetLastParseError(u32* tableIndex, u32* duplicateIndex, char** token) {
    if (tableIndex != nullptr && duplicateIndex != nullptr && token != nullptr) {
        *tableIndex = Global_LastErrorTableIndex;
        *duplicateIndex = Global_LastErrorDuplicateIndex;
        *token = Global_LastErrorToken;
    }
    return Global_LastError;
}

// ---- Tokens ----

OXA_STATUS _RuxParseTokens(int argc, const char* const* argv, u32* errorToken) {
    if (argv == nullptr || errorToken == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    memset(Global_Tokens, 0, sizeof(Global_Tokens));
    // The program name is one token whatever it holds: a path may contain
    // the separators, and one that is too long is cut rather than refused,
    // so that where the program was installed never decides whether its
    // command line parses.
    if (argc > 0 && argv[0] != nullptr) {
        strncpy(Global_Tokens[0], argv[0], RUX_MAX_TOKEN_LENGTH - 1);
    }
    u32 stored = 1;
    BOOLEAN lastIsName = FALSE;
    BOOLEAN separatorPassed = FALSE;
    for (int element = 1; element < argc; element++) {
        const char* text = argv[element];
        if (text == nullptr) {
            continue;
        }
        size_t start = 0;
        for (size_t i = 0;; i++) {
            const char c = text[i];
            if (c != '\0' && c != ',' && c != '=') {
                continue;
            }
            const size_t length = i - start;
            if (length > 0) {
                if (length > RUX_MAX_TOKEN_LENGTH - 1 || stored >= RUX_MAX_TOKENS - 1) {
                    *errorToken = stored;
                    return RUX_STATUS_INVALID();
                }
                memcpy(Global_Tokens[stored], text + start, length);
                lastIsName = _RuxIsValidParameterName(Global_Tokens[stored]);
                if (lastIsName) {
                    separatorPassed = FALSE;
                }
                stored++;
            }
            if (c == '\0') {
                break;
            }
            // '=' may only follow an option name directly.
            if (c == '=' && (!lastIsName || separatorPassed)) {
                *errorToken = stored;
                return RUX_STATUS_INVALID();
            }
            separatorPassed = TRUE;
            start = i + 1;
        }
    }
    return OXA_SUCCESS;
}

// ---- Table checks ----

static BOOLEAN _RuxIsValidRowName(const char* name) {
    return name != nullptr && *name != '\0' && strpbrk(name, "=-,/") == nullptr;
}

OXA_STATUS _RuxCheckSublistForErrors(const RUX_PARAM_ENTRY* row) {
    if (row == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    const RUX_PARAM_ENTRY* sub = row->SubTable;
    if (sub == nullptr) {
        return OXA_SUCCESS;
    }
    for (; sub->Kind != RUX_PARAM_END; sub++) {
        if (sub->Status != 0 || sub->Minimum > sub->Maximum) {
            return RUX_STATUS_MALFORMED();
        }
        if (row->Kind == RUX_PARAM_VALUE_LIST) {
            if (sub->Kind < RUX_VALUE_UINT || sub->Kind > RUX_VALUE_STRING) {
                return RUX_STATUS_MALFORMED();
            }
        } else if (sub->Kind != RUX_PARAM_ONLY || !_RuxIsKeywordString(sub->Name)) {
            return RUX_STATUS_MALFORMED();
        }
    }
    return OXA_SUCCESS;
}

static BOOLEAN _RuxIsOptionKind(u32 kind) {
    return (kind >= RUX_PARAM_ONLY && kind <= RUX_PARAM_KEYWORD_LIST) || kind == RUX_PARAM_PLUS_FILENAME;
}

OXA_STATUS _RuxCheckTableForErrors(const RUX_PARAM_ENTRY* table, u32* errorRow) {
    if (table == nullptr || errorRow == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    for (u32 i = 0; table[i].Kind != RUX_PARAM_END; i++) {
        const RUX_PARAM_ENTRY& row = table[i];
        if (!_RuxIsOptionKind(row.Kind)) {
            u32 end = i;
            while (table[end].Kind != RUX_PARAM_END) {
                end++;
            }
            *errorRow = end;
            return RUX_STATUS_MALFORMED();
        }
        const BOOLEAN list = row.Kind == RUX_PARAM_VALUE_LIST || row.Kind == RUX_PARAM_KEYWORD_LIST;
        if (!_RuxIsValidRowName(row.Name) || row.Status != 0 || row.Minimum > row.Maximum ||
            (list && _RuxCheckSublistForErrors(&row) != OXA_SUCCESS)) {
            *errorRow = i;
            return RUX_STATUS_MALFORMED();
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS _RuxCheckForConflicts(const RUX_PARAM_ENTRY* table, u32 row, u32* conflictRow) {
    if (table == nullptr || conflictRow == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    const u64 mask = table[row].ConflictMask;
    for (u32 i = 0; table[i].Kind != RUX_PARAM_END; i++) {
        if (i != row && table[i].Status == 1 && (table[i].ConflictMask & mask) != 0) {
            *conflictRow = i;
            return RUX_STATUS_CONFLICT();
        }
    }
    return OXA_SUCCESS;
}

// ---- Value parsers: each starts at the token after the option ----

// The number in a value text that the row's kind accepts: decimal digits
// (when decimal is allowed) or hex text, at most 16 characters.
static BOOLEAN _RuxReadNumber(const char* text, BOOLEAN decimalAllowed, BOOLEAN hexAllowed, u64* value) {
    if (strlen(text) > RUX_MAX_NUMBER_TEXT) {
        return FALSE;
    }
    if (decimalAllowed && _RuxIsUintString(text)) {
        u64 number = 0;
        for (; *text != '\0'; text++) {
            number = number * 10 + static_cast<u64>(*text - '0');
        }
        *value = number > RUX_DECIMAL_LIMIT ? RUX_DECIMAL_LIMIT : number;
        return TRUE;
    }
    if (hexAllowed && RuxIsHexString(text)) {
        *value = _RuxAsciiToHex(text);
        return TRUE;
    }
    return FALSE;
}

// A single value ends the option: what follows must be an end of values.
static OXA_STATUS _RuxEndSingleValue(u32* tokenIndex) {
    const u32 next = *tokenIndex + 1;
    *tokenIndex = next;
    return _RuxEndOfValues(next) ? OXA_SUCCESS : RUX_STATUS_INVALID();
}

static OXA_STATUS _RuxParseParamOnlyOptions(u32* tokenIndex) {
    return _RuxEndSingleValue(tokenIndex);
}

static OXA_STATUS _RuxParseNumberOption(RUX_PARAM_ENTRY* row, u32* tokenIndex, BOOLEAN decimalAllowed) {
    const u32 at = *tokenIndex + 1;
    *tokenIndex = at;
    const char* text = _RuxToken(at);
    if (*text == '\0' || _RuxIsValidParameterName(text)) {
        return RUX_STATUS_MISSING();
    }
    u64 value = 0;
    if (!_RuxReadNumber(text, decimalAllowed, TRUE, &value)) {
        return RUX_STATUS_INVALID();
    }
    const OXA_STATUS status = _RuxCheckParameterRange(value, row);
    if (status != OXA_SUCCESS) {
        return status;
    }
    row->Maximum = static_cast<OXA_UPTR>(value);
    return _RuxEndSingleValue(tokenIndex);
}

static OXA_STATUS _RuxParseParamPlusUintOptions(RUX_PARAM_ENTRY* row, u32* tokenIndex) {
    return _RuxParseNumberOption(row, tokenIndex, TRUE);
}

static OXA_STATUS _RuxParseParamPlusHexvalOptions(RUX_PARAM_ENTRY* row, u32* tokenIndex) {
    return _RuxParseNumberOption(row, tokenIndex, FALSE);
}

static OXA_STATUS _RuxParseParamPlusStringOptions(const RUX_PARAM_ENTRY* table, RUX_PARAM_ENTRY* row, u32* tokenIndex) {
    row->Maximum = 0;
    const u32 at = *tokenIndex + 1;
    *tokenIndex = at;
    const char* text = _RuxToken(at);
    BOOLEAN taken = !_RuxEndOfValues(at);
    if (!taken && row->Kind == RUX_PARAM_PLUS_FILENAME && text[0] == '/') {
        // An absolute path, unless it names an option.
        taken = table[RuxGetParamIndex(text, table)].Kind == RUX_PARAM_END;
    }
    if (!taken) {
        return RUX_STATUS_MISSING();
    }
    row->Maximum = reinterpret_cast<OXA_UPTR>(Global_Tokens[at]);
    return _RuxEndSingleValue(tokenIndex);
}

// The count check of the list kinds; the row's maximum field then holds the
// number of values.
static OXA_STATUS _RuxFinishList(RUX_PARAM_ENTRY* row, u32 count) {
    const OXA_UPTR minimum = row->Minimum;
    const OXA_UPTR maximum = row->Maximum;
    row->Maximum = count;
    if (minimum != 0 && count < minimum) {
        return RUX_STATUS_MISSING();
    }
    if (maximum != 0 && count > maximum) {
        return RUX_STATUS_OUT_OF_RANGE();
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _RuxParseValueListOptions(RUX_PARAM_ENTRY* row, u32* tokenIndex) {
    u32 at = *tokenIndex + 1;
    u32 count = 0;
    RUX_PARAM_ENTRY* sub = row->SubTable;
    BOOLEAN pastEnd = sub == nullptr;
    for (; !_RuxEndOfValues(at); at++, count++) {
        *tokenIndex = at;
        RUX_PARAM_ENTRY* value = pastEnd ? nullptr : &sub[count];
        if (value == nullptr || value->Kind == RUX_PARAM_END) {
            // More values than the list describes.
            return RUX_STATUS_INVALID();
        }
        const char* text = Global_Tokens[at];
        if (value->Kind == RUX_VALUE_STRING) {
            value->Maximum = reinterpret_cast<OXA_UPTR>(Global_Tokens[at]);
        } else if (value->Kind == RUX_VALUE_UINT || value->Kind == RUX_VALUE_HEXVAL) {
            const BOOLEAN decimal = value->Kind == RUX_VALUE_UINT;
            u64 number = 0;
            if (!_RuxReadNumber(text, decimal, !decimal, &number)) {
                return RUX_STATUS_INVALID();
            }
            const OXA_STATUS status = _RuxCheckParameterRange(number, value);
            if (status != OXA_SUCCESS) {
                return status;
            }
            value->Maximum = static_cast<OXA_UPTR>(number);
        } else {
            return RUX_STATUS_INVALID();
        }
        value->Status = 1;
    }
    *tokenIndex = at;
    return _RuxFinishList(row, count);
}

static OXA_STATUS _RuxParseKeywordListOptions(RUX_PARAM_ENTRY* row, u32* tokenIndex) {
    u32 at = *tokenIndex + 1;
    u32 count = 0;
    RUX_PARAM_ENTRY* sub = row->SubTable;
    for (; at < RUX_MAX_TOKENS && !_RuxEndOfValues(at); at++, count++) {
        *tokenIndex = at;
        if (sub == nullptr) {
            return RUX_STATUS_INVALID();
        }
        RUX_PARAM_ENTRY& keyword = sub[RuxGetParamIndex(Global_Tokens[at], sub)];
        if (keyword.Kind == RUX_PARAM_END) {
            return RUX_STATUS_INVALID();
        }
        if (keyword.Status == 1) {
            return RUX_STATUS_DUPLICATE();
        }
        keyword.Status = 1;
    }
    *tokenIndex = at;
    return _RuxFinishList(row, count);
}

OXA_STATUS _RuxParseValues(RUX_PARAM_ENTRY* table, u32 row, u32* tokenIndex) {
    if (table == nullptr || tokenIndex == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    RUX_PARAM_ENTRY* entry = &table[row];
    switch (entry->Kind) {
    case RUX_PARAM_ONLY:
        return _RuxParseParamOnlyOptions(tokenIndex);
    case RUX_PARAM_PLUS_UINT:
        return _RuxParseParamPlusUintOptions(entry, tokenIndex);
    case RUX_PARAM_PLUS_HEXVAL:
        return _RuxParseParamPlusHexvalOptions(entry, tokenIndex);
    case RUX_PARAM_PLUS_STRING:
    case RUX_PARAM_PLUS_FILENAME:
        return _RuxParseParamPlusStringOptions(table, entry, tokenIndex);
    case RUX_PARAM_VALUE_LIST:
        return _RuxParseValueListOptions(entry, tokenIndex);
    case RUX_PARAM_KEYWORD_LIST:
        return _RuxParseKeywordListOptions(entry, tokenIndex);
    default:
        return RUX_STATUS_INVALID();
    }
}

// ---- The walk ----

OXA_STATUS _RuxParseCommandLine(RUX_PARAM_ENTRY* table, u32* errorRow, u32* duplicateRow, u32* errorToken) {
    if (table == nullptr || errorRow == nullptr || duplicateRow == nullptr || errorToken == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    u32 at = 1;
    while (*_RuxToken(at) != '\0') {
        const char* token = Global_Tokens[at];
        const u32 row = RuxGetParamIndex(token, table);
        if (!_RuxIsValidParameterName(token) || table[row].Kind == RUX_PARAM_END) {
            *errorToken = at;
            return RUX_STATUS_INVALID();
        }
        u32 next = at;
        OXA_STATUS status = OXA_SUCCESS;
        if (table[row].Status == 1) {
            *duplicateRow = row;
            status = RUX_STATUS_DUPLICATE();
        } else {
            status = _RuxCheckForConflicts(table, row, duplicateRow);
            if (status == OXA_SUCCESS) {
                status = _RuxParseValues(table, row, &next);
            }
        }
        if (status != OXA_SUCCESS) {
            table[row].Status = status;
            *errorRow = row;
            *errorToken = next;
            return status;
        }
        table[row].Status = 1;
        at = next;
    }
    return OXA_SUCCESS;
}

OXA_STATUS RuxParseCommandLine(int argc, const char* const* argv, RUX_PARAM_ENTRY* table) {
    Global_LastError = OXA_SUCCESS;
    Global_LastErrorTableIndex = RUX_NO_INDEX;
    Global_LastErrorDuplicateIndex = RUX_NO_INDEX;
    Global_LastErrorToken = nullptr;
    if (argv == nullptr || table == nullptr) {
        Global_LastError = OXA_INVALID_PARAMETER;
        return Global_LastError;
    }
    u32 errorToken = RUX_NO_INDEX;
    OXA_STATUS status = _RuxParseTokens(argc, argv, &errorToken);
    if (status == OXA_SUCCESS) {
        status = _RuxCheckTableForErrors(table, &Global_LastErrorTableIndex);
    }
    if (status == OXA_SUCCESS && Global_Tokens[1][0] != '\0') {
        status = _RuxParseCommandLine(table, &Global_LastErrorTableIndex, &Global_LastErrorDuplicateIndex, &errorToken);
    }
    // An error at the end of the line points at the last real token.
    if (errorToken != 0 && errorToken < RUX_MAX_TOKENS && Global_Tokens[errorToken][0] == '\0') {
        errorToken--;
    }
    if (errorToken < RUX_MAX_TOKENS) {
        Global_LastErrorToken = Global_Tokens[errorToken];
    }
    Global_LastError = status;
    return status;
}
