/*
 * Checks the label and dropdown components that show the active language, together with a real
 * language manager. Both take their text from the manager and then listen to its change signal;
 * the dropdown also works the other way, turning a picked position into a stored choice. That loop
 * is the delicate part: showing a language must not count as choosing one. SetUp only builds the
 * managers, and their first frame comes when a test steps the engine.
 */
#include "LocalisationTestSupport.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/ui/Widgets.h"
#include "game/localisation/LanguageDropdown.h"
#include "game/localisation/LanguageItem.h"
#include "game/localisation/LanguageManager.h"

#include <gtest/gtest.h>

using namespace engine;

namespace game {
namespace {

using testing_localisation::CreateServices;

class LanguageWidgets : public ::testing::Test {
protected:
    void SetUp() override {
        testing_localisation::UseThreeLanguages();
        services = CreateServices(e);
    }
    void TearDown() override { Resources::ClearOverrides(); }

    // A label showing `text` until its LanguageItem starts.
    Text* Label(const std::string& id, const std::string& text) {
        Text* label = nullptr;
        e.Build([&] {
            GameObject* object = e.CreateObject("Label " + id);
            label = object->AddComponent<Text>();
            label->SetText(text);
            object->AddComponent<LanguageItem>()->Id = id;
        });
        return label;
    }

    Engine e;
    testing_localisation::Services services;
};

TEST_F(LanguageWidgets, ALabelShowsItsWordFollowsEveryChoiceAndLetsGoWhenDestroyed) {
    Text* label = Label("Play", "?");
    // Counted when the label is built but before its first frame, in which it joins the listeners;
    // the same figure must return once it is destroyed.
    const size_t before = services.Languages->LanguageChanged().Count();
    e.Step(1.0 / 60);
    EXPECT_EQ(label->GetText(), "Play");
    EXPECT_EQ(services.Languages->LanguageChanged().Count(), before + 1);
    services.Languages->ChangeLanguage(9);
    EXPECT_EQ(label->GetText(), "Jugar");
    services.Languages->ChangeLanguage(5);
    EXPECT_EQ(label->GetText(), "Играть");

    e.Destroy(label->Object());
    e.Step(1.0 / 60);
    EXPECT_EQ(services.Languages->LanguageChanged().Count(), before); // it no longer hears the choices
}

TEST_F(LanguageWidgets, AMissingWordShowsItsKeyAndIsLoggedOncePerLanguage) {
    LogCapture log;
    // Two labels of a word no language has, one of a word only English has.
    Text* unknown = Label("Nope", "keep");
    Text* unknownToo = Label("Nope", "keep");
    Text* englishOnly = Label("OnlyEn", "?");
    e.Step(1.0 / 60);
    struct Case {
        int Language;
        const char* EnglishOnly; // what the English-only label shows
    };
    // Back to Spanish at the end: a language met again logs nothing new.
    for (Case c :
         {Case{0, "Only"}, Case{9, "OnlyEn"}, Case{5, "OnlyEn"}, Case{0, "Only"}, Case{9, "OnlyEn"}}) {
        SCOPED_TRACE(c.Language);
        services.Languages->ChangeLanguage(c.Language);
        EXPECT_EQ(unknown->GetText(), "Nope");
        EXPECT_EQ(unknownToo->GetText(), "Nope");
        EXPECT_EQ(englishOnly->GetText(), c.EnglishOnly);
    }
    size_t nope = 0, onlyEn = 0;
    for (auto& line : log.Lines()) {
        if (line.Level != LogLevel::Warning) continue;
        // Two labels over five choices would give at least ten warnings for Nope if every failed
        // lookup were logged; the quotes keep the match to the key itself.
        nope += line.Text.find("\"Nope\"") != std::string::npos;
        onlyEn += line.Text.find("\"OnlyEn\"") != std::string::npos;
    }
    EXPECT_EQ(nope, 3u) << "once in each of the three languages, not once per label or per choice";
    EXPECT_EQ(onlyEn, 2u) << "once in Spanish and once in Russian";
}

TEST_F(LanguageWidgets, ALabelMadeDuringAFrameShowsItsWordBeforeItStarts) {
    services.Languages->ChangeLanguage(9);
    // As a popup is made: instantiated between frame steps, drawn before its behaviours start.
    GameObject* made = e.Instantiate(Template([](Engine& en, GameObject* parent) {
        GameObject* object = en.CreateObject("Caption", parent);
        object->AddComponent<Text>()->SetText("Play");
        // Set after AddComponent, yet the word is there with no frame in between, so the lookup
        // has to wait until the id has been filled in.
        object->AddComponent<LanguageItem>()->Id = "Play";
        return object;
    }));
    EXPECT_EQ(made->GetComponent<Text>()->GetText(), "Jugar");
}

TEST_F(LanguageWidgets, ALanguageWithoutANameIsListedByItsIdAndLoggedOnce) {
    Resources::SetOverride("languages", R"({"Languages": [
        {"Name": "English", "Id": 0, "LevelJsonName": "levels-en", "Words": {}},
        {"Id": 4, "LevelJsonName": "levels-es", "Words": {}}]})");
    LogCapture log;
    // The fixture's managers were built in SetUp, before this override, so a new engine is needed
    // to read the two-language catalogue.
    Engine fresh;
    CreateServices(fresh);
    std::vector<Dropdown*> lists;
    for (int i = 0; i < 2; ++i)
        fresh.Build([&] {
            GameObject* object = fresh.CreateObject("LanguageList");
            lists.push_back(object->AddComponent<Dropdown>());
            object->AddComponent<LanguageDropdown>();
        });
    fresh.Step(1.0 / 60);
    for (const Dropdown* list : lists)
        EXPECT_EQ(list->Options, (std::vector<std::string>{"English", "4"}));
    // Two dropdowns list the same nameless language, so a warning per widget would give 2.
    size_t logged = 0;
    for (auto& line : log.Lines())
        logged +=
            line.Level == LogLevel::Warning && line.Text.find("Language 4 has no name") != std::string::npos;
    EXPECT_EQ(logged, 1u);
}

