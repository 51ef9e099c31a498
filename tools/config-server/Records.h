// The advertising records the game downloads at start, and the installation reports it sends once:
// their validation, and the decoding of the report's form body.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace configserver {

// Records keep the order of their keys, so they are answered back as they were given.
using Json = nlohmann::ordered_json;

// The string fields and the on/off switches a record may carry.
const std::vector<std::string>& RecordStringFields();
const std::vector<std::string>& RecordSwitchFields();

// Why the record cannot be stored, or nothing when it can: it must be an object whose "token_no" is a
// non-empty string, whose known string fields are strings and whose switches are booleans; any other key
// is refused.
std::optional<std::string> CheckRecord(const Json& record);

// Reads one record object or an array of them from JSON text, each checked. On error, sets *error (with
// the position of the bad record in an array) and returns nothing.
std::optional<std::vector<Json>> ParseRecords(std::string_view text, std::string* error);

// The fields of an installation report.
struct InstallReport {
    std::string name;
    std::string packageName;
    std::string tokenNo;
    std::string receivedAt; // UTC, ISO 8601, set by the server
};

// True when text is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsValidUtf8(std::string_view text);
// True when text holds a control character: U+0000..U+001F, U+007F or U+0080..U+009F.
// Expects valid UTF-8.
bool HasControlCharacter(std::string_view text);

// Longest value of a report field, in bytes.
inline constexpr std::size_t kMaxReportFieldBytes = 200;

// Decodes an application/x-www-form-urlencoded body ('+' is a space, %XX a byte). A malformed escape or a
// key given twice makes it fail with *error set.
std::optional<std::map<std::string, std::string>> DecodeForm(std::string_view body, std::string* error);

// Checks the decoded form of a report: "name", "package_name" and "token_no" present, each 1..200 bytes of
// UTF-8 without control characters (other fields are ignored). Returns the report (without its time) or
// sets *error.
std::optional<InstallReport> CheckReportForm(const std::map<std::string, std::string>& form,
                                             std::string* error);

} // namespace configserver
