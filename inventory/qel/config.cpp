// qel.cfg: the adapter models qel looks after and what each should carry,
// and the version values it is written in.
#include "inventory/qel/qel.h"

#include <cstring>
#include <sys/stat.h>

std::vector<config_item> config_list;

// ---- MyVersion ----

namespace {

// A decimal number at *text (0 when there is none); *text moves past it.
u16 ReadDecimal(const char** text) {
    u32 value = 0;
    while (**text >= '0' && **text <= '9') {
        value = value * 10 + static_cast<u32>(**text - '0');
        if (value > 0xFFFF) {
            value = 0xFFFF;
        }
        (*text)++;
    }
    return static_cast<u16>(value);
}

}  // namespace

void MyVersion::FromString(const char* text) {
    major = minor = build = kAbsent;
    if (text == nullptr) {
        return;
    }
    if (strcmp(text, "NONE") == 0) {
        return;
    }
    major = ReadDecimal(&text);
    if (*text != '.') {
        return;
    }
    text++;
    minor = ReadDecimal(&text);
    if (*text != '.') {
        return;
    }
    text++;
    build = ReadDecimal(&text);
}

void MyVersion::FromFim(u16 word) {
    if (word == 0) {
        major = minor = build = kAbsent;
        return;
    }
    major = static_cast<u16>(word >> 12);
    minor = static_cast<u16>((word >> 8) & 0xF);
    build = static_cast<u16>(word & 0xFF);
}

std::string MyVersion::ToString() const {
    if (major == kAbsent) {
        return "NONE";
    }
    std::string text = std::to_string(major);
    if (minor != kAbsent) {
        text += "." + std::to_string(minor);
        if (build != kAbsent) {
            text += "." + std::to_string(build);
        }
    }
    return text;
}

// ---- config_item ----

void config_item::Init() {
    vendor = device = subvendor = subdevice = 0xFFFF;
    revision = 0xFF;
    devicename.clear();
    family = smclp = iscsi = pxe = efi = fcoe = MyVersion();
    vpdoffset = 0xFFFF;
    image.clear();
    eep.clear();
    eepid = eepidoffset = 0xFFFFFFFFu;
    maclayout = QEL_MAC_LAYOUT_NONE;
}

void config_item::Dump() const {
    msg(QEL_MSG_LOG, "%s\n", devicename.c_str());
    msg(QEL_MSG_LOG, "%04X:%04X:%04X:%04X:%02X\n", vendor, device, subvendor, subdevice, revision);
    msg(QEL_MSG_LOG, "Family Version: %s\n", family.ToString().c_str());
    msg(QEL_MSG_LOG, "SMCLP: %s iSCSI: %s PXE: %s EFI: %s FCOE: %s\n", smclp.ToString().c_str(),
        iscsi.ToString().c_str(), pxe.ToString().c_str(), efi.ToString().c_str(), fcoe.ToString().c_str());
    msg(QEL_MSG_LOG, "VPD offset (if needed to create): 0x%X\n", vpdoffset);
    msg(QEL_MSG_LOG, "Firmware image file: %s\n", image.c_str());
    msg(QEL_MSG_LOG, "EEPROM image file: %s\n", eep.c_str());
    msg(QEL_MSG_LOG, "EEPROM ID: %lx\n", static_cast<unsigned long>(eepid));
    msg(QEL_MSG_LOG, "EEPROM ID Offset: %lx\n", static_cast<unsigned long>(eepidoffset));
}

void DumpConfigList() {
    msg(QEL_MSG_LOG, "\n");
    msg(QEL_MSG_LOG, "There are %ld items in the config list.\n", static_cast<long>(config_list.size()));
    for (size_t i = 0; i < config_list.size(); i++) {
        msg(QEL_MSG_LOG, "\nConfig Item #%d: ", static_cast<int>(i + 1));
        config_list[i].Dump();
    }
}

// ---- the line reader ----

void trim(char* text) {
    size_t length = strlen(text);
    size_t start = 0;
    while (start < length && text[start] == ' ') {
        start++;
    }
    if (start == length) {
        return;  // spaces only (or nothing): left as it is
    }
    while (length > start && text[length - 1] == ' ') {
        length--;
    }
    memmove(text, text + start, length - start);
    text[length - start] = '\0';
}

