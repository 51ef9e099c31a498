// The shipped level files: each builds (on a flat street of our own) into what the mission set-up needs,
// its markers lie on the first city's walkable street clear of its obstacles, the first mission teaches the
// game, and the missions after it ask more of the player.

#include "LevelsTestSupport.h"
#include "content/levels/Levels.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "game/gameplay/Citizen.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerLook.h"
#include "game/gameplay/TargetScript.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using engine::Vec3;
using game::Enums::Action;
using testing_levels::LevelTest;

// The first city's street (x, z rectangles, world units).
struct Rect {
    // Goes into failure messages: Misplaced appends an obstacle's name to say what a marker is too
    // close to.
    const char* Name;
    // X0 must not exceed X1, nor Z0 exceed Z1: a rectangle given the wrong way round would contain
    // no point at all.
    float X0, X1, Z0, Z1;
    // The edges belong to the rectangle, so two that share a side, such as the street and the
    // plaza at x = 9, leave no gap between them.
    bool Contains(float x, float z) const { return x >= X0 && x <= X1 && z >= Z0 && z <= Z1; }
    // Straight-line distance to the nearest edge or corner, and 0 for a point inside. From (8,
    // 164) to the taxi's bay (x 1 to 5, z 145 to 160) dx is 3 and dz is 4, so the distance is 5.
    float Distance(float x, float z) const {
        // At most one of the two differences is positive, the one for the side the point lies
        // beyond. With both negative the point is between the edges and the 0 wins.
        const float dx = std::max({X0 - x, 0.0f, x - X1});
        const float dz = std::max({Z0 - z, 0.0f, z - Z1});
        return std::sqrt(dx * dx + dz * dz);
    }
};
// Road and both sidewalks, the fish-market plaza, the alley.
const Rect Walkable[] = {{"street", -9, 9, -10, 170}, {"plaza", 9, 26, 60, 90}, {"alley", -26, -9, 95, 101}};
// Solid things on the walkable ground that the layout fixes.
const Rect Obstacles[] = {{"cafe tables", -9, -7.5f, 20, 30},
                          {"tram shelter", -9, -5, 128, 136},
                          {"taxi in its bay", 1, 5, 145, 160},
                          {"fish stall", 11.5f, 14.5f, 63, 65.4f},
                          {"fish stall", 11.5f, 14.5f, 69, 71.4f},
                          {"fish stall", 11.5f, 14.5f, 78.5f, 80.9f},
                          {"fish stall", 11.5f, 14.5f, 84.5f, 86.9f},
                          {"fish stall", 17.5f, 20.5f, 63, 65.4f},
                          {"fish stall", 17.5f, 20.5f, 69, 71.4f},
                          {"fish stall", 17.5f, 20.5f, 78.5f, 80.9f},
                          {"fish stall", 17.5f, 20.5f, 84.5f, 86.9f},
                          {"crates", 24.6f, 25.8f, 64, 84.2f}};
// Used twice by Misplaced: as the radius of the circle that must stay on walkable ground, and as
// the least distance to an obstacle.
constexpr float Margin = 0.5f;

// The rectangles count as one area: a point needs to be in just one of them, so a marker may stand
// across the line where two of them meet.
bool OnWalkable(float x, float z) {
    return std::any_of(std::begin(Walkable), std::end(Walkable),
                       [&](const Rect& r) { return r.Contains(x, z); });
}

// Why a point is no good for a marker; empty when it is.
std::string Misplaced(Vec3 p) {
    // Steps 0 to 15 sample a circle around the marker every 22.5 degrees, and step 16 is the
    // marker itself. At (8.7, 75) the circle reaches x = 9.2, which the plaza covers; at (8.7,
    // 100) nothing lies beyond x = 9, so the marker is refused.
    for (int i = 0; i <= 16; ++i) {
        const float a = static_cast<float>(i) * 3.14159265f / 8;
        const float x = p.x + (i == 16 ? 0 : Margin * std::cos(a)),
                    z = p.z + (i == 16 ? 0 : Margin * std::sin(a));
        // The first problem found is the one reported, so a marker off the street is not also
        // compared with the obstacles or the ground height.
        if (!OnWalkable(x, z)) return "within 0.5 of the walkable area's edge or off it";
    }
    // Distance is 0 inside an obstacle, so this catches markers within one as well as beside it. A
    // marker exactly 0.5 away passes.
    for (const Rect& o : Obstacles)
        if (o.Distance(p.x, p.z) < Margin) return std::string("within 0.5 of the ") + o.Name;
    // The roadway lies at 0, and the sidewalks, plaza and alley 0.15 higher. The kerb itself
    // counts as raised: x = 4.9 expects 0, x = 5 expects 0.15.
    const float ground = std::abs(p.x) < 5 && p.z >= -10 && p.z <= 170 ? 0.0f : 0.15f;
    if (std::abs(p.y - ground) > 1e-4f) return "not at the ground's height " + std::to_string(ground);
    return "";
}

