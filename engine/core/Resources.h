// Text resources: files under the resource folder found by name without extension ("levels-en",
// "Levels/1/2/3"). Tests can add texts in memory, which shadow the files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine::Resources {

// The folder searched: set by SetRoot, else $LONGSHOT_RESOURCES, else `resources` beside the
// executable, else the source tree's resources folder.
std::filesystem::path Root();
void SetRoot(std::filesystem::path root);

// Largest text resource read unless a reader asks for less: thirty times the largest catalogue shipped,
// and the same bound the configuration server's answer is held to.
inline constexpr std::size_t MaxTextBytes = 1 << 20;

// The text of the resource, or none when there is no such resource, it is larger than `maxBytes` (the
// size is looked at before anything is read, and no more than maxBytes + 1 bytes are ever read, should
// the file grow meanwhile) or it cannot be read. A missing resource is not logged (callers decide
// whether it is a defect); one too large or unreadable is, unless `why` is given: then `why` says it
// ("the file is larger than 256 KiB") for the caller's own line, and is empty for a missing one. Names
// with "..", a leading '/' or a backslash are refused. The bound holds for overrides too.
std::optional<std::string> LoadText(std::string_view name, std::size_t maxBytes = MaxTextBytes,
                                    std::string* why = nullptr);

// In-memory texts for tests; ClearOverrides drops them all.
void SetOverride(std::string name, std::string text);
void RemoveOverride(std::string_view name);
void ClearOverrides();

} // namespace engine::Resources
