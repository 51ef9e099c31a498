#include "engine/prefs/SqliteKeyValueStore.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace engine {
namespace fs = std::filesystem;

namespace {

// Only another process (a second game, the sqlite3 shell) ever holds the write lock, so a set waits
// briefly rather than stalling a frame; the checkpointer has no frame to keep.
constexpr int kWriterBusyMs = 250;
// A checkpoint is asked for each time the WAL grows by this many pages (about 300 KiB): a short WAL
// that restarts from its start keeps every commit overwriting frames in place instead of growing the file.
constexpr int kCheckpointPages = 300;
// How long a checkpoint waits for the writer's lock to restart the WAL before it settles for copying.
constexpr int kCheckpointerBusyMs = 50;
constexpr auto kCatchUpAfterQuiet = std::chrono::milliseconds(100);
constexpr const char* kPageSize = "PRAGMA page_size=1024";
// A WAL that grew long (a burst of sets outran the checkpoints) is cut back to this when it restarts.
constexpr const char* kJournalSizeLimit = "PRAGMA journal_size_limit=4194304";

constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS "
                                     "prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL, value NOT NULL)";
constexpr const char* kIntType = "int";
constexpr const char* kFloatType = "float";
constexpr const char* kStringType = "string";

std::string Quoted(std::string_view key) {
    std::string quoted;
    quoted.reserve(key.size() + 2);
    quoted.append(1, '\'').append(key).append(1, '\'');
    return quoted;
}

std::string ErrorText(sqlite3* db, int rc) {
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

// Runs a statement that returns at most a few text rows; the first row's first column goes to firstRow.
int QueryText(sqlite3* db, const char* sql, std::string* firstRow = nullptr, int* rowCount = nullptr) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    int rows = 0;
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW) break;
        if (rows++ == 0 && firstRow) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            *firstRow = text ? reinterpret_cast<const char*>(text) : "";
        }
    }
    sqlite3_finalize(statement);
    if (rowCount) *rowCount = rows;
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

enum class Verdict { Usable, Unreadable, Unopenable };
struct Inspection {
    Verdict Outcome;
    std::string Reason;
};

Inspection Failure(sqlite3* db, int rc) {
    int primary = rc & 0xff;
    bool unreadable = primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
    return {unreadable ? Verdict::Unreadable : Verdict::Unopenable, ErrorText(db, rc)};
}

bool SameName(const unsigned char* a, const char* b) {
    return a && sqlite3_stricmp(reinterpret_cast<const char*>(a), b) == 0;
}

// Reads only, so a foreign file keeps its exact bytes when it is moved aside.
Inspection Inspect(sqlite3* db) {
    std::string check;
    int checkRows = 0;
    // The full check, not quick_check: only it compares the key index with the table, and a damaged index
    // makes the upsert add a second row for a key, which the next start would read instead of the new one.
    if (int rc = QueryText(db, "PRAGMA integrity_check", &check, &checkRows); rc != SQLITE_OK)
        return Failure(db, rc);
    if (checkRows != 1 || check != "ok") {
        std::replace(check.begin(), check.end(), '\n', ' ');
        return {Verdict::Unreadable, "integrity check: " + check};
    }

    std::string prefsKind;
    int prefsRows = 0;
    if (int rc = QueryText(db, "SELECT type FROM sqlite_schema WHERE name = 'prefs'", &prefsKind, &prefsRows);
        rc != SQLITE_OK)
        return Failure(db, rc);
    if (prefsRows == 0) {
        std::string objectCount;
        if (int rc = QueryText(db, "SELECT count(*) FROM sqlite_schema", &objectCount); rc != SQLITE_OK)
            return Failure(db, rc);
        if (objectCount == "0") return {Verdict::Usable, ""}; // a new, empty database
        return {Verdict::Unreadable, "a SQLite database without a prefs table"};
    }
    if (prefsKind != "table") return {Verdict::Unreadable, "prefs is a " + prefsKind + ", not a table"};

    struct Column {
        const char* Name;
        const char* Type;
        int NotNull;
        int PrimaryKey;
    };
    static constexpr Column kExpected[] = {
        {"key", "TEXT", 0, 1}, {"type", "TEXT", 1, 0}, {"value", "", 1, 0}};
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA table_info(prefs)", -1, &statement, nullptr);
    if (rc != SQLITE_OK) return Failure(db, rc);
    size_t columns = 0;
    bool matches = true;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (columns < std::size(kExpected)) {
            const Column& want = kExpected[columns];
            matches = matches && SameName(sqlite3_column_text(statement, 1), want.Name) &&
                      SameName(sqlite3_column_text(statement, 2), want.Type) &&
                      sqlite3_column_int(statement, 3) == want.NotNull &&
                      sqlite3_column_int(statement, 5) == want.PrimaryKey;
        }
        ++columns;
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) return Failure(db, rc);
    if (!matches || columns != std::size(kExpected))
        return {Verdict::Unreadable, "its prefs table has other columns than key, type, value"};
    // Read past the index, which is what could hide a second row.
    std::string twice;
    int twiceRows = 0;
    if (int rc = QueryText(db, "SELECT key FROM prefs NOT INDEXED GROUP BY key HAVING count(*) > 1", &twice,
                           &twiceRows);
        rc != SQLITE_OK)
        return Failure(db, rc);
    if (twiceRows > 0) return {Verdict::Unreadable, "key " + Quoted(twice) + " is stored more than once"};
    return {Verdict::Usable, ""};
}

