/*
 * Tests how the weapons manager merges the catalogue with the saved document, picks a rifle, and
 * writes changes back to the store. A test puts a save into an engine's preferences first, because
 * the manager reads it while being created, and then compares the rifles, the log and the exact
 * stored text. A second engine given the stored strings plays the next start. Running through the
 * tests is one rule: saved data that cannot be used is copied under a separate key before the
 * document is replaced.
 */
#include "engine/core/Log.h"
#include "game/armory/ArmoryRules.h"
#include "tests/game/armory/ArmoryTestSupport.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace game {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using Enums::Upgrade;
using ::testing::ElementsAre;
using testing_armory::Rifle;
using testing_armory::TwoRifles;
using testing_armory::TwoRiflesSaved;
using WeaponsManagerTest = testing_armory::ArmoryTest;

// The saved-state entry of one rifle, levels in the document's order (Ammo, Body, Clip, Grip, Muzzle,
// Scope).
std::string Saved(const std::string& name, const std::array<int, 6>& levels, bool purchased) {
    // The position here is the index into `levels`, so this order must match both the callers'
    // arrays and the order the manager writes.
    const char* parts[] = {"Ammo", "Body", "Clip", "Grip", "Muzzle", "Scope"};
    std::string out = R"({"Name":")" + name + "\"";
    // Levels are written as quoted text. Saved("M24", {1, 0, 0, 0, 0, 2}, true) has "Ammo":"1"
    // right after the name and "Scope":"2" just before "Purchased":"true".
    for (int i = 0; i < 6; ++i)
        out += std::string(", \"") + parts[i] + "\":\"" + std::to_string(levels[i]) + "\"";
    // The name goes in as it stands, without JSON escaping, so this helper suits plain names only.
    return out + R"(, "Purchased":")" + (purchased ? "true" : "false") + "\"}";
}

TEST_F(WeaponsManagerTest, FirstStartSavesEveryRifleAtLevelZeroAndSelectsTheDragunov) {
    WeaponsManager* weapons = Create();
    EXPECT_EQ(WeaponsManager::Instance.Get(), weapons);
    // The member still holds the empty document, while the store already has both rifles: saving
    // does not update it.
    EXPECT_EQ(weapons->SavedUserUpgrades, R"({"Weapons":[  ]})");
    // Exactly these two keys: a first start has nothing to set aside, so there is no
    // "UserUpgrades.unreadable".
    EXPECT_THAT(e.Prefs().Keys(), ElementsAre("SelectedWeaponName", "UserUpgrades"));
    EXPECT_EQ(e.Prefs().GetString("UserUpgrades"), TwoRiflesSaved);
    EXPECT_EQ(e.Prefs().GetString("SelectedWeaponName"), "Dragunov SVD");
    ASSERT_NE(weapons->SelectedWeapon, nullptr);
    // The selection points at the object that AllWeapons owns, not at a copy, so a change made
    // through either is seen by both.
    EXPECT_EQ(weapons->SelectedWeapon, weapons->AllWeapons.at(0).get());
    for (const auto& rifle : weapons->AllWeapons) {
        // Checked before the levels are dereferenced; reading through an empty optional would be
        // undefined.
        ASSERT_TRUE(rifle->UpgradeLevels) << rifle->Name;
        EXPECT_EQ(rifle->UpgradeLevels->size(), 6u) << rifle->Name;
        for (auto [part, level] : *rifle->UpgradeLevels)
            EXPECT_EQ(level, 0) << rifle->Name;
    }
    EXPECT_EQ(weapons->AllWeapons[1]->Damage(), 90); // no upgrade bought: the base value
}

