// Fuzzes the register-script parser: the input is the script file. Every
// step it keeps has a known operation and memory type and a line that was
// read; a failure names a line that was read; the list is freed whole.
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoengine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ADAPTER_NODE node;
    if (size == 0) {
        return 0;
    }
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (file == nullptr) {
        return 0;
    }
    // Reads take at most 255 characters, so the lines read are at most
    // the line feeds plus one per 255 bytes, plus one.
    u32 reads = 1;
    for (size_t i = 0; i < size; i++) {
        reads += data[i] == '\n' ? 1 : 0;
    }
    reads += static_cast<u32>(size / 255);
    const u32 liveBefore = Global_OxaLiveAllocations;
    u32 line = 0;
    const OXA_STATUS status = _TevoParseOpenScriptFile(&node, file, &line);
    fclose(file);
    if (status != OXA_SUCCESS && (line == 0 || line > reads)) {
        __builtin_trap();
    }
    u32 previous = 0;
    for (const _TEVO_REGISTER_SCRIPT_NODE* s = node.RegisterScript; s != nullptr; s = s->Next) {
        const bool delay = s->Operation == TEVO_SCRIPT_DELAY && s->MemoryType == TEVO_SCRIPT_CSR && s->Offset == 0 &&
                           s->Mask == 0xFFFFFFFFu;
        const bool access = s->Operation >= TEVO_SCRIPT_READ && s->Operation <= TEVO_SCRIPT_WRITE &&
                            s->MemoryType >= TEVO_SCRIPT_CSR && s->MemoryType <= TEVO_SCRIPT_MSIX;
        if ((!delay && !access) || s->Line <= previous || s->Line > reads ||
            (status != OXA_SUCCESS && s->Line >= line)) {
            __builtin_trap();
        }
        previous = s->Line;
    }
    _TevoFreeRegisterScriptStructure(&node);
    if (node.RegisterScript != nullptr || Global_OxaLiveAllocations != liveBefore) {
        __builtin_trap();
    }
    return 0;
}
