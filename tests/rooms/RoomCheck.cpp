/*
 * Turns source files into a list of quoted include lines, maps both ends of each include to a room
 * and a layer, and reports the includes that break the rules. CheckRooms drives the work:
 * ScanIncludes resolves the targets, one pass tests the rules that concern a single include and
 * builds the room graph, then Components and ShortestPath turn that graph into loops that can be
 * printed. RoomsIncludedBy reuses the same scan for one room. Paths must be relative to the root
 * with '/' separators, the form ReadTree produces, because layers and rooms are found by comparing
 * text.
 */
#include "tests/rooms/RoomCheck.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <queue>
#include <set>
#include <sstream>

namespace rooms {
namespace {

// Lowest first: a layer may include its own and lower ones.
constexpr std::array<std::string_view, 4> Layers{"engine", "game", "content", "app"};

// The '/' after the layer's name is required, so "engineering/a.h" and the bare word "engine" are
// in no layer. The result is a position in Layers, so a larger index means an upper layer.
std::optional<size_t> LayerIndex(std::string_view path) {
    for (size_t i = 0; i < Layers.size(); ++i)
        if (path.starts_with(Layers[i]) && path.size() > Layers[i].size() && path[Layers[i].size()] == '/')
            return i;
    return std::nullopt;
}

// "engine/render/GlRenderer.h" -> "engine/render"; "app/Driver.cpp" -> "app"; a file directly under
// engine/, game/ or content/ belongs to no room.
std::optional<std::string> RoomOf(std::string_view path) {
    auto layer = LayerIndex(path);
    if (!layer) return std::nullopt;
    if (Layers[*layer] == "app") return std::string("app");
    // The search starts past the layer's own slash: in "engine/render/Gl.cpp" it starts at 7,
    // finds the slash at 13 and keeps "engine/render". "engine/Main.cpp" has no second slash and
    // so no room.
    size_t slash = path.find('/', Layers[*layer].size() + 1);
    if (slash == std::string_view::npos) return std::nullopt;
    return std::string(path.substr(0, slash));
}

// A header under <room>/internal/ (at any depth below the room).
bool IsPrivateTo(std::string_view path, const std::string& room) {
    // The added "/" keeps "engine/render" from claiming "engine/render2/x.h". The search starts at
    // the slash that ends the room's name, since that slash may itself open "/internal/".
    return path.starts_with(room + "/") && path.find("/internal/", room.size()) != std::string_view::npos;
}

// One quoted include line. File and Target are both paths from the root, so RoomOf and LayerIndex
// work on either end, and Line counts from 1.
struct Include {
    std::string File;
    int Line;
    std::string Target;
    std::string Where() const { return File + ":" + std::to_string(Line); }
};

// Works on the text alone and does not touch the disk: "engine/ui/../render/Render.h" becomes
// "engine/render/Render.h". Without it such a path would not match the spelling in the list of
// files.
std::string Normalise(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().generic_string();
}

// Reads line by line without evaluating conditionals, so includes in both branches of an #if
// count. The paths are gathered in a first pass because a file may include one that comes later in
// the list.
std::vector<Include> ScanIncludes(const std::vector<SourceFile>& files) {
    std::set<std::string> known;
    for (const SourceFile& f : files)
        known.insert(f.Path);
    std::vector<Include> out;
    for (const SourceFile& f : files) {
        std::istringstream text(f.Text);
        std::string line;
        int number = 0;
        while (std::getline(text, line)) {
            ++number;
            size_t p = line.find_first_not_of(" \t");
            if (p == std::string::npos || line[p] != '#') continue;
            // Blanks may stand between '#' and the word, as in "  #  include".
            p = line.find_first_not_of(" \t", p + 1);
            if (p == std::string::npos || line.compare(p, 7, "include") != 0) continue;
            size_t open = line.find('"', p + 7);
            // A missing opening quote passes npos on, so the one test below covers a missing quote
            // at either end.
            size_t close = open == std::string::npos ? open : line.find('"', open + 1);
            if (close == std::string::npos) continue; // <system> headers are no room's
            std::string target = line.substr(open + 1, close - open - 1);
            std::string dir = std::filesystem::path(f.Path).parent_path().generic_string();
            // The including file's folder wins when it holds the target. Otherwise the target is
            // kept as a path from the root even if no such file was given, so it still counts for
            // its room.
            if (std::string beside = Normalise(dir + "/" + target); known.count(beside))
                target = beside;
            else
                target = Normalise(target);
            out.push_back({f.Path, number, target});
        }
    }
    return out;
}

using Edges = std::map<std::pair<std::string, std::string>, std::vector<const Include*>>;

// Tarjan's strongly connected components of the room graph.
std::vector<std::vector<std::string>> Components(const std::map<std::string, std::set<std::string>>& graph) {
    // `index` is the order of first visit, and `low` the smallest index known to be reachable
    // through rooms still on the stack. `onStack` mirrors `stack` for quick lookup, and the two
    // must change together.
    std::map<std::string, int> index, low;
    std::set<std::string> onStack;
    std::vector<std::string> stack;
    std::vector<std::vector<std::string>> out;
    int next = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        onStack.insert(v);
        if (auto it = graph.find(v); it != graph.end())
            for (const std::string& w : it->second) {
                if (!index.count(w)) {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                } else if (onStack.count(w)) {
                    // A visited room that has left the stack belongs to a finished component.
                    // Letting it lower `low` would merge rooms that have no way back.
                    low[v] = std::min(low[v], index[w]);
                }
            }
        // No room visited from v reaches further back than v, so v and all that lies above it on
        // the stack form one component. A room on no loop comes out as a component of one.
        if (low[v] == index[v]) {
            std::vector<std::string> component;
            std::string w;
            do {
                w = stack.back();
                stack.pop_back();
                onStack.erase(w);
                component.push_back(w);
            } while (w != v);
            std::sort(component.begin(), component.end());
            out.push_back(std::move(component));
        }
    };
    for (const auto& [v, _] : graph)
        if (!index.count(v)) visit(v);
    std::sort(out.begin(), out.end());
    return out;
}

// The shortest path of rooms from `from` to `to` inside `members` (breadth first, neighbours in name
// order, so the result does not depend on the order files were read).
std::vector<std::string> ShortestPath(const std::map<std::string, std::set<std::string>>& graph,
                                      const std::set<std::string>& members, const std::string& from,
                                      const std::string& to) {
    // Doubles as the set of rooms already reached. The start's parent is the empty string, which
    // no room is named, and that ends the walk back below.
    std::map<std::string, std::string> parent;
    std::queue<std::string> open;
    open.push(from);
    parent[from] = "";
    while (!open.empty()) {
        std::string v = open.front();
        open.pop();
        if (v == to) break;
        auto it = graph.find(v);
        if (it == graph.end()) continue;
        for (const std::string& w : it->second)
            if (members.count(w) && !parent.count(w)) {
                parent[w] = v;
                open.push(w);
            }
    }
    std::vector<std::string> path;
    // Expects `to` to have been reached. CheckRooms passes two rooms of one component, between
    // which a path inside the component exists.
    for (std::string v = to; !v.empty(); v = parent[v])
        path.push_back(v);
    std::reverse(path.begin(), path.end());
    return path;
}

// "app" is the one room without a slash, which LayerIndex needs, so it is given one. The room must
// come from RoomOf, as the index is used without a test.
std::string LayerOfRoom(const std::string& room) {
    return std::string(Layers[*LayerIndex(room == "app" ? "app/" : room)]);
}

} // namespace

