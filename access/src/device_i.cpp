// The public adapter API: the handle table, adapter open and release, and
// the dispatchers of the operation table.
#include "device_i.h"

#include "devicegen_i.h"
#include "oxacodes.h"
#include "oxadebug.h"
#include "oxaioctllib.h"
#include "oxamodules.h"
#include "oxaoffload.h"
#include "oxaos.h"
#include "pci_i.h"
#include "strings.h"

#include <cstdio>
#include <cstring>

OXA_ADAPTER_HANDLE Global_OxaAdapters[OXA_MAX_ADAPTERS];

void _OxaClearAdapterTable(void) {
    memset(Global_OxaAdapters, 0, sizeof(Global_OxaAdapters));
    _OxaForgetAdapterLocksOs();
}

// Opens of virtual functions in progress. A virtual function reaches its
// device only through the mailbox and the parent handle it opens for
// that, never its NVM or flash, and it is driven beside the program that
// holds the physical function: neither it nor that parent handle takes the
// adapter lock.
static u32 Global_OxaVirtualOpens = 0;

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
#define OXA_LOGGED_REGISTER_READ(Pub, Name, Type, Text)                                       \
    OXA_STATUS Pub(OXA_ADAPTER_HANDLE Adapter, u32 Offset, Type* Value) {                     \
        if (!OXA_HANDLE_IS_VALID(Adapter) || Value == NULL) {                                 \
            return OXA_INVALID_PARAMETER;                                                     \
        }                                                                                     \
        if (Adapter->Functions.Name == NULL) {                                                \
            return OXA_STATUS_NOT_IMPLEMENTED();                                              \
        }                                                                                     \
        const OXA_STATUS status = Adapter->Functions.Name(Adapter, Offset, Value);            \
        if (status == OXA_SUCCESS) {                                                          \
            OxaMaskedDebugPrint(OXA_DEBUG_MAC_READS, Text, Offset, static_cast<u32>(*Value)); \
        }                                                                                     \
        return status;                                                                        \
    }

#define OXA_LOGGED_REGISTER_WRITE(Pub, Name, Type, Text)                                      \
    OXA_STATUS Pub(OXA_ADAPTER_HANDLE Adapter, u32 Offset, Type Value) {                      \
        if (!OXA_HANDLE_IS_VALID(Adapter)) {                                                  \
            return OXA_STATUS_INVALID_HANDLE();                                               \
        }                                                                                     \
        if (Adapter->Functions.Name == NULL) {                                                \
            return OXA_STATUS_NOT_IMPLEMENTED();                                              \
        }                                                                                     \
        const OXA_STATUS status = Adapter->Functions.Name(Adapter, Offset, Value);            \
        if (status == OXA_SUCCESS) {                                                          \
            OxaMaskedDebugPrint(OXA_DEBUG_MAC_WRITES, Text, Offset, static_cast<u32>(Value)); \
        }                                                                                     \
        return status;                                                                        \
    }

OXA_LOGGED_REGISTER_READ(OxaReadMacRegister32, ReadMacRegister32, u32, "Read MAC Register offset 0x%08x = 0x%08x\n")
OXA_LOGGED_REGISTER_READ(OxaReadMacRegister16, ReadMacRegister16, u16,
                         "Read MAC Register (16-bit) offset 0x%08x = 0x%04x\n")
OXA_LOGGED_REGISTER_READ(OxaReadMacRegister8, ReadMacRegister8, u8,
                         "Read MAC Register (8-bit) offset 0x%08x = 0x%02x\n")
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

// ---- EEPROM words in the driver log ----
//
// The iSCSI boot block keeps the CHAP secrets in EEPROM words, and the
// driver log is readable long after the run. Words of the block are
// therefore logged by index only. Which words those are is decided
// conservatively: every word from where the block pointer points, for the
// size of the largest block (four port parts); the default block at word
// 0x400 always, since boot software writes a block there before it sets
// the pointer; and, when the pointer word cannot be read, every word.

#define OXA_ISCSI_POINTER_WORD 0x3Du          // gigabit adapters
#define OXA_ISCSI_POINTER_WORD_MODULE3 0x17u  // 10-gigabit adapters of module 3
#define OXA_ISCSI_POINTER_MINIMUM 0x40u       // a pointer below this, or 0xFFFF, points nowhere
#define OXA_ISCSI_DEFAULT_BLOCK 0x400u
#define OXA_ISCSI_BLOCK_WORDS 1356u  // 2712 bytes: four port parts
#define OXA_MODULE_OF(macType) ((macType) >> 16)

static BOOLEAN _OxaIsWordInBlock(u32 word, u32 start) {
    return word >= start && word - start < OXA_ISCSI_BLOCK_WORDS;
}

// TRUE when the word's value must not reach the log.
static BOOLEAN _OxaIsEepromWordSecret(OXA_ADAPTER_HANDLE adapter, u32 word) {
    if (_OxaIsWordInBlock(word, OXA_ISCSI_DEFAULT_BLOCK)) {
        return TRUE;
    }
    const u32 pointerWord =
        OXA_MODULE_OF(adapter->MacType) == 3 ? OXA_ISCSI_POINTER_WORD_MODULE3 : OXA_ISCSI_POINTER_WORD;
    if (word == pointerWord) {
        return FALSE;
    }
    // The module's own read, so that looking does not log again.
    u16 pointer = 0xFFFF;
    if (adapter->Functions.ReadEeprom16 == NULL ||
        adapter->Functions.ReadEeprom16(adapter, pointerWord, &pointer) != OXA_SUCCESS) {
        return TRUE;
    }
    if (pointer < OXA_ISCSI_POINTER_MINIMUM || pointer == 0xFFFF) {
        return FALSE;
    }
    return _OxaIsWordInBlock(word, pointer);
}

