// The set-up and service calls of the test API: register scripts, test
// filters and security associations with generated values, the interrupt
// tests' DMA pages, the flash check, per-queue receive counting, the reset
// loop, command frames and the forwarders into the test engine and the
// IEEE conformance tests.
#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaoffload.h"
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"
#include "diagnostics/src/tevopacket.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- The engine's and the IEEE tests' entry points ----

namespace {

OXA_STATUS NotYet() {
    return OXA_STATUS_NOT_IMPLEMENTED();
}
// The public call hands the entries over untyped with a signed count.
OXA_STATUS GenericTestAdapterRegistersWithMatrix(ADAPTER_NODE* node, void* matrix, i32 entries, u32* stop) {
    return _TevoGenericTestAdapterRegistersWithMatrix(node, static_cast<_TEVO_REGISTER_MATRIX_ENTRY*>(matrix),
                                                      entries > 0 ? static_cast<u32>(entries) : 0, stop);
}
OXA_STATUS HssSetLanes(ADAPTER_NODE*, i32) {
    return NotYet();
}
OXA_STATUS HssGetLanes(ADAPTER_NODE*, u8*) {
    return NotYet();
}
OXA_STATUS HssRunTest(ADAPTER_NODE*, u32, u32, u32, u32*) {
    return NotYet();
}
OXA_STATUS RunIeeeTest(ADAPTER_NODE*, u32, u32*) {
    return NotYet();
}

}  // namespace

_TEVO_ENGINE_CALLS Global_TevoEngineCalls = {
    _TevoParseOpenScriptFile,
    _TevoTestRegistersFromScriptStructure,
    _TevoGenericMultiQueueReceive,
    _TevoSendCommandPacket,
    GenericTestAdapterRegistersWithMatrix,
    _TevoGenericTestTimeToLink,
    _TevoTestForSpanningTree,
    HssSetLanes,
    HssGetLanes,
    HssRunTest,
    RunIeeeTest,
    _TevoGenericTestTransmitAndReceiveLockStep,
    _TevoGenericTestDualAdapterSenderResponder,
    _TevoLaunchMultipleAdapterExternalLoopback,
    _TevoGenericTestMultipleAdapterTransmitAndReceive,
    _TevoFindResponder,
    _TevoGenericTransmitToSenderLockStep,
    _TevoGenericPerformSmartBerTransmit,
    _TevoGenericPerformSmartBerReceive,
};
const _TEVO_ENGINE_CALLS Global_TevoEngineStandIns = Global_TevoEngineCalls;

#define TEVO_STATUS_FLASH_TEST_FAILED() OxaMakeCode(3, OXA_FACILITY_DIAGNOSTICS, 0x8015, "The flash test failed")

// ---- Register scripts ----

OXA_STATUS TevoParseScriptFile(ADAPTER_NODE* node, const char* path, u32* line) {
    if (node == NULL || path == NULL) {
        return OXA_SUCCESS;
    }
    FILE* file = fopen(path, "r");
    if (file == NULL) {
        OxaMaskedDebugPrint(0x900000u, "Cannot open script file '%s'\n", path);
        return TEVO_STATUS_SCRIPT_SYNTAX();
    }
    _TevoFreeRegisterScriptStructure(node);
    const OXA_STATUS status = Global_TevoEngineCalls.ParseOpenScriptFile(node, file, line);
    fclose(file);
    return status;
}

OXA_STATUS TevoTestRegistersFromScriptStructure(ADAPTER_NODE* node, u32* offset, u32* value, u32* line) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return Global_TevoEngineCalls.TestRegistersFromScriptStructure(node, offset, value, line);
}

OXA_STATUS TevoTestRegistersFromScriptFile(ADAPTER_NODE* node, const char* path, u32* offset, u32* value, u32* line) {
    const OXA_STATUS status = TevoParseScriptFile(node, path, line);
    if (status != OXA_SUCCESS) {
        if (line != NULL) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Parsing register script file failed line %d\n", *line);
        }
        return status;
    }
    return TevoTestRegistersFromScriptStructure(node, offset, value, line);
}

// ---- Test filters and security associations ----

namespace {

void PutWord(u8* p, u32 v) {
    memcpy(p, &v, 4);
}
void PutHalf(u8* p, u16 v) {
    memcpy(p, &v, 2);
}
u32 Random32() {
    return static_cast<u32>(rand());
}

}  // namespace