bool ReadAndParseLine(FILE* file, char* buffer, size_t size, char** key, char** value, bool* overlong) {
    if (overlong != nullptr) {
        *overlong = false;
    }
    if (size < 2) {
        return false;
    }
    // Read byte by byte: a NUL byte counts as a character like any other,
    // so a line of them is as long as it is, not empty.
    size_t length = 0;
    int c = 0;
    while ((c = getc(file)) != EOF && c != '\n') {
        if (length == size - 2) {
            // The line is longer than the buffer holds. A caller that is
            // told stops here (an endless line, such as a device's, is never
            // read to its end); otherwise the rest is dropped, so that it is
            // never read as lines of its own.
            if (overlong != nullptr) {
                *overlong = true;
                break;
            }
            while (c != EOF && c != '\n') {
                c = getc(file);
            }
            break;
        }
        buffer[length++] = static_cast<char>(c);
    }
    if (c == EOF && length == 0) {
        return false;
    }
    buffer[length] = '\0';
    char* colon = strchr(buffer, ':');
    *key = buffer;
    if (colon != nullptr) {
        *colon = '\0';
        *value = colon + 1;
    } else {
        *value = buffer + length;
    }
    trim(*key);
    trim(*value);
    return true;
}

u32 ParseConfigHex(const char* text) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
    }
    u32 value = 0;
    for (;; text++) {
        const char c = *text;
        u32 digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<u32>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<u32>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<u32>(c - 'A' + 10);
        } else {
            break;
        }
        value = value << 4 | digit;
    }
    return value;
}

// ---- ReadConfig ----

namespace {

// tarvolin32 takes at most this many characters in one token.
constexpr size_t kMostImageName = 127;

bool HasControlCharacter(const char* text) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != '\0'; c++) {
        if (*c < 0x20 || *c == 0x7F) {
            return true;
        }
    }
    return false;
}

// The image name reaches tarvolin32's argument vector as part of one
// option, and tarvolin32 cuts its tokens at ',' and '=': such a name, or
// one read as an option, would change what the flash run does.
bool SafeImageName(const char* text) {
    return !HasControlCharacter(text) && strpbrk(text, ",=") == nullptr && text[0] != '-' &&
           strlen(text) <= kMostImageName;
}

enum class Key {
    Unknown,
    CurrentFamily,
    ConfigVersion,
    BeginDevice,
    End,
    DeviceName,
    Vendor,
    Device,
    SubVendor,
    SubDevice,
    Revision,
    VpdOffset,
    Smclp,
    Iscsi,
    Pxe,
    Efi,
    Fcoe,
    Image,
    Eep,
    EepId,
    EepIdOffset,
    MacLayout,
};

struct KeyRow {
    const char* name;
    Key key;
};

const KeyRow Global_ConfigKeys[] = {
    {"CURRENT FAMILY", Key::CurrentFamily},
    {"CONFIG VERSION", Key::ConfigVersion},
    {"BEGIN DEVICE", Key::BeginDevice},
    {"END", Key::End},
    {"DEVICENAME", Key::DeviceName},
    {"VENDOR", Key::Vendor},
    {"DEVICE", Key::Device},
    {"SUBVENDOR", Key::SubVendor},
    {"SUBDEVICE", Key::SubDevice},
    {"REVISION", Key::Revision},
    {"VPDOFFSET", Key::VpdOffset},
    {"SMCLP", Key::Smclp},
    {"ISCSI", Key::Iscsi},
    {"PXE", Key::Pxe},
    {"EFI", Key::Efi},
    {"FCOE", Key::Fcoe},
    {"IMAGE", Key::Image},
    {"EEP", Key::Eep},
    {"EEPID", Key::EepId},
    {"EEPIDOFFSET", Key::EepIdOffset},
    {"MACLAYOUT", Key::MacLayout},
};

Key KeyOf(const char* name) {
    for (const KeyRow& row : Global_ConfigKeys) {
        if (strcmp(row.name, name) == 0) {
            return row.key;
        }
    }
    return Key::Unknown;
}

bool Complete(const config_item& item) {
    return item.vendor != 0xFFFF && item.device != 0xFFFF && item.family.major != MyVersion::kAbsent &&
           item.family.minor != MyVersion::kAbsent && item.family.build != MyVersion::kAbsent && !item.eep.empty() &&
           item.eepid != 0xFFFFFFFFu && item.eepidoffset != 0xFFFFFFFFu && !item.image.empty();
}

