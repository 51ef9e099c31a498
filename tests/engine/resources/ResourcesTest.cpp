#include "engine/core/Resources.h"

#include "engine/core/Log.h"
#include "tests/engine/core/AllocationCount.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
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

// A file's size is looked at before it is read: a huge one costs neither its size in memory nor the time
// to read it. The file is sparse, so it takes no room on the disk either.
TEST_F(ResourcesTest, AFileLargerThanItsLimitIsRefusedBeforeItIsRead) {
    constexpr std::size_t Huge = 64u << 20;
    std::ofstream(root / "huge.json").close();
    std::filesystem::resize_file(root / "huge.json", Huge);
    std::string why = "stale";
    testing_core::AllocationCount count;
    const auto text = Resources::LoadText("huge", 256 * 1024, &why);
    const std::size_t bytes = count.Bytes();
    count.Stop();
    EXPECT_EQ(text, std::nullopt);
    EXPECT_EQ(why, "the file is larger than 256 KiB");
    EXPECT_LT(bytes, std::size_t{64 * 1024}) << "the file was read";

    // Readers that do not ask why still leave a line that says it.
    LogCapture log;
    EXPECT_EQ(Resources::LoadText("huge"), std::nullopt);
    EXPECT_TRUE(
        log.Contains(LogLevel::Error, "Resource \"huge\": the file is larger than 1 MiB; it is not read"));
}

// Exactly the limit is read; a byte more is refused, from a file or an override alike. A missing resource
// is no error of its own.
TEST_F(ResourcesTest, TheLimitIsTheLargestTextRead) {
    constexpr std::size_t Limit = 1000;
    for (std::size_t size : {Limit - 1, Limit, Limit + 1}) {
        SCOPED_TRACE(size);
        std::ofstream(root / "sized.txt") << std::string(size, 'x');
        Resources::SetOverride("shadow", std::string(size, 'y'));
        for (const char* name : {"sized", "shadow"}) {
            std::string why = "stale";
            const auto text = Resources::LoadText(name, Limit, &why);
            if (size <= Limit) {
                ASSERT_TRUE(text) << name;
                EXPECT_EQ(text->size(), size) << name;
                EXPECT_EQ(why, "") << name;
            } else {
                EXPECT_EQ(text, std::nullopt) << name;
                EXPECT_EQ(why, "the file is larger than 1000 bytes") << name;
            }
        }
    }
    std::string why = "stale";
    LogCapture log;
    EXPECT_EQ(Resources::LoadText("nothing", Limit, &why), std::nullopt);
    EXPECT_EQ(Resources::LoadText("nothing"), std::nullopt);
    EXPECT_EQ(why, "");
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

// No more than limit + 1 bytes are read, whatever the size looked at said: a file that grew after it was
// looked at, or one whose size the system does not tell (a /proc file reads as 0 bytes and holds more).
TEST_F(ResourcesTest, NoMoreThanTheLimitIsReadWhenTheSizeSaidLess) {
    std::filesystem::create_symlink("/proc/self/status", root / "status.txt");
    ASSERT_EQ(std::filesystem::file_size(root / "status.txt"), 0u);
    std::string why;
    EXPECT_EQ(Resources::LoadText("status", 16, &why), std::nullopt);
    EXPECT_EQ(why, "the file is larger than 16 bytes");
    const auto whole = Resources::LoadText("status", Resources::MaxTextBytes, &why);
    ASSERT_TRUE(whole);
    EXPECT_NE(whole->find("Name:"), std::string::npos);
}

// A text is read into room of its own size: reading a small catalogue makes no buffer of a whole chunk
// (zeroed before the read fills it) for every one of the several reads of a start.
TEST_F(ResourcesTest, ASmallTextIsReadIntoRoomOfItsOwnSize) {
    const std::string text(1000, 'x');
    std::ofstream(root / "small.json") << text;
    testing_core::AllocationCount count;
    const auto read = Resources::LoadText("small");
    const std::size_t bytes = count.Bytes();
    count.Stop();
    ASSERT_EQ(read, text);
    // The stream's own buffer and the path's strings come on top of the text's 1001 bytes.
    EXPECT_LT(bytes, 16u * 1024) << "bytes asked for to read a 1000-byte text";
}

} // namespace
} // namespace engine
