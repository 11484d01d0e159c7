// What the functions and programs of one adapter share in the gigabit
// model: the software semaphore (SMBI taken by the read that finds it
// free), the EEPROM's grant and the flash's part, one for every process of
// the host; and the flash's commands in the trace.
#include "tests/support/simdriver.h"
#include "tests/support/testsupport.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char kPort0[] = "0000:01:00.0";
const char kPort1[] = "0000:01:00.1";
constexpr uint32_t kEecd = 0x0010;
constexpr uint32_t kFla = 0x001C;
constexpr uint32_t kSwsm = 0x5B50;
constexpr uint32_t kSwFwSync = 0x5B5C;

class SharedPartsTest : public oxatest::SimHostTest {
protected:
    // The driver, and the register window of each port mapped.
    void Start(const simhost::HostSpec& setup = oxatest::PresetHost("default")) {
        d_ = OpenDriver(setup);
        for (const char* slot : {kPort0, kPort1}) {
            windows_.push_back(d_.Map(d_.Config(slot, 4) & ~0xFull, 0x20000));
            ASSERT_NE(windows_.back(), 0u) << slot;
        }
    }
    uint32_t Read(const char* slot, uint32_t offset) {
        uint32_t value = 0xDEADDEAD;
        EXPECT_EQ(d_.ReadRegister(Window(slot) + offset, 4, &value), 0);
        return value;
    }
    void Write(const char* slot, uint32_t offset, uint32_t value) {
        EXPECT_EQ(d_.WriteRegister(Window(slot) + offset, 4, value), 0);
    }
    // A write (when asked) and a read in another process of the host: what it read.
    uint32_t InChild(const char* slot, uint32_t offset, bool write = false, uint32_t value = 0) {
        int pipes[2];
        EXPECT_EQ(pipe(pipes), 0);
        const pid_t child = oxatest::StartChild([&] {
            if (write) {
                d_.WriteRegister(Window(slot) + offset, 4, value);
            }
            uint32_t seen = 0xDEADDEAD;
            d_.ReadRegister(Window(slot) + offset, 4, &seen);
            return ::write(pipes[1], &seen, sizeof(seen)) == sizeof(seen) ? 0 : 1;
        });
        close(pipes[1]);
        uint32_t seen = 0xDEADDEAD;
        EXPECT_EQ(read(pipes[0], &seen, sizeof(seen)), static_cast<ssize_t>(sizeof(seen)));
        close(pipes[0]);
        const oxatest::ChildExit exit = oxatest::WaitChild(child);
        EXPECT_TRUE(exit.exited && exit.code == 0);
        return seen;
    }
    OXA_UPTR Window(const char* slot) { return windows_[std::string(slot) == kPort0 ? 0 : 1]; }

    oxatest::Driver d_;
    std::vector<OXA_UPTR> windows_;

    // One SPI command on FLA's pins (the grant held), the answer bytes after it.
    std::vector<uint8_t> FlashCommand(std::vector<uint8_t> out, uint32_t in) {
        const uint32_t base = 0x10;  // request, chip select low
        Write(kPort0, kFla, base);
        std::vector<uint8_t> answer;
        for (uint8_t byte : out) {
            for (int bit = 7; bit >= 0; --bit) {
                const uint32_t data = (byte >> bit) & 1 ? 0x4 : 0;
                Write(kPort0, kFla, base | data);
                Write(kPort0, kFla, base | data | 0x1);
                Write(kPort0, kFla, base | data);
            }
        }
        for (uint32_t i = 0; i < in; ++i) {
            uint8_t byte = 0;
            for (int bit = 7; bit >= 0; --bit) {
                byte = static_cast<uint8_t>((byte << 1) | ((Read(kPort0, kFla) >> 3) & 1));
                Write(kPort0, kFla, base | 0x1);
                Write(kPort0, kFla, base);
            }
            answer.push_back(byte);
        }
        Write(kPort0, kFla, base | 0x2);
        return answer;
    }
};

