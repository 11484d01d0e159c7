// The directory layer, the filtered and sorted directory scan, the
// file-name pattern matcher and the open-file dialog.
#include "textui/src/linux/ruxlinux_i.h"
#include "textui/src/rux.h"
#include "textui/src/ruxhelper_i.h"

#include <cstdlib>
#include <cstring>

char Global_CurrentWorkingDirectory[RUX_PATH_SIZE];
char LastReturnedFile[RUX_PATH_SIZE];

// ---- Directories ----

static char* _RuxCopyText(const char* text) {
    const size_t length = strlen(text);
    char* copy = static_cast<char*>(_RuxAllocateMemory(length + 1));
    if (copy != nullptr) {
        memcpy(copy, text, length + 1);
    }
    return copy;
}

_RUX_DIR* RuxOpenDir(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    void* stream = _RuxLinuxOpenDir(path);
    if (stream == nullptr) {
        return nullptr;
    }
    _RUX_DIR* handle = static_cast<_RUX_DIR*>(_RuxAllocateMemory(sizeof(_RUX_DIR)));
    char* copy = _RuxCopyText(path);
    if (handle == nullptr || copy == nullptr) {
        _RuxFreeMemory(handle);
        _RuxFreeMemory(copy);
        _RuxLinuxCloseDir(stream);
        return nullptr;
    }
    handle->Stream = stream;
    handle->Path = copy;
    return handle;
}

_RUX_DIR_ENTRY* RuxReadDir(_RUX_DIR* handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    const char* name = nullptr;
    u8 directory = 0;
    handle->Entry = _RuxLinuxReadDir(handle->Stream, &name, &directory);
    if (handle->Entry == nullptr) {
        handle->Name = nullptr;
        handle->Kind = 0;
        return nullptr;
    }
    handle->Name = const_cast<char*>(name);
    handle->Kind = directory ? RUX_DIR_ENTRY_DIRECTORY : RUX_DIR_ENTRY_FILE;
    return reinterpret_cast<_RUX_DIR_ENTRY*>(handle);
}

OXA_STATUS RuxRewindDir(_RUX_DIR* handle) {
    if (handle != nullptr) {
        _RuxLinuxRewindDir(handle->Stream);
        handle->Name = nullptr;
        handle->Kind = 0;
        handle->Entry = nullptr;
    }
    return OXA_SUCCESS;
}

OXA_STATUS RuxCloseDir(_RUX_DIR* handle) {
    if (handle != nullptr) {
        _RuxLinuxCloseDir(handle->Stream);
        _RuxFreeMemory(handle->Path);
        _RuxFreeMemory(handle);
    }
    return OXA_SUCCESS;
}

// ---- Matching ----

namespace {

u8 _RuxFold(u8 c, u8 insensitive) {
    return insensitive && c >= 'A' && c <= 'Z' ? static_cast<u8>(c - 'A' + 'a') : c;
}

// Matches name against leading "?" characters followed by pattern.
u8 _RuxMatchAt(const char* name, size_t leading, const char* pattern, u8 insensitive) {
    const size_t nameLength = strlen(name);
    const size_t patternLength = leading + strlen(pattern);
    const size_t length = nameLength > patternLength ? nameLength : patternLength;
    for (size_t i = 0; i < length; i++) {
        const u8 p = i < leading ? '?' : (i < patternLength ? static_cast<u8>(pattern[i - leading]) : 0);
        const u8 c = i < nameLength ? static_cast<u8>(name[i]) : 0;
        if (p == '*') {
            const char* restName = i < nameLength ? name + i : "";
            const char* restPattern = pattern + (i - leading) + 1;
            const size_t restNameLength = strlen(restName);
            const size_t restPatternLength = strlen(restPattern);
            if (restPatternLength > restNameLength) {
                return 0;
            }
            for (size_t k = 0; k <= restNameLength - restPatternLength; k++) {
                if (_RuxMatchAt(restName, k, restPattern, insensitive)) {
                    return 1;
                }
            }
            return 0;
        }
        if (p == '?' && i < patternLength) {
            continue;
        }
        if (_RuxFold(p, insensitive) != _RuxFold(c, insensitive)) {
            return 0;
        }
    }
    return 1;
}

}  // namespace

