// The EEPROM readers behind the record's slots: the part number in its
// number and string forms, the SAN address of each port (and of no block),
// its write, the world-wide-name prefixes and the FCoE boot status, with
// the failed reads and writes they must report.
#include "tests/tengig/tengig_host.h"

namespace {

using tgtest::Image;

class TengigWords : public tgtest::TengigTest {
protected:
    // A two-port adapter whose image the edit changes first.
    mika_hw* Port(const std::function<void(std::vector<u16>&)>& edit, u32 function = 0,
                  const std::function<void(simhost::DeviceSpec&)>& device = nullptr) {
        // The edit runs before the two functions are built, so both ports get the same changed
        // words. The checksum word 0x3F is not recomputed here, so an edit that needs it to match
        // has to set it itself. The tests later compare words that must not change with image_.
        image_ = Image(256);
        if (edit) {
            edit(image_);
        }
        std::vector<simhost::DeviceSpec> functions = {tgtest::Function(0x10FB, 0, image_),
                                                      tgtest::Function(0x10FB, 1, image_)};
        if (device) {
            device(functions[0]);
            device(functions[1]);
        }
        Start(functions);
        return OpenPort(function);
    }
};

// One expected result for each of the three readers. The number is compared only when numStatus is
// 0, the length in every case (0 when its reader fails), and a null text means that the buffer's
// content is not looked at.
struct PbaCase {
    const char* name;
    std::function<void(std::vector<u16>&)> edit;
    u32 size;
    s32 numStatus;
    u32 number;
    s32 lengthStatus;
    u32 length;
    s32 stringStatus;
    const char* text;
};

TEST_F(TengigWords, PartNumberForms) {
    auto stringForm = [](std::vector<u16>& w) {
        // 0xFAFA in word 0x15 selects the string form; word 0x16 then holds the address of the
        // text section instead of part-number digits.
        w[0x15] = 0xFAFA;
        w[0x16] = 0x90;
        w[0x90] = 4;  // the length word and three words of text
        // The first character of a pair sits in the high byte. Three words give the six characters
        // of E109-A, so the reported length is 7 with the terminator.
        w[0x91] = ('E' << 8) | '1';
        w[0x92] = ('0' << 8) | '9';
        w[0x93] = ('-' << 8) | 'A';
    };
    // The number form spells the two words in hex: 0x12345678 becomes 123456, a dash, a 0 and the
    // last byte 78. That is 10 characters and a terminator, so a buffer of 11 is enough and one of
    // 10 gives MIKA_ERR_NO_SPACE.
    const PbaCase cases[] = {
        {"number", nullptr, 11, 0, 0x12345678, 0, 11, 0, "123456-078"},
        {"letters",
         [](std::vector<u16>& w) {
             w[0x15] = 0xABCD;
             w[0x16] = 0xEF01;
         },
         32, 0, 0xABCDEF01, 0, 11, 0, "ABCDEF-001"},
        {"number, small buffer", nullptr, 10, 0, 0x12345678, 0, 11, MIKA_ERR_NO_SPACE, nullptr},
        {"string", stringForm, 7, MIKA_NOT_IMPLEMENTED, 0, 0, 7, 0, "E109-A"},
        {"string, small buffer", stringForm, 6, MIKA_NOT_IMPLEMENTED, 0, 0, 7, MIKA_ERR_NO_SPACE, nullptr},
        {"string, bad length",
         [&](std::vector<u16>& w) {
             stringForm(w);
             w[0x90] = 0xFFFF;
         },
         32, MIKA_NOT_IMPLEMENTED, 0, MIKA_ERR_PBA_SECTION, 0, MIKA_ERR_PBA_SECTION, nullptr},
    };
    for (const PbaCase& c : cases) {
        SCOPED_TRACE(c.name);
        mika_hw* hw = Port(c.edit);
        ASSERT_NE(hw, nullptr);
        u32 number = 0;
        EXPECT_EQ(mika_read_pba_num(hw, &number), c.numStatus);
        if (c.numStatus == 0) {
            EXPECT_EQ(number, c.number);
        }
        u32 length = 0;
        EXPECT_EQ(mika_read_pba_length(hw, &length), c.lengthStatus);
        EXPECT_EQ(length, c.length);
        u8 text[32];
        // The fill is neither zero nor a character of the expected texts, so a byte written past
        // the terminator shows up.
        memset(text, 0x7E, sizeof(text));
        EXPECT_EQ(mika_read_pba_string(hw, text, c.size), c.stringStatus);
        if (c.text != nullptr) {
            EXPECT_STREQ(reinterpret_cast<const char*>(text), c.text);
            EXPECT_EQ(text[strlen(c.text) + 1], 0x7E) << "no byte beyond the terminator";
        }
        // The next turn starts another adapter and needs a fresh fixture. The last SetUp is
        // matched by the TearDown that the test framework runs itself.
        TearDown();
        SetUp();
    }
    // No port is open and hw is all zeroes, so the null pointer has to be refused before the
    // device is used.
    mika_hw hw;
    memset(&hw, 0, sizeof(hw));
    EXPECT_EQ(mika_read_pba_length_generic(&hw, nullptr), MIKA_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(mika_read_pba_string_generic(&hw, nullptr, 11), MIKA_ERR_INVALID_ARGUMENT);
}

// Six pairs of digits and five colons make 17 characters, which fit the 20 bytes with their
// terminator.
std::string Mac(const u8* a) {
    char text[20];
    snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    return text;
}

// Both ports read the same image, so the differing fifth byte, 02 or 03, shows that the address is
// picked by the port's function.
TEST_F(TengigWords, SanAddressOfEachPort) {
    for (u32 function : {0u, 1u}) {
        mika_hw* hw = Port(nullptr, function);
        ASSERT_NE(hw, nullptr);
        u8 addr[6] = {};
        ASSERT_EQ(mika_get_san_mac_addr(hw, addr), 0);
        EXPECT_EQ(Mac(addr), function == 0 ? "00:1B:21:5A:02:01" : "00:1B:21:5A:03:01");
        TearDown();
        SetUp();
    }
    // No block: all ones. A block at the end of the part: the read beyond fails.
    mika_hw* hw = Port([](std::vector<u16>& w) { w[0x28] = 0; });
    // addr starts as zeroes, so the ones checked below must come from the call, which returns 0
    // although there is no address. Only the write reports the missing block.
    u8 addr[6] = {};
    EXPECT_EQ(mika_get_san_mac_addr(hw, addr), 0);
    EXPECT_EQ(Mac(addr), "FF:FF:FF:FF:FF:FF");
    const u8 san[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(mika_set_san_mac_addr(hw, san), MIKA_ERR_NO_SAN_ADDR_PTR);
    TearDown();
    SetUp();
    // Port 0's address takes the block's first three words, here 0xFE, 0xFF and 0x100. The image
    // has 256 words, so the third one lies outside it.
    hw = Port([](std::vector<u16>& w) { w[0x28] = 0xFE; });
    EXPECT_EQ(mika_get_san_mac_addr(hw, addr), MIKA_ERR_EEPROM);
    // The two words that could be read must not remain as half an address.
    EXPECT_EQ(Mac(addr), "FF:FF:FF:FF:FF:FF");
}

// Port 1's address begins at the block's fourth word. A word holds the earlier byte in its low
// half, so 02 and 11 are stored as 0x1102. Port 0's first word has to stay as it was.
TEST_F(TengigWords, SanAddressWrite) {
    mika_hw* hw = Port(nullptr, 1);
    ASSERT_NE(hw, nullptr);
    const u8 san[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_EQ(mika_set_san_mac_addr(hw, san), 0);
    std::vector<u16> words = FileWords();
    EXPECT_EQ(words[tgtest::kSanBlock + 3], 0x1102);
    EXPECT_EQ(words[tgtest::kSanBlock + 4], 0x3322);
    EXPECT_EQ(words[tgtest::kSanBlock + 5], 0x5544);
    EXPECT_EQ(words[tgtest::kSanBlock], image_[tgtest::kSanBlock]);
    TearDown();
    SetUp();
    // The part stops taking writes after the first word: the failure is reported.
    hw = Port(nullptr, 0, [](simhost::DeviceSpec& d) { d.tengigFaults.spiBusyAfterWrites = 1; });
    EXPECT_EQ(mika_set_san_mac_addr(hw, san), MIKA_ERR_EEPROM);
    words = FileWords();
    EXPECT_EQ(words[tgtest::kSanBlock], 0x1102);
    // The second word still has its old value: a write that fails midway is reported but not
    // undone.
    EXPECT_EQ(words[tgtest::kSanBlock + 1], image_[tgtest::kSanBlock + 1]);
}

// The expected values; both readers return 0 in all the cases, and something absent is told by the
// value 0xFFFF.
struct NameCase {
    const char* name;
    std::function<void(std::vector<u16>&)> edit;
    u16 wwnn;
    u16 wwpn;
    u16 fcoe;
};

TEST_F(TengigWords, WorldWideNamesAndFcoeBoot) {
    const NameCase cases[] = {
        {"present", nullptr, 0x1000, 0x2000, 1},
        {"disabled", [](std::vector<u16>& w) { w[tgtest::kFcoeBlock] = 0x0000; }, 0x1000, 0x2000, 0},
        {"no names, no boot",
         [](std::vector<u16>& w) {
             // Blocks that exist but offer nothing must give the same answer as missing blocks.
             w[tgtest::kWwnBlock] = 0;
             w[0x33] = 0;
         },
         0xFFFF, 0xFFFF, 0xFFFF},
        {"no blocks",
         [](std::vector<u16>& w) {
             // A block counts as missing whether its word is 0xFFFF or 0, so one of each is used.
             w[0x27] = 0xFFFF;
             w[0x17] = 0;
         },
         0xFFFF, 0xFFFF, 0xFFFF},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        mika_hw* hw = Port(c.edit);
        ASSERT_NE(hw, nullptr);
        // Starting from 0, a result of 0xFFFF proves that the call filled it in; for the disabled
        // boot, whose answer is 0, the status is the only other sign.
        u16 wwnn = 0;
        u16 wwpn = 0;
        u16 fcoe = 0;
        EXPECT_EQ(mika_get_wwn_prefix(hw, &wwnn, &wwpn), 0);
        EXPECT_EQ(mika_get_fcoe_boot_status(hw, &fcoe), 0);
        EXPECT_EQ(wwnn, c.wwnn);
        EXPECT_EQ(wwpn, c.wwpn);
        EXPECT_EQ(fcoe, c.fcoe);
        TearDown();
        SetUp();
    }
}

}  // namespace