OXA_STATUS TevoInitMultiple5TupleFilters(ADAPTER_NODE* node, _OXA_TUPLE_PARAMS* parameters) {
    if (node == NULL || parameters == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    const u32 capacity = OxaGetFilterCount(handle, OXA_FILTER_KIND_TUPLE);
    u32 queues = OxaGetRxQueueCount(handle);
    // An adapter that reports no queue still receives on one.
    if (queues == 0) {
        queues = 1;
    }
    u8* record = reinterpret_cast<u8*>(parameters);
    const u32 n = record[OXA_TUPLE_PARAMS_FILTER_COUNT];
    if (n != 0) {
        // The entry array holds capacity filters.
        if (n > capacity) {
            return OXA_STATUS_NOT_ENOUGH_SPACE();
        }
        if (parameters->Entries == NULL) {
            parameters->Entries = _OxaAllocateMemory(capacity * OXA_TUPLE_FILTER_BYTES, __FILE__, __LINE__);
            if (parameters->Entries == NULL) {
                return OXA_STATUS_RESOURCE_ALLOCATION();
            }
            memset(parameters->Entries, 0, capacity * OXA_TUPLE_FILTER_BYTES);
        }
        u8* entries = static_cast<u8*>(parameters->Entries);
        const u32 stored = reinterpret_cast<const u8*>(&handle->TupleParams)[OXA_TUPLE_PARAMS_FILTER_COUNT];
        for (u32 i = n; i < stored && i < capacity; i++) {
            memset(entries + i * OXA_TUPLE_FILTER_BYTES, 0, OXA_TUPLE_FILTER_BYTES);
        }
        for (u32 i = stored; i < n; i++) {
            u8* e = entries + i * OXA_TUPLE_FILTER_BYTES;
            PutWord(e, Random32());
            PutWord(e + 4, Random32());
            PutHalf(e + 8, static_cast<u16>(rand()));
            PutHalf(e + 10, static_cast<u16>(rand()));
            e[12] = static_cast<u8>(i % 3);
            e[13] = static_cast<u8>(i % queues);
            e[14] = static_cast<u8>(i % 31);
            e[15] = static_cast<u8>(i % 7 + 1);
            e[16] = 1;
            e[17] = 0;
        }
    }
    OxaSetTupleParams(handle, parameters, 1);
    return OXA_SUCCESS;
}

OXA_STATUS TevoInitMultipleIpSecSa(ADAPTER_NODE* node, _OXA_IPSEC_PARAMS* parameters) {
    if (node == NULL || parameters == NULL || parameters->SaTable == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    const u32 max = OxaGetIpSecMaxSecurityAssociations(handle);
    const u32 n = parameters->SaCount;
    if (n != 0) {
        // The caller's table holds max rows.
        if (n > max) {
            return OXA_STATUS_NOT_ENOUGH_SPACE();
        }
        u8* table = static_cast<u8*>(parameters->SaTable);
        const u32 stored = handle->IpSecParams.SaCount;
        for (u32 i = n; i < stored && i < max; i++) {
            memset(table + i * OXA_IPSEC_SA_BYTES, 0, OXA_IPSEC_SA_BYTES);
        }
        for (u32 i = stored; i < n; i++) {
            u8* row = table + i * OXA_IPSEC_SA_BYTES;
            for (u32 w = 0; w < 5; w++) {
                PutWord(row + 4 * w, Random32());
            }
            const u32 destination = Random32();
            PutWord(row + 32, max == 256 ? destination : destination & 0x7Fu);
            PutWord(row + 36, Random32());
            PutWord(row + 40, i % 3);
            PutWord(row + 44, i);
            PutWord(row + 48, i);
            row[52] = 0;
            row[53] = 0;
        }
    }
    OxaSetIpSecParams(handle, parameters);
    return OXA_SUCCESS;
}

// ---- Interrupt-test resources ----

void _TevoFreeInterruptResources(ADAPTER_NODE* node) {
    if (node == NULL) {
        return;
    }
    if (node->MsixVectors != NULL) {
        _OxaFreeMemory(node->MsixVectors, __FILE__, __LINE__);
        node->MsixVectors = NULL;
    }
    if (node->MsixMessagePage != NULL) {
        _OxaFreeDeviceDmaMemory(node->Handle, reinterpret_cast<OXA_UPTR>(node->MsixMessagePage), __FILE__, __LINE__);
        node->MsixMessagePage = NULL;
    }
    if (node->MsiMessagePage != NULL) {
        _OxaFreeDeviceDmaMemory(node->Handle, reinterpret_cast<OXA_UPTR>(node->MsiMessagePage), __FILE__, __LINE__);
        node->MsiMessagePage = NULL;
        node->MsiMessagePageBusAddress = 0;
    }
    node->MsixVectorCount = 0;
}

void TevoSetExtendedInterruptCapabilities(ADAPTER_NODE* node) {
    if (node == NULL) {
        return;
    }
    // The pages live in the driver's fixed DMA table: the earlier ones go
    // back before new ones are made.
    _TevoFreeInterruptResources(node);
    OXA_ADAPTER_HANDLE handle = node->Handle;
    u32 mask = 0;
    u8 enabled = 0;
    if (OxaGetMsiXCapabilities(handle, &mask, &node->MsixTableLocation, &node->MsixTableOffset,
                               &node->MsixCapabilityOffset, &enabled) == OXA_SUCCESS &&
        enabled != 0) {
        u32 count = 0;
        for (u32 b = 0; b < 32; b++) {
            count += (mask >> b) & 1u;
        }
        _TEVO_MSIX_VECTOR* vectors = count != 0 ? static_cast<_TEVO_MSIX_VECTOR*>(_OxaAllocateMemory(
                                                      count * sizeof(_TEVO_MSIX_VECTOR), __FILE__, __LINE__))
                                                : NULL;
        u64 bus = 0;
        const OXA_UPTR page =
            vectors != NULL ? _OxaAllocateDeviceDmaMemory(handle, 4096, 4096, &bus, __FILE__, __LINE__) : 0;
        if (vectors != NULL && page == 0) {
            _OxaFreeMemory(vectors, __FILE__, __LINE__);
            vectors = NULL;
        }
        if (vectors != NULL) {
            u32 j = 0;
            for (u32 b = 0; b < 32; b++) {
                if (((mask >> b) & 1u) == 0) {
                    continue;
                }
                vectors[j].MessageBusAddress = bus + 4u * j;
                vectors[j].MessageSlot = reinterpret_cast<u32*>(page + 4u * j);
                vectors[j].InvertedMaskBit = ~(1u << b);
                vectors[j].MaskBit = 1u << b;
                j++;
            }
            node->MsixVectors = vectors;
            node->MsixMessagePage = reinterpret_cast<void*>(page);
            node->MsixVectorCount = count;
        }
    }
    u8 msi = 0;
    if (OxaGetMsiCapabilities(handle, &node->MsiCapabilityOffset, &msi) == OXA_SUCCESS && msi != 0) {
        u64 bus = 0;
        const OXA_UPTR page = _OxaAllocateDeviceDmaMemory(handle, 4096, 4096, &bus, __FILE__, __LINE__);
        if (page != 0) {
            node->MsiMessagePage = reinterpret_cast<void*>(page);
            node->MsiMessagePageBusAddress = bus;
        }
    }
}

// ---- Flash ----

OXA_STATUS TevoTestFlash(ADAPTER_NODE* node) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_FLASH_INFO info;
    memset(&info, 0, sizeof(info));
    OxaGetFlashInfoStructure(node->Handle, &info);
    if (info.PhysicalAddress == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                            "Flash test was not run because the flash memory BAR is not present\n");
        return TEVO_STATUS_NOT_SUPPORTED();
    }
    if (info.Size != 0) {
        return OXA_SUCCESS;
    }
    OxaMaskedDebugPrint(0x900000u, "Flash test failed because flash was unknown\n");
    OxaMaskedDebugPrint(0x900000u, " FlashID: 0x%04x\n", static_cast<u32>(info.ChipId & 0xFFFFu));
    OxaMaskedDebugPrint(0x900000u, " Flash Size: 0x%08x\n", info.Size);
    return TEVO_STATUS_FLASH_TEST_FAILED();
}

