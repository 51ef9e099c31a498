// The level reader and its template: what a file says is what the tree holds, and a broken file is
// refused whole, with an error naming the file and the rule, never a crash and never half a level.

#include "LevelsTestSupport.h"
#include "content/levels/Levels.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "game/gameplay/Citizen.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerLook.h"
#include "game/gameplay/TargetScript.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

namespace {

using game::Enums::Action;
using nlohmann::json;
using testing_levels::LevelTest;

// A small sound level: two targets, three colours.
const char* const SoundLevel = R"({
  "Street": "Streets/0",
  "PlayerPos": {"Position": [1, 16.5, -12], "Angles": [10, 20, 0],
                "Limits": {"Left": 30, "Right": 45, "Up": 5, "Down": 40}},
  "Startpos": [7, 0.15, -6],
  "Spawn": [[-7, 0.15, -6], [7, 0.15, 166]],
  "InitialS": [[-6.5, 0.15, 18]],
  "Palette": [[255, 0, 0], [0, 255, 0], [0, 0, 51]],
  "Targets": [
    {"MaterialIndex": 2, "Route": [
      {"Type": "Spawn", "Position": [7, 0.15, 24]},
      {"Type": "Wait", "Position": [7, 0.15, 24], "Time": 2.5, "CanDie": false},
      {"Type": "Run", "Position": [7, 0.15, 60]}]},
    {"MaterialIndex": 0, "Route": [
      {"Type": "Spawn", "Position": [-7, 0.15, 30]},
      {"Type": "Speak", "Position": [-7, 0.15, 30]}]}
  ]
})";

// Fixture for the tests that build a whole level tree. GoogleTest makes a new fixture object for
// each test, so the engine, its registered templates and the captured log start afresh every time.
// Within one test they are shared, which is why a test that builds repeatedly has to clear the log
// and count objects anew.
class LevelReader : public LevelTest {
protected:
    // Instantiates the level template `resource` holding `text`; the log is captured meanwhile.
    engine::GameObject* Build(const std::string& text, const std::string& resource = "Levels/9/8/7") {
        // The override must be in place before Instantiate, because the text is read then and not
        // when the level is registered. Build may be called again for the same path: it replaces
        // the text and registers the path once more.
        engine::Resources::SetOverride(resource, text);
        content::levels::RegisterLevel(e, resource);
        return e.Instantiate(engine::Template(resource));
    }

    engine::Engine e;
    engine::LogCapture log;

    // The base set-up runs first, then the street is registered, before a test can call Build. A
    // level whose street is not a known template is refused, so without this even the sound level
    // would build nothing.
    void SetUp() override {
        LevelTest::SetUp();
        testing_levels::RegisterFakeStreet(e);
    }
};

