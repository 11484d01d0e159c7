// The NVM slots a family without EEPROM code of its own keeps: what they
// answer. Writes and checksum updates that reach nothing say so; the
// steps that do nothing on purpose (parameters, ownership, the checksum
// test) still succeed.
#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_nvm.h"
#include "shared/lumo/lumo_phy.h"
#include "tests/gigabit/gigabit_host.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class NvmDefaultsTest : public gbtest::GigabitTest {};

TEST_F(NvmDefaultsTest, WritesAndChecksumUpdatesOfTheDefaultsFail) {
    for (u16 id : {0x10D3}) {
        SCOPED_TRACE(id);
        lumo_hw hw;
        memset(&hw, 0, sizeof(hw));
        hw.device_id = id;
        hw.hw_addr = 0xFEB00000u;
        // The generic set every family starts from, without a family.
        ASSERT_EQ(lumo_set_mac_type(&hw), 0);
        lumo_init_mac_ops_generic(&hw);
        lumo_init_phy_ops_generic(&hw);
        lumo_init_nvm_ops_generic(&hw);
        lumo_init_mbx_ops_generic(&hw);
        u16 word = 0x1234;
        EXPECT_EQ(lumo_write_nvm(&hw, 0x24, 1, &word), LUMO_ERR_CONFIG);
        EXPECT_EQ(lumo_update_nvm_checksum(&hw), LUMO_ERR_CONFIG);
        EXPECT_EQ(hw.nvm.ops.init_nvm_params(&hw), LUMO_SUCCESS);
        EXPECT_EQ(hw.nvm.ops.acquire(&hw), LUMO_SUCCESS);
        EXPECT_EQ(lumo_validate_nvm_checksum(&hw), LUMO_SUCCESS);
    }
}

}  // namespace
