// The text UI library's contact with the user's terminal: the terminal
// settings of standard input, its reads, the writes to standard output, the
// break signals, TERM and the key poll's real sleep. These are the user's
// terminal in the products and the simulated programs alike, so they bypass
// the adapter platform seam (whose sleep is virtual in the simulation).
#pragma once

#include "access/src/oxatypes.h"

#include <cstddef>
#include <cstdio>
#include <termios.h>

int _RuxLinuxGetTerminal(struct termios* settings);
int _RuxLinuxSetTerminal(const struct termios* settings);
// One non-blocking read of up to length bytes from standard input; the
// count read, 0 when nothing waits.
int _RuxLinuxReadInput(u8* buffer, size_t length);
void _RuxLinuxWriteOutput(const char* bytes, size_t length);
void _RuxLinuxSleepMilliseconds(u32 milliseconds);
// TERM, at most size - 1 characters; empty when unset.
void _RuxLinuxGetTermType(char* out, size_t size);
// Installs handler (NULL: the default action) for signals 2, 5 and 6.
void _RuxLinuxSetBreakSignals(void (*handler)(void));
// While armed, an exit of the process or a fatal signal (TERM, HUP, QUIT,
// SEGV, BUS, ILL, FPE) puts settings back on standard input first; the
// signal then ends the process with its default action.
void _RuxLinuxArmTerminalRestore(const struct termios* settings);
void _RuxLinuxDisarmTerminalRestore(void);
// Creates or truncates a file for writing by the platform's rule on files
// a user names (no link followed, no other user's file written); NULL when
// that fails.
FILE* _RuxLinuxCreateFileNoFollow(const char* name);

// Directory reading and the working directory, for the file dialog.
// An open directory stream, NULL when path cannot be opened.
void* _RuxLinuxOpenDir(const char* path);
// The next entry of a stream (its name and whether the read reports a
// directory); the entry, or NULL at the end.
void* _RuxLinuxReadDir(void* stream, const char** name, u8* directory);
void _RuxLinuxRewindDir(void* stream);
void _RuxLinuxCloseDir(void* stream);
// The working directory into out; -1 when it cannot be read or does not
// fit in size bytes.
int _RuxLinuxGetWorkingDirectory(char* out, size_t size);
int _RuxLinuxChangeDir(const char* path);
