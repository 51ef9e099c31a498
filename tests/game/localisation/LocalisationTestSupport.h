// Shared by the localisation tests: three languages whose ids are not their positions, each with a
// campaign of the same shape, and the services object's two managers.
#pragma once

#include "../campaign/CampaignTestSupport.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "game/campaign/LevelsManager.h"
#include "game/localisation/LanguageManager.h"

#include <string>

namespace game::testing_localisation {

// Positions 0, 1, 2 hold ids 5, 0, 9. "OnlyEn" exists in English only.
inline const char* ThreeLanguages = R"({"Languages": [
    {"Name": "Русский", "Id": 5, "LevelJsonName": "levels-ru", "Words": {"Play": "Играть"}},
    {"Name": "English", "Id": "0", "LevelJsonName": "levels-en", "Words": {"Play": "Play", "OnlyEn": "Only"}},
    {"Name": "Español", "Id": 9, "LevelJsonName": "levels-es", "Words": {"Play": "Jugar"}}]})";

// A campaign of two cities in each language: {{"fff", "ff"}, {"ff", "f"}}.
inline void UseThreeLanguages() {
    engine::Resources::SetOverride("languages", ThreeLanguages);
    for (const char* tag : {"en", "es", "ru"})
        engine::Resources::SetOverride(std::string("levels-") + tag,
                                       testing_campaign::Catalogue({{"fff", "ff"}, {"ff", "f"}}, tag));
}

struct Services {
    LevelsManager* Levels = nullptr;
    LanguageManager* Languages = nullptr;
};

// The services object's managers, campaign first, created together as the launch scene creates them.
inline Services CreateServices(engine::Engine& engine) {
    Services s;
    engine.Build([&] {
        engine::GameObject* object = engine.CreateObject("MainScripts");
        s.Levels = object->AddComponent<LevelsManager>();
        s.Languages = object->AddComponent<LanguageManager>();
    });
    return s;
}

} // namespace game::testing_localisation