u8 _RuxStrMatch(const char* name, const char* pattern, u8 insensitive) {
    if (name == nullptr || pattern == nullptr) {
        return 0;
    }
    if (pattern[0] == '!') {
        return !_RuxMatchAt(name, 0, pattern + 1, insensitive);
    }
    return _RuxMatchAt(name, 0, pattern, insensitive);
}

u8 RuxStrMatch(const char* name, const char* pattern) {
    return _RuxStrMatch(name, pattern, 0);
}

u8 RuxInsensitiveStrMatch(const char* name, const char* pattern) {
    return _RuxStrMatch(name, pattern, 1);
}

// ---- Filters and sort orders ----

static u8 _RuxPatternsPass(const char* const* patterns, const char* name) {
    if (patterns == nullptr || patterns[0] == nullptr) {
        return 1;
    }
    for (u32 i = 0; patterns[i] != nullptr; i++) {
        if (RuxInsensitiveStrMatch(name, patterns[i])) {
            return 1;
        }
    }
    return 0;
}

static u8 _RuxIsDirectory(const _RUX_DIR_ENTRY* entry) {
    return entry->Kind == RUX_DIR_ENTRY_DIRECTORY;
}

u8 _RuxScanDirFilterAll(const char* const* patterns, const _RUX_DIR_ENTRY* entry) {
    return _RuxPatternsPass(patterns, entry->Name);
}

u8 _RuxScanDirFilterDirsOnly(const char* const* patterns, const _RUX_DIR_ENTRY* entry) {
    return _RuxIsDirectory(entry) && _RuxPatternsPass(patterns, entry->Name);
}

u8 _RuxScanDirFilterFilesOnly(const char* const* patterns, const _RUX_DIR_ENTRY* entry) {
    return !_RuxIsDirectory(entry) && _RuxPatternsPass(patterns, entry->Name);
}

u8 _RuxScanDirFilterFilesWithPrevDir(const char* const* patterns, const _RUX_DIR_ENTRY* entry) {
    return _RuxIsDirectory(entry) ? strcmp(entry->Name, "..") == 0 : _RuxPatternsPass(patterns, entry->Name);
}

u8 _RuxScanDirFilterFilesWithCurrentDir(const char* const* patterns, const _RUX_DIR_ENTRY* entry) {
    return _RuxIsDirectory(entry) ? strcmp(entry->Name, ".") == 0 : _RuxPatternsPass(patterns, entry->Name);
}

u8 _RuxScanDirFilterFilesWithPrevCurrent(const char* const* patterns, const _RUX_DIR_ENTRY* entry) {
    return _RuxIsDirectory(entry) ? strcmp(entry->Name, ".") == 0 || strcmp(entry->Name, "..") == 0
                                  : _RuxPatternsPass(patterns, entry->Name);
}

static int _RuxCompareKinds(const _RUX_DIR_ENTRY* a, const _RUX_DIR_ENTRY* b, u8 directoriesFirst) {
    const int da = _RuxIsDirectory(a);
    const int db = _RuxIsDirectory(b);
    if (da != db) {
        return directoriesFirst ? db - da : da - db;
    }
    return RuxInsensitiveStrCmp(a->Name, b->Name);
}

static int _RuxComparePrevLast(const _RUX_DIR_ENTRY* a, const _RUX_DIR_ENTRY* b, u8 directoriesFirst) {
    const int pa = strcmp(a->Name, "..") == 0;
    const int pb = strcmp(b->Name, "..") == 0;
    if (pa != pb) {
        return pa - pb;
    }
    return _RuxCompareKinds(a, b, directoriesFirst);
}

int _RuxScanDirFilterCmpDirsFirst(const void* a, const void* b) {
    return _RuxCompareKinds(static_cast<const _RUX_DIR_ENTRY*>(a), static_cast<const _RUX_DIR_ENTRY*>(b), 1);
}

