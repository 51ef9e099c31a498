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
    std::string Id; // content: key of the word shown, matched exactly

    // UpdateText when the manager exists already, so that a label made during a frame is never drawn
    // with its template's text.
    void OnCreate() override;
    // UpdateText, then follows LanguageChanged of LanguageManager::Instance.
    void OnStart() override;

    // Sets the text widget to the active language's word (LanguageManager::Word: a missing word shows
    // as its key, logged once). With no manager or no text widget the text stays as it is and a
    // warning is logged, once per label.
    void UpdateText();

private:
    void WarnOnce(const std::string& why);

    engine::ScopedConnection language_; // on the manager's changes
    bool warned_ = false;
};

} // namespace game
