#include "engine/prefs/SqliteKeyValueStore.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <optional>
#include <sqlite3ext.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace engine {
namespace fs = std::filesystem;

namespace {

// SQLite is opened at run time by the thread that first needs it, so that a start whose file is made in the
// background loads none of it before its first frame. Its own table of entry points (the one it hands a
// loadable extension) holds them: sqlite3ext.h turns every sqlite3_* call in this file into a call through
// sqlite3_api, filled by OpenSqlite. A handle to a database exists only once it is filled.
constexpr const char* kSqliteLibrary = "libsqlite3.so.0";
sqlite3_api_routines sqliteEntries{};
const sqlite3_api_routines* const sqlite3_api = &sqliteEntries;

// Opens SQLite once for the process; false (with why) when it cannot be had, and then no file is opened.
bool OpenSqlite(std::string& why) {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        // Local: its symbols serve only this table. A program that links SQLite gets the same copy.
        void* library = dlopen(kSqliteLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* error = dlerror();
            failure = std::string("cannot open ") + kSqliteLibrary + (error ? std::string(": ") + error : "");
            return;
        }
        std::string missing;
        auto find = [&](auto& entry, const char* name) {
            void* symbol = dlsym(library, name);
            if (!symbol) missing += std::string(missing.empty() ? "" : ", ") + name;
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(symbol);
        };
        sqlite3_api_routines& e = sqliteEntries;
        find(e.bind_double, "sqlite3_bind_double");
        find(e.bind_int, "sqlite3_bind_int");
        find(e.bind_int64, "sqlite3_bind_int64");
        find(e.bind_text, "sqlite3_bind_text");
        find(e.bind_value, "sqlite3_bind_value");
        find(e.busy_handler, "sqlite3_busy_handler");
        find(e.busy_timeout, "sqlite3_busy_timeout");
        find(e.clear_bindings, "sqlite3_clear_bindings");
        find(e.close, "sqlite3_close");
        find(e.column_bytes, "sqlite3_column_bytes");
        find(e.column_double, "sqlite3_column_double");
        find(e.column_int, "sqlite3_column_int");
        find(e.column_int64, "sqlite3_column_int64");
        find(e.column_text, "sqlite3_column_text");
        find(e.column_type, "sqlite3_column_type");
        find(e.column_value, "sqlite3_column_value");
        find(e.compileoption_used, "sqlite3_compileoption_used");
        find(e.db_config, "sqlite3_db_config");
        find(e.db_readonly, "sqlite3_db_readonly");
        find(e.errcode, "sqlite3_errcode");
        find(e.errmsg, "sqlite3_errmsg");
        find(e.errstr, "sqlite3_errstr");
        find(e.exec, "sqlite3_exec");
        find(e.extended_errcode, "sqlite3_extended_errcode");
        find(e.file_control, "sqlite3_file_control");
        find(e.finalize, "sqlite3_finalize");
        find(e.get_autocommit, "sqlite3_get_autocommit");
        find(e.open_v2, "sqlite3_open_v2");
        find(e.prepare_v2, "sqlite3_prepare_v2");
        find(e.prepare_v3, "sqlite3_prepare_v3");
        find(e.reset, "sqlite3_reset");
        find(e.step, "sqlite3_step");
        find(e.stricmp, "sqlite3_stricmp");
        find(e.value_dup, "sqlite3_value_dup");
        find(e.value_free, "sqlite3_value_free");
        find(e.wal_autocheckpoint, "sqlite3_wal_autocheckpoint");
        find(e.wal_checkpoint_v2, "sqlite3_wal_checkpoint_v2");
        find(e.wal_hook, "sqlite3_wal_hook");
        if (!missing.empty()) failure = std::string(kSqliteLibrary) + " lacks " + missing;
    });
    why = failure;
    return failure.empty();
}

// Setting the file up at the start may wait a little for another program's lock (a second game, the
// sqlite3 shell); once the store runs, a write never waits for it: it stays in memory and is retried.
constexpr std::chrono::milliseconds kSetUpWait{250};
// How soon an unsaved change is tried again: soon when another program holds the lock, which costs
// nothing to find out; less often when the disk refused it, which costs a write.
constexpr auto kRetryBusyEvery = std::chrono::milliseconds(100);
constexpr auto kRetryFailedEvery = std::chrono::milliseconds(1000);
// How often the frame loop asks whether the file it writes is still the one at its path.
constexpr auto kMoveCheckEvery = std::chrono::milliseconds(1000);
// A checkpoint is asked for each time the WAL grows by this many pages (about 300 KiB): a short WAL
// that restarts from its start keeps every commit overwriting frames in place instead of growing the file.
constexpr int kCheckpointPages = 300;
// How long a checkpoint waits for the writer's lock to restart the WAL before it settles for copying.
constexpr int kCheckpointerBusyMs = 50;
// A set that finds the store's own checkpointer holding the writer's lock waits for it (a few
// milliseconds, and never more than about this); another program's lock it does not wait for at all.
constexpr int kOwnCheckpointTries = 500;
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

