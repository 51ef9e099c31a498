// A store opened where no file exists yet makes one: cheaply (no journal, no sync per step), and so that a
// kill at any moment of it leaves a next start that opens cleanly and keeps every value set after it.
#include "engine/core/Log.h"
#include "engine/prefs/SqliteKeyValueStore.h"
#include "tests/engine/prefs/PrefsTestSupport.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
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

} // namespace
} // namespace engine
