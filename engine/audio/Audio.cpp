#include "engine/audio/Audio.h"

#include "engine/audio/Mixer.h"
#include "engine/core/Log.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace engine {
namespace {

float ClampVolume(float volume) {
    // NaN counts as silence rather than propagating into the mixer.
    if (!(volume > 0)) return 0;
    return std::min(volume, 1.0f);
}

bool Playable(const std::shared_ptr<const AudioClip>& clip) {
    if (!clip) {
        Log::Warning("Audio", "play without a clip ignored");
        return false;
    }
    if (clip->SampleCount() == 0) {
        Log::Warning("Audio", "clip '" + clip->Name() + "' has no samples; not played");
        return false;
    }
    return true;
}

} // namespace

AudioClip::AudioClip(std::string name, std::vector<float> samples, int sampleRate)
    : name_(std::move(name)), sampleRate_(sampleRate > 0 ? sampleRate : DefaultSampleRate),
      sampleCount_(samples.size()), samples_(std::move(samples)), ready_(true) {}

AudioClip::AudioClip(std::string name, size_t sampleCount, Synthesiser synthesise, int sampleRate)
    : name_(std::move(name)), sampleRate_(sampleRate > 0 ? sampleRate : DefaultSampleRate),
      sampleCount_(sampleCount), synthesise_(std::move(synthesise)) {
    // With nothing to call, the promised count is filled with silence, so a lazy clip without a
    // function behaves like a finished one.
    if (!synthesise_) {
        samples_.assign(sampleCount_, 0.0f);
        ready_ = true;
    }
}

AudioClip::~AudioClip() {
    // The worker uses this clip through a raw pointer, so the clip must outlive it; destroying a
    // std::thread that is still joinable would also end the program.
    if (worker_.joinable()) worker_.join();
}

void AudioClip::Synthesise() const {
    // Runs without the mutex, as synthesis may take long and others must be able to see that the
    // work is claimed. The claimed_ flag keeps a second thread from getting here.
    std::vector<float> made = synthesise_();
    // The count given at construction is binding: for 1000 promised samples, 900 made ones get 100
    // zeros and 1100 lose the last 100.
    made.resize(sampleCount_, 0.0f);
    std::lock_guard lock(mutex_);
    samples_ = std::move(made);
    synthesise_ = nullptr;
    // Set last, after samples_ is complete: from here readers use the vector without locking, so
    // it must not change again. Storing under the mutex keeps a waiter from checking the flag and
    // then missing the notification.
    ready_.store(true, std::memory_order_release);
    done_.notify_all();
}

const std::vector<float>& AudioClip::Samples() const {
    if (Ready()) return samples_;
    std::unique_lock lock(mutex_);
    // The first caller does the work itself, and must unlock first because Synthesise takes the
    // same mutex.
    if (!claimed_) {
        claimed_ = true;
        lock.unlock();
        Synthesise();
        return samples_;
    }
    // Someone else has claimed the work: wait until it is published. The predicate also covers
    // wake-ups without cause and a result that came before the wait.
    done_.wait(lock, [this] { return Ready(); });
    return samples_;
}

void AudioClip::Prepare() const {
    if (Ready()) return;
    std::lock_guard lock(mutex_);
    if (claimed_) return;
    claimed_ = true;
    // Synthesise needs the mutex only to publish, so the new thread can start while it is still
    // held here. Holding it also covers the write to worker_.
    worker_ = std::thread([this] { Synthesise(); });
}

VoiceId AudioBackend::NextVoiceId() {
    // The counter is shared by the backends that draw ids from here, so their ids do not collide,
    // and the first is 1, which leaves 0 free to mean that nothing was played.
    static VoiceId next = 0;
    return ++next;
}

// ---------------------------------------------------------------------------------------------------------
// Silent backend