std::string Describe(Vec3 p) {
    std::ostringstream out;
    out << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return out.str();
}

// Angle between the view's forward axis and the direction to `p`, degrees.
float OffAxis(const engine::GameObject& view, Vec3 p) {
    // The point must differ from the view's own position, because a zero vector has no direction
    // to normalise.
    const Vec3 to = glm::normalize(p - view.Position());
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN;
    // the clamp keeps it in range.
    return glm::degrees(std::acos(std::clamp(glm::dot(to, glm::normalize(view.Forward())), -1.0f, 1.0f)));
}
// The vertical half of the 60-degree field of view: a cone the view holds at any aspect of 1 or wider.
constexpr float ViewCone = 30;

// Yaw (to the right) and pitch (downwards) from PlayerPos to `p`, relative to its initial view, degrees.
std::pair<float, float> TurnTo(const engine::GameObject& view, Vec3 p) {
    // Undoing the view's rotation puts the offset in the view's own axes (x right, y up, z
    // forward), so both angles count from where the player first looks and can be compared with
    // the look limits directly.
    const Vec3 local = glm::inverse(view.Rotation()) * (p - view.Position());
    // With atan2 the yaw covers the full circle: a point behind the view comes out beyond 90
    // degrees instead of folding back to look as if it were in front.
    const float yaw = glm::degrees(std::atan2(local.x, local.z));
    // The minus makes downwards positive, matching the limit called down. A local offset of (0,
    // -10, 10) gives a pitch of 45.
    const float pitch = glm::degrees(std::atan2(-local.y, std::sqrt(local.x * local.x + local.z * local.z)));
    return {yaw, pitch};
}

// One shipped level, built on its own engine.
struct Built {
    std::string Resource;
    // The objects belong to this engine, so Root and the pointers from the methods below may be
    // used only while this Built is alive. A new engine for each level also keeps tagged objects
    // of different levels apart.
    std::unique_ptr<engine::Engine> E = std::make_unique<engine::Engine>();
    engine::GameObject* Root = nullptr;
    // Filled by Build with the error lines logged while the level was instantiated; lines logged
    // during registration are not included.
    std::vector<engine::LogLine> Errors;

    // Gives null for several matches as well as for none, so an ambiguous level is treated like
    // one without a player position.
    engine::GameObject* PlayerPos() const {
        auto all = E->FindObjectsWithTag(game::PlayerPosTag);
        return all.size() == 1 ? all[0] : nullptr;
    }
    // Objects that carry the tag but no TargetScript are left out. The tests treat the first entry
    // as the first target.
    std::vector<game::TargetScript*> Targets() const {
        std::vector<game::TargetScript*> out;
        for (auto* o : E->FindObjectsWithTag(game::TargetDataTag))
            if (auto* t = o->GetComponent<game::TargetScript>()) out.push_back(t);
        return out;
    }
    std::vector<Vec3> Positions(const char* tag) const {
        std::vector<Vec3> out;
        for (auto* o : E->FindObjectsWithTag(tag))
            out.push_back(o->Position());
        return out;
    }
};

std::unique_ptr<Built> Build(const std::string& resource) {
    auto built = std::make_unique<Built>();
    built->Resource = resource;
    testing_levels::RegisterFakeStreet(*built->E);
    content::levels::RegisterLevels(*built->E);
    // Starts after registration and must live until the loop below has read its lines.
    engine::LogCapture log;
    built->Root = built->E->Instantiate(engine::Template(resource));
    for (const auto& line : log.Lines())
        if (line.Level == engine::LogLevel::Error) built->Errors.push_back(line);
    return built;
}

// The marker must carry a TargetActionData, as the pointer is used unchecked. The mission set-up
// test asserts this for each route before it calls Step.
const game::TargetActionData& Step(const engine::Ref<engine::GameObject>& marker) {
    return *marker->GetComponent<game::TargetActionData>();
}

class ShippedLevels : public LevelTest {};

