/*
 * Checks a rifle shot from end to end: which body it strikes and where, what it does to health,
 * bystanders, the clip and game time, and that a repeated shot allocates nothing. A test builds a
 * barrel and bodies with the fixture's helpers, calls Shoot directly, then reads LastHits, the
 * struck Citizen and the clip. Shoot refuses within 0.3 s of the previous shot, so tests that fire
 * again without waiting set timer to 1 by hand. The cartridge leaves the clip on a later frame, so
 * its count is checked only after stepping the engine.
 */
#include "engine/input/Input.h"
#include "tests/engine/core/AllocationCount.h"
#include "tests/game/gameplay/ShootingTestSupport.h"

#include <cmath>
#include <vector>

namespace game::testing_gameplay {
namespace {

// The fixture's default rifle applies throughout: damage 30, a clip of 5 and a 2.5 s reload, which
// the expected numbers below rely on.
class Shooting : public GameplayTest {};

TEST_F(Shooting, TheExactMeshDecidesTheHitTheHeadAndTheBack) {
    struct Case {
        const char* What;
        // X and Y place the barrel, while Yaw turns the body: at 180 it faces the barrel, at 0 it
        // shows its back.
        float X, Y, Yaw;
        bool Struck, Head, Back;
    } cases[] = {
        {"head height 1.7", 0, 1.7f, 180, true, true, false},
        {"chest height 1.6", 0, 1.6f, 180, true, false, false},
        {"from behind", 0, 1.0f, 0, true, false, true},
        {"the arm", 0.35f, 1.2f, 180, true, false, false},
        {"between arm and torso", 0.25f, 1.2f, 180, false, false, false},
        {"between arm and torso, from behind", -0.25f, 1.2f, 0, false, false, false},
    };
    MakeBarrel();
    engine::GameObject* body = MakeBody({0, 0, 0}, 0);
    const engine::Mesh* fedMesh = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        shooting->Object()->SetPosition({c.X, c.Y, -10});
        body->SetEulerAngles({0, c.Yaw, 0});
        // Health is put back for each case, so the expected 970 or 1000 doesn't depend on the
        // cases before it.
        Cit(body).Health = 1000;
        shooting->timer = 1;
        // No frame is stepped inside this loop, so no cartridge is spent and six shots can be
        // fired from a clip of five.
        ASSERT_TRUE(shooting->Shoot());
        EXPECT_EQ(Cit(body).Health, c.Struck ? 1000 - 30 : 1000);
        ASSERT_EQ(shooting->LastHits().size(), c.Struck ? 1u : 0u);
        if (!c.Struck) continue;
        const HitData& hit = shooting->LastHits()[0];
        EXPECT_EQ(hit.IsHeadShot, c.Head);
        EXPECT_EQ(hit.IsBack, c.Back);
        // The barrel is at z -10. The torso's near face is at -0.15, giving 9.85, and the arm's is
        // at -0.1, giving 9.9; an |X| below 0.3 picks the torso.
        EXPECT_NEAR(hit.Distance, std::abs(c.X) < 0.3f ? 10 - 0.15f : 10 - 0.1f, 1e-3f);
        // The exact collider is live only during the test, and it is fed the same mesh every time.
        const auto* mesh = body->Find("Exact")->GetComponent<engine::MeshCollider>()->GetMesh().get();
        ASSERT_NE(mesh, nullptr);
        // The first struck case has nothing to compare with; later ones must find the same mesh
        // object.
        if (fedMesh) {
            EXPECT_EQ(mesh, fedMesh) << "no new mesh per shot";
        }
        fedMesh = mesh;
        // After the shot the colliders must be back at rest, exact off and capsule on, or the next
        // shot would start from a different state.
        EXPECT_FALSE(body->Find("Exact")->GetComponent<engine::MeshCollider>()->Enabled);
        EXPECT_TRUE(body->GetComponent<engine::CapsuleCollider>()->Enabled);
    }
}

TEST_F(Shooting, OnlyTheNearestBodyOnTheLineIsStruckInEitherCreationOrder) {
    MakeBarrel();
    // Creation order is swapped to show that the result depends on distance and not on the order
    // in which bodies are met.
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst ? "near body created first" : "far body created first");
        // Each pair on a line of its own.
        const float x = nearFirst ? 0.0f : 5.0f;
        engine::GameObject* nearBody = nullptr;
        engine::GameObject* farBody = nullptr;
        if (nearFirst) {
            nearBody = MakeBody({x, 0, 0}, 180);
            farBody = MakeBody({x, 0, 4}, 180);
        } else {
            farBody = MakeBody({x, 0, 4}, 180);
            nearBody = MakeBody({x, 0, 0}, 180);
        }
        shooting->Object()->SetPosition({x, 1.2f, -10});
        shooting->timer = 1;
        ASSERT_TRUE(shooting->Shoot());
        EXPECT_EQ(Cit(nearBody).Health, 970);
        EXPECT_EQ(Cit(farBody).Health, 1000) << "only the nearest is struck";
        // LastHits keeps every body on the line, nearest first, even though only its first entry
        // costs health. With near faces at z -0.15 and 3.85, the distances from -10 are 9.85 and
        // 13.85.
        ASSERT_EQ(shooting->LastHits().size(), 2u);
        EXPECT_EQ(shooting->LastHits()[0].Cit.Get(), &Cit(nearBody));
        EXPECT_NEAR(shooting->LastHits()[0].Distance, 9.85f, 1e-3f);
        EXPECT_NEAR(shooting->LastHits()[1].Distance, 13.85f, 1e-3f);
    }
}

