// The public adapter API: the handle table, adapter open and release, and
// the dispatchers of the operation table.
#include "device_i.h"

#include "devicegen_i.h"
#include "oxacodes.h"
#include "oxadebug.h"
#include "oxamodules.h"
#include "oxaos.h"
#include "pci_i.h"

#include <cstring>

OXA_ADAPTER_HANDLE Global_OxaAdapters[OXA_MAX_ADAPTERS];

void _OxaClearAdapterTable(void) {
    memset(Global_OxaAdapters, 0, sizeof(Global_OxaAdapters));
}

BOOLEAN _OxaIsHandleValidFunc(const void* p, const char*, u32) {
    if (p == NULL) {
        return FALSE;
    }
    for (u32 i = 0; i < OXA_MAX_ADAPTERS; i++) {
        if (Global_OxaAdapters[i] == p) {
            return TRUE;
        }
    }
    return FALSE;
}

#define OXA_HANDLE_IS_VALID(adapter) _OxaIsHandleValidFunc((adapter), __FILE__, __LINE__)

// The text of a status for a trace line; a status without one prints none.
static const char* _OxaStatusText(OXA_STATUS status) {
    const char* text = OxaGetStatusCodeDescription(status);
    return text != NULL ? text : "";
}

// ---- The dispatchers made from the slot table ----

