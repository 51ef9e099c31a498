/*
 * Loads the rifles from the catalogue, lays the player's saved levels and ownership over them, and
 * writes that state back as one JSON document after each purchase. At creation the saved document
 * is parsed first, then the catalogue is read and merged with it, and only then is a rifle
 * selected. Saved data that a rewrite would lose is copied aside before the document is replaced.
 * If the catalogue cannot be read to its end, the saved rifles it did not reach are held in
 * carried_ as text and go into every document written later. All screens share the Weapon objects
 * in AllWeapons.
 */
#include "game/armory/WeaponsManager.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "game/common/JsonFields.h"
#include "game/common/Prefs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <utility>

namespace game {

using namespace engine;
using Enums::Upgrade;
using JsonFields::Json;
using JsonFields::Member;
using JsonFields::ReadBool;
using JsonFields::ReadInt;
using JsonFields::ReadText;

namespace {

// The parts in the order the saved document lists them.
constexpr std::array<Upgrade, 6> SavedPartOrder{Upgrade::Ammo, Upgrade::Body,   Upgrade::Clip,
                                                Upgrade::Grip, Upgrade::Muzzle, Upgrade::Scope};

// A finite number, bare or as decimal text ("2.5", "-0.3"); anything else reads 0.
float ReadFloat(const Json& value) {
    double v = 0;
    if (value.is_number()) {
        v = value.get<double>();
    } else if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
        // The whole text has to be used up: "2.5s" stops at the letter and gives 0, as does a
        // number too large for a double.
        if (error != std::errc{} || end != text.data() + text.size()) return 0;
    }
    // The bound lies just under the largest float, so the cast cannot overflow; the finite test
    // also drops the "inf" and "nan" that from_chars accepts.
    return std::isfinite(v) && std::abs(v) <= 3.4e38 ? static_cast<float>(v) : 0;
}

// An enumeration value by its number, bare or as text, or by its name.
template <class E>
std::optional<E> ReadEnum(const Json& value) {
    // An empty result leaves the choice to the caller: an unknown PriceType falls back to coins,
    // while an upgrade with an unknown Type is left out.
    if (value.is_string()) return Enums::Parse<E>(value.get_ref<const std::string&>());
    if (value.is_number()) return Enums::FromInt<E>(ReadInt(value));
    return std::nullopt;
}

// A name from the catalogue or the saved document, quoted for a log line: bounded, as all outside text.
std::string Quoted(std::string_view text) {
    return "\"" + engine::LogExcerpt(text) + "\"";
}

// Escapes byte by byte for use inside a JSON string: a quote, a backslash and control characters
// are replaced, and the rest is copied.
void AppendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            // Without the cast, bytes from 0x80 up would be negative where char is signed, pass
            // this test and break UTF-8 names.
            if (static_cast<unsigned char>(c) < 0x20) {
                // Not produced by any catalogue we ship, but a raw control character would make the whole
                // document unreadable at the next start.
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
                out += code;
            } else {
                out += c;
            }
        }
    }
}

// `"key":"value"`, both escaped.
void AppendMember(std::string& out, std::string_view key, std::string_view value) {
    out += '"';
    AppendEscaped(out, key);
    out += "\":\"";
    AppendEscaped(out, value);
    out += '"';
}

void GiveAllLevels(Weapon& weapon) {
    // Levels that are already set stay untouched, so calling this again never resets a rifle.
    if (weapon.UpgradeLevels) return;
    weapon.UpgradeLevels.emplace();
    for (Upgrade part : SavedPartOrder)
        weapon.UpgradeLevels->emplace(part, 0);
}

// Whether a saved part level reads as the whole number it was written as: ReadInt gives 0 for anything
// else and cuts a fraction, so writing the document again would change it.
bool LevelReads(const Json& value) {
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    // Tested before the signed case, which is also true for unsigned numbers: 18446744073709551615
    // read as a signed 64-bit value would be -1 and pass the range check.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(highest);
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        return v >= lowest && v <= highest;
    }
    if (value.is_number_float()) {
        double v = value.get<double>();
        // 3.0 passes and 2.5 does not. Both limits are exact as doubles, so the comparison is
        // exact too.
        return std::isfinite(v) && v == std::trunc(v) && v >= lowest && v <= highest;
    }
    if (!value.is_string()) return false;
    const std::string& text = value.get_ref<const std::string&>();
    std::int32_t v = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Text must be a plain decimal number from end to end: "3" passes, while "3x", "+3", " 3" and
    // an empty text do not.
    return error == std::errc{} && end == text.data() + text.size();
}

