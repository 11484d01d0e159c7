// The gigabit controller model inside the host: what a program reaches
// through the driver's requests (the mapped register window, the I/O
// window, the configuration window) and what a second process sees.
#include "tests/support/simdriver.h"

#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using oxatest::Driver;
using oxatest::MakeBlock;

const char kPort0[] = "0000:01:00.0";
const char kPort1[] = "0000:01:00.1";

constexpr u32 kStatus = 0x0008;
constexpr u32 kEerd = 0x0014;
constexpr u32 kEewr = 0x102C;
constexpr u32 kCtrl = 0x0000;
constexpr u32 kLedctl = 0x0E00;
constexpr u32 kMta = 0x5200;
constexpr u32 kRal0 = 0x5400;
constexpr u32 kRah0 = 0x5404;
constexpr u32 kSwsm = 0x5B50;

class GigabitModelHostTest : public oxatest::SimHostTest {
protected:
    // The default host with the configuration window on for both ports.
    static simhost::HostSpec Host() {
        simhost::HostSpec setup = oxatest::PresetHost("default");
        for (simhost::DeviceSpec& device : setup.devices) {
            device.configWindow = true;
        }
        return setup;
    }

    // The driver, and the register window of each port mapped (0x801/25).
    void Start(const simhost::HostSpec& setup = Host()) {
        d_ = OpenDriver(setup);
        for (const char* slot : {kPort0, kPort1}) {
            const u64 bar0 = d_.Config(slot, 4) & ~0xFull;
            windows_.push_back(d_.Map(bar0, 0x20000));
            ASSERT_NE(windows_.back(), 0u) << slot;
        }
    }

    u32 Read(u32 port, u32 offset, u32 width = 4) {
        u32 value = 0xDEADDEAD;
        EXPECT_EQ(d_.ReadRegister(windows_[port] + offset, width, &value), 0);
        return value;
    }
    void Write(u32 port, u32 offset, u32 value) { EXPECT_EQ(d_.WriteRegister(windows_[port] + offset, 4, value), 0); }

    void Delay(u32 us) {
        auto block = MakeBlock<_OXA_REQ_DELAY>(OXA_FN_DELAY_MICROSECONDS);
        block.Payload.Microseconds = us;
        ASSERT_EQ(OxaPlatIoctl(d_.fd, OXA_IOCTL_OS_SERVICES, &block), 0);
    }

    // An EEPROM word through the read engine, as the shared code polls it:
    // not done at once, done a few microseconds later.
    u32 EerdWord(u32 port, u32 word) {
        Write(port, kEerd, (word << 2) | 1);
        const u32 first = Read(port, kEerd);
        EXPECT_EQ(first & 2, 0u) << "the read engine takes a moment";
        Delay(10);
        const u32 done = Read(port, kEerd);
        EXPECT_EQ(done & 2, 2u) << "word " << word;
        EXPECT_EQ((done >> 2) & 0x3FFF, word);
        return done >> 16;
    }

    Driver d_;
    std::vector<OXA_UPTR> windows_;
};

TEST_F(GigabitModelHostTest, PowerUpGivesStatusStationAddressAndTheEepromWords) {
    Start();
    // STATUS names the function; bus master requests may be pending.
    EXPECT_EQ(Read(0, kStatus) & 0x000C000Cu, 0x00080000u);
    EXPECT_EQ(Read(1, kStatus) & 0x000C000Cu, 0x00080004u);
    // The station address from words 0-2; the second port's last bit flipped.
    EXPECT_EQ(Read(0, kRal0), 0x33221100u);
    EXPECT_EQ(Read(0, kRah0), 0x80005644u);
    EXPECT_EQ(Read(1, kRal0), 0x33221100u);
    EXPECT_EQ(Read(1, kRah0), 0x80005744u);
    EXPECT_EQ(Read(0, kRah0 + 2, 2), 0x8000u) << "a 16-bit read takes its half of the register";
    // The image the preset made: size word, checksum making 0xBABA.
    EXPECT_EQ(EerdWord(0, 0x12), 0x5001u);
    EXPECT_EQ(EerdWord(1, 0x01), 0x3322u);
    u32 sum = 0;
    for (u32 word = 0; word < 0x40; word++) {
        sum += EerdWord(0, word);
    }
    EXPECT_EQ(sum & 0xFFFF, OXA_NVM_SUM);
    EXPECT_EQ(EerdWord(0, 0x3FF), 0xFFFFu) << "past the image's contents: erased";
}