// Stores a device key's value in the record; false with the error message
// for a value that cannot be taken.
bool StoreDeviceKey(Key key, const char* value, config_item* item) {
    switch (key) {
    case Key::DeviceName:
        item->devicename = value;
        break;
    case Key::Vendor:
        item->vendor = static_cast<u16>(ParseConfigHex(value));
        break;
    case Key::Device:
        item->device = static_cast<u16>(ParseConfigHex(value));
        break;
    case Key::SubVendor:
        item->subvendor = static_cast<u16>(ParseConfigHex(value));
        break;
    case Key::SubDevice:
        item->subdevice = static_cast<u16>(ParseConfigHex(value));
        break;
    case Key::Revision:
        item->revision = static_cast<u8>(ParseConfigHex(value));
        break;
    case Key::VpdOffset:
        item->vpdoffset = static_cast<u16>(ParseConfigHex(value));
        break;
    case Key::Smclp:
        item->smclp.FromString(value);
        break;
    case Key::Iscsi:
        item->iscsi.FromString(value);
        break;
    case Key::Pxe:
        item->pxe.FromString(value);
        break;
    case Key::Efi:
        item->efi.FromString(value);
        break;
    case Key::Fcoe:
        item->fcoe.FromString(value);
        break;
    case Key::Image:
        if (!SafeImageName(value)) {
            msg(QEL_MSG_ERROR, "Syntax error: invalid file name in config file.\n");
            return false;
        }
        item->image = value;
        break;
    case Key::Eep:
        if (HasControlCharacter(value)) {
            msg(QEL_MSG_ERROR, "Syntax error: invalid file name in config file.\n");
            return false;
        }
        item->eep = value;
        break;
    case Key::EepId:
        item->eepid = ParseConfigHex(value);
        break;
    case Key::EepIdOffset:
        item->eepidoffset = ParseConfigHex(value);
        break;
    case Key::MacLayout:
        if (strcmp(value, "CORVANE") == 0) {
            item->maclayout = QEL_MAC_LAYOUT_CORVANE;
        } else if (strcmp(value, "VQK") == 0) {
            item->maclayout = QEL_MAC_LAYOUT_VQK;
        }
        break;
    default:
        break;
    }
    return true;
}

int ConfigError(const char* text) {
    msg(QEL_MSG_ERROR, "%s", text);
    return QEL_EXIT_CONFIG;
}

}  // namespace

int ReadConfig() {
    // Only a plain file holds a configuration: a device could be read for
    // ever, and opening a pipe would wait for a writer.
    struct stat info;
    FILE* file = stat(szConfigFileName, &info) == 0 && S_ISREG(info.st_mode) ? fopen(szConfigFileName, "r") : nullptr;
    if (file != nullptr && (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))) {
        fclose(file);
        file = nullptr;
    }
    if (file == nullptr) {
        msg(QEL_MSG_ERROR, "Couldn't open config file.\n");
        return QEL_EXIT_CONFIG;
    }
    const int result = ReadConfigStream(file);
    fclose(file);
    return result;
}

int ReadConfigStream(FILE* file) {
    MyVersion currentFamily;
    MyVersion configVersion;
    bool inBlock = false;
    config_item item;
    char buffer[512];
    char* key = nullptr;
    char* value = nullptr;
    bool overlong = false;
    while (ReadAndParseLine(file, buffer, sizeof(buffer), &key, &value, &overlong)) {
        if (overlong) {
            return ConfigError("Syntax error in config file.\n");
        }
        if (key[0] == '\0' || key[0] == ';') {
            continue;
        }
        const Key k = KeyOf(key);
        switch (k) {
        case Key::CurrentFamily:
            currentFamily.FromString(value);
            break;
        case Key::ConfigVersion:
            configVersion.FromString(value);
            msg(QEL_MSG_LOG, "Config file version %s\n", configVersion.ToString().c_str());
            break;
        case Key::BeginDevice:
            if (inBlock) {
                return ConfigError("Syntax error: expected END in BEGIN DEVICE.\n");
            }
            item.Init();
            item.family = currentFamily;
            inBlock = true;
            break;
        case Key::End:
            if (!inBlock) {
                return ConfigError("Syntax error in config file.\n");
            }
            if (!Complete(item)) {
                return ConfigError("Syntax error: incomplete DEVICE.\n");
            }
            config_list.push_back(item);
            inBlock = false;
            break;
        case Key::Unknown:
            return ConfigError("Syntax error in config file.\n");
        default:
            if (!inBlock) {
                return ConfigError("Syntax error in config file.\n");
            }
            if (!StoreDeviceKey(k, value, &item)) {
                return QEL_EXIT_CONFIG;
            }
            break;
        }
    }
    if (inBlock) {
        return ConfigError("Syntax error: expected END.\n");
    }
    if (currentFamily.major == MyVersion::kAbsent) {
        return ConfigError("Syntax error: missing CURRENT FAMILY in config\n");
    }
    if (configVersion.major == MyVersion::kAbsent) {
        return ConfigError("Syntax error: missing CONFIG VERSION in config\n");
    }
    return QEL_EXIT_SUCCESS;
}
