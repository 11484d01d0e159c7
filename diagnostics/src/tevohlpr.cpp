// The adapter list, the adapter node, its accessors and the multi-adapter
// list. List elements are always copies of a temporary node, so a caller
// never holds the scan's working node.
#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxamodules.h"
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"
#include "diagnostics/src/tevopacket.h"

#include <cstring>

_TEVO_TXRX_LIST_ENTRY Global_AdapterTxrxList[TEVO_TXRX_LIST_SIZE];
u32 Global_TxRxAdapterCount = 0;

namespace {

void* Allocate(u32 size) {
    return _OxaAllocateMemory(size, __FILE__, __LINE__);
}
void Free(void* pointer) {
    if (pointer != NULL) {
        _OxaFreeMemory(pointer, __FILE__, __LINE__);
    }
}

_ADAPTER_LIST_ELEMENT* Element(ADAPTER_NODE* node) {
    return reinterpret_cast<_ADAPTER_LIST_ELEMENT*>(node);
}

// The blocks an open node owns besides its handle.
void FreeNodeBlocks(ADAPTER_NODE* node) {
    Free(node->HwStats);
    node->HwStats = NULL;
    Free(node->PacketInfo);
    node->PacketInfo = NULL;
    _TevoFreeRegisterScriptStructure(node);
    Free(node->RxQueueStats);
    node->RxQueueStats = NULL;
}

// Writes a record into the node: the 140-byte form also rebuilds the PCI
// record, the 256-byte form is copied as it is.
void StoreRecord(ADAPTER_NODE* node, const void* record) {
    if (OxaIsDeviceAOxaDevice(record)) {
        memcpy(&node->OxaDevice, record, sizeof(OXA_DEVICE));
        OxaGetPciDeviceFromOxaDevice(&node->OxaDevice, &node->PciDevice);
    } else {
        memcpy(&node->PciDevice, record, sizeof(PCI_DEVICE));
    }
}

union DeviceRecord {
    OXA_DEVICE Oxa;
    PCI_DEVICE Pci;
};

const u32* LocationWords(const OXA_DEVICE_LOCATION* location) {
    return reinterpret_cast<const u32*>(location);
}

}  // namespace

// ---- Node ----

OXA_STATUS TevoInitializeAdapterNode(const u32 location[4], const void* record, u8 initialize, u32 flags,
                                     ADAPTER_NODE* node) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    node->InitFlags = flags;
    if (location != NULL && (location[0] != 0 || location[1] != 0)) {
        memcpy(&node->Location, location, sizeof(node->Location));
    }
    bool oxaForm;
    if (record != NULL) {
        oxaForm = OxaIsDeviceAOxaDevice(record);
        StoreRecord(node, record);
    } else {
        oxaForm = node->Location.Marker == OXA_DEVICE_MARKER;
    }
    if (initialize != 1) {
        return OXA_SUCCESS;
    }

    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "TEVO Initializing adapter\n");
    if (node->Handle != NULL) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Adapter needs to be released first\n");
        // The old opening's blocks go with its handle: the steps below
        // allocate them anew.
        FreeNodeBlocks(node);
        OxaReleaseAdapter(node->Handle);
        node->Handle = NULL;
    }
    const u32* words = LocationWords(&node->Location);
    const void* device = oxaForm ? static_cast<const void*>(&node->OxaDevice) : &node->PciDevice;
    OXA_STATUS status = OxaInitializeAdapter(words[0], words[1], words[2], words[3], device, &node->Handle, flags);
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "OxaInitializeAdapter returns %x\n", status);
    if (status != OXA_SUCCESS) {
        node->Handle = NULL;
        return status;
    }
    // The core keeps a word; in the 64-bit build that is the address's low
    // half, and nothing reads it back.
    OxaSetAdapterAppContext(node->Handle, static_cast<u32>(reinterpret_cast<uintptr_t>(node)));
    _TevoInitFuncPointers(&node->Location, node);
    if (node->FuncPointers.TevoFuncAllocateHwStats != NULL) {
        node->FuncPointers.TevoFuncAllocateHwStats(node);
    }
    if ((flags & (OXA_INIT_NVM_SETUP | OXA_INIT_FULL)) != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Reading MAC address\n");
        OxaReadAdapterMacAddress(node->Handle, node->PermanentMacAddress);
    }
    TevoUnregisterTxRxCallback(node);
    memset(&node->CorruptedPacket, 0, sizeof(node->CorruptedPacket));
    if ((flags & OXA_INIT_FULL) != 0) {
        _TevoShuffleRandomTable(node, 1);
        _TevoInitializePacketInfo(node);
        const u32 queues = OxaGetRxQueueCount(node->Handle);
        if (queues != 0) {
            node->RxQueueStats = static_cast<_TEVO_QUEUE_STATS*>(Allocate(queues * sizeof(_TEVO_QUEUE_STATS)));
        }
    }
    memset(&node->CachedLinkState, 0, sizeof(node->CachedLinkState));
    if (node->FuncPointers.TevoFuncAdapterSpecificInit != NULL) {
        return node->FuncPointers.TevoFuncAdapterSpecificInit(node, flags);
    }
    return OXA_SUCCESS;
}

