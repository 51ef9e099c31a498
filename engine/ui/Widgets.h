// UI widgets as components on scene objects. Showing and hiding a widget is activating and
// deactivating its object.
#pragma once

#include "engine/core/Event.h"
#include "engine/core/Object.h"

#include <string>

namespace engine {

// Base of every widget.
class Widget : public Component {};

// A line or block of text.
class Text : public Widget {
public:
    const std::string& GetText() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }

private:
    std::string text_;
};

// A control that raises OnClick when pressed while interactable and active in the hierarchy.
class Button : public Widget {
public:
    Event<> OnClick;
    bool Interactable = true;
    // What a click on the button does; false (and no event) when it cannot be pressed now.
    bool Press();
    bool CanPress() const;
};

} // namespace engine
