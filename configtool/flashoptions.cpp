// Handlers of the options that write, save, restore, enable and read the
// boot firmware in a port's flash, and of the base options that read and
// build image files.
#include "tarvolin.h"

#include "access/src/device_i.h"
#include "access/src/linux/library/oxaplatform.h"
#include "flashimage/src/fimflafw.h"
#include "flashimage/src/fimflb.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- Files ----

// A whole file read into memory.
struct UtlFileData {
    u8* Data = nullptr;
    u32 Size = 0;
};

static void UtlFreeFile(UtlFileData* file) {
    _OxaFreeMemory(file->Data, __FILE__, __LINE__);
    file->Data = nullptr;
    file->Size = 0;
}

enum UtlReadResult { UTL_READ_OK, UTL_READ_NO_FILE, UTL_READ_NO_MEMORY };

// Files larger than this are no image and no FLB file of any adapter.
#define UTL_MAX_FILE_SIZE 0x4000000u

static UtlReadResult UtlReadWholeFile(const char* name, UtlFileData* file) {
    file->Data = nullptr;
    file->Size = 0;
    FILE* in = name != nullptr ? fopen(name, "rb") : nullptr;
    if (in == nullptr) {
        return UTL_READ_NO_FILE;
    }
    // A directory or a device has no size to read whole: it cannot be read.
    struct stat info;
    if (fstat(fileno(in), &info) != 0 || !S_ISREG(info.st_mode)) {
        fclose(in);
        return UTL_READ_NO_FILE;
    }
    long size = -1;
    if (fseek(in, 0, SEEK_END) == 0) {
        size = ftell(in);
    }
    if (size < 0 || fseek(in, 0, SEEK_SET) != 0) {
        fclose(in);
        return UTL_READ_NO_FILE;
    }
    if (static_cast<unsigned long>(size) > UTL_MAX_FILE_SIZE) {
        fclose(in);
        return UTL_READ_NO_MEMORY;
    }
    // One byte more than the size, so that an empty file has a buffer too.
    file->Data = static_cast<u8*>(_OxaAllocateMemory(static_cast<u32>(size) + 1, __FILE__, __LINE__));
    if (file->Data == nullptr) {
        fclose(in);
        return UTL_READ_NO_MEMORY;
    }
    file->Size = static_cast<u32>(fread(file->Data, 1, static_cast<size_t>(size), in));
    fclose(in);
    return UTL_READ_OK;
}

static BOOLEAN UtlFileExists(const char* name) {
    struct stat info;
    return lstat(name, &info) == 0;
}

static const char* UtlOptionText(const char* name) {
    u32 row = 0;
    if (!RuxIsParameterPresent(name, gParams, &row)) {
        return nullptr;
    }
    return reinterpret_cast<const char*>(gParams[row].Maximum);
}

static BOOLEAN UtlOptionGiven(const char* name) {
    return RuxIsParameterPresent(name, gParams, nullptr);
}

// Names the file, so that a run with several files says which one failed.
static void UtlPrintCouldNotOpen(const char* name) {
    printf("\nERROR: Could not open specified file %s", name != nullptr ? name : "");
    gErrorMsgDisplayed = 1;
}

static void UtlPrintNoResources(void) {
    printf("\nERROR: Failed to allocate resources");
}

// ---- Console answers ----

// Waits for one of the answer letters (either case) and echoes it. Any other
// character is ignored; a NUL byte swallows the byte after it (the second
// half of a key code). The end of standard input gives the refusing
// answer, so that a run without input never waits for ever.
static char UtlAskLetter(const char* letters, char onEnd) {
    for (;;) {
        const int c = getchar();
        if (c == EOF) {
            printf("%c\n", onEnd);
            return onEnd;
        }
        if (c == 0) {
            if (getchar() == EOF) {
                printf("%c\n", onEnd);
                return onEnd;
            }
            continue;
        }
        const char upper = static_cast<char>(toupper(c));
        if (strchr(letters, upper) != nullptr) {
            printf("%c\n", c);
            return upper;
        }
    }
}

// ---- Image types ----

struct UtlImageWord {
    const char* Word;
    u16 Types;
};

// The words of -UP/-UPDATE and of -DI, each list in the order the words
// are tried at a position.
static const UtlImageWord kUpdateWords[] = {
    {"efi64", FIM_IMAGE_EFI_64}, {"efi32", FIM_IMAGE_EFI_OTHER}, {"efi", FIM_IMAGE_EFI_X64},
    {"pxe", FIM_IMAGE_PXE},      {"iscsi", FIM_IMAGE_ISCSI},     {"fcoe", FIM_IMAGE_FCOE},
};
static const UtlImageWord kImageFileWords[] = {
    {"efi64", FIM_IMAGE_EFI_64}, {"efi32", FIM_IMAGE_EFI_OTHER}, {"efi", FIM_IMAGE_EFI_X64},
    {"clp", FIM_IMAGE_COMBO},    {"pxe", FIM_IMAGE_PXE},         {"iscsi", FIM_IMAGE_ISCSI | FIM_IMAGE_COMBO},
    {"fcoe", FIM_IMAGE_FCOE},
};

#define UTL_IMAGE_TEXT_SIZE 128

// Decodes a lower-cased image-type text; FALSE when characters are left
// after the last word.
template <size_t N>
static BOOLEAN UtlDecodeImageTypes(const char* text, const UtlImageWord (&words)[N], u16* types) {
    *types = 0;
    const char* at = text;
    while (*at != '\0') {
        BOOLEAN matched = FALSE;
        for (const auto& word : words) {
            const size_t length = strlen(word.Word);
            if (strncmp(at, word.Word, length) == 0) {
                *types |= word.Types;
                at += length;
                matched = TRUE;
                break;
            }
        }
        if (*at == '+') {
            // Joined words make a combo image.
            *types |= FIM_IMAGE_COMBO;
            at++;
            continue;
        }
        if (!matched) {
            break;
        }
    }
    return *at == '\0';
}

