// Memory buffer screens: rows and paging, cell edits and their restore,
// commit and Esc, the read-only form, the save file, cells past the
// buffer; the raw PCI header screen writing back what was changed.
#include "tests/support/core.h"
#include "tests/support/screen.h"
#include "textui/src/rux.h"

#include "access/src/pci_i.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using oxatest::RunScreen;
using oxatest::ScreenResult;
using oxatest::ScreenRun;
using oxatest::Snapshots;
namespace keys = oxatest::keys;

const auto Keys = keys::Joined;

ScreenResult Drive(std::vector<std::string> typed, std::function<std::string()> body,
                   simhost::HostSpec machine = oxatest::HostBuilder().Setup()) {
    ScreenRun run;
    run.timeoutMs = 60000;  // generous: the machine is shared
    run.keys = std::move(typed);
    run.machine = machine;
    run.body = [body] {
        RuxInitializeLibrary(0);
        oxatest::TrapSnapshots();
        return body();
    };
    ScreenResult result = RunScreen(run);
    EXPECT_FALSE(result.timedOut);
    return result;
}

std::string Row(size_t snapshot, unsigned row, unsigned column = 0, unsigned count = 80) {
    if (snapshot >= Snapshots().size()) {
        return "<no snapshot>";
    }
    std::string line = Snapshots()[snapshot][row].substr(column, count);
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

bool Shown(size_t snapshot, const std::string& text) {
    if (snapshot >= Snapshots().size()) {
        return false;
    }
    for (const auto& row : Snapshots()[snapshot]) {
        if (row.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string Bytes(const u8* data, size_t count) {
    std::string text;
    char part[4];
    for (size_t i = 0; i < count; i++) {
        snprintf(part, sizeof(part), "%02X", data[i]);
        text += part;
    }
    return text;
}

TEST(RuxMemoryBuffer, TwoHundredBytesTwelveRowsAndTheSaveFile) {
    const std::string dir = oxatest::MakeTempDir("tui-buf");
    const std::string file = dir + "/save.txt";
    const auto typed = Keys({{keys::Snap, keys::F7}, keys::Typed(file, {keys::Enter, keys::Enter, keys::Esc})});
    const ScreenResult result = Drive(typed, [] {
        u8 buffer[200];
        for (int i = 0; i < 200; i++) {
            buffer[i] = static_cast<u8>(i);
        }
        u8 changed = 9;
        const OXA_STATUS status = RuxShowMemoryBuffer8Screen(buffer, 200, 0, 0, 0, nullptr, nullptr, &changed);
        return std::to_string(status) + " " + std::to_string(changed) + "|" + Row(0, 0, 0, 30) + "|" + Row(0, 13) +
               "|" + Row(0, 14) + "|" + std::to_string(Shown(0, "[PGDN]")) + std::to_string(Shown(0, "C0"));
    });
    EXPECT_EQ(result.report.substr(0, 4), "0 0|");
    EXPECT_NE(result.report.find("[ Memory"), std::string::npos) << "the title without one given";
    EXPECT_NE(result.report.find("|\xBA 0x000000B0 B0 B1 B2"), std::string::npos) << result.report;
    EXPECT_NE(result.report.find("|00"), std::string::npos) << "no paging controls, no element 0xC0: " << result.report;
    const std::string saved = oxatest::ReadFile(file);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 12);
    EXPECT_EQ(saved.substr(0, 48), "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n");
    EXPECT_EQ(saved.substr(saved.size() - 48), "B0 B1 B2 B3 B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF\n");
    oxatest::RemoveTree(dir);
}

TEST(RuxMemoryBuffer, PagingWrapsBothWays) {
    const ScreenResult result = Drive({keys::PgUp, keys::Snap, keys::PgDn, keys::Snap, keys::Esc}, [] {
        static u32 buffer[1024];
        const OXA_STATUS status = RuxShowMemoryBuffer32Screen(buffer, 1024, 0, 16, 0, "Dwords", nullptr, nullptr);
        return std::to_string(status) + "|" + Row(0, 2, 0, 12) + "|" + Row(1, 2, 0, 12) + "|" +
               std::to_string(Shown(0, "[PGDN] - Page Down     [PGUP] - Page Up"));
    });
    EXPECT_EQ(result.report, "0|\xBA 0x00000F00|\xBA 0x00000000|1");
}

TEST(RuxMemoryBuffer, RestoreEscAndCommit) {
    struct Case {
        std::vector<std::string> typed;
        std::string expected;
    } cases[] = {
        // Two edits, F5 restores both, F6 commits nothing.
        {Keys({{keys::Enter},
               keys::Typed("AA", {keys::Enter, keys::Right, keys::Enter}),
               keys::Typed("BB", {keys::Enter, keys::Snap, keys::F5, keys::Snap, keys::F6})}),
         "0 0 00010203|AA BB 02|00 01 02"},
        {Keys({{keys::Enter}, keys::Typed("AA", {keys::Enter, keys::Esc})}),
         "0 0 00010203|<no snapshot>|<no snapshot>"},
        // An edit on page 1, then page down, then F6.
        {Keys({{keys::Enter}, keys::Typed("AA", {keys::Enter, keys::PgDn, keys::F6})}),
         "0 1 AA010203|<no snapshot>|<no snapshot>"},
    };
    for (const auto& c : cases) {
        const ScreenResult result = Drive(c.typed, [] {
            static u8 buffer[400];
            for (int i = 0; i < 400; i++) {
                buffer[i] = static_cast<u8>(i);
            }
            u8 changed = 9;
            const OXA_STATUS status = RuxShowMemoryBuffer8Screen(buffer, 400, 0, 0, 0, nullptr, nullptr, &changed);
            return std::to_string(status) + " " + std::to_string(changed) + " " + Bytes(buffer, 4) + "|" +
                   Row(0, 2, 13, 8) + "|" + Row(1, 2, 13, 8);
        });
        EXPECT_EQ(result.report, c.expected);
    }
}

TEST(RuxMemoryBuffer, ReadOnlyAndSixteenBitCells) {
    const ScreenResult readOnly = Drive({keys::Enter, keys::Snap, keys::Esc}, [] {
        u16 buffer[64] = {};
        u8 changed = 9;
        RuxShowMemoryBuffer16Screen(buffer, 64, 0, 0, 1, nullptr, nullptr, &changed);
        return std::to_string(changed) + std::to_string(Shown(0, "Hex:")) + std::to_string(Shown(0, "[F6]")) +
               std::to_string(Shown(0, "                       [F7] - Save to File"));
    });
    EXPECT_EQ(readOnly.report, "0001");
    const auto typed = Keys({{keys::Enter, keys::Right, keys::Right, keys::Right, keys::Right, keys::Backspace,
                              keys::Backspace, keys::Backspace, keys::Backspace},
                             keys::Typed("12", {keys::Enter, keys::F6})});
    const ScreenResult edited = Drive(typed, [] {
        u16 buffer[64];
        for (auto& word : buffer) {
            word = 0xFFFF;
        }
        u8 changed = 9;
        RuxShowMemoryBuffer16Screen(buffer, 64, 0, 0, 0, nullptr, nullptr, &changed);
        char text[32];
        snprintf(text, sizeof(text), "%u %04X %04X", changed, buffer[0], buffer[1]);
        return std::string(text);
    });
    EXPECT_EQ(edited.report, "1 0012 FFFF");
}

// Pages holding elements past the buffer create no cells for them: the
// sanitizers see any read or write outside.
TEST(RuxMemoryBuffer, CellsPastTheBufferAreNotMade) {
    struct Case {
        u32 bits, count, rows;
        unsigned row;
        std::vector<std::string> typed;
        std::string expected;
    } cases[] = {
        // Rows 16 over 12 full rows: the last row's 8 elements, then blank rows.
        {8, 200, 16, 14, {keys::Snap, keys::Esc}, "|\xBA 0x000000C0 C0 C1 C2 C3 C4 C5 C6 C7"},
        // The last page of 1030 dwords holds 6.
        {32, 1030, 0, 3, Keys({std::vector<std::string>(16, keys::PgDn), {keys::Snap, keys::Esc}}),
         "|\xBA 0x00001010 00000000 00000000"},
        // A page of 72 over 68 dwords: page up stays at the first element.
        {32, 68, 18, 19, {keys::PgUp, keys::Snap, keys::Esc}, "|\xBA 0x00000110"},
    };
    for (const auto& c : cases) {
        const ScreenResult result = Drive(c.typed, [c] {
            std::vector<u8> buffer(c.count * c.bits / 8);
            for (size_t i = 0; i < buffer.size() && c.bits == 8; i++) {
                buffer[i] = static_cast<u8>(i);
            }
            const OXA_STATUS status = _RuxShowMemoryBufferXXScreen(buffer.data(), c.count, 0, nullptr, c.rows, 0,
                                                                   nullptr, c.bits, 0, nullptr);
            return std::to_string(status) + "|" + Row(0, c.row, 0, 45) + "|" + Row(0, 2, 0, 12);
        });
        EXPECT_EQ(result.report.substr(0, result.report.rfind('|')), "0" + c.expected) << c.count;
    }
}

// Every width keeps its cells inside the box on an 80-column screen: the
// first row's last cell ends before the right border, with a blank between
// (64-bit cells come three a row, as four would reach column 79).
TEST(RuxMemoryBuffer, CellsStayInsideTheBox) {
    const struct {
        u32 bits, format;
        const char* lastCell;
    } cases[] = {
        {8, 0, " FF \xBA"},
        {16, 0, " FFFF \xBA"},
        {32, 0, " FFFFFFFF \xBA"},
        {64, 0, " FFFFFFFFFFFFFFFF \xBA"},
        {64, 1u << 13, " FFFFFFFFFFFFFFFF \xBA"},
        // Sixteen 16-bit cells asked for: as many as fit.
        {16, 16u << 8, " FFFF \xBA"},
    };
    for (const auto& c : cases) {
        const ScreenResult result = Drive({keys::Snap, keys::Esc}, [c] {
            std::vector<u8> buffer(64 * 8, 0xFF);
            const OXA_STATUS status = _RuxShowMemoryBufferXXScreen(buffer.data(), 512 / (c.bits / 8), 0, nullptr, 4, 1,
                                                                   nullptr, c.bits, c.format, nullptr);
            if (Snapshots().empty()) {
                return std::to_string(status) + "|<no snapshot>";
            }
            // The box's top-right corner gives its right column; row 2 of the
            // box holds the first cells.
            unsigned top = 0;
            while (top < 25 && Snapshots()[0][top].find('\xBB') == std::string::npos) {
                top++;
            }
            const std::string& row = Snapshots()[0][top + 2];
            const size_t right = Snapshots()[0][top].find('\xBB');
            const std::string end =
                c.bits == 64 ? row.substr(right - 18, 19) : row.substr(right - (c.bits / 4) - 2, c.bits / 4 + 3);
            return std::to_string(status) + "|" + std::to_string(right <= 79) + end;
        });
        EXPECT_EQ(result.report, std::string("0|1") + c.lastCell) << c.bits << " bits, format " << c.format;
    }
}

int Global_BufferActionRuns;
void CountBufferAction(_RUX_SCREEN_ACTION*) {
    Global_BufferActionRuns++;
}

// The action by Enter on its control or by the function key whose edit
// result is its key (8 for F2); with exit 0 the screen goes on.
TEST(RuxMemoryBuffer, ActionByItsControlOrItsKey) {
    struct Case {
        u8 exit;
        std::vector<std::string> typed;
        std::string expected;
    } cases[] = {
        {1, {keys::F2}, "1"},
        {1, {keys::Down, keys::Right, keys::Right, keys::Enter}, "1"},
        {0, {keys::F2, keys::F2, keys::Esc}, "2"},
    };
    for (const auto& c : cases) {
        const ScreenResult result = Drive(c.typed, [c] {
            _RUX_SCREEN_ACTION action;
            memset(&action, 0, sizeof(action));
            action.Callback = CountBufferAction;
            action.Key = 8;
            action.Exit = c.exit;
            strcpy(action.Label, "[F2]");
            strcpy(action.Description, "Count");
            u8 buffer[16] = {};
            RuxShowMemoryBuffer8ScreenWithAction(buffer, 16, 0, &action, 0, 0, nullptr, nullptr, nullptr);
            return std::to_string(Global_BufferActionRuns);
        });
        EXPECT_EQ(result.report, c.expected);
    }
}

TEST(RuxRawPci, HeaderEditWritesThatDwordOnly) {
    const auto typed = Keys({{keys::Snap},
                             {keys::Down, keys::Down, keys::Down, keys::Right, keys::Right, keys::Right},
                             {keys::Enter},
                             keys::Typed("0000010B", {keys::Enter, keys::F6})});
    const ScreenResult result = Drive(
        typed,
        [] {
            if (OxaInitializeOs() != OXA_SUCCESS) {
                return std::string("no core");
            }
            const OXA_DEVICE_LOCATION location = oxatest::SlotLocation("0000:01:00.0");
            RuxDisplayPciRawRegistersScreen(&location, 0);
            u32 value = 0;
            const _OXA_LOCATION_WORDS w = OxaLocationWords(&location);
            OxaReadPciConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], 15, &value);
            OxaExitOs();
            char text[16];
            snprintf(text, sizeof(text), "%08X", value);
            return std::string(text) + "|" + Row(0, 1, 0, 60);
        },
        oxatest::HostBuilder(OXA_TEST_64BIT ? "x86_64" : "default").Driver().Setup());
    EXPECT_EQ(result.report.substr(0, 9), "0000010B|");
    EXPECT_NE(result.report.find("PCI Raw Register Display"), std::string::npos) << "centred at row 1";
    int writes = 0;
    for (const std::string& line : result.trace) {
        if (line.find("ioctl 0x802/5 ") != std::string::npos) {
            writes++;
            EXPECT_NE(line.find("dword=15 "), std::string::npos) << line;
        }
    }
    EXPECT_EQ(writes, 1);
}

}  // namespace

