// The settings registry: one loader takes the settings file and the run's environment overrides,
// refuses what breaks a declaration's rule with the source, the key and the rule, and leaves every other
// setting at its declared default; the shipped file and the README agree with the declarations.
#include "game/common/GameSettings.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

namespace game::GameSettings {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// Read in binary so line ends reach the comparisons unchanged. A file that cannot be opened gives
// an empty string, not an exception, and it is the callers' parsing or marker checks that then
// fail.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The errors of a capture, one a line.
std::string Errors(const LogCapture& log) {
    // Lines of other levels are left out, so an empty result means that nothing was refused,
    // whatever else was logged.
    std::string lines;
    for (const engine::LogLine& line : log.Lines())
        if (line.Level == LogLevel::Error) lines += line.Text + "\n";
    return lines;
}

// A setting's value as text, whatever its type, so one table can hold every kind.
using Read = std::function<std::string(const Values&)>;
// The setting is captured by reference and must outlive the returned function. The tables pass the
// registry's own declarations; a temporary would be left dangling.
Read Of(const TextSetting& s) {
    return [&s](const Values& v) { return v.Get(s); };
}
Read Of(const NumberSetting& s) {
    return [&s](const Values& v) { return std::to_string(v.Get(s)); };
}
Read Of(const SwitchSetting& s) {
    return [&s](const Values& v) { return std::string(v.Get(s) ? "true" : "false"); };
}
// Formats an expected number the way the number reader above does, with six decimals, so 0.8 is
// "0.800000" on both sides. Differences smaller than that go unnoticed.
std::string Num(double d) {
    return std::to_string(d);
}

using Environment = std::map<std::string, std::string, std::less<>>;
// Stands in for the process environment, so the tables do not depend on variables set outside the
// test. A null result means the variable is not set, which differs from one set to empty text. The
// pointer handed to Load points into `environment` and is good only while that map lives.
Values LoadWith(std::optional<std::string_view> file, const Environment& environment = {}) {
    return Load(file, [&](std::string_view name) -> const char* {
        auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    });
}

TEST(GameSettings, EachTypeTakesAGoodValueAndRefusesABadOneNamingTheFileTheKeyAndTheRule) {
    struct Case {
        const char* File;
        Read Setting;
        std::string Expected;
        const char* Logged; // "" when nothing is refused
    };
    // Range ends are allowed: 0 and 86400 pass, while -0.1 and 86400.5 are refused. Values are not
    // converted between types, so "3" is no number and 1 is no switch. A refused value leaves the
    // declared default, 0.8 for InitDelay. LoadDelay is known only inside SandboxAds, so at the
    // top level it counts as an unknown key.
    const Case cases[] = {
        {R"({"StoreBaseAddress": "https://store.example"})", Of(StoreAddress), "https://store.example", ""},
        {R"({"StoreBaseAddress": 5})", Of(StoreAddress), "https://play.google.com",
         "settings: settings.json: StoreBaseAddress must be a string; it stays \"https://play.google.com\""},
        {R"({"TokenNum": null})", Of(TokenNum), "LS-7Q2K-2026", "TokenNum must be a string"},
        {R"({"InitDelay": 0})", Of(StoreInitDelay), Num(0), ""},
        {R"({"InitDelay": 86400})", Of(StoreInitDelay), Num(86400), ""},
        {R"({"InitDelay": 86400.5})", Of(StoreInitDelay), Num(0.8),
         "settings: settings.json: InitDelay must be a number from 0 to 86400; it stays 0.8"},
        {R"({"InitDelay": -0.1})", Of(StoreInitDelay), Num(0.8),
         "InitDelay must be a number from 0 to 86400"},
        {R"({"InitDelay": "3"})", Of(StoreInitDelay), Num(0.8), "InitDelay must be a number from 0 to 86400"},
        {R"({"SandboxAds": {"FillRate": 0.25}})", Of(AdsFillRate), Num(0.25), ""},
        {R"({"SandboxAds": {"FillRate": 1.5}})", Of(AdsFillRate), Num(1),
         "SandboxAds.FillRate must be a number from 0 to 1; it stays 1"},
        {R"({"InitFails": true})", Of(StoreInitFails), "true", ""},
        {R"({"EngineAdsTestMode": false})", Of(EngineAdsTestMode), "false", ""},
        {R"({"InitFails": 1})", Of(StoreInitFails), "false",
         "InitFails must be true or false; it stays false"},
        {R"({"StoreVideoReward": "false"})", Of(StoreVideoReward), "true",
         "StoreVideoReward must be true or false"},
        // Unknown keys and misplaced ones: refused, and the setting they look like keeps its default.
        {R"({"InitDelai": 3})", Of(StoreInitDelay), Num(0.8),
         "settings: settings.json: InitDelai is not a setting"},
        {R"({"LoadDelay": 3})", Of(AdsLoadDelay), Num(1), "LoadDelay is not a setting"},
        {R"({"SandboxAds": {"Fill": 0}})", Of(AdsFillRate), Num(1),
         "SandboxAds.Fill is not a setting (SandboxAds takes LoadDelay, FillRate, RewardedCloseAfter)"},
        {R"({"SandboxAds": 3})", Of(AdsLoadDelay), Num(1), "SandboxAds must be an object of LoadDelay"},
        // A document that is no object: nothing of it is used.
        {R"({"InitDelay": 2, )", Of(StoreInitDelay), Num(0.8), "The settings resource is not JSON"},
        {R"([{"InitDelay": 2}])", Of(StoreInitDelay), Num(0.8), "The settings resource is not a JSON object"},
        // One bad value does not cost the good ones beside it.
        {R"({"InitDelay": "x", "DeliveryDelay": 4})", Of(StoreDeliveryDelay), Num(4), "InitDelay must be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        // The capture has to exist before the load, because refusals are logged while the text is
        // read.
        LogCapture log;
        const Values values = LoadWith(std::string_view(c.File));
        EXPECT_EQ(c.Setting(values), c.Expected);
        // A case with a message needs it somewhere among the errors and allows others beside it; a
        // case with an empty one allows no error at all.
        if (*c.Logged)
            EXPECT_NE(Errors(log).find(c.Logged), std::string::npos) << Errors(log);
        else
            EXPECT_EQ(Errors(log), "");
    }
}

TEST(GameSettings, AnEnvironmentVariableOverridesOnlyItsOwnSettingsAndARefusedOneKeepsTheFilesValue) {
    struct Case {
        const char* File;
        Environment Variables;
        Read Setting;
        std::string Expected;
        const char* Logged;
    };
    const char* ads = AdsSandboxEnvironment;
    const char* store = StoreSandboxEnvironment;
    // Both values differ from the declared defaults, so a result shows where it came from: for
    // LoadDelay, 1 would be the default, 2 the file and 0.25 or 0.5 the variable.
    const char* file = R"({"SandboxAds": {"LoadDelay": 2}, "InitDelay": 3})";
    // A variable may give its settings bare or wrapped in "SandboxAds", and an empty one counts as
    // not set. A refused value falls back to what the file gave, so "soon" leaves LoadDelay at 2
    // and not at the default 1, while the good FillRate beside it is still taken. Neither variable
    // may set a key of the other, nor may the store's variable set the store address.
    const Case cases[] = {
        {file, {}, Of(AdsLoadDelay), Num(2), ""},
        {file, {{ads, R"({"LoadDelay": 0.25})"}}, Of(AdsLoadDelay), Num(0.25), ""},
        {file, {{ads, R"({"SandboxAds": {"LoadDelay": 0.5}})"}}, Of(AdsLoadDelay), Num(0.5), ""},
        {file, {{ads, ""}}, Of(AdsLoadDelay), Num(2), ""},
        {file,
         {{ads, R"({"LoadDelay": "soon", "FillRate": 0.5})"}},
         Of(AdsFillRate),
         Num(0.5),
         "settings: LONGSHOT_ADS_SANDBOX: LoadDelay must be a number from 0 to 600; it stays 2"},
        {file, {{ads, R"({"LoadDelay": "soon"})"}}, Of(AdsLoadDelay), Num(2), "LoadDelay must be a number"},
        {file,
         {{ads, R"({"InitDelay": 1})"}},
         Of(StoreInitDelay),
         Num(3),
         "settings: LONGSHOT_ADS_SANDBOX: InitDelay is not a setting of LONGSHOT_ADS_SANDBOX (it takes "
         "LoadDelay, "
         "FillRate, RewardedCloseAfter)"},
        {file, {{ads, "not json"}}, Of(AdsLoadDelay), Num(2), "LONGSHOT_ADS_SANDBOX is not JSON"},
        {file, {{store, R"({"InitDelay": 0.1, "InitFails": true})"}}, Of(StoreInitFails), "true", ""},
        {file, {{store, R"({"InitDelay": 0.1})"}}, Of(StoreInitDelay), Num(0.1), ""},
        {file,
         {{store, R"({"StoreBaseAddress": "https://elsewhere"})"}},
         Of(StoreAddress),
         "https://play.google.com",
         "StoreBaseAddress is not a setting of LONGSHOT_STORE_SANDBOX"},
        {file, {{store, R"({"LoadDelay": 0})"}}, Of(AdsLoadDelay), Num(2), "LoadDelay is not a setting of"},
        {nullptr, {{store, R"({"DeliveryDelay": 9})"}}, Of(StoreDeliveryDelay), Num(9), ""},
    };
    for (const Case& c : cases) {
        // The label shows the first variable's text only, which is enough because no case sets
        // more than one.
        SCOPED_TRACE(std::string(c.File ? c.File : "(no file)") + " / " +
                     (c.Variables.empty() ? "-" : c.Variables.begin()->second));
        LogCapture log;
        // A null File becomes nullopt, meaning that there is no settings file at all. An empty
        // string would be a file with nothing in it, which is not JSON.
        const Values values =
            LoadWith(c.File ? std::optional<std::string_view>(c.File) : std::nullopt, c.Variables);
        EXPECT_EQ(c.Setting(values), c.Expected);
        if (*c.Logged)
            EXPECT_NE(Errors(log).find(c.Logged), std::string::npos) << Errors(log);
        else
            EXPECT_EQ(Errors(log), "");
    }
}

// Every declaration at its default, as a setting's own value would be written in the file.
nlohmann::json DefaultOf(const Declaration& d) {
    // A declaration is a variant of pointers to the setting types. The generic lambda serves them
    // all, and the JSON value takes its type from the C++ type of Default, which the type
    // comparison with the shipped file relies on.
    return std::visit([](const auto* s) { return nlohmann::json(s->Default); }, d);
}
// The key is the full one, with the object's name before a dot for nested settings, as in
// "SandboxAds.FillRate". The view refers to the declaration's own text.
std::string_view KeyOf(const Declaration& d) {
    return std::visit([](const auto* s) { return s->Key; }, d);
}

TEST(GameSettings, TheShippedFileListsEveryDeclaredSettingAtItsDeclaredDefaultAndNothingElse) {
    const std::string text = ReadFile(std::filesystem::path(LONGSHOT_SOURCE_DIR) / "resources/settings.json");
    const nlohmann::json shipped = nlohmann::json::parse(text);
    ASSERT_TRUE(shipped.is_object());
    // The file flattened to declaration keys ("SandboxAds.LoadDelay").
    std::map<std::string, nlohmann::json> listed;
    // Goes one level down, which is as deep as declaration keys reach. A member that was itself an
    // object would be listed as a value and then fail as undeclared.
    for (const auto& [key, value] : shipped.items()) {
        if (value.is_object())
            for (const auto& [name, member] : value.items())
                listed[key + "." + name] = member;
        else
            listed[key] = value;
    }
    std::set<std::string> declared;
    for (const Declaration& d : All()) {
        const std::string key(KeyOf(d));
        // The insert result tells whether the key was new, so a key declared twice is caught here;
        // a lookup in the file alone would match both times.
        EXPECT_TRUE(declared.insert(key).second) << key << " is declared twice";
        SCOPED_TRACE(key);
        auto it = listed.find(key);
        if (it == listed.end()) {
            ADD_FAILURE() << "not listed in resources/settings.json";
            // There is no entry to compare, and using the end iterator would be undefined. Going
            // on with the next declaration lets one run report every missing key.
            continue;
        }
        // JSON calls whole and fractional numbers alike "number" and compares them by value, so a
        // 1 in the file matches a default of 1.0. A quoted "1" fails here, with a message that
        // names the type as the cause.
        EXPECT_EQ(it->second.type_name(), DefaultOf(d).type_name()) << "of another type than declared";
        EXPECT_EQ(it->second, DefaultOf(d)) << "the shipped value differs from the declared default";
    }
    // The opposite direction to the loop above: that one finds declarations missing from the file,
    // this one finds entries in the file that nothing declares.
    for (const auto& [key, value] : listed)
        EXPECT_TRUE(declared.contains(key)) << key << " is in resources/settings.json but not declared";
    LogCapture log;
    // Equal values do not show that the loader accepts them. Reading the same text through Load
    // would also reveal a default that breaks its own declared range.
    Load(text, nullptr);
    EXPECT_EQ(Errors(log), "") << "the shipped file is read without a refusal";
}

TEST(GameSettings, WithoutASettingsFileEverySettingHasItsDeclaredDefaultAndWithOneTheFilesValue) {
    // The resource root is shared by the whole process, so it is remembered here and put back as
    // soon as the settings have been read.
    const std::filesystem::path before = engine::Resources::Root();
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / "longshot-no-settings";
    std::filesystem::create_directories(empty);
    // Variables inherited from the shell would count as given and hide the defaults, so both are
    // removed first.
    unsetenv(AdsSandboxEnvironment);
    unsetenv(StoreSandboxEnvironment);
    engine::Resources::SetRoot(empty);
    Reload();
    LogCapture log;
    // Kept as a copy, so the checks below still concern the missing file after the root has been
    // put back.
    const Values missing = Current();
    engine::Resources::SetRoot(before);
    for (const Declaration& d : All()) {
        SCOPED_TRACE(KeyOf(d));
        // Comparing values alone could not tell a setting nobody gave from one given with the same
        // value as its default.
        EXPECT_FALSE(missing.IsGiven(KeyOf(d)));
        std::visit([&](const auto* s) { EXPECT_EQ(missing.Get(*s), s->Default); }, d);
    }
    EXPECT_EQ(Errors(log), "") << "a missing file is no fault";
    std::filesystem::remove(empty);

    // Current reads again whenever the resource or an override changes, without being told.
    engine::Resources::SetOverride("settings", R"({"StoreBaseAddress": "https://one.example/"})");
    // The override ends in a slash and the address comes back without it. The next override has
    // none and comes back as it is.
    EXPECT_EQ(StoreBaseAddress(), "https://one.example");
    engine::Resources::SetOverride("settings", R"({"StoreBaseAddress": "https://two.example"})");
    EXPECT_EQ(StoreBaseAddress(), "https://two.example");
    setenv(StoreSandboxEnvironment, R"({"InitDelay": 7})", 1);
    EXPECT_EQ(Current().Get(StoreInitDelay), 7);
    unsetenv(StoreSandboxEnvironment);
    // The override in force names the store address only, so once the variable is gone InitDelay
    // falls all the way back to its default.
    EXPECT_EQ(Current().Get(StoreInitDelay), StoreInitDelay.Default);
    // Leaves no override behind and reads the settings again, so later tests in the process do not
    // meet the example addresses.
    engine::Resources::ClearOverrides();
    Reload();
}

TEST(GameSettings, TheReadmesSettingsTableIsTheOneTheRegistryMakes) {
    const std::string readme = ReadFile(std::filesystem::path(LONGSHOT_SOURCE_DIR) / "README.md");
    // The line break belongs to the marker, so the text cut out below starts with the table's
    // first row.
    const std::string begin = "<!-- settings table: made by game::GameSettings::MarkdownTable -->\n";
    const std::string end = "<!-- end of settings table -->";
    const auto from = readme.find(begin);
    ASSERT_NE(from, std::string::npos) << "README.md has no settings table";
    // Searched from the opening marker onwards, so an end marker standing earlier in the file is
    // not matched.
    const auto to = readme.find(end, from);
    ASSERT_NE(to, std::string::npos);
    const std::string table = MarkdownTable();
    // The slice runs from just after the opening marker to just before the closing one and must
    // equal the table exactly, its final line break included. On failure the message prints the
    // table ready to paste.
    EXPECT_EQ(readme.substr(from + begin.size(), to - from - begin.size()), table)
        << "paste this between the README's markers:\n"
        << table;
    // Every declaration has its row (the ad identifiers share one).
    for (const Declaration& d : All())
        EXPECT_NE(table.find("`" + std::string(KeyOf(d)) + "`"), std::string::npos) << KeyOf(d);
}

} // namespace
} // namespace game::GameSettings