VoiceId SilentAudioBackend::Play(std::shared_ptr<const AudioClip> clip, float volume, bool loop) {
    if (!Playable(clip)) return 0;
    VoiceId id = NextVoiceId();
    double duration = clip->Duration();
    voices_.emplace(id, Voice{std::move(clip), duration, ClampVolume(volume), loop});
    return id;
}

void SilentAudioBackend::Stop(VoiceId voice) {
    voices_.erase(voice);
}

void SilentAudioBackend::SetVolume(VoiceId voice, float volume) {
    if (auto it = voices_.find(voice); it != voices_.end()) it->second.Volume = ClampVolume(volume);
}

float SilentAudioBackend::Volume(VoiceId voice) const {
    auto it = voices_.find(voice);
    return it == voices_.end() ? 0.0f : it->second.Volume;
}

bool SilentAudioBackend::IsPlaying(VoiceId voice) const {
    return voices_.contains(voice);
}

void SilentAudioBackend::StopAll() {
    voices_.clear();
}

void SilentAudioBackend::Advance(double seconds) {
    if (!(seconds > 0) || paused_) return;
    for (auto it = voices_.begin(); it != voices_.end();) {
        Voice& v = it->second;
        if (!v.Loop && (v.Remaining -= seconds) <= 0)
            it = voices_.erase(it);
        else
            ++it;
    }
}

std::vector<VoiceId> SilentAudioBackend::Voices() const {
    // Ids grow with every play, so key order is start order.
    std::vector<VoiceId> out;
    out.reserve(voices_.size());
    for (auto& [id, voice] : voices_)
        out.push_back(id);
    return out;
}

std::shared_ptr<const AudioClip> SilentAudioBackend::ClipOf(VoiceId voice) const {
    auto it = voices_.find(voice);
    return it == voices_.end() ? nullptr : it->second.Clip;
}

// ---------------------------------------------------------------------------------------------------------
// SDL audio device backend

namespace {

// SDL's audio device, fed by the game's own Mixer from SDL's callback thread. Every call of the mixer
// is made under one lock, the callback's included; clips that voices let go of are released on the
// main thread (Advance), never on the callback's.
class SdlAudioBackend final : public AudioBackend {
public:
    static std::unique_ptr<SdlAudioBackend> Open(bool refuseSilentDrivers, std::string& error);
    ~SdlAudioBackend() override;

    VoiceId Play(std::shared_ptr<const AudioClip> clip, float volume, bool loop) override;
    void Stop(VoiceId voice) override;
    void SetVolume(VoiceId voice, float volume) override;
    float Volume(VoiceId voice) const override;
    bool IsPlaying(VoiceId voice) const override;
    void StopAll() override;
    // Starts the voices whose clips have become ready and lets go of the clips of ended voices.
    void Advance(double seconds) override;
    std::string Describe() const override { return description_; }
    void SetPaused(bool paused) override {
        std::lock_guard lock(mutex_);
        mixer_->SetPaused(paused);
    }

private:
    // A voice waiting for its clip's samples; the mixer has not got it yet.
    struct Pending {
        VoiceId Voice;
        std::shared_ptr<const AudioClip> Clip;
        float Volume;
        bool Loop;
    };

    SdlAudioBackend() = default;
    static void Callback(void* self, Uint8* stream, int length);
    // Hands a ready clip to the mixer as `voice`; false (with a warning) when it cannot.
    bool Start(VoiceId voice, std::shared_ptr<const AudioClip> clip, float volume, bool loop);
    Pending* PendingOf(VoiceId voice);
    const Pending* PendingOf(VoiceId voice) const;

