// Register scripts on an opened port of the default host: the text form
// through the public parse call (the steps it makes, the line and fault
// of a bad script, nothing run), and the executor's register, PHY,
// EEPROM, PCI and MSI-X steps against the gigabit model.
#include "tests/support/diagnode.h"

#include "diagnostics/src/tevoengine.h"

#include <string>
#include <vector>

namespace {

const OXA_STATUS kSyntax = 0xC86B8016u;
const OXA_STATUS kRegisterFailed = 0xC86B8001u;
const OXA_STATUS kAllocation = 0xC86A2013u;

struct Step {
    u32 Operation, Type, Offset, Value, Mask, Line;
    bool operator==(const Step& o) const {
        return Operation == o.Operation && Type == o.Type && Offset == o.Offset && Value == o.Value && Mask == o.Mask &&
               Line == o.Line;
    }
};

std::ostream& operator<<(std::ostream& out, const Step& s) {
    return out << "{" << s.Operation << "," << s.Type << ",0x" << std::hex << s.Offset << ",0x" << s.Value << ",0x"
               << s.Mask << std::dec << ",line " << s.Line << "}";
}

std::vector<Step> Steps(const ADAPTER_NODE* node) {
    std::vector<Step> steps;
    for (const _TEVO_REGISTER_SCRIPT_NODE* s = node->RegisterScript; s != NULL; s = s->Next) {
        steps.push_back({s->Operation, s->MemoryType, s->Offset, s->Value, s->Mask, s->Line});
    }
    return steps;
}

class Scripts : public oxatest::DiagNodeTest {
protected:
    void SetUp() override {
        oxatest::DiagNodeTest::SetUp();
        Open(oxatest::HostBuilder(OXA_TEST_64BIT ? "x86_64" : "default").Driver().Setup());
    }
    // Writes the text as the script file and parses it.
    OXA_STATUS Parse(const std::string& text, u32* line) {
        const std::string path = HostFile("script.txt");
        FILE* file = fopen(path.c_str(), "w");
        EXPECT_NE(file, nullptr);
        fputs(text.c_str(), file);
        fclose(file);
        return TevoParseScriptFile(node_, path.c_str(), line);
    }
    // Parses and runs; the failing offset, value and line come back.
    OXA_STATUS Run(const std::string& text, u32* offset = NULL, u32* value = NULL, u32* line = NULL) {
        u32 parsed = 0;
        EXPECT_EQ(Parse(text, &parsed), 0u) << "line " << parsed;
        return TevoTestRegistersFromScriptStructure(node_, offset, value, line);
    }
    u32 Csr(u32 offset) {
        u32 value = 0;
        EXPECT_EQ(OxaReadMacRegister32(node_->Handle, offset, &value), 0u);
        return value;
    }
    u16 Word(u32 index) {
        u16 value = 0;
        EXPECT_EQ(OxaReadEeprom16(node_->Handle, index, &value), 0u);
        return value;
    }
    static std::string Hex(u32 v) {
        char text[16];
        snprintf(text, sizeof(text), "0x%x", v);
        return text;
    }
};

TEST_F(Scripts, TextForms) {
    const u32 all = 0xFFFFFFFFu;
    const std::string comments = "# one\n#two\n\n\r\n  write csr 0x0 0x0\n# six\n";
    std::string longLine = "write csr 0x10 0x5";
    longLine.resize(255, ' ');
    longLine += "bogus\n";
    struct Case {
        const char* what;
        std::string text;
        OXA_STATUS status;
        u32 line;  // of the failure; 0 when the parse succeeds
        std::vector<Step> steps;
    } cases[] = {
        {"comments, blank and indented lines", comments, 0, 0, {}},
        {"a statement after six comment lines", comments + "bogus csr 0x0 0x0\n", kSyntax, 7, {}},
        {"two fields, not a delay", "read csr\n", kSyntax, 1, {}},
        {"three fields", "write csr 0x3800\n", kSyntax, 1, {}},
        {"five fields", "write csr 0x3800 0x1 mask\n", kSyntax, 1, {}},
        {"one field", "write\n", kSyntax, 1, {}},
        {"white space only after a tab", "\t \n", kSyntax, 1, {}},
        {"capital command after a good line",
         "write csr 0x8 0x1\nWrite csr 0x8 0x1\n",
         kSyntax,
         2,
         {{3, 1, 0x8, 1, all, 1}}},
        {"capital memory type", "read csr 0x8 0x0\nread CSR 0x8 0x0\n", kSyntax, 2, {{1, 1, 0x8, 0, all, 1}}},
        {"delay in the four-field form", "delay csr 0x0 0x0\n", kSyntax, 1, {}},
        {"unknown memory type", "read sram 0x0 0x0\n", kSyntax, 1, {}},
        {"delay", "delay 250\n", 0, 0, {{4, 1, 0, 250, all, 1}}},
        {"delay count from the word's digits",
         "delay 12us\ndelay us\n",
         0,
         0,
         {{4, 1, 0, 12, all, 1}, {4, 1, 0, 0, all, 2}}},
        {"six fields, tab first, prefixes optional",
         "\tcompare phy 10001 0x8000 mask 8000\n",
         0,
         0,
         {{2, 2, 0x10001, 0x8000, 0x8000, 1}}},
        {"every memory type",
         "read csr 1 0\nread phy 2 0\nread fifo 3 0\nread eeprom 4 0\nread flash 5 0\nread pci 6 0\nread msix 7 0\n",
         0,
         0,
         {{1, 1, 1, 0, all, 1},
          {1, 2, 2, 0, all, 2},
          {1, 3, 3, 0, all, 3},
          {1, 4, 4, 0, all, 4},
          {1, 5, 5, 0, all, 5},
          {1, 6, 6, 0, all, 6},
          {1, 7, 7, 0, all, 7}}},
        {"a long line is read as two", longLine, kSyntax, 2, {{3, 1, 0x10, 5, all, 1}}},
        {"a word of eight characters", "compares csr 0x0 0x0\n", kSyntax, 1, {}},
        {"a long memory type word", "read eeproms 0x0 0x0\n", kSyntax, 1, {}},
        {"a long ignored word", "write csr 0x0 0x0 longmask 0x1\n", kSyntax, 1, {}},
    };
    for (const Case& c : cases) {
        u32 line = 0;
        EXPECT_EQ(Parse(c.text, &line), c.status) << c.what;
        EXPECT_EQ(line, c.line) << c.what;
        EXPECT_EQ(Steps(node_), c.steps) << c.what;
    }
}

TEST_F(Scripts, ParseFailsToAllocate) {
    u32 line = 0;
    Global_OxaAllocationsBeforeFailure = 1;
    Global_OxaFailAllocations = 1;
    const OXA_STATUS status = Parse("read csr 0x8 0x0\nread csr 0xC 0x0\n", &line);
    Global_OxaFailAllocations = 0;
    Global_OxaAllocationsBeforeFailure = 0;
    EXPECT_EQ(status, kAllocation);
    EXPECT_EQ(line, 2u);
    EXPECT_EQ(Steps(node_).size(), 1u) << "the first step stays";
}

TEST_F(Scripts, EmptyListTouchesNothing) {
    u32 offset = 7;
    EXPECT_EQ(Run("# nothing\n", &offset), 0u);
    EXPECT_EQ(offset, 7u);
}

TEST_F(Scripts, MaskedWriteChangesOnlyItsBits) {
    EXPECT_EQ(Run("write csr 0x5400 0x12345678\nwrite csr 0x5400 0xABCDEF00 mask 0x0000FF00\n"), 0u);
    EXPECT_EQ(Csr(0x5400), 0x1234EF78u);
}

TEST_F(Scripts, PhyPageAndMaskedCompare) {
    u16 reg = 0;
    ASSERT_EQ(OxaReadPhyRegister16Ex(node_->Handle, 1, 1, &reg), 0u);
    const u32 bit15 = reg & 0x8000u;
    // The other bits differ and are not looked at.
    EXPECT_EQ(Run("compare phy 0x10001 " + Hex(bit15 | (~reg & 0x7FFFu)) + " mask 0x8000\n"), 0u);
    u32 offset = 0, value = 0, line = 0;
    EXPECT_EQ(Run("compare phy 0x10001 " + Hex(bit15 ^ 0x8000u) + " mask 0x8000\n", &offset, &value, &line),
              kRegisterFailed);
    EXPECT_EQ(offset, 0x10001u);
    EXPECT_EQ(value, reg);
    EXPECT_EQ(line, 1u);
    // A 16-bit register never matches an expected value above 0xFFFF.
    EXPECT_EQ(Run("compare phy 0x10001 " + Hex(0x10000u | reg) + "\n"), kRegisterFailed);
}

TEST_F(Scripts, MsixKeepsTheCurrentValueAndWidth) {
    EXPECT_EQ(Run("compare msix 0x0 0x1 mask 0x1\n"), 0u) << "width 0 matches";
    const u32 ral = Csr(0x5400);
    EXPECT_EQ(Run("read csr 0x5400 0x0\ncompare msix 0x0 " + Hex(ral) + " mask 0xFFFF0000\n"), 0u);
    u32 value = 0, line = 0;
    EXPECT_EQ(Run("read csr 0x5400 0x0\ncompare msix 0x0 " + Hex(~ral) + " mask 0x80000000\n", NULL, &value, &line),
              kRegisterFailed);
    EXPECT_EQ(value, ral);
    EXPECT_EQ(line, 2u);
}

TEST_F(Scripts, FailedCompareStopsTheRun) {
    const u32 before = Csr(0x5400);
    u32 offset = 0, value = 0, line = 0;
    EXPECT_EQ(Run("# header\nread csr 0x5400 0x0\ncompare csr 0x5400 " + Hex(before ^ 1u) + "\nwrite csr 0x5400 0x0\n",
                  &offset, &value, &line),
              kRegisterFailed);
    EXPECT_EQ(offset, 0x5400u);
    EXPECT_EQ(value, before);
    EXPECT_EQ(line, 3u);
    EXPECT_EQ(Csr(0x5400), before) << "the write after the failure is not made";
    // The list stays: the same run fails the same way.
    EXPECT_EQ(TevoTestRegistersFromScriptStructure(node_, NULL, NULL, NULL), kRegisterFailed);
}

TEST_F(Scripts, EepromWriteLeavesTheChecksum) {
    const u16 checksum = Word(0x3F);
    EXPECT_EQ(Run("write eeprom 0x30 0x1234\ncompare eeprom 0x30 0x1234\n"), 0u);
    EXPECT_EQ(Word(0x30), 0x1234u);
    EXPECT_EQ(Word(0x3F), checksum);
}

TEST_F(Scripts, PciCompareReadsTheFunction) {
    const u32* w = reinterpret_cast<const u32*>(&node_->Location);
    u32 id = 0;
    ASSERT_EQ(OxaReadPciConfig32(w[0], w[1], w[2], w[3], 0, &id), 0u);
    EXPECT_EQ(Run("compare pci 0x0 " + Hex(id) + "\n"), 0u);
    EXPECT_EQ(Run("compare pci 0x0 " + Hex(id ^ 0x10000u) + "\n"), kRegisterFailed);
}

TEST_F(Scripts, CompareOfARefusedAccessFails) {
    u8 byte = 0;
    ASSERT_NE(OxaReadFlash8(node_->Handle, 0xFFFFFF00u, &byte), 0u) << "the fixture needs a refused read";
    u32 offset = 0, line = 0;
    // The value an earlier step left (0) is not what was read.
    EXPECT_EQ(Run("write msix 0x0 0x0\ncompare flash 0xFFFFFF00 0x0\n", &offset, NULL, &line), kRegisterFailed);
    EXPECT_EQ(offset, 0xFFFFFF00u);
    EXPECT_EQ(line, 2u);
}

TEST_F(Scripts, TheListIsFreedByTheNextParseAndTheRelease) {
    u32 line = 0;
    ASSERT_EQ(Parse("read csr 0x8 0x0\nread csr 0xC 0x0\n", &line), 0u);
    const u32 live = Global_OxaLiveAllocations;
    ASSERT_EQ(Parse("read csr 0x10 0x0\n", &line), 0u);
    EXPECT_EQ(Global_OxaLiveAllocations, live - 1);
    EXPECT_EQ(Steps(node_), (std::vector<Step>{{1, 1, 0x10, 0, 0xFFFFFFFFu, 1}}));
    EXPECT_EQ(TevoReleaseAdapter(node_), 0u);
    EXPECT_EQ(node_->RegisterScript, nullptr);
}

}  // namespace