#define OXA_DISPATCHER_BODY(Name, Ret, Args, Bad, Empty, Check, QueueTest) \
    {                                                                      \
        typedef Ret OxaResult;                                             \
        if (!OXA_HANDLE_IS_VALID(Adapter) QueueTest) {                     \
            return static_cast<OxaResult>(OXA_RESULT_##Bad);               \
        }                                                                  \
        Check if (Adapter->Functions.Name == NULL) {                       \
            return static_cast<OxaResult>(OXA_RESULT_##Empty);             \
        }                                                                  \
        return Adapter->Functions.Name Args;                               \
    }

#define OXA_DISPATCHER_GEN(Name, Ret, Pub, Params, Args, Bad, Empty, Check) \
    Ret Pub Params OXA_DISPATCHER_BODY(Name, Ret, Args, Bad, Empty, Check, )
#define OXA_DISPATCHER_NEXT OXA_DISPATCHER_GEN
#define OXA_DISPATCHER_TXQ(Name, Ret, Pub, Params, Args, Bad, Empty, Check) \
    Ret Pub Params OXA_DISPATCHER_BODY(Name, Ret, Args, Bad, Empty, Check, || Queue >= OxaGetTxQueueCount(Adapter))
#define OXA_DISPATCHER_RXQ(Name, Ret, Pub, Params, Args, Bad, Empty, Check) \
    Ret Pub Params OXA_DISPATCHER_BODY(Name, Ret, Args, Bad, Empty, Check, || Queue >= OxaGetRxQueueCount(Adapter))
#define OXA_DISPATCHER_HAND(Name, Ret, Pub, Params, Args, Bad, Empty, Check)
#define OXA_DISPATCHER_NONE(Name, Ret, Pub, Params, Args, Bad, Empty, Check)
#define OXA_DISPATCHER_RSVD(Name, Ret, Pub, Params, Args, Bad, Empty, Check)
#define OXA_DISPATCHER(n, Name, Kind, Ret, Pub, Params, Args, Bad, Empty, Check) \
    OXA_DISPATCHER_##Kind(Name, Ret, Pub, Params, Args, Bad, Empty, Check)

OXA_SLOT_TABLE(OXA_DISPATCHER)
OXA_SLOT_EXTRA_TABLE(OXA_DISPATCHER)

// ---- Dispatchers with rules of their own ----

// Register reads: a bad handle and a NULL output answer 1 in the same test;
// a successful read is logged.
#define OXA_LOGGED_REGISTER_READ(Pub, Name, Type, Text)                                   \
    OXA_STATUS Pub(OXA_ADAPTER_HANDLE Adapter, u32 Offset, Type* Value) {                 \
        if (!OXA_HANDLE_IS_VALID(Adapter) || Value == NULL) {                             \
            return OXA_INVALID_PARAMETER;                                                 \
        }                                                                                 \
        if (Adapter->Functions.Name == NULL) {                                            \
            return OXA_STATUS_NOT_IMPLEMENTED();                                          \
        }                                                                                 \
        const OXA_STATUS status = Adapter->Functions.Name(Adapter, Offset, Value);        \
        if (status == OXA_SUCCESS) {                                                      \
            OxaMaskedDebugPrint(OXA_DEBUG_MAC_READS, Text, Offset, static_cast<u32>(*Value)); \
        }                                                                                 \
        return status;                                                                    \
    }

#define OXA_LOGGED_REGISTER_WRITE(Pub, Name, Type, Text)                             \
    OXA_STATUS Pub(OXA_ADAPTER_HANDLE Adapter, u32 Offset, Type Value) {             \
        if (!OXA_HANDLE_IS_VALID(Adapter)) {                                         \
            return OXA_STATUS_INVALID_HANDLE();                                      \
        }                                                                            \
        if (Adapter->Functions.Name == NULL) {                                       \
            return OXA_STATUS_NOT_IMPLEMENTED();                                     \
        }                                                                            \
        const OXA_STATUS status = Adapter->Functions.Name(Adapter, Offset, Value);   \
        if (status == OXA_SUCCESS) {                                                 \
            OxaMaskedDebugPrint(OXA_DEBUG_MAC_WRITES, Text, Offset, static_cast<u32>(Value)); \
        }                                                                            \
        return status;                                                               \
    }

OXA_LOGGED_REGISTER_READ(OxaReadMacRegister32, ReadMacRegister32, u32, "Read MAC Register offset 0x%08x = 0x%08x\n")
OXA_LOGGED_REGISTER_READ(OxaReadMacRegister16, ReadMacRegister16, u16,
                         "Read MAC Register (16-bit) offset 0x%08x = 0x%04x\n")
OXA_LOGGED_REGISTER_READ(OxaReadMacRegister8, ReadMacRegister8, u8, "Read MAC Register (8-bit) offset 0x%08x = 0x%02x\n")
OXA_LOGGED_REGISTER_WRITE(OxaWriteMacRegister32, WriteMacRegister32, u32, "Write MAC Register offset 0x%08x = 0x%08x\n")
OXA_LOGGED_REGISTER_WRITE(OxaWriteMacRegister16, WriteMacRegister16, u16,
                          "Write MAC Register (16-bit) offset 0x%08x = 0x%04x\n")
OXA_LOGGED_REGISTER_WRITE(OxaWriteMacRegister8, WriteMacRegister8, u8,
                          "Write MAC Register (8-bit) offset 0x%08x = 0x%02x\n")

// PHY and EEPROM accesses log their outcome either way; a bad handle
// prints nothing.
OXA_STATUS OxaReadPhyRegister16(OXA_ADAPTER_HANDLE Adapter, u32 Register, u16* Value) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_STATUS status = OXA_INVALID_PARAMETER;
    if (Value != NULL) {
        status = Adapter->Functions.ReadPhyRegister16 != NULL
                     ? Adapter->Functions.ReadPhyRegister16(Adapter, Register, Value)
                     : OXA_STATUS_NOT_IMPLEMENTED();
    }
    if (status == OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_PHY_READS, "Read PHY Register offset 0x%08x = 0x%04x\n", Register, *Value);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_PHY_READS, "FAILED to read PHY Register offset 0x%08x\n", Register);
    }
    return status;
}

OXA_STATUS OxaReadPhyRegister16Ex(OXA_ADAPTER_HANDLE Adapter, u32 Page, u32 Register, u16* Value) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_STATUS status = OXA_INVALID_PARAMETER;
    if (Value != NULL) {
        status = Adapter->Functions.ReadPhyRegister16Ex != NULL
                     ? Adapter->Functions.ReadPhyRegister16Ex(Adapter, Page, Register, Value)
                     : OXA_STATUS_NOT_IMPLEMENTED();
    }
    if (status == OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_PHY_READS, "Read PHY Register page 0x%04x, offset 0x%08x = 0x%04x\n", Page,
                            Register, *Value);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_PHY_READS, "FAILED to read PHY Register page 0x%04x, offset 0x%08x\n", Page,
                            Register);
    }
    return status;
}