// Whether a saved flag reads as true or false (ReadBool takes anything else for false).
bool FlagReads(const Json& value) {
    if (value.is_boolean()) return true;
    if (!value.is_string()) return false;
    std::string text = value.get<std::string>();
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Case does not matter, so "TRUE" passes; "yes" or a bare 1 does not and is reported by
    // ReadSaved.
    return text == "true" || text == "false";
}

// Any JSON value in the saved document's layout (see CreateWeaponDataJson), so that an entry carried
// through unchanged looks like the ones written around it.
void AppendJson(std::string& out, const Json& value) {
    // Calls itself for nested values. The separators match those of CreateWeaponDataJson: a comma
    // and a blank between members, nothing after the colon.
    if (value.is_string()) {
        out += '"';
        AppendEscaped(out, value.get_ref<const std::string&>());
        out += '"';
    } else if (value.is_object()) {
        out += '{';
        bool first = true;
        for (auto& [key, member] : value.items()) {
            if (!first) out += ", ";
            first = false;
            out += '"';
            AppendEscaped(out, key);
            out += "\":";
            AppendJson(out, member);
        }
        out += '}';
    } else if (value.is_array()) {
        out += "[ ";
        for (size_t i = 0; i < value.size(); ++i) {
            if (i > 0) out += ", ";
            AppendJson(out, value[i]);
        }
        out += " ]"; // an empty array is a bracket, two blanks and a bracket, as the document writes it
    } else {
        // Numbers, booleans and null keep their own form, so a level saved as a bare 2 is not
        // turned into the text "2".
        out += value.dump();
    }
}

// One rifle of the saved document as it was read.
struct SavedEntry {
    // Record feeds the merge with the catalogue, while Text is for writing the entry back when its
    // rifle was not reached; only Text still holds what Record could not take in.
    UpgradeLevelParseHelper Record;
    std::string Text;                  // the entry as saved, in the document's layout
    std::vector<std::string> Unusable; // what of it a rewrite from Record would lose
    bool Repeated = false;             // an earlier entry has the same name, and wins
};

// The saved rifles in document order, or none when the document cannot be read; `detail` then says why.
std::optional<std::vector<SavedEntry>> ReadSaved(std::string_view text, std::string& detail) {
    std::string unparsed;
    std::optional<Json> root = JsonFields::Parse(text, &unparsed);
    if (!root) {
        detail = "it is " + unparsed;
        return std::nullopt;
    }
    const Json* list = Member(*root, "Weapons");
    if (!list || !list->is_array()) {
        detail = "it has no \"Weapons\" array";
        return std::nullopt;
    }
    std::vector<SavedEntry> entries;
    std::set<std::string, std::less<>> names;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& element = (*list)[i];
        if (!element.is_object()) {
            // One element that is not an object rejects the whole document, and the caller then
            // sets the full text aside and goes on with no saved rifles.
            detail = "rifle " + std::to_string(i) + " is not an object";
            return std::nullopt;
        }
        // The reference holds only until the next emplace_back, which may move the entries; it is
        // not used beyond this pass of the loop.
        SavedEntry& entry = entries.emplace_back();
        UpgradeLevelParseHelper& record = entry.Record;
        AppendJson(entry.Text, element);
        const auto level = [&](std::int32_t& field, const std::string& key, const Json& value) {
            // The field takes whatever ReadInt makes of the value, and the loss is noted beside
            // it: 2.5 for Ammo reads as 2 and adds "Ammo 2.5" to Unusable.
            field = ReadInt(value);
            if (!LevelReads(value)) entry.Unusable.push_back(key + " " + value.dump());
        };
        for (auto& [key, value] : element.items()) {
            if (value.is_null()) continue; // as absent, which reads as level 0 or not owned
            if (key == "Ammo")
                level(record.Ammo, key, value);
            else if (key == "Muzzle")
                level(record.Muzzle, key, value);
            else if (key == "Body")
                level(record.Body, key, value);
            else if (key == "Grip")
                level(record.Grip, key, value);
            else if (key == "Scope")
                level(record.Scope, key, value);
            else if (key == "Clip")
                level(record.Clip, key, value);
            else if (key == "Name")
                record.Name = ReadText(value);
            else if (key == "Purchased") {
                record.Purchased = ReadBool(value);
                if (!FlagReads(value)) entry.Unusable.push_back(key + " " + value.dump());
            } else {
                // Unknown members do not stop the reading, but a rewrite from Record would drop
                // them, so they count as a loss.
                entry.Unusable.push_back("the unknown member \"" + key + "\"");
            }
        }
        // Checked outside the loop because a Name that is absent or null never reaches the branch
        // above.
        const Json* name = Member(element, "Name");
        if (!name || !name->is_string()) entry.Unusable.push_back("a name that is no text");
        // A repeated entry stays in the list with this mark, so that ParseAllWeapons can report
        // it.
        entry.Repeated = !names.insert(record.Name).second;
    }
    return entries;
}

