// The behaviour every preferences store shares, run against the in-memory and the SQLite store; the
// SQLite store must also read it all back after a reopen.
#include "engine/core/Log.h"
#include "engine/core/MemoryKeyValueStore.h"
#include "engine/prefs/SqliteKeyValueStore.h"
#include "tests/engine/prefs/PrefsTestSupport.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace engine {
namespace {
using testing_prefs::TempFolder;

// Store policy for the typed tests. Open ignores the path and returns an empty store on every
// call, so nothing could survive a reopen; kPersists is false to make the case table skip that
// step.
struct MemoryStores {
    static constexpr bool kPersists = false;
    static std::unique_ptr<KeyValueStore> Open(const std::filesystem::path&) {
        return std::make_unique<MemoryKeyValueStore>();
    }
};

// Counterpart that keeps its data in the given file. Two Opens on the same path must show the same
// keys, which is what kPersists lets the case table check.
struct SqliteStores {
    static constexpr bool kPersists = true;
    static std::unique_ptr<KeyValueStore> Open(const std::filesystem::path& file) {
        return SqliteKeyValueStore::Open(file);
    }
};

struct Op {
    enum Kind { Int, Float, String, Delete, DeleteAll } What;
    std::string Key;
    int I = 0;
    float F = 0;
    std::string S = {};
};

// What each getter must return; an empty optional means "the default", i.e. not of that type.
struct Expect {
    std::string Key;
    std::optional<int> I;
    std::optional<float> F;
    std::optional<std::string> S;
    // Tests whether a value was given, not what it is: an expected 0, 0.0f or empty string still
    // counts as present.
    bool Present() const { return I || F || S; }
};

struct Case {
    const char* Name;
    std::vector<Op> Ops;
    // Every key the store should hold, plus any absent keys worth probing.
    std::vector<Expect> Expected;
};

// The three defaults are values that no case stores, so a getter that falls back can't be mistaken
// for one that found something.
constexpr int kIntDefault = -7;
constexpr float kFloatDefault = -7.5f;
const std::string kStringDefault = "<default>";
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// The explicit length keeps the bytes after the NUL; built from the literal alone, the string
// would end at "a".
const std::string kWithNul("a\0b", 3);
const std::string kLong(20000, 'L'); // spans several SQLite pages

// Built on the first call and then shared by the runs for both stores.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"nothing set", {}, {{"missing", {}, {}, {}}}},
        {"ints",
         {{Op::Int, "a", 42}, {Op::Int, "min", INT_MIN}, {Op::Int, "max", INT_MAX}, {Op::Int, "zero", 0}},
         {{"a", 42, {}, {}}, {"min", INT_MIN, {}, {}}, {"max", INT_MAX, {}, {}}, {"zero", 0, {}, {}}}},
        {"floats",
         {{Op::Float, "tenth", 0, 0.1f},
          {Op::Float, "max", 0, FLT_MAX},
          {Op::Float, "tiny", 0, std::numeric_limits<float>::denorm_min()},
          {Op::Float, "neg inf", 0, -kInf},
          {Op::Float, "zero", 0, 0.0f}},
         {{"tenth", {}, 0.1f, {}},
          {"max", {}, FLT_MAX, {}},
          {"tiny", {}, std::numeric_limits<float>::denorm_min(), {}},
          {"neg inf", {}, -kInf, {}},
          {"zero", {}, 0.0f, {}}}},
        {"strings",
         {{Op::String, "plain", 0, 0, "hi"},
          {Op::String, "empty", 0, 0, ""},
          {Op::String, "utf8", 0, 0, "Zielfernrohr \xC3\xBC \xE2\x9C\x93"},
          {Op::String, "nul", 0, 0, kWithNul},
          {Op::String, "long", 0, 0, kLong}},
         {{"plain", {}, {}, "hi"},
          {"empty", {}, {}, ""},
          {"utf8", {}, {}, "Zielfernrohr \xC3\xBC \xE2\x9C\x93"},
          {"nul", {}, {}, kWithNul},
          {"long", {}, {}, kLong}}},
        {"a numeric string is not a number", {{Op::String, "n", 0, 0, "42"}}, {{"n", {}, {}, "42"}}},
        {"an int is not a float", {{Op::Int, "n", 3}}, {{"n", 3, {}, {}}}},
        {"a whole float is not an int", {{Op::Float, "n", 0, 2.0f}}, {{"n", {}, 2.0f, {}}}},
        {"int becomes string", {{Op::Int, "a", 1}, {Op::String, "a", 0, 0, "x"}}, {{"a", {}, {}, "x"}}},
        {"string becomes float",
         {{Op::String, "a", 0, 0, "x"}, {Op::Float, "a", 0, 1.5f}},
         {{"a", {}, 1.5f, {}}}},
        {"float becomes int", {{Op::Float, "a", 0, 1.5f}, {Op::Int, "a", 9}}, {{"a", 9, {}, {}}}},
        {"last set wins", {{Op::Int, "a", 1}, {Op::Int, "a", 2}, {Op::Int, "a", 3}}, {{"a", 3, {}, {}}}},
        {"delete one key",
         {{Op::Int, "a", 1}, {Op::Int, "b", 2}, {Op::Delete, "a"}},
         {{"a", {}, {}, {}}, {"b", 2, {}, {}}}},
        {"delete a missing key",
         {{Op::Int, "a", 1}, {Op::Delete, "ghost"}},
         {{"a", 1, {}, {}}, {"ghost", {}, {}, {}}}},
        {"set after delete",
         {{Op::Int, "a", 1}, {Op::Delete, "a"}, {Op::String, "a", 0, 0, "back"}},
         {{"a", {}, {}, "back"}}},
        {"delete all",
         {{Op::Int, "a", 1}, {Op::String, "b", 0, 0, "x"}, {Op::Float, "c", 0, 1}, {Op::DeleteAll, ""}},
         {{"a", {}, {}, {}}, {"b", {}, {}, {}}, {"c", {}, {}, {}}}},
        {"set after delete all",
         {{Op::Int, "a", 1}, {Op::DeleteAll, ""}, {Op::Int, "c", 3}},
         {{"a", {}, {}, {}}, {"c", 3, {}, {}}}},
        {"NaN keeps the old value",
         {{Op::Float, "a", 0, 1.5f}, {Op::Float, "a", 0, kNaN}},
         {{"a", {}, 1.5f, {}}}},
        {"NaN on a new key stores nothing", {{Op::Float, "a", 0, kNaN}}, {{"a", {}, {}, {}}}},
        {"keys are exact bytes and sort by them",
         {{Op::Int, "b", 1}, {Op::Int, "Volume", 2}, {Op::Int, "", 3}, {Op::Int, "a", 4}},
         {{"b", 1, {}, {}},
          {"Volume", 2, {}, {}},
          {"", 3, {}, {}},
          {"a", 4, {}, {}},
          {"volume", {}, {}, {}},
          {"Volume ", {}, {}, {}}}},
    };
    return cases;
}

