// The engine services the framework runs. The engine's loops build on
// these; until they exist the peer test answers "Not Implemented".
#include "diagnostics/src/tevoengine.h"

#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoapi.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {
bool g_seeded = false;
}

void _TevoSeedRandomNumberGenerator(void) {
    if (!g_seeded) {
        g_seeded = true;
        srand(static_cast<unsigned>(time(NULL)));
    }
}

u32 Global_Crc32Table[256];

u32 _TevoCrc32Reflect(u32 value, u8 bitCount) {
    u32 result = 0;
    for (u32 bit = 0; bit < bitCount && bit < 32; bit++) {
        if ((value >> bit) & 1u) {
            result |= 1u << (bitCount - 1 - bit);
        }
    }
    return result;
}

void _TevoCrc32InitTable(void) {
    for (u32 i = 0; i < 256; i++) {
        u32 r = _TevoCrc32Reflect(i, 8) << 24;
        for (u32 step = 0; step < 8; step++) {
            const bool top = (r & 0x80000000u) != 0;
            r <<= 1;
            if (top) {
                r ^= 0xEDB88320u;
            }
        }
        Global_Crc32Table[i] = _TevoCrc32Reflect(r, 32);
    }
}

u32 _TevoCrc32Calculate(const void* data, u32 length) {
    if (length == 0 || data == NULL) {
        return 0;
    }
    if (Global_Crc32Table[1] == 0) {
        _TevoCrc32InitTable();
    }
    const u8* bytes = static_cast<const u8*>(data);
    u32 crc = 0xFFFFFFFFu;
    for (u32 i = 0; i < length; i++) {
        crc = (crc >> 8) ^ Global_Crc32Table[(crc ^ bytes[i]) & 0xFFu];
    }
    return ~crc;
}

void _TevoShuffleRandomTable(ADAPTER_NODE* node, u8 fill) {
    if (node == NULL) {
        return;
    }
    _TevoSeedRandomNumberGenerator();
    if (fill == 1) {
        for (u32 i = 0; i < 256; i++) {
            node->RandomTable[i] = static_cast<u8>(i);
        }
    }
    for (u32 i = 0; i < 1024; i++) {
        // The first index is drawn first: the order of the two draws decides
        // the permutation a seed gives.
        const u32 a = static_cast<u32>(rand()) & 0xFF;
        const u32 b = static_cast<u32>(rand()) & 0xFF;
        const u8 swap = node->RandomTable[a];
        node->RandomTable[a] = node->RandomTable[b];
        node->RandomTable[b] = swap;
    }
}

OXA_STATUS _TevoGetDefaultLinkSettings(ADAPTER_NODE* node, OXA_LINK_SETTINGS* settings) {
    if (node == NULL || settings == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    memset(settings, 0, sizeof(*settings));
    if (node->FuncPointers.TevoFuncGetDefaultLinkSettings == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    return node->FuncPointers.TevoFuncGetDefaultLinkSettings(node, settings);
}

OXA_STATUS _TevoStartAdapterForTest(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link,
                                    u8 unitsOn) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    OXA_STATUS result = OXA_SUCCESS;
    if (parameters != NULL) {
        if (parameters->GenerateRandomPacketData == 1 || parameters->GenerateRandomPayloadData == 1) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Shuffling the random data table\n");
            _TevoShuffleRandomTable(node, 0);
        }
        if (parameters->DontResetAdapter != 1) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Resetting adapter for test\n");
            OxaResetAdapter(handle);
        } else if (parameters->DontStartAdapter != 1) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Starting adapter for test\n");
            OxaStartAdapter(handle);
        }
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Resetting adapter for test\n");
        OxaResetAdapter(handle);
    }
    if (link != NULL) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Resetting link for test\n");
        OxaResetLink(handle, link, NULL);
    }
    if (parameters != NULL && OxaSetOffloadMode(handle, parameters->OffloadMode) != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Setting the offload mode failed\n");
        result = OXA_INVALID_PARAMETER;
    }
    memset(&node->CachedLinkState, 0, sizeof(node->CachedLinkState));
    if (unitsOn == 1) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Enabling transmit and receive units\n");
        OxaSetTransmitUnit(handle, 1);
        OxaSetReceiveUnit(handle, 1);
    }
    return result;
}

OXA_STATUS _TevoGenericClearMultiQueueStats(ADAPTER_NODE* node) {
    if (node == NULL || node->RxQueueStats == NULL || node->Handle == NULL) {
        return OXA_SUCCESS;
    }
    const u32 count = OxaGetRxQueueCount(node->Handle);
    for (u32 i = 0; i < count; i++) {
        node->RxQueueStats[i].Frames = 0;
    }
    return OXA_SUCCESS;
}

OXA_STATUS _TevoFreeRegisterScriptStructure(ADAPTER_NODE* node) {
    if (node == NULL) {
        return OXA_SUCCESS;
    }
    _TEVO_REGISTER_SCRIPT_NODE* step = node->RegisterScript;
    while (step != NULL) {
        _TEVO_REGISTER_SCRIPT_NODE* next = step->Next;
        _OxaFreeMemory(step, __FILE__, __LINE__);
        step = next;
    }
    node->RegisterScript = NULL;
    return OXA_SUCCESS;
}
