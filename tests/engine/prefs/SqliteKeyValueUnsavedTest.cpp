// Changes the preferences file does not take at once: another program holds its lock, the disk is full or
// nearly so, the file or its folder is removed. None of them may cost the player a change: each stays in
// memory, the store says it cannot save, it waits durably beside the file, and it reaches the file as soon
// as the file takes it, in this run or at the next start. No frame ever waits for the lock.
#include "engine/core/Log.h"
#include "engine/prefs/SqliteKeyValueStore.h"
#include "tests/engine/prefs/PrefsTestSupport.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace engine {
namespace {
namespace fs = std::filesystem;
using testing_prefs::AsideFiles;
using testing_prefs::Query;
using testing_prefs::ReadBytes;
using testing_prefs::TempFolder;
using testing_prefs::WriteBytes;
using Rows = std::vector<std::vector<std::string>>;
using Clock = std::chrono::steady_clock;

fs::path WithSuffix(fs::path file, const char* suffix) {
    return file += suffix;
}

// Another program's write lock on the file, as the sqlite3 shell's BEGIN EXCLUSIVE takes it on a WAL
// database: readers go on reading, writers wait.
class WriteLock {
public:
    explicit WriteLock(const fs::path& file) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db_);
    }
    ~WriteLock() { Release(); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    void Release() {
        if (!db_) return;
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

// Polls the store as the frame loop does until it can save; the deadline only guards against a hang.
bool PollUntilItCanSave(KeyValueStore& store) {
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!store.CanSave() && Clock::now() < deadline) {
        store.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return store.CanSave();
}

Rows Stored(const fs::path& file) {
    return Query(file, "SELECT key, value FROM prefs ORDER BY key");
}

class SqliteKeyValueUnsavedTest : public ::testing::Test {
protected:
    TempFolder folder_;
    fs::path file_ = folder_.Path() / "prefs.sqlite3";
    fs::path unsaved_ = SqliteKeyValueStore::UnsavedPath(file_);
};

TEST_F(SqliteKeyValueUnsavedTest, AWriteThatMeetsAnotherProgramsLockWaitsForNothingAndLandsOnceItIsGone) {
    auto store = SqliteKeyValueStore::Open(file_);
    store->SetInt("UserDiamond", 10);
    LogCapture capture;
    WriteLock lock(file_);

    const auto start = Clock::now();
    store->SetInt("UserCoin", 1175);
    {
        KeyValueStore::Scope win(*store);
        store->SetString("LevelSaveData", "{\"won\":1}");
        store->SetInt("UserDiamond", 20);
    }
    store->DeleteKey("UserDiamond");
    store->SetInt("UserDiamond", 20);
    for (int frame = 0; frame < 10; ++frame)
        store->Poll();
    // A set that waited for the lock would take SQLite's busy timeout at least once (250 ms before).
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200));

    EXPECT_FALSE(store->CanSave());
    EXPECT_EQ(store->GetInt("UserCoin"), 1175);
    EXPECT_EQ(store->GetString("LevelSaveData"), "{\"won\":1}");
    EXPECT_EQ(Stored(file_), (Rows{{"UserDiamond", "10"}}));
    EXPECT_TRUE(fs::exists(unsaved_));
    EXPECT_EQ(capture.Count(LogLevel::Error), 1u);

    lock.Release();
    ASSERT_TRUE(PollUntilItCanSave(*store));
    EXPECT_EQ(Stored(file_),
              (Rows{{"LevelSaveData", "{\"won\":1}"}, {"UserCoin", "1175"}, {"UserDiamond", "20"}}));
    EXPECT_FALSE(fs::exists(unsaved_));
    EXPECT_TRUE(capture.Contains(LogLevel::Info, "works again"));
}

