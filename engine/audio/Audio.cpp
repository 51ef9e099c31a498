#include "engine/audio/Audio.h"

#include "engine/core/Log.h"

#include <SDL.h>
#include <SDL_mixer.h>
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
        Log::Warning("Audio: play without a clip ignored");
        return false;
    }
    if (clip->SampleCount() == 0) {
        Log::Warning("Audio: clip '" + clip->Name() + "' has no samples; not played");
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
    if (!synthesise_) {
        samples_.assign(sampleCount_, 0.0f);
        ready_ = true;
    }
}

AudioClip::~AudioClip() {
    if (worker_.joinable()) worker_.join();
}

void AudioClip::Synthesise() const {
    std::vector<float> made = synthesise_();
    made.resize(sampleCount_, 0.0f);
    std::lock_guard lock(mutex_);
    samples_ = std::move(made);
    synthesise_ = nullptr;
    ready_.store(true, std::memory_order_release);
    done_.notify_all();
}

const std::vector<float>& AudioClip::Samples() const {
    if (Ready()) return samples_;
    std::unique_lock lock(mutex_);
    if (!claimed_) {
        claimed_ = true;
        lock.unlock();
        Synthesise();
        return samples_;
    }
    done_.wait(lock, [this] { return Ready(); });
    return samples_;
}

void AudioClip::Prepare() const {
    if (Ready()) return;
    std::lock_guard lock(mutex_);
    if (claimed_) return;
    claimed_ = true;
    worker_ = std::thread([this] { Synthesise(); });
}