static BOOLEAN _OxaIsEepromLogged(void) {
    return (OxaGetCurrentDebugPrintMask() & OXA_DEBUG_EEPROM) != 0;
}

// The lines that show what the module moves through the registers on its
// way to a word (the EEPROM read register returns the word in its upper
// half, the write registers take it): held back while it reaches a word
// of the block, so that the word is in the log neither way.
#define OXA_DEBUG_NVM_DATA_LINES (OXA_DEBUG_MAC_READS | OXA_DEBUG_MAC_WRITES | OXA_DEBUG_SHARED_CODE)

// Whether the access to the word is about to be logged in a way that could
// show its value, and the word is one of the block's; then *hidden tells
// whether the register lines were held back (to be let out again with
// OxaDebugPrintPopMask).
static BOOLEAN _OxaHideSecretWord(OXA_ADAPTER_HANDLE adapter, u32 word, BOOLEAN* hidden) {
    *hidden = FALSE;
    const u32 mask = OxaGetCurrentDebugPrintMask();
    if ((mask & (OXA_DEBUG_EEPROM | OXA_DEBUG_NVM_DATA_LINES)) == 0 || !_OxaIsEepromWordSecret(adapter, word)) {
        return FALSE;
    }
    *hidden = (mask & OXA_DEBUG_NVM_DATA_LINES) != 0 &&
              OxaDebugPrintPushMask(mask & ~OXA_DEBUG_NVM_DATA_LINES) == OXA_SUCCESS;
    return TRUE;
}

OXA_STATUS OxaReadEeprom16(OXA_ADAPTER_HANDLE Adapter, u32 Word, u16* Value) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_STATUS status = OXA_INVALID_PARAMETER;
    BOOLEAN hidden = FALSE;
    const BOOLEAN secret = Value != NULL && _OxaHideSecretWord(Adapter, Word, &hidden);
    if (Value != NULL) {
        status = Adapter->Functions.ReadEeprom16 != NULL ? Adapter->Functions.ReadEeprom16(Adapter, Word, Value)
                                                         : OXA_STATUS_NOT_IMPLEMENTED();
    }
    if (hidden) {
        OxaDebugPrintPopMask();
    }
    if (!_OxaIsEepromLogged()) {
        return status;
    }
    if (status != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Read from word %d failed code %08x %s", Word, status,
                            _OxaStatusText(status));
    } else if (secret) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Read word 0x%04x of the iSCSI boot block\n", Word);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Read 0x%04x from word 0x%04x\n", *Value, Word);
    }
    return status;
}

OXA_STATUS OxaWriteEeprom16(OXA_ADAPTER_HANDLE Adapter, u32 Word, u16 Value) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    BOOLEAN hidden = FALSE;
    const BOOLEAN secret = _OxaHideSecretWord(Adapter, Word, &hidden);
    const OXA_STATUS status = Adapter->Functions.WriteEeprom16 != NULL
                                  ? Adapter->Functions.WriteEeprom16(Adapter, Word, Value)
                                  : OXA_STATUS_NOT_IMPLEMENTED();
    if (hidden) {
        OxaDebugPrintPopMask();
    }
    if (!_OxaIsEepromLogged()) {
        return status;
    }
    if (status != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Write to word %d failed code %08x %s", Word, status,
                            _OxaStatusText(status));
    } else if (secret) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Wrote word %d of the iSCSI boot block\n", Word);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Wrote 0x%04x to word %d\n", Value, Word);
    }
    return status;
}

// An image written whole reaches the words of the boot block through the
// module's own word writes, whose register lines show the values: while
// the image reaches a word of the block (by the rules above: the default
// block, the block the pointer names, every word when the pointer cannot
// be read), those lines are held back as for a single word.
static BOOLEAN _OxaHideSecretImage(OXA_ADAPTER_HANDLE adapter, u32 imageWords) {
    const u32 mask = OxaGetCurrentDebugPrintMask();
    if ((mask & OXA_DEBUG_NVM_DATA_LINES) == 0) {
        return FALSE;
    }
    BOOLEAN secret = imageWords > OXA_ISCSI_DEFAULT_BLOCK;
    if (!secret) {
        const u32 pointerWord =
            OXA_MODULE_OF(adapter->MacType) == 3 ? OXA_ISCSI_POINTER_WORD_MODULE3 : OXA_ISCSI_POINTER_WORD;
        u16 pointer = 0xFFFF;
        secret = adapter->Functions.ReadEeprom16 == NULL ||
                 adapter->Functions.ReadEeprom16(adapter, pointerWord, &pointer) != OXA_SUCCESS ||
                 (pointer >= OXA_ISCSI_POINTER_MINIMUM && pointer != 0xFFFF && pointer < imageWords);
    }
    return secret && OxaDebugPrintPushMask(mask & ~OXA_DEBUG_NVM_DATA_LINES) == OXA_SUCCESS;
}

