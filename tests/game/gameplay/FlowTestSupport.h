// Shared by the mission-flow tests: the services object with every manager the play scene reads, small
// catalogues (one rifle that kills with one hit, two languages), a flat walkable level with markers laid
// out by the test, a stand-in body template with the four animation flags, and the play scene's HUD and
// rig wired as the scene builder wires them.
#pragma once

#include "../armory/ArmoryTestSupport.h"
#include "../campaign/CampaignTestSupport.h"
#include "engine/anim/Animator.h"
#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/nav/Navigation.h"
#include "engine/render/Render.h"
#include "engine/ui/Widgets.h"
#include "game/armory/WeaponsManager.h"
#include "game/campaign/LevelsManager.h"
#include "game/economy/CoinManager.h"
#include "game/economy/DiamondManager.h"
#include "game/economy/EnergyManager.h"
#include "game/gameplay/Citizen.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayScreenController.h"
#include "game/gameplay/PlayerLook.h"
#include "game/gameplay/TargetScript.h"
#include "game/localisation/LanguageManager.h"
#include "game/screens/Launch.h"
#include "game/settings/SoundManager.h"
#include "tests/engine/nav/NavTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace game::testing_flow {

using engine::GameObject;
using engine::Vec3;

constexpr double Frame = 1.0 / 60.0;

// Two languages; German lacks "Timing" (a missing word shows its key).
inline const char* TwoLanguages = R"({"Languages": [
    {"Name": "English", "Id": 0, "LevelJsonName": "levels-en", "Words": {"Resume": "Resume",
        "Escaped": "The target got away", "Timing": "Wrong moment", "CitizenDead": "A civilian died"}},
    {"Name": "Deutsch", "Id": 1, "LevelJsonName": "levels-de", "Words": {"Resume": "Weiter",
        "Escaped": "Entkommen", "CitizenDead": "Ein Passant ist tot"}}]})";

// The starting rifle kills a target of health 100 with one hit; a second rifle has its own model.
inline std::string OneHitRifles() {
    using testing_armory::Rifle;
    return R"({"Weapons": [)" +
           Rifle("Dragunov SVD",
                 R"("Price": 0, "PriceType": 0, "BaseDamage": 100, "BaseRange": 1000, "BaseStability": 40,
                    "BaseMaxZoom": 4, "BaseClipSize": 10, "BaseReloadTime": 3, "Purchased": true,)") +
           ", " +
           Rifle("M24",
                 R"("Price": 1000, "PriceType": 1, "BaseDamage": 60, "BaseRange": 2000, "BaseStability": 50,
                    "BaseMaxZoom": 6, "BaseClipSize": 5, "BaseReloadTime": 2.5, "Purchased": true,)") +
           "]}";
}

// One step marker of a route.
struct StepLayout {
    Vec3 At{0, 0, 0};
    Enums::Action Type = Enums::Action::Spawn;
    float Time = 0;
    bool CanDie = true;
};
struct TargetLayout {
    std::vector<StepLayout> Route;
    std::int32_t MaterialIndex = 0;
};

// What the level template holds. The ground is a flat walkable square of 40 by 40 units around the
// origin at height 0.
struct LevelLayout {
    std::vector<Vec3> Spawns{{-15, 0, 15}};
    std::vector<Vec3> Initials;
    int PlayerPosCount = 1;
    int StartposCount = 1;
    Vec3 Startpos{0, 0, -10};
    std::vector<TargetLayout> Targets{
        {{{{0, 0, -5}, Enums::Action::Spawn}, {{0, 0, 0}, Enums::Action::Speak}}, 0}};
    // A palette on the level's root (in place of the scene's).
    std::optional<std::vector<std::shared_ptr<engine::Material>>> Palette;
    bool Walkable = true;
    // Applied to the level root once built (to break a level in a way the layout does not cover).
    std::function<void(GameObject&)> Tweak;
};

inline GameObject* Marker(engine::Engine& e, GameObject* parent, const std::string& name,
                          const std::string& tag, Vec3 at) {
    GameObject* o = e.CreateObject(name, parent);
    o->Tag = tag;
    o->SetPosition(at);
    return o;
}

