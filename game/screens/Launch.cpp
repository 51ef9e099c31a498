/*
 * Runs the start of the game, from the loading bar through the splash scene to the main menu, and
 * sets up the object that outlives scene loads. The bar measures elapsed time, not the progress of
 * the load.
 */
#include "game/screens/Launch.h"

#include "engine/app/Application.h"
#include "game/common/GameSettings.h"
#include "game/flow/MenuAds.h"
#include "game/flow/SceneNames.h"

#include <string>

namespace game {

using namespace engine;

void Loading1::OnStart() {
    StartRoutine(StartLight());
    Time::SetScale(1);
}

Routine Loading1::StartLight() {
    async = Engine::Current().LoadSceneAsync(SceneNames::SplashScreen);
    // Without this the loaded scene could replace the loading screen before the bar has run its
    // time.
    async->AllowSceneActivation = false;
    co_await WaitSeconds(delayStart);

    float timer = 0;
    while (timer < duration) {
        timer += Time::DeltaTime();
        if (Image* bar = image.Get()) {
            bar->SetFillAmount(timer / duration);
            // The percentage is read back from the bar and its fraction dropped: 1.25 of 2.5
            // seconds gives 0.5, shown as "50%".
            if (Text* label = fillPercent.Get())
                label->SetText(std::to_string(static_cast<int>(bar->FillAmount() * 100)) + "%");
        }
        co_await NextFrame();
    }

    co_await WaitSeconds(delay);
    async->AllowSceneActivation = true;
    MenuAds::RequestInterstitial();
}

std::string Loading1::RateAddress() {
    return GameSettings::StoreBaseAddress() + "/store/apps/details?id=" + Application::Identifier();
}

void Loading1::RateClick() {
    Application::OpenURL(RateAddress());
}

void LoadRotat::OnUpdate() {
    Object()->Rotate(Vec3(0, 0, -5), Space::Self);
}

void SplashController::OnStart() {
    Scenes::Load(SceneNames::MainMenu);
}

void MainScriptsController::OnStart() {
    DontDestroyOnLoad(Object());
    Application::SetTargetFrameRate(60);
}

} // namespace game
