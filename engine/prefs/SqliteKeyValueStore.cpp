#include "engine/prefs/SqliteKeyValueStore.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <ctime>
#include <sqlite3.h>

namespace engine {
namespace fs = std::filesystem;

namespace {

// Only another process (a second game, the sqlite3 shell) ever holds the write lock, so a set waits
// briefly rather than stalling a frame; the checkpointer has no frame to keep.
constexpr int kWriterBusyMs = 250;
constexpr int kCheckpointerBusyMs = 2000;
// A checkpoint is asked for each time the WAL grows by this many pages (about 1 MiB).
constexpr int kCheckpointPages = 1000;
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
    if (int rc = QueryText(db, "PRAGMA quick_check", &check, &checkRows); rc != SQLITE_OK)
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

std::unique_ptr<SqliteKeyValueStore> SqliteKeyValueStore::Open(const fs::path& file) {
    std::unique_ptr<SqliteKeyValueStore> store(new SqliteKeyValueStore(file));
    if (store->OpenFile()) {
        store->LoadRows();
        store->StartCheckpointer();
    }
    return store;
}

SqliteKeyValueStore::SqliteKeyValueStore(fs::path file) : file_(std::move(file)) {}

SqliteKeyValueStore::~SqliteKeyValueStore() {
    StopCheckpointer();
    Save();
    sqlite3_finalize(upsert_);
    sqlite3_finalize(delete_);
    sqlite3_finalize(deleteAll_);
    sqlite3_close(checkpointDb_);
    // The last connection to close checkpoints the WAL into the file and removes it.
    sqlite3_close(db_);
}

bool SqliteKeyValueStore::OpenFile() {
    const std::string memoryOnly = "; preferences will be kept only until the game quits";
    std::error_code ec;
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    if (ec) {
        Log::Error("prefs: cannot create the folder of " + file_.string() + ": " + ec.message() + memoryOnly);
        return false;
    }

    sqlite3* db = nullptr;
    for (bool movedAside = false;;) {
        int rc = sqlite3_open_v2(file_.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            Log::Error("prefs: cannot open " + file_.string() + ": " + ErrorText(db, rc) + memoryOnly);
            sqlite3_close(db);
            return false;
        }
        sqlite3_busy_timeout(db, kWriterBusyMs);
        // Closing must not checkpoint a foreign WAL into a file that is about to be moved aside.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        Inspection inspection = Inspect(db);
        if (inspection.Outcome == Verdict::Usable) break;
        sqlite3_close(db);
        db = nullptr;
        if (inspection.Outcome == Verdict::Unopenable || movedAside) {
            Log::Error("prefs: cannot read " + file_.string() + ": " + inspection.Reason + memoryOnly);
            return false;
        }
        fs::path aside = AsidePath(file_, std::chrono::system_clock::now());
        std::string error;
        if (!MoveAside(file_, aside, error)) {
            Log::Error("prefs: " + file_.string() + " is unreadable (" + inspection.Reason +
                       ") and could not be moved to " + aside.string() + ": " + error + memoryOnly);
            return false;
        }
        Log::Error("prefs: " + file_.string() + " is unreadable (" + inspection.Reason + "); moved it to " +
                   aside.string() + " and started new preferences");
        movedAside = true;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);

    std::string journalMode;
    // Small pages make each commit's WAL frame, and so its sync, cheaper; rows here are small anyway.
    // Only a new, empty file takes it.
    int rc = QueryText(db, kPageSize);
    if (rc == SQLITE_OK) rc = QueryText(db, "PRAGMA journal_mode=WAL", &journalMode);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = QueryText(db, kJournalSizeLimit);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        Log::Error("prefs: cannot set up " + file_.string() + ": " + ErrorText(db, rc) + memoryOnly);
        sqlite3_close(db);
        return false;
    }
    if (journalMode != "wal")
        Log::Warning("prefs: " + file_.string() + " runs in journal mode '" + journalMode +
                     "' instead of WAL");
    db_ = db;
    if (!PrepareStatements()) {
        Log::Error("prefs: cannot prepare statements for " + file_.string() + ": " + sqlite3_errmsg(db_) +
                   memoryOnly);
        sqlite3_finalize(upsert_);
        sqlite3_finalize(delete_);
        sqlite3_finalize(deleteAll_);
        upsert_ = delete_ = deleteAll_ = nullptr;
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    return true;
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

void SqliteKeyValueStore::LoadRows() {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT key, type, value FROM prefs", -1, &statement, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW) break;
        const unsigned char* keyText = sqlite3_column_text(statement, 0);
        if (!keyText) {
            Log::Warning("prefs: skipping a row without a key in " + file_.string());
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
                values_.emplace(std::move(key), Value(static_cast<int>(value)));
                continue;
            }
            problem = "the int does not fit in 32 bits";
        } else if (type == kFloatType && storage == SQLITE_FLOAT) {
            double value = sqlite3_column_double(statement, 2);
            // Converting a finite double beyond float's range is undefined, so such rows are skipped.
            if (!std::isfinite(value) || std::fabs(value) <= FLT_MAX) {
                values_.emplace(std::move(key), Value(static_cast<float>(value)));
                continue;
            }
            problem = "the float is out of range";
        } else if (type == kStringType && storage == SQLITE_TEXT) {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
            values_.emplace(
                std::move(key),
                Value(std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, 2)))));
            continue;
        } else if (type == kIntType || type == kFloatType || type == kStringType) {
            problem = "type '" + type + "' holds a " + kStorageNames[storage] + " value";
        } else {
            problem = "unknown type '" + type + "'";
        }
        // Left in the file: it may come from a newer version of the game.
        Log::Warning("prefs: skipping " + Quoted(key) + " in " + file_.string() + ": " + problem);
    }
    if (rc != SQLITE_DONE)
        Log::Error("prefs: reading " + file_.string() + " stopped early: " + sqlite3_errmsg(db_));
    sqlite3_finalize(statement);
}

