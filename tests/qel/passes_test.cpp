// The inventory and the update pass's EEPROM and VPD work in this process on
// simulated zqj ports: family discovery from EEPROM fixtures, the EEPROM
// text image, the preserve list and the rewrite with its failures, the VPD
// update, judged by the records, the EEPROM words and the log.
#include "access/src/device_i.h"
#include "inventory/qel/qel.h"
#include "inventory/vpd/vpd.h"
#include "tests/qel/vpd_region.h"
#include "tests/support/core.h"
#include "tests/tarvolin/zqj_host.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using oxatest::Contains;
using qeltest::Key;
using qeltest::Region;
using qeltest::RegionWords;
using tarvtest::Word;

// The code under test runs in the test's own process and works through globals: config_list goes
// in, inventory_list comes out and fpLog takes the log. A test lays out a port with Make, reads it
// with Inventoried, calls an update function and then compares Words and Log.
class QelPassTest : public oxatest::CoreHostTest {
protected:
    void SetUp() override {
        CoreHostTest::SetUp();
        QelResetSettings();
        inventory_list.clear();
        // Opened once per test and not by Make, so the log keeps growing across the cases of a
        // loop. A check that a text is absent must therefore run before any case that may write
        // it.
        fpLog = fopen(LogPath().c_str(), "w");
    }
    void TearDown() override {
        QelResetSettings();
        inventory_list.clear();
        CoreHostTest::TearDown();
    }
    std::string LogPath() const { return work_.Path() + "/qel.log"; }
    std::string Log() const {
        // The log is read back through a second open of the file, which sees only what has left
        // the stdio buffer, so the flush has to come first.
        fflush(fpLog);
        return oxatest::ReadFile(LogPath());
    }
    std::string WorkFile(const std::string& name) const { return work_.Path() + "/" + name; }
    // A zqj port whose EEPROM holds the words (checksum sealed); edit
    // changes the host further.
    void Make(std::vector<Word> words, const std::function<void(simhost::HostSpec&)>& edit = nullptr) {
        simhost::HostSpec setup = tarvtest::ZqjHost(tarvtest::Zqj(std::move(words)));
        // Set before edit runs, so that a test can still override it.
        setup.driver.loaded = true;
        if (edit) {
            edit(setup);
        }
        // The EEPROM file of an earlier port goes first, so that a test calling Make several times
        // starts each time from the words it passes and not from what an update left behind.
        std::remove(HostFile("eeprom.bin").c_str());
        MakeHost(setup);
        // A failing ASSERT returns from Make only; the calling test goes on, with the failure
        // recorded.
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    }
    // A record for the port's identifiers with this family.
    static config_item Record(const char* family = "14.0.1") {
        config_item c;
        c.vendor = 0x8086;
        c.device = 0x105E;
        // A subvendor of 0xFFFF matches whatever the port has; the last case of FamilyDiscovery
        // depends on it.
        c.subvendor = 0xFFFF;
        c.subdevice = 0xFFFF;
        c.revision = 0xFF;
        c.family.FromString(family);
        // Counted in words, like eepidoffset. The images written by the rewrite tests that succeed
        // end at word 0x1FF, so a VPD region made here lies outside what they cover.
        c.vpdoffset = 0x300;
        c.image = "boot.flb";
        c.eepid = 0x1234;
        c.eepidoffset = 0x100;
        return c;
    }
    // The inventory of the port under these records: its one record.
    inventory_item Inventoried(const std::vector<config_item>& records) {
        // Replaces the records of any earlier call. The size check below also holds on repeated
        // calls within a test, so Inventory has to start its list anew and not append to it.
        config_list = records;
        EXPECT_EQ(Inventory(), 0);
        EXPECT_EQ(inventory_list.size(), 1u);
        // With an empty list the expectation above has already failed; the default item only keeps
        // the test from indexing an empty vector.
        return inventory_list.empty() ? inventory_item() : inventory_list[0];
    }
    std::vector<uint16_t> Words() const { return tarvtest::EepromWords(host_); }
    // An EEPROM text image of the words, eight to a line.
    void Image(const std::vector<uint16_t>& words, const std::string& name = "image.eep") const {
        std::string text = "; EEPROM image\n";
        // The loader refuses a line of fewer than eight numbers, so the word count has to be a
        // multiple of eight: 0x200 words make 64 full lines.
        for (size_t i = 0; i < words.size(); i++) {
            char number[8];
            snprintf(number, sizeof(number), "%04X%c", words[i], i % 8 == 7 ? '\n' : ' ');
            text += number;
        }
        oxatest::WriteFile(WorkFile(name), text);
    }
    oxatest::TempDir work_{"qelpass"};
};

