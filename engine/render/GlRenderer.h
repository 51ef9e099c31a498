// The OpenGL renderer (GL 3.3 core or GLES 3.0): every enabled camera in ascending depth (meshes and
// skinned meshes, skinned on the GPU), then the UI over them. It needs its GL context current on the calling
// thread for its whole life.
#pragma once

#include "engine/core/Engine.h"
#include "engine/render/Render.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct UiDrawList;

// What the last Render call did.
struct RenderStats {
    int Cameras = 0;        // cameras that drew
    int DrawCalls3D = 0;    // mesh draw calls, every camera together
    int UiDrawCalls = 0;    // draw calls of the UI pass
    int MeshesDrawn = 0;    // mesh and skinned mesh renderers drawn, every camera together
    int MeshesCulled = 0;   // mesh and skinned mesh renderers a camera skipped as outside its view
    int MeshesOccluded = 0; // of those in a view, the ones skipped as hidden from the camera's eye
    int Triangles = 0;      // 3D triangles submitted
    int MeshUploads = 0;    // meshes and skins' bind meshes copied to the GPU (first use, changed Version)
    int TextureUploads = 0; // textures copied to the GPU (first use or a changed Version)
    int PaletteUploads = 0; // bone palettes of skinned renderers copied to the GPU (a changed pose)
    // What the frame had the driver make: GL objects (buffers, vertex arrays, textures) and storage for
    // them (a new or grown buffer, the fresh storage of a re-uploaded mesh, a texture of a new size). A
    // steady frame makes none: what it streams goes into storage made before.
    int GpuAllocations = 0;
    std::size_t GpuAllocatedBytes = 0; // the buffer and texture storage among them
};

// One mesh or skinned mesh renderer's draw, in the order the frame drew them (for tests and tools).
struct RecordedDraw {
    enum Kinds : std::uint8_t { Opaque, Backdrop, Transparent };
    int Camera = 0;   // index among the cameras that drew, in drawing order
    std::string Name; // the renderer's object
    Kinds Kind = Opaque;
};

// Lends the renderer's GL context to a worker thread and back. Bind makes the context current on the
// calling thread (false when it cannot be current there); Release lets go of it on the calling thread.
struct GlContextLoan {
    std::function<bool()> Bind;
    std::function<void()> Release;
};

// The worker thread of a set-up in the background, started ahead of it: made before the GL context
// exists, it has its own start (the thread, a heap for the driver's compiler) behind it by the time the
// context is lent. Given to CreateInBackground, or destroyed unused.
class GlSetUpWorker {
public:
    GlSetUpWorker();
    ~GlSetUpWorker();
    GlSetUpWorker(const GlSetUpWorker&) = delete;
    GlSetUpWorker& operator=(const GlSetUpWorker&) = delete;

private:
    friend class GlRenderer;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class GlRenderer final : public FrameRenderer {
public:
    // Gives the UI to draw over the cameras' picture for a screen of that many pixels; null draws none.
    // The list must stay unchanged until Render returns.
    using UiSource = std::function<const UiDrawList*(Engine& engine, Vec2 screenPixels)>;

    // Compiles the UI shader for the context current now; null with `error` set when that fails. The mesh
    // shaders are compiled by the first Render that finds an object with a mesh renderer (plain or
    // skinned): until then a frame draws cameras' backgrounds and the UI only.
    // `find` looks the context's GL functions up by name (SDL_GL_GetProcAddress).
    using GlProcedureFinder = void* (*)(const char* name);
    static std::unique_ptr<GlRenderer> Create(GlProcedureFinder find, std::string& error);
    // As Create, for the context current now, but what costs (the UI shader's compile, the driver's code
    // for the UI pass's first draw) is done by a worker thread that borrows the context meanwhile, so the
    // caller's start goes on beside it. The context is released on the calling thread before this
    // returns: that thread makes no GL call of its own until WaitForSetUp has it back (Render, ReadPixels
    // and Finish wait first). Null with `error` set only when the context is not GL 3.3 or GLES 3.0 or
    // lacks a function; a context the worker cannot bind is set up on the waiting thread instead. The
    // worker is `worker` when one is given, else a thread started now.
    static std::unique_ptr<GlRenderer> CreateInBackground(GlProcedureFinder find, GlContextLoan loan,
                                                          std::string& error,
                                                          std::unique_ptr<GlSetUpWorker> worker = nullptr);
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    void Render(Engine& engine) override;

    // Size of the framebuffer drawn into, in pixels; the platform keeps it up to date.
    void SetFramebufferSize(int width, int height);
    Vec2 FramebufferSize() const;
    void SetUiSource(UiSource source);

    const RenderStats& LastFrameStats() const;
    // While on, each frame records its draws (costing a string each); off, the list stays empty.
    void RecordDraws(bool on);
    const std::vector<RecordedDraw>& LastFrameDraws() const;
    // The framebuffer as RGBA8 rows, the first row at the top; false (and nothing read) when the
    // framebuffer is empty.
    bool ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) const;
    // Returns once the GPU has done every command given so far (for timing).
    void Finish() const;
    // "OpenGL 3.3 core" or "OpenGL ES 3.0", then the driver's own version and renderer text.
    const std::string& Description() const;
    bool IsGles() const;
    // Whether the mesh shaders are compiled yet.
    bool MeshShadersBuilt() const;
    // Returns once a set-up begun by CreateInBackground is over, with the context bound to this thread
    // again: false when it failed (logged once; nothing is drawn then). At once for a renderer made by
    // Create. The owner of the context calls it before using the context itself.
    bool WaitForSetUp();
    // Whether the set-up ran on a worker thread (false: on the thread that made or waited for it).
    bool SetUpOnWorker() const;
    // Whether a set-up is over and failed, without waiting for one under way: the owner then stops, as
    // it would have had Create failed.
    bool SetUpFailed() const;

private:
    struct State;
    GlRenderer();
    std::unique_ptr<State> state_;
};

} // namespace engine
