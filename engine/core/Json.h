// JSON from outside the program (text resources, the configuration server's answer, saved documents,
// the configuration server's records) read with a bound on its nesting, so that nothing which walks a
// document afterwards (nlohmann's dump, copies and comparisons, our own readers) recurses without limit.
// Header-only: the configuration server uses it too.
#pragma once

#include "engine/core/Log.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Deepest nesting of arrays and objects accepted from outside. The deepest document shipped (a campaign
// catalogue) nests 9 levels and the saved documents at most 6; a walk 64 levels deep costs a few
// kilobytes of stack, while 100,000 levels overflow it.
inline constexpr int MaxJsonDepth = 64;

// The deepest nesting of arrays and objects in the text (0 for a bare value), in one pass and without
// recursion: brackets inside strings, escaped quotes included, do not count. Counting stops as soon as
// the depth passes `stopAbove`, and that depth is returned.
inline int JsonNestingDepth(std::string_view text, int stopAbove = MaxJsonDepth) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > stopAbove) return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// Why ParseJson refused a text.
struct JsonFault {
    bool TooDeep = false; // nested deeper than the limit: the parser never saw it
    std::string Detail;   // "nested deeper than 64 levels", or the parser's message cut to an excerpt
    // "nested deeper than 64 levels" or "not JSON (<the parser's message>)", for a log line.
    std::string Text() const { return TooDeep ? Detail : "not JSON (" + Detail + ")"; }
};

// The document the text holds, or none, with `fault` (when given) saying why. The parser's message is
// cut to an excerpt, since it may quote a whole token of the text. Never throws. `callback` is
// nlohmann's parser callback, for readers that check more as the text is read (it sees every event and
// may drop values).
template <typename J = nlohmann::json>
std::optional<J> ParseJson(std::string_view text, JsonFault* fault = nullptr, int maxDepth = MaxJsonDepth,
                           const typename J::parser_callback_t& callback = nullptr) {
    auto fail = [fault](bool tooDeep, std::string detail) -> std::optional<J> {
        if (fault) *fault = {tooDeep, std::move(detail)};
        return std::nullopt;
    };
    // Before the parser: a document too deep must never exist as a tree.
    if (JsonNestingDepth(text, maxDepth) > maxDepth)
        return fail(true, "nested deeper than " + std::to_string(maxDepth) + " levels");
    try {
        return J::parse(text.begin(), text.end(), callback);
    } catch (const std::exception& e) {
        // nlohmann's parse errors, and short of memory anything else: outside text must not stop the game.
        return fail(false, LogExcerpt(e.what()));
    }
}

} // namespace engine
