#include "game/screens/MainMenu.h"

namespace game {

void MainMenuController::OnStart() {
    engine::Time::SetScale(1);
    if (engine::GameObject* back = BackBtn.Get()) back->SetActive(false);
}

} // namespace game
