// A localised label: shows the active language's word under `Id` in the text widget on its own object,
// and again after every language change.
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "game/localisation/LanguageManager.h"

#include <string>

namespace game {

class LanguageItem : public engine::Behaviour {
public:
    std::string Id; // key of the word shown, matched exactly

    // UpdateText, then follows LanguageChanged of LanguageManager::Instance.
    void OnStart() override;
    void OnDestroy() override;

    // Sets the text widget to the word. With no such word (or no manager, language or text widget) the
    // text stays as it is and a warning is logged, once per label.
    void UpdateText();

private:
    void WarnOnce(const std::string& why);

    engine::Ref<LanguageManager> manager_; // the manager subscribed to
    engine::EventToken token_ = 0;
    bool warned_ = false;
};

} // namespace game
