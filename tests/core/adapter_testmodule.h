// A small adapter module that exists only in the test binary. Installed in
// a registry row of the core, it claims the devices of one PCI bus, opens
// them without touching the hardware (it fills the release slot and a few
// queries) and counts what the core asked of it.
#pragma once

#include "access/src/device_i.h"
#include "access/src/oxamodules.h"

#include <cstdio>
#include <cstring>

namespace testmodule {

struct Settings {
    u8 bus = 0x05;                 // the module claims devices on this bus
    u32 validity = 0;              // the empty rows' table entry is 0
    OXA_STATUS initResult = 0;     // what its initializer answers
    OXA_STATUS releaseResult = 0;  // what its release answers
};

struct Record {
    u32 initCalls = 0;
    u32 releaseCalls = 0;
    u32 initFlags = 0;  // the flags its initializer saw
    OXA_DEVICE_LOCATION initLocation = {};
    OXA_ADAPTER_HANDLE initAdapter = NULL;
};

inline Settings settings;
inline Record record;

inline OXA_STATUS Release(OXA_ADAPTER_HANDLE) {
    record.releaseCalls++;
    return settings.releaseResult;
}

inline u32 TxQueueCount(OXA_ADAPTER_HANDLE) {
    return 2;
}

inline i32 Family(OXA_ADAPTER_HANDLE) {
    return 7;
}

inline BOOLEAN IsActive(void) {
    return TRUE;
}

inline u32 ValidityCode(void) {
    return settings.validity;
}

inline BOOLEAN Claims(const OXA_DEVICE_LOCATION* location) {
    return location != NULL && location->Bus == settings.bus;
}

inline OXA_STATUS Initialize(u32 l0, u32 l1, u32 l2, u32 l3, OXA_DEVICE*, OXA_ADAPTER_HANDLE* handle, u32 flags) {
    record.initCalls++;
    record.initFlags = flags;
    record.initLocation = OxaLocationFromWords(l0, l1, l2, l3);
    record.initAdapter = handle != NULL ? *handle : NULL;
    if (settings.initResult != 0) {
        return settings.initResult;
    }
    OXA_ADAPTER_HANDLE adapter = *handle;
    adapter->MacType = (5u << 16) | 1u;
    adapter->Functions.ReleaseAdapter = Release;
    adapter->Functions.GetTxQueueCount = TxQueueCount;
    adapter->Functions.GetAdapterFamily = Family;
    return 0;
}

inline OXA_STATUS Branding(const OXA_DEVICE_LOCATION* location, char* name, u32* size) {
    if (!Claims(location)) {
        return OXA_STATUS_MODULE_UNSUPPORTED();
    }
    snprintf(name, *size, "%s", "Test Adapter");
    return 0;
}

inline OXA_STATUS DeviceInformation(u32, u32, u32, u32, OXA_DEVICE* device) {
    device->DeviceId = 0x7E57;
    return 0;
}

inline OXA_STATUS ScanForVirtualDevices(OXA_DEVICE_LOCATION*, u32*) {
    return 0;
}

inline const OXA_MODULE_ENTRY entry = {IsActive,          ValidityCode,         Claims, Initialize, Branding,
                                       DeviceInformation, ScanForVirtualDevices};

// Puts the module in registry row `row` (an empty registration by default)
// for the life of the object, with fresh settings and records.
class Installed {
public:
    explicit Installed(u32 row = 5) : row_(row) {
        settings = Settings();
        record = Record();
        _OxaSetModuleEntry(row_, &entry, &previous_);
    }
    ~Installed() { _OxaSetModuleEntry(row_, &previous_, NULL); }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

private:
    u32 row_;
    OXA_MODULE_ENTRY previous_ = {};
};

}  // namespace testmodule
