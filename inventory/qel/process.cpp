// qel's process: run settings, message routing, banner and usage, the log,
// output files, the command line, the driver package and the main flow.
#include "inventory/qel/qel.h"

#include "access/src/linux/library/oxaplatform.h"
#include "access/src/oxamain.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <glob.h>
#include <unistd.h>

// ---- run settings ----

bool bSilent = true;
bool bVersionOnly = false;
bool bUsageOnly = false;
bool bInventoryMode = false;
bool bUpdateMode = false;
bool bLog = false;
bool bInvToStdout = false;
bool bExeToStdout = false;
char szConfigFileName[QEL_FILE_NAME_SIZE] = "qel.cfg";
char szLogFileName[QEL_FILE_NAME_SIZE] = "qel.log";
char szInventoryFileName[QEL_FILE_NAME_SIZE] = "qeli.xml";
char szExecutionFileName[QEL_FILE_NAME_SIZE] = "qelx.xml";
char szMACFilterAddress[13] = "";
FILE* fpLog = nullptr;

namespace {

const char* const kDefaultLogName = "qel.log";

}  // namespace

void QelResetSettings() {
    bSilent = true;
    bVersionOnly = bUsageOnly = bInventoryMode = bUpdateMode = bLog = bInvToStdout = bExeToStdout = false;
    snprintf(szConfigFileName, sizeof(szConfigFileName), "qel.cfg");
    snprintf(szLogFileName, sizeof(szLogFileName), "%s", kDefaultLogName);
    snprintf(szInventoryFileName, sizeof(szInventoryFileName), "qeli.xml");
    snprintf(szExecutionFileName, sizeof(szExecutionFileName), "qelx.xml");
    szMACFilterAddress[0] = '\0';
    if (fpLog != nullptr) {
        fclose(fpLog);
        fpLog = nullptr;
    }
    config_list.clear();
}

// ---- messages ----

