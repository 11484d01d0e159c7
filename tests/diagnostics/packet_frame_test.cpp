// The diagnostic test frame, its CRC, payload patterns, random sizes,
// command frames, blast files and the one-call frame builders.
#include "tests/diagnostics/packet_fixture.h"

#include <set>

namespace {

using namespace pkttest;

TEST(FrameCrc, TableAndCheckValues) {
    const u8 digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(_TevoCrc32Calculate(digits, 0), 0u);
    EXPECT_EQ(_TevoCrc32Calculate(digits, 9), 0xFC4F2BE9u);
    EXPECT_NE(_TevoCrc32Calculate(digits, 9), StandardCrc32(digits, 9)) << "not the usual CRC-32";
    EXPECT_EQ(Global_Crc32Table[0], 0u);
    EXPECT_EQ(Global_Crc32Table[1], 0x06233697u);
    EXPECT_EQ(Global_Crc32Table[128], 0x04C11DB7u);
    EXPECT_EQ(Global_Crc32Table[255], 0x0560FB57u);
    std::set<u32> distinct(Global_Crc32Table, Global_Crc32Table + 256);
    EXPECT_EQ(distinct.size(), 256u);
    // Built once: a changed entry survives the next computation.
    const u32 saved = Global_Crc32Table[7];
    Global_Crc32Table[7] ^= 1;
    _TevoCrc32Calculate(digits, 9);
    EXPECT_EQ(Global_Crc32Table[7], saved ^ 1);
    Global_Crc32Table[7] = saved;
    EXPECT_EQ(_TevoCrc32Reflect(0x1, 8), 0x80u);
    EXPECT_EQ(_TevoCrc32Reflect(0x1FF, 8), 0xFFu) << "higher bits dropped";
    Bytes data = Counting(3, 200);
    EXPECT_EQ(_TevoCrc32Calculate(data.data(), 200), DiagnosticFrameCrc(data.data(), 200));
}

class DiagnosticFrame : public PacketTest {};

TEST_F(DiagnosticFrame, GoldenFrameWithCrc) {
    params_->PacketSize = 64;
    params_->CalculatePacketDataCrc = 1;
    ASSERT_EQ(_TevoBuildPacket(node_, params_, nullptr, 0, nullptr, F()), 64);
    Bytes expected =
        Hex("ff ff ff ff ff ff 00 11 22 33 44 56 88 87 00 00 00 00 41 44 41 50 54 45 52 20 44 49 41 47 4e 4f 53 54 "
            "49 43 00 00 00 32 00 00 00 01 f8 4b 17 90");
    Bytes payload = Counting(0, 16);
    expected.insert(expected.end(), payload.begin(), payload.end());
    EXPECT_EQ(Frame(64), expected);
    EXPECT_TRUE(ReceiverAccepts(F(), 64));
    for (u32 at : {0u, 13u, 40u, 44u, 47u, 63u}) {
        Bytes changed = Frame(64);
        changed[at] ^= 0x10;
        EXPECT_FALSE(ReceiverAccepts(changed.data(), 64)) << "byte " << at;
    }
    EXPECT_EQ(frame_[64], 0xEE) << "nothing written past the frame";

    // The next frame carries the next sequence number; without the flag the
    // CRC field is zero.
    params_->CalculatePacketDataCrc = 0;
    ASSERT_EQ(_TevoBuildPacket(node_, params_, kMac, 0, nullptr, F()), 64);
    EXPECT_EQ(Frame(6), Bytes(kMac, kMac + 6));
    EXPECT_EQ(Bytes(F() + 40, F() + 48), Hex("00 00 00 02 00 00 00 00"));
    EXPECT_EQ(u32(Info()->FrameSequenceNumber), 3u);
}

TEST_F(DiagnosticFrame, SizesRaisedToTheHeader) {
    params_->PacketSize = 20;
    EXPECT_EQ(_TevoBuildPacket(node_, params_, nullptr, 0, nullptr, F()), 48);
    EXPECT_EQ(params_->PacketSize, 48u);
    EXPECT_EQ(Bytes(F() + 36, F() + 40), Hex("00 00 00 22"));

    params_->GenerateRandomPacketSize = 1;
    params_->MinRandomPacketSize = 30;
    params_->MaxRandomPacketSize = 40;
    EXPECT_EQ(_TevoBuildPacket(node_, params_, nullptr, 0, nullptr, F()), 48);
    EXPECT_EQ(params_->MinRandomPacketSize, 48u);

    // Plain 802.3 and raw frames.
    params_->GenerateRandomPacketSize = 0;
    params_->PacketFormat = TEVO_PACKET_FORMAT(1, 4);
    params_->PacketSize = 20;
    ASSERT_EQ(_TevoBuildPacket(node_, params_, nullptr, 0, nullptr, F()), 20);
    EXPECT_EQ(Frame(20), Hex("ff ff ff ff ff ff 00 11 22 33 44 56 00 06 ff ff ff ff ff ff"));
    params_->PacketFormat = TEVO_PACKET_FORMAT(47, 5);
    params_->PacketSize = 3;
    ASSERT_EQ(_TevoBuildPacket(node_, params_, nullptr, 0, nullptr, F()), 3);
    EXPECT_EQ(Frame(3), Hex("aa aa aa"));
}

class Patterns : public PacketTest {};

TEST_F(Patterns, Table) {
    const Bytes data = Hex("d1 d2 d3 d4 d5");
    struct Row {
        u16 Pattern;
        u16 Length;
        const u8* Data;
        u16 DataLength;
        std::string Expected;  // the first bytes
    } rows[] = {
        {0, 5, nullptr, 0, "00 01 02 03 04"},
        {2, 12, data.data(), 5, "d1 d2 d3 d4 d5 d1 d2 d3 d4 d5 d1 d2"},
        {2, 4, nullptr, 0, "00 00 00 00"},
        {2, 4, data.data(), 0, "00 00 00 00"},
        {4, 3, nullptr, 0, "ff ff ff"},
        {5, 2, nullptr, 0, "aa aa"},
        {6, 2, nullptr, 0, "5a 5a"},
        {7, 7, nullptr, 0, "0a 0c 0e 05 03 0a 0c"},
        {8, 0x0102, nullptr, 0, "02 01 02 01"},
        {9, 5, nullptr, 0, "00 08 80 00 08"},
        {10, 2, nullptr, 0, "55 55"},
        {13, 10, nullptr, 0, "ff ff ff ff ff ff 00 11 22 33"},
        {3, 2, nullptr, 0, "00 00"},
        {11, 2, nullptr, 0, "00 00"},
    };
    for (const Row& row : rows) {
        Bytes out(row.Length, 0);
        EXPECT_EQ(_TevoBuildPacketData(node_, row.Pattern, out.data(), row.Length, row.Data, row.DataLength),
                  row.Length);
        const Bytes expected = Hex(row.Expected);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + expected.size()), expected) << "pattern " << row.Pattern;
    }
}