// Whether the prefs table has exactly the store's columns; rc is set when SQLite could not tell.
bool HasOurColumns(sqlite3* db, int& rc) {
    struct Column {
        const char* Name;
        const char* Type;
        int NotNull;
        int PrimaryKey;
    };
    static constexpr Column kExpected[] = {
        {"key", "TEXT", 0, 1}, {"type", "TEXT", 1, 0}, {"value", "", 1, 0}};
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA table_info(prefs)", -1, &statement, nullptr);
    if (rc != SQLITE_OK) return false;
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
    if (rc != SQLITE_DONE) return false;
    rc = SQLITE_OK;
    return matches && columns == std::size(kExpected);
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

    int rc = SQLITE_OK;
    if (!HasOurColumns(db, rc)) {
        if (rc != SQLITE_OK) return Failure(db, rc);
        return {Verdict::Unreadable, "its prefs table has other columns than key, type, value"};
    }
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
// A file already gone leaves only its companions to move (it was removed under an open store).
bool MoveAside(const fs::path& file, const fs::path& aside, std::string& error) {
    std::error_code ec;
    if (Exists(file)) fs::rename(file, aside, ec);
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
                engine::Log::Error("SqliteKeyValueStore", text);
            else if (level == LogLevel::Warning)
                engine::Log::Warning("SqliteKeyValueStore", text);
            else
                engine::Log::Info("SqliteKeyValueStore", text);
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

// A row of a damaged file exactly as it was stored, to be copied into the file that replaces it.
struct SalvagedRow {
    struct ValueFree {
        void operator()(sqlite3_value* value) const { sqlite3_value_free(value); }
    };
    std::string Key;
    std::string Type;
    std::unique_ptr<sqlite3_value, ValueFree> Value;
};

// Every row of a damaged prefs table that still reads: a scan from each end of the table (a damaged page
// stops a scan, not the other one) and a look-up of each row the key index knows. Where a key has two rows
// (a damaged index let an upsert add one), the later row is the newer value. Another program's table
// yields nothing: only the store's own columns are read.
std::vector<SalvagedRow> SalvageRows(sqlite3* db) {
    std::vector<SalvagedRow> salvaged;
    int rc = SQLITE_OK;
    if (!HasOurColumns(db, rc)) return salvaged;
    std::map<sqlite3_int64, SalvagedRow> byRow;
    auto take = [&](sqlite3_stmt* statement) {
        const sqlite3_int64 row = sqlite3_column_int64(statement, 0);
        const unsigned char* key = sqlite3_column_text(statement, 1);
        const unsigned char* type = sqlite3_column_text(statement, 2);
        if (!key || !type || sqlite3_column_type(statement, 3) == SQLITE_NULL || byRow.contains(row)) return;
        SalvagedRow r{std::string(reinterpret_cast<const char*>(key),
                                  static_cast<size_t>(sqlite3_column_bytes(statement, 1))),
                      reinterpret_cast<const char*>(type),
                      std::unique_ptr<sqlite3_value, SalvagedRow::ValueFree>(
                          sqlite3_value_dup(sqlite3_column_value(statement, 3)))};
        if (r.Value) byRow.emplace(row, std::move(r));
    };
    for (const char* sql : {"SELECT rowid, key, type, value FROM prefs NOT INDEXED ORDER BY rowid",
                            "SELECT rowid, key, type, value FROM prefs NOT INDEXED ORDER BY rowid DESC"}) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                take(statement);
        sqlite3_finalize(statement);
    }
    std::vector<sqlite3_int64> indexed;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rowid FROM prefs INDEXED BY sqlite_autoindex_prefs_1", -1, &statement,
                           nullptr) == SQLITE_OK)
        while (sqlite3_step(statement) == SQLITE_ROW)
            indexed.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rowid, key, type, value FROM prefs WHERE rowid = ?1", -1, &statement,
                           nullptr) == SQLITE_OK)
        for (sqlite3_int64 row : indexed) {
            if (byRow.contains(row)) continue;
            sqlite3_bind_int64(statement, 1, row);
            if (sqlite3_step(statement) == SQLITE_ROW) take(statement);
            sqlite3_reset(statement);
        }
    sqlite3_finalize(statement);

    std::map<std::string, SalvagedRow, std::less<>> byKey;
    for (auto& [row, r] : byRow) {
        std::string key = r.Key;
        byKey.insert_or_assign(std::move(key), std::move(r));
    }
    salvaged.reserve(byKey.size());
    for (auto& [key, r] : byKey)
        salvaged.push_back(std::move(r));
    return salvaged;
}

