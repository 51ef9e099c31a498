/*
 * Builds complete bodies from one shared kit and, every frame, decides for each body whether its
 * near or far mesh draws. The kit is made on first use; MakeBody then hangs bones, two pairs of
 * renderers, colliders and an animator under a new object. Flesh skins are coloured per look and
 * cached, while clothes keep one skin and take their colour from a material. BodyDetail measures
 * the body's height on the screen through its cameras and switches meshes with a margin. For exact
 * hits it bakes the near meshes into one collider mesh, whichever mesh is drawn.
 */
#include "content/bodies/Body.h"

#include "content/bodies/BodyModel.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace content::bodies {

using engine::Vec4;

const std::vector<Vec4>& SkinTones() {
    static const std::vector<Vec4> tones{{0.96f, 0.80f, 0.69f, 1},
                                         {0.89f, 0.69f, 0.54f, 1},
                                         {0.78f, 0.57f, 0.42f, 1},
                                         {0.60f, 0.42f, 0.30f, 1},
                                         {0.42f, 0.28f, 0.20f, 1}};
    return tones;
}

const std::vector<Vec4>& HairColours() {
    static const std::vector<Vec4> hair{{0.09f, 0.07f, 0.06f, 1},
                                        {0.30f, 0.19f, 0.10f, 1},
                                        {0.55f, 0.40f, 0.22f, 1},
                                        {0.80f, 0.66f, 0.40f, 1},
                                        {0.55f, 0.55f, 0.55f, 1}};
    return hair;
}

const std::vector<Vec4>& ShoeColours() {
    static const std::vector<Vec4> shoes{{0.08f, 0.08f, 0.09f, 1},
                                         {0.32f, 0.20f, 0.12f, 1},
                                         {0.85f, 0.85f, 0.82f, 1},
                                         {0.20f, 0.22f, 0.30f, 1}};
    return shoes;
}

