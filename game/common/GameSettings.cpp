/*
 * Builds typed values from three layers: the declared defaults, the settings resource, then JSON
 * objects in environment variables, so a variable beats the resource. A value that breaks its
 * setting's rule is logged and dropped, which leaves what the earlier layers gave. Load merges
 * texts handed to it, while Current feeds it the live resource and process environment and reuses
 * the result until one of those texts changes or Reload is called. Key lookups, refusal messages
 * and the Markdown table all walk one list of declarations, so a setting missing from that list is
 * refused as unknown.
 */
#include "game/common/GameSettings.h"

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

namespace game::GameSettings {
namespace {

using nlohmann::json;

// Only labels log lines; Current loads the text itself under the resource name "settings".
constexpr const char* FileName = "settings.json";

// Five settings before the identifiers and twelve after; adjust these numbers together with the
// list below.
constexpr std::size_t DeclarationCount = 5 + std::size(AdIdentifiers) + 12;
// The order here is the order of table rows, of names in refusals and of reading the environment
// variables.
constexpr auto Declarations = [] {
    std::array<Declaration, DeclarationCount> all{};
    std::size_t n = 0;
    for (const TextSetting* s : {&StoreAddress, &ConfigServerUrl, &TokenNum, &GameName, &PkgName})
        all[n++] = s;
    for (const TextSetting& s : AdIdentifiers)
        all[n++] = &s;
    all[n++] = &WebURL;
    all[n++] = &AudienceTestDevice;
    all[n++] = &EngineAdsTestMode;
    all[n++] = &StoreRewardId;
    all[n++] = &StoreVideoReward;
    all[n++] = &EngineRewardedGameId;
    all[n++] = &StoreInitDelay;
    all[n++] = &StoreInitFails;
    all[n++] = &StoreDeliveryDelay;
    all[n++] = &AdsLoadDelay;
    all[n++] = &AdsFillRate;
    all[n++] = &AdsRewardedCloseAfter;
    // Reaching a throw during constant evaluation is a compile error, so a count that is too high
    // fails here. One that is too low already fails at the write past the array's end.
    return n == all.size() ? all : throw "DeclarationCount is not the number of declarations";
}();

std::string_view KeyOf(const Declaration& d) {
    return std::visit([](const auto* s) { return s->Key; }, d);
}
// Empty for a setting that no environment variable can override.
std::string_view EnvironmentOf(const Declaration& d) {
    return std::visit([](const auto* s) { return s->Environment; }, d);
}
// "SandboxAds" of "SandboxAds.LoadDelay"; empty for an ungrouped key.
std::string_view GroupOf(std::string_view key) {
    const auto dot = key.find('.');
    return dot == std::string_view::npos ? std::string_view{} : key.substr(0, dot);
}
// "LoadDelay" of "SandboxAds.LoadDelay"; an ungrouped key is its own name.
std::string_view NameOf(std::string_view key) {
    const auto dot = key.find('.');
    return dot == std::string_view::npos ? key : key.substr(dot + 1);
}

// For messages and the table only: %g keeps six significant digits, so 0.5 stays "0.5" but 1234567
// becomes "1.23457e+06".
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// The one reading of a true/false setting: JSON's own booleans, nothing else.
std::optional<bool> ParseSwitch(const json& v) {
    if (!v.is_boolean()) return std::nullopt;
    return v.get<bool>();
}

// Needs the full dotted key in its exact letter case; null when nothing is declared under it.
const Declaration* Find(std::string_view key) {
    for (const Declaration& d : All())
        if (KeyOf(d) == key) return &d;
    return nullptr;
}

// The names a group or an environment variable takes, for a refusal's line.
std::string NamesOf(auto&& keep) {
    // Stays empty when no declaration passes, which Load uses to tell a group's key from any
    // other.
    std::string names;
    for (const Declaration& d : All())
        if (keep(d)) names += (names.empty() ? "" : ", ") + std::string(NameOf(KeyOf(d)));
    return names;
}

void Refuse(std::string_view source, std::string_view key, const std::string& rule) {
    engine::Log::Error("GameSettings",
                       "settings: " + std::string(source) + ": " + std::string(key) + " " + rule);
}

// The JSON object in `text`, or none (logged) when it is no JSON object.
std::optional<json> ParseObject(std::string_view text, const std::string& what, const std::string& outcome) {
    engine::JsonFault fault;
    std::optional<json> parsed = engine::ParseJson(text, &fault);
    if (parsed && parsed->is_object()) return parsed;
    // A parsed value that gets here is valid JSON of another type, such as an array; otherwise the
    // fault tells why parsing failed.
    engine::Log::Error("GameSettings",
                       what + " is " + (parsed ? "not a JSON object" : fault.Text()) + "; " + outcome);
    return std::nullopt;
}

} // namespace

// The list has static storage, so pointers into it, such as the one Find returns, stay valid for
// the whole run.
std::span<const Declaration> All() {
    return Declarations;
}

// Load stores each value in the type its declaration asks for, so std::get matches. Two settings
// of different types must therefore never share a key, or it would throw.
std::string Values::Get(const TextSetting& setting) const {
    auto it = given_.find(setting.Key);
    return it != given_.end() ? std::get<std::string>(it->second) : std::string(setting.Default);
}
double Values::Get(const NumberSetting& setting) const {
    auto it = given_.find(setting.Key);
    return it != given_.end() ? std::get<double>(it->second) : setting.Default;
}
bool Values::Get(const SwitchSetting& setting) const {
    auto it = given_.find(setting.Key);
    return it != given_.end() ? std::get<bool>(it->second) : setting.Default;
}
// True also when the given value equals the default; a refused value does not count as given.
bool Values::IsGiven(std::string_view key) const {
    return given_.contains(key);
}

Values Load(std::optional<std::string_view> file,
            const std::function<const char*(std::string_view)>& environment) {
    Values values;
    // Takes `v` for the declaration when its type and range allow, else logs the rule it breaks.
    auto take = [&values](const Declaration& d, const json& v, std::string_view source,
                          std::string_view name) {
        // The rule text is built before anything is stored, so "it stays" quotes the value in
        // force. If the resource gave 0.5 and a variable then gives a string, the log says it
        // stays 0.5, not the default.
        std::visit(
            [&](const auto* s) {
                using S = std::remove_cvref_t<decltype(*s)>;
                std::optional<Values::Value> value;
                std::string rule;
                if constexpr (std::is_same_v<S, TextSetting>) {
                    if (v.is_string()) value = v.get<std::string>();
                    rule = "must be a string; it stays \"" + values.Get(*s) + "\"";
                } else if constexpr (std::is_same_v<S, NumberSetting>) {
                    // The type check must come first, because get<double> throws on a string. Both
                    // bounds are allowed values, and a JSON integer is accepted and stored as a
                    // double.
                    if (v.is_number() && std::isfinite(v.get<double>()) && v.get<double>() >= s->Min &&
                        v.get<double>() <= s->Max)
                        value = v.get<double>();
                    rule = "must be a number from " + Number(s->Min) + " to " + Number(s->Max) +
                           "; it stays " + Number(values.Get(*s));
                } else {
                    if (std::optional<bool> on = ParseSwitch(v)) value = *on;
                    rule =
                        std::string("must be true or false; it stays ") + (values.Get(*s) ? "true" : "false");
                }
                // Overwrites an existing entry, since a variable's value has to replace the one
                // the resource gave.
                if (value)
                    values.given_.insert_or_assign(std::string(s->Key), std::move(*value));
                else
                    Refuse(source, name, rule);
            },
            d);
    };

    if (file) {
        if (std::optional<json> doc =
                ParseObject(*file, "The settings resource", "using built-in settings")) {
            for (const auto& [key, v] : doc->items()) {
                // A group's key holds the object of its members' names.
                const std::string names =
                    NamesOf([&](const Declaration& d) { return GroupOf(KeyOf(d)) == key; });
                // With "SandboxAds.LoadDelay" declared, {"SandboxAds": {"LoadDelay": 2}} comes
                // through here and is looked up under the joined key.
                if (!names.empty()) {
                    if (!v.is_object()) {
                        Refuse(FileName, key,
                               "must be an object of " + names + "; its settings are not used");
                        continue;
                    }
                    for (const auto& [name, member] : v.items()) {
                        const std::string full = key + "." + name;
                        if (const Declaration* d = Find(full))
                            take(*d, member, FileName, full);
                        else
                            Refuse(FileName, full, "is not a setting (" + key + " takes " + names + ")");
                    }
                } else if (const Declaration* d = Find(key); d && GroupOf(key).empty()) {
                    take(*d, v, FileName, key);
                } else {
                    // A dotted key written at the top level also ends here: Find knows it, but a
                    // grouped setting is accepted only inside its group's object.
                    Refuse(FileName, key, "is not a setting of the game");
                }
            }
        }
    }

    // Each variable once, in the order the declarations first name it.
    std::vector<std::string_view> variables;
    for (const Declaration& d : All())
        if (std::string_view e = EnvironmentOf(d);
            !e.empty() && std::find(variables.begin(), variables.end(), e) == variables.end())
            variables.push_back(e);
    for (std::string_view variable : variables) {
        // A missing lookup function, an unset variable and an empty text all count as nothing
        // given, without a log line.
        const char* text = environment ? environment(variable) : nullptr;
        if (!text || !*text) continue;
        const std::string source(variable);
        std::optional<json> doc = ParseObject(text, source, "its settings are not used");
        if (!doc) continue;
        auto ofVariable = [&](const Declaration& d) { return EnvironmentOf(d) == variable; };
        const std::string names = NamesOf(ofVariable);
        // A variable whose settings share a group may give them bare or inside the group's object.
        std::string_view group;
        // The last declaration of the variable decides, so this relies on a variable's settings
        // sharing one group.
        for (const Declaration& d : All())
            if (ofVariable(d)) group = GroupOf(KeyOf(d));
        // Matches the name without its group, and only among this variable's own settings, so one
        // variable cannot set what belongs to another.
        auto apply = [&](const std::string& name, const json& v) {
            for (const Declaration& d : All())
                if (ofVariable(d) && NameOf(KeyOf(d)) == name) return take(d, v, source, name);
            Refuse(source, name, "is not a setting of " + source + " (it takes " + names + ")");
        };
        for (const auto& [name, v] : doc->items()) {
            // For the group "SandboxAds", {"LoadDelay": 2} and {"SandboxAds": {"LoadDelay": 2}}
            // have the same effect. A group name whose value is not an object is treated as a
            // plain setting name.
            if (!group.empty() && name == group && v.is_object())
                for (const auto& [inner, w] : v.items())
                    apply(inner, w);
            else
                apply(name, v);
        }
    }
    return values;
}

namespace {
// File and Environment are the raw texts Found was computed from. Loaded is separate because
// having no resource and no variables is also a valid state to have loaded.
struct Cache {
    bool Loaded = false;
    std::optional<std::string> File;
    std::vector<std::optional<std::string>> Environment;
    Values Found;
};
Cache& TheCache() {
    static Cache cache;
    return cache;
}
} // namespace

// The texts are fetched on every call and only the parsing is saved, so a bad value is logged once
// per change rather than at every call. The caller gets its own copy of the values.
Values Current() {
    Cache& cache = TheCache();
    std::optional<std::string> file = engine::Resources::LoadText("settings");
    std::vector<std::optional<std::string>> environment;
    std::vector<std::string_view> variables;
    for (const Declaration& d : All())
        if (std::string_view e = EnvironmentOf(d);
            !e.empty() && std::find(variables.begin(), variables.end(), e) == variables.end()) {
            variables.push_back(e);
            // The text is copied because a later change to the environment may invalidate getenv's
            // pointer. Both lists grow together, so index i in one belongs to index i in the
            // other.
            const char* text = std::getenv(std::string(e).c_str());
            environment.push_back(text ? std::optional<std::string>(text) : std::nullopt);
        }
    if (!cache.Loaded || cache.File != file || cache.Environment != environment) {
        std::optional<std::string_view> fileText;
        if (file) fileText = *file;
        // Answers from the copied texts instead of asking getenv again, so the values match
        // exactly the texts remembered for the next comparison.
        cache.Found = Load(fileText, [&](std::string_view name) -> const char* {
            for (std::size_t i = 0; i < variables.size(); ++i)
                if (variables[i] == name) return environment[i] ? environment[i]->c_str() : nullptr;
            return nullptr;
        });
        // These moves must follow Load, which reads through views and pointers into both.
        cache.File = std::move(file);
        cache.Environment = std::move(environment);
        cache.Loaded = true;
    }
    return cache.Found;
}

// Drops every trailing slash, so "a//" becomes "a" and a text of slashes alone becomes empty.
std::string StoreBaseAddress() {
    std::string base = Current().Get(StoreAddress);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

// The next Current parses again even if no text changed, and so logs any refusals again.
void Reload() {
    TheCache().Loaded = false;
}

// Shows the declared defaults and ranges, never the values currently in force.
std::string MarkdownTable() {
    auto code = [](std::string_view s) { return "`" + std::string(s) + "`"; };
    std::string table =
        "| key | type | default | range | meaning | run override |\n|---|---|---|---|---|---|\n";
    auto row = [&](const std::string& key, const char* type, const std::string& value,
                   const std::string& range, std::string_view help, std::string_view environment) {
        table += "| " + key + " | " + type + " | " + value + " | " + range + " | " + std::string(help) +
                 " | " + (environment.empty() ? std::string() : code(environment)) + " |\n";
    };
    bool identifiers = false;
    for (const Declaration& d : All()) {
        if (const auto* const* t = std::get_if<const TextSetting*>(&d)) {
            const TextSetting& s = **t;
            // Membership is told by address: the declarations point at the array's own elements.
            if (&s >= std::begin(AdIdentifiers) && &s < std::end(AdIdentifiers)) {
                // One row for the lot: they differ only in name.
                if (identifiers) continue;
                identifiers = true;
                std::string keys;
                for (const TextSetting& id : AdIdentifiers) {
                    keys += (keys.empty() ? "" : ", ") + code(id.Key);
                    // The row states the default as a pattern, so only an identifier that departs
                    // from it gets its own default printed.
                    if (id.Default != "sandbox-" + std::string(id.Key))
                        keys += " (default " + code(id.Default) + ")";
                }
                // Help and variable come from the first identifier and stand for all of them.
                row(keys, "text", "`sandbox-` and the key", "", s.Help, s.Environment);
                continue;
            }
            row(code(s.Key), "text", code("\"" + std::string(s.Default) + "\""), "", s.Help, s.Environment);
        } else if (const auto* const* n = std::get_if<const NumberSetting*>(&d)) {
            const NumberSetting& s = **n;
            row(code(s.Key), "number", Number(s.Default), Number(s.Min) + " to " + Number(s.Max), s.Help,
                s.Environment);
        } else {
            // The one alternative left; std::get would throw if a further kind of declaration were
            // added without a branch here.
            const SwitchSetting& s = *std::get<const SwitchSetting*>(d);
            row(code(s.Key), "true/false", code(s.Default ? "true" : "false"), "", s.Help, s.Environment);
        }
    }
    return table;
}

} // namespace game::GameSettings