TEST_F(WeaponsManagerTest, TheSavedDocumentEscapesNamesAndReadsThemBack) {
    // The name holds a quote, a backslash, a tab and a line feed (escaped in the catalogue's JSON).
    const std::string name = "Q\"uo\\te\t\n";
    // In a raw string the backslashes reach the JSON parser untouched, and the parser turns each
    // pair such as \t into one character. The result must equal `name`, which the C++ compiler
    // unescaped.
    const std::string catalogue =
        R"({"Weapons": [)" + Rifle(R"(Q\"uo\\te\t\n)", R"("Price": 5, "Purchased": false,)") + "]}";
    WeaponsManager* weapons = Create(catalogue);
    ASSERT_EQ(weapons->AllWeapons.size(), 1u);
    EXPECT_EQ(weapons->AllWeapons[0]->Name, name);
    // The lookup takes the decoded name, and the purchase triggers the save whose escaping is
    // checked next.
    weapons->WeaponPurchased(name);
    const std::string saved = e.Prefs().GetString("UserUpgrades");
    EXPECT_EQ(saved,
              R"({"Weapons":[ {"Name":"Q\"uo\\te\t\n", "Ammo":"0", "Body":"0", "Clip":"0", "Grip":"0", )"
              R"("Muzzle":"0", "Scope":"0", "Purchased":"true"} ]})");

    // The next start finds the rifle under its name again.
    engine::Engine next;
    // Only these two strings pass from one engine to the other, as they would between two runs.
    next.Prefs().SetString("UserUpgrades", saved);
    next.Prefs().SetString("SelectedWeaponName", name);
    WeaponsManager* again = Create(catalogue, next);
    // A selection exists only if the name read from the catalogue matches the one in the store
    // character for character.
    ASSERT_NE(again->SelectedWeapon, nullptr);
    EXPECT_TRUE(again->SelectedWeapon->Purchased);
    // Reading and writing once more gives the same text, so backslashes do not pile up from start
    // to start.
    EXPECT_EQ(next.Prefs().GetString("UserUpgrades"), saved);
}

TEST_F(WeaponsManagerTest, SavedStateIsMergedAndRiflesThatLeftTheCatalogueAreDropped) {
    // Bare and quoted numbers and flags both read; "Old Rifle" is no longer sold; the M24 is new.
    const std::string saved = R"({"Weapons": [
        {"Name": "Old Rifle", "Ammo": "4", "Purchased": "true"},
        {"Name": "Dragunov SVD", "Ammo": "2", "Body": 1, "Clip": "0", "Grip": "3", "Muzzle": 0, "Scope": "2",
         "Purchased": false}]})";
    // Must come before Create, which reads the save while it builds the manager.
    e.Prefs().SetString("UserUpgrades", saved);
    WeaponsManager* weapons = Create();
    ASSERT_EQ(weapons->AllWeapons.size(), 2u);
    const Weapon& dragunov = *weapons->AllWeapons[0];
    const Weapon& m24 = *weapons->AllWeapons[1];
    // The catalogue offers this rifle scope upgrades only, yet the saved levels of its other parts
    // are kept, not reset to 0.
    EXPECT_EQ(*dragunov.UpgradeLevels, (std::map<Upgrade, std::int32_t>{{Upgrade::Ammo, 2},
                                                                        {Upgrade::Body, 1},
                                                                        {Upgrade::Clip, 0},
                                                                        {Upgrade::Grip, 3},
                                                                        {Upgrade::Muzzle, 0},
                                                                        {Upgrade::Scope, 2}}));
    EXPECT_FALSE(dragunov.Purchased); // the save overrides the catalogue
    // Scope level 2 on the base range: 1000 + 50 + 60.
    EXPECT_EQ(dragunov.Range(), 1110);
    EXPECT_FALSE(m24.Purchased);
    EXPECT_EQ(weapons->GetWeaponWithName("Old Rifle"), nullptr);
    // The rewritten document follows the catalogue's order, quotes every level and flag, and gives
    // the new M24 an entry at level zero.
    EXPECT_EQ(e.Prefs().GetString("UserUpgrades"),
              R"({"Weapons":[ )" + Saved("Dragunov SVD", {2, 1, 0, 3, 0, 2}, false) + ", " +
                  Saved("M24", {0, 0, 0, 0, 0, 0}, false) + " ]}");
    // The dropped rifle's entry survives in the copy kept aside.
    EXPECT_EQ(e.Prefs().GetString("UserUpgrades.unreadable"), saved);
}

