// The SQLite preferences file: what it looks like to other tools, and how the store copes with files it
// did not write, with damaged files and with a disk that refuses writes.
#include "engine/prefs/SqliteKeyValueStore.h"

#include "engine/core/Log.h"
#include "tests/engine/prefs/PrefsTestSupport.h"

#include <algorithm>
#include <cctype>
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

fs::path WithSuffix(fs::path file, const char* suffix) {
    return file += suffix;
}

bool HasErrorNaming(const LogCapture& capture, const std::string& a, const std::string& b) {
    for (const LogLine& line : capture.Lines())
        if (line.Level == LogLevel::Error && line.Text.find(a) != std::string::npos &&
            line.Text.find(b) != std::string::npos)
            return true;
    return false;
}

// prefix + YYYYMMDD-HHMMSS and nothing more.
bool IsStampedName(const std::string& name, const std::string& prefix) {
    const std::string shape = "dddddddd-dddddd";
    if (name.size() != prefix.size() + shape.size() || !name.starts_with(prefix)) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        char c = name[prefix.size() + i];
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != shape[i]) return false;
    }
    return true;
}

class SqliteKeyValueStoreTest : public ::testing::Test {
protected:
    TempFolder folder_;
    fs::path file_ = folder_.Path() / "prefs.sqlite3";
};

TEST_F(SqliteKeyValueStoreTest, FileIsReadableWithPlainSqliteWhileTheStoreIsOpen) {
    auto store = SqliteKeyValueStore::Open(file_);
    store->SetInt("volume", 7);
    store->SetFloat("sensitivity", 0.5f);
    store->SetString("name", "Ash");
    store->SetInt("changed", 1);
    store->SetString("changed", "now text");
    store->SetInt("gone", 3);
    store->DeleteKey("gone");

    // No Save(): each change must already be committed for another connection to see it.
    EXPECT_EQ(Query(file_, "SELECT sql FROM sqlite_schema WHERE type = 'table'"),
              (Rows{{"CREATE TABLE prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL, value NOT NULL)"}}));
    EXPECT_EQ(Query(file_, "SELECT key, type, typeof(value), quote(value) FROM prefs ORDER BY key"),
              (Rows{{"changed", "string", "text", "'now text'"},
                    {"name", "string", "text", "'Ash'"},
                    {"sensitivity", "float", "real", "0.5"},
                    {"volume", "int", "integer", "7"}}));
    EXPECT_EQ(Query(file_, "PRAGMA journal_mode"), (Rows{{"wal"}}));

    store->DeleteAll();
    EXPECT_EQ(Query(file_, "SELECT count(*) FROM prefs"), (Rows{{"0"}}));
}

TEST_F(SqliteKeyValueStoreTest, AScopesChangesAreReadAtOnceAndReachTheFileTogetherWhenTheOutermostEnds) {
    auto store = SqliteKeyValueStore::Open(file_);
    store->SetInt("coins", 100);
    store->SetString("pending", "coin2");
    {
        KeyValueStore::Scope grant(*store);
        store->SetInt("coins", 1600);
        {
            KeyValueStore::Scope inner(*store);
            store->DeleteKey("pending");
            store->SetInt("granted", 1);
        }
        EXPECT_EQ(store->GetInt("coins"), 1600);
        EXPECT_FALSE(store->HasKey("pending"));
        store->Save(); // inside a scope: waits for its end
        EXPECT_EQ(Query(file_, "SELECT key, value FROM prefs ORDER BY key"),
                  (Rows{{"coins", "100"}, {"pending", "coin2"}}))
            << "nothing of the scope in the file before the outermost scope ends";
    }
    EXPECT_EQ(Query(file_, "SELECT key, value FROM prefs ORDER BY key"),
              (Rows{{"coins", "1600"}, {"granted", "1"}}));

    // A wipe in a scope, and what is set after it, land together too.
    {
        KeyValueStore::Scope reset(*store);
        store->DeleteAll();
        store->SetInt("coins", 1000);
        EXPECT_EQ(Query(file_, "SELECT count(*) FROM prefs"), (Rows{{"2"}}));
    }
    EXPECT_EQ(Query(file_, "SELECT key, value FROM prefs"), (Rows{{"coins", "1000"}}));
    store.reset();
    EXPECT_EQ(SqliteKeyValueStore::Open(file_)->GetInt("coins"), 1000);
}

