// Module 4's adapter core: open, hardware reset, the MAC scripts, stop,
// reset and release, the operation-table filler, the two register spaces
// and the station address; and the sectioned EEPROM behind the
// controller's EEPROM engine (registers 0x20 and 0x24).
#include "adapters/module4/pesk_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"

#include <cstring>

// ---- Register access for the module's own steps ----

u32 _OxaPeskRead(OXA_ADAPTER_HANDLE adapter, u32 offset) {
    // A failed read comes back as 0, which the caller cannot tell from a register that holds 0. A
    // read-modify-write built on it then writes back only the bits it sets itself.
    u32 value = 0;
    if (OxaReadMacRegister32(adapter, offset, &value) != OXA_SUCCESS) {
        return 0;
    }
    return value;
}

// The status is dropped, so a write that is refused, for example because the window is not mapped,
// leaves no trace for the caller.
void _OxaPeskWrite(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    (void)OxaWriteMacRegister32(adapter, offset, value);
}

// Same rule as _OxaPeskRead: a failure reads as 0. The indexed space is reached through an index
// and data register pair instead of directly through the window.
u32 _OxaPeskReadIndexed(OXA_ADAPTER_HANDLE adapter, u32 reg) {
    u32 value = 0;
    if (OxaReadIndexedMacRegister32(adapter, reg, &value) != OXA_SUCCESS) {
        return 0;
    }
    return value;
}

void _OxaPeskWriteIndexed(OXA_ADAPTER_HANDLE adapter, u32 reg, u32 value) {
    (void)OxaWriteIndexedMacRegister32(adapter, reg, value);
}

u32 _OxaPeskPortBlock(OXA_ADAPTER_HANDLE adapter) {
    // Port 0 gives 0 and port 1 gives one OXA_PESK_PORT_BLOCK. Callers add the result to the port
    // 0 number of a per-port register; registers used without it are the same for both ports.
    return OXA_PESK_INTERFACE(adapter)->Port * OXA_PESK_PORT_BLOCK;
}

// ---- The two register spaces ----

OXA_STATUS _OxaPeskReadMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value) {
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    // The access's last byte must lie inside the mapped window too.
    if (offset > OXA_PESK_REGISTER_WINDOW - 4) {
        return OXA_STATUS_INVALID_MAC_REGISTER();
    }
    // Without a window the offset alone would be taken as an address.
    if (adapter->RegisterWindow == 0) {
        return OXA_STATUS_NOT_MAPPED();
    }
    *value = OxaReadRegister32(adapter->RegisterWindow + offset);
    return OXA_SUCCESS;
}

// Applies the same range and mapping checks as the read, in the same order, so a write to an
// unmapped adapter returns a status and touches nothing.
OXA_STATUS _OxaPeskWriteMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    if (offset > OXA_PESK_REGISTER_WINDOW - 4) {
        return OXA_STATUS_INVALID_MAC_REGISTER();
    }
    if (adapter->RegisterWindow == 0) {
        return OXA_STATUS_NOT_MAPPED();
    }
    OxaWriteRegister32(adapter->RegisterWindow + offset, value);
    return OXA_SUCCESS;
}

// The management-frame register is reached through pair 0 whichever port
// asks; everything else through the port's own pair.
u32 _OxaPeskGetRegIndex(OXA_ADAPTER_HANDLE adapter, u32 reg) {
    return reg == OXA_PESK_MDIO_FRAME ? 0 : OXA_PESK_INTERFACE(adapter)->Port;
}

OXA_STATUS _OxaPeskWriteIndexedMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 reg, u32 value) {
    // Each pair takes 8 bytes: the index register, then the data register 4 above it. Port 1 uses
    // the pair at OXA_PESK_INDEX_PAIR + 8, but for the management-frame register it uses the one
    // at OXA_PESK_INDEX_PAIR + 0.
    const u32 pair = OXA_PESK_INDEX_PAIR + 8 * _OxaPeskGetRegIndex(adapter, reg);
    // The index goes in first because the data register stands for whichever register was selected
    // last. Another access through the same pair between these two writes would send the value to
    // the wrong register.
    _OxaPeskWrite(adapter, pair, reg);
    _OxaPeskWrite(adapter, pair + 4, value);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskReadIndexedMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 reg, u32* value) {
    const u32 pair = OXA_PESK_INDEX_PAIR + 8 * _OxaPeskGetRegIndex(adapter, reg);
    // Selects the register, then reads it through the data half. _OxaPeskReadMacRegister32 does
    // not touch the value when it refuses an access, so callers preset their variable to 0.
    _OxaPeskWrite(adapter, pair, reg);
    (void)OxaReadMacRegister32(adapter, pair + 4, value);
    return OXA_SUCCESS;
}

OXA_UPTR _OxaPeskGetRegisterSetAddress(OXA_ADAPTER_HANDLE adapter, u64* physical) {
    // The physical address is optional. The returned virtual address is 0 as long as no window is
    // mapped, which callers have to test.
    if (physical != NULL) {
        *physical = adapter->RegisterWindowPhysical;
    }
    return adapter->RegisterWindow;
}

// ---- Small operations ----

i32 _OxaPeskGetAdapterFamily(OXA_ADAPTER_HANDLE) {
    return OXA_PESK_ADAPTER_FAMILY;
}

u32 _OxaPeskNicBase(OXA_ADAPTER_HANDLE adapter) {
    // Queue numbers from this base upward are NIC queues, and those below it are control queues.
    // The create and destroy steps for queue pairs use it to turn away control numbers.
    return OXA_PESK_INTERFACE(adapter)->Port == 0 ? OXA_PESK_NIC_BASE_PORT0 : OXA_PESK_NIC_BASE_PORT1;
}

// Completion-queue array index of a queue number: 0 for the control
// completion queue (numbers below the NIC base), else q + 1 - base.
u32 _OxaPeskGetIndexfromQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    const u32 base = _OxaPeskNicBase(adapter);
    // With base b, queue b gives 1, and the control queue, whose number is the port, gives 0. The
    // table has just two records, so only the port number and b itself are usable arguments.
    return queue < base ? 0 : queue + 1 - base;
}

OXA_UPTR _OxaPeskGetMsixAddress(OXA_ADAPTER_HANDLE) {
    // The open stores this 0 as MsixWindow, so the adapter has no MSI-X window address.
    return 0;
}

u32 _OxaPeskCalculateMaxPacketSize(OXA_ADAPTER_HANDLE) {
    return 2048;
}

// ---- Station address ----