// Both image slots: the handle and the image checked, the module's write
// (write(): its status, or "not implemented") with the lines held back.
template <typename WRITE>
static OXA_STATUS _OxaWriteImageHidden(OXA_ADAPTER_HANDLE adapter, const u16* image, u32 imageWords, WRITE write) {
    if (!OXA_HANDLE_IS_VALID(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (image == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const BOOLEAN hidden = _OxaHideSecretImage(adapter, imageWords);
    const OXA_STATUS status = write();
    if (hidden) {
        OxaDebugPrintPopMask();
    }
    return status;
}

OXA_STATUS OxaWriteEepromImage(OXA_ADAPTER_HANDLE Adapter, u16* Image, u32 ImageWords, u8 IncludeMacAddress,
                               u16* PreviousImage) {
    return _OxaWriteImageHidden(Adapter, Image, ImageWords, [&]() {
        return Adapter->Functions.WriteEepromImage != NULL
                   ? Adapter->Functions.WriteEepromImage(Adapter, Image, ImageWords, IncludeMacAddress, PreviousImage)
                   : OXA_STATUS_NOT_IMPLEMENTED();
    });
}

OXA_STATUS OxaWriteSharedEepromImage(OXA_ADAPTER_HANDLE Adapter, u16* Image, u32 ImageWords, u8 KeepImageMac,
                                     u8 KeepImagePointers, u16* PreviousImage) {
    return _OxaWriteImageHidden(Adapter, Image, ImageWords, [&]() {
        return Adapter->Functions.WriteSharedEepromImage != NULL
                   ? Adapter->Functions.WriteSharedEepromImage(Adapter, Image, ImageWords, KeepImageMac,
                                                               KeepImagePointers, PreviousImage)
                   : OXA_STATUS_NOT_IMPLEMENTED();
    });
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

OXA_STATUS OxaGetMsiXCapabilities(OXA_ADAPTER_HANDLE Adapter, u32* Mask, u64* TableBar, u32* TableOffset, u32* Offset,
                                  u8* Present) {
    if (Mask == NULL || TableBar == NULL || TableOffset == NULL || Offset == NULL || Present == NULL ||
        !OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_STATUS status =
        Adapter->Functions.GetMsiXCapabilities != NULL
            ? Adapter->Functions.GetMsiXCapabilities(Adapter, Mask, TableBar, TableOffset, Offset, Present)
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

// ---- Start, units and resets ----

// The user's callback of an event, when one is registered.
static void _OxaCallEventCallback(OXA_ADAPTER_HANDLE adapter, u32 event, const char* text) {
    const _OXA_EVENT_CALLBACK_ENTRY& entry = adapter->EventCallbacks[event];
    if (entry.Callback != NULL) {
        OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_RESET, "%s", text);
        entry.Callback(entry.Context);
    }
}

static const char Global_StartCallbackText[] = "Calling user-registered start event callback.\n";

// A start or a unit switch that succeeds runs the event's callback.
#define OXA_STARTING_DISPATCHER(Pub, Name, Event, Params, Args)              \
    OXA_STATUS Pub Params {                                                  \
        if (!OXA_HANDLE_IS_VALID(Adapter)) {                                 \
            return OXA_STATUS_INVALID_HANDLE();                              \
        }                                                                    \
        if (Adapter->Functions.Name == NULL) {                               \
            return OXA_STATUS_NOT_IMPLEMENTED();                             \
        }                                                                    \
        const OXA_STATUS status = Adapter->Functions.Name Args;              \
        if (status == OXA_SUCCESS) {                                         \
            _OxaCallEventCallback(Adapter, Event, Global_StartCallbackText); \
        }                                                                    \
        return status;                                                       \
    }

OXA_STARTING_DISPATCHER(OxaStartAdapter, StartAdapter, OXA_EVENT_START, (OXA_ADAPTER_HANDLE Adapter), (Adapter))
OXA_STARTING_DISPATCHER(OxaSetTransmitUnit, SetTransmitUnit, OXA_EVENT_TRANSMIT_UNIT,
                        (OXA_ADAPTER_HANDLE Adapter, u8 On), (Adapter, On))
OXA_STARTING_DISPATCHER(OxaSetReceiveUnit, SetReceiveUnit, OXA_EVENT_RECEIVE_UNIT, (OXA_ADAPTER_HANDLE Adapter, u8 On),
                        (Adapter, On))

OXA_STATUS OxaResetAdapter(OXA_ADAPTER_HANDLE Adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_RESET, "Entering OxaResetAdapter\n");
    OXA_STATUS status = OXA_STATUS_INVALID_HANDLE();
    if (OXA_HANDLE_IS_VALID(Adapter)) {
        status = Adapter->Functions.ResetAdapter != NULL ? Adapter->Functions.ResetAdapter(Adapter)
                                                         : OXA_STATUS_NOT_IMPLEMENTED();
        if (status == OXA_SUCCESS) {
            _OxaCallEventCallback(Adapter, OXA_EVENT_RESET, "Calling user-registered reset event callback.\n");
        }
        // The hardware settles after a reset attempt, whether it succeeded or not.
        OxaDelayMilliseconds(Adapter->ResetDelay);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_RESET, "OxaResetAdapter completed\n");
    return status;
}

OXA_STATUS OxaResetPhy(OXA_ADAPTER_HANDLE Adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_RESET, "Entering OxaResetPhy\n");
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const OXA_STATUS status =
        Adapter->Functions.ResetPhy != NULL ? Adapter->Functions.ResetPhy(Adapter) : OXA_STATUS_NOT_IMPLEMENTED();
    if (status != OXA_SUCCESS) {
        return status;
    }
    OxaDelayMilliseconds(Adapter->ResetDelay);
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_RESET, "OxaResetPhy completed\n");
    return OXA_SUCCESS;
}

OXA_STATUS OxaResetLink(OXA_ADAPTER_HANDLE Adapter, OXA_LINK_SETTINGS* Settings, OXA_LINK_STATE* State) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_LINK_RESET, "Entering OxaResetLink\n");
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const OXA_STATUS status = Adapter->Functions.ResetLink != NULL
                                  ? Adapter->Functions.ResetLink(Adapter, Settings, State)
                                  : OXA_STATUS_NOT_IMPLEMENTED();
    if (Adapter->ResetDelay != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Delaying %d milliseconds requested by OxaSetResetDelay\n",
                            Adapter->ResetDelay);
        OxaDelayMilliseconds(Adapter->ResetDelay);
    }
    return status;
}

