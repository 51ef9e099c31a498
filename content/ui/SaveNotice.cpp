#include "content/ui/SaveNotice.h"

#include "content/ui/Look.h"
#include "engine/core/KeyValueStore.h"
#include "game/localisation/LanguageItem.h"

namespace content::ui {

using namespace engine;

void SaveNotice::OnUpdate() {
    KeyValueStore& prefs = Object()->GetEngine().Prefs();
    prefs.Poll();
    bool show = !prefs.CanSave();
    if (Banner && Banner->ActiveSelf() != show) Banner->SetActive(show);
}

GameObject* MakeSaveNotice(Engine& e) {
    // Above popups, so it is never hidden; it takes no touches, so it never blocks a button.
    GameObject* canvas = MakeCanvas(e, "SaveNotice", 1000);
    GameObject* banner = MakeRect(e, canvas, "Banner", Bottom, {0, 12}, {580, 36});
    AddImage(banner, Vec4{Palette::Dusk.x, Palette::Dusk.y, Palette::Dusk.z, 1.0f},
             ImageShape::RoundedRectangle, 18)
        ->RaycastTarget = false;
    // The notice is made before the language manager; its label takes its word when it first shows.
    MakeLabel(e, banner, "Text", SaveNotice::Message, Center, {0, 0}, {560, 36}, TextSize::Small,
              Palette::Amber)
        ->Object()
        ->AddComponent<game::LanguageItem>()
        ->Id = SaveNotice::MessageWord;
    auto* notice = canvas->AddComponent<SaveNotice>();
    notice->Banner = banner;
    banner->SetActive(!e.Prefs().CanSave());
    e.DontDestroyOnLoad(canvas);
    return canvas;
}

} // namespace content::ui