OXA_STATUS _OxaPeskReadAdapterMacAddress(OXA_ADAPTER_HANDLE adapter, u8* address) {
    if (address == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    // The address is taken only from a section 2 that carries its signature. Otherwise the
    // caller's bytes stay as they were, apart from the port number added below; with a zeroed
    // buffer, port 1 then gets 0,0,0,0,0,1.
    const OXA_STATUS status = _OxaPeskVerifyEepromSignature(adapter, 2);
    if (status == OXA_SUCCESS) {
        const u16 s2 = _OxaPeskGetEepromSectionStartOffset(adapter, 2);
        for (u32 i = 0; i < 3; i++) {
            u16 word = 0;
            // The address sits in words 5 to 7 of section 2, high byte first: a first word of
            // 0x1234 gives address[0] = 0x12 and address[1] = 0x34.
            _OxaPeskReadEeprom16(adapter, static_cast<u16>(s2 + 5 + i), &word);
            address[2 * i] = static_cast<u8>(word >> 8);
            address[2 * i + 1] = static_cast<u8>(word);
        }
    }
    const u8 port = OXA_PESK_INTERFACE(adapter)->Port;
    if (port != 0) {
        // The EEPROM holds one address, and the ports differ by their number in the last byte: a
        // stored 0x55 becomes 0x56 on port 1. The sum stays within that byte, with no carry into
        // address[4].
        address[5] = static_cast<u8>(address[5] + port);
    }
    return status;
}

// ---- Hardware reset and the MAC scripts ----

void _OxaPeskResetHw(OXA_ADAPTER_HANDLE adapter) {
    // Puts the MAC control word into its reset form, pulses the port's reset bit and then sets the
    // port's bits in the control word. Queues that are still registered must be torn down first,
    // because the destroy commands need a working control queue.
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    u32 control = _OxaPeskRead(adapter, OXA_PESK_MAC_CONTROL);
    // With PhyType 1 the word just read is replaced by a fixed one. Otherwise it is kept except
    // for a few bits: 16, 17, 20 and 21 when bit 8 is set, 16 and 20 alone when it is clear.
    if (pesk->PhyType == 1) {
        control = 0xB0EE2840u;
    } else if (control & 0x100u) {
        control &= ~0x330000u;
    } else {
        control &= ~0x110000u;
    }
    _OxaPeskWrite(adapter, OXA_PESK_MAC_CONTROL, control);

    const u32 pulse = _OxaPeskPortBlock(adapter) + OXA_PESK_RESET_PULSE;
    // Bit 0 is raised and then lowered, each time by reading the register again, so its other bits
    // survive the pulse. The register lies in the port's own block, so the other port's pulse
    // register is not written.
    _OxaPeskWriteIndexed(adapter, pulse, _OxaPeskReadIndexed(adapter, pulse) | 1u);
    _OxaPeskWriteIndexed(adapter, pulse, _OxaPeskReadIndexed(adapter, pulse) & ~1u);

    // The word is read again after the pulse rather than reused. Both masks set bits 0, 2 and 3;
    // the ports differ in the last bit, which is 4 for port 0 (0x1D) and 5 for port 1 (0x2D).
    control = _OxaPeskRead(adapter, OXA_PESK_MAC_CONTROL) | (pesk->Port == 1 ? 0x2Du : 0x1Du);
    _OxaPeskWrite(adapter, OXA_PESK_MAC_CONTROL, control);
    // The write gets 1 ms before the link status of both ports is read. The values read are
    // dropped.
    OxaDelayMilliseconds(1);

    (void)_OxaPeskReadIndexed(adapter, OXA_PESK_LINK_STATUS_A);
    (void)_OxaPeskReadIndexed(adapter, OXA_PESK_LINK_STATUS_A + OXA_PESK_PORT_BLOCK);
}

void _OxaPeskMacInitScriptPreQueueCreation(OXA_ADAPTER_HANDLE adapter) {
    // Called from the reset, after the hardware reset and before the start builds any queue.
    // Registers written with p belong to this port's block; the others get the same value
    // whichever port runs the script.
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    const u32 p = _OxaPeskPortBlock(adapter);
    _OxaPeskWriteIndexed(adapter, 0x5004, 0x10001);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Reset register val %x\n", _OxaPeskRead(adapter, OXA_PESK_MAC_CONTROL));
    // For PhyType 1 both registers are written from either port, which is why they do not carry
    // the p offset.
    if (pesk->PhyType == 1) {
        _OxaPeskWriteIndexed(adapter, 0x2834, 0xFF);
        _OxaPeskWriteIndexed(adapter, 0x2A34, 0xFF);
    }
    _OxaPeskWriteIndexed(adapter, p + 0x2838, 0x11110000u);
    _OxaPeskWriteIndexed(adapter, p + 0x2000, 1);
    _OxaPeskWriteIndexed(adapter, p + 0x2004, 0x15);
    _OxaPeskWriteIndexed(adapter, p + 0x2008, 0xFFFF);
    _OxaPeskWriteIndexed(adapter, p + 0x200C, 1);
    _OxaPeskWriteIndexed(adapter, p + 0x2010, 0x3C1);
    _OxaPeskWriteIndexed(adapter, 0x8E8, 0x81800000u);
    _OxaPeskWriteIndexed(adapter, 0x5008, 0x1F1F1F1Fu);
    _OxaPeskWriteIndexed(adapter, 0x5010, 0x1F1F1F1Fu);
    _OxaPeskWriteIndexed(adapter, 0x5018, 0x1F1F1F1Fu);
    _OxaPeskWriteIndexed(adapter, 0x5020, 0x1F1F1F1Fu);
    _OxaPeskWriteIndexed(adapter, 0x10C8, 3);
    _OxaPeskWriteIndexed(adapter, 0x60C0, 0x28E);
    _OxaPeskWriteIndexed(adapter, 0x60B8, 3);
    _OxaPeskWriteIndexed(adapter, 0x60C8, 0x20);
}

static void _OxaPeskSetPortBit(OXA_ADAPTER_HANDLE adapter, u32 reg) {
    // Port 0 sets bit 0 and port 1 sets bit 1. These registers are shared, so the bit is ORed into
    // the current value; a plain write would drop the other port's bit.
    const u32 m = 1u << OXA_PESK_INTERFACE(adapter)->Port;
    _OxaPeskWriteIndexed(adapter, reg, _OxaPeskReadIndexed(adapter, reg) | m);
}

// Run by the start once the queues exist.
void _OxaPeskMacInitScript(OXA_ADAPTER_HANDLE adapter) {
    _OxaPeskWriteIndexed(adapter, 0x6000, 0x44);
    _OxaPeskSetPortBit(adapter, 0x6010);
    // Zeroed first because _OxaPeskReadAdapterMacAddress leaves the bytes alone when section 2 has
    // no valid signature. Its status is not looked at here.
    u8 a[6] = {0, 0, 0, 0, 0, 0};
    _OxaPeskReadAdapterMacAddress(adapter, a);
    // The low four address bytes go into 0x6200 and the top two into 0x6204, with bit 20 set
    // beside them. For 02:11:22:33:44:55 on port 0 the values are 0x22334455 and 0x100211.
    _OxaPeskWriteIndexed(
        adapter, 0x6200,
        static_cast<u32>(a[2]) << 24 | static_cast<u32>(a[3]) << 16 | static_cast<u32>(a[4]) << 8 | a[5]);
    _OxaPeskWriteIndexed(adapter, 0x6204, 0x100000u | static_cast<u32>(a[0]) << 8 | a[1]);
    _OxaPeskSetPortBit(adapter, 0x6030);
    _OxaPeskWriteIndexed(adapter, 0x6000, 0x44);
    _OxaPeskWriteIndexed(adapter, 0x6070, 0);
    _OxaPeskWriteIndexed(adapter, 0x6078, 0);
    _OxaPeskSetPortBit(adapter, 0x6010);
    _OxaPeskSetPortBit(adapter, 0x6020);
    _OxaPeskSetPortBit(adapter, 0x6028);
    _OxaPeskSetPortBit(adapter, 0x6018);
    _OxaPeskWriteIndexed(adapter, 0x6070, 0);
    _OxaPeskWriteIndexed(adapter, 0x6078, 0);
    _OxaPeskSetPortBit(adapter, 0x6010);
}

// ---- Stop, reset, release ----

OXA_STATUS _OxaPeskStopAdapter(OXA_ADAPTER_HANDLE adapter) {
    // Turns off just this port's transmit and receive sides. The queues, their memory and the
    // started flag stay as they are, so teardown is still to be done by the reset or the release.
    const u32 p = _OxaPeskPortBlock(adapter);
    _OxaPeskWriteIndexed(adapter, p + OXA_PESK_TX_ENABLE, 0);
    _OxaPeskWriteIndexed(adapter, p + OXA_PESK_RX_ENABLE, 0);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskResetAdapter(OXA_ADAPTER_HANDLE adapter) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    // Traffic is stopped before anything else, so the queues are not torn down under a running
    // port.
    OxaStopAdapter(adapter);
    // An adapter whose open found blank flash or EEPROM lacks this flag: it is stopped, but
    // neither reset nor started.
    if ((adapter->InitFlags & OXA_INIT_FULL) == 0) {
        return OXA_SUCCESS;
    }
    // Kept in a local because the flag is cleared below, yet still decides whether the script and
    // the PHY reset run.
    const BOOLEAN started = OXA_PESK_STARTED(adapter) != 0;
    if (started) {
        // The destroy commands travel through the control queue, so they must come before the
        // hardware reset, which drops that queue's registration.
        _OxaPeskDestroyAllQueueAndHWContext(adapter);
        // Without this the start would take the adapter for a running one and return at once,
        // leaving it without queues.
        OXA_PESK_STARTED(adapter) = 0;
    }
    _OxaPeskResetHw(adapter);
    // An adapter that was not running, or one asked for a full reset, also gets the early MAC
    // script and a PHY reset. A plain reset of a running adapter skips both and leaves the PHY
    // alone.
    if (!started || pesk->FullResetRequest == 1) {
        // The whole register must equal 0x80; a value with further bits set skips the script.
        if (_OxaPeskReadIndexed(adapter, OXA_PESK_QUEUE_READY) == 0x80) {
            _OxaPeskMacInitScriptPreQueueCreation(adapter);
        }
        _OxaPeskResetPhy(adapter);
        // The request is used up here, so the next reset of a running adapter is a plain one
        // again.
        pesk->FullResetRequest = 0;
    }
    (void)_OxaPeskReadIndexed(adapter, OXA_PESK_LINK_STATUS_A);
    (void)_OxaPeskReadIndexed(adapter, OXA_PESK_LINK_STATUS_A + OXA_PESK_PORT_BLOCK);
    // The host-side queue records were not freed above, so the start clears and reuses them and
    // only the hardware queues are built anew.
    return OxaStartAdapter(adapter);
}

static void _OxaPeskUnmapAndFree(OXA_ADAPTER_HANDLE adapter) {
    // The open also comes here when it fails before mapping, so the window may be 0. The private
    // block is freed either way.
    if (adapter->RegisterWindow != 0) {
        OxaUnmapAddress(adapter->RegisterWindow, static_cast<u32>(adapter->RegisterWindowPhysical),
                        static_cast<u32>(adapter->RegisterWindowPhysical >> 32), OXA_PESK_REGISTER_WINDOW);
        // Once this is 0, the register operations return the not-mapped status instead of reading
        // or writing through a stale address.
        adapter->RegisterWindow = 0;
    }
    _OxaFreeMemory(adapter->ModulePrivate, __FILE__, __LINE__);
    // The release tests the private block for NULL before using it, so the pointer must not
    // outlive the memory.
    adapter->ModulePrivate = NULL;
}

OXA_STATUS _OxaPeskReleaseAdapter(OXA_ADAPTER_HANDLE adapter) {
    if (adapter == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    // Started or not, queues that exist are torn down and the host records
    // freed: a start that failed part way leaves its records behind.
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    // Short-circuit order matters: pesk is tested before QueuePairs is read through it. An adapter
    // without OXA_INIT_FULL has no queues, since its start returns before building them, so it
    // skips straight to the unmapping.
    if ((adapter->InitFlags & OXA_INIT_FULL) != 0 && pesk != NULL &&
        (OXA_PESK_STARTED(adapter) != 0 || pesk->QueuePairs != NULL)) {
        // Traffic stops, the queues are destroyed by command, and the hardware reset drops the
        // rest. Only then is the host memory given back, because the controller holds the physical
        // address of the event ring until that point.
        _OxaPeskStopAdapter(adapter);
        _OxaPeskDestroyAllQueueAndHWContext(adapter);
        OXA_PESK_STARTED(adapter) = 0;
        _OxaPeskResetHw(adapter);
        _OxaPeskDestroyAllSwContextAndResource(adapter);
    }
    // Comes last because the steps above still use the register window and the private block.
    _OxaPeskUnmapAndFree(adapter);
    return OXA_SUCCESS;
}

// ---- Operation table ----

void _OxaPeskInitAdapterFunctions(OXA_ADAPTER_HANDLE adapter, u32) {
    // Binds this module's functions to the adapter's operation table. The second parameter, the
    // open flags, is ignored, so the table is the same for every open.
    OXA_ADAPTER_FUNCTIONS& f = adapter->Functions;
    f.InitializeAdapter = _OxaPeskInitializeAdapter;
    f.ReleaseAdapter = _OxaPeskReleaseAdapter;
    f.StartAdapter = _OxaPeskStartAdapter;
    f.StopAdapter = _OxaPeskStopAdapter;
    f.ResetAdapter = _OxaPeskResetAdapter;
    f.GetRegisterSetAddress = _OxaPeskGetRegisterSetAddress;
    f.ReadMacRegister32 = _OxaPeskReadMacRegister32;
    f.WriteMacRegister32 = _OxaPeskWriteMacRegister32;
    f.GetPhyAddress = _OxaPeskGetPhyAddress;
    f.GetPhyId = _OxaPeskGetPhyId;
    f.ReadPhyRegister16 = _OxaPeskReadPhyRegister16;
    f.ReadPhyRegister16Ex = _OxaPeskReadPhyRegister16Ex;
    f.WritePhyRegister16 = _OxaPeskWritePhyRegister16;
    f.WritePhyRegister16Ex = _OxaPeskWritePhyRegister16Ex;
    f.ResetLink = _OxaPeskResetLink;
    f.GetLinkState = _OxaPeskGetLinkState;
    f.GetLinkSettings = _OxaPeskGetLinkSettings;
    f.GetLinkCapabilities = _OxaPeskGetLinkCapabilities;
    f.HasLinkChanged = _OxaPeskHasLinkChanged;
    f.ReadAdapterMacAddress = _OxaPeskReadAdapterMacAddress;
    f.GetEepromSize = _OxaPeskGetEepromSize;
    f.ReadEeprom16 = _OxaPeskReadEeprom16;
    f.WriteEeprom16 = _OxaPeskWriteEeprom16;
    // Both checksum operations cover the first 64 words of section 2, 63 summed words and the
    // stored sum, not the whole EEPROM.
    f.UpdateEepromChecksum = _OxaPeskUpdateEepromSwChecksum;
    f.CalculateEepromChecksum = _OxaPeskCalculateEepromSwChecksum;
    f.WriteEepromImage = _OxaPeskWriteEepromImage;
    f.WriteEepromImageToBuffer = _OxaPeskWriteEepromImageToBuffer;
    f.GetFlashSize = _OxaPeskGetFlashSize;
    f.GetFlashChipId = _OxaPeskGetFlashChipId;
    f.GetFlashChipIdString = _OxaPeskGetFlashChipIdString;
    f.ReadFlash32 = _OxaPeskReadFlash32;
    f.ReadFlash16 = _OxaPeskReadFlash16;
    f.ReadFlash8 = _OxaPeskReadFlash8;
    f.ReadFlashImage = _OxaPeskReadFlashImage;
    f.EraseFlashImage = _OxaPeskEraseEntireFlashImage;
    f.WriteFlashImage = _OxaPeskWriteFlashImage;
    f.AllocateTransmitResources = _OxaPeskAllocateTransmitResources;
    f.AllocateReceiveResources = _OxaPeskAllocateReceiveResources;
    f.FreeTransmitResources = _OxaPeskFreeTransmitResources;
    f.FreeReceiveResources = _OxaPeskFreeReceiveResources;
    f.SetTransmitUnit = _OxaPeskSetTransmitUnit;
    f.SetReceiveUnit = _OxaPeskSetReceiveUnit;
    f.TransmitDataOnQueue = _OxaPeskTransmitDataOnQueue;
    f.TransmitDataOnQueueAndConfirm = _OxaPeskTransmitDataOnQueueAndConfirm;
    f.ReceiveDataOnQueue = _OxaPeskReceiveDataOnQueue;
    // This entry is not one of the Pesk functions by name; it is bound here like the rest.
    f.GetTransmitResourceCountOnQueue = _OxaGetTransmitResourceCountOnQueue;
    f.GetReceiveResourceCountOnQueue = _OxaPeskGetReceiveResourceCountOnQueue;
    f.GetAdapterStatistics = _OxaPeskGetAdapterStatistics;
    f.ClearAdapterStatistics = _OxaPeskClearAdapterStatistics;
    f.UpdateTxRxStatistics = _OxaPeskUpdateTxRxStatistics;
    f.SetCurrentTxQueue = _OxaPeskSetCurrentTxQueue;
    f.SetCurrentRxQueue = _OxaPeskSetCurrentRxQueue;
    f.GetTxQueueCount = _OxaPeskGetTxQueueCount;
    f.GetRxQueueCount = _OxaPeskGetRxQueueCount;
    f.GetTxResourceAllocationAmount = _OxaPeskGetTxResourceAllocationAmount;
    f.LoadPackets = _OxaPeskLoadPackets;
    f.TransmitPackets = _OxaPeskTransmitPackets;
    f.GetTransmitDescriptorCountOnQueue = _OxaPeskGetTransmitDescriptorCountOnQueue;
    // The table includes its own filler, so it can be filled again through the adapter.
    f.InitAdapterFunctions = _OxaPeskInitAdapterFunctions;
    f.GetAdapterFamily = _OxaPeskGetAdapterFamily;
    f.WriteMacAddressToEeprom = _OxaPeskWriteMacAddressToEeprom;
    f.WriteIndexedMacRegister32 = _OxaPeskWriteIndexedMacRegister32;
    f.ReadIndexedMacRegister32 = _OxaPeskReadIndexedMacRegister32;
}

// ---- Open ----

static OXA_STATUS _OxaPeskGetMemoryAddress(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device) {
    // The register window is the device's memory resource 0.
    const u64 base = OxaGetMemoryResource(device, 0, OXA_RESOURCE_TYPE_MEMORY);
    adapter->RegisterWindowPhysical = base;
    // A window that is already mapped is kept. A base of 0 also returns success although nothing
    // was mapped, so the caller has to test RegisterWindow and not the status.
    if (adapter->RegisterWindow != 0 || base == 0) {
        return OXA_SUCCESS;
    }
    OXA_UPTR length = OXA_PESK_REGISTER_WINDOW;
    OXA_UPTR mapped = 0;
    // The 64-bit base is passed as two halves: 0x1F0000000 goes in as 0xF0000000 and 0x1.
    const OXA_STATUS status = OxaMmapAddress(&mapped, static_cast<u32>(base), static_cast<u32>(base >> 32), &length);
    if (status == OXA_SUCCESS) {
        adapter->RegisterWindow = mapped;
    }
    return status;
}

OXA_STATUS _OxaPeskInitializeAdapter(u32, u32, u32, u32, OXA_DEVICE* device, OXA_ADAPTER_HANDLE* handle, u32 flags) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_INITIALIZATION, "Entering _OxaPeskInitializeAdapter\n");
    // The caller supplies the adapter record through handle; this function fills it in and
    // allocates only the module's private block.
    if (handle == NULL || device == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE adapter = *handle;
    if (adapter == NULL) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_PESK_ADAPTER_INTERFACE* pesk = static_cast<OXA_PESK_ADAPTER_INTERFACE*>(
        _OxaAllocateMemory(sizeof(OXA_PESK_ADAPTER_INTERFACE), __FILE__, __LINE__));
    if (pesk == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    // Later steps depend on these zeros: a NULL QueuePairs makes the first start build its
    // records, Done at 0 makes the first EEPROM access compute the section starts, and a block
    // address of 0 means not allocated.
    memset(pesk, 0, sizeof(*pesk));
    adapter->ModulePrivate = pesk;

    // A MacType of 0 ends the open. The private block is already attached to the adapter, so the
    // common helper can free it and clear the pointer.
    adapter->MacType = _OxaPeskGetMacTypeFromVendorInfo(&adapter->VendorInfo);
    if (adapter->MacType == 0) {
        _OxaPeskUnmapAndFree(adapter);
        return OXA_STATUS_INIT_FAILED();
    }
    // Done before the window is touched, since a PCI device answers memory accesses only when its
    // command register enables them.
    if (flags & OXA_INIT_COMMAND_REGISTER) {
        OxaSetUpCommandRegister(&adapter->Location, 0);
    }
    _OxaPeskGetMemoryAddress(adapter, device);
    // The status of the mapping step is not used; a window address of 0 covers both a failed
    // mapping and a device without a memory resource.
    if (adapter->RegisterWindow == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Register set address is NULL. Cannot continue init\n");
        _OxaPeskUnmapAndFree(adapter);
        return OXA_STATUS_INIT_FAILED();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Hardware physical address: 0x%08x'%08x\n",
                        static_cast<u32>(adapter->RegisterWindowPhysical >> 32),
                        static_cast<u32>(adapter->RegisterWindowPhysical));

    adapter->MsixWindow = _OxaPeskGetMsixAddress(adapter);
    pesk->RegisterBase = adapter->RegisterWindow;
    pesk->Adapter = adapter;
    pesk->DeviceId = adapter->VendorInfo.DeviceId;
    pesk->VendorId = adapter->VendorInfo.VendorId;
    pesk->SubsystemId = adapter->VendorInfo.SubsystemId;
    pesk->SubsystemVendorId = adapter->VendorInfo.SubsystemVendorId;
    pesk->Revision = adapter->VendorInfo.RevisionId;
    // The port is the part of DeviceFunction above its low five bits: 0x03 gives port 0 and 0x23
    // gives port 1. Register blocks, index pairs, queue numbers and the station address all depend
    // on it, so it is set before any of them is used.
    pesk->Port = static_cast<u8>(adapter->Location.DeviceFunction >> 5);

    _OxaPeskInitAdapterFunctions(adapter, flags);
    if (flags & OXA_INIT_FLASH_ID) {
        _OxaPeskMapAndIdFlash(adapter);
    }

    // A blank flash or EEPROM: the port stays open but is never driven as
    // initialised hardware.
    u16 flashWord = 0;
    u16 eepromWord = 0;
    // Both words are preset to 0, so one that is not filled in does not count as blank.
    OxaReadFlash16(adapter, 5, &flashWord);
    OxaReadEeprom16(adapter, 0, &eepromWord);
    // Erased cells read as all ones, and one blank part is enough to clear the flag.
    if (flashWord == 0xFFFF || eepromWord == 0xFFFF) {
        // With the flag cleared, the start returns success without building queues, the reset does
        // no more than stop, and the release skips the queue teardown.
        adapter->InitFlags &= ~OXA_INIT_FULL;
    }

    if (flags & OXA_INIT_NVM_SETUP) {
        (void)_OxaPeskInitializePhy(adapter);
    }
    // One transmit and one receive queue, matching the single queue pair that the start builds.
    pesk->TxQueueCount = 1;
    pesk->RxQueueCount = 1;
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Queue Counts: Tx = %d, Rx = %d\n", pesk->TxQueueCount,
                        pesk->RxQueueCount);
    _OxaPeskSetupDefaultLinkSettings(adapter, &adapter->LinkSettings);
    const u32 largest = OxaGetMaximumContiguousAllocationSize();
    // The packet size is held to 2048 and to what can be allocated in one piece: a limit of 4096
    // gives 2048, a limit of 1024 gives 1024.
    adapter->MaxPacketSize = largest < 2048 ? largest : 2048;
    // The adapter is open but not running; queues come with the start.
    return OXA_SUCCESS;
}

// ---- EEPROM ----

#define OXA_PESK_EEPROM_ENTRY() OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Entering function %s ...\n", __func__)

// Entry k belongs to section k + 1 and is compared with word 2 of that section.
static const u16 Global_PeskSectionSignatures[5] = {0x5746, 0x5753, 0x414D, 0x4F52, 0x464E};

// The section starts follow from the words they are computed from: a write
// of word 0 or of a section's size word makes them stale.
static void _OxaPeskForgetEepromInfo(OXA_PESK_ADAPTER_INTERFACE* pesk) {
    // Clears Done and Size as well as the starts. The next read or write therefore computes
    // everything again before its range check, which would refuse any offset against a Size of 0.
    memset(&pesk->EepromSection, 0, sizeof(pesk->EepromSection));
}

static BOOLEAN _OxaPeskIsLayoutWord(OXA_PESK_ADAPTER_INTERFACE* pesk, u32 offset) {
    // Word 0 gives the start of section 1, from which the other starts follow.
    if (offset == 0) {
        return TRUE;
    }
    const _OXA_PESK_EEPROM_SECTION& s = pesk->EepromSection;
    // Only sections 1 to 4 count here, since their size words, at start + 1, feed the later
    // starts. With section 1 at 65, word 66 is a layout word. A start of 0 means not computed yet
    // and is passed over.
    for (u32 k = 0; k < 4; k++) {
        if (s.Start[k] != 0 && offset == static_cast<u16>(s.Start[k] + 1)) {
            return TRUE;
        }
    }
    return FALSE;
}

// One command of the engine: the command word to register 0x20, then up
// to 100,000 polls 10 us apart until the command's bit clears.
static OXA_STATUS _OxaPeskEepromCommand(OXA_ADAPTER_HANDLE adapter, u32 command, u32 busy) {
    _OxaPeskWrite(adapter, OXA_PESK_EEPROM_COMMAND, command);
    for (u32 poll = 0; poll < OXA_PESK_EEPROM_POLLS; poll++) {
        // The delay comes before the look at the register, so even a fast command costs 10 us. One
        // that does not finish holds the caller for at least a second.
        OxaDelayMicroseconds(10);
        if ((_OxaPeskRead(adapter, OXA_PESK_EEPROM_COMMAND) & busy) == 0) {
            return OXA_SUCCESS;
        }
    }
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Eeprom command is in progress, Read Command: 0x%x\n", command);
    return OXA_STATUS_TIMEOUT();
}

OXA_STATUS _OxaPeskReadEeprom16(OXA_ADAPTER_HANDLE adapter, u32 offset, u16* value) {
    OXA_PESK_EEPROM_ENTRY();
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    // The section data must exist before the range check, because Size comes from there. This call
    // and the reads made inside it refer to each other; the Done flag stops the recursion.
    _OxaPeskInitializeEepromInfo(adapter);
    if (offset >= pesk->EepromSection.Size) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Invalid word offset: 0x%x\n", offset);
        return OXA_STATUS_EEPROM_INDEX();
    }
    // The data register holds the requested word only once the command bit has cleared, so a
    // time-out returns before reading it and leaves the caller's value unchanged.
    const OXA_STATUS status = _OxaPeskEepromCommand(adapter, offset | OXA_PESK_EEPROM_READ, OXA_PESK_EEPROM_READ);
    if (status != OXA_SUCCESS) {
        return status;
    }
    *value = static_cast<u16>(_OxaPeskRead(adapter, OXA_PESK_EEPROM_DATA));
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskWriteEeprom16(OXA_ADAPTER_HANDLE adapter, u32 offset, u16 value) {
    OXA_PESK_EEPROM_ENTRY();
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    _OxaPeskInitializeEepromInfo(adapter);
    if (offset >= pesk->EepromSection.Size) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Invalid word offset: 0x%x\n", offset);
        return OXA_STATUS_EEPROM_INDEX();
    }
    // Has to be decided before the starts are forgotten, since it compares the offset with them.
    const BOOLEAN layout = _OxaPeskIsLayoutWord(pesk, offset);
    // The value goes into the data register first, because the command written next starts the
    // write with whatever is there.
    _OxaPeskWrite(adapter, OXA_PESK_EEPROM_DATA, value);
    const OXA_STATUS status = _OxaPeskEepromCommand(adapter, offset | OXA_PESK_EEPROM_WRITE, OXA_PESK_EEPROM_WRITE);
    // Forgotten even when the command timed out: the word may have changed anyway, and computing
    // the starts again costs only a few reads.
    if (layout) {
        _OxaPeskForgetEepromInfo(pesk);
    }
    return _OxaCheckEepromWordWritten(adapter, offset, value, status);
}

