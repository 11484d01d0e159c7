// The update pass: every inventoried adapter is brought to what its
// configuration record asks for (the flash firmware through runs of
// tarvolin32, the EEPROM image of the one adapter model qel rewrites, the
// family version in the Vital Product Data), and each outcome goes into the
// execution report.
#include "inventory/qel/qel.h"

#include "access/src/device_i.h"
#include "access/src/linux/library/oxaplatform.h"
#include "diagnostics/src/tevoapi.h"
#include "flashimage/src/fimeeprom.h"
#include "flashimage/src/fimflafw.h"
#include "inventory/vpd/vpd.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sys/wait.h>

// Relative path, so the tool is looked for in the working directory of the run. The same text goes
// to TrustedRootFile, to the tool's argv[0] and into the log.
const char* const szTarvolin = "./tarvolin32";

namespace {

constexpr u32 kOpenFlags = OXA_INIT_DIAGNOSTICS;
// Where tarvolin32 lists its port table for the numbering check.
const char* const kPortListFile = "qel_ports.txt";
// Longest EEPROM text line accepted, in characters, not counting the line ending.
constexpr size_t kMaxEepromLine = 1023;

// Declared apart from its body so that the format attribute can be attached: the compiler then
// checks each call's arguments against the format string.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed buffer of 256 bytes. vsnprintf cuts longer output to 255 characters and
// terminates it, so this suits short error texts, not file names or tool output of unknown length.
std::string Printf(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// tarvolin32's port table as its -E run listed it, once per pass.
struct TarvolinPorts {
    // Tells "not asked yet" from "asked and failed". A failed listing is kept with its result and
    // error and is not tried again for the next adapter of the same pass.
    bool listed = false;
    int result = 0;
    std::string error;
    std::map<u32, std::string> macs;  // port number to its 12 upper-case digits
};
// Filled by the first CheckTarvolinPort of a pass and reset at the start of UpdateAll, so port
// numbers from one pass do not carry over into another.
TarvolinPorts gPorts;

// Fills gPorts by running the tool with its output directed to a file and parsing that file. A
// tool failure leaves a nonzero result. A file that cannot be opened leaves result 0 and an empty
// map, which CheckTarvolinPort turns into a refusal.
void ListTarvolinPorts() {
    gPorts.listed = true;
    // A list left by an earlier run must not be read as this one's if the tool writes nothing.
    remove(kPortListFile);
    gPorts.result = spawn_tool(szTarvolin, {"-quiet", "-e", std::string("-o=") + kPortListFile}, &gPorts.error);
    if (gPorts.result != 0) {
        return;
    }
    FILE* file = fopen(kPortListFile, "r");
    if (file == nullptr) {
        return;  // no port known: every adapter is refused
    }
    char line[256];
    while (fgets(line, sizeof(line), file) != nullptr) {
        unsigned port = 0;
        // Twelve digits and the terminator: the width in %12[...] below has to stay one less than
        // this size.
        char mac[13] = "";
        // Lines of any other form are passed over. sscanf also accepts fewer than twelve digits,
        // hence the length test: "NIC=2 MACAddress=00A0" matches both fields but is not entered.
        if (sscanf(line, "NIC=%u MACAddress=%12[0-9A-Fa-f]", &port, mac) == 2 && strlen(mac) == 12) {
            for (char& c : mac) {
                // Upper case, because CheckTarvolinPort compares the text with item.mac exactly.
                // The cast to unsigned char is needed: toupper is undefined for negative values
                // other than EOF.
                c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            }
            gPorts.macs[port] = mac;
        }
    }
    fclose(file);
    remove(kPortListFile);
}

// Whether -nic=n of tarvolin32 names this adapter: its port n must carry
// the MAC address the inventory read, or another adapter's flash would be
// erased and rewritten.
int CheckTarvolinPort(const inventory_item& item, std::string* error) {
    if (!gPorts.listed) {
        ListTarvolinPorts();
    }
    if (gPorts.result != 0) {
        *error = gPorts.error;
        return QEL_UPDATE_TOOL_FAILED;
    }
    const auto port = gPorts.macs.find(item.adapterNumber);
    if (port == gPorts.macs.end() || port->second != item.mac) {
        *error = Printf("tarvolin32 port %d is not this adapter", static_cast<int>(item.adapterNumber));
        return QEL_UPDATE_TOOL_FAILED;
    }
    return QEL_UPDATE_SUCCESS;
}

// Locations compare without their reserved byte.
u32 LocationKey(u32 word) {
    return word & 0xFF00FFFFu;
}

// Node n - 1 of a fresh list, opened, when it is the adapter the inventory
// numbered n: its location and identifiers as the record holds them.
ADAPTER_NODE* OpenAgain(ADAPTER_NODE* head, const inventory_item& item) {
    // Inventory numbers start at 1. Without this test, 0 - 1 would wrap to the largest u32 as a
    // list index.
    if (item.adapterNumber == 0) {
        return nullptr;
    }
    // The inventory counts from 1 and the list from 0: adapter 3 is node 2.
    ADAPTER_NODE* node = TevoGetNthAdapter(head, item.adapterNumber - 1);
    const OXA_DEVICE_LOCATION* location = TevoGetDeviceLocationStruct(node);
    if (node == nullptr || location == nullptr) {
        return nullptr;
    }
    u32 word = 0;
    // Copies the first four bytes of the structure into one word, the form in which item.location
    // is compared. memcpy avoids reading the structure through a pointer of another type.
    memcpy(&word, location, sizeof(word));
    if (LocationKey(word) != LocationKey(item.location)) {
        return nullptr;
    }
    // The location is compared first, so an adapter at another place is not opened at all. The
    // identifiers need the open handle and are therefore checked afterwards.
    if (TevoInitializeAdapter(kOpenFlags, node) != OXA_SUCCESS) {
        return nullptr;
    }
    OXA_ADAPTER_VENDOR_INFO info;
    memset(&info, 0, sizeof(info));
    // A different card may sit at the same location, so all five identifiers have to agree with
    // the inventory. From here on the node is open, which is why this refusal releases it and the
    // earlier ones do not.
    if (OxaGetVendorInformation(TevoGetAdapterHandle(node), &info) != OXA_SUCCESS ||
        info.VendorId != item.info.VendorId || info.DeviceId != item.info.DeviceId ||
        info.SubsystemVendorId != item.info.SubsystemVendorId || info.SubsystemId != item.info.SubsystemId ||
        info.RevisionId != item.info.RevisionId) {
        TevoReleaseAdapter(node);
        return nullptr;
    }
    return node;
}

// Runs work on the adapter the inventory numbered, opened again in a list
// of its own that is freed afterwards; failure, with a text naming who
// asked, when the adapter cannot be opened.
int OnAdapterAgain(const inventory_item& item, const char* who, int failure, std::string* error,
                   const std::function<int(OXA_ADAPTER_HANDLE)>& work) {
    ADAPTER_NODE* head = nullptr;
    if (TevoGenerateAdapterList(TEVO_LIST_SUPPORTED, 0, &head) != OXA_SUCCESS) {
        *error = std::string("TevoGenerateAdapterList failed in ") + who;
        TevoFreeAdapterList(&head);
        return failure;
    }
    // Starts as failure, so the branch that cannot open the adapter has just the text to fill in.
    int result = failure;
    ADAPTER_NODE* node = OpenAgain(head, item);
    if (node == nullptr) {
        *error = std::string("GetNthAdapter or InitializeAdapter failed in ") + who;
    } else {
        result = work(TevoGetAdapterHandle(node));
    }
    TevoFreeAdapterList(&head);
    return result;
}

// A port whose EEPROM checksum does not hold keeps the words an
// interrupted write left: the rewrite and the VPD update would each seal a
// new checksum over them, so both are refused with nothing written.
bool RefusedForBadImage(OXA_ADAPTER_HANDLE adapter, std::string* error) {
    if (FimEepromImageHolds(adapter)) {
        return false;
    }
    *error = OxaGetStatusCodeDescription(OXA_STATUS_EEPROM_IMAGE_BAD());
    return true;
}

// Writes one word and reads it back. The && chain stops at the first failure, so true means that
// the write and the read both succeeded and the value came back unchanged.
bool WriteAndCheck(OXA_ADAPTER_HANDLE adapter, u32 word, u16 value) {
    u16 back = 0;
    return OxaWriteEeprom16(adapter, word, value) == OXA_SUCCESS &&
           OxaReadEeprom16(adapter, word, &back) == OXA_SUCCESS && back == value;
}

// After a failed rewrite: every word of the range that no longer holds the
// value read first gets it back.
void PutBack(OXA_ADAPTER_HANDLE adapter, const std::vector<u16>& before) {
    for (u32 i = 0; i < before.size(); i++) {
        u16 now = 0;
        // A word that cannot be read counts as changed and is written again.
        if (OxaReadEeprom16(adapter, i, &now) == OXA_SUCCESS && now == before[i]) {
            continue;
        }
        // One word that cannot be restored is logged and the loop goes on, so that the remaining
        // words still get their old values.
        if (!WriteAndCheck(adapter, i, before[i])) {
            msg(QEL_MSG_LOG, "EEPROM word 0x%X could not be put back to %x\n", i, before[i]);
        }
    }
}

// A section's start: for a pointer word the live EEPROM's value and the
// image's, for a direct entry 0 and 0. False with *nothing set when the
// live EEPROM has no such section; false with the error text otherwise.
bool Sections(OXA_ADAPTER_HANDLE adapter, const std::vector<u16>& image, u32 pointer, const char* who, u32* live,
              u32* mine, bool* nothing, std::string* error) {
    *nothing = false;
    *live = *mine = 0;
    if (pointer == QEL_DIRECT) {
        return true;
    }
    u16 value = 0;
    if (OxaReadEeprom16(adapter, pointer, &value) != OXA_SUCCESS) {
        *error = std::string(who) + ": OxaReadEeprom 1 failed";
        return false;
    }
    // Both 0 and 0xFFFF in a pointer word count as "no section". On the live side there is then
    // nothing to keep and the caller carries on. The same values on the image side are an error,
    // because live data would have no place to go.
    if (value == 0 || value == 0xFFFF) {
        msg(QEL_MSG_LOG, "%s: No pointer at %x\n", who, pointer);
        *nothing = true;
        return false;
    }
    if (pointer >= image.size()) {
        *error = std::string(who) + ": offset beyond the image";
        return false;
    }
    if (image[pointer] == 0 || image[pointer] == 0xFFFF) {
        *error = std::string(who) + ": NULL section pointer!";
        return false;
    }
    *live = value;
    *mine = image[pointer];
    return true;
}

}  // namespace

// ---- running tarvolin32 ----

int spawn_tool(const char* program, const std::vector<std::string>& words, std::string* error, int* waitStatus) {
    // Set before anything can fail: -1 stays in place when the program is refused and so stands
    // for "no status".
    if (waitStatus != nullptr) {
        *waitStatus = -1;
    }
    std::string line = program;
    // Holds pointers into program and words, not copies, so neither may change before the run is
    // over. Each word stays one argument even if it contains a space; the joined line is for the
    // log.
    std::vector<const char*> argv = {program};
    for (const std::string& word : words) {
        line += " " + word;
        argv.push_back(word.c_str());
    }
    // The list must end with a null pointer, as the argument array has no length passed beside it.
    argv.push_back(nullptr);
    msg(QEL_MSG_LOG, "Calling Tool with command line '%s'.\n", line.c_str());
    if (!TrustedRootFile(program)) {
        *error = std::string("Tool refused: ") + program +
                 " is not a regular file owned by root and writable only by its owner";
        return QEL_UPDATE_TOOL_FAILED;
    }
    // The tool's banner and messages would break silent mode and a report
    // on standard output: they are shown only with -n and no report there.
    const bool show = !bSilent && !bExeToStdout && !bInvToStdout;
    // Text still buffered here comes out before anything the tool prints.
    fflush(stdout);
    const int status = show ? OxaPlatRun(argv.data()) : OxaPlatRunDiscardingOutput(argv.data());
    if (waitStatus != nullptr) {
        *waitStatus = status;
    }
    // The text shows the low 16 bits of the status, not the plain exit code. On Linux an exit code
    // of 2 arrives as 0x0200, giving "Tool failed with code 512", and a status of -1 shows as
    // 65535.
    if (status != 0) {
        *error = "Tool failed with code " + std::to_string(static_cast<unsigned>(status) & 0xFFFFu);
        return QEL_UPDATE_TOOL_FAILED;
    }
    return QEL_UPDATE_SUCCESS;
}

// ---- the EEPROM text image ----

bool LoadEEPROMTextStream(FILE* file, std::vector<u16>* image, std::string* error) {
    image->clear();
    std::string line;
    bool more = true;
    while (more) {
        line.clear();
        int c = 0;
        while ((c = getc(file)) != EOF && c != '\n') {
            // Tested before the append, so up to 1024 characters get in: one more than the limit,
            // leaving room for a carriage return that is removed below.
            if (line.size() > kMaxEepromLine) {
                *error = "EEPROM parsing error";
                return false;
            }
            line += static_cast<char>(c);
        }
        // A last row without a newline ends at EOF with text in line, and is still parsed before
        // the loop stops. If the file ends with a newline, the final pass finds an empty line and
        // leaves at the break.
        more = c != EOF;
        if (!more && line.empty()) {
            break;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Checked again once the carriage return is gone: 1023 characters and '\r' pass, 1024
        // characters without one do not.
        if (line.size() > kMaxEepromLine) {
            *error = "EEPROM parsing error";
            return false;
        }
        if (line.empty() || line[0] == ';') {
            continue;
        }
        unsigned v[8];
        // A row with fewer than eight values fails. The error gives the number of words already
        // stored, so after two good rows it reads "Parsing error at word 16".
        if (sscanf(line.c_str(), "%x %x %x %x %x %x %x %x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) !=
            8) {
            *error = "Parsing error at word " + std::to_string(image->size());
            return false;
        }
        for (unsigned value : v) {
            // Keeps the low 16 bits of each value: 12345 in the text becomes 0x2345.
            image->push_back(static_cast<u16>(value & 0xFFFFu));
        }
    }
    if (image->empty()) {
        *error = "EEPROM parsing error";
        return false;
    }
    return true;
}

// The stream is closed whether or not parsing succeeded; the parser leaves that to its caller.
bool LoadEEPROMTextFile(const char* fileName, std::vector<u16>* image, std::string* error) {
    FILE* file = fopen(fileName, "r");
    if (file == nullptr) {
        *error = std::string("File not found: ") + fileName;
        return false;
    }
    const bool ok = LoadEEPROMTextStream(file, image, error);
    fclose(file);
    return ok;
}

// ---- the preserve list ----

bool PreserveEEPROMBit(OXA_ADAPTER_HANDLE adapter, std::vector<u16>* image, u32 pointer, u32 offset, u16 bit,
                       std::string* error) {
    // The & 15 keeps the shift within the sixteen bits of a word.
    const u16 mask = static_cast<u16>(1u << (bit & 15));
    msg(QEL_MSG_LOG, "PreserveEEPROMBit: ptr_offset: %x, offset %x, bit %d\n", pointer, offset, bit);
    u32 live = 0;
    u32 mine = 0;
    bool nothing = false;
    if (!Sections(adapter, *image, pointer, "PreserveBit", &live, &mine, &nothing, error)) {
        // True when the adapter has no such section, which is not an error; false when Sections
        // failed and set the text.
        return nothing;
    }
    u16 value = 0;
    if (OxaReadEeprom16(adapter, live + offset, &value) != OXA_SUCCESS) {
        *error = "PreserveBit: OxaReadEeprom 2 failed";
        return false;
    }
    msg(QEL_MSG_LOG, "PreserveBit: mask %x\n", mask);
    // The section start comes from the image file, so the sum has to be checked against the
    // image's size before it is used as an index.
    const u32 index = mine + offset;
    if (index >= image->size()) {
        *error = "PreserveBit: offset beyond the image";
        return false;
    }
    const u16 old = (*image)[index];
    (*image)[index] = static_cast<u16>((old & ~mask) | (value & mask));
    msg(QEL_MSG_LOG, "PreserveBit: offset %x, old: %x, new: %x\n", index, old, (*image)[index]);
    return true;
}

// Copies a run of words from the live EEPROM into the image. When not indirect, length is the
// number of words. When indirect, length is the position, counted from offset, of a word holding
// the size in bytes. A failure part way leaves the image partly changed; WriteEEPROMImage then
// drops it without writing.
bool PreserveEEPROMRange(OXA_ADAPTER_HANDLE adapter, std::vector<u16>* image, u32 pointer, u32 offset, u16 length,
                         bool indirect, std::string* error) {
    msg(QEL_MSG_LOG, "PreserveEEPROMRange: ptr_offset: %x, offset %x, length %d (%s)\n", pointer, offset, length,
        indirect ? "indirect" : "not indirect");
    u32 live = 0;
    u32 mine = 0;
    bool nothing = false;
    if (!Sections(adapter, *image, pointer, "PreserveRange", &live, &mine, &nothing, error)) {
        return nothing;
    }
    u32 words = length;
    if (indirect) {
        u16 count = 0;
        if (OxaReadEeprom16(adapter, live + offset + length, &count) != OXA_SUCCESS) {
            *error = "PreserveRange: OxaReadEeprom 3 failed\n";
            return false;
        }
        const u32 index = mine + offset + length;
        if (index >= image->size()) {
            *error = "PreserveRange: offset beyond the image";
            return false;
        }
        // The image's own count at the same position is taken as the room available there. A
        // larger live block would run over whatever follows it in the image.
        if (count > (*image)[index]) {
            *error = "PreserveRange: Insufficient buffer space";
            return false;
        }
        // Bytes to words, rounded up: a count of 5 gives 3 words and a count of 0 copies nothing.
        // Copying starts at offset, not after the count, so the count word itself is carried over
        // once the run is long enough to include it.
        words = (static_cast<u32>(count) + 1) / 2;
    }
    for (u32 i = 0; i < words; i++) {
        const u32 index = mine + offset + i;
        if (index >= image->size()) {
            *error = "PreserveRange: offset beyond the image";
            return false;
        }
        u16 value = 0;
        if (OxaReadEeprom16(adapter, live + offset + i, &value) != OXA_SUCCESS) {
            *error = "PreserveRange: OxaReadEeprom 2 failed";
            return false;
        }
        (*image)[index] = value;
        // The block counted by its length is the iSCSI boot block, which holds
        // the CHAP names and secrets: the line keeps its shape, the value is
        // masked.
        if (indirect) {
            msg(QEL_MSG_LOG, "PreserveRange: new word moved from offset %x to %x: ****\n", live + offset + i, index);
        } else {
            msg(QEL_MSG_LOG, "PreserveRange: new word moved from offset %x to %x: %x\n", live + offset + i, index,
                value);
        }
    }
    return true;
}

// Applies the list in order and stops at the first entry that fails. A section the adapter lacks
// does not stop it.
bool PreserveEEPROMValues(OXA_ADAPTER_HANDLE adapter, std::vector<u16>* image, std::string* error) {
    struct Entry {
        bool bit;
        u32 pointer;
        u32 offset;
        u16 length;  // the bit for a bit entry; the count's word when indirect
        bool indirect;
    };
    // The direct entries name absolute words: offset 0x30 with length 6 keeps words 0x30 to 0x35.
    // In the others the offset counts from the section's start: pointer 0x09, offset 1, length 3
    // keeps words 1 to 3 of the section that word 0x09 points to.
    static const Entry Global_PreserveList[] = {
        {true, 0x07, 1, 8, false},           {true, 0x08, 1, 8, false},  {false, QEL_DIRECT, 0x30, 6, false},
        {false, QEL_DIRECT, 0x38, 4, false}, {false, 0x17, 0, 1, true},  {false, 0x09, 1, 3, false},
        {false, 0x0A, 1, 3, false},          {false, 0x37, 0, 6, false}, {false, 0x28, 0, 6, false},
        {false, 0x27, 0, 9, false},
    };
    for (const Entry& e : Global_PreserveList) {
        const bool ok = e.bit ? PreserveEEPROMBit(adapter, image, e.pointer, e.offset, e.length, error)
                              : PreserveEEPROMRange(adapter, image, e.pointer, e.offset, e.length, e.indirect, error);
        if (!ok) {
            return false;
        }
    }
    return true;
}

// ---- the EEPROM rewrite ----

int WriteEEPROMImage(OXA_ADAPTER_HANDLE adapter, const char* fileName, std::string* error) {
    if (RefusedForBadImage(adapter, error)) {
        return QEL_UPDATE_TOOL_FAILED;
    }
    std::vector<u16> image;
    // The order matters: the preserve step overwrites words of the loaded image, so the file has
    // to be loaded first.
    if (!LoadEEPROMTextFile(fileName, &image, error) || !PreserveEEPROMValues(adapter, &image, error)) {
        return QEL_UPDATE_TOOL_FAILED;
    }
    u32 size = 0;
    if (OxaGetEepromSize(adapter, &size) != OXA_SUCCESS || image.size() > size) {
        *error = "EEPROM image larger than the EEPROM";
        return QEL_UPDATE_TOOL_FAILED;
    }
    // Every word is read before any is written, so that a failure can put
    // the EEPROM back as it was.
    std::vector<u16> before(image.size(), 0);
    for (u32 i = 0; i < image.size(); i++) {
        if (OxaReadEeprom16(adapter, i, &before[i]) != OXA_SUCCESS) {
            *error = Printf("EEPROM read failed at word 0x%X", i);
            return QEL_UPDATE_TOOL_FAILED;
        }
    }
    for (u32 i = 0; i < image.size(); i++) {
        // Words that already hold the right value are not written again.
        if (before[i] == image[i]) {
            continue;
        }
        if (!WriteAndCheck(adapter, i, image[i])) {
            *error = Printf("EEPROM write failed at word 0x%X", i);
            PutBack(adapter, before);
            return QEL_UPDATE_TOOL_FAILED;
        }
        msg(QEL_MSG_LOG, "Wrote %x to EEPROM offset %x\n", image[i], i);
    }
    // Comes after the last word, since the checksum has to cover the final contents. If it fails,
    // the words are put back as after a failed write.
    if (OxaUpdateEepromChecksum(adapter) != OXA_SUCCESS) {
        *error = "EEPROM checksum update failed";
        PutBack(adapter, before);
        return QEL_UPDATE_TOOL_FAILED;
    }
    return QEL_UPDATE_SUCCESS;
}

int QELUpdateEEPROM(const inventory_item& item, const config_item& config, std::string* error) {
    msg(QEL_MSG_LOG, "About to update the EEPROM...\n");
    // The lambda captures by reference, which holds because OnAdapterAgain calls it before
    // returning.
    return OnAdapterAgain(item, "UpdateEEPROM", QEL_UPDATE_TOOL_FAILED, error, [&](OXA_ADAPTER_HANDLE adapter) {
        return WriteEEPROMImage(adapter, config.eep.c_str(), error);
    });
}

// ---- the Vital Product Data ----

namespace {

std::string CodeText(const char* what, u16 code) {
    return std::string(what) + " failed with code " + code_to_string(code);
}

// The family text as V0 holds it: at least 16 bytes, zero-filled.
VPD_FIELD FamilyField(const inventory_item& item, const config_item& config, bool withPrefix) {
    VPD_FIELD field;
    memset(&field, 0, sizeof(field));
    field.type = VPD_FIELD_READ_ONLY_KEY;
    field.keyword[0] = 'V';
    field.keyword[1] = '0';
    std::string text = (withPrefix && item.vpdCompliant ? "FFV" : "") + config.family.ToString();
    // Cut before the memcpy, which would otherwise run past field.data.
    if (text.size() > VPD_MAX_FIELD_DATA) {
        text.resize(VPD_MAX_FIELD_DATA);
    }
    memcpy(field.data, text.data(), text.size());
    // A text of 6 characters is stored with length 16, the last ten bytes being the zeros from the
    // memset; one of 20 characters keeps length 20.
    field.length = static_cast<u16>(text.size() < 16 ? 16 : text.size());
    return field;
}

// Builds a region at start with the branding string, MN and V0, then saves it. Each step returns
// its VPD code at the first failure, with error naming the step, so SaveVPD is reached only with
// all three fields in place.
u16 MakeVPD(OXA_ADAPTER_HANDLE adapter, const inventory_item& item, const config_item& config, u16 start,
            VPD_IMAGE* image, std::string* error) {
    u16 code = CreateVPD(adapter, VPD_POINTER_WORD, start, VPD_IMAGE_BYTES, image);
    if (code != VPD_SUCCESS) {
        *error = CodeText("CreateVPD", code);
        return code;
    }
    msg(QEL_MSG_LOG, "Call to CreateVPD() succeeded.\n");
    VPD_FIELD field;
    memset(&field, 0, sizeof(field));
    field.type = VPD_FIELD_STRING;
    // The branding text is cut to what a field can hold.
    const size_t length = item.branding.size() < VPD_MAX_FIELD_DATA ? item.branding.size() : VPD_MAX_FIELD_DATA;
    memcpy(field.data, item.branding.data(), length);
    field.length = static_cast<u16>(length);
    if ((code = ModifyVPDField(image, &field)) != VPD_SUCCESS) {
        *error = CodeText("ModifyVPDField (large string)", code);
        return code;
    }
    memset(&field, 0, sizeof(field));
    field.type = VPD_FIELD_READ_ONLY_KEY;
    field.keyword[0] = 'M';
    field.keyword[1] = 'N';
    field.length = static_cast<u16>(strlen(QEL_VPD_MANUFACTURER_ID));
    memcpy(field.data, QEL_VPD_MANUFACTURER_ID, field.length);
    if ((code = CreateVPDField(image, &field)) != VPD_SUCCESS) {
        *error = CodeText("CreateVPDField (MN)", code);
        return code;
    }
    // A region qel creates carries the family alone, as the inventory of an
    // adapter that is not compliant reads it.
    field = FamilyField(item, config, false);
    if ((code = CreateVPDField(image, &field)) != VPD_SUCCESS) {
        *error = CodeText("CreateVPDField (V0)", code);
        return code;
    }
    if ((code = SaveVPD(image)) != VPD_SUCCESS) {
        *error = CodeText("SaveVPD", code);
    }
    return code;
}

// Replaces the V0 field of an existing region and leaves its other fields alone. A region without
// V0 is an error here: nothing is created and nothing is saved.
u16 ChangeVPD(const inventory_item& item, const config_item& config, VPD_IMAGE* image, std::string* error) {
    VPD_FIELD field;
    memset(&field, 0, sizeof(field));
    const char keyword[2] = {'V', '0'};
    u16 code = FindVPDField(image, VPD_FIELD_READ_ONLY_KEY, keyword, &field);
    if (code != VPD_SUCCESS) {
        *error = CodeText("FindVPDField", code);
        return code;
    }
    // The lookup served to show that V0 exists; what it returned is replaced as a whole by the new
    // field.
    field = FamilyField(item, config, true);
    msg(QEL_MSG_LOG, "Changing VPDR.V0 to %s\n", reinterpret_cast<const char*>(field.data));
    if ((code = ModifyVPDField(image, &field)) != VPD_SUCCESS) {
        *error = CodeText("ModifyField", code);
        return code;
    }
    if ((code = SaveVPD(image)) != VPD_SUCCESS) {
        *error = CodeText("SaveVPD", code);
    }
    return code;
}

}  // namespace

// LoadVPD's code picks the path: no region means creating one at config.vpdoffset, a blank region
// is filled from start 0, and a readable one gets just its V0 changed. Whatever VPD code fails,
// the caller receives QEL_UPDATE_VPD_FAILED and the code itself survives in the error text.
int UpdateVPD(const inventory_item& item, const config_item& config, std::string* error) {
    msg(QEL_MSG_LOG, "About to update the VPD...\n");
    ADAPTER_NODE* head = nullptr;
    if (TevoGenerateAdapterList(TEVO_LIST_SUPPORTED, 0, &head) != OXA_SUCCESS) {
        *error = "TevoGenerateAdapterList failed in UpdateVPD";
        TevoFreeAdapterList(&head);
        return QEL_UPDATE_VPD_FAILED;
    }
    ADAPTER_NODE* node = OpenAgain(head, item);
    if (node == nullptr) {
        *error = "GetNthAdapter or InitializeAdapter failed in UpdateVPD";
        TevoFreeAdapterList(&head);
        return QEL_UPDATE_VPD_FAILED;
    }
    const OXA_ADAPTER_HANDLE adapter = TevoGetAdapterHandle(node);
    if (RefusedForBadImage(adapter, error)) {
        TevoFreeAdapterList(&head);
        return QEL_UPDATE_VPD_FAILED;
    }
    VPD_IMAGE* image = new VPD_IMAGE;
    u16 code = LoadVPD(adapter, image);
    if (code == VPD_ERROR_NOT_FOUND) {
        msg(QEL_MSG_LOG, "No VPD was found in this device.\n");
        msg(QEL_MSG_LOG, "Attempting to create one...\n");
        code = MakeVPD(adapter, item, config, config.vpdoffset, image, error);
    } else if (code == VPD_ERROR_BLANK) {
        msg(QEL_MSG_LOG, "The VPD region in this device was blank.\n");
        msg(QEL_MSG_LOG, "Overwriting...\n");
        code = MakeVPD(adapter, item, config, 0, image, error);
    } else if (code != VPD_SUCCESS) {
        *error = CodeText("LoadVPD", code);
    } else {
        code = ChangeVPD(item, config, image, error);
    }
    // Released before the list, because the image was loaded through a handle belonging to that
    // list.
    delete image;
    TevoFreeAdapterList(&head);
    if (code != VPD_SUCCESS) {
        return QEL_UPDATE_VPD_FAILED;
    }
    msg(QEL_MSG_LOG, "VPD modification succeeded.\n");
    return QEL_UPDATE_SUCCESS;
}

// ---- one adapter ----

namespace {

// The flashes (bus and device: the functions of one controller share one)
// that a failed update of this pass reached, restored or not.
std::set<u32> gFlashesReached;

// Keeps the low 13 bits, which leaves out the function number above them: 0x0803 and 0x2803 both
// give 0x0803.
u32 FlashKey(const inventory_item& item) {
    return item.location & 0x1FFFu;
}

// Whether a run of -update=combo that failed got as far as the flash:
// tarvolin32 said the erase or write failed, or it was killed while it
// may have been writing.
bool ReachedFlash(int waitStatus) {
    // The -1 is spawn_tool's mark for a program that was refused, not a status to decode, so it is
    // sorted out first. Other exit codes than QEL_TARVOLIN_FLASH_FAILED count as a stop before the
    // flash.
    return waitStatus != -1 &&
           (WIFSIGNALED(waitStatus) || (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == QEL_TARVOLIN_FLASH_FAILED));
}

// The outcome of a function that shares the flash of one whose update
// reached it: read from the flash as the pass left it.
int CheckSharedFlash(const inventory_item& item, std::string* error) {
    msg(QEL_MSG_LOG, "Reading the shared flash after its update...\n");
    return OnAdapterAgain(item, "CheckSharedFlash", QEL_UPDATE_TOOL_FAILED, error, [&](OXA_ADAPTER_HANDLE adapter) {
        _FIM_FLASH_FIRMWARE_VERSIONS versions;
        memset(versions, 0, sizeof(versions));
        u16 types = 0;
        // A call that succeeds but reports no image types is a failure too: the flash can be read
        // but holds no firmware.
        if (FimGetAdapterFlashFirmwareVersions(adapter, versions, &types) != OXA_SUCCESS || types == 0) {
            *error = "The shared flash holds no firmware image";
            return static_cast<int>(QEL_UPDATE_TOOL_FAILED);
        }
        return static_cast<int>(QEL_UPDATE_SUCCESS);
    });
}

}  // namespace

// A null or empty filter matches every adapter. Otherwise the text must equal item.mac exactly,
// letter case included.
bool matches_mac_filter(const inventory_item& item, const char* filter) {
    return filter == nullptr || filter[0] == '\0' || item.mac == filter;
}

// All four identifiers must match the one model and the EEPROM id must differ from the configured
// one. For other models the ids are not compared at all, and the revision plays no part.
bool NeedsEEPROMUpdate(const inventory_item& item, const config_item& config) {
    const OXA_ADAPTER_VENDOR_INFO& fixed = QEL_EEPROM_UPDATE_DEVICE;
    return item.info.VendorId == fixed.VendorId && item.info.DeviceId == fixed.DeviceId &&
           item.info.SubsystemVendorId == fixed.SubsystemVendorId && item.info.SubsystemId == fixed.SubsystemId &&
           config.eepid != item.eepromId;
}

// Writes one adapter's report entry and carries out the parts asked for, in the order firmware,
// EEPROM, VPD; the first failure skips the rest. With all three flags false it still writes an
// entry, and may still check a shared flash.
int UpdateDevice(const inventory_item& item, const config_item& config, FILE* report, bool firmware, bool family,
                 bool eeprom) {
    const int n = static_cast<int>(item.adapterNumber);
    const std::string display = XmlEscape(item.branding);
    WriteReportDevice(report, item);
    fprintf(report, "      <Application componentType=\"FRMW\" version=\"%s\" display=\"%s\">\n",
            XmlEscape(item.family.ToString()).c_str(), display.c_str());
    fprintf(report, "        <Package version=\"%s\" />\n", XmlEscape(config.family.ToString()).c_str());
    // Pushed out before the long steps, so a run cut short still shows in the report which adapter
    // it had reached.
    fflush(report);

    int result = QEL_UPDATE_SUCCESS;
    std::string error;
    bool restore = false;
    const std::string nic = "-nic=" + std::to_string(n);
    const std::string saveFile = "qel_" + std::to_string(n) + ".flb";
    // Runs once. Each break leaves with result and error set and lands on the common report code
    // below, so no failure can skip the closing tags.
    do {
        // UpdateAll passes no work for functions above 0, which would otherwise be reported as a
        // success even after a failed update of the flash they share. Here their result comes from
        // the flash itself.
        if (item.Function() > 0 && gFlashesReached.count(FlashKey(item)) != 0) {
            result = CheckSharedFlash(item, &error);
            break;
        }
        if (firmware) {
            msg(QEL_MSG_LOG, "Firmware update required!\n");
            msg(QEL_MSG_SCREEN, "Updating firmware...\n");
            if (item.adapterNumber > QEL_TARVOLIN_MAX_PORTS) {
                error = Printf("Adapter number %d is beyond the %d ports tarvolin32 can select", n,
                               static_cast<int>(QEL_TARVOLIN_MAX_PORTS));
                result = QEL_UPDATE_TOOL_FAILED;
                break;
            }
            if ((result = CheckTarvolinPort(item, &error)) != QEL_UPDATE_SUCCESS) {
                break;
            }
            msg(QEL_MSG_LOG, "Saving previous flb image...\n");
            // Removes an image left by an earlier run, so that a later restore cannot pick up old
            // contents under the same name.
            remove(saveFile.c_str());
            // Must succeed before the flash is changed: this file is what -restoreimage uses if
            // the update fails.
            if ((result = spawn_tool(szTarvolin, {"-quiet", nic, "-saveimage", "-file=" + saveFile}, &error)) != 0) {
                msg(QEL_MSG_LOG, "Tarvolin -saveimage failed.\n");
                break;
            }
            msg(QEL_MSG_LOG, "Tarvolin -saveimage succeeded\n");
            // The flash is enabled for the update and disabled again after it, just on adapters
            // where the inventory found it disabled.
            if (item.flashDisabled) {
                msg(QEL_MSG_LOG, "Enabling flash...\n");
                if ((result = spawn_tool(szTarvolin, {"-quiet", nic, "-flashenable"}, &error)) != 0) {
                    msg(QEL_MSG_LOG, "Tarvolin -flashenable failed.\n");
                    break;
                }
                msg(QEL_MSG_LOG, "Tarvolin -flashenable succeeded.\n");
            }
            msg(QEL_MSG_LOG, "Updating flash...\n");
            // Kept apart from result, which says that the tool failed but not whether it had begun
            // writing.
            int updateStatus = -1;
            if ((result = spawn_tool(szTarvolin, {"-quiet", nic, "-update=combo", "-file=" + config.image}, &error,
                                     &updateStatus)) != 0) {
                msg(QEL_MSG_LOG, "Tarvolin -update failed.\n");
                // A refusal before the flash leaves the old firmware in
                // place: a restore would only put it at risk.
                restore = ReachedFlash(updateStatus);
                if (restore) {
                    gFlashesReached.insert(FlashKey(item));
                } else {
                    msg(QEL_MSG_LOG, "The flash was not touched: nothing to restore.\n");
                }
                break;
            }
            msg(QEL_MSG_LOG, "Tarvolin -update succeeded.\n");
            if (item.flashDisabled) {
                msg(QEL_MSG_LOG, "Re-disabling flash...\n");
                if ((result = spawn_tool(szTarvolin, {"-quiet", nic, "-flashdisable"}, &error)) != 0) {
                    msg(QEL_MSG_LOG, "Tarvolin -flashdisable failed.\n");
                    break;
                }
                msg(QEL_MSG_LOG, "Tarvolin -flashdisable succeeded.\n");
            }
        } else {
            msg(QEL_MSG_LOG, "No firmware update needed.\n");
        }
        bool rewritten = false;
        if (eeprom) {
            if ((result = QELUpdateEEPROM(item, config, &error)) != QEL_UPDATE_SUCCESS) {
                msg(QEL_MSG_LOG, "QELUpdateEEPROM failed.\n");
                break;
            }
            rewritten = true;
        } else {
            msg(QEL_MSG_LOG, "No EEPROM update needed.\n");
        }
        // The EEPROM image replaces the words the preserve list does not name, so the family
        // version is stored again after a rewrite even when it matched before. That is also why
        // this step follows the EEPROM.
        if (family || rewritten) {
            msg(QEL_MSG_LOG, "VPD update required!\n");
            msg(QEL_MSG_SCREEN, "Updating VPD...\n");
            msg(QEL_MSG_LOG, "Storing new family version in VPD...\n");
            result = UpdateVPD(item, config, &error);
            msg(QEL_MSG_LOG, "VPD update %s.\n", result == QEL_UPDATE_SUCCESS ? "succeeded" : "failed");
        } else {
            msg(QEL_MSG_LOG, "No VPD update needed.\n");
        }
    } while (false);

    const bool ok = result == QEL_UPDATE_SUCCESS;
    fprintf(report, "        <SPStatus result=\"%s\">\n", ok ? "true" : "false");
    // The id is the numeric result. The text reads "Update Succeeded." or, for example, "Update
    // Failed [Tool failed with code 512]." The escaped error is a temporary, valid until the end
    // of this fprintf.
    fprintf(report, "          <Message id=\"%d\">Update %s%s%s.</Message>\n", result, ok ? "Succeeded" : "Failed [",
            ok ? "" : XmlEscape(error).c_str(), ok ? "" : "]");
    fprintf(report, "        </SPStatus>\n");
    fprintf(report, "      </Application>\n");
    fprintf(report, "   </Device>\n");
    fflush(report);
    if (!ok) {
        msg(QEL_MSG_ERROR, "UpdateDevice Error: %d [%s]\n", result, error.c_str());
    }
    // Done after the report entry is complete and flushed. It has its own error string and changes
    // neither the entry nor the returned result: a restored adapter still counts as a failed
    // update. The outcome goes to the log.
    if (restore) {
        std::string restoreError;
        const int restored =
            spawn_tool(szTarvolin, {"-quiet", nic, "-restoreimage", "-file=" + saveFile}, &restoreError);
        msg(QEL_MSG_LOG, "Tarvolin -restoreimage %s.\n", restored == 0 ? "succeeded" : "failed");
    }
    return result;
}

// ---- the pass ----

int UpdateAll() {
    // Both pass-wide records are cleared first, since ports and flash states noted earlier may no
    // longer hold.
    gPorts = TarvolinPorts();
    gFlashesReached.clear();
    FILE* report = OpenOutputFile(bExeToStdout, szExecutionFileName, "qelx.xml");
    if (report == nullptr) {
        msg(QEL_MSG_ERROR, "Error: Could not create execution file %s\n", szExecutionFileName);
        return QEL_EXIT_EXECUTION_REPORT;
    }
    fprintf(report, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    if (inventory_list.empty()) {
        fprintf(report, "<QRMExecution lang=\"en\" />\n");
    } else {
        fprintf(report, "<QRMExecution lang=\"en\">\n");
        bool reboot = false;
        const int count = static_cast<int>(inventory_list.size());
        for (int i = 0; i < count; i++) {
            // Refers into inventory_list, which must therefore not grow or shrink during the loop.
            const inventory_item& item = inventory_list[static_cast<size_t>(i)];
            const int found = find_in_config_file(item.info);
            if (found < 0) {
                msg(QEL_MSG_ERROR, "Logic error: waypoint 1.\n");
                break;
            }
            const config_item& config = config_list[static_cast<size_t>(found)];
            msg(QEL_MSG_LOG, "\nUPDATE: device %d of %d\n", i + 1, count);
            // Adapters left out by the filter, like the functions above 0 below, still pass
            // through UpdateDevice with nothing to do, so each has its entry in the report.
            if (!matches_mac_filter(item, szMACFilterAddress)) {
                msg(QEL_MSG_LOG, "Device was filtered out by -m MAC filter, no update performed\n");
                UpdateDevice(item, config, report, false, false, false);
            } else if (item.Function() > 0) {
                msg(QEL_MSG_LOG, "Shared device, no update performed\n");
                UpdateDevice(item, config, report, false, false, false);
            } else {
                // The three comparisons use what the inventory read before the pass, not the
                // adapter's present state.
                const bool firmware = !fw_versions_match(item, config);
                const bool family = item.family != config.family;
                const bool eeprom = NeedsEEPROMUpdate(item, config);
                if (firmware || family || eeprom) {
                    msg(QEL_MSG_LOG, "At least one component didn't match: update required!\n");
                } else {
                    msg(QEL_MSG_LOG, "Device matched config, no update required.\n");
                }
                UpdateDevice(item, config, report, firmware, family, eeprom);
                reboot = true;
            }
        }
        fprintf(report, "  <RebootRequired>%d</RebootRequired>\n", reboot ? 1 : 0);
        fprintf(report, "</QRMExecution>\n");
    }
    // ferror also catches a write that failed earlier in the pass, which a final flush alone could
    // miss. Checked before the file is closed, because the stream cannot be asked afterwards.
    const bool written = fflush(report) == 0 && !ferror(report);
    CloseOutputFile(report);
    // The exit code speaks for the report alone; how each adapter fared is in its SPStatus
    // element.
    return written ? QEL_EXIT_SUCCESS : QEL_EXIT_EXECUTION_REPORT;
}
