// Preferences kept in memory only: the twin of the file store for tests and for sessions that must not
// touch the player's saved settings, and the engine's store until the application sets its own.
#pragma once

#include "engine/core/KeyValueStore.h"

#include <functional>
#include <map>

namespace engine {

class MemoryKeyValueStore final : public KeyValueStore {
public:
    void DeleteKey(std::string_view key) override;
    void DeleteAll() override;
    // Nothing to do: there is no storage behind it.
    void Save() override {}
    std::vector<std::string> Keys() const override;

protected:
    const Value* Find(std::string_view key) const override;
    void Put(std::string_view key, Value value) override;

private:
    std::map<std::string, Value, std::less<>> values_;
};

} // namespace engine
