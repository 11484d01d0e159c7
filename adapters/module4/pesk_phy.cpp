// Module 4's PHY access and link: the PHY's type and address from EEPROM
// section 2, clause-45 and clause-22 management frames on indexed register
// 0x2084, the PHY slots, the PHYs' initialisation and reset sequences
// (the 10-gigabit firmware start with its heartbeat, the 1-gigabit PHY);
// and the link operations built on them: capabilities, media, default
// settings, link state, link change, loopback selection and link reset.
#include "adapters/module4/pesk_i.h"

#include "access/src/device_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"

// This stays a macro because __func__ must expand inside the calling function; a helper function
// would print its own name instead.
#define OXA_PESK_PHY_ENTRY(mask) OxaMaskedDebugPrint((mask), "Entering Function %s.\n", __func__)

// Process-wide, shared by every module-4 adapter.
u8 GoodLink = 0;
// Holds 1 while the last loopback selection on a type-9 PHY was PHY loopback.
// _OxaPeskSetLoopbackMode compares against it so that the adapter is reset only when the selection
// changes.
u8 LastPhyLoopback = 0;

#define OXA_PESK_PHY_FIRMWARE_READY 55293u  // device 3: above 47 once the firmware runs, 0x70 with link
#define OXA_PESK_PHY_HEARTBEAT 0xD7EEu      // device 3

// Packs the port above the five device bits. For port 1 and device 3 the result is 35, and
// _OxaPeskFrame shifts that by 18, so the port lands in the PHY-address field and is added to
// PhyAddress.
static u32 _OxaPeskDev(OXA_ADAPTER_HANDLE adapter, u32 device) {
    return static_cast<u32>(OXA_PESK_INTERFACE(adapter)->Port) << 5 | device;
}

// Adds the port to the device itself, so callers pass the bare device number. _OxaPeskPhyRead does
// not, and its callers wrap the device in _OxaPeskDev when they want the port included. The write
// status is dropped, so the start sequences judge success by the heartbeat instead.
static void _OxaPeskPhyWrite(OXA_ADAPTER_HANDLE adapter, u32 device, u32 reg, u16 value) {
    (void)OxaWritePhyRegister16Ex(adapter, _OxaPeskDev(adapter, device), reg, value);
}

static u16 _OxaPeskPhyRead(OXA_ADAPTER_HANDLE adapter, u32 deviceArgument, u32 reg) {
    // Starting from 0 gives a defined result when a read leaves the value untouched. The callers
    // then see no link bit, an unchanged heartbeat or firmware that is not ready.
    u16 value = 0;
    (void)OxaReadPhyRegister16Ex(adapter, deviceArgument, reg, &value);
    return value;
}

// ---- Management frames ----

OXA_STATUS _OxaPeskCheckPhyInterruptStatus(OXA_ADAPTER_HANDLE adapter) {
    // Declared outside the loop so that the timeout message can show the last value polled.
    u32 status = 0;
    // Up to 1000 polls, 1 microsecond apart, so a PHY that stays silent costs at least a
    // millisecond per frame.
    for (u32 poll = 0; poll < 1000; poll++) {
        status = _OxaPeskReadIndexed(adapter, OXA_PESK_MDIO_DONE);
        if (status & 1u) {
            // The completion bit is written back before returning, because a clause-45 access
            // waits here once per frame and the second wait must see its own frame's completion,
            // not the first one's.
            _OxaPeskWriteIndexed(adapter, OXA_PESK_MDIO_DONE, 1);
            return OXA_SUCCESS;
        }
        OxaDelayMicroseconds(1);
    }
    // Only the completion bit says a frame completed: other bits of the
    // register are no answer.
    OxaMaskedDebugPrint(OXA_DEBUG_PHY_READS | OXA_DEBUG_PHY_WRITES, "PHY Not Responding, interrupt Status = 0x%X.\n",
                        status);
    return OXA_STATUS_TIMEOUT();
}

// Builds the frame word: PHY address from bit 23, device from bit 18, operation bits as passed,
// and a 16-bit address or data value at the bottom. With PhyAddress 4, device 35 (port 1, device
// 3) gives address 5 and device 3. Clause-22 callers pass the register number in the device
// position.
static u32 _OxaPeskFrame(OXA_ADAPTER_HANDLE adapter, u32 operation, u32 device, u32 low) {
    // Device bits above the low five add into the PHY-address field.
    return (OXA_PESK_INTERFACE(adapter)->PhyAddress << 23) + (operation | (device << 18)) + (low & 0xFFFFu);
}

// A clause-45 write takes two frames: the first sets the register address, the second carries the
// data. Each must complete before the next is issued, since both go through the same frame
// register.
OXA_STATUS _OxaPeskWritePhyRegisterClause45(OXA_ADAPTER_HANDLE adapter, u32 device, u32 reg, u16 data) {
    OxaMaskedDebugPrint(OXA_DEBUG_PHY_WRITES, "Entering Function %s.\n", __func__);
    _OxaPeskWriteIndexed(adapter, OXA_PESK_MDIO_FRAME, _OxaPeskFrame(adapter, 0x20000u, device, reg));
    OXA_STATUS status = _OxaPeskCheckPhyInterruptStatus(adapter);
    // Without a completed address frame the data could land in whichever register was addressed
    // before, so the data frame is not sent.
    if (status != OXA_SUCCESS) {
        return status;
    }
    _OxaPeskWriteIndexed(adapter, OXA_PESK_MDIO_FRAME, _OxaPeskFrame(adapter, 0x10020000u, device, data));
    return _OxaPeskCheckPhyInterruptStatus(adapter);
}