// A kill while the lock is held: what the game had set is beside the file, and the next start writes it
// into the file before anyone reads the save.
TEST_F(SqliteKeyValueUnsavedTest, AChangeThatMetALockSurvivesAKill) {
    SqliteKeyValueStore::Open(file_)->SetInt("UserCoin", 1000);
    const int acks = testing_prefs::KillChild(
        [&](int fd) {
            auto store = SqliteKeyValueStore::Open(file_);
            WriteLock lock(file_);
            store->SetInt("UserCoin", 1175);
            store->SetString("LevelSaveData", "{\"won\":1}");
            testing_prefs::Ack(fd, store->CanSave() ? 1 : 0);
            for (;;)
                pause();
        },
        1, 0);
    ASSERT_EQ(acks, 0) << "the child's store should have said it cannot save";
    EXPECT_EQ(Stored(file_), (Rows{{"UserCoin", "1000"}}));
    ASSERT_TRUE(fs::exists(unsaved_));

    LogCapture capture;
    auto store = SqliteKeyValueStore::Open(file_);
    EXPECT_TRUE(store->CanSave());
    EXPECT_EQ(store->GetInt("UserCoin"), 1175);
    EXPECT_EQ(Stored(file_), (Rows{{"LevelSaveData", "{\"won\":1}"}, {"UserCoin", "1175"}}));
    EXPECT_FALSE(fs::exists(unsaved_));
    EXPECT_EQ(capture.Count(LogLevel::Error), 0u);
}

// The game quits while the lock is still held: the store waits a little, then leaves its changes beside
// the file; if the lock goes while it waits, they go into the file at once.
TEST_F(SqliteKeyValueUnsavedTest, ARunThatEndsUnderTheLockWaitsForItThenKeepsItsChangesForTheNextStart) {
    {
        auto store = SqliteKeyValueStore::Open(file_);
        store->SetInt("UserCoin", 1000);
        store->SetInt("gone", 1);
    }
    {
        auto store =
            SqliteKeyValueStore::Open(file_, SqliteKeyValueStore::kRetryEvery, std::chrono::milliseconds(30));
        WriteLock lock(file_);
        store->SetInt("UserCoin", 1175);
        store->DeleteKey("gone");
        store->SetFloat("MusicVolume", 0.3f);
        store.reset(); // quits while the lock is held
        EXPECT_TRUE(fs::exists(unsaved_));
        EXPECT_EQ(Stored(file_), (Rows{{"UserCoin", "1000"}, {"gone", "1"}}));
    }
    {
        auto store = SqliteKeyValueStore::Open(file_);
        EXPECT_EQ(store->GetInt("UserCoin"), 1175);
        EXPECT_FALSE(store->HasKey("gone"));
        EXPECT_EQ(store->GetFloat("MusicVolume"), 0.3f);
        EXPECT_FALSE(fs::exists(unsaved_));
    }
    EXPECT_EQ(Query(file_, "SELECT key, type FROM prefs ORDER BY key"),
              (Rows{{"MusicVolume", "float"}, {"UserCoin", "int"}}));

    // The lock goes while the store waits at exit: straight into the file.
    auto store = SqliteKeyValueStore::Open(file_, SqliteKeyValueStore::kRetryEvery, std::chrono::seconds(30));
    auto lock = std::make_unique<WriteLock>(file_);
    store->SetInt("UserCoin", 1400);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        lock->Release();
    });
    store.reset();
    release.join();
    EXPECT_FALSE(fs::exists(unsaved_));
    EXPECT_EQ(Query(file_, "SELECT value FROM prefs WHERE key = 'UserCoin'"), (Rows{{"1400"}}));
}

TEST_F(SqliteKeyValueUnsavedTest, ALockHeldAsTheStoreSetsItselfUpStillLetsItReadAndItWritesOnceTheLockGoes) {
    {
        auto store = SqliteKeyValueStore::Open(file_);
        store->SetInt("UserCoin", 1000);
        store->SetInt("UserDiamond", 10);
    }
    WriteLock lock(file_);
    LogCapture capture;
    auto store = SqliteKeyValueStore::Open(file_, std::chrono::milliseconds(5));
    EXPECT_FALSE(store->CanSave());
    EXPECT_EQ(store->GetInt("UserCoin"), 1000);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "database is locked"));
    store->SetInt("UserCoin", 1175);
    EXPECT_TRUE(fs::exists(unsaved_));
    lock.Release();
    ASSERT_TRUE(PollUntilItCanSave(*store));
    EXPECT_EQ(Stored(file_), (Rows{{"UserCoin", "1175"}, {"UserDiamond", "10"}}));
    EXPECT_FALSE(fs::exists(unsaved_));
}

