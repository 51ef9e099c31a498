/*
 * Checks the rifle models, the bullet and the scope overlay by building them and measuring the
 * resulting geometry and pixels, with no image or golden file to compare against. The catalogue
 * names come from the resource file itself, so a rifle added there is put through the same checks,
 * and a name outside it exercises the fallback model. MeasureModel condenses a model or one of its
 * parts to a triangle count and bounds, which the proportion tests then compare. Rifle tests share
 * a fixture that gives each test its own engine; the bullet and overlay tests need none.
 */
#include "content/rifles/Rifles.h"

#include "engine/geometry/MeshRenderer.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace content::rifles {
namespace {

using engine::Vec3;

// Reads the file in the source tree. A file that is missing or malformed, or an entry without a
// Name, throws and so fails the calling test instead of shortening the list.
std::vector<std::string> CatalogueNames() {
    std::ifstream in(std::filesystem::path(LONGSHOT_SOURCE_DIR) / "resources/weapons.json");
    const nlohmann::json catalogue = nlohmann::json::parse(in);
    std::vector<std::string> names;
    for (const auto& w : catalogue.at("Weapons"))
        names.push_back(w.at("Name").get<std::string>());
    return names;
}

struct Measure {
    std::size_t Triangles = 0;
    // Inverted on purpose, so the first mesh replaces both. A model without meshes keeps Min above
    // Max, and its negative extents then fail the length checks.
    Vec3 Min{1e9f}, Max{-1e9f};
};

// The triangles and bounds of a model, checking on the way that every mesh is well formed.
Measure MeasureModel(engine::GameObject* model) {
    Measure m;
    for (auto* r : model->GetComponentsInChildren<engine::MeshRenderer>()) {
        const engine::Mesh& mesh = *r->MeshData;
        EXPECT_EQ(mesh.Normals.size(), mesh.Positions.size());
        EXPECT_EQ(mesh.Colors.size(), mesh.Positions.size());
        EXPECT_EQ(mesh.Indices.size() % 3, 0u);
        // Starting from 0 also makes a mesh without positions fail the check below, as 0 is not
        // less than 0. With 24 positions the highest index allowed is 23.
        std::uint32_t highest = 0;
        for (std::uint32_t i : mesh.Indices)
            highest = std::max(highest, i);
        EXPECT_LT(highest, mesh.Positions.size());
        m.Triangles += mesh.Indices.size() / 3;
        // The bounds are taken as the mesh stores them, with no object transform applied, so parts
        // compare with the whole only while their vertices share the model's space.
        m.Min = glm::min(m.Min, mesh.BoundsMin());
        m.Max = glm::max(m.Max, mesh.BoundsMax());
    }
    return m;
}

class RiflesTest : public ::testing::Test {
protected:
    engine::Engine engine_;
};

TEST_F(RiflesTest, EveryCatalogueRifleIsBuiltOfTheSixNamedPartsEachWithItsMeshes) {
    const std::vector<std::string> names = CatalogueNames();
    ASSERT_EQ(names.size(), 6u);
    engine::GameObject* holder = engine_.CreateObject("WeaponHolder");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        engine::GameObject* model = MakeRifleModel(engine_, name, holder);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->Name, name);
        EXPECT_EQ(model->Parent(), holder);
        EXPECT_TRUE(model->ActiveInHierarchy());
        // Fatal, because the loop below indexes the children by the part list's length.
        ASSERT_EQ(model->ChildCount(), PartNames().size());
        for (std::size_t p = 0; p < PartNames().size(); ++p) {
            engine::GameObject* part = model->Child(p);
            EXPECT_EQ(part->Name, PartNames()[p]);
            const auto renderers = part->GetComponentsInChildren<engine::MeshRenderer>();
            ASSERT_FALSE(renderers.empty()) << part->Name;
            for (auto* r : renderers) {
                ASSERT_TRUE(r->MeshData && r->MaterialData);
                // 36 indices make 12 triangles, as many as a plain box has.
                EXPECT_GE(r->MeshData->Indices.size(), 3u * 12) << part->Name << " is a real shape";
            }
        }
    }
    // The loop only compares the models with PartNames(), so the names and their order are pinned
    // here.
    EXPECT_EQ(PartNames(), (std::vector<std::string>{"Muzzle", "Ammo", "Body", "Grip", "Scope", "Clip"}));
}

