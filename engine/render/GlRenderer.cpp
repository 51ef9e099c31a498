#include "engine/render/GlRenderer.h"

#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/render/internal/GlApi.h"
#include "engine/render/internal/GlResources.h"
#include "engine/render/internal/GlScenePass.h"
#include "engine/render/internal/GlShaders.h"
#include "engine/render/internal/GlUiPass.h"
#include "engine/ui/DrawList.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <future>
#include <system_error>
#include <thread>

namespace engine {

// The frame's orchestration: shaders, the GPU cache and the two passes, in that order of construction
// (and the reverse of destruction, while the context is still current).
struct GlRenderer::State {
    std::string Description;
    bool Gles = false;
    int Width = 0, Height = 0;
    GlRenderer::UiSource Ui;
    // Declared above the cache and the passes because they are constructed with a reference to it.
    RenderStats Stats;

    gl::ShaderPrograms Programs;
    bool MeshFailed = false; // the mesh programs did not build: not tried again
    gl::FrameFences Fences;
    gl::GpuResources Resources{Stats};
    gl::ScenePass Scene{Programs, Resources, Stats};
    gl::UiPass UiDraw{Programs, Resources, Stats};

    // The set-up on a worker (CreateInBackground). Until WaitForSetUp has joined it, the worker alone
    // touches the GL objects above and the stats; the calling thread only the size and the UI source.
    std::unique_ptr<GlSetUpWorker> Worker;
    GlContextLoan Loan;
    bool Pending = false;  // a worker was started and not yet joined
    bool OnWorker = false; // the set-up ran there
    bool Ready = true;     // false once a set-up failed
    std::string SetUpError;
    // A picture like the glyph atlas (linear filtering, edges clamped, a power of two across), which
    // the set-up's first draw samples so that the driver's code for it serves the atlas too.
    Texture WarmUpTexture;

    // Whether the context can run the renderer, and what it is; looks its GL functions up.
    bool Check(GlProcedureFinder find, std::string& error) {
        int version = 0;
        if (!gl::ReadGlVersion(find, Gles, version)) {
            error = "the GL context gives no version it can be told by";
            return false;
        }
        if (Gles ? version < 30 : version < 33) {
            error = std::string("OpenGL ") + (Gles ? "ES 3.0" : "3.3") + " is needed, the context has " +
                    std::to_string(version / 10) + "." + std::to_string(version % 10);
            return false;
        }
        if (std::string missing; !gl::LoadGl(find, Gles, missing)) {
            error = "the GL driver lacks " + missing;
            return false;
        }
        auto text = [](GLenum name) {
            const GLubyte* s = gl::glGetString(name);
            return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
        };
        Description = std::string(Gles ? "OpenGL ES 3.0" : "OpenGL 3.3 core") + " (" + text(GL_VERSION) +
                      ", " + text(GL_RENDERER) + ")";
        return true;
    }

    bool SetUp(std::string& error) {
        // The mesh programs wait for the first frame that has a mesh to draw: a start's first screens
        // are all UI, and a software GL compiles the twelve of them in a few milliseconds.
        if (!Programs.BuildUi(Gles, error)) return false;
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

    // Joins the worker and binds the context here; the set-up itself when the worker could not.
    bool Wait() {
        if (!Pending) return Ready;
        Pending = false;
        Worker.reset(); // joins it
        if (!Loan.Bind()) {
            Ready = false;
            SetUpError = "the GL context cannot be made current again";
        } else if (!OnWorker) {
            Ready = SetUp(SetUpError);
        }
        if (!Ready)
            Log::Error("GlRenderer",
                       "The renderer could not be set up (" + SetUpError + "); nothing is drawn");
        return Ready;
    }

    // A frame of one invisible UI triangle (no alpha, blended) through the UI pass, with its state and
    // vertex layout, into the pixel at the framebuffer's corner. A software GL (Mesa's llvmpipe)
    // generates the code for a program and that state at the first draw that uses them, for the context
    // that draws: done here, the first frame's UI draw finds it ready.
    void WarmUp() {
        WarmUpTexture.Width = WarmUpTexture.Height = 4;
        WarmUpTexture.Rgba.assign(4 * 4 * 4, 0xFF);
        WarmUpTexture.Smooth = true;
        UiDrawList list;
        list.Vertices = {{{0, 0}, {0, 0}, 0}, {{2, 0}, {1, 0}, 0}, {{0, 2}, {0, 1}, 0}};
        list.Indices = {0, 1, 2};
        list.Commands.push_back({&WarmUpTexture, 0, 3, false, {}});
        Fences.Begin();
        UiDraw.Draw(&list, 1, 1);
        Fences.End();
    }
};

namespace {
// A new thread's malloc arena (glibc's) grows by what each allocation lacks, a system call each time,
// and the driver's compiler and code generator allocate thousands of small blocks: on a fresh worker
// that made the set-up half as slow again as on the main thread. Grown once by about what the set-up
// holds (8 MB with llvmpipe) and freed at once, the arena has the room ready (the platform's trim
// threshold keeps it from shrinking back).
void ReserveThreadHeap() {
#ifdef __GLIBC__
    constexpr std::size_t Blocks = 96, BlockBytes = 120 << 10; // under malloc's threshold for mmap
    void* volatile blocks[Blocks]; // volatile: a malloc freed unused may be left out by the compiler
    for (std::size_t i = 0; i < Blocks; ++i)
        blocks[i] = std::malloc(BlockBytes);
    for (std::size_t i = 0; i < Blocks; ++i)
        std::free(blocks[i]);
#endif
}

} // namespace

struct GlSetUpWorker::Impl {
    std::promise<std::function<void()>> Job; // null: none comes
    bool Given = false;
    std::thread Thread;