OXA_STATUS TevoInitializeAdapter(u32 flags, ADAPTER_NODE* node) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u32 location[4];
    memcpy(location, &node->Location, sizeof(location));
    return TevoInitializeAdapterNode(location, NULL, 1, flags, node);
}

u32 TevoReleaseAdapter(ADAPTER_NODE* node) {
    if (node == NULL) {
        return 1;
    }
    Free(node->HwStats);
    node->HwStats = NULL;
    // The interrupt tests' DMA pages live in the driver's fixed tables.
    _TevoFreeInterruptResources(node);
    const OXA_STATUS status = OxaReleaseAdapter(node->Handle);
    node->Handle = NULL;
    FreeNodeBlocks(node);
    return status != OXA_SUCCESS ? 1 : 0;
}

OXA_STATUS TevoGenerateAdapterNode(const OXA_DEVICE_LOCATION* location, ADAPTER_NODE* node) {
    if (location == NULL || node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    memset(node, 0, sizeof(*node));
    OXA_DEVICE* oxaRecord = static_cast<OXA_DEVICE*>(Allocate(sizeof(OXA_DEVICE)));
    PCI_DEVICE* pciRecord = static_cast<PCI_DEVICE*>(Allocate(sizeof(PCI_DEVICE)));
    if (oxaRecord == NULL || pciRecord == NULL) {
        Free(oxaRecord);
        Free(pciRecord);
        return OXA_INVALID_PARAMETER;
    }
    const u32* words = LocationWords(location);
    const void* record;
    if (OxaIsDeviceLocationAOxaDeviceLocation(location)) {
        OxaGetDeviceInformation(words[0], words[1], words[2], words[3], oxaRecord);
        record = oxaRecord;
    } else {
        OxaGetPciDeviceInformation(words[0], words[1], words[2], words[3], pciRecord, 64);
        record = pciRecord;
    }
    const OXA_STATUS status = TevoInitializeAdapterNode(words, record, 0, 0, node);
    Free(oxaRecord);
    Free(pciRecord);
    return status;
}

OXA_STATUS TevoTestPeerSenderResponder(ADAPTER_NODE* node, const OXA_DEVICE_LOCATION* peer, u32* stop) {
    TxrxParameters* parameters = static_cast<TxrxParameters*>(Allocate(sizeof(TxrxParameters)));
    ADAPTER_NODE* peerNode = static_cast<ADAPTER_NODE*>(Allocate(sizeof(ADAPTER_NODE)));
    OXA_STATUS status = OXA_INVALID_PARAMETER;
    if (node != NULL && stop != NULL && peer != NULL && parameters != NULL && peerNode != NULL) {
        memset(parameters, 0, sizeof(*parameters));
        parameters->VerifyReceiveData = 1;
        parameters->GenerateRandomPacketData = 1;
        parameters->GenerateRandomPayloadData = 1;
        parameters->GenerateRandomPacketSize = 1;
        parameters->GenerateRandomPayloadSize = 1;
        parameters->ConfirmEveryTransmit = 1;
        parameters->AcceptBroadcastPackets = 1;
        parameters->CheckSourceMac = 1;
        parameters->PacketFormat = 0xFF020001u;
        parameters->PacketVerifyPercentage = 100;
        parameters->MinRandomPacketSize = 64;
        parameters->MaxRandomPacketSize = 1500;
        TevoGenerateAdapterNode(peer, peerNode);
        status = TevoInitializeAdapter(OXA_INIT_DIAGNOSTICS, peerNode);
        if (status == OXA_SUCCESS) {
            status = _TevoGenericTestPeerSenderResponder(node, peerNode, parameters, stop);
            TevoReleaseAdapter(peerNode);
        }
    }
    Free(parameters);
    Free(peerNode);
    return status;
}

// ---- Test table set-up ----

void _TevoInitFuncPointersToNull(ADAPTER_NODE* node) {
    if (node != NULL) {
        memset(&node->FuncPointers, 0, sizeof(node->FuncPointers));
    }
}

OXA_STATUS _TevoInitFuncPointers(const OXA_DEVICE_LOCATION* location, ADAPTER_NODE* node) {
    typedef OXA_STATUS (*Filler)(const OXA_DEVICE_LOCATION*, ADAPTER_NODE*);
    static const Filler kFillers[] = {TevoInitFuncPointersModule0, TevoInitFuncPointersModule1,
                                      TevoInitFuncPointersModule2, TevoInitFuncPointersModule3,
                                      TevoInitFuncPointersModule4};
    _TevoInitFuncPointersToNull(node);
    for (Filler filler : kFillers) {
        if (filler(location, node) == OXA_SUCCESS) {
            return OXA_SUCCESS;
        }
    }
    return TEVO_STATUS_FUNCTION_TABLE_INIT();
}

// ---- List ----

ADAPTER_NODE* _TevoAddAdapterToList(const ADAPTER_NODE* node, ADAPTER_NODE** head) {
    if (node == NULL || head == NULL) {
        return NULL;
    }
    _ADAPTER_LIST_ELEMENT* element = static_cast<_ADAPTER_LIST_ELEMENT*>(Allocate(sizeof(_ADAPTER_LIST_ELEMENT)));
    if (element == NULL) {
        return NULL;
    }
    memcpy(&element->Node, node, sizeof(*node));
    element->Next = NULL;
    if (*head == NULL) {
        *head = &element->Node;
    } else {
        _ADAPTER_LIST_ELEMENT* tail = Element(*head);
        while (tail->Next != NULL) {
            tail = tail->Next;
        }
        tail->Next = element;
    }
    return &element->Node;
}

ADAPTER_NODE* _TevoGetNextAdapter(ADAPTER_NODE* node) {
    if (node == NULL || Element(node)->Next == NULL) {
        return NULL;
    }
    return &Element(node)->Next->Node;
}

void TevoFreeAdapterList(ADAPTER_NODE** head) {
    if (head == NULL) {
        return;
    }
    _ADAPTER_LIST_ELEMENT* element = *head != NULL ? Element(*head) : NULL;
    while (element != NULL) {
        _ADAPTER_LIST_ELEMENT* next = element->Next;
        if (element->Node.Handle != NULL) {
            TevoReleaseAdapter(&element->Node);
        }
        Free(element);
        element = next;
    }
    *head = NULL;
}

ADAPTER_NODE* TevoGetNthAdapter(ADAPTER_NODE* head, u32 index) {
    ADAPTER_NODE* node = head;
    for (u32 i = 0; node != NULL && i < index; i++) {
        node = _TevoGetNextAdapter(node);
    }
    return node;
}

u32 TevoGetNumberOfAdaptersInList(ADAPTER_NODE* head) {
    u32 count = 0;
    for (ADAPTER_NODE* node = head; node != NULL; node = _TevoGetNextAdapter(node)) {
        count++;
    }
    return count;
}

ADAPTER_NODE* TevoGetAdapterNodeFromHandle(OXA_ADAPTER_HANDLE adapter, ADAPTER_NODE* head) {
    for (ADAPTER_NODE* node = head; node != NULL; node = _TevoGetNextAdapter(node)) {
        if (node->Handle == adapter) {
            return node;
        }
    }
    return NULL;
}

namespace {

// Describes (and with initialize 1 opens) a temporary node and appends its
// copy; the device is skipped when no memory is left.
void AppendDevice(ADAPTER_NODE** head, const u32* location, const void* record, u8 initialize, u32 flags) {
    ADAPTER_NODE* node = static_cast<ADAPTER_NODE*>(Allocate(sizeof(ADAPTER_NODE)));
    if (node == NULL) {
        return;
    }
    TevoInitializeAdapterNode(location, record, initialize, flags, node);
    if (_TevoAddAdapterToList(node, head) == NULL && node->Handle != NULL) {
        TevoReleaseAdapter(node);
    }
    Free(node);
}

bool SelectedByMode(u32 mode, const OXA_DEVICE_LOCATION* location, const OXA_DEVICE* record) {
    switch (mode) {
    case TEVO_LIST_ALL_DEVICES:
        return true;
    case TEVO_LIST_NETWORK_CLASS:
        return record->BaseClass == 2;
    case TEVO_LIST_SUPPORTED:
        return OxaIsSupportedDeviceLocation(location);
    default:
        return false;
    }
}

}  // namespace

void _TevoScanForAdapters(u32 mode, u8 initialize, ADAPTER_NODE** head) {
    if (head == NULL) {
        return;
    }
    if (*head != NULL) {
        TevoFreeAdapterList(head);
        *head = NULL;
    }
    u32 count = OxaGetDeviceCount();
    if (count == 0) {
        return;
    }
    OXA_DEVICE_LOCATION* locations = static_cast<OXA_DEVICE_LOCATION*>(Allocate(count * sizeof(OXA_DEVICE_LOCATION)));
    if (locations == NULL) {
        return;
    }
    if (OxaScanForDevices(locations, &count) != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "Unable to scan the bus\n");
        Free(locations);
        return;
    }
    for (u32 i = 0; i < count; i++) {
        const u32* words = LocationWords(&locations[i]);
        // Room for either form: a record its module left without the
        // marker is taken as a configuration image of 256 bytes.
        DeviceRecord record;
        memset(&record, 0, sizeof(record));
        const OXA_STATUS status = OxaGetDeviceInformation(words[0], words[1], words[2], words[3], &record.Oxa);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "OxaGetDeviceInformation failed %x!\n", status);
            continue;
        }
        if (SelectedByMode(mode, &locations[i], &record.Oxa)) {
            AppendDevice(head, words, &record, initialize, 0);
        }
    }
    Free(locations);
}

