// Small helpers shared by the preferences tests: a throwaway folder, file bytes and plain SQLite queries.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace engine::testing_prefs {

// A fresh folder under the test temp dir, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp overwrites the X characters in place, so it needs the string's own writable
        // buffer. If it fails, path_ stays empty and the test is marked failed but keeps running.
        std::string pattern = ::testing::TempDir() + "longshot-prefs-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
        EXPECT_FALSE(path_.empty()) << "mkdtemp failed for " << pattern;
    }
    ~TempFolder() {
        // The error_code overload reports a failed removal without throwing, since an exception
        // leaving a destructor would end the process.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would name the same folder, and the first of the two to be destroyed would delete it
    // under the other.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened reads as an empty string, so a caller that must tell missing from
// empty has to check existence itself.
inline std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    // Truncating rewrites the existing file rather than replacing it, so a connection that already
    // has it open sees the new bytes.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs SQL on the file through its own connection; each row comes back as text columns ("NULL" for null).
inline std::vector<std::vector<std::string>> Query(const std::filesystem::path& file,
                                                   const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite normally hands back a handle even when opening fails; it carries the error
        // message and still has to be closed.
        ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db);
        sqlite3_close(db);
        return rows;
    }
    const char* rest = sql.c_str();
    while (*rest) {
        sqlite3_stmt* statement = nullptr;
        // Each prepare compiles one statement and moves rest past it, so "CREATE ...; INSERT ...;"
        // takes two passes. After a compile error the later statements are not run, and the rows
        // gathered so far are returned.
        if (sqlite3_prepare_v2(db, rest, -1, &statement, &rest) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db) << " in: " << sql;
            break;
        }
        if (!statement) continue; // trailing whitespace
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                // SQLite converts the value to text here, so an integer 7 arrives as "7". The
                // pointer lasts only until the next step or finalize, hence the copy into the row.
                const unsigned char* text = sqlite3_column_text(statement, c);
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) ADD_FAILURE() << sqlite3_errmsg(db) << " in: " << sql;
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

// The files a store moved aside next to `file` (companions excluded).
inline std::vector<std::filesystem::path> AsideFiles(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> found;
    std::string prefix = file.filename().string() + ".unreadable-";
    // The iteration order is unspecified, so callers should not rely on which file comes first
    // when there are several.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        std::string name = entry.path().filename().string();
        bool companion = name.ends_with("-wal") || name.ends_with("-shm");
        if (name.starts_with(prefix) && !companion) found.push_back(entry.path());
    }
    return found;
}

// A file-system layer over SQLite's default one that forwards every call and shows a test each write,
// truncation and sync first (a test may count it, or end the process there). Installed as the default for
// every connection opened while it lives; the hook runs on whichever thread makes the call.
class ForwardingVfs {
public:
    enum class Op { Write, Truncate, Sync };
    struct Call {
        Op What;
        bool Wal;             // on a write-ahead log
        sqlite3_int64 Offset; // of a write
        int Bytes;            // of a write
    };
    using Hook = std::function<void(const Call&)>;

    ForwardingVfs(const char* name, Hook hook) : hook_(std::move(hook)) {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = name;
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &Open;
        EXPECT_EQ(sqlite3_vfs_register(&vfs_, 1), SQLITE_OK);
    }
    ~ForwardingVfs() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(base_, 1);
    }
    ForwardingVfs(const ForwardingVfs&) = delete;
    ForwardingVfs& operator=(const ForwardingVfs&) = delete;