// SMBI is taken by the first read that finds it free, in whichever process
// or function, and stays taken when that process ends; writing 0 frees it. SW_FW_SYNC's software half is one
// register for both functions too.
TEST_F(SharedPartsTest, SemaphoreIsTestAndSetAcrossProcessesAndFunctions) {
    Start();
    EXPECT_EQ(InChild(kPort0, kSwsm) & 1u, 0u) << "free: the child takes it";
    EXPECT_EQ(Read(kPort0, kSwsm) & 1u, 1u) << "held for the child, which has ended";
    EXPECT_EQ(Read(kPort1, kSwsm) & 1u, 1u) << "the other function sees it held";
    Write(kPort1, kSwsm, 0);
    EXPECT_EQ(Read(kPort0, kSwsm) & 1u, 0u) << "freed: this read takes it";
    EXPECT_EQ(InChild(kPort1, kSwsm) & 1u, 1u);
    Write(kPort0, kSwsm, 0);

    Write(kPort0, kSwFwSync, 0x1);
    EXPECT_EQ(Read(kPort1, kSwFwSync) & 0xFFFFu, 0x1u);
    EXPECT_EQ(InChild(kPort1, kSwFwSync) & 0xFFFFu, 0x1u);
}

// The EEPROM's grant belongs to the adapter, not to a process: a function
// holding it in one process keeps it from the other function in another.
TEST_F(SharedPartsTest, EepromGrantIsTheAdaptersInEveryProcess) {
    Start();
    constexpr uint32_t kReq = 0x40, kGnt = 0x80;
    Write(kPort0, kEecd, kReq);
    EXPECT_EQ(Read(kPort0, kEecd) & kGnt, kGnt);
    EXPECT_EQ(InChild(kPort0, kEecd) & kGnt, kGnt) << "the same function, another process";
    EXPECT_EQ(InChild(kPort1, kEecd, true, kReq) & kGnt, 0u) << "port 1 asks while port 0 holds it";
    Write(kPort0, kEecd, 0);
    Write(kPort1, kEecd, kReq);
    EXPECT_EQ(Read(kPort1, kEecd) & kGnt, kGnt) << "port 1 granted once port 0 let go";
}

// The flash part's commands are in the trace: an identification and an
// erase with their opcodes, addresses and lengths.
TEST_F(SharedPartsTest, FlashCommandsAreTraced) {
    simhost::HostSpec setup = oxatest::PresetHost("default");
    setup.devices[0].flashChip = "0x1F45";  // protected at power-up
    setup.devices[0].flashBytes = 1024 * 1024;
    Start(setup);
    simhost::ClearTrace(host_);
    EXPECT_EQ(FlashCommand({0x9F}, 3), (std::vector<uint8_t>{0x1F, 0x45, 0x01}));
    FlashCommand({0x06}, 0);
    FlashCommand({0x20, 0x01, 0x00, 0x00}, 0);  // protected: refused
    FlashCommand({0x06}, 0);
    FlashCommand({0xC7}, 0);
    const std::vector<std::string> lines = Trace("model 0000:01:00.0 flash ");
    const std::vector<std::string> expected = {
        "model 0000:01:00.0 flash spi JEDEC-ID opcode=0x9F length=3",
        "model 0000:01:00.0 flash spi WREN opcode=0x06",
        "model 0000:01:00.0 flash spi ERASE opcode=0x20 address=0x010000 length=4096 refused",
        "model 0000:01:00.0 flash spi WREN opcode=0x06",
        "model 0000:01:00.0 flash spi ERASE opcode=0xC7 length=1048576 refused",
    };
    EXPECT_EQ(lines, expected);
}

// Tarvolin beside an agent that holds the grant (the other function): its
// acquire waits out its checks and gives up with the system's error, and
// the EEPROM keeps its words.
TEST_F(SharedPartsTest, TarvolinWaitsForTheOtherAgent) {
    simhost::HostSpec setup;
    ASSERT_TRUE(simhost::PresetSpec(OXA_TEST_64BIT ? "x86_64" : "default", &setup));
    Start(setup);
    const std::string program = oxatest::SimProgram(OXA_TEST_64BIT ? "tarvolin64" : "tarvolin32");
    auto word = [&](uint32_t index) {
        const std::string image = oxatest::ReadFile(host_ + "/eeprom-01-00.bin");
        return static_cast<uint16_t>(static_cast<uint8_t>(image[2 * index]) |
                                     (static_cast<uint8_t>(image[2 * index + 1]) << 8));
    };

    // The grant held by port 2's function: "EEPROM write failed", no word changed.
    Write(kPort1, kEecd, 0x40);
    ASSERT_EQ(Read(kPort1, kEecd) & 0x80u, 0x80u);
    const uint16_t wake = word(0x24);
    auto run = oxatest::RunProgram(program, {"-NIC=1", "-WOLE"}, host_);
    EXPECT_EQ(run.exitCode, 6) << run.output;
    EXPECT_NE(run.output.find("Enabling Wake On LAN for port 1...EEPROM write failed"), std::string::npos)
        << run.output;
    EXPECT_EQ(word(0x24), wake);
}

}  // namespace