VoiceId AudioBackend::NextVoiceId() {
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
// SDL_mixer backend

namespace {

// Mixer channels serve as voices. A channel remembers which voice it plays, so an id whose channel
// has since been reused for another sound reads as ended.
class SdlMixerAudioBackend final : public AudioBackend {
public:
    static constexpr int InitialChannels = 32;
    static constexpr int MaxChannels = 256;

    static std::unique_ptr<SdlMixerAudioBackend> Open(bool refuseSilentDrivers, std::string& error);
    ~SdlMixerAudioBackend() override;

    VoiceId Play(std::shared_ptr<const AudioClip> clip, float volume, bool loop) override;
    void Stop(VoiceId voice) override;
    void SetVolume(VoiceId voice, float volume) override;
    float Volume(VoiceId voice) const override;
    bool IsPlaying(VoiceId voice) const override;
    void StopAll() override;
    // Starts the voices whose clips have become ready.
    void Advance(double seconds) override;
    std::string Describe() const override { return description_; }
    void SetPaused(bool paused) override {
        if (paused)
            Mix_Pause(-1);
        else
            Mix_Resume(-1);
    }

private:
    // A voice waiting for its clip's samples; it is on no channel yet.
    struct Pending {
        VoiceId Voice;
        std::shared_ptr<const AudioClip> Clip;
        float Volume;
        bool Loop;
    };
    struct Channel {
        VoiceId Voice = 0;
        float Volume = 0;
        // Keeps the clip, and so its cached chunk, alive while the channel may still play it.
        std::shared_ptr<const AudioClip> Clip;
    };
    struct CachedChunk {
        std::weak_ptr<const AudioClip> Clip;
        std::vector<Uint8> Pcm; // device format; the chunk points into it
        Mix_Chunk* Chunk = nullptr;
    };

    SdlMixerAudioBackend() = default;
    Mix_Chunk* ChunkFor(const std::shared_ptr<const AudioClip>& clip);
    void ForgetExpiredChunks();
    int FreeChannel();
    // The channel playing `voice`, or -1.
    int ChannelOf(VoiceId voice) const;
    // Puts a ready clip on a free channel as `voice`; false (with a warning) when it cannot.
    bool Start(VoiceId voice, std::shared_ptr<const AudioClip> clip, float volume, bool loop);
    Pending* PendingOf(VoiceId voice);
    const Pending* PendingOf(VoiceId voice) const;

    static inline bool open_ = false;
    int frequency_ = 0;
    Uint16 format_ = 0;
    int deviceChannels_ = 0;
    std::string description_;
    std::vector<Channel> channels_;
    std::vector<Pending> pending_;
    std::unordered_map<const AudioClip*, std::unique_ptr<CachedChunk>> chunks_;
};

std::unique_ptr<SdlMixerAudioBackend> SdlMixerAudioBackend::Open(bool refuseSilentDrivers,
                                                                 std::string& error) {
    if (open_) {
        error = "an SDL_mixer device is open already";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("SDL audio unavailable: ") + SDL_GetError();
        return nullptr;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    std::string driverName = driver ? driver : "?";
    if (refuseSilentDrivers && (driverName == "dummy" || driverName == "disk")) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        error = "SDL audio driver '" + driverName + "' has no output";
        return nullptr;
    }
    if (Mix_OpenAudio(AudioClip::DefaultSampleRate, AUDIO_S16SYS, 2, 1024) != 0) {
        error = std::string("no audio device: ") + Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    std::unique_ptr<SdlMixerAudioBackend> backend(new SdlMixerAudioBackend());
    Mix_QuerySpec(&backend->frequency_, &backend->format_, &backend->deviceChannels_);
    backend->channels_.resize(static_cast<size_t>(Mix_AllocateChannels(InitialChannels)));
    backend->description_ = "SDL_mixer (" + driverName + ", " + std::to_string(backend->frequency_) +
                            " Hz, " + std::to_string(backend->deviceChannels_) + " channels)";
    open_ = true;
    return backend;
}

SdlMixerAudioBackend::~SdlMixerAudioBackend() {
    Mix_HaltChannel(-1);
    for (auto& [clip, cached] : chunks_)
        Mix_FreeChunk(cached->Chunk);
    chunks_.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
}

Mix_Chunk* SdlMixerAudioBackend::ChunkFor(const std::shared_ptr<const AudioClip>& clip) {
    auto it = chunks_.find(clip.get());
    // Same address but another clip: the old one died and its memory was reused.
    if (it != chunks_.end() && it->second->Clip.lock() == clip) return it->second->Chunk;
    if (it != chunks_.end()) {
        Mix_FreeChunk(it->second->Chunk);
        chunks_.erase(it);
    }
    ForgetExpiredChunks();

    SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_F32SYS, 1, clip->SampleRate(), format_,
                                                 static_cast<Uint8>(deviceChannels_), frequency_);
    if (!stream) {
        Log::Warning("Audio: cannot convert clip '" + clip->Name() + "': " + SDL_GetError());
        return nullptr;
    }
    const auto& samples = clip->Samples();
    auto cached = std::make_unique<CachedChunk>();
    bool ok =
        SDL_AudioStreamPut(stream, samples.data(), static_cast<int>(samples.size() * sizeof(float))) == 0 &&
        SDL_AudioStreamFlush(stream) == 0;
    if (ok) {
        cached->Pcm.resize(static_cast<size_t>(SDL_AudioStreamAvailable(stream)));
        int got = SDL_AudioStreamGet(stream, cached->Pcm.data(), static_cast<int>(cached->Pcm.size()));
        ok = got > 0;
        if (ok) cached->Pcm.resize(static_cast<size_t>(got));
    }
    SDL_FreeAudioStream(stream);
    if (ok) cached->Chunk = Mix_QuickLoad_RAW(cached->Pcm.data(), static_cast<Uint32>(cached->Pcm.size()));
    if (!cached->Chunk) {
        Log::Warning("Audio: cannot convert clip '" + clip->Name() + "': " + SDL_GetError());
        return nullptr;
    }
    cached->Clip = clip;
    Mix_Chunk* chunk = cached->Chunk;
    chunks_.emplace(clip.get(), std::move(cached));
    return chunk;
}

void SdlMixerAudioBackend::ForgetExpiredChunks() {
    // A channel holds its clip, so an expired clip is on no channel and its chunk is safe to free.
    std::erase_if(chunks_, [](auto& entry) {
        if (!entry.second->Clip.expired()) return false;
        Mix_FreeChunk(entry.second->Chunk);
        return true;
    });
}

int SdlMixerAudioBackend::FreeChannel() {
    // Only this backend starts channels, so one found idle here stays idle until it is used.
    for (size_t i = 0; i < channels_.size(); ++i)
        if (!Mix_Playing(static_cast<int>(i))) return static_cast<int>(i);
    if (channels_.size() >= MaxChannels) return -1;
    size_t first = channels_.size();
    channels_.resize(static_cast<size_t>(Mix_AllocateChannels(static_cast<int>(first * 2))));
    return channels_.size() > first ? static_cast<int>(first) : -1;
}

int SdlMixerAudioBackend::ChannelOf(VoiceId voice) const {
    if (voice == 0) return -1;
    for (size_t i = 0; i < channels_.size(); ++i)
        if (channels_[i].Voice == voice) return static_cast<int>(i);
    return -1;
}

VoiceId SdlMixerAudioBackend::Play(std::shared_ptr<const AudioClip> clip, float volume, bool loop) {
    if (!Playable(clip)) return 0;
    if (!clip->Ready()) {
        clip->Prepare();
        VoiceId voice = NextVoiceId();
        pending_.push_back({voice, std::move(clip), ClampVolume(volume), loop});
        return voice;
    }
    VoiceId voice = NextVoiceId();
    return Start(voice, std::move(clip), volume, loop) ? voice : 0;
}

bool SdlMixerAudioBackend::Start(VoiceId voice, std::shared_ptr<const AudioClip> clip, float volume,
                                 bool loop) {
    Mix_Chunk* chunk = ChunkFor(clip);
    if (!chunk) return false;
    int channel = FreeChannel();
    if (channel < 0) {
        Log::Warning("Audio: every voice is busy; clip '" + clip->Name() + "' not played");
        return false;
    }
    Channel& c = channels_[static_cast<size_t>(channel)];
    c.Volume = ClampVolume(volume);
    Mix_Volume(channel, static_cast<int>(std::lround(c.Volume * MIX_MAX_VOLUME)));
    if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) < 0) {
        Log::Warning("Audio: clip '" + clip->Name() + "' not played: " + Mix_GetError());
        c = Channel{};
        return false;
    }
    c.Voice = voice;
    c.Clip = std::move(clip);
    return true;
}