TEST_F(WeaponsManagerTest, SelectionAndPurchasesAreStoredAtOnce) {
    WeaponsManager* weapons = Create();
    Weapon* dragunov = weapons->GetWeaponWithName("Dragunov SVD");
    Weapon* m24 = weapons->GetWeaponWithName("M24");
    ASSERT_TRUE(dragunov && m24);
    EXPECT_EQ(weapons->GetWeaponWithName("m24"), nullptr); // names are case-sensitive

    // With the store emptied, any key found later was written by the calls in between. The rifles
    // in memory keep their state.
    e.Prefs().DeleteAll();
    // An unknown name changes neither the selection nor the store, and it is not treated as an
    // error.
    weapons->SelectWeapon("Nope");
    weapons->WeaponPurchased("Nope");
    EXPECT_EQ(weapons->SelectedWeapon, dragunov);
    EXPECT_TRUE(e.Prefs().Keys().empty());

    // Ownership is the screen's business: selection does not check it.
    weapons->SelectWeapon("M24");
    EXPECT_EQ(weapons->SelectedWeapon, m24);
    EXPECT_EQ(e.Prefs().GetString("SelectedWeaponName"), "M24");
    // Selecting writes the name alone; the upgrades document is left to purchases.
    EXPECT_FALSE(e.Prefs().HasKey("UserUpgrades"));

    // Back to the Dragunov first, so that the purchase below can be seen to move the selection by
    // itself.
    weapons->SelectWeapon("Dragunov SVD");
    weapons->WeaponPurchased("M24");
    EXPECT_TRUE(m24->Purchased);
    // Buying a rifle also selects it and stores both keys.
    EXPECT_EQ(weapons->SelectedWeapon, m24);
    EXPECT_EQ(e.Prefs().GetString("SelectedWeaponName"), "M24");
    EXPECT_EQ(e.Prefs().GetString("UserUpgrades"), R"({"Weapons":[ )" +
                                                       Saved("Dragunov SVD", {0, 0, 0, 0, 0, 0}, true) +
                                                       ", " + Saved("M24", {0, 0, 0, 0, 0, 0}, true) + " ]}");

    // An upgrade lands on the selected rifle, whichever rifle its record came from.
    weapons->UpgradePurchased(dragunov->WeaponUpgrades.at(Upgrade::Scope).at(2));
    EXPECT_EQ(m24->LevelOf(Upgrade::Scope), 2);
    EXPECT_EQ(dragunov->LevelOf(Upgrade::Scope), 0);
    // The M24's ammo is at 0, so the next upgrade is level 1 with 8 damage: 90 + 8 = 98. Its scope
    // level adds nothing, as there is no table for it.
    weapons->UpgradePurchased(*NextUpgrade(*m24, Upgrade::Ammo));
    EXPECT_EQ(m24->Damage(), 98);
    EXPECT_EQ(e.Prefs().GetString("UserUpgrades"), R"({"Weapons":[ )" +
                                                       Saved("Dragunov SVD", {0, 0, 0, 0, 0, 0}, true) +
                                                       ", " + Saved("M24", {1, 0, 0, 0, 0, 2}, true) + " ]}");
}