// Reads the catalogue's rifles into `weapons`, merging `saved`; stops at the first fault and says where.
class CatalogueReader : public JsonFields::FaultTrail {
public:
    // Keeps references only, so the saved map and the rifle list must outlive the reader.
    CatalogueReader(const std::map<std::string, UpgradeLevelParseHelper, std::less<>>& saved,
                    std::vector<std::unique_ptr<Weapon>>& weapons)
        : saved_(saved), weapons_(weapons) {}

    bool Read(const Json& root) {
        const Json* list = Member(root, "Weapons");
        if (!list || !list->is_array()) return Fail("it has no \"Weapons\" array");
        std::set<std::string, std::less<>> names;
        for (size_t i = 0; i < list->size(); ++i) {
            auto weapon = std::make_unique<Weapon>();
            // Rifles go into the list one at a time, so a fault in the third leaves the first two
            // loaded and merged.
            if (!ReadWeapon((*list)[i], *weapon, "rifle " + std::to_string(i))) return false;
            // A second rifle of one name would be saved twice, and the next start could not read the save.
            if (!names.insert(weapon->Name).second) {
                Log::Warning("WeaponsManager", "The rifle catalogue lists " + Quoted(weapon->Name) +
                                                   " twice; only the first one is used");
                continue;
            }
            // Needs the name, and so comes after ReadWeapon; the saved state then replaces what
            // the catalogue said about ownership.
            Merge(*weapon);
            weapons_.push_back(std::move(weapon));
        }
        return true;
    }

private:
    // `where` is taken by value because it grows on the way: "rifle 2" gets the rifle's name
    // added, then ", upgrade 0" for its first upgrade.
    bool ReadWeapon(const Json& element, Weapon& weapon, std::string where) {
        if (!element.is_object()) return Fail(where + " is not an object");
        // Keys not listed here are passed over without a fault; PriceType and Upgrades are read
        // after the loop, when messages can already name the rifle.
        for (auto& [key, value] : element.items()) {
            if (key == "Name")
                weapon.Name = ReadText(value);
            else if (key == "Price")
                weapon.Price = ReadInt(value);
            else if (key == "BaseDamage")
                weapon.BaseDamage = ReadInt(value);
            else if (key == "BaseRange")
                weapon.BaseRange = ReadInt(value);
            else if (key == "BaseStability")
                weapon.BaseStability = ReadInt(value);
            else if (key == "BaseMaxZoom")
                weapon.BaseMaxZoom = ReadInt(value);
            else if (key == "BaseClipSize")
                weapon.BaseClipSize = ReadInt(value);
            else if (key == "BaseReloadTime")
                weapon.BaseReloadTime = ReadFloat(value);
            else if (key == "Purchased")
                weapon.Purchased = ReadBool(value);
        }
        where += " (" + Quoted(weapon.Name) + ")";
        if (const Json* type = Member(element, "PriceType")) {
            if (auto currency = ReadEnum<Enums::CoinType>(*type))
                weapon.PriceType = *currency;
            else
                Log::Warning("WeaponsManager", "The rifle catalogue's " + where +
                                                   " has an unknown PriceType; it is priced in coins");
        }
        const Json* upgrades = Member(element, "Upgrades");
        // A rifle without this member is valid and simply has nothing to upgrade.
        if (!upgrades) return true;
        if (!upgrades->is_array()) return Fail("\"Upgrades\" of " + where + " is not an array");
        for (size_t u = 0; u < upgrades->size(); ++u)
            if (!ReadUpgrade((*upgrades)[u], weapon, where + ", upgrade " + std::to_string(u))) return false;
        return true;
    }

