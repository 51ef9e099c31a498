#include "game/economy/EnergyManager.h"

#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "game/common/Prefs.h"
#include "game/common/Sums.h"
#include "game/flow/SceneNames.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace game {

namespace {
constexpr const char* StepName = "AddEnergyByTime";
} // namespace

void EnergyManager::OnCreate() {
    engine::KeyValueStore::Scope change(Prefs());
    // Both are replaced at once: a value of another type is kept aside first.
    KeepAsideIfNot(Prefs(), EnergyKey, StoredType::Int);
    KeepAsideIfNot(Prefs(), PrevDateKey, StoredType::String);
    KeepAsideIfNot(Prefs(), EntryFeeKey, StoredType::Int);
    SetEnergy(Prefs().GetInt(EnergyKey, MaxEnergy));
    // Spent on an entry whose level was never built: the game stopped in between.
    if (PendingEntryFee() > 0) RefundEntryFee();
    CheckEnergyAddByTime();
    Instance = this;
}

void EnergyManager::OnApplicationPause(bool paused) {
    if (!paused) CheckEnergyAddByTime();
}

void EnergyManager::SetEnergy(int v) {
    // The energy and its clock's key are one change: apart, a kill between them would leave the clock
    // stopped while the energy is short, and the time it had run would be lost.
    engine::KeyValueStore::Scope change(Prefs());
    energy_ = v;
    if (v >= MaxEnergy) {
        CancelInvoke();
        RemainingTime = 0;
        Prefs().SetString(PrevDateKey, NoTime);
        energy_ = MaxEnergy;
    }
    Prefs().SetInt(EnergyKey, energy_);
    energyChanged_.Raise(energy_);
}

void EnergyManager::OnEnergyChanged() {
    energyChanged_.Raise(energy_);
}

void EnergyManager::PlayGame() {
    engine::KeyValueStore::Scope change(Prefs());
    SetEnergy(SaturatingSub(energy_, 1));
    Prefs().SetInt(EntryFeeKey, SaturatingAdd(PendingEntryFee(), 1));
    CheckEnergyAddByTime();
}

int EnergyManager::PendingEntryFee() const {
    return std::max(Prefs().GetInt(EntryFeeKey, 0), 0);
}

void EnergyManager::SettleEntryFee() {
    Prefs().DeleteKey(EntryFeeKey);
}

void EnergyManager::RefundEntryFee() {
    const int fee = PendingEntryFee();
    engine::KeyValueStore::Scope change(Prefs());
    Prefs().DeleteKey(EntryFeeKey);
    if (fee == 0) return;
    engine::Log::Info("EnergyManager", "the mission did not start; " + std::to_string(fee) +
                                           (fee == 1 ? " energy point is" : " energy points are") +
                                           " given back");
    AddEnergy(fee);
    CheckEnergyAddByTime();
}

void EnergyManager::AddEnergy(int amount) {
    SetEnergy(SaturatingAdd(energy_, amount));
}

void EnergyManager::CheckEnergyAddByTime() {
    engine::KeyValueStore& store = Prefs();
    // The points credited and the reference time moved past them are one change.
    engine::KeyValueStore::Scope change(store);
    if (energy_ >= MaxEnergy) {
        store.DeleteKey(PrevDateKey);
        return;
    }
    if (!(EnergyAddInterval > 0)) {
        engine::Log::Error("EnergyManager", "EnergyAddInterval must be above 0; energy does not regenerate");
        return;
    }
    const engine::LocalDateTime now = engine::Application::LocalNow();
    std::string stored = store.GetString(PrevDateKey, NoTime);
    if (stored == NoTime) {
        stored = now.ToText();
        store.SetString(PrevDateKey, stored);
    }
    std::optional<engine::LocalDateTime> prev = engine::LocalDateTime::Parse(stored);
    // Neither case may take points away: the clock simply starts again now.
    if (!prev || *prev > now) {
        if (!prev) KeepAside(store, PrevDateKey, stored);
        engine::Log::Warning("EnergyManager",
                             "the reference time '" + engine::LogExcerpt(stored) + "' " +
                                 (prev ? "is later than now (the clock was set back)" : "cannot be read") +
                                 "; the regeneration clock restarts now");
        prev = now;
        store.SetString(PrevDateKey, now.ToText());
    }

    const double elapsed = static_cast<double>(now.SecondsSinceEpoch() - prev->SecondsSinceEpoch()) / 60.0;
    const double n = std::floor(elapsed / EnergyAddInterval);
    // Only the points up to the maximum count; past it the energy is full and the clock stops anyway.
    const double room = static_cast<double>(MaxEnergy) - energy_;
    AddEnergy(static_cast<int>(std::min(n, std::max(room, 0.0))));
    const double rem = elapsed - n * EnergyAddInterval;
    if (n > 0) store.SetString(PrevDateKey, now.AddSeconds(-std::llround(rem * 60)).ToText());
    if (energy_ >= MaxEnergy) {
        store.DeleteKey(PrevDateKey);
        return;
    }
    ScheduleNextPoint(static_cast<float>((EnergyAddInterval - rem) * 60));
}

void EnergyManager::AddEnergyByTime() {
    // The step runs on the game clock, which stands still or crawls while the wall clock runs on: the
    // reference moves by the one interval credited, never to "now", so that the time the game clock lost
    // still counts towards the next point.
    const engine::LocalDateTime now = engine::Application::LocalNow();
    std::optional<engine::LocalDateTime> prev = engine::LocalDateTime::Parse(Prefs().GetString(PrevDateKey));
    engine::LocalDateTime next = now;
    if (prev) next = prev->AddSeconds(std::llround(static_cast<double>(EnergyAddInterval) * 60));
    // Early by the wall clock, a reference in the future would read as a clock set back.
    if (next > now) next = now;
    engine::KeyValueStore::Scope change(Prefs());
    AddEnergy(1);
    if (energy_ >= MaxEnergy) {
        Prefs().DeleteKey(PrevDateKey);
        return;
    }
    Prefs().SetString(PrevDateKey, next.ToText());
    // Credits whatever else the wall clock has run meanwhile and schedules the rest of the interval.
    CheckEnergyAddByTime();
}

void EnergyManager::AdsReward() {
    const std::uint64_t load = Object()->GetEngine().SceneLoadCount();
    if (load == rewardedAtLoad_) {
        engine::Log::Warning("EnergyManager",
                             "a second energy video reward before the mission loaded pays nothing");
        return;
    }
    rewardedAtLoad_ = load;
    {
        engine::KeyValueStore::Scope change(Prefs());
        AddEnergy(1);
        AddEnergy(1);
    }
    engine::Scenes::Load(SceneNames::PlayScene);
}

int EnergyManager::CountDownSecond(std::int64_t second) {
    if (second != countedSecond_) {
        countedSecond_ = second;
        shownTime_ = RemainingTime;
        --RemainingTime;
    }
    return shownTime_;
}

void EnergyManager::ScheduleNextPoint(float seconds) {
    CancelInvoke();
    // Halves to even, as the default rounding mode does.
    RemainingTime = static_cast<int>(std::nearbyint(seconds));
    Invoke(StepName, seconds, &EnergyManager::AddEnergyByTime);
}

} // namespace game
