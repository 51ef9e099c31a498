// A platform backend: the window (or offscreen surface), its input, rendering and audio. Headless runs
// have none; the windowed one is made by CreateSdlPlatform.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace engine {

class Engine;
class FrameRenderer;

struct PlatformOptions {
    // The window's size; with FullScreen, the size it takes when it leaves full screen.
    int Width = 1280;
    int Height = 720;
    // The smallest the player can make the window by dragging its edges, never more than the size
    // asked for above.
    int MinWidth = 800;
    int MinHeight = 450;
    bool FullScreen = false; // full screen on the desktop from the start, where windows can be
    bool Audio = true;       // false: the silent audio backend
    bool Vsync = true;
    bool OnlyGles = false; // skip desktop GL and ask for OpenGL ES 3.0 straight away, as on phones
    // The renderer's costly set-up (its UI shader, the driver's code for the first UI draw) runs on a
    // worker thread that borrows the GL context until the first frame draws, so that the caller's own
    // start runs beside it (GlRenderer::CreateInBackground). Meanwhile the context is current on no
    // thread of the caller's: only the platform and its renderer touch it.
    bool RendererSetUpInBackground = false;
};

class Platform {
public:
    virtual ~Platform() = default;
    // Connects to the engine: sets its renderer, screen size and audio backend. The renderer belongs to
    // the platform, so the engine must not step once the platform is gone.
    virtual void Attach(Engine& engine) = 0;
    // Feeds this frame's input to the engine's input queue; false when the window was closed.
    virtual bool PumpEvents(Engine& engine) = 0;
    // Shows the drawn frame (after the frame step rendered it).
    virtual void Present() = 0;
    // True once the window can show nothing, its renderer having failed to set up in the background
    // (logged): its owner stops, as when a start fails.
    virtual bool Failed() const { return false; }
    // Writes the last drawn frame as PNG; false with a reason when it cannot.
    virtual bool Screenshot(const std::filesystem::path& file, std::string& error) = 0;
    // True while the game is away: the window minimised or hidden, or (on phones) the app in the
    // background. Updated by PumpEvents. While away the game neither steps nor draws.
    virtual bool Paused() const { return false; }
    // Sleeps until an event is waiting or `maxSeconds` have passed, without taking the event (the next
    // PumpEvents does). True when one is waiting. For the paused loop, which must not spin.
    virtual bool WaitEvents(double /*maxSeconds*/) { return false; }
    // Full screen on the desktop (at the desktop's own resolution) or back to the window. True when the
    // window is now in the state asked for; false, with nothing changed, where it cannot be (no windows on
    // this system, an offscreen surface): that is logged once. The new size reaches the renderer and the
    // input's screen size at a following PumpEvents, as any other resize.
    virtual bool SetFullScreen(bool /*on*/) { return false; }
    virtual bool FullScreen() const { return false; }
};

// Opens a window (or, with SDL_VIDEODRIVER=offscreen, an offscreen surface) with a GL context;
// null with `error` set when no display or GL is available. Its renderer is a GlRenderer: after Attach,
// dynamic_cast the engine's Renderer() to reach it (UI source, statistics, pixels).
std::unique_ptr<Platform> CreateSdlPlatform(const PlatformOptions& options, std::string& error);

} // namespace engine
