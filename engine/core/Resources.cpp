#include "engine/core/Resources.h"

#include "engine/core/Log.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <limits>
#include <map>
#include <system_error>
#include <utility>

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
// "256 KiB", "1 MiB", "1000 bytes".
std::string SizeText(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

enum class Read { Whole, TooLarge, Failed };

// Reads at most maxBytes + 1 bytes: a file that grew past its limit after its size was looked at (or
// one whose size the system does not tell) is found too large without being read whole. `size` is the
// size looked at (0: not told): the first read asks for one byte more than that, so that a small text
// costs its own size, not a whole chunk zeroed first, and one that grew since is still seen to.
Read ReadAtMost(std::istream& in, std::size_t maxBytes, std::uintmax_t size, std::string& text) {
    constexpr std::size_t Chunk = 64 * 1024;
    const std::size_t cap = std::min(maxBytes, std::numeric_limits<std::size_t>::max() - 1) + 1;
    text.clear();
    std::size_t next = size > 0 && size < Chunk ? static_cast<std::size_t>(size) + 1 : Chunk;
    while (text.size() < cap) {
        const std::size_t had = text.size();
        const std::size_t want = std::min(cap - had, std::exchange(next, Chunk));
        text.resize(had + want);
        in.read(text.data() + had, static_cast<std::streamsize>(want));
        text.resize(had + static_cast<std::size_t>(in.gcount()));
        if (!in) break;
    }
    if (in.bad()) return Read::Failed;
    return text.size() > maxBytes ? Read::TooLarge : Read::Whole;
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

std::optional<std::string> LoadText(std::string_view name, std::size_t maxBytes, std::string* why) {
    if (why) why->clear();
    auto refuse = [&](const std::string& reason) -> std::optional<std::string> {
        if (why)
            *why = reason;
        else
            Log::Error("Resources", "Resource \"" + std::string(name) + "\": " + reason + "; it is not read");
        return std::nullopt;
    };
    const std::string tooLarge = "the file is larger than " + SizeText(maxBytes);
    if (auto it = Overrides().find(name); it != Overrides().end()) {
        if (it->second.size() > maxBytes) return refuse(tooLarge);
        return it->second;
    }
    if (!SafeName(name)) return std::nullopt;
    std::filesystem::path base = Root() / std::filesystem::path(std::string(name));
    for (const char* ext : {".json", ".txt", ""}) {
        std::filesystem::path file = base;
        file += ext;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        // Looked at before reading: a huge file would otherwise cost its size in memory and time first.
        const std::uintmax_t size = std::filesystem::file_size(file, ec);
        if (!ec && size > maxBytes) return refuse(tooLarge);
        std::ifstream in(file, std::ios::binary);
        if (!in) return refuse("the file cannot be opened");
        std::string text;
        switch (ReadAtMost(in, maxBytes, ec ? 0 : size, text)) {
        case Read::Whole:
            return text;
        case Read::TooLarge:
            return refuse(tooLarge);
        case Read::Failed:
            return refuse("the file cannot be read");
        }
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
