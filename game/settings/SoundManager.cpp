/*
 * Keeps a copy of each volume in memory, in the store and on the sound sources, with the two
 * setters as the one path that updates all three.
 */
#include "game/settings/SoundManager.h"

#include "game/common/Prefs.h"

namespace game {

void SoundManager::OnStart() {
    Instance = this;
    // Both volumes are stored back at once, with the copies of values of another type kept aside first.
    engine::KeyValueStore::Scope change(Prefs());
    // Both checks come before the setters, which overwrite whatever is stored under these keys.
    KeepAsideIfNot(Prefs(), MusicVolumeKey, StoredType::Float);
    KeepAsideIfNot(Prefs(), OtherVolumeKey, StoredType::Float);
    // This call also applies otherVolume_, still at its initial 1; with 0.3 stored, City and Shoot
    // get 1 here and 0.3 from the next line.
    SetMusicVolume(Prefs().GetFloat(MusicVolumeKey, 1.0f));
    SetOtherVolume(Prefs().GetFloat(OtherVolumeKey, 1.0f));
}

void SoundManager::SetMusicVolume(float volume) {
    musicVolume_ = volume;
    Prefs().SetFloat(MusicVolumeKey, volume);
    UpdateVolumes();
}

void SoundManager::SetOtherVolume(float volume) {
    otherVolume_ = volume;
    Prefs().SetFloat(OtherVolumeKey, volume);
    UpdateVolumes();
}

void SoundManager::UpdateVolumes() {
    if (engine::AudioSource* theme = Theme.Get()) theme->SetVolume(musicVolume_);
    if (engine::AudioSource* city = City.Get()) city->SetVolume(otherVolume_);
    if (engine::AudioSource* shoot = Shoot.Get()) shoot->SetVolume(otherVolume_);
}

} // namespace game