OXA_STATUS OxaSetResetDelay(OXA_ADAPTER_HANDLE adapter, u32 milliseconds) {
    if (!OXA_HANDLE_IS_VALID(adapter)) {
        return OXA_INVALID_PARAMETER;
    }
    adapter->ResetDelay = milliseconds;
    return OXA_SUCCESS;
}

OXA_STATUS OxaRegisterEventCallback(OXA_ADAPTER_HANDLE adapter, OXA_EVENT_CALLBACK callback, u32 event, void* context) {
    if (!OXA_HANDLE_IS_VALID(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (callback == NULL || event >= OXA_EVENT_COUNT) {
        return OXA_INVALID_PARAMETER;
    }
    adapter->EventCallbacks[event].Callback = callback;
    adapter->EventCallbacks[event].Context = context;
    return OXA_SUCCESS;
}

OXA_STATUS OxaUnregisterEventCallback(OXA_ADAPTER_HANDLE adapter, u32 event) {
    if (!OXA_HANDLE_IS_VALID(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (event >= OXA_EVENT_COUNT) {
        return OXA_INVALID_PARAMETER;
    }
    adapter->EventCallbacks[event].Callback = NULL;
    adapter->EventCallbacks[event].Context = NULL;
    return OXA_SUCCESS;
}

// ---- What the core does when a module leaves a slot empty ----
//
// Only "Not Implemented" counts as empty: any other answer of a filled
// slot, success or failure, is the module's and is returned unchanged.

// The slot's answer, "Not Implemented" when it is empty.
#define OXA_SLOT_ANSWER(Adapter, Name, Args) \
    ((Adapter)->Functions.Name != NULL ? (Adapter)->Functions.Name Args : OXA_STATUS_NOT_IMPLEMENTED())

OXA_STATUS OxaGetFlashChipId(OXA_ADAPTER_HANDLE Adapter, u16* ChipId) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (ChipId == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_STATUS status = OXA_SLOT_ANSWER(Adapter, GetFlashChipId, (Adapter, ChipId));
    if (status != OXA_STATUS_NOT_IMPLEMENTED()) {
        return status;
    }
    *ChipId = Adapter->FlashInfo.ChipId;
    return _OxaLookupFlashChipIdAndStatus(Adapter->FlashInfo.ChipId, NULL);
}

OXA_STATUS OxaGetFlashSize(OXA_ADAPTER_HANDLE Adapter, u32* Size) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (Size == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_STATUS status = OXA_SLOT_ANSWER(Adapter, GetFlashSize, (Adapter, Size));
    if (status != OXA_STATUS_NOT_IMPLEMENTED()) {
        return status;
    }
    *Size = Adapter->FlashInfo.Size;
    return _OxaLookupFlashChipIdAndStatus(Adapter->FlashInfo.ChipId, NULL);
}

OXA_STATUS OxaGetFlashInfoStructure(OXA_ADAPTER_HANDLE Adapter, OXA_FLASH_INFO* Info) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (Info == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_STATUS status = OXA_SLOT_ANSWER(Adapter, GetFlashInfoStructure, (Adapter, Info));
    if (status != OXA_STATUS_NOT_IMPLEMENTED()) {
        return status;
    }
    *Info = Adapter->FlashInfo;
    return OXA_SUCCESS;
}

// The part number is kept in EEPROM words 8 (high half) and 9.
#define OXA_EEPROM_PART_NUMBER_HIGH 8u
#define OXA_EEPROM_PART_NUMBER_LOW 9u

OXA_STATUS OxaReadPartNumber(OXA_ADAPTER_HANDLE Adapter, u32* PartNumber) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (PartNumber == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_STATUS status = OXA_SLOT_ANSWER(Adapter, ReadPartNumber, (Adapter, PartNumber));
    if (status != OXA_STATUS_NOT_IMPLEMENTED()) {
        return status;
    }
    u16 high = 0;
    u16 low = 0;
    const OXA_STATUS first = OxaReadEeprom16(Adapter, OXA_EEPROM_PART_NUMBER_HIGH, &high);
    OxaReadEeprom16(Adapter, OXA_EEPROM_PART_NUMBER_LOW, &low);
    *PartNumber = static_cast<u32>(high) << 16 | low;
    return first;
}

// The MAC address of index 0 lives in EEPROM words 0 to 2, each word two
// bytes of the address, low byte first.
#define OXA_EEPROM_MAC_ADDRESS_WORDS 3u

OXA_STATUS OxaReadMacAddressFromEeprom(OXA_ADAPTER_HANDLE Adapter, u32 Index, u8* Address) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (Address == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_STATUS status = OXA_SLOT_ANSWER(Adapter, ReadMacAddressFromEeprom, (Adapter, Index, Address));
    if (status != OXA_STATUS_NOT_IMPLEMENTED() || Index != 0) {
        return status;
    }
    for (u32 word = 0; word < OXA_EEPROM_MAC_ADDRESS_WORDS; word++) {
        u16 value = 0;
        status = OxaReadEeprom16(Adapter, word, &value);
        Address[2 * word] = static_cast<u8>(value & 0xFF);
        Address[2 * word + 1] = static_cast<u8>(value >> 8);
    }
    return status;
}

OXA_STATUS OxaWriteMacAddressToEeprom(OXA_ADAPTER_HANDLE Adapter, u32 Index, const u8* Address) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (Address == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_STATUS status = OXA_SLOT_ANSWER(Adapter, WriteMacAddressToEeprom, (Adapter, Index, Address));
    if (status != OXA_STATUS_NOT_IMPLEMENTED() || Index != 0) {
        return status;
    }
    for (u32 word = 0; word < OXA_EEPROM_MAC_ADDRESS_WORDS; word++) {
        status = OxaWriteEeprom16(Adapter, word, static_cast<u16>(Address[2 * word + 1] << 8 | Address[2 * word]));
    }
    return status;
}

OXA_STATUS OxaEraseEepromImage(OXA_ADAPTER_HANDLE Adapter) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_STATUS status = OXA_SLOT_ANSWER(Adapter, EraseEepromImage, (Adapter));
    if (status != OXA_STATUS_NOT_IMPLEMENTED()) {
        return status;
    }
    u32 words = 0;
    if (OxaGetEepromSize(Adapter, &words) != OXA_SUCCESS) {
        words = 0;
    }
    if (words == 0) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Erasing EEPROM generically\n");
    for (u32 word = 0; word < words; word++) {
        status = OxaWriteEeprom16(Adapter, word, 0xFFFF);
    }
    return status;
}

OXA_STATUS OxaBlinkAdapterLed(OXA_ADAPTER_HANDLE Adapter, u32 Seconds, u32 IntervalMs) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_STATUS status = OXA_SLOT_ANSWER(Adapter, BlinkAdapterLed, (Adapter, Seconds, IntervalMs));
    if (status != OXA_STATUS_NOT_IMPLEMENTED()) {
        return status;
    }
    if (Seconds != 0 && IntervalMs != 0) {
        // Off first, then on, each toggle followed by the interval, until
        // the waits cover the time asked for.
        const u64 total = static_cast<u64>(Seconds) * 1000u;
        u8 on = 0;
        for (u64 waited = 0; waited < total; waited += IntervalMs) {
            OxaToggleAdapterLed(Adapter, on);
            OxaDelayMilliseconds(IntervalMs);
            on ^= 1;
        }
        status = OXA_SUCCESS;
    }
    OxaToggleAdapterLed(Adapter, 0);
    return status;
}

u32 OxaGetLanPort(OXA_ADAPTER_HANDLE Adapter) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return 0;
    }
    if (Adapter->Functions.GetLanPort != NULL) {
        return Adapter->Functions.GetLanPort(Adapter);
    }
    return OXA_LOCATION_FUNCTION(Adapter->Location);
}

