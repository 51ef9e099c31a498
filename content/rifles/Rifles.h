// The rifles as models, made by code: one look per rifle of the catalogue, each built of six parts
// named after the upgradable parts ("Muzzle", "Ammo", "Body", "Grip", "Scope", "Clip"), shared by the
// play scene's first-person view and the weapons screen; and the bullet the bullet camera follows.
#pragma once

#include "engine/core/Engine.h"
#include "engine/geometry/Material.h"
#include "engine/geometry/Mesh.h"
#include "engine/geometry/Texture.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace content::rifles {

// The names of the six parts, in the order of the upgradable parts.
const std::vector<std::string>& PartNames();

// Builds the model of the rifle named `name` (a catalogue name; an unknown name gets a plain rifle of
// its own look) under `parent`, active, named `name`: the barrel along +Z, the muzzle at its +Z end,
// the grip at the origin, about 1.1 to 1.5 units long; six children named by PartNames(), each with its
// meshes. Every renderer lies on `layer`.
engine::GameObject* MakeRifleModel(engine::Engine& engine, std::string_view name, engine::GameObject* parent,
                                   int layer = 0);

// Registers "WeaponScreenWeapons/" + name for every rifle name given (the weapons screen's templates).
void RegisterWeaponScreenTemplates(engine::Engine& engine, const std::vector<std::string>& rifleNames);

// The bullet the bullet camera follows: a brass-and-copper round about 0.1 units long, tip along +Z,
// centred on the origin.
std::shared_ptr<engine::Mesh> BulletMesh();
std::shared_ptr<engine::Material> BulletMaterial();

// The scope's overlay picture for a square of `size` pixels: opaque black outside a centred circle, a
// thin dark ring at its edge, and inside a reticle of fine cross hairs with range marks (mil dots and
// numbered holdover ticks below the centre), transparent elsewhere.
std::shared_ptr<engine::Texture> ScopeOverlayTexture(int size = 1024);

} // namespace content::rifles
