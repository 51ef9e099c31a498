// The UI pass: the UI's draw list in screen pixels over the cameras' picture, blended, with its
// textures and clip rectangles; neighbouring commands that continue one another share a draw call.
#pragma once

#include "engine/render/GlRenderer.h"
#include "engine/render/internal/GlApi.h"
#include "engine/render/internal/GlResources.h"
#include "engine/render/internal/GlShaders.h"

#include <cstddef>

namespace engine::gl {

class UiPass {
public:
    // The programs, the cache and the stats must outlive the pass.
    UiPass(const ShaderPrograms& programs, GpuResources& resources, RenderStats& stats)
        : programs_(programs), resources_(resources), stats_(stats) {}
    UiPass(const UiPass&) = delete;
    UiPass& operator=(const UiPass&) = delete;
    ~UiPass();

    void Init();
    // Draws `list` (in pixels of a framebuffer of that size); nothing for no list.
    void Draw(const UiDrawList* list, int width, int height);

private:
    const ShaderPrograms& programs_;
    GpuResources& resources_;
    RenderStats& stats_;
    StreamBuffer vertices_, indices_; // the frame's draw list, in FramesInFlight regions
    GLuint vao_ = 0;
    size_t vertexOffset_ = static_cast<size_t>(-1); // where the vertex array's attributes point
};

} // namespace engine::gl