// Changes kept beside the file are applied only when they read back whole: a file cut short or altered is
// kept aside, never taken for a smaller set of changes, and the save stays as it was.
TEST_F(SqliteKeyValueUnsavedTest, ChangesKeptBesideTheFileThatDoNotReadBackWholeAreKeptAsideUnapplied) {
    SqliteKeyValueStore::Open(file_)->SetInt("UserCoin", 1000);
    {
        auto store =
            SqliteKeyValueStore::Open(file_, SqliteKeyValueStore::kRetryEvery, std::chrono::milliseconds(1));
        WriteLock lock(file_);
        store->SetInt("UserCoin", 1175);
        store->SetString("Name", std::string("A\0sh\n", 5));
        store.reset();
    }
    const std::string kept = ReadBytes(unsaved_);
    ASSERT_FALSE(kept.empty());

    struct Case {
        const char* Name;
        std::string Bytes;
    };
    std::string flipped = kept;
    flipped[flipped.size() / 2] ^= 1;
    const Case broken[] = {{"cut short", kept.substr(0, kept.size() - 1)},
                           {"one bit changed", flipped},
                           {"empty", ""},
                           {"the header alone", kept.substr(0, kept.find('\n') + 1)}};
    for (const Case& c : broken) {
        SCOPED_TRACE(c.Name);
        WriteBytes(unsaved_, c.Bytes);
        LogCapture capture;
        auto store = SqliteKeyValueStore::Open(file_);
        EXPECT_EQ(store->GetInt("UserCoin"), 1000);
        EXPECT_FALSE(store->HasKey("Name"));
        EXPECT_FALSE(fs::exists(unsaved_));
        EXPECT_TRUE(capture.Contains(LogLevel::Error, unsaved_.string()));
        bool keptAside = false;
        for (const auto& entry : fs::directory_iterator(folder_.Path()))
            if (entry.path().filename().string().starts_with("prefs.sqlite3.unsaved.unreadable-")) {
                keptAside = keptAside || ReadBytes(entry.path()) == c.Bytes;
                fs::remove(entry.path());
            }
        EXPECT_TRUE(keptAside);
    }
    WriteBytes(unsaved_, kept);
    auto store = SqliteKeyValueStore::Open(file_);
    EXPECT_EQ(store->GetInt("UserCoin"), 1175);
    EXPECT_EQ(store->GetString("Name"), std::string("A\0sh\n", 5));
}

enum class Removal { Folder, File, Replaced };

