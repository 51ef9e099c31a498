/*
 * Holds key-value pairs in an ordered map in memory, so Keys comes back sorted and nothing
 * outlives the object.
 */
#include "engine/core/MemoryKeyValueStore.h"

namespace engine {

void MemoryKeyValueStore::DeleteKey(std::string_view key) {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

void MemoryKeyValueStore::DeleteAll() {
    values_.clear();
}

std::vector<std::string> MemoryKeyValueStore::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& [key, value] : values_)
        keys.push_back(key);
    return keys;
}

// The pointer aims at the map's own value: it stays valid while other keys come and go, and ends
// when this key is deleted.
const KeyValueStore::Value* MemoryKeyValueStore::Find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

void MemoryKeyValueStore::Put(std::string_view key, Value value) {
    if (auto it = values_.find(key); it != values_.end())
        it->second = std::move(value);
    else
        values_.emplace(std::string(key), std::move(value));
}

} // namespace engine
