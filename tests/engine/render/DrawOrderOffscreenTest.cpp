// The order a camera draws in, read from the renderer's recorded draws: opaque meshes near to far by
// the nearest corner of their boxes, a backdrop (the sky) after them, transparent meshes far to near
// last; and the picture that order makes, where the backdrop fills only what nothing else covered.
#include "tests/engine/render/RenderTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace engine {

void PrintTo(RecordedDraw::Kinds kind, std::ostream* os) {
    *os << (kind == RecordedDraw::Opaque     ? "opaque"
            : kind == RecordedDraw::Backdrop ? "backdrop"
                                             : "transparent");
}

namespace {

using testing_render::MakeCube;
using testing_render::MakeMaterial;
using testing_render::Near;
using testing_render::Rgb;

using testing_render::Api;

class DrawOrderOffscreenTest : public testing_render::OffscreenTest,
                               public ::testing::WithParamInterface<Api> {
protected:
    bool UseGles() const override { return GetParam() == Api::Gles; }

    enum Kind { Opaque, Backdrop, Transparent };
    struct Placed {
        const char* Name;
        Kind What;
        Vec3 Position, Scale; // of a unit cube
    };

    void Place(const Placed& p, Vec4 colour = {1, 0, 0, 1}) {
        auto material = MakeMaterial(colour, false, p.What == Transparent);
        material->Backdrop = p.What == Backdrop;
        // The backdrop is seen from inside.
        material->TwoSided = p.What == Backdrop;
        GameObject* o = AddMesh(MakeCube(1), material, p.Position)->Object();
        o->SetLocalScale(p.Scale);
        o->Name = p.Name;
    }
};

TEST_P(DrawOrderOffscreenTest, OpaqueMeshesGoNearToFarThenTheBackdropThenTransparentOnesFarToNear) {
    struct Case {
        const char* What;
        std::vector<Placed> Scene; // in creation order
        std::vector<std::string> Order;
        std::vector<RecordedDraw::Kinds> Kinds;
    };
    const Vec3 one{1, 1, 1};
    const Case cases[] = {
        {"opaque meshes near to far, whatever order they were made in",
         {{"far", Opaque, {0, 0, 20}, one},
          {"near", Opaque, {0, 0, 5}, one},
          {"mid", Opaque, {1, 0, 10}, one}},
         {"near", "mid", "far"},
         {RecordedDraw::Opaque, RecordedDraw::Opaque, RecordedDraw::Opaque}},
        {"a long slab that begins under the camera before a box short of its middle",
         {{"box", Opaque, {0, 0, 15}, one}, {"slab", Opaque, {0, -3, 30}, {10, 0.2f, 56}}},
         {"slab", "box"},
         {RecordedDraw::Opaque, RecordedDraw::Opaque}},
        {"the backdrop round the camera after the opaque meshes, though it was made first",
         {{"sky", Backdrop, {0, 0, 0}, {200, 200, 200}}, {"house", Opaque, {0, 0, 30}, one}},
         {"house", "sky"},
         {RecordedDraw::Opaque, RecordedDraw::Backdrop}},
        {"transparent meshes far to near, after the backdrop",
         {{"glass near", Transparent, {0, 0, 5}, one},
          {"sky", Backdrop, {0, 0, 0}, {200, 200, 200}},
          {"glass far", Transparent, {0, 0, 20}, one},
          {"wall", Opaque, {0, 0, 30}, one}},
         {"wall", "sky", "glass far", "glass near"},
         {RecordedDraw::Opaque, RecordedDraw::Backdrop, RecordedDraw::Transparent,
          RecordedDraw::Transparent}},
    };
    renderer_->RecordDraws(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case on its own: the objects of the one before go.
        for (const auto& object : engine_.Objects())
            engine_.Destroy(object.get());
        engine_.Step(1.0 / 60.0);
        AddCamera({0, 0, 0}, {0, 0, 0, 1});
        for (const Placed& p : c.Scene)
            Place(p);
        Frame();
        const std::vector<RecordedDraw>& draws = renderer_->LastFrameDraws();
        std::vector<std::string> names;
        std::vector<RecordedDraw::Kinds> kinds;
        for (const RecordedDraw& d : draws) {
            EXPECT_EQ(d.Camera, 0);
            names.push_back(d.Name);
            kinds.push_back(d.Kind);
        }
        EXPECT_EQ(names, c.Order);
        EXPECT_EQ(kinds, c.Kinds);
    }
    renderer_->RecordDraws(false);
    Frame();
    EXPECT_TRUE(renderer_->LastFrameDraws().empty()) << "nothing is recorded once recording is off";
}

TEST_P(DrawOrderOffscreenTest, TheBackdropFillsOnlyWhatNothingCoveredAndTransparentMeshesShowOverIt) {
    AddCamera({0, 0, 0}, {0, 0, 0, 1});
    // A red house ahead, the blue sky round everything, and half-transparent white glass to the right of
    // the house, over the sky.
    Place({"house", Opaque, {0, 0, 10}, {4, 4, 1}}, {1, 0, 0, 1});
    Place({"sky", Backdrop, {0, 0, 0}, {200, 200, 200}}, {0, 0, 1, 1});
    Place({"glass", Transparent, {4, 0, 10}, {2, 2, 1}}, {1, 1, 1, 0.5f});
    Frame();
    // The view is 60 degrees high: at z = 9.5 (the house's front) half its height is 5.5 units.
    auto pixel = [&](float x, float y) {
        const float half = 9.5f * std::tan(30 * Math::Deg2Rad);
        return At(static_cast<int>(Width / 2 + x / half * Height / 2),
                  static_cast<int>(Height / 2 + y / half * Height / 2));
    };
    EXPECT_TRUE(Near(pixel(0, 0), {255, 0, 0})) << "the house, not the sky drawn after it";
    EXPECT_TRUE(Near(pixel(0, 4.5f), {0, 0, 255})) << "the sky above the house";
    EXPECT_TRUE(Near(pixel(4, 0), {128, 128, 255}, 4)) << "the glass blended over the sky";
}

INSTANTIATE_TEST_SUITE_P(Api, DrawOrderOffscreenTest, ::testing::Values(Api::Core, Api::Gles),
                         [](const ::testing::TestParamInfo<Api>& info) {
                             return info.param == Api::Core ? "Core" : "Gles";
                         });

} // namespace
} // namespace engine