// Copies salvaged rows into a freshly set-up file, in one transaction.
int WriteSalvaged(sqlite3* db, const std::vector<SalvagedRow>& rows) {
    if (rows.empty()) return SQLITE_OK;
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs(key, type, value) VALUES(?1, ?2, ?3)", -1,
                                &insert, nullptr);
    for (auto row = rows.begin(); rc == SQLITE_OK && row != rows.end(); ++row) {
        sqlite3_bind_text(insert, 1, row->Key.data(), static_cast<int>(row->Key.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, row->Type.data(), static_cast<int>(row->Type.size()), SQLITE_STATIC);
        sqlite3_bind_value(insert, 3, row->Value.get());
        rc = sqlite3_step(insert) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc;
}

// Syncs a folder, so that a file made, renamed or removed in it stays so after a power cut.
void SyncFolder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Where a brand-new file is put together before it takes its name.
fs::path NewFilePath(const fs::path& file) {
    return WithSuffix(file, ".new");
}

// Removes a half-made new file that a killed start left, unless another start is making it right now.
void RemoveStaleNewFile(const fs::path& file) {
    const fs::path building = NewFilePath(file);
    int fd = ::open(building.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::unlink(building.c_str());
        for (const char* companion : {"-wal", "-shm", "-journal"})
            ::unlink(WithSuffix(building, companion).c_str());
    }
    ::close(fd);
}

// Makes a missing store file whole before it exists under its name: the empty table, small pages and the
// WAL mode are written with no journal and no sync into <file>.new, which is synced once and then linked
// to the file's name (never over a file that appeared meanwhile). Setting a new file up in place costs
// seven syncs (a rollback journal to switch it to WAL, then the table's commit) for a file that holds
// nothing; this costs one, and a kill or a power cut at any point leaves either no file (the next start
// makes it again) or the whole empty one. The name itself needs no sync of the folder here: until the
// first commit it names nothing a power cut could lose, and that commit's first sync of its new WAL syncs
// the folder too, with the file's name in it, before the commit returns (unless this SQLite was built
// without those folder syncs, and then it is done here). False when it made nothing: the caller then opens
// the file the ordinary way, which also covers a file another program made in the meantime.
bool MakeNewFile(const fs::path& file) {
    // A companion left without its file is the ordinary path's to judge.
    for (const char* companion : {"", "-wal", "-shm", "-journal"})
        if (Exists(WithSuffix(file, companion))) return false;
    const fs::path building = NewFilePath(file);
    // The lock keeps two starts from making it in the same place; SQLite's own locks are of another kind.
    int fd = ::open(building.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    auto giveUp = [&] {
        ::unlink(building.c_str());
        ::close(fd);
        return false;
    };
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // What a killed start left here is thrown away.
    if (::ftruncate(fd, 0) != 0) return giveUp();
    for (const char* companion : {"-wal", "-shm", "-journal"})
        ::unlink(WithSuffix(building, companion).c_str());
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(building.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        std::string sql = std::string(kPageSize) + "; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; " +
                          kCreateTable + "; PRAGMA journal_mode=WAL";
        rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_close(db);
    else
        sqlite3_close(db);
    if (rc != SQLITE_OK || ::fsync(fd) != 0) return giveUp();
    if (::link(building.c_str(), file.c_str()) != 0) return giveUp();
    ::unlink(building.c_str());
    ::close(fd);
    if (sqlite3_compileoption_used("DISABLE_DIRSYNC")) SyncFolder(file.parent_path());
    return true;
}

// Opens the file for writing, vets it (moving an unreadable one aside, with what still reads of it copied
// into the new one) and reads it; waits up to `wait` for another program's lock. Safe on any thread: it
// logs nothing itself.
Connection ConnectForWriting(const fs::path& file, std::chrono::milliseconds wait = kSetUpWait) {
    Connection c;
    if (!OpenSqlite(c.Failure)) return c;
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    if (ec) {
        c.Failure = "cannot create its folder: " + ec.message();
        return c;
    }

    // A file made just now holds the empty table and nothing else: vetting it, or setting its page size
    // and table up again, would only find what was just written.
    const bool made = MakeNewFile(file);
    if (!made) RemoveStaleNewFile(file);

    sqlite3* db = nullptr;
    std::vector<SalvagedRow> salvaged;
    std::string movedNote;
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
        sqlite3_busy_timeout(db, static_cast<int>(wait.count()));
        // Closing must not checkpoint a foreign WAL into a file that is about to be moved aside.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        Inspection inspection = made ? Inspection{Verdict::Usable, ""} : Inspect(db);
        if (inspection.Outcome == Verdict::Usable) break;
        if (inspection.Outcome == Verdict::Unreadable && !movedAside) salvaged = SalvageRows(db);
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
        movedNote = "prefs: " + file.string() + " is unreadable (" + inspection.Reason + "); moved it to " +
                    aside.string() + " and started new preferences";
        movedAside = true;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    c.Db.reset(db);

    std::string journalMode;
    // Small pages make each commit's WAL frame, and so its sync, cheaper; rows here are small anyway.
    // Only a new, empty file takes it.
    int rc = made ? SQLITE_OK : QueryText(db, kPageSize);
    if (rc == SQLITE_OK) rc = QueryText(db, "PRAGMA journal_mode=WAL", &journalMode);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = QueryText(db, kJournalSizeLimit);
    if (rc == SQLITE_OK && !made) rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
    // The WAL's companions can be read-only while the file is not (left so by a read-only start): only
    // taking the write lock tells, and a store that cannot write must not claim it can.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "BEGIN IMMEDIATE; COMMIT", nullptr, nullptr, nullptr);
    // The rows of the damaged file that still read go into the new one before anything reads it; the game's
    // own checks then judge their values, as they judge any saved value.
    if (rc == SQLITE_OK) rc = WriteSalvaged(db, salvaged);
    if (!movedNote.empty()) {
        if (rc == SQLITE_OK && !salvaged.empty())
            movedNote +=
                " holding the " + std::to_string(salvaged.size()) + " row(s) that could still be read";
        c.Notes.emplace_back(LogLevel::Error, movedNote);
    }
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

// Reads what it can of a file that cannot be written. A WAL database is read through its -shm index,
// which a read-only folder cannot hold and a nearly full disk has no room for. With no WAL beside the file,
// or an empty one, the file alone is the whole save, so it is read as immutable; a WAL with changes in it
// is read through an index in memory instead, which takes a write-capable connection in exclusive
// locking mode (held only while reading, and closed without a checkpoint, so nothing is written).
Connection ReadOnly(const fs::path& file) {
    Connection c;
    if (std::string why; !OpenSqlite(why)) {
        c.Unread = true;
        c.Failure = why;
        c.Notes.emplace_back(LogLevel::Error, "prefs: cannot read " + file.string() + " either: " + why);
        return c;
    }
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        if (ec) {
            c.Unread = true;
            c.Failure = "cannot look for it: " + ec.message();
            c.Notes.emplace_back(LogLevel::Error,
                                 "prefs: cannot read " + file.string() + " either: " + c.Failure);
        }
        return c;
    }
    const fs::path wal = WithSuffix(file, "-wal");
    const bool walLeft = fs::exists(wal, ec) || ec;
    const bool walEmpty = walLeft && !ec && fs::file_size(wal, ec) == 0 && !ec;
    enum class Way { ReadOnly, Immutable, MemoryIndex };
    for (Way way : {Way::ReadOnly, Way::Immutable, Way::MemoryIndex}) {
        if (way == Way::Immutable && walLeft && !walEmpty) continue;
        if (way == Way::MemoryIndex && (!walLeft || walEmpty)) continue;
        sqlite3* db = nullptr;
        int rc;
        if (way == Way::MemoryIndex) {
            rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
            if (rc == SQLITE_OK) {
                sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
                rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
            }
        } else {
            rc = sqlite3_open_v2(FileUri(file, way == Way::ReadOnly ? "?mode=ro" : "?immutable=1").c_str(),
                                 &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        }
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

// The changes kept beside the file (UnsavedPath) while the file does not take them. A text header, then
// one record a change: "A" (every key deleted first), "S<type> <key bytes> <value bytes>" followed by the
// key and the value, "D <key bytes>" followed by the key; then "E <checksum>" over everything before it,
// so that a file cut short or damaged is never taken for a smaller set of changes.
constexpr std::string_view kUnsavedHeader = "longshot prefs unsaved 1\n";
using StoredValue = Connection::Rows::mapped_type;

struct UnsavedChanges {
    bool DeleteAll = false;
    std::vector<std::pair<std::string, std::optional<StoredValue>>> Changes; // no value: a deletion
};

uint64_t Checksum(std::string_view bytes) {
    uint64_t hash = 1469598103934665603ull; // FNV-1a
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

std::string EncodeUnsaved(const UnsavedChanges& changes) {
    std::string out(kUnsavedHeader);
    if (changes.DeleteAll) out += "A\n";
    for (const auto& [key, value] : changes.Changes) {
        if (!value) {
            out.append("D ").append(std::to_string(key.size())).append("\n").append(key).append("\n");
            continue;
        }
        std::string text;
        char type;
        if (const int* i = std::get_if<int>(&*value)) {
            type = 'i';
            text = std::to_string(*i);
        } else if (const float* f = std::get_if<float>(&*value)) {
            // The bits, so that the value comes back exactly whatever the locale.
            type = 'f';
            uint32_t bits;
            std::memcpy(&bits, f, sizeof bits);
            char hex[9];
            std::snprintf(hex, sizeof hex, "%08x", bits);
            text = hex;
        } else {
            type = 's';
            text = std::get<std::string>(*value);
        }
        out.append(1, 'S').append(1, type).append(" ").append(std::to_string(key.size())).append(" ");
        out.append(std::to_string(text.size())).append("\n").append(key).append(text).append("\n");
    }
    char end[32];
    std::snprintf(end, sizeof end, "E %016llx\n", static_cast<unsigned long long>(Checksum(out)));
    return out.append(end);
}

// Reads a number and the one separator after it, moving `at` past both.
bool ReadCount(std::string_view bytes, size_t& at, char separator, size_t& count) {
    auto [end, ec] = std::from_chars(bytes.data() + at, bytes.data() + bytes.size(), count);
    if (ec != std::errc() || end == bytes.data() + at || end == bytes.data() + bytes.size() ||
        *end != separator)
        return false;
    at = static_cast<size_t>(end - bytes.data()) + 1;
    return true;
}

std::optional<UnsavedChanges> DecodeUnsaved(std::string_view bytes) {
    if (!bytes.starts_with(kUnsavedHeader)) return std::nullopt;
    UnsavedChanges changes;
    size_t at = kUnsavedHeader.size();
    auto take = [&](size_t n, std::string& into) {
        if (bytes.size() - at < n) return false;
        into.assign(bytes.substr(at, n));
        at += n;
        return true;
    };
    auto newline = [&] { return at < bytes.size() && bytes[at++] == '\n'; };
    if (bytes.substr(at).starts_with("A\n")) {
        changes.DeleteAll = true;
        at += 2;
    }
    for (;;) {
        if (at + 2 > bytes.size()) return std::nullopt;
        const char kind = bytes[at];
        if (kind == 'E') {
            const std::string_view covered = bytes.substr(0, at);
            unsigned long long sum = 0;
            const std::string_view rest = bytes.substr(at);
            if (rest.size() != 19 || rest[1] != ' ' || rest.back() != '\n') return std::nullopt;
            auto [end, ec] = std::from_chars(rest.data() + 2, rest.data() + 18, sum, 16);
            if (ec != std::errc() || end != rest.data() + 18 || sum != Checksum(covered)) return std::nullopt;
            return changes;
        }
        std::string key, text;
        size_t keySize = 0, textSize = 0;
        if (kind == 'D') {
            at += 2;
            if (bytes[at - 1] != ' ' || !ReadCount(bytes, at, '\n', keySize) || !take(keySize, key) ||
                !newline())
                return std::nullopt;
            changes.Changes.emplace_back(std::move(key), std::nullopt);
            continue;
        }
        if (kind != 'S' || at + 3 > bytes.size() || bytes[at + 2] != ' ') return std::nullopt;
        const char type = bytes[at + 1];
        at += 3;
        if (!ReadCount(bytes, at, ' ', keySize) || !ReadCount(bytes, at, '\n', textSize) ||
            !take(keySize, key) || !take(textSize, text) || !newline())
            return std::nullopt;
        if (type == 's') {
            changes.Changes.emplace_back(std::move(key), StoredValue(std::move(text)));
        } else if (type == 'i') {
            int value = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
            changes.Changes.emplace_back(std::move(key), StoredValue(value));
        } else if (type == 'f') {
            uint32_t bits = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bits, 16);
            if (text.size() != 8 || ec != std::errc() || end != text.data() + text.size())
                return std::nullopt;
            float value;
            std::memcpy(&value, &bits, sizeof value);
            if (std::isnan(value)) return std::nullopt;
            changes.Changes.emplace_back(std::move(key), StoredValue(value));
        } else {
            return std::nullopt;
        }
    }
}

// Replaces `file` with `bytes` so that a kill or a power cut leaves either the old file or the new one:
// a synced temporary file renamed over it.
bool ReplaceFileDurably(const fs::path& file, std::string_view bytes, std::string& error) {
    fs::path temporary = WithSuffix(file, ".tmp");
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    if (!ok || ::fsync(fd) != 0) {
        ok = false;
        error = std::strerror(errno ? errno : EIO);
    }
    ::close(fd);
    if (ok && ::rename(temporary.c_str(), file.c_str()) != 0) {
        ok = false;
        error = std::strerror(errno);
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(file.parent_path());
    return true;
}

constexpr const char* kUpsert = "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                                "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value";

// Binds a key and its value to the upsert's parameters; the key and a string value must outlive the step.
void BindUpsert(sqlite3_stmt* upsert, const std::string& key, const StoredValue& value) {
    sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (const int* i = std::get_if<int>(&value)) {
        sqlite3_bind_text(upsert, 2, kIntType, -1, SQLITE_STATIC);
        sqlite3_bind_int(upsert, 3, *i);
    } else if (const float* f = std::get_if<float>(&value)) {
        sqlite3_bind_text(upsert, 2, kFloatType, -1, SQLITE_STATIC);
        sqlite3_bind_double(upsert, 3, static_cast<double>(*f));
    } else {
        const std::string& text = std::get<std::string>(value);
        sqlite3_bind_text(upsert, 2, kStringType, -1, SQLITE_STATIC);
        sqlite3_bind_text(upsert, 3, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
}

// Commits changes (no value: a deletion) in one transaction, with the connection's own statements;
// false when they did not land.
bool CommitChanges(sqlite3* db,
                   const std::vector<std::pair<std::string, std::optional<StoredValue>>>& changes) {
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* erase = nullptr;
    bool ok = sqlite3_prepare_v2(db, kUpsert, -1, &upsert, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "DELETE FROM prefs WHERE key = ?1", -1, &erase, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (auto change = changes.begin(); ok && change != changes.end(); ++change) {
        sqlite3_stmt* statement = change->second ? upsert : erase;
        if (change->second)
            BindUpsert(upsert, change->first, *change->second);
        else
            sqlite3_bind_text(erase, 1, change->first.data(), static_cast<int>(change->first.size()),
                              SQLITE_STATIC);
        ok = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    sqlite3_finalize(upsert);
    sqlite3_finalize(erase);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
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

fs::path SqliteKeyValueStore::UnsavedPath(const fs::path& file) {
    return WithSuffix(file, ".unsaved");
}

std::unique_ptr<SqliteKeyValueStore> SqliteKeyValueStore::Open(const fs::path& file,
                                                               std::chrono::milliseconds retryEvery,
                                                               std::chrono::milliseconds exitWait) {
    std::unique_ptr<SqliteKeyValueStore> store(new SqliteKeyValueStore(file, retryEvery, exitWait));
    store->OpenFile();
    return store;
}

std::unique_ptr<SqliteKeyValueStore> SqliteKeyValueStore::OpenForStart(const fs::path& file,
                                                                       std::chrono::milliseconds retryEvery,
                                                                       std::chrono::milliseconds exitWait) {
    std::unique_ptr<SqliteKeyValueStore> store(new SqliteKeyValueStore(file, retryEvery, exitWait));
    // Anything there may hold a save, or changes for it: only a file to be made from nothing can wait.
    bool nothingThere = true;
    for (const char* suffix : {"", "-wal", "-shm", "-journal", ".unsaved"})
        nothingThere = nothingThere && !Exists(WithSuffix(file, suffix));
    if (nothingThere) {
        try {
            store->maker_ = std::thread([s = store.get()] { s->MakeLoop(); });
            store->making_ = true;
            return store;
        } catch (const std::system_error&) {
            // Made here, then.
        }
    }
    store->OpenFile();
    return store;
}

void SqliteKeyValueStore::OpenFile() {
    Connection connection = ConnectForWriting(file_);
    if (connection.Db) {
        TakeUp(std::move(connection), false);
        ApplyUnsavedBeside();
        if (HasUnsaved()) Flush("save", nullptr);
        return;
    }
    connection.Log();
    Connection read = ReadOnly(file_);
    read.Log();
    values_ = std::move(read.Values);
    skipped_ = std::move(read.Skipped);
    if (read.Unread) {
        // The game starts from defaults and caches them in its managers, which write them again at every
        // change: taking the file up later in this run would put a new player's state over the saved
        // progress. The file, and any changes kept beside it, are left alone until the next start reads them.
        leftAlone_ = true;
        Log::Error(
            "SqliteKeyValueStore",
            "prefs: cannot write " + file_.string() + ": " + connection.Failure +
                ", nor read it; progress cannot be saved in this run: changes are kept in memory only, and "
                "the saved progress is left untouched for the next start");
        return;
    }
    NoteCannotWrite(connection.Failure);
    ApplyUnsavedBeside();
    StartRetrying();
}

void SqliteKeyValueStore::NoteCannotWrite(const std::string& failure) {
    Log::Error("SqliteKeyValueStore",
               "prefs: cannot write " + file_.string() + ": " + failure +
                   "; progress cannot be saved for now: changes are kept in memory and written once it opens "
                   "(trying again every " +
                   std::to_string(retryEvery_.count()) + " ms)");
}

SqliteKeyValueStore::SqliteKeyValueStore(fs::path file, std::chrono::milliseconds retryEvery,
                                         std::chrono::milliseconds exitWait)
    : file_(std::move(file)), retryEvery_(retryEvery), exitWait_(exitWait) {}

SqliteKeyValueStore::~SqliteKeyValueStore() {
    TakeUpMade(true);
    StopRetrying();
    // A file that opened while the game was quitting still gets the changes.
    if (retried_) {
        TakeUp(std::move(*retried_), true);
    } else if (!db_ && !leftAlone_ && HasUnsaved()) {
        // One last try, waiting a little for another program's lock.
        Connection connection = ConnectForWriting(file_, exitWait_);
        if (connection.Db) TakeUp(std::move(connection), true);
    }
    StopCheckpointer();
    if (db_ && HasUnsaved()) {
        // Quitting has no frame to keep: the other program gets a few seconds to let go.
        sqlite3_busy_timeout(db_, static_cast<int>(exitWait_.count()));
        Flush("save", nullptr);
    }
    // What still did not reach the file waits beside it for the next start.
    if (HasUnsaved() && !leftAlone_) {
        KeepUnsavedBeside();
        if (unsavedBeside_ && !unsavedBesideStale_)
            Log::Warning("SqliteKeyValueStore", "prefs: closing with changes that " + file_.string() +
                                                    " did not take; they wait in " +
                                                    UnsavedPath(file_).string() + " for the next start");
    }
    // The last write may have made the file again (it was removed, or found damaged), starting threads anew.
    StopRetrying();
    StopCheckpointer();
    CloseFile();
}

void SqliteKeyValueStore::CloseFile() {
    // Statements and the checkpointer's connection exist only beside the file's; without one, SQLite may
    // never have been opened.
    if (!db_) return;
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
        Log::Error("SqliteKeyValueStore", "prefs: cannot prepare statements for " + file_.string() + ": " +
                                              sqlite3_errmsg(db_) + "; changes are kept in memory");
        CloseFile();
        StartRetrying();
        return;
    }
    // From here on a write never waits for another program's lock (see kSetUpWait).
    sqlite3_busy_handler(db_, &SqliteKeyValueStore::OnBusy, this);
    nextMoveCheck_ = std::chrono::steady_clock::now() + kMoveCheckEvery;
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
    if (!HasUnsaved()) {
        if (failing_) Log::Info("SqliteKeyValueStore", "prefs: " + file_.string() + " can be saved to again");
        failing_ = false;
        return;
    }
    size_t changes = unsavedDeleteAll_ ? values_.size() : unsavedKeys_.size();
    Flush("save", nullptr);
    if (!HasUnsaved())
        Log::Info("SqliteKeyValueStore", "prefs: " + file_.string() + " can be saved to again; wrote the " +
                                             std::to_string(changes) + " change(s) kept in memory");
}

bool SqliteKeyValueStore::PrepareStatements() {
    auto prepare = [&](const char* sql, sqlite3_stmt** statement) {
        return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) == SQLITE_OK;
    };
    return prepare(kUpsert, &upsert_) && prepare("DELETE FROM prefs WHERE key = ?1", &delete_) &&
           prepare("DELETE FROM prefs", &deleteAll_);
}

void SqliteKeyValueStore::StartRetrying() {
    if (retrier_.joinable()) return;
    retryStopping_ = false;
    try {
        retrier_ = std::thread([this] { RetryLoop(); });
    } catch (const std::system_error&) {
        Log::Error("SqliteKeyValueStore",
                   "prefs: cannot start trying " + file_.string() + " again; changes stay in memory");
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

void SqliteKeyValueStore::TakeUpRetried() {
    // Taking the file up writes what is unsaved: not half of a scope's changes.
    if (scopes_ > 0 || db_ || !retryReady_.load(std::memory_order_acquire)) return;
    StopRetrying();
    retryReady_.store(false, std::memory_order_relaxed);
    std::unique_ptr<Connection> connection = std::move(retried_);
    TakeUp(std::move(*connection), true);
}

void SqliteKeyValueStore::MakeLoop() {
    Connection connection = ConnectForWriting(file_);
    std::unique_lock lock(makeMutex_);
    made_ = std::make_unique<Connection>(std::move(connection));
    bool handOffDone = false;
    for (;;) {
        if (handOffPosted_ && !handOffDone) {
            auto changes = std::move(handOff_);
            lock.unlock();
            const bool written = made_->Db && CommitChanges(made_->Db.get(), changes);
            // Its rows were read before these changes: it is handed over as the file now is.
            if (written)
                for (auto& [key, value] : changes) {
                    if (value)
                        made_->Values.insert_or_assign(key, std::move(*value));
                    else
                        made_->Values.erase(key);
                }
            lock.lock();
            handOffWritten_ = written;
            handOffDone = true;
        }
        madeReady_.store(true, std::memory_order_release);
        if (makeStopping_) return;
        makeWake_.wait(lock, [&] { return makeStopping_ || (handOffPosted_ && !handOffDone); });
    }
}

void SqliteKeyValueStore::HandOffToMaker() {
    {
        std::lock_guard lock(makeMutex_);
        for (const std::string& key : unsavedKeys_) {
            auto it = values_.find(key);
            handOff_.emplace_back(key, it == values_.end() ? std::nullopt : std::optional<Value>(it->second));
        }
        handOffPosted_ = true;
        madeReady_.store(false, std::memory_order_relaxed);
    }
    makeWake_.notify_one();
    handedOff_ = std::move(unsavedKeys_);
    unsavedKeys_.clear();
    // Nothing is kept beside a file that does not exist yet; these changes are the maker's now.
    unsavedBesideStale_ = false;
}

bool SqliteKeyValueStore::TakeUpMade(bool wait) {
    if (!making_) return true;
    if (!wait && !madeReady_.load(std::memory_order_acquire)) return false;
    {
        std::lock_guard lock(makeMutex_);
        makeStopping_ = true;
    }
    makeWake_.notify_one();
    maker_.join();
    making_ = false;
    Connection connection = std::move(*made_);
    made_.reset();
    // What the maker could not commit is written with the rest, or kept beside the file.
    if (!handOffWritten_) {
        unsavedKeys_.merge(handedOff_);
        if (!unsavedKeys_.empty()) unsavedBesideStale_ = true;
    }
    handedOff_.clear();
    if (connection.Db) {
        TakeUp(std::move(connection), true);
        return true;
    }
    connection.Log();
    NoteCannotWrite(connection.Failure);
    StartRetrying();
    Flush("save", nullptr);
    return true;
}

void SqliteKeyValueStore::Poll() {
    if (scopes_ > 0) return;
    if (making_) {
        TakeUpMade(false);
        return;
    }
    if (!db_) {
        TakeUpRetried();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextMoveCheck_) {
        nextMoveCheck_ = now + kMoveCheckEvery;
        if (FileMoved()) {
            RemakeMovedFile();
            return;
        }
    }
    if (HasUnsaved() && now >= nextRetry_) Flush("save", nullptr);
}

bool SqliteKeyValueStore::FileMoved() const {
    int moved = 0;
    return db_ && sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved;
}

void SqliteKeyValueStore::RemakeMovedFile() {
    StopCheckpointer();
    sqlite3_wal_hook(db_, nullptr, nullptr);
    // Nothing goes into the file that was taken away: it is someone else's now, or gone.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    CloseFile();
    // Whatever stands at the path now (another file put there, or the WAL companions of the one removed,
    // which would be replayed into a new file) is kept aside, never written over.
    std::string note;
    if (Exists(file_) || Exists(WithSuffix(file_, "-wal")) || Exists(WithSuffix(file_, "-shm"))) {
        const fs::path aside = AsidePath(file_, std::chrono::system_clock::now());
        std::string error;
        note = MoveAside(file_, aside, error) ? "; kept what stood there as " + aside.string()
                                              : "; could not move what stands there aside: " + error;
    }
    Log::Error("SqliteKeyValueStore", "prefs: " + file_.string() +
                                          " was removed or replaced while the game ran; making it again from "
                                          "the values in memory" +
                                          note);
    unsavedKeys_.clear();
    unsavedDeleteAll_ = true;
    unsavedBesideStale_ = true;
    skipped_.clear();
    Connection connection = ConnectForWriting(file_);
    if (connection.Db) {
        TakeUp(std::move(connection), true);
        return;
    }
    connection.Log();
    Log::Error("SqliteKeyValueStore", "prefs: cannot make " + file_.string() + " again: " +
                                          connection.Failure + "; progress cannot be saved for now");
    KeepUnsavedBeside();
    StartRetrying();
}

void SqliteKeyValueStore::KeepUnsavedBeside() {
    if (leftAlone_ || !unsavedBesideStale_) return;
    UnsavedChanges changes;
    changes.DeleteAll = unsavedDeleteAll_;
    if (unsavedDeleteAll_) {
        for (const auto& [key, value] : values_)
            changes.Changes.emplace_back(key, value);
    } else {
        for (const std::string& key : unsavedKeys_) {
            auto it = values_.find(key);
            changes.Changes.emplace_back(key, it == values_.end() ? std::nullopt
                                                                  : std::optional<StoredValue>(it->second));
        }
    }
    std::string error;
    std::error_code ec;
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    if (!ReplaceFileDurably(UnsavedPath(file_), EncodeUnsaved(changes), error)) {
        if (!besideFailing_)
            Log::Error("SqliteKeyValueStore", "prefs: cannot keep the unsaved changes in " +
                                                  UnsavedPath(file_).string() + " either: " + error +
                                                  "; they are in memory only");
        besideFailing_ = true;
        return;
    }
    besideFailing_ = false;
    unsavedBeside_ = true;
    unsavedBesideStale_ = false;
}

void SqliteKeyValueStore::ForgetUnsavedBeside() {
    unsavedBesideStale_ = false;
    if (!unsavedBeside_) return;
    const fs::path path = UnsavedPath(file_);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        // Left there, the next start would apply changes older than what the file holds now.
        Log::Error("SqliteKeyValueStore",
                   "prefs: cannot remove " + path.string() + ": " + std::strerror(errno));
        return;
    }
    // Durably gone before anything newer is written, for the same reason.
    SyncFolder(path.parent_path());
    unsavedBeside_ = false;
}

void SqliteKeyValueStore::ApplyUnsavedBeside() {
    const fs::path path = UnsavedPath(file_);
    std::error_code ec;
    if (!fs::exists(path, ec)) return;
    std::string bytes;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            bytes.append(buffer, n);
        std::fclose(in);
    }
    std::optional<UnsavedChanges> changes = DecodeUnsaved(bytes);
    if (!changes) {
        const fs::path aside = AsidePath(path, std::chrono::system_clock::now());
        fs::rename(path, aside, ec);
        Log::Error("SqliteKeyValueStore",
                   "prefs: " + path.string() +
                       " holds changes kept by an earlier run, but they cannot be read" +
                       (ec ? "; cannot move it aside: " + ec.message() : "; moved it to " + aside.string()));
        return;
    }
    if (changes->DeleteAll) {
        values_.clear();
        skipped_.clear();
        unsavedKeys_.clear();
        unsavedDeleteAll_ = true;
    }
    for (auto& [key, value] : changes->Changes) {
        if (value) {
            values_.insert_or_assign(key, std::move(*value));
            if (!unsavedDeleteAll_) KeepSkippedAside(key);
        } else {
            values_.erase(key);
        }
        if (!unsavedDeleteAll_) unsavedKeys_.insert(key);
    }
    unsavedBeside_ = true;
    // Keeping a replaced row aside added a change of its own.
    unsavedBesideStale_ = true;
    Log::Info("SqliteKeyValueStore", "prefs: applying the " + std::to_string(changes->Changes.size()) +
                                         " change(s) that an earlier "
                                         "run kept in " +
                                         path.string());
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
        Log::Warning("SqliteKeyValueStore",
                     "prefs: no background checkpoints for " + file_.string() + "; sets will checkpoint");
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
        checkpointing_.store(true, std::memory_order_release);
        int rc = sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_RESTART, &walFrames,
                                           &copiedFrames);
        checkpointing_.store(false, std::memory_order_release);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY)
            Log::Warning("SqliteKeyValueStore", "prefs: checkpoint of " + file_.string() +
                                                    " failed: " + sqlite3_errmsg(checkpointDb_));
        behind = rc == SQLITE_BUSY;
        lock.lock();
    }
}

int SqliteKeyValueStore::OnBusy(void* self, int tries) {
    auto* store = static_cast<SqliteKeyValueStore*>(self);
    // One try again at once: the checkpointer may have let go between the failure and this call.
    if (tries == 0) return 1;
    if (!store->checkpointing_.load(std::memory_order_acquire) || tries >= kOwnCheckpointTries) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

const KeyValueStore::Value* SqliteKeyValueStore::Find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

void SqliteKeyValueStore::Put(std::string_view key, Value value) {
    if (scopes_ == 0) TakeUpMade(true);
    TakeUpRetried();
    auto it = values_.find(key);
    if (it != values_.end()) {
        // The value the file already holds: nothing to write, no sync (a label set every frame). NaN is
        // refused before it gets here, and the file keeps no sign of zero, so == is the file's equality.
        if (it->second == value && !unsavedKeys_.contains(key) && !unsavedDeleteAll_) return;
        it->second = std::move(value);
    } else {
        it = values_.emplace(std::string(key), std::move(value)).first;
    }
    const std::string& stored = it->first;
    KeepSkippedAside(stored);
    unsavedKeys_.insert(stored);
    unsavedBesideStale_ = true;
    if (scopes_ > 0) return;
    Flush("save", &stored);
}

void SqliteKeyValueStore::DeleteKey(std::string_view key) {
    if (scopes_ == 0) TakeUpMade(true);
    TakeUpRetried();
    auto it = values_.find(key);
    if (it == values_.end()) return;
    std::string erased = it->first;
    values_.erase(it);
    unsavedKeys_.insert(erased);
    unsavedBesideStale_ = true;
    if (scopes_ > 0) return;
    Flush("delete", &erased);
}

void SqliteKeyValueStore::DeleteAll() {
    if (scopes_ == 0) TakeUpMade(true);
    TakeUpRetried();
    values_.clear();
    skipped_.clear();
    // Earlier failed writes are moot now: the wipe rewrites the whole table.
    unsavedKeys_.clear();
    unsavedDeleteAll_ = true;
    unsavedBesideStale_ = true;
    if (scopes_ > 0) return;
    Flush("delete", nullptr);
}

void SqliteKeyValueStore::Save() {
    if (scopes_ > 0) return;
    TakeUpMade(true);
    TakeUpRetried();
    Flush("save", nullptr);
}

void SqliteKeyValueStore::BeginScope() {
    // Changes made before the scope are written first, on their own, as they would have been.
    if (scopes_ == 0) TakeUpRetried();
    ++scopes_;
}

void SqliteKeyValueStore::EndScope() {
    if (scopes_ == 0 || --scopes_ > 0) return;
    if (making_ && HasUnsaved()) {
        if (!handedOffScope_ && !unsavedDeleteAll_) {
            handedOffScope_ = true;
            HandOffToMaker();
            return;
        }
        TakeUpMade(true);
    }
    // Every unsaved key in one transaction (WriteUnsaved), and so every later retry: the scope's changes
    // never reach the file apart.
    Flush("save", nullptr);
}

void SqliteKeyValueStore::Flush(std::string_view action, const std::string* key) {
    if (!HasUnsaved()) return;
    if (!db_) {
        KeepUnsavedBeside();
        return;
    }
    NoteWrite(WriteUnsaved(), action, key);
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
        Log::Warning("SqliteKeyValueStore", "prefs: keeping the unreadable value of " + Quoted(key) + " as " +
                                                Quoted(aside) + " before it is replaced");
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
    BindUpsert(upsert_, key, value);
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
    if (ok && failing_)
        Log::Info("SqliteKeyValueStore", "prefs: saving to " + file_.string() + " works again");
    // One line per run of failures: a full disk would otherwise log on every set.
    if (!ok && !failing_ && !IsDamage(lastCode_))
        Log::Error("SqliteKeyValueStore",
                   "prefs: could not " + std::string(action) + " " + (key ? Quoted(*key) : "every key") +
                       " in " + file_.string() + ": " + lastError_ +
                       "; the change stays in memory, and is kept beside the file until it can be written");
    failing_ = !ok;
    if (!ok && IsDamage(lastCode_) && !recovering_) {
        RecoverFromDamage();
        return;
    }
    if (!ok) {
        const bool busy = (lastCode_ & 0xff) == SQLITE_BUSY || (lastCode_ & 0xff) == SQLITE_LOCKED;
        nextRetry_ = std::chrono::steady_clock::now() + (busy ? kRetryBusyEvery : kRetryFailedEvery);
        KeepUnsavedBeside();
        return;
    }
    ForgetUnsavedBeside();
    // A file removed under the store takes writes without a word: they would go nowhere.
    if (FileMoved()) RemakeMovedFile();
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
    unsavedBesideStale_ = true;
    skipped_.clear();
    if (!MoveAside(file_, aside, error)) {
        Log::Error("SqliteKeyValueStore", "prefs: " + file_.string() + " is damaged (" + reason +
                                              ") and could not be moved to " + aside.string() + ": " + error +
                                              "; progress cannot be saved for now");
        KeepUnsavedBeside();
        StartRetrying();
        recovering_ = false;
        return;
    }
    Log::Error("SqliteKeyValueStore", "prefs: " + file_.string() + " is damaged (" + reason +
                                          "); moved it to " + aside.string() +
                                          " and started new preferences holding the values in memory");
    Connection connection = ConnectForWriting(file_);
    if (connection.Db) {
        TakeUp(std::move(connection), true);
    } else {
        connection.Log();
        Log::Error("SqliteKeyValueStore", "prefs: cannot write " + file_.string() + ": " +
                                              connection.Failure + "; progress cannot be saved for now");
        KeepUnsavedBeside();
        StartRetrying();
    }
    recovering_ = false;
}

} // namespace engine
