// The windowed platform: an SDL window with a GL context (3.3 core, else GLES 3.0), its events turned
// into the engine's raw input, and the GL renderer drawing into it.
#define SDL_MAIN_HANDLED
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/Platform.h"
#include "engine/render/GlRenderer.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <SDL2/SDL.h>
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#if defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#endif

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace engine {
namespace {

struct ContextAttempt {
    const char* Name;
    int Profile, Major, Minor;
};
constexpr ContextAttempt Attempts[] = {
    {"OpenGL 3.3 core", SDL_GL_CONTEXT_PROFILE_CORE, 3, 3},
    {"OpenGL ES 3.0", SDL_GL_CONTEXT_PROFILE_ES, 3, 0},
};

constexpr std::pair<SDL_Scancode, Key> KeyMap[] = {
    {SDL_SCANCODE_ESCAPE, Key::Back},
    {SDL_SCANCODE_AC_BACK, Key::Back},
    {SDL_SCANCODE_LEFT, Key::Left},
    {SDL_SCANCODE_RIGHT, Key::Right},
    {SDL_SCANCODE_UP, Key::Up},
    {SDL_SCANCODE_DOWN, Key::Down},
    {SDL_SCANCODE_A, Key::A},
    {SDL_SCANCODE_D, Key::D},
    {SDL_SCANCODE_W, Key::W},
    {SDL_SCANCODE_S, Key::S},
    {SDL_SCANCODE_BACKSPACE, Key::Backspace},
    {SDL_SCANCODE_RETURN, Key::Return},
    {SDL_SCANCODE_KP_ENTER, Key::Return},
    {SDL_SCANCODE_SPACE, Key::Space},
    {SDL_SCANCODE_F11, Key::F11},
};

// Notches of a wheel event, away from the player counting up whichever way the system scrolls its pages;
// fractions from smooth wheels and touchpads.
float WheelNotches(const SDL_MouseWheelEvent& wheel) {
#if SDL_VERSION_ATLEAST(2, 0, 18)
    float notches = wheel.preciseY;
    if (notches == 0) notches = static_cast<float>(wheel.y);
#else
    float notches = static_cast<float>(wheel.y);
#endif
    return wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches;
}

bool MapKey(SDL_Scancode code, Key& key) {
    for (const auto& [scancode, mapped] : KeyMap) {
        if (scancode != code) continue;
        key = mapped;
        return true;
    }
    return false;
}

// Mesa's drivers keep some state referenced only from their own globals, so unloading one when the
// last GL window closes loses it (LeakSanitizer reports it), and loading it again takes a while: once
// loaded, a driver stays mapped for the rest of the process.
void KeepGlDriverMapped() {
#if defined(__linux__)
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.ends_with("_dri.so") || name.find("libgallium") != std::string_view::npos)
                static_cast<std::vector<std::string>*>(out)->emplace_back(name);
            return 0;
        },
        &drivers);
    // Outside the walk, which holds the loader's lock. The handles are kept on purpose.
    for (const std::string& d : drivers)
        dlopen(d.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

class SdlPlatform final : public Platform {
public:
    ~SdlPlatform() override {
        if (context_) {
            // A set-up still running in the background holds the context until then.
            if (renderer_) renderer_->WaitForSetUp();
            SDL_GL_MakeCurrent(window_, context_);
            renderer_.reset(); // its GL objects go with the context
            SDL_GL_DeleteContext(context_);
        }
        if (window_) SDL_DestroyWindow(window_);
        if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool Open(const PlatformOptions& options, std::string& error) {
        // Touches are fingers 1.. and the mouse is finger 0: neither may pose as the other.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("SDL video: ") + SDL_GetError();
            return false;
        }
        videoUp_ = true;
        // Started now, its own start is over by the time the context is made.
        std::unique_ptr<GlSetUpWorker> setUpWorker;
        if (options.RendererSetUpInBackground) setUpWorker = std::make_unique<GlSetUpWorker>();
        int width = std::max(options.Width, 1), height = std::max(options.Height, 1);
        std::string tried;
        for (const ContextAttempt& attempt : Attempts) {
            if (options.OnlyGles && attempt.Profile != SDL_GL_CONTEXT_PROFILE_ES) continue;
            SDL_GL_ResetAttributes();
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, attempt.Profile);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, attempt.Major);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, attempt.Minor);
            SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
            SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
            // The pixel format is chosen with the window, so each attempt needs a window of its own.
            Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
            if (options.FullScreen && CanGoFullScreen()) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
            window_ = SDL_CreateWindow("Longshot", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                       height, flags);
            if (!window_) {
                tried += std::string(tried.empty() ? "" : "; ") + attempt.Name + ": " + SDL_GetError();
                continue;
            }
            context_ = SDL_GL_CreateContext(window_);
            if (context_) break;
            tried += std::string(tried.empty() ? "" : "; ") + attempt.Name + ": " + SDL_GetError();
            SDL_DestroyWindow(window_);
            window_ = nullptr;
        }
        if (!context_) {
            error = "no GL context (" + tried + ")";
            return false;
        }
        SDL_GL_MakeCurrent(window_, context_);
        // Never above the size asked for, which SDL would otherwise grow the window to.
        SDL_SetWindowMinimumSize(window_, std::clamp(options.MinWidth, 1, width),
                                 std::clamp(options.MinHeight, 1, height));
        if (options.FullScreen && !CanGoFullScreen()) ReportNoFullScreen();
        KeepGlDriverMapped();
        if (SDL_GL_SetSwapInterval(options.Vsync ? 1 : 0) != 0 && options.Vsync)
            Log::Info("SdlPlatform", std::string("No vsync: ") + SDL_GetError());
