// Checks the source tree's include lines against its rooms: the second-level folders of engine/, game/ and
// content/, and app/ as one room. Rooms must not include each other round a loop, a layer must not include
// an upper one (app -> content -> game -> engine), and a room's private headers (those under an
// internal/ folder of the room) are for that room alone.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace rooms {

// A source file: its path from the tree's root with '/' separators ("engine/render/Render.h"), and its text.
struct SourceFile {
    std::string Path;
    std::string Text;
};

// Every .h and .cpp file under engine/, game/, content/ and app/ of `root`, in path order.
std::vector<SourceFile> ReadTree(const std::filesystem::path& root);

struct Finding {
    enum class Kind { Cycle, UpwardInclude, PrivateHeader };
    Kind What;
    // The layer the finding belongs to ("engine", "game", "content", "app"): for a cycle the layer of its
    // rooms, or "across layers" (such a cycle has an upward include on it, reported too); otherwise the
    // layer of the including file.
    std::string Layer;
    // Says what is wrong: a cycle as a path of rooms, then every include line on it as file:line.
    std::string Message;
};

// The other rooms that files of `room` include ("engine/core" -> {"engine/input", ...}).
std::set<std::string> RoomsIncludedBy(const std::vector<SourceFile>& files, const std::string& room);

// Every break of the rules above among `files`, cycles first. Quoted includes are read as paths from the
// root, or from the including file's folder when that names a file of the tree.
std::vector<Finding> CheckRooms(const std::vector<SourceFile>& files);

} // namespace rooms