// Works like the write, with an address frame first, but the second frame asks for data that then
// comes back in the frame register. When either frame times out, the caller's value is not
// assigned and the timeout is returned.
OXA_STATUS _OxaPeskReadPhyRegisterClause45(OXA_ADAPTER_HANDLE adapter, u32 device, u32 reg, u16* data) {
    OxaMaskedDebugPrint(OXA_DEBUG_PHY_READS, "Entering Function %s.\n", __func__);
    _OxaPeskWriteIndexed(adapter, OXA_PESK_MDIO_FRAME, _OxaPeskFrame(adapter, 0x20000u, device, reg));
    OXA_STATUS status = _OxaPeskCheckPhyInterruptStatus(adapter);
    if (status == OXA_SUCCESS) {
        _OxaPeskWriteIndexed(adapter, OXA_PESK_MDIO_FRAME, _OxaPeskFrame(adapter, 0x30020000u, device, 0));
        status = _OxaPeskCheckPhyInterruptStatus(adapter);
    }
    // The result is in the low 16 bits of the frame register and may be fetched only after the
    // read frame has completed.
    if (status == OXA_SUCCESS) {
        *data = static_cast<u16>(_OxaPeskReadIndexed(adapter, OXA_PESK_MDIO_FRAME));
    }
    OxaMaskedDebugPrint(OXA_DEBUG_PHY_READS, "_OxaPeskReadPhyRegisterClause45 returned value %d.\n", *data);
    return status;
}

OXA_STATUS _OxaPeskWritePhyRegisterClause22(OXA_ADAPTER_HANDLE adapter, u32 reg, u16 data) {
    OxaMaskedDebugPrint(OXA_DEBUG_PHY_WRITES, "Entering Function %s.\n", __func__);
    _OxaPeskWriteIndexed(adapter, OXA_PESK_MDIO_FRAME, _OxaPeskFrame(adapter, 0x50020000u, reg, data));
    // Clause-22 access waits a fixed 3 ms rather than polling for completion. Success therefore
    // means that the frame was issued, not that a PHY answered.
    OxaDelayMilliseconds(3);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskReadPhyRegisterClause22(OXA_ADAPTER_HANDLE adapter, u32 reg, u16* data) {
    OxaMaskedDebugPrint(OXA_DEBUG_PHY_READS, "Entering Function %s.\n", __func__);
    _OxaPeskWriteIndexed(adapter, OXA_PESK_MDIO_FRAME, _OxaPeskFrame(adapter, 0x60020000u, reg, 0));
    // The frame register is read back only after this wait, which gives the PHY time to deliver
    // its data. Shortening it risks picking up a stale value.
    OxaDelayMilliseconds(3);
    *data = static_cast<u16>(_OxaPeskReadIndexed(adapter, OXA_PESK_MDIO_FRAME));
    return OXA_SUCCESS;
}

// ---- Identification ----

OXA_STATUS _OxaPeskIdentifyPhy(OXA_ADAPTER_HANDLE adapter) {
    OXA_PESK_PHY_ENTRY(OXA_DEBUG_INITIALIZATION);
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    // A nonzero type marks the PHY as identified, so the EEPROM is read once. While the type is 0,
    // whether from a failed read or a 0 in the EEPROM, each call tries again.
    if (pesk->PhyType != 0) {
        return OXA_SUCCESS;
    }
    // Offsets are in 16-bit words. Two ports share a word, the even port in the high byte and the
    // odd port in the low byte. If word 12 of the section holds 0x0904, port 0 has type 9 and port
    // 1 has type 4; ports 2 and 3 use word 13. Addresses follow the same pattern in words 56 and
    // 57.
    const u16 s2 = _OxaPeskGetEepromSectionStartOffset(adapter, 2);
    u16 typeWord = s2;
    u16 addressWord = s2;
    BOOLEAN high = FALSE;
    switch (pesk->Port) {
    case 0:
        typeWord = s2 + 12;
        addressWord = s2 + 56;
        high = TRUE;
        break;
    case 1:
        typeWord = s2 + 12;
        addressWord = s2 + 56;
        break;
    case 2:
        typeWord = s2 + 13;
        addressWord = s2 + 57;
        high = TRUE;
        break;
    case 3:
        typeWord = s2 + 13;
        addressWord = s2 + 57;
        break;
    default:
        break;
    }
    u16 word = 0;
    if (_OxaPeskReadEeprom16(adapter, typeWord, &word) == OXA_SUCCESS) {
        const u32 type = high ? static_cast<u32>(word >> 8) : static_cast<u32>(word & 0xFF);
        // The flags are derived from the raw byte before the type is capped at 10. A byte of 0xFF
        // therefore counts as a 10-gigabit PHY and is stored as type 10. Type 9 sets
        // TenGigabitPhy, type 5 sets Clause22Phy, and types 1, 3, 6 and 7 set neither.
        pesk->TenGigabitPhy = type == 4 || type >= 8 ? 1 : 0;
        pesk->Clause22Phy = type == 2 || type == 5 ? 1 : 0;
        pesk->PhyType = type > 10 ? 10 : type;
    }
    // The returned status is that of the address read alone; a failed type read shows up as
    // PhyType staying 0.
    const OXA_STATUS status = _OxaPeskReadEeprom16(adapter, addressWord, &word);
    if (status == OXA_SUCCESS) {
        pesk->PhyAddress = high ? static_cast<u32>(word >> 8) : static_cast<u32>(word & 0xFF);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "_OxaPeskIdentifyPhy: Phy identified as PHY TYPE %d.\n",
                        pesk->PhyType);
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "_OxaPeskIdentifyPhy: Phy address set to %d.\n", pesk->PhyAddress);
    return status;
}

