/*
 * One flag drives the whole group, so a member switched elsewhere falls back into step at the next
 * click.
 */
#include "game/settings/ButtonShowHide.h"

namespace game {

using namespace engine;

void ButtonShowHide::OnStart() {
    button_ = Object()->GetComponent<Button>();
    if (Button* button = button_.Get())
        subscription_ = button->OnClick.Subscribe(this, &ButtonShowHide::Click);
    // Applied even when the object has no button, so the group still gets its start state.
    show = startShowGroup;
    Apply();
}

void ButtonShowHide::OnDestroy() {
    if (Button* button = button_.Get()) button->OnClick.Unsubscribe(subscription_);
    subscription_ = 0;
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
