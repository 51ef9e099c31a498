// Energy, the entry fee of a mission, on the services object. One point comes back every
// EnergyAddInterval minutes up to MaxEnergy, also while the game is not running: the reference time of
// the regeneration clock is kept in the store, and the missed points are credited at creation, on
// resume and whenever a point is spent.
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/Event.h"

#include <cstdint>

namespace game {

class EnergyManager : public engine::Behaviour {
public:
    static constexpr const char* EnergyKey = "UserEnergy";
    // The reference time of the regeneration clock, as LocalDateTime text, or NoTime (or absent) when no
    // point is pending.
    static constexpr const char* PrevDateKey = "PrevDatee";
    static constexpr const char* NoTime = "nope";
    // The points spent on entering the play scene whose level has not been accepted yet (absent: none).
    // Written with the spend, so that a level refused, or a game stopped before the level was built,
    // gives them back exactly once.
    static constexpr const char* EntryFeeKey = "EntryFee";

    float EnergyAddInterval = 5.0f; // default, content may tune: minutes per regenerated point
    int MaxEnergy = 5;              // default, content may tune: points, the most regeneration reaches

    // Seconds until the next point as the timer labels count it down; 0 when energy is full.
    static inline int RemainingTime = 0;
    // The manager; set at the end of creation, empty once it is destroyed.
    static inline engine::Ref<EnergyManager> Instance;

    // Raised with the new energy after every assignment of Energy, also when it did not change.
    engine::Sink<int> EnergyChanged() { return energyChanged_.GetSink(); }

    // Creation: Energy from EnergyKey (default MaxEnergy), the refund of an entry fee left pending (the
    // game stopped between a spend and its level), CheckEnergyAddByTime, then Instance; one change.
    void OnCreate() override;
    // Back from the background: the points earned meanwhile are credited.
    void OnApplicationPause(bool paused) override;

    int Energy() const { return energy_; }
    // Assigns v. At or above MaxEnergy the manager is full: pending steps are cancelled, RemainingTime
    // is 0, PrevDateKey holds NoTime and the energy is MaxEnergy (surplus points are lost). Then the
    // energy is stored under EnergyKey and EnergyChanged raised. May go below 0.
    void SetEnergy(int v);
    // Raises EnergyChanged with the energy as it is.
    void OnEnergyChanged();

    // Spends a point, records it as the entry fee of the mission about to load, and starts (or corrects)
    // the regeneration clock, as one change. Callers check Energy() >= 1.
    void PlayGame();
    // The play scene accepted its level: the pending entry fee is spent for good.
    void SettleEntryFee();
    // The play scene refused its level: the pending entry fee comes back (once; nothing when none is
    // pending, as for a mission entered by the energy video), logged.
    void RefundEntryFee();
    // The points of the pending entry fee.
    int PendingEntryFee() const;
    // A grant (or, negative, a charge) of `amount` points: Energy plus it, held at the ends of int
    // (SaturatingAdd), through SetEnergy.
    void AddEnergy(int amount);
    // Credits the whole intervals run since the reference time, moves the reference time forward by
    // them and schedules the next point (replacing any pending one); at full energy the reference time
    // is deleted. A reference time later than now (the clock was set back) or one that cannot be read
    // restarts the clock at now and credits nothing.
    void CheckEnergyAddByTime();
    // The scheduled step: one point and the reference time one interval later (at most now), then
    // CheckEnergyAddByTime, which credits the further intervals the wall clock has run (the step counts
    // game time, which may have stood still) and schedules the next step for the rest of the interval.
    void AddEnergyByTime();
    // The reward of the energy video: two points (each capped, one change), then straight into the play
    // scene; the mission started this way costs no energy. Once per play-scene entry: a second reward
    // before the scene has loaded pays nothing.
    void AdsReward();

    // For the timer labels: counts RemainingTime down once for the real second `second` and returns the
    // value to show for it. Every label reaching the same second gets the same value, so two labels on
    // screen (top bar and energy popup) do not count twice as fast.
    int CountDownSecond(std::int64_t second);

private:
    void ScheduleNextPoint(float seconds);

    int energy_ = 0;
    // Engine::SceneLoadCount when the energy video last paid; its scene has not loaded while it is the
    // same.
    std::uint64_t rewardedAtLoad_ = UINT64_MAX;
    std::int64_t countedSecond_ = -1;
    int shownTime_ = 0;
    engine::Event<int> energyChanged_;
};

} // namespace game