OXA_STATUS TevoGenerateAdapterList(u32 mode, u8 initialize, ADAPTER_NODE** head) {
    const OXA_STATUS notGenerated = TEVO_STATUS_LIST_NOT_GENERATED();
    if (head == NULL) {
        return notGenerated;
    }
    _TevoScanForAdapters(mode, initialize, head);
    return *head != NULL ? OXA_SUCCESS : notGenerated;
}

void _TevoScanForVirtualAdapters(OXA_ADAPTER_HANDLE adapter, ADAPTER_NODE** head) {
    if (head == NULL) {
        return;
    }
    if (*head != NULL) {
        TevoFreeAdapterList(head);
        *head = NULL;
    }
    // The counting call answers "Not enough space" with the count filled,
    // as it has no array to fill: the count is taken whatever it answers.
    u32 count = 0;
    OxaScanForEnabledVirtualDevices(adapter, NULL, &count);
    if (count == 0) {
        return;
    }
    OXA_DEVICE_LOCATION* locations = static_cast<OXA_DEVICE_LOCATION*>(Allocate(count * sizeof(OXA_DEVICE_LOCATION)));
    if (locations == NULL) {
        return;
    }
    if (OxaScanForEnabledVirtualDevices(adapter, locations, &count) != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "Unable to scan the bus\n");
        Free(locations);
        return;
    }
    for (u32 i = 0; i < count; i++) {
        const u32* words = LocationWords(&locations[i]);
        // Room for either form: a record its module left without the
        // marker is taken as a configuration image of 256 bytes.
        DeviceRecord record;
        memset(&record, 0, sizeof(record));
        const OXA_STATUS status = OxaGetDeviceInformation(words[0], words[1], words[2], words[3], &record.Oxa);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "OxaGetDeviceInformation failed %x!\n", status);
            continue;
        }
        AppendDevice(head, words, &record, 1, 0);
    }
    Free(locations);
}