TEST_F(RiflesTest, EachRifleHasItsOwnLookWithinTheTriangleBudgetAndProportions) {
    std::set<std::size_t> triangleCounts;
    std::set<int> lengths;
    // The fallback look, measured once as the yardstick. A catalogue name that fell through to it
    // would have exactly this triangle count.
    const Measure plain =
        MeasureModel(MakeRifleModel(engine_, "A rifle the catalogue gained later", nullptr));
    for (const std::string& name : CatalogueNames()) {
        SCOPED_TRACE(name);
        engine::GameObject* model = MakeRifleModel(engine_, name, nullptr);
        const Measure m = MeasureModel(model);
        EXPECT_LE(m.Triangles, 4000u);
        EXPECT_GE(m.Triangles, 1000u);
        EXPECT_NE(m.Triangles, plain.Triangles) << "a look of its own, not the plain rifle";
        triangleCounts.insert(m.Triangles);
        // Whole hundredths of a unit, cut off rather than rounded: lengths of 1.231 and 1.239 both
        // become 123 and count as one.
        lengths.insert(static_cast<int>((m.Max.z - m.Min.z) * 100));
        EXPECT_GE(m.Max.z - m.Min.z, 1.1f);
        EXPECT_LE(m.Max.z - m.Min.z, 1.5f);
        EXPECT_LT(m.Max.x - m.Min.x, 0.25f) << "slim across";
        // The muzzle is the front end, the grip holds the origin, the stock is behind it.
        const Measure muzzle = MeasureModel(model->Find("Muzzle"));
        const Measure grip = MeasureModel(model->Find("Grip"));
        const Measure body = MeasureModel(model->Find("Body"));
        const Measure scope = MeasureModel(model->Find("Scope"));
        EXPECT_FLOAT_EQ(muzzle.Max.z, m.Max.z);
        EXPECT_GT(muzzle.Max.z, 0.6f);
        EXPECT_LT(grip.Min.z, 0.0f);
        EXPECT_GT(grip.Max.z, 0.0f);
        EXPECT_LT(grip.Min.y, -0.08f) << "the grip hangs below the bore";
        EXPECT_LT(body.Min.z, -0.3f);
        // The sum is twice the middle height, so the scope's middle must be above 0.1: a scope
        // from 0.08 to 0.16 gives 0.24 and passes.
        EXPECT_GT(scope.Min.y + scope.Max.y, 0.2f) << "the scope sits on top";
    }
    EXPECT_EQ(triangleCounts.size(), 6u);
    // One fewer than the rifles, so two of them may share a length; the triangle counts above may
    // not coincide.
    EXPECT_GE(lengths.size(), 5u);
}

TEST_F(RiflesTest, EveryPartIsASolidSeenFromOutsideWithNormalsOnItsFronts) {
    std::vector<std::string> names = CatalogueNames();
    names.push_back("Prototype X");
    for (const std::string& name : names) {
        engine::GameObject* model = MakeRifleModel(engine_, name, nullptr);
        for (auto* r : model->GetComponentsInChildren<engine::MeshRenderer>()) {
            SCOPED_TRACE(name + " " + r->Object()->Name);
            const engine::Mesh& m = *r->MeshData;
            double volume = 0;
            std::size_t agreeing = 0, triangles = m.Indices.size() / 3;
            for (std::size_t t = 0; t < triangles; ++t) {
                const std::uint32_t a = m.Indices[3 * t], b = m.Indices[3 * t + 1], c = m.Indices[3 * t + 2];
                const Vec3 pa = m.Positions[a], pb = m.Positions[b], pc = m.Positions[c];
                // The engine's front is the side cross(b - a, c - a) points to.
                const Vec3 front = glm::cross(pb - pa, pc - pa);
                // Signed volume of the tetrahedron from the origin to the triangle. Over a closed
                // surface these add up to the enclosed volume, positive when the winding faces
                // outwards. Corners (1,0,0), (0,1,0), (0,0,1) give 1/6; swapping two of them gives
                // -1/6.
                volume += glm::dot(pa, glm::cross(pb, pc)) / 6.0;
                // Only the sign matters, so neither vector is normalised. A triangle without area
                // has a zero front and counts as not agreeing.
                agreeing += glm::dot(front, m.Normals[a] + m.Normals[b] + m.Normals[c]) > 0;
            }
            EXPECT_GT(volume, 0.0) << "fronts face outwards";
            // Integer division rounds the requirement down: of 200 triangles 194 must agree, of 12
            // only 11.
            EXPECT_GE(agreeing, triangles * 97 / 100) << "normals on the fronts' side";
        }
    }
}