TEST_F(WeaponsManagerTest, ASavedNameOfNoRifleLeavesNoSelectionSilently) {
    e.Prefs().SetString("SelectedWeaponName", "Retired Rifle");
    LogCapture log;
    WeaponsManager* weapons = Create();
    // The unknown name stays as it was, in the member and in the store. Callers must be ready for
    // a null selection next to a name that is not empty.
    EXPECT_EQ(weapons->SelectedWeaponName, "Retired Rifle");
    EXPECT_EQ(weapons->SelectedWeapon, nullptr);
    EXPECT_EQ(e.Prefs().GetString("SelectedWeaponName"), "Retired Rifle");
    // A saved rifle that exists but is not owned does get a warning; a name that matches no rifle
    // does not.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(WeaponsManagerTest, CatalogueFaultsStopLoadingWithAnErrorAndLeaveTheSavedRiflesAlone) {
    const std::string save = R"({"Weapons":[ )" + Saved("Dragunov SVD", {1, 0, 0, 0, 0, 3}, true) + " ]}";
    struct Case {
        const char* What;
        std::string Save;
        std::optional<std::string> Catalogue; // none: there is no "weapons" resource
        size_t Rifles;                        // read before loading stopped
        const char* Logged;
    };
    // In the first row the Dragunov loads, then the M24's third upgrade repeats ammo level 1. The
    // M24 is dropped whole, which leaves one rifle. The index in "rifle 1 is not an object" counts
    // from zero, so it means the second entry.
    const Case cases[] = {
        {"a part and level given twice", save,
         R"({"Weapons": [)" + Rifle("Dragunov SVD", "") + ", " +
             Rifle("M24", "",
                   R"({"Type": 1, "Level": 1}, {"Type": 2, "Level": 1}, {"Type": 1, "Level": 1})") +
             "]}",
         1, "repeats level 1 of Ammo"},
        {"no catalogue", save, std::nullopt, 0, "missing"},
        {"a catalogue that is not JSON", save, R"({"Weapons": [)", 0, "not JSON"},
        {"a rifle that is not an object", save, R"({"Weapons": [)" + Rifle("Dragunov SVD", "") + ", 7]}", 1,
         "rifle 1 is not an object"},
    };
    // An existing but empty directory makes the "weapons" resource impossible to find once no
    // override is set.
    const auto emptyRoot = std::filesystem::temp_directory_path() / "longshot-armory-no-resources";
    std::filesystem::create_directories(emptyRoot);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        engine::Engine fresh;
        fresh.Prefs().SetString("UserUpgrades", c.Save);
        // Overrides belong to Resources and not to an engine, so a fresh engine alone would still
        // see the catalogue of the row before.
        engine::Resources::ClearOverrides();
        engine::Resources::SetRoot(c.Catalogue ? root_ : emptyRoot);
        LogCapture log;
        // Create would install an override, so the row without a catalogue has to build its
        // manager by hand below.
        WeaponsManager* weapons = c.Catalogue ? Create(*c.Catalogue, fresh) : nullptr;
        if (!c.Catalogue)
            fresh.Build([&] { weapons = fresh.CreateObject("MainScripts")->AddComponent<WeaponsManager>(); });
        EXPECT_EQ(weapons->AllWeapons.size(), c.Rifles);
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.Logged))
            << (log.Lines().empty() ? "" : log.Lines()[0].Text);
        // The save must be the same text as before. Writing out the rifles read so far would lose
        // the upgrades of those that were not reached.
        EXPECT_EQ(fresh.Prefs().GetString("UserUpgrades"), c.Save);
        // Nothing was replaced, so no copy is needed either.
        EXPECT_FALSE(fresh.Prefs().HasKey("UserUpgrades.unreadable"));
    }
}