    void Run(std::function<void()> job) {
        Given = true;
        Job.set_value(std::move(job));
    }
};

GlSetUpWorker::GlSetUpWorker() : impl_(std::make_unique<Impl>()) {
    try {
        impl_->Thread = std::thread([job = impl_->Job.get_future()]() mutable {
            ReserveThreadHeap();
            if (std::function<void()> run = job.get()) run();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the job is never run, and the set-up waits for the first use instead.
    }
}

GlSetUpWorker::~GlSetUpWorker() {
    if (!impl_->Given) impl_->Job.set_value(nullptr);
    if (impl_->Thread.joinable()) impl_->Thread.join();
}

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

std::unique_ptr<GlRenderer> GlRenderer::Create(GlProcedureFinder find, std::string& error) {
    std::unique_ptr<GlRenderer> renderer(new GlRenderer());
    if (!renderer->state_->Check(find, error) || !renderer->state_->SetUp(error)) return nullptr;
    return renderer;
}

std::unique_ptr<GlRenderer> GlRenderer::CreateInBackground(GlProcedureFinder find, GlContextLoan loan,
                                                           std::string& error,
                                                           std::unique_ptr<GlSetUpWorker> worker) {
    std::unique_ptr<GlRenderer> renderer(new GlRenderer());
    State& s = *renderer->state_;
    if (!s.Check(find, error)) return nullptr;
    s.Loan = std::move(loan);
    s.Loan.Release();
    s.Pending = true;
    s.Worker = worker ? std::move(worker) : std::make_unique<GlSetUpWorker>();
    s.Worker->impl_->Run([&s] {
        if (!s.Loan.Bind()) return; // the waiting thread sets up instead
        s.OnWorker = true;
        s.Ready = s.SetUp(s.SetUpError);
        if (s.Ready) s.WarmUp();
        s.Loan.Release();
    });
    return renderer;
}

GlRenderer::~GlRenderer() {
    // Its GL objects go with the context, which must be back on this thread for that.
    state_->Wait();
}

bool GlRenderer::WaitForSetUp() {
    return state_->Wait();
}

bool GlRenderer::SetUpFailed() const {
    return !state_->Pending && !state_->Ready;
}

bool GlRenderer::SetUpOnWorker() const {
    return !state_->Pending && state_->OnWorker;
}

void GlRenderer::Render(Engine& engine) {
    State& s = *state_;
    if (s.Width <= 0 || s.Height <= 0) {
        Vec2 screen = engine.Input().ScreenSize();
        s.Width = static_cast<int>(screen.x);
        s.Height = static_cast<int>(screen.y);
    }
    // The UI's list needs no GL: built first, it is made while a set-up in the background finishes.
    const UiDrawList* ui =
        s.Ui ? s.Ui(engine, Vec2(static_cast<float>(s.Width), static_cast<float>(s.Height))) : nullptr;
    if (!WaitForSetUp()) return;
    s.Stats = RenderStats{};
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
    s.UiDraw.Draw(ui, s.Width, s.Height);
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
    // A size of 0 makes the next Render ask the input for the screen size.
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
    if (!state_->Wait()) return false;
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
    if (!state_->Wait()) return;
    gl::glFinish();
}

const std::string& GlRenderer::Description() const {
    return state_->Description;
}

bool GlRenderer::IsGles() const {
    return state_->Gles;
}

bool GlRenderer::MeshShadersBuilt() const {
    return state_->Programs.MeshBuilt();
}

} // namespace engine
