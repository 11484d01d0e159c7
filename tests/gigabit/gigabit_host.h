// The host of the gigabit shared-code tests: a simulated host whose driver
// answers the delays on its virtual clock, one adapter of the gigabit
// controller model with its EEPROM, and the shared code's adapter glue
// reaching the model's registers.
//
// The record's back pointer is a Port: the controller function, the PCI
// location and the init flags, as the adapter module will hand them over.
#pragma once

#include "access/src/oxadebug.h"
#include "access/src/oxaioctllib.h"
#include "access/src/oxamain.h"
#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_mac.h"
#include "shared/lumo/lumo_nvm.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_regs.h"
#include "simhost/hostimpl.h"
#include "simhost/models/gigabit.h"
#include "tests/support/core.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gbtest {

using simhost::models::EepromGeometry;
using simhost::models::EepromKind;
using simhost::models::GigabitConfig;
using simhost::models::GigabitController;
using simhost::models::GigabitEeprom;

// One register access as the controller saw it.
struct Access {
    bool write;
    u32 offset;
    u32 value;
};

struct Port {
    GigabitController* controller = nullptr;
    OXA_DEVICE_LOCATION location = {};
    u32 initFlags = 0;
    bool logging = false;  // record the accesses
    std::vector<Access> accesses;
};

inline u32 PortRead(void* back, u32 offset) {
    Port* port = static_cast<Port*>(back);
    const u32 value = port->controller->Read32(offset);
    if (port->logging) {
        port->accesses.push_back({false, offset, value});
    }
    return value;
}
inline void PortWrite(void* back, u32 offset, u32 value) {
    Port* port = static_cast<Port*>(back);
    if (port->logging) {
        port->accesses.push_back({true, offset, value});
    }
    port->controller->Write32(offset, value);
}
// The I/O window as the adapter module drives it: the register's offset to
// the address port, then the value through the data port.
inline OXA_STATUS PortReadIo(void* back, u32 offset, u32* value) {
    GigabitController* controller = static_cast<Port*>(back)->controller;
    controller->IoWrite32(0, offset);
    *value = controller->IoRead32(4);
    return 0;
}
inline OXA_STATUS PortWriteIo(void* back, u32 offset, u32 value) {
    GigabitController* controller = static_cast<Port*>(back)->controller;
    controller->IoWrite32(0, offset);
    controller->IoWrite32(4, value);
    return 0;
}
inline BOOLEAN PortLocation(void* back, OXA_DEVICE_LOCATION* location) {
    *location = static_cast<Port*>(back)->location;
    return TRUE;
}
inline u32 PortInitFlags(void* back) {
    return static_cast<Port*>(back)->initFlags;
}

// ---- Bytes of the register window ----
// The controller decodes whole registers: a byte is read out of its
// register, and written merged into the register as stored.
inline u8 PortRead8(void* back, u32 offset) {
    return static_cast<u8>(PortRead(back, offset & ~3u) >> (8 * (offset % 4)));
}
inline void PortWrite8(void* back, u32 offset, u8 value) {
    const u32 shift = 8 * (offset % 4);
    const u32 stored = static_cast<Port*>(back)->controller->Peek(offset & ~3u);
    PortWrite(back, offset & ~3u, (stored & ~(0xFFu << shift)) | (static_cast<u32>(value) << shift));
}

inline const lumo_adapter_glue kPortGlue = {PortRead,     PortWrite,     PortReadIo, PortWriteIo,
                                            PortLocation, PortInitFlags, PortRead8,  PortWrite8};