TEST_F(ShippedLevels, EveryMissionOfTheFirstCityHasItsLevelFile) {
    // The path starts at the source directory fixed at build time, so the test finds the catalogue
    // whatever the working directory is.
    std::ifstream in(LONGSHOT_SOURCE_DIR "/resources/levels-en.json");
    const nlohmann::json catalogue = nlohmann::json::parse(in);
    const auto shipped = content::levels::ShippedLevels();
    const nlohmann::json& city = catalogue.at("Cities").at(0);
    // Counted so that a catalogue with empty groups cannot pass merely because the loops had
    // nothing to check.
    size_t missions = 0;
    for (const auto& group : city.at("MissionGroups"))
        for (const auto& mission : group.at("Missions")) {
            ++missions;
            // The name comes from the Ids in the catalogue, not from positions in its arrays, so
            // reordering entries does not change which file is expected.
            const std::string resource = content::levels::LevelResource(
                city.at("Id").get<int>(), group.at("Id").get<int>(), mission.at("Id").get<int>());
            EXPECT_NE(std::find(shipped.begin(), shipped.end(), resource), shipped.end()) << resource;
        }
    EXPECT_EQ(missions, 6u);
}

TEST_F(ShippedLevels, EachBuildsIntoWhatTheMissionSetUpNeeds) {
    const auto shipped = content::levels::ShippedLevels();
    ASSERT_GE(shipped.size(), 6u);
    for (const std::string& resource : shipped) {
        SCOPED_TRACE(resource);
        auto level = Build(resource);
        ASSERT_NE(level->Root, nullptr);
        for (const auto& line : level->Errors)
            ADD_FAILURE() << line.Text;
        // The root is named after the resource without its folder: "Levels/0/0/0" must give "Level
        // 0/0/0".
        EXPECT_EQ(level->Root->Name, "Level " + resource.substr(std::string("Levels/").size()));
        EXPECT_NE(level->Root->Find(testing_levels::FakeStreetName), nullptr) << "no street";

        // Fatal, because PlayerPos() returns null for any other count and the next line
        // dereferences it.
        ASSERT_EQ(level->E->FindObjectsWithTag(game::PlayerPosTag).size(), 1u);
        auto* limit = level->PlayerPos()->GetComponent<game::PlayerLookLimit>();
        ASSERT_NE(limit, nullptr);
        // All four are positive sizes, including left and up; the aiming tests negate those two
        // themselves.
        for (int degrees : {limit->left, limit->right, limit->up, limit->down}) {
            EXPECT_GT(degrees, 0);
            EXPECT_LE(degrees, 90);
        }
        EXPECT_GE(level->Positions(game::SpawnTag).size(), 1u);
        EXPECT_EQ(level->Positions(game::StartposTag).size(), 1u);

        auto* palette = level->Root->GetComponent<game::LevelPalette>();
        ASSERT_NE(palette, nullptr);
        const auto targets = level->Targets();
        ASSERT_GE(targets.size(), 1u);
        // Strictly more colours than targets: two targets in different colours need at least three
        // entries for one to be left over.
        EXPECT_GT(palette->Materials.size(), targets.size()) << "no colour left for the civilians";
        std::set<int> taken;
        for (size_t t = 0; t < targets.size(); ++t) {
            SCOPED_TRACE("target " + std::to_string(t));
            const game::TargetScript& target = *targets[t];
            // Checked before the cast below, which would turn a negative index into a huge one,
            // and before the index is used on the palette.
            ASSERT_GE(target.MaterialIndex, 0);
            ASSERT_LT(static_cast<size_t>(target.MaterialIndex), palette->Materials.size());
            EXPECT_TRUE(taken.insert(target.MaterialIndex).second) << "two targets wear one colour";
            // No civilian wears a target's colour, so the player can pick the target out by it.
            const engine::Vec4 own = palette->Materials[static_cast<size_t>(target.MaterialIndex)]->Color;
            for (size_t m = 0; m < palette->Materials.size(); ++m)
                if (m != static_cast<size_t>(target.MaterialIndex)) {
                    // Distance in RGB, with alpha dropped. A difference of 0.1 in all three
                    // channels gives about 0.17 and passes; 0.1 in only two gives about 0.14 and
                    // fails. The loop covers the other targets' colours too.
                    EXPECT_GT(glm::length(Vec3(palette->Materials[m]->Color) - Vec3(own)), 0.15f)
                        << "palette entry " << m << " looks like the target's colour";
                }
            // Two markers make the first and last step different ones, and front() and back()
            // below need a route that is not empty.
            ASSERT_GE(target.Route.size(), 2u);
            for (const auto& marker : target.Route)
                ASSERT_NE(marker->GetComponent<game::TargetActionData>(), nullptr);
            EXPECT_EQ(Step(target.Route.front()).Type, Action::Spawn);
            // Every press of play (the start and each resume) puts the first target back on the start
            // marker: anywhere but where it appears would teleport it out of the player's sight.
            if (t == 0 && level->Positions(game::StartposTag).size() == 1u) {
                // The count is tested again in the condition because the earlier check does not
                // stop the test, and index 0 needs an element.
                EXPECT_LT(glm::length(level->Positions(game::StartposTag)[0] - target.Route.front()->Position()),
                          0.01f)
                    << "Startpos is not where the first target appears";
            }
            EXPECT_NE(Step(target.Route.back()).Type, Action::Spawn) << "the route ends where it appears";
            for (const auto& marker : target.Route) {
                // A Speak step lasts until a shot: one that forbade dying could only be ended by a miss.
                if (Step(marker).Type == Action::Speak) {
                    EXPECT_TRUE(Step(marker).CanDie) << "a Speak step";
                }
            }
            for (const auto& marker : target.Route)
                if (Step(marker).Type == Action::Wait) {
                    EXPECT_GT(Step(marker).Time, 0.0f);
                    EXPECT_LE(Step(marker).Time, 10.0f);
                }
        }
    }
}

