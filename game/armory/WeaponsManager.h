// The armory on the services object: every rifle of the catalogue (text resource "weapons") with its
// upgrade table, merged with the player's saved rifles and part levels, and the selected rifle.
#pragma once

#include "engine/core/Engine.h"
#include "game/armory/WeaponRecords.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace game {

class WeaponsManager : public engine::Behaviour {
public:
    // Store keys: the saved-state document, where an unreadable one is kept before it is replaced, and
    // the selected rifle's name.
    static constexpr const char* UserUpgradesKey = "UserUpgrades";
    static constexpr const char* UnreadableUserUpgradesKey = "UserUpgrades.unreadable";
    static constexpr const char* SelectedWeaponNameKey = "SelectedWeaponName";
    // The rifle selected when nothing has been saved.
    static constexpr const char* DefaultWeaponName = "Dragunov SVD";
    // The catalogue's text resource.
    static constexpr const char* Catalogue = "weapons";

    // The manager created last; empty once it is destroyed.
    static inline engine::Ref<WeaponsManager> Instance;

    // Every rifle in catalogue order; filled once, at creation, and never cleared.
    std::vector<std::unique_ptr<Weapon>> AllWeapons;
    // The saved-state document as read at creation.
    std::string SavedUserUpgrades;
    // The selected name as read at creation; not changed afterwards.
    std::string SelectedWeaponName;
    // The rifle in use; null until a selection succeeds.
    Weapon* SelectedWeapon = nullptr;

    // Creation: Instance; the saved document (default: the document of no rifles) and the saved name
    // (default DefaultWeaponName); ParseAllWeapons; SelectWeapon(SelectedWeaponName). A saved name of a
    // rifle that is not owned (left so by a reset of the saved rifles) is kept aside under
    // "SelectedWeaponName.unreadable" and DefaultWeaponName is selected instead, or the first owned
    // rifle when that one is not owned either.
    void OnCreate() override;

    // Loads the catalogue and merges SavedUserUpgrades into it, then stores the merged document, which
    // drops saved rifles that left the catalogue and adds new ones at level 0.
    // Nothing saved is lost on the way. A saved document that cannot be read is kept aside
    // (UnreadableUserUpgradesKey for the first copy, then numbered ones; see KeepAside) and logged as an
    // error; loading goes on from the catalogue's defaults. A document that reads but holds what the
    // merged one would drop (a rifle saved twice, where the first entry wins; a rifle the catalogue does
    // not know; a level or flag that does not read; a member the game does not know) is kept aside the
    // same way with a warning. A duplicate part-and-level pair or a catalogue of the wrong shape is logged
    // as an error and stops loading where it was found, without storing; the saved rifles the loaded list
    // lacks are then carried unchanged into every document written (CreateWeaponDataJson), so a purchase
    // made meanwhile keeps them.
    void ParseAllWeapons();

    // The first rifle whose Name is exactly `name`; null when none.
    Weapon* GetWeaponWithName(std::string_view name) const;
    // Selects the rifle of that name and stores the name; an unknown name changes and stores nothing.
    // Ownership is not checked.
    void SelectWeapon(std::string_view name);
    // Marks the rifle owned, stores the saved-state document, then selects it (one change). Unknown names
    // do nothing.
    // Money is the caller's business (see ArmoryRules.h).
    void WeaponPurchased(std::string_view name);
    // Sets the level of the upgrade's part on the selected rifle (whichever rifle the record belongs to)
    // and stores the saved-state document. Without a selected rifle it only warns.
    void UpgradePurchased(const WeaponUpgrade& upgrade);

    // The saved-state document, in its fixed layout:
    // {"Weapons":[ {"Name":"Dragunov SVD", "Ammo":"0", "Body":"0", "Clip":"0", "Grip":"0", "Muzzle":"0",
    // "Scope":"0", "Purchased":"true"}, {...} ]}
    // Every value is a string; quote, backslash, line feed, carriage return, tab, backspace and form
    // feed are escaped with a backslash (other control characters as \u00XX). Gives every rifle without
    // part levels all six at 0 first. After a partial catalogue load the saved entries of the rifles it
    // did not reach follow, as they were saved.
    std::string CreateWeaponDataJson();

private:
    // Reads the catalogue into AllWeapons, merging `saved`; false (logged) when it is missing or stops at
    // a fault, with AllWeapons holding the rifles read before it.
    bool ReadCatalogue(const std::map<std::string, UpgradeLevelParseHelper, std::less<>>& saved);
    // The selection at creation (see OnCreate).
    void SelectOwnedWeapon();

    // Saved entries of rifles a partial catalogue did not reach, in the document's layout.
    std::vector<std::string> carried_;
};

} // namespace game
