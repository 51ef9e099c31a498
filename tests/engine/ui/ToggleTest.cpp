/*
 * Checks that a toggle flips and reports its new state when tapped, and that setting it from code
 * reports real changes only. The first test goes through pointer input, the second calls a bare
 * Toggle directly.
 */
#include "tests/engine/ui/UiTestSupport.h"

#include <vector>

namespace engine::testing_ui {
namespace {

using ToggleTest = UiTest;

TEST_F(ToggleTest, ATapFlipsItAndRaisesTheNewState) {
    GameObject* o = MakeRect(MakeCanvas(), "toggle", {0, 0}, {120, 60});
    AddImage(o);
    auto* toggle = o->AddComponent<Toggle>();
    std::vector<bool> seen;
    toggle->OnValueChanged.Subscribe([&](bool on) { seen.push_back(on); });
    Step();

    Tap(PointOf(o));
    Tap(PointOf(o));
    Tap(PointOf(o));
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(toggle->IsOn());

    // Released elsewhere, or while not interactable: nothing.
    Down(PointOf(o));
    Step();
    // Far from the toggle, so the press is dropped without a flip.
    Up({5, 5});
    Step();
    toggle->Interactable = false;
    Tap(PointOf(o));
    EXPECT_FALSE(toggle->Press());
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(toggle->IsOn());
}

TEST_F(ToggleTest, SettingTheStateRaisesOnlyAChange) {
    Toggle toggle;
    std::vector<bool> seen;
    toggle.OnValueChanged.Subscribe([&](bool on) { seen.push_back(on); });
    toggle.SetIsOn(false);
    toggle.SetIsOn(true);
    toggle.SetIsOn(true);
    // Turns it off silently, so the SetIsOn(false) that follows finds nothing to change and raises
    // nothing.
    toggle.SetIsOnWithoutNotify(false);
    toggle.SetIsOn(false);
    EXPECT_EQ(seen, (std::vector<bool>{true}));
    EXPECT_FALSE(toggle.IsOn());
}

} // namespace
} // namespace engine::testing_ui