fs::path WithSuffix(const fs::path& file, std::string_view suffix) {
    fs::path result = file;
    result += std::string(suffix);
    return result;
}

// A path that cannot even be examined counts as taken.
bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// Moves the file and its WAL companions; a companion left behind would be replayed into the new store.
bool MoveAside(const fs::path& file, const fs::path& aside, std::string& error) {
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    for (const char* companion : {"-wal", "-shm"}) {
        fs::path from = WithSuffix(file, companion);
        if (!Exists(from)) continue;
        fs::rename(from, WithSuffix(aside, companion), ec);
        if (ec && !fs::remove(from, ec)) {
            error = "cannot move or remove " + from.string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

} // namespace

struct SqliteKeyValueStore::Connection {
    using Rows = std::map<std::string, Value, std::less<>>;
    struct Closer {
        void operator()(sqlite3* db) const { sqlite3_close(db); }
    };

    std::unique_ptr<sqlite3, Closer> Db; // null when the file could not be opened for writing
    Rows Values;
    std::map<std::string, std::string, std::less<>> Skipped;
    std::string Failure; // why there is no Db
    // The file is there (or may be: its folder cannot be searched) but none of its values could be read.
    bool Unread = false;
    // What happened on the way, for the store's thread to log.
    std::vector<std::pair<LogLevel, std::string>> Notes;

    void Log() const {
        for (const auto& [level, text] : Notes) {
            if (level == LogLevel::Error)
                engine::Log::Error(text);
            else if (level == LogLevel::Warning)
                engine::Log::Warning(text);
            else
                engine::Log::Info(text);
        }
    }
};

namespace {
using Connection = SqliteKeyValueStore::Connection;

void ReadRows(sqlite3* db, const fs::path& file, Connection& into) {
    using Value = Connection::Rows::mapped_type;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT key, type, value FROM prefs", -1, &statement, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW) break;
        const unsigned char* keyText = sqlite3_column_text(statement, 0);
        if (!keyText) {
            into.Notes.emplace_back(LogLevel::Warning,
                                    "prefs: skipping a row without a key in " + file.string());
            continue;
        }
        std::string key(reinterpret_cast<const char*>(keyText),
                        static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
        const unsigned char* typeText = sqlite3_column_text(statement, 1);
        std::string type = typeText ? reinterpret_cast<const char*>(typeText) : "";
        int storage = sqlite3_column_type(statement, 2);

        static constexpr const char* kStorageNames[] = {"", "integer", "real", "text", "blob", "null"};
        std::string problem;
        if (type == kIntType && storage == SQLITE_INTEGER) {
            sqlite3_int64 value = sqlite3_column_int64(statement, 2);
            if (value >= INT_MIN && value <= INT_MAX) {
                into.Values.emplace(std::move(key), Value(static_cast<int>(value)));
                continue;
            }
            problem = "the int does not fit in 32 bits";
        } else if (type == kFloatType && storage == SQLITE_FLOAT) {
            double value = sqlite3_column_double(statement, 2);
            // Converting a finite double beyond float's range is undefined, so such rows are skipped.
            if (!std::isfinite(value) || std::fabs(value) <= FLT_MAX) {
                into.Values.emplace(std::move(key), Value(static_cast<float>(value)));
                continue;
            }
            problem = "the float is out of range";
        } else if (type == kStringType && storage == SQLITE_TEXT) {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
            into.Values.emplace(
                std::move(key),
                Value(std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, 2)))));
            continue;
        } else if (type == kIntType || type == kFloatType || type == kStringType) {
            problem = "type '" + type + "' holds a " + kStorageNames[storage] + " value";
        } else {
            problem = "unknown type '" + type + "'";
        }
        // Left in the file (it may come from a newer version of the game) and kept aside before the row
        // is ever replaced.
        const unsigned char* valueText = sqlite3_column_text(statement, 2);
        std::string text = valueText ? std::string(reinterpret_cast<const char*>(valueText),
                                                   static_cast<size_t>(sqlite3_column_bytes(statement, 2)))
                                     : "";
        into.Notes.emplace_back(LogLevel::Warning,
                                "prefs: skipping " + Quoted(key) + " in " + file.string() + ": " + problem);
        into.Skipped.emplace(std::move(key), std::move(text));
    }
    if (rc != SQLITE_DONE)
        into.Notes.emplace_back(LogLevel::Error,
                                "prefs: reading " + file.string() + " stopped early: " + sqlite3_errmsg(db));
    sqlite3_finalize(statement);
}