TEST_F(Shooting, AWallInFrontOfABodyTakesTheBulletOneBehindDoesNot) {
    struct Case {
        const char* What;
        float WallZ;
        bool Struck;
    } cases[] = {{"wall in front", -2, false}, {"wall behind", 2, true}};
    MakeBarrel({0, 1.2f, -10});
    engine::GameObject* body = MakeBody({0, 0, 0}, 180);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The box is 0.3 deep, so at z -2 it fills -2.15 to -1.85, between barrel and body. It
        // reaches from y 0 to 3, across the line at 1.2.
        engine::GameObject* wall = MakeWall({0, 1.5f, c.WallZ}, {6, 3, 0.3f});
        Cit(body).Health = 1000;
        shooting->timer = 1;
        ASSERT_TRUE(shooting->Shoot());
        EXPECT_EQ(Cit(body).Health, c.Struck ? 970 : 1000);
        EXPECT_EQ(shooting->LastHits().size(), c.Struck ? 1u : 0u);
        // The capsule must be on again even when the wall stopped the bullet and no hit was
        // recorded.
        EXPECT_TRUE(body->GetComponent<engine::CapsuleCollider>()->Enabled);
        // The first wall has to be gone before the second case, where it would still stop the
        // bullet.
        engine::Destroy(wall);
        e.Step(Frame);
    }
}

TEST_F(Shooting, BloodSplashesOnlyWhenTheSettingIsOnAndHitsAreOtherwiseTheSame) {
    // The template puts the splash under the parent it is given, which lets the test look for it
    // by name under the body.
    e.RegisterTemplate("Blood", [](engine::Engine& en, engine::GameObject* parent) {
        return en.CreateObject("Blood", parent);
    });
    MakeBarrel({0, 1.7f, -10});
    shooting->Blood = engine::Template("Blood");
    engine::GameObject* body = MakeBody({0, 0, 0}, 180);
    std::vector<HitData> seen;
    // Blood off comes first: no frame runs between the shots, so a splash from the other case
    // would still be found under the body.
    for (bool blood : {false, true}) {
        SCOPED_TRACE(blood ? "blood on" : "blood off");
        SettingsManager::IS_BLOOD_ACTIVE = blood;
        shooting->timer = 1;
        ASSERT_TRUE(shooting->Shoot());
        ASSERT_EQ(shooting->LastHits().size(), 1u);
        seen.push_back(shooting->LastHits()[0]);
        engine::GameObject* splash = body->Find("Blood");
        ASSERT_EQ(splash != nullptr, blood);
        if (splash) {
            // At the exact hit, in the body's frame: the chest's face towards the barrel, at head height.
            EXPECT_NEAR(splash->LocalPosition().y, 1.7f, 1e-3f);
            // The hit is at world z -0.15; the body's turn of 180 degrees makes that +0.15 in its
            // own frame.
            EXPECT_NEAR(splash->LocalPosition().z, 0.15f, 1e-3f);
        }
    }
    EXPECT_EQ(seen[0].IsHeadShot, seen[1].IsHeadShot);
    EXPECT_EQ(seen[0].IsBack, seen[1].IsBack);
    EXPECT_FLOAT_EQ(seen[0].Distance, seen[1].Distance);
    // Health is not reset between the two shots, so both must have cost the same 30 and 940
    // remains.
    EXPECT_EQ(Cit(body).Health, 1000 - 2 * 30);
}