void Apply(KeyValueStore& store, const Op& op) {
    switch (op.What) {
    case Op::Int:
        store.SetInt(op.Key, op.I);
        break;
    case Op::Float:
        store.SetFloat(op.Key, op.F);
        break;
    case Op::String:
        store.SetString(op.Key, op.S);
        break;
    case Op::Delete:
        store.DeleteKey(op.Key);
        break;
    case Op::DeleteAll:
        store.DeleteAll();
        break;
    }
}

// Asks for each key as all three types, so a value must come back from its own getter and the
// default from the other two. The string "42" under "n" must give -7 from GetInt, not 42.
void ExpectHolds(const KeyValueStore& store, const Case& c) {
    std::vector<std::string> present;
    for (const Expect& e : c.Expected) {
        SCOPED_TRACE("key '" + e.Key + "'");
        EXPECT_EQ(store.HasKey(e.Key), e.Present());
        EXPECT_EQ(store.GetInt(e.Key, kIntDefault), e.I.value_or(kIntDefault));
        // Compared exactly, with no tolerance, so 0.1f and the smallest denormal must come back
        // unchanged. A NaN could not be expected here, as it never equals itself.
        EXPECT_EQ(store.GetFloat(e.Key, kFloatDefault), e.F.value_or(kFloatDefault));
        EXPECT_EQ(store.GetString(e.Key, kStringDefault), e.S.value_or(kStringDefault));
        if (e.Present()) present.push_back(e.Key);
    }
    // std::string orders by unsigned bytes, so the keys "b", "Volume", "" and "a" become "",
    // "Volume", "a", "b". Keys() must return that order, and a key the store holds but the case
    // doesn't list fails here.
    std::sort(present.begin(), present.end());
    EXPECT_EQ(store.Keys(), present);
}