TEST_F(WeaponsManagerTest, ARifleListedTwiceInTheCatalogueIsKeptAndSavedOnce) {
    // Saved twice, the document could not be read at the next start.
    LogCapture log;
    WeaponsManager* weapons = Create(R"({"Weapons": [)" + Rifle("Dragunov SVD", R"("BaseDamage": 70,)") +
                                     ", " + Rifle("Dragunov SVD", R"("BaseDamage": 99,)") + "]}");
    ASSERT_EQ(weapons->AllWeapons.size(), 1u);
    // The first listing wins: 70, not 99.
    EXPECT_EQ(weapons->AllWeapons[0]->BaseDamage, 70);
    // A repeated rifle is a warning and loading goes on, unlike a repeated upgrade level, which
    // stops it with an error.
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"Dragunov SVD\" twice"));
    EXPECT_EQ(e.Prefs().GetString("UserUpgrades"),
              R"({"Weapons":[ )" + Saved("Dragunov SVD", {0, 0, 0, 0, 0, 0}, false) + " ]}");
}

TEST_F(WeaponsManagerTest, AnUnreadableSaveIsKeptAsideLoggedAndReplacedByTheDefaults) {
    // The texts fail at different depths: broken JSON, an array at the top, "Weapons" holding a
    // string, and an entry that is a string instead of an object.
    const char* unreadable[] = {
        R"({"Weapons":[ {"Name":"Dragunov SVD", "Ammo":"3)", // cut short
        R"([{"Name": "Dragunov SVD"}])",                     // not the document's shape
        R"({"Weapons": "Dragunov SVD"})",
        R"({"Weapons": [ "Dragunov SVD" ]})",
    };
    for (const char* text : unreadable) {
        SCOPED_TRACE(text);
        engine::Engine fresh;
        fresh.Prefs().SetString("UserUpgrades", text);
        LogCapture log;
        WeaponsManager* weapons = Create(TwoRifles(), fresh);
        // The copy is the exact text that was stored, so nothing in it is lost when the defaults
        // are written over the main key.
        EXPECT_EQ(fresh.Prefs().GetString("UserUpgrades.unreadable"), text);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "UserUpgrades.unreadable"));
        EXPECT_EQ(fresh.Prefs().GetString("UserUpgrades"), TwoRiflesSaved);
        ASSERT_NE(weapons->SelectedWeapon, nullptr);
        // Ownership comes from the catalogue here, which marks the Dragunov as purchased.
        EXPECT_TRUE(weapons->SelectedWeapon->Purchased);
    }
}

TEST_F(WeaponsManagerTest, PurchasesAfterAPartialCatalogueKeepTheSavedRiflesItDidNotReach) {
    // The catalogue stops after the Dragunov: the M24 saved upgraded and owned must survive purchases.
    const std::string m24 = Saved("M24", {1, 0, 0, 0, 0, 2}, true);
    e.Prefs().SetString("UserUpgrades", R"({"Weapons":[ )" + Saved("Dragunov SVD", {0, 0, 0, 0, 0, 0}, true) +
                                            ", " + m24 + " ]}");
    // The bare 7 is not a rifle, so loading stops there with only the Dragunov in the list.
    WeaponsManager* weapons = Create(
        R"({"Weapons": [)" +
        Rifle("Dragunov SVD", R"("Purchased": true,)", R"({"Type": 4, "Level": 1, "Range": 5})") + ", 7]}");
    ASSERT_EQ(weapons->AllWeapons.size(), 1u);
    // The Dragunov is already owned; what counts is the write this call triggers.
    weapons->WeaponPurchased("Dragunov SVD");
    // The saved M24 entry is carried over behind the rifles that were loaded, although the manager
    // has no weapon object for it.
    EXPECT_EQ(e.Prefs().GetString("UserUpgrades"),
              R"({"Weapons":[ )" + Saved("Dragunov SVD", {0, 0, 0, 0, 0, 0}, true) + ", " + m24 + " ]}");
    // A second write must carry the M24 along again, so one purchase may not use up the kept
    // entry.
    weapons->UpgradePurchased(weapons->AllWeapons[0]->WeaponUpgrades.at(Upgrade::Scope).at(1));
    const std::string stored = e.Prefs().GetString("UserUpgrades");
    EXPECT_EQ(stored,
              R"({"Weapons":[ )" + Saved("Dragunov SVD", {0, 0, 0, 0, 0, 1}, true) + ", " + m24 + " ]}");

    // With the whole catalogue back, the M24 is found as it was saved.
    engine::Engine next;
    next.Prefs().SetString("UserUpgrades", stored);
    WeaponsManager* again = Create(TwoRifles(), next);
    const Weapon* rifle = again->GetWeaponWithName("M24");
    ASSERT_NE(rifle, nullptr);
    EXPECT_TRUE(rifle->Purchased);
    EXPECT_EQ(rifle->LevelOf(Upgrade::Ammo), 1);
    EXPECT_EQ(rifle->LevelOf(Upgrade::Scope), 2);
    // Both saved rifles are in the full catalogue, so no entry is left over to set aside.
    EXPECT_FALSE(next.Prefs().HasKey("UserUpgrades.unreadable"));
}