OXA_STATUS _OxaPeskInitializeEepromInfo(OXA_ADAPTER_HANDLE adapter) {
    _OXA_PESK_EEPROM_SECTION& s = OXA_PESK_INTERFACE(adapter)->EepromSection;
    if (s.Done) {
        return OXA_SUCCESS;
    }
    // Done and Size are set before the first read. _OxaPeskReadEeprom16 calls this function again,
    // and without Done it would recurse without end; without Size it would refuse every offset.
    s.Done = 1;
    s.Size = OXA_PESK_EEPROM_WORDS;
    // A failed read leaves the word as it was: the starts come out of
    // whatever the reads return, and the signature checks then fail.
    u16 word = 0;
    u16 lowBytes = 0;
    if (s.Start[0] == 0) {
        _OxaPeskReadEeprom16(adapter, 0, &word);
        const u8 b = static_cast<u8>(word);
        // The low 7 bits are a count in units of 4 words, doubled when bit 7 is set, and section 1
        // starts one word after that. A low byte of 0x10 gives 4 * 16 + 1 = 65, and 0x90 gives 4 *
        // 32 + 1 = 129.
        u16 n = b & 0x7F;
        if (b & 0x80) {
            n = static_cast<u16>(n * 2);
        }
        s.Start[0] = static_cast<u16>(4 * n + 1);
    }
    for (u32 k = 1; k < 4; k++) {
        // Each round reads the size word of the section before, so the starts must be computed in
        // ascending order.
        _OxaPeskReadEeprom16(adapter, static_cast<u16>(s.Start[k - 1] + 1), &word);
        const u16 low = static_cast<u16>(word & 0xFF);
        const u16 high = static_cast<u16>(word >> 8);
        lowBytes = static_cast<u16>(lowBytes + low);
        if (s.Start[k] == 0) {
            // The section length is 4 * low * (high + 1) words. With section 1 at 65 and a size
            // word of 0x0110, low is 16 and high is 1, so section 2 starts at 65 + 128 = 193.
            s.Start[k] = static_cast<u16>(s.Start[k - 1] + 4 * low * (high + 1));
        }
    }
    // The fourth size word is read outside the loop because the last start is computed
    // differently: its high byte is not used.
    _OxaPeskReadEeprom16(adapter, static_cast<u16>(s.Start[3] + 1), &word);
    lowBytes = static_cast<u16>(lowBytes + (word & 0xFF));
    if (s.Start[4] == 0) {
        // The distance from section 4 to section 5 is 4 times the sum of the low bytes of all four
        // size words: 16, 8, 8 and 4 give 4 * 36 = 144 words.
        s.Start[4] = static_cast<u16>(s.Start[3] + 4 * lowBytes);
    }
    return OXA_SUCCESS;
}