// Opens the file for writing, vets it (moving an unreadable one aside) and reads it. Safe on any thread:
// it logs nothing itself.
Connection ConnectForWriting(const fs::path& file) {
    Connection c;
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    if (ec) {
        c.Failure = "cannot create its folder: " + ec.message();
        return c;
    }

    sqlite3* db = nullptr;
    for (bool movedAside = false;;) {
        int rc = sqlite3_open_v2(file.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            c.Failure = ErrorText(db, rc);
            sqlite3_close(db);
            return c;
        }
        if (sqlite3_db_readonly(db, "main") == 1) {
            // SQLite falls back to reading a file it may not write; the read-only path reads it.
            sqlite3_close(db);
            c.Failure = "the file is read-only";
            return c;
        }
        sqlite3_busy_timeout(db, kWriterBusyMs);
        // Closing must not checkpoint a foreign WAL into a file that is about to be moved aside.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        Inspection inspection = Inspect(db);
        if (inspection.Outcome == Verdict::Usable) break;
        sqlite3_close(db);
        db = nullptr;
        if (inspection.Outcome == Verdict::Unopenable || movedAside) {
            c.Failure = inspection.Reason;
            return c;
        }
        fs::path aside = SqliteKeyValueStore::AsidePath(file, std::chrono::system_clock::now());
        std::string error;
        if (!MoveAside(file, aside, error)) {
            c.Failure = "it is unreadable (" + inspection.Reason + ") and could not be moved to " +
                        aside.string() + ": " + error;
            return c;
        }
        c.Notes.emplace_back(LogLevel::Error, "prefs: " + file.string() + " is unreadable (" +
                                                  inspection.Reason + "); moved it to " + aside.string() +
                                                  " and started new preferences");
        movedAside = true;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    c.Db.reset(db);

    std::string journalMode;
    // Small pages make each commit's WAL frame, and so its sync, cheaper; rows here are small anyway.
    // Only a new, empty file takes it.
    int rc = QueryText(db, kPageSize);
    if (rc == SQLITE_OK) rc = QueryText(db, "PRAGMA journal_mode=WAL", &journalMode);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = QueryText(db, kJournalSizeLimit);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
    // The WAL's companions can be read-only while the file is not (left so by a read-only start): only
    // taking the write lock tells, and a store that cannot write must not claim it can.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "BEGIN IMMEDIATE; COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        c.Failure = "cannot set it up: " + ErrorText(db, rc);
        c.Db.reset();
        return c;
    }
    if (journalMode != "wal")
        c.Notes.emplace_back(LogLevel::Warning, "prefs: " + file.string() + " runs in journal mode '" +
                                                    journalMode + "' instead of WAL");
    ReadRows(db, file, c);
    return c;
}

