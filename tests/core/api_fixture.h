// The fixture of the adapter API and helper tests: a simulated host (its
// driver loaded and connected when asked for), one adapter structure in
// the handle table whose slots a test fills, a structure that is not in
// the table, and an EEPROM the slots read and write.
#pragma once

#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaioctllib.h"
#include "access/src/oxamain.h"
#include "access/src/oxaos.h"
#include "access/src/pci_i.h"
#include "tests/support/core.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace apitest {

const OXA_STATUS kInvalidHandle = 0xC86A2001u;
const OXA_STATUS kNotImplemented = 0xC86A0003u;
const OXA_STATUS kNotEnoughSpace = 0xC86A0002u;
const OXA_STATUS kHardwareFailure = 0xC86A2019u;

// ---- An EEPROM of words that the slots reach ----

struct Eeprom {
    std::vector<u16> words = std::vector<u16>(0x1000, 0);
    int failRead = -1;         // the word whose read fails
    int failWrite = -1;        // the word whose write fails
    std::vector<u32> written;  // words written, in order
};
inline Eeprom Global_Eeprom;

inline OXA_STATUS EepromRead(OXA_ADAPTER_HANDLE, u32 word, u16* value) {
    if (word >= Global_Eeprom.words.size() || static_cast<int>(word) == Global_Eeprom.failRead) {
        return kHardwareFailure;
    }
    *value = Global_Eeprom.words[word];
    return 0;
}
inline OXA_STATUS EepromWrite(OXA_ADAPTER_HANDLE, u32 word, u16 value) {
    if (word >= Global_Eeprom.words.size() || static_cast<int>(word) == Global_Eeprom.failWrite) {
        return kHardwareFailure;
    }
    Global_Eeprom.words[word] = value;
    Global_Eeprom.written.push_back(word);
    return 0;
}
inline OXA_STATUS EepromSize(OXA_ADAPTER_HANDLE, u32* words) {
    *words = static_cast<u32>(Global_Eeprom.words.size());
    return 0;
}

class ApiTest : public oxatest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        Global_Eeprom = Eeprom();
        _OxaClearAdapterTable();
        adapter_ = NewStructure();
        Global_OxaAdapters[0] = adapter_;
        stranger_ = NewStructure();
    }
    void TearDown() override {
        OxaEnableDebugPrint(0);
        oxatest::ForgetCore();
        free(adapter_);
        free(stranger_);
        HostTest::TearDown();
    }
    static OXA_ADAPTER_HANDLE NewStructure() {
        return static_cast<OXA_ADAPTER_HANDLE>(calloc(1, sizeof(OXA_ADAPTER_STRUCTURE)));
    }

    // A host without devices: virtual time and the driver's log.
    void Start() { Start(simhost::HostSpec()); }
    // A host with the driver loaded and connected, for DMA memory and
    // configuration space.
    void Start(simhost::HostSpec setup, bool connect = false) {
        setup.machine = oxatest::TreeMachine();
        setup.driver.loaded = setup.driver.loaded || connect;
        MakeHost(setup);
        oxatest::ForgetDriver();
        if (connect) {
            ASSERT_EQ(OxaConnectToDriver(), 0u);
        }
        simhost::ClearTrace(host_);
    }

    // Gives the adapter the EEPROM slots.
    void UseEeprom() {
        adapter_->Functions.ReadEeprom16 = EepromRead;
        adapter_->Functions.WriteEeprom16 = EepromWrite;
        adapter_->Functions.GetEepromSize = EepromSize;
    }

    u64 ClockMs() { return State().clockNs / 1000000u; }
    std::string DriverLog() { return oxatest::ReadFile(host_ + "/var/log/vkrlinux.log"); }

    OXA_ADAPTER_HANDLE adapter_ = NULL;
    OXA_ADAPTER_HANDLE stranger_ = NULL;  // a structure that is not in the handle table
};

}  // namespace apitest