    bool ReadUpgrade(const Json& element, Weapon& weapon, const std::string& where) {
        if (!element.is_object()) return Fail(where + " is not an object");
        WeaponUpgrade upgrade;
        for (auto& [key, value] : element.items()) {
            if (key == "Damage")
                upgrade.Damage = ReadInt(value);
            else if (key == "Range")
                upgrade.Range = ReadInt(value);
            else if (key == "Stability")
                upgrade.Stability = ReadInt(value);
            else if (key == "MaxZoom")
                upgrade.MaxZoom = ReadInt(value);
            else if (key == "ClipSize")
                upgrade.ClipSize = ReadInt(value);
            else if (key == "ReloadTime")
                upgrade.ReloadTime = ReadFloat(value);
            else if (key == "Level")
                upgrade.Level = ReadInt(value);
            else if (key == "Price")
                upgrade.Price = ReadInt(value);
        }
        const Json* type = Member(element, "Type");
        // No Type at all means Muzzle, the default of WeaponUpgrade; a Type that is there but
        // cannot be read must not fall back to it, or the level would land on the wrong part.
        std::optional<Upgrade> part =
            type ? ReadEnum<Upgrade>(*type) : std::optional<Upgrade>(Upgrade::Muzzle);
        if (!part) {
            Log::Warning("WeaponsManager",
                         "The rifle catalogue's " + where + " names no part; it is left out");
            // True, because only this upgrade is dropped and the reading goes on.
            return true;
        }
        upgrade.Type = *part;
        // The first upgrade of a part creates its map. Levels may come in any order, as the map
        // sorts them by Level, and its nodes never move, so a pointer to an upgrade held by a
        // screen stays valid.
        UpgradeLevelMap& levels = weapon.WeaponUpgrades[upgrade.Type];
        if (!levels.emplace(upgrade.Level, upgrade).second)
            return Fail(where + " repeats level " + std::to_string(upgrade.Level) + " of " +
                        std::string(Enums::Name(upgrade.Type)));
        return true;
    }

    // A rifle without a saved record keeps the catalogue's Purchased and has its levels unset
    // until GiveAllLevels fills them with zeros.
    void Merge(Weapon& weapon) {
        auto it = saved_.find(weapon.Name);
        if (it == saved_.end()) return;
        const UpgradeLevelParseHelper& record = it->second;
        weapon.UpgradeLevels.emplace();
        auto& levels = *weapon.UpgradeLevels;
        // All six parts are assigned, since UpgradeLevels must hold every part once it is set.
        levels[Upgrade::Ammo] = record.Ammo;
        levels[Upgrade::Body] = record.Body;
        levels[Upgrade::Clip] = record.Clip;
        levels[Upgrade::Grip] = record.Grip;
        levels[Upgrade::Muzzle] = record.Muzzle;
        levels[Upgrade::Scope] = record.Scope;
        // The record wins in both directions: a rifle the catalogue marks as owned becomes not
        // owned if its record says so or has no flag.
        weapon.Purchased = record.Purchased;
    }

    const std::map<std::string, UpgradeLevelParseHelper, std::less<>>& saved_;
    std::vector<std::unique_ptr<Weapon>>& weapons_;
};

} // namespace

void WeaponsManager::OnCreate() {
    Instance = this;
    // The copies kept aside, the merged document and the selection land together.
    KeyValueStore::Scope change(Prefs());
    // The fallback is built while no rifles are loaded, so on a first start it is a valid document
    // with an empty array, and each rifle then starts from the catalogue's values without a
    // warning.
    SavedUserUpgrades = Prefs().GetString(UserUpgradesKey, CreateWeaponDataJson());
    SelectedWeaponName = Prefs().GetString(SelectedWeaponNameKey, DefaultWeaponName);
    ParseAllWeapons();
    // Depends on the parsing above, because it looks up rifles by name and tests whether they are
    // owned.
    SelectOwnedWeapon();
}