static void UtlLowerCopy(const char* text, char* out, size_t size) {
    size_t i = 0;
    for (; text != nullptr && text[i] != '\0' && i + 1 < size; i++) {
        out[i] = static_cast<char>(tolower(static_cast<unsigned char>(text[i])));
    }
    out[i] = '\0';
}

// Decodes the text of -UP/-UPDATE or -DI and prints why it is refused.
template <size_t N>
static BOOLEAN UtlParseImageTypeText(const char* text, const UtlImageWord (&words)[N], u16* types) {
    if (!UtlDecodeImageTypes(text, words, types)) {
        printf("ERROR: Invalid Image Type(%s)\n)", text);
        return FALSE;
    }
    if (*types == 0) {
        printf("ERROR: Invalid Image Type(%s\n)", text);
        return FALSE;
    }
    return TRUE;
}

// The words of the image types, "PXE+iSCSI+FCoE+UEFI" and so on, into a
// zeroed buffer of at least UTL_IMAGE_TEXT_SIZE bytes.
static void UtlImageTypeToString(u16 types, char* text) {
    if ((types & FIM_IMAGE_PXE) != 0) {
        strcat(text, "PXE+");
    }
    if ((types & FIM_IMAGE_ISCSI) != 0) {
        strcat(text, "iSCSI+");
    }
    if ((types & FIM_IMAGE_FCOE) != 0) {
        strcat(text, "FCoE+");
    }
    if ((types & FIM_IMAGE_EFI_X64) != 0) {
        strcat(text, "UEFI+");
    } else if ((types & FIM_IMAGE_EFI_64) != 0) {
        strcat(text, "UEFI64+");
    } else if ((types & FIM_IMAGE_EFI_OTHER) != 0) {
        strcat(text, "UEFI32+");
    }
    const size_t length = strlen(text);
    if (length > 0) {
        text[length - 1] = '\0';
    }
}

// ---- The combo rules of a port ----

static FIM_DEVICE_IDENTITY UtlPortIdentity(u16 port) {
    const OXA_ADAPTER_VENDOR_INFO& ids = gNic[port].VendorInfo;
    return FIM_DEVICE_IDENTITY{ids.VendorId, ids.DeviceId, ids.SubsystemVendorId, ids.SubsystemId};
}

static BOOLEAN UtlIsImageTypeCombo(u16 types) {
    return FimIsImageTypeCombo(types);
}

static BOOLEAN UtlIsComboSupported(u16 port, u16 types) {
    const FIM_DEVICE_IDENTITY identity = UtlPortIdentity(port);
    return FimRulesAcceptCombo(&identity, types);
}

static BOOLEAN UtlIsDiscreteSupported(u16 port, u16 types) {
    (void)types;
    const FIM_DEVICE_IDENTITY identity = UtlPortIdentity(port);
    return FimRulesAcceptDiscrete(&identity);
}

static BOOLEAN UtlIsFlashOpSupported(u16 port) {
    const FIM_DEVICE_IDENTITY identity = UtlPortIdentity(port);
    return FimRulesAllowFlashOperations(&identity);
}

// The port's rules accept the image types.
static BOOLEAN UtlPortTakesTypes(u16 port, u16 types) {
    return UtlIsImageTypeCombo(types) ? UtlIsComboSupported(port, types) : UtlIsDiscreteSupported(port, types);
}

// ---- Shared steps of the flash writers ----

// A port that shares the flash of the selected port before it is written
// through its partner.
static BOOLEAN UtlSkipSharedFlash(u16 port) {
    if (port > 0 && gNic[port].SharesFlashWithPrevious && gNic[port - 1].Selected) {
        printf("\nSkipping port %d (shared flash with previous port)\n", port + 1);
        return TRUE;
    }
    return FALSE;
}

static void UtlPrintFlashEnableHint(OXA_STATUS status) {
    if (status == FIM_ERROR_VALUE(FIM_CODE_FLASH_DISABLED)) {
        printf("\nUse the \"-FLASHENABLE\" parameter to enable the flash");
    }
}

// Erases the port's image area and writes the image with the spinner.
static OXA_STATUS UtlEraseAndWrite(u16 port, u8* image, u32 length) {
    OXA_ADAPTER_HANDLE adapter = gNic[port].Adapter;
    OXA_STATUS status = OxaEraseFlashImage(adapter);
    if (status == OXA_SUCCESS) {
        status = OxaWriteFlashImage(adapter, image, length, UtlPrintStatus);
        printf("\b ");
    }
    return status == OXA_SUCCESS ? OXA_SUCCESS : FIM_STATUS_FLASH_OPERATION();
}

// ---- Saving a port's image ----

