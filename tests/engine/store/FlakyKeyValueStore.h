// Preferences whose storage can be made to refuse writes, as a full disk, a file taken away or made
// read-only does. The storage is another store (in memory, or a real file for the kill tests): a change
// that reaches it is durable, one that does not stays in memory only, CanSave() is false from that failed
// write until a write goes through, and a new FlakyKeyValueStore over the same storage is what a killed
// process's next start reads. A scope's changes reach storage together, in one scope of the storage.
#pragma once

#include "engine/core/KeyValueStore.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace engine::testing_store {

class FlakyKeyValueStore final : public KeyValueStore {
public:
    explicit FlakyKeyValueStore(std::shared_ptr<KeyValueStore> storage) : storage_(std::move(storage)) {
        for (const std::string& key : storage_->Keys())
            if (auto value = Read(*storage_, key)) values_.emplace(key, std::move(*value));
    }

    // From now on every write to storage fails, until set back (and something is written, or Save()).
    bool WritesFail = false;

    KeyValueStore& Storage() { return *storage_; }
    // Writes that reached storage so far.
    int Writes() const { return writes_; }

    void DeleteKey(std::string_view key) override {
        auto it = values_.find(key);
        if (it == values_.end()) return;
        unsaved_.insert(it->first);
        values_.erase(it);
        Write();
    }
    void DeleteAll() override {
        for (const auto& [key, value] : values_)
            unsaved_.insert(key);
        values_.clear();
        Write();
    }
    void Save() override { Write(); }
    std::vector<std::string> Keys() const override {
        std::vector<std::string> keys;
        for (const auto& [key, value] : values_)
            keys.push_back(key);
        return keys;
    }
    bool CanSave() const override { return canSave_; }
    void Poll() override { Write(); }

protected:
    const Value* Find(std::string_view key) const override {
        auto it = values_.find(key);
        return it == values_.end() ? nullptr : &it->second;
    }
    void Put(std::string_view key, Value value) override {
        auto [it, added] = values_.insert_or_assign(std::string(key), std::move(value));
        unsaved_.insert(it->first);
        Write();
    }
    void BeginScope() override { ++scopes_; }
    void EndScope() override {
        if (scopes_ > 0 && --scopes_ == 0) Write();
    }

private:
    // The stored value of `key`, whatever its type; the base store reads only by type.
    static std::optional<Value> Read(const KeyValueStore& store, const std::string& key) {
        if (store.GetString(key, "a") == store.GetString(key, "b")) return Value(store.GetString(key));
        if (store.GetInt(key, 0) == store.GetInt(key, 1)) return Value(store.GetInt(key));
        const float f = store.GetFloat(key, std::numeric_limits<float>::quiet_NaN());
        if (!std::isnan(f)) return Value(f);
        return std::nullopt;
    }

    // Every unsaved change at once, or none.
    void Write() {
        if (scopes_ > 0 || unsaved_.empty()) return;
        if (WritesFail) {
            canSave_ = false;
            return;
        }
        {
            KeyValueStore::Scope together(*storage_);
            for (const std::string& key : unsaved_) {
                auto it = values_.find(key);
                if (it == values_.end())
                    storage_->DeleteKey(key);
                else if (const int* i = std::get_if<int>(&it->second))
                    storage_->SetInt(key, *i);
                else if (const float* f = std::get_if<float>(&it->second))
                    storage_->SetFloat(key, *f);
                else
                    storage_->SetString(key, std::get<std::string>(it->second));
            }
        }
        unsaved_.clear();
        ++writes_;
        canSave_ = true;
    }

    std::shared_ptr<KeyValueStore> storage_;
    std::map<std::string, Value, std::less<>> values_;
    std::set<std::string, std::less<>> unsaved_;
    int scopes_ = 0;
    bool canSave_ = true;
    int writes_ = 0;
};

} // namespace engine::testing_store