void WeaponsManager::ParseAllWeapons() {
    std::string detail;
    std::optional<std::vector<SavedEntry>> entries = ReadSaved(SavedUserUpgrades, detail);
    if (!entries) {
        // The player's rifles would be lost for good once the defaults are stored over them.
        const std::string aside = KeepAside(Prefs(), UserUpgradesKey, SavedUserUpgrades);
        Log::Error("WeaponsManager", std::string("The saved rifles (\"") + UserUpgradesKey +
                                         "\") cannot be read: " + detail + "; they are kept under \"" +
                                         aside + "\" and the catalogue's defaults are used");
        // An empty list lets the rest run as on a first start; it also leaves `lost` empty, so the
        // same document is not set aside a second time below.
        entries.emplace();
    }
    std::map<std::string, UpgradeLevelParseHelper, std::less<>> saved;
    for (const SavedEntry& entry : *entries)
        saved.emplace(entry.Record.Name, entry.Record); // the first entry of a name wins

    // False both for a missing catalogue and for one that broke off halfway; in the second case
    // AllWeapons holds the rifles read up to there.
    const bool complete = ReadCatalogue(saved);

    // What the documents written from now on would lose: those saved entries are kept aside first. While
    // the catalogue is partial, rifles it did not reach are carried into every document unchanged.
    std::vector<std::string> lost;
    carried_.clear();
    for (const SavedEntry& entry : *entries) {
        const std::string name = Quoted(entry.Record.Name);
        // Tested first, so a second entry of a name is never carried over, even when the catalogue
        // did not reach that rifle.
        if (entry.Repeated) {
            lost.push_back(name + " is saved twice (the first entry is used)");
        } else if (GetWeaponWithName(entry.Record.Name)) {
            for (const std::string& what : entry.Unusable)
                lost.push_back(name + " has " + what);
        } else if (complete) {
            // Only a catalogue read to its end proves that a rifle is gone; otherwise it may just
            // lie behind the fault.
            lost.push_back(name + " is not in the catalogue");
        } else {
            // Taken as text, so members the game cannot read survive as well and need no mention
            // in `lost`.
            carried_.push_back(entry.Text);
        }
    }
    if (!lost.empty()) {
        std::string reasons;
        for (const std::string& reason : lost)
            reasons += (reasons.empty() ? "" : "; ") + reason;
        // Has to happen before the SetString below writes over the document.
        const std::string aside = KeepAside(Prefs(), UserUpgradesKey, SavedUserUpgrades);
        Log::Warning("WeaponsManager", std::string("The saved rifles (\"") + UserUpgradesKey +
                                           "\") hold what the game cannot use: " + reasons +
                                           "; the document is kept under \"" + aside +
                                           "\" before it is replaced");
    }
    // After a partial load the stored document stays as it is until a purchase writes it, and that
    // version includes the carried entries.
    if (complete) Prefs().SetString(UserUpgradesKey, CreateWeaponDataJson());
}

bool WeaponsManager::ReadCatalogue(const std::map<std::string, UpgradeLevelParseHelper, std::less<>>& saved) {
    std::optional<std::string> text = Resources::LoadText(Catalogue);
    if (!text) {
        Log::Error("WeaponsManager",
                   std::string("The rifle catalogue \"") + Catalogue +
                       "\" is missing; no rifles are loaded and the saved ones are kept as they are");
        return false;
    }
    std::string unparsed;
    std::shared_ptr<const Json> root = JsonFields::ParseShared(*text, &unparsed);
    // The reader fills AllWeapons directly, so the rifles read before a fault remain there
    // although false is returned.
    CatalogueReader reader(saved, AllWeapons);
    if (!root) reader.Fault = "it is " + unparsed;
    // Read is not called without a root; in that case Fault already holds the parser's reason, and
    // both failures share one message.
    if (!root || !reader.Read(*root)) {
        Log::Error("WeaponsManager",
                   std::string("The rifle catalogue \"") + Catalogue + "\" cannot be read: " + reader.Fault +
                       "; loading stopped there and the saved rifles it did not reach are kept as they are");
        return false;
    }
    return true;
}