static OXA_STATUS SaveImagetofile(const char* name) {
    const u16 port = gParamNic;
    OXA_ADAPTER_HANDLE adapter = gNic[port].Adapter;
    printf("\nSaving flash firmware image on port %d to file %s...", port + 1, name);
    fflush(stdout);
    u32 flashSize = 0;
    if (OxaGetFlashSize(adapter, &flashSize) != OXA_SUCCESS) {
        UtlSetError(FIM_STATUS_FLASH_OPERATION());
        return gUtlError;
    }
    if (UtlFileExists(name)) {
        // Asked even with -QUIET: the file is not this program's to lose.
        printf("\nFilename %s already exists.\n(O)verwrite/proceed or (S)top execution?: ", name);
        fflush(stdout);
        if (UtlAskLetter("OS", 'S') == 'S') {
            printf("\nOperation terminated");
            UtlSetError(UTL_EXIT_FILE_FAILED);
            return gUtlError;
        }
    }
    FILE* out = OxaPlatCreateUserFile(name, "wb", 0644, FALSE);
    if (out == nullptr) {
        UtlPrintCouldNotOpen(name);
        UtlSetError(UTL_EXIT_FILE_FAILED);
        return gUtlError;
    }
    u32 start = 0;
    OXA_STATUS status = FimGetFlashImageStart(adapter, &start);
    if (status != OXA_SUCCESS) {
        status = FIM_STATUS_FLASH_OPERATION();
    }
    for (u32 offset = start; status == OXA_SUCCESS && offset < flashSize; offset += 4) {
        u32 value = 0;
        if (OxaReadFlash32(adapter, offset, &value) != OXA_SUCCESS) {
            status = FIM_STATUS_FLASH_OPERATION();
            break;
        }
        const u8 bytes[4] = {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
                             static_cast<u8>(value >> 24)};
        if (fwrite(bytes, 1, sizeof(bytes), out) != sizeof(bytes)) {
            printf("\nERROR: Failed to write data to output file");
            status = UTL_EXIT_FILE_FAILED;
        }
    }
    if (fclose(out) != 0 && status == OXA_SUCCESS) {
        printf("\nERROR: Failed to write data to output file");
        status = UTL_EXIT_FILE_FAILED;
    }
    if (status == OXA_SUCCESS) {
        printf("saved");
    } else {
        unlink(name);
    }
    UtlSetError(status);
    return status;
}

void UtlSaveImage(void) {
    UtlSetError(FIM_STATUS_BAD_PARAMETER());
    if (!UtlOptionGiven("NIC")) {
        printf("\nERROR: %s option requires -NIC parameter\n", "SaveImage");
    } else if (!UtlOptionGiven("FILE")) {
        printf("\nERROR: %s option requires -FILE parameter\n", "SaveImage");
    } else {
        SaveImagetofile(UtlOptionText("FILE"));
    }
    gErrorMsgDisplayed = 1;
}

// ---- The confirmation dialogue ----

static BOOLEAN UtlPromptUserProgramFlash(u16 newTypes) {
    const u16 port = gParamNic;
    printf("Create restore image of NIC %d before proceeding? (Y)es or (N)o: ", port + 1);
    fflush(stdout);
    if (UtlAskLetter("YN", 'N') == 'N') {
        printf("Continue update without restore image? (Y)es or (N)o: ");
        fflush(stdout);
        if (UtlAskLetter("YN", 'N') == 'N') {
            printf("\nUser selecting not to continue with update.");
            return FALSE;
        }
    } else {
        char name[32];
        snprintf(name, sizeof(name), "%04X%04X.NIC", gNic[port].Config.DeviceId, gNic[port].PrebootCapability);
        if (SaveImagetofile(name) != OXA_SUCCESS) {
            return FALSE;
        }
    }
    char current[UTL_IMAGE_TEXT_SIZE] = {};
    char next[UTL_IMAGE_TEXT_SIZE] = {};
    UtlImageTypeToString(gNic[port].PrebootCapability, current);
    UtlImageTypeToString(newTypes, next);
    if (current[0] != '\0' && strncmp(next, current, strlen(current)) != 0) {
        printf("\nUpdating %s removes %s functionality.", next, current);
        printf("\nWould you like to continue? (Y)es or (N)o: ");
        fflush(stdout);
        if (UtlAskLetter("YN", 'N') == 'N') {
            return FALSE;
        }
    }
    return TRUE;
}

// ---- -UP / -UPDATE ----

// The image for one port from an FLB+ file; FALSE (with the status set and
// the message printed) when the port does not take it.
static BOOLEAN UtlBuildFromFlbPlus(u16 port, const UtlFileData& file, const char* text, BOOLEAN combo, u16* types,
                                   u8* image, u32* length) {
    OXA_ADAPTER_HANDLE adapter = gNic[port].Adapter;
    u16 offered[FIM_MAX_IMAGE_TYPES] = {};
    u16 count = 0;
    if (FimGetFlashFirmwareImageTypes(adapter, file.Data, file.Size, offered, &count) != OXA_SUCCESS) {
        UtlSetError(FIM_STATUS_UNSUPPORTED_FEATURE());
        printf("\n%s not supported on port %d\n", text, port + 1);
        return FALSE;
    }
    if (combo) {
        *types = 0;
        for (u16 i = 0; i < count && *types == 0; i++) {
            const u16 value = offered[i];
            if ((value & (value - 1)) != 0 && value != FIM_IMAGE_PXE) {
                *types = value;
            }
        }
        if (*types == 0) {
            UtlSetError(FIM_STATUS_UNSUPPORTED_FEATURE());
            printf("\n%s not supported on port %d\n", text, port + 1);
            return FALSE;
        }
    }
    BOOLEAN listed = FALSE;
    for (u16 i = 0; i < count; i++) {
        listed = listed || offered[i] == *types;
    }
    if (!listed) {
        UtlSetError(FIM_STATUS_UNSUPPORTED_FEATURE());
        if (UtlIsImageTypeCombo(*types) && !UtlIsComboSupported(port, *types)) {
            printf("\nCombo image is not supported on port %d\n", port + 1);
        } else if (!UtlIsImageTypeCombo(*types) && !UtlIsDiscreteSupported(port, *types)) {
            printf("\nOnly combo image is supported on port %d\n", port + 1);
        } else {
            printf("\n%s is not a valid image type for port %d\n", text, port + 1);
        }
        return FALSE;
    }
    if (FimStripFlbHeaderEx(adapter, file.Data, file.Size, image, length, *types) != OXA_SUCCESS) {
        char words[UTL_IMAGE_TEXT_SIZE] = {};
        UtlImageTypeToString(*types, words);
        UtlSetError(FIM_STATUS_UNSUPPORTED_FEATURE());
        printf("\n Failed to create %s image for port %d\n", words, port + 1);
        return FALSE;
    }
    return TRUE;
}

