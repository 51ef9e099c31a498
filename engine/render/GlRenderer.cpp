#include "engine/render/GlRenderer.h"

#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/render/internal/GlApi.h"
#include "engine/render/internal/GlResources.h"
#include "engine/render/internal/GlScenePass.h"
#include "engine/render/internal/GlShaders.h"
#include "engine/render/internal/GlUiPass.h"

#include <algorithm>
#include <cstddef>

namespace engine {

// The frame's orchestration: shaders, the GPU cache and the two passes, in that order of construction
// (and the reverse of destruction, while the context is still current).
struct GlRenderer::State {
    std::string Description;
    int Width = 0, Height = 0;
    GlRenderer::UiSource Ui;
    RenderStats Stats;

    gl::ShaderPrograms Programs;
    bool MeshFailed = false; // the mesh programs did not build: not tried again
    gl::FrameFences Fences;
    gl::GpuResources Resources{Stats};
    gl::ScenePass Scene{Programs, Resources, Stats};
    gl::UiPass UiDraw{Programs, Resources, Stats};

    bool Init(GlProcedureFinder find, std::string& error) {
        bool gles = false;
        int version = 0;
        if (!gl::ReadGlVersion(find, gles, version)) {
            error = "the GL context gives no version it can be told by";
            return false;
        }
        if (gles ? version < 30 : version < 33) {
            error = std::string("OpenGL ") + (gles ? "ES 3.0" : "3.3") + " is needed, the context has " +
                    std::to_string(version / 10) + "." + std::to_string(version % 10);
            return false;
        }
        if (std::string missing; !gl::LoadGl(find, gles, missing)) {
            error = "the GL driver lacks " + missing;
            return false;
        }
        auto text = [](GLenum name) {
            const GLubyte* s = gl::glGetString(name);
            return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
        };
        Description = std::string(gles ? "OpenGL ES 3.0" : "OpenGL 3.3 core") + " (" + text(GL_VERSION) +
                      ", " + text(GL_RENDERER) + ")";
        // The mesh programs wait for the first frame that has a mesh to draw: a start's first screens
        // are all UI, and a software GL compiles the twelve of them in a few milliseconds.
        if (!Programs.BuildUi(gles, error)) return false;
        Resources.Init();
        Scene.Init();
        UiDraw.Init();

        GLenum glError = gl::glGetError();
        if (glError != GL_NO_ERROR) {
            error = "GL error " + std::to_string(glError) + " while setting up the renderer";
            return false;
        }
        return true;
    }
};

namespace {
// Whether any object holds a mesh to draw, plain or skinned, drawn or not this frame.
bool HasMeshes(Engine& engine) {
    for (const auto& object : engine.Objects())
        for (const auto& component : object->Components())
            if (dynamic_cast<const MeshRenderer*>(component.get()) ||
                dynamic_cast<const SkinnedMeshRenderer*>(component.get()))
                return true;
    return false;
}
} // namespace

GlRenderer::GlRenderer() : state_(std::make_unique<State>()) {}
GlRenderer::~GlRenderer() = default;

std::unique_ptr<GlRenderer> GlRenderer::Create(GlProcedureFinder find, std::string& error) {
    std::unique_ptr<GlRenderer> renderer(new GlRenderer());
    if (!renderer->state_->Init(find, error)) return nullptr;
    return renderer;
}

void GlRenderer::Render(Engine& engine) {
    State& s = *state_;
    s.Stats = RenderStats{};
    if (s.Width <= 0 || s.Height <= 0) {
        Vec2 screen = engine.Input().ScreenSize();
        s.Width = static_cast<int>(screen.x);
        s.Height = static_cast<int>(screen.y);
    }
    if (!s.Programs.MeshBuilt() && !s.MeshFailed && HasMeshes(engine)) {
        std::string error;
        if (!s.Programs.BuildMesh(error)) {
            s.MeshFailed = true;
            Log::Error("GlRenderer",
                       "The renderer cannot build its mesh shaders (" + error + "); no mesh is drawn");
        }
    }
    // Before anything is written into storage that earlier frames read.
    s.Fences.Begin();
    s.Resources.BeginFrame();
    s.Scene.Draw(engine, s.Width, s.Height);
    s.UiDraw.Draw(engine, s.Ui, s.Width, s.Height);
    s.Fences.End();
#ifndef NDEBUG
    static bool reported = false;
    if (GLenum e = gl::glGetError(); e != GL_NO_ERROR && !reported) {
        reported = true;
        Log::Error("GlRenderer", "GL error " + std::to_string(e) + " while rendering a frame");
    }
#endif
}

void GlRenderer::SetFramebufferSize(int width, int height) {
    state_->Width = std::max(width, 0);
    state_->Height = std::max(height, 0);
}

Vec2 GlRenderer::FramebufferSize() const {
    return {static_cast<float>(state_->Width), static_cast<float>(state_->Height)};
}

void GlRenderer::SetUiSource(UiSource source) {
    state_->Ui = std::move(source);
}

const RenderStats& GlRenderer::LastFrameStats() const {
    return state_->Stats;
}

void GlRenderer::RecordDraws(bool on) {
    state_->Scene.RecordDraws(on);
}

const std::vector<RecordedDraw>& GlRenderer::LastFrameDraws() const {
    return state_->Scene.Recorded();
}

bool GlRenderer::ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) const {
    width = state_->Width;
    height = state_->Height;
    if (width <= 0 || height <= 0) return false;
    size_t row = static_cast<size_t>(width) * 4;
    rgba.resize(row * static_cast<size_t>(height));
    gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL's first row is the bottom one.
    for (size_t top = 0, bottom = static_cast<size_t>(height) - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(rgba.begin() + static_cast<std::ptrdiff_t>(top * row),
                         rgba.begin() + static_cast<std::ptrdiff_t>((top + 1) * row),
                         rgba.begin() + static_cast<std::ptrdiff_t>(bottom * row));
    return true;
}

void GlRenderer::Finish() const {
    gl::glFinish();
}

const std::string& GlRenderer::Description() const {
    return state_->Description;
}

bool GlRenderer::IsGles() const {
    return state_->Programs.Gles;
}

bool GlRenderer::MeshShadersBuilt() const {
    return state_->Programs.MeshBuilt();
}

} // namespace engine
