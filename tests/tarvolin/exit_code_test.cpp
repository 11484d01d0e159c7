// The exit code Tarvolin makes of the status its handlers leave.
#include "configtool/tarvolin.h"

#include <gtest/gtest.h>

namespace {

TEST(TarvolinExitCode, FromStatus) {
    const struct {
        u32 status;
        u32 exitCode;
    } cases[] = {
        {0, 0},
        {FIM_STATUS_BAD_PARAMETER(), 1},
        {FIM_STATUS_INVALID_ADAPTER(), 3},
        {FIM_STATUS_UNSUPPORTED_FEATURE(), 3},
        {FIM_STATUS_ADAPTER_NOT_SUPPORTED(), 3},
        {FIM_STATUS_FLASH_OPERATION(), 4},
        {FIM_STATUS_EEPROM_READ(), 5},
        {FIM_STATUS_EEPROM_WRITE(), 6},
        {FIM_STATUS_INVALID_IMAGE(), 7},
        {FIM_STATUS_FLASH_ON_LOM(), 9},
        {FIM_STATUS_NOT_BOOTABLE(), 10},
        {FIM_STATUS_FLASH_DISABLED(), 11},
        {FIM_STATUS_IMAGE_TOO_BIG(), 12},
        {FIM_STATUS_INVALID_ISCSI(), 13},
        {FIM_STATUS_RESOURCE_ALLOCATION(), 14},
        // Plain values that handlers leave are exit codes already.
        {2, 2},
        {3, 3},
        {5, 5},
        {6, 6},
        {7, 7},
        {8, 8},
        {12, 12},
        {15, 15},
        {16, 16},
        // Other statuses keep their low eight bits ...
        {FIM_STATUS_BAD_EEPROM_IMAGE(), 2},
        {OXA_STATUS_NOT_IMPLEMENTED(), 3},
        {OXA_STATUS_FLASH_ID_UNKNOWN(), 0x0E},
        // ... but an error never leaves as success.
        {FIM_STATUS_FLASH_UNSUPPORTED(), 3},
        {FIM_ERROR_VALUE(0x7F00), 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtlMakeReturnCode(c.status), c.exitCode) << std::hex << c.status;
    }
}

}  // namespace