int _RuxScanDirFilterCmpFilesFirst(const void* a, const void* b) {
    return _RuxCompareKinds(static_cast<const _RUX_DIR_ENTRY*>(a), static_cast<const _RUX_DIR_ENTRY*>(b), 0);
}

int _RuxScanDirFilterCmpDirsFirstPrevLast(const void* a, const void* b) {
    return _RuxComparePrevLast(static_cast<const _RUX_DIR_ENTRY*>(a), static_cast<const _RUX_DIR_ENTRY*>(b), 1);
}

int _RuxScanDirFilterCmpFilesFirstPrevLast(const void* a, const void* b) {
    return _RuxComparePrevLast(static_cast<const _RUX_DIR_ENTRY*>(a), static_cast<const _RUX_DIR_ENTRY*>(b), 0);
}

int _RuxScanDirFilterCmpAlphaNumeric(const void* a, const void* b) {
    return RuxInsensitiveStrCmp(static_cast<const _RUX_DIR_ENTRY*>(a)->Name,
                                static_cast<const _RUX_DIR_ENTRY*>(b)->Name);
}

// ---- Scanning ----

i32 RuxCustomScanDir(const char* path, _RUX_DIR_ENTRY** entries, RUX_SCAN_FILTER filter, RUX_SCAN_COMPARE compare,
                     const char* const* patterns) {
    if (filter == nullptr || entries == nullptr) {
        return 0;
    }
    *entries = nullptr;
    _RUX_DIR* handle = RuxOpenDir(path);
    if (handle == nullptr) {
        return 0;
    }
    i32 count = 0;
    for (_RUX_DIR_ENTRY* entry = RuxReadDir(handle); entry != nullptr; entry = RuxReadDir(handle)) {
        if (filter(patterns, entry)) {
            count++;
        }
    }
    RuxRewindDir(handle);
    if (count == 0) {
        RuxCloseDir(handle);
        return 0;
    }
    _RUX_DIR_ENTRY* list = static_cast<_RUX_DIR_ENTRY*>(_RuxAllocateMemory(count * sizeof(_RUX_DIR_ENTRY)));
    if (list == nullptr) {
        RuxCloseDir(handle);
        return 0;
    }
    i32 filled = 0;
    for (_RUX_DIR_ENTRY* entry = RuxReadDir(handle); entry != nullptr && filled < count; entry = RuxReadDir(handle)) {
        if (!filter(patterns, entry)) {
            continue;
        }
        list[filled].Name = _RuxCopyText(entry->Name);
        if (list[filled].Name == nullptr) {
            RuxFreeDirEntryList(list, filled);
            RuxCloseDir(handle);
            return 0;
        }
        list[filled].Kind = entry->Kind;
        filled++;
    }
    if (compare != nullptr) {
        qsort(list, static_cast<size_t>(filled), sizeof(_RUX_DIR_ENTRY), compare);
    }
    RuxCloseDir(handle);
    if (filled == 0) {
        _RuxFreeMemory(list);
        return 0;
    }
    *entries = list;
    return filled;
}

i32 RuxScanDir(const char* path, _RUX_DIR_ENTRY** entries, i32 filter, i32 sort, const char* const* patterns) {
    static const RUX_SCAN_FILTER filters[] = {
        _RuxScanDirFilterAll,
        _RuxScanDirFilterDirsOnly,
        _RuxScanDirFilterFilesOnly,
        _RuxScanDirFilterFilesWithPrevDir,
        _RuxScanDirFilterFilesWithCurrentDir,
        _RuxScanDirFilterFilesWithPrevCurrent,
    };
    static const RUX_SCAN_COMPARE compares[] = {
        _RuxScanDirFilterCmpDirsFirst,          _RuxScanDirFilterCmpFilesFirst,   _RuxScanDirFilterCmpDirsFirstPrevLast,
        _RuxScanDirFilterCmpFilesFirstPrevLast, _RuxScanDirFilterCmpAlphaNumeric, nullptr,
    };
    const RUX_SCAN_FILTER chosen = filter >= 0 && filter < 6 ? filters[filter] : nullptr;
    const RUX_SCAN_COMPARE order = sort >= 0 && sort < 6 ? compares[sort] : nullptr;
    return RuxCustomScanDir(path, entries, chosen, order, patterns);
}