std::vector<SourceFile> ReadTree(const std::filesystem::path& root) {
    std::vector<SourceFile> files;
    for (std::string_view layer : Layers) {
        std::filesystem::path dir = root / layer;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            files.push_back({std::filesystem::relative(entry.path(), root).generic_string(), text.str()});
        }
    }
    // Directory iteration has no set order, so sorting is what makes reports repeat from run to
    // run.
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.Path < b.Path; });
    return files;
}

std::set<std::string> RoomsIncludedBy(const std::vector<SourceFile>& files, const std::string& room) {
    std::set<std::string> out;
    // An include from a file in no room gives an empty `from`, which equals no room name and is
    // passed over.
    for (const Include& inc : ScanIncludes(files))
        if (auto from = RoomOf(inc.File), to = RoomOf(inc.Target); from == room && to && *to != room)
            out.insert(*to);
    return out;
}

std::vector<Finding> CheckRooms(const std::vector<SourceFile>& files) {
    std::vector<Include> includes = ScanIncludes(files);
    // Cycles are found last but reported first, hence two lists.
    std::vector<Finding> cycles, others;
    // Edges holds pointers into `includes`, which must not be changed from here on.
    Edges edges;
    std::map<std::string, std::set<std::string>> graph;
    for (const Include& inc : includes) {
        auto from = RoomOf(inc.File), to = RoomOf(inc.Target);
        auto fromLayer = LayerIndex(inc.File), toLayer = LayerIndex(inc.Target);
        // Tested before the room check below, so a file directly under engine/, which has no room,
        // can still be reported for including an upper layer.
        if (fromLayer && toLayer && *toLayer > *fromLayer)
            others.push_back({Finding::Kind::UpwardInclude, std::string(Layers[*fromLayer]),
                              inc.Where() + ": " + std::string(Layers[*fromLayer]) +
                                  " includes the upper layer " + std::string(Layers[*toLayer]) + " (\"" +
                                  inc.Target + "\")"});
        // A file with a room has a layer too, so `fromLayer` can be used below without a test.
        if (!from || !to || *from == *to) continue;
        if (IsPrivateTo(inc.Target, *to))
            others.push_back(
                {Finding::Kind::PrivateHeader, std::string(Layers[*fromLayer]),
                 inc.Where() + ": " + *from + " includes \"" + inc.Target + "\", private to " + *to});
        edges[{*from, *to}].push_back(&inc);
        graph[*from].insert(*to);
        // Makes the target a node even if it includes nothing.
        graph[*to];
    }

    for (const std::vector<std::string>& component : Components(graph)) {
        // Includes within a room add no edge, so a component of one holds no loop.
        if (component.size() < 2) continue;
        std::set<std::string> members(component.begin(), component.end());
        // One cycle through every edge of the component, so each include that closes a loop is shown;
        // the same cycle reached from several of its edges is reported once.
        std::set<std::vector<std::string>> seen;
        for (const std::string& u : component)
            for (const std::string& v : graph[u]) {
                if (!members.count(v)) continue;
                std::vector<std::string> loop = ShortestPath(graph, members, v, u); // v ... u, then u -> v
                // Starting each loop at its smallest name gives it one spelling. For rooms a and
                // b, edge a -> b yields [b, a] and edge b -> a yields [a, b]; both become [a, b],
                // and the second is dropped.
                auto smallest = std::min_element(loop.begin(), loop.end());
                std::rotate(loop.begin(), smallest, loop.end());
                if (!seen.insert(loop).second) continue;
                std::string message = "rooms include each other round a loop: ";
                for (const std::string& room : loop)
                    message += room + " -> ";
                message += loop.front();
                for (size_t i = 0; i < loop.size(); ++i) {
                    const std::string& a = loop[i];
                    // The modulo pairs the last room with the first, which is the edge that closes
                    // the loop.
                    const std::string& b = loop[(i + 1) % loop.size()];
                    message += "\n    " + a + " -> " + b + ":";
                    for (const Include* inc : edges[{a, b}])
                        message += (inc == edges[{a, b}].front() ? " " : ", ") + inc->Where();
                }
                std::set<std::string> layersOfLoop;
                for (const std::string& room : loop)
                    layersOfLoop.insert(LayerOfRoom(room));
                std::string layer = layersOfLoop.size() == 1 ? *layersOfLoop.begin() : "across layers";
                cycles.push_back({Finding::Kind::Cycle, layer, message});
            }
    }
    cycles.insert(cycles.end(), others.begin(), others.end());
    return cycles;
}

} // namespace rooms