void SdlMixerAudioBackend::Advance(double) {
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

SdlMixerAudioBackend::Pending* SdlMixerAudioBackend::PendingOf(VoiceId voice) {
    for (Pending& p : pending_)
        if (p.Voice == voice) return &p;
    return nullptr;
}

const SdlMixerAudioBackend::Pending* SdlMixerAudioBackend::PendingOf(VoiceId voice) const {
    for (const Pending& p : pending_)
        if (p.Voice == voice) return &p;
    return nullptr;
}

void SdlMixerAudioBackend::Stop(VoiceId voice) {
    std::erase_if(pending_, [voice](const Pending& p) { return p.Voice == voice; });
    int channel = ChannelOf(voice);
    if (channel < 0) return;
    Mix_HaltChannel(channel);
    channels_[static_cast<size_t>(channel)] = Channel{};
}

void SdlMixerAudioBackend::SetVolume(VoiceId voice, float volume) {
    if (Pending* p = PendingOf(voice)) {
        p->Volume = ClampVolume(volume);
        return;
    }
    int channel = ChannelOf(voice);
    if (channel < 0 || !Mix_Playing(channel)) return;
    Channel& c = channels_[static_cast<size_t>(channel)];
    c.Volume = ClampVolume(volume);
    Mix_Volume(channel, static_cast<int>(std::lround(c.Volume * MIX_MAX_VOLUME)));
}

float SdlMixerAudioBackend::Volume(VoiceId voice) const {
    if (const Pending* p = PendingOf(voice)) return p->Volume;
    return IsPlaying(voice) ? channels_[static_cast<size_t>(ChannelOf(voice))].Volume : 0.0f;
}

bool SdlMixerAudioBackend::IsPlaying(VoiceId voice) const {
    if (PendingOf(voice)) return true;
    int channel = ChannelOf(voice);
    return channel >= 0 && Mix_Playing(channel);
}

void SdlMixerAudioBackend::StopAll() {
    pending_.clear();
    Mix_HaltChannel(-1);
    std::fill(channels_.begin(), channels_.end(), Channel{});
}

std::unique_ptr<AudioBackend> OpenBackend(bool wantDevice, bool refuseSilentDrivers, std::string& error) {
    if (!wantDevice) {
        error = "no device asked for";
        return nullptr;
    }
    return SdlMixerAudioBackend::Open(refuseSilentDrivers, error);
}

} // namespace