// "file:" URI of a path, with the characters a URI gives meaning to escaped.
std::string FileUri(const fs::path& file, const char* query) {
    std::string uri = "file:";
    std::error_code ec;
    fs::path absolute = fs::absolute(file, ec);
    for (char ch : (ec ? file : absolute).string()) {
        if (ch == '?' || ch == '#' || ch == '%' || static_cast<unsigned char>(ch) < 0x21) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(ch));
            uri += escaped;
        } else {
            uri += ch;
        }
    }
    return uri.append(query);
}

// Reads what it can of a file that cannot be written. A WAL database needs its -shm to be read, which a
// read-only folder cannot hold; with no WAL left beside it, the file alone is the whole save, so it is
// read as immutable.
Connection ReadOnly(const fs::path& file) {
    Connection c;
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        if (ec) {
            c.Unread = true;
            c.Failure = "cannot look for it: " + ec.message();
            c.Notes.emplace_back(LogLevel::Error, "prefs: cannot read " + file.string() + " either: " + c.Failure);
        }
        return c;
    }
    bool walLeft = fs::exists(WithSuffix(file, "-wal"), ec);
    for (const char* query : {"?mode=ro", "?immutable=1"}) {
        if (query[1] == 'i' && walLeft) break;
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(FileUri(file, query).c_str(), &db,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        Inspection inspection = rc == SQLITE_OK ? Inspect(db) : Failure(db, rc);
        if (inspection.Outcome == Verdict::Usable) {
            // A new, empty database has no table to read.
            if (QueryText(db, "SELECT count(*) FROM prefs") == SQLITE_OK) ReadRows(db, file, c);
            sqlite3_close(db);
            return c;
        }
        c.Failure = inspection.Reason;
        sqlite3_close(db);
        if (inspection.Outcome == Verdict::Unreadable) break;
    }
    c.Unread = true;
    c.Notes.emplace_back(LogLevel::Error, "prefs: cannot read " + file.string() + " either: " + c.Failure);
    return c;
}

bool IsDamage(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

} // namespace

fs::path SqliteKeyValueStore::AsidePath(const fs::path& file, std::chrono::system_clock::time_point when) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    fs::path base = WithSuffix(file, std::string(".unreadable-") + stamp);
    for (int counter = 1;; ++counter) {
        fs::path candidate = counter == 1 ? base : WithSuffix(WithSuffix(base, "-"), std::to_string(counter));
        if (!Exists(candidate) && !Exists(WithSuffix(candidate, "-wal")) &&
            !Exists(WithSuffix(candidate, "-shm")))
            return candidate;
    }
}

std::unique_ptr<SqliteKeyValueStore> SqliteKeyValueStore::Open(const fs::path& file,
                                                               std::chrono::milliseconds retryEvery) {
    std::unique_ptr<SqliteKeyValueStore> store(new SqliteKeyValueStore(file, retryEvery));
    Connection connection = ConnectForWriting(file);
    if (connection.Db) {
        store->TakeUp(std::move(connection), false);
        return store;
    }
    connection.Log();
    Connection read = ReadOnly(file);
    read.Log();
    store->values_ = std::move(read.Values);
    store->skipped_ = std::move(read.Skipped);
    if (read.Unread) {
        // The game starts from defaults and caches them in its managers, which write them again at every
        // change: taking the file up later in this run would put a new player's state over the saved
        // progress. The file is left alone until the next start reads it.
        Log::Error("prefs: cannot write " + file.string() + ": " + connection.Failure +
                   ", nor read it; progress cannot be saved in this run: changes are kept in memory only, and "
                   "the saved progress is left untouched for the next start");
        return store;
    }
    Log::Error("prefs: cannot write " + file.string() + ": " + connection.Failure +
               "; progress cannot be saved for now: changes are kept in memory and written once it opens "
               "(trying again every " +
               std::to_string(retryEvery.count()) + " ms)");
    store->StartRetrying();
    return store;
}