TEST_F(SqliteKeyValueStoreTest, CreatesMissingParentFolders) {
    fs::path nested = folder_.Path() / "a" / "b" / "prefs.sqlite3";
    auto store = SqliteKeyValueStore::Open(nested);
    store->SetInt("x", 1);
    EXPECT_TRUE(store->Persistent());
    EXPECT_EQ(Query(nested, "SELECT value FROM prefs WHERE key = 'x'"), (Rows{{"1"}}));
}

TEST_F(SqliteKeyValueStoreTest, EmptyFileIsANewStore) {
    WriteBytes(file_, "");
    LogCapture capture;
    SqliteKeyValueStore::Open(file_)->SetInt("x", 4);
    EXPECT_EQ(SqliteKeyValueStore::Open(file_)->GetInt("x"), 4);
    EXPECT_TRUE(AsideFiles(file_).empty());
    EXPECT_EQ(capture.Count(LogLevel::Error), 0u);
}

TEST_F(SqliteKeyValueStoreTest, UnopenablePathKeepsValuesInMemory) {
    fs::path blocker = folder_.Path() / "blocker";
    WriteBytes(blocker, "a file where a folder should be");
    fs::path file = blocker / "prefs.sqlite3";
    LogCapture capture;
    auto store = SqliteKeyValueStore::Open(file);
    EXPECT_FALSE(store->Persistent());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, file.string()));
    store->SetInt("x", 2);
    store->Save();
    EXPECT_EQ(store->GetInt("x"), 2);
    EXPECT_EQ(ReadBytes(blocker), "a file where a folder should be");
}

// Rows another writer (a newer game, a hand edit) put there: the good ones load, the rest stay in the
// file untouched and are reported.
TEST_F(SqliteKeyValueStoreTest, SkipsRowsWithUnknownTypeOrWrongStorage) {
    struct Row {
        const char* Key;
        const char* Type;
        const char* SqlValue;
        bool Loads;
    };
    const Row rows[] = {
        {"good int", "int", "5", true},
        {"good float", "float", "2.5", true},
        {"good string", "string", "'s'", true},
        {"unknown type", "bool", "1", false},
        {"int as text", "int", "'5'", false},
        {"int as real", "int", "5.0", false},
        {"int beyond 32 bits", "int", "4294967296", false},
        {"float as integer", "float", "1", false},
        {"float beyond float", "float", "1e300", false},
        {"string as blob", "string", "x'00ff'", false},
    };
    std::string sql = "CREATE TABLE prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL, value NOT NULL);";
    for (const Row& row : rows)
        sql += std::string("INSERT INTO prefs VALUES('") + row.Key + "', '" + row.Type + "', " +
               row.SqlValue + ");";
    Query(file_, sql);

    LogCapture capture;
    auto store = SqliteKeyValueStore::Open(file_);
    size_t skipped = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Key);
        EXPECT_EQ(store->HasKey(row.Key), row.Loads);
        if (!row.Loads) {
            ++skipped;
            EXPECT_TRUE(capture.Contains(LogLevel::Warning, std::string("'") + row.Key + "'"));
        }
    }
    EXPECT_EQ(store->GetInt("good int"), 5);
    EXPECT_EQ(store->GetFloat("good float"), 2.5f);
    EXPECT_EQ(store->GetString("good string"), "s");
    EXPECT_EQ(capture.Count(LogLevel::Warning), skipped);
    EXPECT_EQ(capture.Count(LogLevel::Error), 0u);
    EXPECT_TRUE(AsideFiles(file_).empty());
    EXPECT_EQ(Query(file_, "SELECT count(*) FROM prefs"), (Rows{{std::to_string(std::size(rows))}}));
}

struct DamageCase {
    const char* Name;
    void (*Make)(const fs::path& file);
    bool StrayWal; // add a made-up -wal beside the file
    bool OwnRows;  // the file is a damaged store of ours, whose readable rows the new one keeps
};

void MakeGarbage(const fs::path& file) {
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += static_cast<char>((i * 131 + 7) % 251);
    WriteBytes(file, bytes);
}

void MakeForeignDatabase(const fs::path& file) {
    Query(file, "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('ash', 10);");
}