// ---- The PHY slots ----

i32 _OxaPeskGetPhyAddress(OXA_ADAPTER_HANDLE adapter) {
    return static_cast<i32>(OXA_PESK_INTERFACE(adapter)->PhyAddress);
}

OXA_STATUS _OxaPeskGetPhyId(OXA_ADAPTER_HANDLE adapter, u32* id) {
    OXA_PESK_PHY_ENTRY(OXA_DEBUG_INITIALIZATION);
    if (!_OxaIsHandleValidFunc(adapter) || id == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    _OxaPeskIdentifyPhy(adapter);
    // The ID is read from the PHY once and then served from the cache; 0 means not read yet. Types
    // outside 4 to 9 are not asked, and their callers get the cached value with a success status.
    if (pesk->PhyId == 0 && pesk->PhyType >= 4 && pesk->PhyType <= 9) {
        const u16 high = _OxaPeskPhyRead(adapter, 1, 2);
        const u16 low = _OxaPeskPhyRead(adapter, 1, 3);
        // Registers 2 and 3 of device 1 form the ID, with the low four bits split off as the
        // revision. Reading 0x0123 and 0x4567 gives ID 0x01234560 and revision 7, so the ID
        // compares equal across revisions.
        pesk->PhyId = static_cast<u32>(high) << 16 | (low & 0xFFF0u);
        pesk->PhyRevision = low & 0xFu;
    }
    *id = pesk->PhyId;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskReadPhyRegister16(OXA_ADAPTER_HANDLE adapter, u32 reg, u16* value) {
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    // Clause22Phy means nothing until the PHY is identified, so identification has to come before
    // the choice of frame format.
    if (pesk->PhyType == 0) {
        (void)_OxaPeskIdentifyPhy(adapter);
    }
    // This form has no device argument: a clause-45 PHY is accessed at device 1 without the port
    // bits, unlike accesses that go through _OxaPeskDev.
    return pesk->Clause22Phy ? _OxaPeskReadPhyRegisterClause22(adapter, reg, value)
                             : _OxaPeskReadPhyRegisterClause45(adapter, 1, reg, value);
}

OXA_STATUS _OxaPeskReadPhyRegister16Ex(OXA_ADAPTER_HANDLE adapter, u32 device, u32 reg, u16* value) {
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    if (pesk->PhyType == 0) {
        // A failed identification ends the read here, before any frame is sent with an address
        // that was not obtained.
        const OXA_STATUS status = _OxaPeskIdentifyPhy(adapter);
        if (status != OXA_SUCCESS) {
            return status;
        }
    }
    // A clause-22 PHY has no device level, so the device argument is ignored for it and only the
    // register number counts.
    return pesk->Clause22Phy ? _OxaPeskReadPhyRegisterClause22(adapter, reg, value)
                             : _OxaPeskReadPhyRegisterClause45(adapter, device, reg, value);
}

OXA_STATUS _OxaPeskWritePhyRegister16(OXA_ADAPTER_HANDLE adapter, u32 reg, u16 value) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    if (pesk->PhyType == 0) {
        (void)_OxaPeskIdentifyPhy(adapter);
    }
    return pesk->Clause22Phy ? _OxaPeskWritePhyRegisterClause22(adapter, reg, value)
                             : _OxaPeskWritePhyRegisterClause45(adapter, 1, reg, value);
}

OXA_STATUS _OxaPeskWritePhyRegister16Ex(OXA_ADAPTER_HANDLE adapter, u32 device, u32 reg, u16 value) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    if (pesk->PhyType == 0) {
        (void)_OxaPeskIdentifyPhy(adapter);
    }
    return pesk->Clause22Phy ? _OxaPeskWritePhyRegisterClause22(adapter, reg, value)
                             : _OxaPeskWritePhyRegisterClause45(adapter, device, reg, value);
}

// ---- Initialisation and reset ----

OXA_STATUS _OxaPeskInitializePhy(OXA_ADAPTER_HANDLE adapter) {
    OXA_PESK_PHY_ENTRY(OXA_DEBUG_INITIALIZATION);
    _OxaPeskIdentifyPhy(adapter);
    const u32 type = OXA_PESK_INTERFACE(adapter)->PhyType;
    // Types 4 to 9 get only a register setting here; their firmware is started later by
    // _OxaPeskResetPhy where the type calls for it. Bits 2 to 4 are cleared and 0x15 is set, so a
    // value of 0x0A becomes 0x17.
    if (type >= 4 && type <= 9) {
        // The register of the port-0 block, whatever the port.
        const u32 value = (_OxaPeskReadIndexed(adapter, 0x2004) & ~0x1Cu) | 0x15u;
        _OxaPeskWriteIndexed(adapter, 0x2004, value);
        return OXA_SUCCESS;
    }
    if (type == 2) {
        return _OxaPeskInit1gbPhyFw(adapter);
    }
    return OXA_SUCCESS;
}