template <typename Stores>
class KeyValueStoreSemantics : public ::testing::Test {
protected:
    TempFolder folder_;
};

using StoreKinds = ::testing::Types<MemoryStores, SqliteStores>;
// Each TYPED_TEST below runs once per type in StoreKinds, with TypeParam naming the store policy.
TYPED_TEST_SUITE(KeyValueStoreSemantics, StoreKinds);

TYPED_TEST(KeyValueStoreSemantics, FollowsTheCaseTable) {
    // Declared before any store is opened, so errors from opening and reopening count as well. The
    // NaN cases may warn, since only errors are counted at the end.
    LogCapture capture;
    for (size_t n = 0; n < Cases().size(); ++n) {
        const Case& c = Cases()[n];
        SCOPED_TRACE(c.Name);
        // A file per case keeps one case's keys out of the next one's Keys(). folder_ needs this->
        // because the base class depends on the template parameter.
        std::filesystem::path file = this->folder_.Path() / ("case" + std::to_string(n) + ".sqlite3");
        auto store = TypeParam::Open(file);
        for (const Op& op : c.Ops)
            Apply(*store, op);
        ExpectHolds(*store, c);
        if constexpr (TypeParam::kPersists) {
            // The first store must be gone before the file is opened again. Assigning directly
            // would run Open while the old store was still alive, and the check would no longer
            // show what a closed store left behind.
            store.reset();
            store = TypeParam::Open(file);
            SCOPED_TRACE("after reopening");
            ExpectHolds(*store, c);
        }
    }
    EXPECT_EQ(capture.Count(LogLevel::Error), 0u);
}

// Both keys exist but are read as another type, so this covers the fallback for a type mismatch.
// Called without a default, the getters give 0, 0.0f and an empty string.
TYPED_TEST(KeyValueStoreSemantics, DefaultsAreWhatTheCallerPassed) {
    auto store = TypeParam::Open(this->folder_.Path() / "prefs.sqlite3");
    store->SetString("s", "text");
    store->SetInt("i", 5);
    EXPECT_EQ(store->GetInt("s"), 0);
    EXPECT_EQ(store->GetInt("s", 77), 77);
    EXPECT_EQ(store->GetFloat("i"), 0.0f);
    EXPECT_EQ(store->GetFloat("i", 0.25f), 0.25f);
    EXPECT_EQ(store->GetString("i"), "");
    EXPECT_EQ(store->GetString("i", "fallback"), "fallback");
}

// The case table shows that a NaN leaves the store unchanged; this adds that the refusal is logged
// as a warning naming the key in single quotes.
TYPED_TEST(KeyValueStoreSemantics, NaNIsRefusedWithAWarning) {
    auto store = TypeParam::Open(this->folder_.Path() / "prefs.sqlite3");
    LogCapture capture;
    store->SetFloat("fov", kNaN);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "'fov'"));
    EXPECT_FALSE(store->HasKey("fov"));
}

} // namespace
} // namespace engine
