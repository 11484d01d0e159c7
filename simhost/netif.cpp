// The host's network interfaces: one per device that names one, with its
// flags in the shared state and the driver information the ethtool request
// returns. Requests arrive on an AF_INET datagram socket.
#include "hostimpl.h"

#include <cerrno>
#include <cstring>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>

namespace simhost {

namespace {

// What the interfaces' own network driver calls itself.
constexpr const char* kNetDriverName = "simnet";
constexpr const char* kNetDriverVersion = "1.0.0";

SimInterfaceState* FindInterface(SimStateRecord& s, const char* name) {
    for (u32 i = 0; i < s.interfaceCount && i < kMaxInterfaces; i++) {
        if (strncmp(s.interfaces[i].name, name, kInterfaceNameSize) == 0) {
            return &s.interfaces[i];
        }
    }
    return nullptr;
}

// The kernel keeps IFF_RUNNING itself: here it follows IFF_UP, the link
// being taken as present.
void SetFlags(SimInterfaceState& iface, u32 requested) {
    u32 flags = requested & 0xFFFFu & ~kIffRunning;
    if (flags & kIffUp) {
        flags |= kIffRunning;
    }
    iface.flags = flags;
    Trace("iface %.*s %s", static_cast<int>(kInterfaceNameSize), iface.name, (flags & kIffUp) ? "up" : "down");
}

int Fail(const char* request, const char* name, int error) {
    Trace("netioctl %s %s rc=-1 errno=%s", request, name, ErrnoName(error).c_str());
    errno = error;
    return -1;
}

std::string BusInfo(const Process& p, const SimInterfaceState& iface) {
    if (iface.device == kNoDevice || iface.device >= p.setup.devices.size()) {
        return std::string();
    }
    const DeviceSpec& device = p.setup.devices[iface.device];
    return device.busInfo.empty() ? device.slot : device.busInfo;
}

int EthtoolRequest(HostLock& lock, struct ifreq* request, const char* name) {
    SimInterfaceState* iface = FindInterface(lock.State(), name);
    if (iface == nullptr) {
        return Fail("SIOCETHTOOL", name, ENODEV);
    }
    if (request->ifr_data == nullptr) {
        return Fail("SIOCETHTOOL", name, EFAULT);
    }
    u32 command = 0;
    memcpy(&command, request->ifr_data, sizeof(command));
    if (command != ETHTOOL_GDRVINFO) {
        Trace("netioctl SIOCETHTOOL %s cmd=%u rc=-1 errno=EOPNOTSUPP", name, command);
        errno = EOPNOTSUPP;
        return -1;
    }
    struct ethtool_drvinfo info;
    memset(&info, 0, sizeof(info));
    info.cmd = ETHTOOL_GDRVINFO;
    snprintf(info.driver, sizeof(info.driver), "%s", kNetDriverName);
    snprintf(info.version, sizeof(info.version), "%s", kNetDriverVersion);
    const std::string bus = BusInfo(lock.Proc(), *iface);
    snprintf(info.bus_info, sizeof(info.bus_info), "%s", bus.c_str());
    memcpy(request->ifr_data, &info, sizeof(info));
    Trace("netioctl ETHTOOL_GDRVINFO %s bus_info=%s rc=0", name, bus.c_str());
    return 0;
}

}  // namespace

int InterfaceIoctl(int, unsigned long request, void* argument) {
    if (argument == nullptr) {
        errno = EFAULT;
        return -1;
    }
    struct ifreq* ifr = static_cast<struct ifreq*>(argument);
    char name[IFNAMSIZ + 1];
    memcpy(name, ifr->ifr_name, IFNAMSIZ);
    name[IFNAMSIZ] = '\0';
    HostLock lock;
    switch (request) {
    case SIOCETHTOOL:
        return EthtoolRequest(lock, ifr, name);
    case SIOCGIFFLAGS: {
        SimInterfaceState* iface = FindInterface(lock.State(), name);
        if (iface == nullptr) {
            return Fail("SIOCGIFFLAGS", name, ENODEV);
        }
        if (iface->device != kNoDevice && iface->device < lock.Proc().setup.devices.size() &&
            lock.Proc().setup.devices[iface->device].interfaceFlagsFail) {
            return Fail("SIOCGIFFLAGS", name, EOPNOTSUPP);
        }
        ifr->ifr_flags = static_cast<short>(iface->flags);
        Trace("netioctl SIOCGIFFLAGS %s flags=0x%04x rc=0", name, iface->flags);
        return 0;
    }
    case SIOCSIFFLAGS: {
        SimInterfaceState* iface = FindInterface(lock.State(), name);
        if (iface == nullptr) {
            return Fail("SIOCSIFFLAGS", name, ENODEV);
        }
        if (lock.Proc().setup.uid != 0) {
            return Fail("SIOCSIFFLAGS", name, EPERM);
        }
        if (iface->device != kNoDevice && iface->device < lock.Proc().setup.devices.size() &&
            lock.Proc().setup.devices[iface->device].interfaceSetFails) {
            return Fail("SIOCSIFFLAGS", name, EIO);
        }
        const u32 requested = static_cast<u16>(ifr->ifr_flags);
        Trace("netioctl SIOCSIFFLAGS %s flags=0x%04x rc=0", name, requested);
        SetFlags(*iface, requested);
        return 0;
    }
    default:
        Trace("netioctl 0x%lx %s rc=-1 errno=ENOTTY", request, name);
        errno = ENOTTY;
        return -1;
    }
}

int SetInterfaceUp(const std::string& name, bool up) {
    HostLock lock;
    SimInterfaceState* iface = FindInterface(lock.State(), name.c_str());
    if (iface == nullptr || name.size() >= kInterfaceNameSize) {
        return ENODEV;
    }
    SetFlags(*iface, up ? (iface->flags | kIffUp) : (iface->flags & ~kIffUp));
    return 0;
}

}  // namespace simhost