u16 _OxaPeskGetEepromSectionStartOffset(OXA_ADAPTER_HANDLE adapter, u32 section) {
    // Sections are numbered from 1. The 0 returned for a number out of range cannot be confused
    // with section 1, whose start is at least 1.
    if (section < 1 || section > 5) {
        return 0;
    }
    _OxaPeskInitializeEepromInfo(adapter);
    return OXA_PESK_INTERFACE(adapter)->EepromSection.Start[section - 1];
}

OXA_STATUS _OxaPeskVerifyEepromSignature(OXA_ADAPTER_HANDLE adapter, u32 section) {
    OXA_PESK_EEPROM_ENTRY();
    const u16 start = _OxaPeskGetEepromSectionStartOffset(adapter, section);
    const u16 expected = section >= 1 && section <= 5 ? Global_PeskSectionSignatures[section - 1] : 0;
    // Preset to 0, which is none of the five signatures, so a read that fails makes a section from
    // 1 to 5 count as bad.
    u16 word = 0;
    _OxaPeskReadEeprom16(adapter, static_cast<u16>(start + 2), &word);
    return word == expected ? OXA_SUCCESS : OXA_STATUS_EEPROM_IMAGE_BAD();
}

OXA_STATUS _OxaPeskCalculateEepromSwChecksum(OXA_ADAPTER_HANDLE adapter, u16* checksum) {
    OXA_PESK_EEPROM_ENTRY();
    // Adds up words 0 to 62 of section 2. Word 63 is left out because it stores the result.
    const u16 s2 = _OxaPeskGetEepromSectionStartOffset(adapter, 2);
    u16 sum = 0;
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 i = 0; i < 63; i++) {
        u16 word = 0;
        status = _OxaPeskReadEeprom16(adapter, static_cast<u16>(s2 + i), &word);
        // Stops at the first unreadable word. The sum so far is still handed out, so a caller has
        // to look at the status before using it.
        if (status != OXA_SUCCESS) {
            break;
        }
        // The sum wraps at 16 bits: 0xFFFF + 0x0002 gives 0x0001.
        sum = static_cast<u16>(sum + word);
    }
    if (checksum != NULL) {
        *checksum = sum;
    }
    return status;
}

OXA_STATUS _OxaPeskVerifyEepromSwChecksum(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Entering function _OxaPeskVerifyEepromChecksum ...\n");
    u16 word = 0;
    // Tries word 0 first, so an EEPROM that cannot be read is reported as a read error and not as
    // a checksum mismatch.
    if (_OxaPeskReadEeprom16(adapter, 0, &word) != OXA_SUCCESS) {
        return OXA_STATUS_EEPROM_READ();
    }
    u16 sum = 0;
    OxaCalculateEepromChecksum(adapter, &sum);
    u16 stored = 0;
    // The stored sum is word 63 of section 2, directly after the 63 words that were added up.
    _OxaPeskReadEeprom16(adapter, static_cast<u16>(_OxaPeskGetEepromSectionStartOffset(adapter, 2) + 63), &stored);
    return stored == sum ? OXA_SUCCESS : OXA_STATUS_MANAGEABILITY_CRC();
}

OXA_STATUS _OxaPeskUpdateEepromSwSignature(OXA_ADAPTER_HANDLE adapter) {
    OXA_PESK_EEPROM_ENTRY();
    const u16 s2 = _OxaPeskGetEepromSectionStartOffset(adapter, 2);
    // Writes the signature without checking what was there, so section 2 passes the signature test
    // afterwards if the write took effect.
    return _OxaPeskWriteEeprom16(adapter, static_cast<u16>(s2 + 2), OXA_PESK_SECTION2_SIGNATURE);
}

OXA_STATUS _OxaPeskUpdateEepromSwChecksum(OXA_ADAPTER_HANDLE adapter) {
    OXA_PESK_EEPROM_ENTRY();
    // The signature is word 2 of section 2 and so part of the sum. It has to be written before the
    // sum is taken, or the stored checksum would be out of date at once.
    _OxaPeskUpdateEepromSwSignature(adapter);
    u16 word = 0;
    const OXA_STATUS status = _OxaPeskReadEeprom16(adapter, 0, &word);
    if (status != OXA_SUCCESS) {
        return status;
    }
    u16 sum = 0;
    OxaCalculateEepromChecksum(adapter, &sum);
    return OxaWriteEeprom16(adapter, static_cast<u16>(_OxaPeskGetEepromSectionStartOffset(adapter, 2) + 63), sum);
}