TEST_F(GigabitModelHostTest, ResetReloadsTheStationAddressAndClearsItself) {
    Start();
    Write(0, kRal0, 0x12345678);
    Write(0, kLedctl, 0xABCD);
    EXPECT_EQ(Read(0, kRal0), 0x12345678u);
    Write(0, kCtrl, 0x04000000);
    EXPECT_EQ(Read(0, kCtrl) & 0x04000000u, 0u) << "the reset bit clears itself";
    EXPECT_EQ(Read(0, kRal0), 0x33221100u);
    EXPECT_EQ(Read(0, kLedctl), 0x07060302u) << "LEDCTL back to the board's LED modes";
    // Master disable: no requests pending in STATUS.
    Write(0, kCtrl, 0x4);
    EXPECT_EQ(Read(0, kStatus) & 0x00080000u, 0u);
}

// One register, three ways in: what one path writes, every path reads.
TEST_F(GigabitModelHostTest, MappedIoAndConfigurationWindowsReachOneRegister) {
    Start();
    const u16 io = static_cast<u16>(d_.Config(kPort0, 6) & ~0x3u);
    ASSERT_NE(io, 0u);
    struct Path {
        const char* name;
        std::function<void(u32, u32)> write;
        std::function<u32(u32)> read;
    };
    const Path paths[] = {
        {"mapped", [&](u32 offset, u32 value) { Write(0, offset, value); },
         [&](u32 offset) { return Read(0, offset); }},
        {"i/o",
         [&](u32 offset, u32 value) {
             EXPECT_EQ(d_.WritePort(io, 4, offset), 0);
             EXPECT_EQ(d_.WritePort(io + 4, 4, value), 0);
         },
         [&](u32 offset) {
             u32 value = 0xDEADDEAD;
             EXPECT_EQ(d_.WritePort(io, 4, offset), 0);
             EXPECT_EQ(d_.ReadPort(io + 4, 4, &value), 0);
             return value;
         }},
        {"config",
         [&](u32 offset, u32 value) {
             EXPECT_EQ(d_.WriteConfig(kPort0, 38, 0x80000000u | offset), 0);
             EXPECT_EQ(d_.WriteConfig(kPort0, 39, value), 0);
         },
         [&](u32 offset) {
             EXPECT_EQ(d_.WriteConfig(kPort0, 38, 0x80000000u | offset), 0);
             return d_.Config(kPort0, 39);
         }},
    };
    u32 value = 0x5A000001;
    for (const Path& writer : paths) {
        for (const Path& reader : paths) {
            writer.write(kMta + 4, ++value);
            EXPECT_EQ(reader.read(kMta + 4), value) << writer.name << " then " << reader.name;
        }
        // The registers' behaviour is the same on every path: SWSM keeps its
        // two semaphore bits only, the station address is the model's.
        writer.write(kSwsm, 0xFFFFFFFF);
        EXPECT_EQ(Read(0, kSwsm), 0x3u) << writer.name;
        EXPECT_EQ(paths[2].read(kRah0), 0x80005644u) << writer.name;
        writer.write(kSwsm, 0);
    }
    // The other port's register file is its own.
    EXPECT_NE(Read(1, kMta + 4), value);
    // A 16-bit write on the data port keeps the register's other half.
    Write(0, kMta + 8, 0x11112222);
    ASSERT_EQ(d_.WritePort(io, 4, kMta + 8), 0);
    ASSERT_EQ(d_.WritePort(io + 6, 2, 0xABCD), 0);
    EXPECT_EQ(Read(0, kMta + 8), 0xABCD2222u);
    u32 half = 0;
    ASSERT_EQ(d_.ReadPort(io + 4, 2, &half), 0);
    EXPECT_EQ(half, 0x2222u);
}

