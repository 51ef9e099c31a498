#include "../../engine/core/AllocationCount.h"
#include "../../engine/ui/UiTestSupport.h"
#include "content/Scenes.h"
#include "content/popups/SettingsPopup.h"
#include "content/ui/SaveNotice.h"
#include "engine/app/Application.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "game/localisation/LanguageDropdown.h"
#include "game/localisation/LanguageItem.h"
#include "game/localisation/LanguageManager.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace content {
namespace {

// A store that keeps its values but cannot write them out, so the save notice is on screen too.
class UnsavableStore final : public KeyValueStore {
public:
    bool CanSave() const override { return false; }
    void DeleteKey(std::string_view key) override {
        if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    }
    void DeleteAll() override { values_.clear(); }
    void Save() override {}
    std::vector<std::string> Keys() const override {
        std::vector<std::string> keys;
        for (const auto& [key, value] : values_)
            keys.push_back(key);
        return keys;
    }

protected:
    const Value* Find(std::string_view key) const override {
        auto it = values_.find(key);
        return it == values_.end() ? nullptr : &it->second;
    }
    void Put(std::string_view key, Value value) override { values_[std::string(key)] = std::move(value); }

private:
    std::map<std::string, Value, std::less<>> values_;
};

// Every fixed label of the launch screens, the save notice and the settings popup, in the shipped
// languages, in the order of the language list: English (Id 0), Spanish (3), Russian (7).
struct Row {
    const char* Path; // from a root; "Popup/" stands for the settings popup's panel
    const char* Words[3];
};
const Row LoadingRows[] = {
    {"Canvas/Hint", {"Loading the city...", "Cargando la ciudad...", "Загрузка города..."}},
    {"Canvas/RateBtn/Text", {"Rate us", "Valóranos", "Оцените нас"}},
};
const Row TitleRows[] = {
    {"Canvas/Title/Tagline",
     {"One city. One shot. No second chances.", "Una ciudad. Un disparo. Sin segundas oportunidades.",
      "Один город. Один выстрел. Второго шанса не будет."}},
};
const Row CommonRows[] = {
    {"SaveNotice/Banner/Text",
     {"Progress cannot be saved right now", "Ahora mismo no se puede guardar el progreso",
      "Сейчас не удаётся сохранить прогресс"}},
    {"Popup/TitleBand/Title", {"Settings", "Ajustes", "Настройки"}},
    {"Popup/MusicVolumeLabel", {"Music", "Música", "Музыка"}},
    {"Popup/SoundVolumeLabel", {"Effects", "Efectos", "Эффекты"}},
    {"Popup/BloodLabel", {"Blood", "Sangre", "Кровь"}},
    {"Popup/Blood/Off", {"Off", "Desactivado", "Выкл."}},
    {"Popup/Blood/On", {"On", "Activado", "Вкл."}},
    {"Popup/LanguageLabel", {"Language", "Idioma", "Язык"}},
    {"Popup/Hint",
     {"Changes are saved at once.", "Los cambios se guardan al momento.", "Изменения сохраняются сразу."}},
    // The language list's caption: each language's name is its own.
    {"Popup/LanguageDropdown/Label", {"English", "Español", "Русский"}},
};
constexpr int Ids[3] = {0, 3, 7};

// Texts on screen that are no words: the progress figure, the game's name, the close cross, the list's
// arrow, the rating star, and the language names (the list's caption and rows).
bool IsNoWord(const std::string& path) {
    for (const char* end :
         {"/Percent", "/Title/Name", "/CloseBtn/Text", "/Arrow", "/Star", "/LanguageDropdown/Label"})
        if (path.size() >= std::string(end).size() && path.ends_with(end)) return true;
    return path.starts_with("LanguageDropdown List/");
}

// The game launched on a 1280x720 screen with the shipped catalogues, the save notice showing, and the
// settings popup opened over the scene, as the main menu opens it.
class SettingsPopupLanguage : public testing_ui::UiTest {
protected:
    void SetUp() override { Application::Reset(); }
    void TearDown() override { Application::Reset(); }

