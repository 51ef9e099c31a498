/*
 * Parses JSON text and reads single values from it leniently. ParseShared puts a small cache,
 * newest use first, in front of Parse. The readers test a value's type before taking it, so a
 * mismatch gives 0, false or empty text instead of an exception. Member returns a pointer into the
 * object it was given, valid only while that object lives unchanged.
 */
#include "game/common/JsonFields.h"

#include "engine/core/Json.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace game::JsonFields {

std::optional<Json> Parse(std::string_view text, std::string* why) {
    engine::JsonFault fault;
    std::optional<Json> parsed = engine::ParseJson<Json>(text, &fault);
    // In the words of the game's own lines ("the text is not JSON"), without the parser's.
    if (!parsed && why) *why = fault.TooDeep ? fault.Detail : "not JSON";
    return parsed;
}

std::shared_ptr<const Json> ParseShared(std::string_view text, std::string* why) {
    struct Parsed {
        std::string Text;
        std::shared_ptr<const Json> Document;
    };
    // A handful: the catalogues of one start; a language switch replaces the oldest.
    constexpr std::size_t Kept = 4;
    static std::mutex mutex;
    static std::vector<Parsed> kept;
    {
        // The lock is dropped before parsing, so a long parse holds up no other thread. Two
        // threads missing on one text both parse it, and the duplicate takes a slot.
        std::lock_guard lock(mutex);
        auto hit = std::find_if(kept.begin(), kept.end(), [&](const Parsed& p) { return p.Text == text; });
        if (hit != kept.end()) {
            // Moves the hit to the front and keeps the rest in order: A B C D with a hit on C
            // becomes C A B D.
            std::rotate(kept.begin(), hit, hit + 1);
            return kept.front().Document;
        }
    }
    std::optional<Json> parsed = Parse(text, why);
    if (!parsed) return nullptr;
    auto document = std::make_shared<const Json>(std::move(*parsed));
    std::lock_guard lock(mutex);
    kept.insert(kept.begin(), Parsed{std::string(text), document});
    // Drops only the cache's reference; a reader still holding the document keeps it alive.
    if (kept.size() > Kept) kept.pop_back();
    return document;
}

std::int32_t ReadInt(const Json& value) {
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    // Must come before the integer test, which is also true for unsigned values:
    // 18446744073709551615 read as signed would become -1 and pass.
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        return v <= static_cast<std::uint64_t>(highest) ? static_cast<std::int32_t>(v) : 0;
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        return v >= lowest && v <= highest ? static_cast<std::int32_t>(v) : 0;
    }
    if (value.is_number_float()) {
        // The bounds are one wider and exclusive because the cast cuts the fraction: 2147483647.9
        // gives 2147483647, while 2147483648.0 gives 0.
        double v = value.get<double>();
        // Checked before the cast: converting a double outside the range is undefined.
        return std::isfinite(v) && v > lowest - 1.0 && v < highest + 1.0 ? static_cast<std::int32_t>(v) : 0;
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        std::int32_t v = 0;
        // Stops at the first character that does not fit, hence the end test below. A leading
        // space or plus sign also reads 0.
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
        return error == std::errc{} && end == text.data() + text.size() ? v : 0;
    }
    return 0;
}

bool ReadBool(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (!value.is_string()) return false;
    const std::string& text = value.get_ref<const std::string&>();
    return std::ranges::equal(text, std::string_view("true"), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

std::string ReadText(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number() || value.is_boolean()) return value.dump();
    return {};
}

const Json* Member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

} // namespace game::JsonFields
