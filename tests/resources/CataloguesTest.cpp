// The shipped text catalogues: the language list ("languages") and one campaign per language ("levels-*").
// The game trusts their shape without checking it at run time: ids index the lists, saved progress and the
// active selection are carried from one language's campaign to another by position and id, and labels look
// their words up by key. So the delivered data is checked here, file by file, item by item.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

// The macro has to expand to a string literal, because it is joined to the literal beside it at
// compile time.
const fs::path ResourceDir = LONGSHOT_SOURCE_DIR "/resources/";

// The words that the game's own code looks up (the rest belong to labels placed in the scenes).
const std::vector<std::string> RequiredWords{"Resume", "Escaped", "Timing", "CitizenDead"};

// CheckInvariants demands each of these in every mission with some visible text;
// CompareWithEnglish further demands that the Description differs from the English one.
const std::vector<std::string> MissionTexts{"Name", "Description", "Goal", "FailMessage", "SuccessMessage"};

// Collects the faults of one file as "file: path: what", so that a failure names every bad item at once.
class Report {
public:
    explicit Report(std::string file) : file(std::move(file)) {}

    // An empty path stands for the document itself. In the report of levels-en, the path
    // Cities[0].Id with the text missing gives "levels-en: Cities[0].Id: missing".
    void Fail(const std::string& path, const std::string& what) {
        Problems.push_back(file + ": " + (path.empty() ? "(root)" : path) + ": " + what);
    }

    // The member `key` of `obj` when it exists and has the expected kind; none (and a fault) otherwise.
    const json* Member(const json& obj, const std::string& path, const std::string& key,
                       bool (json::*isKind)() const noexcept, const char* kind) {
        const std::string at = Join(path, key);
        // The kind of obj is tested first, so a caller may pass a list item of the wrong kind:
        // each member asked of it is then reported as missing and nothing throws.
        if (!obj.is_object() || !obj.contains(key)) {
            Fail(at, "missing");
            return nullptr;
        }
        const json& member = obj.at(key);
        // The kind test arrives as a pointer to one of json's own is_... methods, which lets this
        // one function serve each wrapper below.
        if (!(member.*isKind)()) {
            Fail(at, std::string("is a ") + member.type_name() + ", not " + kind);
            return nullptr;
        }
        // Points into the caller's document and is valid only as long as that document; those held
        // by Load's cache stay until the program ends.
        return &member;
    }
    // A null result means that the fault is already recorded, so callers just skip what depends on
    // the list.
    const json* Array(const json& obj, const std::string& path, const std::string& key) {
        return Member(obj, path, key, &json::is_array, "an array");
    }
    const json* Object(const json& obj, const std::string& path, const std::string& key) {
        return Member(obj, path, key, &json::is_object, "an object");
    }
    // A string that a player reads: it must say something.
    void Text(const json& obj, const std::string& path, const std::string& key) {
        // Spaces, tabs and line breaks alone count as empty, as does a string of length zero. The
        // string is read by reference and not copied.
        if (const json* text = Member(obj, path, key, &json::is_string, "a string"))
            if (text->get_ref<const std::string&>().find_first_not_of(" \t\r\n") == std::string::npos)
                Fail(Join(path, key), "empty text");
    }
    // A bare integer (the catalogue reader would also take one written as a string; the shipped data does
    // not).
    std::optional<long long> Integer(const json& obj, const std::string& path, const std::string& key) {
        // The test is on how the number was written: 3 passes, while 3.0 is parsed as a floating
        // number and reported. An empty result means that the fault is recorded, so callers use
        // value_or with a passing value to avoid a second report.
        if (const json* number = Member(obj, path, key, &json::is_number_integer, "an integer"))
            return number->get<long long>();
        return std::nullopt;
    }
    std::optional<bool> Flag(const json& obj, const std::string& path, const std::string& key) {
        // Takes true and false alone; 0, 1 or a quoted "true" is reported as the wrong kind.
        if (const json* flag = Member(obj, path, key, &json::is_boolean, "a boolean"))
            return flag->get<bool>();
        return std::nullopt;
    }

    // A member of the root gets no leading dot: Cities, then Cities[0].Name. CompareWithEnglish
    // splits its paths at the last dot, so it depends on this form.
    static std::string Join(const std::string& path, const std::string& key) {
        return path.empty() ? key : path + "." + key;
    }
    static std::string At(const std::string& path, std::size_t index) {
        return path + "[" + std::to_string(index) + "]";
    }

