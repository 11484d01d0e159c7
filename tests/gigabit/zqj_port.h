// A port of the zqj family for the PHY and link tests: one function of the
// controller model with its PHY, an SPI EEPROM with a station address and a
// valid checksum, and the MAC, NVM and PHY parameters set up.
#pragma once

#include "shared/lumo/lumo_phy.h"
#include "tests/gigabit/gigabit_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace gbtest {

// An image with a station address, no alternate address and a valid
// checksum; word 0x0F (flow control in bits 13:12) as given.
inline std::vector<u16> ZqjImage(u32 words, u16 word0f = 0x0F0F) {
    std::vector<u16> image(words, 0xFFFF);
    image[0] = 0x1B00;
    image[1] = 0x5D21;
    image[2] = 0x0C9A;
    image[3] = 0x0000;
    for (u32 i = 4; i < 0x3F; ++i) {
        image[i] = static_cast<u16>(0x0101u * i);
    }
    image[0x0F] = word0f;
    image[0x37] = 0xFFFF;
    oxatest::SealChecksum(image);
    return image;
}

class ZqjPortTest : public GigabitTest {
protected:
    // `edit` changes the function's configuration first; the PHY
    // parameters' result goes to *phyResult (or must be 0).
    lumo_hw* Port(u16 deviceId, s32* phyResult = nullptr,
                  const std::function<void(simhost::models::GigabitConfig&)>& edit = {}, u16 word0f = 0x0F0F) {
        const auto geometry = simhost::models::DefaultGeometry(EepromKind::Spi, 1024);
        MakeAdapter(deviceId, geometry, 0);
        Program(ZqjImage(1024, word0f));
        simhost::models::GigabitConfig config = simhost::models::DefaultConfig(deviceId, 0, geometry);
        if (edit) {
            edit(config);
        }
        MakeFunction(config);
        lumo_hw* hw = Hw();
        EXPECT_EQ(lumo_init_mac_params(hw), 0);
        EXPECT_EQ(lumo_init_nvm_params(hw), 0);
        const s32 result = lumo_init_phy_params(hw);
        if (phyResult != nullptr) {
            *phyResult = result;
        } else {
            EXPECT_EQ(result, 0);
        }
        return hw;
    }
    simhost::models::GigabitPhyState& Phy() { return Controller().State().phy; }
    // Nothing the driver took is still held in the model.
    void ExpectSemaphoresFree() {
        EXPECT_EQ(Controller().Peek(LUMO_SWSM) & 0x3u, 0u) << "SWSM";
        EXPECT_EQ(Controller().Peek(LUMO_EXTCNF_CTRL) & 0x20u, 0u) << "MDIO flag";
        EXPECT_EQ(Controller().State().eecd & LUMO_EECD_REQ, 0u) << "EEPROM request";
    }
    bool Logged(const std::string& line) { return DebugLog().find(line) != std::string::npos; }
};

}  // namespace gbtest
