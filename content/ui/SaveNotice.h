// The small line shown at the bottom of every screen while progress cannot be saved (the preferences
// file is busy, forbidden or read-only), and the frame's chance for the store to take its file up again.
#pragma once

#include "engine/core/Engine.h"

namespace content::ui {

class SaveNotice : public engine::Behaviour {
public:
    static constexpr const char* Message = "Progress cannot be saved right now"; // before any language
    static constexpr const char* MessageWord = "CannotSave";                     // its word key

    // Shown exactly while the engine's store cannot save; set by MakeSaveNotice.
    engine::GameObject* Banner = nullptr;

    void OnUpdate() override;
};

// Creates the notice on a persistent canvas above every screen, shown at once if the store cannot save.
// Call once, after the store is set.
engine::GameObject* MakeSaveNotice(engine::Engine& e);

} // namespace content::ui