OXA_STATUS OxaWritePhyRegister16(OXA_ADAPTER_HANDLE Adapter, u32 Register, u16 Value) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const OXA_STATUS status = Adapter->Functions.WritePhyRegister16 != NULL
                                  ? Adapter->Functions.WritePhyRegister16(Adapter, Register, Value)
                                  : OXA_STATUS_NOT_IMPLEMENTED();
    if (status == OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_PHY_WRITES, "Write PHY Register offset 0x%08x = 0x%04x\n", Register, Value);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_PHY_WRITES, "FAILED to Write PHY Register offset 0x%08x\n", Register);
    }
    return status;
}

OXA_STATUS OxaWritePhyRegister16Ex(OXA_ADAPTER_HANDLE Adapter, u32 Page, u32 Register, u16 Value) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const OXA_STATUS status = Adapter->Functions.WritePhyRegister16Ex != NULL
                                  ? Adapter->Functions.WritePhyRegister16Ex(Adapter, Page, Register, Value)
                                  : OXA_STATUS_NOT_IMPLEMENTED();
    if (status == OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_PHY_WRITES, "Write PHY Register page 0x%04x, offset 0x%08x = 0x%04x\n", Page,
                            Register, Value);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_PHY_WRITES, "FAILED to Write PHY Register page 0x%04x, offset 0x%08x\n", Page,
                            Register);
    }
    return status;
}

OXA_STATUS OxaReadEeprom16(OXA_ADAPTER_HANDLE Adapter, u32 Word, u16* Value) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_STATUS status = OXA_INVALID_PARAMETER;
    if (Value != NULL) {
        status = Adapter->Functions.ReadEeprom16 != NULL ? Adapter->Functions.ReadEeprom16(Adapter, Word, Value)
                                                         : OXA_STATUS_NOT_IMPLEMENTED();
    }
    if (status == OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Read 0x%04x from word 0x%04x\n", *Value, Word);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Read from word %d failed code %08x %s", Word, status,
                            _OxaStatusText(status));
    }
    return status;
}

OXA_STATUS OxaWriteEeprom16(OXA_ADAPTER_HANDLE Adapter, u32 Word, u16 Value) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const OXA_STATUS status = Adapter->Functions.WriteEeprom16 != NULL
                                  ? Adapter->Functions.WriteEeprom16(Adapter, Word, Value)
                                  : OXA_STATUS_NOT_IMPLEMENTED();
    if (status == OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Wrote 0x%04x to word %d\n", Value, Word);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Write to word %d failed code %08x %s", Word, status,
                            _OxaStatusText(status));
    }
    return status;
}

// The index counts dwords of the MSI-X table; its byte offset must lie
// inside the table. Widened so that a huge index cannot wrap into range.
static BOOLEAN _OxaIsMsixIndexInTable(OXA_ADAPTER_HANDLE adapter, u32 index) {
    return static_cast<u64>(index) * 4u < static_cast<u64>(OxaGetMsixMemorySize(adapter));
}

OXA_STATUS OxaReadMsixMemory32(OXA_ADAPTER_HANDLE Adapter, u32 Index, u32* Value) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return 0;
    }
    if (Value == NULL || !_OxaIsMsixIndexInTable(Adapter, Index)) {
        return OXA_INVALID_PARAMETER;
    }
    if (Adapter->Functions.ReadMsixMemory32 == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    return Adapter->Functions.ReadMsixMemory32(Adapter, Index, Value);
}

OXA_STATUS OxaWriteMsixMemory32(OXA_ADAPTER_HANDLE Adapter, u32 Index, u32 Value) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return 0;
    }
    if (!_OxaIsMsixIndexInTable(Adapter, Index)) {
        return OXA_INVALID_PARAMETER;
    }
    if (Adapter->Functions.WriteMsixMemory32 == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    return Adapter->Functions.WriteMsixMemory32(Adapter, Index, Value);
}

// The slot only refreshes the adapter's maximum packet size; the value
// comes from the adapter structure either way.
OXA_STATUS OxaGetMaxPacketSize(OXA_ADAPTER_HANDLE Adapter, u32* Size) {
    if (!OXA_HANDLE_IS_VALID(Adapter) || Size == NULL) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (Adapter->Functions.GetMaxPacketSize != NULL) {
        Adapter->Functions.GetMaxPacketSize(Adapter);
    }
    *Size = Adapter->MaxPacketSize;
    return OXA_SUCCESS;
}

