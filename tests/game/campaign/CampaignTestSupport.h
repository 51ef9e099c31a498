// Shared by the campaign and localisation tests: small catalogues written in a few characters, and a
// journal of the selection's announcements.
#pragma once

#include "game/campaign/LevelsManager.h"

#include <string>
#include <vector>

namespace game::testing_campaign {

// A catalogue: one entry per city, one string per group, one character per mission: 'f' open, 't'
// completed in the catalogue. A leading '*' sets the group's own Completed flag. City and mission ids are
// their positions; group g has Id 10 + g. Texts are "<tag> City c", "<tag> Group c.g", "<tag> Mission
// c.g.m", and every mission has both rewards (Coin 100 + m, Energy 1).
inline std::string Catalogue(const std::vector<std::vector<std::string>>& cities,
                             const std::string& tag = "en") {
    std::string out = R"({"Cities": [)";
    for (size_t c = 0; c < cities.size(); ++c) {
        std::string cs = std::to_string(c);
        out += (c ? "," : "") + std::string(R"({"Name": ")") + tag + " City " + cs + R"(", "Id": )" + cs +
               R"(, "MissionGroups": [)";
        for (size_t g = 0; g < cities[c].size(); ++g) {
            std::string flags = cities[c][g];
            bool groupDone = !flags.empty() && flags[0] == '*';
            if (groupDone) flags.erase(0, 1);
            std::string gs = cs + "." + std::to_string(g);
            out += (g ? "," : "") + std::string(R"({"Name": ")") + tag + " Group " + gs + R"(", "Id": )" +
                   std::to_string(10 + g) + R"(, "Completed": )" + (groupDone ? "true" : "false") +
                   R"(, "ShowTarget": false, "Missions": [)";
            for (size_t m = 0; m < flags.size(); ++m) {
                std::string ms = gs + "." + std::to_string(m);
                out += (m ? "," : "") + std::string(R"({"Name": ")") + tag + " Mission " + ms +
                       R"(", "Id": )" + std::to_string(m) + R"(, "Health": 100, "Completed": )" +
                       (flags[m] == 't' ? "true" : "false") + R"(, "Rewards": {"First": {"Coin": )" +
                       std::to_string(100 + m) + R"(, "Energy": 1}, "Replay": {"Coin": 10, "Energy": 1}}})";
            }
            out += "]}";
        }
        out += "]}";
    }
    return out + "]}";
}

// Every mission's Completed, city by city and group by group: "tf|f" is two groups; cities end with ';'.
inline std::string Flags(const LevelsManager& levels) {
    std::string out;
    for (auto& city : levels.Cities) {
        for (size_t g = 0; g < city->MissionGroups.size(); ++g) {
            if (g) out += '|';
            for (auto& mission : city->MissionGroups[g]->Missions)
                out += mission->Completed ? 't' : 'f';
        }
        out += ';';
    }
    return out;
}

// Records every announcement of the selection as "City 1", "Group 10", "Mission 0" ("... none" for null).
class Announcements {
public:
    explicit Announcements(LevelsManager& levels) {
        city_ = levels.CityChanged().Connect([this](City* c) { Add("City", c ? &c->Id : nullptr); });
        group_ = levels.MissionGroupChanged().Connect(
            [this](MissionGroup* g) { Add("Group", g ? &g->Id : nullptr); });
        mission_ =
            levels.MissionChanged().Connect([this](Mission* m) { Add("Mission", m ? &m->Id : nullptr); });
    }
    Announcements(const Announcements&) = delete;
    Announcements& operator=(const Announcements&) = delete;

    std::vector<std::string> Lines;
    void Add(const std::string& what, const std::int32_t* id) {
        Lines.push_back(what + " " + (id ? std::to_string(*id) : "none"));
    }

private:
    engine::ScopedConnection city_, group_, mission_;
};

// "c.g.m" of the active selection by position ("-" where there is none).
inline std::string Selection(const LevelsManager& levels) {
    auto pos = [](auto* record, auto& list) -> std::string {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == record) return std::to_string(i);
        return "-";
    };
    City* city = levels.ActiveCity();
    MissionGroup* group = levels.ActiveMissionGroup();
    std::string out = pos(city, levels.Cities);
    out += "." + (city ? pos(group, city->MissionGroups) : std::string("-"));
    out += "." + (group ? pos(levels.ActiveMission(), group->Missions) : std::string("-"));
    return out;
}

} // namespace game::testing_campaign
