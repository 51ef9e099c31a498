// Preferences saved in a SQLite file (e.g. <data dir>/prefs.sqlite3) that survive crashes and power loss:
// reads come from memory, every change is committed to the file before the call returns, and WAL
// checkpoints run on a background thread so that a change never waits for one. A change the file does not
// take (another program holds its lock, the disk is full, the file was removed) stays in memory, is kept
// durably beside the file until it is written, and is retried without making a frame wait.
#pragma once

#include "engine/core/KeyValueStore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SqliteKeyValueStore final : public KeyValueStore {
public:
    // How often a store that cannot open its file for writing tries again, on a background thread.
    static constexpr std::chrono::milliseconds kRetryEvery{3000};
    // How long closing the store waits for another program's lock before it keeps what it could not
    // write beside the file instead.
    static constexpr std::chrono::milliseconds kExitWait{3000};

    // Opens or creates the store, creating missing parent folders. Never fails: a file that is not a
    // preferences database, or fails SQLite's integrity check, is moved aside (see AsidePath) and a new
    // store starts in its place, holding every row of the old file that still reads. A file that is busy
    // (another program holds it) or cannot be written (permissions, a read-only folder, a disk without room
    // for the WAL's index) is read as far as it can be, CanSave() is false, and a background thread tries
    // again every retryEvery; Poll() (or the next change or Save()) then takes the file up and writes what
    // changed meanwhile, keeping the file's values for the keys that were not changed. Changes an earlier
    // run kept beside the file (see UnsavedPath) are applied before Open returns.
    static std::unique_ptr<SqliteKeyValueStore> Open(const std::filesystem::path& file,
                                                     std::chrono::milliseconds retryEvery = kRetryEvery,
                                                     std::chrono::milliseconds exitWait = kExitWait);
    // Open for a start that must not wait for a missing file to be made. Where no file (nor anything an
    // earlier run left beside it) exists, the file is made on a background thread while the store runs from
    // memory, CanSave() true meanwhile. The first outermost scope that ends before the file is taken up
    // hands its changes to that thread, which commits them durably once the file is made: that scope is the
    // start's, holding a new player's defaults and nothing the player chose, so its end does not wait for
    // the disk. Every other change (a set, delete or scope outside that first one, Save(), closing) first
    // waits for the file and is then written as Open's store writes it, so a player's change is never
    // acknowledged before it is durable. Poll() takes the file up once the thread is done, without waiting.
    // Where a file exists, this is Open.
    static std::unique_ptr<SqliteKeyValueStore>
    OpenForStart(const std::filesystem::path& file, std::chrono::milliseconds retryEvery = kRetryEvery,
                 std::chrono::milliseconds exitWait = kExitWait);

    // Where an unreadable file is moved: <file>.unreadable-<YYYYMMDD-HHMMSS> in local time, with "-2",
    // "-3"... appended while that name (or its -wal/-shm companion) already exists.
    static std::filesystem::path AsidePath(const std::filesystem::path& file,
                                           std::chrono::system_clock::time_point when);
    // Where the changes the file did not take wait, durably, until a write or the next start applies
    // them: <file>.unsaved. It exists only while there are such changes.
    static std::filesystem::path UnsavedPath(const std::filesystem::path& file);

    // Retries unsaved changes once more (waiting up to exitWait for another program's lock), keeps what
    // still did not reach the file beside it, stops the background threads, then checkpoints and closes.
    ~SqliteKeyValueStore() override;
    SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
    SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

    void DeleteKey(std::string_view key) override;
    void DeleteAll() override;
    // Retries the writes that failed; cheap when none did. Never waits for another program's lock.
    void Save() override;
    std::vector<std::string> Keys() const override;
    // False from a write that did not reach the file until one does, and while the file is not open for
    // writing (a file still being made by OpenForStart counts as open).
    bool CanSave() const override { return (db_ != nullptr || making_) && !failing_; }
    // Takes up a file that became writable, notices a file that was removed or replaced (and makes it again
    // from memory), and retries unsaved changes every so often; none of it waits for a lock.
    void Poll() override;

    const std::filesystem::path& File() const { return file_; }
    // False while the file is not open for writing (nor being made) and changes live only in this object.
    bool Persistent() const { return db_ != nullptr || making_; }

    // A connection opened, vetted and read, ready to be taken up by the store's thread.
    struct Connection;

protected:
    const Value* Find(std::string_view key) const override;
    void Put(std::string_view key, Value value) override;
    void BeginScope() override;
    void EndScope() override;

