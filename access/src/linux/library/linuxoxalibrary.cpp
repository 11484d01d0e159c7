// Start-up and exit of the library on Linux: machine and user checks, the
// connection to the kernel driver (loading it when needed) and its version.
#include "../../oxamain.h"

#include "../../device_i.h"
#include "../../devicegen_i.h"
#include "../../oxacodes.h"
#include "../../oxadebug.h"
#include "../../oxaioctllib.h"
#include "../../oxaos.h"
#include "../../pcihotplug.h"
#include "oxaplatform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>

const char OxaDriverVersion[8] = "1.1.1.0";

#define OXA_DEVICE_NODE "/dev/oxa"
#define OXA_PROC_DEVICES "/proc/devices"
#define OXA_UNAME_FIELD_SIZE 65

BOOLEAN OxaIsTargetOperatingSystem(u32* osType) {
    char machine[OXA_UNAME_FIELD_SIZE] = {};
    char release[OXA_UNAME_FIELD_SIZE] = {};
    if (osType != nullptr) {
        *osType = OXA_64BIT_BUILD ? 16 : 4;
    }
    if (OxaPlatUname(machine, sizeof(machine), release, sizeof(release)) != 0) {
        return FALSE;
    }
#if OXA_64BIT_BUILD
    return strcmp(machine, "x86_64") == 0 ? TRUE : FALSE;
#else
    static const char* const refused[] = {"x86_64", "ia64", "ppc64", "ppc"};
    for (const char* name : refused) {
        if (strcmp(machine, name) == 0) {
            return FALSE;
        }
    }
    return TRUE;
#endif
}

OXA_STATUS OxaCheckSecurity(void) {
    return OxaPlatGetRealUid() == 0 ? OXA_SUCCESS : OXA_STATUS_ACCESS_DENIED();
}

OXA_STATUS OxaConnectToDriver(void) {
    // One process holds one reference: connecting again while connected
    // (the load sequence retries) must not take a second one, or the last
    // user would never unload the module.
    if (Global_OxaDeviceFileDescriptor != -1) {
        return OXA_SUCCESS;
    }
    const int fd = OxaPlatOpen(OXA_DEVICE_NODE, O_RDONLY);
    if (fd < 0) {
        const int error = errno;
        Global_OxaDeviceFileDescriptor = -1;
        if (error == EBADF) {
            printf("Error, the device /dev/oxa is not set up correctly. Perhaps the MAJOR\n");
            printf("used to mknod the device is not the same as in /proc/devices\n");
        }
        return OXA_STATUS_ACCESS_DENIED();
    }
    Global_OxaDeviceFileDescriptor = fd;
    const u32 answer = _OxaDriverIncrementReferenceCount();
    OxaMaskedDebugPrint(OXA_DEBUG_APPLICATION, "Return Value in function struct = %d", static_cast<int>(answer));
    return OXA_SUCCESS;
}

OXA_STATUS OxaDisconnectFromDriver(void) {
    _OxaDriverDecrementReferenceCount();
    if (_OxaDriverGetReferenceCount() != 0) {
        return OXA_SUCCESS;
    }
    const int fd = Global_OxaDeviceFileDescriptor;
    Global_OxaDeviceFileDescriptor = -1;
    if (OxaPlatClose(fd) != 0) {
        return OXA_STATUS_OS_INIT_FAILED();
    }
    const char* const rmmod[] = {"rmmod", "vkrlinux", nullptr};
    OxaPlatRun(rmmod);
    const char* const rm[] = {"rm", "-f", OXA_DEVICE_NODE, nullptr};
    OxaPlatRun(rm);
    return OXA_SUCCESS;
}

// TRUE only for a release of the 2.4 line: major number 2, minor number 4.
static bool _OxaIsKernel24(const char* release) {
    char* end = nullptr;
    const unsigned long major = strtoul(release, &end, 10);
    if (end == release || *end != '.') {
        return false;
    }
    const char* minorText = end + 1;
    const unsigned long minor = strtoul(minorText, &end, 10);
    return end != minorText && major == 2 && minor == 4;
}

long _OxaParseDriverMajor(FILE* devices) {
    long major = -1;
    char line[320];
    for (;;) {
        memset(line, 0, sizeof(line));
        if (fgets(line, sizeof(line), devices) == nullptr) {
            break;
        }
        if (strstr(line, " oxa") == nullptr) {
            continue;
        }
        // A line that does not start with a sensible major number makes no node.
        char* end = nullptr;
        errno = 0;
        const long value = strtol(line, &end, 10);
        if (end != line && errno == 0 && value >= 0 && value < 4096) {
            major = value;
        }
        break;
    }
    return major;
}

