/*
 * Checks that unreadable preference text is put aside under a free key derived from its own,
 * "<key>.unreadable" and then "-2", and that text already kept is found again instead of stored
 * twice.
 */
#include "game/common/Prefs.h"

#include "engine/core/MemoryKeyValueStore.h"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(KeepAside, EachDifferentTextGetsItsOwnCopyAndNoCopyIsEverOverwritten) {
    engine::MemoryKeyValueStore store;
    EXPECT_EQ(KeepAside(store, "UserUpgrades", "first"), "UserUpgrades.unreadable");
    EXPECT_EQ(KeepAside(store, "UserUpgrades", "second"), "UserUpgrades.unreadable-2");
    // The same text again is already kept: nothing new is written.
    EXPECT_EQ(KeepAside(store, "UserUpgrades", "first"), "UserUpgrades.unreadable");
    // The search goes on past a first copy that differs, so "second" is found under "-2" and no
    // "-3" is made.
    EXPECT_EQ(KeepAside(store, "UserUpgrades", "second"), "UserUpgrades.unreadable-2");
    EXPECT_EQ(store.GetString("UserUpgrades.unreadable"), "first");
    EXPECT_EQ(store.GetString("UserUpgrades.unreadable-2"), "second");
    EXPECT_FALSE(store.HasKey("UserUpgrades.unreadable-3"));
}

TEST(KeepAside, ACopyKeptUnderAnotherTypeOrAsEmptyTextIsNotTakenForANewOne) {
    engine::MemoryKeyValueStore store;
    // An integer 7 is not the text "7": the key counts as taken, keeps its number, and the text
    // moves on to "-2".
    store.SetInt("UserEnergy.unreadable", 7);
    EXPECT_EQ(KeepAside(store, "UserEnergy", "7"), "UserEnergy.unreadable-2");
    EXPECT_EQ(store.GetInt("UserEnergy.unreadable"), 7);
    // Empty text is stored like any other, so its key is occupied and "x" has to take the next
    // one.
    EXPECT_EQ(KeepAside(store, "PrevDatee", ""), "PrevDatee.unreadable");
    EXPECT_EQ(KeepAside(store, "PrevDatee", "x"), "PrevDatee.unreadable-2");
}

} // namespace
} // namespace game
