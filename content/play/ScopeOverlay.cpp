#include "content/play/ScopeOverlay.h"

#include "content/rifles/Rifles.h"
#include "engine/core/Layers.h"

#include <cmath>

namespace content::play {

using namespace engine;

namespace {

// A quad across x0..x1, y0..y1 in its object's plane z = 0, its front towards a camera looking along +Z.
std::shared_ptr<Mesh> Quad(float x0, float y0, float x1, float y1) {
    auto m = std::make_shared<Mesh>();
    m->Positions = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    m->Normals.assign(4, Vec3{0, 0, -1});
    m->UVs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m->Indices = {0, 3, 2, 0, 2, 1};
    return m;
}

GameObject* AddQuad(Engine& e, GameObject* parent, std::string name, std::shared_ptr<Mesh> mesh,
                    std::shared_ptr<Material> material) {
    GameObject* o = e.CreateObject(std::move(name), parent);
    o->Layer = Layers::ScopeOverlay;
    auto* r = o->AddComponent<MeshRenderer>();
    r->MeshData = std::move(mesh);
    r->MaterialData = std::move(material);
    return o;
}

} // namespace

const std::shared_ptr<Texture>& ScopeOverlayPicture() {
    static const std::shared_ptr<Texture> picture = content::rifles::ScopeOverlayTexture(1024);
    return picture;
}

void ScopeOverlayFit::Fit() {
    Camera* scope = Scope.Get();
    GameObject* overlay = Overlay.Get();
    if (!scope || !overlay) return;
    const float depth = scope->NearClip * ScopeOverlayDepth;
    const float height = 2 * depth * std::tan(scope->FieldOfView * 0.5f * Math::Deg2Rad);
    overlay->SetLocalPosition({0, 0, depth});
    overlay->SetLocalScale({height, height, 1});
}

GameObject* BuildScopeOverlay(Engine& e, Camera* scope) {
    GameObject* overlay = e.CreateObject("ZoomImage", scope->Object());
    overlay->Layer = Layers::ScopeOverlay;
    // The reticle: a square as tall as the view, the tube's ring and the glass's marks over the street.
    auto glass = std::make_shared<Material>();
    glass->Lit = false;
    glass->Transparent = true;
    glass->MainTexture = ScopeOverlayPicture();
    AddQuad(e, overlay, "Scope", Quad(-0.5f, -0.5f, 0.5f, 0.5f), std::move(glass));
    // Opaque black beside it, a hair over the square's edges so no seam shows.
    auto black = std::make_shared<Material>();
    black->Color = {0, 0, 0, 1};
    black->Lit = false;
    AddQuad(e, overlay, "LeftBar", Quad(-0.5f - ScopeBarWidth, -0.5f, -0.499f, 0.5f), black);
    AddQuad(e, overlay, "RightBar", Quad(0.499f, -0.5f, 0.5f + ScopeBarWidth, 0.5f), black);

    GameObject* fitter = e.CreateObject("ScopeOverlayFit");
    auto* fit = fitter->AddComponent<ScopeOverlayFit>();
    fit->Scope = scope;
    fit->Overlay = overlay;
    fit->Fit();
    overlay->SetActive(false);
    return overlay;
}

} // namespace content::play
