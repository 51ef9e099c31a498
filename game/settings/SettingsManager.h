// The blood setting: read from the preferences store at creation into a static flag that shooting reads.
#pragma once

#include "engine/core/Engine.h"

namespace game {

class SettingsManager : public engine::Behaviour {
public:
    // Integer, 1 = blood shown; absent means shown.
    static constexpr const char* BloodActiveKey = "bloodactive";

    // Blood is shown on hits.
    static inline bool IS_BLOOD_ACTIVE = true;

    // Creation: IS_BLOOD_ACTIVE = ("bloodactive", default 1) == 1. Nothing is written.
    void OnCreate() override;

    // Stores "bloodactive" as 1 or 0 and sets IS_BLOOD_ACTIVE.
    static void SetBloodStatus(bool isActive);
};

} // namespace game