SqliteKeyValueStore::SqliteKeyValueStore(fs::path file, std::chrono::milliseconds retryEvery)
    : file_(std::move(file)), retryEvery_(retryEvery) {}

SqliteKeyValueStore::~SqliteKeyValueStore() {
    StopRetrying();
    // A file that opened while the game was quitting still gets the changes.
    if (retried_) TakeUp(std::move(*retried_), true);
    StopCheckpointer();
    Save();
    CloseFile();
}

void SqliteKeyValueStore::CloseFile() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(delete_);
    sqlite3_finalize(deleteAll_);
    upsert_ = delete_ = deleteAll_ = nullptr;
    sqlite3_close(checkpointDb_);
    checkpointDb_ = nullptr;
    // The last connection to close checkpoints the WAL into the file and removes it.
    sqlite3_close(db_);
    db_ = nullptr;
}

void SqliteKeyValueStore::TakeUp(Connection connection, bool merge) {
    connection.Log();
    db_ = connection.Db.release();
    if (!PrepareStatements()) {
        Log::Error("prefs: cannot prepare statements for " + file_.string() + ": " + sqlite3_errmsg(db_) +
                   "; changes are kept in memory");
        CloseFile();
        StartRetrying();
        return;
    }
    if (!merge) {
        values_ = std::move(connection.Values);
        skipped_ = std::move(connection.Skipped);
        StartCheckpointer();
        return;
    }
    // The file's values are the newer ones for every key not changed here since; a key changed here
    // keeps this change (a deletion included).
    if (!unsavedDeleteAll_) {
        auto mine = std::move(values_);
        values_ = std::move(connection.Values);
        for (const std::string& key : unsavedKeys_) {
            auto it = mine.find(key);
            if (it != mine.end())
                values_.insert_or_assign(key, std::move(it->second));
            else
                values_.erase(key);
        }
    }
    skipped_ = std::move(connection.Skipped);
    StartCheckpointer();
    if (!unsavedDeleteAll_) {
        std::vector<std::string> changed(unsavedKeys_.begin(), unsavedKeys_.end());
        for (const std::string& key : changed)
            KeepSkippedAside(key);
    }
    size_t changes = unsavedDeleteAll_ ? values_.size() : unsavedKeys_.size();
    bool ok = WriteUnsaved();
    NoteWrite(ok, "save", nullptr);
    if (ok)
        Log::Info("prefs: " + file_.string() + " can be saved to again; wrote the " +
                  std::to_string(changes) + " change(s) kept in memory");
}

bool SqliteKeyValueStore::PrepareStatements() {
    auto prepare = [&](const char* sql, sqlite3_stmt** statement) {
        return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) == SQLITE_OK;
    };
    return prepare("INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                   "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                   &upsert_) &&
           prepare("DELETE FROM prefs WHERE key = ?1", &delete_) && prepare("DELETE FROM prefs", &deleteAll_);
}

void SqliteKeyValueStore::StartRetrying() {
    if (retrier_.joinable()) return;
    retryStopping_ = false;
    try {
        retrier_ = std::thread([this] { RetryLoop(); });
    } catch (const std::system_error&) {
        Log::Error("prefs: cannot start trying " + file_.string() + " again; changes stay in memory");
    }
}

void SqliteKeyValueStore::StopRetrying() {
    if (!retrier_.joinable()) return;
    {
        std::lock_guard lock(retryMutex_);
        retryStopping_ = true;
    }
    retryWake_.notify_one();
    retrier_.join();
}

void SqliteKeyValueStore::RetryLoop() {
    std::unique_lock lock(retryMutex_);
    for (;;) {
        if (retryWake_.wait_for(lock, retryEvery_, [this] { return retryStopping_; })) return;
        lock.unlock();
        Connection connection = ConnectForWriting(file_);
        lock.lock();
        if (connection.Db) {
            retried_ = std::make_unique<Connection>(std::move(connection));
            retryReady_.store(true, std::memory_order_release);
            return;
        }
    }
}

void SqliteKeyValueStore::Poll() {
    // Taking the file up writes what is unsaved: not half of a scope's changes.
    if (scopes_ > 0 || db_ || !retryReady_.load(std::memory_order_acquire)) return;
    StopRetrying();
    retryReady_.store(false, std::memory_order_relaxed);
    std::unique_ptr<Connection> connection = std::move(retried_);
    TakeUp(std::move(*connection), true);
}

