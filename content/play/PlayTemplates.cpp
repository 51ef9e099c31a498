#include "content/play/PlayTemplates.h"

#include "content/bodies/Body.h"
#include "content/play/PlayWidgets.h"
#include "content/rifles/Rifles.h"
#include "engine/nav/Navigation.h"
#include "engine/ui/Widgets.h"
#include "game/flow/ObjectNames.h"
#include "game/gameplay/Citizen.h"
#include "game/gameplay/CreateBullet.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerShooting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string_view>

namespace content::play {

using namespace engine;

// The game instantiates them by these names.
static_assert(std::string_view(CitizenTemplatePath) == game::CitizenTemplate);
static_assert(std::string_view(BulletTemplatePath) == game::BulletTemplate);

namespace {

// Every body gets its own look; the sequence is the same at every start of the game, so a replay of a
// script meets the same crowd.
int RandomIndex(std::size_t count) {
    static std::mt19937 random(20240611u);
    if (count == 0) return 0;
    return static_cast<int>(random() % count);
}

// A splash of blood in the XY plane, centred: a ragged disc whose rim wanders in and out.
std::shared_ptr<Mesh> SplatMesh(unsigned seed, float radius) {
    auto m = std::make_shared<Mesh>();
    constexpr int Spokes = 14;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> reach(0.45f, 1.0f);
    m->Positions.push_back({0, 0, 0});
    m->Normals.push_back({0, 0, -1});
    for (int i = 0; i < Spokes; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / Spokes;
        // Every third spoke is a long streak.
        const float r = radius * (i % 3 == 0 ? 1.0f : reach(random) * 0.7f);
        m->Positions.push_back({std::cos(a) * r, std::sin(a) * r, 0});
        m->Normals.push_back({0, 0, -1});
    }
    for (std::uint32_t i = 0; i < Spokes; ++i) {
        const std::uint32_t next = (i + 1) % Spokes;
        m->Indices.insert(m->Indices.end(), {0u, 1 + i, 1 + next});
    }
    return m;
}

} // namespace

GameObject* MakeCitizenBody(Engine& e, GameObject* parent) {
    using namespace content::bodies;
    BodyLook look;
    look.SkinTone = RandomIndex(SkinTones().size());
    look.Hair = RandomIndex(HairColours().size());
    look.Shoes = RandomIndex(ShoeColours().size());
    GameObject* body = MakeBody(e, look, parent);
    body->Name = "Citizen";
    body->Tag = game::CitizenTag;
    // Inactive, so that no part of it is created or started before the game has dressed and placed it.
    body->SetActive(false);
    auto* detail = body->GetComponent<BodyDetail>();
    auto* citizen = body->AddComponent<game::Citizen>();
    citizen->SMR = detail->Clothes;
    auto* agent = body->AddComponent<NavMeshAgent>();
    agent->Speed = game::Citizen::WalkSpeed;
    agent->StoppingDistance = 0.3f;
    agent->Radius = 0.3f;
    if (GameObject* exact = body->Find("Exact")) {
        auto* updater = exact->AddComponent<game::MeshColliderUpdate>();
        updater->BakePose = [owner = Ref<BodyDetail>(detail)](Mesh& out) {
            if (BodyDetail* d = owner.Get()) d->BakePose(out);
        };
    }
    return body;
}

GameObject* MakeBulletRound(Engine& e, GameObject* parent) {
    GameObject* bullet = e.CreateObject("Bullet2", parent);
    GameObject* model = e.CreateObject(game::ObjectNames::BulletModel, bullet);
    auto* r = model->AddComponent<MeshRenderer>();
    r->MeshData = content::rifles::BulletMesh();
    r->MaterialData = content::rifles::BulletMaterial();
    return bullet;
}

GameObject* MakeBloodSplash(Engine& e, GameObject* parent) {
    // Three splats crossing at the wound, so that it reads from any side, and two drops thrown off.
    struct Part {
        unsigned Seed;
        float Radius;
        Vec3 Angles, Offset;
        Vec4 Color;
    };
    static const Part parts[] = {
        {11, 0.13f, {0, 0, 0}, {0, 0, 0}, {0.40f, 0.02f, 0.03f, 0.92f}},
        {23, 0.11f, {0, 90, 25}, {0, 0, 0}, {0.33f, 0.01f, 0.02f, 0.9f}},
        {37, 0.10f, {90, 0, 40}, {0, 0, 0}, {0.46f, 0.04f, 0.04f, 0.85f}},
        {41, 0.035f, {30, 60, 0}, {0.09f, 0.06f, 0.02f}, {0.36f, 0.02f, 0.03f, 0.9f}},
        {53, 0.03f, {-20, 120, 0}, {-0.07f, 0.1f, -0.03f}, {0.36f, 0.02f, 0.03f, 0.9f}},
    };
    static const std::vector<std::shared_ptr<Mesh>> meshes = [] {
        std::vector<std::shared_ptr<Mesh>> out;
        for (const Part& p : parts)
            out.push_back(SplatMesh(p.Seed, p.Radius));
        return out;
    }();
    GameObject* root = e.CreateObject("Blood", parent);
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        GameObject* o = e.CreateObject("Splat", root);
        o->SetLocalPosition(parts[i].Offset);
        o->SetLocalEulerAngles(parts[i].Angles);
        auto* r = o->AddComponent<MeshRenderer>();
        r->MeshData = meshes[i];
        auto material = std::make_shared<Material>(); // each splash fades on its own
        material->Color = parts[i].Color;
        material->Lit = false;
        material->Transparent = true;
        material->TwoSided = true;
        r->MaterialData = std::move(material);
    }
    root->AddComponent<BloodSplash>();
    return root;
}