    void Launch(std::shared_ptr<KeyValueStore> store) {
        engine_.SetPrefs(std::move(store));
        engine_.Build([&] { ui::MakeSaveNotice(engine_); });
        RegisterAll(engine_);
        engine_.LoadSceneNow(LoadingScene);
        Step();
        OpenPopup();
    }
    void OpenPopup() {
        popup_ = engine_.Instantiate(SettingsPopupPath);
        Step();
    }
    GameObject* Find(const std::string& path) const {
        if (path.starts_with("Popup/")) return popup_->Find("Popup/Panel/" + path.substr(6));
        return engine_.FindByPath(path);
    }
    Dropdown* List() const { return Find("Popup/LanguageDropdown")->GetComponent<Dropdown>(); }
    // Opens the list with a tap, then presses the row at `position` and lets go over it; returns after the
    // frame of the release, in which the choice is made.
    void Choose(int position) {
        Tap(PointOf(List()->Object()));
        ASSERT_TRUE(List()->IsOpen());
        GameObject* row = engine_.FindByPath("LanguageDropdown List/Panel/Item " + std::to_string(position));
        ASSERT_NE(row, nullptr);
        const Vec2 at = PointOf(row);
        Down(at);
        Step();
        ASSERT_EQ(engine_.Prefs().GetInt(game::LanguageManager::LanguageKey, -1), stored_)
            << "a press is no choice";
        Up(at);
        Step(); // the release over the row chooses
    }
    // Every row shows the word of the language at `position`, and every other text on screen is a
    // localised label or no word at all; once the screen is laid out, each fits its rectangle.
    void ExpectSpoken(const std::vector<Row>& rows, int position, bool laidOut = true) {
        for (const Row& row : rows) {
            GameObject* label = Find(row.Path);
            ASSERT_NE(label, nullptr) << row.Path;
            EXPECT_TRUE(label->ActiveInHierarchy()) << row.Path;
            EXPECT_EQ(label->GetComponent<Text>()->GetText(), row.Words[position]) << row.Path;
        }
        for (const auto& object : engine_.Objects()) {
            const Text* text = object->GetComponent<Text>();
            if (!text || object->IsDestroying() || !object->ActiveInHierarchy() || text->GetText().empty())
                continue;
            if (IsNoWord(object->Path())) continue;
            EXPECT_NE(object->GetComponent<game::LanguageItem>(), nullptr)
                << object->Path() << " shows \"" << text->GetText() << "\" in every language";
            if (laidOut) ExpectFits(*object, *text);
        }
    }

    // The words stay inside their label's rectangle (the screen is at the canvases' reference size, so a
    // canvas unit is a pixel).
    void ExpectFits(const GameObject& object, const Text& text) {
        const UiRect& rect = object.GetComponent<RectTransform>()->ScreenRect();
        const Vec2 size =
            ui_->Fonts().MeasureText(text.GetText(), text.FontSize, text.Bold, text.Wrap ? rect.Width : 0);
        EXPECT_GT(size.x, 0) << "the fonts measure";
        EXPECT_LE(size.x, rect.Width + 0.5f) << object.Path() << ": \"" << text.GetText() << "\"";
        EXPECT_LE(size.y, rect.Height + 0.5f) << object.Path() << ": \"" << text.GetText() << "\"";
    }