void SqliteKeyValueStore::StartCheckpointer() {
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
    int lastCopied = -1;
    for (;;) {
        if (!behind) {
            checkpointWake_.wait(lock, wanted);
        } else {
            // A checkpoint that ran alongside commits leaves their frames behind, and the WAL restarts
            // from its start only once it is fully copied; so catch up once sets have paused.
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
        // PASSIVE never waits for the writer, so sets go on while pages are copied.
        int rc = sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &walFrames,
                                           &copiedFrames);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY)
            Log::Warning("prefs: checkpoint of " + file_.string() +
                         " failed: " + sqlite3_errmsg(checkpointDb_));
        // No progress means a reader (another process) holds the frames; its end is not ours to watch.
        behind = rc == SQLITE_OK && copiedFrames < walFrames && copiedFrames != lastCopied;
        lastCopied = copiedFrames;
        lock.lock();
    }
}

const KeyValueStore::Value* SqliteKeyValueStore::Find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

void SqliteKeyValueStore::Put(std::string_view key, Value value) {
    auto it = values_.find(key);
    if (it != values_.end())
        it->second = std::move(value);
    else
        it = values_.emplace(std::string(key), std::move(value)).first;
    if (!db_) return;
    bool ok = WriteValue(it->first, it->second);
    if (ok)
        unsavedKeys_.erase(it->first);
    else
        unsavedKeys_.insert(it->first);
    NoteWrite(ok, "save", &it->first);
}

void SqliteKeyValueStore::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    std::string erased = it->first;
    values_.erase(it);
    if (!db_) return;
    bool ok = WriteDelete(erased);
    if (ok)
        unsavedKeys_.erase(erased);
    else
        unsavedKeys_.insert(erased);
    NoteWrite(ok, "delete", &erased);
}

void SqliteKeyValueStore::DeleteAll() {
    values_.clear();
    if (!db_) return;
    bool ok = WriteDeleteAll();
    // Earlier failed writes are moot now; a failed wipe makes Save() rewrite the whole table instead.
    unsavedKeys_.clear();
    unsavedDeleteAll_ = !ok;
    NoteWrite(ok, "delete", nullptr);
}

void SqliteKeyValueStore::Save() {
    if (!db_) return;
    if (unsavedDeleteAll_) {
        bool ok = RewriteAll();
        if (ok) {
            unsavedDeleteAll_ = false;
            unsavedKeys_.clear();
        }
        NoteWrite(ok, "rewrite", nullptr);
        return;
    }
    while (!unsavedKeys_.empty()) {
        auto key = unsavedKeys_.begin();
        auto it = values_.find(*key);
        bool ok = it != values_.end() ? WriteValue(it->first, it->second) : WriteDelete(*key);
        NoteWrite(ok, "save", &*key);
        if (!ok) return;
        unsavedKeys_.erase(key);
    }
}

std::vector<std::string> SqliteKeyValueStore::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& [key, value] : values_)
        keys.push_back(key);
    return keys;
}

namespace {
// Steps a reused statement to completion and readies it for the next call.
bool StepOnce(sqlite3* db, sqlite3_stmt* statement, std::string& error) {
    int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return rc == SQLITE_DONE;
}
} // namespace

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
    return StepOnce(db_, upsert_, lastError_);
}

bool SqliteKeyValueStore::WriteDelete(const std::string& key) {
    sqlite3_bind_text(delete_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    return StepOnce(db_, delete_, lastError_);
}

bool SqliteKeyValueStore::WriteDeleteAll() {
    return StepOnce(db_, deleteAll_, lastError_);
}

bool SqliteKeyValueStore::RewriteAll() {
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        lastError_ = sqlite3_errmsg(db_);
        return false;
    }
    bool ok = WriteDeleteAll();
    for (auto it = values_.begin(); ok && it != values_.end(); ++it)
        ok = WriteValue(it->first, it->second);
    if (ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        lastError_ = sqlite3_errmsg(db_);
        ok = false;
    }
    if (!ok && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
}

void SqliteKeyValueStore::NoteWrite(bool ok, std::string_view action, const std::string* key) {
    if (ok && failing_) Log::Info("prefs: saving to " + file_.string() + " works again");
    // One line per run of failures: a full disk would otherwise log on every set.
    if (!ok && !failing_)
        Log::Error("prefs: could not " + std::string(action) + " " + (key ? Quoted(*key) : "every key") +
                   " in " + file_.string() + ": " + lastError_ +
                   "; the change stays in memory and Save() retries it");
    failing_ = !ok;
}

} // namespace engine
