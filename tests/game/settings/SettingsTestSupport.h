// Shared by the settings tests: a sound manager over three sources, as the services object carries it,
// in an engine with the in-memory store; the blood flag is put back to its default around each test.
#pragma once

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/KeyValueStore.h"
#include "game/settings/SettingsManager.h"
#include "game/settings/SoundManager.h"

#include <gtest/gtest.h>
#include <memory>

namespace game::testing_settings {

class SettingsTest : public ::testing::Test {
protected:
    SettingsTest() { SettingsManager::IS_BLOOD_ACTIVE = true; }
    ~SettingsTest() override { SettingsManager::IS_BLOOD_ACTIVE = true; }

    // The manager and its sources, created and started (one frame).
    SoundManager* MakeSoundManager() {
        e.Build([&] {
            engine::GameObject* services = e.CreateObject("MainScripts");
            sound = services->AddComponent<SoundManager>();
            sound->Theme = Source(services, "Theme");
            sound->City = Source(services, "City");
            sound->Shoot = Source(services, "Shoot");
        });
        e.Step(1.0 / 60);
        return sound;
    }

    engine::AudioSource* Source(engine::GameObject* parent, const char* name) {
        auto* source = e.CreateObject(name, parent)->AddComponent<engine::AudioSource>();
        source->Clip = std::make_shared<engine::AudioClip>(name, std::vector<float>(441, 0.1f));
        return source;
    }

    engine::Engine e;
    SoundManager* sound = nullptr;
};

} // namespace game::testing_settings