// The image for one port from an FLB! file.
static BOOLEAN UtlBuildFromFlb(u16 port, const UtlFileData& file, const char* text, BOOLEAN combo, u16* types,
                               u8* image, u32* length) {
    u16 imageTypes = 0;
    const OXA_STATUS status =
        FimCreateFlashImageEx(gNic[port].Adapter, file.Data, file.Size, image, length, &imageTypes);
    if (status != OXA_SUCCESS) {
        UtlSetError(status);
        UtlPrintProgramFlashStatus();
        return FALSE;
    }
    if ((!combo && ((imageTypes ^ *types) & FIM_PREBOOT_IMAGE_MASK) != 0) || !UtlPortTakesTypes(port, imageTypes)) {
        UtlSetError(FIM_STATUS_UNSUPPORTED_FEATURE());
        printf("\n%s not supported on port %d\n", text, port + 1);
        return FALSE;
    }
    *types = imageTypes;
    return TRUE;
}

// Whether the port's flash takes a firmware image; when not, its status is
// set and shown with the hint on enabling the flash.
static BOOLEAN UtlFlashTakesFirmware(OXA_ADAPTER_HANDLE adapter) {
    const OXA_STATUS status = FimGetFlashStatusForFirmware(adapter);
    if (status != OXA_SUCCESS) {
        UtlSetError(status);
        UtlPrintProgramFlashStatus();
        UtlPrintFlashEnableHint(status);
        return FALSE;
    }
    return TRUE;
}

void UtlUpdateFlb(void) {
    char text[UTL_IMAGE_TEXT_SIZE];
    UtlLowerCopy(gpParamString, text, sizeof(text));
    const BOOLEAN combo = strncmp(text, "combo", 5) == 0;
    u16 requested = 0;
    if (!combo && !UtlParseImageTypeText(text, kUpdateWords, &requested)) {
        UtlSetError(FIM_STATUS_BAD_PARAMETER());
        gErrorMsgDisplayed = 1;
        return;
    }

    UtlFileData file;
    const char* flb = gpFileParam != nullptr ? gpFileParam : UTL_DEFAULT_FLB_FILE;
    const UtlReadResult read = UtlReadWholeFile(flb, &file);
    if (read == UTL_READ_NO_FILE) {
        UtlPrintCouldNotOpen(flb);
        UtlSetError(UTL_EXIT_FILE_FAILED);
        gErrorMsgDisplayed = 1;
        return;
    }
    u8* image =
        read == UTL_READ_OK ? static_cast<u8*>(_OxaAllocateMemory(FIM_IMAGE_BUFFER_SIZE, __FILE__, __LINE__)) : nullptr;
    if (image == nullptr) {
        UtlPrintNoResources();
        UtlSetError(FIM_STATUS_RESOURCE_ALLOCATION());
        gErrorMsgDisplayed = 1;
        UtlFreeFile(&file);
        return;
    }
    const BOOLEAN plus = FimIsFlbPlus(file.Data, file.Size);

    for (u16 port = 0; port < gNumOfNic; port++) {
        if (!gNic[port].Selected || UtlSkipSharedFlash(port)) {
            continue;
        }
        gParamNic = port;
        OXA_ADAPTER_HANDLE adapter = gNic[port].Adapter;
        if (!UtlFlashTakesFirmware(adapter)) {
            continue;
        }
        u32 length = FIM_IMAGE_BUFFER_SIZE;
        u16 types = requested;
        const BOOLEAN built = plus ? UtlBuildFromFlbPlus(port, file, text, combo, &types, image, &length)
                                   : UtlBuildFromFlb(port, file, text, combo, &types, image, &length);
        if (!built) {
            continue;
        }
        // The builders patch the first image only: a part of a combo that
        // the file brought broken would be written as it came.
        if (FimCheckImageChain(image, length) != OXA_SUCCESS) {
            UtlSetError(FIM_STATUS_INVALID_IMAGE());
            UtlPrintProgramFlashStatus();
            continue;
        }
        u32 room = 0;
        if (FimGetMaximumFlashImageSize(adapter, &room) != OXA_SUCCESS || room < length) {
            UtlSetError(FIM_STATUS_FLASH_OPERATION());
            printf("ERROR: Flash too small for the image");
            continue;
        }
        printf("\nProgramming flash on port %d with flash firmware image\n", port + 1);
        if (!gParamQuiet && !UtlPromptUserProgramFlash(types)) {
            UtlSetError(UTL_EXIT_OPERATOR_TERMINATION);
            break;
        }
        if (UtlEraseAndWrite(port, image, length) != OXA_SUCCESS) {
            UtlSetError(FIM_STATUS_FLASH_OPERATION());
            continue;
        }
        const OXA_STATUS status = UtlUpdatePrebootCapability(port, types);
        if (status != OXA_SUCCESS) {
            // The flash holds the image but the port's words do not say so.
            UtlSetError(status);
            gParamNic = port;
            UtlPrintError();
            break;
        }
    }
    _OxaFreeMemory(image, __FILE__, __LINE__);
    UtlFreeFile(&file);
    gErrorMsgDisplayed = 1;
}

// ---- -RESTOREIMAGE ----