// Running firmware keeps changing this register, so two reads 10 ms apart that differ prove it
// alive. Equal values, including two zeros from failed reads, count as not running.
BOOLEAN _OxaPeskCheckPhyFwHeartbeat(OXA_ADAPTER_HANDLE adapter) {
    OXA_PESK_PHY_ENTRY(OXA_DEBUG_INITIALIZATION);
    const u16 first = _OxaPeskPhyRead(adapter, _OxaPeskDev(adapter, 3), OXA_PESK_PHY_HEARTBEAT);
    OxaDelayMilliseconds(10);
    const u16 second = _OxaPeskPhyRead(adapter, _OxaPeskDev(adapter, 3), OXA_PESK_PHY_HEARTBEAT);
    if (first != second) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "HeartBeat found\n");
        return TRUE;
    }
    return FALSE;
}

OXA_STATUS _OxaPeskInit10gbPhyFw(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Entering Function _OxaPesk10gbPhyFw.\n");
    const u32 type = OXA_PESK_INTERFACE(adapter)->PhyType;
    // Types 4 and 8 take the fiber values below; any other type takes the second value of each
    // pair.
    const BOOLEAN fiber = type == 4 || type == 8;
    _OxaPeskPhyWrite(adapter, 1, 0, 0x8000);
    // 0xC300 is written 0 before the settings and 2 after them, ahead of the long wait. Keep the
    // settings between these two writes.
    _OxaPeskPhyWrite(adapter, 1, 0xC300, 0);
    _OxaPeskPhyWrite(adapter, 1, 0xC316, 10);
    _OxaPeskPhyWrite(adapter, 1, 0xC318, 0x52);
    _OxaPeskPhyWrite(adapter, 1, 0xC302, fiber ? 12 : 4);
    _OxaPeskPhyWrite(adapter, 1, 0xC319, fiber ? 8 : 0x38);
    _OxaPeskPhyWrite(adapter, 3, 39, fiber ? 1 : 19);
    _OxaPeskPhyWrite(adapter, 1, 0xC31A, 0x98);
    _OxaPeskPhyWrite(adapter, 3, 38, 0xE00);
    _OxaPeskPhyWrite(adapter, 1, 0xD006, 7);
    _OxaPeskPhyWrite(adapter, 1, 0xD007, 10);
    _OxaPeskPhyWrite(adapter, 1, 0xD008, 9);
    _OxaPeskPhyWrite(adapter, 3, 40, 0xA528);
    _OxaPeskPhyWrite(adapter, 1, 0xC300, 2);
    OxaDelayMilliseconds(690);
    // Each check costs 1 ms plus the 10 ms inside the heartbeat test, so after the 690 ms start-up
    // wait the function gives up after roughly another 110 ms.
    for (u32 check = 0; check < 10; check++) {
        OxaDelayMilliseconds(1);
        if (_OxaPeskCheckPhyFwHeartbeat(adapter)) {
            return OXA_SUCCESS;
        }
    }
    return OXA_STATUS_INIT_FAILED();
}