// Adapters with one queue accept queue 0 without a slot of their own.
#define OXA_QUEUE_SELECTOR(Pub, Name)                                                         \
    OXA_STATUS Pub(OXA_ADAPTER_HANDLE Adapter, u32 Queue) {                                   \
        if (!OXA_HANDLE_IS_VALID(Adapter)) {                                                  \
            return OXA_STATUS_INVALID_HANDLE();                                               \
        }                                                                                     \
        const OXA_STATUS status = OXA_SLOT_ANSWER(Adapter, Name, (Adapter, Queue));           \
        return (status == OXA_STATUS_NOT_IMPLEMENTED() && Queue == 0) ? OXA_SUCCESS : status; \
    }

OXA_QUEUE_SELECTOR(OxaSetCurrentTxQueue, SetCurrentTxQueue)
OXA_QUEUE_SELECTOR(OxaSetCurrentRxQueue, SetCurrentRxQueue)

// Queue 0 of an adapter without per-queue records is its one queue.
#define OXA_QUEUE_CONTROL_STRUCTURE(Pub, Name, Whole)                                       \
    OXA_STATUS Pub(OXA_ADAPTER_HANDLE Adapter, u32 Queue, void* Record) {                   \
        if (!OXA_HANDLE_IS_VALID(Adapter)) {                                                \
            return OXA_STATUS_INVALID_HANDLE();                                             \
        }                                                                                   \
        if (Record == NULL) {                                                               \
            return OXA_INVALID_PARAMETER;                                                   \
        }                                                                                   \
        const OXA_STATUS status = OXA_SLOT_ANSWER(Adapter, Name, (Adapter, Queue, Record)); \
        if (status == OXA_STATUS_NOT_IMPLEMENTED() && Queue == 0) {                         \
            return Whole(Adapter, Record);                                                  \
        }                                                                                   \
        return status;                                                                      \
    }

OXA_QUEUE_CONTROL_STRUCTURE(OxaGetTxControlStructureForQueue, GetTxControlStructureForQueue, OxaGetTxControlStructure)
OXA_QUEUE_CONTROL_STRUCTURE(OxaGetRxControlStructureForQueue, GetRxControlStructureForQueue, OxaGetRxControlStructure)

// ---- Link modes ----

_OXA_LINK_MODE_ENTRY Global_LinkModeStruct[OXA_LINK_MODE_ROWS];

#define OXA_LINK_MODE_NAME_ROW(code, symbol, name) {code, name},
static const struct {
    u32 Code;
    const char* Name;
} Global_KnownLinkModes[] = {OXA_LINK_MODE_TABLE(OXA_LINK_MODE_NAME_ROW)};
#undef OXA_LINK_MODE_NAME_ROW

u32 _OxaMakeLinkMode(u32 code, const char* name) {
    _OXA_LINK_MODE_ENTRY* free = NULL;
    for (_OXA_LINK_MODE_ENTRY& row : Global_LinkModeStruct) {
        if (row.InUse == 1 && row.Code == code) {
            return code;
        }
        if (row.InUse == 0 && free == NULL) {
            free = &row;
        }
    }
    if (free == NULL) {
        return code;
    }
    free->InUse = 1;
    free->Code = code;
    snprintf(free->Name, sizeof(free->Name), "%s", name != NULL ? name : "");
    return code;
}

u32 _OxaMakeKnownLinkMode(u32 code) {
    for (const auto& known : Global_KnownLinkModes) {
        if (known.Code == code) {
            return _OxaMakeLinkMode(code, known.Name);
        }
    }
    return code;
}

