/*
 * Finds a text by name, first among the in-memory overrides, then as a file under the root folder.
 * LoadText asks Root again for each file lookup, so a SetRoot takes effect from the next load, and
 * text read from disk is not kept. The explicit root and the overrides live in function-local
 * statics, built on first use.
 */
#include "engine/core/Resources.h"

#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace engine::Resources {
namespace {
std::optional<std::filesystem::path>& ExplicitRoot() {
    static std::optional<std::filesystem::path> root;
    return root;
}
// The transparent std::less<> lets find take a string_view without building a std::string.
std::map<std::string, std::string, std::less<>>& Overrides() {
    static std::map<std::string, std::string, std::less<>> o;
    return o;
}

// The folder holding the program, as SDL finds it on each platform; empty when it cannot tell. Asked
// once: the program does not move while it runs.
const std::filesystem::path& ExecutableDir() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path found;
        if (char* base = SDL_GetBasePath()) {
            found = base;
            // SDL allocates this string for the caller, so it is freed once the path holds a copy.
            SDL_free(base);
        }
        return found;
    }();
    return dir;
}

bool SafeName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    // The bound includes size() so that a trailing slash yields an empty last part: "a/" is
    // refused, as is "a//b".
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        std::string_view part =
            name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part == ".." || part == "." || part.empty()) return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}
} // namespace

std::filesystem::path Root() {
    if (ExplicitRoot()) return *ExplicitRoot();
    // A variable set to an empty string counts as unset.
    if (const char* env = std::getenv("LONGSHOT_RESOURCES"); env && *env) return env;
    std::error_code ec;
    if (const auto& dir = ExecutableDir(); !dir.empty()) {
        auto beside = dir / "resources";
        if (std::filesystem::is_directory(beside, ec)) return beside;
    }
    return LONGSHOT_RESOURCE_DIR;
}

void SetRoot(std::filesystem::path root) {
    ExplicitRoot() = std::move(root);
}

std::optional<std::string> LoadText(std::string_view name) {
    if (auto it = Overrides().find(name); it != Overrides().end()) return it->second;
    if (!SafeName(name)) return std::nullopt;
    std::filesystem::path base = Root() / std::filesystem::path(std::string(name));
    // The order decides between files of the same name: .json wins over .txt, and the bare name
    // comes last.
    for (const char* ext : {".json", ".txt", ""}) {
        std::filesystem::path file = base;
        // Appends to the whole name; replace_extension would turn "v1.2" into "v1.json" instead of
        // "v1.2.json".
        file += ext;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        std::ifstream in(file, std::ios::binary);
        if (!in) continue;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    return std::nullopt;
}

void SetOverride(std::string name, std::string text) {
    Overrides()[std::move(name)] = std::move(text);
}

void RemoveOverride(std::string_view name) {
    if (auto it = Overrides().find(name); it != Overrides().end()) Overrides().erase(it);
}

void ClearOverrides() {
    Overrides().clear();
}

} // namespace engine::Resources