namespace {

// Wraps any index into the palette, negative ones too: with five entries, 7 gives 2, and -1 gives
// (-1 + 5) % 5 = 4. The palette must not be empty, since its size is the divisor.
template <class T>
const T& Pick(const std::vector<T>& palette, int index) {
    const int n = static_cast<int>(palette.size());
    return palette[static_cast<std::size_t>(((index % n) + n) % n)];
}

// Keeps only the skin: clothes are tinted by their material, so their regions are not needed after
// the build.
std::shared_ptr<const engine::SkinData> Share(const BodyMeshParts& parts) {
    return std::make_shared<engine::SkinData>(parts.Skin);
}

// A copy of the flesh coloured for one look (the mesh is its own, the rest copied).
std::shared_ptr<const engine::SkinData> Colour(const BodyMeshParts& parts, const BodyLook& look) {
    auto skin = std::make_shared<engine::SkinData>(parts.Skin);
    // Copying the skin copies only the pointer to its bind mesh. Without a mesh of its own, this
    // look's colours would be written into the shared parts and show on other looks.
    skin->BindMesh = std::make_shared<engine::Mesh>(*parts.Skin.BindMesh);
    // Regions and vertex colours run in parallel, so the bind mesh needs a colour for every region
    // entry.
    for (std::size_t i = 0; i < parts.Regions.size(); ++i) {
        switch (parts.Regions[i]) {
        case Region::Hair:
            skin->BindMesh->Colors[i] = Pick(HairColours(), look.Hair);
            break;
        case Region::Shoes:
            skin->BindMesh->Colors[i] = Pick(ShoeColours(), look.Shoes);
            break;
        default:
            skin->BindMesh->Colors[i] = Pick(SkinTones(), look.SkinTone);
            break;
        }
    }
    return skin;
}

// The public kit together with what FleshFor needs to colour new looks: the uncoloured flesh at
// both levels of detail and the skins already made.
struct KitData {
    BodyKit Kit;
    BodyMeshParts NearFleshParts, FarFleshParts;
    using Key = std::tuple<std::size_t, std::size_t, std::size_t, bool>;
    // Keyed by wrapped palette indices and the far flag. Entries are never dropped, but there can
    // be at most 5 * 5 * 4 * 2 = 200 of them.
    std::map<Key, std::shared_ptr<const engine::SkinData>> Flesh;
};

KitData& Data() {
    static KitData data = [] {
        KitData d;
        // The skeleton comes first because the clips and all the meshes are built against it; the
        // controller in turn needs the finished clips.
        auto skeleton = BuildSkeleton();
        d.Kit.SkeletonData = skeleton;
        d.Kit.Clips = BuildClips(*skeleton);
        d.Kit.Controller = BuildController(d.Kit.Clips);
        d.Kit.NearClothes = Share(BuildClothes(*skeleton, false));
        d.Kit.FarClothes = Share(BuildClothes(*skeleton, true));
        d.NearFleshParts = BuildFlesh(*skeleton, false);
        d.FarFleshParts = BuildFlesh(*skeleton, true);
        d.Kit.FleshMaterial = std::make_shared<engine::Material>();
        return d;
    }();
    return data;
}

// Indices are wrapped before they form the key, so skin tones -1 and 4 share one skin. The look's
// clothes material is left out of the key because it does not affect the flesh.
std::shared_ptr<const engine::SkinData> FleshFor(const BodyLook& look, bool far) {
    KitData& d = Data();
    auto index = [](const auto& palette, int i) {
        const int n = static_cast<int>(palette.size());
        return static_cast<std::size_t>(((i % n) + n) % n);
    };
    const KitData::Key key{index(SkinTones(), look.SkinTone), index(HairColours(), look.Hair),
                           index(ShoeColours(), look.Shoes), far};
    // A new key yields a null slot, which is filled at once; later calls for the same look return
    // that skin.
    auto& slot = d.Flesh[key];
    if (!slot) slot = Colour(far ? d.FarFleshParts : d.NearFleshParts, look);
    return slot;
}

// The near and far renderers of a body are given the same bones in the same order, so both follow
// one pose and a switch of mesh does not change the stance.
engine::SkinnedMeshRenderer* AddRenderer(engine::GameObject* on, std::shared_ptr<const engine::SkinData> skin,
                                         std::shared_ptr<engine::Material> material,
                                         const std::vector<engine::GameObject*>& bones) {
    auto* r = on->AddComponent<engine::SkinnedMeshRenderer>();
    r->Skin = std::move(skin);
    r->MaterialData = std::move(material);
    r->Bones.assign(bones.begin(), bones.end());
    return r;
}

} // namespace

const BodyKit& Kit() {
    return Data().Kit;
}

std::shared_ptr<const engine::SkinData> BodyKit::NearFlesh(const BodyLook& look) const {
    return FleshFor(look, false);
}
std::shared_ptr<const engine::SkinData> BodyKit::FarFlesh(const BodyLook& look) const {
    return FleshFor(look, true);
}

// Null when no clip has that name, so callers must check the result.
std::shared_ptr<const engine::AnimationClip> BodyKit::Clip(std::string_view name) const {
    for (const auto& c : Clips)
        if (c->Name == name) return c;
    return nullptr;
}

// Divides the body's height by the height the view covers at that distance, then scales by the
// viewport's pixels. At 40 units, 60 degrees and 720 pixels: 1.84 * 360 / (40 * 0.577) = about
// 28.7. The distance is measured straight to the middle of the body, so turning the camera does
// not change the result while the body stays in front.
float BodyDetail::ScreenHeightOn(const engine::Camera& camera, engine::Vec3 position, float screenHeight) {
    const engine::GameObject* eye = camera.Object();
    if (!eye) return 0;
    const engine::Vec3 middle = position + engine::Vec3(0, Height * 0.5f, 0);
    const engine::Vec3 toBody = middle - eye->Position();
    if (glm::dot(toBody, eye->Forward()) <= 0) return 0;
    const float distance = std::max(glm::length(toBody), 1e-3f);
    // The limits keep the tangent above zero and finite, as the lower limit on distance keeps the
    // divisor from reaching zero.
    const float halfFov = std::clamp(camera.FieldOfView, 0.01f, 179.0f) * 0.5f * engine::Math::Deg2Rad;
    const float viewport = std::clamp(camera.Viewport.Height, 0.0f, 1.0f) * screenHeight;
    return Height * viewport * 0.5f / (distance * std::tan(halfFov));
}