    static inline std::atomic<bool> open_{false};
    SDL_AudioDeviceID device_ = 0;
    std::string description_;
    mutable std::mutex mutex_;
    std::unique_ptr<Mixer> mixer_;
    std::vector<Pending> pending_;
};

std::unique_ptr<SdlAudioBackend> SdlAudioBackend::Open(bool refuseSilentDrivers, std::string& error) {
    if (open_.exchange(true)) {
        error = "an SDL audio device is open already";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("SDL audio unavailable: ") + SDL_GetError();
        open_ = false;
        return nullptr;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    std::string driverName = driver ? driver : "?";
    if (refuseSilentDrivers && (driverName == "dummy" || driverName == "disk")) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        error = "SDL audio driver '" + driverName + "' has no output";
        open_ = false;
        return nullptr;
    }
    std::unique_ptr<SdlAudioBackend> backend(new SdlAudioBackend());
    // Float stereo at the clips' rate, whatever the device does: SDL converts behind the callback.
    SDL_AudioSpec want{};
    want.freq = AudioClip::DefaultSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioBackend::Callback;
    want.userdata = backend.get();
    SDL_AudioSpec have{};
    backend->mixer_ = std::make_unique<Mixer>(want.freq, want.channels);
    backend->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (backend->device_ == 0) {
        error = std::string("no audio device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        open_ = false;
        return nullptr;
    }
    backend->description_ = "SDL audio (" + driverName + ", " + std::to_string(have.freq) + " Hz, " +
                            std::to_string(have.channels) + " channels)";
    SDL_PauseAudioDevice(backend->device_, 0);
    return backend;
}

SdlAudioBackend::~SdlAudioBackend() {
    // Closing waits for a callback in progress, so the mixer outlives its last use.
    SDL_CloseAudioDevice(device_);
    mixer_.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
}

void SdlAudioBackend::Callback(void* self, Uint8* stream, int length) {
    auto* backend = static_cast<SdlAudioBackend*>(self);
    const std::size_t frames = static_cast<std::size_t>(length) / (sizeof(float) * 2);
    std::lock_guard lock(backend->mutex_);
    backend->mixer_->Mix(reinterpret_cast<float*>(stream), frames);
}

VoiceId SdlAudioBackend::Play(std::shared_ptr<const AudioClip> clip, float volume, bool loop) {
    if (!Playable(clip)) return 0;
    VoiceId voice = NextVoiceId();
    if (!clip->Ready()) {
        clip->Prepare();
        pending_.push_back({voice, std::move(clip), ClampVolume(volume), loop});
        return voice;
    }
    return Start(voice, std::move(clip), volume, loop) ? voice : 0;
}

bool SdlAudioBackend::Start(VoiceId voice, std::shared_ptr<const AudioClip> clip, float volume, bool loop) {
    std::string name = clip->Name();
    bool started = false;
    {
        std::lock_guard lock(mutex_);
        started = mixer_->Start(voice, std::move(clip), volume, loop);
    }
    if (!started) Log::Warning("Audio", "every voice is busy; clip '" + name + "' not played");
    return started;
}

void SdlAudioBackend::Advance(double) {
    {
        std::lock_guard lock(mutex_);
        mixer_->Collect();
    }
    if (pending_.empty()) return;
    // Started in request order; a voice that cannot start is dropped as Play would have refused it.
    std::vector<Pending> waiting;
    for (Pending& p : pending_) {
        if (p.Clip->Ready())
            Start(p.Voice, std::move(p.Clip), p.Volume, p.Loop);
        else
            waiting.push_back(std::move(p));
    }
    pending_ = std::move(waiting);
}

SdlAudioBackend::Pending* SdlAudioBackend::PendingOf(VoiceId voice) {
    for (Pending& p : pending_)
        if (p.Voice == voice) return &p;
    return nullptr;
}

const SdlAudioBackend::Pending* SdlAudioBackend::PendingOf(VoiceId voice) const {
    for (const Pending& p : pending_)
        if (p.Voice == voice) return &p;
    return nullptr;
}

void SdlAudioBackend::Stop(VoiceId voice) {
    std::erase_if(pending_, [voice](const Pending& p) { return p.Voice == voice; });
    std::lock_guard lock(mutex_);
    mixer_->Stop(voice);
}

void SdlAudioBackend::SetVolume(VoiceId voice, float volume) {
    if (Pending* p = PendingOf(voice)) {
        p->Volume = ClampVolume(volume);
        return;
    }
    std::lock_guard lock(mutex_);
    mixer_->SetVolume(voice, volume);
}

float SdlAudioBackend::Volume(VoiceId voice) const {
    if (const Pending* p = PendingOf(voice)) return p->Volume;
    std::lock_guard lock(mutex_);
    return mixer_->Volume(voice);
}

bool SdlAudioBackend::IsPlaying(VoiceId voice) const {
    if (PendingOf(voice)) return true;
    std::lock_guard lock(mutex_);
    return mixer_->IsPlaying(voice);
}

void SdlAudioBackend::StopAll() {
    pending_.clear();
    std::lock_guard lock(mutex_);
    mixer_->StopAll();
}

std::unique_ptr<AudioBackend> OpenBackend(bool wantDevice, bool refuseSilentDrivers, std::string& error) {
    if (!wantDevice) {
        error = "no device asked for";
        return nullptr;
    }
    return SdlAudioBackend::Open(refuseSilentDrivers, error);
}

} // namespace

std::unique_ptr<AudioBackend> OpenSdlAudioBackend(std::string& error) {
    return OpenBackend(true, false, error);
}

std::unique_ptr<AudioBackend> CreateAudioBackend(bool wantDevice) {
    std::string error;
    std::unique_ptr<AudioBackend> backend = OpenBackend(wantDevice, true, error);
    if (backend) {
        Log::Info("Audio", "" + backend->Describe());
        return backend;
    }
    Log::Info("Audio", "silent (" + error + ")");
    return std::make_unique<SilentAudioBackend>();
}

// ---------------------------------------------------------------------------------------------------------
// A device opened in the background

// An SDL thread rather than a standard one: SDL keeps per-thread state (its error text) that it only
// frees for threads of its own.
struct DeviceOpeningAudioBackend::Opening {
    Opener Open;
    std::atomic<bool>* Ended = nullptr;
    std::unique_ptr<AudioBackend> Opened; // written before `Ended`
    std::string Error;
    SDL_Thread* Thread = nullptr;

