// The link-mode registry, the link mode of an adapter, the supported-modes
// protocol and switching the mode; then the offload capability and mode.
#include "tests/core/api_fixture.h"

#include <string>
#include <vector>

using apitest::ApiTest;
using apitest::kHardwareFailure;
using apitest::kInvalidHandle;
using apitest::kNotEnoughSpace;
using apitest::kNotImplemented;

namespace {

// Runs the core's link-mode and offload-mode calls against slots that answer from file-level
// variables. A test puts the slots it needs into the adapter's function table, sets the variables,
// makes the core call, then checks the return value and what the slots recorded. LinkModeTest
// clears the name registry around each test, because that array belongs to the process and not to
// the adapter. Global_Modes and Global_ModeAnswer are not part of that set-up, so the offload test
// resets them itself.
u32 Global_ModuleMode = 0;
OXA_MEDIA_TYPE Global_Media = OXA_MEDIA_UNKNOWN;
std::vector<u32> Global_Supported;
std::vector<u32> Global_Set;  // codes the set slot was called with
OXA_STATUS Global_SetAnswer = 0;

u32 ModuleMode(OXA_ADAPTER_HANDLE) {
    return Global_ModuleMode;
}
OXA_MEDIA_TYPE Media(OXA_ADAPTER_HANDLE) {
    return Global_Media;
}
// Ignores the capacity in count and writes the whole of Global_Supported, so the list it is given
// must have room for that many codes. With an empty Global_Supported the list is not touched.
OXA_STATUS Supported(OXA_ADAPTER_HANDLE, u32* list, u32* count) {
    for (size_t i = 0; i < Global_Supported.size(); i++) {
        list[i] = Global_Supported[i];
    }
    *count = static_cast<u32>(Global_Supported.size());
    return 0;
}
// Records the code before answering, so a refused switch shows up in Global_Set as well.
OXA_STATUS SetMode(OXA_ADAPTER_HANDLE, u32 code) {
    Global_Set.push_back(code);
    return Global_SetAnswer;
}

class LinkModeTest : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        memset(Global_LinkModeStruct, 0, sizeof(Global_LinkModeStruct));
        Global_ModuleMode = 0;
        Global_Media = OXA_MEDIA_UNKNOWN;
        Global_Supported.clear();
        Global_Set.clear();
        Global_SetAnswer = 0;
        // Has to follow ApiTest::SetUp, which allocates adapter_. GetLinkMode stays empty here, so
        // the media type decides the mode unless a test fills that slot.
        adapter_->Functions.GetMediaType = Media;
    }
    void TearDown() override {
        memset(Global_LinkModeStruct, 0, sizeof(Global_LinkModeStruct));
        ApiTest::TearDown();
    }
    // A std::string must not be built from a null pointer, so a code without a name becomes
    // "(none)".
    static std::string Name(u32 code) {
        const char* name = OxaGetLinkModeString(code);
        return name != NULL ? name : "(none)";
    }
};

TEST_F(LinkModeTest, RegistryKeepsTheFirstNameAndRunsFull) {
    EXPECT_EQ(Name(5), "(none)");
    EXPECT_EQ(_OxaMakeLinkMode(5, "1000BASE-KX"), 5u);
    // A second registration still returns the code, but the first name stays.
    EXPECT_EQ(_OxaMakeLinkMode(5, "another name"), 5u);
    EXPECT_EQ(Name(5), "1000BASE-KX");
    EXPECT_EQ(_OxaMakeKnownLinkMode(OXA_LINK_MODE_KX_KX4_AN), 9u);
    EXPECT_EQ(Name(9), "KX/KX4 1g/10g with Clause 37 1gb AN ");
    // A name is cut to what the row holds.
    const std::string longName(300, 'x');
    _OxaMakeLinkMode(77, longName.c_str());
    EXPECT_EQ(Name(77), std::string(127, 'x'));

    // Codes 5, 9 and 77 already hold three rows, so this adds OXA_LINK_MODE_ROWS - 3 more. The
    // last code added is therefore 1000 + OXA_LINK_MODE_ROWS - 4.
    for (u32 code = 1000; code < 1000 + OXA_LINK_MODE_ROWS - 3; code++) {
        _OxaMakeLinkMode(code, "filler");
    }
    EXPECT_EQ(Name(1000 + OXA_LINK_MODE_ROWS - 4), "filler");
    // With every row taken a new code stays unnamed.
    EXPECT_EQ(_OxaMakeLinkMode(4000, "late"), 4000u);
    // The return value is the code whether or not a row was free, so only the name lookup shows
    // that 4000 was not stored.
    EXPECT_EQ(Name(4000), "(none)");
    EXPECT_EQ(Name(5), "1000BASE-KX");
}