TEST_F(LevelReader, BuildsTheTreeTheFileDescribes) {
    engine::GameObject* level = Build(SoundLevel);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_EQ(level->Name, "Level 9/8/7");

    // The palette, lit, 0..255 read as 0..1.
    auto* palette = level->GetComponent<game::LevelPalette>();
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(palette->Materials.size(), 3u);
    EXPECT_FLOAT_EQ(palette->Materials[0]->Color.r, 1.0f);
    EXPECT_FLOAT_EQ(palette->Materials[1]->Color.g, 1.0f);
    // The third colour is [0, 0, 51], and 51 / 255 = 0.2. A value between the two ends shows that
    // the channel is scaled, which 0 and 255 alone would not tell from clamping.
    EXPECT_FLOAT_EQ(palette->Materials[2]->Color.b, 0.2f);
    for (const auto& material : palette->Materials) {
        EXPECT_TRUE(material->Lit);
        // A colour in the file has three channels and no alpha, so the reader has to supply an
        // opaque 1 itself.
        EXPECT_FLOAT_EQ(material->Color.a, 1.0f);
    }

    // The street is an instance under the level's root.
    engine::GameObject* street = level->Find(testing_levels::FakeStreetName);
    ASSERT_NE(street, nullptr);
    EXPECT_NE(street->Find("Ground"), nullptr);

    auto players = e.FindObjectsWithTag(game::PlayerPosTag);
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0]->Parent(), level);
    const engine::Vec3 p = players[0]->Position();
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.y, 16.5f);
    EXPECT_FLOAT_EQ(p.z, -12);
    EXPECT_NEAR(players[0]->EulerAngles().x, 10, 1e-3);
    EXPECT_NEAR(players[0]->EulerAngles().y, 20, 1e-3);
    auto* limit = players[0]->GetComponent<game::PlayerLookLimit>();
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit->left, 30);
    EXPECT_EQ(limit->right, 45);
    EXPECT_EQ(limit->up, 5);
    EXPECT_EQ(limit->down, 40);

    auto startpos = e.FindObjectsWithTag(game::StartposTag);
    ASSERT_EQ(startpos.size(), 1u);
    EXPECT_EQ(startpos[0]->LocalPosition(), engine::Vec3(7, 0.15f, -6));
    auto spawns = e.FindObjectsWithTag(game::SpawnTag);
    ASSERT_EQ(spawns.size(), 2u);
    // Indexing the found objects takes for granted that the search returns them in the order of
    // the file: entry 1 is the second Spawn point. The target checks below lean on the same order.
    EXPECT_EQ(spawns[1]->Position(), engine::Vec3(7, 0.15f, 166));
    auto initial = e.FindObjectsWithTag(game::InitialSpawnTag);
    ASSERT_EQ(initial.size(), 1u);
    EXPECT_EQ(initial[0]->Position(), engine::Vec3(-6.5f, 0.15f, 18));

    auto targets = e.FindObjectsWithTag(game::TargetDataTag);
    ASSERT_EQ(targets.size(), 2u);
    auto* first = targets[0]->GetComponent<game::TargetScript>();
    auto* second = targets[1]->GetComponent<game::TargetScript>();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The two targets carry different indices, 2 and 0, neither equal to its own position in the
    // list, so a reader that numbered targets by position would be caught.
    EXPECT_EQ(first->MaterialIndex, 2);
    EXPECT_EQ(second->MaterialIndex, 0);
    ASSERT_EQ(first->Route.size(), 3u);
    ASSERT_EQ(second->Route.size(), 2u);
    struct Expected {
        Action Type;
        engine::Vec3 Position;
        float Time;
        bool CanDie;
    };
    // Only the Wait step spells out Time and CanDie in the file. The Spawn and Run steps leave
    // both out, so their rows pin the defaults: a time of 0 and a step on which the target can
    // die.
    const Expected steps[] = {{Action::Spawn, {7, 0.15f, 24}, 0, true},
                              {Action::Wait, {7, 0.15f, 24}, 2.5f, false},
                              {Action::Run, {7, 0.15f, 60}, 0, true}};
    for (size_t s = 0; s < 3; ++s) {
        SCOPED_TRACE("step " + std::to_string(s));
        // Each route entry refers to a marker object of its own, a child of its target, which
        // carries the step's place in its transform and the rest in TargetActionData.
        engine::GameObject* marker = first->Route[s].Get();
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->Parent(), targets[0]);
        EXPECT_EQ(marker->Position(), steps[s].Position);
        auto* action = marker->GetComponent<game::TargetActionData>();
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->Type, steps[s].Type);
        EXPECT_FLOAT_EQ(action->Time, steps[s].Time);
        EXPECT_EQ(action->CanDie, steps[s].CanDie);
    }
    EXPECT_EQ(second->Route[1]->GetComponent<game::TargetActionData>()->Type, Action::Speak);
}

