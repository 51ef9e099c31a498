// Shared by the aiming, shooting and bullet-camera tests: an engine with a collision world, the services
// object with one rifle, a play screen with its cameras and zoom slider, the rifle's barrel, and a small
// body to shoot (a capsule on "PossibleTarget" around an exact mesh on "Shootable": a torso with the head
// on top, and an arm on each side with a gap between arm and torso).
//
// The play screen sits on an inactive object, so only the operations a test calls on it run; the bodies'
// Citizen behaviours are switched off and their parts wired by hand, so they only answer what a shot
// asks of them.
#pragma once

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/CollisionWorld.h"
#include "engine/render/Render.h"
#include "engine/ui/Widgets.h"
#include "game/armory/WeaponsManager.h"
#include "game/gameplay/Citizen.h"
#include "game/gameplay/CreateBullet.h"
#include "game/gameplay/PlayScreenController.h"
#include "game/gameplay/PlayerLook.h"
#include "game/gameplay/PlayerShooting.h"
#include "game/gameplay/TargetScript.h"
#include "game/settings/SettingsManager.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace game::testing_gameplay {

using engine::Vec3;

// The only rifle of the catalogue, owned and selected.
struct RifleStats {
    int Damage = 30;
    int Stability = 40;
    int ClipSize = 5;
    float ReloadTime = 2.5f;
};

inline std::string OneRifle(const RifleStats& r) {
    return R"({"Weapons": [{"Name": "Dragunov SVD", "Price": 0, "PriceType": 0, "BaseDamage": )" +
           std::to_string(r.Damage) + R"(, "BaseRange": 1000, "BaseStability": )" +
           std::to_string(r.Stability) + R"(, "BaseMaxZoom": 4, "BaseClipSize": )" +
           std::to_string(r.ClipSize) + R"(, "BaseReloadTime": )" + std::to_string(r.ReloadTime) +
           R"(, "Purchased": true, "Upgrades": []}]})";
}