void RuxFreeDirEntryList(_RUX_DIR_ENTRY* entries, i32 count) {
    if (entries == nullptr) {
        return;
    }
    for (i32 i = 0; i < count; i++) {
        _RuxFreeMemory(entries[i].Name);
    }
    _RuxFreeMemory(entries);
}

// ---- Working directory ----

char* RuxGetWorkingDirectory(void) {
    // Read at full length, so a path too long for the buffer is refused
    // rather than cut into the name of another directory.
    static char path[8192];
    Global_CurrentWorkingDirectory[0] = '\0';
    if (_RuxLinuxGetWorkingDirectory(path, sizeof(path)) != 0) {
        return nullptr;
    }
    RuxFixPathSeparators(path);
    size_t length = strlen(path);
    const u8 slash = length > 0 && path[length - 1] == '/';
    if (length + (slash ? 0 : 1) >= sizeof(Global_CurrentWorkingDirectory)) {
        return nullptr;
    }
    memcpy(Global_CurrentWorkingDirectory, path, length);
    if (!slash) {
        Global_CurrentWorkingDirectory[length++] = '/';
    }
    Global_CurrentWorkingDirectory[length] = '\0';
    return Global_CurrentWorkingDirectory;
}

OXA_STATUS RuxChangeDir(const char* path) {
    if (path == nullptr || _RuxLinuxChangeDir(path) != 0) {
        return 1;
    }
    return OXA_SUCCESS;
}

// ---- The open-file dialog ----

namespace {

struct _RUX_FILE_DIALOG_CONTEXT {
    _RUX_SELECTION_SCREEN* Screen;
    u8 EndedByF8;
};

RUX_SCREEN DialogSave;

void _RuxFileDialogTrapKey(OXA_UPTR context, u8) {
    _RUX_FILE_DIALOG_CONTEXT* dialog = reinterpret_cast<_RUX_FILE_DIALOG_CONTEXT*>(context);
    dialog->Screen->ExitAfterTrigger = 1;
    dialog->EndedByF8 = 1;
}

void _RuxInitializeFileDialogScreen(_RUX_SELECTION_SCREEN* screen) {
    RuxClearScreenApp();
    RuxInitializeSelectionScreen(screen);
    screen->PageRows = 16;
    screen->MinimumWidth = 30;
}

void _RuxFillFileDialogMenu(_RUX_SELECTION_SCREEN* screen, const _RUX_DIR_ENTRY* entries, i32 count, u8 fullNames,
                            const char* description) {
    for (i32 i = 0; i < count; i++) {
        char label[80];
        if (fullNames || entries[i].Kind == RUX_DIR_ENTRY_DIRECTORY) {
            snprintf(label, sizeof(label), "%.79s", entries[i].Name);
        } else {
            char base[RUX_PATH_SIZE];
            snprintf(base, sizeof(base), "%s", entries[i].Name);
            RuxExtractFilename(entries[i].Name, base);
            snprintf(label, sizeof(label), "%.79s", base);
        }
        u8 index = 0;
        if (RuxAddSelectionScreenItem(screen, label, i == 0, 0, &index) != OXA_SUCCESS) {
            break;
        }
        RuxSetSelectionItemExtendedDescription(screen, index, description);
    }
}

// Shows the entries; the chosen index or 255. endedByF8 tells F8 from Esc.
u8 _RuxCreateOpenFileDialog(const char* title, const _RUX_DIR_ENTRY* entries, i32 count, u8 previous, u8 noManualEntry,
                            const char* directory, u8* endedByF8) {
    _RUX_SELECTION_SCREEN screen;
    _RuxInitializeFileDialogScreen(&screen);
    _RUX_FILE_DIALOG_CONTEXT context = {&screen, 0};
    if (!noManualEntry) {
        RuxRegisterSelectionTriggerNonPrintableKey(&screen, _RuxFileDialogTrapKey, RUX_KEY_F8,
                                                   reinterpret_cast<OXA_UPTR>(&context));
    }
    const u8 r = RuxGetLastUsableScreenRow();
    RuxSetSelectionDescriptionPosition(&screen, static_cast<u8>(r - 2), 3);
    _RUX_BOX box;
    memset(&box, 0, sizeof(box));
    box.TopRow = static_cast<u8>(r - 3);
    box.LeftColumn = 2;
    box.BottomRow = static_cast<u8>(r - 1);
    box.RightColumn = 78;
    box.UseScheme = 1;
    box.Fill = 1;
    box.Title = noManualEntry ? "[Current Directory]" : "[Current Directory and Controls]";
    RuxDrawBox(&box);
    RuxSetSelectionScreenTitle(&screen, title);
    char description[RUX_PATH_SIZE + 32];
    snprintf(description, sizeof(description), "%s%s", noManualEntry ? "" : "[F8] Manual Entry  ", directory);
    _RuxFillFileDialogMenu(&screen, entries, count, 1, description);
    if (previous < screen.ItemCount) {
        RuxSetSelectionScreenItem(&screen, previous);
    }
    u8 choice = 255;
    RuxShowSelectionScreen(&screen, &choice);
    RuxFreeSelectionScreen(&screen);
    *endedByF8 = context.EndedByF8;
    return choice;
}

}  // namespace

