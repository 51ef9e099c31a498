#include "game/localisation/LanguageItem.h"

#include "engine/core/Log.h"
#include "engine/ui/Widgets.h"

namespace game {

using namespace engine;

void LanguageItem::OnStart() {
    UpdateText();
    manager_ = LanguageManager::Instance;
    if (LanguageManager* manager = manager_.Get())
        token_ = manager->LanguageChanged.Subscribe(this, &LanguageItem::UpdateText);
}

void LanguageItem::OnDestroy() {
    if (LanguageManager* manager = manager_.Get()) manager->LanguageChanged.Unsubscribe(token_);
    token_ = 0;
}

void LanguageItem::UpdateText() {
    Text* text = Object()->GetComponent<Text>();
    if (!text) return WarnOnce("has no text widget");
    LanguageManager* manager = LanguageManager::Instance.Get();
    if (!manager || !manager->ActiveLanguage) return WarnOnce("has no active language to take its word from");
    const auto& words = manager->ActiveLanguage->Words;
    auto word = words.find(Id);
    if (word == words.end())
        return WarnOnce("names word \"" + Id + "\", which language " +
                        std::to_string(manager->ActiveLanguage->Id) + " lacks");
    text->SetText(word->second);
}

void LanguageItem::WarnOnce(const std::string& why) {
    if (warned_) return;
    warned_ = true;
    Log::Warning("Label '" + Object()->Path() + "' " + why + "; its text is left as it is");
}

} // namespace game