#ifdef __GLIBC__
        // The driver allocates and frees its vertex and binning buffers at every draw (Mesa's software
        // rasteriser does, megabytes a frame). With glibc's default trimming each free hands the top of the
        // heap back to the system and the next frame faults it in again, page by page: 4 ms a frame of the
        // main thread for a street with 60 bodies at 1280x720. A game keeps that memory instead (a
        // process-wide setting, so it is made here, where the process takes up GL, before the renderer's
        // set-up, whose worker thread keeps the heap it reserves by it).
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
        if (options.RendererSetUpInBackground) {
            GlContextLoan loan;
            loan.Bind = [window = window_, context = context_] {
                return SDL_GL_MakeCurrent(window, context) == 0;
            };
            loan.Release = [window = window_] { SDL_GL_MakeCurrent(window, nullptr); };
            renderer_ = GlRenderer::CreateInBackground(SDL_GL_GetProcAddress, std::move(loan), error,
                                                       std::move(setUpWorker));
        } else {
            renderer_ = GlRenderer::Create(SDL_GL_GetProcAddress, error);
        }
        if (!renderer_) {
            error = "renderer: " + error;
            return false;
        }
        RefreshSize();
        Log::Info("SdlPlatform", std::string("Video: ") + SDL_GetCurrentVideoDriver() + ", " +
                                     renderer_->Description() + ", " + std::to_string(drawableWidth_) + "x" +
                                     std::to_string(drawableHeight_) + (FullScreen() ? ", full screen" : ""));
        return true;
    }

    void Attach(Engine& engine) override {
        engine_ = &engine;
        engine.SetRenderer(renderer_.get());
        engine.Input().SetScreenSize(DrawableSize());
    }

    bool PumpEvents(Engine& engine) override {
        bool open = true;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_QUIT:
                open = false;
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) break;
                if (mouseHeld_) break;
                mouseHeld_ = true;
                Finger(engine, RawInputEvent::Type::FingerDown, 0, WindowToPixels(e.button.x, e.button.y));
                break;
            case SDL_MOUSEMOTION:
                if (!mouseHeld_ || e.motion.which == SDL_TOUCH_MOUSEID) break;
                Finger(engine, RawInputEvent::Type::FingerMove, 0, WindowToPixels(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID || !mouseHeld_)
                    break;
                mouseHeld_ = false;
                Finger(engine, RawInputEvent::Type::FingerUp, 0, WindowToPixels(e.button.x, e.button.y));
                break;
            case SDL_MOUSEWHEEL: {
                const float notches = WheelNotches(e.wheel);
                if (e.wheel.which == SDL_TOUCH_MOUSEID || notches == 0) break;
                RawInputEvent r{RawInputEvent::Type::Scroll};
                r.Scroll = notches;
                engine.Input().Queue(r);
                break;
            }
            case SDL_FINGERDOWN: {
                int id = FreeFingerId();
                fingers_.emplace_back(e.tfinger.fingerId, id);
                Finger(engine, RawInputEvent::Type::FingerDown, id, TouchToPixels(e.tfinger.x, e.tfinger.y));
                break;
            }
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                auto it = std::find_if(fingers_.begin(), fingers_.end(),
                                       [&](const auto& f) { return f.first == e.tfinger.fingerId; });
                if (it == fingers_.end()) break;
                bool up = e.type == SDL_FINGERUP;
                Finger(engine, up ? RawInputEvent::Type::FingerUp : RawInputEvent::Type::FingerMove,
                       it->second, TouchToPixels(e.tfinger.x, e.tfinger.y));
                if (up) fingers_.erase(it);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                Key key;
                if (e.key.repeat || !MapKey(e.key.keysym.scancode, key)) break;
                RawInputEvent r{e.type == SDL_KEYDOWN ? RawInputEvent::Type::KeyDown
                                                      : RawInputEvent::Type::KeyUp};
                r.KeyCode = key;
                engine.Input().Queue(r);
                break;
            }
            case SDL_TEXTINPUT: {
                RawInputEvent r{RawInputEvent::Type::Text};
                r.Text = e.text.text;
                engine.Input().Queue(r);
                break;
            }
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    FollowSize(engine);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    minimised_ = true;
                    CancelTouches(engine);
                    break;
                case SDL_WINDOWEVENT_HIDDEN:
                    hidden_ = true;
                    CancelTouches(engine);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    minimised_ = false;
                    break;
                case SDL_WINDOWEVENT_SHOWN:
                    // As SDL's own window state: a window shown again is no longer minimised either.
                    hidden_ = minimised_ = false;
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    CancelTouches(engine);
                    break;
                default:
                    break;
                }
                break;
            case SDL_APP_WILLENTERBACKGROUND:
            case SDL_APP_DIDENTERBACKGROUND:
                background_ = true;
                CancelTouches(engine);
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                background_ = false;
                break;
            default:
                break;
            }
        }
        // The drawable can change without a size event: a window moved to a screen of another pixel
        // density keeps its size in points. Either way the frame about to be drawn has the new size.
        FollowSize(engine);
        return open;
    }

    void Present() override {
        renderer_->WaitForSetUp();
        SDL_GL_SwapWindow(window_);
    }

    bool Failed() const override { return renderer_ && renderer_->SetUpFailed(); }

    bool Screenshot(const std::filesystem::path& file, std::string& error) override {
        if (!engine_) {
            error = "screenshot: the platform is not attached to an engine";
            return false;
        }
        // What a presented frame's back buffer holds is undefined, so the last frame is drawn again:
        // nothing has changed since, so it comes out the same.
        renderer_->WaitForSetUp();
        SDL_GL_MakeCurrent(window_, context_);
        renderer_->Render(*engine_);
        int w = 0, h = 0;
        if (!renderer_->ReadPixels(pixels_, w, h)) {
            error = "screenshot: the framebuffer is empty";
            return false;
        }
        for (size_t i = 3; i < pixels_.size(); i += 4)
            pixels_[i] = 255;
        if (!stbi_write_png(file.string().c_str(), w, h, 4, pixels_.data(), w * 4)) {
            error = "screenshot: cannot write " + file.string();
            return false;
        }
        return true;
    }

    bool Paused() const override { return minimised_ || hidden_ || background_; }

    bool WaitEvents(double maxSeconds) override {
        int ms = static_cast<int>(std::clamp(maxSeconds, 0.0, 10.0) * 1000.0);
        bool waiting = SDL_WaitEventTimeout(nullptr, ms) == 1;
#if SDL_VERSION_ATLEAST(2, 26, 0)
        // The wait leaves SDL's poll marker in the queue; the next pump would stop at it and leave
        // whatever came after it for the frame after.
        SDL_FlushEvent(SDL_POLLSENTINEL);
#endif
        return waiting;
    }

    bool SetFullScreen(bool on) override {
        if (on == FullScreen()) return true;
        if (!CanGoFullScreen()) {
            ReportNoFullScreen();
            return false;
        }
        if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
            if (!fullScreenFailed_)
                Log::Warning("SdlPlatform", std::string("The window cannot go ") +
                                                (on ? "full screen" : "back to a window") + ": " +
                                                SDL_GetError());
            fullScreenFailed_ = true;
            return false;
        }
        return FullScreen() == on;
    }

    bool FullScreen() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

