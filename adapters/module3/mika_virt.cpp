// The physical function's side of the 10-gigabit controllers' single-root
// I/O virtualisation: the SR-IOV capability of its configuration space,
// enabling and listing the VFs, a VF location's device record, and the
// PF's side of each VF's mailbox.
//
// These calls are for a port the tester owns: the enable rewrites the
// port's pool and receive-address registers whoever drives the port.
#include "adapters/module3/mika_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "access/src/pci_i.h"
#include "access/src/pciexp_i.h"
#include "shared/mika/mika_mbx.h"
#include "shared/mika/mika_regs.h"

#include <cstring>

// Dwords of the SR-IOV capability (at byte 0x160): control (bit 0 VF
// enable, bit 3 VF memory space), the total VFs in the upper half,
// NumVFs in the low 16 bits, first-VF offset and stride.
#define OXA_MIKA_IOV_CONTROL 0x5Au
#define OXA_MIKA_IOV_TOTAL 0x5Bu
#define OXA_MIKA_IOV_NUMVFS 0x5Cu
#define OXA_MIKA_IOV_OFFSET_STRIDE 0x5Du
#define OXA_MIKA_IOV_VF_ENABLE 0x1u
#define OXA_MIKA_IOV_VF_MEMORY 0x8u
#define OXA_MIKA_IOV_NUMVFS_MASK 0xFFFFu
#define OXA_MIKA_MAX_VFS 64u
#define OXA_MIKA_VF_DEVICE_ZRN 0x10EDu
#define OXA_MIKA_VF_DEVICE_ZRP 0x1515u

// The port's registers the enable sets for the pools.
#define OXA_MIKA_MRQC 0x05818u
#define OXA_MIKA_MRQC_VMDQ_POOLS 0xAu
#define OXA_MIKA_GCR_EXT 0x11000u
#define OXA_MIKA_GCR_EXT_VT_MODE 0x3u
#define OXA_MIKA_IOV_PCIE_CONTROL 0x11050u
#define OXA_MIKA_IOV_PCIE_ENABLE_BITS 0x04C4B402u
#define OXA_MIKA_IOV_PCIE_CLEAR_BITS 0x04C4B403u
#define OXA_MIKA_GPIE 0x00898u
#define OXA_MIKA_GPIE_VT_MODE 0xC000u
#define OXA_MIKA_GPIE_VT_32 0x8000u
#define OXA_MIKA_RTTDCS_ARBDIS 0x40u
// A VF's configuration space through the port: the index (bit 31 enable,
// bits 16-21 the VF, the byte offset) and the data.
#define OXA_MIKA_VFCFG_INDEX 0x11088u
#define OXA_MIKA_VFCFG_DATA 0x1108Cu
#define OXA_MIKA_VFCFG_ENABLE 0x80000000u
#define OXA_MIKA_VFCFG_BUS_MASTER 0x4u

u32 Global_MikaVfCount = 0;

static OXA_STATUS _OxaMikaReadIov(OXA_ADAPTER_HANDLE adapter, u32 dword, u32* value) {
    const _OXA_LOCATION_WORDS w = OxaLocationWords(&adapter->Location);
    return OxaReadPciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], dword, value);
}

static OXA_STATUS _OxaMikaWriteIov(OXA_ADAPTER_HANDLE adapter, u32 dword, u32 value) {
    const _OXA_LOCATION_WORDS w = OxaLocationWords(&adapter->Location);
    return OxaWritePciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], dword, value);
}

static void _OxaMikaSetBits(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 bits) {
    _OxaMikaWrite(adapter, offset, _OxaMikaRead(adapter, offset) | bits);
}

static void _OxaMikaClearBits(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 bits) {
    _OxaMikaWrite(adapter, offset, _OxaMikaRead(adapter, offset) & ~bits);
}