TEST_F(Shooting, EveryShotPanicsTheStreetAndSpendsACartridgeOnTheNextFrame) {
    MakeBarrel({0, 1.2f, -10});
    // A civilian off the line of fire, and a target's script with a route of two markers.
    engine::GameObject* civilian = MakeBody({10, 0, 0}, 0, CitizenTag);
    // Starts at walking speed so that the running speed checked below can only come from the shot.
    Cit(civilian).NavMesh->Speed = Citizen::WalkSpeed;
    TargetScript* script = nullptr;
    std::vector<TargetActionData*> steps;
    e.Build([&] {
        engine::GameObject* data = e.CreateObject("TargetData");
        data->Tag = TargetDataTag;
        script = data->AddComponent<TargetScript>();
        // The script's own frame work stays off, so changes to the route come from the shot alone.
        script->SetEnabled(false);
        for (int i = 0; i < 2; ++i) {
            engine::GameObject* marker = e.CreateObject("Step", data);
            steps.push_back(marker->AddComponent<TargetActionData>());
            // Both steps begin as Walk, and InAction as true, so that the panic's changes can be
            // seen.
            steps.back()->Type = Enums::Action::Walk;
            script->Route.emplace_back(marker);
        }
        script->InAction = true;
    });
    ASSERT_TRUE(shooting->Shoot()) << "a shot that strikes no body";
    EXPECT_TRUE(shooting->LastHits().empty());
    EXPECT_FLOAT_EQ(Cit(civilian).NavMesh->Speed, Citizen::RunSpeed);
    // The panic abandons the current action and makes the second marker the current one, now to be
    // run instead of walked.
    EXPECT_EQ(script->NextActionIndex, 1);
    EXPECT_FALSE(script->InAction);
    EXPECT_EQ(script->actionData.Get(), steps[1]);
    EXPECT_EQ(steps[1]->Type, Enums::Action::Run);

    EXPECT_EQ(shooting->BulletCount(), 5) << "the cartridge goes on a following frame";
    EXPECT_FALSE(shooting->Shoot()) << "0.3 s between shots";
    e.Step(Frame);
    EXPECT_EQ(shooting->BulletCount(), 4);
    // Icons go dark from the end of the clip: with 4 cartridges left, index 4 is dimmed and index
    // 3 stays white.
    auto* icon = shooting->bullets[4]->GetComponent<engine::Image>();
    EXPECT_EQ(icon->Color, engine::Vec4(0, 0, 0, 0.3f));
    EXPECT_EQ(shooting->bullets[3]->GetComponent<engine::Image>()->Color, engine::Vec4(1, 1, 1, 1));
}

TEST_F(Shooting, TheFireTimerCountsGameTimeOnlyWhilePlayRuns) {
    MakeBarrel();
    shooting->timer = 0;
    play->IsGameStarted = false;
    // If this half second counted, the timer would be past 0.3 s and the shot below would be
    // accepted.
    e.Advance(0.5, 0.05);
    EXPECT_FALSE(shooting->Shoot());
    play->IsGameStarted = true;
    e.Advance(0.25, 0.05);
    EXPECT_FALSE(shooting->Shoot());
    // Only the time in play adds up: 0.25 s is too short, and 0.25 + 0.1 = 0.35 s is enough.
    e.Advance(0.1, 0.05);
    EXPECT_TRUE(shooting->Shoot());
}