// ---- Multi-queue receive ----

u64 TevoGetPacketsCountReceivedOnQueue(ADAPTER_NODE* node, u32 queue) {
    if (node == NULL || node->RxQueueStats == NULL || queue >= OxaGetRxQueueCount(node->Handle)) {
        return 0;
    }
    return node->RxQueueStats[queue].Frames;
}

u32 TevoEnableMultiQueueReceiveOnQueue(ADAPTER_NODE* node, u32 queue) {
    if (node == NULL || node->RxQueueStats == NULL) {
        return 1;
    }
    const u32 n = OxaGetRxQueueCount(node->Handle);
    if (queue == 0xFFFFFFFEu) {
        for (u32 q = 0; q < n; q++) {
            node->RxQueueStats[q].InUse = 0;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Cleared RX all queues for multi queue rx function\n");
    } else if (queue == 0xFFFFFFFFu) {
        for (u32 q = 0; q < n; q++) {
            node->RxQueueStats[q].InUse = 1;
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Enabling RX queue %d for multi queue rx function\n", q);
        }
    } else if (queue < n) {
        node->RxQueueStats[queue].InUse = 1;
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Enabling RX queue %d for multi queue rx function\n", queue);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Cannot enable queue 0x%08x. Invalid range\n", queue);
    }
    return 1;
}

