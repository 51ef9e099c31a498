/*
 * Checks how Resources turns a name into text: a lookup below a root folder, refusal of names that
 * step out of it, and overrides that win over files. The fixture builds a small tree in a
 * temporary folder and points the static Resources at it, so TearDown has to undo both the
 * overrides and the root.
 */
#include "engine/core/Resources.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace engine {
namespace {

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        root = std::filesystem::path(testing::TempDir()) / ("longshot-res-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "Levels/1/2");
        std::ofstream(root / "levels-en.json") << "{\"Cities\":[]}";
        std::ofstream(root / "Levels/1/2/3.json") << "layout";
        // Really exists beside the root, so "../secret" returning nothing proves a refusal, not a
        // missing file.
        std::ofstream(root.parent_path() / "secret.json") << "outside";
        Resources::SetRoot(root);
    }
    void TearDown() override {
        Resources::ClearOverrides();
        Resources::SetRoot(LONGSHOT_SOURCE_DIR "/resources");
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
};

TEST_F(ResourcesTest, FindsTextsByNameWithoutExtension) {
    EXPECT_EQ(Resources::LoadText("levels-en"), "{\"Cities\":[]}");
    EXPECT_EQ(Resources::LoadText("Levels/1/2/3"), "layout");
    EXPECT_EQ(Resources::LoadText("levels-fr"), std::nullopt);
}

TEST_F(ResourcesTest, NamesThatLeaveTheFolderAreRefused) {
    for (const char* name : {"../secret", "/etc/passwd", "Levels/../../secret", "Levels//1", "Levels\\1", ""})
        EXPECT_EQ(Resources::LoadText(name), std::nullopt) << name;
}

TEST_F(ResourcesTest, OverridesShadowFilesUntilCleared) {
    Resources::SetOverride("levels-en", "mine");
    EXPECT_EQ(Resources::LoadText("levels-en"), "mine");
    Resources::ClearOverrides();
    EXPECT_EQ(Resources::LoadText("levels-en"), "{\"Cities\":[]}");
}

} // namespace
} // namespace engine