static OXA_STATUS _OxaPeskReset10gbPhy(OXA_ADAPTER_HANDLE adapter) {
    // Firmware that already has a heartbeat is left running, which avoids the start sequence and
    // its wait of at least 690 ms.
    if (!_OxaPeskCheckPhyFwHeartbeat(adapter)) {
        const OXA_STATUS status = _OxaPeskInit10gbPhyFw(adapter);
        if (status != OXA_SUCCESS) {
            return status;
        }
    }
    // Device argument 3 without the port.
    u16 value = _OxaPeskPhyRead(adapter, 3, OXA_PESK_PHY_FIRMWARE_READY);
    // A value of 0 gets one extra push through 0xE854 before the wait below; other values that are
    // not yet ready go straight to the polling.
    if (value == 0) {
        _OxaPeskPhyWrite(adapter, 3, 0xE854, 0xC0);
        _OxaPeskPhyWrite(adapter, 3, 0xE854, 0x40);
        value = _OxaPeskPhyRead(adapter, 3, OXA_PESK_PHY_FIRMWARE_READY);
    }
    u32 reads = 1;
    // The first read counts as one of 600, so at most 599 waits of 10 ms follow, about 6 seconds
    // in total. A value of 47 keeps waiting and 48 ends the loop. The closing register writes are
    // made only once the firmware is ready.
    while (value <= 47) {
        if (reads >= 600) {
            return OXA_STATUS_INIT_FAILED();
        }
        OxaDelayMilliseconds(10);
        value = _OxaPeskPhyRead(adapter, 3, OXA_PESK_PHY_FIRMWARE_READY);
        reads++;
    }
    (void)OxaWritePhyRegister16Ex(adapter, 1, 0xD003, 0);
    (void)OxaWritePhyRegister16Ex(adapter, 1, 0xF00D, 0xFE);
    (void)OxaWritePhyRegister16Ex(adapter, 1, 0xF00E, 0x32);
    (void)OxaWritePhyRegister16Ex(adapter, 1, 0xF00F, 2);
    (void)OxaWritePhyRegister16Ex(adapter, 1, 0xC314, 0x63);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaPeskResetType9Phy(OXA_ADAPTER_HANDLE adapter) {
    // The request is sampled here, so it must be set before the reset starts. It selects 0xE03
    // instead of 0xE00 for register 38 below, which is why changing PHY loopback on this type
    // needs a full reset.
    const BOOLEAN loopback = OXA_PESK_INTERFACE(adapter)->PhyLoopbackRequest == 1;
    _OxaPeskPhyWrite(adapter, 1, 0, 0x8000);
    _OxaPeskPhyWrite(adapter, 1, 0xC300, 0);
    _OxaPeskPhyWrite(adapter, 1, 0xC302, 12);
    _OxaPeskPhyWrite(adapter, 1, 0xC316, 10);
    _OxaPeskPhyWrite(adapter, 1, 0xC318, 0x52);
    _OxaPeskPhyWrite(adapter, 1, 0xC31A, 0x80);
    _OxaPeskPhyWrite(adapter, 3, 38, loopback ? 0xE03 : 0xE00);
    _OxaPeskPhyWrite(adapter, 1, 0xC319, 0x10);
    _OxaPeskPhyWrite(adapter, 3, 39, 19);
    _OxaPeskPhyWrite(adapter, 1, 0xD006, 7);
    _OxaPeskPhyWrite(adapter, 1, 0xD007, 10);
    _OxaPeskPhyWrite(adapter, 1, 0xD008, 9);
    _OxaPeskPhyWrite(adapter, 3, 40, 0xA528);
    _OxaPeskPhyWrite(adapter, 3, 34, 0x406D);
    _OxaPeskPhyWrite(adapter, 3, 35, 0x20);
    _OxaPeskPhyWrite(adapter, 1, 0xC300, 2);
    // These three registers were already written before 0xC300 was set to 2 and now receive
    // different values. Both passes and their order matter, so they must not be merged.
    _OxaPeskPhyWrite(adapter, 1, 0xD006, 11);
    _OxaPeskPhyWrite(adapter, 1, 0xD007, 3);
    _OxaPeskPhyWrite(adapter, 1, 0xD008, 4);
    OxaDelayMilliseconds(10);
    // Eleven checks of 10 ms, each followed by a 100 ms pause when it fails, put the limit at
    // about 1.2 seconds.
    for (u32 check = 0; check < 11; check++) {
        if (_OxaPeskCheckPhyFwHeartbeat(adapter)) {
            return OXA_SUCCESS;
        }
        OxaDelayMilliseconds(100);
    }
    return OXA_STATUS_INIT_FAILED();
}

OXA_STATUS _OxaPeskResetPhy(OXA_ADAPTER_HANDLE adapter) {
    OXA_PESK_PHY_ENTRY(OXA_DEBUG_RESET);
    // The type must have been identified beforehand, as nothing here does it. Type 0 falls to the
    // default case, which reports success without touching the PHY, as do the types that have no
    // reset sequence.
    switch (OXA_PESK_INTERFACE(adapter)->PhyType) {
    case 3:
    case 4:
    case 8:
        return _OxaPeskReset10gbPhy(adapter);
    case 2:
        return _OxaPeskInit1gbPhyFw(adapter);
    case 9:
        return _OxaPeskResetType9Phy(adapter);
    default:
        return OXA_SUCCESS;
    }
}

// ---- The 1-gigabit PHY ----

static u16 _OxaPeskPhyRead22(OXA_ADAPTER_HANDLE adapter, u32 reg) {
    u16 value = 0;
    (void)OxaReadPhyRegister16(adapter, reg, &value);
    return value;
}

OXA_STATUS _OxaPeskReset1gbPhy(OXA_ADAPTER_HANDLE adapter) {
    OXA_PESK_PHY_ENTRY(OXA_DEBUG_RESET);
    (void)OxaWritePhyRegister16(adapter, 0, 0x8000);
    // Bit 15 of control register 0 starts the reset and clears itself when the PHY is done. The
    // loop adds no delay of its own, so its duration depends on how long a register read takes.
    for (u32 read = 0; read < 100; read++) {
        if ((_OxaPeskPhyRead22(adapter, 0) & 0x8000u) == 0) {
            return OXA_SUCCESS;
        }
    }
    return OXA_STATUS_TIMEOUT();
}

OXA_STATUS _OxaPeskSet1gbPhyLoopback(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    OXA_PESK_PHY_ENTRY(OXA_DEBUG_INITIALIZATION);
    // Only switching loopback off is supported; a request to enable it returns before any register
    // is touched.
    if (enable != 0) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    // Clears the loopback bit and sets auto-negotiation, full duplex and the gigabit speed bit of
    // the standard control register. A value of 0x4000 becomes 0x1140.
    const u16 control = static_cast<u16>((_OxaPeskPhyRead22(adapter, 0) & ~0x4000u) | 0x1140u);
    (void)OxaWritePhyRegister16(adapter, 0, control);
    (void)_OxaPeskPhyRead22(adapter, 0);
    (void)_OxaPeskPhyRead22(adapter, 23);
    (void)_OxaPeskPhyRead22(adapter, 30);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskInit1gbPhyFw(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Entering Function _OxaPesk1gbPhyFw.\n");
    // Uses the port's own register block, unlike the write for types 4 to 9 in
    // _OxaPeskInitializePhy. Bits 2 to 4 end up with only bit 2 set.
    const u32 reg = _OxaPeskPortBlock(adapter) + 0x2004;
    _OxaPeskWriteIndexed(adapter, reg, (_OxaPeskReadIndexed(adapter, reg) & ~0x1Cu) | 0x4u);
    (void)_OxaPeskPhyRead22(adapter, 1);
    (void)OxaWritePhyRegister16(adapter, 23, 0xB000);
    const OXA_STATUS status = _OxaPeskReset1gbPhy(adapter);
    // The remaining registers are programmed only after the reset has finished, because a PHY
    // still in reset could lose the settings.
    if (status == OXA_SUCCESS) {
        _OxaPeskSet1gbPhyLoopback(adapter, 0);
        (void)_OxaPeskPhyRead22(adapter, 25);
        (void)OxaWritePhyRegister16(adapter, 25, 0xFFEE);
        (void)_OxaPeskPhyRead22(adapter, 25);
        // Bits 5 to 9, the 10 and 100 megabit abilities of the standard advertisement register,
        // are removed and bits 14 and 15 are set. A value of 0x01E1 becomes 0xC001.
        const u16 advertised = _OxaPeskPhyRead22(adapter, 4);
        (void)OxaWritePhyRegister16(adapter, 4, static_cast<u16>((advertised & 0x3C1Fu) | 0xC000u));
        (void)_OxaPeskPhyRead22(adapter, 4);
        // Clearing bit 8 withdraws the gigabit half-duplex advertisement and leaves full duplex as
        // it was: 0x0300 becomes 0x0200.
        const u16 gigabit = _OxaPeskPhyRead22(adapter, 9);
        (void)OxaWritePhyRegister16(adapter, 9, static_cast<u16>(gigabit & 0xFEFFu));
        (void)_OxaPeskPhyRead22(adapter, 9);
    }
    return status;
}

// ---- Link ----

OXA_STATUS _OxaPeskGetLinkCapabilities(OXA_ADAPTER_HANDLE adapter, u32* capabilities) {
    if (adapter == NULL || capabilities == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    // Types without a listed speed report 0 with a success status. _OxaPeskResetLink then rejects
    // any nonzero speed for them.
    const u32 type = OXA_PESK_INTERFACE(adapter)->PhyType;
    *capabilities = type == 1 || (type >= 4 && type <= 9) ? OXA_LINK_10G_FULL : 0;
    return OXA_SUCCESS;
}

OXA_MEDIA_TYPE _OxaPeskGetMediaType(OXA_ADAPTER_HANDLE adapter) {
    const u32 type = OXA_PESK_INTERFACE(adapter)->PhyType;
    return type == 4 || type == 8 ? OXA_MEDIA_FIBER : type == 1 ? OXA_MEDIA_SERDES : OXA_MEDIA_UNKNOWN;
}

OXA_STATUS _OxaPeskSetupDefaultLinkSettings(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings) {
    settings->Size = sizeof(OXA_LINK_SETTINGS);
    settings->AutoNegEnabled = 0;
    settings->AutoNegAdvertisedSpeedDuplex = 0;
    settings->AutoNegAdvertisedFlowControl = 0;
    settings->LoopbackMode = 0;
    settings->WaitForAutoNeg = 0;
    u32 capabilities = 0;
    const OXA_STATUS status = OxaGetLinkCapabilities(adapter, &capabilities);
    settings->AutoNegAdvertisedSpeedDuplex = capabilities;
    // No forced speed is chosen. Auto-negotiation is on by default, so _OxaPeskResetLink does not
    // look at this value; a caller that turns it off must also supply a supported speed.
    settings->ForcedSpeedDuplex = 0xFFFF;
    // Only the low byte is the on/off flag, and _OxaPeskResetLink masks it the same way, so the
    // upper bytes are preserved.
    settings->AutoNegEnabled = (settings->AutoNegEnabled & ~0xFFu) | 1u;
    return status;
}

OXA_STATUS _OxaPeskGetLinkSettings(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings) {
    if (settings == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *settings = adapter->LinkSettings;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskGetLoopbackMode(OXA_ADAPTER_HANDLE adapter, u32* mode) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    *mode = 0;
    // For 10-gigabit PHYs the answer comes from the PHY's own loopback bit, so it reflects the
    // hardware. Type 1 has only the mode remembered by _OxaPeskSetLoopbackMode, and other types
    // report 0.
    if (pesk->TenGigabitPhy) {
        if (_OxaPeskPhyRead(adapter, 4, 0xC000) & 0x4000u) {
            *mode = OXA_LOOPBACK_PHY;
        }
    } else if (pesk->PhyType == 1 && pesk->LoopbackMode == OXA_LOOPBACK_EXTERNAL) {
        *mode = OXA_LOOPBACK_EXTERNAL;
    }
    return OXA_SUCCESS;
}

// The link as the non-10-gigabit PHYs show it in the MAC's registers.
static BOOLEAN _OxaPeskSerdesLink(OXA_ADAPTER_HANDLE adapter) {
    const u32 p = _OxaPeskPortBlock(adapter);
    // All four bits in each tested group must be set, not just one of them. A status A of
    // 0x0F0E0000 therefore means no link.
    if ((_OxaPeskReadIndexed(adapter, p + OXA_PESK_LINK_STATUS_B) & 0xFu) != 0xFu) {
        return FALSE;
    }
    return (_OxaPeskReadIndexed(adapter, p + OXA_PESK_LINK_STATUS_A) & 0x0F0F0000u) == 0x0F0F0000u;
}

static BOOLEAN _OxaPeskPhyLink(OXA_ADAPTER_HANDLE adapter) {
    // Link needs exactly 0x70. A value such as 0x50 satisfies the firmware wait in
    // _OxaPeskReset10gbPhy but still means no link here.
    if (_OxaPeskPhyRead(adapter, _OxaPeskDev(adapter, 3), OXA_PESK_PHY_FIRMWARE_READY) != 0x70) {
        return FALSE;
    }
    return (_OxaPeskPhyRead(adapter, _OxaPeskDev(adapter, 3), 0x21) & 0x8000u) != 0;
}

// Without a link only LoopbackMode is written and the call still succeeds. The caller must
// therefore clear the structure first, or old link values will remain in it.
OXA_STATUS _OxaPeskGetLinkState(OXA_ADAPTER_HANDLE adapter, OXA_LINK_STATE* state) {
    if (state == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    u32 mode = 0;
    _OxaPeskGetLoopbackMode(adapter, &mode);
    state->LoopbackMode = mode;
    if (pesk->TenGigabitPhy) {
        if (!_OxaPeskPhyLink(adapter)) {
            return OXA_SUCCESS;
        }
        const u16 speed = _OxaPeskPhyRead(adapter, _OxaPeskDev(adapter, 7), 0x30);
        // Two speed codes map to 10 gigabit and one to 1 gigabit; any other code leaves the link
        // reported as up with speed 0.
        state->LinkSpeedDuplex = speed == 0x19 || speed == 0x09 ? OXA_LINK_10G_FULL
                                 : speed == 0x03                ? OXA_LINK_1000_FULL
                                                                : 0;
        // With this bit set, the query also writes the MAC control register and then blocks for
        // half a second, so it is not a cheap read. The port-1 value differs from the others in
        // using bit 5 instead of bit 4.
        if (_OxaPeskReadIndexed(adapter, _OxaPeskPortBlock(adapter) + OXA_PESK_LINK_CONTROL) & 0x8000u) {
            const u32 control = _OxaPeskRead(adapter, OXA_PESK_MAC_CONTROL) | (pesk->Port == 1 ? 0x2Du : 0x1Du);
            _OxaPeskWrite(adapter, OXA_PESK_MAC_CONTROL, control);
            OxaDelayMilliseconds(500);
        }
        state->LinkEstablished = 1;
        state->MediaPresent = 1;
        state->MediaType = _OxaPeskGetMediaType(adapter);
        return OXA_SUCCESS;
    }
    if (_OxaPeskSerdesLink(adapter)) {
        state->LinkEstablished = 1;
        state->MediaPresent = 1;
        state->LinkSpeedDuplex = OXA_LINK_10G_FULL;
        state->MediaType = _OxaPeskGetMediaType(adapter);
    }
    return OXA_SUCCESS;
}

// Compares the link with the value left by the previous call and stores the new one, so a change
// is reported once and asking again returns FALSE. The first call returns TRUE if the link is
// already up, since GoodLink starts at 0.
BOOLEAN _OxaPeskHasLinkChanged(OXA_ADAPTER_HANDLE adapter) {
    const u8 link = OXA_PESK_INTERFACE(adapter)->TenGigabitPhy ? _OxaPeskPhyLink(adapter) : _OxaPeskSerdesLink(adapter);
    if ((link ? 1 : 0) != GoodLink) {
        GoodLink = link ? 1 : 0;
        return TRUE;
    }
    return FALSE;
}

// Changes bit 14 and keeps the rest of the register. Switching off writes only if the bit is set,
// but the 10 ms settling time applies in every case.
static void _OxaPeskSetPhyLoopbackBit(OXA_ADAPTER_HANDLE adapter, BOOLEAN on) {
    const u16 value = _OxaPeskPhyRead(adapter, 4, 0xC000);
    if (on) {
        (void)OxaWritePhyRegister16Ex(adapter, 4, 0xC000, static_cast<u16>(value | 0x4000u));
    } else if (value & 0x4000u) {
        (void)OxaWritePhyRegister16Ex(adapter, 4, 0xC000, static_cast<u16>(value & ~0x4000u));
    }
    OxaDelayMilliseconds(10);
}

void _OxaPeskSetLoopbackMode(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings) {
    OxaMaskedDebugPrint(OXA_DEBUG_TRANSMIT_SETUP | OXA_DEBUG_RECEIVE_SETUP,
                        "Entering function _OxaPeskSetLoopbackMode.\n");
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    // With the link-reset trace on, the selection's register writes are
    // traced too. A depth past the stack pops nothing when nothing was pushed.
    u32 depth = OXA_DEBUG_STACK_SIZE;
    OxaDebugPrintCheckAndPushMask(OXA_DEBUG_LINK_RESET, OXA_DEBUG_MAC_WRITES, &depth, 1);
    switch (settings->LoopbackMode) {
    case OXA_LOOPBACK_NONE:
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Ensuring loopback mode is not set.\n");
        if (pesk->TenGigabitPhy) {
            // A type-9 PHY leaves loopback only through a full reset. The request is cleared first
            // so that the reset sequence picks the normal register value, and the reset is skipped
            // if loopback was not selected before.
            if (pesk->PhyType == 9 && LastPhyLoopback == 1) {
                pesk->PhyLoopbackRequest = 0;
                pesk->FullResetRequest = 1;
                _OxaPeskResetAdapter(adapter);
                LastPhyLoopback = 0;
                OxaDelayMilliseconds(10);
            }
            _OxaPeskSetPhyLoopbackBit(adapter, FALSE);
        }
        pesk->LoopbackMode = OXA_LOOPBACK_NONE;
        break;
    case OXA_LOOPBACK_PHY:
    case OXA_LOOPBACK_TRANSCEIVER:
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Setting PHY loopback mode.\n");
        if (pesk->TenGigabitPhy) {
            if (pesk->PhyType == 9) {
                pesk->PhyLoopbackRequest = 1;
                // Selecting PHY loopback again does not repeat the reset. The request is set
                // before the reset because _OxaPeskResetType9Phy reads it while programming the
                // PHY.
                if (LastPhyLoopback == 0) {
                    LastPhyLoopback = 1;
                    pesk->FullResetRequest = 1;
                    _OxaPeskResetAdapter(adapter);
                    OxaDelayMilliseconds(10);
                }
            }
            // Set after any reset above, so that the reset cannot undo it.
            _OxaPeskSetPhyLoopbackBit(adapter, TRUE);
            pesk->LoopbackMode = OXA_LOOPBACK_PHY;
        }
        break;
    case OXA_LOOPBACK_EXTERNAL:
        if (pesk->PhyType == 1) {
            pesk->LoopbackMode = OXA_LOOPBACK_EXTERNAL;
            break;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Invalid Loopback Mode %x specified - not setting loopback.\n",
                            settings->LoopbackMode);
        pesk->LoopbackMode = OXA_LOOPBACK_NONE;
        // The caller's settings are corrected too, so _OxaPeskResetLink stores the mode actually
        // in force rather than the rejected one.
        settings->LoopbackMode = 0;
        break;
    default:
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Invalid Loopback Mode %x specified - not setting loopback.\n",
                            settings->LoopbackMode);
        pesk->LoopbackMode = OXA_LOOPBACK_NONE;
        settings->LoopbackMode = 0;
        break;
    }
    OxaDebugPrintCheckAndPopMask(OXA_DEBUG_LINK_RESET, depth);
}

OXA_STATUS _OxaPeskResetLink(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings, OXA_LINK_STATE* state) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_LINK_RESET, "Entering OxaPeskResetLink ....\n");
    // With no settings given, the stored ones are applied again through a copy. A corrected
    // loopback mode reaches the adapter when the copy is stored back at the end.
    OXA_LINK_SETTINGS local = adapter->LinkSettings;
    OXA_LINK_SETTINGS* use = &local;
    if (settings != NULL) {
        adapter->LinkSettings = *settings;
        use = settings;
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "OxaPeskResetLink - New specified settings:\n");
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " AutoNegEnabled               = %d\n",
                            settings->AutoNegEnabled & 0xFFu);
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " AutoNegAdvertisedFlowControl = 0x%X\n",
                            settings->AutoNegAdvertisedFlowControl);
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " AutoNegAdvertisedSpeedDuplex = 0x%X\n",
                            settings->AutoNegAdvertisedSpeedDuplex);
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " ForcedSpeedDuplex            = 0x%X\n",
                            settings->ForcedSpeedDuplex);
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, " LoopbackMode                 = 0x%X\n", settings->LoopbackMode);
    }
    OXA_STATUS result = OXA_SUCCESS;
    // Speeds are checked only when no loopback is requested. A failed check sets the result but
    // does not stop the function: the loopback mode is still applied and the settings are still
    // stored.
    if (use->LoopbackMode == OXA_LOOPBACK_NONE) {
        OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "OXA_LOOPBACK_MODE_NONE is set\n");
        u32 capabilities = 0;
        OxaGetLinkCapabilities(adapter, &capabilities);
        if ((use->AutoNegEnabled & 0xFFu) == 1) {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Autoneg link reset\n");
            // Every advertised speed must be among the capabilities. With capabilities 0x80,
            // advertising 0x81 leaves 0x01 and is rejected, while advertising 0 passes.
            result = (use->AutoNegAdvertisedSpeedDuplex & ~capabilities) == 0 ? OXA_SUCCESS : OXA_INVALID_PARAMETER;
        } else if ((use->ForcedSpeedDuplex & ~capabilities) == 0) {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Forced link reset\n");
        } else {
            OxaMaskedDebugPrint(OXA_DEBUG_LINK_RESET, "Forcing an unsupported speed\n");
            result = OXA_INVALID_PARAMETER;
        }
    }
    _OxaPeskSetLoopbackMode(adapter, use);
    // Stored a second time because _OxaPeskSetLoopbackMode may have changed the loopback mode in
    // the settings.
    adapter->LinkSettings = *use;
    if (state != NULL) {
        OxaGetLinkState(adapter, state);
    }
    OxaDelayMilliseconds(10);
    return result;
}
