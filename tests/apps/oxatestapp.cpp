// A test application entry: reports what start-up left behind, optionally
// runs another program while it holds the driver, and returns the exit
// status asked for on its command line.
//   oxatestapp [EXIT-STATUS [PROGRAM]]
#include "access/src/linux/library/oxaplatform.h"
#include "access/src/oxadebug.h"
#include "access/src/oxamain.h"
#include "access/src/oxaos.h"

#include <cstdio>
#include <cstdlib>

u32 OxaMain(int argc, char** argv) {
    printf("application entry: mask=0x%08x usermap=%u\n", OxaGetCurrentDebugPrintMask(),
           static_cast<unsigned>(Global_CanMapUserSpace));
    fflush(stdout);
    if (argc > 2) {
        const char* const child[] = {argv[2], nullptr};
        OxaPlatRun(child);
    }
    return argc > 1 ? static_cast<u32>(strtoul(argv[1], nullptr, 0)) : 0;
}
