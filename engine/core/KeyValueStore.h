// Typed player preferences (settings, progress flags, last choices) under string keys, the way the game
// reads and writes them; implementations decide where the values live. The engine holds one (Engine::Prefs),
// so the interface lives here in core; the durable SQLite store is engine/prefs' implementation of it.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

// Not thread-safe: use a store from one thread (the game's main thread).
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    // Each read returns defaultValue when the key is missing or holds a value of another type; a string
    // is never parsed as a number, nor an int widened to a float.
    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = "") const;

    // Each set replaces whatever the key held, whatever its type. A NaN float is refused with a warning
    // (it cannot be stored faithfully) and the key keeps what it had.
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);

    bool HasKey(std::string_view key) const;
    // Deleting a missing key does nothing.
    virtual void DeleteKey(std::string_view key) = 0;
    virtual void DeleteAll() = 0;
    // Makes sure every change so far has reached storage, retrying writes that failed earlier.
    virtual void Save() = 0;
    // Every key, in ascending byte order; for tools and debugging.
    virtual std::vector<std::string> Keys() const = 0;

    // False while changes cannot reach storage (the file is busy, forbidden or read-only): they are kept in
    // memory and written once it can save again. The game tells the player.
    virtual bool CanSave() const { return true; }
    // Called once per frame on the store's thread; cheap. Lets a store take up storage that became usable
    // in the background and write the changes made meanwhile.
    virtual void Poll() {}

    // Makes the sets and deletes of its lifetime one change: they reach storage together or not at all,
    // so that a kill or a power cut never leaves some of them written and the rest not (a grant and the
    // removal of what it grants, say). Reads see each change at once; storage gets them when the
    // outermost scope ends. A store that cannot save yet keeps them together for its next write.
    class Scope {
    public:
        explicit Scope(KeyValueStore& store) : store_(store) { store_.BeginScope(); }
        ~Scope() { store_.EndScope(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        KeyValueStore& store_;
    };

protected:
    virtual void BeginScope() {}
    virtual void EndScope() {}

    using Value = std::variant<int, float, std::string>;

    // Null when the key is missing. The pointer stays valid until the store next changes.
    virtual const Value* Find(std::string_view key) const = 0;
    virtual void Put(std::string_view key, Value value) = 0;
};

} // namespace engine