// The pools of `count` VFs: VF i's derived address in receive-address
// entry i + 1 with pool i selected, its bus mastering, then the port's
// virtualisation mode.
static void _OxaMikaSetUpVfPools(OXA_ADAPTER_HANDLE adapter, u32 count) {
    _OxaMikaSetBits(adapter, OXA_MIKA_MRQC, OXA_MIKA_MRQC_VMDQ_POOLS);
    u8 mac[6] = {0};
    OxaReadAdapterMacAddress(adapter, mac);
    _OxaMikaSetBits(adapter, MIKA_MPSAR_LO(0), 0x1u);
    for (u32 i = 0; i < count; i++) {
        u8 derived[6] = {0};
        _OxaComputeMacAddress(mac, i + 1, derived);
        OxaSetRarEntry(adapter, derived, i + 1);
        // Pools 32-63 are selected in the entry's high word.
        if (i < 32) {
            _OxaMikaWrite(adapter, MIKA_MPSAR_LO(i + 1), 1u << i);
        } else {
            _OxaMikaWrite(adapter, MIKA_MPSAR_LO(i + 1), 0);
            _OxaMikaWrite(adapter, MIKA_MPSAR_HI(i + 1), 1u << (i - 32));
        }
        _OxaMikaWrite(adapter, OXA_MIKA_VFCFG_INDEX, (i << 16) | OXA_MIKA_VFCFG_ENABLE | 0x4u);
        _OxaMikaSetBits(adapter, OXA_MIKA_VFCFG_DATA, OXA_MIKA_VFCFG_BUS_MASTER);
    }
    _OxaMikaSetBits(adapter, OXA_MIKA_GCR_EXT, OXA_MIKA_GCR_EXT_VT_MODE);
    _OxaMikaSetBits(adapter, OXA_MIKA_IOV_PCIE_CONTROL, OXA_MIKA_IOV_PCIE_ENABLE_BITS);
    _OxaMikaWrite(adapter, OXA_MIKA_GPIE,
                  (_OxaMikaRead(adapter, OXA_MIKA_GPIE) & ~OXA_MIKA_GPIE_VT_MODE) | OXA_MIKA_GPIE_VT_32);
    _OxaMikaSetBits(adapter, MIKA_VT_CTL, 0x1u);
    const u32 rttdcs = _OxaMikaRead(adapter, MIKA_RTTDCS);
    _OxaMikaWrite(adapter, MIKA_RTTDCS, rttdcs | OXA_MIKA_RTTDCS_ARBDIS);
    _OxaMikaWrite(adapter, MIKA_MTQC, (_OxaMikaRead(adapter, MIKA_MTQC) & 0xFu) | 0xAu);
    _OxaMikaWrite(adapter, MIKA_RTTDCS, rttdcs);
}