static void UtlProgramFlash(u8* image, u32 length, u16 deviceId, u16 types) {
    for (u16 port = 0; port < gNumOfNic; port++) {
        if (!gNic[port].Selected || UtlSkipSharedFlash(port)) {
            continue;
        }
        gParamNic = port;
        if (gNic[port].VendorInfo.DeviceId != deviceId || !UtlPortTakesTypes(port, types)) {
            printf("\nInvalid image for the NIC %d\n", port + 1);
            // A port the image is not for is passed over when every port was
            // selected; a port named by -NIC that cannot take it fails the run.
            if (!gParamAllnics) {
                UtlSetError(FIM_STATUS_INVALID_ADAPTER());
            }
            continue;
        }
        OXA_ADAPTER_HANDLE adapter = gNic[port].Adapter;
        if (!UtlFlashTakesFirmware(adapter)) {
            continue;
        }
        u32 room = 0;
        if (FimGetMaximumFlashImageSize(adapter, &room) != OXA_SUCCESS || room < length) {
            UtlSetError(UTL_EXIT_FLASH_TOO_SMALL);
            UtlPrintProgramFlashStatus();
            continue;
        }
        printf("\nProgramming flash on port %d with flash firmware image\n", port + 1);
        if (!gParamQuiet && !UtlPromptUserProgramFlash(types)) {
            UtlSetError(UTL_EXIT_OPERATOR_TERMINATION);
            gErrorMsgDisplayed = 1;
            return;
        }
        const OXA_STATUS status = UtlEraseAndWrite(port, image, length);
        if (status == OXA_SUCCESS) {
            const OXA_STATUS recorded = UtlUpdatePrebootCapability(port, types);
            if (recorded != OXA_SUCCESS) {
                UtlSetError(recorded);
                gParamNic = port;
                UtlPrintError();
                gErrorMsgDisplayed = 1;
                return;
            }
        }
        UtlSetError(status);
        UtlPrintProgramFlashStatus();
    }
    gErrorMsgDisplayed = 1;
}

void UtlRestoreImage(void) {
    const char* name = UtlOptionText("FILE");
    UtlFileData file;
    const UtlReadResult read = UtlReadWholeFile(name, &file);
    if (read != UTL_READ_OK) {
        if (read == UTL_READ_NO_FILE) {
            UtlPrintCouldNotOpen(name);
            UtlSetError(UTL_EXIT_FILE_FAILED);
        } else {
            UtlPrintNoResources();
            UtlSetError(FIM_STATUS_RESOURCE_ALLOCATION());
        }
        gErrorMsgDisplayed = 1;
        return;
    }
    _FIM_FLASH_FIRMWARE_VERSIONS versions = {};
    u16 types = 0;
    u16 deviceId = 0;
    // The saved image is written as it is: one that would not boot (a ROM
    // sum that does not hold, a length beyond the file, no last image) is
    // refused before the flash is erased.
    if (FimGetFlashFirmwareVersions(file.Data, file.Size, versions, &types, &deviceId) == OXA_SUCCESS &&
        (types & 0x7Bu) != 0 && FimCheckImageChain(file.Data, file.Size) == OXA_SUCCESS) {
        UtlProgramFlash(file.Data, file.Size, deviceId, types);
    } else {
        printf("\nInvalid image file %s\n", name);
        UtlSetError(FIM_STATUS_INVALID_IMAGE());
        gErrorMsgDisplayed = 1;
    }
    UtlFreeFile(&file);
}

// ---- -FLASHENABLE, -FLASHDISABLE ----

static void UtlFlashEnableDisable(BOOLEAN enable) {
    OXA_STATUS status = FIM_STATUS_BAD_PARAMETER();
    for (u16 port = 0; port < gNumOfNic; port++) {
        if (!gNic[port].Selected) {
            continue;
        }
        gParamNic = port;
        printf(enable ? "\nEnabling boot ROM on port %d..." : "\nDisabling boot ROM on port %d...", port + 1);
        if (!UtlIsFlashOpSupported(port)) {
            status = FIM_STATUS_UNSUPPORTED_FEATURE();
            printf("Unsupported feature\n");
            continue;
        }
        fflush(stdout);
        status = FimGetFlashStatusForFirmware(gNic[port].Adapter);
        if (status != FIM_ERROR_VALUE(FIM_CODE_FLASH_ON_LOM)) {
            status = FimEnableFlash(gNic[port].Adapter, enable);
        }
        const char* description = status == OXA_SUCCESS ? "Success" : OxaGetStatusCodeDescription(status);
        printf("%s\n", description != nullptr ? description : "");
        if (enable && status == OXA_SUCCESS) {
            printf("\nReboot the system to enable the boot ROM on this port");
            gNic[port].RebootRequired = 1;
        }
        if (status != OXA_SUCCESS && status != FIM_ERROR_VALUE(FIM_CODE_INVALID_ADAPTER) &&
            status != FIM_ERROR_VALUE(FIM_CODE_UNSUPPORTED_FEATURE) &&
            status != FIM_ERROR_VALUE(FIM_CODE_NOT_BOOTABLE) && status != FIM_ERROR_VALUE(FIM_CODE_FLASH_ON_LOM)) {
            break;
        }
    }
    gErrorMsgDisplayed = 1;
    gParamNic = UTL_NO_PORT;
    UtlSetError(status);
}

void UtlFlashEnable(void) {
    UtlFlashEnableDisable(TRUE);
}

void UtlFlashDisable(void) {
    UtlFlashEnableDisable(FALSE);
}

// ---- -BOOTENABLE ----

#define UTL_BOOT_DISABLED 0x21u
#define UTL_BOOT_PXE 0x20u
#define UTL_BOOT_FCOE 0x24u
#define UTL_BOOT_ISCSI 0x01u  // marks the iSCSI request; its field depends on the priority
#define UTL_BOOT_FIELD 0x27u

