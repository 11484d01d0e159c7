// A test board for the generic flash and EEPROM routines: an adapter whose
// operation table is the board's, with the chip models of the simulated
// host wired to it the way a controller wires them:
//   - a serial flash on four lines held in MAC registers (module 0's FLA
//     layout or its CTRL_EXT/CTRL layout), handed to the host only between
//     the before- and after-access hooks, as the controller's grant does;
//   - the flash window of the table's byte access (slots 89-97): a parallel
//     part's window, or a serial part that the controller reads with 0x03
//     and programs byte by byte; window writes reach the part only while
//     flash writes are enabled (slots 93, 94);
//   - an EEPROM word array behind the table's word access (slots 66, 71, 72).
// The process is attached to a simulated host whose driver it is connected
// to, so every delay of the code under test runs on the host's virtual
// clock, and the chips' busy times run on the same clock.
#pragma once

#include "access/src/device_i.h"
#include "access/src/oxaflash.h"
#include "access/src/oxaioctllib.h"
#include "access/src/oxamain.h"
#include "access/src/oxaos.h"
#include "simhost/chips/eeprom.h"
#include "simhost/chips/parallelflash.h"
#include "simhost/chips/spiflash.h"
#include "simhost/hostimpl.h"
#include "tests/support/core.h"

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace flashboard {

using simhost::chips::EepromArray;
using simhost::chips::ParallelFlash;
using simhost::chips::ParallelFlashConfig;
using simhost::chips::SpiFlash;
using simhost::chips::SpiFlashConfig;

// Where the serial lines sit (the two layouts of module 0).
struct LineLayout {
    u32 control, clock, chipSelect, data, dataOut, dataIn, dataInShift;
};
constexpr LineLayout kFlaLines = {0x1C, 0x1, 0x2, 0x1C, 0x4, 0x8, 3};
constexpr LineLayout kCtrlExtLines = {0x18, 0x40, 0x80, 0x00, 0x80000, 0x40000, 18};

inline simhost::chips::TimeSource HostTime() {
    return [] { return simhost::ClockNs(); };
}

class Board {
public:
    Board() : adapter_(new OXA_ADAPTER_STRUCTURE()) {
        memset(adapter_, 0, sizeof(*adapter_));
        adapter_->ModulePrivate = this;
        OXA_ADAPTER_FUNCTIONS& f = adapter_->Functions;
        f.ReadMacRegister32 = ReadRegister;
        f.WriteMacRegister32 = WriteRegister;
        f.GetFlashSize = GetFlashSize;
        f.GetFlashChipId = GetFlashChipId;
        f.GetFlashInfoStructure = GetFlashInfo;
        f.ReadFlash8 = ReadFlash8;
        f.ReadFlash16 = ReadFlash16;
        f.WriteFlash8 = WriteFlash8;
        f.FlashWriteEnable = WriteEnable;
        f.FlashWriteDisable = WriteDisable;
        f.WriteFlashImage = OxaGenericWriteFlashImage;
        f.GetEepromSize = GetEepromSize;
        f.ReadEeprom16 = ReadEeprom16;
        f.WriteEeprom16 = WriteEeprom16;
        UseLines(kFlaLines);
        for (OXA_ADAPTER_HANDLE& entry : Global_OxaAdapters) {
            if (entry == NULL) {
                entry = adapter_;
                break;
            }
        }
    }
    ~Board() {
        for (OXA_ADAPTER_HANDLE& entry : Global_OxaAdapters) {
            if (entry == adapter_) {
                entry = NULL;
            }
        }
        delete adapter_;
    }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    OXA_ADAPTER_HANDLE Adapter() { return adapter_; }
    OXA_FLASH_INFO& Info() { return adapter_->FlashInfo; }

    // The line description a module writes into the record; with hooks the
    // lines reach the chip only while the host holds them.
    void UseLines(const LineLayout& lines, bool hooks = true) {
        OXA_FLASH_INFO& info = Info();
        info.ControlRegister = lines.control;
        info.ClockMask = lines.clock;
        info.ChipSelectMask = lines.chipSelect;
        info.DataRegister = lines.data;
        info.DataOutMask = lines.dataOut;
        info.DataInMask = lines.dataIn;
        info.DataInShift = lines.dataInShift;
        info.BeforeAccess = hooks ? Grant : NULL;
        info.AfterAccess = hooks ? Release : NULL;
        granted_ = !hooks;
        regs_[lines.control] |= lines.chipSelect;
    }

    SpiFlash& AttachSpiFlash(const SpiFlashConfig& config) {
        spi_.reset(new SpiFlash(config, HostTime()));
        spi_->UseAnonymousImage();
        parallel_.reset();
        adapter_->Functions.EraseFlashImage = _OxaSerialEraseFlashImage;
        adapter_->Functions.EraseFlashRegion = _OxaSerialEraseFlashRegion;
        adapter_->Functions.WriteFlashRegion = OxaGenericWriteFlashRegion;
        return *spi_;
    }
    ParallelFlash& AttachParallelFlash(const ParallelFlashConfig& config) {
        parallel_.reset(new ParallelFlash(config, HostTime()));
        parallel_->UseAnonymousImage();
        spi_.reset();
        adapter_->Functions.EraseFlashImage = OxaGenericEraseFlashImage;
        adapter_->Functions.EraseFlashRegion = _OxaGenericEraseFlashRegion;
        return *parallel_;
    }
    EepromArray& AttachEeprom(u32 words, u32 writeUs = 5000) {
        eeprom_.reset(new EepromArray(words, writeUs, HostTime()));
        eeprom_->UseAnonymousImage();
        adapter_->EepromInfo.Size = words;
        adapter_->EepromInfo.Present = 1;
        return *eeprom_;
    }

    // Counters of what the code under test did.
    u32 grants = 0;
    u32 releases = 0;
    u32 linesWithoutGrant = 0;    // line changes while the controller held them
    u32 droppedWindowWrites = 0;  // window writes while flash writes were disabled
    bool writesEnabled = false;
    bool writesBroken = false;  // window writes go nowhere (a controller fault)

private:
    static Board& Of(OXA_ADAPTER_HANDLE adapter) { return *static_cast<Board*>(adapter->ModulePrivate); }

    void DriveChip() {
        if (!spi_) {
            return;
        }
        const OXA_FLASH_INFO& info = Info();
        const u32 control = regs_[info.ControlRegister];
        const u32 data = regs_[info.DataRegister];
        spi_->Drive((control & info.ChipSelectMask) != 0, (control & info.ClockMask) != 0,
                    (data & info.DataOutMask) != 0);
    }

    static void Grant(OXA_ADAPTER_HANDLE adapter) {
        Board& b = Of(adapter);
        b.grants++;
        b.granted_ = true;
        const OXA_FLASH_INFO& info = b.Info();
        // What module 0's hook does once it holds the lines.
        b.regs_[info.ControlRegister] = (b.regs_[info.ControlRegister] | info.ChipSelectMask) & ~info.ClockMask;
        b.regs_[info.DataRegister] &= ~info.DataOutMask;
        b.DriveChip();
    }
    static void Release(OXA_ADAPTER_HANDLE adapter) {
        Board& b = Of(adapter);
        b.releases++;
        b.granted_ = false;
        if (b.spi_) {
            b.spi_->Drive(true, false, false);  // the controller deselects the chip
        }
    }

    static OXA_STATUS ReadRegister(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value) {
        Board& b = Of(adapter);
        const OXA_FLASH_INFO& info = b.Info();
        u32 v = b.regs_[offset];
        if (offset == info.DataRegister && b.granted_) {
            v &= ~info.DataInMask;
            if (b.spi_ ? b.spi_->DataOut() : true) {
                v |= info.DataInMask;
            }
        }
        *value = v;
        return OXA_SUCCESS;
    }
    static OXA_STATUS WriteRegister(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
        Board& b = Of(adapter);
        const OXA_FLASH_INFO& info = b.Info();
        const u32 lines = offset == info.ControlRegister ? info.ClockMask | info.ChipSelectMask : 0;
        const u32 dataLines = offset == info.DataRegister ? info.DataOutMask : 0;
        const bool linesChanged = ((b.regs_[offset] ^ value) & (lines | dataLines)) != 0;
        b.regs_[offset] = value;
        if (linesChanged) {
            if (b.granted_) {
                b.DriveChip();
            } else {
                b.linesWithoutGrant++;
            }
        }
        return OXA_SUCCESS;
    }

    static OXA_STATUS GetFlashSize(OXA_ADAPTER_HANDLE adapter, u32* size) {
        *size = adapter->FlashInfo.Size;
        return OXA_SUCCESS;
    }
    static OXA_STATUS GetFlashChipId(OXA_ADAPTER_HANDLE adapter, u16* chipId) {
        *chipId = adapter->FlashInfo.ChipId;
        return OXA_SUCCESS;
    }
    static OXA_STATUS GetFlashInfo(OXA_ADAPTER_HANDLE adapter, OXA_FLASH_INFO* info) {
        *info = adapter->FlashInfo;
        return OXA_SUCCESS;
    }

    // The controller's own SPI access behind the flash window (mode 0).
    std::vector<u8> ControllerCommand(const std::vector<u8>& out, size_t answer) {
        std::vector<u8> in;
        spi_->Drive(false, false, false);
        for (size_t n = 0; n < out.size() + answer; n++) {
            const u8 byte = n < out.size() ? out[n] : 0;
            u8 v = 0;
            for (int bit = 7; bit >= 0; bit--) {
                const bool si = ((byte >> bit) & 1) != 0;
                spi_->Drive(false, false, si);
                spi_->Drive(false, true, si);
                v = static_cast<u8>(v << 1 | (spi_->DataOut() ? 1 : 0));
                spi_->Drive(false, false, si);
            }
            if (n >= out.size()) {
                in.push_back(v);
            }
        }
        spi_->Drive(true, false, false);
        return in;
    }

    static OXA_STATUS ReadFlash8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8* value) {
        Board& b = Of(adapter);
        if (b.parallel_) {
            *value = b.parallel_->Read(offset);
        } else if (b.spi_) {
            *value = b.ControllerCommand(
                {0x03, static_cast<u8>(offset >> 16), static_cast<u8>(offset >> 8), static_cast<u8>(offset)}, 1)[0];
        } else {
            *value = 0xFF;
        }
        return OXA_SUCCESS;
    }
    static OXA_STATUS ReadFlash16(OXA_ADAPTER_HANDLE adapter, u32 offset, u16* value) {
        u8 low = 0, high = 0;
        ReadFlash8(adapter, offset, &low);
        ReadFlash8(adapter, offset + 1, &high);
        *value = static_cast<u16>(high << 8 | low);
        return OXA_SUCCESS;
    }
    static OXA_STATUS WriteFlash8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8 value) {
        Board& b = Of(adapter);
        if (!b.writesEnabled) {
            b.droppedWindowWrites++;
            return OXA_SUCCESS;
        }
        if (b.writesBroken) {
            return OXA_SUCCESS;
        }
        if (b.parallel_) {
            b.parallel_->Write(offset, value);
        } else if (b.spi_) {
            b.ControllerCommand({0x06}, 0);
            b.ControllerCommand(
                {0x02, static_cast<u8>(offset >> 16), static_cast<u8>(offset >> 8), static_cast<u8>(offset), value}, 0);
        }
        return OXA_SUCCESS;
    }
    static OXA_STATUS WriteEnable(OXA_ADAPTER_HANDLE adapter) {
        Of(adapter).writesEnabled = true;
        return OXA_SUCCESS;
    }
    static OXA_STATUS WriteDisable(OXA_ADAPTER_HANDLE adapter) {
        Of(adapter).writesEnabled = false;
        return OXA_SUCCESS;
    }

    static OXA_STATUS GetEepromSize(OXA_ADAPTER_HANDLE adapter, u32* words) {
        *words = adapter->EepromInfo.Size;
        return OXA_SUCCESS;
    }
    // The module's bound check, then the part; a write waits for the part
    // as the shared code's write does.
    static OXA_STATUS ReadEeprom16(OXA_ADAPTER_HANDLE adapter, u32 index, u16* value) {
        Board& b = Of(adapter);
        if (!b.eeprom_ || index >= adapter->EepromInfo.Size) {
            return OXA_STATUS_EEPROM_INDEX();
        }
        *value = b.eeprom_->ReadWord(index);
        return OXA_SUCCESS;
    }
    static OXA_STATUS WriteEeprom16(OXA_ADAPTER_HANDLE adapter, u32 index, u16 value) {
        Board& b = Of(adapter);
        if (!b.eeprom_ || index >= adapter->EepromInfo.Size) {
            return OXA_STATUS_EEPROM_INDEX();
        }
        if (!b.eeprom_->WriteWord(index, value)) {
            return OXA_STATUS_EEPROM_WRITE_FAILURE();
        }
        for (int i = 0; i < 1000 && b.eeprom_->Busy(); i++) {
            OxaDelayMicroseconds(50);
        }
        return OXA_SUCCESS;
    }

    OXA_ADAPTER_STRUCTURE* adapter_;
    std::map<u32, u32> regs_;
    bool granted_ = false;
    std::unique_ptr<SpiFlash> spi_;
    std::unique_ptr<ParallelFlash> parallel_;
    std::unique_ptr<EepromArray> eeprom_;
};

// A test with its own host, connected to the driver, and an empty handle table.
class BoardTest : public oxatest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MakeHost(oxatest::DriverHost());
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        board_.reset(new Board());
    }
    void TearDown() override {
        board_.reset();
        oxatest::ForgetCore();
        HostTest::TearDown();
    }
    Board& board() { return *board_; }
    OXA_ADAPTER_HANDLE adapter() { return board_->Adapter(); }
    u64 Clock() { return simhost::ClockNs(); }

    std::unique_ptr<Board> board_;
};

// Progress percentages reported to the callback.
inline std::vector<u32>& Progress() {
    static std::vector<u32> seen;
    return seen;
}
inline void RecordProgress(u32 percent) {
    Progress().push_back(percent);
}

}  // namespace flashboard