TEST_F(RiflesTest, EveryObjectAndRendererOfAModelLiesOnTheGivenLayer) {
    for (int layer : {0, 10, 31}) {
        engine::GameObject* model = MakeRifleModel(engine_, "Barrett M82A1", nullptr, layer);
        EXPECT_EQ(model->Layer, layer);
        const auto renderers = model->GetComponentsInChildren<engine::MeshRenderer>();
        // Also keeps the loop below from passing on an empty list.
        ASSERT_EQ(renderers.size(), 6u);
        for (auto* r : renderers)
            EXPECT_EQ(r->Object()->Layer, layer);
    }
}

TEST_F(RiflesTest, EachModelOwnsItsMaterialsSoTintingOnePartLeavesTheRestAlone) {
    engine::GameObject* a = MakeRifleModel(engine_, "Accuracy AWM", nullptr);
    engine::GameObject* b = MakeRifleModel(engine_, "Accuracy AWM", nullptr);
    // Collected by address while both models exist. Two models of six renderers give 12 only if no
    // material is shared, either between parts or between the two models of the same name.
    std::set<engine::Material*> materials;
    for (engine::GameObject* model : {a, b})
        for (auto* r : model->GetComponentsInChildren<engine::MeshRenderer>())
            materials.insert(r->MaterialData.get());
    EXPECT_EQ(materials.size(), 12u);
}

TEST_F(RiflesTest, AnUnknownRifleStillGetsAWholeModel) {
    engine::GameObject* model = MakeRifleModel(engine_, "Prototype X", nullptr, 10);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->Name, "Prototype X");
    ASSERT_EQ(model->ChildCount(), 6u);
    const Measure m = MeasureModel(model);
    EXPECT_GT(m.Triangles, 500u);
    EXPECT_GE(m.Max.z - m.Min.z, 1.1f);
}

TEST_F(RiflesTest, TheWeaponScreensTemplatesBuildTheNamedRifles) {
    const std::vector<std::string> names = CatalogueNames();
    // Must come before the lookups, which find a template by the prefix and the rifle's name; the
    // built object carries the name alone.
    RegisterWeaponScreenTemplates(engine_, names);
    for (const std::string& name : names) {
        ASSERT_TRUE(engine_.HasTemplate("WeaponScreenWeapons/" + name)) << name;
        engine::GameObject* model = engine_.Instantiate("WeaponScreenWeapons/" + name);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->Name, name);
        EXPECT_NE(model->Find("Scope"), nullptr);
    }
    // Unlike MakeRifleModel, the templates have no fallback: a name that was not passed in has
    // none.
    EXPECT_FALSE(engine_.HasTemplate("WeaponScreenWeapons/Prototype X"));
}

TEST(RifleBulletTest, TheBulletIsABrassCaseWithACopperTipAlongZAboutATenthOfAUnitLong) {
    const auto mesh = BulletMesh();
    ASSERT_TRUE(mesh && BulletMaterial());
    const Vec3 min = mesh->BoundsMin(), max = mesh->BoundsMax();
    EXPECT_NEAR(max.z - min.z, 0.1f, 0.01f);
    EXPECT_NEAR(max.z + min.z, 0.0f, 0.01f) << "centred on the origin";
    EXPECT_LT(max.x - min.x, 0.04f);
    EXPECT_NEAR(max.x + min.x, 0.0f, 1e-3f);
    // Indices of the foremost and rearmost vertices, the first one winning a tie. Their colours
    // stand for the tip and the case.
    std::size_t tip = 0, base = 0;
    for (std::size_t i = 0; i < mesh->Positions.size(); ++i) {
        if (mesh->Positions[i].z > mesh->Positions[tip].z) tip = i;
        if (mesh->Positions[i].z < mesh->Positions[base].z) base = i;
    }
    EXPECT_NEAR(mesh->Positions[tip].x, 0.0f, 1e-4f) << "the tip is on the axis";
    const engine::Vec4 copper = mesh->Colors[tip], brass = mesh->Colors[base];
    // Ratios instead of exact colours, so shades may be retuned: with red at 0.7, green must stay
    // below 0.5.
    EXPECT_GT(copper.r, copper.g * 1.4f);
    EXPECT_GT(brass.g, brass.r * 0.6f);
    EXPECT_GT(brass.g, brass.b * 1.8f);
    EXPECT_GT(mesh->Indices.size() / 3, 200u) << "round, not a box";
}

class ScopeOverlayTest : public ::testing::TestWithParam<int> {};