OXA_STATUS _OxaMikaEnableVirtualDevices(OXA_ADAPTER_HANDLE adapter, u32 count, u8 enable) {
    u32* space = static_cast<u32*>(_OxaAllocateMemory(4096, __FILE__, __LINE__));
    if (space == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    const _OXA_LOCATION_WORDS w = OxaLocationWords(&adapter->Location);
    memset(space, 0, 4096);
    OxaReadPciExConfigspace(w.Word[0], w.Word[1], w.Word[2], w.Word[3], 0, 4096, space);
    // NumVFs is the field's 16 bits: up to 64 VFs.
    const u32 numVfs = space[OXA_MIKA_IOV_NUMVFS];
    if (enable) {
        count = count < OXA_MIKA_MAX_VFS ? count : OXA_MIKA_MAX_VFS;
        if ((numVfs & OXA_MIKA_IOV_NUMVFS_MASK) == 0) {
            _OxaMikaWriteIov(adapter, OXA_MIKA_IOV_NUMVFS, (numVfs & ~OXA_MIKA_IOV_NUMVFS_MASK) | count);
            OxaDelayMilliseconds(5);
            u32 control = 0;
            _OxaMikaReadIov(adapter, OXA_MIKA_IOV_CONTROL, &control);
            _OxaMikaWriteIov(adapter, OXA_MIKA_IOV_CONTROL, control | OXA_MIKA_IOV_VF_MEMORY);
            OxaDelayMilliseconds(5);
            _OxaMikaReadIov(adapter, OXA_MIKA_IOV_CONTROL, &control);
            _OxaMikaWriteIov(adapter, OXA_MIKA_IOV_CONTROL, control | OXA_MIKA_IOV_VF_MEMORY | OXA_MIKA_IOV_VF_ENABLE);
        }
        if ((_OxaMikaRead(adapter, OXA_MIKA_MRQC) & OXA_MIKA_MRQC_VMDQ_POOLS) != OXA_MIKA_MRQC_VMDQ_POOLS) {
            _OxaMikaSetUpVfPools(adapter, count);
        }
        Global_MikaVfCount = count;
    } else {
        _OxaMikaClearBits(adapter, OXA_MIKA_IOV_PCIE_CONTROL, OXA_MIKA_IOV_PCIE_CLEAR_BITS);
        _OxaMikaClearBits(adapter, OXA_MIKA_GPIE, OXA_MIKA_GPIE_VT_MODE);
        _OxaMikaClearBits(adapter, MIKA_VT_CTL, 0x1u);
        _OxaMikaClearBits(adapter, MIKA_MTQC, 0x2u);
        u32 value = 0;
        _OxaMikaReadIov(adapter, OXA_MIKA_IOV_CONTROL, &value);
        _OxaMikaWriteIov(adapter, OXA_MIKA_IOV_CONTROL, value & 0xFFFFFFF6u);
        _OxaMikaReadIov(adapter, OXA_MIKA_IOV_NUMVFS, &value);
        _OxaMikaWriteIov(adapter, OXA_MIKA_IOV_NUMVFS, value & ~OXA_MIKA_IOV_NUMVFS_MASK);
        _OxaMikaClearBits(adapter, OXA_MIKA_GCR_EXT, OXA_MIKA_GCR_EXT_VT_MODE);
        Global_MikaVfCount = 0;
    }
    _OxaFreeMemory(space, __FILE__, __LINE__);
    return OXA_SUCCESS;
}

// VF i's location under a parent (library form): byte 1 its routing id's
// low seven bits with bit 0 of the parent's function in bit 7.
static void _OxaMikaMakeVfLocation(OXA_ADAPTER_HANDLE adapter, u32 i, OXA_DEVICE_LOCATION* l) {
    u32 offsetStride = 0;
    _OxaMikaReadIov(adapter, OXA_MIKA_IOV_OFFSET_STRIDE, &offsetStride);
    const u32 offset = offsetStride & 0xFFFFu;
    const u32 stride = offsetStride >> 16;
    const _OXA_LOCATION_WORDS pf = OxaLocationWords(&adapter->Location);
    l->Bus = adapter->Location.Bus;
    l->DeviceFunction = static_cast<u8>((((offset >> 3) + stride * i) & 0x7Fu) |
                                        ((OXA_LOCATION_FUNCTION(adapter->Location) & 1u) << 7));
    l->Reserved = adapter->Location.Reserved;
    l->Segment = adapter->Location.Segment;
    l->Marker = OXA_DEVICE_MARKER;
    l->ParentWord = pf.Word[0];
    l->ModuleNumber = 3;
    l->IsVirtual = 1;
}

OXA_STATUS _OxaMikaScanForEnabledVirtualDevices(OXA_ADAPTER_HANDLE adapter, OXA_DEVICE_LOCATION* locations,
                                                u32* count) {
    if (count == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    // One location per enabled VF, never more than the caller has room for.
    const u32 room = *count;
    const u32 enabled = Global_MikaVfCount;
    *count = enabled;
    if (locations == NULL) {
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    for (u32 i = 0; i < enabled && i < room; i++) {
        _OxaMikaMakeVfLocation(adapter, i, &locations[i]);
    }
    return enabled > room ? OXA_STATUS_NOT_ENOUGH_SPACE() : OXA_SUCCESS;
}

s32 _OxaMikaGetVfNumber(u32 location0) {
    return (static_cast<s32>((location0 >> 8) & 0x7Fu) - 16) >> 1;
}

// A VF location whose routing byte wrapped below the parent's first VF
// would name the PF's registers or another VF's.
BOOLEAN _OxaMikaVfLocationWrapped(const OXA_DEVICE_LOCATION* location, const OXA_DEVICE_LOCATION* parent) {
    const _OXA_LOCATION_WORDS w = OxaLocationWords(parent);
    u32 offsetStride = 0;
    OxaReadPciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], OXA_MIKA_IOV_OFFSET_STRIDE, &offsetStride);
    return (location->DeviceFunction & 0x7Fu) < ((offsetStride & 0xFFFFu) >> 3) ? TRUE : FALSE;
}

// Steps 3-5 of the record of a VF location: the parent's location and
// record, its MAC type, the VF's record.
static OXA_STATUS _OxaMikaFillVfRecord(const OXA_DEVICE_LOCATION& location, OXA_DEVICE* parent, PCI_DEVICE* header,
                                       OXA_DEVICE* record) {
    OXA_DEVICE_LOCATION pf;
    memset(&pf, 0, sizeof(pf));
    OXA_STATUS status = OxaGetDeviceLocationFromPciExpressSlot(static_cast<u16>(location.ParentWord), &pf);
    if (status != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "OxaGetDeviceLocationFromPciExpressSlot failed 0x%08x\n", status);
        return status;
    }
    const _OXA_LOCATION_WORDS w = OxaLocationWords(&pf);
    memset(parent, 0, sizeof(*parent));
    memset(header, 0, sizeof(*header));
    status = OxaGetDeviceInformation(w.Word[0], w.Word[1], w.Word[2], w.Word[3], parent);
    if (status != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "OxaGetDeviceInformation for parent device failed 0x%08x\n", status);
        return status;
    }
    header->VendorId = parent->VendorId;
    header->DeviceId = parent->DeviceId;
    header->SubsystemVendorId = parent->SubsystemVendorId;
    header->SubsystemId = parent->SubsystemId;
    header->RevisionId = parent->RevisionId;
    const OXA_MIKA_MAC_TYPE type = _OxaMikaGetMacTypeFromPci(header);
    if (type != OXA_MIKA_MAC_ZRN && type != OXA_MIKA_MAC_ZRP) {
        record->DeviceId = 0;
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Couldn't find a matching MAC type for the parent device: 0x%04x\n",
                            parent->DeviceId);
        return OXA_STATUS_INVALID_PCI_SLOT();
    }
    if (_OxaMikaVfLocationWrapped(&location, &pf)) {
        return OXA_STATUS_INVALID_PCI_SLOT();
    }
    record->Marker = OXA_DEVICE_MARKER;
    record->VendorId = parent->VendorId;
    record->DeviceId = type == OXA_MIKA_MAC_ZRN ? OXA_MIKA_VF_DEVICE_ZRN : OXA_MIKA_VF_DEVICE_ZRP;
    record->SubsystemId = parent->SubsystemId;
    record->SubsystemVendorId = parent->SubsystemVendorId;
    record->RevisionId = parent->RevisionId;
    record->BaseClass = 2;
    record->SubClass = parent->SubClass;
    record->ResourceCount = 2;
    memcpy(record->Resources, parent->Resources, sizeof(record->Resources));
    record->Location = location;
    record->Unused2 = 0;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaGetVirtualDeviceInformation(u32 location0, u32 location1, u32 location2, u32 location3,
                                               OXA_DEVICE* record) {
    OXA_DEVICE* parent = static_cast<OXA_DEVICE*>(_OxaAllocateMemory(sizeof(OXA_DEVICE), __FILE__, __LINE__));
    PCI_DEVICE* header = static_cast<PCI_DEVICE*>(_OxaAllocateMemory(sizeof(PCI_DEVICE), __FILE__, __LINE__));
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(location0, location1, location2, location3);
    OXA_STATUS status = OXA_SUCCESS;
    if (parent == NULL || header == NULL) {
        status = OXA_STATUS_RESOURCE_ALLOCATION();
    } else if (record == NULL) {
        status = OXA_INVALID_PARAMETER;
    } else if (location.IsVirtual == 0) {
        status = OXA_STATUS_INVALID_PCI_SLOT();
    } else {
        memset(record, 0, sizeof(*record));
        status = _OxaMikaFillVfRecord(location, parent, header, record);
    }
    _OxaFreeMemory(header, __FILE__, __LINE__);
    _OxaFreeMemory(parent, __FILE__, __LINE__);
    return status;
}

