// Cost of one preferences write on a real file: throughput, and the latency spread that decides whether
// a set can be made from inside a frame.
#include "engine/core/Log.h"
#include "engine/prefs/SqliteKeyValueStore.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// A store in a fresh folder under $TMPDIR (or /tmp), removed afterwards.
class ScratchStore {
public:
    ScratchStore() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/longshot-prefs-bench-XXXXXX";
        if (mkdtemp(pattern.data())) folder_ = pattern;
        store_ = engine::SqliteKeyValueStore::Open(folder_ / "prefs.sqlite3");
    }
    ~ScratchStore() {
        store_.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    engine::SqliteKeyValueStore& operator*() { return *store_; }
    engine::SqliteKeyValueStore* operator->() { return store_.get(); }

private:
    std::filesystem::path folder_;
    std::unique_ptr<engine::SqliteKeyValueStore> store_;
};

// A few hundred keys rewritten over and over, like settings sliders and counters.
void BM_PrefsSetIntThroughput(benchmark::State& state) {
    ScratchStore store;
    if (!store->Persistent()) state.SkipWithError("store could not open its file");
    std::vector<std::string> keys;
    for (int i = 0; i < 256; ++i)
        keys.push_back(std::string("setting").append(std::to_string(i)));
    int i = 0;
    for (auto _ : state) {
        store->SetInt(keys[static_cast<size_t>(i) % keys.size()], i);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrefsSetIntThroughput)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

// 10,000 sets of new keys, each timed on its own; counters are microseconds per set.
void BM_PrefsSetIntLatency(benchmark::State& state) {
    constexpr int kSets = 10'000;
    std::vector<std::string> keys;
    for (int i = 0; i < kSets; ++i)
        keys.push_back(std::string("k").append(std::to_string(i)));
    std::vector<double> micros(kSets);
    for (auto _ : state) {
        ScratchStore store;
        if (!store->Persistent()) state.SkipWithError("store could not open its file");
        auto runStart = std::chrono::steady_clock::now();
        for (int i = 0; i < kSets; ++i) {
            auto start = std::chrono::steady_clock::now();
            store->SetInt(keys[static_cast<size_t>(i)], i);
            auto end = std::chrono::steady_clock::now();
            micros[static_cast<size_t>(i)] = std::chrono::duration<double, std::micro>(end - start).count();
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart).count());
    }
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[static_cast<size_t>(q * (kSets - 1))]; };
    double total = 0;
    for (double m : micros)
        total += m;
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
    state.counters["sets_per_s"] = kSets / (total / 1e6);
    state.counters["over_2ms"] =
        static_cast<double>(std::count_if(micros.begin(), micros.end(), [](double m) { return m > 2000; }));
}
BENCHMARK(BM_PrefsSetIntLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// SQLite driven directly with the store's settings (WAL, synchronous=FULL, 1 KiB pages, the same upsert),
// checkpointing as SQLite does by default: the rate the store is held to.
class DirectSqlite {
public:
    explicit DirectSqlite(const std::filesystem::path& file) {
        sqlite3_open(file.c_str(), &db_);
        sqlite3_exec(
            db_,
            "PRAGMA page_size=1024; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
            "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL, value NOT NULL)",
            nullptr, nullptr, nullptr);
        sqlite3_prepare_v3(db_,
                           "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                           "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                           -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
    }
    ~DirectSqlite() {
        sqlite3_finalize(upsert_);
        sqlite3_close(db_);
    }
    bool Ok() const { return upsert_ != nullptr; }
    void SetInt(const std::string& key, int value) {
        sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_text(upsert_, 2, "int", -1, SQLITE_STATIC);
        sqlite3_bind_int(upsert_, 3, value);
        sqlite3_step(upsert_);
        sqlite3_reset(upsert_);
        sqlite3_clear_bindings(upsert_);
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
};

std::uintmax_t SizeOr0(const std::filesystem::path& file) {
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : size;
}

// The store against SQLite alone, side by side in one run: 10,000 sets each, in alternating slices of
// 500 so that the machine's load falls on both alike. Counters: both rates, their ratio (the budget is
// 0.9 or more) and the store's WAL after its 10,000 sets (the budget is under 4 MB).
void BM_PrefsStoreAgainstSqlite(benchmark::State& state) {
    constexpr int kSets = 10'000;
    constexpr int kSlice = 500;
    std::vector<std::string> keys;
    for (int i = 0; i < 256; ++i)
        keys.push_back(std::string("setting").append(std::to_string(i)));
    double storeSeconds = 0;
    double directSeconds = 0;
    double walBytes = 0;
    for (auto _ : state) {
        ScratchStore store;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/longshot-sqlite-bench-XXXXXX";
        std::filesystem::path folder = mkdtemp(pattern.data()) ? pattern : "";
        {
            DirectSqlite direct(folder / "direct.sqlite3");
            if (!store->Persistent() || !direct.Ok()) state.SkipWithError("cannot open the files");
            using Clock = std::chrono::steady_clock;
            for (int from = 0; from < kSets; from += kSlice) {
                auto start = Clock::now();
                for (int i = from; i < from + kSlice; ++i)
                    store->SetInt(keys[static_cast<size_t>(i) % keys.size()], i);
                auto middle = Clock::now();
                for (int i = from; i < from + kSlice; ++i)
                    direct.SetInt(keys[static_cast<size_t>(i) % keys.size()], i);
                auto end = Clock::now();
                storeSeconds += std::chrono::duration<double>(middle - start).count();
                directSeconds += std::chrono::duration<double>(end - middle).count();
            }
            walBytes = static_cast<double>(SizeOr0(store->File().string() + "-wal"));
        }
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    double runs = static_cast<double>(state.iterations());
    state.counters["store_sets_per_s"] = runs * kSets / storeSeconds;
    state.counters["sqlite_sets_per_s"] = runs * kSets / directSeconds;
    state.counters["store_vs_sqlite"] = directSeconds / storeSeconds;
    state.counters["store_wal_MB"] = walBytes / (1024 * 1024);
}
BENCHMARK(BM_PrefsStoreAgainstSqlite)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
