/*
 * Typed reads and writes over the two operations a store implements: getters look a key up with
 * Find and pick one type out of the variant, setters wrap the value and pass it to Put.
 */
#include "engine/core/KeyValueStore.h"

#include "engine/core/Log.h"

#include <cmath>

namespace engine {

int KeyValueStore::GetInt(std::string_view key, int defaultValue) const {
    const Value* value = Find(key);
    // get_if gives null for another alternative, so after SetFloat(key, 2.0f) this returns
    // defaultValue, not 2.
    const int* i = value ? std::get_if<int>(value) : nullptr;
    return i ? *i : defaultValue;
}

float KeyValueStore::GetFloat(std::string_view key, float defaultValue) const {
    const Value* value = Find(key);
    const float* f = value ? std::get_if<float>(value) : nullptr;
    return f ? *f : defaultValue;
}

std::string KeyValueStore::GetString(std::string_view key, std::string_view defaultValue) const {
    const Value* value = Find(key);
    const std::string* s = value ? std::get_if<std::string>(value) : nullptr;
    // Returns a copy, since the pointer from Find is valid only until the store next changes.
    return s ? *s : std::string(defaultValue);
}

void KeyValueStore::SetInt(std::string_view key, int value) {
    Put(key, Value(value));
}

void KeyValueStore::SetFloat(std::string_view key, float value) {
    // SQLite turns a NaN into NULL, and a NaN setting is a bug upstream anyway.
    if (std::isnan(value)) {
        Log::Warning("KeyValueStore", "prefs: refusing to store NaN under '" + std::string(key) + "'");
        return;
    }
    Put(key, Value(value));
}

void KeyValueStore::SetString(std::string_view key, std::string_view value) {
    Put(key, Value(std::string(value)));
}

bool KeyValueStore::HasKey(std::string_view key) const {
    // True whatever the type held, so a getter may still return its default.
    return Find(key) != nullptr;
}

} // namespace engine