// Disabled cameras are kept as well, because UpdateDetail tests that each frame; one that is
// switched on later counts without a new walk.
void BodyDetail::FindCameras() {
    engine::Engine& e = Object()->GetEngine();
    cameras_.clear();
    for (const auto& o : e.Objects())
        if (!o->IsDestroying())
            for (engine::Camera* c : o->GetComponents<engine::Camera>())
                cameras_.emplace_back(c);
    lookedInLoad_ = e.SceneLoadCount();
    nextLookup_ = e.Time().Frame + 30;
}

void BodyDetail::UpdateDetail() {
    if (FarClothes && Clothes && FarClothes->MaterialData != Clothes->MaterialData)
        FarClothes->MaterialData = Clothes->MaterialData;
    engine::Engine& e = Object()->GetEngine();
    float screenHeight = e.Input().ScreenSize().y;
    if (screenHeight <= 0) screenHeight = ReferenceScreenHeight;
    const engine::Vec3 position = Object()->Position();
    // Distinct from 0, which a camera facing away gives: 0 leads to the far mesh, while -1 leaves
    // the choice as it is.
    float tallest = -1; // no camera draws
    // A given viewer is used as it is, without the enabled, mask or active tests below. If it no
    // longer exists, the body falls back to the scene's cameras.
    if (engine::Camera* viewer = Viewer.Get()) {
        tallest = ScreenHeightOn(*viewer, position, screenHeight);
    } else {
        bool gone = false;
        for (const auto& c : cameras_)
            gone = gone || !c;
        // A walk over every object: a crowd looks again only when what it knows has changed, or now and
        // then while it knows no camera at all.
        if (gone || e.SceneLoadCount() != lookedInLoad_ ||
            (cameras_.empty() && e.Time().Frame >= nextLookup_))
            FindCameras();
        const int layer = Near ? Near->Layer : Object()->Layer;
        // A layer outside 0 to 31 gets an empty bit, as shifting by 32 or more is undefined; no
        // camera then matches and the current mesh stays.
        const std::uint32_t bit = layer >= 0 && layer < 32 ? 1u << layer : 0;
        for (const auto& ref : cameras_) {
            const engine::Camera* c = ref.Get();
            if (!c || !c->Enabled || !(c->CullingMask & bit) || !c->Object()->ActiveInHierarchy()) continue;
            tallest = std::max(tallest, ScreenHeightOn(*c, position, screenHeight));
        }
    }
    if (tallest < 0) return;
    // With the default 28.7 pixels and 5 percent, the far mesh comes in below about 27.2 and the
    // near one returns above about 30.1. Between them nothing changes.
    if (!usesFar_ && tallest < SwitchPixels * (1 - Hysteresis))
        UseFar(true);
    else if (usesFar_ && tallest > SwitchPixels * (1 + Hysteresis))
        UseFar(false);
}

void BodyDetail::UseFar(bool far) {
    usesFar_ = far;
    if (Near) Near->SetActive(!far);
    if (Far) Far->SetActive(far);
}