TEST_F(ShippedLevels, MarkersLieOnTheFirstCitysWalkableStreetClearOfItsObstacles) {
    for (const std::string& resource : content::levels::ShippedLevels()) {
        // The rectangles above describe the first city's street only, so levels of other cities
        // cannot be judged by them.
        if (!resource.starts_with("Levels/0/")) continue;
        SCOPED_TRACE(resource);
        auto level = Build(resource);
        ASSERT_NE(level->Root, nullptr);
        // An empty reason means the marker is well placed. The check is not fatal, so one run
        // reports every misplaced marker of a level with its position.
        auto check = [](const std::string& what, Vec3 p) {
            const std::string why = Misplaced(p);
            EXPECT_EQ(why, "") << what << " at " << Describe(p);
        };
        for (const char* tag : {game::SpawnTag, game::InitialSpawnTag, game::StartposTag}) {
            for (Vec3 p : level->Positions(tag))
                check(tag, p);
        }
        const auto targets = level->Targets();
        for (size_t t = 0; t < targets.size(); ++t)
            for (size_t s = 0; s < targets[t]->Route.size(); ++s)
                check("target " + std::to_string(t) + " step " + std::to_string(s),
                      targets[t]->Route[s]->Position());
    }
}

TEST_F(ShippedLevels, WhereverATargetStandsStillTheLimitsLetThePlayerAimAtIt) {
    for (const std::string& resource : content::levels::ShippedLevels()) {
        SCOPED_TRACE(resource);
        auto level = Build(resource);
        ASSERT_NE(level->PlayerPos(), nullptr);
        const engine::GameObject& view = *level->PlayerPos();
        const auto& limit = *view.GetComponent<game::PlayerLookLimit>();
        for (game::TargetScript* target : level->Targets())
            for (const auto& marker : target->Route) {
                const Action type = Step(marker).Type;
                // Only steps where the target stands still count here; while moving between them
                // it may pass outside the limits.
                if (type != Action::Wait && type != Action::Speak) continue;
                const auto [yaw, pitch] = TurnTo(view, marker->Position() + Vec3(0, 1.6f, 0)); // the head
                // Two degrees are kept in hand so the head is not at the very end of the player's
                // turn: a right limit of 40 allows a yaw up to 38, and a left limit of 40 one down
                // to -38.
                EXPECT_LE(yaw, limit.right - 2.0f) << Describe(marker->Position());
                EXPECT_GE(yaw, -limit.left + 2.0f) << Describe(marker->Position());
                EXPECT_LE(pitch, limit.down - 2.0f) << Describe(marker->Position());
                EXPECT_GE(pitch, -limit.up + 2.0f) << Describe(marker->Position());
            }
    }
}