TEST_F(LevelReader, EachInstanceIsANewTreeReadFromTheCurrentText) {
    engine::GameObject* a = Build(SoundLevel);
    json changed = json::parse(SoundLevel);
    // The third Spawn point is what tells the two texts apart. The template is not registered
    // again after the change, so a reader that kept the text from registration would build two
    // points once more.
    changed["Spawn"].push_back({24, 0.15, 75});
    engine::Resources::SetOverride("Levels/9/8/7", changed.dump());
    engine::GameObject* b = e.Instantiate(engine::Template("Levels/9/8/7"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Both trees are alive at once: the first keeps its 2 points and the second brings 3, so the
    // search finds 5. A total of 4 would mean the old text was used again.
    EXPECT_EQ(e.FindObjectsWithTag(game::SpawnTag).size(), 2u + 3u);
}

// One broken file: its text and the rule the error must name.
struct Broken {
    const char* Name;
    // A function rather than a finished string, so that a case's text, which may run to hundreds
    // of kilobytes, is made only when its turn comes.
    std::function<std::string()> Text;
    // A fragment that must occur somewhere in the logged line, not the whole line; the file name
    // in front of it is checked separately.
    const char* Rule;
};

// The sound level with one change.
std::function<std::string()> Edit(std::function<void(json&)> change) {
    // The sound text is parsed anew on each call, so one case's change cannot leak into the next.
    // Writing the document back sorts the keys of its objects, hence these cases also need a
    // reader that does not depend on key order.
    return [change] {
        json doc = json::parse(SoundLevel);
        change(doc);
        return doc.dump();
    };
}
std::function<std::string()> Raw(std::string text) {
    return [text] { return text; };
}
// The sound level's text with `from` replaced by `to` (for what a json value cannot hold).
std::function<std::string()> Replace(std::string from, std::string to) {
    // Editing the text itself is needed for a repeated key, since a json object keeps one value
    // per key, and for NaN, which json writes out as null.
    return [from, to] {
        std::string text = SoundLevel;
        // Only the first occurrence is replaced, so the pattern must meet the intended place
        // first: "Spawn" in quotes is found as the key before it is found as a step type. A
        // pattern that does not occur makes replace throw std::out_of_range.
        text.replace(text.find(from), from.size(), to);
        return text;
    };
}

TEST_F(LevelReader, RefusesABrokenFileNamingTheFileAndTheRuleAndBuildsNothing) {
    // 200,000 brackets in all, which stays under the limit of 256 KiB (262,144 bytes), so the
    // depth rule is the one that answers and not the size rule. The huge file does the reverse:
    // 300 KiB of blanks are sound JSON and break the size rule alone.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Each case should break one rule and leave the rest of the file sound, or another rule may
    // answer first. Indices in the messages count from 0. The outsized integers check the range
    // before narrowing: 4294967296 is 2 to the power 32, which cut to 32 bits would become 0 and
    // pass for a valid palette index.
    const Broken cases[] = {
        {"not JSON", Raw("{\"Street\": "), "not JSON"},
        {"empty", Raw(""), "not JSON"},
        {"NaN is no JSON number", Replace("[7, 0.15, -6]", "[NaN, 0, 0]"), "not JSON"},
        {"root is an array", Raw("[]"), "the file holds an array, not an object"},
        {"deep nesting", Replace("[[-7, 0.15, -6], [7, 0.15, 166]]", deep), "nested deeper than 8 levels"},
        {"huge file", Replace("\"Street\"", "\"Street\"" + std::string(300 * 1024, ' ')),
         "larger than 256 KiB"},
        {"no street", Edit([](json& d) { d.erase("Street"); }), "missing field 'Street'"},
        {"street not text", Edit([](json& d) { d["Street"] = 5; }), "Street: is not a template path"},
        {"a level for a street", Edit([](json& d) { d["Street"] = "Levels/9/8/7"; }),
         "Street: 'Levels/9/8/7' is not a street template"},
        {"unknown street", Edit([](json& d) { d["Street"] = "Streets/77"; }),
         "Street 'Streets/77' is not a known template"},
        {"unknown member", Edit([](json& d) { d["Spawns"] = json::array(); }), "unknown field 'Spawns'"},
        {"no PlayerPos", Edit([](json& d) { d.erase("PlayerPos"); }), "missing field 'PlayerPos'"},
        {"two PlayerPos", Replace("\"Startpos\"", "\"PlayerPos\": {}, \"Startpos\""),
         "the key 'PlayerPos' appears twice in one object"},
        {"PlayerPos a list", Edit([](json& d) {
             // Both entries are sound PlayerPos objects, so the fault lies in the list around them
             // and not in its contents.
             d["PlayerPos"] = json::array({d["PlayerPos"], d["PlayerPos"]});
         }),
         "PlayerPos: is an array, not an object"},
        {"no limits", Edit([](json& d) { d["PlayerPos"].erase("Limits"); }),
         "PlayerPos: missing field 'Limits'"},
        {"negative limit", Edit([](json& d) { d["PlayerPos"]["Limits"]["Left"] = -5; }),
         "PlayerPos: Limits: Left: -5 is outside 0..180"},
        {"huge limit", Edit([](json& d) { d["PlayerPos"]["Limits"]["Up"] = 18446744073709551615ull; }),
         "PlayerPos: Limits: Up: 18446744073709551615 is outside 0..180"},
        {"fractional limit", Edit([](json& d) { d["PlayerPos"]["Limits"]["Down"] = 12.5; }),
         "PlayerPos: Limits: Down: is a number, not an integer"},
        {"no Startpos", Edit([](json& d) { d.erase("Startpos"); }), "missing field 'Startpos'"},
        {"two Startpos", Replace("\"Spawn\"", "\"Startpos\": [0, 0, 0], \"Spawn\""),
         "the key 'Startpos' appears twice in one object"},
        {"no Spawn point", Edit([](json& d) { d["Spawn"] = json::array(); }), "no Spawn point"},
        {"Spawn missing", Edit([](json& d) { d.erase("Spawn"); }), "missing field 'Spawn'"},
        {"a flat point", Edit([](json& d) {
             // Two numbers instead of three, put in the second point so that the message must name
             // index 1 and not merely the field.
             d["Spawn"][1] = {7, 166};
         }),
         "Spawn 1: is not a point [x, y, z]"},
        {"a point in words", Edit([](json& d) { d["InitialS"][0][2] = "18"; }),
         "InitialS 0: is a string, not a number"},
        {"a far point", Edit([](json& d) { d["Startpos"][0] = 1e30; }), "Startpos: lies beyond 10000 units"},
        {"an overflowing number", Replace("[7, 0.15, -6]", "[1e400, 0, 0]"), "number overflow"},
        {"too many points", Edit([](json& d) {
             // The list is emptied first so that the loop leaves exactly 65 points, one more than
             // the 64 allowed.
             d["InitialS"] = json::array();
             for (int i = 0; i < 65; ++i)
                 d["InitialS"].push_back({0, 0, i});
         }),
         "InitialS: more than 64 points"},
        {"no target", Edit([](json& d) { d["Targets"] = json::array(); }), "no target"},
        {"targets an object", Edit([](json& d) { d["Targets"] = json::object(); }),
         "Targets: is an object, not an array"},
        {"target not an object", Edit([](json& d) { d["Targets"][1] = 3; }),
         "target 1: is a number, not an object"},
        {"no route", Edit([](json& d) { d["Targets"][0].erase("Route"); }),
         "target 0: missing field 'Route'"},
        {"empty route", Edit([](json& d) { d["Targets"][1]["Route"] = json::array(); }),
         "target 1: the route is empty"},
        {"route not starting with Spawn", Edit([](json& d) { d["Targets"][0]["Route"][0]["Type"] = "Walk"; }),
         "target 0: the route starts with a Walk step, not a Spawn step"},
        {"unknown step type", Edit([](json& d) { d["Targets"][0]["Route"][2]["Type"] = "Jump"; }),
         "target 0: step 2: unknown step type 'Jump'"},
        {"step type by number", Edit([](json& d) { d["Targets"][0]["Route"][2]["Type"] = 2; }),
         "target 0: step 2: Type: is a number, not a string"},
        {"step without place", Edit([](json& d) { d["Targets"][1]["Route"][1].erase("Position"); }),
         "target 1: step 1: missing field 'Position'"},
        {"misspelt CanDie", Edit([](json& d) { d["Targets"][0]["Route"][1]["Candie"] = false; }),
         "target 0: step 1: unknown field 'Candie'"},
        {"CanDie in words", Edit([](json& d) { d["Targets"][0]["Route"][1]["CanDie"] = "no"; }),
         "target 0: step 1: CanDie: is a string, not a boolean"},
        {"Wait without Time", Edit([](json& d) { d["Targets"][0]["Route"][1].erase("Time"); }),
         "target 0: step 1: missing field 'Time'"},
        {"Time on a Run", Edit([](json& d) { d["Targets"][0]["Route"][2]["Time"] = 2; }),
         "target 0: step 2: Time belongs to Wait steps only"},
        {"negative Time", Edit([](json& d) { d["Targets"][0]["Route"][1]["Time"] = -1; }),
         "target 0: step 1: Time: is outside 0..3600 seconds"},
        {"MaterialIndex outside", Edit([](json& d) {
             // Six colours make the valid indices 0 to 5. Target 0 keeps its index 2, which still
             // fits, so the 9 given to target 1 is the one fault left.
             d["Palette"] = json::array();
             for (int i = 0; i < 6; ++i)
                 d["Palette"].push_back({i, i, i});
             d["Targets"][1]["MaterialIndex"] = 9;
         }),
         "target 1: MaterialIndex 9 is outside the palette of 6"},
        {"MaterialIndex negative", Edit([](json& d) { d["Targets"][0]["MaterialIndex"] = -1; }),
         "target 0: MaterialIndex -1 is outside the palette of 3"},
        {"MaterialIndex beyond int", Edit([](json& d) { d["Targets"][0]["MaterialIndex"] = 4294967296ll; }),
         "target 0: MaterialIndex: 4294967296 is outside"},
        {"two targets alike", Edit([](json& d) { d["Targets"][1]["MaterialIndex"] = 2; }),
         "target 1: MaterialIndex 2 is already target 0's"},
        {"no colour for civilians", Edit([](json& d) {
             // Dropping one colour leaves indices 0 and 1. Target 0 must move from 2 to 1, or its
             // index would be outside the palette and that rule would answer instead. Both targets
             // then have valid, distinct colours, and none is left over for civilians.
             d["Palette"].erase(1);
             d["Targets"][0]["MaterialIndex"] = 1;
         }),
         "Palette: 2 colours for 2 targets"},
        {"colour out of range", Edit([](json& d) { d["Palette"][1][0] = 300; }),
         "Palette 1: 300 is outside 0..255"},
        {"colour with alpha", Edit([](json& d) { d["Palette"][0].push_back(255); }),
         "Palette 0: is not a colour [r, g, b]"},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.Name);
        // The capture spans all cases, so it is emptied here for the count of exactly one error to
        // belong to this case.
        log.Clear();
        // Counted anew for every case because the engine is shared by them all.
        const size_t before = e.Objects().size();
        engine::GameObject* level = Build(c.Text());
        EXPECT_EQ(level, nullptr);
        e.StepFrames(1); // whatever a refusal left marked is gone now
        EXPECT_EQ(e.Objects().size(), before) << "a refused level left objects behind";
        ASSERT_EQ(log.Count(engine::LogLevel::Error), 1u);
        // Takes the last captured line, so the error must also be the last thing logged during the
        // build and the frame after it.
        const std::string line = log.Lines().back().Text;
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the line begins with the file's name.
        EXPECT_EQ(line.rfind("Levels/9/8/7.json: ", 0), 0u) << line;
        EXPECT_NE(line.find(c.Rule), std::string::npos) << line;
        EXPECT_LT(line.size(), 400u) << "the error quotes too much of the file";
    }
}

TEST_F(LevelReader, ARegisteredLevelWhoseFileIsGoneIsRefused) {
    // Registers the path directly, since Build would first give it a text. Registration does not
    // need the file; the refusal comes when the level is instantiated.
    content::levels::RegisterLevel(e, "Levels/9/8/6");
    EXPECT_EQ(e.Instantiate(engine::Template("Levels/9/8/6")), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Levels/9/8/6.json: the level file is missing"));
}

TEST_F(LevelReader, AStreetThatBuildsNothingLeavesNoHalfLevel) {
    // Takes the place of the street registered in SetUp. The name is still a known template, so
    // the layout passes its checks and the failure comes only while the tree is being built.
    e.RegisterTemplate("Streets/0", [](engine::Engine&, engine::GameObject*) { return nullptr; });
    const size_t before = e.Objects().size();
    EXPECT_EQ(Build(SoundLevel), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Levels/9/8/7.json: Street 'Streets/0' built nothing"));
    // Asked before the engine steps: a refused level must not be found by tag even in the frame in
    // which it was refused. The object count is compared only after a step, when marked objects
    // are gone.
    EXPECT_EQ(e.FindWithTag(game::PlayerPosTag), nullptr);
    e.StepFrames(1);
    EXPECT_EQ(e.Objects().size(), before);
}

TEST_F(LevelReader, FindsOnlyFilesNamedByIdsInNumericOrder) {
    // The process id in the folder's name keeps test processes that run at the same time out of
    // each other's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("longshot-levels-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // The names that must be passed over each have one flaw: a leading zero, a letter, a wrong
    // extension or a minus sign. Having 10 beside 2 tells numeric order from text order, which
    // would put 10 first.
    for (const char* file : {"Levels/0/0/0.json", "Levels/0/0/10.json", "Levels/0/0/2.json",
                             "Levels/0/0/01.json", "Levels/0/0/x.json", "Levels/0/0/3.txt",
                             "Levels/0/a/0.json", "Levels/1/10/2.json", "Levels/-1/0/0.json"}) {
        std::filesystem::create_directories((dir / file).parent_path());
        // Every file holds the same sound level, so only its name can decide whether it is listed.
        std::ofstream(dir / file) << SoundLevel;
    }
    std::filesystem::create_directories(dir / "Levels/0/0/4.json"); // a folder, not a file
    // The root has to point here before the levels are listed, registered or instantiated, as all
    // three look for files beneath it.
    engine::Resources::SetRoot(dir);
    EXPECT_EQ(content::levels::ShippedLevels(),
              (std::vector<std::string>{"Levels/0/0/0", "Levels/0/0/2", "Levels/0/0/10", "Levels/1/10/2"}));
    content::levels::RegisterLevels(e);
    EXPECT_TRUE(e.HasTemplate("Levels/0/0/10"));
    EXPECT_FALSE(e.HasTemplate("Levels/0/0/01"));
    // This test sets no override, so the text comes from the file on disk; the folder must
    // therefore stay until this line has run.
    EXPECT_NE(e.Instantiate(engine::Template("Levels/1/10/2")), nullptr);
    std::filesystem::remove_all(dir);
}

TEST_F(LevelReader, NoLevelFolderRegistersNothing) {
    // This folder is not created here, so the listing begins at a path that does not exist and has
    // to return an empty list instead of throwing.
    engine::Resources::SetRoot(std::filesystem::temp_directory_path() / "longshot-no-such-folder");
    EXPECT_TRUE(content::levels::ShippedLevels().empty());
}

} // namespace

namespace {

// Thousands of damaged copies of a sound file (bytes changed, dropped, repeated; the text cut short): the
// reader never throws and never crashes, and it either reads a layout or names a rule.
TEST(LevelReaderDamage, ADamagedFileIsReadOrRefusedNeverACrash) {
    const std::string sound = SoundLevel;
    // A fixed seed gives the same 3000 damaged texts on every run, so a failure can be repeated;
    // the failing text is printed as well.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        // Unsigned arithmetic wraps at 2 to the power 32, which is well defined and serves as the
        // generator's modulus.
        seed = seed * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after very few steps; the last two would
        // simply cycle through four values. Dropping eight bits keeps the choices modulo 4 below
        // from following that pattern.
        return seed >> 8;
    };
    // The characters JSON is built from, so that a changed byte often leaves text that gets
    // further than the first syntax check. The closing zero of the array is left out where a
    // character is drawn.
    const char alphabet[] = "{}[]\",:0123456789.-eE truefalsnl\\";
    int read = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = sound;
        const int edits = 1 + static_cast<int>(next() % 4);
        // Between 1 and 4 edits, each working on the result of the one before. An erase or a cut
        // at position 0 can empty the text, and the loop must stop then, since the next line takes
        // a remainder by its size.
        for (int k = 0; k < edits && !text.empty(); ++k) {
            const size_t at = next() % text.size();
            switch (next() % 4) {
            case 0:
                text[at] = alphabet[next() % (sizeof alphabet - 1)];
                break;
            case 1:
                text.erase(at, 1 + next() % 8);
                break;
            case 2:
                // Repeats 1 to 16 characters in place. substr returns a copy, so inserting it into
                // the same string is sound, and it stops at the end of the text when fewer
                // characters remain.
                text.insert(at, text.substr(at, 1 + next() % 16));
                break;
            default:
                text.resize(at);
                break;
            }
        }
        // Declared outside the macro, which runs its statement in a block of its own; a result
        // declared inside would be gone before the checks below.
        content::levels::ReadResult result;
        ASSERT_NO_THROW(result = content::levels::ReadLevel(text)) << text;
        // The two outcomes exclude each other: a layout comes with an empty error, and no layout
        // comes with a reason.
        if (result.Layout) {
            ++read;
            EXPECT_TRUE(result.Error.empty());
        } else {
            ++refused;
            EXPECT_FALSE(result.Error.empty()) << text;
        }
    }
    // These floors keep the loop from passing for nothing. A reader that refused every text with
    // some message would satisfy each round, and only the count of levels read would expose it.
    EXPECT_GT(refused, 1000); // most damage breaks a rule...
    EXPECT_GT(read, 10);      // ...but a changed digit may leave a sound level
}

} // namespace
