/*
 * Fits a city map's optional label to the screen and passes the map's group buttons on to the
 * campaign manager.
 */
#include "game/screens/MapController.h"

#include "engine/core/Log.h"
#include "game/campaign/LevelsManager.h"
#include "game/flow/MenuAds.h"
#include "game/screens/Launch.h"
#include "game/screens/MissionScreenController.h"

namespace game {

using namespace engine;

void MapController::OnStart() {
    GameObject* services = FindWithTag(ServicesTag);
    LevelsMngr = services ? services->GetComponent<LevelsManager>() : nullptr;
    GameObject* canvasObject = FindWithTag(MainCanvasTag);
    MainCanvas = canvasObject ? canvasObject->GetComponent<Canvas>() : nullptr;
    // The manager is taken before this return, so the group buttons work on maps without the
    // label.
    if (!Soon) return;
    const Canvas* canvas = MainCanvas.Get();
    RectTransform* rect = Soon->Rect();
    // Before the first layout the canvas has no size yet: the text keeps the one it was built with.
    if (!canvas || !rect || canvas->ScaleFactor() <= 0 || canvas->PixelWidth() <= 0) return;
    // Pixels divided by the scale factor give canvas units: 1920 pixels at 1.5 make 1280, which
    // puts the label's x at 640.
    const float w = canvas->PixelWidth() / canvas->ScaleFactor();
    rect->SizeDelta = {w, 100};
    const Vec3 at = Soon->Object()->LocalPosition();
    Soon->Object()->SetLocalPosition({w * 0.5f, at.y, at.z});
}

void MapController::ChangeMissionGroup(int id) {
    if (LevelsMngr) LevelsMngr->ChangeMissionGroup(id);
    MenuAds::RequestInterstitial();
}

} // namespace game