TEST_F(WeaponsManagerTest, ARifleSavedTwiceKeepsTheFirstEntryAndTheDocumentOnceAside) {
    // The two M24 entries disagree: the first is owned with ammo at 1, the last is not owned and
    // at zero. Letting the last one win would take the rifle and its upgrade away.
    const std::string saved = R"({"Weapons":[ )" + Saved("M24", {1, 0, 0, 0, 0, 0}, true) + ", " +
                              Saved("Dragunov SVD", {0, 0, 0, 0, 0, 3}, true) + ", " +
                              Saved("M24", {0, 0, 0, 0, 0, 0}, false) + " ]}";
    e.Prefs().SetString("UserUpgrades", saved);
    e.Prefs().SetString("SelectedWeaponName", "M24");
    LogCapture log;
    WeaponsManager* weapons = Create();
    ASSERT_EQ(weapons->AllWeapons.size(), 2u);
    ASSERT_NE(weapons->SelectedWeapon, nullptr);
    EXPECT_EQ(weapons->SelectedWeapon->Name, "M24");
    EXPECT_TRUE(weapons->SelectedWeapon->Purchased);
    EXPECT_EQ(weapons->SelectedWeapon->LevelOf(Upgrade::Ammo), 1);
    EXPECT_EQ(weapons->GetWeaponWithName("Dragunov SVD")->LevelOf(Upgrade::Scope), 3);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"M24\" is saved twice"));
    // The document could be read, so this stays a warning; errors are for saves that cannot be
    // read at all.
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    EXPECT_EQ(e.Prefs().GetString("UserUpgrades.unreadable"), saved);
    const std::string stored = e.Prefs().GetString("UserUpgrades");
    // Catalogue order again: the Dragunov moves to the front although it was saved second, and the
    // M24 appears once.
    EXPECT_EQ(stored, R"({"Weapons":[ )" + Saved("Dragunov SVD", {0, 0, 0, 0, 0, 3}, true) + ", " +
                          Saved("M24", {1, 0, 0, 0, 0, 0}, true) + " ]}");

    // The next start reads the rewritten document and keeps nothing more aside.
    engine::Engine next;
    next.Prefs().SetString("UserUpgrades", stored);
    next.Prefs().SetString("UserUpgrades.unreadable", saved);
    Create(TwoRifles(), next);
    // There is no "UserUpgrades.unreadable-2". A document that still held the repeated entry would
    // add another copy at each start.
    EXPECT_EQ(next.Prefs().Keys(),
              (std::vector<std::string>{"SelectedWeaponName", "UserUpgrades", "UserUpgrades.unreadable"}));
}