TEST_F(Patterns, RandomPayloadUsesTheFirst251Entries) {
    std::set<u8> unused(node_->RandomTable + 251, node_->RandomTable + 256);
    for (int run = 0; run < 20; run++) {
        Bytes out(2000, 0);
        _TevoBuildPacketData(node_, 1, out.data(), 2000, nullptr, 0);
        for (u8 b : out) {
            ASSERT_EQ(unused.count(b), 0u) << "value " << int(b) << " sits at entries 251-255";
        }
    }
}

TEST_F(Patterns, RandomLengthsStayInRange) {
    params_->MinRandomPacketSize = 60;
    params_->MaxRandomPacketSize = 64;
    std::set<u16> seen;
    for (int i = 0; i < 5000; i++) {
        const u16 length = _TevoGenerateRandomPacketLength(params_);
        ASSERT_GE(length, 60);
        ASSERT_LE(length, 64);
        seen.insert(length);
    }
    EXPECT_EQ(seen.size(), 5u);
    params_->MinRandomPacketSize = 20;
    params_->MaxRandomPacketSize = 20;
    EXPECT_EQ(_TevoGenerateRandomPacketLength(params_), 20);
}

TEST(CommandFrame, Identification) {
    u8 frame[TEVO_COMMAND_FRAME_BYTES] = {0};
    frame[12] = 0x64;
    memcpy(frame + 14, "TEVO COMMAND", 12);
    frame[26] = 5;
    EXPECT_EQ(_TevoIdentifyCommandPacket(frame), 5u);
    frame[27] = 1;
    EXPECT_EQ(_TevoIdentifyCommandPacket(frame), 0x105u) << "little-endian, as stored";
    memcpy(frame + 14, "Tevo COMMAND", 12);
    EXPECT_EQ(_TevoIdentifyCommandPacket(frame), 0u);
    memset(frame, 0, sizeof(frame));
    memcpy(frame + 18, "ADAPTER DIAGNOSTIC", 18);
    EXPECT_EQ(_TevoIdentifyCommandPacket(frame), 0u);
}

