/*
 * Flips one flag per click and pushes it to a whole group of objects, so members that began in
 * different states agree as soon as the button has started.
 */
#include "game/settings/ButtonShowHide.h"

namespace game {

using namespace engine;

void ButtonShowHide::OnStart() {
    button_ = Object()->GetComponent<Button>();
    if (Button* button = button_.Get())
        click_ = button->OnClick.GetSink().Connect(this, &ButtonShowHide::Click);
    show = startShowGroup;
    Apply();
}

void ButtonShowHide::Click() {
    show = !show;
    Apply();
}

void ButtonShowHide::Apply() {
    for (const Ref<GameObject>& member : showHideGroup)
        if (GameObject* o = member.Get()) o->SetActive(show);
}

} // namespace game
