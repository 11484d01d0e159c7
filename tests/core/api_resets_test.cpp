// Starts, unit switches and resets: the reset delay on the virtual clock,
// the user callbacks of the four events and the trace lines around them.
#include "tests/core/api_fixture.h"

#include <functional>
#include <string>
#include <vector>

using apitest::ApiTest;
using apitest::kHardwareFailure;
using apitest::kInvalidHandle;
using apitest::kNotImplemented;

namespace {

// What the slots answer, and the callbacks that ran (their contexts).
OXA_STATUS Global_SlotResult = 0;
// Filled by Callback in the order the callbacks run, so a comparison with a list checks both which
// ones ran and their order.
std::vector<std::string> Global_Calls;

OXA_STATUS Plain(OXA_ADAPTER_HANDLE) {
    return Global_SlotResult;
}
OXA_STATUS WithFlag(OXA_ADAPTER_HANDLE, u8) {
    return Global_SlotResult;
}
// The settings and state pointers are ignored, which lets the tests pass NULL for both.
OXA_STATUS ResetLinkSlot(OXA_ADAPTER_HANDLE, OXA_LINK_SETTINGS*, OXA_LINK_STATE*) {
    return Global_SlotResult;
}
// The context must be a C string, because it is recorded as the name of the event. Registering
// this callback with a NULL context is fine only as long as it is never called.
void Callback(void* context) {
    Global_Calls.push_back(static_cast<const char*>(context));
}

// Gives each test an adapter whose reset, start and unit slots all answer Global_SlotResult, with
// a named callback on each event and a reset delay of 250 ms. A test changes the one variable to
// make every slot fail.
class ResetTest : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        // Creates the simulated host with its virtual clock and driver log. ClockMs and DriverLog
        // depend on it.
        Start();
        Global_SlotResult = 0;
        Global_Calls.clear();
        OXA_ADAPTER_FUNCTIONS& f = adapter_->Functions;
        f.StartAdapter = Plain;
        f.ResetAdapter = Plain;
        f.ResetPhy = Plain;
        f.SetTransmitUnit = WithFlag;
        f.SetReceiveUnit = WithFlag;
        f.ResetLink = ResetLinkSlot;
        // The position in this array is the event number, so the order has to match the event
        // constants.
        static const char* const names[OXA_EVENT_COUNT] = {"reset", "start", "transmit", "receive"};
        for (u32 event = 0; event < OXA_EVENT_COUNT; event++) {
            ASSERT_EQ(OxaRegisterEventCallback(adapter_, Callback, event, const_cast<char*>(names[event])), 0u);
        }
        ASSERT_EQ(OxaSetResetDelay(adapter_, 250), 0u);
    }
};

// Each row makes one call and checks its answer, the time it took on the virtual clock and the
// callbacks that ran. Callbacks need a successful slot. The delay does not for adapter and link
// resets, which wait 250 ms even after a failure, but a failed PHY reset returns at once.
TEST_F(ResetTest, DelayAndCallbacksFollowTheSlotsResult) {
    struct Case {
        const char* name;
        std::function<OXA_STATUS(OXA_ADAPTER_HANDLE)> call;
        OXA_STATUS slot;  // what the slot answers
        bool emptySlot;
        OXA_STATUS expected;  // what the call answers
        u64 waitedMs;
        std::vector<std::string> callbacks;
    } cases[] = {
        {"reset", OxaResetAdapter, 0, false, 0, 250, {"reset"}},
        {"failed reset still waits", OxaResetAdapter, kHardwareFailure, false, kHardwareFailure, 250, {}},
        {"reset without a slot still waits", OxaResetAdapter, 0, true, kNotImplemented, 250, {}},
        {"PHY reset", OxaResetPhy, 0, false, 0, 250, {}},
        {"failed PHY reset waits nothing", OxaResetPhy, kHardwareFailure, false, kHardwareFailure, 0, {}},
        {"link reset", [](OXA_ADAPTER_HANDLE a) { return OxaResetLink(a, NULL, NULL); }, 0, false, 0, 250, {}},
        {"failed link reset still waits",
         [](OXA_ADAPTER_HANDLE a) { return OxaResetLink(a, NULL, NULL); },
         kHardwareFailure,
         false,
         kHardwareFailure,
         250,
         {}},
        {"start", OxaStartAdapter, 0, false, 0, 0, {"start"}},
        {"failed start", OxaStartAdapter, kHardwareFailure, false, kHardwareFailure, 0, {}},
        {"transmit unit", [](OXA_ADAPTER_HANDLE a) { return OxaSetTransmitUnit(a, 1); }, 0, false, 0, 0, {"transmit"}},
        {"receive unit", [](OXA_ADAPTER_HANDLE a) { return OxaSetReceiveUnit(a, 0); }, 0, false, 0, 0, {"receive"}},
        {"failed receive unit",
         [](OXA_ADAPTER_HANDLE a) { return OxaSetReceiveUnit(a, 1); },
         kHardwareFailure,
         false,
         kHardwareFailure,
         0,
         {}},
    };
    // A case with an empty slot changes the function table, so each round starts again from this
    // copy.
    const OXA_ADAPTER_FUNCTIONS filled = adapter_->Functions;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        adapter_->Functions = filled;
        if (c.emptySlot) {
            // Clears only ResetAdapter, so emptySlot has meaning only in a row that calls
            // OxaResetAdapter.
            adapter_->Functions.ResetAdapter = NULL;
        }
        Global_SlotResult = c.slot;
        Global_Calls.clear();
        // The clock is virtual and keeps running from case to case, so the wait is measured as a
        // difference.
        const u64 before = ClockMs();
        EXPECT_EQ(c.call(adapter_), c.expected);
        EXPECT_EQ(ClockMs() - before, c.waitedMs);
        EXPECT_EQ(Global_Calls, c.callbacks);

        // A handle that is not open waits nothing and calls nobody.
        stranger_->Functions = filled;
        stranger_->ResetDelay = 250;
        stranger_->EventCallbacks[0] = adapter_->EventCallbacks[0];
        Global_Calls.clear();
        const u64 strangerBefore = ClockMs();
        EXPECT_EQ(c.call(stranger_), kInvalidHandle);
        EXPECT_EQ(ClockMs(), strangerBefore);
        EXPECT_TRUE(Global_Calls.empty());
    }
}