OXA_STATUS TevoGenerateVirtualAdapterList(OXA_ADAPTER_HANDLE adapter, ADAPTER_NODE** head) {
    const OXA_STATUS notGenerated = TEVO_STATUS_LIST_NOT_GENERATED();
    if (head == NULL) {
        return notGenerated;
    }
    _TevoScanForVirtualAdapters(adapter, head);
    return *head != NULL ? OXA_SUCCESS : notGenerated;
}

ADAPTER_NODE* TevoFindAndInitVfs(ADAPTER_NODE* node, u32 count) {
    if (node == NULL) {
        return NULL;
    }
    ADAPTER_NODE* head = NULL;
    if (TevoGenerateVirtualAdapterList(node->Handle, &head) != OXA_SUCCESS) {
        return head;
    }
    const u32 listed = TevoGetNumberOfAdaptersInList(head);
    const u32 limit = count < listed ? count : listed;
    for (u32 i = 0; i < limit; i++) {
        ADAPTER_NODE* vf = TevoGetNthAdapter(head, i);
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, " Found VF #%d at %d/%d.%d\n", i, vf->Location.Bus,
                            vf->Location.DeviceFunction & 0x7F, vf->Location.DeviceFunction >> 7);
        const OXA_STATUS status = TevoInitializeAdapter(OXA_INIT_DIAGNOSTICS, vf);
        if (status != OXA_SUCCESS) {
            const char* text = OxaGetStatusCodeDescription(status);
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, " Couldn't init VF adapter #%d. Failed code 0x%08x, %s", i,
                                status, text != NULL ? text : "");
        }
    }
    return head;
}

