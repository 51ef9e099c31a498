// The ad clients of this platform, which has no ad network library: a sandbox that behaves towards the
// game as the four networks' clients do. Loads answer after a delay of real time, filled or not by chance
// (a seeded generator, so runs repeat); a shown ad is a full-screen overlay that says plainly it is a
// sandbox ad, which provider and kind it is and its unit or placement id, with a close button
// ("CloseAdBtn"). While it is up the game's time stands still (Engine::HoldTime), its sound is paused and
// the overlay has all the input (InputState::TakeForOverlay): nothing reaches the game under it.
//
// Every event is raised during a frame step (right after input, or after the behaviours have run),
// never inside the call that caused it. Rewarded ads count the seconds they were up: closed before
// RewardedCloseAfter they give no reward, after it they do.
#pragma once

#include "engine/ads/AdClients.h"
#include "engine/core/Engine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace engine {
class Button;
class Text;
} // namespace engine

namespace engine::ads {

enum class AdProvider { Admob, Audience, IronSource, EngineAds };

struct SandboxAdSettings {
    double LoadDelay = 1.0;          // seconds of real time from a load to its answer
    double FillRate = 1.0;           // chance that a load succeeds: 0 never, 1 always
    double RewardedCloseAfter = 5.0; // seconds a rewarded ad must be up to give its reward
};

// One provider's settings each.
struct SandboxAdsSettings {
    SandboxAdSettings Admob;
    SandboxAdSettings Audience;
    SandboxAdSettings IronSource;
    SandboxAdSettings EngineAds;
};

class SandboxAds final : public AdsPlatform {
public:
    static constexpr int OverlaySortOrder = 1000;
    static constexpr const char* OverlayName = "SandboxAdOverlay";
    static constexpr const char* CloseButtonName = "CloseAdBtn";

    explicit SandboxAds(SandboxAdsSettings settings = {}, std::uint32_t seed = std::mt19937::default_seed);
    ~SandboxAds() override;
    SandboxAds(const SandboxAds&) = delete;
    SandboxAds& operator=(const SandboxAds&) = delete;

    AdmobClient& Admob() override;
    AudienceClient& Audience() override;
    IronSourceClient& IronSource() override;
    EngineAdsClient& EngineAds() override;
    bool Showing() const override;

    const SandboxAdSettings& Settings(AdProvider provider) const;
    // Applies to loads started from now on.
    void SetSettings(AdProvider provider, SandboxAdSettings settings);

    // What the overlay's close button does; false when no ad is up. The ad closes (and its events come)
    // in the next part of a frame step.
    bool CloseShownAd();
    // The overlay's root object while an ad is up, else null.
    GameObject* Overlay() const;
    // Audience test devices added so far.
    const std::vector<std::string>& TestDevices() const { return testDevices_; }

    void AfterInput(Engine& engine) override;
    void Simulate(Engine& engine) override;

    // One loadable, showable ad of any provider: the clients' objects are built on it.
    class Unit;

private:
    friend class Unit;
    class AdmobImpl;
    class AudienceImpl;
    class IronSourceImpl;
    class EngineAdsImpl;

    struct Shown {
        Ref<Unit> What;
        double Since = 0;         // real time
        Engine* HeldOn = nullptr; // whose time and input the ad holds
        Ref<GameObject> Root;
        Ref<Text> Countdown;
        Ref<Button> Close;
        bool OpenRaised = false;
        std::optional<double> CloseAt; // real time of the close request
    };

    Engine* Eng() const;
    double Now() const;
    // Runs what is due: answers of loads, the opening and closing of the shown ad, disposals.
    void Process(Engine& engine);
    // Draws whether a load of this provider fills.
    bool Fills(AdProvider provider);
    // Puts `unit` on screen; false when another ad is up.
    bool Present(Unit& unit);
    void BuildOverlay(Unit& unit);
    void UpdateCountdown();
    // Takes the overlay down and restores time and sound; with `events`, the unit hears how it ended.
    void EndShow(bool events);
    void Register(Unit* unit);
    void Unregister(Unit* unit);

    SandboxAdsSettings settings_;
    std::mt19937 random_;
    Engine* engine_ = nullptr;
    std::vector<Unit*> units_;
    std::optional<Shown> shown_;
    std::vector<std::string> testDevices_;
    std::unique_ptr<AdmobImpl> admob_;
    std::unique_ptr<AudienceImpl> audience_;
    std::unique_ptr<IronSourceImpl> ironSource_;
    std::unique_ptr<EngineAdsImpl> engineAds_;
};

} // namespace engine::ads
