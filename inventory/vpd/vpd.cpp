// The Vital Product Data library.
#include "inventory/vpd/vpd.h"

#include "access/src/device_i.h"
#include "inventory/qel/qel.h"

#include <cctype>
#include <cstring>

namespace {

constexpr u8 kTagString = 0x82;
constexpr u8 kTagReadOnly = 0x90;
constexpr u8 kTagReadWrite = 0x91;
constexpr u8 kTagEnd = 0x78;

bool IsTag(u8 value) {
    return value == kTagString || value == kTagReadOnly || value == kTagReadWrite || value == kTagEnd;
}

// Two sample regions of fictitious adapters, kept as an EEPROM holding its
// bytes the other way round within each word would give them.
const u8 test_vpd[160] = {
    0x2E, 0x82, 0x4B, 0x00, 0x76, 0x61, 0x78, 0x65, 0x4D, 0x20, 0x72, 0x6F, 0x61, 0x64, 0x65, 0x78, 0x44, 0x20,
    0x61, 0x75, 0x20, 0x6C, 0x6F, 0x50, 0x74, 0x72, 0x47, 0x20, 0x67, 0x69, 0x62, 0x61, 0x74, 0x69, 0x53, 0x20,
    0x72, 0x65, 0x65, 0x76, 0x20, 0x72, 0x64, 0x41, 0x70, 0x61, 0x65, 0x74, 0x90, 0x72, 0x00, 0x37, 0x4E, 0x50,
    0x4B, 0x07, 0x2D, 0x58, 0x30, 0x30, 0x32, 0x34, 0x43, 0x45, 0x41, 0x04, 0x31, 0x2D, 0x53, 0x37, 0x0C, 0x4E,
    0x58, 0x4B, 0x32, 0x31, 0x34, 0x33, 0x36, 0x35, 0x38, 0x37, 0x30, 0x39, 0x30, 0x56, 0x46, 0x09, 0x56, 0x46,
    0x31, 0x31, 0x32, 0x2E, 0x33, 0x2E, 0x4E, 0x4D, 0x31, 0x04, 0x32, 0x46, 0x52, 0x41, 0x01, 0x56, 0x91, 0x20,
    0x00, 0x1A, 0x41, 0x59, 0x41, 0x0A, 0x73, 0x73, 0x74, 0x65, 0x30, 0x2D, 0x30, 0x30, 0x52, 0x31, 0x0A, 0x57,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x78, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
const u8 test_vpd2[128] = {
    0x19, 0x82, 0x4B, 0x00, 0x76, 0x61, 0x78, 0x65, 0x53, 0x20, 0x6E, 0x69, 0x6C, 0x67, 0x20, 0x65, 0x6F, 0x50, 0x74,
    0x72, 0x41, 0x20, 0x61, 0x64, 0x74, 0x70, 0x72, 0x65, 0x2A, 0x90, 0x50, 0x00, 0x07, 0x4E, 0x58, 0x4B, 0x30, 0x2D,
    0x30, 0x30, 0x53, 0x37, 0x0C, 0x4E, 0x58, 0x4B, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x32, 0x34, 0x31,
    0x56, 0x4C, 0x0A, 0x62, 0x61, 0x73, 0x20, 0x6D, 0x61, 0x6C, 0x70, 0x52, 0x65, 0x01, 0x56, 0x91, 0x27, 0x00, 0x0C,
    0x57, 0x52, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x78, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

u8 NormalByte(const VPD_IMAGE* image, u32 index) {
    const u16 word = image->raw[index / 2];
    return static_cast<u8>((index & 1) != 0 ? word >> 8 : word);
}

bool AddRow(VPD_IMAGE* image, VPD_FIELD_TYPE type, char k0, char k1, u32 length, u32 offset) {
    if (image->fieldCount >= VPD_MAX_FIELDS) {
        vpddbg("Error: too many VPD fields\n");
        return false;
    }
    VPD_FIELD_ROW& row = image->fields[image->fieldCount++];
    row.type = type;
    row.keyword[0] = k0;
    row.keyword[1] = k1;
    row.length = static_cast<u16>(length);
    row.offset = static_cast<u16>(offset);
    row.checksum = 0;
    return true;
}

u16 DissectString(VPD_IMAGE* image, u32* cursor) {
    const u32 at = *cursor;
    if (at + 3 > image->capacity) {
        vpddbg("Error: DissectString: SIZE\n");
        return VPD_ERROR_DECODING;
    }
    const u32 length = GetVPDByte(image, at + 1) | GetVPDByte(image, at + 2) << 8;
    if (at + 3 + length > image->capacity) {
        vpddbg("Error: DissectString: SIZE (1)\n");
        return VPD_ERROR_DECODING;
    }
    if (!AddRow(image, VPD_FIELD_STRING, 0, 0, length, at + 3)) {
        return VPD_ERROR_DECODING;
    }
    *cursor = at + 3 + length;
    return VPD_SUCCESS;
}

bool AcceptedKeyword(char k0, char k1) {
    static const char* const Global_VpdKeywords[] = {"PN", "EC", "SN", "MN", "RW", "CP"};
    if (k0 == 'V' || k0 == 'Y') {
        return true;
    }
    for (const char* keyword : Global_VpdKeywords) {
        if (k0 == keyword[0] && k1 == keyword[1]) {
            return true;
        }
    }
    return false;
}

u16 DissectKey(VPD_IMAGE* image, u32* cursor, bool readOnly) {
    const u32 at = *cursor;
    if (at + 3 > image->capacity) {
        vpddbg("Error: DissectKey:SIZE\n");
        return VPD_ERROR_DECODING;
    }
    const u32 length = GetVPDByte(image, at + 2);
    if (at + 3 + length > image->capacity) {
        vpddbg("Error: DissectString: SIZE (1)\n");
        return VPD_ERROR_DECODING;
    }
    const char k0 = static_cast<char>(GetVPDByte(image, at));
    const char k1 = static_cast<char>(GetVPDByte(image, at + 1));
    if (k0 == 'R' && k1 == 'V') {
        if (!readOnly) {
            vpddbg("Checksum encountered in VPDW!\n");
            return VPD_ERROR_DECODING;
        }
        if (!AddRow(image, VPD_FIELD_CHECKSUM, k0, k1, length, at + 3)) {
            return VPD_ERROR_DECODING;
        }
        const u8 checksum = length > 0 ? GetVPDByte(image, at + 3) : 0;
        image->fields[image->fieldCount - 1].checksum = checksum;
        image->checksum = checksum;
    } else if (AcceptedKeyword(k0, k1)) {
        if (!AddRow(image, readOnly ? VPD_FIELD_READ_ONLY_KEY : VPD_FIELD_READ_WRITE_KEY, k0, k1, length, at + 3)) {
            return VPD_ERROR_DECODING;
        }
    } else {
        vpddbg("Error: DissectVPDKey: Unknown '%c%c' at offset %d\n",
               isprint(static_cast<unsigned char>(k0)) ? k0 : '.', isprint(static_cast<unsigned char>(k1)) ? k1 : '.',
               static_cast<int>(at));
        return VPD_ERROR_DECODING;
    }
    *cursor = at + 3 + length;
    return VPD_SUCCESS;
}

u16 DissectHive(VPD_IMAGE* image, u32* cursor, bool readOnly) {
    const u32 at = *cursor;
    if (at + 3 > image->capacity) {
        vpddbg("Error: SIZE\n");
        return VPD_ERROR_DECODING;
    }
    const u32 length = GetVPDByte(image, at + 1) | GetVPDByte(image, at + 2) << 8;
    if (at + 3 + length > image->capacity) {
        vpddbg("Error: DissectString: SIZE (1)\n");
        return VPD_ERROR_DECODING;
    }
    if (!AddRow(image, readOnly ? VPD_FIELD_READ_ONLY_AREA : VPD_FIELD_READ_WRITE_AREA, 0, 0, length, at + 3)) {
        return VPD_ERROR_DECODING;
    }
    const u32 end = at + 3 + length;
    *cursor = at + 3;
    while (*cursor < end) {
        const u16 result = DissectKey(image, cursor, readOnly);
        if (result != VPD_SUCCESS) {
            return result;
        }
    }
    if (*cursor != end) {
        vpddbg("byteoffset does not match hive_end (%d %d)\n", static_cast<int>(*cursor), static_cast<int>(end));
        return VPD_ERROR_DECODING;
    }
    return VPD_SUCCESS;
}

u16 DissectEnd(VPD_IMAGE* image, u32* cursor) {
    if (!AddRow(image, VPD_FIELD_END, 0, 0, 0, *cursor)) {
        return VPD_ERROR_DECODING;
    }
    (*cursor)++;
    return VPD_SUCCESS;
}

u16 DissectField(VPD_IMAGE* image, u32* cursor) {
    const u8 tag = GetVPDByte(image, *cursor);
    switch (tag) {
    case kTagString:
        return DissectString(image, cursor);
    case kTagEnd: {
        const u16 result = DissectEnd(image, cursor);
        if (result != VPD_SUCCESS) {
            return result;
        }
        image->usedLength = static_cast<u16>(*cursor);
        return VPD_END;
    }
    case kTagReadOnly:
        return DissectHive(image, cursor, true);
    case kTagReadWrite:
        return DissectHive(image, cursor, false);
    default:
        vpddbg("In DissectField, byteoffset %d, tag is %d\n", static_cast<int>(*cursor), tag);
        return VPD_ERROR_DECODING;
    }
}

// ---- serialisation ----

u16 SerializeString(const VPD_FIELD* field, VPD_IMAGE* target, u32 at) {
    PutVPDByte(target, at, kTagString);
    PutVPDByte(target, at + 1, static_cast<u8>(field->length));
    PutVPDByte(target, at + 2, static_cast<u8>(field->length >> 8));
    bool ended = false;
    for (u32 i = 0; i < field->length; i++) {
        ended = ended || i >= VPD_MAX_FIELD_DATA || field->data[i] == 0;
        PutVPDByte(target, at + 3 + i, ended ? ' ' : field->data[i]);
    }
    return VPD_SUCCESS;
}

u16 SerializeData(const VPD_FIELD* field, VPD_IMAGE* target, u32 at) {
    PutVPDByte(target, at, static_cast<u8>(field->keyword[0]));
    PutVPDByte(target, at + 1, static_cast<u8>(field->keyword[1]));
    PutVPDByte(target, at + 2, static_cast<u8>(field->length));
    for (u32 i = 0; i < field->length; i++) {
        PutVPDByte(target, at + 3 + i, field->data[i]);
    }
    return VPD_SUCCESS;
}

u16 SerializeChecksum(const VPD_FIELD* field, VPD_IMAGE* target, u32 at) {
    PutVPDByte(target, at, 'R');
    PutVPDByte(target, at + 1, 'V');
    PutVPDByte(target, at + 2, static_cast<u8>(field->length));
    if (field->length == 0) {
        return VPD_SUCCESS;
    }
    u8 sum = 0;
    for (u32 i = 0; i <= at + 2; i++) {
        sum = static_cast<u8>(sum + NormalByte(target, i));
    }
    const u8 checksum = static_cast<u8>(0x100 - sum);
    PutVPDByte(target, at + 3, checksum);
    target->checksum = checksum;
    for (u32 i = 1; i < field->length; i++) {
        PutVPDByte(target, at + 3 + i, 0);
    }
    return VPD_SUCCESS;
}

// What an edit does to the rows when they are written out again.
struct Rewrite {
    enum class Kind { Save, Create, Modify, Delete } kind = Kind::Save;
    const VPD_FIELD* field = nullptr;  // the new or changed field
    int match = -1;                    // the row it replaces or removes
};

// The image as an edit makes it: every row written out in order into a
// cleared copy, then dissected. image is not touched.
u16 Rebuild(const VPD_IMAGE* image, const Rewrite& edit, VPD_IMAGE* out) {
    ClearVPD(out);
    out->capacity = image->capacity;
    out->fromSample = image->fromSample;
    out->pointerWord = image->pointerWord;
    out->startWord = image->startWord;
    out->adapter = image->adapter;

    static VPD_FIELD rows[VPD_MAX_FIELDS];
    const u32 count = image->fieldCount;
    for (u32 i = 0; i < count; i++) {
        const u16 result = RetrieveField(image, i, &rows[i]);
        if (result != VPD_SUCCESS && result != VPD_DATA) {
            return result;
        }
    }
    // Where the edit lands and which area changes length by how much.
    int insertBefore = -1;
    int areaRow = -1;
    long delta = 0;
    auto areaOf = [&](VPD_FIELD_TYPE keyType, int before) {
        const VPD_FIELD_TYPE areaType =
            keyType == VPD_FIELD_READ_ONLY_KEY ? VPD_FIELD_READ_ONLY_AREA : VPD_FIELD_READ_WRITE_AREA;
        for (int i = before - 1; i >= 0; i--) {
            if (rows[i].type == areaType) {
                return i;
            }
        }
        return -1;
    };
    switch (edit.kind) {
    case Rewrite::Kind::Create: {
        const VPD_FIELD_TYPE t = edit.field->type;
        if (t == VPD_FIELD_STRING) {
            insertBefore = 0;
            break;
        }
        if (t != VPD_FIELD_READ_ONLY_KEY && t != VPD_FIELD_READ_WRITE_KEY) {
            return VPD_ERROR_INTERNAL;
        }
        const VPD_FIELD_TYPE next = t == VPD_FIELD_READ_ONLY_KEY ? VPD_FIELD_CHECKSUM : VPD_FIELD_END;
        for (u32 i = 0; i < count; i++) {
            if (rows[i].type == next) {
                insertBefore = static_cast<int>(i);
                break;
            }
        }
        areaRow = insertBefore >= 0 ? areaOf(t, insertBefore) : -1;
        if (insertBefore < 0 || areaRow < 0) {
            return VPD_ERROR_INTERNAL;  // no area to take the keyword
        }
        delta = static_cast<long>(edit.field->length) + 3;
        break;
    }
    case Rewrite::Kind::Modify:
        if (rows[edit.match].type == VPD_FIELD_READ_ONLY_KEY || rows[edit.match].type == VPD_FIELD_READ_WRITE_KEY) {
            areaRow = areaOf(rows[edit.match].type, edit.match);
            delta = static_cast<long>(edit.field->length) - static_cast<long>(rows[edit.match].length);
        }
        break;
    case Rewrite::Kind::Delete:
        if (rows[edit.match].type == VPD_FIELD_READ_ONLY_KEY || rows[edit.match].type == VPD_FIELD_READ_WRITE_KEY) {
            areaRow = areaOf(rows[edit.match].type, edit.match);
            delta = -(static_cast<long>(rows[edit.match].length) + 3);
        }
        break;
    case Rewrite::Kind::Save:
        break;
    }
    if (areaRow >= 0) {
        const long length = static_cast<long>(rows[areaRow].length) + delta;
        if (length < 0 || length > 0xFFFF) {
            return VPD_ERROR_INTERNAL;
        }
        rows[areaRow].length = static_cast<u16>(length);
    }
    if (edit.kind == Rewrite::Kind::Modify) {
        rows[edit.match] = *edit.field;
    }
    if (edit.kind == Rewrite::Kind::Save) {
        // Each resource is padded to a length of 1 modulo 4: the identifier
        // string with spaces, the read-only area through its RV row, the
        // read/write area through its last keyword.
        for (u32 i = 0; i < count; i++) {
            VPD_FIELD& f = rows[i];
            u32 grow = (1 + 4 - f.length % 4) % 4;
            if (grow == 0) {
                continue;
            }
            int filler = -1;
            if (f.type == VPD_FIELD_STRING) {
                f.data[f.length < VPD_MAX_FIELD_DATA ? f.length : VPD_MAX_FIELD_DATA] = 0;
                f.length = static_cast<u16>(f.length + grow);
                continue;
            }
            if (f.type == VPD_FIELD_READ_ONLY_AREA) {
                for (u32 j = i + 1; j < count && rows[j].type != VPD_FIELD_READ_ONLY_AREA; j++) {
                    if (rows[j].type == VPD_FIELD_CHECKSUM) {
                        filler = static_cast<int>(j);
                        break;
                    }
                }
            } else if (f.type == VPD_FIELD_READ_WRITE_AREA && count >= 2 &&
                       rows[count - 2].type == VPD_FIELD_READ_WRITE_KEY && count - 2 > i) {
                filler = static_cast<int>(count - 2);
            }
            if (filler < 0) {
                continue;
            }
            VPD_FIELD& last = rows[filler];
            if (last.length + grow > VPD_MAX_FIELD_DATA) {
                return VPD_ERROR_NO_SPACE;
            }
            for (u32 k = 0; k < grow; k++) {
                last.data[last.length + k] = 0;
            }
            last.length = static_cast<u16>(last.length + grow);
            f.length = static_cast<u16>(f.length + grow);
        }
    }
    u32 cursor = 0;
    for (u32 i = 0; i <= count; i++) {
        if (edit.kind == Rewrite::Kind::Create && static_cast<int>(i) == insertBefore) {
            const u16 result = SerializeField(edit.field, out, &cursor);
            if (result != VPD_SUCCESS) {
                return result;
            }
        }
        if (i == count) {
            break;
        }
        if (edit.kind == Rewrite::Kind::Delete && static_cast<int>(i) == edit.match) {
            continue;
        }
        const u16 result = SerializeField(&rows[i], out, &cursor);
        if (result != VPD_SUCCESS) {
            return result;
        }
    }
    return DissectVPD(out);
}

// Puts the rebuilt image in place of the old one.
u16 Apply(VPD_IMAGE* image, const Rewrite& edit) {
    static VPD_IMAGE rebuilt;
    const u16 result = Rebuild(image, edit, &rebuilt);
    if (result != VPD_SUCCESS) {
        return result;
    }
    rebuilt.modified = 1;
    rebuilt.enumCursor = 0;
    *image = rebuilt;
    return VPD_SUCCESS;
}

int FindRow(const VPD_IMAGE* image, VPD_FIELD_TYPE type, const char keyword[2]) {
    for (u32 i = 0; i < image->fieldCount; i++) {
        if (field_names_match(image->fields[i], type, keyword)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A word of the EEPROM written and read back as written.
bool WriteChecked(OXA_ADAPTER_HANDLE adapter, u32 word, u16 value) {
    u16 back = 0;
    return OxaWriteEeprom16(adapter, word, value) == 0 && OxaReadEeprom16(adapter, word, &back) == 0 && back == value;
}

}  // namespace

// ---- the image ----

void ClearVPD(VPD_IMAGE* image) {
    memset(image, 0, sizeof(*image));
    image->capacity = VPD_IMAGE_BYTES;
}

u8 GetVPDByte(const VPD_IMAGE* image, u32 index) {
    if (index >= VPD_IMAGE_BYTES) {
        return 0;
    }
    return NormalByte(image, image->byteSwapped ? index ^ 1u : index);
}

void PutVPDByte(VPD_IMAGE* image, u32 index, u8 value) {
    if (index >= VPD_IMAGE_BYTES) {
        return;
    }
    u16& word = image->raw[index / 2];
    word =
        (index & 1) != 0 ? static_cast<u16>((word & 0x00FF) | value << 8) : static_cast<u16>((word & 0xFF00) | value);
}

u16 DissectVPD(VPD_IMAGE* image) {
    image->byteSwapped = !IsTag(NormalByte(image, 0)) && IsTag(NormalByte(image, 1)) ? 1 : 0;
    image->fieldCount = 0;
    image->usedLength = 0;
    u32 cursor = 0;
    u16 result = VPD_SUCCESS;
    while (cursor < image->capacity && result == VPD_SUCCESS) {
        result = DissectField(image, &cursor);
    }
    if (result == VPD_END) {
        return VPD_SUCCESS;
    }
    if (result == VPD_SUCCESS) {
        vpddbg("Error: reached VPD end without seeing SMALL_RESOURCE_END\n");
        return VPD_ERROR_DECODING;
    }
    HexDump(image);
    return result;
}

void HexDump(const VPD_IMAGE* image) {
    const u32 length = image->usedLength != 0 ? image->usedLength : image->capacity;
    vpddbg("\n");
    vpddbg("   Raw VPD view\n");
    vpddbg("   ------------\n");
    for (u32 at = 0; at < length && at < VPD_IMAGE_BYTES; at += 16) {
        std::string line;
        char cell[16];
        snprintf(cell, sizeof(cell), "   %02X: ", at / 2);
        line += cell;
        for (u32 w = 0; w < 8; w++) {
            snprintf(cell, sizeof(cell), "%04X ", image->raw[at / 2 + w]);
            line += cell;
        }
        line += "  ";
        for (u32 b = 0; b < 16; b++) {
            const u8 c = GetVPDByte(image, at + b);
            line += isprint(c) ? static_cast<char>(c) : '.';
        }
        vpddbg("%s\n", line.c_str());
    }
}

// ---- loading ----

u16 LoadVPD(OXA_ADAPTER_HANDLE adapter, VPD_IMAGE* image) {
    return LoadVPDPtrOverride(adapter, VPD_POINTER_WORD, image);
}

u16 LoadVPDPtrOverride(OXA_ADAPTER_HANDLE adapter, u16 pointerWord, VPD_IMAGE* image) {
    if (image == nullptr) {
        return VPD_ERROR_INTERNAL;
    }
    ClearVPD(image);
    image->pointerWord = pointerWord;
    image->adapter = adapter;
    vpddbg("Loading VPD from pointer at offset %04X\n", pointerWord);
    u16 start = 0;
    if (OxaReadEeprom16(adapter, pointerWord, &start) != 0) {
        vpddbg("Could not read EEPROM at %04X\n", pointerWord);
        return VPD_ERROR_EEPROM_READ;
    }
    vpddbg("VPD offset is at %04X\n", start);
    if (start == 0 || start == 0xFFFF) {
        return VPD_ERROR_NOT_FOUND;
    }
    image->startWord = start;
    for (u32 i = 0; i < VPD_IMAGE_WORDS; i++) {
        if (OxaReadEeprom16(adapter, static_cast<u32>(start) + i, &image->raw[i]) != 0) {
            vpddbg("Could not read EEPROM at %04X\n", static_cast<unsigned>(start + i));
            return VPD_ERROR_EEPROM_READ;
        }
    }
    // An erased or test-filled region: one hexadecimal digit four times.
    const u16 first = image->raw[0];
    if (first == image->raw[1] && static_cast<u16>((first & 0xF) * 0x1111) == first) {
        return VPD_ERROR_BLANK;
    }
    return DissectVPD(image);
}

u16 LoadVPDFromDBG(u16 which, VPD_IMAGE* image) {
    if (image == nullptr) {
        return VPD_ERROR_INTERNAL;
    }
    ClearVPD(image);
    image->fromSample = 1;
    const u8* sample = which != 0 ? test_vpd2 : test_vpd;
    const u32 size = which != 0 ? sizeof(test_vpd2) : sizeof(test_vpd);
    for (u32 i = 0; i < size; i++) {
        PutVPDByte(image, i, sample[i]);
    }
    return DissectVPD(image);
}

// ---- fields ----

u16 RetrieveField(const VPD_IMAGE* image, u32 row, VPD_FIELD* field) {
    if (row >= image->fieldCount) {
        return VPD_END;
    }
    const VPD_FIELD_ROW& r = image->fields[row];
    if (r.length > VPD_MAX_FIELD_DATA && r.type != VPD_FIELD_READ_ONLY_AREA && r.type != VPD_FIELD_READ_WRITE_AREA) {
        return VPD_ERROR_INTERNAL;
    }
    memset(field, 0, sizeof(*field));
    field->type = r.type;
    field->keyword[0] = r.keyword[0];
    field->keyword[1] = r.keyword[1];
    field->length = r.length;
    if (r.type != VPD_FIELD_READ_ONLY_AREA && r.type != VPD_FIELD_READ_WRITE_AREA) {
        for (u32 i = 0; i < r.length; i++) {
            field->data[i] = GetVPDByte(image, r.offset + i);
        }
        field->data[r.length] = 0;
    }
    switch (r.type) {
    case VPD_FIELD_READ_ONLY_AREA:
    case VPD_FIELD_READ_WRITE_AREA:
    case VPD_FIELD_CHECKSUM:
    case VPD_FIELD_END:
        return VPD_DATA;
    default:
        return VPD_SUCCESS;
    }
}

bool field_names_match(const VPD_FIELD_ROW& row, VPD_FIELD_TYPE type, const char keyword[2]) {
    switch (type) {
    case VPD_FIELD_STRING:
        return row.type == VPD_FIELD_STRING;
    case VPD_FIELD_READ_ONLY_KEY:
    case VPD_FIELD_READ_WRITE_KEY:
        return row.type == type && row.keyword[0] == keyword[0] && row.keyword[1] == keyword[1];
    default:
        return false;
    }
}

u16 FindVPDField(VPD_IMAGE* image, VPD_FIELD_TYPE type, const char keyword[2], VPD_FIELD* field) {
    if (image == nullptr || field == nullptr) {
        return VPD_ERROR_INTERNAL;
    }
    const int row = FindRow(image, type, keyword);
    return row < 0 ? static_cast<u16>(VPD_END) : RetrieveField(image, static_cast<u32>(row), field);
}

u16 EnumFirstVPDField(VPD_IMAGE* image, VPD_FIELD* field) {
    if (image == nullptr || field == nullptr) {
        return VPD_ERROR_INTERNAL;
    }
    image->enumCursor = 0;
    return EnumNextVPDField(image, field);
}

u16 EnumNextVPDField(VPD_IMAGE* image, VPD_FIELD* field) {
    if (image == nullptr || field == nullptr) {
        return VPD_ERROR_INTERNAL;
    }
    u16 result;
    do {
        result = RetrieveField(image, image->enumCursor, field);
        if (result != VPD_END) {
            image->enumCursor++;
        }
    } while (result == VPD_DATA);
    return result;
}

u16 SerializeField(const VPD_FIELD* field, VPD_IMAGE* target, u32* cursor) {
    if (field->type == 0 || field->type > VPD_FIELD_END) {
        return VPD_ERROR_INTERNAL;
    }
    const bool key = field->type == VPD_FIELD_READ_ONLY_KEY || field->type == VPD_FIELD_READ_WRITE_KEY ||
                     field->type == VPD_FIELD_CHECKSUM;
    if (key && field->length > VPD_MAX_FIELD_DATA) {
        return VPD_ERROR_INTERNAL;
    }
    const u32 need = field->type == VPD_FIELD_END ? 1u : field->length + 3u;
    if (*cursor + need > target->capacity || *cursor + need > VPD_IMAGE_BYTES) {
        return VPD_ERROR_NO_SPACE;
    }
    const u32 at = *cursor;
    switch (field->type) {
    case VPD_FIELD_STRING:
        SerializeString(field, target, at);
        *cursor = at + need;
        break;
    case VPD_FIELD_READ_ONLY_AREA:
    case VPD_FIELD_READ_WRITE_AREA:
        // The area's header; its keywords follow as rows of their own.
        PutVPDByte(target, at, field->type == VPD_FIELD_READ_ONLY_AREA ? kTagReadOnly : kTagReadWrite);
        PutVPDByte(target, at + 1, static_cast<u8>(field->length));
        PutVPDByte(target, at + 2, static_cast<u8>(field->length >> 8));
        *cursor = at + 3;
        break;
    case VPD_FIELD_READ_ONLY_KEY:
    case VPD_FIELD_READ_WRITE_KEY:
        SerializeData(field, target, at);
        *cursor = at + need;
        break;
    case VPD_FIELD_CHECKSUM:
        SerializeChecksum(field, target, at);
        *cursor = at + need;
        break;
    case VPD_FIELD_END:
        PutVPDByte(target, at, kTagEnd);
        *cursor = at + 1;
        target->usedLength = static_cast<u16>(*cursor);
        break;
    }
    return VPD_SUCCESS;
}

namespace {

// An edit of the field that matches field's type and keyword.
u16 EditField(VPD_IMAGE* image, const VPD_FIELD* field, Rewrite::Kind kind) {
    if (image == nullptr || field == nullptr) {
        return VPD_ERROR_INTERNAL;
    }
    const int row = FindRow(image, field->type, field->keyword);
    if (kind == Rewrite::Kind::Create && row >= 0) {
        return VPD_ERROR_FIELD_EXISTS;
    }
    if (kind != Rewrite::Kind::Create && row < 0) {
        return VPD_END;
    }
    Rewrite edit;
    edit.kind = kind;
    edit.field = field;
    edit.match = row;
    return Apply(image, edit);
}

}  // namespace

u16 CreateVPDField(VPD_IMAGE* image, const VPD_FIELD* field) {
    return EditField(image, field, Rewrite::Kind::Create);
}

u16 ModifyVPDField(VPD_IMAGE* image, const VPD_FIELD* field) {
    return EditField(image, field, Rewrite::Kind::Modify);
}

u16 DeleteVPDField(VPD_IMAGE* image, const VPD_FIELD* field) {
    return EditField(image, field, Rewrite::Kind::Delete);
}

// ---- the EEPROM ----

u16 SaveVPD(VPD_IMAGE* image) {
    if (image == nullptr) {
        return VPD_ERROR_INTERNAL;
    }
    if (image->fromSample) {
        image->modified = 0;
        return VPD_SUCCESS;
    }
    const u16 result = Apply(image, Rewrite());
    if (result != VPD_SUCCESS) {
        return result;
    }
    if (image->adapter == nullptr || image->pointerWord == 0 || image->startWord == 0) {
        return VPD_ERROR_INTERNAL;
    }
    // A half-written region behind a valid pointer could never be loaded
    // again: the words are read first, the region is written before the
    // pointer, every write is read back, and a failure puts back what
    // was changed.
    const u32 words = (image->usedLength + 1u) / 2u;
    const u32 start = image->startWord;
    u16 before[VPD_IMAGE_WORDS];
    u16 pointerBefore = 0;
    if (OxaReadEeprom16(image->adapter, image->pointerWord, &pointerBefore) != 0) {
        return VPD_ERROR_EEPROM_READ;
    }
    for (u32 i = 0; i < words; i++) {
        if (OxaReadEeprom16(image->adapter, start + i, &before[i]) != 0) {
            return VPD_ERROR_EEPROM_READ;
        }
    }
    u32 written = 0;
    bool pointerWritten = false;
    bool ok = true;
    for (; written < words && ok; written++) {
        ok = WriteChecked(image->adapter, start + written, image->raw[written]);
    }
    if (ok) {
        pointerWritten = true;
        ok = WriteChecked(image->adapter, image->pointerWord, image->startWord);
    }
    if (ok) {
        ok = OxaUpdateEepromChecksum(image->adapter) == 0;
    }
    if (!ok) {
        if (pointerWritten) {
            OxaWriteEeprom16(image->adapter, image->pointerWord, pointerBefore);
        }
        for (u32 i = 0; i < written; i++) {
            OxaWriteEeprom16(image->adapter, start + i, before[i]);
        }
        OxaUpdateEepromChecksum(image->adapter);
        vpddbg("Could not write the VPD region at %04X\n", image->startWord);
        return VPD_ERROR_EEPROM_WRITE;
    }
    image->modified = 0;
    return VPD_SUCCESS;
}

u16 SetupVPD(OXA_ADAPTER_HANDLE adapter, u16 pointerWord, u16 startWord, u16 size, VPD_IMAGE* image) {
    if (image == nullptr) {
        return VPD_ERROR_INTERNAL;
    }
    ClearVPD(image);
    image->adapter = adapter;
    image->pointerWord = pointerWord;
    image->startWord = startWord;
    image->capacity = size;
    image->modified = 1;
    // An empty identifier string, a read-only area holding RV alone, the end.
    const u8 bytes[] = {kTagString, 0x00, 0x00, kTagReadOnly, 0x04, 0x00, 'R', 'V', 0x01};
    u8 sum = 0;
    u32 i = 0;
    for (; i < sizeof(bytes); i++) {
        PutVPDByte(image, i, bytes[i]);
        sum = static_cast<u8>(sum + bytes[i]);
    }
    PutVPDByte(image, i++, static_cast<u8>(0x100 - sum));
    PutVPDByte(image, i, kTagEnd);
    return DissectVPD(image);
}

u16 CreateVPD(OXA_ADAPTER_HANDLE adapter, u16 pointerWord, u16 startWord, u16 size, VPD_IMAGE* image) {
    if (image == nullptr) {
        return VPD_ERROR_INTERNAL;
    }
    // The in-memory region holds 256 bytes; a larger one has no room.
    if (size < 14 || size > VPD_IMAGE_BYTES) {
        return VPD_ERROR_NO_SPACE;
    }
    u16 pointer = 0;
    if (OxaReadEeprom16(adapter, pointerWord, &pointer) != 0) {
        return VPD_ERROR_EEPROM_READ;
    }
    const bool valid = pointer != 0 && pointer != 0xFFFF;
    if (startWord != 0) {
        if (valid) {
            return VPD_ERROR_POINTER_EXISTS;
        }
        for (u32 i = 0; i < (size + 1u) / 2u; i++) {
            u16 word = 0;
            if (OxaReadEeprom16(adapter, static_cast<u32>(startWord) + i, &word) != 0) {
                return VPD_ERROR_EEPROM_READ;
            }
            if (word != 0xFFFF) {
                return VPD_ERROR_REGION_NOT_EMPTY;
            }
        }
    } else {
        if (!valid) {
            return VPD_ERROR_NOT_FOUND;
        }
        startWord = pointer;
    }
    return SetupVPD(adapter, pointerWord, startWord, size, image);
}

u16 DeleteVPD(VPD_IMAGE* image) {
    if (image == nullptr) {
        return VPD_ERROR_INTERNAL;
    }
    if (!image->fromSample) {
        if (image->adapter == nullptr || image->pointerWord == 0 || image->startWord == 0) {
            return VPD_ERROR_INTERNAL;
        }
        bool ok = OxaWriteEeprom16(image->adapter, image->pointerWord, 0) == 0;
        const u32 words = (image->usedLength + 1u) / 2u;
        for (u32 i = 0; ok && i < words; i++) {
            ok = OxaWriteEeprom16(image->adapter, static_cast<u32>(image->startWord) + i, 0xFFFF) == 0;
        }
        ok = ok && OxaUpdateEepromChecksum(image->adapter) == 0;
        if (!ok) {
            return VPD_ERROR_EEPROM_WRITE;
        }
    }
    ClearVPD(image);
    return VPD_SUCCESS;
}

bool IsVPDModified(const VPD_IMAGE* image) {
    return image != nullptr && image->modified != 0;
}

u8 GetVPDChecksum(const VPD_IMAGE* image) {
    return image != nullptr ? image->checksum : static_cast<u8>(0);
}

bool IsVPDByteReversed(const VPD_IMAGE* image) {
    return image != nullptr && image->byteSwapped != 0;
}

const char* GetVPDErrorString(u16 code) {
    static const char* const Global_VpdErrorTexts[] = {
        "No error",
        "EEPROM read",
        "EEPROM write",
        "No VPD found",
        "Internal logic error",
        "Out of memory",
        "VPD decoding error",
        "No error [End]",
        "No error [Data]",
        "Not enough space in VPD",
        "VPD pointer already exists",
        "VPD data region not empty",
        "VPD field already exists",
        "VPD is blank/empty",
    };
    if (code >= sizeof(Global_VpdErrorTexts) / sizeof(Global_VpdErrorTexts[0])) {
        return "Unknown error code";
    }
    return Global_VpdErrorTexts[code];
}