OXA_STATUS _OxaPeskGetEepromSize(OXA_ADAPTER_HANDLE, u32* words) {
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Entering function _OxaPeskGetEepromSize ...\n");
    // The size is given in 16-bit words, not bytes.
    if (words == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *words = OXA_PESK_EEPROM_WORDS;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskWriteMacAddressToEeprom(OXA_ADAPTER_HANDLE adapter, u32 selector, const u8* address) {
    OXA_PESK_EEPROM_ENTRY();
    // There is one address to write, so a selector other than 0 is refused before the address
    // pointer is even looked at.
    if (selector != 0) {
        return OXA_STATUS_FEATURE_UNSUPPORTED();
    }
    if (address == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    // The bytes are stored as given, with no port number taken off, while
    // _OxaPeskReadAdapterMacAddress adds it: a last byte of 0x55 reads back as 0x56 on port 1.
    const u16 s2 = _OxaPeskGetEepromSectionStartOffset(adapter, 2);
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 i = 0; i < 3; i++) {
        // High byte first, the order the read expects: 0x12 and 0x34 become 0x1234. These words
        // lie within the summed part of section 2, so the stored checksum has to be brought up to
        // date after a change.
        status = OxaWriteEeprom16(adapter, static_cast<u16>(s2 + 5 + i),
                                  static_cast<u16>(address[2 * i] << 8 | address[2 * i + 1]));
    }
    return status;
}

// The adapter's station-address words into the image, at the same word
// offsets. The offsets come from the EEPROM: only a section 2 whose
// signature matches, and whose address words lie inside both the image and
// the part, is copied; otherwise the image keeps its own address.
OXA_STATUS _OxaPeskWriteMacAddressToImage(OXA_ADAPTER_HANDLE adapter, u16* image, u32 words) {
    OXA_PESK_EEPROM_ENTRY();
    if (_OxaPeskVerifyEepromSignature(adapter, 2) != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Section 2 is not valid: the image keeps its station address\n");
        return OXA_STATUS_EEPROM_IMAGE_BAD();
    }
    const u32 s2 = _OxaPeskGetEepromSectionStartOffset(adapter, 2);
    // s2 + 7 is the last word touched and must be a valid index on both sides. For an image of 512
    // words, section 2 may start at 504 at the latest. The sum is done in 32 bits, so it cannot
    // wrap.
    if (s2 + 7 >= words || s2 + 7 >= OXA_PESK_EEPROM_WORDS) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Station address words lie outside the image: not copied\n");
        return OXA_STATUS_EEPROM_INDEX();
    }
    for (u32 i = 5; i <= 7; i++) {
        u16 word = 0;
        // The raw words are copied, not the result of _OxaPeskReadAdapterMacAddress, so the port
        // number is not added into the image. A word that cannot be read leaves the image's own
        // word in place.
        if (_OxaPeskReadEeprom16(adapter, s2 + i, &word) == OXA_SUCCESS) {
            image[s2 + i] = word;
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskWriteEepromImage(OXA_ADAPTER_HANDLE adapter, u16* image, u32 words, u8 keep, u16* previous) {
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Entering function _OxaPeskWriteEepromImage\n");
    if (image == NULL) {
        return OXA_STATUS_EEPROM_IMAGE_BAD();
    }
    // A keep of 0 carries the adapter's present address over into the image, which changes the
    // caller's buffer. Any other value writes the image with its own address. If the copy is
    // refused, writing goes on with the image as it is.
    if (keep == 0) {
        _OxaPeskWriteMacAddressToImage(adapter, image, words);
    }
    // A longer image is cut at the size of the EEPROM; a shorter one leaves the remaining words
    // alone.
    const u32 n = words < OXA_PESK_EEPROM_WORDS ? words : OXA_PESK_EEPROM_WORDS;
    OXA_STATUS first = OXA_SUCCESS;
    for (u32 i = 0; i < n; i++) {
        // With previous given, words that already match are skipped, which saves a write command
        // for each. It must hold at least as many words as are written here.
        if (previous != NULL && previous[i] == image[i]) {
            continue;
        }
        const OXA_STATUS status = OxaWriteEeprom16(adapter, i, image[i]);
        // A failed word does not stop the loop. The first error is remembered and returned, ahead
        // of the status of the checksum update.
        if (status != OXA_SUCCESS && first == OXA_SUCCESS) {
            first = status;
        }
    }
    // The new words may place the sections elsewhere.
    _OxaPeskForgetEepromInfo(OXA_PESK_INTERFACE(adapter));
    // The image may bring its own checksum, but the address words may have been replaced, so the
    // sum is brought up to date after the last word is written.
    const OXA_STATUS status = OxaUpdateEepromChecksum(adapter);
    return first != OXA_SUCCESS ? first : status;
}

OXA_STATUS _OxaPeskWriteEepromImageToBuffer(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u8 keep,
                                            u16* buffer, u32 bufferWords) {
    OXA_PESK_EEPROM_ENTRY();
    if (adapter == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (image == NULL || buffer == NULL) {
        return OXA_STATUS_EEPROM_IMAGE_BAD();
    }
    // Works on the image in memory, as in _OxaPeskWriteEepromImage, so the caller's image may
    // change as well as the buffer. No EEPROM word is written.
    if (keep == 0) {
        _OxaPeskWriteMacAddressToImage(adapter, image, imageWords);
    }
    // The counts are in words and the shorter one wins, so neither array is overrun: 512 image
    // words into a buffer of 256 copy 256 words, or 512 bytes. The two must not overlap, since
    // memcpy is used.
    const u32 n = imageWords < bufferWords ? imageWords : bufferWords;
    memcpy(buffer, image, n * sizeof(u16));
    return OXA_SUCCESS;
}

// ---- Host-interface queues ----
//
// Everything the controller reads or writes lives in DMA memory and is
// reached through the copy services: the control queue (context block and
// ring of 32 work entries), the control completion queue p, the event
// queue p, the NIC completion queue b and the NIC queue pair b (b the NIC
// base of the port).

static OXA_UPTR _OxaPeskDmaBlock(OXA_ADAPTER_HANDLE adapter, u32 size, u64* physical) {
    // Callers that do not need the physical address pass NULL, and the local takes it instead. A
    // return of 0 means no memory.
    u64 local = 0;
    return _OxaAllocateDeviceDmaMemory(adapter, size, OXA_PESK_DMA_ALIGNMENT, physical != NULL ? physical : &local,
                                       __FILE__, __LINE__);
}

static void _OxaPeskFreeDmaBlock(OXA_ADAPTER_HANDLE adapter, OXA_UPTR* block) {
    // Skips a block of 0 and zeroes the one it frees, so cleanup paths can call it for every block
    // without knowing which were allocated, and a second call does nothing.
    if (*block != 0) {
        _OxaFreeDeviceDmaMemory(adapter, *block, __FILE__, __LINE__);
        *block = 0;
    }
}

// A queue's cookie: its cookie block's host address, widened with sign
// extension.
u64 _OxaPeskCookieOf(OXA_UPTR block) {
    // In a 64-bit build the value is unchanged. In a 32-bit build the top bit is copied upward:
    // 0x80001000 becomes 0xFFFFFFFF80001000. Events are matched against this exact value, so both
    // uses must go through this function.
    return static_cast<u64>(static_cast<i64>(static_cast<intptr_t>(block)));
}

static void _OxaPeskSetWord64(_OXA_PESK_WQE* entry, u32 word, u64 value) {
    // Low half first: 0x1122334455667788 at word 2 puts 0x55667788 into w[2] and 0x11223344 into
    // w[3].
    entry->w[word] = static_cast<u32>(value);
    entry->w[word + 1] = static_cast<u32>(value >> 32);
}

void _OxaPeskPostControlWqe(OXA_ADAPTER_HANDLE adapter, const _OXA_PESK_WQE* entry) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    if (pesk->ControlQueueRing == 0) {
        return;  // no control queue: nothing can take the entry
    }
    // The entry must be in the ring before the doorbell is written, as the doorbell tells the
    // controller to fetch it.
    OxaUtoKMemcpy(pesk->ControlQueueRing + pesk->ControlQueueProducer * OXA_PESK_WQE_BYTES, entry, OXA_PESK_WQE_BYTES);
    // The producer wraps from the last slot to 0. It must match a fresh ring, which is why the
    // teardown sets it back to 0.
    pesk->ControlQueueProducer = (pesk->ControlQueueProducer + 1) % OXA_PESK_CONTROL_ENTRIES;
    // The control queue carries the port's number, so the port itself names the queue in the
    // doorbell word.
    _OxaPeskWriteMacRegister32(adapter, OXA_PESK_WORK_QUEUE_DOORBELL, pesk->Port | 0x1800000u);
}

OXA_STATUS _OxaPeskPostCompletionEntriestoHw(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 count) {
    // Hands completion slots to the controller: the queue number in the low 15 bits, the count
    // from bit 16. Queue 1 with 32 slots gives 0x20200001.
    _OxaPeskWriteMacRegister32(adapter, OXA_PESK_COMPLETION_DOORBELL, (queue & 0x7FFFu) | 0x20000000u | count << 16);
    return OXA_SUCCESS;
}

static void _OxaPeskReturnCqe(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    // The same doorbell word with a count of 1, giving back a single used slot.
    _OxaPeskWriteMacRegister32(adapter, OXA_PESK_COMPLETION_DOORBELL, queue | 0x20010000u);
}

int _OxaPeskTakeEvent(OXA_ADAPTER_HANDLE adapter, u64 cookie) {
    // Returns 1 when the next event belonged to the cookie and was taken, 0 when there is none,
    // and -1 when it belongs to another queue. In the last case the event stays in place and the
    // index does not move.
    _OXA_PESK_CE_QUEUE* eq = OXA_PESK_INTERFACE(adapter)->EventQueue;
    if (eq == NULL || eq->Ring == 0) {
        return 0;
    }
    u64 entry = 0;
    OxaKtoUMemcpy(&entry, eq->Ring + eq->Index * OXA_PESK_EVENT_BYTES, OXA_PESK_EVENT_BYTES);
    if ((entry & OXA_PESK_EVENT_VALID) == 0) {
        return 0;
    }
    entry &= ~OXA_PESK_EVENT_VALID;
    // The controller was given cookie >> 1 when the completion queue was created, and sends that
    // back with the valid mark added: a cookie of 0x1000 arrives as 0x800 plus the mark.
    if (entry != (cookie >> 1)) {
        return -1;
    }
    // Written back without its valid mark; otherwise the same slot would look like a new event
    // after the index has gone round the ring.
    OxaUtoKMemcpy(eq->Ring + eq->Index * OXA_PESK_EVENT_BYTES, &entry, OXA_PESK_EVENT_BYTES);
    eq->Index = (eq->Index + 1) % OXA_PESK_EVENT_ENTRIES;
    return 1;
}

OXA_STATUS _OxaPeskCheckCompletionForControlWqe(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 opcode, u8 skipEvent,
                                                u32* context) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    // Gives the controller time to finish. The completion is looked for once after this wait, not
    // polled for.
    OxaDelayMilliseconds(1);
    if (pesk->CompletionQueues == NULL) {
        return OXA_STATUS_OS_INIT_FAILED();
    }
    // Control commands complete on the control completion queue, and the callers here pass the
    // port number, which selects record 0.
    _OXA_PESK_COMPLETION_QUEUE* cq = &pesk->CompletionQueues[_OxaPeskGetIndexfromQueue(adapter, queue)];
    // The event comes before the completion entry, so a missing or foreign event ends the check
    // early. skipEvent is for creating the event queue itself, when there are no events to wait
    // for yet.
    if (!skipEvent && _OxaPeskTakeEvent(adapter, _OxaPeskCookieOf(cq->Cookie)) != 1) {
        return OXA_STATUS_OS_INIT_FAILED();
    }
    if (cq->Ring == 0 || cq->Count == 0) {
        return OXA_STATUS_OS_INIT_FAILED();
    }
    u32 c[8];
    OxaKtoUMemcpy(c, cq->Ring + cq->Index * OXA_PESK_CONTROL_CQE_BYTES, OXA_PESK_CONTROL_CQE_BYTES);
    // The entry must be valid, have word 6 at 0 and bit 8 of word 7 set, and carry the opcode of
    // the command in the low six bits. Otherwise neither the index moves nor the slot is given
    // back.
    if ((c[7] & OXA_PESK_VALID) == 0 || c[6] != 0 || (c[7] & 0x100u) == 0 || (c[7] & 0x3Fu) != opcode) {
        return OXA_STATUS_OS_INIT_FAILED();
    }
    cq->Index = (cq->Index + 1) % cq->Count;
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "QP ID in check completion for Control WQE %d\n", c[5]);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                        "Completion context in the CQE for Create Completion NIC QP  HIGH %x  LOW %x\n", c[3], c[2]);
    // Words 2 and 3 of the entry, low half first, go to callers that want the completion context.
    if (context != NULL) {
        context[0] = c[2];
        context[1] = c[3];
    }
    // The slot is used up, so the controller gets it back and its supply of free slots stays
    // level.
    _OxaPeskReturnCqe(adapter, cq->Number);
    return OXA_SUCCESS;
}

// Polls the port's queue status 10 times, 10 ms apart, for a ready bit.
static BOOLEAN _OxaPeskWaitQueueStatus(OXA_ADAPTER_HANDLE adapter, u32 port, u32 bit) {
    for (u32 poll = 0; poll < 10; poll++) {
        u32 status = 0;
        // The status registers are 8 apart: 0x40 for port 0 and 0x48 for port 1. The value is read
        // before the delay and tested after it, so success also takes at least 10 ms.
        _OxaPeskReadIndexedMacRegister32(adapter, 8 * port + 0x40, &status);
        OxaDelayMilliseconds(10);
        if (status & bit) {
            return TRUE;
        }
    }
    return FALSE;
}

OXA_STATUS _OxaPeskCreateControlQueue(OXA_ADAPTER_HANDLE adapter, u32 port) {
    // The first queue to exist, so no command can create it. Its context block, which holds the
    // ring's physical address, is registered directly through indexed registers.
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    u64 contextPhysical = 0;
    u64 ringPhysical = 0;
    pesk->ControlQueueContext = _OxaPeskDmaBlock(adapter, OXA_PESK_CONTEXT_BYTES, &contextPhysical);
    pesk->ControlQueueRing = _OxaPeskDmaBlock(adapter, OXA_PESK_CONTROL_ENTRIES * OXA_PESK_WQE_BYTES, &ringPhysical);
    // Either allocation may have failed; the helper skips a block of 0, so both are passed to it.
    if (pesk->ControlQueueContext == 0 || pesk->ControlQueueRing == 0) {
        _OxaPeskFreeDmaBlock(adapter, &pesk->ControlQueueContext);
        _OxaPeskFreeDmaBlock(adapter, &pesk->ControlQueueRing);
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    const u32 context[4] = {1024, 0, static_cast<u32>(ringPhysical), static_cast<u32>(ringPhysical >> 32)};
    OxaUtoKMemcpy(pesk->ControlQueueContext, context, sizeof(context));
    // The register pair of a port is 8 apart: port 0 uses 4 and 0, port 1 uses 12 and 8, for the
    // high and low half. The context must be filled before this, as the controller finds it
    // through this address.
    _OxaPeskWriteIndexedMacRegister32(adapter, 8 * port + 4, static_cast<u32>(contextPhysical >> 32));
    _OxaPeskWriteIndexedMacRegister32(adapter, 8 * port, static_cast<u32>(contextPhysical));
    // There is no completion queue yet to report success, so a bit in the port's status register
    // has to do it.
    if (!_OxaPeskWaitQueueStatus(adapter, port, OXA_PESK_STATUS_CONTROL_QUEUE)) {
        _OxaPeskFreeDmaBlock(adapter, &pesk->ControlQueueContext);
        _OxaPeskFreeDmaBlock(adapter, &pesk->ControlQueueRing);
        return OXA_STATUS_TIMEOUT();
    }
    return OXA_SUCCESS;
}

static void _OxaPeskCompletionQueueEntry(_OXA_PESK_WQE* entry, u32 w0, u32 port, const _OXA_PESK_COMPLETION_QUEUE* cq) {
    // Create and destroy use the same layout and differ in word 0 alone. Zeroing the entry first
    // keeps stack contents out of the words that are not set.
    memset(entry, 0, sizeof(*entry));
    const u64 cookie = _OxaPeskCookieOf(cq->Cookie);
    entry->w[0] = w0;
    // Port in the upper half, queue number in the lower: the control completion queue of port 1
    // gives 0x00010001.
    entry->w[1] = port << 16 | cq->Number;
    _OxaPeskSetWord64(entry, 2, cookie);
    _OxaPeskSetWord64(entry, 6, cq->RingPhysical);
    _OxaPeskSetWord64(entry, 8, cookie >> 1);
}

OXA_STATUS _OxaPeskCreateCompletionQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 port) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    if (pesk->CompletionQueues == NULL) {
        return OXA_STATUS_OS_INIT_FAILED();
    }
    // The index decides the kind of queue: 0 is the control completion queue, anything else takes
    // the count and the entry size of a NIC queue.
    const u32 index = _OxaPeskGetIndexfromQueue(adapter, queue);
    _OXA_PESK_COMPLETION_QUEUE* cq = &pesk->CompletionQueues[index];
    const u32 count = index == 0 ? OXA_PESK_CONTROL_CQ_ENTRIES : OXA_PESK_NIC_CQ_ENTRIES;
    const u32 bytes = count * (index == 0 ? OXA_PESK_CONTROL_CQE_BYTES : OXA_PESK_NIC_CQE_BYTES);
    cq->Ring = _OxaPeskDmaBlock(adapter, bytes, &cq->RingPhysical);
    if (cq->Ring == 0) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    cq->Count = count;
    cq->EventQueue = pesk->EventQueue;
    cq->Number = queue;
    // Stale memory could contain valid marks and be taken for completions, so the ring is cleared
    // before the controller learns about it.
    OxaKMemset(cq->Ring, 0, bytes);
    // The cookie block is there for its address, which identifies the queue in events.
    if (cq->Cookie == 0) {
        cq->Cookie = _OxaPeskDmaBlock(adapter, OXA_PESK_COOKIE_BYTES, NULL);
    }
    _OXA_PESK_WQE entry;
    // The entry count goes in from bit 16: 32 entries make word 0 equal to 0x200403.
    _OxaPeskCompletionQueueEntry(&entry, count << 16 | 0x403u, port, cq);
    _OxaPeskPostControlWqe(adapter, &entry);
    // The control completion queue cannot report its own creation, so for queue == port the status
    // register is polled instead. Other queues are reported through it.
    if (queue != port) {
        const OXA_STATUS status = _OxaPeskCheckCompletionForControlWqe(adapter, port, OXA_PESK_OP_CREATE_CQ, 0, NULL);
        if (status != OXA_SUCCESS) {
            _OxaPeskFreeDmaBlock(adapter, &cq->Ring);
            _OxaPeskFreeDmaBlock(adapter, &cq->Cookie);
        }
        return status;
    }
    // On a time-out the memory stays allocated, since the controller may know the ring. The
    // start's failure path then destroys the queue and frees it.
    return _OxaPeskWaitQueueStatus(adapter, port, OXA_PESK_STATUS_CONTROL_CQ) ? OXA_SUCCESS : OXA_STATUS_TIMEOUT();
}