TEST_F(LinkModeTest, TheModeComesFromTheModuleOrTheMediaType) {
    struct Case {
        const char* name;
        u32 moduleMode;
        OXA_MEDIA_TYPE media;
        u32 expected;
        const char* expectedName;
    } cases[] = {
        {"module's own", 17, OXA_MEDIA_COPPER, 17, "(none)"},
        {"copper", 0, OXA_MEDIA_COPPER, 2, "Copper"},
        {"fiber", 0, OXA_MEDIA_FIBER, 1, "Fiber"},
        {"SerDes", 0, OXA_MEDIA_SERDES, 4, "SerDes"},
        {"unknown media", 0, 7, 0, "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a name registered by an earlier case could satisfy the checks of a later
        // one.
        memset(Global_LinkModeStruct, 0, sizeof(Global_LinkModeStruct));
        adapter_->Functions.GetLinkMode = ModuleMode;
        Global_ModuleMode = c.moduleMode;
        Global_Media = c.media;
        EXPECT_EQ(OxaGetLinkMode(adapter_), c.expected);
        EXPECT_EQ(Name(c.expected), c.expectedName);
        EXPECT_EQ(Name(0), "Unknown");
        // An empty slot is a module without a mode of its own.
        adapter_->Functions.GetLinkMode = NULL;
        // Only the first case changes here: with the slot gone, mode 17 gives way to the copper
        // media type, which is 2.
        EXPECT_EQ(OxaGetLinkMode(adapter_), c.moduleMode != 0 ? 2u : c.expected);
    }
    EXPECT_EQ(OxaGetLinkMode(stranger_), 0u);
}

TEST_F(LinkModeTest, SupportedModesAreFetchedInTwoCalls) {
    adapter_->Functions.GetSupportedLinkModes = Supported;
    Global_Supported = {2, 14, 16};
    struct Case {
        const char* name;
        bool list;
        u32 capacity;
        OXA_STATUS expected;
        u32 count;
        std::vector<u32> copied;
    } cases[] = {
        {"how many", false, 0, kNotEnoughSpace, 3, {}},
        {"exactly that many", true, 3, 0, 3, {2, 14, 16}},
        {"room for more", true, 4, kNotEnoughSpace, 3, {}},
        {"room for fewer", true, 2, kNotEnoughSpace, 3, {}},
        {"a capacity without a list", false, 3, kNotEnoughSpace, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filler 0xEE makes a stray write visible. Only an exact capacity of 3 copies the
        // codes; with 2 or 4 the list must keep its filler while count still becomes 3.
        std::vector<u32> list(8, 0xEE);
        u32 count = c.capacity;
        EXPECT_EQ(OxaGetSupportedLinkModes(adapter_, c.list ? list.data() : NULL, &count), c.expected);
        EXPECT_EQ(count, c.count);
        for (size_t i = 0; i < list.size(); i++) {
            EXPECT_EQ(list[i], i < c.copied.size() ? c.copied[i] : 0xEEu) << i;
        }
    }
    EXPECT_EQ(OxaGetSupportedLinkModes(adapter_, NULL, NULL), kNotEnoughSpace);
    u32 count = 0;
    EXPECT_EQ(OxaGetSupportedLinkModes(stranger_, NULL, &count), kInvalidHandle);
}

TEST_F(LinkModeTest, SettingAModeTheModuleSupports) {
    adapter_->Functions.GetSupportedLinkModes = Supported;
    adapter_->Functions.SetLinkMode = SetMode;
    Global_Media = OXA_MEDIA_COPPER;
    Global_Supported = {2, 14, 16};
    // The media type is copper and there is no GetLinkMode slot, so the current mode is 2 and the
    // set slot is not called.
    EXPECT_EQ(OxaSetLinkMode(adapter_, 2), 0u);  // already in force
    EXPECT_EQ(OxaSetLinkMode(adapter_, 5), 0u);  // not supported: nothing changes
    EXPECT_TRUE(Global_Set.empty());
    EXPECT_EQ(OxaSetLinkMode(adapter_, 16), 0u);
    Global_SetAnswer = kHardwareFailure;
    // The slot's error reaches the caller unchanged, and 14 is recorded although the switch
    // failed.
    EXPECT_EQ(OxaSetLinkMode(adapter_, 14), kHardwareFailure);
    EXPECT_EQ(Global_Set, (std::vector<u32>{16, 14}));
    // Supported modes the core cannot ask for.
    adapter_->Functions.GetSupportedLinkModes = NULL;
    EXPECT_EQ(OxaSetLinkMode(adapter_, 14), kNotImplemented);
    adapter_->Functions.GetSupportedLinkModes = Supported;
    Global_Supported.clear();
    EXPECT_EQ(OxaSetLinkMode(adapter_, 14), 0u);
    // Still the two calls for 16 and 14: neither the empty slot nor the empty list led to a set
    // call.
    EXPECT_EQ(Global_Set.size(), 2u);
    EXPECT_EQ(OxaSetLinkMode(stranger_, 14), kInvalidHandle);
}

// ---- Offload capability and mode ----

std::vector<u32> Global_Modes;  // what the offload slot was asked
OXA_STATUS Global_ModeAnswer = 0;
OXA_STATUS ModeSlot(OXA_ADAPTER_HANDLE, u32 mode) {
    Global_Modes.push_back(mode);
    return Global_ModeAnswer;
}
// Shares its answer with ModeSlot but records nothing, so Global_Modes holds only the mode
// requests.
OXA_STATUS ArbiterSlot(OXA_ADAPTER_HANDLE, u8, void*) {
    return Global_ModeAnswer;
}

TEST_F(LinkModeTest, OffloadModeStaysInsideTheCapabilities) {
    Global_Modes.clear();
    Global_ModeAnswer = 0;
    adapter_->Functions.SetOffloadMode = ModeSlot;
    EXPECT_EQ(OxaSetOffloadMode(adapter_, 0), 0u);  // nothing capable, nothing asked
    // The capable bits are 0x100000, 0x4000, 0x2000, 0x20 and 0x10. The first is the one the
    // arbiter call switches further down.
    adapter_->OffloadCapabilities = 0x00106030;

    EXPECT_EQ(OxaSetOffloadMode(adapter_, 0x2010), 0u);
    EXPECT_EQ(OxaGetOffloadMode(adapter_), 0x2010u);
    EXPECT_EQ(OxaSetOffloadMode(adapter_, 0x2010), 0u);  // already in force: no slot call
    EXPECT_EQ(OxaSetOffloadMode(adapter_, 0x8000), 1u);  // not capable
    EXPECT_EQ(Global_Modes, std::vector<u32>{0x2010});
    EXPECT_TRUE(OxaIsOffloadCapable(adapter_, 0x6000));
    // Every bit asked for must be capable: 0x6000 is covered, but 0x6001 adds bit 0x1, which is
    // not.
    EXPECT_FALSE(OxaIsOffloadCapable(adapter_, 0x6001));
    EXPECT_TRUE(OxaIsOffloadEnabled(adapter_, 0x2000));
    // Tested against the mode in force, 0x2010, so 0x4000 is not enabled although it is capable.
    EXPECT_FALSE(OxaIsOffloadEnabled(adapter_, 0x4000));

    // A failed switch leaves no mode in force.
    Global_ModeAnswer = kHardwareFailure;
    EXPECT_EQ(OxaSetOffloadMode(adapter_, 0x4000), kHardwareFailure);
    // The mode drops to 0 and does not fall back to the earlier 0x2010.
    EXPECT_EQ(OxaGetOffloadMode(adapter_), 0u);
    adapter_->Functions.SetOffloadMode = NULL;
    EXPECT_EQ(OxaSetOffloadMode(adapter_, 0x4000), kNotImplemented);

    // The arbiter's set-up switches its mode bit when it succeeds.
    adapter_->Functions.SetOffloadMode = ModeSlot;
    adapter_->Functions.SetHwDceArbiterConfiguration = ArbiterSlot;
    u32 configuration = 0;
    Global_ModeAnswer = 0;
    EXPECT_EQ(OxaSetHwDceArbiterConfiguration(adapter_, 1, &configuration), 0u);
    EXPECT_EQ(OxaGetOffloadMode(adapter_), 0x100000u);
    EXPECT_EQ(OxaSetHwDceArbiterConfiguration(adapter_, 0, &configuration), 0u);
    EXPECT_EQ(OxaGetOffloadMode(adapter_), 0u);
    EXPECT_EQ(OxaSetHwDceArbiterConfiguration(adapter_, 1, NULL), 1u);

    // With all bits set in the structure, the zeros below can only come from the handle check,
    // even when the mask asked for is 0.
    stranger_->OffloadCapabilities = 0xFFFFFFFF;
    stranger_->OffloadMode = 0xFFFFFFFF;
    EXPECT_EQ(OxaSetOffloadMode(stranger_, 0x10), 1u);
    EXPECT_EQ(OxaGetOffloadCapabilities(stranger_), 0u);
    EXPECT_EQ(OxaGetOffloadMode(stranger_), 0u);
    EXPECT_FALSE(OxaIsOffloadCapable(stranger_, 0));
}

}  // namespace
