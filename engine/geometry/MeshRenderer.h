// A mesh with a material on a scene object: what the renderer draws and what the navigation-mesh
// builder reads as walkable ground.
#pragma once

#include "engine/core/Object.h"
#include "engine/geometry/Material.h"
#include "engine/geometry/Mesh.h"

#include <memory>

namespace engine {

// Draws a mesh with a material at its object's transform.
class MeshRenderer : public Component {
public:
    std::shared_ptr<engine::Mesh> MeshData;
    std::shared_ptr<engine::Material> MaterialData;
    bool Enabled = true;
};

} // namespace engine