static void _OxaPeskEventQueueEntry(OXA_ADAPTER_HANDLE adapter, _OXA_PESK_WQE* entry, u32 w0) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    memset(entry, 0, sizeof(*entry));
    // The event queue is tied to the control completion queue's cookie, so that record must exist
    // before this is called; both callers test for it.
    entry->w[0] = w0;
    entry->w[1] = OXA_PESK_EVENT_ENTRIES;
    _OxaPeskSetWord64(entry, 2, _OxaPeskCookieOf(pesk->CompletionQueues[0].Cookie));
    _OxaPeskSetWord64(entry, 6, pesk->EventQueue->RingPhysical);
}

OXA_STATUS _OxaPeskCreateCEQueue(OXA_ADAPTER_HANDLE adapter, u32 port) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    _OXA_PESK_CE_QUEUE* eq = pesk->EventQueue;
    if (eq == NULL || pesk->CompletionQueues == NULL) {
        return OXA_STATUS_OS_INIT_FAILED();
    }
    // The marker block holds the physical address of the event ring. It also records that the
    // queue was built: _OxaPeskDestroyCEQueue does nothing when it is 0.
    if (eq->Marker == 0) {
        eq->Marker = _OxaPeskDmaBlock(adapter, OXA_PESK_CONTEXT_BYTES, NULL);
        if (eq->Marker == 0) {
            return OXA_STATUS_RESOURCE_ALLOCATION();
        }
        const u32 marker[4] = {0x80000020u, 0, static_cast<u32>(eq->RingPhysical),
                               static_cast<u32>(eq->RingPhysical >> 32)};
        OxaUtoKMemcpy(eq->Marker, marker, sizeof(marker));
    }
    _OXA_PESK_WQE entry;
    // The port goes in from bit 8: 0x4016 for port 0 and 0x4116 for port 1.
    _OxaPeskEventQueueEntry(adapter, &entry, port << 8 | 0x4016u);
    _OxaPeskPostControlWqe(adapter, &entry);
    (void)_OxaPeskWaitQueueStatus(adapter, port, OXA_PESK_STATUS_EVENT_QUEUE);  // a time-out is no error here
    // The event check is skipped because this command creates the queue that events arrive on. The
    // completion entry alone decides.
    const OXA_STATUS status = _OxaPeskCheckCompletionForControlWqe(adapter, port, OXA_PESK_OP_CREATE_EQ, 1, NULL);
    if (status != OXA_SUCCESS) {
        _OxaPeskFreeDmaBlock(adapter, &eq->Marker);
    }
    return status;
}

