// A crowd of bodies on a street, drawn offscreen as the player sees it through the scope: walking,
// running and fallen people 30 to 80 units away, over a road between buildings, in the renderer's fog.
// The picture is checked for the people in it; LONGSHOT_WRITE_SCREENSHOTS=1 rewrites crowd.png beside
// this file.
#include "content/bodies/Body.h"
#include "engine/anim/AnimationSystem.h"
#include "tests/engine/render/RenderTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace content::bodies {
namespace {

using engine::Vec3;
using engine::Vec4;
using engine::testing_render::MakeCube;
using engine::testing_render::MakeMaterial;

// Appends a box (fronts outwards) to a mesh, coloured per vertex.
void Box(engine::Mesh& m, Vec3 min, Vec3 max, Vec4 colour) {
    const auto cube = MakeCube(1);
    const auto first = static_cast<std::uint32_t>(m.Positions.size());
    for (std::size_t i = 0; i < cube->Positions.size(); ++i) {
        m.Positions.push_back(min + (cube->Positions[i] + Vec3(0.5f)) * (max - min));
        m.Normals.push_back(cube->Normals[i]);
        m.Colors.push_back(colour);
    }
    for (std::uint32_t i : cube->Indices)
        m.Indices.push_back(first + i);
}

// A street along +Z: road with lane marks, kerbs and pavements, and blocks of buildings with rows of
// windows on the faces that look onto the road.
std::shared_ptr<engine::Mesh> Street() {
    auto m = std::make_shared<engine::Mesh>();
    Box(*m, {-7, -0.2f, -20}, {7, 0, 260}, {0.30f, 0.30f, 0.32f, 1});
    for (float z = -18; z < 258; z += 9)
        Box(*m, {-0.12f, 0, z}, {0.12f, 0.01f, z + 4}, {0.92f, 0.90f, 0.80f, 1});
    for (float side : {-1.0f, 1.0f}) {
        Box(*m, {side > 0 ? 7.0f : -7.25f, -0.2f, -20}, {side > 0 ? 7.25f : -7.0f, 0.16f, 260},
            {0.62f, 0.62f, 0.60f, 1});
        Box(*m, {side > 0 ? 7.25f : -12.0f, -0.2f, -20}, {side > 0 ? 12.0f : -7.25f, 0.15f, 260},
            {0.55f, 0.53f, 0.50f, 1});
        const Vec4 facades[] = {{0.72f, 0.62f, 0.50f, 1},
                                {0.58f, 0.36f, 0.30f, 1},
                                {0.80f, 0.78f, 0.72f, 1},
                                {0.50f, 0.55f, 0.58f, 1},
                                {0.68f, 0.55f, 0.38f, 1}};
        int block = side > 0 ? 2 : 0;
        for (float z = -20; z < 260; ++block) {
            const float depth = 14.0f + static_cast<float>((block * 7) % 5) * 3.0f;
            const float height = 12.0f + static_cast<float>((block * 5) % 7) * 4.0f;
            const float front = side * 12.0f, back = side * (12.0f + 16.0f);
            Box(*m, {std::min(front, back), 0, z}, {std::max(front, back), height, z + depth},
                facades[block % 5]);
            // Windows and a dark ground floor on the face onto the road.
            const float face = front - side * 0.03f;
            Box(*m, {std::min(face, front), 0.15f, z + 0.6f}, {std::max(face, front), 3.2f, z + depth - 0.6f},
                {0.18f, 0.20f, 0.22f, 1});
            for (float y = 4.5f; y + 2 < height; y += 3.2f)
                for (float w = z + 1.2f; w + 1.6f < z + depth - 0.8f; w += 2.6f)
                    Box(*m, {std::min(face, front), y, w}, {std::max(face, front), y + 1.8f, w + 1.4f},
                        {0.24f, 0.30f, 0.38f, 1});
            z += depth + 1.5f;
        }
    }
    return m;
}

class BodyCrowdOffscreenTest : public engine::testing_render::OffscreenTest {};

TEST_F(BodyCrowdOffscreenTest, ACrowdOnAStreetReadsAsPeopleAtSniperDistances) {
    engine_.AddSystem<engine::AnimationSystem>();
    engine::RenderSettings& world = engine::WorldRenderSettings();
    world.FogColor = {0.70f, 0.76f, 0.82f};
    world.FogStart = 40;
    world.FogEnd = 300;
    engine_.CreateObject("sun")->AddComponent<engine::DirectionalLight>()->Object()->SetEulerAngles(
        {50, 35, 0});
    auto street = std::make_shared<engine::Mesh>(*Street());
    AddMesh(street, MakeMaterial({1, 1, 1, 1}, true));

    // The player's view from a rooftop, through the scope.
    engine::GameObject* camObject = AddCamera({-4, 9, 0}, {0.56f, 0.70f, 0.86f, 1});
    camObject->Tag = "MainCamera";
    camObject->SetEulerAngles({9, 4, 0});
    auto* camera = camObject->GetComponent<engine::Camera>();
    camera->FieldOfView = 24;

    const Vec4 clothes[] = {{0.80f, 0.12f, 0.10f, 1}, {0.15f, 0.30f, 0.75f, 1}, {0.20f, 0.55f, 0.25f, 1},
                            {0.90f, 0.75f, 0.15f, 1}, {0.85f, 0.45f, 0.10f, 1}, {0.50f, 0.25f, 0.60f, 1},
                            {0.92f, 0.92f, 0.90f, 1}, {0.18f, 0.18f, 0.20f, 1}, {0.15f, 0.55f, 0.60f, 1}};
    struct Person {
        Vec3 Position;
        float Facing;
        const char* Flag; // none: standing
    };
    const Person crowd[] = {
        {{-9.0f, 0.15f, 31}, 0, "Walk"},    {{-8.2f, 0.15f, 36}, 180, "Walk"},
        {{-10.5f, 0.15f, 42}, 0, nullptr},  {{-9.5f, 0.15f, 47}, 180, "Walk"},
        {{-8.6f, 0.15f, 55}, 0, "Walk"},    {{-10.2f, 0.15f, 63}, 90, nullptr},
        {{-9.1f, 0.15f, 70}, 180, "Walk"},  {{-8.4f, 0.15f, 78}, 0, "Walk"},
        {{8.6f, 0.15f, 34}, 180, "Walk"},   {{9.8f, 0.15f, 40}, 0, "Walk"},
        {{8.9f, 0.15f, 49}, 200, "Escape"}, {{10.4f, 0.15f, 57}, 270, nullptr},
        {{9.2f, 0.15f, 66}, 0, "Walk"},     {{8.5f, 0.15f, 75}, 180, "Walk"},
        {{-2.5f, 0, 38}, 100, "Escape"},    {{1.5f, 0, 44}, 250, "Escape"},
        {{-1.0f, 0, 51}, 60, "DeathF"},     {{3.0f, 0, 58}, 0, "Walk"},
        {{-4.0f, 0, 61}, 210, "Escape"},    {{0.5f, 0, 68}, 150, "DeathB"},
        {{-5.5f, 0, 73}, 90, "Walk"},       {{-7.5f, 0.15f, 45}, 60, "Escape"},
        {{7.6f, 0.15f, 53}, 300, "Escape"}, {{-10.8f, 0.15f, 52}, 150, nullptr},
    };
    std::vector<engine::GameObject*> bodies;
    int n = 0;
    for (const Person& p : crowd) {
        auto material = MakeMaterial(clothes[n % 9], true);
        engine::GameObject* body = MakeBody(engine_, {n * 3 + 1, n * 7 + 2, n % 3, material});
        body->SetPosition(p.Position);
        body->SetEulerAngles({0, p.Facing, 0});
        if (p.Flag) body->GetComponent<BodyDetail>()->AnimatorC->SetBool(p.Flag, true);
        bodies.push_back(body);
        // Each one a few frames further into its clip than the last, so no two walk in step.
        engine_.StepFrames(1 + (n * 7) % 11, 1.0 / 60.0);
        ++n;
    }
    engine_.StepFrames(90, 1.0 / 60.0);
    Frame();
    const std::vector<std::uint8_t> withCrowd = pixels_;
    if (const char* write = std::getenv("LONGSHOT_WRITE_SCREENSHOTS"); write && std::string(write) == "1") {
        platform_->Present();
        std::string error;
        const std::filesystem::path file =
            std::filesystem::path(LONGSHOT_SOURCE_DIR) / "tests/content/bodies/crowd.png";
        ASSERT_TRUE(platform_->Screenshot(file, error)) << error;
    }

    // Many colours: skin, hair, clothes, street and buildings, not a flat picture.
    std::set<int> colours;
    for (std::size_t i = 0; i < withCrowd.size(); i += 4)
        colours.insert((withCrowd[i] >> 3) << 10 | (withCrowd[i + 1] >> 3) << 5 | (withCrowd[i + 2] >> 3));
    EXPECT_GT(colours.size(), 150u);

    // Every standing body shows where its chest projects, against the same street without the crowd.
    std::vector<Vec3> chests;
    for (std::size_t i = 0; i < bodies.size(); ++i)
        if (!crowd[i].Flag || crowd[i].Flag[0] != 'D')
            chests.push_back(
                camera->WorldToScreenPoint(bodies[i]->Position() + Vec3(0, 1.25f, 0), {Width, Height}));
    for (engine::GameObject* body : bodies)
        body->SetActive(false);
    Frame();
    int shown = 0, differing = 0;
    for (const Vec3& c : chests) {
        const auto x = static_cast<int>(c.x), y = static_cast<int>(c.y);
        if (x < 0 || y < 0 || x >= Width || y >= Height || c.z <= 0) continue;
        const std::size_t i =
            (static_cast<std::size_t>(Height - 1 - y) * Width + static_cast<std::size_t>(x)) * 4;
        shown += std::abs(int(withCrowd[i]) - int(pixels_[i])) +
                     std::abs(int(withCrowd[i + 1]) - int(pixels_[i + 1])) +
                     std::abs(int(withCrowd[i + 2]) - int(pixels_[i + 2])) >
                 24;
    }
    for (std::size_t i = 0; i < pixels_.size(); ++i)
        differing += withCrowd[i] != pixels_[i];
    EXPECT_GE(shown, static_cast<int>(chests.size()) * 8 / 10)
        << "of " << chests.size() << " standing bodies";
    EXPECT_GT(differing, 1500) << "the crowd covers part of the picture";
}

} // namespace
} // namespace content::bodies