inline void RegisterLevel(engine::Engine& e, const std::string& path, LevelLayout layout) {
    e.RegisterTemplate(path, [layout](engine::Engine& en, GameObject* parent) {
        GameObject* root = en.CreateObject("Level", parent);
        if (layout.Walkable) {
            GameObject* ground = en.CreateObject("Ground", root);
            ground->AddComponent<engine::MeshRenderer>()->MeshData =
                engine::testing_nav::StreetGround(40, 40, 2, {});
            ground->AddComponent<engine::NavWalkable>();
        }
        for (int i = 0; i < layout.PlayerPosCount; ++i) {
            GameObject* pos = Marker(en, root, "PlayerPos", PlayerPosTag, {0, 6, -18});
            pos->SetEulerAngles({8, 0, 0});
            pos->AddComponent<PlayerLookLimit>();
        }
        for (size_t i = 0; i < layout.Spawns.size(); ++i)
            Marker(en, root, "Spawn" + std::to_string(i), SpawnTag, layout.Spawns[i]);
        for (size_t i = 0; i < layout.Initials.size(); ++i)
            Marker(en, root, "InitialS" + std::to_string(i), InitialSpawnTag, layout.Initials[i]);
        for (int i = 0; i < layout.StartposCount; ++i)
            Marker(en, root, "Startpos", StartposTag, layout.Startpos);
        for (size_t t = 0; t < layout.Targets.size(); ++t) {
            GameObject* data = Marker(en, root, "Target" + std::to_string(t), TargetDataTag, {0, 0, 0});
            auto* script = data->AddComponent<TargetScript>();
            script->MaterialIndex = layout.Targets[t].MaterialIndex;
            for (size_t s = 0; s < layout.Targets[t].Route.size(); ++s) {
                const StepLayout& step = layout.Targets[t].Route[s];
                GameObject* m = Marker(en, data, "Step" + std::to_string(s), "Untagged", step.At);
                auto* d = m->AddComponent<TargetActionData>();
                d->Type = step.Type;
                d->Time = step.Time;
                d->CanDie = step.CanDie;
                script->Route.emplace_back(m);
            }
        }
        if (layout.Palette) root->AddComponent<LevelPalette>()->Materials = *layout.Palette;
        if (layout.Tweak) layout.Tweak(*root);
        return root;
    });
}

inline std::shared_ptr<engine::Material> Colour(float r, float g, float b) {
    auto m = std::make_shared<engine::Material>();
    m->Color = {r, g, b, 1};
    return m;
}

// A stand-in body: one bone, an animator with the four flags, an agent, a skinned renderer whose
// material is the body's colour, Citizen; tagged "Citizen" and stored inactive, as the real template.
inline void RegisterBody(engine::Engine& e, int* built = nullptr) {
    static const auto skeleton = [] {
        auto s = std::make_shared<engine::Skeleton>();
        s->AddBone("Hips", -1, {0, 1, 0});
        return s;
    }();
    static const auto controller = [] {
        auto c = std::make_shared<engine::AnimatorController>();
        for (const char* p : {"Walk", "Escape", "DeathF", "DeathB"})
            c->AddParameter(p);
        c->AddState("Idle", nullptr);
        return c;
    }();
    e.RegisterTemplate(CitizenTemplate, [built](engine::Engine& en, GameObject* parent) {
        if (built) ++*built;
        GameObject* body = en.CreateObject("Body", parent);
        body->Tag = CitizenTag;
        skeleton->Build(body);
        auto* animator = body->AddComponent<engine::Animator>();
        animator->Controller = controller;
        animator->SkeletonData = skeleton;
        body->AddComponent<engine::NavMeshAgent>();
        auto* smr = body->AddComponent<engine::SkinnedMeshRenderer>();
        body->AddComponent<Citizen>()->SMR = smr;
        body->SetActive(false);
        return body;
    });
}

// The play scene's rig, cameras, HUD, play screen and set-up, with the default palette of three colours.
struct Scene {
    PlayScreenController* Screen = nullptr;
    GameController* Controller = nullptr;
    SuccessHud* Success = nullptr;
    FailHud* Fail = nullptr;
    engine::Text* PlayButtonText = nullptr;
    engine::Slider* Zoom = nullptr;
    engine::ScopedConnection ZoomLink; // the zoom wired to UpdateZoom, as the scene builder wires it
};

inline const std::vector<std::shared_ptr<engine::Material>>& ScenePalette() {
    static const std::vector<std::shared_ptr<engine::Material>> palette{Colour(1, 0, 0), Colour(0, 1, 0),
                                                                        Colour(0, 0, 1)};
    return palette;
}