TEST_F(ShippedLevels, TheFirstMissionTeachesTheGame) {
    auto level = Build("Levels/0/0/0");
    ASSERT_NE(level->Root, nullptr);
    const engine::GameObject& view = *level->PlayerPos();
    // The player's rooftop as the street lays it out.
    EXPECT_EQ(view.Position(), Vec3(0, 16.6f, -13));

    const auto targets = level->Targets();
    ASSERT_EQ(targets.size(), 1u) << "one target";
    const game::TargetScript& target = *targets[0];
    for (size_t s = 0; s < target.Route.size(); ++s)
        EXPECT_TRUE(Step(target.Route[s]).CanDie) << "step " << s << ": the target may be shot at any moment";

    // He appears in plain view on the near right sidewalk, close enough to pick out.
    const Vec3 spawn = target.Route.front()->Position();
    // The road ends at x = 5 and the street at x = 9, so this range is the right sidewalk.
    EXPECT_GE(spawn.x, 5);
    EXPECT_LE(spawn.x, 9);
    // Measured along the line of sight from the roof, not along the street: a spawn at (7, 0.15,
    // 20) is about 37.5 away, though only 33 further down the street.
    const float distance = glm::length(spawn - view.Position());
    EXPECT_GE(distance, 30);
    EXPECT_LE(distance, 45);
    EXPECT_LE(OffAxis(view, spawn + Vec3(0, 1, 0)), ViewCone) << "the target appears outside the first view";

    // At least two civilians stand in the first view from the start.
    int inView = 0;
    // The point is raised by 1 to aim at the body instead of the feet, and civilians more than 60
    // away do not count as seen.
    for (Vec3 p : level->Positions(game::InitialSpawnTag))
        if (OffAxis(view, p + Vec3(0, 1, 0)) <= ViewCone && glm::length(p - view.Position()) <= 60) ++inView;
    EXPECT_GE(inView, 2);

    // The whole walk stays within the limits, and it ends by the taxi rank (the mission's goal).
    const auto& limit = *view.GetComponent<game::PlayerLookLimit>();
    for (const auto& marker : target.Route) {
        const auto [yaw, pitch] = TurnTo(view, marker->Position() + Vec3(0, 1.6f, 0));
        // One bound for both sides, taken from the smaller limit: with left 30 and right 50 the
        // yaw must stay within 25 either way. Unlike the test for standing targets, this covers
        // every step of the route.
        EXPECT_LE(std::abs(yaw), std::min(limit.left, limit.right) - 5.0f) << Describe(marker->Position());
        EXPECT_LE(pitch, limit.down - 5.0f) << Describe(marker->Position());
        EXPECT_GE(pitch, -limit.up + 5.0f) << Describe(marker->Position());
        EXPECT_NE(Step(marker).Type, Action::Run) << "he walks slowly";
        EXPECT_NE(Step(marker).Type, Action::Speak) << "no step waits for a shot";
    }
    const Vec3 end = target.Route.back()->Position();
    EXPECT_GE(end.x, 5);
    EXPECT_LE(end.x, 9);
    // This stretch of sidewalk runs alongside the taxi's bay, which spans z 145 to 160, and begins
    // 10 before it.
    EXPECT_GE(end.z, 135);
    EXPECT_LE(end.z, 160);
    EXPECT_TRUE(std::any_of(target.Route.begin(), target.Route.end(), [](const auto& m) {
        return Step(m).Type == Action::Wait;
    })) << "he pauses on the way";
}

TEST_F(ShippedLevels, TheFirstCitysMissionsAskMoreOfThePlayerOneAfterAnother) {
    const char* const order[] = {"Levels/0/0/0", "Levels/0/0/1", "Levels/0/0/2",
                                 "Levels/0/1/0", "Levels/0/1/1", "Levels/0/1/2"};
    // Starting at 0 means the first mission needs at least one civilian too. An equal count fails:
    // each crowd must be larger than the one before.
    size_t lastCrowd = 0;
    // Gathered over all six missions and checked after the loop, so one mission with the feature
    // is enough and it does not matter which.
    bool forbiddenMoment = false, speaks = false, twoTargets = false;
    for (const char* resource : order) {
        SCOPED_TRACE(resource);
        auto level = Build(resource);
        ASSERT_NE(level->Root, nullptr);
        const size_t crowd = level->Positions(game::InitialSpawnTag).size();
        EXPECT_GT(crowd, lastCrowd) << "no more civilians than the mission before";
        lastCrowd = crowd;
        const auto targets = level->Targets();
        // Two targets in a mission of the first group do not count; the demand is on the second
        // group.
        if (std::string(resource).starts_with("Levels/0/1/") && targets.size() >= 2) twoTargets = true;
        for (auto* target : targets)
            for (const auto& marker : target->Route) {
                forbiddenMoment |= !Step(marker).CanDie;
                speaks |= Step(marker).Type == Action::Speak;
            }
    }
    EXPECT_TRUE(forbiddenMoment) << "no mission has a moment when the target must not die";
    EXPECT_TRUE(speaks) << "no mission has a Speak step";
    EXPECT_TRUE(twoTargets) << "the second group has no mission with two targets";
}

} // namespace
