// A log line names who wrote it; what it quotes of outside text is an excerpt that never floods the
// line, nor breaks it.
#include "engine/core/Log.h"

#include <gtest/gtest.h>
#include <string>

namespace engine {
namespace {

TEST(LogExcerpt, IsShortPrintableAndWholeCharacters) {
    EXPECT_EQ(LogExcerpt("short"), "short");
    EXPECT_EQ(LogExcerpt("tab\tand\nline\x7f"), "tab?and?line?");
    EXPECT_EQ(LogExcerpt(std::string(1000, 'a')), std::string(LogExcerptBytes, 'a') + "... (1000 bytes)");
    // "é" is two bytes: a cut after its first byte keeps neither.
    EXPECT_EQ(LogExcerpt("abc\xC3\xA9z", 4), "abc... (6 bytes)");
    EXPECT_EQ(LogExcerpt("abc\xC3\xA9z", 5), "abc\xC3\xA9... (6 bytes)");
    // Text that is no UTF-8 at all is still cut near the bound.
    EXPECT_LE(LogExcerpt(std::string(1000, '\x80'), 10).size(), 10u + 20u);
}

TEST(LogLines, NameTheirComponentInTheCaptureAndOnTheLinePrinted) {
    LogCapture outer(false);
    testing::internal::CaptureStderr();
    {
        LogCapture capture(false);
        Log::Warning("SqliteKeyValueStore", "the file is busy");
        Log::Error("", "no writer named");
        ASSERT_EQ(capture.Lines().size(), 2u);
        EXPECT_EQ(capture.Lines()[0].Component, "SqliteKeyValueStore");
        EXPECT_EQ(capture.Lines()[0].Text, "the file is busy");
        EXPECT_EQ(capture.Lines()[1].Component, "?");
        EXPECT_TRUE(capture.Contains(LogLevel::Warning, "busy"));
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "[warning] SqliteKeyValueStore: the file is busy\n[error] ?: no writer named\n");
    EXPECT_EQ(outer.Count(LogLevel::Error), 1u);
}

} // namespace
} // namespace engine