inline void BuildPlayScene(engine::Engine& e, Scene& s) {
    GameObject* player = e.CreateObject("Player");
    player->Tag = PlayerTag;
    player->AddComponent<PlayerLook>();
    GameObject* sway = e.CreateObject("Sway", player);
    GameObject* main = e.CreateObject("MainCamera", sway);
    main->Tag = MainCameraTag;
    main->AddComponent<engine::Camera>();
    GameObject* zoom = e.CreateObject("ZoomCam", sway);
    zoom->Tag = ZoomCamTag;
    zoom->AddComponent<engine::Camera>();
    GameObject* holder = e.CreateObject("WeaponHolder", sway);
    holder->Tag = WeaponTag;
    e.CreateObject("Dragunov SVD", holder)->SetActive(false);
    e.CreateObject("M24", holder);
    GameObject* targetCam = e.CreateObject("TargetCam");
    targetCam->Tag = TargetCamTag;
    targetCam->AddComponent<engine::Camera>();
    targetCam->AddComponent<TargetCamScript>();
    GameObject* bulletCam = e.CreateObject("BulletCam");
    bulletCam->Tag = "BulletCam";
    bulletCam->AddComponent<engine::Camera>();

    GameObject* canvas = e.CreateObject("Canvas");
    auto child = [&](const char* name, GameObject* parent = nullptr) {
        return e.CreateObject(name, parent ? parent : canvas);
    };
    auto text = [&](const char* name, GameObject* parent) {
        return child(name, parent)->AddComponent<engine::Text>();
    };
    GameObject* info = child("InfoPanel");
    GameObject* playBtn = child("PlayBtn", info);
    s.PlayButtonText = text("Text", playBtn);
    s.PlayButtonText->SetText("Play");
    auto* brief = info->AddComponent<BeforeGameInfoHud>();
    brief->MainHeader = text("Name", info);
    brief->DescriptionText = text("Description", info);
    brief->SumText = text("Goal", info);
    GameObject* slider = child("ZoomSlider");
    s.Zoom = slider->AddComponent<engine::Slider>();
    s.Zoom->MinValue = 1;
    s.Zoom->MaxValue = 5.5f;
    s.Zoom->SetValueWithoutNotify(1);
    slider->SetActive(false);
    GameObject* container = child("BulletBaseContainer");
    container->SetActive(false);
    GameObject* infoButton = child("InfoButton");
    infoButton->SetActive(false);
    GameObject* fade = child("Fade");
    GameObject* zoomImage = child("ZoomImage");
    zoomImage->SetActive(false);
    GameObject* succeed = child("SucceedPanel");
    s.Success = succeed->AddComponent<SuccessHud>();
    s.Success->SuccessMessage = text("Message", succeed);
    s.Success->RewardText = text("RewardText", succeed);
    s.Success->HeadShotRewardText = text("HeadShotRewardText", succeed);
    s.Success->TotalRewardText = text("TotalRewardText", succeed);
    GameObject* failed = child("FailedPanel");
    s.Fail = failed->AddComponent<FailHud>();
    s.Fail->FailMessage = text("Message", failed);
    s.Fail->FailReasonText = text("FailReasonText", failed);
    GameObject* back = child("BackBtn");

    GameObject* screenObject = e.CreateObject("PlayScreenController");
    screenObject->Tag = PlayScreenControllerTag;
    s.Screen = screenObject->AddComponent<PlayScreenController>();
    s.Screen->SucceedPanel = succeed;
    s.Screen->FailedPanel = failed;
    s.Screen->InfoPanel = info;
    s.Screen->BackBtn = back;
    s.Screen->Fade = fade;
    s.Screen->ZoomImage = zoomImage;
    s.Screen->BulletBaseContainer = container;
    s.Screen->InfoButton = infoButton;
    s.Screen->ZoomSlider = s.Zoom;
    s.Screen->InfoPanelPlayButtonText = s.PlayButtonText;
    s.ZoomLink = s.Zoom->OnValueChanged.GetSink().Connect(
        [screen = engine::Ref<PlayScreenController>(s.Screen)](float) {
            if (PlayScreenController* p = screen.Get()) p->UpdateZoom();
        });

    GameObject* controllerObject = e.CreateObject("GameController");
    s.Controller = controllerObject->AddComponent<GameController>();
    s.Controller->Materials = ScenePalette();
}