    GameObject* popup_ = nullptr;
    int stored_ = -1; // the stored choice before the next one
};

TEST_F(SettingsPopupLanguage, ChoosingALanguageChangesEveryLabelOnScreenAtOnceAndStoresIt) {
    std::vector<Row> loading(std::begin(CommonRows), std::end(CommonRows));
    loading.insert(loading.end(), std::begin(LoadingRows), std::end(LoadingRows));
    loading.insert(loading.end(), std::begin(TitleRows), std::end(TitleRows));

    auto store = std::make_shared<UnsavableStore>();
    Launch(store);
    EXPECT_EQ(List()->Options, (std::vector<std::string>{"English", "Español", "Русский"}));
    ExpectSpoken(loading, 0);
    EXPECT_EQ(List()->Value(), 0);
    EXPECT_FALSE(store->HasKey(game::LanguageManager::LanguageKey)) << "showing the list is no choice";
    for (int position : {1, 2, 0, 2}) {
        SCOPED_TRACE("position " + std::to_string(position));
        Choose(position);
        EXPECT_FALSE(List()->IsOpen());
        ExpectSpoken(loading, position);
        EXPECT_EQ(store->GetInt(game::LanguageManager::LanguageKey, -1), Ids[position]);
        stored_ = Ids[position];
    }

    // The splash is drawn once, on its way to the main menu (its first step loads it), in the language
    // chosen. (Its title is the loading screen's, whose fit is checked above.)
    std::vector<Row> splash{CommonRows[0]};
    splash.insert(splash.end(), std::begin(TitleRows), std::end(TitleRows));
    for (int position : {2, 0, 1}) {
        SCOPED_TRACE("splash at position " + std::to_string(position));
        game::LanguageManager::Instance->ChangeLanguage(Ids[position]);
        engine_.LoadSceneNow(SplashScreen);
        ExpectSpoken(splash, position, false);
    }
}

TEST_F(SettingsPopupLanguage, TheStoredChoiceIsReadAtTheNextStartAndTheListOpensOnIt) {
    auto store = std::make_shared<UnsavableStore>();
    Launch(store);
    Choose(1);
    ASSERT_EQ(store->GetInt(game::LanguageManager::LanguageKey, -1), 3);

    Engine next;
    next.SetPrefs(store);
    next.Build([&] { ui::MakeSaveNotice(next); });
    RegisterAll(next);
    next.LoadSceneNow(LoadingScene);
    next.Step(Frame);
    GameObject* popup = next.Instantiate(SettingsPopupPath);
    next.Step(Frame);
    auto text = [&](const std::string& path) {
        return next.FindByPath(path)->GetComponent<Text>()->GetText();
    };
    EXPECT_EQ(text("Canvas/Hint"), "Cargando la ciudad...");
    EXPECT_EQ(text("SaveNotice/Banner/Text"), "Ahora mismo no se puede guardar el progreso");
    EXPECT_EQ(popup->Find("Popup/Panel/TitleBand/Title")->GetComponent<Text>()->GetText(), "Ajustes");
    const Dropdown* list = popup->Find("Popup/Panel/LanguageDropdown")->GetComponent<Dropdown>();
    EXPECT_EQ(list->Value(), 1);
    EXPECT_EQ(list->CaptionText->GetText(), "Español");
}

TEST_F(SettingsPopupLanguage, SteadyFramesWithTheListOpenOverTheMainMenuAllocateNothing) {
    // Offline: the configuration fetch, once a run, waits for a connection and does nothing meanwhile.
    Application::SetNetworkOverride(false);
    Launch(std::make_shared<UnsavableStore>());
    engine_.LoadSceneNow(MainMenu);
    Step();
    OpenPopup();
    Choose(2);
    Tap(PointOf(List()->Object()));
    ASSERT_TRUE(List()->IsOpen());
    auto frame = [&] {
        Step();
        ui_->BuildDrawList(engine_, {1280, 720});
    };
    for (int i = 0; i < 30; ++i)
        frame(); // warm up: glyphs rasterised, lists at their working size
    std::size_t made;
    {
        testing_core::AllocationCount count;
        for (int i = 0; i < 100; ++i)
            frame();
        made = count.Stop();
    }
    EXPECT_EQ(made, 0u);
    EXPECT_TRUE(List()->IsOpen());
    EXPECT_EQ(Find("Popup/LanguageLabel")->GetComponent<Text>()->GetText(), "Язык");
}

} // namespace
} // namespace content
