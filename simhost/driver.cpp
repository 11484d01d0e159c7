// The kernel driver vkrlinux as the simulated host runs it: the device node,
// /proc/devices and the request protocol on /dev/oxa.
//
// Every request block is checked against the layout of oxaioctl.h for the
// caller's build (the simulation is compiled into the caller, so its own
// sizeof(void*) is the caller's): a known request and function, Reserved 0,
// InputSize the payload's size, padding and unused fields 0 and the preset
// fields as the library presets them. A block that fails is refused whole:
// ioctl fails with EINVAL, the block is left as it came, the refusal is
// counted and traced. Each request number has one dispatch function with a
// switch on the function number.
//
// A well-formed request that names memory the driver never issued (a kernel
// address that is no live DMA block or mapping, or lies beyond one, a copy
// on a register window) fails with EFAULT, is counted as a refused address
// and traced with refused=WHY: the driver never touches memory it does not
// own. Configuration requests on locations where no function is answer at
// once, without the host lock and without a trace line: a bus scan asks
// about every device number of fifteen segments.
#include "driverimpl.h"

#include <fcntl.h>

namespace simhost {

using namespace driver;

namespace {

bool KnownRequest(unsigned long request) {
    return request == OXA_IOCTL_OS_SERVICES || request == OXA_IOCTL_PCI_CONFIG || request == OXA_IOCTL_INTERRUPTS ||
           request == OXA_IOCTL_DRIVER;
}

// The requests that may find no function: answered without the lock then.
bool ConfigurationRequest(unsigned long request, u32 function) {
    return (request == OXA_IOCTL_PCI_CONFIG && function >= OXA_FN_PCI_FILL_CONFIG &&
            function <= OXA_FN_PCI_WRITE_CONFIG_VARIABLE) ||
           (request == OXA_IOCTL_DRIVER && (function == OXA_FN_READ_PCIEX_BYTE || function == OXA_FN_WRITE_PCIEX_BYTE));
}

// Checks the header and answers the request (r.refused when it is malformed).
void Dispatch(Request& r, Machine& m) {
    r.payload = reinterpret_cast<u8*>(r.header) + OXA_IOCTL_HEADER_SIZE;
    bool header = Zero(r, "Reserved", r.header->Reserved);
#if OXA_64BIT_BUILD
    header = header && Zero(r, "HeaderPad", r.header->HeaderPad);
#endif
    if (!header) {
        return;
    }
    switch (r.request) {
    case OXA_IOCTL_OS_SERVICES:
        OsServicesRequest(r, m);
        break;
    case OXA_IOCTL_PCI_CONFIG:
        PciConfigRequest(r, m);
        break;
    case OXA_IOCTL_INTERRUPTS:
        InterruptRequest(r, m);
        break;
    case OXA_IOCTL_DRIVER:
        DriverRequest(r, m);
        break;
    }
}

// "ioctl 0xRRR/F FIELDS rc=0", made without a format: most requests of a
// run are traced this way.
void TraceRequest(const Request& r) {
    std::string line = "ioctl ";
    AppendHex(line, r.request);
    line += '/';
    char number[12];
    int n = 0;
    u32 function = r.function;
    do {
        number[n++] = static_cast<char>('0' + function % 10);
        function /= 10;
    } while (function != 0);
    while (n > 0) {
        line += number[--n];
    }
    line += r.fields;
    line += " rc=0";
    TraceMade(line.data(), static_cast<u32>(line.size()));
}

void CountRequest(SimStateRecord& s, const Request& r) {
    if (r.function < kRequestFunctions) {
        __atomic_fetch_add(&s.requestCounts[r.request - OXA_IOCTL_OS_SERVICES][r.function], 1, __ATOMIC_RELAXED);
    }
}

}  // namespace

int DriverOpenError(int flags) {
    HostLock lock;
    const SimDriverState& d = lock.State().driver;
    const HostSpec& setup = lock.Proc().setup;
    if (setup.driver.openErrno != 0) {
        return setup.driver.openErrno;
    }
    if (!d.nodePresent) {
        return ENOENT;
    }
    if (setup.uid != 0) {
        // The node belongs to root: others need its "other" permission bits.
        const int access = flags & O_ACCMODE;
        const u32 need = access == O_RDONLY ? 04 : access == O_WRONLY ? 02 : 06;
        if ((d.nodeMode & need) != need) {
            return EACCES;
        }
    }
    if (!d.loaded || d.nodeMajor != d.major) {
        return ENXIO;
    }
    return 0;
}

namespace {

// With a request cost every request the driver answers moves the clock,
// so a loop that polls without sleeping sees time pass.
void ChargeRequest(Process& process) {
    if (process.setup.requestCostNs != 0) {
        AdvanceClockNs(process.setup.requestCostNs);
    }
}

}  // namespace

int DriverIoctl(int fd, unsigned long request, void* block) {
    Process& process = CurrentProcess();
    if (KnownRequest(request) && block != nullptr &&
        ConfigurationRequest(request, static_cast<_OXA_IOCTL_HEADER*>(block)->FunctionId) &&
        __atomic_load_n(&process.state->driver.loaded, __ATOMIC_RELAXED) != 0) {
        // A location without a function is answered from what this process
        // knows of the host; anything else goes the locked way below.
        Request fast;
        fast.header = static_cast<_OXA_IOCTL_HEADER*>(block);
        fast.request = static_cast<u32>(request);
        fast.function = fast.header->FunctionId;
        fast.fast = true;
        Dispatch(fast, process.machine);
        if (!fast.refused && !fast.needsLock) {
            CountRequest(*process.state, fast);
            if (!fast.quiet) {
                TraceRequest(fast);
            }
            ChargeRequest(process);
            return 0;
        }
    }
    Request r;
    {
        HostLock lock;
        SimStateRecord& s = lock.State();
        const bool known = KnownRequest(request) && block != nullptr;
        if (known) {
            r.header = static_cast<_OXA_IOCTL_HEADER*>(block);
            r.request = static_cast<u32>(request);
            r.function = r.header->FunctionId;
        }
        // The request's name in a failure's line (a success's line names it itself).
        char name[48];
        auto named = [&]() -> const char* {
            if (known) {
                snprintf(name, sizeof(name), "0x%x/%u", r.request, r.function);
            } else {
                snprintf(name, sizeof(name), "0x%lx/-", request);
            }
            return name;
        };
        if (!s.driver.loaded) {
            // Nothing answers on the node of a module that is gone.
            Trace("ioctl %s fd=%d rc=-1 errno=ENODEV", named(), fd);
            errno = ENODEV;
            return -1;
        }
        if (!KnownRequest(request)) {
            Refuse(r, "unknown request");
        } else if (block == nullptr) {
            Refuse(r, "no request block");
        } else {
            Dispatch(r, lock.Proc().machine);
        }
        if (r.refused) {
            s.driver.refusedRequests++;
            Trace("refused %s %s", named(), r.reason.c_str());
            errno = block == nullptr ? EFAULT : EINVAL;
            return -1;
        }
        CountRequest(s, r);
        if (r.badAddress) {
            s.driver.refusedAddresses++;
        }
        if (r.error != 0) {
            Trace("ioctl %s%s rc=-1 errno=%s", named(), r.fields.c_str(), ErrnoName(r.error).c_str());
            errno = r.error;
            return -1;
        }
        if (!r.quiet) {
            TraceRequest(r);
        }
    }
    if (r.request == OXA_IOCTL_OS_SERVICES && r.function == OXA_FN_DELAY_MICROSECONDS) {
        AdvanceClock(r.delayUs);
    }
    ChargeRequest(process);
    return 0;
}

std::string ProcDevicesText() {
    HostLock lock;
    const SimDriverState& d = lock.State().driver;
    const HostSpec& setup = lock.Proc().setup;
    struct Line {
        u32 major;
        const char* name;
    };
    // What a small machine lists; the driver's line joins in major order.
    static const Line Global_CharacterDevices[] = {
        {1, "mem"},       {4, "/dev/vc/0"}, {4, "tty"},          {4, "ttyS"},   {5, "/dev/tty"}, {5, "/dev/console"},
        {5, "/dev/ptmx"}, {7, "vcs"},       {10, "misc"},        {13, "input"}, {29, "fb"},      {128, "ptm"},
        {136, "pts"},     {180, "usb"},     {189, "usb_device"}, {254, "rtc"},
    };
    static const Line Global_BlockDevices[] = {{8, "sd"}, {9, "md"}, {11, "sr"}, {65, "sd"}, {253, "device-mapper"}};
    const bool listed = d.loaded && setup.driver.procDevicesLine;
    bool written = false;
    std::string text = "Character devices:\n";
    char line[64];
    for (const Line& l : Global_CharacterDevices) {
        if (listed && !written && d.major < l.major) {
            snprintf(line, sizeof(line), "%3u %s\n", d.major, setup.driver.procDevicesName.c_str());
            text += line;
            written = true;
        }
        snprintf(line, sizeof(line), "%3u %s\n", l.major, l.name);
        text += line;
    }
    if (listed && !written) {
        snprintf(line, sizeof(line), "%3u %s\n", d.major, setup.driver.procDevicesName.c_str());
        text += line;
    }
    text += "\nBlock devices:\n";
    for (const Line& l : Global_BlockDevices) {
        snprintf(line, sizeof(line), "%3u %s\n", l.major, l.name);
        text += line;
    }
    return text;
}

}  // namespace simhost