// Another program's database in WAL mode, with changes still only in its WAL.
void MakeForeignDatabaseWithWal(const fs::path& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    EXPECT_EQ(
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                     "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('ash', 10);",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    ASSERT_GT(fs::file_size(WithSuffix(file, "-wal")), 0u);
}

void MakeOtherColumns(const fs::path& file) {
    Query(file, "CREATE TABLE prefs(name TEXT, value); INSERT INTO prefs VALUES('volume', 3);");
}

void MakeTypedValueColumn(const fs::path& file) {
    // Close to ours, but TEXT affinity would turn every int and float into text.
    Query(file, "CREATE TABLE prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL, value TEXT NOT NULL);");
}

// A real store file with some pages overwritten: early ones (the table's first pages) make SQLite report
// corruption outright; a few bytes in a late page leave it queryable, and only the integrity check sees it.
void DamageStoreFile(const fs::path& file, bool latePage) {
    {
        auto store = SqliteKeyValueStore::Open(file);
        for (int i = 0; i < 300; ++i)
            store->SetString("key" + std::to_string(i), std::string(100, 'v'));
    }
    std::string bytes = ReadBytes(file);
    ASSERT_GT(bytes.size(), 100u);
    size_t pageSize = static_cast<size_t>(static_cast<unsigned char>(bytes[16]) << 8 |
                                          static_cast<unsigned char>(bytes[17]));
    size_t pages = bytes.size() / pageSize;
    ASSERT_GE(pages, 8u);
    size_t from = latePage ? (pages - 2) * pageSize + 300 : pageSize;
    size_t to = latePage ? from + 100 : 4 * pageSize;
    for (size_t i = from; i < to; ++i)
        bytes[i] = static_cast<char>(0xA5);
    WriteBytes(file, bytes);
}

// A two-row store with its last byte cut off: quick_check passes, but the key index misses a row, so an
// upsert would add a second row for the key.
void MakeIndexMissingARow(const fs::path& file) {
    {
        auto store = SqliteKeyValueStore::Open(file);
        store->SetInt("UserCoin", 777);
        store->SetString("Name", "Ash");
    }
    fs::resize_file(file, fs::file_size(file) - 1);
    ASSERT_EQ(Query(file, "PRAGMA quick_check"), (Rows{{"ok"}}));
}

void MakeDamagedEarlyPages(const fs::path& file) {
    DamageStoreFile(file, false);
}
void MakeDamagedLatePage(const fs::path& file) {
    DamageStoreFile(file, true);
}

class SqliteKeyValueStoreDamage : public SqliteKeyValueStoreTest,
                                  public ::testing::WithParamInterface<DamageCase> {};

TEST_P(SqliteKeyValueStoreDamage, MovesTheFileAsideAndStartsFresh) {
    GetParam().Make(file_);
    if (GetParam().StrayWal) WriteBytes(WithSuffix(file_, "-wal"), "not really a WAL");
    const std::string original = ReadBytes(file_);
    const bool hasWal = fs::exists(WithSuffix(file_, "-wal"));
    const std::string originalWal = hasWal ? ReadBytes(WithSuffix(file_, "-wal")) : "";

    LogCapture capture;
    auto store = SqliteKeyValueStore::Open(file_);
    std::vector<fs::path> aside = AsideFiles(file_);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadBytes(aside[0]), original);
    EXPECT_TRUE(HasErrorNaming(capture, file_.string(), aside[0].string()));
    // The WAL companion travels with its file, untouched, so the pair still opens elsewhere.
    if (hasWal) {
        EXPECT_EQ(ReadBytes(WithSuffix(aside[0], "-wal")), originalWal);
    }
    EXPECT_TRUE(store->Persistent());
    // Another program's file gives nothing (a damaged store of ours gives back its rows: see below).
    if (!GetParam().OwnRows) {
        EXPECT_TRUE(store->Keys().empty());
    }

    store->SetInt("fresh", 1);
    store.reset();
    capture.Clear();
    store = SqliteKeyValueStore::Open(file_);
    EXPECT_EQ(store->GetInt("fresh"), 1);
    EXPECT_EQ(capture.Count(LogLevel::Error), 0u);
    EXPECT_EQ(AsideFiles(file_).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SqliteKeyValueStoreDamage,
    ::testing::Values(DamageCase{"Garbage", MakeGarbage, false, false},
                      DamageCase{"GarbageWithWal", MakeGarbage, true, false},
                      DamageCase{"ForeignDatabase", MakeForeignDatabase, false, false},
                      DamageCase{"ForeignDatabaseWithWal", MakeForeignDatabaseWithWal, false, false},
                      DamageCase{"PrefsWithOtherColumns", MakeOtherColumns, false, false},
                      DamageCase{"PrefsWithTypedValue", MakeTypedValueColumn, false, false},
                      DamageCase{"DamagedEarlyPages", MakeDamagedEarlyPages, false, true},
                      DamageCase{"DamagedLatePage", MakeDamagedLatePage, false, true},
                      DamageCase{"IndexMissingARow", MakeIndexMissingARow, false, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// Overwrites one whole page of a store file of 300 rows, one of the table's leaves in its middle: a scan
// of the table from its start stops there. With the key index's root page gone too, the index cannot
// lead past it either.
void DamageAMiddleLeaf(const fs::path& file, bool andTheIndex) {
    {
        auto store = SqliteKeyValueStore::Open(file);
        for (int i = 0; i < 300; ++i)
            store->SetString("key" + std::to_string(i), std::string(100, 'v'));
    }
    const Rows leaves = Query(file, "SELECT pageno FROM dbstat WHERE name = 'prefs' AND pagetype = 'leaf' "
                                    "ORDER BY pageno");
    ASSERT_GE(leaves.size(), 10u);
    std::vector<size_t> pages = {std::stoul(leaves[leaves.size() / 2][0])};
    if (andTheIndex)
        pages.push_back(std::stoul(Query(file, "SELECT rootpage FROM sqlite_schema WHERE name = "
                                               "'sqlite_autoindex_prefs_1'")[0][0]));
    std::string bytes = ReadBytes(file);
    for (size_t page : pages)
        for (size_t i = (page - 1) * 1024; i < page * 1024; ++i)
            bytes[i] = static_cast<char>(0xA5);
    WriteBytes(file, bytes);
}
void DamageAMiddleLeafOnly(const fs::path& file) {
    DamageAMiddleLeaf(file, false);
}
void DamageAMiddleLeafAndTheIndex(const fs::path& file) {
    DamageAMiddleLeaf(file, true);
}

// A file that fails the integrity check is moved aside whole, but what still reads of it is the player's
// progress: every row on either side of the damage comes back as it reads, and only the rows of a page
// that cannot be read are gone. A value damaged in place comes back damaged: the game's own checks judge
// it, as they judge any saved value.
TEST_F(SqliteKeyValueStoreTest, ADamagedSaveKeepsEveryRowThatStillReads) {
    struct Case {
        const char* Name;
        void (*Make)(const fs::path& file);
        size_t AtLeast; // rows that must come back
        size_t Total;   // rows the file had
        bool Intact;    // the damage spared every value that reads
    };
    const Case cases[] = {
        {"index missing a row", MakeIndexMissingARow, 2, 2, true},
        {"a damaged leaf in the middle", DamageAMiddleLeafOnly, 300 - 10, 300, true},
        {"a damaged leaf and a damaged index", DamageAMiddleLeafAndTheIndex, 300 - 10, 300, true},
        {"a damaged late page", MakeDamagedLatePage, 300 - 10, 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder folder;
        const fs::path file = folder.Path() / "prefs.sqlite3";
        c.Make(file);
        const std::string damaged = ReadBytes(file);
        LogCapture capture;
        auto store = SqliteKeyValueStore::Open(file);
        ASSERT_EQ(AsideFiles(file).size(), 1u);
        EXPECT_EQ(ReadBytes(AsideFiles(file)[0]), damaged);
        EXPECT_GE(store->Keys().size(), c.AtLeast);
        EXPECT_LE(store->Keys().size(), c.Total);
        EXPECT_TRUE(capture.Contains(LogLevel::Error, "row(s) that could still be read"));
        if (c.Total == 2) {
            EXPECT_EQ(store->GetInt("UserCoin"), 777);
            EXPECT_EQ(store->GetString("Name"), "Ash");
        } else if (c.Intact) {
            for (const std::string& key : store->Keys())
                EXPECT_EQ(store->GetString(key), std::string(100, 'v')) << key;
        }
        // The rows are in the new file, not only in memory.
        store.reset();
        EXPECT_EQ(Query(file, "PRAGMA integrity_check"), (Rows{{"ok"}}));
        EXPECT_GE(SqliteKeyValueStore::Open(file)->Keys().size(), c.AtLeast);
    }
}

TEST_F(SqliteKeyValueStoreTest, AChangeToAKeyOfADamagedIndexSurvivesAReopen) {
    MakeIndexMissingARow(file_);
    SqliteKeyValueStore::Open(file_)->SetInt("UserCoin", 5);
    EXPECT_EQ(SqliteKeyValueStore::Open(file_)->GetInt("UserCoin"), 5);
}

// Damage that appears while the store is open (the disk, another program) shows only when a write reads
// the damaged page: the file goes aside and a fresh one holds every value the game had.
TEST_F(SqliteKeyValueStoreTest, AWriteThatFindsTheFileDamagedMovesItAsideAndCarriesOn) {
    {
        auto store = SqliteKeyValueStore::Open(file_);
        for (int i = 0; i < 50; ++i)
            store->SetString("key" + std::to_string(i), std::string(100, 'v'));
    }
    auto store = SqliteKeyValueStore::Open(file_);
    ASSERT_TRUE(store->Persistent());
    // Every page after the first becomes garbage; a commit from another connection makes the store's
    // connection drop its cached pages.
    std::string bytes = ReadBytes(file_);
    for (size_t i = 1024; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(0xA5);
    WriteBytes(file_, bytes);
    Query(file_, "PRAGMA user_version = 1");

    LogCapture capture;
    store->SetInt("key3", 3);
    std::vector<fs::path> aside = AsideFiles(file_);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadBytes(aside[0]), bytes);
    EXPECT_TRUE(HasErrorNaming(capture, file_.string(), aside[0].string()));
    EXPECT_TRUE(store->Persistent());
    store->SetInt("after", 1);
    store.reset();

    store = SqliteKeyValueStore::Open(file_);
    EXPECT_EQ(store->GetInt("key3"), 3);
    EXPECT_EQ(store->GetInt("after"), 1);
    EXPECT_EQ(store->GetString("key49"), std::string(100, 'v'));
    EXPECT_EQ(store->Keys().size(), 51u);
}

// A row the store cannot read is left alone until the game writes that key; its stored text is then
// kept under "<key>.unreadable", numbered past any copy already there and never twice.
TEST_F(SqliteKeyValueStoreTest, AnUnreadableRowIsKeptAsideBeforeItIsReplaced) {
    Query(file_, "CREATE TABLE prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL, value NOT NULL);"
                 "INSERT INTO prefs VALUES('LevelSaveData', 'json', '{\"Cities\":[1]}');"
                 "INSERT INTO prefs VALUES('UserEnergy', 'int', 1099511627776);"
                 "INSERT INTO prefs VALUES('UserEnergy.unreadable', 'string', 'an older copy');");
    auto store = SqliteKeyValueStore::Open(file_);
    EXPECT_FALSE(store->HasKey("LevelSaveData"));
    store->DeleteKey("LevelSaveData"); // not a key the store has: nothing happens
    EXPECT_EQ(Query(file_, "SELECT count(*) FROM prefs"), (Rows{{"3"}}));

    store->SetString("LevelSaveData", "{\"Cities\":[]}");
    store->SetInt("UserEnergy", 5);
    store->SetInt("UserEnergy", 6);
    const Rows expected{{"LevelSaveData", "string", "{\"Cities\":[]}"},
                        {"LevelSaveData.unreadable", "string", "{\"Cities\":[1]}"},
                        {"UserEnergy", "int", "6"},
                        {"UserEnergy.unreadable", "string", "an older copy"},
                        {"UserEnergy.unreadable-2", "string", "1099511627776"}};
    EXPECT_EQ(Query(file_, "SELECT key, type, value FROM prefs ORDER BY key"), expected);
    store.reset();
    SqliteKeyValueStore::Open(file_)->SetInt("UserEnergy", 7);
    EXPECT_EQ(Query(file_, "SELECT count(*) FROM prefs"), (Rows{{"5"}}));
}

// Setting what is stored already must not cost a transaction or a sync: a label may be stored every frame.
// Another connection holds the write lock meanwhile, so a set that began a transaction would wait for it
// and fail.
TEST_F(SqliteKeyValueStoreTest, ASetOfTheStoredValueWritesNothing) {
    testing_prefs::SyncCounter counter;
    auto store = SqliteKeyValueStore::Open(file_);
    store->SetString("timer", "0:42");
    store->SetInt("coins", 3);
    store->SetFloat("speed", 0.5f);
    const int writes = counter.Writes();
    const int syncs = counter.Syncs();
    const int walSyncs = counter.WalSyncs();
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    LogCapture capture;
    for (int frame = 0; frame < 20; ++frame) {
        store->SetString("timer", "0:42");
        store->SetInt("coins", 3);
        store->SetFloat("speed", 0.5f);
    }
    sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    EXPECT_EQ(capture.Count(LogLevel::Error), 0u);
    EXPECT_EQ(counter.Writes(), writes);
    EXPECT_EQ(counter.Syncs(), syncs);
    // The same number as another type is a change.
    store->SetInt("speed", 0);
    store->SetString("coins", "3");
    EXPECT_GE(counter.WalSyncs(), walSyncs + 2);
    store.reset();
    EXPECT_EQ(Query(file_, "SELECT key, type, quote(value) FROM prefs ORDER BY key"),
              (Rows{{"coins", "string", "'3'"}, {"speed", "int", "0"}, {"timer", "string", "'0:42'"}}));
}

// Polls the store as the frame loop does until it can save; the deadline only guards against a hang.
bool PollUntilItCanSave(KeyValueStore& store) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!store.CanSave() && std::chrono::steady_clock::now() < deadline) {
        store.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return store.CanSave();
}

// Another program holds the file in exclusive locking mode: nothing can be read or written. The game
// runs on from defaults with its changes in memory, and the saved progress is never written over: a
// new player's state taken up later would replace it key by key.
TEST_F(SqliteKeyValueStoreTest, AFileThatCanBeNeitherReadNorWrittenIsLeftAloneForTheNextStart) {
    SqliteKeyValueStore::Open(file_)->SetInt("UserCoin", 777);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder,
                           "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"
                           "INSERT INTO prefs VALUES('theirs', 'int', 2); COMMIT;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);

    LogCapture capture;
    {
        auto store = SqliteKeyValueStore::Open(file_, std::chrono::milliseconds(5));
        EXPECT_FALSE(store->CanSave());
        EXPECT_TRUE(capture.Contains(LogLevel::Error, file_.string()));
        EXPECT_FALSE(store->HasKey("UserCoin"));
        store->SetInt("UserCoin", 0); // what a first start writes
        sqlite3_close(holder);
        // Well past many retry periods: the file is free now, yet this run must not take it up.
        for (int i = 0; i < 50; ++i) {
            store->Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(store->CanSave());
        EXPECT_EQ(store->GetInt("UserCoin"), 0);
    }
    EXPECT_EQ(Query(file_, "SELECT key, value FROM prefs ORDER BY key"),
              (Rows{{"UserCoin", "777"}, {"theirs", "2"}}));
    EXPECT_EQ(SqliteKeyValueStore::Open(file_)->GetInt("UserCoin"), 777);
}

// Runs body in a child process that cannot write where the parent can: as root, permissions mean
// nothing, so the child gives up root for an unprivileged user. The child reports through its exit code.
void RunUnprivileged(int (*body)(const fs::path& folder), const fs::path& folder) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
        _exit(body(folder));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "child died with signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "running as root and cannot give it up, so permissions cannot be tested";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the exit codes in the child function";
}

// A read-only data folder: the WAL's -shm cannot be created, yet the intact save must be read.
int ReadOnlyFolderChild(const fs::path& folder) {
    const fs::path file = folder / "data" / "prefs.sqlite3";
    if (std::FILE* probe = std::fopen((folder / "data" / "probe").c_str(), "w")) {
        std::fclose(probe);
        return 77; // the folder is writable after all
    }
    LogCapture capture;
    auto store = SqliteKeyValueStore::Open(file, std::chrono::milliseconds(5));
    if (store->GetInt("UserCoin") != 777 || store->GetString("Name") != "Ash") return 11;
    if (store->CanSave()) return 12;
    if (!capture.Contains(LogLevel::Error, file.string())) return 13;
    store->SetInt("UserCoin", 5);
    store->Save();
    if (store->GetInt("UserCoin") != 5 || store->CanSave()) return 14;
    return 0;
}

TEST_F(SqliteKeyValueStoreTest, AnIntactSaveInAReadOnlyFolderIsReadAndTheStoreSaysItCannotSave) {
    const fs::path data = folder_.Path() / "data";
    {
        auto store = SqliteKeyValueStore::Open(data / "prefs.sqlite3");
        store->SetInt("UserCoin", 777);
        store->SetString("Name", "Ash");
    }
    ASSERT_FALSE(fs::exists(data / "prefs.sqlite3-shm"));
    fs::permissions(folder_.Path(), fs::perms::all);
    fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(data / "prefs.sqlite3", fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::others_read);
    // For the unprivileged child, the folder is someone else's and read-only; for a plain user, make it so.
    if (geteuid() != 0) fs::permissions(data, fs::perms::owner_write, fs::perm_options::remove);
    RunUnprivileged(ReadOnlyFolderChild, folder_.Path());
    fs::permissions(data, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(Query(data / "prefs.sqlite3", "SELECT value FROM prefs WHERE key = 'UserCoin'"),
              (Rows{{"777"}}));
}

// A save that can be read but not written (its permissions say so): the game runs on the saved values,
// its changes wait in memory, and once the file may be written they go in without erasing the file's
// values for the keys the game did not change.
int ReadOnlyFileChild(const fs::path& folder) {
    const fs::path file = folder / "own" / "prefs.sqlite3";
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return 21;
    {
        auto store = SqliteKeyValueStore::Open(file);
        store->SetInt("kept", 1);
        store->SetInt("changed", 3);
        store->SetInt("gone", 4);
    }
    fs::permissions(file, fs::perms::owner_read, ec);
    if (ec) return 22;
    if (std::FILE* probe = std::fopen(file.c_str(), "r+")) {
        std::fclose(probe);
        return 77; // permissions mean nothing here
    }
    LogCapture capture;
    auto store = SqliteKeyValueStore::Open(file, std::chrono::milliseconds(5));
    if (store->CanSave() || !capture.Contains(LogLevel::Error, file.string())) return 23;
    if (store->GetInt("kept") != 1 || store->GetInt("changed") != 3) return 24;
    store->SetInt("changed", 30);
    store->SetString("new", "mine");
    store->DeleteKey("gone");
    store->Poll();
    if (store->CanSave()) return 25;
    // Reading made the WAL's companions, as read-only as the file: the player gives all of them back.
    for (const char* suffix : {"", "-wal", "-shm"})
        if (fs::exists(WithSuffix(file, suffix)))
            fs::permissions(WithSuffix(file, suffix), fs::perms::owner_read | fs::perms::owner_write, ec);
    if (ec || !PollUntilItCanSave(*store)) return 26;
    if (store->GetInt("kept") != 1 || store->GetInt("changed") != 30 || store->GetString("new") != "mine" ||
        store->HasKey("gone"))
        return 27;
    const Rows expected{{"changed", "30"}, {"kept", "1"}, {"new", "mine"}};
    if (Query(file, "SELECT key, value FROM prefs ORDER BY key") != expected) return 28;
    store->SetInt("later", 5);
    if (Query(file, "SELECT value FROM prefs WHERE key = 'later'") != Rows{{"5"}}) return 29;
    return 0;
}

TEST_F(SqliteKeyValueStoreTest,
       AReadableSaveThatCannotBeWrittenIsTakenUpOnceItCanWithTheChangesMadeMeanwhile) {
    fs::permissions(folder_.Path(), fs::perms::all);
    RunUnprivileged(ReadOnlyFileChild, folder_.Path());
}

TEST_F(SqliteKeyValueStoreTest, AsidePathCountsUpWhileTheNameIsTaken) {
    auto when = std::chrono::system_clock::now();
    fs::path first = SqliteKeyValueStore::AsidePath(file_, when);
    EXPECT_EQ(first.parent_path(), file_.parent_path());
    EXPECT_TRUE(IsStampedName(first.filename().string(), "prefs.sqlite3.unreadable-")) << first;

    WriteBytes(first, "taken");
    EXPECT_EQ(SqliteKeyValueStore::AsidePath(file_, when), WithSuffix(first, "-2"));
    // A leftover companion alone also takes the name.
    WriteBytes(WithSuffix(first, "-2-wal"), "taken");
    EXPECT_EQ(SqliteKeyValueStore::AsidePath(file_, when), WithSuffix(first, "-3"));
}

// The checkpoints run beside a burst of sets, and a set that meets its own checkpointer holding the
// writer's lock waits for it rather than failing as it would for another program's lock.
TEST_F(SqliteKeyValueStoreTest, WalIsCheckpointedInTheBackgroundAndRemovedOnClose) {
    auto store = SqliteKeyValueStore::Open(file_);
    const std::string value(200, 'w');
    LogCapture capture;
    int refused = 0;
    for (int i = 0; i < 2000; ++i) {
        store->SetString("key" + std::to_string(i), value);
        refused += !store->CanSave();
    }
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(capture.Count(LogLevel::Error), 0u);

    // Only a checkpoint copies pages into the main file; wait for one without touching the store.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fs::file_size(file_) < 100 * 1024 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(fs::file_size(file_), 100u * 1024u);

    store.reset();
    EXPECT_FALSE(fs::exists(WithSuffix(file_, "-wal")));
    EXPECT_EQ(Query(file_, "SELECT count(*) FROM prefs"), (Rows{{"2000"}}));
}

// A full disk, as SQLite sees it: a file-size limit on the process, so the test runs it in a child that
// reports through its exit code. Failed writes must be logged once, kept in memory and saved by Save().
class FullDisk {
public:
    FullDisk() {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &original_);
        rlimit tight = original_;
        tight.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~FullDisk() { setrlimit(RLIMIT_FSIZE, &original_); }

private:
    rlimit original_{};
};

std::string BigValue(int i) {
    return std::string(4000, 'b').append(std::to_string(i));
}
std::string BigKey(int i) {
    return std::string("big").append(std::to_string(i));
}

int SetsOnAFullDisk(const fs::path& file) {
    auto store = SqliteKeyValueStore::Open(file);
    store->SetString("before", "kept");
    LogCapture capture;
    {
        FullDisk full;
        for (int i = 0; i < 40; ++i)
            store->SetString(BigKey(i), BigValue(i));
    }
    // One line for the whole run of failures, and one more once the changes kept beside the file outgrow
    // the room left for them too.
    size_t saveErrors = 0;
    for (const LogLine& line : capture.Lines())
        saveErrors += line.Level == LogLevel::Error && line.Text.find("could not save") != std::string::npos;
    if (saveErrors != 1 || capture.Count(LogLevel::Error) > 2) return 21;
    if (!capture.Contains(LogLevel::Error, file.string())) return 22;
    if (store->CanSave()) return 25; // the notice shows while the disk refuses the changes
    for (int i = 0; i < 40; ++i)
        if (store->GetString(BigKey(i)) != BigValue(i)) return 23;
    store->Save();
    if (!capture.Contains(LogLevel::Info, "works again")) return 24;
    if (!store->CanSave()) return 26;
    return 0;
}

int WipeOnAFullDisk(const fs::path& file) {
    auto store = SqliteKeyValueStore::Open(file);
    store->SetString("before", "wiped later");
    LogCapture capture;
    {
        FullDisk full;
        for (int i = 0; i < 40 && capture.Count(LogLevel::Error) == 0; ++i)
            store->SetString(BigKey(i), BigValue(i));
        if (capture.Count(LogLevel::Error) == 0) return 31; // the disk never filled up
        store->DeleteAll();
        store->SetString("after", "the only one");
    }
    if (store->Keys() != std::vector<std::string>{"after"}) return 32;
    store->Save();
    return 0;
}

struct FullDiskCase {
    const char* Name;
    int (*Child)(const fs::path& file);
    std::vector<std::pair<std::string, std::string>> Expected; // every key the file holds afterwards
};

class SqliteKeyValueStoreFullDisk : public SqliteKeyValueStoreTest,
                                    public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(SqliteKeyValueStoreFullDisk, ChangesReachTheFileOnSaveOnceThereIsRoom) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(GetParam().Child(file_));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "child died with signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << "see the exit codes in the child function";

    LogCapture capture;
    auto store = SqliteKeyValueStore::Open(file_);
    std::vector<std::string> keys;
    for (const auto& [key, value] : GetParam().Expected) {
        EXPECT_EQ(store->GetString(key), value) << key;
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(store->Keys(), keys);
    EXPECT_EQ(capture.Count(LogLevel::Error), 0u);
    EXPECT_TRUE(AsideFiles(file_).empty());
}

std::vector<std::pair<std::string, std::string>> AfterSets() {
    std::vector<std::pair<std::string, std::string>> expected = {{"before", "kept"}};
    for (int i = 0; i < 40; ++i)
        expected.emplace_back(BigKey(i), BigValue(i));
    return expected;
}

INSTANTIATE_TEST_SUITE_P(Writes, SqliteKeyValueStoreFullDisk,
                         ::testing::Values(FullDiskCase{"Sets", SetsOnAFullDisk, AfterSets()},
                                           FullDiskCase{
                                               "DeleteAll", WipeOnAFullDisk, {{"after", "the only one"}}}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace engine