void BodyDetail::BakePose(engine::Mesh& out) {
    if (!Clothes || !Flesh) {
        engine::Log::Warning("Body", "BodyDetail: a body without its renderers has no pose to bake");
        out.Positions.clear();
        out.Indices.clear();
        return;
    }
    if (!Clothes->Object()->ActiveInHierarchy()) {
        // Not drawn, so not posed by the animation system: its palette may be frames old.
        Clothes->UpdatePalette();
        Flesh->UpdatePalette();
    }
    Clothes->BakeMesh(clothesScratch_);
    Flesh->BakeMesh(fleshScratch_);
    // Clothes fill the first nc vertices and flesh follows, in positions and normals alike.
    const std::size_t nc = clothesScratch_.Positions.size(), nf = fleshScratch_.Positions.size();
    out.Positions.resize(nc + nf);
    out.Normals.resize(nc + nf);
    std::copy(clothesScratch_.Positions.begin(), clothesScratch_.Positions.end(), out.Positions.begin());
    std::copy(fleshScratch_.Positions.begin(), fleshScratch_.Positions.end(),
              out.Positions.begin() + static_cast<std::ptrdiff_t>(nc));
    std::copy(clothesScratch_.Normals.begin(), clothesScratch_.Normals.end(), out.Normals.begin());
    std::copy(fleshScratch_.Normals.begin(), fleshScratch_.Normals.end(),
              out.Normals.begin() + static_cast<std::ptrdiff_t>(nc));
    const std::size_t ic = clothesScratch_.Indices.size(), in = fleshScratch_.Indices.size();
    // Indices do not depend on the pose, so they are written only when their count differs. Pass
    // an empty mesh or one from an earlier bake. Flesh indices move up by nc: with 100 clothes
    // vertices, flesh index 3 becomes 103.
    if (out.Indices.size() != ic + in) {
        out.Indices.resize(ic + in);
        std::copy(clothesScratch_.Indices.begin(), clothesScratch_.Indices.end(), out.Indices.begin());
        for (std::size_t i = 0; i < in; ++i)
            out.Indices[ic + i] = fleshScratch_.Indices[i] + static_cast<std::uint32_t>(nc);
    }
    out.MarkChanged();
}

std::shared_ptr<engine::Mesh> BodyDetail::UpdateExactCollider() {
    // A new mesh for each call leaves those returned earlier holding their own pose.
    auto mesh = std::make_shared<engine::Mesh>();
    BakePose(*mesh);
    if (Exact) {
        Exact->SetMesh(nullptr);
        Exact->SetMesh(mesh);
    }
    return mesh;
}

engine::GameObject* MakeBody(engine::Engine& engine, const BodyLook& look, engine::GameObject* parent) {
    const BodyKit& kit = Kit();
    engine::GameObject* body = engine.CreateObject("Body", parent);
    body->Layer = engine::Layers::PossibleTarget;
    const std::vector<engine::GameObject*> bones = kit.SkeletonData->Build(body);
    // Near and far share this material. Without one in the look, the body gets its own, so tinting
    // it leaves other bodies alone; the flesh material, by contrast, is common to all bodies.
    auto clothes = look.Clothes ? look.Clothes : std::make_shared<engine::Material>();

    auto* detail = body->AddComponent<BodyDetail>();
    detail->Near = engine.CreateObject("Near", body);
    detail->Near->Layer = engine::Layers::PossibleTarget;
    detail->Clothes = AddRenderer(detail->Near, kit.NearClothes, clothes, bones);
    detail->Flesh = AddRenderer(detail->Near, kit.NearFlesh(look), kit.FleshMaterial, bones);
    detail->Far = engine.CreateObject("Far", body);
    detail->FarClothes = AddRenderer(detail->Far, kit.FarClothes, clothes, bones);
    detail->FarFlesh = AddRenderer(detail->Far, kit.FarFlesh(look), kit.FleshMaterial, bones);
    detail->Far->Layer = engine::Layers::PossibleTarget;
    // Matches the initial state of BodyDetail, which starts on the near mesh; UseFar is called
    // only on a change, so it would not correct a mismatch here.
    detail->Far->SetActive(false);

    // Wide enough for the arms in every standing pose; a fallen body keeps it (the game's dead bodies
    // keep their colliders), and the exact test decides.
    detail->Coarse = body->AddComponent<engine::CapsuleCollider>();
    detail->Coarse->Center = {0, Height * 0.5f, 0};
    detail->Coarse->Radius = 0.32f;
    detail->Coarse->Height = Height + 0.02f;
    // The exact collider sits on its own child because the layer belongs to the object, and the
    // body itself is on PossibleTarget.
    engine::GameObject* exact = engine.CreateObject("Exact", body);
    exact->Layer = engine::Layers::Shootable;
    detail->Exact = exact->AddComponent<engine::MeshCollider>();
    detail->Exact->Enabled = false;

    auto* animator = body->AddComponent<engine::Animator>();
    animator->Controller = kit.Controller;
    animator->SkeletonData = kit.SkeletonData;
    detail->AnimatorC = animator;
    return body;
}

} // namespace content::bodies