void SqliteKeyValueStore::StartCheckpointer() {
    stopping_ = false;
    checkpointWanted_ = false;
    walPagesAtRequest_ = 0;
    int rc =
        sqlite3_open_v2(file_.c_str(), &checkpointDb_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(checkpointDb_, kCheckpointerBusyMs);
        rc = sqlite3_exec(checkpointDb_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) {
        try {
            checkpointer_ = std::thread([this] { CheckpointLoop(); });
        } catch (const std::system_error&) {
            rc = SQLITE_ERROR;
        }
    }
    if (rc != SQLITE_OK) {
        Log::Warning("prefs: no background checkpoints for " + file_.string() + "; sets will checkpoint");
        sqlite3_close(checkpointDb_);
        checkpointDb_ = nullptr;
        sqlite3_wal_autocheckpoint(db_, 1000);
        return;
    }
    // Replaces SQLite's automatic checkpoint, which would run inside a set.
    sqlite3_wal_hook(db_, &SqliteKeyValueStore::OnWalCommit, this);
}

void SqliteKeyValueStore::StopCheckpointer() {
    if (!checkpointer_.joinable()) return;
    {
        std::lock_guard lock(checkpointMutex_);
        stopping_ = true;
    }
    checkpointWake_.notify_one();
    checkpointer_.join();
}

int SqliteKeyValueStore::OnWalCommit(void* self, sqlite3*, const char*, int walPages) {
    // Runs on the writing thread inside each commit. walPages counts from the last WAL restart.
    auto* store = static_cast<SqliteKeyValueStore*>(self);
    store->commits_.fetch_add(1, std::memory_order_relaxed);
    if (walPages < store->walPagesAtRequest_) store->walPagesAtRequest_ = 0;
    // Once per kCheckpointPages of growth: asking on every commit would make the checkpointer sync the
    // files again and again, competing with the commits it is meant to stay out of the way of.
    if (walPages - store->walPagesAtRequest_ >= kCheckpointPages) {
        store->walPagesAtRequest_ = walPages;
        {
            std::lock_guard lock(store->checkpointMutex_);
            store->checkpointWanted_ = true;
        }
        store->checkpointWake_.notify_one();
    }
    return SQLITE_OK;
}

void SqliteKeyValueStore::CheckpointLoop() {
    auto wanted = [this] { return checkpointWanted_ || stopping_; };
    std::unique_lock lock(checkpointMutex_);
    bool behind = false;
    for (;;) {
        if (!behind) {
            checkpointWake_.wait(lock, wanted);
        } else {
            // The writer did not let the WAL restart: try again once sets have paused.
            uint64_t seen = commits_.load(std::memory_order_relaxed);
            if (!checkpointWake_.wait_for(lock, kCatchUpAfterQuiet, wanted) &&
                commits_.load(std::memory_order_relaxed) != seen)
                continue;
        }
        if (stopping_) return;
        checkpointWanted_ = false;
        lock.unlock();
        int walFrames = 0;
        int copiedFrames = 0;
        // Copies what it can at once, then waits briefly for the writer to pause between sets so that the
        // WAL restarts from its start; past the wait it settles for the copy (SQLITE_BUSY).
        int rc = sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_RESTART, &walFrames,
                                           &copiedFrames);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY)
            Log::Warning("prefs: checkpoint of " + file_.string() +
                         " failed: " + sqlite3_errmsg(checkpointDb_));
        behind = rc == SQLITE_BUSY;
        lock.lock();
    }
}

const KeyValueStore::Value* SqliteKeyValueStore::Find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