TEST_F(QelPassTest, FamilyDiscovery) {
    // Word 0x2F is the pointer to the VPD region. Without it the region's words would be in the
    // EEPROM but not be found.
    auto v0 = [](const std::string& data) {
        std::vector<Word> words = RegionWords(Region("Kavex", {{"V0", data}}, {}));
        words.push_back({0x2F, qeltest::kRegionStart});
        return words;
    };
    config_item pxe = Record("15.0.0");
    // The port has no such version, so this record cannot lend its family 15.0.0 and the result
    // falls back to the synthesized 1.0.0.
    pxe.pxe.FromString("1.3.2");
    config_item otherSubvendor = Record("16.0.0");
    otherSubvendor.subvendor = 0x1234;
    config_item anySubvendor = Record("17.0.0");
    // Stands before the exact match in the list. Both fit the port, and the expected 17.0.0 shows
    // that list order decides, not how specific a record is; otherSubvendor is passed over
    // although it comes first.
    config_item exactSubvendor = Record("18.0.0");
    exactSubvendor.subvendor = 0x8086;
    const struct {
        const char* what;
        std::vector<Word> words;
        std::vector<config_item> records;
        const char* family;
        // Stays false for the blank region: a pointer in word 0x2F is not enough without contents
        // behind it.
        bool hasVpd;
        // Depends on the FFV prefix: the first two cases yield the same family 14.0.12, but only
        // the one with the prefix counts as compliant.
        bool compliant;
        const char* logged;
    } cases[] = {
        {"FFV and a family", v0("FFV14.0.12"), {Record()}, "14.0.12", true, true, "FFV prefix found"},
        {"family alone", v0("14.0.12"), {Record()}, "14.0.12", true, false, "No FFV prefix found"},
        {"no VPD, versions of a record",
         {},
         {Record("15.1.0")},
         "15.1.0",
         false,
         false,
         "Family version deduced from config file: 15.1.0\n"},
        {"no VPD, an absent version against a configured one",
         {},
         {pxe},
         "1.0.0",
         false,
         false,
         "Family version synthesized: 1.0.0\n"},
        {"blank region",
         {{0x2F, qeltest::kRegionStart}},
         {Record("15.2.0")},
         "15.2.0",
         false,
         false,
         "The VPD region in this device was blank.\n"},
        {"SUBVENDOR FFFF matches, first record wins",
         {},
         {otherSubvendor, anySubvendor, exactSubvendor},
         "17.0.0",
         false,
         false,
         "Family version deduced from config file: 17.0.0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(c.words);
        const inventory_item item = Inventoried(c.records);
        EXPECT_EQ(item.family.ToString(), c.family);
        EXPECT_EQ(item.hasVpd, c.hasVpd);
        EXPECT_EQ(item.vpdCompliant, c.compliant);
        EXPECT_TRUE(Contains(Log(), c.logged)) << Log();
        EXPECT_EQ(item.mac, "001B21000001");
        EXPECT_EQ(item.adapterNumber, 1u);
    }
}

// The identifier from the record's offset, and a flash-status read that
// fails counting the flash as enabled.
TEST_F(QelPassTest, EepromIdentifierAndFlashStatus) {
    // The identifier spans two words, the high half first: 0x1234 at the record's offset 0x100 and
    // 0x5678 after it give 0x12345678.
    Make({{0x100, 0x1234}, {0x101, 0x5678}});
    inventory_item item = Inventoried({Record()});
    EXPECT_EQ(item.eepromId, 0x12345678u);
    EXPECT_TRUE(Contains(Log(), "EEPROM ID is 12345678\n")) << Log();
    EXPECT_FALSE(item.flashDisabled);

    // Bits 10 and 11 of word 0x24 are set here, and the port is then reported with its flash
    // disabled.
    Make({{0x24, 0x0C00}});
    item = Inventoried({Record()});
    EXPECT_TRUE(item.flashDisabled);
    EXPECT_TRUE(Contains(Log(), "Flash is disabled? YES\n"));
}

TEST_F(QelPassTest, EepromTextImage) {
    // These 39 characters are padded with blanks in the last two cases, so only the line length
    // differs between the accepted 1023 and the refused 1024.
    const std::string line = "0001 0002 0003 0004 0005 0006 0007 0008";
    const struct {
        const char* what;
        std::string text;
        bool ok;
        // The word number in a parsing error is the index at which the bad line starts: two good
        // lines fill words 0 to 15, so the line of seven numbers is reported at word 16.
        const char* error;
        // Numbers are hexadecimal and keep their low 16 bits, so 12345 becomes 0x2345. Text after
        // the eighth number of a line is ignored.
        std::vector<uint16_t> words;
    } cases[] = {
        {"comments, empty lines, a last line without end",
         "; head\n\n" + line + "\r\n;x\n1 2 3 4 5 6 7 12345 trailing text",
         true,
         "",
         {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 0x2345}},
        {"seven numbers",
         line + "\n" + line + "\n1 2 3 4 5 6 7\n" + line + "\n",
         false,
         "Parsing error at word 16",
         {}},
        {"no words", "; nothing\n\n", false, "EEPROM parsing error", {}},
        {"empty file", "", false, "EEPROM parsing error", {}},
        {"line of 1023 characters",
         line + std::string(1023 - line.size(), ' ') + "\n",
         true,
         "",
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"line of 1024 characters",
         line + std::string(1024 - line.size(), ' ') + "\n",
         false,
         "EEPROM parsing error",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        oxatest::WriteFile(WorkFile("t.eep"), c.text);
        // Starts with a stray word, so a loader that appended to the caller's vector instead of
        // replacing its contents would fail the comparison.
        std::vector<u16> image = {9};
        std::string error;
        EXPECT_EQ(LoadEEPROMTextFile(WorkFile("t.eep").c_str(), &image, &error), c.ok);
        EXPECT_EQ(error, c.error);
        if (c.ok) {
            EXPECT_EQ(image, std::vector<u16>(c.words.begin(), c.words.end()));
        }
    }
    std::vector<u16> image;
    std::string error;
    EXPECT_FALSE(LoadEEPROMTextFile(WorkFile("none.eep").c_str(), &image, &error));
    EXPECT_EQ(error, "File not found: " + WorkFile("none.eep"));
}

// The fixture of the preserve list: live sections behind every pointer
// the list names, an image whose sections lie elsewhere.
struct PreserveFixture {
    std::vector<Word> live;
    // The filler 0xAAAA differs from the values given to the live sections, so a word that was
    // wrongly kept, or wrongly left alone, shows in the comparison.
    std::vector<uint16_t> image = std::vector<uint16_t>(0x200, 0xAAAA);
    PreserveFixture() {
        // The header as the port has it (the zqj driver forces bits of
        // words 0x19 and 0x1B, the size word is the part's), its words
        // from 0x40 all new.
        std::fill(image.begin(), image.begin() + 0x40, 0);
        image[0x00] = 0x1B00;
        image[0x01] = 0x0021;
        image[0x02] = 0x0100;
        image[0x12] = 0x5001;
        image[0x24] = 0x0400;
        // pointer word, live section, image section
        const uint16_t sections[][3] = {{0x07, 0x100, 0x180}, {0x08, 0x110, 0x190}, {0x09, 0x120, 0x1A0},
                                        {0x0A, 0x130, 0x1B0}, {0x17, 0x140, 0x1C0}, {0x27, 0x150, 0x1D0},
                                        {0x28, 0x160, 0x1E0}, {0x37, 0x170, 0x1F0}};
        for (const auto& s : sections) {
            live.push_back({s[0], s[1]});
            image[s[0]] = s[2];
            for (uint16_t i = 0; i < 10; i++) {
                // Each live word tells its origin: 0x5000 plus the pointer word times 16 plus the
                // index. Word 1 of the section behind pointer 0x09 is 0x5091, the value the log
                // check looks for.
                live.push_back({static_cast<uint32_t>(s[1] + i), static_cast<uint16_t>(0x5000 + s[0] * 0x10 + i)});
            }
        }
        // Bit 8 of word 1 of sections 0x07 (live set, image clear) and
        // 0x08 (live clear, image set).
        Set(0x101, 0x5171);
        Set(0x111, 0x0000);
        // The filler 0xAAAA has bit 8 clear, so word 0x181 needs no edit; 0xABAA is the same
        // filler with that bit set.
        image[0x191] = 0xABAA;
        // iSCSI block: 7 bytes live (4 words), room for 8 in the image.
        Set(0x141, 7);
        // Word 1 of this section is its length in bytes, counted from the section's start. 7 bytes
        // round up to 4 words and 8 bytes are 4 words, so the live block just fits; the 9 bytes of
        // the failure case would need 5.
        image[0x1C1] = 8;
        for (uint32_t w = 0x30; w <= 0x3B; w++) {
            // Word 0x37 is a section pointer that the loop above has already entered, and a second
            // entry would conflict with it. Neither 0x36 nor 0x37 is among the words whose live
            // values are kept.
            if (w != 0x36 && w != 0x37) {
                live.push_back({w, static_cast<uint16_t>(0x3000 + w)});
            }
        }
    }
    // Changes an existing entry in place, so that an offset is not listed twice with different
    // values; only an unknown offset is appended.
    void Set(uint32_t word, uint16_t value) {
        for (Word& w : live) {
            if (w.offset == word) {
                w.value = value;
                return;
            }
        }
        live.push_back({word, value});
    }
};

TEST_F(QelPassTest, PreserveListKeepsTheLiveValues) {
    PreserveFixture f;
    Make(f.live);
    Image(f.image);
    // Read back from the port and not taken from f.live, because the port also holds the sealed
    // checksum and the header bits forced by the driver.
    const std::vector<uint16_t> before = Words();
    config_item config = Record();
    config.eep = WorkFile("image.eep");
    const inventory_item item = Inventoried({config});
    std::string error;
    ASSERT_EQ(QELUpdateEEPROM(item, config, &error), 0) << error;
    const std::vector<uint16_t> after = Words();
    // Begins as the plain image, and the lines below put the kept live values over it. Section
    // words left out there, such as 0x1D9, must still hold the image's filler, so copying too much
    // fails as well as copying too little.
    std::vector<uint16_t> expected = f.image;
    // The destination comes first, the reverse of the fixture's table, which lists the live
    // section before the image section.
    auto keep = [&](uint32_t to, uint32_t from, uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            expected[to + i] = before[from + i];
        }
    };
    // Only bit 8 follows the live word and the other bits stay the image's: 0x181 goes from 0xAAAA
    // to 0xABAA, and 0x191 from 0xABAA to 0xAAAA.
    expected[0x181] = static_cast<uint16_t>(expected[0x181] | 0x100);
    expected[0x191] = static_cast<uint16_t>(expected[0x191] & ~0x100);
    keep(0x30, 0x30, 6);
    keep(0x38, 0x38, 4);
    // The count comes from the live length, 7 bytes or 4 words. The length word is among them, so
    // 0x1C1 ends up as 7 and not the image's 8.
    keep(0x1C0, 0x140, 4);
    // This section and the next keep words 1 to 3 only; their word 0 comes from the image.
    keep(0x1A1, 0x121, 3);
    keep(0x1B1, 0x131, 3);
    keep(0x1F0, 0x170, 6);
    keep(0x1E0, 0x160, 6);
    keep(0x1D0, 0x150, 9);
    // The checksum depends on the merged words, so it is taken from the result here and judged by
    // the sum over the whole EEPROM below.
    expected[0x3F] = after[0x3F];
    EXPECT_EQ(std::vector<uint16_t>(after.begin(), after.begin() + 0x200), expected);
    EXPECT_EQ(tarvtest::ChecksumSum(after), tarvtest::kChecksumSum);
    // The image ends at word 0x1FF, and what lies beyond it must not change.
    EXPECT_EQ(std::vector<uint16_t>(after.begin() + 0x200, after.end()),
              std::vector<uint16_t>(before.begin() + 0x200, before.end()));
    // Only differing words written; every kept word is logged with its
    // value, but the counted (indirect) block's words, the iSCSI secrets
    // among them, are masked.
    const std::string log = Log();
    size_t writes = 0;
    for (size_t at = log.find("Wrote "); at != std::string::npos; at = log.find("Wrote ", at + 1)) {
        writes++;
    }
    size_t differing = 0;
    for (uint32_t i = 0; i < 0x200; i++) {
        // The checksum word is left out and added separately below, since it is written only when
        // its value changes.
        differing += before[i] != expected[i] && i != 0x3F ? 1 : 0;
    }
    EXPECT_EQ(writes, differing + (before[0x3F] != expected[0x3F] ? 1 : 0));
    char clear[80];
    // Builds the line as it would read unmasked, with the live value 0x5170, to prove that it does
    // not appear.
    snprintf(clear, sizeof(clear), "PreserveRange: new word moved from offset 140 to 1c0: %x\n", before[0x140]);
    EXPECT_FALSE(Contains(log, clear)) << log;
    EXPECT_TRUE(Contains(log, "PreserveRange: new word moved from offset 140 to 1c0: ****\n")) << log;
    EXPECT_TRUE(Contains(log, "PreserveRange: new word moved from offset 121 to 1a1: 5091\n"));
}

TEST_F(QelPassTest, PreserveListFailures) {
    // The offsets sit just past the limits of a 0x200-word image. Six words from 0x1FC would run
    // to 0x201, and word 1 of a section at 0x1FF is 0x200. The oversized image has 1032 words, 129
    // full lines, so it parses and fails on its size alone. An erased pointer is an error in the
    // image but not in the port.
    const struct {
        const char* what;
        std::function<void(PreserveFixture&)> edit;
        int result;
        const char* error;
    } cases[] = {
        {"live pointer erased leaves its entry out", [](PreserveFixture& f) { f.Set(0x28, 0xFFFF); }, 0, ""},
        {"live iSCSI block longer than the image's", [](PreserveFixture& f) { f.Set(0x141, 9); }, 6,
         "PreserveRange: Insufficient buffer space"},
        {"image section beyond the image", [](PreserveFixture& f) { f.image[0x37] = 0x1FC; }, 6,
         "PreserveRange: offset beyond the image"},
        {"bit beyond the image", [](PreserveFixture& f) { f.image[0x07] = 0x1FF; }, 6,
         "PreserveBit: offset beyond the image"},
        {"image pointer erased", [](PreserveFixture& f) { f.image[0x09] = 0xFFFF; }, 6,
         "PreserveRange: NULL section pointer!"},
        {"image larger than the EEPROM", [](PreserveFixture& f) { f.image.resize(1032, 0x1111); }, 6,
         "EEPROM image larger than the EEPROM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PreserveFixture f;
        // Has to precede Make and Image, as an edit may change either the live words or the image.
        c.edit(f);
        Make(f.live);
        Image(f.image);
        const std::vector<uint16_t> before = Words();
        config_item config = Record();
        config.eep = WorkFile("image.eep");
        const inventory_item item = Inventoried({config});
        std::string error;
        EXPECT_EQ(QELUpdateEEPROM(item, config, &error), c.result);
        EXPECT_EQ(error, c.error);
        if (c.result != 0) {
            // The whole image is checked before anything is written, so a refused one leaves no
            // trace.
            EXPECT_EQ(Words(), before);
        } else {
            // With the live pointer erased nothing is copied, so the image's filler stays where
            // the live value 0x5280 would otherwise have been kept.
            EXPECT_EQ(Words()[0x1E0], 0xAAAA);
        }
    }
}

// A rewrite that fails part way leaves the EEPROM as it was and says where;
// a read that fails writes nothing; a node found again at another place,
// or of another model, is never written.
TEST_F(QelPassTest, RewriteFailures) {
    PreserveFixture f;
    config_item config = Record();
    config.eep = WorkFile("image.eep");

    // Words below 0x100 can still be written, and some of them differ, so the rewrite has already
    // changed the EEPROM when it fails. The comparison with before shows that those words were put
    // back.
    Make(f.live, [](simhost::HostSpec& h) { h.devices[0].eepromUnwritableFrom = 0x100; });
    Image(f.image);
    std::vector<uint16_t> before = Words();
    inventory_item item = Inventoried({config});
    std::string error;
    EXPECT_EQ(QELUpdateEEPROM(item, config, &error), 6);
    EXPECT_EQ(error, "EEPROM write failed at word 0x100");
    EXPECT_EQ(Words(), before);

    Make(f.live, [](simhost::HostSpec& h) { h.devices[0].gigabitFaults.withholdGrant = true; });
    before = Words();
    item = Inventoried({config});
    error.clear();
    // Word 0x7 is the lowest one that differs, 0x100 in the port against 0x180 in the image,
    // because the fixture gives the header words before it as the port has them.
    EXPECT_EQ(QELUpdateEEPROM(item, config, &error), 6);
    // The part's reads need no grant here: the first write fails.
    EXPECT_EQ(error, "EEPROM write failed at word 0x7");
    EXPECT_EQ(Words(), before);

    Make(f.live);
    before = Words();
    item = Inventoried({config});
    for (const auto& change : std::vector<std::function<void(inventory_item&)>>{
             [](inventory_item& i) { i.location ^= 1; }, [](inventory_item& i) { i.info.SubsystemId ^= 1; }}) {
        // Works on a copy, so that each change is tried alone against an otherwise correct item.
        inventory_item other = item;
        change(other);
        error.clear();
        EXPECT_EQ(QELUpdateEEPROM(other, config, &error), 6);
        EXPECT_EQ(error, "GetNthAdapter or InitializeAdapter failed in UpdateEEPROM");
        error.clear();
        // The two passes have their own result codes: 6 for the EEPROM and 7 for the VPD.
        EXPECT_EQ(UpdateVPD(other, config, &error), 7);
        EXPECT_EQ(error, "GetNthAdapter or InitializeAdapter failed in UpdateVPD");
    }
    EXPECT_EQ(Words(), before);
}

// An EEPROM rewrite that fails is the adapter's failure and no VPD is
// written into the half-made EEPROM; one that succeeds is followed by the
// family in the VPD even when the family already matches.
TEST_F(QelPassTest, EepromRewriteThenVpd) {
    PreserveFixture f;
    config_item config = Record();
    config.eep = WorkFile("image.eep");
    const struct {
        const char* what;
        // The value -1 sets no limit, so the rewrite goes through.
        int unwritableFrom;
        int result;
        const char* message;
    } cases[] = {
        {"write fails", 0x100, 6, "Update Failed [EEPROM write failed at word 0x100]."},
        {"rewritten", -1, 0, "Update Succeeded."},
    };
    // The failing case has to stay first: it checks that the log has no line about a VPD update,
    // and the log still holds the lines of earlier cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(f.live, [&](simhost::HostSpec& h) { h.devices[0].eepromUnwritableFrom = c.unwritableFrom; });
        Image(f.image);
        const std::vector<uint16_t> before = Words();
        const inventory_item item = Inventoried({config});
        FILE* report = fopen(WorkFile("report.xml").c_str(), "w");
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(UpdateDevice(item, config, report, false, false, true), c.result);
        // Closing writes out the buffered report before it is read back.
        fclose(report);
        EXPECT_TRUE(Contains(oxatest::ReadFile(WorkFile("report.xml")), c.message))
            << oxatest::ReadFile(WorkFile("report.xml"));
        const std::string log = Log();
        if (c.result != 0) {
            EXPECT_EQ(Words(), before);
            EXPECT_FALSE(Contains(log, "About to update the VPD"));
        } else {
            EXPECT_TRUE(Contains(log, "VPD update succeeded.\n")) << log;
            // The image holds 0 in word 0x2F, so the configured offset found here was put there by
            // the VPD step after the rewrite.
            EXPECT_EQ(Words()[0x2F], config.vpdoffset);
        }
    }
}

TEST_F(QelPassTest, UpdateVpd) {
    auto withRegion = [](const std::vector<Key>& ro) {
        std::vector<Word> words = RegionWords(Region("Old name", ro, {}));
        words.push_back({0x2F, qeltest::kRegionStart});
        return words;
    };
    const struct {
        const char* what;
        std::vector<Word> words;
        const char* family;
        uint16_t pointer;  // word 0x2F afterwards
        // The field is 16 bytes long, filled up with zeros: 15.0.10 takes 7 and leaves 9, and with
        // the FFV prefix it takes 10 and leaves 6. The explicit lengths keep the zeros in the
        // string.
        std::string v0;
        bool created;  // identifier string and MN made by qel
    } cases[] = {
        {"no VPD: made at the configured offset",
         {},
         "14.0.1",
         0x300,
         std::string("14.0.1") + std::string(10, '\0'),
         true},
        {"blank region: made at its pointer",
         {{0x2F, qeltest::kRegionStart}},
         "15.0.10",
         qeltest::kRegionStart,
         std::string("15.0.10") + std::string(9, '\0'),
         true},
        {"V0 changed, FFV kept", withRegion({{"V0", "FFV14.0.1" + std::string(7, '\0')}}), "15.0.10",
         qeltest::kRegionStart, "FFV15.0.10" + std::string(6, '\0'), false},
        {"V0 changed, not compliant", withRegion({{"V0", std::string("14.0.1") + std::string(10, '\0')}}), "15.0.10",
         qeltest::kRegionStart, std::string("15.0.10") + std::string(9, '\0'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(c.words);
        // The item describes the port as found, under the default record, while config below
        // carries the family to be written.
        const inventory_item item = Inventoried({Record()});
        config_item config = Record(c.family);
        std::string error;
        ASSERT_EQ(UpdateVPD(item, config, &error), 0) << error;
        EXPECT_TRUE(Contains(Log(), "VPD modification succeeded.\n"));
        EXPECT_EQ(Words()[0x2F], c.pointer);
        // Changing the VPD and its pointer alters the sum, so the checksum must have been sealed
        // again.
        EXPECT_EQ(tarvtest::ChecksumSum(Words()), tarvtest::kChecksumSum);

        OXA_ADAPTER_HANDLE adapter = nullptr;
        // Reads the result back through a handle of its own, so the check rests on the stored
        // region and not on what the update reported.
        ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 1, 0, 0), 0, 0, 0, nullptr, &adapter,
                                       OXA_INIT_COMMAND_REGISTER | OXA_INIT_NVM_SETUP),
                  0u);
        VPD_IMAGE* image = new VPD_IMAGE;
        ASSERT_EQ(LoadVPD(adapter, image), VPD_SUCCESS);
        VPD_FIELD field;
        const char v0[2] = {'V', '0'};
        ASSERT_EQ(FindVPDField(image, VPD_FIELD_READ_ONLY_KEY, v0, &field), VPD_SUCCESS);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(field.data), field.length), c.v0);
        const char mn[2] = {'M', 'N'};
        const bool hasMn = FindVPDField(image, VPD_FIELD_READ_ONLY_KEY, mn, &field) == VPD_SUCCESS;
        // The regions laid down by withRegion have only V0, so MN appears just where the update
        // made the region itself; an update of an existing region must not add it.
        EXPECT_EQ(hasMn, c.created);
        if (hasMn) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(field.data), field.length), "1028");
            // The identifier string is looked up by its type and has no two-letter key, hence the
            // zeros.
            const char none[2] = {0, 0};
            ASSERT_EQ(FindVPDField(image, VPD_FIELD_STRING, none, &field), VPD_SUCCESS);
            // The field may be longer than the name, so only its first characters are compared; a
            // field shorter than the name still fails.
            EXPECT_EQ(
                std::string(reinterpret_cast<const char*>(field.data), field.length).substr(0, item.branding.size()),
                item.branding);
        }
        delete image;
        OxaReleaseAdapter(adapter);
    }

    // A step that fails: the configured offset holds data.
    Make({{0x300, 0x1234}});
    // This port has no pointer in word 0x2F, so the update has to create a region at 0x300, and it
    // refuses to write over the word found there.
    const inventory_item item = Inventoried({Record()});
    std::string error;
    EXPECT_EQ(UpdateVPD(item, Record(), &error), 7);
    EXPECT_EQ(error, "CreateVPD failed with code " + std::to_string(VPD_ERROR_REGION_NOT_EMPTY));
}

