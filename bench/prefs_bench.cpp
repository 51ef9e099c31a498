// Cost of one preferences write on a real file: throughput, and the latency spread that decides whether
// a set can be made from inside a frame.
#include "engine/core/Log.h"
#include "engine/prefs/SqliteKeyValueStore.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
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

} // namespace