private:
    // An offscreen surface keeps the size it was made with: "full screen" there would draw a frame larger
    // than what is kept of it.
    static bool CanGoFullScreen() {
        const char* driver = SDL_GetCurrentVideoDriver();
        std::string_view name = driver ? driver : "";
        return name != "offscreen" && name != "dummy";
    }

    void ReportNoFullScreen() {
        if (fullScreenFailed_) return;
        fullScreenFailed_ = true;
        const char* driver = SDL_GetCurrentVideoDriver();
        Log::Info("SdlPlatform", std::string("No full screen with the ") + (driver ? driver : "current") +
                                     " video driver: the window keeps its size");
    }

    // Takes up the window's current size, when it changed: the renderer's framebuffer, the pointer's
    // scale and the input's screen size (which every canvas lays out for) move together.
    void FollowSize(Engine& engine) {
        int ww = 0, wh = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        if (ww == windowWidth_ && wh == windowHeight_ && dw == drawableWidth_ && dh == drawableHeight_) return;
        RefreshSize();
        engine.Input().SetScreenSize(DrawableSize());
    }

    void RefreshSize() {
        SDL_GetWindowSize(window_, &windowWidth_, &windowHeight_);
        SDL_GL_GetDrawableSize(window_, &drawableWidth_, &drawableHeight_);
        renderer_->SetFramebufferSize(drawableWidth_, drawableHeight_);
    }

    Vec2 DrawableSize() const {
        return {static_cast<float>(drawableWidth_), static_cast<float>(drawableHeight_)};
    }

    // Window coordinates (points, from the top) to framebuffer pixels from the bottom-left.
    Vec2 WindowToPixels(int x, int y) const {
        float sx =
            windowWidth_ > 0 ? static_cast<float>(drawableWidth_) / static_cast<float>(windowWidth_) : 1;
        float sy =
            windowHeight_ > 0 ? static_cast<float>(drawableHeight_) / static_cast<float>(windowHeight_) : 1;
        return {static_cast<float>(x) * sx,
                static_cast<float>(drawableHeight_ - 1) - static_cast<float>(y) * sy};
    }

    // Touch coordinates (0..1 across the window, from the top) to framebuffer pixels from the bottom-left.
    Vec2 TouchToPixels(float x, float y) const {
        return {x * static_cast<float>(drawableWidth_), (1.0f - y) * static_cast<float>(drawableHeight_)};
    }

    int FreeFingerId() const {
        for (int id = 1;; ++id)
            if (std::none_of(fingers_.begin(), fingers_.end(), [&](const auto& f) { return f.second == id; }))
                return id;
    }

    static void Finger(Engine& engine, RawInputEvent::Type type, int finger, Vec2 position) {
        RawInputEvent r{type};
        r.Finger = finger;
        r.Position = position;
        engine.Input().Queue(r);
    }

    // Held touches will not see their ends once the window is away.
    void CancelTouches(Engine& engine) {
        if (mouseHeld_) Finger(engine, RawInputEvent::Type::FingerCancel, 0, {0, 0});
        mouseHeld_ = false;
        for (const auto& f : fingers_)
            Finger(engine, RawInputEvent::Type::FingerCancel, f.second, {0, 0});
        fingers_.clear();
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool videoUp_ = false;
    std::unique_ptr<GlRenderer> renderer_;
    Engine* engine_ = nullptr;
    int windowWidth_ = 0, windowHeight_ = 0, drawableWidth_ = 0, drawableHeight_ = 0;
    bool mouseHeld_ = false;
    bool fullScreenFailed_ = false; // said once
    bool minimised_ = false, hidden_ = false, background_ = false; // each pauses the game
    std::vector<std::pair<SDL_FingerID, int>> fingers_;            // SDL's finger to ours
    std::vector<std::uint8_t> pixels_;
};

} // namespace

std::unique_ptr<Platform> CreateSdlPlatform(const PlatformOptions& options, std::string& error) {
    auto platform = std::make_unique<SdlPlatform>();
    if (!platform->Open(options, error)) return nullptr;
    return platform;
}

} // namespace engine