static long _OxaFindDriverMajor(void) {
    FILE* devices = OxaPlatOpenSystemFile(OXA_PROC_DEVICES, "r");
    if (devices == nullptr) {
        return -1;
    }
    const long major = _OxaParseDriverMajor(devices);
    fclose(devices);
    return major;
}

OXA_STATUS _OxaLoadDriverAndConnect(const char* release) {
    if (_OxaIsKernel24(release)) {
        const char* const insmod[] = {"insmod", "-k", "-s", "vkrlinux", nullptr};
        OxaPlatRun(insmod);
    } else {
        const std::string module = std::string("/lib/modules/") + release + "/kernel/drivers/net/vkrlinux.ko";
        const char* const insmod[] = {"insmod", module.c_str(), nullptr};
        OxaPlatRun(insmod);
    }
    OxaConnectToDriver();

    const int probe = OxaPlatOpen(OXA_DEVICE_NODE, O_RDONLY);
    if (probe >= 0) {
        OxaPlatClose(probe);
    } else {
        const long major = _OxaFindDriverMajor();
        if (major >= 0) {
            const std::string number = std::to_string(major);
            // The node is for root alone.
            const char* const mknod[] = {"mknod", "-m", "0400", OXA_DEVICE_NODE, "c", number.c_str(), "0", nullptr};
            OxaPlatRun(mknod);
        }
    }
    return OxaConnectToDriver();
}

// Process-wide tables start empty in every process.
static void _OxaClearProcessTables(void) {
    _OxaClearOsTables();
    _OxaClearSubstitutionTable();
    _OxaClearAdapterTable();
    _OxaClearPciExpressConfigStore();
}

OXA_STATUS OxaInitializeOs(void) {
    OXA_STATUS status = OXA_SUCCESS;
    bool connected = false;

    if (!OxaIsTargetOperatingSystem(nullptr)) {
        printf("Attempt to Load on Incorrect OS\n");
        return OXA_STATUS_INCORRECT_OS();
    }

    char machine[OXA_UNAME_FIELD_SIZE] = {};
    char release[OXA_UNAME_FIELD_SIZE] = {};
    OxaPlatUname(machine, sizeof(machine), release, sizeof(release));

    if (OxaCheckSecurity() != OXA_SUCCESS) {
        printf("Insufficient security to access the OXA APIs\n");
        status = OXA_STATUS_ACCESS_DENIED();
    } else {
        status = OxaConnectToDriver();
        if (status != OXA_SUCCESS) {
            status = _OxaLoadDriverAndConnect(release);
            if (status != OXA_SUCCESS) {
                printf("Could not connect to the OXA Driver code: %x\n", status);
            }
        }
        connected = status == OXA_SUCCESS;
    }

    u32 mask = 0;
    if (_OxaCheckSystemVariableForDebugMask(&mask)) {
        OxaEnableDebugPrint(mask);
        OxaMaskedDebugPrint(OXA_DEBUG_OS_TRACE, "Debug print enabled by system variable\n");
    }
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Trying to get driver version\n");

    if (status == OXA_SUCCESS) {
        char version[OXA_DRIVER_VERSION_SIZE + 1] = {};
        if (OxaGetDriverVersion(version) != OXA_SUCCESS) {
            status = OXA_STATUS_IOCTL_FAILED();
            printf("Could not get Oxa driver version , reinstall driver\n");
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Ioctl driver version failed\n");
        } else if (strncmp(version, OxaDriverVersion, OXA_DRIVER_VERSION_SIZE) != 0) {
            status = OXA_STATUS_IOCTL_FAILED();
            printf("Driver version do not match, please reinstall driver\n");
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Ioctl driver version succeeded version %s\n", version);
        }
    }

    _OxaClearProcessTables();

    Global_DevMemFilePtr = 0;
    const char* userMode = getenv("MAP_USER_MODE");
    Global_TryMapUserSpace = (userMode != nullptr && strcmp(userMode, "1") == 0) ? 1 : 0;
    Global_CanMapUserSpace = OxaCanMapMemoryToUserSpace() ? 1 : 0;

    // A start that failed after connecting gives its driver reference back,
    // so a refused driver does not stay counted as in use.
    if (status != OXA_SUCCESS && connected) {
        OxaDisconnectFromDriver();
    }
    return status;
}

OXA_STATUS OxaExitOs(void) {
    if (OxaIsDebugFileOpen()) {
        OxaDebugPrintCloseFile();
    }
    return OxaDisconnectFromDriver();
}