ADAPTER_NODE* TevoAddDeviceLocationToList(ADAPTER_NODE** head, const u32 location[4], const OXA_DEVICE* record,
                                          u8 initialize, u32 flags) {
    if (head == NULL || location == NULL) {
        return NULL;
    }
    ADAPTER_NODE* node = static_cast<ADAPTER_NODE*>(Allocate(sizeof(ADAPTER_NODE)));
    // Room for either form, so that a record without the marker (taken as
    // a configuration image) is never read past its 140 bytes.
    DeviceRecord* read = static_cast<DeviceRecord*>(Allocate(sizeof(DeviceRecord)));
    ADAPTER_NODE* appended = NULL;
    if (node != NULL && read != NULL) {
        if (record == NULL) {
            OxaGetDeviceInformation(location[0], location[1], location[2], location[3], &read->Oxa);
        } else {
            memcpy(&read->Oxa, record, sizeof(OXA_DEVICE));
        }
        TevoInitializeAdapterNode(location, read, initialize, flags, node);
        StoreRecord(node, read);
        appended = _TevoAddAdapterToList(node, head);
        if (appended == NULL && node->Handle != NULL) {
            TevoReleaseAdapter(node);
        }
    }
    Free(read);
    Free(node);
    return appended;
}

ADAPTER_NODE* TevoAddPciLocationToList(ADAPTER_NODE** head, const u32 location[4], const PCI_DEVICE* record,
                                       u8 initialize, u32 flags) {
    if (head == NULL || location == NULL) {
        return NULL;
    }
    ADAPTER_NODE* node = static_cast<ADAPTER_NODE*>(Allocate(sizeof(ADAPTER_NODE)));
    PCI_DEVICE* read = static_cast<PCI_DEVICE*>(Allocate(sizeof(PCI_DEVICE)));
    ADAPTER_NODE* appended = NULL;
    if (node != NULL && read != NULL) {
        if (record == NULL) {
            OxaGetPciDeviceInformation(location[0], location[1], location[2], location[3], read, 64);
            record = read;
        }
        TevoInitializeAdapterNode(location, record, initialize, flags, node);
        StoreRecord(node, record);
        appended = _TevoAddAdapterToList(node, head);
        if (appended == NULL && node->Handle != NULL) {
            TevoReleaseAdapter(node);
        }
    }
    Free(read);
    Free(node);
    return appended;
}

