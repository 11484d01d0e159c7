// Module 0's single-root I/O virtualisation on the zqp: the physical
// function's slots that count, enable and list its virtual functions (the
// SR-IOV capability of its PCI Express configuration space, the VF windows
// carved out of its second base address, the VFs' derived station
// addresses and pools), and the device record of a virtual function's
// location.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "access/src/pciexp_i.h"
#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_vf.h"

#include <cstring>

// Dword indexes of the SR-IOV capability (at byte 0x160).
#define OXA_VARO_IOV_HEADER 0x58u
#define OXA_VARO_IOV_CONTROL 0x5Au
#define OXA_VARO_IOV_TOTAL 0x5Bu
#define OXA_VARO_IOV_NUMVFS 0x5Cu
#define OXA_VARO_IOV_OFFSET_STRIDE 0x5Du
#define OXA_VARO_IOV_PAGE_SIZE 0x60u
#define OXA_VARO_IOV_VF_BAR0 0x61u
#define OXA_VARO_IOV_VF_BAR3 0x64u
#define OXA_VARO_PF_BAR1 0x5u
#define OXA_VARO_IOV_CAPABILITY_ID 0x10u
#define OXA_VARO_IOV_VF_ENABLE 0x1u
#define OXA_VARO_IOV_MEMORY_BITS 0x18u
#define OXA_VARO_VF_DEVICE_ID 0x10CAu
#define OXA_VARO_VF_WINDOW_MIN 0x4000u

static _OXA_LOCATION_WORDS _OxaVaroWords(OXA_ADAPTER_HANDLE adapter) {
    return OxaLocationWords(&adapter->Location);
}

static OXA_STATUS _OxaVaroReadIov(OXA_ADAPTER_HANDLE adapter, u32 dword, u32* value) {
    const _OXA_LOCATION_WORDS w = _OxaVaroWords(adapter);
    return OxaReadPciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], dword, value);
}

static OXA_STATUS _OxaVaroWriteIov(OXA_ADAPTER_HANDLE adapter, u32 dword, u32 value) {
    const _OXA_LOCATION_WORDS w = _OxaVaroWords(adapter);
    return OxaWritePciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], dword, value);
}

// ---- The physical function ----

OXA_STATUS _OxaVaroGetVfDeviceCount(OXA_ADAPTER_HANDLE adapter, u32* count) {
    if (OXA_VARO_TYPE(adapter) != OXA_VARO_MAC_ZQP || count == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return _OxaVaroReadIov(adapter, OXA_VARO_IOV_NUMVFS, count);
}

u32 _OxaVaroGetNumOfSupportedVfs(OXA_ADAPTER_HANDLE adapter) {
    if (OXA_VARO_TYPE(adapter) != OXA_VARO_MAC_ZQP) {
        return 0;
    }
    u32 total = 0;
    _OxaVaroReadIov(adapter, OXA_VARO_IOV_TOTAL, &total);
    total >>= 16;
    // Every VF's register window is carved out of the flash window.
    const u32 units = _OxaVaroGetEepromFlashSize(adapter) / 0x10000u;
    if (units == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                            " _OxaVaroGetNumOfSupportedVfs: Flash did not have any memory for VFs.\n");
        return 0;
    }
    return total < units ? total : units;
}

