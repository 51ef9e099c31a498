// The two volumes of the game, kept in the preferences store and applied to its three long-lived sound
// sources: the music (Theme) and every other sound (City, Shoot).
#pragma once

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"

namespace game {

class SoundManager : public engine::Behaviour {
public:
    static constexpr const char* MusicVolumeKey = "MusicVolume";
    static constexpr const char* OtherVolumeKey = "OtherVolume";

    // The manager that started last; empty once it is destroyed.
    static inline engine::Ref<SoundManager> Instance;

    engine::Ref<engine::AudioSource> Theme; // the music
    engine::Ref<engine::AudioSource> City;  // the street's sound, an effect
    engine::Ref<engine::AudioSource> Shoot; // the shot, an effect

    // Start: Instance; both volumes from the store (default 1), each stored back and applied.
    void OnStart() override;

    // Volumes 0..1 as the sliders give them. Setting one stores it and applies all volumes.
    float MusicVolume() const { return musicVolume_; }
    void SetMusicVolume(float volume);
    float OtherVolume() const { return otherVolume_; }
    void SetOtherVolume(float volume);

    // Theme plays at the music volume, City and Shoot at the other volume. Missing sources are skipped.
    void UpdateVolumes();

private:
    float musicVolume_ = 1;
    float otherVolume_ = 1;
};

} // namespace game
