// The language choice as the player meets it, headless, with the shipped catalogues, over the main menu
// with the settings popup open:
// - LanguageChoice: one choice in the language list (the dropdown's change): the campaign re-read in the
//   new language and every label on screen set. It happens inside one menu frame (budget 8 ms).
// - SettingsPopupOpen: the popup instantiated and its first step (its labels and list take the active
//   language), then destroyed; part of the menu's frame budget on the frame it opens.
// Run with --benchmark_filter='LanguageChoice|SettingsPopupOpen' --benchmark_repetitions=5 and read the
// medians.
#include "content/Scenes.h"
#include "content/popups/SettingsPopup.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "game/localisation/LanguageManager.h"

#include <benchmark/benchmark.h>

namespace {

using namespace engine;

constexpr double Frame = 1.0 / 60.0;

// The game at its main menu, as the launch leaves it.
void LaunchToMainMenu(Engine& e) {
    Application::Reset();
    e.AddSystem<UiSystem>();
    e.Input().SetScreenSize({1280, 720});
    content::RegisterAll(e);
    e.LoadSceneNow(content::LoadingScene);
    e.Step(Frame);
    e.LoadSceneNow(content::MainMenu);
    e.Step(Frame);
}

void LanguageChoice(benchmark::State& state) {
    Engine e;
    LaunchToMainMenu(e);
    GameObject* popup = e.Instantiate(content::SettingsPopupPath);
    e.Step(Frame);
    Dropdown* list = popup->Find("Popup/Panel/LanguageDropdown")->GetComponent<Dropdown>();
    int position = 0;
    for (auto _ : state) {
        position = (position + 1) % 3;
        list->SetValue(position);
    }
    if (game::LanguageManager::Instance->GetIndexOfLanguage() != position)
        state.SkipWithError("the choice did not hold");
    Application::Reset();
}
BENCHMARK(LanguageChoice)->Unit(benchmark::kMillisecond);

void SettingsPopupOpen(benchmark::State& state) {
    Engine e;
    LaunchToMainMenu(e);
    for (auto _ : state) {
        GameObject* popup = e.Instantiate(content::SettingsPopupPath);
        e.Step(Frame);
        state.PauseTiming();
        e.Destroy(popup);
        e.Step(Frame);
        state.ResumeTiming();
    }
    Application::Reset();
}
BENCHMARK(SettingsPopupOpen)->Unit(benchmark::kMillisecond);

} // namespace
