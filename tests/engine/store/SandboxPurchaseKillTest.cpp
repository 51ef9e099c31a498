// No paid pack is lost or granted twice when the game is killed (SIGKILL) in a child process with the
// player's preferences file: not while the file cannot be written (a purchase is then refused, never
// taken as paid on a record kept in memory), and not at any moment of a purchase answered "pending" and
// confirmed later. The next start on the file holds every pack the game was told it paid for, once.
#include "engine/app/Application.h"
#include "engine/core/Resources.h"
#include "engine/prefs/SqliteKeyValueStore.h"
#include "tests/engine/prefs/PrefsTestSupport.h"
#include "tests/engine/store/FlakyKeyValueStore.h"
#include "tests/engine/store/SandboxStoreTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <unistd.h>

namespace engine::testing_store {
namespace {

using testing_prefs::Ack;
using testing_prefs::KillChild;

class SandboxPurchaseKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::Reset();
        Resources::SetOverride(SandboxPurchaseService::ProductsResource, Catalogue);
        // A save from an earlier run; the child process opens it again.
        SqliteKeyValueStore::Open(file_)->SetInt("UserCoin", 1000);
    }
    void TearDown() override {
        Resources::ClearOverrides();
        Application::Reset();
    }
    // The next start on the file, once what it had on record is delivered.
    std::unique_ptr<GameRun> StartAgain() {
        auto g = std::make_unique<GameRun>(SqliteKeyValueStore::Open(file_));
        g->Frames(40);
        return g;
    }

    testing_prefs::TempFolder folder_;
    std::filesystem::path file_ = folder_.Path() / "prefs.sqlite3";
};

enum class Unwritable { HeldByAnotherProgram, FailingWhileTheDialogIsUp, LockedWhileTheDialogIsUp };

