// An interstitial over a mission in play, shown when the play screen asks for one as play starts: the back
// key pressed under the ad does not pause the mission, the street stands still under the ad and runs
// again once it closes, and a pause made while the ad is up still holds when it goes.
#include "engine/ads/SandboxAds.h"
#include "game/flow/MenuAds.h"
#include "game/gameplay/DesktopControls.h"
#include "tests/game/gameplay/FlowTestSupport.h"

#include <memory>

namespace game::testing_flow {
namespace {

using A = Enums::Action;
using T = engine::RawInputEvent::Type;

class AdOverPlayTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        engine::ads::SandboxAdSettings quick{.LoadDelay = 0.1};
        ads =
            e.AddSystem<engine::ads::SandboxAds>(engine::ads::SandboxAdsSettings{quick, quick, quick, quick});
        interstitial = ads->Admob().CreateInterstitial("ca-app-pub-sandbox/1");
        interstitial->LoadAd();
        Advance(0.2);
        MenuAds::ShowInterstitial = [this] {
            if (interstitial->IsLoaded()) interstitial->Show();
        };
    }
    void TearDown() override {
        MenuAds::ShowInterstitial = nullptr;
        FlowTest::TearDown();
    }

    // The mission in play, its target walking down the street, the play screen's desktop keys on, and the
    // interstitial that the start of play asked for over it.
    void PlayUnderTheAd() {
        LevelLayout layout;
        layout.Targets = {{{{{0, 0, -5}, A::Spawn}, {{0, 0, 15}, A::Walk}}, 0}};
        LoadPlay(layout);
        scene.Screen->Object()->AddComponent<DesktopControls>();
        Step(3);
        scene.Screen->StartGame();
        ASSERT_TRUE(ads->Showing());
        Step();
        target = Scripts()[0]->TargetObj.Get();
        ASSERT_NE(target, nullptr);
    }
    void PressBack() {
        e.Input().Queue({T::KeyDown, 0, {}, engine::Key::Back});
        Step();
        e.Input().Queue({T::KeyUp, 0, {}, engine::Key::Back});
        Step();
    }
    float Walked(const Vec3& from) const { return glm::distance(target->Position(), from); }

    engine::ads::SandboxAds* ads = nullptr;
    std::unique_ptr<engine::ads::AdmobInterstitial> interstitial;
    GameObject* target = nullptr;
};

TEST_F(AdOverPlayTest, TheBackKeyUnderTheAdDoesNotPauseTheMissionAndTheStreetRunsOnceTheAdCloses) {
    PlayUnderTheAd();
    const Vec3 before = target->Position();
    PressBack();
    Advance(1);
    EXPECT_TRUE(scene.Screen->IsGameStarted) << "the mission was paused from under the ad";
    EXPECT_FALSE(scene.Screen->InfoPanel->ActiveSelf()) << "the pause panel is up";
    EXPECT_EQ(Walked(before), 0.0f) << "the street stands still under the ad";

    ASSERT_TRUE(ads->CloseShownAd());
    Step();
    ASSERT_FALSE(ads->Showing());
    EXPECT_EQ(e.Time().Scale, 1.0f);
    const Vec3 closed = target->Position();
    Advance(1);
    EXPECT_GT(Walked(closed), 0.5f) << "the street runs again";

    // The back key is the game's again.
    PressBack();
    EXPECT_FALSE(scene.Screen->IsGameStarted);
    EXPECT_TRUE(scene.Screen->InfoPanel->ActiveSelf());
}

TEST_F(AdOverPlayTest, APauseWhileTheAdIsUpHoldsTheStreetStillOnceTheAdCloses) {
    PlayUnderTheAd();
    scene.Screen->PauseMenu(); // as the pause button, or any pause the game makes, would
    ASSERT_TRUE(ads->CloseShownAd());
    Step();
    ASSERT_FALSE(ads->Showing());
    EXPECT_EQ(e.Time().Scale, 0.0f);
    const Vec3 closed = target->Position();
    Advance(2);
    EXPECT_EQ(Walked(closed), 0.0f) << "the street runs behind the pause panel";
    EXPECT_TRUE(scene.Screen->InfoPanel->ActiveSelf());

    scene.Screen->StartGame(); // resumed
    Advance(1);
    EXPECT_GT(Walked(closed), 0.5f);
}

} // namespace
} // namespace game::testing_flow
