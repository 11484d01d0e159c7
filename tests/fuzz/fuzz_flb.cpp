// Fuzzes the readers of FLB files and image chains: the record walk of
// both formats, the combo assembly, the discrete extraction, the version
// reading and the patch step, on data that may be cut, inconsistent or
// hostile. Every result must stay inside its buffer.
#include "flashimage/src/fimflafw.h"
#include "flashimage/src/fimflb.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 4) {
        return 0;
    }
    // The first four bytes choose the device id and the image types asked for.
    const u16 device = static_cast<u16>(input[0] | (input[1] << 8));
    const u16 types = static_cast<u16>(input[2] | (input[3] << 8));
    // The data lives in a buffer of its exact size, so that a read past its
    // end is seen by the address sanitizer.
    std::vector<u8> data(input + 4, input + size);
    const u8* bytes = data.empty() ? input : data.data();
    const u32 length = static_cast<u32>(data.size());

    const u32 capacity = 0x2000;
    std::vector<u8> out(capacity);
    u32 outLength = capacity;
    if (FimStripFlbHeader(bytes, length, out.data(), &outLength, device) == OXA_SUCCESS && outLength > capacity) {
        __builtin_trap();
    }
    outLength = capacity;
    if (_FimBuildComboImage(device, bytes, length, out.data(), &outLength, types) == OXA_SUCCESS) {
        if (outLength > capacity) {
            __builtin_trap();
        }
        _FimPatchImage(out.data(), outLength, device, types);
    }
    outLength = capacity;
    if (_FimTakeDiscreteImage(device, bytes, length, out.data(), &outLength, types) == OXA_SUCCESS &&
        outLength > capacity) {
        __builtin_trap();
    }

    // The filtered copy of the data taken as an image chain.
    const OXA_ADAPTER_VENDOR_INFO adapter = {0x8086, device != 0 ? device : static_cast<u16>(0x105E), 0x8086, 0, 0};
    outLength = capacity;
    u16 asked = types;
    if (FimCreateFlashImageToBuffer(bytes, length, out.data(), &outLength, 0x100000, &asked, &adapter) == OXA_SUCCESS &&
        (outLength > capacity || outLength == 0)) {
        __builtin_trap();
    }

    _FIM_FLASH_FIRMWARE_VERSIONS versions = {};
    u16 found = 0;
    u16 chainDevice = 0;
    FimGetFlashFirmwareVersions(bytes, length, versions, &found, &chainDevice);

    // The patch step and the checksums on a copy of the data itself.
    std::vector<u8> copy(data);
    if (!copy.empty()) {
        _FimPatchImage(copy.data(), static_cast<u32>(copy.size()), device, types);
        FimUpdateFlashFwChecksumPnP(copy.data(), static_cast<u32>(copy.size()));
    }
    for (u32 offset = 0; offset < length;) {
        FIM_FLB_RECORD record;
        if (!_FimReadFlbRecord(bytes, length, offset, &record)) {
            break;
        }
        if (record.Next <= offset || record.Next > length) {
            __builtin_trap();
        }
        _FimRecordListsDevice(&record, device);
        offset = record.Next;
    }
    return 0;
}
