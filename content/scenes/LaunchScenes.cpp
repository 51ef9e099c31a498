/*
 * Builds the loading and splash scenes in code, and the camera, skyline and title pieces that
 * other menu scenes reuse. BuildLoadingScene creates the services object first, then the camera
 * and canvas, and last hands its bar, percentage label and timings to a Loading1 component. Text
 * is made with fallback English words, and Say then attaches a LanguageItem holding a word id.
 * BuildSplashScene creates no services of its own. The order of calls matters twice: managers
 * depend on earlier managers, and later canvas children are drawn over earlier ones.
 */
#include "content/scenes/LaunchScenes.h"

#include "content/monetisation/Ads.h"
#include "content/monetisation/RemoteConfig.h"
#include "content/popups/EconomyPopups.h"
#include "content/popups/SettingsPopup.h"
#include "content/store/StorePopups.h"
#include "content/ui/Look.h"
#include "content/ui/Wiring.h"
#include "engine/render/Render.h"
#include "game/campaign/LevelsManager.h"
#include "game/flow/Tags.h"
#include "game/localisation/LanguageItem.h"
#include "game/localisation/LanguageManager.h"
#include "game/screens/Launch.h"

namespace content {

using namespace engine;
using namespace content::ui;

void BuildMenuCamera(Engine& e) {
    GameObject* cam = e.CreateObject("Main Camera");
    cam->Tag = game::MainCameraTag;
    auto* c = cam->AddComponent<Camera>();
    c->Background = Palette::Night;
}

// Towers stand on the bottom edge of a fill of `parent`, each placed by its lower left corner, so
// X and Height read directly as screen measures. The images are not raycast targets, so the
// decoration takes no touches from the controls.
void BuildSkyline(Engine& e, GameObject* parent) {
    GameObject* sky = MakeFill(e, parent, "Skyline");
    struct Tower {
        float X, Width, Height;
    };
    // X and Width are in canvas units. Neighbours overlap or leave small gaps, and the last tower
    // ends at 1160 + 120 = 1280, the full width of the layout.
    const Tower towers[] = {{0, 90, 180},    {80, 70, 260},   {150, 110, 150}, {255, 60, 320},
                            {310, 95, 210},  {400, 80, 140},  {475, 120, 240}, {590, 70, 190},
                            {655, 90, 360},  {740, 100, 170}, {835, 65, 280},  {895, 110, 200},
                            {1000, 75, 300}, {1070, 95, 160}, {1160, 120, 230}};
    for (const Tower& t : towers) {
        GameObject* b = MakeRect(e, sky, "Tower", {0, 0}, {t.X, 0}, {t.Width, t.Height}, {0, 0});
        AddImage(b, {0.078f, 0.098f, 0.133f, 1})->RaycastTarget = false;
        // Rows run from 30 below the roof down in steps of 46, stopping above 20; columns start at
        // 12 and stop short of the right wall. The 90 by 180 tower gets rows at 150, 104 and 58
        // and columns at 12, 38 and 64: nine places for a window.
        for (float y = t.Height - 30; y > 20; y -= 46) {
            for (float x = 12; x + 10 < t.Width - 8; x += 26) {
                // A fixed pattern of lit windows, so every start looks the same.
                unsigned h = static_cast<unsigned>(t.X) * 73856093u ^ static_cast<unsigned>(x) * 19349663u ^
                             static_cast<unsigned>(y) * 83492791u;
                // Keeps roughly a third of the places. The hash depends only on tower and window
                // position, and its unsigned products wrap without harm, so moving a tower or
                // changing the steps changes which windows are lit.
                if ((h >> 7) % 3 != 0) continue;
                GameObject* w = MakeRect(e, b, "Window", {0, 0}, {x, y}, {10, 14}, {0, 0});
                AddImage(w, {0.957f, 0.694f, 0.180f, 0.55f})->RaycastTarget = false;
            }
        }
    }
}

namespace {

// The label shows the active language's word `id`; the text it was made with stays only while there is
// no language manager.
Text* Say(Text* label, const char* id) {
    label->Object()->AddComponent<game::LanguageItem>()->Id = id;
    return label;
}

// The title's tagline in the active language (the game's name is the same in every language).
void SayTagline(GameObject* canvas) {
    // The path must match the names given in BuildTitle; if the title is absent, nothing happens.
    if (GameObject* tagline = canvas->Find("Title/Tagline")) Say(tagline->GetComponent<Text>(), "Tagline");
}
} // namespace

// `y` is the offset of the block's centre from the parent's centre. The tagline is left as plain
// text here; a scene that wants it translated calls SayTagline afterwards.
void BuildTitle(Engine& e, GameObject* parent, float y) {
    GameObject* title = MakeRect(e, parent, "Title", Center, {0, y}, {900, 220});
    // The scope reticle behind the name.
    GameObject* ring = MakeRect(e, title, "Reticle", Center, {0, 10}, {210, 210});
    Image* r = AddImage(ring, {Palette::Teal.r, Palette::Teal.g, Palette::Teal.b, 0.35f}, ImageShape::Ring);
    r->RingThickness = 4;
    r->RaycastTarget = false;
    GameObject* hair = MakeRect(e, title, "CrossH", Center, {0, 10}, {300, 2});
    AddImage(hair, {Palette::Teal.r, Palette::Teal.g, Palette::Teal.b, 0.35f})->RaycastTarget = false;
    GameObject* vert = MakeRect(e, title, "CrossV", Center, {0, 10}, {2, 300});
    AddImage(vert, {Palette::Teal.r, Palette::Teal.g, Palette::Teal.b, 0.35f})->RaycastTarget = false;
    MakeLabel(e, title, "Name", "LONGSHOT", Center, {0, 18}, {900, 120}, TextSize::Hero, Palette::Bone,
              TextAnchor::MiddleCenter, true);
    MakeLabel(e, title, "Tagline", "One city. One shot. No second chances.", Center, {0, -58}, {900, 40},
              TextSize::Body, Palette::Fog);
}

void BuildServicesObject(Engine& e) {
    GameObject* services = e.CreateObject("MainScripts");
    services->Tag = game::ServicesTag;
    services->AddComponent<game::MainScriptsController>();
    services->AddComponent<game::ScreenManager>();
    // The language manager re-reads the campaign at its creation, so the campaign manager comes first.
    services->AddComponent<game::LevelsManager>();
    services->AddComponent<game::LanguageManager>();
    content::AddArmoryAndSoundManagers(services);
    // The energy manager reads the wallet, so the wallet comes first.
    content::AddEconomyManagers(services);
    content::AddStoreManager(services);
    content::AddRemoteConfig(e, services);
    content::BuildAdsObject(e);
}

void BuildLoadingScene(Engine& e) {
    BuildServicesObject(e);
    BuildMenuCamera(e);

    GameObject* canvas = MakeCanvas(e);
    AddImage(MakeFill(e, canvas, "Background"), Palette::Night);
    BuildSkyline(e, canvas);
    BuildTitle(e, canvas, 90);
    SayTagline(canvas);

    Image* fill = MakeBar(e, canvas, "LoadingBar", Bottom, {0, 150}, {640, 26});
    Text* percent = MakeLabel(e, canvas, "Percent", "0%", Bottom, {0, 196}, {200, 40}, TextSize::Heading,
                              Palette::Bone, TextAnchor::MiddleCenter, true);
    Say(MakeLabel(e, canvas, "Hint", "Loading the city...", Bottom, {0, 112}, {640, 30}, TextSize::Small,
                  Palette::Fog),
        "Loading");

    // The centre pivot puts the spinner's middle 70 units in from both edges and lets it turn in
    // place.
    GameObject* spinner = MakeRect(e, canvas, "Spinner", BottomRight, {-70, 70}, {64, 64}, Center);
    Image* arc = AddImage(spinner, Palette::Teal, ImageShape::Ring);
    arc->RingThickness = 7;
    arc->Filled = true;
    arc->Fill = FillMethod::Radial360;
    // A fill of 0.7 leaves a gap of 108 degrees; a closed ring would look the same at every angle.
    arc->SetFillAmount(0.7f);
    arc->RaycastTarget = false;
    spinner->AddComponent<game::LoadRotat>();

    // The star stands beside the words, which change with the language.
    Button* rate =
        MakeButton(e, canvas, "RateBtn", "Rate us", TopRight, {-24, -24}, {250, 56}, ButtonStyle::Secondary);
    GameObject* rateWords = rate->Object()->Find("Text");
    // The left inset of 50 keeps the words clear of the star, however long the translation is.
    rateWords->GetComponent<RectTransform>()->Stretch(50, 0, 12, 0);
    Say(rateWords->GetComponent<Text>(), "RateUs");
    MakeLabel(e, rate->Object(), "Star", "\u2605", {0, 0.5f}, {16, 0}, {32, 56}, TextSize::Body,
              Palette::Amber, TextAnchor::MiddleCenter, true);

    // The component gets direct pointers to the bar's fill image and the percentage label, so both
    // must be made before this point.
    auto* loading = canvas->AddComponent<game::Loading1>();
    loading->fillPercent = percent;
    loading->image = fill;
    loading->delayStart = 0.5f;
    loading->duration = 2.5f;
    loading->delay = 0.5f;
    content::ui::Wire(rate->OnClick, loading, &game::Loading1::RateClick);
}

void BuildSplashScene(Engine& e) {
    BuildMenuCamera(e);
    GameObject* canvas = MakeCanvas(e);
    AddImage(MakeFill(e, canvas, "Background"), Palette::Night);
    BuildTitle(e, canvas, 40);
    SayTagline(canvas);
    e.CreateObject("Splash")->AddComponent<game::SplashController>();
}

} // namespace content