OXA_STATUS TevoMultiQueueReceive(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, u32* result) {
    if (node == NULL || node->RxQueueStats == NULL || result == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 n = OxaGetRxQueueCount(node->Handle);
    bool any = false;
    for (u32 q = 0; q < n; q++) {
        any = any || node->RxQueueStats[q].InUse != 0;
    }
    if (!any) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "TevoMultiQueueReceive exiting. No queues enabled\n");
        return OXA_INVALID_PARAMETER;
    }
    if (link != NULL) {
        OxaResetLink(node->Handle, link, NULL);
    }
    TevoClearAdapterStatistics(node);
    return Global_TevoEngineCalls.GenericMultiQueueReceive(node, result);
}

// ---- Reset loop ----

OXA_STATUS TevoPerformResetLoop(ADAPTER_NODE* node, u32* stop, u32* count) {
    if (node == NULL || stop == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (count != NULL) {
        *count = 0;
    }
    *stop = 0;
    // Only another party ends the loop, by writing 1 into *stop.
    volatile u32* flag = stop;
    do {
        OxaResetAdapter(node->Handle);
        if (count != NULL) {
            (*count)++;
        }
    } while (*flag != 1);
    return OXA_SUCCESS;
}

// ---- Command frames and forwarders ----

OXA_STATUS TevoSendCommandPacket(ADAPTER_NODE* node, const u8* destinationMac, u32 command, const u8* data,
                                 u32 dataLength) {
    // The command frame holds TEVO_COMMAND_DATA_BYTES of data.
    if (node == NULL || destinationMac == NULL || dataLength > TEVO_COMMAND_DATA_BYTES) {
        return OXA_INVALID_PARAMETER;
    }
    return Global_TevoEngineCalls.SendCommandPacket(node, destinationMac, command, data, dataLength);
}

OXA_STATUS TevoSetIeeeHssLanes(ADAPTER_NODE* node, i32 lanes) {
    return node == NULL ? OXA_INVALID_PARAMETER : Global_TevoEngineCalls.IeeeHssSetLanes(node, lanes);
}

OXA_STATUS TevoGetIeeeHssLanes(ADAPTER_NODE* node, u8* lanes) {
    return node == NULL ? OXA_INVALID_PARAMETER : Global_TevoEngineCalls.IeeeHssGetLanes(node, lanes);
}

OXA_STATUS TevoPerformIeeeHssTest(ADAPTER_NODE* node, u32 test, u32 first, u32 second, u32* stop) {
    if (node == NULL || stop == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return Global_TevoEngineCalls.IeeeHssRunTest(node, test, first, second, stop);
}

OXA_STATUS TevoPerformIeeeTest(ADAPTER_NODE* node, u32 test, u32* stop) {
    if (node == NULL || stop == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return Global_TevoEngineCalls.IeeeRunTest(node, test, stop);
}

OXA_STATUS TevoTestAdapterRegistersWithMatrix(ADAPTER_NODE* node, void* matrix, i32 entries, u32* stop) {
    if (node == NULL || matrix == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u32 local = 0;
    return Global_TevoEngineCalls.GenericTestAdapterRegistersWithMatrix(node, matrix, entries,
                                                                        stop != NULL ? stop : &local);
}

OXA_STATUS TevoTestTimeToLink(ADAPTER_NODE* node, u32, u32* stop) {
    if (node == NULL) {
        return 0;
    }
    // The engine takes link settings, which a u32 cannot carry in the
    // 64-bit build: it measures with the port's current ones. Its -1 (no
    // link) comes back as 0xFFFFFFFF.
    return static_cast<u32>(Global_TevoEngineCalls.GenericTestTimeToLink(node, NULL, stop));
}

OXA_STATUS TevoTestForSpanningTree(ADAPTER_NODE* node, u32 timeout, u8* found, u32* stop) {
    return Global_TevoEngineCalls.TestForSpanningTree(node, timeout, found, stop);
}
