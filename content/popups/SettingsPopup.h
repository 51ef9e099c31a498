// The settings popup template and the armory and sound managers of the services object.
#pragma once

namespace engine {
class Engine;
class GameObject;
} // namespace engine

namespace content {

// Template path of the settings popup.
inline constexpr const char* SettingsPopupPath = "Popups/SettingsPopup";

// Adds to the services object: WeaponsManager; SoundManager with its three sources as children, "Theme"
// (the menu theme, looping, playing from the start), "City" (the street, looping) and "Shoot" (the shot);
// and SettingsManager. Call it inside the services object's build, after the campaign managers.
void AddArmoryAndSoundManagers(engine::GameObject* services);

// Registers "Popups/SettingsPopup": a popup of its own canvas (or under the given parent) with the music,
// effects and blood sliders, the language list ("Popup/Panel/LanguageDropdown", a LanguageDropdown) and a
// close button, run by SettingsPopupController. Every fixed label carries a LanguageItem.
void RegisterSettingsTemplates(engine::Engine& e);

} // namespace content
