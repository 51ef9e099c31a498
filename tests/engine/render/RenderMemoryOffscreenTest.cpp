// The GL renderer's frames drawn as fast as they come, as a scripted run draws them offscreen: the
// memory the process holds, the driver's included, stays where the first frames left it. The measure
// is the heap in use (malloc's count, or the sanitizer's), not the resident size, so that neither
// freed pages kept by the allocator nor the machine's load can blur it.
#include "engine/ui/DrawList.h"
#include "tests/engine/render/RenderTestSupport.h"

#include <algorithm>
#include <cstddef>
#include <gtest/gtest.h>
#include <malloc.h>

#ifdef __SANITIZE_ADDRESS__
// The sanitizer's runtime has it; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace engine {
namespace {

std::size_t HeapInUse() {
#ifdef __SANITIZE_ADDRESS__
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

class RenderMemoryOffscreenTest : public testing_render::OffscreenTest {};

void AddQuad(UiDrawList& list, Vec2 lo, Vec2 hi, std::uint32_t color) {
    auto first = static_cast<std::uint32_t>(list.Vertices.size());
    list.Vertices.push_back({{lo.x, lo.y}, {0, 0}, color});
    list.Vertices.push_back({{hi.x, lo.y}, {1, 0}, color});
    list.Vertices.push_back({{hi.x, hi.y}, {1, 1}, color});
    list.Vertices.push_back({{lo.x, hi.y}, {0, 1}, color});
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        list.Indices.push_back(first + i);
}

// A screen that is quick to give the driver and slow for it to draw: a thousand glyph-sized quads over
// twenty translucent layers across the whole screen, above fifty cubes. A driver that gathers such
// frames faster than it draws them grows by about half a megabyte a frame.
TEST_F(RenderMemoryOffscreenTest, FramesDrawnWithoutACapHoldNoMoreMemoryThanTheFirstFew) {
    AddCamera({0, 0, -5}, {0, 0, 1, 1});
    auto cube = testing_render::MakeCube(0.3f);
    auto red = testing_render::MakeMaterial({1, 0, 0, 1}, true);
    for (int i = 0; i < 50; ++i)
        AddMesh(cube, red, {static_cast<float>(i % 10) * 0.4f - 2, static_cast<float>(i / 10) * 0.4f - 1, 0});
    UiDrawList list;
    for (int q = 0; q < 20; ++q)
        AddQuad(list, {0, 0}, {Width, Height}, PackColor({1, 1, 1, 0.1f}));
    for (int q = 0; q < 1000; ++q) {
        Vec2 at{static_cast<float>((q * 37) % (Width - 20)), static_cast<float>((q * 91) % (Height - 20))};
        AddQuad(list, at, at + Vec2(12, 16), PackColor({1, 1, 0, 0.5f}));
    }
    list.Commands = {{nullptr, 0, static_cast<std::uint32_t>(list.Indices.size())}};
    renderer_->SetUiSource([&](Engine&, Vec2) { return &list; });

    auto frame = [&] {
        engine_.Step(1.0 / 60.0);
        platform_->Present();
    };
    for (int f = 0; f < 30; ++f)
        frame();
    const std::size_t settled = HeapInUse();
    std::size_t most = settled;
    for (int f = 0; f < 300; ++f) {
        frame();
        most = std::max(most, HeapInUse());
    }
    constexpr std::size_t MiB = 1024 * 1024;
    EXPECT_LT(most - settled, 16 * MiB)
        << "the heap grew from " << settled / MiB << " MiB to " << most / MiB << " MiB over 300 frames";

    // And what was drawn is what the last frame gave.
    int w = 0, h = 0;
    ASSERT_TRUE(renderer_->ReadPixels(pixels_, w, h));
    EXPECT_GT(At(Width / 2, Height / 2).R, 100) << "the translucent layers over the blue background";
}

} // namespace
} // namespace engine
