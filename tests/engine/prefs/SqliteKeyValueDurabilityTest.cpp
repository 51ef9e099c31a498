// A writer process killed at a random moment must never lose a change it had returned from, nor leave a
// file that the next start considers unreadable.
#include "engine/core/Log.h"
#include "engine/prefs/SqliteKeyValueStore.h"
#include "tests/engine/prefs/PrefsTestSupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace engine {
namespace {
using testing_prefs::AsideFiles;
using testing_prefs::TempFolder;

std::string Key(int round, char kind, int i) {
    std::string key = "r";
    key.append(std::to_string(round)).append(1, kind).append(std::to_string(i));
    return key;
}
std::string IntKey(int round, int i) {
    return Key(round, 'k', i);
}
std::string StringKey(int round, int i) {
    return Key(round, 's', i);
}
// Lengths vary so that some values cross page boundaries.
std::string StringValue(int i) {
    std::string value = "value ";
    value.append(std::to_string(i)).append(static_cast<size_t>(i % 300), '.');
    return value;
}

// Runs in the forked child: acknowledges each index only once its set has returned.
[[noreturn]] void WriteUntilKilled(const std::filesystem::path& file, int round, int ackFd) {
    auto store = SqliteKeyValueStore::Open(file);
    for (int i = 0; i < 1'000'000; ++i) {
        store->SetInt(IntKey(round, i), i);
        if (i % 3 == 0) store->SetString(StringKey(round, i), StringValue(i));
        if (write(ackFd, &i, sizeof i) != sizeof i) _exit(3);
    }
    _exit(2); // never killed: the parent stopped reading
}

// A kill loses nothing at any sync level; a power cut loses what was not synced. So each set that returned
// must have synced the WAL (synchronous=FULL), which the kill test cannot see.
TEST(SqliteKeyValueDurability, EverySetSyncsTheWalBeforeItReturns) {
    TempFolder folder;
    testing_prefs::SyncCounter counter;
    auto store = SqliteKeyValueStore::Open(folder.Path() / "prefs.sqlite3");
    ASSERT_TRUE(store->Persistent());
    for (int i = 0; i < 20; ++i) {
        const int before = counter.WalSyncs();
        store->SetInt("key" + std::to_string(i % 4), i);
        ASSERT_GT(counter.WalSyncs(), before) << "set " << i << " returned before its commit was synced";
    }
}

// The kill moments come from a seed, printed so that a failing run can be repeated with
// LONGSHOT_KILL_SEED=<seed>.
unsigned KillSeed() {
    if (const char* text = std::getenv("LONGSHOT_KILL_SEED"); text && *text) {
        char* end = nullptr;
        unsigned long value = std::strtoul(text, &end, 10);
        if (*end == '\0') return static_cast<unsigned>(value);
        ADD_FAILURE() << "LONGSHOT_KILL_SEED is not a number: " << text;
    }
    return std::random_device{}();
}

TEST(SqliteKeyValueDurability, AcknowledgedSetsSurviveSigkill) {
    TempFolder folder;
    const std::filesystem::path file = folder.Path() / "prefs.sqlite3";
    const unsigned seed = KillSeed();
    std::printf("kill seed %u (repeat with LONGSHOT_KILL_SEED=%u)\n", seed, seed);
    std::fflush(stdout);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Long enough in some rounds for the WAL to reach a background checkpoint, which the kill may hit.
    std::uniform_int_distribution<int> killAfterMs(2, 120);

    std::map<int, int> acknowledged; // round -> highest index the child returned from
    constexpr int kRounds = 25;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // No store may be open here: the child must not inherit a background thread's locks.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            WriteUntilKilled(file, round, fds[1]);
        }
        close(fds[1]);

        int last = -1;
        int index = 0;
        // The first ack shows the child is writing; the kill then lands somewhere in the stream.
        if (read(fds[0], &index, sizeof index) == sizeof index) last = index;
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs(random)));
        kill(child, SIGKILL);
        // Acks are 4-byte writes to a pipe, so each arrives whole or not at all.
        while (read(fds[0], &index, sizeof index) == sizeof index)
            last = index;
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
        ASSERT_GE(last, 0) << "child never acknowledged a set";
        acknowledged[round] = last;

        LogCapture capture;
        auto store = SqliteKeyValueStore::Open(file);
        EXPECT_EQ(capture.Count(LogLevel::Error), 0u);
        ASSERT_TRUE(AsideFiles(file).empty());
        for (const auto& [r, highest] : acknowledged) {
            for (int i = 0; i <= highest; ++i) {
                ASSERT_EQ(store->GetInt(IntKey(r, i), -1), i) << IntKey(r, i);
                if (i % 3 == 0) {
                    ASSERT_EQ(store->GetString(StringKey(r, i)), StringValue(i)) << StringKey(r, i);
                }
            }
        }
    }
}

// Runs in the forked child: each round of a scope moves a counter and two records that must agree with
// it (as a purchase's grant and the removal of its pending record do), and acknowledges it once the
// scope has ended.
[[noreturn]] void ScopesUntilKilled(const std::filesystem::path& file, int ackFd) {
    auto store = SqliteKeyValueStore::Open(file);
    for (int i = 1; i < 1'000'000; ++i) {
        {
            KeyValueStore::Scope scope(*store);
            store->SetInt("balance", i);
            store->SetString("receipt", StringValue(i));
            if (i % 2) store->DeleteKey("pending");
            else store->SetInt("pending", i);
        }
        if (write(ackFd, &i, sizeof i) != sizeof i) _exit(3);
    }
    _exit(2);
}

TEST(SqliteKeyValueDurability, AScopeKilledAtAnyMomentLeavesAllOfItsChangesOrNone) {
    TempFolder folder;
    const std::filesystem::path file = folder.Path() / "prefs.sqlite3";
    const unsigned seed = KillSeed();
    std::printf("kill seed %u (repeat with LONGSHOT_KILL_SEED=%u)\n", seed, seed);
    std::fflush(stdout);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterMs(1, 60);
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove(file);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            ScopesUntilKilled(file, fds[1]);
        }
        close(fds[1]);
        int last = 0, index = 0;
        if (read(fds[0], &index, sizeof index) == sizeof index) last = index;
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs(random)));
        kill(child, SIGKILL);
        while (read(fds[0], &index, sizeof index) == sizeof index)
            last = index;
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
        ASSERT_GT(last, 0) << "child never finished a scope";

        auto store = SqliteKeyValueStore::Open(file);
        const int balance = store->GetInt("balance", -1);
        // The last acknowledged scope, or the one after it if the kill came after its commit.
        EXPECT_TRUE(balance == last || balance == last + 1) << balance << " after " << last;
        EXPECT_EQ(store->GetString("receipt"), StringValue(balance));
        if (balance % 2) {
            EXPECT_FALSE(store->HasKey("pending"));
        } else {
            EXPECT_EQ(store->GetInt("pending", -1), balance);
        }
    }
}

} // namespace
} // namespace engine