TEST_F(WeaponsManagerTest, AfterAnUnreadableSaveAnOwnedRifleIsSelectedAndEveryCopyIsKept) {
    e.Prefs().SetString("SelectedWeaponName", "M24"); // owned before the save was damaged
    // Cut off after the M24's name, so its ownership is lost and the catalogue's flag, not
    // purchased, applies.
    e.Prefs().SetString("UserUpgrades", "{\"Weapons\":[ {\"Name\":\"M24\"");
    LogCapture log;
    WeaponsManager* weapons = Create();
    ASSERT_NE(weapons->SelectedWeapon, nullptr);
    // The stored selection names a rifle that is no longer owned, so the manager moves to the
    // owned Dragunov and stores that name in its place.
    EXPECT_EQ(weapons->SelectedWeapon->Name, "Dragunov SVD");
    EXPECT_TRUE(weapons->SelectedWeapon->Purchased);
    EXPECT_EQ(e.Prefs().GetString("SelectedWeaponName"), "Dragunov SVD");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"M24\" is not owned"));

    // A second damaged start keeps its own copy beside the first.
    e.Prefs().SetString("UserUpgrades", "garbage");
    // The same engine is used again, so its store already holds the first copy when this manager
    // loads.
    Create();
    EXPECT_EQ(e.Prefs().GetString("UserUpgrades.unreadable"), "{\"Weapons\":[ {\"Name\":\"M24\"");
    // The plain key is taken, so the new copy goes to a numbered one and the older copy is not
    // overwritten.
    EXPECT_EQ(e.Prefs().GetString("UserUpgrades.unreadable-2"), "garbage");
    EXPECT_EQ(e.Prefs().GetString("UserUpgrades"), TwoRiflesSaved);
}

TEST_F(WeaponsManagerTest, SavedValuesTheGameCannotUseAreKeptAsideBeforeTheyAreReplaced) {
    struct Case {
        const char* What;
        std::string Entry; // beside a readable Dragunov entry
        const char* Logged;
    };
    // The JSON is valid in all these rows; a single value or name in it is unusable. The logged
    // text shows how the value was written: "1e30" in quotes when it was text, 1e+30 bare when it
    // was a number.
    const Case cases[] = {
        {"a level in words", R"({"Name":"M24", "Ammo":"two", "Purchased":"true"})", "Ammo \"two\""},
        {"a level beyond an int", R"({"Name":"M24", "Scope":"1e30", "Purchased":"true"})", "Scope \"1e30\""},
        {"a bare level beyond an int", R"({"Name":"M24", "Body":1e30, "Purchased":"true"})", "Body 1e+30"},
        {"a flag that is no flag", R"({"Name":"M24", "Purchased":"yes"})", "Purchased \"yes\""},
        {"a rifle the catalogue does not know", R"({"Name":"Old Rifle", "Purchased":"true"})",
         "\"Old Rifle\" is not in the catalogue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        engine::Engine fresh;
        const std::string saved =
            R"({"Weapons":[ )" + Saved("Dragunov SVD", {0, 0, 0, 0, 0, 0}, true) + ", " + c.Entry + " ]}";
        fresh.Prefs().SetString("UserUpgrades", saved);
        // A copy is already in place, so the one made in this run has to go to the key ending in
        // -2.
        fresh.Prefs().SetString("UserUpgrades.unreadable", "an older copy");
        LogCapture log;
        Create(TwoRifles(), fresh);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, c.Logged));
        EXPECT_EQ(fresh.Prefs().GetString("UserUpgrades.unreadable"), "an older copy");
        EXPECT_EQ(fresh.Prefs().GetString("UserUpgrades.unreadable-2"), saved);
        // Only that the document was rewritten is checked, not what took the place of the unusable
        // value.
        EXPECT_NE(fresh.Prefs().GetString("UserUpgrades"), saved);
    }
    // A document that reads whole is not copied.
    engine::Engine clean;
    // This is the text the manager itself writes for these two rifles, so it holds nothing that
    // would have to be dropped or replaced.
    clean.Prefs().SetString("UserUpgrades", TwoRiflesSaved);
    Create(TwoRifles(), clean);
    EXPECT_FALSE(clean.Prefs().HasKey("UserUpgrades.unreadable"));
}

} // namespace
} // namespace game