// The data folder or the file goes away while the game runs (a cleaner, the player): the store notices at
// its next write, or within a few polls without one, and makes the file again from what is in memory.
// Whatever was put in its place is kept aside.
TEST_F(SqliteKeyValueUnsavedTest, AFileOrFolderRemovedDuringPlayIsMadeAgainFromMemory) {
    struct Case {
        const char* Name;
        Removal What;
        bool Write; // the store notices at a write, or else by polling
    };
    const Case cases[] = {{"folder removed, then a set", Removal::Folder, true},
                          {"folder removed, no set", Removal::Folder, false},
                          {"file removed, then a set", Removal::File, true},
                          {"file replaced, then a set", Removal::Replaced, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path data = folder_.Path() / "data";
        const fs::path file = data / "prefs.sqlite3";
        fs::remove_all(data);
        auto store = SqliteKeyValueStore::Open(file);
        store->SetInt("UserCoin", 1175);
        store->SetString("LevelSaveData", "{\"won\":1}");
        std::string replacement;
        if (c.What == Removal::Folder) {
            fs::remove_all(data);
        } else if (c.What == Removal::File) {
            fs::remove(file);
        } else {
            const fs::path other = folder_.Path() / "other.sqlite3";
            Query(other, "CREATE TABLE scores(name TEXT); INSERT INTO scores VALUES('theirs');");
            replacement = ReadBytes(other);
            fs::rename(other, file);
        }
        LogCapture capture;
        if (c.Write) {
            store->SetInt("UserDiamond", 20);
        } else {
            const auto deadline = Clock::now() + std::chrono::seconds(30);
            while (!fs::exists(file) && Clock::now() < deadline) {
                store->Poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        EXPECT_TRUE(store->CanSave());
        EXPECT_TRUE(capture.Contains(LogLevel::Error, "removed or replaced"));
        Rows expected = {{"LevelSaveData", "{\"won\":1}"}, {"UserCoin", "1175"}};
        if (c.Write) expected.push_back({"UserDiamond", "20"});
        EXPECT_EQ(Stored(file), expected);
        if (c.What == Removal::Replaced) {
            ASSERT_EQ(AsideFiles(file).size(), 1u);
            EXPECT_EQ(ReadBytes(AsideFiles(file)[0]), replacement);
        }
        store->SetInt("later", 1);
        store.reset();
        EXPECT_EQ(SqliteKeyValueStore::Open(file)->GetInt("later"), 1);
    }
}

// A disk with too little room for the WAL's 32 KiB index, as a file-size limit on the process shows it
// (in a child, which reports through its exit code): the save is read whatever the room, the store says it
// cannot save, and what it could not write waits beside the file for the next start.
int OpenWithoutRoomForTheIndex(const fs::path& file) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight{8 * 1024, 8 * 1024};
    if (setrlimit(RLIMIT_FSIZE, &tight) != 0) return 10;
    LogCapture capture;
    auto store = SqliteKeyValueStore::Open(file, std::chrono::milliseconds(5), std::chrono::milliseconds(5));
    if (store->GetInt("UserCoin") != 1175 || store->GetString("LevelSaveData") != "{\"won\":1}") return 11;
    if (store->CanSave()) return 12;
    store->SetInt("UserCoin", 1400);
    if (store->GetInt("UserCoin") != 1400) return 13;
    return 0;
}

TEST_F(SqliteKeyValueUnsavedTest, ASaveIsReadOnADiskWithoutRoomForTheWalIndex) {
    for (bool walLeft : {false, true}) {
        SCOPED_TRACE(walLeft ? "changes left in the WAL by a killed run" : "a cleanly closed save");
        fs::remove_all(folder_.Path() / "data");
        const fs::path file = folder_.Path() / "data" / "prefs.sqlite3";
        if (walLeft) {
            testing_prefs::KillChild(
                [&](int fd) {
                    auto store = SqliteKeyValueStore::Open(file);
                    store->SetInt("UserCoin", 1175);
                    store->SetString("LevelSaveData", "{\"won\":1}");
                    testing_prefs::Ack(fd, 1);
                    for (;;)
                        pause();
                },
                1, 0);
            ASSERT_GT(fs::file_size(WithSuffix(file, "-wal")), 0u);
            // The index is made again from the WAL; without room, it cannot be.
            fs::remove(WithSuffix(file, "-shm"));
        } else {
            auto store = SqliteKeyValueStore::Open(file);
            store->SetInt("UserCoin", 1175);
            store->SetString("LevelSaveData", "{\"won\":1}");
        }
        const std::string walBefore = walLeft ? ReadBytes(WithSuffix(file, "-wal")) : "";
        ASSERT_LT(fs::file_size(file) + walBefore.size(), 32u * 1024u);

        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(OpenWithoutRoomForTheIndex(file));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "child died with signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "see the exit codes in the child function";
        // Reading wrote nothing: what was in the WAL is still there.
        if (walLeft) {
            EXPECT_EQ(ReadBytes(WithSuffix(file, "-wal")).substr(0, walBefore.size()), walBefore);
        }

        auto store = SqliteKeyValueStore::Open(file);
        EXPECT_EQ(store->GetInt("UserCoin"), 1400);
        EXPECT_EQ(store->GetString("LevelSaveData"), "{\"won\":1}");
        EXPECT_TRUE(AsideFiles(file).empty());
    }
}

} // namespace
} // namespace engine