TEST_F(Shooting, TheReloadBringsACartridgeBackPerTickAndTheScopeAfterTheLast) {
    // Clip 5, reload 2.5 s, counted in game time from the moment the clip runs empty.
    MakeBarrel();
    constexpr double Step = 0.01;
    // Emptying the clip directly starts the reload without five shots and their delays.
    shooting->SetBulletCount(0);
    EXPECT_TRUE(play->IsReloading);
    EXPECT_FALSE(play->ZoomCam->Enabled) << "the scope closes for the reload";
    const double start = e.Time().GameTime;
    std::vector<double> cartridges;
    // Minus one means not seen yet, so the checks in the loop record only the first time each
    // event is observed.
    double reloadEnd = -1, scopeBack = -1;
    int count = 0;
    // Runs past the last expected event, the scope's return at 2.9 s.
    while (e.Time().GameTime - start < 3.2) {
        e.Step(Step);
        const double t = e.Time().GameTime - start;
        if (shooting->BulletCount() != count) {
            count = shooting->BulletCount();
            cartridges.push_back(t);
            // The icons show the cartridges back so far.
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(
                    shooting->bullets[static_cast<std::size_t>(i)]->GetComponent<engine::Image>()->Color.a,
                    i < count ? 1.0f : 0.3f);
        }
        if (reloadEnd < 0 && !play->IsReloading) reloadEnd = t;
        if (scopeBack < 0 && play->ZoomCam->Enabled) scopeBack = t;
        // The refusal must hold even when some cartridges are already back in the clip.
        if (play->IsReloading) {
            EXPECT_FALSE(shooting->Shoot()) << "no shot during the reload";
        }
    }
    // The first cartridge comes after 0.3 s and the rest every 0.5 s, which is 2.5 s over a clip
    // of 5. The reload ends one interval after the last, at 2.8 s, and the scope opens 0.1 s
    // later. Times are sampled once per step, hence the tolerance of one step.
    const double expected[] = {0.3, 0.8, 1.3, 1.8, 2.3};
    ASSERT_EQ(cartridges.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(cartridges[i], expected[i], Step + 1e-6) << "cartridge " << i;
    EXPECT_NEAR(reloadEnd, 2.8, Step + 1e-6);
    EXPECT_NEAR(scopeBack, 2.9, Step + 1e-6);
    EXPECT_EQ(shooting->BulletCount(), 5);
    // The repeating call must be cancelled, or it would go on ticking with a full clip.
    EXPECT_FALSE(shooting->IsInvoking("AddBullet"));
}

TEST_F(Shooting, ASteadyShotThroughThreeBodiesAllocatesNothing) {
    // A splash creates an object, which would allocate.
    SettingsManager::IS_BLOOD_ACTIVE = false;
    MakeBarrel({0, 1.2f, -10});
    // Without a play screen: its search for living targets is its own business, not the shot's.
    shooting->PlayScreenCtrl = nullptr;
    MakeBody({0, 0, 0}, 180);
    MakeBody({0, 0, 3}, 180);
    MakeBody({0, 0, 6}, 180);
    ASSERT_TRUE(shooting->Shoot()); // the first bakes and builds what the next ones reuse
    e.Step(Frame);
    shooting->timer = 1;
    ASSERT_TRUE(shooting->Shoot());
    e.Step(Frame);
    shooting->timer = 1;
    engine::testing_core::AllocationCount count;
    ASSERT_TRUE(shooting->Shoot());
    EXPECT_EQ(count.Stop(), 0u);
    // Three hits show that the counted shot did the full work on each body and did not end early.
    EXPECT_EQ(shooting->LastHits().size(), 3u);
}

TEST_F(Shooting, TheShotThatKillsTheLastTargetLaunchesTheBulletCameraAndTakesTheCartridgeAfterIt) {
    MakeBulletCamera();
    MakeBarrel({0, 1.2f, -10});
    // Health equals the rifle's damage, so a single shot kills; this is the only target, as the
    // other body is a civilian.
    engine::GameObject* body = MakeBody({0, 0, 0}, 180, TargetTag, 30);
    MakeBody({0, 0, 4}, 180, CitizenTag); // a civilian further along the line, not struck
    ASSERT_TRUE(shooting->Shoot());
    EXPECT_TRUE(Cit(body).IsDead);
    EXPECT_EQ(bullet->State, 1);
    EXPECT_EQ(e.Time().Scale, 0.0f);
    EXPECT_LT(glm::distance(bullet->TargetPos, Vec3(0, 1.2f, -0.15f)), 1e-4f)
        << "the struck body's exact hit";
    // Launch 2 s and flight 0.985 s of real time, with game time standing still.
    for (int i = 0; i < 200 && bullet->State != 3; ++i) {
        e.Step(0.02);
        EXPECT_EQ(shooting->BulletCount(), 5);
    }
    ASSERT_EQ(bullet->State, 3);
    EXPECT_EQ(e.Time().Scale, 1.0f);
    const double resumed = e.Time().GameTime;
    // With steps of 0.01 the loop stops at about 0.09 s, still short of the 0.1 s delay; the 0.02
    // s after it carries the clock past.
    while (e.Time().GameTime - resumed < 0.085) {
        e.Step(0.01);
        EXPECT_EQ(shooting->BulletCount(), 5);
    }
    e.Advance(0.02, 0.01);
    EXPECT_EQ(shooting->BulletCount(), 4) << "0.1 s of game time after the world resumed";
}

TEST_F(Shooting, AKillAfterTheMissionIsSettledLaunchesNoBulletCamera) {
    MakeBulletCamera();
    MakeBarrel({0, 1.2f, -10});
    MakeBody({0, 0, 0}, 180, TargetTag, 30);
    ASSERT_TRUE(shooting->Shoot());
    // Lets the first kill's bullet finish and time resume, so a second freeze would show.
    while (bullet->State != 3)
        e.Step(0.05);
    ASSERT_EQ(e.Time().Scale, 1.0f);
    // Another target turns up and is killed before anything else happens: the mission is already won.
    shooting->Object()->SetPosition({5, 1.2f, -10});
    // Five units to the side, this body is clear of the first one's line, and the barrel has moved
    // along with it.
    engine::GameObject* late = MakeBody({5, 0, 0}, 180, TargetTag, 30);
    shooting->timer = 1;
    ASSERT_TRUE(shooting->Shoot());
    EXPECT_TRUE(Cit(late).IsDead);
    EXPECT_EQ(e.Time().Scale, 1.0f) << "no second freeze";
    EXPECT_EQ(bullet->State, 3);
    EXPECT_FALSE(bullet->Bullet) << "no second bullet";
}

TEST_F(Shooting, AimingSwayingAndTheBulletsFlightAllocateNothingPerFrame) {
    MakeBulletCamera();
    MakeBarrel({0, 1.2f, -10});
    PlayerLook* look = nullptr;
    e.Build([&] {
        engine::GameObject* rig = e.CreateObject("Rig");
        look = rig->AddComponent<PlayerLook>();
        look->PlayScreenCtrl = play;
        look->ZoomSlider = play->ZoomSlider;
        rig->AddComponent<PlayerAnimations>();
        engine::GameObject* rifle = e.CreateObject("WeaponHolder", rig);
        rifle->Tag = WeaponTag;
        e.CreateObject("Sway", rig)->AddComponent<WeaponStability>();
    });
    // Each call is one frame with one finger move, so the look has new input in every counted
    // frame.
    auto drag = [&](float x) {
        engine::RawInputEvent move{engine::RawInputEvent::Type::FingerMove};
        move.Position = {x, 300};
        e.Input().Queue(move);
        e.Step(Frame);
    };
    // The finger goes down at x 600, where the moves begin; they then advance one unit per frame.
    engine::RawInputEvent down{engine::RawInputEvent::Type::FingerDown};
    down.Position = {600, 300};
    e.Input().Queue(down);
    e.Step(Frame);
    bullet->FireBullet({0, 1, 0}, {0, 1, 50}, engine::Math::Identity());
    // Firing stops game time, which would leave the parts that run on it idle during the count.
    e.SetTimeScale(1); // the sway and the rifle's pose move too
    // The first 30 frames are left out of the count, so one-time allocations are over before it
    // begins.
    for (int i = 0; i < 30; ++i)
        drag(600 + static_cast<float>(i));
    engine::testing_core::AllocationCount count;
    for (int i = 0; i < 60; ++i)
        drag(630 + static_cast<float>(i));
    EXPECT_EQ(count.Stop(), 0u);
    // The 90 frames last 1.5 s, less than the 2 s launch, so the bullet was still under way in
    // every counted frame.
    EXPECT_EQ(bullet->State, 1);
    // Shows that the drag really turned the view, so the zero above was not reached by ignoring
    // the input.
    EXPECT_GT(look->PlayerYTargetAngle, 0);
}

} // namespace
} // namespace game::testing_gameplay