void SqliteKeyValueStore::Put(std::string_view key, Value value) {
    Poll();
    auto it = values_.find(key);
    if (it != values_.end()) {
        // The value the file already holds: nothing to write, no sync (a label set every frame). NaN is
        // refused before it gets here, and the file keeps no sign of zero, so == is the file's equality.
        if (it->second == value && !unsavedKeys_.contains(key)) return;
        it->second = std::move(value);
    } else {
        it = values_.emplace(std::string(key), std::move(value)).first;
    }
    const std::string& stored = it->first;
    KeepSkippedAside(stored);
    if (scopes_ > 0) {
        unsavedKeys_.insert(stored);
        return;
    }
    if (db_ && unsavedKeys_.empty() && !unsavedDeleteAll_) {
        bool ok = WriteValue(stored, it->second);
        if (!ok) unsavedKeys_.insert(stored);
        NoteWrite(ok, "save", &stored);
        return;
    }
    unsavedKeys_.insert(stored);
    if (!db_) return;
    NoteWrite(WriteUnsaved(), "save", &stored);
}

void SqliteKeyValueStore::DeleteKey(std::string_view key) {
    Poll();
    auto it = values_.find(key);
    if (it == values_.end()) return;
    std::string erased = it->first;
    values_.erase(it);
    unsavedKeys_.insert(erased);
    if (!db_ || scopes_ > 0) return;
    NoteWrite(WriteUnsaved(), "delete", &erased);
}

void SqliteKeyValueStore::DeleteAll() {
    Poll();
    values_.clear();
    skipped_.clear();
    // Earlier failed writes are moot now; a failed wipe makes Save() rewrite the whole table instead.
    unsavedKeys_.clear();
    unsavedDeleteAll_ = true;
    if (!db_ || scopes_ > 0) return;
    bool ok = WriteDeleteAll();
    unsavedDeleteAll_ = !ok;
    NoteWrite(ok, "delete", nullptr);
}

void SqliteKeyValueStore::Save() {
    Poll();
    if (scopes_ > 0 || !db_ || (unsavedKeys_.empty() && !unsavedDeleteAll_)) return;
    NoteWrite(WriteUnsaved(), "save", nullptr);
}

void SqliteKeyValueStore::BeginScope() {
    // Changes made before the scope are written first, on their own, as they would have been.
    if (scopes_ == 0) Poll();
    ++scopes_;
}

void SqliteKeyValueStore::EndScope() {
    if (scopes_ == 0 || --scopes_ > 0) return;
    // Every unsaved key in one transaction (WriteUnsaved), and so every later retry: the scope's changes
    // never reach the file apart.
    Save();
}

std::vector<std::string> SqliteKeyValueStore::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& [key, value] : values_)
        keys.push_back(key);
    return keys;
}

void SqliteKeyValueStore::KeepSkippedAside(const std::string& key) {
    auto skipped = skipped_.find(key);
    if (skipped == skipped_.end()) return;
    std::string text = std::move(skipped->second);
    skipped_.erase(skipped);
    const std::string base = key + ".unreadable";
    for (int n = 1;; ++n) {
        std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        if (skipped_.contains(aside)) continue;
        auto it = values_.find(aside);
        if (it != values_.end()) {
            const std::string* kept = std::get_if<std::string>(&it->second);
            if (kept && *kept == text) return; // kept already
            continue;
        }
        Log::Warning("prefs: keeping the unreadable value of " + Quoted(key) + " as " + Quoted(aside) +
                     " before it is replaced");
        values_.emplace(aside, Value(std::move(text)));
        unsavedKeys_.insert(std::move(aside));
        return;
    }
}

namespace {
// Steps a reused statement to completion and readies it for the next call.
bool StepOnce(sqlite3* db, sqlite3_stmt* statement, std::string& error, int& code) {
    int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        code = sqlite3_extended_errcode(db);
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return rc == SQLITE_DONE;
}
} // namespace