// Blast files are read from an in-memory stream.
class BlastFile : public ::testing::Test {
protected:
    void Open(const std::string& text) {
        text_ = text;
        file_ = fmemopen(text_.empty() ? static_cast<void*>(empty_) : &text_[0], text_.size(), "r");
        ASSERT_NE(file_, nullptr);
    }
    void TearDown() override {
        if (file_ != nullptr) {
            fclose(file_);
        }
    }
    Bytes Read(u32 maximum) {
        Bytes out(maximum + 1, 0xEE);
        const u16 n = _TevoReadOneBlastPacket(file_, out.data(), maximum);
        EXPECT_EQ(out[maximum], 0xEE);
        return Bytes(out.begin(), out.begin() + n);
    }
    std::string text_;
    char empty_[1] = {0};
    FILE* file_ = nullptr;
};

TEST_F(BlastFile, FramesRewindAndLimits) {
    Open("0a0B;ff;");
    EXPECT_EQ(Read(16), Hex("0a 0b"));
    EXPECT_EQ(Read(16), Hex("ff"));
    EXPECT_EQ(Read(16), Hex("0a 0b")) << "after the rewind";
    EXPECT_EQ(Read(0), Bytes());
}

TEST_F(BlastFile, NoSeparatorNonDigitsAndEmpty) {
    Open("12 34\n56");
    EXPECT_EQ(Read(5), Hex("12 34 56 12 34")) << "rewinds until maximum bytes";
    fclose(file_);
    Open("xyz-xyz-");
    EXPECT_EQ(Read(4), Bytes()) << "ends after 40 characters";
    fclose(file_);
    Open("");
    EXPECT_EQ(Read(4), Bytes()) << "an empty file ends the read";
}

class Wrappers : public PacketTest {};

TEST_F(Wrappers, SimpleAndCappedData) {
    ASSERT_EQ(TevoBuildSimplePacket(node_, nullptr, 2, 0, 64, nullptr, 0, F()), 64);
    EXPECT_EQ(Bytes(F(), F() + 14), Hex("ff ff ff ff ff ff 00 11 22 33 44 56 88 87"));
    EXPECT_EQ(Bytes(F() + 48, F() + 51), Hex("00 01 02"));

    // 20000 bytes of data are taken as 16384: the payload repeats the first
    // 16384 of them.
    Bytes data(20000);
    for (size_t i = 0; i < data.size(); i++) {
        data[i] = static_cast<u8>(i * 7 + i / 256);
    }
    params_->PacketFormat = TEVO_PACKET_FORMAT(0, 2);
    params_->PacketSize = 16384 + 100;
    ASSERT_EQ(TevoBuildPacket(node_, params_, nullptr, 20000, data.data(), F()), 16484);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 16384, F()));
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 100, F() + 16384));

    EXPECT_EQ(TevoBuildPacket(nullptr, params_, nullptr, 0, nullptr, F()), 0);
    EXPECT_EQ(TevoBuildPacket(node_, nullptr, nullptr, 0, nullptr, F()), 0);
    EXPECT_EQ(TevoBuildPacket(node_, params_, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(TevoBuildSimplePacket(nullptr, nullptr, 2, 0, 64, nullptr, 0, F()), 0);
    EXPECT_EQ(TevoBuildSimplePacket(node_, nullptr, 2, 0, 64, nullptr, 0, nullptr), 0);
}

}  // namespace