// Attribute values and the message text reach the reports escaped, and
// the documents stay valid.
TEST_F(QelPassTest, ReportsEscapeTheirTexts) {
    inventory_item item;
    item.info = {0x8086, 0x105E, 0x8086, 0x115E, 0x06};
    item.location = 0x0201;  // bus 1, device 2, function 0
    item.branding = "Dual \"A&B\" <port>";
    item.family.FromString("14.0.1");
    item.adapterNumber = 1;
    const std::string path = WorkFile("qeli.xml");
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(WriteInventoryReport(file, {item}));
    fclose(file);
    const std::string display = "display=\"Dual &quot;A&amp;B&quot; &lt;port&gt;\"";
    EXPECT_TRUE(Contains(oxatest::ReadFile(path), "bus=\"1\" device=\"2\" function=\"0\" " + display + ">\n"))
        << oxatest::ReadFile(path);
    std::string message;
    EXPECT_TRUE(oxatest::XmlValid(path, oxatest::SourcePath("inventory/schemas/qeli.xsd"), &message)) << message;

    // An EEPROM image that is not there, named with markup.
    config_item config = Record();
    // No such file exists, so the name itself ends up in the error text and has to be escaped
    // inside the message element.
    config.eep = "a&b<c>.eep";
    const std::string xpath = WorkFile("qelx.xml");
    file = fopen(xpath.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // UpdateDevice writes only its own part of the report. The test supplies the root element here
    // and the closing lines afterwards, without which the schema check could not pass.
    fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QRMExecution lang=\"en\">\n", file);
    Make({});
    item = Inventoried({config});
    // Set after the inventory, so that the update report too gets a device name with markup in it.
    item.branding = "Dual \"A&B\" <port>";
    EXPECT_EQ(UpdateDevice(item, config, file, false, false, true), 6);
    fputs("  <RebootRequired>1</RebootRequired>\n</QRMExecution>\n", file);
    fclose(file);
    EXPECT_TRUE(Contains(oxatest::ReadFile(xpath),
                         "<Message id=\"6\">Update Failed [File not found: a&amp;b&lt;c&gt;.eep].</Message>"))
        << oxatest::ReadFile(xpath);
    EXPECT_TRUE(oxatest::XmlValid(xpath, oxatest::SourcePath("inventory/schemas/qelx.xsd"), &message)) << message;
}