static void _OxaPeskFreeQueuePairRings(OXA_ADAPTER_HANDLE adapter, _OXA_PESK_QUEUE_PAIR* qp) {
    // A SendRing of 0 is how _OxaPeskDestroyQueuePair knows that there is nothing to destroy, so
    // all failure paths of the create come through here.
    _OxaPeskFreeDmaBlock(adapter, &qp->SendRing);
    _OxaPeskFreeDmaBlock(adapter, &qp->ReceiveRing);
    _OxaPeskFreeDmaBlock(adapter, &qp->Context);
    qp->ContextPhysical = 0;
}

static void _OxaPeskQueuePairEntry(OXA_ADAPTER_HANDLE adapter, _OXA_PESK_WQE* entry, u32 w0, u32 number) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    memset(entry, 0, sizeof(*entry));
    entry->w[0] = w0;
    entry->w[1] = number;
    // Names NIC completion queue record 1 and the context block, so both must be set up before a
    // create or destroy entry is built.
    _OxaPeskSetWord64(entry, 2, _OxaPeskCookieOf(pesk->CompletionQueues[1].Cookie));
    _OxaPeskSetWord64(entry, 6, pesk->QueuePairs->ContextPhysical);
}

OXA_STATUS _OxaPeskCreateQueuePair(OXA_ADAPTER_HANDLE adapter, u32 number) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    // Numbers below the NIC base belong to control queues. The create reports them as an error,
    // while the destroy merely logs them and returns success.
    if (number < _OxaPeskNicBase(adapter)) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC | OXA_DEBUG_FAILURES, "Bad QP id %d\n", number);
        return OXA_STATUS_OS_INIT_FAILED();
    }
    _OXA_PESK_QUEUE_PAIR* qp = pesk->QueuePairs;
    if (qp == NULL || pesk->CompletionQueues == NULL) {
        return OXA_STATUS_OS_INIT_FAILED();
    }
    const u32 ringBytes = OXA_PESK_QP_ENTRIES * OXA_PESK_WQE_BYTES;
    qp->SendRing = _OxaPeskDmaBlock(adapter, ringBytes, &qp->SendRingPhysical);
    qp->ReceiveRing = _OxaPeskDmaBlock(adapter, ringBytes, &qp->ReceiveRingPhysical);
    if (qp->Context == 0) {
        qp->Context = _OxaPeskDmaBlock(adapter, OXA_PESK_QP_CONTEXT_BYTES, &qp->ContextPhysical);
    }
    // All three blocks are needed, so if one is missing the others are given back before anything
    // is posted.
    if (qp->SendRing == 0 || qp->ReceiveRing == 0 || qp->Context == 0) {
        _OxaPeskFreeQueuePairRings(adapter, qp);
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    OxaKMemset(qp->SendRing, 0, ringBytes);
    OxaKMemset(qp->ReceiveRing, 0, ringBytes);
    qp->SendCount = OXA_PESK_QP_ENTRIES;
    qp->ReceiveCount = OXA_PESK_QP_ENTRIES;
    // Both directions report to the same NIC completion queue, so a reader of that queue sees send
    // and receive completions together.
    qp->SendCompletion = &pesk->CompletionQueues[1];
    qp->ReceiveCompletion = &pesk->CompletionQueues[1];
    qp->Number = number;
    qp->Function = pesk->Port;
    // The port goes in from bit 12: word 0 is 0x500 for port 0 and 0x1500 for port 1. The two ring
    // addresses follow, low half first.
    const u32 context[6] = {
        static_cast<u32>(pesk->Port) << 12 | 0x500u, 0,
        static_cast<u32>(qp->SendRingPhysical),      static_cast<u32>(qp->SendRingPhysical >> 32),
        static_cast<u32>(qp->ReceiveRingPhysical),   static_cast<u32>(qp->ReceiveRingPhysical >> 32)};
    // The command carries only the physical address of the context, so the contents must be in
    // place before the entry is posted.
    OxaUtoKMemcpy(qp->Context, context, sizeof(context));
    _OXA_PESK_WQE entry;
    _OxaPeskQueuePairEntry(adapter, &entry, 0x258000u, number);
    _OxaPeskPostControlWqe(adapter, &entry);
    const OXA_STATUS status = _OxaPeskCheckCompletionForControlWqe(adapter, pesk->Port, OXA_PESK_OP_CREATE_QP, 0, NULL);
    if (status != OXA_SUCCESS) {
        _OxaPeskFreeQueuePairRings(adapter, qp);
    }
    return status;
}

// The destroy steps act on queues that were built: a queue whose memory is
// gone (never made, or its create failed) is not named to the controller.
OXA_STATUS _OxaPeskDestroyQueuePair(OXA_ADAPTER_HANDLE adapter, u32 number) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    if (number < _OxaPeskNicBase(adapter)) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC | OXA_DEBUG_FAILURES, "Bad QP id %d\n", number);
        return OXA_SUCCESS;
    }
    _OXA_PESK_QUEUE_PAIR* qp = pesk->QueuePairs;
    if (pesk->CompletionQueues == NULL || qp == NULL || qp->SendRing == 0) {
        return OXA_SUCCESS;
    }
    _OXA_PESK_WQE entry;
    _OxaPeskQueuePairEntry(adapter, &entry, 0x50002u, number);
    _OxaPeskPostControlWqe(adapter, &entry);
    const OXA_STATUS status =
        _OxaPeskCheckCompletionForControlWqe(adapter, pesk->Port, OXA_PESK_OP_DESTROY_QP, 0, NULL);
    // A failed destroy is logged and returned, but the memory is freed all the same. In this code
    // the callers of the full teardown follow it with a hardware reset.
    if (status != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Completion for Destroy QP WQE errored out\n");
    }
    _OxaPeskFreeQueuePairRings(adapter, qp);
    return status;
}

OXA_STATUS _OxaPeskDestroyCompletionQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 port) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    if (pesk->CompletionQueues == NULL) {
        return OXA_SUCCESS;
    }
    _OXA_PESK_COMPLETION_QUEUE* cq = &pesk->CompletionQueues[_OxaPeskGetIndexfromQueue(adapter, queue)];
    // Without a ring the controller is not told anything; at most a cookie block is left to free.
    if (cq->Ring == 0) {
        _OxaPeskFreeDmaBlock(adapter, &cq->Cookie);
        return OXA_SUCCESS;
    }
    _OXA_PESK_WQE entry;
    _OxaPeskCompletionQueueEntry(&entry, 0x200405u, port, cq);
    _OxaPeskPostControlWqe(adapter, &entry);
    OXA_STATUS status = OXA_SUCCESS;
    // Once the control completion queue itself is being destroyed it cannot deliver a completion,
    // so that case is posted without a check.
    if (queue != port) {
        status = _OxaPeskCheckCompletionForControlWqe(adapter, port, OXA_PESK_OP_DESTROY_CQ, 0, NULL);
    }
    _OxaPeskFreeDmaBlock(adapter, &cq->Ring);
    _OxaPeskFreeDmaBlock(adapter, &cq->Cookie);
    return status;
}

OXA_STATUS _OxaPeskDestroyCEQueue(OXA_ADAPTER_HANDLE adapter, u32 port) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    _OXA_PESK_CE_QUEUE* eq = pesk->EventQueue;
    if (eq == NULL || eq->Marker == 0 || pesk->CompletionQueues == NULL) {
        return OXA_SUCCESS;
    }
    _OXA_PESK_WQE entry;
    _OxaPeskEventQueueEntry(adapter, &entry, port << 8 | 0x18u);
    _OxaPeskPostControlWqe(adapter, &entry);
    // In the full teardown the control completion queue is already gone at this point, so a fixed
    // wait takes the place of a completion check.
    OxaDelayMilliseconds(10);
    // Only the marker is freed. The event ring belongs to the host records and is kept for the
    // next start.
    _OxaPeskFreeDmaBlock(adapter, &eq->Marker);
    return OXA_SUCCESS;
}

void _OxaPeskDestroyAllQueueAndHWContext(OXA_ADAPTER_HANDLE adapter) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    // Takes things down in an order where nothing is removed while still in use: the queue pair
    // before its completion queue, and the control queue's own memory last, since every destroy
    // command is posted through it.
    const u32 p = pesk->Port;
    const u32 b = _OxaPeskNicBase(adapter);
    (void)_OxaPeskDestroyQueuePair(adapter, b);
    (void)_OxaPeskDestroyCompletionQueue(adapter, b, p);
    (void)_OxaPeskDestroyCompletionQueue(adapter, p, p);
    (void)_OxaPeskDestroyCEQueue(adapter, p);
    _OxaPeskFreeDmaBlock(adapter, &pesk->ControlQueueRing);
    // The next control queue gets a new ring, which must be filled from its first slot.
    pesk->ControlQueueProducer = 0;
    _OxaPeskFreeDmaBlock(adapter, &pesk->ControlQueueContext);
}

