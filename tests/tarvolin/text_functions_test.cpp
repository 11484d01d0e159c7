// The front end's text functions (dotted addresses and masks, numbers in a
// radix, lower-casing) and its printers of an outcome and of progress.
#include "configtool/tarvolin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(TarvolinText, Addresses) {
    const struct {
        const char* text;
        u32 address;  // UTL_INVALID_ADDRESS when refused
        u32 mask;
    } cases[] = {
        {"10.0.0.1", 0x0A000001u, UTL_INVALID_ADDRESS},
        {"223.255.255.254", 0xDFFFFFFEu, UTL_INVALID_ADDRESS},
        {"0.1.2.3", UTL_INVALID_ADDRESS, UTL_INVALID_ADDRESS},
        {"224.0.0.1", UTL_INVALID_ADDRESS, UTL_INVALID_ADDRESS},
        {"1.2.3", UTL_INVALID_ADDRESS, UTL_INVALID_ADDRESS},
        {"1.2.3.4.5", UTL_INVALID_ADDRESS, UTL_INVALID_ADDRESS},
        {"1.2.3.256", UTL_INVALID_ADDRESS, UTL_INVALID_ADDRESS},
        {"1.2.3.99999999999", UTL_INVALID_ADDRESS, UTL_INVALID_ADDRESS},
        {"1.2.3.a", UTL_INVALID_ADDRESS, UTL_INVALID_ADDRESS},
        {" 1.2.3.4", UTL_INVALID_ADDRESS, UTL_INVALID_ADDRESS},
        {"", UTL_INVALID_ADDRESS, UTL_INVALID_ADDRESS},
        // An empty field reads 0.
        {"10..0.1", 0x0A000001u, UTL_INVALID_ADDRESS},
        {"255.255.255.0", UTL_INVALID_ADDRESS, 0xFFFFFF00u},
        {"128.0.0.0", 0x80000000u, 0x80000000u},
        {"255.255.255.254", UTL_INVALID_ADDRESS, 0xFFFFFFFEu},
        {"255.0.255.0", UTL_INVALID_ADDRESS, UTL_INVALID_ADDRESS},
        {"255.255.255.255", UTL_INVALID_ADDRESS, UTL_INVALID_ADDRESS},
        {"0.0.0.0", UTL_INVALID_ADDRESS, UTL_INVALID_ADDRESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isIpValid(c.text), c.address);
        EXPECT_EQ(isSubnetValid(c.text), c.mask);
    }
    EXPECT_EQ(isIpValid(nullptr), UTL_INVALID_ADDRESS);
    char text[16];
    EXPECT_STREQ(inet_ntoa(text, 0xC0A80A01u), "192.168.10.1");
    EXPECT_STREQ(inet_ntoa(text, 0xFFFFFFFFu), "255.255.255.255");
}

TEST(TarvolinText, Numbers) {
    const struct {
        i16 value;
        i16 radix;
        const char* text;
    } cases[] = {
        {0, 10, "0"}, {255, 16, "FF"}, {32767, 10, "32767"}, {5, 2, "101"}, {32767, 2, "111111111111111"},
        {-1, 10, ""}, {10, 1, ""},     {10, 17, ""},
    };
    for (const auto& c : cases) {
        char buffer[17];
        EXPECT_STREQ(itoa(c.value, buffer, c.radix), c.text) << c.value << " radix " << c.radix;
    }
    char mixed[] = "IQN.1991-05.Com.Example";
    EXPECT_STREQ(lowercase(mixed), "iqn.1991-05.com.example");
}

// What the error printer says for the status a handler left, and whether
// it printed anything at all.
TEST(TarvolinText, ErrorPrinter) {
    const struct {
        const char* what;
        u32 status;
        u8 shown;
        u8 scanned;
        u16 port;
        const char* printed;
        BOOLEAN result;
    } cases[] = {
        {"success", 0, 0, 1, 0, "\n", FALSE},
        {"already shown", FIM_STATUS_EEPROM_WRITE(), 1, 1, 0, "\n", FALSE},
        {"bad parameter", FIM_STATUS_BAD_PARAMETER(), 0, 1, 0, "\n", FALSE},
        {"file operation", 15, 0, 1, 0, "\n", FALSE},
        {"no port", 2, 0, 1, UTL_NO_PORT, "\n\nERROR: There is no supported device", TRUE},
        {"operator", 8, 0, 1, 0, "\n\nOperation terminated", TRUE},
        {"on a port", FIM_STATUS_EEPROM_WRITE(), 0, 1, 1, "\nEEPROM write failed on port 2\n", TRUE},
        {"no port named", FIM_STATUS_FLASH_DISABLED(), 0, 1, UTL_NO_PORT, "\nFlash firmware access disabled\n", TRUE},
        {"before the scan", FIM_STATUS_EEPROM_WRITE(), 0, 0, 0, "\n", FALSE},
        {"a status without text", 0xC86E7777u, 0, 1, 0, "\n", FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gUtlError = c.status;
        gErrorMsgDisplayed = c.shown;
        gNicInitDone = c.scanned;
        gParamNic = c.port;
        testing::internal::CaptureStdout();
        const BOOLEAN result = UtlPrintError();
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(result, c.result);
    }

    // The flash update's outcome: success, the error's text, or a message
    // of its own when the status has no text.
    gErrorMsgDisplayed = 0;
    gNicInitDone = 1;
    gParamNic = 0;
    const struct {
        u32 status;
        const char* printed;
    } updates[] = {
        {0, "\nFlash update successful"},
        {FIM_STATUS_FLASH_OPERATION(), "\nFlash operation failed on port 1\n"},
        {12, "\n\nERROR: Flash update was unsuccessful on port 1\n"},
    };
    for (const auto& u : updates) {
        gUtlError = u.status;
        testing::internal::CaptureStdout();
        UtlPrintProgramFlashStatus();
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), u.printed);
    }
    gUtlError = 0;
    gNicInitDone = 0;
    gParamNic = UTL_NO_PORT;
}

TEST(TarvolinText, Spinner) {
    testing::internal::CaptureStdout();
    for (u32 progress = 0; progress <= 5; progress++) {
        UtlPrintStatus(progress);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\b/\b-\b\\\b|\b/\b-");
}

}  // namespace