// The update pass rewrites the EEPROM image of the one fixed model only,
// and only when the identifier differs.
TEST_F(QelPassTest, EepromUpdateDecision) {
    // Built by hand, as the decision depends only on the item and the record and needs no port.
    inventory_item item;
    item.info = {0x8086, 0x10F8, 0x8086, 0x000C, 0x01};
    item.eepromId = 0x1234;
    config_item config = Record();
    config.eepid = 0x1235;
    EXPECT_TRUE(NeedsEEPROMUpdate(item, config));
    config.eepid = 0x1234;
    EXPECT_FALSE(NeedsEEPROMUpdate(item, config));
    // The identifiers differ again from here on, so a refusal in the loop can come only from the
    // changed model number.
    config.eepid = 0x1235;
    for (u16 OXA_ADAPTER_VENDOR_INFO::*field :
         {&OXA_ADAPTER_VENDOR_INFO::VendorId, &OXA_ADAPTER_VENDOR_INFO::DeviceId,
          &OXA_ADAPTER_VENDOR_INFO::SubsystemVendorId, &OXA_ADAPTER_VENDOR_INFO::SubsystemId}) {
        inventory_item other = item;
        // Flips one bit of a single identifier per turn: all four must match for the model to
        // count as the fixed one.
        other.info.*field ^= 1;
        EXPECT_FALSE(NeedsEEPROMUpdate(other, config));
    }
}

}  // namespace
