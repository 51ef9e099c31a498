// The UI pass: the UI's draw list in screen pixels over the cameras' picture, blended, with its
// textures and clip rectangles; neighbouring commands that continue one another share a draw call.
#pragma once

#include "engine/render/GlRenderer.h"
#include "engine/render/GlResources.h"
#include "engine/render/GlShaders.h"

#include <cstddef>
#include <epoxy/gl.h>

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
    // Draws what `source` gives for a framebuffer of that many pixels; nothing for no source or list.
    void Draw(Engine& engine, const GlRenderer::UiSource& source, int width, int height);

private:
    const ShaderPrograms& programs_;
    GpuResources& resources_;
    RenderStats& stats_;
    GLuint vao_ = 0, vertices_ = 0, indices_ = 0;
    size_t vertexCapacity_ = 0, indexCapacity_ = 0; // bytes
};

} // namespace engine::gl