    static int Run(void* self) {
        auto* o = static_cast<Opening*>(self);
        o->Opened = o->Open(o->Error);
        o->Ended->store(true, std::memory_order_release);
        return 0;
    }
    // Clearing the handle makes a second call harmless: Advance joins when the opening ends and
    // the destructor joins again.
    void Join() {
        if (Thread) SDL_WaitThread(Thread, nullptr);
        Thread = nullptr;
    }
};

DeviceOpeningAudioBackend::DeviceOpeningAudioBackend(Opener open) : opening_(std::make_unique<Opening>()) {
    // The default opener never returns null: it falls back to silence and leaves the reason in
    // `error`, which Advance then logs.
    if (!open)
        open = [](std::string& error) -> std::unique_ptr<AudioBackend> {
            std::unique_ptr<AudioBackend> device = OpenBackend(true, true, error);
            if (!device) return std::make_unique<SilentAudioBackend>();
            return device;
        };
    opening_->Open = std::move(open);
    // The thread writes to this object's ended_, so the pointer must be set before it starts and
    // the destructor has to wait for it.
    opening_->Ended = &ended_;
    opening_->Thread = SDL_CreateThread(&Opening::Run, "audio-open", opening_.get());
    if (!opening_->Thread) Opening::Run(opening_.get()); // no threads: open it here, as before
}

DeviceOpeningAudioBackend::~DeviceOpeningAudioBackend() {
    opening_->Join();
    if (device_) device_->StopAll();
}

// Callers keep the id they got while the device was opening. If voice 3 was started on the device
// as 5, this maps 3 to 5; an id given out by the device itself is not in the map and passes
// through.
VoiceId DeviceOpeningAudioBackend::DeviceVoice(VoiceId voice) const {
    auto it = handedOver_.find(voice);
    return it == handedOver_.end() ? voice : it->second;
}

VoiceId DeviceOpeningAudioBackend::Play(std::shared_ptr<const AudioClip> clip, float volume, bool loop) {
    if (device_) return device_->Play(std::move(clip), volume, loop);
    if (!Playable(clip)) return 0;
    VoiceId id = NextVoiceId();
    double duration = clip->Duration();
    waiting_.emplace(id, Waiting{std::move(clip), duration, ClampVolume(volume), loop});
    return id;
}

void DeviceOpeningAudioBackend::Stop(VoiceId voice) {
    if (waiting_.erase(voice) || !device_) return;
    device_->Stop(DeviceVoice(voice));
    handedOver_.erase(voice);
}

void DeviceOpeningAudioBackend::SetVolume(VoiceId voice, float volume) {
    if (auto it = waiting_.find(voice); it != waiting_.end()) it->second.Volume = ClampVolume(volume);
    if (device_) device_->SetVolume(DeviceVoice(voice), volume);
}

float DeviceOpeningAudioBackend::Volume(VoiceId voice) const {
    if (auto it = waiting_.find(voice); it != waiting_.end()) return it->second.Volume;
    return device_ ? device_->Volume(DeviceVoice(voice)) : 0.0f;
}

bool DeviceOpeningAudioBackend::IsPlaying(VoiceId voice) const {
    if (waiting_.contains(voice)) return true;
    return device_ && device_->IsPlaying(DeviceVoice(voice));
}

void DeviceOpeningAudioBackend::StopAll() {
    waiting_.clear();
    handedOver_.clear();
    if (device_) device_->StopAll();
}

void DeviceOpeningAudioBackend::SetPaused(bool paused) {
    paused_ = paused;
    if (device_) device_->SetPaused(paused);
}

void DeviceOpeningAudioBackend::Advance(double seconds) {
    if (device_) {
        device_->Advance(seconds);
        return;
    }
    if (seconds > 0 && !paused_)
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            Waiting& w = it->second;
            if (!w.Loop && (w.Remaining -= seconds) <= 0)
                it = waiting_.erase(it);
            else
                ++it;
        }
    if (!OpeningEnded()) return;
    opening_->Join();
    device_ = opening_->Opened ? std::move(opening_->Opened) : std::make_unique<SilentAudioBackend>();
    const std::string& error = opening_->Error;
    Log::Info("Audio", "" + device_->Describe() + (error.empty() ? "" : " (" + error + ")"));
    if (paused_) device_->SetPaused(true);
    // Ids grow with every play, so this is the order they were asked for in.
    for (auto& [id, w] : waiting_)
        if (VoiceId v = device_->Play(std::move(w.Clip), w.Volume, w.Loop)) handedOver_.emplace(id, v);
    waiting_.clear();
}

