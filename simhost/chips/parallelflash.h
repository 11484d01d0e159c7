// A parallel flash part behind a byte window (memory or I/O: the
// controller model decides), in one of its two command sets.
//
// JEDEC software command set (29- 39- and 49-series parts): a command is the
// unlock cycles 0xAA to 0x5555 and 0x55 to 0x2AAA, then the command byte to
// 0x5555 (command addresses decode the low 15 address lines):
//   0x90 identification mode: offset 0 reads the manufacturer, offset 1 the
//        device (address line 0 selects), until 0xF0
//   0xF0 back to reading the array (0xF0 written anywhere does it as well)
//   0xA0 program: the next write programs its byte (bits only go 1 to 0); on
//        page-mode parts the writes that follow are loaded into one page,
//        which is reprogrammed as a whole (bytes not loaded read 0xFF)
//        once the host reads or stops writing for the load time
//   0x80, then the unlock cycles and 0x10 to 0x5555 (chip) or 0x30 to a
//        sector address: erase to 0xFF
// While it programs or erases the part answers every read with bit 6
// toggling from read to read and bit 7 the complement of the data.
//
// Two-byte command set (28-series parts): no unlock cycles and no busy
// status; the host times the operations and a command ends the one before:
//   0x20 0x20 erase the chip; 0xA0 to an offset ends the erase and makes the
//   next read return that byte (erase verify); 0x40 then data to an offset
//   programs it; 0xC0 ends the programming and the next read returns the
//   programmed byte (program verify); 0x90 identification; 0x00 or 0xFF
//   read the array. An operation ended before its time has no effect.
#pragma once

#include "simhost/chips/chipbase.h"

#include <string>

namespace simhost {
namespace chips {

enum class ParallelCommandSet { Jedec, TwoByte };

struct ParallelFlashConfig {
    uint16_t id = 0;  // manufacturer << 8 | device
    uint32_t size = 0;
    ParallelCommandSet commands = ParallelCommandSet::Jedec;
    uint32_t pageSize = 0;  // JEDEC page-mode parts: bytes of a page; 0 = byte programming
    uint32_t sectorSize = 4096;
    uint32_t byteProgramUs = 20;
    uint32_t pageProgramUs = 10000;
    uint32_t pageLoadUs = 150;  // a page load ends this long after its last write
    uint32_t sectorEraseUs = 25000;
    uint32_t chipEraseUs = 100000;
    // Two-byte parts: the shortest operation that takes effect.
    uint32_t erasePulseUs = 10000;
    uint32_t programPulseUs = 10;
};

// The configuration of a parallel part the adapters carry, by its
// identifier: its size, command set and page size. False for an identifier
// not known.
bool ParallelFlashConfigForChip(uint16_t id, ParallelFlashConfig* config);

class ParallelFlash {
public:
    explicit ParallelFlash(const ParallelFlashConfig& config, TimeSource time = TimeSource());

    bool OpenImage(const std::string& path, std::string* error = nullptr);
    void UseAnonymousImage();
    ChipImage& Image() { return image_; }

    const ParallelFlashConfig& Config() const { return config_; }
    ChipFaults& Faults() { return faults_; }

    uint8_t Read(uint32_t offset);
    void Write(uint32_t offset, uint8_t value);

    // Also ends a page load whose time ran out.
    bool Busy() {
        CheckPageLoad();
        return busy_.Busy();
    }
    bool InIdMode() const { return idMode_; }
    // Operations carried out: programs (bytes), erases.
    uint32_t ProgramCount() const { return programs_; }
    uint32_t EraseCount() const { return erases_; }

private:
    enum class Step { Idle, Unlocked1, Unlocked2, EraseSetup, EraseUnlocked1, EraseUnlocked2, Program, PageLoad };
    enum class TwoByte { Read, Id, EraseSetup, Erasing, EraseVerify, ProgramSetup, Programming, ProgramVerify };

    void WriteJedec(uint32_t offset, uint8_t value);
    void WriteTwoByte(uint32_t offset, uint8_t value);
    void EndPageLoad();
    void CheckPageLoad();
    void ProgramByte(uint32_t offset, uint8_t value);
    void EraseRange(uint32_t base, uint32_t length);
    uint64_t Now() const { return busy_.Now(); }
    static bool IsCommandAddress(uint32_t offset, uint32_t address) { return (offset & 0x7FFF) == address; }

    ParallelFlashConfig config_;
    ChipImage image_;
    ChipFaults faults_;
    BusyTimer busy_;
    bool toggle_ = false;
    uint8_t busyData_ = 0xFF;  // the byte being programmed, for bit 7 while busy
    bool idMode_ = false;

    Step step_ = Step::Idle;
    bool pageLoaded_[512] = {};
    uint8_t pageData_[512] = {};
    uint32_t pageBase_ = 0;
    uint64_t lastLoadNs_ = 0;

    TwoByte twoByte_ = TwoByte::Read;
    uint64_t startNs_ = 0;
    uint32_t latched_ = 0;
    uint8_t programValue_ = 0;

    uint32_t programs_ = 0;
    uint32_t erases_ = 0;
};

}  // namespace chips
}  // namespace simhost