char* RuxOpenFileDialog(const char* title, i32 filter, i32 sort, const char* const* patterns, u8 enterDirectories,
                        u8 restoreScreen, u8 noManualEntry) {
    static const char* const defaultPatterns[] = {"!.", nullptr};
    RuxSaveScreen(DialogSave);
    // A copy: the buffer RuxGetWorkingDirectory fills is overwritten below.
    char start[RUX_PATH_SIZE];
    const char* current = RuxGetWorkingDirectory();
    const u8 haveStart = current != nullptr;
    snprintf(start, sizeof(start), "%s", haveStart ? current : "");
    if (patterns == nullptr) {
        patterns = defaultPatterns;
    }
    const char* shownTitle = title != nullptr ? title : "[ Open File... ]";
    char* result = nullptr;
    u8 endedByF8 = 0;
    u8 previous = 0;
    while (haveStart) {
        _RUX_DIR_ENTRY* entries = nullptr;
        const char* directory = RuxGetWorkingDirectory();
        const i32 count = directory != nullptr ? RuxScanDir(".", &entries, filter, sort, patterns) : 0;
        if (count == 0) {
            RuxChangeDir(start);
            break;
        }
        char here[RUX_PATH_SIZE];
        snprintf(here, sizeof(here), "%s", directory);
        const u8 choice =
            _RuxCreateOpenFileDialog(shownTitle, entries, count, previous, noManualEntry, here, &endedByF8);
        if (choice == 255 || choice >= count) {
            RuxFreeDirEntryList(entries, count);
            RuxChangeDir(start);
            break;
        }
        previous = choice;
        if (entries[choice].Kind == RUX_DIR_ENTRY_DIRECTORY && enterDirectories) {
            RuxChangeDir(entries[choice].Name);
            RuxShowEventBox("Scanning Directory...", 0, 0, 255, 255);
            RuxFreeDirEntryList(entries, count);
            continue;
        }
        const int written = snprintf(LastReturnedFile, sizeof(LastReturnedFile), "%s%s", here, entries[choice].Name);
        // A path that does not fit is no answer: cut, it would name
        // another file.
        result = written >= 0 && static_cast<size_t>(written) < sizeof(LastReturnedFile) ? LastReturnedFile : nullptr;
        RuxFreeDirEntryList(entries, count);
        RuxChangeDir(start);
        if (result != nullptr) {
            RuxFixPathSeparators(result);
        }
        break;
    }
    if (endedByF8) {
        char* typed = RuxInputBox(shownTitle, "", RUX_MB_STYLE_NORMAL);
        result = typed[0] != '\0' ? typed : nullptr;
    }
    if (restoreScreen) {
        RuxRestoreScreen(DialogSave);
    }
    return result;
}