OXA_STATUS _OxaVaroScanForEnabledVirtualDevices(OXA_ADAPTER_HANDLE adapter, OXA_DEVICE_LOCATION* locations,
                                                u32* count) {
    if (count == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u32 numVfs = 0;
    u32 offsetStride = 0;
    _OxaVaroReadIov(adapter, OXA_VARO_IOV_NUMVFS, &numVfs);
    _OxaVaroReadIov(adapter, OXA_VARO_IOV_OFFSET_STRIDE, &offsetStride);
    const u32 n = numVfs & 0xFu;
    // The caller's count is the room of its array.
    const u32 room = *count;
    *count = n;
    if (locations == NULL) {
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    const u32 offset = offsetStride & 0xFFFFu;
    const u32 stride = offsetStride >> 16;
    const _OXA_LOCATION_WORDS pf = _OxaVaroWords(adapter);
    const u32 functionBit = (OXA_LOCATION_FUNCTION(adapter->Location) & 1u) << 7;
    for (u32 i = 0; i < n && i < room; i++) {
        OXA_DEVICE_LOCATION& l = locations[i];
        memset(&l, 0, sizeof(l));
        l.Bus = adapter->Location.Bus;
        l.DeviceFunction = static_cast<u8>((((offset >> 3) + stride * i) & 0x7Fu) | functionBit);
        l.Reserved = adapter->Location.Reserved;
        l.Segment = adapter->Location.Segment;
        l.Marker = OXA_DEVICE_MARKER;
        l.ParentWord = pf.Word[0];
        l.ModuleNumber = 0;
        l.IsVirtual = 1;
    }
    return n > room ? OXA_STATUS_NOT_ENOUGH_SPACE() : OXA_SUCCESS;
}

OXA_STATUS _OxaVaroEnableVirtualDevices(OXA_ADAPTER_HANDLE adapter, u32 count, u8 enable) {
    u32* space = static_cast<u32*>(_OxaAllocateMemory(4096, __FILE__, __LINE__));
    if (space == NULL) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                            "_OxaVaroEnableVirtualDevices: Extended PCIe IOV Capability ID: 0x%8.8x", 0u);
        return OXA_SUCCESS;
    }
    const _OXA_LOCATION_WORDS w = _OxaVaroWords(adapter);
    memset(space, 0, 4096);
    OxaReadPciExConfigspace(w.Word[0], w.Word[1], w.Word[2], w.Word[3], 0, 4096, space);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "_OxaVaroEnableVirtualDevices: Extended PCIe IOV Capability ID: 0x%8.8x",
                        space[OXA_VARO_IOV_HEADER]);
    OXA_STATUS status = OXA_SUCCESS;
    const u32 control = space[OXA_VARO_IOV_CONTROL];
    const u32 numVfs = space[OXA_VARO_IOV_NUMVFS];
    if ((space[OXA_VARO_IOV_HEADER] & 0xFFFFu) != OXA_VARO_IOV_CAPABILITY_ID) {
        // Not the capability this code programs.
    } else if (enable) {
        if (count > (space[OXA_VARO_IOV_TOTAL] >> 16) || count > 0xFu) {
            // More than the controller offers: the windows would run past
            // the range taken from the PF.
            _OxaFreeMemory(space, __FILE__, __LINE__);
            return OXA_INVALID_PARAMETER;
        }
        if (count != (numVfs & 0xFu)) {
            u32 page = space[OXA_VARO_IOV_PAGE_SIZE] * 4096u;
            if (page < OXA_VARO_VF_WINDOW_MIN) {
                page = OXA_VARO_VF_WINDOW_MIN;
            }
            // While VFs are on, the PF's range is in VF base 0 (its second
            // base address reads 0 then).
            const u32 range =
                (control & OXA_VARO_IOV_VF_ENABLE) != 0 ? space[OXA_VARO_IOV_VF_BAR0] : space[OXA_VARO_PF_BAR1];
            _OxaVaroWriteIov(adapter, OXA_VARO_IOV_VF_BAR0, range);
            _OxaVaroWriteIov(adapter, OXA_VARO_IOV_VF_BAR3, range + page * count);
            _OxaVaroWriteIov(adapter, OXA_VARO_PF_BAR1, 0);
            _OxaVaroWriteIov(adapter, OXA_VARO_IOV_NUMVFS, (numVfs & ~0xFu) | count);
            _OxaVaroWriteIov(adapter, OXA_VARO_IOV_CONTROL, control | OXA_VARO_IOV_MEMORY_BITS);
            OxaDelayMilliseconds(5);
            _OxaVaroWriteIov(adapter, OXA_VARO_IOV_CONTROL,
                             control | OXA_VARO_IOV_MEMORY_BITS | OXA_VARO_IOV_VF_ENABLE);
        }
        _OxaVaroWrite(adapter, LUMO_MRQC, (_OxaVaroRead(adapter, LUMO_MRQC) & 0x7u) | 0x3u);
        u8 mac[6] = {0};
        OxaReadAdapterMacAddress(adapter, mac);
        for (u32 i = 0; i < 8; i++) {
            u8 derived[6] = {0};
            _OxaComputeMacAddress(mac, i, derived);
            OxaSetRarEntry(adapter, derived, i);
            OxaSetRarEntry(adapter, derived, 8 + i);
            const u32 pool = 1u << (18 + i);
            _OxaVaroWrite(adapter, LUMO_RAH(i), _OxaVaroRead(adapter, LUMO_RAH(i)) | pool);
            _OxaVaroWrite(adapter, LUMO_RAH(8 + i), _OxaVaroRead(adapter, LUMO_RAH(8 + i)) | pool);
        }
        _OxaVaroWrite(adapter, LUMO_VT_CONTROL, _OxaVaroRead(adapter, LUMO_VT_CONTROL) | 0x1u);
        _OxaVaroWrite(adapter, LUMO_CTRL_EXT, _OxaVaroRead(adapter, LUMO_CTRL_EXT) | 0x4000u);
    } else {
        _OxaVaroWriteIov(adapter, OXA_VARO_IOV_CONTROL, control & ~OXA_VARO_IOV_VF_ENABLE);
        _OxaVaroWriteIov(adapter, OXA_VARO_IOV_NUMVFS, numVfs & ~0xFu);
        // VF base 0 holds the PF's range only while VFs are on.
        if ((control & OXA_VARO_IOV_VF_ENABLE) != 0) {
            _OxaVaroWriteIov(adapter, OXA_VARO_PF_BAR1, space[OXA_VARO_IOV_VF_BAR0]);
        }
    }
    _OxaFreeMemory(space, __FILE__, __LINE__);
    return status;
}

