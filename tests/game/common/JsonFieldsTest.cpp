// Parsing a catalogue once for every reader of a start, and anew whenever its text is another.
#include "game/common/JsonFields.h"

#include <gtest/gtest.h>
#include <string>

namespace game {
namespace {

TEST(JsonFieldsParseShared, TheSameTextIsParsedOnceAndAnotherTextAnew) {
    const std::string campaign = R"({"Cities": [{"Name": "Port Calder"}]})";
    const auto first = JsonFields::ParseShared(campaign);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["Cities"][0]["Name"], "Port Calder");
    // Another copy of the same bytes, as a second read of the resource gives.
    const std::string again(campaign.begin(), campaign.end());
    EXPECT_EQ(JsonFields::ParseShared(again).get(), first.get());

    // A swapped text, even one of the same length, is a document of its own.
    const std::string swapped = R"({"Cities": [{"Name": "Port Coldar"}]})";
    ASSERT_EQ(swapped.size(), campaign.size());
    const auto other = JsonFields::ParseShared(swapped);
    ASSERT_TRUE(other);
    EXPECT_NE(other.get(), first.get());
    EXPECT_EQ((*other)["Cities"][0]["Name"], "Port Coldar");
    // Both stay known: going back to the first text gives its document again.
    EXPECT_EQ(JsonFields::ParseShared(campaign).get(), first.get());
}

TEST(JsonFieldsParseShared, AFaultIsToldAsParseTellsIt) {
    struct Case {
        std::string Text;
        std::string Why;
    };
    const Case cases[] = {
        {"{\"Weapons\": [", "not JSON"},
        {std::string(65, '[') + std::string(65, ']'), "nested deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        std::string sharedWhy, plainWhy;
        EXPECT_FALSE(JsonFields::ParseShared(c.Text, &sharedWhy));
        EXPECT_FALSE(JsonFields::Parse(c.Text, &plainWhy));
        EXPECT_EQ(sharedWhy, plainWhy);
        EXPECT_EQ(sharedWhy, c.Why);
        // A fault is not remembered as a document: asking again tells it again.
        sharedWhy.clear();
        EXPECT_FALSE(JsonFields::ParseShared(c.Text, &sharedWhy));
        EXPECT_EQ(sharedWhy, c.Why);
    }
}

} // namespace
} // namespace game
