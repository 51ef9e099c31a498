// JSON from outside: nesting is counted before the parser runs (strings and their escapes do not count),
// and a refusal says why in a bounded line.
#include "engine/core/Json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace engine {
namespace {

std::string Nested(int depth, char open = '[', char close = ']', std::string inner = "") {
    return std::string(static_cast<size_t>(depth), open) + inner +
           std::string(static_cast<size_t>(depth), close);
}

TEST(Json, NestingIsCountedOutsideStringsOnly) {
    struct Case {
        const char* Name;
        std::string Text;
        int Depth;
    };
    const Case cases[] = {
        {"a bare value", "17", 0},
        {"an empty object", "{}", 1},
        {"arrays and objects alike", R"({"a": [{"b": [1]}], "c": {}})", 4},
        {"brackets in a string", R"(["[[[{{{"])", 1},
        {"an escaped quote stays in the string", R"(["\"[[[", 2])", 1},
        {"an escaped backslash ends before the quote", R"(["\\", [[2]]])", 3},
        {"a key with brackets", R"({"[{": {"]}": 1}})", 2},
        {"siblings do not add up", "[[1], [2], [[3]]]", 3},
        {"unbalanced closers", "]]]][[", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonNestingDepth(c.Text, 100), c.Depth) << c.Name;
    // Counting stops past the limit, so a huge text costs no more than the limit's worth of it.
    EXPECT_EQ(JsonNestingDepth(Nested(100000), 8), 9);
}

TEST(Json, ADocumentDeeperThanTheLimitIsRefusedBeforeTheParserSeesIt) {
    for (const std::string& deep : {Nested(100000), Nested(100000, '{', '}'), Nested(MaxJsonDepth + 1)}) {
        JsonFault fault;
        EXPECT_EQ(ParseJson(deep, &fault), std::nullopt);
        EXPECT_TRUE(fault.TooDeep);
        EXPECT_EQ(fault.Text(), "nested deeper than 64 levels");
    }
    // As deep as the limit is still a document, and brackets inside its strings are text.
    const std::string limit = Nested(MaxJsonDepth, '[', ']', "\"" + std::string(100000, '[') + "\"");
    std::optional<nlohmann::json> doc = ParseJson(limit);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->dump().size(), limit.size());
    // A reader may hold its files to less.
    JsonFault fault;
    EXPECT_EQ(ParseJson<nlohmann::ordered_json>(Nested(9), &fault, 8), std::nullopt);
    EXPECT_EQ(fault.Detail, "nested deeper than 8 levels");
}

TEST(Json, TextThatIsNotJsonIsRefusedWithABoundedReasonAndNoException) {
    // The parser's message quotes the token it stopped in, here a whole megabyte.
    const std::string cases[] = {"",       "{\"a\": ", "[1, 2,]", "nul", "\"" + std::string(1 << 20, 'x'),
                                 "[1e999]"};
    for (const std::string& text : cases) {
        JsonFault fault;
        EXPECT_EQ(ParseJson(text, &fault), std::nullopt) << LogExcerpt(text);
        EXPECT_FALSE(fault.TooDeep);
        EXPECT_EQ(fault.Text().rfind("not JSON (", 0), 0u) << fault.Text();
        EXPECT_LT(fault.Text().size(), LogExcerptBytes + 40) << LogExcerpt(text);
    }
    // The callback sees the events, and what it throws is a refusal too.
    int keys = 0;
    auto count = [&keys](int, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if (event == nlohmann::json::parse_event_t::key && ++keys == 2) throw std::runtime_error("two keys");
        return true;
    };
    JsonFault fault;
    EXPECT_EQ(ParseJson(R"({"a": 1, "b": 2})", &fault, MaxJsonDepth, count), std::nullopt);
    EXPECT_EQ(fault.Detail, "two keys");
}

} // namespace
} // namespace engine
