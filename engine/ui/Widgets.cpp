#include "engine/ui/Widgets.h"

namespace engine {

bool Button::CanPress() const { return Interactable && Object() && Object()->ActiveInHierarchy(); }

bool Button::Press() {
    if (!CanPress()) return false;
    OnClick.Raise();
    return true;
}

} // namespace engine