    // Kept in the order found. Tests expect the list to be empty, and a failure prints its
    // entries.
    std::vector<std::string> Problems;

private:
    std::string file;
};

// Parses resources/<name>.json once. A key that occurs twice in one object is a fault of the file: the game
// would keep only the last value, silently.
struct Loaded {
    json Doc; // discarded when the text is missing or not JSON
    // Faults found while reading and parsing, apart from those that a Report collects about the
    // content.
    std::vector<std::string> Problems;
};

// Reads a file on the first request and answers later ones from the cache. A std::map keeps
// references to its entries valid when others are added, so callers may hold on to the document
// while they load more files.
const Loaded& Load(const std::string& name) {
    static std::map<std::string, Loaded> cache;
    if (auto found = cache.find(name); found != cache.end()) return found->second;
    // The entry is made before the file is opened, so a failed load is remembered too and its
    // fault is not added again at the next request.
    Loaded& loaded = cache[name];
    std::ifstream in(ResourceDir / (name + ".json"), std::ios::binary);
    if (!in) {
        loaded.Problems.push_back(name + ": the file resources/" + name + ".json cannot be read");
        // This is a type tag, not a value: the document becomes a discarded one, which is not an
        // object, so later checks report it and do not crash.
        loaded.Doc = json::value_t::discarded;
        return loaded;
    }
    std::stringstream text;
    text << in.rdbuf();
    // One set of keys for each object still open, the innermost last. A key is compared only with
    // those of its own object, so the Id of a city does not clash with the Id of a mission inside
    // it.
    std::vector<std::set<std::string>> openObjects;
    // The parser calls this as it goes: the start of an object pushes a set, its end pops it, and
    // a key goes into the top one, where a failed insert means that the key was there before. This
    // must happen during parsing, since the finished document holds each key once.
    auto noteKeys = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start)
            openObjects.emplace_back();
        else if (event == json::parse_event_t::object_end && !openObjects.empty())
            openObjects.pop_back();
        else if (event == json::parse_event_t::key && !openObjects.empty() &&
                 !openObjects.back().insert(parsed.get<std::string>()).second)
            loaded.Problems.push_back(name + ": the key \"" + parsed.get<std::string>() +
                                      "\" occurs twice in one object");
        // Returning false would drop the value from the document; this callback only watches.
        return true;
    };
    // With exceptions off, bad text gives a discarded document, which the next line turns into an
    // ordinary fault.
    loaded.Doc = json::parse(text.str(), noteKeys, /*allow_exceptions=*/false);
    if (loaded.Doc.is_discarded()) loaded.Problems.push_back(name + ": not valid JSON");
    return loaded;
}

// Every campaign file shipped, "levels-en" among them, by resource name.
std::vector<std::string> ShippedCampaigns() {
    std::vector<std::string> names;
    // Looks at the folder itself and not at its subfolders.
    for (const auto& entry : fs::directory_iterator(ResourceDir)) {
        const std::string file = entry.path().filename().string();
        if (entry.is_regular_file() && file.starts_with("levels-") && file.ends_with(".json"))
            names.push_back(entry.path().stem().string());
    }
    // The iterator's order is unspecified; sorting gives the same order of checks and messages on
    // each machine.
    std::sort(names.begin(), names.end());
    return names;
}

// After a failed load this is a discarded document, in which Report::Array finds no list and
// records a fault.
const json& Languages() {
    return Load("languages").Doc;
}

// The member `key` of `obj`, or `fallback` when `obj` is no object or lacks it.
json MemberOr(const json& obj, const std::string& key, json fallback = nullptr) {
    return obj.is_object() && obj.contains(key) ? obj.at(key) : fallback;
}

TEST(CataloguesTest, EveryShippedCatalogueIsJsonWithoutDuplicateKeys) {
    std::vector<std::string> names = ShippedCampaigns();
    names.push_back("languages");
    // Without this an empty list of campaigns would let the loops here and in the tests below pass
    // with nothing checked.
    ASSERT_THAT(ShippedCampaigns(), ::testing::Contains("levels-en"));
    for (const std::string& name : names) {
        EXPECT_THAT(Load(name).Problems, IsEmpty());
        EXPECT_TRUE(Load(name).Doc.is_object()) << name << ": the root is not an object";
    }
}