void WeaponsManager::SelectOwnedWeapon() {
    const Weapon* named = GetWeaponWithName(SelectedWeaponName);
    // An unknown name skips this block. SelectWeapon then changes nothing, so the stored choice
    // remains and can be found at a later start with a complete catalogue.
    if (named && !named->Purchased) {
        // A reset of the saved rifles can leave the selection on a rifle that is no longer owned, which no
        // screen could ever have selected.
        const Weapon* owned = GetWeaponWithName(DefaultWeaponName);
        // The default rifle is preferred; if it is missing or not owned, the first owned rifle in
        // catalogue order is taken.
        if (!owned || !owned->Purchased) {
            auto first =
                std::find_if(AllWeapons.begin(), AllWeapons.end(),
                             [](const std::unique_ptr<Weapon>& weapon) { return weapon->Purchased; });
            owned = first == AllWeapons.end() ? nullptr : first->get();
        }
        // If no rifle is owned, control falls through and the stored rifle is selected although it
        // is not owned, so that there is a selection at all.
        if (owned) {
            // Comes before SelectWeapon, which writes the new name over the same key.
            KeepAside(Prefs(), SelectedWeaponNameKey, SelectedWeaponName);
            Log::Warning("WeaponsManager", "The selected rifle " + Quoted(SelectedWeaponName) +
                                               " is not owned; " + Quoted(owned->Name) +
                                               " is selected instead");
            SelectWeapon(owned->Name);
            return;
        }
    }
    SelectWeapon(SelectedWeaponName);
}

Weapon* WeaponsManager::GetWeaponWithName(std::string_view name) const {
    // Compares exactly, with case, in catalogue order. The result stays valid when the list grows,
    // because the list holds pointers and the rifles themselves do not move.
    for (const auto& weapon : AllWeapons)
        if (weapon->Name == name) return weapon.get();
    return nullptr;
}

void WeaponsManager::SelectWeapon(std::string_view name) {
    Weapon* weapon = GetWeaponWithName(name);
    // An unknown name leaves both the selection in memory and the stored one as they were.
    if (!weapon) return;
    SelectedWeapon = weapon;
    Prefs().SetString(SelectedWeaponNameKey, name);
}

void WeaponsManager::WeaponPurchased(std::string_view name) {
    Weapon* weapon = GetWeaponWithName(name);
    if (!weapon) return;
    // Set before the document is built, since CreateWeaponDataJson reads the flag from the rifle.
    weapon->Purchased = true;
    // The ownership and the selection are stored as one change; in a purchase from the rifle list
    // this scope opens inside the one that already covers the price.
    KeyValueStore::Scope change(Prefs());
    Prefs().SetString(UserUpgradesKey, CreateWeaponDataJson());
    SelectedWeapon = weapon;
    Prefs().SetString(SelectedWeaponNameKey, name);
}

void WeaponsManager::UpgradePurchased(const WeaponUpgrade& upgrade) {
    // The upgrade does not say which rifle it belongs to, so it is always recorded on the selected
    // one.
    if (!SelectedWeapon) {
        Log::Warning("WeaponsManager", "An upgrade was bought with no rifle selected; it is not recorded");
        return;
    }
    // After a partial load no document has been written yet, so a rifle without a saved record may
    // still have its levels unset, and the next line would read an empty optional. The level is
    // then set and not counted up, so recording the same upgrade twice gives the same result.
    GiveAllLevels(*SelectedWeapon);
    (*SelectedWeapon->UpgradeLevels)[upgrade.Type] = upgrade.Level;
    Prefs().SetString(UserUpgradesKey, CreateWeaponDataJson());
}

std::string WeaponsManager::CreateWeaponDataJson() {
    // Building the text also changes the rifles: those without levels get six zeros here.
    for (auto& weapon : AllWeapons)
        GiveAllLevels(*weapon);
    std::string out = "{\"Weapons\":[ ";
    bool first = true;
    // Shared by both loops below, so the comma is right even when no rifle is loaded and a carried
    // entry comes first.
    const auto separate = [&] {
        if (!first) out += ", ";
        first = false;
    };
    for (const auto& rifle : AllWeapons) {
        const Weapon& weapon = *rifle;
        separate();
        out += '{';
        AppendMember(out, "Name", weapon.Name);
        for (Upgrade part : SavedPartOrder) {
            out += ", ";
            // Levels are written as text, such as "Ammo":"2". The part names must equal the keys
            // that ReadSaved compares, or the levels would come back as unknown members and read
            // as 0.
            AppendMember(out, Enums::Name(part), std::to_string(weapon.LevelOf(part)));
        }
        out += ", ";
        AppendMember(out, "Purchased", weapon.Purchased ? "true" : "false");
        out += '}';
    }
    // Carried entries follow the loaded rifles and go in as they are; they were already escaped by
    // AppendJson, and doing it again would spoil them.
    for (const std::string& entry : carried_) {
        separate();
        out += entry;
    }
    out += " ]}";
    return out;
}

} // namespace game
