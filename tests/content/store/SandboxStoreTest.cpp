// The game's sandbox store takes its timings from the settings resource, and for a run from the
// environment variable over them; what neither gives is the declared default.
#include "content/store/StorePopups.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/store/SandboxPurchaseService.h"
#include "game/common/GameSettings.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace content {
namespace {

using namespace engine;

// One row of the table: what the two sources hold, and what the store must end up with.
struct Case {
    const char* Settings;    // the resource; null: the shipped one
    const char* Environment; // null: unset
    store::SandboxStoreSettings Expected;
    // Whether at least one error is logged; the number is not compared.
    bool Logged;
};

TEST(SandboxStore, TakesItsTimingsFromTheSettingsAndTheEnvironmentOverThem) {
    namespace settings = game::GameSettings;
    // Read from the declarations, so rows that fall back to a default follow it when it changes.
    // Rows on the shipped resource spell out its 0.8 and 1.0 instead.
    const double init = settings::StoreInitDelay.Default, delivery = settings::StoreDeliveryDelay.Default;
    const Case cases[] = {
        {nullptr, nullptr, {0.8, false, 1.0}, false},
        {nullptr, R"({"InitFails": true})", {0.8, true, 1.0}, false},
        {R"({"InitDelay": 0, "DeliveryDelay": 2})", R"({"DeliveryDelay": 0.1})", {0, false, 0.1}, false},
        {R"({"InitDelay": 3})", "{not json", {3, false, delivery}, true},
        {R"({"InitDelay": -3})", "", {init, false, delivery}, true},
        {"{}", R"({"InitFails": "yes", "Delivery": 2})", {init, false, delivery}, true},
        {R"({"InitFails": true})", R"({"InitFails": false})", {init, false, delivery}, false},
    };
    // Sources merge key by key. In the third row the settings give 0 and 2 and the environment
    // only a delivery delay of 0.1, so the result is 0 and 0.1. An unusable value, such as a delay
    // of -3, is logged and leaves the default.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Settings ? c.Settings : "shipped") + " / " +
                     (c.Environment ? c.Environment : "-"));
        if (c.Settings) Resources::SetOverride("settings", c.Settings);
        if (c.Environment)
            setenv(SandboxEnvironment, c.Environment, 1);
        else
            unsetenv(SandboxEnvironment);
        // Both sources are in place and the capture is running before AddSandboxStore, so its
        // errors are counted.
        LogCapture log;
        Engine e;
        AddSandboxStore(e);
        auto* sandbox = e.GetSystem<store::SandboxPurchaseService>();
        ASSERT_NE(sandbox, nullptr);
        EXPECT_EQ(sandbox->Settings().InitDelay, c.Expected.InitDelay);
        EXPECT_EQ(sandbox->Settings().InitFails, c.Expected.InitFails);
        EXPECT_EQ(sandbox->Settings().DeliveryDelay, c.Expected.DeliveryDelay);
        EXPECT_EQ(log.Count(LogLevel::Error) > 0, c.Logged);
        // Lets a later row with null settings see the shipped resource again.
        Resources::ClearOverrides();
    }
    // The environment belongs to the whole process, so the last row's value would otherwise reach
    // later tests.
    unsetenv(SandboxEnvironment);
}

} // namespace
} // namespace content