std::unique_ptr<AudioBackend> OpenSdlMixerAudioBackend(std::string& error) {
    return OpenBackend(true, false, error);
}

std::unique_ptr<AudioBackend> CreateAudioBackend(bool wantDevice) {
    std::string error;
    std::unique_ptr<AudioBackend> backend = OpenBackend(wantDevice, true, error);
    if (backend) {
        Log::Info("Audio: " + backend->Describe());
        return backend;
    }
    Log::Info("Audio: silent (" + error + ")");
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
    void Join() {
        if (Thread) SDL_WaitThread(Thread, nullptr);
        Thread = nullptr;
    }
};

DeviceOpeningAudioBackend::DeviceOpeningAudioBackend(Opener open) : opening_(std::make_unique<Opening>()) {
    if (!open)
        open = [](std::string& error) -> std::unique_ptr<AudioBackend> {
            std::unique_ptr<AudioBackend> device = OpenBackend(true, true, error);
            if (!device) return std::make_unique<SilentAudioBackend>();
            return device;
        };
    opening_->Open = std::move(open);
    opening_->Ended = &ended_;
    opening_->Thread = SDL_CreateThread(&Opening::Run, "audio-open", opening_.get());
    if (!opening_->Thread) Opening::Run(opening_.get()); // no threads: open it here, as before
}

DeviceOpeningAudioBackend::~DeviceOpeningAudioBackend() {
    opening_->Join();
    if (device_) device_->StopAll();
}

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
    Log::Info("Audio: " + device_->Describe() + (error.empty() ? "" : " (" + error + ")"));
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
    lastRealTime_ = now;
    Audio::Backend().Advance(passed);
}

// ---------------------------------------------------------------------------------------------------------
// AudioSource

AudioSource::~AudioSource() {
    Stop();
}

bool AudioSource::MayPlay(const char* what, const std::shared_ptr<AudioClip>& clip) const {
    const char* refusal = nullptr;
    if (!clip)
        refusal = " without a clip ignored";
    else if (!Enabled() || (Object() && !Object()->ActiveInHierarchy()))
        refusal = " refused while the source is disabled or its object inactive";
    if (!refusal) return true;
    Log::Warning(std::string("AudioSource on '") + (Object() ? Object()->Path() : std::string("?")) +
                 "': " + what + refusal);
    return false;
}

void AudioSource::SetVolume(float volume) {
    volume_ = ClampVolume(volume);
    AudioBackend& backend = Audio::Backend();
    backend.SetVolume(voice_, volume_);
    ForgetEndedOneShots();
    for (const OneShot& shot : oneShots_)
        backend.SetVolume(shot.Voice, ClampVolume(volume_ * shot.Scale));
}

void AudioSource::Play() {
    if (!MayPlay("Play", Clip)) return;
    AudioBackend& backend = Audio::Backend();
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
    ForgetEndedOneShots();
    float scale = ClampVolume(volumeScale);
    if (VoiceId voice = Audio::Backend().Play(std::move(clip), ClampVolume(volume_ * scale), false))
        oneShots_.push_back({voice, scale});
}

void AudioSource::OnStart() {
    if (Clip && Audio::Backend().PlaysSamples()) Clip->Prepare();
    if (PlayOnStart) Play();
}

void AudioSource::ForgetEndedOneShots() {
    AudioBackend& backend = Audio::Backend();
    std::erase_if(oneShots_, [&](const OneShot& shot) { return !backend.IsPlaying(shot.Voice); });
}

} // namespace engine