// Adds the twelve triangles of an axis-aligned box.
inline void AddBox(engine::Mesh& m, Vec3 lo, Vec3 hi) {
    const auto base = static_cast<std::uint32_t>(m.Positions.size());
    for (int i = 0; i < 8; ++i)
        m.Positions.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
    const std::uint32_t faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                        {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    for (auto& f : faces)
        for (std::uint32_t k : f)
            m.Indices.push_back(base + k);
}

// The exact shape in the body's frame: torso and head x in [-0.2, 0.2], y in [0, 1.8], z in [-0.15,
// 0.15]; arms x in +-[0.3, 0.4], y in [0.8, 1.5]. A line at |x| = 0.25 passes between arm and torso.
inline const engine::Mesh& ExactShape() {
    static const engine::Mesh shape = [] {
        engine::Mesh m;
        AddBox(m, {-0.2f, 0, -0.15f}, {0.2f, 1.8f, 0.15f});
        AddBox(m, {0.3f, 0.8f, -0.1f}, {0.4f, 1.5f, 0.1f});
        AddBox(m, {-0.4f, 0.8f, -0.1f}, {-0.3f, 1.5f, 0.1f});
        return m;
    }();
    return shape;
}

class GameplayTest : public ::testing::Test {
protected:
    static constexpr double Frame = 1.0 / 60.0;

    explicit GameplayTest(RifleStats rifle = {}) {
        SettingsManager::IS_BLOOD_ACTIVE = true;
        world = e.AddSystem<engine::CollisionWorld>();
        engine::Resources::SetOverride("weapons", OneRifle(rifle));
        e.Build([&] {
            services = e.CreateObject("MainScripts");
            services->Tag = "MainScripts";
            weapons = services->AddComponent<WeaponsManager>();

            engine::GameObject* screen = e.CreateObject("PlayScreenController");
            screen->Tag = PlayScreenControllerTag;
            screen->SetActive(false);
            play = screen->AddComponent<PlayScreenController>();
            play->IsGameStarted = true;
            play->MainCam = e.CreateObject("MainCamera")->AddComponent<engine::Camera>();
            play->ZoomCam = e.CreateObject("ZoomCam")->AddComponent<engine::Camera>();
            play->ZoomCam->Enabled = false;
            play->ZoomImage = e.CreateObject("ZoomImage");
            engine::GameObject* slider = e.CreateObject("ZoomSlider");
            play->ZoomSlider = slider->AddComponent<engine::Slider>();
            play->ZoomSlider->MinValue = 1;
            play->ZoomSlider->MaxValue = 5.5f;
            play->ZoomSlider->SetValueWithoutNotify(2);
        });
    }
    ~GameplayTest() override {
        engine::Resources::ClearOverrides();
        SettingsManager::IS_BLOOD_ACTIVE = true;
    }

    // The barrel at `origin` looking along +Z, with its clip of icons (each an Image) under a holder.
    PlayerShooting* MakeBarrel(Vec3 origin = {0, 1, -10}) {
        e.Build([&] {
            holder = e.CreateObject("BulletHolder");
            engine::GameObject* barrel = e.CreateObject("WeaponBarrel");
            barrel->Tag = WeaponBarrelTag;
            barrel->SetPosition(origin);
            shooting = barrel->AddComponent<PlayerShooting>();
            shooting->PlayScreenCtrl = play;
            shooting->BulletHolder = holder;
            shooting->Bullet = engine::Template([](engine::Engine& en, engine::GameObject* parent) {
                engine::GameObject* icon = en.CreateObject("Icon", parent);
                icon->AddComponent<engine::Image>();
                return icon;
            });
        });
        e.Step(Frame); // its start: the clip
        shooting->timer = 1;
        return shooting;
    }

    // A body standing at `at`, turned `yaw` degrees (0 faces +Z, away from a barrel behind it).
    engine::GameObject* MakeBody(Vec3 at, float yaw, const char* tag = TargetTag, int health = 1000) {
        engine::GameObject* body = nullptr;
        e.Build([&] {
            body = e.CreateObject("Body");
            body->Tag = tag;
            body->Layer = engine::Layers::PossibleTarget;
            body->SetPosition(at);
            body->SetEulerAngles({0, yaw, 0});
            auto* coarse = body->AddComponent<engine::CapsuleCollider>();
            coarse->Center = {0, 0.9f, 0};
            coarse->Radius = 0.45f;
            coarse->Height = 1.8f;
            auto* agent = body->AddComponent<engine::NavMeshAgent>();
            auto* animator = body->AddComponent<engine::Animator>();
            auto* citizen = body->AddComponent<Citizen>();
            citizen->SetEnabled(false);
            citizen->NavMesh = agent;
            citizen->AnimatorC = animator;
            citizen->Health = health;
            engine::GameObject* exact = e.CreateObject("Exact", body);
            exact->Layer = engine::Layers::Shootable;
            exact->AddComponent<engine::MeshCollider>()->Enabled = false;
            auto* updater = exact->AddComponent<MeshColliderUpdate>();
            updater->BakePose = [](engine::Mesh& out) { out = ExactShape(); };
            updater->SetEnabled(false);
        });
        return body;
    }

    // A box on "Shootable": a wall or a stall.
    engine::GameObject* MakeWall(Vec3 center, Vec3 size) {
        engine::GameObject* wall = e.CreateObject("Wall");
        wall->Layer = engine::Layers::Shootable;
        wall->SetPosition(center);
        wall->AddComponent<engine::BoxCollider>()->Size = size;
        return wall;
    }

    // The bullet camera's set-up: "BulletScript" with CreateBullet, the disabled "BulletCam", the rig's
    // look on the play screen, and the template "Bullet2" whose root records where it was destroyed.
    CreateBullet* MakeBulletCamera() {
        e.RegisterTemplate(BulletTemplate, [this](engine::Engine& en, engine::GameObject* parent) {
            engine::GameObject* bullet = en.CreateObject(BulletTemplate, parent);
            en.CreateObject("Model", bullet);
            bullet->AddComponent<EndProbe>()->At = &bulletEnd;
            return bullet;
        });
        e.Build([&] {
            engine::GameObject* cam = e.CreateObject("BulletCam");
            cam->Tag = BulletCamTag;
            bulletCam = cam->AddComponent<engine::Camera>();
            bulletCam->Enabled = false;
            play->BulletCam = bulletCam;
            play->PlyrLook = e.CreateObject("Player")->AddComponent<PlayerLook>();
            engine::GameObject* script = e.CreateObject("BulletScript");
            script->Tag = BulletScriptTag;
            bullet = script->AddComponent<CreateBullet>();
            bullet->PlayScreenCtrl = play;
        });
        e.Step(Frame); // its start: the camera
        return bullet;
    }

    // Where the object stood when it was destroyed.
    struct EndProbe : engine::Behaviour {
        std::optional<Vec3>* At = nullptr;
        void OnDestroy() override { *At = Object()->Position(); }
    };

    static Citizen& Cit(engine::GameObject* body) { return *body->GetComponent<Citizen>(); }

    engine::Engine e;
    engine::CollisionWorld* world = nullptr;
    engine::GameObject* services = nullptr;
    WeaponsManager* weapons = nullptr;
    PlayScreenController* play = nullptr;
    engine::GameObject* holder = nullptr;
    PlayerShooting* shooting = nullptr;
    engine::Camera* bulletCam = nullptr;
    CreateBullet* bullet = nullptr;
    std::optional<Vec3> bulletEnd;
};

} // namespace game::testing_gameplay