// Another program holds the file in exclusive locking mode: it can be neither read nor written.
sqlite3* HoldExclusively(const std::filesystem::path& file) {
    sqlite3* holder = nullptr;
    if (sqlite3_open(file.c_str(), &holder) != SQLITE_OK ||
        sqlite3_exec(holder,
                     "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"
                     "INSERT INTO prefs VALUES('theirs', 'int', 2); COMMIT;",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        _exit(4);
    return holder;
}

// The child acknowledges 1 when the game was told nothing failed (it was paid: its pack is owed), else 0.
TEST_F(SandboxPurchaseKillTest, APurchaseWhileTheSaveCannotBeWrittenIsRefusedAndAKillLosesNothingPaid) {
    for (Unwritable how : {Unwritable::HeldByAnotherProgram, Unwritable::FailingWhileTheDialogIsUp,
                           Unwritable::LockedWhileTheDialogIsUp}) {
        SCOPED_TRACE(how == Unwritable::HeldByAnotherProgram        ? "held by another program"
                     : how == Unwritable::FailingWhileTheDialogIsUp ? "failing while the dialog is up"
                                                                    : "locked while the dialog is up");
        const int paid = KillChild(
            [&](int fd) {
                std::shared_ptr<FlakyKeyValueStore> flaky;
                std::shared_ptr<KeyValueStore> prefs;
                if (how == Unwritable::HeldByAnotherProgram) {
                    HoldExclusively(file_);
                    prefs = SqliteKeyValueStore::Open(file_);
                    if (prefs->CanSave()) _exit(5);
                } else if (how == Unwritable::LockedWhileTheDialogIsUp) {
                    prefs = SqliteKeyValueStore::Open(file_);
                } else {
                    flaky = std::make_shared<FlakyKeyValueStore>(SqliteKeyValueStore::Open(file_));
                    prefs = flaky;
                }
                GameRun g(prefs, 1000); // no delivery in this run
                g.Service->InitiatePurchase("coin1");
                if (g.Service->AwaitingAnswer()) {
                    if (flaky) flaky->WritesFail = true; // the disk filled up while the player read the price
                    // Another program takes the file's write lock (the sqlite3 shell's BEGIN EXCLUSIVE)
                    // while the player reads the price: the real store's write of the record fails.
                    sqlite3* locker = nullptr;
                    if (how == Unwritable::LockedWhileTheDialogIsUp &&
                        (sqlite3_open(file_.c_str(), &locker) != SQLITE_OK ||
                         sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK))
                        _exit(6);
                    g.Service->Buy();
                }
                g.Frames(2);
                Ack(fd, g.HeardFailure() ? 0 : 1);
                for (;;)
                    pause();
            },
            1, 0);
        ASSERT_GE(paid, 0) << "the child acknowledged nothing";
        EXPECT_EQ(paid, 0) << "refused: nothing can be paid for without its record on storage";
        auto g = StartAgain();
        EXPECT_EQ(Granted(*g->Prefs, "coin1"), paid) << "every purchase taken as paid is delivered";
        EXPECT_TRUE(g->Service->PendingProducts().empty());
        EXPECT_EQ(g->Prefs->GetInt("UserCoin"), 1000);
    }
}

enum class Moment { AfterThePendingAnswer, InsideTheConfirmedGrant, AfterTheConfirmedGrant };

// Answered "pending" (nothing granted), then confirmed: the kill lands before the confirmation, inside
// the grant that the confirmation brings (the wallet has written, the record is not yet removed), or after
// it. The pack is there exactly once at the next start.
TEST_F(SandboxPurchaseKillTest, KilledAtAnyMomentOfAPendingPurchaseItIsGrantedExactlyOnce) {
    for (Moment moment :
         {Moment::AfterThePendingAnswer, Moment::InsideTheConfirmedGrant, Moment::AfterTheConfirmedGrant}) {
        SCOPED_TRACE(static_cast<int>(moment));
        std::filesystem::remove(file_);
        const int reached = KillChild(
            [&](int fd) {
                GameRun g(SqliteKeyValueStore::Open(file_), 0);
                g.L.Answer = ProcessingResult::Pending;
                g.Buy("coin1");
                g.Frames(2);
                if (Granted(*g.Prefs, "coin1") != 0 || g.Service->PendingProducts().size() != 1) _exit(6);
                if (moment == Moment::AfterThePendingAnswer) {
                    Ack(fd, 1);
                    for (;;)
                        pause();
                }
                g.L.Answer = ProcessingResult::Complete;
                if (moment == Moment::InsideTheConfirmedGrant)
                    g.L.AfterGrant = [fd] {
                        Ack(fd, 2);
                        for (;;)
                            pause();
                    };
                g.Confirm("coin1");
                g.Frames(2);
                Ack(fd, 3);
                for (;;)
                    pause();
            },
            1, 0);
        const int expected = moment == Moment::AfterThePendingAnswer     ? 1
                             : moment == Moment::InsideTheConfirmedGrant ? 2
                                                                         : 3;
        EXPECT_EQ(reached, expected) << "killed where it was meant to be";
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            auto g = StartAgain();
            EXPECT_EQ(Granted(*g->Prefs, "coin1"), 1);
            EXPECT_TRUE(g->Service->PendingProducts().empty());
        }
    }
}

// Purchases one after another, each answered "pending" and then confirmed, each acknowledged once paid;
// the kill lands anywhere. Every paid pack is there once: the one paid for when the kill came, too, or
// not yet paid at all.
TEST_F(SandboxPurchaseKillTest, KilledAtARandomMomentOfAStreamOfPendingPurchasesEveryPaidPackIsGrantedOnce) {
    const unsigned seed = testing_prefs::KillSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterMs(0, 40);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove(file_);
        const int paid = KillChild(
            [&](int fd) {
                GameRun g(SqliteKeyValueStore::Open(file_), 0);
                for (int i = 1;; ++i) {
                    g.L.Answer = ProcessingResult::Pending;
                    g.Buy("coin1");
                    Ack(fd, i);
                    g.Frames(1); // answered "pending"
                    g.L.Answer = ProcessingResult::Complete;
                    g.Confirm("coin1");
                    g.Frames(2); // delivered again and granted
                }
            },
            1, killAfterMs(random));
        ASSERT_GE(paid, 1);
        auto g = StartAgain();
        const int granted = Granted(*g->Prefs, "coin1");
        EXPECT_TRUE(granted == paid || granted == paid + 1)
            << granted << " granted after " << paid << " paid";
        EXPECT_TRUE(g->Service->PendingProducts().empty());
    }
}

} // namespace
} // namespace engine::testing_store
