// Shared by the economy tests: the services object with the wallet and energy managers, and a wall clock
// the test moves by hand.
#pragma once

#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/KeyValueStore.h"
#include "game/economy/CoinManager.h"
#include "game/economy/DiamondManager.h"
#include "game/economy/EnergyManager.h"
#include "game/screens/Launch.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace game::testing_economy {

struct Economy {
    engine::GameObject* Object = nullptr;
    CoinManager* Coins = nullptr;
    DiamondManager* Diamonds = nullptr;
    EnergyManager* Energy = nullptr;
};

// The services object's three economy managers, wallet first, created as the launch scene creates them.
inline Economy CreateEconomy(engine::Engine& e) {
    Economy s;
    e.Build([&] {
        s.Object = e.CreateObject("MainScripts");
        s.Object->Tag = ServicesTag;
        s.Coins = s.Object->AddComponent<CoinManager>();
        s.Diamonds = s.Object->AddComponent<DiamondManager>();
        s.Energy = s.Object->AddComponent<EnergyManager>();
    });
    return s;
}

// The device's wall clock: Start, moved by Move, plus the whole seconds of the current engine's real time,
// so that waiting in the game moves the clock as it does on a device. Installed while it lives; the
// fixtures also reset the application in their TearDown.
class FakeClock {
public:
    static constexpr engine::LocalDateTime Start{2024, 3, 10, 12, 0, 0};

    FakeClock() {
        engine::Application::SetClock([this] { return Now(); });
    }
    ~FakeClock() { engine::Application::SetClock(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    engine::LocalDateTime Now() const {
        double real = engine::Engine::HasCurrent() ? engine::Engine::Current().Time().RealTime : 0;
        return Start.AddSeconds(offset_ + static_cast<std::int64_t>(std::floor(real)));
    }
    // The clock jumps ahead (the game was closed or in the background) or back (the player set it).
    void Move(std::int64_t seconds) { offset_ += seconds; }
    // The clock's text `seconds` before now.
    std::string Ago(std::int64_t seconds) const { return Now().AddSeconds(-seconds).ToText(); }

private:
    std::int64_t offset_ = 0;
};

} // namespace game::testing_economy
