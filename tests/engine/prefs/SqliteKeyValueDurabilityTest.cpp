// A writer process killed at a random moment must never lose a change it had returned from, nor leave a
// file that the next start considers unreadable.
#include "engine/core/Log.h"
#include "engine/prefs/SqliteKeyValueStore.h"
#include "tests/engine/prefs/PrefsTestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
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
        testing_prefs::Ack(ackFd, i);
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

TEST(SqliteKeyValueDurability, AcknowledgedSetsSurviveSigkill) {
    TempFolder folder;
    const std::filesystem::path file = folder.Path() / "prefs.sqlite3";
    const unsigned seed = testing_prefs::KillSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Long enough in some rounds for the WAL to reach a background checkpoint, which the kill may hit.
    std::uniform_int_distribution<int> killAfterMs(2, 120);

    std::map<int, int> acknowledged; // round -> highest index the child returned from
    constexpr int kRounds = 25;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The first ack shows the child is writing; the kill then lands somewhere in the stream.
        const int last = testing_prefs::KillChild([&](int fd) { WriteUntilKilled(file, round, fd); }, 1,
                                                  killAfterMs(random));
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
            if (i % 2)
                store->DeleteKey("pending");
            else
                store->SetInt("pending", i);
        }
        testing_prefs::Ack(ackFd, i);
    }
    _exit(2);
}

TEST(SqliteKeyValueDurability, AScopeKilledAtAnyMomentLeavesAllOfItsChangesOrNone) {
    TempFolder folder;
    const std::filesystem::path file = folder.Path() / "prefs.sqlite3";
    const unsigned seed = testing_prefs::KillSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterMs(1, 60);
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove(file);
        const int last =
            testing_prefs::KillChild([&](int fd) { ScopesUntilKilled(file, fd); }, 1, killAfterMs(random));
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