TEST(CataloguesTest, LanguagesHaveUniqueIdsAndTheirOwnCampaigns) {
    Report report("languages");
    const json* languages = report.Array(Languages(), "", "Languages");
    // Must come before the pointer is used: a null list always goes with a recorded fault.
    ASSERT_THAT(report.Problems, IsEmpty());
    ASSERT_FALSE(languages->empty());

    // Remembers where an id was first seen, so that a clash can name both places. If items 1 and 3
    // share the id 5, the fault is at Languages[3] and says that 5 is also the id of Languages[1].
    std::map<long long, std::size_t> positionOfId;
    std::set<std::string> campaigns;
    for (std::size_t i = 0; i < languages->size(); ++i) {
        const json& language = (*languages)[i];
        const std::string path = Report::At("Languages", i);
        report.Text(language, path, "Name");
        report.Object(language, path, "Words");
        if (std::optional<long long> id = report.Integer(language, path, "Id"))
            if (!positionOfId.emplace(*id, i).second)
                report.Fail(path, "the id " + std::to_string(*id) + " is also the id of " +
                                      Report::At("Languages", positionOfId[*id]));
        if (const json* campaign =
                report.Member(language, path, "LevelJsonName", &json::is_string, "a string")) {
            // The name carries no extension, which is the form that ShippedCampaigns returns, so
            // the two can be compared further down.
            const std::string name = campaign->get<std::string>();
            if (!fs::is_regular_file(ResourceDir / (name + ".json")))
                report.Fail(path + ".LevelJsonName", "names \"" + name + "\", which is not a shipped file");
            if (!campaigns.insert(name).second)
                report.Fail(path + ".LevelJsonName",
                            "\"" + name + "\" is the campaign of another language too");
        }
    }
    // The first start chooses the language with id 0, and the campaign read at creation is "levels-en".
    if (!positionOfId.contains(0))
        report.Fail("Languages", "no language has the id 0, the default choice");
    else if (MemberOr((*languages)[positionOfId[0]], "LevelJsonName") != "levels-en")
        report.Fail(Report::At("Languages", positionOfId[0]), "the default language does not read levels-en");
    // No shipped campaign is left without a language that reads it.
    for (const std::string& shipped : ShippedCampaigns())
        if (!campaigns.contains(shipped))
            report.Fail("Languages", "no language reads the shipped campaign " + shipped);
    EXPECT_THAT(report.Problems, IsEmpty());
}

TEST(CataloguesTest, EveryLanguageHasTheSameWordsAndNoneIsEmpty) {
    Report report("languages");
    const json* languages = report.Array(Languages(), "", "Languages");
    ASSERT_THAT(report.Problems, IsEmpty());
    ASSERT_FALSE(languages->empty());
    // The first language serves as the reference for the others. The empty object as fallback lets
    // the lookups below run when Words is absent, and each required word is then reported.
    const json reference = MemberOr((*languages)[0], "Words", json::object());
    for (const std::string& key : RequiredWords)
        if (!reference.contains(key))
            report.Fail("Languages[0].Words", "lacks the word \"" + key + "\" that the game looks up");

    // Starts at 0 although that item is the reference: the comparison with itself finds nothing,
    // but its texts still have to be checked for emptiness.
    for (std::size_t i = 0; i < languages->size(); ++i) {
        const std::string path = Report::At("Languages", i);
        const json* words = report.Object((*languages)[i], path, "Words");
        if (!words) continue;
        for (const auto& [key, text] : reference.items())
            if (!words->contains(key))
                report.Fail(path + ".Words", "lacks \"" + key + "\", which Languages[0] has");
        // The second direction: the loop above finds words that are lacking, this one finds words
        // that the reference does not have.
        for (const auto& [key, text] : words->items()) {
            if (!reference.contains(key))
                report.Fail(path + ".Words", "has \"" + key + "\", which Languages[0] lacks");
            report.Text(*words, path + ".Words", key);
        }
    }
    EXPECT_THAT(report.Problems, IsEmpty());
}

