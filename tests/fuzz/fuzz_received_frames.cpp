// Fuzzes what the diagnostics read from received frames and blast files:
// the payload search of network-order frames (which runs the layer-2,
// layer-3, layer-4, SCTP and RPC walkers) and the blast-file reader. The
// frame is copied into a buffer of exactly its length, so the sanitizer
// sees any read past it.
#include "diagnostics/src/tevopacket.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const size_t length = size - 1 > 0xFFFF ? 0xFFFF : size - 1;
    if ((data[0] & 1) == 0) {
        std::vector<u8> frame(data + 1, data + 1 + length);
        u64 history = 0;
        const u16 offset = _TevoFindDataOffsetInNwByteOrderedPacket(frame.empty() ? nullptr : frame.data(),
                                                                    static_cast<u16>(length), &history);
        if (offset > length) {
            __builtin_trap();
        }
        if (length >= 2) {
            const u16 at = static_cast<u16>(frame[0] % length);
            _TevoGetSctpHdrLenWithChunksFromPacket(frame.data(), static_cast<u16>(length), at);
        }
        return 0;
    }
    // Blast file: the maximum from the first byte, the text from the rest.
    std::vector<u8> text(data + 1, data + 1 + length);
    FILE* file = fmemopen(text.empty() ? nullptr : text.data(), text.size(), "r");
    if (file == nullptr) {
        return 0;
    }
    const u32 maximum = data[0] >> 1;
    std::vector<u8> frame(maximum + 1, 0xEE);
    for (int i = 0; i < 3; i++) {
        const u16 n = _TevoReadOneBlastPacket(file, frame.data(), maximum);
        if (n > maximum || frame[maximum] != 0xEE) {
            __builtin_trap();
        }
    }
    fclose(file);
    return 0;
}
