// Reading the values of the game's JSON catalogues and save documents the way the game writes them:
// numbers and booleans may stand bare or as text, and nothing a document holds can make a read fail.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace game::JsonFields {

// Object members keep the document's order; a key given twice keeps its last value.
using Json = nlohmann::ordered_json;

// The parsed document, or none when the text is not JSON or nests deeper than engine::MaxJsonDepth;
// `why`, when given, then says which: "not JSON" or "nested deeper than 64 levels".
std::optional<Json> Parse(std::string_view text, std::string* why = nullptr);

// Parse for the catalogues that several readers of one start read (the campaign three times, the rifles
// twice): the same text, byte for byte, as one of the last few parsed here comes back as the same shared
// document without being parsed again; any other text (another language, a test's override) is parsed
// anew. Null where Parse gives none, with the same `why`. Safe from any thread.
std::shared_ptr<const Json> ParseShared(std::string_view text, std::string* why = nullptr);

// A whole number that fits 32 bits, bare (a fraction is cut off) or as decimal text ("250", "-3").
// Anything else (other text such as "two" or "2.5", out of range, null, objects, arrays) reads 0.
std::int32_t ReadInt(const Json& value);

// true or false, bare or as text ("true", "FALSE": letter case ignored). Anything else reads false.
bool ReadBool(const Json& value);

// A string as it is; a bare number or boolean as its JSON text; anything else reads empty.
std::string ReadText(const Json& value);

// The member `key` of an object, or null when the value is not an object, lacks the member or holds
// null there (a null member counts as absent).
const Json* Member(const Json& object, std::string_view key);

// Base of the catalogue readers: the first fault found stops a read, and Fault says where it was.
struct FaultTrail {
    std::string Fault;
    // Records the fault; returns false so a reader can `return Fail(...)`.
    bool Fail(std::string fault) {
        Fault = std::move(fault);
        return false;
    }
};

} // namespace game::JsonFields