void UtlBootEnable(void) {
    char value[UTL_IMAGE_TEXT_SIZE];
    UtlLowerCopy(gpParamString, value, sizeof(value));
    UtlSetError(FIM_STATUS_BAD_PARAMETER());
    static const struct {
        const char* Prefix;
        u16 Selection;
    } kProtocols[] = {
        {"disable", UTL_BOOT_DISABLED}, {"pxe", UTL_BOOT_PXE}, {"iscsi", UTL_BOOT_ISCSI}, {"fcoe", UTL_BOOT_FCOE}};
    u16 selection = 0;
    for (const auto& protocol : kProtocols) {
        if (strncmp(value, protocol.Prefix, strlen(protocol.Prefix)) == 0) {
            selection = protocol.Selection;
            break;
        }
    }
    if (selection == 0) {
        printf("\nERROR: Invalid argument for command line parameter %s: %s\n", "-BOOTENABLE", value);
        printf("\nSelect value from 'iscsi', 'pxe', 'fcoe', or 'disabled'");
        gErrorMsgDisplayed = 1;
        return;
    }
    OXA_STATUS status = FIM_STATUS_BAD_PARAMETER();
    for (u16 port = 0; port < gNumOfNic; port++) {
        UTL_PORT_RECORD& record = gNic[port];
        if (!record.Selected) {
            continue;
        }
        gParamNic = port;
        status = FimGetFlashStatusForFirmware(record.Adapter);
        if (status != OXA_SUCCESS) {
            UtlSetError(status);
            UtlPrintError();
            UtlPrintFlashEnableHint(status);
            continue;
        }
        const u16 flashed = record.PrebootCapability & FIM_PREBOOT_IMAGE_MASK;
        if (flashed == FIM_IMAGE_PXE || flashed == FIM_IMAGE_ISCSI || flashed == FIM_IMAGE_FCOE) {
            printf("\n Found discrete ROM in the flash for NIC %d", port + 1);
            printf("\n The -BOOTENABLE command can only be used on flashed combo images");
            continue;
        }
        if (selection == UTL_BOOT_PXE && (flashed & FIM_IMAGE_PXE) != FIM_IMAGE_PXE) {
            printf("\nERROR: PXE is not flashed on port %d\n", port + 1);
            status = FIM_STATUS_INVALID_ADAPTER();
            continue;
        }
        if (selection == UTL_BOOT_ISCSI && (flashed & FIM_IMAGE_ISCSI) == 0) {
            printf("\nERROR: iSCSI is not flashed on port %d\n", port + 1);
            status = FIM_STATUS_INVALID_ADAPTER();
            continue;
        }
        if (selection == UTL_BOOT_FCOE && (flashed & FIM_IMAGE_FCOE) == 0) {
            printf("\nERROR: FCOE is not flashed on port %d\n", port + 1);
            status = FIM_STATUS_INVALID_ADAPTER();
            continue;
        }
        if (record.PortSetupOffset == 0) {
            status = FIM_STATUS_UNSUPPORTED_FEATURE();
            continue;
        }
        u16 setup = 0;
        if (OxaReadEeprom16(record.Adapter, record.PortSetupOffset, &setup) != OXA_SUCCESS) {
            status = FIM_STATUS_EEPROM_READ();
            continue;
        }
        if (selection == UTL_BOOT_ISCSI) {
            setup &= static_cast<u16>(~FIM_SETUP_NON_ISCSI);
            const u16 priority = setup & FIM_SETUP_PROTOCOL_MASK;
            if (priority != FIM_SETUP_ISCSI_PRIMARY && priority != FIM_SETUP_ISCSI_SECONDARY) {
                // The field may still hold another protocol (FCoE's 4): it
                // is replaced, not merged into.
                setup = static_cast<u16>((setup & ~FIM_SETUP_PROTOCOL_MASK) | FIM_SETUP_ISCSI_ENABLED);
            }
        } else {
            setup = static_cast<u16>((setup & ~UTL_BOOT_FIELD) | selection);
        }
        if (OxaWriteEeprom16(record.Adapter, record.PortSetupOffset, setup) != OXA_SUCCESS ||
            OxaUpdateEepromChecksum(record.Adapter) != OXA_SUCCESS) {
            status = FIM_STATUS_EEPROM_WRITE();
            continue;
        }
        record.PortSetup = setup;
        printf("\nSuccessfully updated on port %d\n", port + 1);
    }
    gErrorMsgDisplayed = 1;
    UtlSetError(status);
}

// ---- -IMAGEVERSION ----

static void UtlPrintIv(u16 types, const u16 versions[FIM_FIRMWARE_VERSION_COUNT]) {
    static const struct {
        u32 Entry;
        u16 Types;  // any of these bits makes the label apply
        const char* Label;
    } kLabels[] = {
        {FIM_VERSION_COMBO, FIM_IMAGE_COMBO, "     Setup     "},
        {FIM_VERSION_ISCSI, FIM_IMAGE_ISCSI, "     iSCSI     "},
        {FIM_VERSION_PXE, FIM_IMAGE_PXE, "     PXE       "},
        {FIM_VERSION_EFI_X64, FIM_IMAGE_EFI_X64, "     UEFIx64   "},
        {FIM_VERSION_FCOE, FIM_IMAGE_FCOE, "     FCoE      "},
        {FIM_VERSION_EFI_OTHER, FIM_IMAGE_EFI_OTHER, "     UEFI32    "},
        {FIM_VERSION_EFI_64, FIM_IMAGE_EFI_64, "     UEFI64    "},
    };
    BOOLEAN printed = FALSE;
    for (const auto& label : kLabels) {
        const u16 version = versions[label.Entry];
        if (version == 0 || version == 0xFFFF || (types & label.Types) == 0) {
            continue;
        }
        printf("%sv%01d.%01d.%02d\n", label.Label, FIM_VERSION_MAJOR(version), FIM_VERSION_MINOR(version),
               FIM_VERSION_BUILD(version));
        printed = TRUE;
    }
    if (!printed) {
        printf("     No firmware found");
    }
}

// Between the ports of -ALL: FALSE when the operator asked to stop.
static BOOLEAN UtlIvPause(u16 port) {
    if (!gParamAllnics || port == 0 || gParamQuiet) {
        return TRUE;
    }
    printf("\n> Press ENTER key to continue, 'q' to exit:");
    fflush(stdout);
    const int c = getchar();
    if (c == 'q' || c == 'Q') {
        return FALSE;
    }
    printf("\n");
    return TRUE;
}