const char* OxaGetLinkModeString(u32 code) {
    for (const _OXA_LINK_MODE_ENTRY& row : Global_LinkModeStruct) {
        if (row.InUse != 1) {
            break;
        }
        if (row.Code == code) {
            return row.Name;
        }
    }
    return NULL;
}

u32 OxaGetLinkMode(OXA_ADAPTER_HANDLE Adapter) {
    _OxaMakeKnownLinkMode(OXA_LINK_MODE_UNKNOWN);
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_LINK_MODE_UNKNOWN;
    }
    const u32 mode = Adapter->Functions.GetLinkMode != NULL ? Adapter->Functions.GetLinkMode(Adapter) : 0;
    if (mode != 0) {
        return mode;
    }
    switch (OxaGetMediaType(Adapter)) {
    case OXA_MEDIA_COPPER:
        return _OxaMakeKnownLinkMode(OXA_LINK_MODE_COPPER);
    case OXA_MEDIA_FIBER:
        return _OxaMakeKnownLinkMode(OXA_LINK_MODE_FIBER);
    case OXA_MEDIA_SERDES:
        return _OxaMakeKnownLinkMode(OXA_LINK_MODE_SERDES);
    default:
        return OXA_LINK_MODE_UNKNOWN;
    }
}

OXA_STATUS OxaGetSupportedLinkModes(OXA_ADAPTER_HANDLE Adapter, u32* List, u32* Count) {
    if (Count == NULL) {
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const u32 capacity = *Count;
    *Count = 0;
    u32 modes[OXA_LINK_MODE_ROWS];
    memset(modes, 0, sizeof(modes));
    const OXA_STATUS status = OXA_SLOT_ANSWER(Adapter, GetSupportedLinkModes, (Adapter, modes, Count));
    // The module's list holds at most OXA_LINK_MODE_ROWS codes; a count
    // beyond that is not copied from it.
    if (*Count == capacity && List != NULL && capacity <= OXA_LINK_MODE_ROWS) {
        memcpy(List, modes, capacity * sizeof(u32));
        return status;
    }
    return OXA_STATUS_NOT_ENOUGH_SPACE();
}

OXA_STATUS OxaSetLinkMode(OXA_ADAPTER_HANDLE Adapter, u32 Code) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (OxaGetLinkMode(Adapter) == Code) {
        return OXA_SUCCESS;
    }
    u32 count = 0;
    OxaGetSupportedLinkModes(Adapter, NULL, &count);
    if (count > OXA_LINK_MODE_ROWS) {
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    u32 modes[OXA_LINK_MODE_ROWS];
    memset(modes, 0, sizeof(modes));
    const OXA_STATUS fetched = OxaGetSupportedLinkModes(Adapter, modes, &count);
    if (count == 0 || fetched != OXA_SUCCESS) {
        return fetched;
    }
    for (u32 i = 0; i < count; i++) {
        if (modes[i] == Code) {
            return OXA_SLOT_ANSWER(Adapter, SetLinkMode, (Adapter, Code));
        }
    }
    return fetched;
}

// ---- Offload capability and mode ----

u32 OxaGetOffloadCapabilities(OXA_ADAPTER_HANDLE adapter) {
    return OXA_HANDLE_IS_VALID(adapter) ? adapter->OffloadCapabilities : 0;
}

u32 OxaGetOffloadMode(OXA_ADAPTER_HANDLE adapter) {
    return OXA_HANDLE_IS_VALID(adapter) ? adapter->OffloadMode : 0;
}

BOOLEAN OxaIsOffloadCapable(OXA_ADAPTER_HANDLE adapter, u32 bits) {
    return (OXA_HANDLE_IS_VALID(adapter) && (adapter->OffloadCapabilities & bits) == bits) ? TRUE : FALSE;
}

BOOLEAN OxaIsOffloadEnabled(OXA_ADAPTER_HANDLE adapter, u32 bits) {
    return (OXA_HANDLE_IS_VALID(adapter) && (adapter->OffloadMode & bits) == bits) ? TRUE : FALSE;
}

OXA_STATUS OxaSetOffloadMode(OXA_ADAPTER_HANDLE Adapter, u32 Mode) {
    if (!OXA_HANDLE_IS_VALID(Adapter)) {
        return OXA_INVALID_PARAMETER;
    }
    if ((Mode == 0 && Adapter->OffloadCapabilities == 0) || Mode == Adapter->OffloadMode) {
        return OXA_SUCCESS;
    }
    if ((Mode & ~Adapter->OffloadCapabilities) != 0) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_STATUS status = OXA_SLOT_ANSWER(Adapter, SetOffloadMode, (Adapter, Mode));
    Adapter->OffloadMode = status == OXA_SUCCESS ? Mode : 0;
    return status;
}

// The offload mode bit of the data-center arbiter.
#define OXA_OFFLOAD_DCE_ARBITER 0x100000u

OXA_STATUS OxaSetHwDceArbiterConfiguration(OXA_ADAPTER_HANDLE Adapter, u8 Enable, void* Configuration) {
    if (!OXA_HANDLE_IS_VALID(Adapter) || Configuration == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_STATUS status = OXA_SLOT_ANSWER(Adapter, SetHwDceArbiterConfiguration, (Adapter, Enable, Configuration));
    if (status == OXA_SUCCESS) {
        OxaSetOffloadMode(Adapter, Enable == 1 ? OXA_OFFLOAD_DCE_ARBITER : 0);
    }
    return status;
}

// ---- Accessors ----

OXA_MAC_TYPE OxaGetMacType(OXA_ADAPTER_HANDLE adapter) {
    return OXA_HANDLE_IS_VALID(adapter) ? adapter->MacType : 0;
}

void* OxaGetAdapterInterface(OXA_ADAPTER_HANDLE adapter) {
    return OXA_HANDLE_IS_VALID(adapter) ? adapter->ModulePrivate : NULL;
}

OXA_STATUS OxaGetAdapterLocation(OXA_ADAPTER_HANDLE adapter, OXA_DEVICE_LOCATION* location) {
    if (!OXA_HANDLE_IS_VALID(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (location == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *location = adapter->Location;
    return OXA_SUCCESS;
}

OXA_STATUS OxaGetVendorInformation(OXA_ADAPTER_HANDLE adapter, OXA_ADAPTER_VENDOR_INFO* info) {
    if (!OXA_HANDLE_IS_VALID(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (info == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *info = adapter->VendorInfo;
    return OXA_SUCCESS;
}

OXA_EEPROM_INFO* OxaGetEepromInfo(OXA_ADAPTER_HANDLE adapter) {
    if (!OXA_HANDLE_IS_VALID(adapter)) {
        return NULL;
    }
    // Modules fill the record when the size is first asked for.
    if (adapter->EepromInfo.Size == 0) {
        u32 words = 0;
        OxaGetEepromSize(adapter, &words);
    }
    return &adapter->EepromInfo;
}

OXA_STATUS OxaGetPhyVendor(OXA_ADAPTER_HANDLE adapter, u16* vendor) {
    if (!OXA_HANDLE_IS_VALID(adapter) || vendor == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u32 id = 0;
    *vendor = OxaGetPhyId(adapter, &id) == OXA_SUCCESS ? static_cast<u16>(id >> 16) : 0;
    return OXA_SUCCESS;
}

u32 OxaGetCurrentResourceMethod(OXA_ADAPTER_HANDLE adapter, u8 direction) {
    if (!OXA_HANDLE_IS_VALID(adapter)) {
        return 0;
    }
    return direction == 1 ? adapter->TxResourceMethod : adapter->RxResourceMethod;
}

_OXA_TRANSMIT_POOL* OxaGetGenericTxControlPointer(OXA_ADAPTER_HANDLE adapter) {
    return OXA_HANDLE_IS_VALID(adapter) ? &adapter->TransmitPool : NULL;
}

_OXA_TRANSMIT_BUFFER* OxaGetTxBuffer(OXA_ADAPTER_HANDLE adapter, u32 index) {
    if (!OXA_HANDLE_IS_VALID(adapter) || adapter->TransmitPool.Entries == NULL ||
        index >= adapter->TransmitPool.Count) {
        return NULL;
    }
    return &adapter->TransmitPool.Entries[index];
}

OXA_STATUS OxaGetOxaInitFlags(OXA_ADAPTER_HANDLE adapter, u32* flags) {
    if (!OXA_HANDLE_IS_VALID(adapter) || flags == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *flags = adapter->InitFlags;
    return OXA_SUCCESS;
}

OXA_STATUS OxaUpdateEepromChecksumAndCrc(OXA_ADAPTER_HANDLE adapter) {
    OxaUpdateManageabilityCrcs(adapter, NULL, 0);
    return OxaUpdateEepromChecksum(adapter);
}

// A worn or write-protected part takes a write and its time but keeps the
// old word; only a read-back tells.
OXA_STATUS _OxaCheckEepromWordWritten(OXA_ADAPTER_HANDLE adapter, u32 word, u16 value, OXA_STATUS written) {
    if (written != OXA_SUCCESS) {
        return written;
    }
    u16 back = 0;
    if (adapter->Functions.ReadEeprom16 == NULL ||
        adapter->Functions.ReadEeprom16(adapter, word, &back) != OXA_SUCCESS || back != value) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "EEPROM word %d did not take the write\n", word);
        return OXA_STATUS_EEPROM_WRITE_FAILURE();
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaMarkAdapterNotInUse(OXA_ADAPTER_HANDLE adapter) {
    if (!OXA_HANDLE_IS_VALID(adapter)) {
        OxaDebugPrint("Invalid Adapter Handle - Couldnt mark adapter\n");
        return OXA_STATUS_INVALID_HANDLE();
    }
    const _OXA_LOCATION_WORDS w = OxaLocationWords(&adapter->Location);
    if (_OxaMarkAdapterInUse(w.Word[0], w.Word[1], w.Word[2], w.Word[3], FALSE)) {
        return OXA_SUCCESS;
    }
    return OXA_STATUS_ADAPTER_IN_USE();
}

// ---- Interrupts ----

BOOLEAN OxaHasInterruptOccurred(OXA_ADAPTER_HANDLE adapter) {
    return OXA_HANDLE_IS_VALID(adapter) ? _OxaHasInterruptOccurredOs(adapter) : FALSE;
}

OXA_STATUS OxaInitializeInterrupts(OXA_ADAPTER_HANDLE adapter) {
    return OXA_HANDLE_IS_VALID(adapter) ? _OxaInitializeInterruptsOs(adapter) : OXA_INVALID_PARAMETER;
}

OXA_STATUS OxaUninitializeInterrupts(OXA_ADAPTER_HANDLE adapter) {
    return OXA_HANDLE_IS_VALID(adapter) ? _OxaUninitializeInterruptsOs(adapter) : OXA_INVALID_PARAMETER;
}

// ---- Devices without a handle ----

BOOLEAN OxaIsSupportedDeviceLocation(const OXA_DEVICE_LOCATION* location) {
    return location != NULL ? OxaDoesAnyModuleSupportDevice(location, NULL) : FALSE;
}

i32 OxaGetDeviceFamily(const OXA_DEVICE_LOCATION* location) {
    u32 module = 0;
    if (location == NULL || !OxaDoesAnyModuleSupportDevice(location, &module)) {
        return -1;
    }
    return static_cast<i32>(module);
}

BOOLEAN OxaIsSupportedDevice(const PCI_DEVICE* device) {
    OXA_DEVICE_LOCATION location;
    if (device == NULL || OxaGetDeviceLocationFromPciDevice(device, &location) != OXA_SUCCESS) {
        return FALSE;
    }
    return OxaIsSupportedDeviceLocation(&location);
}

// Command register bits.
#define OXA_PCI_COMMAND_IO 0x1u
#define OXA_PCI_COMMAND_MEMORY 0x2u
#define OXA_PCI_COMMAND_BUS_MASTER 0x4u
#define OXA_PCI_COMMAND_DWORD 1u

OXA_STATUS OxaSetUpCommandRegister(const OXA_DEVICE_LOCATION* location, u8 ioEnable) {
    if (location == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const _OXA_LOCATION_WORDS w = OxaLocationWords(location);
    u32 command = 0;
    // A command register that cannot be read is not rewritten from a guess.
    const OXA_STATUS status =
        OxaReadPciConfigVariable(w.Word[0], w.Word[1], w.Word[2], w.Word[3], OXA_PCI_COMMAND_DWORD, 0x3, &command);
    if (status != OXA_SUCCESS) {
        return status;
    }
    u32 wanted = command | OXA_PCI_COMMAND_MEMORY | OXA_PCI_COMMAND_BUS_MASTER;
    if (ioEnable == 1) {
        wanted |= OXA_PCI_COMMAND_IO;
    }
    if (wanted != command) {
        OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN | OXA_DEBUG_INITIALIZATION, "Updating PCI command register to %04X.\n",
                            wanted);
        OxaWritePciConfigVariable(w.Word[0], w.Word[1], w.Word[2], w.Word[3], OXA_PCI_COMMAND_DWORD, 0x3, wanted);
    }
    return OXA_SUCCESS;
}

BOOLEAN OxaIsEmbeddedDevice(const PCI_DEVICE* device) {
    static const u16 embedded[] = {0x1014, 0x1078, 0x1209, 0x2459, 0x245D};
    if (device == NULL) {
        return FALSE;
    }
    for (u16 id : embedded) {
        if (device->DeviceId == id) {
            return TRUE;
        }
    }
    return FALSE;
}

OXA_STATUS OxaModifyPciDeviceStructure(PCI_DEVICE* device, const OXA_ADAPTER_VENDOR_INFO* info) {
    if (device == NULL || info == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (info->VendorId != 0xFFFF) {
        device->VendorId = info->VendorId;
    }
    if (info->DeviceId != 0xFFFF) {
        device->DeviceId = info->DeviceId;
    }
    if (info->SubsystemVendorId != 0xFFFF) {
        device->SubsystemVendorId = info->SubsystemVendorId;
    }
    if (info->SubsystemId != 0xFFFF) {
        device->SubsystemId = info->SubsystemId;
    }
    if (info->RevisionId != 0xFF) {
        device->RevisionId = info->RevisionId;
    }
    return OXA_SUCCESS;
}

BOOLEAN OxaIsAsfDevice(OXA_ADAPTER_HANDLE) {
    return FALSE;
}

OXA_STATUS OxaGetMultipleReceiveQueueConfig(OXA_ADAPTER_HANDLE, void*) {
    return OXA_SUCCESS;
}

OXA_STATUS OxaConfigureMultipleReceiveQueues(OXA_ADAPTER_HANDLE, void*) {
    return OXA_SUCCESS;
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

static void _OxaGiveAdapterLock(OXA_ADAPTER_HANDLE adapter) {
    if (adapter->HoldsAdapterLock) {
        _OxaUnlockAdapterOs(&adapter->LockedLocation);
        adapter->HoldsAdapterLock = 0;
    }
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

    // Another program on the same adapter waits here, before anything is
    // taken, until this one has released it.
    const BOOLEAN isVirtual = OxaIsDeviceLocationAOxaDeviceLocation(&location) && location.IsVirtual == 1;
    const BOOLEAN locks = !isVirtual && Global_OxaVirtualOpens == 0;
    if (locks && _OxaLockAdapterOs(&location) != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "OxaInitializeAdapter: Adapter is already in use\n");
        return OXA_STATUS_ADAPTER_IN_USE();
    }

    OXA_ADAPTER_HANDLE adapter = NULL;
    OXA_STATUS status =
        _OxaFindAvailableAdapterStructure(words.Word[0], words.Word[1], words.Word[2], words.Word[3], &adapter);
    if (status != OXA_SUCCESS) {
        if (locks) {
            _OxaUnlockAdapterOs(&location);
        }
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "OxaInitializeAdapter returning %x\n", status);
        return status;
    }
    adapter->HoldsAdapterLock = locks ? 1 : 0;
    adapter->LockedLocation = location;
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
            Global_OxaVirtualOpens += isVirtual ? 1 : 0;
            status = OxaModuleInitializeAdapter(words.Word[0], words.Word[1], words.Word[2], words.Word[3], &record,
                                                handle, openFlags, module);
            Global_OxaVirtualOpens -= isVirtual ? 1 : 0;
        }
        if (status == OXA_SUCCESS) {
            status = _OxaPostInitializeAdapterOs(adapter);
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "OxaInitializeAdapter returning %x\n", status);
            return status;
        }
        _OxaReleaseAdapterOs(adapter);
    }

    OxaFreeSpinLock(&adapter->AdapterLock);
    _OxaFreeOffloadParams(adapter);
    _OxaGiveAdapterLock(adapter);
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
    // What the parameter records still own goes back with the adapter.
    _OxaFreeOffloadParams(Adapter);
    _OxaGiveAdapterLock(Adapter);
    _OxaFreeAdapterStructure(Adapter);
    return OXA_SUCCESS;
}