private:
    SqliteKeyValueStore(std::filesystem::path file, std::chrono::milliseconds retryEvery,
                        std::chrono::milliseconds exitWait);

    // What Open does once the store exists: takes the file up, or reads what it can and retries.
    void OpenFile();
    // Logs that the file cannot be written for now, with why.
    void NoteCannotWrite(const std::string& failure);

    bool HasUnsaved() const { return unsavedDeleteAll_ || !unsavedKeys_.empty(); }
    // The background maker of a missing file (OpenForStart): its loop, the hand-off of the first scope's
    // changes to it, and taking its connection up (waiting for it, or only if it is done; false then).
    void MakeLoop();
    void HandOffToMaker();
    bool TakeUpMade(bool wait);
    // Takes up the connection the background opener made, if it made one.
    void TakeUpRetried();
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
    // The writer's busy handler: waits for the store's own checkpointer, never for another program.
    static int OnBusy(void* self, int tries);

    // A key whose row the store could not read is about to be replaced: its stored text goes under
    // "<key>.unreadable" ("-2", "-3"... if taken by something else), which joins unsavedKeys_.
    void KeepSkippedAside(const std::string& key);
    // Writes every unsaved change in one transaction, or keeps them beside the file when it cannot; the
    // outcome is logged and decides CanSave().
    void Flush(std::string_view action, const std::string* key);
    // Writes the unsaved keys (value or deletion) in one transaction; false if it failed.
    bool WriteUnsaved();
    bool WriteValue(const std::string& key, const Value& value);
    bool WriteDelete(const std::string& key);
    bool WriteDeleteAll();
    bool RewriteAll();
    // Logs the first failure of a run and the recovery after it; key null means every key. A write that
    // found the file damaged moves it aside and writes everything into a fresh one.
    void NoteWrite(bool ok, std::string_view action, const std::string* key);
    void RecoverFromDamage();
    // True when the open file is no longer the one at file_ (removed, renamed, replaced).
    bool FileMoved() const;
    // Keeps whatever now stands at file_ aside and makes the file again from the values in memory.
    void RemakeMovedFile();

    // The unsaved changes beside the file (UnsavedPath): written when a change fails, removed once every
    // change has reached the file, applied by the next start.
    void KeepUnsavedBeside();
    void ForgetUnsavedBeside();
    void ApplyUnsavedBeside();

    std::filesystem::path file_;
    std::chrono::milliseconds retryEvery_;
    std::chrono::milliseconds exitWait_;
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
    int scopes_ = 0;       // open Scopes: changes wait in unsavedKeys_ and are written as one at the end
    bool failing_ = false; // between a failed write and the next good one, so errors are logged once
    std::string lastError_;
    int lastCode_ = 0;
    bool recovering_ = false;
    // The file could be neither read nor written at the start: this run never writes it, nor beside it.
    bool leftAlone_ = false;
    bool unsavedBeside_ = false;      // UnsavedPath holds changes of this store
    bool unsavedBesideStale_ = false; // the unsaved changes differ from what UnsavedPath holds
    bool besideFailing_ = false;      // keeping them beside failed, so that is logged once
    std::chrono::steady_clock::time_point nextRetry_{};
    std::chrono::steady_clock::time_point nextMoveCheck_{};

    // The background opener, while the file cannot be written.
    std::thread retrier_;
    std::mutex retryMutex_;
    std::condition_variable retryWake_;
    bool retryStopping_ = false;
    std::unique_ptr<Connection> retried_; // guarded by retryMutex_
    std::atomic<bool> retryReady_ = false;

    // The maker of a missing file, while making_ (main thread) is true.
    bool making_ = false;
    bool handedOffScope_ = false;                  // the first scope's changes went to the maker
    std::set<std::string, std::less<>> handedOff_; // their keys, until it is taken up
    std::thread maker_;
    std::mutex makeMutex_;
    std::condition_variable makeWake_;
    bool makeStopping_ = false;                                         // guarded by makeMutex_
    std::vector<std::pair<std::string, std::optional<Value>>> handOff_; // guarded; no value: a deletion
    bool handOffPosted_ = false;                                        // guarded
    bool handOffWritten_ = false;                                       // guarded: committed durably
    std::unique_ptr<Connection> made_;                                  // guarded
    std::atomic<bool> madeReady_ = false; // made, and any hand-off written: taking it up waits for nothing

    sqlite3* checkpointDb_ = nullptr;
    std::thread checkpointer_;
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWake_;
    bool checkpointWanted_ = false;
    bool stopping_ = false;
    int walPagesAtRequest_ = 0; // writing thread only
    std::atomic<uint64_t> commits_ = 0;
    std::atomic<bool> checkpointing_ = false; // the checkpointer may hold the writer's lock
};

} // namespace engine