bool SqliteKeyValueStore::WriteUnsaved() {
    bool ok;
    if (unsavedDeleteAll_) {
        ok = RewriteAll();
        if (ok) {
            unsavedDeleteAll_ = false;
            unsavedKeys_.clear();
        }
        return ok;
    }
    auto writeOne = [this](const std::string& key) {
        auto it = values_.find(key);
        return it != values_.end() ? WriteValue(it->first, it->second) : WriteDelete(key);
    };
    if (unsavedKeys_.size() == 1) {
        ok = writeOne(*unsavedKeys_.begin());
    } else {
        ok = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok) {
            lastError_ = sqlite3_errmsg(db_);
            lastCode_ = sqlite3_extended_errcode(db_);
        }
        for (auto key = unsavedKeys_.begin(); ok && key != unsavedKeys_.end(); ++key)
            ok = writeOne(*key);
        if (ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            lastError_ = sqlite3_errmsg(db_);
            lastCode_ = sqlite3_extended_errcode(db_);
            ok = false;
        }
        if (!ok && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (ok) unsavedKeys_.clear();
    return ok;
}

bool SqliteKeyValueStore::WriteValue(const std::string& key, const Value& value) {
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (const int* i = std::get_if<int>(&value)) {
        sqlite3_bind_text(upsert_, 2, kIntType, -1, SQLITE_STATIC);
        sqlite3_bind_int(upsert_, 3, *i);
    } else if (const float* f = std::get_if<float>(&value)) {
        sqlite3_bind_text(upsert_, 2, kFloatType, -1, SQLITE_STATIC);
        sqlite3_bind_double(upsert_, 3, static_cast<double>(*f));
    } else {
        const std::string& s = std::get<std::string>(value);
        sqlite3_bind_text(upsert_, 2, kStringType, -1, SQLITE_STATIC);
        sqlite3_bind_text(upsert_, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
    return StepOnce(db_, upsert_, lastError_, lastCode_);
}

bool SqliteKeyValueStore::WriteDelete(const std::string& key) {
    sqlite3_bind_text(delete_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    return StepOnce(db_, delete_, lastError_, lastCode_);
}

bool SqliteKeyValueStore::WriteDeleteAll() {
    return StepOnce(db_, deleteAll_, lastError_, lastCode_);
}

bool SqliteKeyValueStore::RewriteAll() {
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        lastError_ = sqlite3_errmsg(db_);
        lastCode_ = sqlite3_extended_errcode(db_);
        return false;
    }
    bool ok = WriteDeleteAll();
    for (auto it = values_.begin(); ok && it != values_.end(); ++it)
        ok = WriteValue(it->first, it->second);
    if (ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        lastError_ = sqlite3_errmsg(db_);
        lastCode_ = sqlite3_extended_errcode(db_);
        ok = false;
    }
    if (!ok && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
}

void SqliteKeyValueStore::NoteWrite(bool ok, std::string_view action, const std::string* key) {
    if (ok && failing_) Log::Info("prefs: saving to " + file_.string() + " works again");
    // One line per run of failures: a full disk would otherwise log on every set.
    if (!ok && !failing_ && !IsDamage(lastCode_))
        Log::Error("prefs: could not " + std::string(action) + " " + (key ? Quoted(*key) : "every key") +
                   " in " + file_.string() + ": " + lastError_ +
                   "; the change stays in memory and Save() retries it");
    failing_ = !ok;
    if (!ok && IsDamage(lastCode_) && !recovering_) RecoverFromDamage();
}

void SqliteKeyValueStore::RecoverFromDamage() {
    recovering_ = true;
    const std::string reason = lastError_;
    lastCode_ = 0;
    StopCheckpointer();
    sqlite3_wal_hook(db_, nullptr, nullptr);
    // Its WAL goes aside with it, unreplayed, so the copy is what the game found.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    CloseFile();
    fs::path aside = AsidePath(file_, std::chrono::system_clock::now());
    std::string error;
    // Everything in memory goes into the fresh file.
    unsavedKeys_.clear();
    unsavedDeleteAll_ = true;
    skipped_.clear();
    if (!MoveAside(file_, aside, error)) {
        Log::Error("prefs: " + file_.string() + " is damaged (" + reason + ") and could not be moved to " +
                   aside.string() + ": " + error + "; progress cannot be saved for now");
        StartRetrying();
        recovering_ = false;
        return;
    }
    Log::Error("prefs: " + file_.string() + " is damaged (" + reason + "); moved it to " + aside.string() +
               " and started new preferences holding the values in memory");
    Connection connection = ConnectForWriting(file_);
    if (connection.Db) {
        TakeUp(std::move(connection), true);
    } else {
        connection.Log();
        Log::Error("prefs: cannot write " + file_.string() + ": " + connection.Failure +
                   "; progress cannot be saved for now");
        StartRetrying();
    }
    recovering_ = false;
}

} // namespace engine
