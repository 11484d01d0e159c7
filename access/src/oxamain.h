// Process start-up and exit of the adapter access library.
#pragma once

#include "oxatypes.h"

#include <cstdio>

// The driver version this library speaks.
extern const char OxaDriverVersion[8];

// Exit status of the process entry when the library could not start.
#define OXA_EXIT_START_FAILED 8

OXA_STATUS OxaInitializeOs(void);
OXA_STATUS OxaExitOs(void);
BOOLEAN OxaIsTargetOperatingSystem(u32* osType);
OXA_STATUS OxaCheckSecurity(void);

OXA_STATUS OxaConnectToDriver(void);
OXA_STATUS OxaDisconnectFromDriver(void);
// Loads the driver module and makes the device node as start-up does when
// the first connection fails; returns the status of the last connection.
OXA_STATUS _OxaLoadDriverAndConnect(const char* release);

// The major number of the first line of a /proc/devices listing that names
// the driver, or -1 when there is none.
long _OxaParseDriverMajor(FILE* devices);

// The application's own entry, called by the process entry between start-up
// and exit; its result is the exit status.
u32 OxaMain(int argc, char** argv);
