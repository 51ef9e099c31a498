// The language list: a dropdown with one option per language, opened on the active one; choosing an
// option makes its language active and stores the choice.
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/ui/Widgets.h"
#include "game/localisation/LanguageManager.h"

namespace game {

class LanguageDropdown : public engine::Behaviour {
public:
    engine::Ref<engine::Dropdown> dropdown; // the dropdown on this object, taken at start

    // Appends one option per language (its Name, or its Id when it has none) to the dropdown's options, shows
    // the active language's position without raising a change, then listens to the dropdown's changes, and to
    // the manager's LanguageChanged to show a choice made elsewhere (again without raising a change).
    void OnStart() override;

    // The language at the dropdown's current value (a position in Languages) becomes active and, on
    // success, its Id is stored under "Language". A position outside the list does nothing.
    void myDropdownValueChangedHandler(engine::Dropdown* target);

private:
    engine::ScopedConnection choice_;   // on the dropdown's changes
    engine::ScopedConnection language_; // on the manager's, so that a choice made elsewhere shows too
};

} // namespace game
