// One register read through the public API, again and again, in one
// process: what a driver request costs the caller on the simulated host.
//   oxabenchloop READS [SEGMENT:BUS:DEVICE.FUNCTION]
// Prints "reads=N cpu_ns=C wall_ns=W" for the loop alone (start-up and the
// adapter's opening not counted). Exit status 0, or 1 when the adapter does
// not open or a read fails.
#include "access/src/device_i.h"
#include "access/src/oxamain.h"
#include "access/src/pci_i.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

unsigned long long Now(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return static_cast<unsigned long long>(t.tv_sec) * 1000000000ull + static_cast<unsigned long long>(t.tv_nsec);
}

}  // namespace

u32 OxaMain(int argc, char** argv) {
    const unsigned long reads = argc > 1 ? strtoul(argv[1], nullptr, 0) : 10000;
    unsigned segment = 0, bus = 1, device = 0, function = 0;
    if (argc > 2 && sscanf(argv[2], "%x:%x:%x.%x", &segment, &bus, &device, &function) != 4) {
        fprintf(stderr, "oxabenchloop: %s is not SEGMENT:BUS:DEVICE.FUNCTION\n", argv[2]);
        return 1;
    }
    OXA_ADAPTER_HANDLE adapter = NULL;
    if (OxaInitializeAdapter(OxaMakeLocationWord(segment, bus, device, function), 0, 0, 0, NULL, &adapter, 0) != 0) {
        fprintf(stderr, "oxabenchloop: the adapter does not open\n");
        return 1;
    }
    const unsigned long long cpu = Now(CLOCK_PROCESS_CPUTIME_ID);
    const unsigned long long wall = Now(CLOCK_MONOTONIC);
    u32 value = 0;
    for (unsigned long i = 0; i < reads; i++) {
        if (OxaReadMacRegister32(adapter, 0x0008, &value) != 0) {  // the device status register
            fprintf(stderr, "oxabenchloop: read %lu failed\n", i);
            return 1;
        }
    }
    printf("reads=%lu cpu_ns=%llu wall_ns=%llu\n", reads, Now(CLOCK_PROCESS_CPUTIME_ID) - cpu,
           Now(CLOCK_MONOTONIC) - wall);
    OxaReleaseAdapter(adapter);
    return 0;
}
