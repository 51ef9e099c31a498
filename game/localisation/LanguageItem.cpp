#include "game/localisation/LanguageItem.h"

#include "engine/core/Log.h"
#include "engine/ui/Widgets.h"

namespace game {

using namespace engine;

void LanguageItem::OnCreate() {
    // A label instantiated during a frame is drawn before its start; it already shows its word then.
    // (A label given its Id only after it was added, outside a build, waits for its start.)
    if (LanguageManager::Instance && !Id.empty()) UpdateText();
}

void LanguageItem::OnStart() {
    UpdateText();
    if (LanguageManager* manager = LanguageManager::Instance.Get())
        language_ = manager->LanguageChanged().Connect(this, &LanguageItem::UpdateText);
}

void LanguageItem::UpdateText() {
    Text* text = Object()->GetComponent<Text>();
    if (!text) return WarnOnce("has no text widget");
    LanguageManager* manager = LanguageManager::Instance.Get();
    if (!manager) return WarnOnce("has no language manager to take its word from");
    // A missing word shows its key; the manager logs it.
    std::string word = manager->Word(Id);
    if (text->GetText() != word) text->SetText(std::move(word));
}

void LanguageItem::WarnOnce(const std::string& why) {
    if (warned_) return;
    warned_ = true;
    Log::Warning("LanguageItem", "Label '" + Object()->Path() + "' " + why + "; its text is left as it is");
}

} // namespace game