static void UtlIvFlash(void) {
    for (u16 port = 0; port < gNumOfNic; port++) {
        if (!gNic[port].Selected) {
            continue;
        }
        if (!UtlIvPause(port)) {
            break;
        }
        printf("\nFlash firmware on port %d\n", port + 1);
        _FIM_FLASH_FIRMWARE_VERSIONS versions = {};
        u16 types = 0;
        FimGetAdapterFlashFirmwareVersions(gNic[port].Adapter, versions, &types);
        UtlPrintIv(types, versions);
    }
}

static void UtlIvFile(void) {
    const char* name = UtlOptionText("FILE");
    UtlFileData file;
    const UtlReadResult read = UtlReadWholeFile(name, &file);
    if (read == UTL_READ_NO_FILE) {
        UtlPrintCouldNotOpen(name);
        UtlSetError(UTL_EXIT_FILE_FAILED);
        return;
    }
    if (read == UTL_READ_NO_MEMORY) {
        UtlSetError(FIM_STATUS_RESOURCE_ALLOCATION());
        return;
    }
    OXA_STATUS status = OXA_SUCCESS;
    for (u16 port = 0; port < gNumOfNic; port++) {
        if (!gNic[port].Selected) {
            continue;
        }
        if (!UtlIvPause(port)) {
            break;
        }
        printf("\nFlash firmware image for port %d file %s\n", port + 1, name);
        _FIM_FLASH_FIRMWARE_VERSIONS versions = {};
        u16 types = 0;
        status = FimGetFlashFirmwareVersionsEx(gNic[port].Adapter, file.Data, file.Size, versions, &types);
        UtlPrintIv(types, versions);
    }
    UtlFreeFile(&file);
    UtlSetError(status);
}

void UtlDispatchIv(void) {
    if (UtlOptionGiven("NIC") || UtlOptionGiven("ALL")) {
        if (UtlOptionGiven("FILE")) {
            UtlIvFile();
        } else {
            UtlIvFlash();
        }
    } else {
        UtlDisplayFlbVersions();
    }
    gErrorMsgDisplayed = 1;
}

// ---- -FLBVERSIONS ----

// The PXE firmware's banner in its payload.
#define UTL_PXE_BANNER "Kavex(R) Norvane"

static void UtlPrintPxeBanner(const FIM_FLB_RECORD& record) {
    printf("    ");
    const u32 bannerLength = static_cast<u32>(strlen(UTL_PXE_BANNER));
    for (u32 at = 0; record.PayloadLength >= bannerLength && at <= record.PayloadLength - bannerLength; at++) {
        if (memcmp(record.Payload + at, UTL_PXE_BANNER, bannerLength) != 0) {
            continue;
        }
        for (u32 i = at; i < record.PayloadLength && record.Payload[i] != 0; i++) {
            putchar(record.Payload[i]);
        }
        break;
    }
    printf("\n");
}

static void UtlPrintEfiRecord(const FIM_FLB_RECORD& record) {
    const u8* payload = record.Payload;
    const u32 length = record.PayloadLength;
    const u16 machine = length >= FIM_ROM_EFI_MACHINE + 2 ? FimGet16(payload + FIM_ROM_EFI_MACHINE) : 0;
    const char* efi = machine == FIM_EFI_MACHINE_X64  ? "UEFI x64"
                      : machine == FIM_EFI_MACHINE_64 ? "UEFI IA64"
                                                      : "UEFI";
    u16 device = 0;
    if (length >= FIM_ROM_PCI_DATA + 2) {
        const u32 pcir = FimGet16(payload + FIM_ROM_PCI_DATA);
        if (pcir < length && length - pcir >= FIM_PCIR_DEVICE + 2) {
            device = FimGet16(payload + pcir + FIM_PCIR_DEVICE);
        }
    }
    const char* driver = device == 0x1001   ? "PCI gigabit driver"
                         : device == 0x108B ? "PCI-E gigabit driver"
                         : device == 0x10C6 ? "10 gigabit driver"
                                            : "driver";
    printf("    %s %s v%01x.%01x.%02x\n", efi, driver, FIM_VERSION_MAJOR(record.Version),
           FIM_VERSION_MINOR(record.Version), FIM_VERSION_BUILD(record.Version));
}

