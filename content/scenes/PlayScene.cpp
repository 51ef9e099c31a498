#include "content/scenes/PlayScene.h"

#include "content/play/PlayHud.h"
#include "content/play/PlayTemplates.h"
#include "content/play/PlayWidgets.h"
#include "content/play/ScopeOverlay.h"
#include "content/popups/EconomyPopups.h"
#include "content/rifles/Rifles.h"
#include "content/ui/Wiring.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "game/armory/WeaponsManager.h"
#include "game/common/JsonFields.h"
#include "game/flow/ObjectNames.h"
#include "game/gameplay/CreateBullet.h"
#include "game/gameplay/DesktopControls.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayScreenController.h"
#include "game/gameplay/PlayerLook.h"
#include "game/gameplay/PlayerShooting.h"
#include "game/gameplay/TargetScript.h"

#include <algorithm>

namespace content {

using namespace engine;
using game::PlayScreenController;

namespace {

// Where the first-person rifle is held in the view: lower right, its barrel along the shot's line so
// that it points into the view, its muzzle ending short of the middle, where the targets are.
constexpr Vec3 HolderPosition{0.28f, -0.12f, 0.28f};
constexpr Vec3 HolderAngles{0, 0, 0};
// The view's rifle is drawn smaller than life (and so, seen from the eye, farther off), or a rifle a
// metre and a half long would reach from the corner of the screen to its middle.
constexpr float HolderScale = 0.62f;
// The picture-in-picture: 28 % of the width, 16:9 on a 16:9 screen, in the top-right corner.
constexpr float PipWidth = 0.28f;
constexpr float PipMargin = 0.015f;

// Everything but the first-person rifle and the scope's overlay, which only the scope camera draws.
constexpr std::uint32_t WorldOnly =
    Layers::AllLayers & ~Layers::Bit(Layers::FirstPerson) & ~Layers::Bit(Layers::ScopeOverlay);
// What the plain view shows: the street and the rifle in the hands.
constexpr std::uint32_t WorldAndRifle = WorldOnly | Layers::Bit(Layers::FirstPerson);
// What the scope shows: the street and its own tube and reticle, not the rifle it sits on.
constexpr std::uint32_t WorldThroughScope = WorldOnly | Layers::Bit(Layers::ScopeOverlay);

Camera* AddSceneCamera(GameObject* o, float fieldOfView) {
    auto* c = o->AddComponent<Camera>();
    c->FieldOfView = fieldOfView;
    c->Background = PlaySky;
    c->FarClip = 700;
    return c;
}

struct Rig {
    GameObject* Player = nullptr;
    game::PlayerLook* Look = nullptr;
    game::PlayerAnimations* Animations = nullptr;
    game::PlayerShooting* Shooting = nullptr;
    Camera* Scope = nullptr;
};

Rig BuildRifleRig(Engine& e) {
    Rig rig;
    // On the contract's shooting position; the mission set-up moves it to the level's own.
    rig.Player = e.CreateObject("Player");
    rig.Player->Tag = game::PlayerTag;
    rig.Player->SetPosition({0, 16.6f, -13});
    rig.Player->SetEulerAngles({8, 0, 0});
    rig.Look = rig.Player->AddComponent<game::PlayerLook>();
    rig.Animations = rig.Player->AddComponent<game::PlayerAnimations>();

    GameObject* sway = e.CreateObject("Sway", rig.Player);
    sway->AddComponent<game::WeaponStability>();

    GameObject* main = e.CreateObject("MainCamera", sway);
    main->Tag = game::MainCameraTag;
    Camera* mainCam = AddSceneCamera(main, 60);
    mainCam->NearClip = 0.05f; // the rifle in the hands is this close
    mainCam->CullingMask = WorldAndRifle;

    GameObject* zoom = e.CreateObject("ZoomCam", sway);
    zoom->Tag = game::ZoomCamTag;
    Camera* zoomCam = AddSceneCamera(zoom, 60);
    zoomCam->Enabled = false;
    zoomCam->CullingMask = WorldThroughScope;
    rig.Scope = zoomCam;

    GameObject* barrel = e.CreateObject("WeaponBarrel", sway);
    barrel->Tag = game::WeaponBarrelTag;
    rig.Shooting = barrel->AddComponent<game::PlayerShooting>();

    GameObject* holder = e.CreateObject(game::ObjectNames::WeaponHolder, sway);
    holder->Tag = game::WeaponTag;
    holder->Layer = Layers::FirstPerson;
    holder->SetLocalPosition(HolderPosition);
    holder->SetLocalEulerAngles(HolderAngles);
    holder->SetLocalScale(Vec3(HolderScale));
    for (const std::string& name : CatalogueRifleNames()) {
        GameObject* rifle = content::rifles::MakeRifleModel(e, name, holder, Layers::FirstPerson);
        // The play screen shows the selected one.
        if (rifle) rifle->SetActive(false);
    }
    return rig;
}

// Keeps the target camera's picture in its corner, 16:9, when the screen changes size (a resized window,
// a turned phone).
class PictureInPicturePlace : public Behaviour {
public:
    void OnUpdate() override {
        const Vec2 screen = Object()->GetEngine().Input().ScreenSize();
        if (screen == placedFor_) return;
        placedFor_ = screen;
        if (auto* camera = Object()->GetComponent<Camera>()) camera->Viewport = TargetCamViewport(screen);
    }

private:
    Vec2 placedFor_{-1, -1};
};

Camera* BuildSideCameras(Engine& e) {
    GameObject* target = e.CreateObject("TargetCam");
    target->Tag = game::TargetCamTag;
    // Its script holds it 2.3 units before the target, 1 unit up, looking straight back: this wide, the
    // whole person shows, the face in the upper part of the picture.
    Camera* pip = AddSceneCamera(target, 46);
    pip->CullingMask = WorldOnly;
    pip->Viewport = TargetCamViewport(e.Input().ScreenSize());
    pip->Depth = 10; // over whichever main camera draws
    target->AddComponent<game::TargetCamScript>();
    target->AddComponent<PictureInPicturePlace>();

    GameObject* bullet = e.CreateObject("BulletCam");
    bullet->Tag = game::BulletCamTag;
    Camera* follow = AddSceneCamera(bullet, 50);
    follow->NearClip = 0.02f;
    follow->CullingMask = WorldOnly;
    follow->Depth = 5;
    follow->Enabled = false;
    return pip;
}

// A warm, low sun from behind the shooter's left, and the haze of a harbour street late in the day.
void BuildLight(Engine& e) {
    GameObject* sun = e.CreateObject("Sun");
    sun->SetEulerAngles({34, 52, 0});
    auto* light = sun->AddComponent<DirectionalLight>();
    light->Color = {1.0f, 0.86f, 0.68f};
    light->Intensity = 1.15f;
    RenderSettings& world = WorldRenderSettings();
    world.AmbientColor = {0.40f, 0.40f, 0.45f};
    world.Fog = true;
    world.FogColor = {0.79f, 0.77f, 0.74f};
    world.FogStart = 60;
    world.FogEnd = 420;
}

void Bind(Button* button, Ref<PlayScreenController> screen, void (PlayScreenController::*op)()) {
    content::ui::Wire(screen.Get(), button->OnClick, [screen, op] {
        if (PlayScreenController* s = screen.Get()) (s->*op)();
    });
}

} // namespace

ViewRect TargetCamViewport(Vec2 screen) {
    const float aspect = screen.x > 0 && screen.y > 0 ? screen.x / screen.y : 16.0f / 9;
    const float height = std::min(0.5f, PipWidth * aspect * 9 / 16);
    return {1 - PipWidth - PipMargin, 1 - height - PipMargin * aspect, PipWidth, height};
}

const std::vector<PlayControlBinding>& PlayControlBindings() {
    static const std::vector<PlayControlBinding> bindings{
        {"InfoPanel/PlayBtn", &PlayScreenController::StartGame},
        {"BulletBaseContainer/FireBtn", &PlayScreenController::AttemptShoot},
        {"BulletBaseContainer/PauseBtn", &PlayScreenController::PauseMenu},
        // The info button brings the briefing back: it pauses.
        {"InfoButton", &PlayScreenController::PauseMenu},
        {"BackBtn", &PlayScreenController::GoToMissionsScreen},
        {"SucceedPanel/RestartBtn", &PlayScreenController::RestartMissions},
        {"SucceedPanel/MissionsBtn", &PlayScreenController::GoToMissionsScreen},
        {"SucceedPanel/WeaponsBtn", &PlayScreenController::GoToWeaponsScreen},
        {"FailedPanel/RestartBtn", &PlayScreenController::RestartMissions},
        {"FailedPanel/MissionsBtn", &PlayScreenController::GoToMissionsScreen},
        {"FailedPanel/WeaponsBtn", &PlayScreenController::GoToWeaponsScreen},
    };
    return bindings;
}

std::vector<std::string> CatalogueRifleNames() {
    std::vector<std::string> names;
    if (game::WeaponsManager* armory = game::WeaponsManager::Instance.Get()) {
        for (const auto& w : armory->AllWeapons)
            if (w) names.push_back(w->Name);
        if (!names.empty()) return names;
    }
    std::optional<std::string> text = Resources::LoadText(game::WeaponsManager::Catalogue);
    if (!text) {
        Log::Error("PlayScene", std::string("The play scene has no rifles: the catalogue \"") +
                                    game::WeaponsManager::Catalogue + "\" is missing");
        return names;
    }
    // The armory reads the same catalogue next and takes this parse of it.
    const std::shared_ptr<const game::JsonFields::Json> parsed = game::JsonFields::ParseShared(*text);
    static const game::JsonFields::Json none;
    const game::JsonFields::Json& doc = parsed ? *parsed : none;
    if (doc.is_object() && doc.contains("Weapons") && doc["Weapons"].is_array())
        for (const auto& w : doc["Weapons"])
            if (w.is_object() && w.contains("Name") && w["Name"].is_string())
                names.push_back(w["Name"].get<std::string>());
    if (names.empty())
        Log::Error("PlayScene", std::string("The play scene has no rifles: the catalogue \"") +
                                    game::WeaponsManager::Catalogue + "\" names none");
    return names;
}

std::vector<std::shared_ptr<Material>> DefaultBodyPalette() {
    static const Vec4 colours[] = {
        {0.17f, 0.26f, 0.45f, 1}, // navy
        {0.63f, 0.21f, 0.17f, 1}, // brick red
        {0.39f, 0.45f, 0.22f, 1}, // olive
        {0.82f, 0.63f, 0.20f, 1}, // mustard
        {0.13f, 0.48f, 0.47f, 1}, // teal
        {0.45f, 0.24f, 0.43f, 1}, // plum
        {0.47f, 0.50f, 0.55f, 1}, // slate grey
        {0.80f, 0.72f, 0.55f, 1}, // sand
    };
    std::vector<std::shared_ptr<Material>> palette;
    for (const Vec4& c : colours) {
        auto m = std::make_shared<Material>();
        m->Color = c;
        m->Lit = true;
        palette.push_back(std::move(m));
    }
    return palette;
}

void BuildPlayScene(Engine& e) {
    Rig rig = BuildRifleRig(e);
    Camera* pip = BuildSideCameras(e);
    BuildLight(e);
    play::PlayHud hud = play::BuildPlayHud(e);
    hud.TargetFrame->GetComponent<play::CameraFrame>()->Source = pip;

    GameObject* screenObject = e.CreateObject("PlayScreenController");
    screenObject->Tag = game::PlayScreenControllerTag;
    auto* screen = screenObject->AddComponent<PlayScreenController>();
    screen->SucceedPanel = hud.Succeed.Panel;
    screen->FailedPanel = hud.Failed.Panel;
    screen->InfoPanel = hud.InfoPanel;
    screen->BackBtn = hud.BackBtn->Object();
    screen->Fade = hud.Fade;
    screen->BulletBaseContainer = hud.BulletBaseContainer;
    screen->InfoButton = hud.InfoButton->Object();
    screen->EnergyBuyPopup = Template(EnergyBuyPopupPath);
    screen->ZoomSlider = hud.ZoomSlider;
    screen->InfoPanelPlayButtonText = hud.PlayCaption;
    // After the play screen's object, so that it fits the overlay to the field of view of the frame.
    screen->ZoomImage = play::BuildScopeOverlay(e, rig.Scope);
    // Space, the mouse wheel and Escape on a desktop, beside the touch controls.
    screenObject->AddComponent<game::DesktopControls>();

    auto* success = hud.Succeed.Panel->AddComponent<game::SuccessHud>();
    success->SuccessMessage = hud.Succeed.Message;
    success->RewardText = hud.RewardText;
    success->HeadShotRewardText = hud.HeadShotRewardText;
    success->TotalRewardText = hud.TotalRewardText;
    auto* fail = hud.Failed.Panel->AddComponent<game::FailHud>();
    fail->FailMessage = hud.Failed.Message;
    fail->FailReasonText = hud.FailReasonText;
    auto* briefing = hud.InfoPanel->AddComponent<game::BeforeGameInfoHud>();
    briefing->SumText = hud.Goal;
    briefing->DescriptionText = hud.Description;
    briefing->MainHeader = hud.MissionName;

    rig.Look->PlayScreenCtrl = screen;
    rig.Look->ZoomSlider = hud.ZoomSlider;
    rig.Shooting->PlayScreenCtrl = screen;
    rig.Shooting->PlayerAnimController = rig.Animations;
    rig.Shooting->Bullet = Template(play::ClipIconTemplatePath);
    rig.Shooting->BulletHolder = hud.BulletHolder;
    rig.Shooting->Blood = Template(play::BloodTemplatePath);

    GameObject* setUp = e.CreateObject("GameController");
    setUp->AddComponent<game::GameController>()->Materials = DefaultBodyPalette();

    GameObject* bulletScript = e.CreateObject("BulletScript");
    bulletScript->Tag = game::BulletScriptTag;
    bulletScript->AddComponent<game::CreateBullet>()->PlayScreenCtrl = screen;

    const Ref<PlayScreenController> screenRef(screen);
    for (const PlayControlBinding& b : PlayControlBindings()) {
        GameObject* control = hud.Canvas->Find(b.Path);
        Button* button = control ? control->GetComponent<Button>() : nullptr;
        if (!button) {
            Log::Error("PlayScene", std::string("The play HUD has no button ") + b.Path);
            continue;
        }
        Bind(button, screenRef, b.Operation);
    }
    // The scene's one subscription to the zoom: the screen does not follow the slider itself.
    content::ui::Wire(screen, hud.ZoomSlider->OnValueChanged, [screenRef](float) {
        if (PlayScreenController* s = screenRef.Get()) s->UpdateZoom();
    });
}

} // namespace content
