// The six ad switches every ad provider consults before it loads or shows anything: integers in the
// preferences store (1 on, anything else off), all written as 0 at creation, so that every run starts
// with the ads off until the configuration server's answer switches them.
#pragma once

#include "engine/core/Engine.h"

namespace game {

class Datamanager : public engine::Behaviour {
public:
    static inline engine::Ref<Datamanager> Instance; // set at creation

    // The keys: each switch's own name, except engineads.
    static constexpr const char* IsAdsKey = "isads";
    static constexpr const char* AdmobAdsKey = "admobads";
    static constexpr const char* IronSourceAdsKey = "ironsourceads";
    static constexpr const char* EngineAdsKey = "unityads";
    static constexpr const char* ApplovinAdsKey = "applovinads";
    static constexpr const char* WebAdsKey = "webads";

    // Creation: Instance, then all six switches written as 0, in the order of the properties below.
    void OnCreate() override;

    // Each read comes from the store (default 0); each set writes through at once.
    int isads() const;
    void setIsads(int v);
    int admobads() const;
    void setAdmobads(int v);
    int ironsourceads() const;
    void setIronsourceads(int v);
    int engineads() const;
    void setEngineads(int v);
    int applovinads() const;
    void setApplovinads(int v);
    int webads() const;
    void setWebads(int v);
};

} // namespace game
