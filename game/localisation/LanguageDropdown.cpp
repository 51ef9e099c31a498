#include "game/localisation/LanguageDropdown.h"

#include "engine/core/Log.h"
#include "game/localisation/LanguageManager.h"

#include <string>

namespace game {

using namespace engine;

void LanguageDropdown::OnStart() {
    dropdown = Object()->GetComponent<Dropdown>();
    Dropdown* list = dropdown.Get();
    LanguageManager* manager = LanguageManager::Instance.Get();
    if (!list || !manager) {
        Log::Warning("LanguageDropdown", "Language list '" + Object()->Path() + "' has " +
                                             (list ? "no language manager" : "no dropdown") +
                                             " to work with");
        return;
    }
    // A language without a name is listed by its id (the manager logged it when it read the catalogue).
    for (const Language& language : manager->Languages)
        list->Options.push_back(language.Name.empty() ? std::to_string(language.Id) : language.Name);
    // Before the listener is attached, and without notifying: showing the choice is not a choice.
    list->SetValueWithoutNotify(manager->GetIndexOfLanguage());
    choice_ = list->OnValueChanged.GetSink().Connect(
        [this](int) { myDropdownValueChangedHandler(dropdown.Get()); });
    // A choice made elsewhere (the automation driver) shows here too, as it does on every label.
    language_ = manager->LanguageChanged().Connect([this, followed = Ref<LanguageManager>(manager)] {
        Dropdown* shown = dropdown.Get();
        LanguageManager* languages = followed.Get();
        if (shown && languages) shown->SetValueWithoutNotify(languages->GetIndexOfLanguage());
    });
}

void LanguageDropdown::myDropdownValueChangedHandler(Dropdown* target) {
    LanguageManager* manager = LanguageManager::Instance.Get();
    if (!target || !manager) return;
    const int position = target->Value();
    if (position < 0 || position >= static_cast<int>(manager->Languages.size())) {
        Log::Warning("LanguageDropdown",
                     "Language list position " + std::to_string(position) + " names no language");
        return;
    }
    manager->ChangeLanguage(manager->Languages[static_cast<size_t>(position)].Id);
}

} // namespace game