// What navigation, saving and the screens rely on in every campaign file.
void CheckInvariants(const json& doc, Report& report) {
    const json* cities = report.Array(doc, "", "Cities");
    if (!cities) return;
    if (cities->size() < 3)
        report.Fail("Cities", "holds " + std::to_string(cities->size()) + " cities, fewer than 3");
    // Counts missions over the whole campaign; a list that is absent or of the wrong kind adds
    // nothing.
    std::size_t missionCount = 0;
    std::set<std::string> cityNames;
    for (std::size_t c = 0; c < cities->size(); ++c) {
        const json& city = (*cities)[c];
        const std::string cityPath = Report::At("Cities", c);
        report.Text(city, cityPath, "Name");
        // Repeats the tests for presence and kind because Text records a fault but returns
        // nothing; only real strings may enter the set.
        if (city.contains("Name") && city["Name"].is_string() &&
            !cityNames.insert(city["Name"].get<std::string>()).second)
            report.Fail(cityPath + ".Name", "another city has the same name (it names the city's map)");
        // Ids follow the position from 0, so Cities[2] must have the id 2. An absent or wrong id
        // is already reported and is not compared.
        if (std::optional<long long> id = report.Integer(city, cityPath, "Id");
            id && *id != static_cast<long long>(c))
            report.Fail(cityPath + ".Id", "is " + std::to_string(*id) + ", not its position");
        const json* groups = report.Array(city, cityPath, "MissionGroups");
        if (!groups) continue;
        if (groups->size() < 2) report.Fail(cityPath + ".MissionGroups", "holds fewer than 2 groups");
        // Declared inside the city loop, so two cities may use the same group ids. Unlike city and
        // mission ids, these must be unique but need not match the position.
        std::set<long long> groupIds;
        for (std::size_t g = 0; g < groups->size(); ++g) {
            const json& group = (*groups)[g];
            const std::string groupPath = Report::At(cityPath + ".MissionGroups", g);
            report.Text(group, groupPath, "Name");
            if (std::optional<long long> id = report.Integer(group, groupPath, "Id");
                id && !groupIds.insert(*id).second)
                report.Fail(groupPath + ".Id", "another group of the city has the id " + std::to_string(*id));
            if (report.Flag(group, groupPath, "Completed").value_or(false))
                report.Fail(groupPath + ".Completed",
                            "is true: the city would be skipped at the first start");
            // Either value is allowed; only the presence and the kind are checked.
            report.Flag(group, groupPath, "ShowTarget");
            const json* missions = report.Array(group, groupPath, "Missions");
            if (!missions) continue;
            if (missions->size() < 3) report.Fail(groupPath + ".Missions", "holds fewer than 3 missions");
            missionCount += missions->size();
            for (std::size_t m = 0; m < missions->size(); ++m) {
                const json& mission = (*missions)[m];
                const std::string missionPath = Report::At(groupPath + ".Missions", m);
                for (const std::string& key : MissionTexts)
                    report.Text(mission, missionPath, key);
                // The position counts within the group, so mission ids begin at 0 again in each
                // group.
                if (std::optional<long long> id = report.Integer(mission, missionPath, "Id");
                    id && *id != static_cast<long long>(m))
                    report.Fail(missionPath + ".Id", "is " + std::to_string(*id) + ", not its position");
                // The fallback of 1 is the lowest value allowed, so an absent number is reported
                // once as missing and not again as too low.
                for (const char* key : {"EnergyConsume", "Health"})
                    if (report.Integer(mission, missionPath, key).value_or(1) < 1)
                        report.Fail(Report::Join(missionPath, key), "is below 1");
                if (report.Flag(mission, missionPath, "Completed").value_or(false))
                    report.Fail(missionPath + ".Completed", "is true before the player has played");
                const json* rewards = report.Object(mission, missionPath, "Rewards");
                if (!rewards) continue;
                // Both rewards must be present with both amounts. Zero is a valid amount, a
                // negative one is not.
                for (const char* which : {"First", "Replay"}) {
                    const std::string rewardPath = missionPath + ".Rewards";
                    if (const json* reward = report.Object(*rewards, rewardPath, which))
                        for (const char* amount : {"Coin", "Energy"})
                            if (report.Integer(*reward, Report::Join(rewardPath, which), amount).value_or(0) <
                                0)
                                report.Fail(Report::Join(Report::Join(rewardPath, which), amount),
                                            "is negative");
                }
            }
        }
    }
    // The smallest sizes accepted above multiply to this total: 3 cities of 2 groups of 3 missions
    // are 18.
    if (missionCount < 18)
        report.Fail("Cities", "holds " + std::to_string(missionCount) + " missions, fewer than 18");
    // The mission screen shows the city with id 1 as its "coming soon" city.
    if (std::none_of(cities->begin(), cities->end(),
                     [](const json& city) { return MemberOr(city, "Id") == 1; }))
        report.Fail("Cities", "no city has the id 1");
}

