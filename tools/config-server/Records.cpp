#include "tools/config-server/Records.h"

#include "engine/core/Json.h"

#include <algorithm>
#include <cstdint>

namespace configserver {

const std::vector<std::string>& RecordStringFields() {
    static const std::vector<std::string> fields = [] {
        std::vector<std::string> f = {"token_no", "name"};
        auto numbered = [&f](const std::string& base) {
            f.push_back(base);
            for (int i = 1; i <= 4; ++i) f.push_back(base + std::to_string(i));
        };
        numbered("admob_init");
        numbered("admob_rewarded");
        numbered("ironsource_init");
        numbered("ironsource_reward");
        for (const char* s : {"applovin_appid", "unity_appid", "unity_init", "unity_reward", "applovin_init",
                              "applovin_reward", "web_url"})
            f.emplace_back(s);
        return f;
    }();
    return fields;
}

const std::vector<std::string>& RecordSwitchFields() {
    static const std::vector<std::string> fields = {"start_ad",     "admob_ads",    "ironsourceads",
                                                    "unity_ads",    "applovin_ads", "web_link"};
    return fields;
}

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& key) {
    return std::find(list.begin(), list.end(), key) != list.end();
}

} // namespace

std::optional<std::string> CheckRecord(const Json& record) {
    if (!record.is_object()) return "a record must be a JSON object";
    auto token = record.find("token_no");
    if (token == record.end()) return "the record has no \"token_no\"";
    for (auto it = record.begin(); it != record.end(); ++it) {
        const std::string& key = it.key();
        if (Contains(RecordStringFields(), key)) {
            if (!it->is_string()) return "\"" + key + "\" must be a string";
        } else if (Contains(RecordSwitchFields(), key)) {
            if (!it->is_boolean()) return "\"" + key + "\" must be true or false";
        } else {
            return "unknown key \"" + engine::LogExcerpt(key, 64) + "\"";
        }
    }
    if (token->get_ref<const std::string&>().empty()) return "\"token_no\" must not be empty";
    return std::nullopt;
}

std::optional<std::vector<Json>> ParseRecords(std::string_view text, std::string* error) {
    engine::JsonFault fault;
    std::optional<Json> read = engine::ParseJson<Json>(text, &fault);
    if (!read) {
        *error = fault.TooDeep ? fault.Detail : "not valid JSON: " + fault.Detail;
        return std::nullopt;
    }
    Json& parsed = *read;
    std::vector<Json> records;
    if (parsed.is_array()) {
        if (parsed.empty()) {
            *error = "the array holds no record";
            return std::nullopt;
        }
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            if (auto why = CheckRecord(parsed[i])) {
                *error = "record " + std::to_string(i + 1) + ": " + *why;
                return std::nullopt;
            }
            records.push_back(std::move(parsed[i]));
        }
    } else {
        if (auto why = CheckRecord(parsed)) {
            *error = *why;
            return std::nullopt;
        }
        records.push_back(std::move(parsed));
    }
    return records;
}

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
        std::uint8_t lead = byte(i);
        std::size_t length;
        std::uint32_t cp;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

bool HasControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<std::uint8_t>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // U+0080..U+009F are encoded C2 80..C2 9F.
        if (c == 0xC2 && i + 1 < text.size()) {
            auto next = static_cast<std::uint8_t>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> DecodeComponent(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (i + 2 >= s.size()) return std::nullopt;
            int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::optional<std::map<std::string, std::string>> DecodeForm(std::string_view body, std::string* error) {
    std::map<std::string, std::string> form;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view pair = body.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) continue;
        std::size_t eq = pair.find('=');
        auto key = DecodeComponent(pair.substr(0, eq));
        auto value = DecodeComponent(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
        if (!key || !value) {
            *error = "malformed %-escape in the form";
            return std::nullopt;
        }
        if (!form.emplace(*key, *value).second) {
            *error = "field \"" + *key + "\" given twice";
            return std::nullopt;
        }
    }
    return form;
}

std::optional<InstallReport> CheckReportForm(const std::map<std::string, std::string>& form,
                                             std::string* error) {
    static const char* const kFields[] = {"name", "package_name", "token_no"};
    std::string values[3];
    for (int i = 0; i < 3; ++i) {
        auto it = form.find(kFields[i]);
        const std::string field = kFields[i];
        if (it == form.end()) {
            *error = "missing field \"" + field + "\"";
            return std::nullopt;
        }
        const std::string& v = it->second;
        if (v.empty() || v.size() > kMaxReportFieldBytes) {
            *error = "\"" + field + "\" must be 1 to " + std::to_string(kMaxReportFieldBytes) + " bytes";
            return std::nullopt;
        }
        if (!IsValidUtf8(v)) {
            *error = "\"" + field + "\" is not valid UTF-8";
            return std::nullopt;
        }
        if (HasControlCharacter(v)) {
            *error = "\"" + field + "\" holds a control character";
            return std::nullopt;
        }
        values[i] = v;
    }
    return InstallReport{values[0], values[1], values[2], {}};
}

} // namespace configserver