namespace {

std::string Format(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int length = vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    if (length < 0) {
        return std::string();
    }
    if (static_cast<size_t>(length) < sizeof(small)) {
        return std::string(small, static_cast<size_t>(length));
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

void Route(u16 level, const std::string& text) {
    if (level & QEL_MSG_ERROR) {
        level |= QEL_MSG_LOG;
    }
    if (!bSilent && (level & QEL_MSG_SCREEN)) {
        fputs(text.c_str(), stdout);
        fflush(stdout);
    } else if (level & QEL_MSG_ERROR) {
        fputs(text.c_str(), stderr);
        fflush(stderr);
    }
    if (fpLog != nullptr && (level & QEL_MSG_LOG)) {
        fputs(text.c_str(), fpLog);
        fflush(fpLog);
    }
}

// Silent mode off for the life of the object when asked.
class Loud {
public:
    explicit Loud(bool force) : saved_(bSilent) {
        if (force) {
            bSilent = false;
        }
    }
    ~Loud() { bSilent = saved_; }

private:
    bool saved_;
};

void VersionLine(u16 level) {
    msg(level, "%s %d.%d.%d\n", QEL_PROGRAM_NAME, QEL_VERSION_MAJOR, QEL_VERSION_MINOR, QEL_VERSION_BUILD);
}

}  // namespace

void msg(u16 level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    Route(level, text);
}

void vpddbg(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    Route(QEL_MSG_LOG, text);
}

void Banner(bool force) {
    Loud loud(force);
    msg(3, "Kavex(R) Mordaxe\n");
    VersionLine(3);
    msg(3, "Firmware inventory and update tool for Kavex network adapters\n");
    msg(3, "\n");
}

void PrintVersion(bool force) {
    Loud loud(force);
    VersionLine(3);
}

void Usage() {
    static const char* const Global_UsageLines[] = {
        "Options:\n",
        "   -v        Display tool version only\n",
        "   -? -h     Display this message only\n",
        "   -i        Enter firmware inventory mode\n",
        "   -u        Enter firmware update mode\n",
        "   -n        Operate non-silently\n",
        "   -c file   Override default config file (qel.cfg)\n",
        "   -l [file] Generate debug log (default is qel.log)\n",
        "   -x [file] Override default execution xml destination (to stdout or file)\n",
        "   -m mac    Operate only on specified MAC address\n",
        "   -y [file] Override default inventory xml destination (to stdout or file)\n",
        "\n",
        "At least one of -?, -v, -i, or -u should be specified.\n\n",
    };
    Loud loud(true);
    msg(3, "Usage: %s [OPTIONS]\n", QEL_PROGRAM_NAME);
    for (const char* line : Global_UsageLines) {
        msg(3, "%s", line);
    }
}

// ---- log and output files ----

namespace {

std::string TimeText() {
    const time_t now = OxaPlatWallClock();
    struct tm local;
    char text[64];
    if (localtime_r(&now, &local) == nullptr || asctime_r(&local, text) == nullptr) {
        return "?\n";
    }
    return text;  // 24 characters and a line feed
}

}  // namespace

void BeginLog() {
    if (!bLog) {
        return;
    }
    fpLog = OxaPlatCreateUserFile(szLogFileName, "w", 0644, FALSE);
    if (fpLog == nullptr) {
        fpLog = OxaPlatCreateUserFile(kDefaultLogName, "w", 0644, FALSE);
        if (fpLog != nullptr) {
            msg(3, "Could not create log file: default file %s used.\n", kDefaultLogName);
        } else {
            msg(1, "Could not create log file.\n");
        }
    }
    VersionLine(QEL_MSG_LOG);
    msg(QEL_MSG_LOG, "Execution Start time: %s", TimeText().c_str());
}

void EndLog() {
    if (fpLog == nullptr) {
        return;
    }
    msg(QEL_MSG_LOG, "\nExecution Stop time: %s", TimeText().c_str());
    fclose(fpLog);
    fpLog = nullptr;
}

FILE* OpenOutputFile(bool toStdout, const char* name, const char* defaultName) {
    if (toStdout) {
        return stdout;
    }
    FILE* file = OxaPlatCreateUserFile(name, "w", 0644, FALSE);
    if (file == nullptr) {
        msg(3, "Couldn't open output file: trying default.\n");
        file = OxaPlatCreateUserFile(defaultName, "w", 0644, FALSE);
    }
    return file;
}

void CloseOutputFile(FILE* file) {
    if (file != nullptr && file != stdout) {
        fclose(file);
    }
}

// ---- command line ----

bool GetMacAddressFromArgv(const char* text, char* mac) {
    if (text == nullptr || strlen(text) != 12) {
        return false;
    }
    for (int i = 0; i < 12; i++) {
        if (!isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    for (int i = 0; i < 12; i++) {
        mac[i] = static_cast<char>(toupper(static_cast<unsigned char>(text[i])));
    }
    mac[12] = '\0';
    return true;
}

std::string code_to_string(u16 code) {
    return std::to_string(code);
}

namespace {

// An argument after -c, -l, -x or -y is that option's file name unless it
// reads as an option. An absolute path is a name: one with a second "/"
// (short forms such as "/U" never hold one), or one that names something
// that exists, such as "/qel.cfg" or "/srv". A one-slash word naming
// nothing stays an option.
bool IsFileNameArgument(const char* text) {
    if (text == nullptr || text[0] == '-') {
        return false;
    }
    if (text[0] != '/' || strchr(text + 1, '/') != nullptr) {
        return true;
    }
    struct stat info;
    return OxaPlatFileStatus(text, &info) == 0;
}

// Copies a name into its setting; a name too long for it is refused rather
// than cut, which would name another file.
bool TakeName(const char* text, char* setting) {
    if (strlen(text) >= QEL_FILE_NAME_SIZE) {
        msg(QEL_MSG_ERROR, "Invalid parameter: %s\n", text);
        return false;
    }
    snprintf(setting, QEL_FILE_NAME_SIZE, "%s", text);
    return true;
}

}  // namespace

bool ProcessCommandLine(int argc, char** argv) {
    bool usage = false;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (arg[0] != '-' && arg[0] != '/') {
            msg(QEL_MSG_ERROR, "Invalid parameter: %s\n", arg);
            return false;
        }
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        switch (tolower(static_cast<unsigned char>(arg[1]))) {
        case '?':
        case 'h':
            usage = true;
            break;
        case 'v':
            bVersionOnly = true;
            break;
        case 'i':
            bInventoryMode = true;
            break;
        case 'u':
            bUpdateMode = true;
            break;
        case 'n':
            bSilent = false;
            break;
        case 'c':
            if (!IsFileNameArgument(next)) {
                msg(QEL_MSG_ERROR, "-c requires file name\n");
                return false;
            }
            if (!TakeName(next, szConfigFileName)) {
                return false;
            }
            i++;
            break;
        case 'l':
            bLog = true;
            if (IsFileNameArgument(next)) {
                if (!TakeName(next, szLogFileName)) {
                    return false;
                }
                i++;
            }
            break;
        case 'x':
            if (IsFileNameArgument(next)) {
                if (!TakeName(next, szExecutionFileName)) {
                    return false;
                }
                i++;
            } else {
                bExeToStdout = true;
            }
            break;
        case 'y':
            if (IsFileNameArgument(next)) {
                if (!TakeName(next, szInventoryFileName)) {
                    return false;
                }
                i++;
            } else {
                bInvToStdout = true;
            }
            break;
        case 'm':
            if (next == nullptr) {
                msg(QEL_MSG_ERROR, "-m requires MAC address\n");
                return false;
            }
            if (!GetMacAddressFromArgv(next, szMACFilterAddress)) {
                msg(QEL_MSG_ERROR, "invalid MAC address for -m\n");
                return false;
            }
            i++;
            break;
        default:
            msg(QEL_MSG_ERROR, "Invalid option: %s\n", arg);
            return false;
        }
    }
    if (usage) {
        bUsageOnly = true;
    }
    if (!bVersionOnly && !usage && !bInventoryMode && !bUpdateMode) {
        bUsageOnly = true;
    }
    if (bInventoryMode && bUpdateMode) {
        msg(QEL_MSG_ERROR, "Error: Specify only one of -i and -u\n");
        return false;
    }
    return true;
}

// ---- driver set-up ----

namespace {

// The distribution release file says VERSION = 11 (the line may carry
// blanks around it and a carriage return).
bool ReleaseIsVersion11() {
    FILE* file = OxaPlatOpenSystemFile("/etc/SuSE-release", "r");
    if (file == nullptr) {
        return false;
    }
    bool found = false;
    char line[256];
    while (!found && fgets(line, sizeof(line), file) != nullptr) {
        size_t end = strlen(line);
        while (end > 0 && isspace(static_cast<unsigned char>(line[end - 1]))) {
            line[--end] = '\0';
        }
        const char* start = line;
        while (*start == ' ' || *start == '\t') {
            start++;
        }
        found = strcmp(start, "VERSION = 11") == 0;
    }
    fclose(file);
    return found;
}

}  // namespace

bool TrustedRootFile(const char* name) {
    struct stat info;
    if (OxaPlatFileStatus(name, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    const u32 owner = static_cast<u32>(info.st_uid);
    if (owner != 0 && owner != OxaPlatGetRealUid()) {
        return false;
    }
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool InstallDriver() {
    msg(QEL_MSG_LOG, "Installing VK RPM...\n");
    glob_t found;
    memset(&found, 0, sizeof(found));
    if (glob("./vkr*.rpm", 0, nullptr, &found) != 0 || found.gl_pathc == 0) {
        globfree(&found);
        msg(QEL_MSG_ERROR, "Glob: failure!\n");
        return true;
    }
    const std::string package = found.gl_pathv[0];
    globfree(&found);
    if (!TrustedRootFile(package.c_str())) {
        msg(QEL_MSG_ERROR,
            "Glob: package %s refused: not a regular file owned by root and writable only by its owner.\n",
            package.c_str());
        return true;
    }
    msg(QEL_MSG_LOG, "Glob: success!\n");
    // Shown even in silent mode; while a report goes to standard output the
    // name goes to the error stream, so that the report stays one document.
    FILE* screen = bInvToStdout || bExeToStdout ? stderr : stdout;
    fprintf(screen, "%s\n", package.c_str());
    fflush(screen);

    const char* const rpm[] = {"rpm", "-i", package.c_str(), nullptr};
    OxaPlatRunDiscardingOutput(rpm);
    if (ReleaseIsVersion11()) {
        const char* const modprobe[] = {"modprobe", "--allow-unsupported", "vkrlinux", nullptr};
        OxaPlatRun(modprobe);
    } else {
        const char* const modprobe[] = {"modprobe", "vkrlinux", nullptr};
        OxaPlatRun(modprobe);
    }
    return true;
}

// ---- the main flow ----

int QelMain(int argc, char** argv) {
    if (!ProcessCommandLine(argc, argv)) {
        Banner(true);
        Usage();
        EndLog();
        return QEL_EXIT_COMMAND_LINE;
    }
    Banner(false);
    if (bVersionOnly) {
        PrintVersion(true);
        EndLog();
        return QEL_EXIT_SUCCESS;
    }
    if (bUsageOnly) {
        Banner(true);
        Usage();
        EndLog();
        return QEL_EXIT_SUCCESS;
    }

    BeginLog();
    int result = QEL_EXIT_SUCCESS;
    if (!OxaIsTargetOperatingSystem(nullptr)) {
        msg(QEL_MSG_ERROR, "This OS is not supported by this tool.\n");
        result = QEL_EXIT_COMMAND_LINE;
    } else if ((result = ReadConfig()) == QEL_EXIT_SUCCESS) {
        DumpConfigList();
        InstallDriver();
        const OXA_STATUS status = OxaInitializeOs();
        if (status != 0) {
            msg(QEL_MSG_ERROR, "\nError loading vkr* tools driver: %lX.\n", static_cast<unsigned long>(status));
            result = QEL_EXIT_LIBRARY_START;
        } else {
            result = Inventory();
            if (result == QEL_EXIT_SUCCESS && bUpdateMode) {
                result = UpdateAll();
            }
            OxaExitOs();
        }
    }
    EndLog();
    return result;
}