std::shared_ptr<Texture> CartridgeTexture() {
    static const std::shared_ptr<Texture> texture = [] {
        auto t = std::make_shared<Texture>();
        t->Width = 32;
        t->Height = 96;
        t->Rgba.resize(static_cast<std::size_t>(t->Width) * t->Height * 4);
        const Vec3 brass{0.86f, 0.66f, 0.30f}, copper{0.78f, 0.45f, 0.27f}, rim{0.62f, 0.46f, 0.20f};
        for (int row = 0; row < t->Height; ++row) {
            const float v = 1.0f - (row + 0.5f) / static_cast<float>(t->Height); // 0 at the bottom
            // Half width of the outline at this height, as a fraction of the picture's half width.
            float w;
            Vec3 colour = brass;
            if (v < 0.07f) {
                w = 0.92f, colour = rim;
            } else if (v < 0.10f) {
                w = 0.74f, colour = rim;
            } else if (v < 0.60f) {
                w = 0.86f;
            } else if (v < 0.67f) {
                w = 0.86f - (v - 0.60f) / 0.07f * 0.30f;
            } else if (v < 0.73f) {
                w = 0.56f;
            } else {
                const float s = std::min(1.0f, (v - 0.73f) / 0.25f);
                w = 0.56f * std::sqrt(std::max(0.0f, 1 - s * s));
                colour = copper;
            }
            for (int col = 0; col < t->Width; ++col) {
                const float u = ((col + 0.5f) / static_cast<float>(t->Width)) * 2 - 1;
                const float edge = (w - std::abs(u)) * t->Width * 0.5f; // pixels inside the outline
                const float alpha = std::clamp(edge + 0.5f, 0.0f, 1.0f);
                // A highlight a little left of the middle, darker towards the edges.
                const float across = w > 0 ? (u + 0.25f * w) / w : 0;
                const float shade = 0.62f + 0.5f * std::max(0.0f, 1 - across * across);
                std::uint8_t* p = &t->Rgba[(static_cast<std::size_t>(row) * t->Width + col) * 4];
                for (int k = 0; k < 3; ++k)
                    p[k] = static_cast<std::uint8_t>(std::clamp(colour[k] * shade, 0.0f, 1.0f) * 255 + 0.5f);
                p[3] = static_cast<std::uint8_t>(alpha * 255 + 0.5f);
            }
        }
        return t;
    }();
    return texture;
}

GameObject* MakeClipIcon(Engine& e, GameObject* parent) {
    GameObject* icon = e.CreateObject("ClipIcon", parent);
    auto* rect = icon->AddComponent<RectTransform>();
    rect->SetAnchored({1, 0}, {0, 0}, ClipIconSize, {1, 0});
    auto* image = icon->AddComponent<Image>();
    image->Picture = CartridgeTexture();
    image->Color = {1, 1, 1, 1}; // loaded; the shooting recolours a spent one
    image->RaycastTarget = false;
    return icon;
}

void RegisterPlayTemplates(Engine& e) {
    e.RegisterTemplate(CitizenTemplatePath, MakeCitizenBody);
    e.RegisterTemplate(BulletTemplatePath, MakeBulletRound);
    e.RegisterTemplate(BloodTemplatePath, MakeBloodSplash);
    e.RegisterTemplate(ClipIconTemplatePath, MakeClipIcon);
}

} // namespace content::play
