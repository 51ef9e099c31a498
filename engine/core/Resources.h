// Text resources: files under the resource folder found by name without extension ("levels-en",
// "Levels/1/2/3"). Tests can add texts in memory, which shadow the files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine::Resources {

// The folder searched: set by SetRoot, else $LONGSHOT_RESOURCES, else `resources` beside the
// executable, else the source tree's resources folder.
std::filesystem::path Root();
void SetRoot(std::filesystem::path root);

// The text of the resource, or none when there is no such resource (nothing is logged: callers decide
// whether a missing resource is a defect). Names with "..", a leading '/' or a backslash are refused.
std::optional<std::string> LoadText(std::string_view name);

// In-memory texts for tests; ClearOverrides drops them all.
void SetOverride(std::string name, std::string text);
void RemoveOverride(std::string_view name);
void ClearOverrides();

} // namespace engine::Resources