TEST(CataloguesTest, EveryCampaignKeepsTheInvariantsTheGameIndexesBy) {
    for (const std::string& file : ShippedCampaigns()) {
        // A report of its own for each file, and EXPECT below, so a faulty campaign does not keep
        // the next ones from being checked.
        Report report(file);
        CheckInvariants(Load(file).Doc, report);
        EXPECT_THAT(report.Problems, IsEmpty());
    }
}

// Compares a campaign with levels-en: the same members, list sizes, ids, numbers and flags everywhere; texts
// may differ, except the city names, which also name the city map templates; descriptions must be
// translated.
void CompareWithEnglish(const json& english, const json& other, const std::string& path, Report& report) {
    // The library tells unsigned, signed and floating numbers apart by type, so 1.0 in place of 1
    // is reported here although the two compare equal. Nothing below a mismatch is compared, since
    // the two sides no longer correspond.
    if (english.type() != other.type()) {
        report.Fail(path, std::string("is a ") + other.type_name() + " where levels-en has a " +
                              english.type_name());
        return;
    }
    // Splits the path into the member's name and what holds it: Cities[2].Name gives the parent
    // Cities[2] and the key Name. A path without a dot has an empty parent.
    const std::size_t lastDot = path.rfind('.');
    const std::string parent = lastDot == std::string::npos ? "" : path.substr(0, lastDot);
    const std::string key = lastDot == std::string::npos ? path : path.substr(lastDot + 1);
    switch (english.type()) {
    case json::value_t::object:
        for (const auto& [member, value] : english.items())
            if (!other.contains(member)) report.Fail(Report::Join(path, member), "missing, levels-en has it");
        // Only members present on both sides are compared further; one found on a single side is
        // reported once, by this loop or the one before it.
        for (const auto& [member, value] : other.items()) {
            if (english.contains(member))
                CompareWithEnglish(english[member], value, Report::Join(path, member), report);
            else
                report.Fail(Report::Join(path, member), "levels-en has no such member");
        }
        break;
    case json::value_t::array:
        if (english.size() != other.size())
            report.Fail(path, "holds " + std::to_string(other.size()) + " items where levels-en holds " +
                                  std::to_string(english.size()));
        // After a difference in size the common first items are still compared, so one missing
        // item does not hide other faults.
        for (std::size_t i = 0; i < std::min(english.size(), other.size()); ++i)
            CompareWithEnglish(english[i], other[i], Report::At(path, i), report);
        break;
    case json::value_t::string: {
        // True only for the name of a city itself. The parent Cities[2] has no dot, while the
        // parent of a group's name, Cities[2].MissionGroups[0], has one, so names of groups and
        // missions may be translated.
        const bool isCityName =
            key == "Name" && parent.starts_with("Cities[") && parent.find('.') == std::string::npos;
        if (isCityName && english != other)
            report.Fail(path, "is " + other.dump() + " where levels-en has " + english.dump());
        if (key == "Description" && english == other)
            report.Fail(path, "is the English text, not a translation");
        break;
    }
    // Numbers, booleans and nulls end up here and must be equal.
    default:
        if (english != other)
            report.Fail(path, "is " + other.dump() + " where levels-en has " + english.dump());
    }
}

TEST(CataloguesTest, EveryCampaignHasTheShapeIdsAndNumbersOfTheEnglishOne) {
    const json& english = Load("levels-en").Doc;
    // Without a readable English campaign there is nothing to measure the others by, so the test
    // stops here.
    ASSERT_TRUE(english.is_object()) << "levels-en does not parse";
    for (const std::string& file : ShippedCampaigns()) {
        // Compared with itself the English file would fail, as each of its descriptions equals the
        // English text.
        if (file == "levels-en") continue;
        Report report(file);
        CompareWithEnglish(english, Load(file).Doc, "", report);
        EXPECT_THAT(report.Problems, IsEmpty());
    }
}

} // namespace