namespace {

std::vector<std::string> ConfigWrites(const std::vector<std::string>& trace) {
    std::vector<std::string> writes;
    for (const std::string& line : trace) {
        if (line.find("ioctl 0x802/5 ") != std::string::npos || line.find("ioctl 0x804/13 ") != std::string::npos) {
            writes.push_back(line.substr(line.find("dword="), line.find(" value=") - line.find("dword=")));
        }
    }
    return writes;
}

ScreenResult PciExScreen(const simhost::HostSpec& host, std::vector<std::string> typed) {
    return Drive(
        std::move(typed),
        [] {
            if (OxaInitializeOs() != OXA_SUCCESS) {
                return std::string("no core");
            }
            const OXA_DEVICE_LOCATION location = oxatest::SlotLocation("0000:01:00.0");
            RuxDisplayPciExRawRegistersScreen(&location, 0);
            OxaExitOs();
            std::string shown;
            for (size_t s = 0; s < Snapshots().size(); s++) {
                shown += "|" + std::to_string(Shown(s, "Warning: This Adapter does not contain PCI-Express")) +
                         std::to_string(Shown(s, "PCI Express Raw Display")) + std::to_string(Shown(s, "0x0FC0"));
            }
            return shown;
        },
        host);
}

TEST(RuxRawPci, PciExpressSpaceEditOnTheFirstPage) {
    const simhost::HostSpec host = oxatest::HostBuilder(OXA_TEST_64BIT ? "x86_64" : "default").Driver().Setup();
    const auto typed = Keys({{keys::PgUp, keys::Snap, keys::PgDn, keys::Down},
                             {keys::Down, keys::Down, keys::Down, keys::Right, keys::Right, keys::Right, keys::Enter},
                             keys::Typed("0000010B", {keys::Enter, keys::F6})});
    const ScreenResult result = PciExScreen(host, typed);
    // Page up from the first page shows the sixteenth, whose last row is
    // at byte 0xFC0.
    EXPECT_EQ(result.report, "|011");
    EXPECT_EQ(ConfigWrites(result.trace), std::vector<std::string>{"dword=15"});
    const ScreenResult escaped =
        PciExScreen(host, Keys({{keys::Enter}, keys::Typed("0000010B", {keys::Enter, keys::Esc})}));
    EXPECT_EQ(ConfigWrites(escaped.trace), std::vector<std::string>{});
}

TEST(RuxRawPci, FunctionWithoutPciExpressCapabilityWarnsFirst) {
    simhost::HostSpec host = oxatest::HostBuilder(OXA_TEST_64BIT ? "x86_64" : "default").Driver().Setup();
    for (auto& device : host.devices) {
        std::vector<simhost::CapabilitySpec> kept;
        for (const auto& capability : device.capabilities) {
            if (capability.kind != simhost::CapabilityKind::PciExpress) {
                kept.push_back(capability);
            }
        }
        device.capabilities = kept;
    }
    const ScreenResult result = PciExScreen(host, {keys::Snap, keys::Enter, keys::Snap, keys::Esc});
    EXPECT_EQ(result.report, "|100|010");
}

}  // namespace