// Two processes, one controller: a child (sharing this attachment) and a
// second program run (attached afresh) see and change the same registers
// and the same EEPROM.
TEST_F(GigabitModelHostTest, AnotherProcessSeesTheSameControllerAndEeprom) {
    Start();
    Write(0, kMta, 0x11110000);
    const pid_t child = oxatest::StartChild([this] {
        u32 seen = 0;
        d_.ReadRegister(windows_[0] + kMta, 4, &seen);
        d_.WriteRegister(windows_[0] + kMta, 4, seen + 1);
        return seen == 0x11110000u ? 0 : 1;
    });
    ASSERT_GE(child, 0);
    oxatest::ChildExit end = oxatest::WaitChild(child);
    ASSERT_TRUE(end.waited);
    EXPECT_TRUE(end.exited && end.code == 0);
    EXPECT_EQ(Read(0, kMta), 0x11110001u);

    const pid_t run = oxatest::StartChild([this] {
        simhost::DetachProcess();
        setenv("OXA_SIM_HOST", host_.c_str(), 1);
        Driver fresh;
        fresh.fd = OxaPlatOpen("/dev/oxa", O_RDONLY);
        const OXA_UPTR window = fresh.Map(fresh.Config(kPort1, 4) & ~0xFull, 0x20000);
        u32 mta = 0;
        fresh.ReadRegister(window + kMta, 4, &mta);
        fresh.WriteRegister(window + kMta, 4, 0x22220000);
        // Word 0x20 through the write register.
        fresh.WriteRegister(window + kEewr, 4, (0xC0DEu << 16) | (0x20u << 2) | 1);
        return window != 0 && mta == 0 ? 0 : 1;
    });
    ASSERT_GE(run, 0);
    end = oxatest::WaitChild(run);
    ASSERT_TRUE(end.waited);
    EXPECT_TRUE(end.exited && end.code == 0);
    EXPECT_EQ(Read(1, kMta), 0x22220000u);
    EXPECT_EQ(Read(0, kMta), 0x11110001u);
    EXPECT_EQ(EerdWord(0, 0x20), 0xC0DEu) << "the adapter's one EEPROM, in its image file";
    const std::string image = oxatest::ReadFile(host_ + "/eeprom-01-00.bin");
    ASSERT_EQ(image.size(), 2048u);
    EXPECT_EQ(image.substr(0x40, 2), std::string("\xDE\xC0", 2));
}

// The knobs of host.json reach the controller: the read engine that never
// finishes, the semaphore the firmware holds.
TEST_F(GigabitModelHostTest, FaultKnobsFromTheHostFile) {
    simhost::HostSpec setup = Host();
    setup.devices[0].gigabitFaults.eerdNeverCompletes = true;
    setup.devices[0].gigabitFaults.firmwareHoldsSmbi = true;
    setup.devices[0].gigabitFaults.firmwareSyncBits = 0x00020000;
    Start(setup);
    Write(0, kEerd, (0x12u << 2) | 1);
    Delay(100000);
    EXPECT_EQ(Read(0, kEerd) & 2u, 0u);
    EXPECT_EQ(Read(0, kSwsm) & 1u, 1u);
    EXPECT_EQ(Read(0, 0x5B5C), 0x00020000u);
    // A reset keeps them, the other port has none.
    Write(0, kCtrl, 0x04000000);
    EXPECT_EQ(Read(0, kSwsm) & 1u, 1u);
    EXPECT_EQ(EerdWord(1, 0x12), 0x5001u);
}