class GigabitTest : public oxatest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MakeHost(oxatest::DriverHost());
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        debugFile_ = host_ + "/debug.log";
        OxaEnableDebugPrint(OXA_DEBUG_SHARED_CODE);
        ASSERT_EQ(OxaDebugPrintOpenFile(debugFile_.c_str()), 0u);
        lumo_set_adapter_glue(&kPortGlue);
    }

    void TearDown() override {
        lumo_set_adapter_glue(nullptr);
        OxaDebugPrintCloseFile();
        OxaEnableDebugPrint(0);
        oxatest::ForgetDriver();
        hws_.clear();
        ports_.clear();
        controllers_.clear();
        eeprom_.reset();
        HostTest::TearDown();
    }

    // One adapter: its EEPROM (an image file in the host) and `functions`
    // functions of the controller, each with its record, set up as the
    // adapter module does it (identity, window, no parameters).
    void MakeAdapter(u16 deviceId, const EepromGeometry& geometry, u32 functions = 1) {
        eeprom_.reset(new GigabitEeprom(geometry, [] { return simhost::ClockNs(); }));
        std::string error;
        ASSERT_TRUE(eeprom_->OpenImage(host_ + "/eeprom.bin", &error)) << error;
        eeprom_->SetTraceSink([](const std::string& line) { simhost::Trace("%s", line.c_str()); });
        for (u32 f = 0; f < functions; ++f) {
            MakeFunction(simhost::models::DefaultConfig(deviceId, f, geometry));
        }
    }

    // A function with a configuration of the test's own.
    void MakeFunction(const GigabitConfig& config) {
        controllers_.emplace_back(new GigabitController(config, eeprom_.get(), [] { return simhost::ClockNs(); }));
        std::unique_ptr<Port> port(new Port);
        port->controller = controllers_.back().get();
        port->location.Bus = 1;
        port->location.DeviceFunction = static_cast<u8>(config.function << 5);
        ports_.push_back(std::move(port));
        hws_.emplace_back(new lumo_hw);
        lumo_hw* hw = hws_.back().get();
        memset(hw, 0, sizeof(*hw));
        hw->back = ports_.back().get();
        hw->hw_addr = 0xFEB00000u;
        hw->vendor_id = 0x8086;
        hw->device_id = config.deviceId;
        ASSERT_EQ(lumo_setup_init_funcs(hw, false), 0);
    }

    // Forgets the functions made so far (a test that makes several adapters).
    void ForgetFunctions() {
        hws_.clear();
        ports_.clear();
        controllers_.clear();
    }

    lumo_hw* Hw(u32 function = 0) { return hws_[function].get(); }
    GigabitController& Controller(u32 function = 0) { return *controllers_[function]; }
    GigabitEeprom& Eeprom() { return *eeprom_; }
    Port& PortOf(u32 function = 0) { return *ports_[function]; }

    // NVM parameters and slots the way a family sets them for its part.
    void UseBitBangedNvm(lumo_hw* hw) {
        const EepromGeometry& g = eeprom_->Geometry();
        lumo_nvm_info* nvm = &hw->nvm;
        nvm->word_size = static_cast<u16>(g.words);
        if (g.kind == EepromKind::Spi) {
            nvm->type = lumo_nvm_eeprom_spi;
            nvm->opcode_bits = 8;
            nvm->delay_usec = 1;
            nvm->address_bits = static_cast<u16>(g.addressBits);
            nvm->page_size = static_cast<u16>(g.pageBytes);
            nvm->ops.read = lumo_read_nvm_spi;
            nvm->ops.write = lumo_write_nvm_spi;
        } else {
            nvm->type = lumo_nvm_eeprom_microwire;
            nvm->opcode_bits = 3;
            nvm->delay_usec = 50;
            nvm->address_bits = static_cast<u16>(g.addressBits);
            nvm->ops.read = lumo_read_nvm_microwire;
            nvm->ops.write = lumo_write_nvm_microwire;
        }
        nvm->ops.acquire = lumo_acquire_nvm_generic;
        nvm->ops.release = lumo_release_nvm_generic;
        nvm->ops.update = lumo_update_nvm_checksum_generic;
        nvm->ops.validate = lumo_validate_nvm_checksum_generic;
    }

    // Words into the part behind the controller's back (a programmed part).
    void Program(const std::vector<u16>& words, u32 first = 0) {
        for (size_t i = 0; i < words.size(); ++i) {
            eeprom_->SetWord(first + static_cast<u32>(i), words[i]);
        }
    }
    std::vector<u16> Words(u32 first, u32 count) {
        std::vector<u16> out;
        for (u32 i = 0; i < count; ++i) {
            out.push_back(eeprom_->Word(first + i));
        }
        return out;
    }

    u64 ClockUs() { return simhost::ClockNs() / 1000u; }
    // The commands the EEPROM saw, from the host's trace.
    std::vector<std::string> ChipTrace() { return oxatest::TraceLines(host_, "eeprom "); }
    void ClearChipTrace() { simhost::ClearTrace(host_); }
    // Lines the shared code wrote under the shared-code mask.
    std::string DebugLog() {
        OxaDebugPrintCloseFile();
        const std::string text = oxatest::ReadFile(debugFile_);
        EXPECT_EQ(OxaDebugPrintOpenFile(debugFile_.c_str()), 0u);
        return text;
    }

private:
    std::string debugFile_;
    std::unique_ptr<GigabitEeprom> eeprom_;
    std::vector<std::unique_ptr<GigabitController>> controllers_;
    std::vector<std::unique_ptr<Port>> ports_;
    std::vector<std::unique_ptr<lumo_hw>> hws_;
};

}  // namespace gbtest