void UtlDisplayFlbVersions(void) {
    const char* name = gpParamString != nullptr ? gpParamString : UTL_DEFAULT_FLB_FILE;
    UtlFileData file;
    const UtlReadResult read = UtlReadWholeFile(name, &file);
    gErrorMsgDisplayed = 1;
    if (read == UTL_READ_NO_FILE) {
        UtlPrintCouldNotOpen(name);
        UtlSetError(UTL_EXIT_FILE_FAILED);
        return;
    }
    if (read == UTL_READ_NO_MEMORY) {
        UtlPrintNoResources();
        UtlSetError(FIM_STATUS_RESOURCE_ALLOCATION());
        return;
    }
    printf("\nImage versions in %s\n\n", name);
    BOOLEAN comboSeen = FALSE;
    u16 comboVersion = 0;
    for (u32 offset = 0; offset < file.Size;) {
        FIM_FLB_RECORD record;
        const BOOLEAN whole = _FimReadFlbRecord(file.Data, file.Size, offset, &record);
        if (whole && record.FlbPlus) {
            if (record.VendorId != OXA_MAKER_VENDOR_ID) {
                break;
            }
            const u16 version = record.Version;
            switch (record.Type) {
            case FIM_IMAGE_COMBO:
                printf("    Setup Option ROM       v%01d.%01d.%02d\n", FIM_VERSION_MAJOR(version),
                       FIM_VERSION_MINOR(version), FIM_VERSION_BUILD(version));
                comboSeen = TRUE;
                comboVersion = version;
                break;
            case FIM_IMAGE_ISCSI:
                // iSCSI firmware runs behind the combo head and carries its version.
                if (comboSeen) {
                    printf("    iSCSI Option ROM\t   v%01d.%01d.%02d\n", FIM_VERSION_MAJOR(comboVersion),
                           FIM_VERSION_MINOR(comboVersion), FIM_VERSION_BUILD(comboVersion));
                }
                break;
            case FIM_IMAGE_FCOE:
                printf("    FCoE Option ROM\t   v%01d.%01d.%02d\n", FIM_VERSION_MAJOR(version),
                       FIM_VERSION_MINOR(version), FIM_VERSION_BUILD(version));
                break;
            case FIM_IMAGE_PXE:
                UtlPrintPxeBanner(record);
                break;
            case FIM_IMAGE_EFI_X64:
            case FIM_IMAGE_EFI_64:
            case FIM_IMAGE_EFI_OTHER:
                UtlPrintEfiRecord(record);
                break;
            default:
                break;
            }
            offset = record.Next;
            continue;
        }
        if (!whole && file.Size - offset >= 4 && memcmp(file.Data + offset, FIM_FLB_PLUS_MAGIC, 4) == 0) {
            // An FLB+ record running past the end of the file ends the list.
            break;
        }
        // An FLB! file shows its first record; anything else is read as a
        // raw image chain.
        const u8* chain = file.Data + offset;
        u32 chainLength = file.Size - offset;
        if (whole && record.Flb) {
            const u32 headerLength = file.Data[offset + FIM_FLB_PLUS_LENGTH];
            if (headerLength > chainLength || chainLength - headerLength < record.PayloadLength) {
                break;
            }
            chain = file.Data + offset + headerLength;
            chainLength = record.PayloadLength;
        } else if (file.Size - offset >= 4 && memcmp(file.Data + offset, FIM_FLB_MAGIC, 4) == 0) {
            break;
        }
        _FIM_FLASH_FIRMWARE_VERSIONS versions = {};
        u16 types = 0;
        u16 deviceId = 0;
        if (FimGetFlashFirmwareVersions(chain, chainLength, versions, &types, &deviceId) == OXA_SUCCESS) {
            UtlPrintIv(types, versions);
        }
        break;
    }
    UtlFreeFile(&file);
}

// ---- -DI ----

void UtlCreateImageFile(void) {
    char text[UTL_IMAGE_TEXT_SIZE];
    UtlLowerCopy(gpParamString, text, sizeof(text));
    gErrorMsgDisplayed = 1;
    u16 types = 0;
    if (!UtlParseImageTypeText(text, kImageFileWords, &types)) {
        UtlSetError(FIM_STATUS_BAD_PARAMETER());
        return;
    }
    const BOOLEAN lom = UtlOptionGiven("LOM");
    char name[32];
    snprintf(name, sizeof(name), lom ? "FW%04x%02x.LOM" : "FW%04x%02x.NIC", gParamDevId, types);
    UtlFileData file;
    const UtlReadResult read = UtlReadWholeFile(UTL_DEFAULT_FLB_FILE, &file);
    FILE* out = read == UTL_READ_NO_FILE ? nullptr : OxaPlatCreateUserFile(name, "wb", 0644, FALSE);
    if (out == nullptr) {
        UtlPrintCouldNotOpen(read == UTL_READ_NO_FILE ? UTL_DEFAULT_FLB_FILE : name);
        UtlSetError(UTL_EXIT_FILE_FAILED);
        UtlFreeFile(&file);
        return;
    }
    u8* image = read == UTL_READ_OK ? static_cast<u8*>(_OxaAllocateMemory(file.Size + 1, __FILE__, __LINE__)) : nullptr;
    if (image == nullptr) {
        UtlSetError(FIM_STATUS_RESOURCE_ALLOCATION());
        fclose(out);
        UtlFreeFile(&file);
        return;
    }
    u32 length = file.Size;
    OXA_STATUS built = FIM_STATUS_INVALID_FLB_PLUS();
    if (FimIsFlbPlus(file.Data, file.Size) && length != 0) {
        const BOOLEAN single = types == FIM_IMAGE_PXE || types == FIM_IMAGE_FCOE || types == FIM_IMAGE_EFI_X64 ||
                               types == FIM_IMAGE_EFI_OTHER || types == FIM_IMAGE_EFI_64;
        built = single ? _FimTakeDiscreteImage(gParamDevId, file.Data, file.Size, image, &length, types)
                       : _FimBuildComboImage(gParamDevId, file.Data, file.Size, image, &length, types);
    }
    if (built == OXA_SUCCESS && length >= FIM_ROM_PCI_DATA + 2) {
        const u32 pcir = FimGet16(image + FIM_ROM_PCI_DATA);
        if (pcir < length && length - pcir >= FIM_PCIR_LENGTH) {
            FimPut16(image + pcir + FIM_PCIR_DEVICE, gParamDevId);
            FimPut16(image + pcir + FIM_PCIR_VENDOR, OXA_MAKER_VENDOR_ID);
            const BOOLEAN efiOnly =
                types == FIM_IMAGE_EFI_X64 || types == FIM_IMAGE_EFI_OTHER || types == FIM_IMAGE_EFI_64;
            if (!efiOnly) {
                if (lom) {
                    image[FIM_ROM_INIT_SIZE] = static_cast<u8>(FimGet16(image + pcir + FIM_PCIR_IMAGE_LENGTH));
                    if ((types & FIM_IMAGE_COMBO) != 0 || types == FIM_IMAGE_FCOE) {
                        image[FIM_ROM_CLP_FLAG] = 1;
                    }
                }
                FimUpdateFlashFwChecksumPnP(image, length);
                u32 covered = image[FIM_ROM_INIT_SIZE] * 512u;
                FimUpdateFlashFwChecksumRom(image, covered < length ? covered : length, FIM_ROM_CHECKSUM);
            }
            if (fwrite(image, 1, length, out) != length) {
                printf("\nERROR: Failed to write data to output file");
                UtlSetError(UTL_EXIT_FILE_FAILED);
            }
        }
    }
    fclose(out);
    _OxaFreeMemory(image, __FILE__, __LINE__);
    UtlFreeFile(&file);
}
