// One language of the game: its name in the language list, its id (the stored choice), the name of its
// campaign catalogue and its interface texts by key.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace game {

struct Language {
    std::string Name;          // as shown in the language list
    std::int32_t Id = 0;       // the value stored under "Language"
    std::string LevelJsonName; // text resource of this language's campaign catalogue
    // Interface texts by key (case-sensitive), in the catalogue's order.
    nlohmann::ordered_map<std::string, std::string> Words;
};

} // namespace game