// ---- Accessors ----

OXA_ADAPTER_HANDLE TevoGetAdapterHandle(ADAPTER_NODE* node) {
    return node != NULL ? node->Handle : NULL;
}
u8* TevoGetPermanentNetAddress(ADAPTER_NODE* node) {
    return node != NULL ? node->PermanentMacAddress : NULL;
}
u32 TevoGetCurrentTestStatus(ADAPTER_NODE* node) {
    return node != NULL ? node->CurrentTestStatus : 0;
}
TEVO_DIAGS_STATS* TevoGetDiagsStatsStruct(ADAPTER_NODE* node) {
    return node != NULL ? &node->Stats : NULL;
}
void* TevoGetHardwareStatsStruct(ADAPTER_NODE* node) {
    return node != NULL ? node->HwStats : NULL;
}
OXA_DEVICE_LOCATION* TevoGetDeviceLocationStruct(ADAPTER_NODE* node) {
    return node != NULL ? &node->Location : NULL;
}
PCI_DEVICE* TevoGetDeviceInfoStruct(ADAPTER_NODE* node) {
    return node != NULL ? &node->PciDevice : NULL;
}
OXA_INIT_FLAGS TevoGetOxaInitFlags(ADAPTER_NODE* node) {
    return node != NULL ? node->InitFlags : 0;
}
OXA_LINK_STATE* TevoGetCachedLinkState(ADAPTER_NODE* node) {
    return node != NULL ? &node->CachedLinkState : NULL;
}
_TEVO_TXRX_LIST_ENTRY* TevoGetAdapterMultiTxrxList(void) {
    return Global_AdapterTxrxList;
}
u32 TevoGetAdapterMultiTxrxListSize(void) {
    return Global_TxRxAdapterCount;
}

// ---- Multi-adapter list ----

OXA_STATUS TevoClearTxRxList(void) {
    for (_TEVO_TXRX_LIST_ENTRY& entry : Global_AdapterTxrxList) {
        entry.Node = NULL;
        memset(entry.MacAddress, 0, sizeof(entry.MacAddress));
        entry.Parameter = 0;
    }
    Global_TxRxAdapterCount = 0;
    return OXA_SUCCESS;
}

OXA_STATUS TevoAddAdapterToTxRxList(ADAPTER_NODE* node, const u8 mac[6], u32 parameter) {
    if (node == NULL || mac == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (Global_TxRxAdapterCount >= TEVO_TXRX_LIST_SIZE) {
        return TEVO_STATUS_TXRX_LIST_FULL();
    }
    _TEVO_TXRX_LIST_ENTRY& entry = Global_AdapterTxrxList[Global_TxRxAdapterCount];
    entry.Node = node;
    memcpy(entry.MacAddress, mac, sizeof(entry.MacAddress));
    entry.Parameter = parameter;
    entry.NoLink = 0;
    Global_TxRxAdapterCount++;
    return OXA_SUCCESS;
}
