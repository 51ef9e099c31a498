// Preferences saved in a SQLite file (e.g. <data dir>/prefs.sqlite3) that survive crashes and power loss:
// reads come from memory, every change is committed to the file before the call returns, and WAL
// checkpoints run on a background thread so that a change never waits for one.
#pragma once

#include "engine/prefs/KeyValueStore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SqliteKeyValueStore final : public KeyValueStore {
public:
    // Opens or creates the store, creating missing parent folders. Never fails: a file that is not a
    // preferences database is moved aside (see AsidePath) and a new store starts in its place; if the
    // file cannot be opened at all, the error is logged and the store keeps values in memory only.
    static std::unique_ptr<SqliteKeyValueStore> Open(const std::filesystem::path& file);

    // Where an unreadable file is moved: <file>.unreadable-<YYYYMMDD-HHMMSS> in local time, with "-2",
    // "-3"... appended while that name (or its -wal/-shm companion) already exists.
    static std::filesystem::path AsidePath(const std::filesystem::path& file,
                                           std::chrono::system_clock::time_point when);

    // Retries unsaved changes once more, stops the checkpoint thread, then checkpoints and closes the file.
    ~SqliteKeyValueStore() override;
    SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
    SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

    void DeleteKey(std::string_view key) override;
    void DeleteAll() override;
    // Retries the writes that failed (disk full, read-only file); cheap when none did.
    void Save() override;
    std::vector<std::string> Keys() const override;

    const std::filesystem::path& File() const { return file_; }
    // False when the file could not be opened and changes last only as long as this object.
    bool Persistent() const { return db_ != nullptr; }

protected:
    const Value* Find(std::string_view key) const override;
    void Put(std::string_view key, Value value) override;

private:
    explicit SqliteKeyValueStore(std::filesystem::path file);

    bool OpenFile();
    bool PrepareStatements();
    void LoadRows();
    void StartCheckpointer();
    void StopCheckpointer();
    void CheckpointLoop();
    static int OnWalCommit(void* self, sqlite3* db, const char* dbName, int walPages);

    // Each writes one change to the file; false (and logged) when it did not reach it.
    bool WriteValue(const std::string& key, const Value& value);
    bool WriteDelete(const std::string& key);
    bool WriteDeleteAll();
    bool RewriteAll();
    // Logs the first failure of a run and the recovery after it; key null means every key.
    void NoteWrite(bool ok, std::string_view action, const std::string* key);

    std::filesystem::path file_;
    std::map<std::string, Value, std::less<>> values_;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;

    // Changes that did not reach the file yet; Save() retries them.
    std::set<std::string, std::less<>> unsavedKeys_;
    bool unsavedDeleteAll_ = false;
    bool failing_ = false; // between a failed write and the next good one, so errors are logged once
    std::string lastError_;

    sqlite3* checkpointDb_ = nullptr;
    std::thread checkpointer_;
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWake_;
    bool checkpointWanted_ = false;
    bool stopping_ = false;
    int walPagesAtRequest_ = 0; // writing thread only
    std::atomic<uint64_t> commits_ = 0;
};

} // namespace engine
