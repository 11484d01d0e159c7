// Fuzzes the Vital Product Data dissector and the edits over what it
// found: the first byte is the region's capacity (14 to 256), the rest its
// bytes. A dissected image's rows lie inside it, and an edit either fails
// leaving the image as it was or gives an image that dissects again.
#include "inventory/vpd/vpd.h"

#include <cstdint>
#include <cstring>

namespace {

void CheckRows(const VPD_IMAGE& image) {
    if (image.fieldCount > VPD_MAX_FIELDS || image.usedLength > image.capacity) {
        __builtin_trap();
    }
    for (u32 i = 0; i < image.fieldCount; i++) {
        const VPD_FIELD_ROW& row = image.fields[i];
        if (row.type == VPD_FIELD_END ? row.offset >= image.capacity : row.offset + row.length > image.capacity) {
            __builtin_trap();
        }
    }
}

void Edit(const VPD_IMAGE& loaded, u16 (*edit)(VPD_IMAGE*, const VPD_FIELD*), const VPD_FIELD& field) {
    static VPD_IMAGE image;
    image = loaded;
    if (edit(&image, &field) != VPD_SUCCESS) {
        if (memcmp(&image, &loaded, sizeof(image)) != 0) {
            __builtin_trap();
        }
        return;
    }
    CheckRows(image);
    static VPD_IMAGE again;
    again = image;
    if (DissectVPD(&again) != VPD_SUCCESS) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static VPD_IMAGE image;
    ClearVPD(&image);
    image.capacity = static_cast<u16>(14 + data[0] % (VPD_IMAGE_BYTES - 13));
    for (size_t i = 1; i < size && i - 1 < VPD_IMAGE_BYTES; i++) {
        PutVPDByte(&image, static_cast<u32>(i - 1), data[i]);
    }
    if (DissectVPD(&image) != VPD_SUCCESS) {
        return 0;
    }
    CheckRows(image);
    VPD_FIELD field;
    for (u16 r = EnumFirstVPDField(&image, &field); r == VPD_SUCCESS; r = EnumNextVPDField(&image, &field)) {
        if (field.length > VPD_MAX_FIELD_DATA) {
            __builtin_trap();
        }
    }
    const VPD_IMAGE loaded = image;
    VPD_FIELD v0;
    memset(&v0, 0, sizeof(v0));
    v0.type = VPD_FIELD_READ_ONLY_KEY;
    v0.keyword[0] = 'V';
    v0.keyword[1] = '0';
    v0.length = static_cast<u16>(size % 40);
    memset(v0.data, 'v', v0.length);
    Edit(loaded, CreateVPDField, v0);
    Edit(loaded, ModifyVPDField, v0);
    Edit(loaded, DeleteVPDField, v0);
    VPD_FIELD yb = v0;
    yb.type = VPD_FIELD_READ_WRITE_KEY;
    yb.keyword[0] = 'Y';
    Edit(loaded, CreateVPDField, yb);
    if (EnumFirstVPDField(&image, &field) == VPD_SUCCESS) {
        field.length = static_cast<u16>(field.length / 2);
        Edit(loaded, ModifyVPDField, field);
        Edit(loaded, DeleteVPDField, field);
    }
    return 0;
}