u32 _OxaMikaGetNumOfSupportedVfs(OXA_ADAPTER_HANDLE adapter) {
    if (adapter->MacType == OXA_MIKA_MAC_ZRM) {
        return 0;
    }
    u32 total = 0;
    (void)_OxaMikaReadIov(adapter, OXA_MIKA_IOV_TOTAL, &total);
    return total >> 16;
}

// ---- The physical function's mail ----

// The caller's record: VF number, size in words, the words.
struct _OXA_MIKA_PF_MAIL {
    u16 VfNumber;
    u16 Size;
    u32 Words[16];
};

// Mailbox cause word of VF v: bit v % 16 is its request.
#define OXA_MIKA_MBVFICR(v) (0x00710u + 4u * ((v) / 16u))

OXA_STATUS _OxaMikaSendPhysicalFunctionMail(OXA_ADAPTER_HANDLE adapter, void* mail) {
    if (mail == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OXA_MIKA_PF_MAIL* m = static_cast<_OXA_MIKA_PF_MAIL*>(mail);
    if (mika_write_mbx(OXA_MIKA_HW(adapter), m->Words, m->Size, m->VfNumber) != 0) {
        return OXA_STATUS_TIMEOUT();
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaRcvPhysicalFunctionMail(OXA_ADAPTER_HANDLE adapter, void* mail) {
    if (mail == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OXA_MIKA_PF_MAIL* m = static_cast<_OXA_MIKA_PF_MAIL*>(mail);
    const u32 bit = 1u << (m->VfNumber % 16u);
    for (u32 i = 0; i < 1000; i++) {
        if ((_OxaMikaRead(adapter, OXA_MIKA_MBVFICR(m->VfNumber)) & bit) != 0) {
            // The request bit clears when written back; left set, the
            // next receive would take this message again.
            _OxaMikaWrite(adapter, OXA_MIKA_MBVFICR(m->VfNumber), bit);
            if (mika_read_mbx(OXA_MIKA_HW(adapter), m->Words, m->Size, m->VfNumber) != 0) {
                return OXA_STATUS_TIMEOUT();
            }
            return OXA_SUCCESS;
        }
        OxaDelayMilliseconds(5);
    }
    return OXA_STATUS_TIMEOUT();
}
