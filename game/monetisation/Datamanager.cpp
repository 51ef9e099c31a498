/*
 * Keeps the ad switches in the preferences store alone, with no copy in memory: getters and
 * setters go through Read and Write, so a change made by one caller is seen by the next read
 * anywhere.
 */
#include "game/monetisation/Datamanager.h"

#include "game/common/Prefs.h"

namespace game {

namespace {
// A key that was never written reads as 0, which counts as off.
int Read(const char* key) {
    return Prefs().GetInt(key, 0);
}
void Write(const char* key, int v) {
    Prefs().SetInt(key, v);
}
} // namespace

void Datamanager::OnCreate() {
    Instance = this;
    // One reset of the six switches: they start off together, in one write rather than six.
    engine::KeyValueStore::Scope change(Prefs());
    // Creating this behaviour again during a run would wipe the switches that the server's answer
    // has already set.
    setIsads(0);
    setAdmobads(0);
    setIronsourceads(0);
    setEngineads(0);
    setApplovinads(0);
    setWebads(0);
}

int Datamanager::isads() const { return Read(IsAdsKey); }
void Datamanager::setIsads(int v) { Write(IsAdsKey, v); }
int Datamanager::admobads() const { return Read(AdmobAdsKey); }
void Datamanager::setAdmobads(int v) { Write(AdmobAdsKey, v); }
int Datamanager::ironsourceads() const { return Read(IronSourceAdsKey); }
void Datamanager::setIronsourceads(int v) { Write(IronSourceAdsKey, v); }
int Datamanager::engineads() const { return Read(EngineAdsKey); }
void Datamanager::setEngineads(int v) { Write(EngineAdsKey, v); }
int Datamanager::applovinads() const { return Read(ApplovinAdsKey); }
void Datamanager::setApplovinads(int v) { Write(ApplovinAdsKey, v); }
int Datamanager::webads() const { return Read(WebAdsKey); }
void Datamanager::setWebads(int v) { Write(WebAdsKey, v); }

} // namespace game