std::string DeviceOpeningAudioBackend::Describe() const {
    return device_ ? device_->Describe() : "opening a device";
}

// ---------------------------------------------------------------------------------------------------------
// Current backend and the frame hook

namespace {
// Components may outlive the holder when an engine is torn down during static destruction; they then
// talk to a silent backend that is never destroyed instead of a dead one.
bool holderGone = false;
struct BackendHolder {
    std::unique_ptr<AudioBackend> Backend = std::make_unique<SilentAudioBackend>();
    ~BackendHolder() {
        Backend.reset();
        holderGone = true;
    }
};
BackendHolder& Holder() {
    static BackendHolder holder;
    return holder;
}
AudioBackend& LateBackend() {
    static auto* late = new SilentAudioBackend();
    return *late;
}
} // namespace

namespace Audio {
void SetBackend(std::unique_ptr<AudioBackend> backend) {
    // During static destruction the holder can no longer be touched; the backend passed in is
    // simply destroyed with the parameter.
    if (holderGone) return;
    std::unique_ptr<AudioBackend>& current = Holder().Backend;
    current->StopAll();
    // The old backend goes first: an SDL device must be closed before another can open.
    current.reset();
    current = backend ? std::move(backend) : std::make_unique<SilentAudioBackend>();
}

AudioBackend& Backend() {
    return holderGone ? LateBackend() : *Holder().Backend;
}

void SetPaused(bool paused) {
    Backend().SetPaused(paused);
}
} // namespace Audio

