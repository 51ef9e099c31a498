/*
 * Checks two small button behaviours in a running engine: an icon that follows a toggle, and a
 * button that shows and hides a group of objects. Each test builds its objects in one Build call,
 * steps a frame so that the behaviours start, then drives them both through the widget and by
 * calling Click directly.
 */
#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"
#include "game/settings/ButtonShowHide.h"
#include "game/settings/ToggleButtonIcon.h"

#include <gtest/gtest.h>
#include <memory>

namespace game {
namespace {

using namespace engine;

TEST(ToggleButtonIconTest, TheImageShowsTheIconOfTheTogglesStateWhateverTheClickSays) {
    Engine e;
    auto on = std::make_shared<Texture>();
    auto off = std::make_shared<Texture>();
    Toggle* toggle = nullptr;
    Image* image = nullptr;
    ToggleButtonIcon* icon = nullptr;
    e.Build([&] {
        GameObject* o = e.CreateObject("SoundToggle");
        image = o->AddComponent<Image>();
        toggle = o->AddComponent<Toggle>();
        icon = o->AddComponent<ToggleButtonIcon>();
        icon->onIcon = on;
        icon->offIcon = off;
    });
    // Set without a notification, so the first icon has to come from the toggle's state at the
    // start and not from a change event.
    toggle->SetIsOnWithoutNotify(true);
    e.Step(1.0 / 60);
    EXPECT_EQ(icon->toggleButton.Get(), toggle);
    EXPECT_EQ(image->Picture, on);

    ASSERT_TRUE(toggle->Press());
    EXPECT_EQ(image->Picture, off);
    icon->Click(true); // the argument is not believed
    EXPECT_EQ(image->Picture, off);
    toggle->SetIsOn(true);
    EXPECT_EQ(image->Picture, on);
}

TEST(ButtonShowHideTest, TheGroupStartsAsSetAndEveryClickInvertsIt) {
    for (bool startShown : {false, true}) {
        Engine e;
        Button* button = nullptr;
        ButtonShowHide* showHide = nullptr;
        GameObject *a = nullptr, *b = nullptr;
        e.Build([&] {
            a = e.CreateObject("PanelA");
            b = e.CreateObject("PanelB");
            // One panel begins active and the other inactive, so whichever value startShown has,
            // one of them must be changed at the start.
            b->SetActive(false);
            GameObject* o = e.CreateObject("MoreBtn");
            button = o->AddComponent<Button>();
            showHide = o->AddComponent<ButtonShowHide>();
            showHide->startShowGroup = startShown;
            showHide->showHideGroup = {a, b};
        });
        e.Step(1.0 / 60);
        SCOPED_TRACE(startShown ? "starts shown" : "starts hidden");
        auto expectShown = [&](bool shown) {
            EXPECT_EQ(showHide->show, shown);
            EXPECT_EQ(a->ActiveSelf(), shown);
            EXPECT_EQ(b->ActiveSelf(), shown);
        };
        expectShown(startShown);
        // Press goes through the button and Click is called directly, yet each must invert the
        // group exactly once.
        ASSERT_TRUE(button->Press());
        expectShown(!startShown);
        showHide->Click();
        expectShown(startShown);
    }
}

} // namespace
} // namespace game