TEST_F(ResetTest, RegisteringAndUnregisteringCallbacks) {
    EXPECT_EQ(OxaRegisterEventCallback(adapter_, NULL, 0, NULL), 1u);
    // Events are numbered 0 to 3, so 4 is the first number refused.
    EXPECT_EQ(OxaRegisterEventCallback(adapter_, Callback, 4, NULL), 1u);
    EXPECT_EQ(OxaRegisterEventCallback(stranger_, Callback, 0, NULL), kInvalidHandle);
    EXPECT_EQ(OxaUnregisterEventCallback(adapter_, 4), 1u);
    EXPECT_EQ(OxaUnregisterEventCallback(stranger_, 0), kInvalidHandle);
    // A bad handle gives 1 here, not kInvalidHandle as in the registration calls.
    EXPECT_EQ(OxaSetResetDelay(stranger_, 10), 1u);

    // A callback registered again replaces the first.
    ASSERT_EQ(OxaRegisterEventCallback(adapter_, Callback, OXA_EVENT_START, const_cast<char*>("again")), 0u);
    EXPECT_EQ(OxaStartAdapter(adapter_), 0u);
    // One entry, not "start" and then "again": an event holds a single callback.
    EXPECT_EQ(Global_Calls, std::vector<std::string>{"again"});

    ASSERT_EQ(OxaUnregisterEventCallback(adapter_, OXA_EVENT_START), 0u);
    ASSERT_EQ(OxaUnregisterEventCallback(adapter_, OXA_EVENT_RESET), 0u);
    Global_Calls.clear();
    EXPECT_EQ(OxaStartAdapter(adapter_), 0u);
    EXPECT_EQ(OxaResetAdapter(adapter_), 0u);
    EXPECT_EQ(OxaSetTransmitUnit(adapter_, 1), 0u);
    // Start and reset have lost their callbacks and stay silent, while the transmit callback
    // registered in SetUp still runs.
    EXPECT_EQ(Global_Calls, std::vector<std::string>{"transmit"});

    // Without a delay a reset waits nothing.
    ASSERT_EQ(OxaSetResetDelay(adapter_, 0), 0u);
    const u64 before = ClockMs();
    EXPECT_EQ(OxaResetAdapter(adapter_), 0u);
    EXPECT_EQ(OxaResetLink(adapter_, NULL, NULL), 0u);
    EXPECT_EQ(ClockMs(), before);
}

TEST_F(ResetTest, TraceLines) {
    // The lines come from several debug classes, so all three must be on before the first call.
    OxaEnableDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_RESET | OXA_DEBUG_LINK_RESET);
    EXPECT_EQ(OxaResetAdapter(adapter_), 0u);
    // The stranger still produces the entering and completed lines, but no callback line between
    // them.
    EXPECT_EQ(OxaResetAdapter(stranger_), kInvalidHandle);
    EXPECT_EQ(OxaStartAdapter(adapter_), 0u);
    EXPECT_EQ(OxaSetReceiveUnit(adapter_, 1), 0u);
    EXPECT_EQ(OxaResetPhy(adapter_), 0u);
    // Of the three resets, only this one logs its delay, and it has no completed line.
    EXPECT_EQ(OxaResetLink(adapter_, NULL, NULL), 0u);
    Global_SlotResult = kHardwareFailure;
    // Leaves just the entering line at the end of the log; the completed line appears only after a
    // successful PHY reset.
    EXPECT_EQ(OxaResetPhy(adapter_), kHardwareFailure);
    // The whole log is compared, so an extra, missing or reordered line fails the test.
    EXPECT_EQ(DriverLog(),
              "Entering OxaResetAdapter\n"
              "Calling user-registered reset event callback.\n"
              "OxaResetAdapter completed\n"
              "Entering OxaResetAdapter\n"
              "OxaResetAdapter completed\n"
              "Calling user-registered start event callback.\n"
              "Calling user-registered start event callback.\n"
              "Entering OxaResetPhy\n"
              "OxaResetPhy completed\n"
              "Entering OxaResetLink\n"
              "Delaying 250 milliseconds requested by OxaSetResetDelay\n"
              "Entering OxaResetPhy\n");
}

}  // namespace