void AudioSystem::BeforeRender(Engine& engine) {
    double now = engine.Time().RealTime;
    // Joining in the engine's first step, all real time so far is that step's; joining later, only
    // the (capped) step is known, not the time before the system existed.
    double passed = lastRealTime_              ? now - *lastRealTime_
                    : engine.Time().Frame <= 1 ? now
                                               : engine.Time().UnscaledDeltaTime;
    // Recorded on every call, so the next one measures from here and no stretch of time is counted
    // twice or left out.
    lastRealTime_ = now;
    Audio::Backend().Advance(passed);
}

// ---------------------------------------------------------------------------------------------------------
// AudioSource

AudioSource::~AudioSource() {
    // Otherwise a looping voice would go on in the backend with nothing left that knows its id.
    Stop();
}

bool AudioSource::MayPlay(const char* what, const std::shared_ptr<AudioClip>& clip) const {
    const char* refusal = nullptr;
    if (!clip)
        refusal = " without a clip ignored";
    else if (!Enabled() || (Object() && !Object()->ActiveInHierarchy()))
        refusal = " refused while the source is disabled or its object inactive";
    if (!refusal) return true;
    Log::Warning("Audio", std::string("AudioSource on '") + (Object() ? Object()->Path() : std::string("?")) +
                              "': " + what + refusal);
    return false;
}

void AudioSource::SetVolume(float volume) {
    volume_ = ClampVolume(volume);
    AudioBackend& backend = Audio::Backend();
    backend.SetVolume(voice_, volume_);
    // One-shots keep their own scale, so a source at 0.5 with a shot scaled by 0.4 sets that voice
    // to 0.2.
    ForgetEndedOneShots();
    for (const OneShot& shot : oneShots_)
        backend.SetVolume(shot.Voice, ClampVolume(volume_ * shot.Scale));
}

void AudioSource::Play() {
    if (!MayPlay("Play", Clip)) return;
    AudioBackend& backend = Audio::Backend();
    // Playing again restarts the source's main voice instead of layering it; one-shots go on. A
    // refused call returns above and leaves the current sound alone.
    backend.Stop(voice_);
    voice_ = backend.Play(Clip, volume_, Loop);
}

void AudioSource::Stop() {
    AudioBackend& backend = Audio::Backend();
    backend.Stop(voice_);
    voice_ = 0;
    for (const OneShot& shot : oneShots_)
        backend.Stop(shot.Voice);
    oneShots_.clear();
}

bool AudioSource::IsPlaying() const {
    return Audio::Backend().IsPlaying(voice_);
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
    if (!MayPlay("PlayOneShot", clip)) return;
    // Without this the list would grow with each shot over the life of the source.
    ForgetEndedOneShots();
    float scale = ClampVolume(volumeScale);
    // Each shot has its own voice, so shots overlap. A result of 0 means that nothing was started,
    // and nothing is recorded.
    if (VoiceId voice = Audio::Backend().Play(std::move(clip), ClampVolume(volume_ * scale), false))
        oneShots_.push_back({voice, scale});
}

void AudioSource::OnStart() {
    // Samples are made ahead on the clip's worker, so a later Play is less likely to have to wait
    // for them; a backend that plays no samples spares the work.
    if (Clip && Audio::Backend().PlaysSamples()) Clip->Prepare();
    if (PlayOnStart) Play();
}

void AudioSource::ForgetEndedOneShots() {
    AudioBackend& backend = Audio::Backend();
    std::erase_if(oneShots_, [&](const OneShot& shot) { return !backend.IsPlaying(shot.Voice); });
}

} // namespace engine