// ---- The PF's side of the mailbox ----

// The mail record: {u16 VF index, u16 length in 32-bit words, u32 words[length]}.
struct _OXA_VARO_VF_MAIL {
    u16 VfIndex;
    u16 Length;
    u32 Words[1];
};

// A VF index past the mailboxes would reach other registers of the PF.
static _OXA_VARO_VF_MAIL* _OxaVaroPfMail(void* mail) {
    _OXA_VARO_VF_MAIL* m = static_cast<_OXA_VARO_VF_MAIL*>(mail);
    return m != NULL && m->VfIndex < LUMO_PF_MBX_COUNT ? m : NULL;
}

OXA_STATUS _OxaVaroSendPhysicalFunctionMail(OXA_ADAPTER_HANDLE adapter, void* mail) {
    _OXA_VARO_VF_MAIL* m = _OxaVaroPfMail(mail);
    if (m == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (lumo_write_mbx(OXA_VARO_HW(adapter), m->Words, m->Length, m->VfIndex) != LUMO_SUCCESS) {
        return OXA_STATUS_TIMEOUT();
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroRcvPhysicalFunctionMail(OXA_ADAPTER_HANDLE adapter, void* mail) {
    _OXA_VARO_VF_MAIL* m = _OxaVaroPfMail(mail);
    if (m == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 bit = 1u << m->VfIndex;
    for (u32 i = 0; i < 1000; i++) {
        if ((_OxaVaroRead(adapter, LUMO_MBVFICR) & bit) != 0) {
            // The request bit clears when written back; left set, the
            // next receive would take this message again.
            _OxaVaroWrite(adapter, LUMO_MBVFICR, bit);
            if (lumo_read_mbx(OXA_VARO_HW(adapter), m->Words, m->Length, m->VfIndex) != LUMO_SUCCESS) {
                return OXA_STATUS_TIMEOUT();
            }
            return OXA_SUCCESS;
        }
        OxaDelayMilliseconds(1);
    }
    return OXA_STATUS_TIMEOUT();
}

// ---- The VF's side of the mailbox (mailbox number 0; the record's VF
// index is not read) ----

OXA_STATUS _OxaVaroSendVirtualFunctionMail(OXA_ADAPTER_HANDLE adapter, void* mail) {
    if (mail == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OXA_VARO_VF_MAIL* m = static_cast<_OXA_VARO_VF_MAIL*>(mail);
    lumo_hw* hw = OXA_VARO_HW(adapter);
    if (lumo_write_mbx(hw, m->Words, m->Length, 0) != LUMO_SUCCESS) {
        return OXA_STATUS_TIMEOUT();
    }
    for (u32 i = 0; i < 500; i++) {
        if (lumo_check_for_ack(hw, 0) == LUMO_SUCCESS) {
            return OXA_SUCCESS;
        }
        OxaDelayMilliseconds(5);
    }
    return OXA_STATUS_TIMEOUT();
}

OXA_STATUS _OxaVaroRcvVirtualFunctionMail(OXA_ADAPTER_HANDLE adapter, void* mail) {
    if (mail == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OXA_VARO_VF_MAIL* m = static_cast<_OXA_VARO_VF_MAIL*>(mail);
    lumo_hw* hw = OXA_VARO_HW(adapter);
    for (u32 i = 0; i < 501; i++) {
        if (lumo_check_for_msg(hw, 0) == LUMO_SUCCESS) {
            // A failed read would leave stale words taken for a message.
            if (lumo_read_mbx(hw, m->Words, m->Length, 0) != LUMO_SUCCESS) {
                return OXA_STATUS_TIMEOUT();
            }
            return OXA_SUCCESS;
        }
        OxaDelayMilliseconds(1);
    }
    return OXA_STATUS_TIMEOUT();
}

// ---- A virtual function's location ----

BOOLEAN _OxaVaroVirtIsVirtualDevice(const OXA_DEVICE_LOCATION* location) {
    return location != NULL && location->Marker == OXA_DEVICE_MARKER && location->IsVirtual == 1 ? TRUE : FALSE;
}

u32 _OxaVaroGetVfNumber(const OXA_DEVICE_LOCATION* location) {
    return ((location->DeviceFunction & 0x7Fu) - 16u) / 2u;
}

OXA_STATUS _OxaVaroGetVirtualDeviceInformation(u32 location0, u32 location1, u32 location2, u32 location3,
                                               OXA_DEVICE* record) {
    OXA_DEVICE* parent = static_cast<OXA_DEVICE*>(_OxaAllocateMemory(sizeof(OXA_DEVICE), __FILE__, __LINE__));
    PCI_DEVICE* header = static_cast<PCI_DEVICE*>(_OxaAllocateMemory(sizeof(PCI_DEVICE), __FILE__, __LINE__));
    lumo_hw* hw = static_cast<lumo_hw*>(_OxaAllocateMemory(sizeof(lumo_hw), __FILE__, __LINE__));
    OXA_STATUS status = OXA_SUCCESS;
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(location0, location1, location2, location3);
    if (parent == NULL || header == NULL || hw == NULL || record == NULL) {
        status = OXA_STATUS_RESOURCE_ALLOCATION();
    } else if (location.IsVirtual == 0) {
        status = OXA_STATUS_INVALID_PCI_SLOT();
    } else {
        memset(record, 0, sizeof(*record));
        memset(parent, 0, sizeof(*parent));
        memset(header, 0, sizeof(*header));
        memset(hw, 0, sizeof(*hw));
        hw->mac.type = lumo_undefined;
        OXA_DEVICE_LOCATION pf;
        memset(&pf, 0, sizeof(pf));
        status = OxaGetDeviceLocationFromPciExpressSlot(static_cast<u16>(location.ParentWord), &pf);
        const _OXA_LOCATION_WORDS w = OxaLocationWords(&pf);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "OxaGetDeviceLocationFromPciExpressSlot failed 0x%08x", status);
        } else if ((status = OxaGetDeviceInformation(w.Word[0], w.Word[1], w.Word[2], w.Word[3], parent)) !=
                   OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "OxaGetDeviceInformation for parent device failed 0x%08x",
                                status);
        } else {
            header->VendorId = parent->VendorId;
            header->DeviceId = parent->DeviceId;
            header->SubsystemVendorId = parent->SubsystemVendorId;
            header->SubsystemId = parent->SubsystemId;
            header->RevisionId = parent->RevisionId;
            if (_OxaVaroGetMacIdFromPci(header, hw) != OXA_VARO_MAC_ZQP) {
                record->DeviceId = 0;
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                                    "Couldn't find a matching MAC type for the parent device: 0x%04x",
                                    parent->DeviceId);
                status = OXA_STATUS_INVALID_PCI_SLOT();
            } else {
                record->Marker = OXA_DEVICE_MARKER;
                record->DeviceId = OXA_VARO_VF_DEVICE_ID;
                record->BaseClass = 2;
                record->Location = location;
                record->Unused2 = 0;
                record->VendorId = parent->VendorId;
                record->SubsystemId = parent->SubsystemId;
                record->SubsystemVendorId = parent->SubsystemVendorId;
                record->RevisionId = parent->RevisionId;
                record->SubClass = parent->SubClass;
                u32 page = 0;
                u32 base0 = 0;
                u32 base3 = 0;
                OxaReadPciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], OXA_VARO_IOV_PAGE_SIZE, &page);
                OxaReadPciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], OXA_VARO_IOV_VF_BAR0, &base0);
                OxaReadPciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], OXA_VARO_IOV_VF_BAR3, &base3);
                u64 window = static_cast<u64>(page) * 4096u;
                if (window < OXA_VARO_VF_WINDOW_MIN) {
                    window = OXA_VARO_VF_WINDOW_MIN;
                }
                const u64 stride = window * _OxaVaroGetVfNumber(&location);
                record->Resources[0].Type = OXA_RESOURCE_TYPE_MEMORY;
                record->Resources[0].Base = (base0 & ~7u) + stride;
                record->Resources[1].Type = OXA_RESOURCE_TYPE_MEMORY;
                record->Resources[1].Base = (base3 & ~7u) + 2 * stride;
                record->ResourceCount = 2;
                status = OXA_SUCCESS;
            }
        }
    }
    _OxaFreeMemory(hw, __FILE__, __LINE__);
    _OxaFreeMemory(header, __FILE__, __LINE__);
    _OxaFreeMemory(parent, __FILE__, __LINE__);
    return status;
}
