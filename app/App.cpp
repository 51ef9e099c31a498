#include "app/App.h"

#include "app/Driver.h"
#include "content/Scenes.h"
#include "content/monetisation/Ads.h"
#include "content/store/StorePopups.h"
#include "content/ui/SaveNotice.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/app/Application.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/MemoryKeyValueStore.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/nav/Navigation.h"
#include "engine/net/HttpClient.h"
#include "engine/physics/CollisionWorld.h"
#include "engine/prefs/SqliteKeyValueStore.h"
#include "engine/render/GlRenderer.h"
#include "engine/ui/UiSystem.h"
#include "game/common/Prefs.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <string_view>
#include <thread>

namespace app {
namespace {
// The stop signal that arrived, or 0; a lock-free atomic is all a handler may touch.
std::atomic<int> signalled{0};
static_assert(std::atomic<int>::is_always_lock_free);
extern "C" void OnSignal(int signal) {
    signalled = signal;
}

// The player's last choice of full screen (1) or a window (0); anything else stored there is no choice.
std::optional<bool> StoredFullScreen(const engine::KeyValueStore& store) {
    const int value = store.GetInt(App::FullScreenKey, -1);
    if (value == 0 || value == 1) return value == 1;
    return std::nullopt;
}
} // namespace

App::App(Options options) : options_(std::move(options)) {}

App::~App() {
    Stop();
}

bool App::Start() {
    if (started_) return true;
    started_ = true;
    if (!options_.DataDir.empty()) engine::Application::SetDataDirectory(options_.DataDir);
    if (options_.Offline) engine::Application::SetNetworkOverride(false);
    if (!options_.Script.empty()) {
        // A script meets the same street at every run: the same civilians walking the same ways.
        std::uint32_t seed = 1;
        if (const char* text = std::getenv("LONGSHOT_SEED"); text && *text) {
            unsigned long value = std::strtoul(text, nullptr, 10);
            seed = static_cast<std::uint32_t>(value);
        }
        engine::Random::Seed(seed);
    }
    if (options_.Headless) {
        // Nothing outside the process is touched by a headless run.
        engine::Application::SetUrlOpener(
            [](const std::string& url) { engine::Log::Info("App", "Open URL (headless): " + url); });
    }

    engine_ = std::make_unique<engine::Engine>();
    engine_->Input().SetScreenSize({static_cast<float>(options_.Width), static_cast<float>(options_.Height)});
    if (options_.InMemoryPrefs)
        engine_->SetPrefs(std::make_shared<engine::MemoryKeyValueStore>());
    else
        // A first start's file is made beside it: the first frame does not wait for the disk.
        engine_->SetPrefs(engine::SqliteKeyValueStore::OpenForStart(engine::Application::DataDirectory() /
                                                                    "prefs.sqlite3"));
    engine_->Build([this] { content::ui::MakeSaveNotice(*engine_); });

    auto* ui = engine_->AddSystem<engine::UiSystem>();
    engine_->AddSystem<engine::AudioSystem>();
    engine_->AddSystem<engine::CollisionWorld>();
    // Simulated in this order after the behaviours: agents move the bodies, animators pose them, and the
    // bone palettes follow the pose of the same step.
    engine_->AddSystem<engine::NavigationSystem>()->SetCacheFolder(engine::Application::DataDirectory() /
                                                                   "navmesh-cache");
    engine_->AddSystem<engine::AnimationSystem>();
    content::AddSandboxStore(*engine_);
    content::AddSandboxAds(*engine_);
    engine_->AddSystem<engine::net::HttpClient>();
    if (options_.Headless) engine::Audio::SetBackend(engine::CreateAudioBackend(false));
    if (!options_.Headless) {
        const bool fullScreen = StoredFullScreen(engine_->Prefs()).value_or(false);
        engine::PlatformOptions po;
        po.Width = options_.Width; // the windowed size, full screen or not
        po.Height = options_.Height;
        po.FullScreen = fullScreen;
        // The rest of the start and the first frame's UI are made while the renderer sets up.
        po.RendererSetUpInBackground = true;
        std::string error;
        if (!platform_) platform_ = engine::CreateSdlPlatform(po, error);
        if (!platform_) {
            engine::Log::Error(
                "App", "No window could be opened (" + error +
                           "); run with --headless, or with SDL_VIDEODRIVER=offscreen for an offscreen one");
            return false;
        }
        // A platform given by the caller opens windowed; one that cannot go full screen says so once.
        if (fullScreen && !platform_->FullScreen()) platform_->SetFullScreen(true);
        platform_->Attach(*engine_);
        if (auto* gl = dynamic_cast<engine::GlRenderer*>(engine_->Renderer()))
            gl->SetUiSource([ui](engine::Engine& e, engine::Vec2 px) { return ui->BuildDrawList(e, px); });
        // Once video is up, so that the worker's audio start-up never runs beside SDL's video start-up.
        engine::Audio::SetBackend(std::make_unique<engine::DeviceOpeningAudioBackend>());
    }

    content::RegisterAll(*engine_);
    startWrites_.emplace(engine_->Prefs());
    engine_->LoadSceneNow(content::LoadingScene);
    return true;
}

void App::StepFixed() {
    Frame(FixedStep);
}

bool App::Frame(double realDeltaSeconds) {
    bool open = true;
    if (platform_) {
        open = platform_->PumpEvents(*engine_);
        if (platform_->Paused() != paused_) {
            paused_ = platform_->Paused();
            engine_->SetPaused(paused_);
        }
        if (paused_) {
            // Nothing moves and nothing is shown while away; sleep until the system has news.
            if (open) platform_->WaitEvents(PausedWait);
            return open;
        }
    }
    // A step that built a scene draws nothing; presenting then would show an undrawn buffer.
    const bool drawn = engine_->Step(realDeltaSeconds);
    startWrites_.reset();
    if (platform_ && drawn) platform_->Present();
    if (platform_ && platform_->Failed()) {
        failed_ = true;
        return false;
    }
    // The window's own key: it works over an ad too.
    if (platform_ && engine_->Input().GetKeyDownUnfiltered(engine::Key::F11)) ToggleFullScreen();
    return open;
}

void App::ToggleFullScreen() {
    const bool on = !platform_->FullScreen();
    if (!platform_->SetFullScreen(on)) return; // the window stays as it is, and so does the choice
    engine::KeyValueStore& store = engine_->Prefs();
    // Something this game cannot read there is kept beside the key before the choice replaces it.
    if (!game::KeepAsideIfNot(store, FullScreenKey, game::StoredType::Int) && store.HasKey(FullScreenKey) &&
        !StoredFullScreen(store))
        game::KeepAside(store, FullScreenKey, std::to_string(store.GetInt(FullScreenKey)));
    store.SetInt(FullScreenKey, on ? 1 : 0);
}

int App::StopSignal() {
    return signalled.load();
}

int App::Run(std::ostream& out, std::ostream& err) {
    // Before the start, so that a signal during it is seen at the first frame, not fatal in the middle.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    if (!Start()) return 1;
    int code = 0;
    if (!options_.Script.empty()) {
        std::ifstream file(options_.Script);
        if (!file) {
            err << "cannot read script " << options_.Script.string() << "\n";
            code = 1;
        } else {
            Driver driver(*this, out, err);
            code = driver.Run(file);
        }
    } else {
        code = RunLoop(out);
    }
    Stop();
    return failed_ ? 1 : code;
}

int App::RunLoop(std::ostream& out) {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    int frames = 0;
    // Start-up measurements time the process from exec to this line.
    const char* report = std::getenv("LONGSHOT_REPORT_FIRST_FRAME");
    bool reportFirstFrame = report && *report && std::string_view(report) != "0";
    while (!engine::Application::QuitRequested() && !StopSignal()) {
        if (options_.Frames >= 0 && frames >= options_.Frames) break;
        int fps = engine::Application::TargetFrameRate();
        double target = fps > 0 ? 1.0 / fps : (options_.Headless ? FixedStep : 0.0);
        if (options_.Headless && options_.Frames >= 0) {
            Frame(FixedStep); // counted frames run as fast as they can
        } else {
            if (target > 0) {
                auto next =
                    last + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(target));
                std::this_thread::sleep_until(next);
            }
            auto now = Clock::now();
            double dt = std::chrono::duration<double>(now - last).count();
            last = now;
            if (!Frame(options_.Headless ? FixedStep : dt)) break;
            // The time spent away is no frame's time.
            if (paused_) last = Clock::now();
        }
        ++frames;
        if (frames == 1 && reportFirstFrame) out << "first frame" << std::endl;
    }
    return 0;
}

void App::Stop() {
    if (!started_ || stopped_) return;
    stopped_ = true;
    startWrites_.reset(); // a run that stops before its first frame
    engine_->Shutdown();
    engine_->Prefs().Save();
    engine_.reset();
    // The mixer closes while SDL is still up, before the platform quits it.
    engine::Audio::SetBackend(nullptr);
    platform_.reset();
}

} // namespace app