TEST_P(ScopeOverlayTest, TheViewIsClearInsideTheTubeBlackOutsideWithAReticleAndRangeMarks) {
    const int size = GetParam();
    const auto t = ScopeOverlayTexture(size);
    ASSERT_EQ(t->Width, size);
    ASSERT_EQ(t->Height, size);
    ASSERT_EQ(t->Rgba.size(), static_cast<std::size_t>(size) * size * 4);
    // Reads a pixel by its fraction of the picture, so one set of points serves every size. The
    // clamp keeps a fraction of 1 inside the last row or column.
    auto px = [&](float fx, float fy) {
        const int x = std::min(size - 1, static_cast<int>(fx * static_cast<float>(size)));
        const int y = std::min(size - 1, static_cast<int>(fy * static_cast<float>(size)));
        const std::uint8_t* p = &t->Rgba[(static_cast<std::size_t>(y) * size + x) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // Clear glass beside the centre, off the reticle.
    EXPECT_EQ(px(0.57f, 0.43f)[3], 0);
    EXPECT_EQ(px(0.40f, 0.35f)[3], 0);
    // Opaque black corners, the tube.
    for (auto [x, y] :
         {std::pair{0.0f, 0.0f}, {0.999f, 0.0f}, {0.0f, 0.999f}, {0.999f, 0.999f}, {0.5f, 0.002f}}) {
        const auto p = px(x, y);
        EXPECT_EQ(p[3], 255);
        EXPECT_EQ(p[0] + p[1] + p[2], 0);
    }
    // A soft dark ring just inside the edge, darker towards the tube.
    EXPECT_GT(px(0.5f + 0.335f, 0.5f + 0.335f)[3], px(0.5f + 0.30f, 0.5f + 0.30f)[3]);
    // Along the diagonal an offset of 0.30 on both axes is about 0.424 from the centre, and 0.335
    // about 0.474; both are within the 0.492 radius used below.
    EXPECT_GT(px(0.5f + 0.30f, 0.5f + 0.30f)[3], 0);
    // The cross hair is dark on both axes, thicker at the outer posts.
    const int half = size / 2;
    // Takes whole pixels and does not clamp, so callers must stay inside the picture.
    auto alphaAt = [&](int x, int y) {
        return int(t->Rgba[(static_cast<std::size_t>(y) * size + x) * 4 + 3]);
    };
    // With an even size the axis runs between pixels half - 1 and half, so the line may be on
    // either.
    EXPECT_GT(std::max(alphaAt(half - 1, half + size / 7), alphaAt(half, half + size / 7)), 120);
    EXPECT_GT(std::max(alphaAt(half + size / 7, half - 1), alphaAt(half + size / 7, half)), 120);
    // Counts the dark pixels of one column across the horizontal hair, within a twentieth of the
    // size either way.
    auto thickness = [&](int x) {
        int n = 0;
        for (int y = half - size / 20; y < half + size / 20; ++y)
            n += alphaAt(x, y) > 128;
        return n;
    };
    // In pixels: at 1024 it is about 503.8, so the columns compared are 377 and 155 right of the
    // centre. The outer must be at least two pixels thicker.
    const float radius = 0.492f * static_cast<float>(size);
    EXPECT_GT(thickness(half + static_cast<int>(0.75f * radius)),
              thickness(half + static_cast<int>(0.309f * radius)) + 1);
    // Range marks below the centre (ticks and their numbers), none above it off the vertical line.
    auto inkInRow = [&](int y0, int y1) {
        // The columns start a sixtieth of the size right of the centre, to leave out the vertical
        // hair: 17 to 127 at 1024.
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = half + size / 60; x < half + size / 8; ++x)
                n += alphaAt(x, y) > 128;
        return n;
    };
    // Both bands are equally high, and rows count downwards. The added 10 demands real ink below
    // even when there is none above.
    EXPECT_GT(inkInRow(half + size / 30, half + size / 4),
              4 * inkInRow(half - size / 4, half - size / 30) + 10);
    // The red aiming point at the very centre.
    const auto centre = px(0.5f, 0.5f);
    EXPECT_GT(centre[3], 200);
    EXPECT_GT(centre[0], 150);
    EXPECT_LT(centre[1], 60);
}

// Offsets in the test are fractions of the size, so the same checks run on each.
INSTANTIATE_TEST_SUITE_P(Sizes, ScopeOverlayTest, ::testing::Values(1024, 512, 256));

} // namespace
} // namespace content::rifles
