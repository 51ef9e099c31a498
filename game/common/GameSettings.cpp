#include "game/common/GameSettings.h"

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace game::GameSettings {
namespace {
std::optional<nlohmann::json>& Cached() {
    static std::optional<nlohmann::json> settings;
    return settings;
}

const nlohmann::json& Settings() {
    auto& cached = Cached();
    if (!cached) {
        cached = nlohmann::json::object();
        if (auto text = engine::Resources::LoadText("settings")) {
            engine::JsonFault fault;
            std::optional<nlohmann::json> parsed = engine::ParseJson(*text, &fault);
            if (parsed && parsed->is_object())
                cached = std::move(*parsed);
            else
                engine::Log::Error("The settings resource is " +
                                   (parsed ? "not a JSON object" : fault.Text()) +
                                   "; using built-in settings");
        }
    }
    return *cached;
}
} // namespace

std::string Get(std::string_view key, std::string_view fallback) {
    const auto& s = Settings();
    auto it = s.find(std::string(key));
    if (it == s.end() || !it->is_string()) return std::string(fallback);
    return it->get<std::string>();
}

std::string StoreBaseAddress() {
    std::string base = Get("StoreBaseAddress", "https://play.google.com");
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

void Reload() {
    Cached().reset();
}

} // namespace game::GameSettings
