/*
 * A stored number other than 1 reads as hidden. SetBloodStatus updates the store and the flag
 * together, so a change takes effect without a reload.
 */
#include "game/settings/SettingsManager.h"

#include "game/common/Prefs.h"

namespace game {

void SettingsManager::OnCreate() {
    KeepAsideIfNot(Prefs(), BloodActiveKey, StoredType::Int); // the first change would replace it
    IS_BLOOD_ACTIVE = Prefs().GetInt(BloodActiveKey, 1) == 1;
}

void SettingsManager::SetBloodStatus(bool isActive) {
    Prefs().SetInt(BloodActiveKey, isActive ? 1 : 0);
    IS_BLOOD_ACTIVE = isActive;
}

} // namespace game