OXA_STATUS OxaLoadPackets(OXA_ADAPTER_HANDLE Adapter, u32 Queue, const void* Data, u32 TotalSize, u32 PacketSize,
                          u32* Count) {
    if (!OXA_HANDLE_IS_VALID(Adapter) || Queue >= OxaGetTxQueueCount(Adapter) || Data == NULL || Count == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u32 maxPacketSize = 0;
    if (OxaGetMaxPacketSize(Adapter, &maxPacketSize) != OXA_SUCCESS) {
        maxPacketSize = 0;
    }
    if (TotalSize == 0 || PacketSize == 0 || TotalSize < PacketSize || PacketSize > maxPacketSize ||
        TotalSize % PacketSize != 0) {
        return OXA_INVALID_PARAMETER;
    }
    if (Adapter->Functions.LoadPackets == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    return Adapter->Functions.LoadPackets(Adapter, Queue, Data, TotalSize, PacketSize, Count);
}

OXA_STATUS OxaGetMsiXCapabilities(OXA_ADAPTER_HANDLE Adapter, u32* Mask, u64* TableBar, u32* TableOffset,
                                  u32* Offset, u8* Present) {
    if (Mask == NULL || TableBar == NULL || TableOffset == NULL || Offset == NULL || Present == NULL ||
        !OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_STATUS status = Adapter->Functions.GetMsiXCapabilities != NULL
                                  ? Adapter->Functions.GetMsiXCapabilities(Adapter, Mask, TableBar, TableOffset,
                                                                           Offset, Present)
                                  : OXA_STATUS_NOT_IMPLEMENTED();
    if (status == OXA_STATUS_NOT_IMPLEMENTED()) {
        *Mask = 0;
        *TableBar = 0;
        *TableOffset = 0;
        *Offset = 0;
        *Present = 0;
    }
    return status;
}

OXA_STATUS OxaGetMsiCapabilities(OXA_ADAPTER_HANDLE Adapter, u32* Offset, u8* Present) {
    if (Offset == NULL || Present == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const OXA_STATUS status = Adapter->Functions.GetMsiCapabilities != NULL
                                  ? Adapter->Functions.GetMsiCapabilities(Adapter, Offset, Present)
                                  : OXA_STATUS_NOT_IMPLEMENTED();
    if (status == OXA_STATUS_NOT_IMPLEMENTED()) {
        *Offset = 0;
        *Present = 0;
    }
    return status;
}

OXA_STATUS OxaGetUltData(OXA_ADAPTER_HANDLE Adapter, OXA_ULT_DATA* Data) {
    if (!OXA_HANDLE_IS_VALID(Adapter) || Data == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    memset(Data, 0, sizeof(*Data));
    if (Adapter->Functions.GetUltData == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    return Adapter->Functions.GetUltData(Adapter, Data);
}

// The outputs are preset to 1 before anything else, so that a bad handle
// or an empty slot leaves them at 1.
OXA_STATUS OxaGetNoOfPoolqPoolsSupported(OXA_ADAPTER_HANDLE Adapter, u32* Pools, u32* QueuesPerPool, u8* Flag) {
    if (Pools != NULL) {
        *Pools = 1;
    }
    if (QueuesPerPool != NULL) {
        *QueuesPerPool = 1;
    }
    if (Flag != NULL) {
        *Flag = 1;
    }
    if (!OXA_HANDLE_IS_VALID(Adapter) || Adapter->Functions.GetNoOfPoolqPoolsSupported == NULL) {
        return 0;
    }
    return Adapter->Functions.GetNoOfPoolqPoolsSupported(Adapter, Pools, QueuesPerPool, Flag);
}

// ---- Words the caller keeps in the adapter ----

OXA_STATUS OxaSetAdapterAppContext(OXA_ADAPTER_HANDLE adapter, u32 context) {
    if (!OXA_HANDLE_IS_VALID(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    adapter->AppContext = context;
    return OXA_SUCCESS;
}

u32 OxaGetAdapterAppContext(OXA_ADAPTER_HANDLE adapter) {
    return OXA_HANDLE_IS_VALID(adapter) ? adapter->AppContext : 0;
}

OXA_STATUS OxaSetSkipFifoPartitionOnReset(OXA_ADAPTER_HANDLE adapter, u8 skip) {
    if (!OXA_HANDLE_IS_VALID(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    adapter->SkipFifoPartitionOnReset = skip;
    return OXA_SUCCESS;
}

// ---- Open and release ----

void _OxaInitAdapterDefaultFunctions(OXA_ADAPTER_HANDLE adapter) {
    if (adapter != NULL) {
        memset(&adapter->Functions, 0, sizeof(adapter->Functions));
    }
}

OXA_STATUS _OxaFindAvailableAdapterStructure(u32 location0, u32 location1, u32 location2, u32 location3,
                                             OXA_ADAPTER_HANDLE* adapter) {
    *adapter = NULL;
    for (u32 i = 0; i < OXA_MAX_ADAPTERS; i++) {
        if (Global_OxaAdapters[i] != NULL) {
            continue;
        }
        OXA_ADAPTER_HANDLE taken =
            static_cast<OXA_ADAPTER_HANDLE>(_OxaAllocateMemory(sizeof(OXA_ADAPTER_STRUCTURE), __FILE__, __LINE__));
        if (taken == NULL) {
            break;
        }
        taken->Location = OxaLocationFromWords(location0, location1, location2, location3);
        Global_OxaAdapters[i] = taken;
        *adapter = taken;
        return OXA_SUCCESS;
    }
    return OXA_STATUS_INIT_FAILED();
}

// Gives the structure and its table entry back.
static void _OxaFreeAdapterStructure(OXA_ADAPTER_HANDLE adapter) {
    for (u32 i = 0; i < OXA_MAX_ADAPTERS; i++) {
        if (Global_OxaAdapters[i] == adapter) {
            Global_OxaAdapters[i] = NULL;
        }
    }
    _OxaFreeMemory(adapter, __FILE__, __LINE__);
}

static void _OxaSetAdapterDefaults(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE& record, u32 flags) {
    adapter->InitFlags = flags;
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "InitFlags: 0x%08x\n", flags);
    adapter->MacType = 0;
    adapter->RegisterWindow = 0;
    adapter->RegisterWindowPhysical = 0;
    adapter->IoBase = 0;
    adapter->HardwareInitialized = 0;
    adapter->PcixMode = 0;
    adapter->OsContext = NULL;
    memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));

    adapter->VendorInfo.VendorId = record.VendorId;
    adapter->VendorInfo.DeviceId = record.DeviceId;
    adapter->VendorInfo.SubsystemVendorId = record.SubsystemVendorId;
    adapter->VendorInfo.SubsystemId = record.SubsystemId;
    adapter->VendorInfo.RevisionId = record.RevisionId;

    adapter->LinkSettings.Size = sizeof(OXA_LINK_SETTINGS);
    adapter->LinkSettings.AutoNegEnabled = 0;
    adapter->LinkSettings.AutoNegAdvertisedSpeedDuplex = 0xFFFF;
    adapter->LinkSettings.AutoNegAdvertisedFlowControl = 0;
    adapter->LinkSettings.ForcedSpeedDuplex = 0xFFFF;
    adapter->LinkSettings.LoopbackMode = 0xFFFF;
    adapter->LinkSettings.WaitForAutoNeg = 0;

    _OxaInitAdapterDefaultFunctions(adapter);
}

OXA_STATUS OxaInitializeAdapter(u32 location0, u32 location1, u32 location2, u32 location3, const void* deviceInfo,
                                OXA_ADAPTER_HANDLE* handle, u32 flags) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_INITIALIZATION, "Entering OxaInitializeAdapter\n");
    if (handle == NULL) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Returning early, parameter invalid\n");
        return OXA_INVALID_PARAMETER;
    }
    *handle = NULL;

    // A scanned physical function is named by its scanned location; a
    // marked location (a module's virtual function) is taken as it is.
    OXA_DEVICE_LOCATION location = OxaLocationFromWords(location0, location1, location2, location3);
    if (!OxaIsDeviceLocationAOxaDeviceLocation(&location)) {
        const OXA_DEVICE_LOCATION given = location;
        if (OxaGetDeviceLocationFromPciSlot(&given, &location) != OXA_SUCCESS) {
            location = given;
        }
    }
    const _OXA_LOCATION_WORDS words = OxaLocationWords(&location);

    OXA_DEVICE record;
    PCI_DEVICE header;
    memset(&record, 0, sizeof(record));
    memset(&header, 0, sizeof(header));
    if (deviceInfo == NULL) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "DeviceInfo was NULL - read device from location.\n");
        OxaGetDeviceInformation(words.Word[0], words.Word[1], words.Word[2], words.Word[3], &record);
        OxaGetPciDeviceFromOxaDevice(&record, &header);
    } else if (OxaIsDeviceAOxaDevice(deviceInfo)) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "OXA_DEVICE detected\n");
        memcpy(&record, deviceInfo, sizeof(record));
        OxaGetPciDeviceFromOxaDevice(&record, &header);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "PCI_DEVICE detected\n");
        memcpy(&header, deviceInfo, OXA_PCI_HEADER_DWORDS * sizeof(u32));
        OxaGetDeviceInformation(words.Word[0], words.Word[1], words.Word[2], words.Word[3], &record);
    }

    if (!OxaDoesAnyModuleSupportDevice(&location, NULL)) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION,
                            "Returning Early. Device is not supported; returns OXA_WRONG_MODULE_FOR_DEVICE\n");
        return OXA_STATUS_MODULE_UNSUPPORTED();
    }

    OXA_ADAPTER_HANDLE adapter = NULL;
    OXA_STATUS status =
        _OxaFindAvailableAdapterStructure(words.Word[0], words.Word[1], words.Word[2], words.Word[3], &adapter);
    if (status != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "OxaInitializeAdapter returning %x\n", status);
        return status;
    }
    // The module's initializer finds its adapter through the caller's handle.
    *handle = adapter;
    _OxaSetAdapterDefaults(adapter, record, flags);

    // A virtual function has no interface of its own to take down.
    u32 openFlags = flags;
    if (location.IsVirtual == 1) {
        openFlags &= ~OXA_INIT_INTERFACE_DOWN;
    }

    memset(&adapter->TransmitPool, 0, sizeof(adapter->TransmitPool));
    memset(&adapter->AdapterLock, 0, sizeof(adapter->AdapterLock));
    adapter->TransmitWork = NULL;
    OxaInitializeSpinLock(&adapter->AdapterLock);

    status = _OxaInitializeAdapterOs(words.Word[0], words.Word[1], words.Word[2], words.Word[3], &record, adapter,
                                     openFlags);
    if (status != OXA_SUCCESS) {
        _OxaFreeAdapterContextOs(adapter);
    } else {
        u32 module = 0;
        if (!OxaDoesAnyModuleSupportDevice(&location, &module)) {
            status = OXA_STATUS_MODULE_UNSUPPORTED();
        } else {
            status = OxaModuleInitializeAdapter(words.Word[0], words.Word[1], words.Word[2], words.Word[3], &record,
                                                handle, openFlags, module);
        }
        if (status == OXA_SUCCESS) {
            status = _OxaPostInitializeAdapterOs(adapter);
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "OxaInitializeAdapter returning %x\n", status);
            return status;
        }
        _OxaReleaseAdapterOs(adapter);
    }

    OxaFreeSpinLock(&adapter->AdapterLock);
    _OxaFreeAdapterStructure(adapter);
    // The caller is not left holding the freed structure.
    *handle = NULL;
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "OxaInitializeAdapter returning %x\n", status);
    return status;
}

OXA_STATUS OxaReleaseAdapter(OXA_ADAPTER_HANDLE Adapter) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    // The module's verdict on its own release does not keep the core from
    // giving back what it holds.
    if (Adapter->Functions.ReleaseAdapter != NULL) {
        Adapter->Functions.ReleaseAdapter(Adapter);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Starting _OxaReleaseAdapterOs\n");
    _OxaReleaseAdapterOs(Adapter);
    OxaFreeSpinLock(&Adapter->AdapterLock);
    _OxaFreeAdapterStructure(Adapter);
    return OXA_SUCCESS;
}
