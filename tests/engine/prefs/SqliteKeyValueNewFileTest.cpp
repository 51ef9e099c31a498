// A store opened where no file exists yet makes one: cheaply (no journal, no sync per step), and so that a
// kill at any moment of it leaves a next start that opens cleanly and keeps every value set after it.
#include "engine/core/Log.h"
#include "engine/prefs/SqliteKeyValueStore.h"
#include "tests/engine/prefs/PrefsTestSupport.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace engine {
namespace {
namespace fs = std::filesystem;
using testing_prefs::AsideFiles;
using testing_prefs::ForwardingVfs;
using testing_prefs::Query;
using testing_prefs::TempFolder;
using testing_prefs::WriteBytes;
using Rows = std::vector<std::vector<std::string>>;

fs::path WithSuffix(fs::path file, const char* suffix) {
    return file += suffix;
}

// Opens the store as a start would and checks that it took the file up without a complaint, wrote
// nothing aside, and that a value set now is read back by the next start.
void ExpectCleanStart(const fs::path& file, int round) {
    SCOPED_TRACE("start after kill point " + std::to_string(round));
    {
        LogCapture capture;
        auto store = SqliteKeyValueStore::Open(file);
        EXPECT_EQ(capture.Count(LogLevel::Error), 0u);
        EXPECT_EQ(capture.Count(LogLevel::Warning), 0u);
        EXPECT_TRUE(store->CanSave());
        store->SetInt("next", round);
    }
    EXPECT_TRUE(AsideFiles(file).empty());
    EXPECT_EQ(SqliteKeyValueStore::Open(file)->GetInt("next", -1), round);
}

// The child stops at its `stopAt`-th write, truncation or sync that SQLite makes, without making it, as a
// kill there would; a child that gets past every one of them has set "first" and exits normally.
TEST(SqliteKeyValueNewFile, AKillAtEveryWriteOrSyncOfTheSetUpLeavesAFileTheNextStartTakesUp) {
    TempFolder folder;
    bool finished = false;
    for (int stopAt = 0; !finished && stopAt < 200; ++stopAt) {
        fs::remove_all(folder.Path() / "data");
        const fs::path data = folder.Path() / "data" / "prefs.sqlite3";
        const pid_t pid = fork();
        if (pid == 0) {
            std::atomic<int> seen = 0;
            ForwardingVfs vfs("longshot-kill-at", [&](const ForwardingVfs::Call&) {
                if (seen++ == stopAt) std::raise(SIGKILL);
            });
            {
                auto store = SqliteKeyValueStore::Open(data);
                store->SetInt("first", 7);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ASSERT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << status;
        if (finished) {
            EXPECT_EQ(SqliteKeyValueStore::Open(data)->GetInt("first", -1), 7);
        }
        ExpectCleanStart(data, stopAt);
    }
    EXPECT_TRUE(finished) << "the child never got through its set-up";
}

// What a kill between the store's own steps can leave: the file being made (cut short, or whole but
// not yet named), or the named file with the one it was made from still beside it.
TEST(SqliteKeyValueNewFile, WhatAKilledSetUpLeftBesideTheFileIsCleanedUpAndNeverTakenForTheSave) {
    struct Case {
        const char* Name;
        bool FileNamed;    // the made file reached its name
        const char* Bytes; // of the file being made; null: a whole, empty store
    };
    const Case cases[] = {
        {"cut short", false, "SQLite format 3\0\4\0\1\1"},
        {"whole, not named", false, nullptr},
        {"named, still beside", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder folder;
        const fs::path file = folder.Path() / "prefs.sqlite3";
        const fs::path building = WithSuffix(file, ".new");
        if (c.Bytes) {
            WriteBytes(building, std::string(c.Bytes, 20));
        } else {
            SqliteKeyValueStore::Open(building)->SetInt("unrelated", 1);
            ASSERT_FALSE(fs::exists(WithSuffix(building, "-wal")));
        }
        if (c.FileNamed) fs::copy_file(building, file);
        ExpectCleanStart(file, 0);
        EXPECT_FALSE(fs::exists(building));
        // Only a file that reached its name is a save; one still being made holds nothing of the player's.
        EXPECT_EQ(SqliteKeyValueStore::Open(file)->HasKey("unrelated"), c.FileNamed);
    }
}

// Another start making the file at the same moment holds the file being made: this one leaves it alone
// and opens the file the ordinary way.
TEST(SqliteKeyValueNewFile, AFileAnotherStartIsMakingIsLeftToIt) {
    TempFolder folder;
    const fs::path file = folder.Path() / "prefs.sqlite3";
    const fs::path building = WithSuffix(file, ".new");
    WriteBytes(building, "");
    const int fd = ::open(building.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ExpectCleanStart(file, 3);
    EXPECT_TRUE(fs::exists(building));
    ::close(fd);
    // Once it is let go, the next start clears it away.
    ExpectCleanStart(file, 4);
    EXPECT_FALSE(fs::exists(building));
}

// Making a new file costs no SQLite sync (the one it takes, of the file, is the store's own), and the file
// comes out as the store always sets it up: WAL journal, small pages, the table.
TEST(SqliteKeyValueNewFile, ANewFileIsMadeWithoutASqliteSyncInWalModeWithSmallPages) {
    TempFolder folder;
    const fs::path file = folder.Path() / "prefs.sqlite3";
    {
        testing_prefs::SyncCounter counter;
        auto store = SqliteKeyValueStore::Open(file);
        EXPECT_EQ(counter.Syncs(), 0);
        ASSERT_TRUE(store->CanSave());
        const int before = counter.WalSyncs();
        store->SetString("k", "v");
        EXPECT_GT(counter.WalSyncs(), before);
        EXPECT_EQ(Query(file, "PRAGMA journal_mode"), (Rows{{"wal"}}));
        EXPECT_EQ(Query(file, "PRAGMA page_size"), (Rows{{"1024"}}));
        EXPECT_EQ(Query(file, "SELECT type, value FROM prefs WHERE key = 'k'"), (Rows{{"string", "v"}}));
    }
    EXPECT_FALSE(fs::exists(WithSuffix(file, ".new")));
}

// A start's store (OpenForStart) makes a missing file on a thread of its own and hands it the first
// scope's changes. Killed at any write or sync, of either thread, it leaves a file the next start takes up
// cleanly, and it loses no value whose set had returned: the ints the child acknowledged.
TEST(SqliteKeyValueNewFile, AKillAtEveryWriteOrSyncOfAStartMadeInTheBackgroundLosesNoAcknowledgedSet) {
    TempFolder folder;
    bool finished = false;
    for (int stopAt = 0; !finished && stopAt < 200; ++stopAt) {
        fs::remove_all(folder.Path() / "data");
        const fs::path data = folder.Path() / "data" / "prefs.sqlite3";
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::atomic<int> seen = 0;
            ForwardingVfs vfs("longshot-kill-at", [&](const ForwardingVfs::Call&) {
                if (seen++ == stopAt) std::raise(SIGKILL);
            });
            {
                auto store = SqliteKeyValueStore::OpenForStart(data);
                {
                    KeyValueStore::Scope defaults(*store);
                    store->SetInt("default", 1);
                    store->SetString("name", "new player");
                }
                for (int value = 7; value < 10; ++value) {
                    store->SetInt("chosen", value);
                    testing_prefs::Ack(fds[1], value);
                }
            }
            _exit(0);
        }
        close(fds[1]);
        int acknowledged = -1, value = 0;
        while (read(fds[0], &value, sizeof value) == sizeof value)
            acknowledged = value;
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ASSERT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << status;
        {
            SCOPED_TRACE("kill point " + std::to_string(stopAt));
            auto reopened = SqliteKeyValueStore::Open(data);
            if (acknowledged >= 0) {
                EXPECT_GE(reopened->GetInt("chosen", -1), acknowledged);
            }
            // The first scope's changes are committed before any later change is written.
            if (acknowledged >= 0 || finished) {
                EXPECT_EQ(reopened->GetInt("default", -1), 1);
                EXPECT_EQ(reopened->GetString("name"), "new player");
            }
        }
        ExpectCleanStart(data, stopAt);
    }
    EXPECT_TRUE(finished) << "the child never got through its set-up";
}

// The first scope of a start's store ends at once, with no sync on its thread; the thread that makes the
// file commits its changes without any later call. A change after it waits for the file and is in it when
// the call returns, whether a set, a delete, a later scope or a save.
TEST(SqliteKeyValueNewFile, AStartsFirstScopeIsCommittedBesideItAndEveryLaterChangeBeforeItReturns) {
    using Store = SqliteKeyValueStore;
    struct Case {
        const char* Name;
        void (*Change)(Store&);
        Rows Expected; // rows of "later" and "default"
    };
    const Case cases[] = {
        {"set", [](Store& s) { s.SetInt("later", 2); }, Rows{{"default", "1"}, {"later", "2"}}},
        {"delete", [](Store& s) { s.DeleteKey("default"); }, Rows{}},
        {"scope",
         [](Store& s) {
             KeyValueStore::Scope scope(s);
             s.SetInt("later", 3);
         },
         Rows{{"default", "1"}, {"later", "3"}}},
        {"save, nothing changed", [](Store& s) { s.Save(); }, Rows{{"default", "1"}}},
        {"nothing: Poll until it is taken up", nullptr, Rows{{"default", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder folder;
        const fs::path file = folder.Path() / "data" / "prefs.sqlite3";
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> callerSyncs = 0;
        ForwardingVfs vfs("longshot-caller-syncs", [&](const ForwardingVfs::Call& call) {
            if (call.What == ForwardingVfs::Op::Sync && std::this_thread::get_id() == caller) ++callerSyncs;
        });
        auto store = Store::OpenForStart(file);
        EXPECT_TRUE(store->CanSave());
        {
            KeyValueStore::Scope defaults(*store);
            store->SetInt("default", 1);
        }
        EXPECT_EQ(callerSyncs, 0);
        EXPECT_EQ(store->GetInt("default"), 1);
        const char* sql = "SELECT key, value FROM prefs WHERE key IN ('default', 'later') ORDER BY key";
        if (c.Change) {
            c.Change(*store);
        } else {
            // Not a speed: the maker is given up to a minute, and Poll never waits for it.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while ((!fs::exists(file) || Query(file, sql) != c.Expected) &&
                   std::chrono::steady_clock::now() < deadline) {
                store->Poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_EQ(callerSyncs, 0);
        }
        EXPECT_EQ(Query(file, sql), c.Expected);
        // What the store reads is what the file holds once it is taken up.
        const bool defaultKept = !c.Expected.empty() && c.Expected.front().front() == "default";
        EXPECT_EQ(store->GetInt("default", -1), defaultKept ? 1 : -1);
        EXPECT_TRUE(store->CanSave());
        EXPECT_TRUE(AsideFiles(file).empty());
        EXPECT_FALSE(fs::exists(Store::UnsavedPath(file)));
    }
}

// Where a file exists, or changes an earlier run kept beside it, a start's store reads them before it
// returns, as Open does: nothing is made in the background over them.
TEST(SqliteKeyValueNewFile, AStartsStoreReadsAnExistingFileOrKeptChangesBeforeItReturns) {
    struct Case {
        const char* Name;
        bool KeptBeside; // the value waits beside the file, which is then removed with its companions
    };
    for (const Case c : {Case{"file", false}, Case{"kept beside, no file", true}}) {
        SCOPED_TRACE(c.Name);
        TempFolder folder;
        const fs::path file = folder.Path() / "prefs.sqlite3";
        if (!c.KeptBeside) {
            SqliteKeyValueStore::Open(file)->SetInt("saved", 5);
        } else {
            auto store =
                SqliteKeyValueStore::Open(file, std::chrono::milliseconds(10), std::chrono::milliseconds(10));
            // Another program's write lock: the set stays in memory and goes beside the file at closing.
            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
            store->SetInt("saved", 5);
            store.reset();
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(other);
            ASSERT_TRUE(fs::exists(SqliteKeyValueStore::UnsavedPath(file)));
            for (const char* suffix : {"", "-wal", "-shm"})
                fs::remove(WithSuffix(file, suffix));
        }
        auto store = SqliteKeyValueStore::OpenForStart(file);
        EXPECT_EQ(store->GetInt("saved", -1), 5);
    }
}

// A file the thread cannot make is the same as one Open cannot make: the store says it cannot save, keeps
// the changes in memory and logs why, once the next change meets it.
TEST(SqliteKeyValueNewFile, AFileTheBackgroundCannotMakeLeavesTheChangesInMemoryAndSaysSo) {
    TempFolder folder;
    WriteBytes(folder.Path() / "not-a-folder", "x");
    const fs::path file = folder.Path() / "not-a-folder" / "prefs.sqlite3";
    LogCapture capture;
    auto store = SqliteKeyValueStore::OpenForStart(file);
    {
        KeyValueStore::Scope defaults(*store);
        store->SetInt("default", 1);
    }
    store->SetInt("later", 2);
    EXPECT_FALSE(store->CanSave());
    EXPECT_EQ(store->GetInt("default"), 1);
    EXPECT_EQ(store->GetInt("later"), 2);
    EXPECT_GE(capture.Count(LogLevel::Error), 1u);
}

} // namespace
} // namespace engine