private:
    struct File {
        sqlite3_file Base;
        sqlite3_file* Real;
        ForwardingVfs* Owner;
        bool Wal;
    };
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->Real; }
    static void Show(sqlite3_file* f, Op what, sqlite3_int64 offset = 0, int bytes = 0) {
        auto* file = reinterpret_cast<File*>(f);
        file->Owner->hook_({what, file->Wal, offset, bytes});
    }

    static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        auto* self = static_cast<ForwardingVfs*>(vfs->pAppData);
        auto* file = reinterpret_cast<File*>(f);
        file->Real = reinterpret_cast<sqlite3_file*>(file + 1);
        file->Owner = self;
        file->Wal = (flags & SQLITE_OPEN_WAL) != 0;
        file->Base.pMethods = nullptr;
        int rc = self->base_->xOpen(self->base_, name, file->Real, flags, outFlags);
        if (file->Real->pMethods) file->Base.pMethods = &Methods();
        return rc;
    }

    static const sqlite3_io_methods& Methods() {
        static const sqlite3_io_methods methods = {
            3,
            [](sqlite3_file* f) {
                int rc = Real(f)->pMethods->xClose(Real(f));
                f->pMethods = nullptr;
                return rc;
            },
            [](sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
                return Real(f)->pMethods->xRead(Real(f), p, n, o);
            },
            [](sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
                Show(f, Op::Write, o, n);
                return Real(f)->pMethods->xWrite(Real(f), p, n, o);
            },
            [](sqlite3_file* f, sqlite3_int64 size) {
                Show(f, Op::Truncate);
                return Real(f)->pMethods->xTruncate(Real(f), size);
            },
            [](sqlite3_file* f, int flags) {
                Show(f, Op::Sync);
                return Real(f)->pMethods->xSync(Real(f), flags);
            },
            [](sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); },
            [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); },
            [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); },
            [](sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); },
            [](sqlite3_file* f, int op, void* arg) {
                return Real(f)->pMethods->xFileControl(Real(f), op, arg);
            },
            [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
            [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
            [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
                return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
            },
            [](sqlite3_file* f, int offset, int n, int flags) {
                return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
            },
            [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); },
            [](sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); },
            [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) {
                return Real(f)->pMethods->xFetch(Real(f), o, n, out);
            },
            [](sqlite3_file* f, sqlite3_int64 o, void* p) {
                return Real(f)->pMethods->xUnfetch(Real(f), o, p);
            },
        };
        return methods;
    }

    Hook hook_;
    sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs vfs_{};
};

// Counts the syncs and writes SQLite makes, on every connection of the process, while it lives.
class SyncCounter {
public:
    SyncCounter()
        : vfs_("longshot-sync-counter", [this](const ForwardingVfs::Call& call) {
              if (call.What == ForwardingVfs::Op::Write) {
                  ++writes_;
                  if (call.Wal) ++walWrites_;
              } else if (call.What == ForwardingVfs::Op::Sync) {
                  ++syncs_;
                  if (call.Wal) ++walSyncs_;
              }
          }) {}

    // Syncs and writes of write-ahead logs, and of every file.
    int WalSyncs() const { return walSyncs_; }
    int WalWrites() const { return walWrites_; }
    int Syncs() const { return syncs_; }
    int Writes() const { return writes_; }

private:
    std::atomic<int> walSyncs_ = 0, walWrites_ = 0, syncs_ = 0, writes_ = 0;
    ForwardingVfs vfs_; // last: it calls into the counters until it is gone
};

// Seeds for the moments of the kill tests: LONGSHOT_KILL_SEED when set, else a fresh one. Printed, so that
// a failing run can be repeated.
inline unsigned KillSeed() {
    unsigned seed = std::random_device{}();
    if (const char* text = std::getenv("LONGSHOT_KILL_SEED"); text && *text) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(text, &end, 10);
        if (*end == '\0')
            seed = static_cast<unsigned>(value);
        else
            ADD_FAILURE() << "LONGSHOT_KILL_SEED is not a number: " << text;
    }
    std::printf("kill seed %u (repeat with LONGSHOT_KILL_SEED=%u)\n", seed, seed);
    std::fflush(stdout);
    return seed;
}

// A child process writes each int it acknowledges to the pipe's descriptor it is given.
inline void Ack(int fd, int value) {
    if (write(fd, &value, sizeof value) != sizeof value) _exit(3);
}

// Forks `child(fd)`, which never returns; once it has acknowledged `acks` ints and `afterMs` more have
// passed, kills it with SIGKILL. Returns the last int it acknowledged (-1: none). No preferences store
// may be open in the caller: the child must not inherit a background thread's locks.
template <class Child>
int KillChild(Child child, int acks, int afterMs) {
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        child(fds[1]);
        _exit(2); // never killed: the parent stopped reading
    }
    close(fds[1]);
    int last = -1, value = 0;
    for (int n = 0; n < acks && read(fds[0], &value, sizeof value) == sizeof value; ++n)
        last = value;
    if (afterMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    kill(pid, SIGKILL);
    // Acks are 4-byte writes to a pipe, so each arrives whole or not at all.
    while (read(fds[0], &value, sizeof value) == sizeof value)
        last = value;
    close(fds[0]);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    return last;
}

} // namespace engine::testing_prefs