// The EEPROM's pins through EECD, as the shared code bit-bangs an SPI
// read: request the grant, select (chip select low), clock the opcode and
// the 16-bit byte address out on DI, the data in from DO.
TEST_F(GigabitModelHostTest, EecdPinsReachTheSpiPartOnlyWithTheGrant) {
    constexpr u32 kEecd = 0x0010, kSk = 0x01, kCs = 0x02, kDi = 0x04, kDo = 0x08, kReq = 0x40, kGnt = 0x80;
    for (const bool withheld : {false, true}) {
        SCOPED_TRACE(withheld ? "grant withheld" : "granted");
        simhost::HostSpec setup = Host();
        setup.devices[0].gigabitFaults.withholdGrant = withheld;
        windows_.clear();
        Start(setup);
        simhost::ClearTrace(host_);
        Write(0, kEecd, kReq | kCs);
        EXPECT_EQ((Read(0, kEecd) & kGnt) != 0, !withheld);
        Write(0, kEecd, kReq);  // selected
        std::vector<u8> bytes;
        auto clock = [&](u32 byte) {
            u32 in = 0;
            for (int bit = 7; bit >= 0; bit--) {
                const u32 di = ((byte >> bit) & 1) != 0 ? kDi : 0;
                Write(0, kEecd, kReq | di);
                Write(0, kEecd, kReq | di | kSk);
                in = (in << 1) | ((Read(0, kEecd) & kDo) != 0 ? 1 : 0);
                Write(0, kEecd, kReq | di);
            }
            return static_cast<u8>(in);
        };
        for (u32 out : {0x03u, 0x00u, 0x00u}) {
            clock(out);
        }
        for (int i = 0; i < 4; i++) {
            bytes.push_back(clock(0));
        }
        Write(0, kEecd, kReq | kCs);
        Write(0, kEecd, kCs);  // the grant let go
        const std::vector<std::string> lines = Trace("model ");
        if (withheld) {
            EXPECT_EQ(bytes, std::vector<u8>(4, 0xFF)) << "DO floats high: the pins never reach the part";
            EXPECT_TRUE(lines.empty()) << lines.front();
        } else {
            EXPECT_EQ(bytes, (std::vector<u8>{0x00, 0x11, 0x22, 0x33})) << "words 0 and 1, low byte first";
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], "model 0000:01:00.0 eeprom spi READ opcode=0x03 word=0x0000 words=2");
        }
    }
}

// The older controllers: their reset goes through the I/O window, their
// station address comes from a Microwire part (at 0x0040 on the oldest).
TEST_F(GigabitModelHostTest, OlderControllersResetThroughTheIoWindow) {
    struct Case {
        u16 device;
        u32 ra;  // receive address 0
    } cases[] = {{0x1000, 0x0040}, {0x1026, kRal0}, {0x1076, kRal0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        simhost::HostSpec setup = Host();
        for (simhost::DeviceSpec& device : setup.devices) {
            device.device = c.device;
            device.eepromKind = "";
            device.eepromWords = 64;
        }
        windows_.clear();
        Start(setup);
        EXPECT_EQ(Read(0, c.ra), 0x33221100u);
        EXPECT_EQ(Read(1, c.ra + 4), 0x80005744u);
        Write(0, c.ra, 0);
        const u16 io = static_cast<u16>(d_.Config(kPort0, 6) & ~0x3u);
        ASSERT_EQ(d_.WritePort(io, 4, kCtrl), 0);
        ASSERT_EQ(d_.WritePort(io + 4, 4, 0x04000000), 0);
        EXPECT_EQ(Read(0, c.ra), 0x33221100u) << "the reset reloaded the address";
        EXPECT_EQ(Read(0, 0x0010) & 0x2000u, 0u) << "EECD: a Microwire part";
    }
}

// The part's commands are trace lines of the model.
TEST_F(GigabitModelHostTest, EepromWritesAreTraced) {
    Start();
    Write(0, kEewr, (0x1234u << 16) | (0x30u << 2) | 1);
    const std::vector<std::string> lines = Trace("model ");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "model 0000:01:00.0 eewr word=0x0030 data=0x1234");
}

}  // namespace