TEST_F(LanguageWidgets, TheDropdownListsTheLanguagesInOrderAndMapsPositionsToTheirIds) {
    Dropdown* list = nullptr;
    LanguageDropdown* chooser = nullptr;
    e.Build([&] {
        GameObject* object = e.CreateObject("LanguageList");
        list = object->AddComponent<Dropdown>();
        chooser = object->AddComponent<LanguageDropdown>();
    });
    // Connected before the first frame, so an announcement made while the manager or the dropdown
    // starts would be counted too.
    int announced = 0;
    ScopedConnection link = services.Languages->LanguageChanged().Connect([&] { ++announced; });
    e.Step(1.0 / 60);
    EXPECT_EQ(chooser->dropdown.Get(), list);
    EXPECT_EQ(list->Options, (std::vector<std::string>{"Русский", "English", "Español"}));
    // It opens on Id 0, at position 1, and showing it is no choice.
    EXPECT_EQ(list->Value(), 1);
    EXPECT_EQ(announced, 0);
    EXPECT_FALSE(e.Prefs().HasKey(LanguageManager::LanguageKey));

    struct Step {
        int Position, Id;
    };
    // Position 0 is id 5, 1 is id 0 and 2 is id 9. The list stands at 1, so each step moves it,
    // and the last one stores 0, which the default of -1 tells from no key.
    for (Step s : {Step{2, 9}, Step{0, 5}, Step{1, 0}}) {
        list->SetValue(s.Position);
        EXPECT_EQ(services.Languages->ActiveLanguage->Id, s.Id) << s.Position;
        EXPECT_EQ(e.Prefs().GetInt(LanguageManager::LanguageKey, -1), s.Id) << s.Position;
    }
    EXPECT_EQ(announced, 3);

    // Removes the component only; the list stays, so its remaining handlers can still be counted.
    e.Destroy(chooser);
    e.Step(1.0 / 60);
    EXPECT_EQ(list->OnValueChanged.Count(), 0u);
}

TEST_F(LanguageWidgets, TheDropdownShowsAChoiceMadeElsewhereWithoutMakingOne) {
    Dropdown* list = nullptr;
    LanguageDropdown* chooser = nullptr;
    e.Build([&] {
        GameObject* object = e.CreateObject("LanguageList");
        list = object->AddComponent<Dropdown>();
        chooser = object->AddComponent<LanguageDropdown>();
    });
    e.Step(1.0 / 60);
    int changes = 0;
    // If the dropdown moved the list with an ordinary change event, this would count it, and the
    // dropdown's own handler would take it for a pick and store it.
    list->OnValueChanged.Subscribe([&](int) { ++changes; });
    // Includes the dropdown's own connection, hence one fewer after it is destroyed.
    const size_t listeners = services.Languages->LanguageChanged().Count();
    // SetLanguage switches and announces but does not store, unlike ChangeLanguage, so a stored
    // key below could only come from the dropdown reacting.
    services.Languages->SetLanguage(9);
    EXPECT_EQ(list->Value(), 2);
    services.Languages->SetLanguage(5);
    EXPECT_EQ(list->Value(), 0);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(e.Prefs().HasKey(LanguageManager::LanguageKey)) << "showing a choice is not making one";

    e.Destroy(chooser);
    e.Step(1.0 / 60);
    EXPECT_EQ(services.Languages->LanguageChanged().Count(), listeners - 1);
}

TEST_F(LanguageWidgets, TheDropdownOpensOnTheStoredLanguageAfterTheOptionsItAlreadyHad) {
    Engine fresh;
    fresh.Prefs().SetInt(LanguageManager::LanguageKey, 9);
    CreateServices(fresh);
    Dropdown* list = nullptr;
    fresh.Build([&] {
        GameObject* object = fresh.CreateObject("LanguageList");
        list = object->AddComponent<Dropdown>();
        // Filled in before the first frame, in which the language names are appended in catalogue
        // order behind what the list already holds.
        list->Options = {"Pick one"};
        object->AddComponent<LanguageDropdown>();
    });
    fresh.Step(1.0 / 60);
    EXPECT_EQ(list->Options, (std::vector<std::string>{"Pick one", "Русский", "English", "Español"}));
    EXPECT_EQ(list->Value(), 2);
}

} // namespace
} // namespace game
