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
    // How often a store that cannot write its file tries again, on a background thread.
    static constexpr std::chrono::milliseconds kRetryEvery{3000};

    // Opens or creates the store, creating missing parent folders. Never fails: a file that is not a
    // preferences database, or fails SQLite's integrity check, is moved aside (see AsidePath) and a new
    // store starts in its place. A file that is busy (another program holds it) or cannot be written
    // (permissions, a read-only folder) is read as far as it can be, CanSave() is false, and a background
    // thread tries again every retryEvery; Poll() (or the next change or Save()) then takes the file up and
    // writes what changed meanwhile, keeping the file's values for the keys that were not changed.
    static std::unique_ptr<SqliteKeyValueStore> Open(const std::filesystem::path& file,
                                                     std::chrono::milliseconds retryEvery = kRetryEvery);

    // Where an unreadable file is moved: <file>.unreadable-<YYYYMMDD-HHMMSS> in local time, with "-2",
    // "-3"... appended while that name (or its -wal/-shm companion) already exists.
    static std::filesystem::path AsidePath(const std::filesystem::path& file,
                                           std::chrono::system_clock::time_point when);

    // Retries unsaved changes once more, stops the background threads, then checkpoints and closes.
    ~SqliteKeyValueStore() override;
    SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
    SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

    void DeleteKey(std::string_view key) override;
    void DeleteAll() override;
    // Retries the writes that failed (disk full); cheap when none did.
    void Save() override;
    std::vector<std::string> Keys() const override;
    bool CanSave() const override { return db_ != nullptr; }
    void Poll() override;

    const std::filesystem::path& File() const { return file_; }
    // False while the file is not open for writing and changes live only in this object.
    bool Persistent() const { return db_ != nullptr; }

    // A connection opened, vetted and read, ready to be taken up by the store's thread.
    struct Connection;

protected:
    const Value* Find(std::string_view key) const override;
    void Put(std::string_view key, Value value) override;
    void BeginScope() override;
    void EndScope() override;

private:
    SqliteKeyValueStore(std::filesystem::path file, std::chrono::milliseconds retryEvery);

    void TakeUp(Connection connection, bool merge);
    bool PrepareStatements();
    void CloseFile();
    void StartRetrying();
    void StopRetrying();
    void RetryLoop();
    void StartCheckpointer();
    void StopCheckpointer();
    void CheckpointLoop();
    static int OnWalCommit(void* self, sqlite3* db, const char* dbName, int walPages);

    // A key whose row the store could not read is about to be replaced: its stored text goes under
    // "<key>.unreadable" ("-2", "-3"... if taken by something else), which joins unsavedKeys_.
    void KeepSkippedAside(const std::string& key);
    // Writes the unsaved keys (value or deletion) in one transaction; false (and logged) if it failed.
    bool WriteUnsaved();
    bool WriteValue(const std::string& key, const Value& value);
    bool WriteDelete(const std::string& key);
    bool WriteDeleteAll();
    bool RewriteAll();
    // Logs the first failure of a run and the recovery after it; key null means every key. A write that
    // found the file damaged moves it aside and writes everything into a fresh one.
    void NoteWrite(bool ok, std::string_view action, const std::string* key);
    void RecoverFromDamage();

    std::filesystem::path file_;
    std::chrono::milliseconds retryEvery_;
    std::map<std::string, Value, std::less<>> values_;
    // Rows left in the file that the store could not read, by key, with their stored value as text.
    std::map<std::string, std::string, std::less<>> skipped_;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;

    // Changes that did not reach the file yet; Save() retries them.
    std::set<std::string, std::less<>> unsavedKeys_;
    bool unsavedDeleteAll_ = false;
    int scopes_ = 0; // open Scopes: changes wait in unsavedKeys_ and are written as one at the end
    bool failing_ = false; // between a failed write and the next good one, so errors are logged once
    std::string lastError_;
    int lastCode_ = 0;
    bool recovering_ = false;

    // The background opener, while the file cannot be written.
    std::thread retrier_;
    std::mutex retryMutex_;
    std::condition_variable retryWake_;
    bool retryStopping_ = false;
    std::unique_ptr<Connection> retried_; // guarded by retryMutex_
    std::atomic<bool> retryReady_ = false;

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
