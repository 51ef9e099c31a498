/*
 * Drives a save-failure banner through a store whose ability to save the test flips by hand, and
 * checks that the banner follows. Writable is turned off before the notice is built, so the
 * failing state is the first one it meets. After that each flip is followed by a single frame
 * step, and the banner must have changed by the end of it. The store hands keys and deletions to
 * an in-memory one, while its lookups find nothing and its writes are dropped.
 */
#include "content/ui/SaveNotice.h"

#include "engine/core/MemoryKeyValueStore.h"
#include "engine/ui/Widgets.h"

#include <gtest/gtest.h>
#include <memory>

using namespace engine;

namespace content::ui {
namespace {

// A store whose file comes and goes as the test says.
class FlakyStore final : public KeyValueStore {
public:
    bool Writable = true;
    int Polls = 0;
    bool CanSave() const override { return Writable; }
    void Poll() override { ++Polls; }
    void DeleteKey(std::string_view key) override { memory_.DeleteKey(key); }
    void DeleteAll() override { memory_.DeleteAll(); }
    void Save() override {}
    std::vector<std::string> Keys() const override { return memory_.Keys(); }

protected:
    const Value* Find(std::string_view) const override { return nullptr; }
    void Put(std::string_view, Value) override {}

private:
    MemoryKeyValueStore memory_;
};

TEST(SaveNoticeTest, ShowsExactlyWhileTheStoreCannotSaveAndAcrossSceneLoads) {
    Engine engine;
    auto store = std::make_shared<FlakyStore>();
    store->Writable = false;
    engine.SetPrefs(store);
    GameObject* notice = nullptr;
    engine.Build([&] { notice = MakeSaveNotice(engine); });
    GameObject* banner = notice->GetComponent<SaveNotice>()->Banner;
    ASSERT_NE(banner, nullptr);
    // Right from the first frame, before any step.
    EXPECT_TRUE(banner->ActiveInHierarchy());
    const Text* text = banner->GetComponentInChildren<Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "Progress cannot be saved right now");

    engine.StepFrames(2);
    EXPECT_TRUE(banner->ActiveInHierarchy());
    // A lower bound only, so the test does not tie anyone to a polling rate.
    EXPECT_GE(store->Polls, 1);

    store->Writable = true;
    engine.StepFrames(1);
    EXPECT_FALSE(banner->ActiveSelf());
    store->Writable = false;
    engine.StepFrames(1);
    EXPECT_TRUE(banner->ActiveInHierarchy());
    EXPECT_TRUE(notice->IsPersistent());
}

} // namespace
} // namespace content::ui
