#include "engine/ui/Widgets.h"

namespace engine {

bool Button::Press() {
    if (!CanPress()) return false;
    OnClick.Raise();
    return true;
}

} // namespace engine