struct FlowServices {
    engine::NavigationSystem* Nav = nullptr;
    GameObject* Object = nullptr;
    LevelsManager* Levels = nullptr;
    LanguageManager* Languages = nullptr;
    WeaponsManager* Weapons = nullptr;
    CoinManager* Coins = nullptr;
    DiamondManager* Diamonds = nullptr;
    EnergyManager* Energy = nullptr;
};

// The navigation system, the services object (persistent, started), the body template and a build list
// of the play scene (built into `scene`), the mission screen and the weapons screen. The catalogues are
// text overrides the caller clears.
inline FlowServices CreateFlowServices(engine::Engine& e, Scene& scene, int* bodiesBuilt) {
    engine::Resources::SetOverride("weapons", OneHitRifles());
    engine::Resources::SetOverride("languages", TwoLanguages);
    engine::Resources::SetOverride("levels-en", testing_campaign::Catalogue({{"ff", "f"}}, "en"));
    engine::Resources::SetOverride("levels-de", testing_campaign::Catalogue({{"ff", "f"}}, "de"));
    FlowServices s;
    s.Nav = e.AddSystem<engine::NavigationSystem>();
    e.Build([&] {
        s.Object = e.CreateObject("MainScripts");
        s.Object->Tag = ServicesTag;
        s.Levels = s.Object->AddComponent<LevelsManager>();
        s.Languages = s.Object->AddComponent<LanguageManager>();
        s.Weapons = s.Object->AddComponent<WeaponsManager>();
        s.Coins = s.Object->AddComponent<CoinManager>();
        s.Diamonds = s.Object->AddComponent<DiamondManager>();
        s.Energy = s.Object->AddComponent<EnergyManager>();
        s.Object->AddComponent<SoundManager>();
    });
    e.DontDestroyOnLoad(s.Object);
    // The managers' start steps (the language manager re-reads the campaign there), as in the menus the
    // player comes from.
    e.Step(Frame);
    RegisterBody(e, bodiesBuilt);
    e.SetBuildList({{0, "PlayScene", [&scene](engine::Engine& en) { BuildPlayScene(en, scene); }},
                    {1, "MissionScreen", [](engine::Engine&) {}},
                    {2, "WeaponScreen", [](engine::Engine&) {}}});
    return s;
}

// An engine with CreateFlowServices. The level of the active mission is registered by the test before
// LoadPlay.
class FlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const FlowServices s = CreateFlowServices(e, scene, &bodiesBuilt);
        nav = s.Nav;
        services = s.Object;
        levels = s.Levels;
        languages = s.Languages;
        weapons = s.Weapons;
        coins = s.Coins;
        diamonds = s.Diamonds;
        energy = s.Energy;
    }
    void TearDown() override { engine::Resources::ClearOverrides(); }

    std::string Path() const { return GameController::LevelPath(*levels); }
    // Registers the active mission's level and loads the play scene (its creation steps run; the first
    // frame step is the test's).
    void LoadPlay(LevelLayout layout = {}) {
        RegisterLevel(e, Path(), std::move(layout));
        e.LoadSceneNow(0);
    }
    // The play scene with no level registered for the active mission.
    void LoadPlayWithoutLevel() { e.LoadSceneNow(0); }
    void Step(int frames = 1) { e.StepFrames(frames, Frame); }
    void Advance(double seconds) { e.Advance(seconds, Frame); }

    std::vector<TargetScript*> Scripts() const {
        std::vector<TargetScript*> out;
        for (GameObject* o : e.FindObjectsWithTag(TargetDataTag))
            out.push_back(o->GetComponent<TargetScript>());
        return out;
    }
    Citizen* TargetBody(size_t i = 0) const { return Scripts().at(i)->CitizenScript.Get(); }
    std::vector<Citizen*> Civilians() const {
        std::vector<Citizen*> out;
        for (GameObject* o : e.FindObjectsWithTag(CitizenTag))
            out.push_back(o->GetComponent<Citizen>());
        return out;
    }

    engine::Engine e;
    engine::NavigationSystem* nav = nullptr;
    GameObject* services = nullptr;
    LevelsManager* levels = nullptr;
    LanguageManager* languages = nullptr;
    WeaponsManager* weapons = nullptr;
    CoinManager* coins = nullptr;
    DiamondManager* diamonds = nullptr;
    EnergyManager* energy = nullptr;
    Scene scene;
    int bodiesBuilt = 0; // instances of the body template so far
};

} // namespace game::testing_flow
