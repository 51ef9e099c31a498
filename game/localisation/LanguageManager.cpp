/*
 * Loads the language catalogue, keeps one language active and answers word lookups in it. Creation
 * parses the catalogue before applying the stored id, since SetLanguage can find only what
 * ParseAllLanguages has put into Languages. A successful SetLanguage points ActiveLanguage into
 * that vector, has LevelsManager re-read the campaign and then raises the change event. Code that
 * alters Languages must therefore reset the pointer too. Only ChangeLanguage writes the player's
 * choice to the store.
 */
#include "game/localisation/LanguageManager.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "game/campaign/LevelsManager.h"
#include "game/common/JsonFields.h"
#include "game/common/Prefs.h"

#include <string>

namespace game {

using namespace engine;
using JsonFields::Json;

// Falls back to the global preferences while the manager is attached to no object, when there is
// no engine to ask.
KeyValueStore& LanguageManager::Store() const {
    return Object() ? Object()->GetEngine().Prefs() : game::Prefs();
}

void LanguageManager::OnCreate() {
    Instance = this;
    ParseAllLanguages();
    const int stored = Store().GetInt(LanguageKey, 0);
    if (SetLanguage(stored)) return;
    if (stored != 0)
        Log::Warning("LanguageManager", "Stored language " + std::to_string(stored) +
                                            " names no language; using the language with Id 0");
    // A stored 0 has already failed above, so the first test avoids a second try. With languages 0
    // and 1 and a stored 7, SetLanguage(7) fails, the warning is logged and SetLanguage(0)
    // succeeds, so no error follows; 7 stays in the store.
    if (stored == 0 || !SetLanguage(0))
        Log::Error("LanguageManager", std::string("Language catalogue \"") + CatalogueName +
                                          "\" has no language with Id 0; no language is active");
}

void LanguageManager::OnStart() {
    // SetLanguage at creation skips the campaign when LevelsManager::Instance is not there yet;
    // this second call catches up.
    UpdateLevelData();
}

void LanguageManager::ParseAllLanguages() {
    // Cleared along with the vector, because it points at one of its elements.
    ActiveLanguage = nullptr;
    Languages.clear();
    auto fail = [](const std::string& fault) {
        Log::Error("LanguageManager", std::string("Language catalogue \"") + CatalogueName +
                                          "\" cannot be read (" + fault + "); there are no languages");
    };
    std::optional<std::string> text = Resources::LoadText(CatalogueName);
    if (!text) return fail("the resource is missing");
    std::string unparsed;
    std::optional<Json> root = JsonFields::Parse(*text, &unparsed);
    if (!root) return fail("the text is " + unparsed);
    if (!root->is_object()) return fail("the root is not an object");
    const Json* list = JsonFields::Member(*root, "Languages");
    // A catalogue without this member counts as empty, not as unreadable, so nothing is logged
    // here.
    if (!list) return;
    if (!list->is_array()) return fail("\"Languages\" is not an array");

    // Filled apart from Languages, so that a fault in a later element leaves no languages at all
    // rather than the first few.
    std::vector<Language> languages;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& element = (*list)[i];
        if (!element.is_object()) return fail("language " + std::to_string(i) + " is not an object");
        Language language;
        if (const Json* v = JsonFields::Member(element, "LevelJsonName"))
            language.LevelJsonName = JsonFields::ReadText(*v);
        if (const Json* v = JsonFields::Member(element, "Name")) language.Name = JsonFields::ReadText(*v);
        if (const Json* v = JsonFields::Member(element, "Id")) language.Id = JsonFields::ReadInt(*v);
        if (const Json* words = JsonFields::Member(element, "Words")) {
            if (!words->is_object())
                return fail("\"Words\" of language " + std::to_string(i) + " is not an object");
            for (auto& [key, value] : words->items())
                language.Words[key] = JsonFields::ReadText(value);
        }
        if (language.Name.empty())
            Log::Warning("LanguageManager", "Language " + std::to_string(language.Id) +
                                                " has no name; the language list shows its id");
        languages.push_back(std::move(language));
    }
    Languages = std::move(languages);
}

bool LanguageManager::SetLanguage(int id) {
    for (Language& language : Languages) {
        if (language.Id != id) continue;
        ActiveLanguage = &language;
        // Reads ActiveLanguage, so the pointer must be set first. Choosing the language that is
        // already active repeats the re-read and the event.
        UpdateLevelData();
        languageChanged_.Raise();
        return true;
    }
    return false;
}

void LanguageManager::ChangeLanguage(int id) {
    if (SetLanguage(id)) Store().SetInt(LanguageKey, id);
}

int LanguageManager::GetIndexOfLanguage() const {
    if (!ActiveLanguage) return 0;
    // Takes the first match, as SetLanguage does, so both agree on the element when ids repeat.
    for (size_t i = 0; i < Languages.size(); ++i)
        if (Languages[i].Id == ActiveLanguage->Id) return static_cast<int>(i);
    return 0;
}

void LanguageManager::UpdateLevelData() {
    LevelsManager* levels = LevelsManager::Instance.Get();
    if (!levels || !ActiveLanguage) return;
    levels->ParseAllLevels(ActiveLanguage->LevelJsonName);
    levels->UpdateActiveDatas();
}

void LanguageManager::UpdateUI() {
    languageChanged_.Raise();
}

std::string LanguageManager::Word(const std::string& key) {
    if (ActiveLanguage) {
        auto word = ActiveLanguage->Words.find(key);
        if (word != ActiveLanguage->Words.end()) return word->second;
    }
    std::optional<int> language;
    if (ActiveLanguage) language = ActiveLanguage->Id;
    // The insertion succeeds only for a pair not yet in the set. A key that language 1 lacks warns
    // once however often it is asked for, and once more if language 2 lacks it too. The empty
    // optional keeps "no language" apart from a language with Id 0.
    if (missingLogged_.emplace(language, key).second) {
        if (ActiveLanguage)
            Log::Warning("LanguageManager", "Language " + std::to_string(*language) + " (" +
                                                ActiveLanguage->Name + ") has no word \"" + key +
                                                "\"; its key is shown instead");
        else
            Log::Warning("LanguageManager",
                         "No language is active for the word \"" + key + "\"; its key is shown instead");
    }
    return key;
}

} // namespace game
