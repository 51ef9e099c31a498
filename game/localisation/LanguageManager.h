// The localisation manager on the services object: the language catalogue, the active language, the
// player's stored choice, and the re-read of the campaign in the chosen language.
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/core/KeyValueStore.h"
#include "game/localisation/Language.h"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace game {

class LanguageManager : public engine::Behaviour {
public:
    static constexpr const char* LanguageKey = "Language"; // the stored choice (an integer id)
    static constexpr const char* CatalogueName = "languages";

    // The manager created last; other parts reach the manager only through it.
    static inline engine::Ref<LanguageManager> Instance;

    // The languages in catalogue order.
    std::vector<Language> Languages;
    // The language in use, an element of Languages (so valid until Languages changes); null until a
    // choice succeeds.
    Language* ActiveLanguage = nullptr;
    // Raised after every successful SetLanguage, once the campaign has been re-read.
    engine::Sink<> LanguageChanged() { return languageChanged_.GetSink(); }

    // Creation: Instance, ParseAllLanguages, then SetLanguage with the stored choice (default 0). A
    // stored id that names no language is logged and the language with Id 0 is used; nothing is stored.
    void OnCreate() override;
    // UpdateLevelData: from now on the campaign in memory is the active language's.
    void OnStart() override;

    // Replaces Languages with the catalogue CatalogueName and forgets the active language. An
    // unreadable catalogue is logged as an error and gives no languages.
    void ParseAllLanguages();
    // Makes the first language with that Id active, re-reads the campaign in it and raises
    // LanguageChanged; false (and nothing changes) when no language has that Id. Stores nothing.
    bool SetLanguage(int id);
    // SetLanguage, and on success stores `id` under LanguageKey.
    void ChangeLanguage(int id);
    // Position in Languages of the first language with the active language's Id; 0 when there is none.
    int GetIndexOfLanguage() const;
    // When LevelsManager::Instance exists and a language is active: re-reads the campaign from the
    // active language's catalogue and re-points the selection (LevelsManager::UpdateActiveDatas).
    void UpdateLevelData();
    // Raises LanguageChanged.
    void UpdateUI();

    // The active language's word under `key`. A word the language lacks (or any word while no language
    // is active) shows as its key, so the screen names what is missing; each such key is logged once
    // per language for the whole run.
    std::string Word(const std::string& key);

private:
    engine::KeyValueStore& Store() const;

    // (language Id, or none while no language is active; key) already logged
    std::set<std::pair<std::optional<int>, std::string>> missingLogged_;
    engine::Event<> languageChanged_;
};

} // namespace game