OXA_STATUS _OxaPeskCreateSwQueueContextAndResource(OXA_ADAPTER_HANDLE adapter, u32) {
    // Builds the host side only: the event queue record with its ring, two completion queue
    // records (0 for control, 1 for NIC) and one queue pair record. The other rings are allocated
    // when the queues are created.
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    _OXA_PESK_CE_QUEUE* eq =
        static_cast<_OXA_PESK_CE_QUEUE*>(_OxaAllocateMemory(sizeof(_OXA_PESK_CE_QUEUE), __FILE__, __LINE__));
    if (eq != NULL) {
        memset(eq, 0, sizeof(*eq));
        eq->Count = OXA_PESK_EVENT_ENTRIES;
        eq->Ring = _OxaPeskDmaBlock(adapter, OXA_PESK_EVENT_ENTRIES * OXA_PESK_EVENT_BYTES, &eq->RingPhysical);
    }
    _OXA_PESK_COMPLETION_QUEUE* cqs = static_cast<_OXA_PESK_COMPLETION_QUEUE*>(
        _OxaAllocateMemory(2 * sizeof(_OXA_PESK_COMPLETION_QUEUE), __FILE__, __LINE__));
    _OXA_PESK_QUEUE_PAIR* qp =
        static_cast<_OXA_PESK_QUEUE_PAIR*>(_OxaAllocateMemory(sizeof(_OXA_PESK_QUEUE_PAIR), __FILE__, __LINE__));
    // All or nothing: if one piece is missing the rest is freed and the adapter's pointers are not
    // set, so a later start tries again from the beginning.
    if (eq == NULL || eq->Ring == 0 || cqs == NULL || qp == NULL) {
        if (eq != NULL) {
            _OxaPeskFreeDmaBlock(adapter, &eq->Ring);
            _OxaFreeMemory(eq, __FILE__, __LINE__);
        }
        if (cqs != NULL) {
            _OxaFreeMemory(cqs, __FILE__, __LINE__);
        }
        if (qp != NULL) {
            _OxaFreeMemory(qp, __FILE__, __LINE__);
        }
        return OXA_STATUS_OS_INIT_FAILED();
    }
    memset(cqs, 0, 2 * sizeof(*cqs));
    memset(qp, 0, sizeof(*qp));
    // The records are attached before the buffers are allocated, because the buffer tables are
    // kept in the queue pair record.
    pesk->EventQueue = eq;
    pesk->CompletionQueues = cqs;
    pesk->QueuePairs = qp;
    const OXA_STATUS transmit = _OxaPeskAllocateTransmitResources(adapter, 0, 0);
    if (transmit != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "OxaPeskStartAdapter failed to allocate TX resources\n");
    }
    const OXA_STATUS receive = _OxaPeskAllocateReceiveResourcesPerQueue(adapter, 0, 0);
    if (receive != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "OxaPeskStartAdapter failed to allocate RX resources\n");
    }
    // Both allocations are tried even when the first fails, and the transmit error takes
    // precedence.
    return transmit != OXA_SUCCESS ? transmit : receive;
}

void _OxaPeskReinitializeSwQueueContext(OXA_ADAPTER_HANDLE adapter) {
    // Brings the records back to the state before any queue was created. Block addresses are
    // zeroed here, not freed, so the hardware queues must have been destroyed first or their DMA
    // memory would be lost.
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    _OXA_PESK_CE_QUEUE* eq = pesk->EventQueue;
    if (eq != NULL) {
        // The event ring is kept from start to start. It is cleared so that events from an earlier
        // run are not matched, and the index goes back to the first slot with it.
        if (eq->Ring != 0) {
            OxaKMemset(eq->Ring, 0, eq->Count * OXA_PESK_EVENT_BYTES);
        }
        eq->Index = 0;
        eq->Marker = 0;
    }
    if (pesk->CompletionQueues != NULL) {
        memset(pesk->CompletionQueues, 0, 2 * sizeof(_OXA_PESK_COMPLETION_QUEUE));
    }
    _OXA_PESK_QUEUE_PAIR* qp = pesk->QueuePairs;
    if (qp != NULL) {
        // The buffer tables stay: they belong to the transmit and receive
        // resources, which outlive the queues.
        qp->SendOutstanding = 0;
        qp->SendConsumer = 0;
        qp->SendRing = 0;
        qp->SendRingPhysical = 0;
        qp->SendCount = 0;
        qp->SendProducer = 0;
        qp->SendCompletion = NULL;
        qp->ReceiveRing = 0;
        qp->ReceiveRingPhysical = 0;
        qp->ReceiveCount = 0;
        qp->ReceiveIndex = 0;
        qp->ReceiveConsumer = 0;
        qp->ReceiveCompletion = NULL;
        qp->Number = 0;
        qp->Function = 0;
        qp->Context = 0;
        qp->ContextPhysical = 0;
    }
}

void _OxaPeskDestroyAllSwContextAndResource(OXA_ADAPTER_HANDLE adapter) {
    // Frees what _OxaPeskCreateSwQueueContextAndResource built, the buffers first while the queue
    // pair record still exists. The rings of the completion queues and the queue pair must already
    // be gone, since only their records are freed here.
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    (void)_OxaPeskFreeTransmitResources(adapter);
    (void)_OxaPeskFreeReceiveResources(adapter);
    if (pesk->EventQueue != NULL) {
        _OxaPeskFreeDmaBlock(adapter, &pesk->EventQueue->Ring);
        _OxaFreeMemory(pesk->EventQueue, __FILE__, __LINE__);
        // The pointers are set to NULL so that a later start builds new records and the queue
        // functions see that there are none.
        pesk->EventQueue = NULL;
    }
    if (pesk->CompletionQueues != NULL) {
        _OxaFreeMemory(pesk->CompletionQueues, __FILE__, __LINE__);
        pesk->CompletionQueues = NULL;
    }
    if (pesk->QueuePairs != NULL) {
        _OxaFreeMemory(pesk->QueuePairs, __FILE__, __LINE__);
        pesk->QueuePairs = NULL;
    }
}

void _OxaPeskClearAllCeqe(OXA_ADAPTER_HANDLE adapter) {
    // Drops pending events whatever queue they belong to, unlike _OxaPeskTakeEvent, which takes
    // only events with the expected cookie.
    _OXA_PESK_CE_QUEUE* eq = OXA_PESK_INTERFACE(adapter)->EventQueue;
    if (eq == NULL || eq->Ring == 0) {
        return;
    }
    for (;;) {
        OxaDelayMilliseconds(1);
        u64 entry = 0;
        OxaKtoUMemcpy(&entry, eq->Ring + eq->Index * OXA_PESK_EVENT_BYTES, OXA_PESK_EVENT_BYTES);
        // The first slot without a valid mark ends the loop, so the index is left where the next
        // event will arrive.
        if ((entry & OXA_PESK_EVENT_VALID) == 0) {
            return;
        }
        entry &= ~OXA_PESK_EVENT_VALID;
        // The mark is removed in the ring too, or the loop would meet the same events again after
        // one round.
        OxaUtoKMemcpy(eq->Ring + eq->Index * OXA_PESK_EVENT_BYTES, &entry, OXA_PESK_EVENT_BYTES);
        eq->Index = (eq->Index + 1) % OXA_PESK_EVENT_ENTRIES;
    }
}

OXA_STATUS _OxaPeskReturnAllCqeToHw(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    if (pesk->CompletionQueues == NULL) {
        return OXA_SUCCESS;
    }
    _OXA_PESK_COMPLETION_QUEUE* cq = &pesk->CompletionQueues[_OxaPeskGetIndexfromQueue(adapter, queue)];
    // Goes through the ring by slot and not from the current index, which it leaves alone. The
    // steps have the size of a NIC entry, so the queue passed should be a NIC completion queue.
    for (u32 i = 0; cq->Ring != 0 && i < cq->Count; i++) {
        u32 e[4];
        OxaKtoUMemcpy(e, cq->Ring + i * OXA_PESK_NIC_CQE_BYTES, OXA_PESK_NIC_CQE_BYTES);
        if (e[3] & OXA_PESK_VALID) {
            // The slot is cleared before it is given back, so the controller does not receive it
            // with an old valid mark in it.
            OxaKMemset(cq->Ring + i * OXA_PESK_NIC_CQE_BYTES, 0, OXA_PESK_NIC_CQE_BYTES);
            _OxaPeskReturnCqe(adapter, queue);
        }
    }
    return OXA_SUCCESS;
}

// The queues in hardware: the control queue, the control completion queue
// with 32 entries, the event queue, the NIC completion queue and the NIC
// queue pair; then the MAC script and the receive side. A failure destroys
// what was built (the controller would otherwise keep rings whose memory is
// given back) and resets the hardware, which drops the registration.
OXA_STATUS _OxaPeskStartAdapter(OXA_ADAPTER_HANDLE adapter) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    // An adapter with blank flash or EEPROM, or one already running, counts as success with
    // nothing done.
    if ((adapter->InitFlags & OXA_INIT_FULL) == 0 || OXA_PESK_STARTED(adapter) != 0) {
        return OXA_SUCCESS;
    }
    // The records are built on the first start only; after a reset they are still there, and the
    // call below clears them.
    if (pesk->QueuePairs == NULL) {
        const OXA_STATUS status = _OxaPeskCreateSwQueueContextAndResource(adapter, 0);
        if (status != OXA_SUCCESS) {
            return status;
        }
    }
    _OxaPeskReinitializeSwQueueContext(adapter);
    const u32 p = pesk->Port;
    const u32 b = _OxaPeskNicBase(adapter);
    OXA_STATUS status = _OxaPeskCreateControlQueue(adapter, p);
    if (status == OXA_SUCCESS) {
        status = _OxaPeskCreateCompletionQueue(adapter, p, p);
    }
    if (status == OXA_SUCCESS) {
        // The controller needs free completion slots before the first command whose completion is
        // checked, which is the creation of the event queue.
        _OxaPeskPostCompletionEntriestoHw(adapter, p, OXA_PESK_CONTROL_CQ_ENTRIES);
        status = _OxaPeskCreateCEQueue(adapter, p);
    }
    if (status == OXA_SUCCESS) {
        // Comes after the event queue, because its creation is checked by an event as well as a
        // completion entry.
        status = _OxaPeskCreateCompletionQueue(adapter, b, p);
    }
    if (status == OXA_SUCCESS) {
        // Last of the five, since its entry names the cookie of the NIC completion queue.
        status = _OxaPeskCreateQueuePair(adapter, b);
    }
    if (status != OXA_SUCCESS) {
        _OxaPeskDestroyAllQueueAndHWContext(adapter);
        _OxaPeskResetHw(adapter);
        return status;
    }
    pesk->TxQueueCount = 1;
    pesk->RxQueueCount = 1;
    // Set as soon as the queues exist. If the resource setup below fails, the flag stays set, so a
    // later reset or release knows there are queues to destroy.
    OXA_PESK_STARTED(adapter) = 1;
    _OxaPeskMacInitScript(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Setting up tx/rx resources and programming HW descriptor ring locations\n");
    status = _OxaPeskSetupTxRxResources(adapter);
    if (status == OXA_SUCCESS) {
        // The events seen so far are dropped, and only then does the NIC completion queue get its
        // free slots. When the setup failed, it gets none.
        _OxaPeskClearAllCeqe(adapter);
        _OxaPeskPostCompletionEntriestoHw(adapter, b, OXA_PESK_NIC_CQ_ENTRIES);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "OxaPeskStartAdapter setup TX and RX resources failed\n");
    }
    return status;
}
