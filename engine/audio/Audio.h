// Sound: clips of PCM samples, the backend that plays them (SDL's audio device fed by our own mixer, or
// a silent twin that only keeps time), the process's current backend, and the AudioSource component.
// Everything here is for the main thread.
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/Object.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace engine {

// Immutable mono sound: float samples in [-1, 1] at a sample rate. Shared by whoever plays it.
// A clip may be made on demand: its length is known at once, its samples are synthesised only when
// something needs them (a device plays it), either on a worker thread (Prepare) or on first read.
class AudioClip {
public:
    static constexpr int DefaultSampleRate = 44100;
    using Synthesiser = std::function<std::vector<float>()>;

    // A sample rate of 0 or less is taken as the default.
    AudioClip(std::string name, std::vector<float> samples, int sampleRate = DefaultSampleRate);
    // A clip of `sampleCount` samples that `synthesise` makes when first needed. What it returns is
    // cut or padded with silence to that count.
    AudioClip(std::string name, size_t sampleCount, Synthesiser synthesise,
              int sampleRate = DefaultSampleRate);
    // Waits for a synthesis still running on a worker.
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& Name() const { return name_; }
    // Synthesises the samples on the calling thread if nobody has started them yet, or waits for
    // the worker that makes them. Thread-safe.
    const std::vector<float>& Samples() const;
    int SampleRate() const { return sampleRate_; }
    // Known without synthesising.
    size_t SampleCount() const { return sampleCount_; }
    // Seconds.
    double Duration() const { return static_cast<double>(sampleCount_) / sampleRate_; }
    // True once the samples exist, so Samples() returns at once.
    bool Ready() const { return ready_.load(std::memory_order_acquire); }
    // Starts synthesis on a worker thread unless it has started already; returns at once.
    void Prepare() const;

private:
    void Synthesise() const; // on whichever thread claimed the work

    std::string name_;
    int sampleRate_;
    size_t sampleCount_;
    mutable std::mutex mutex_;
    mutable std::condition_variable done_;
    mutable Synthesiser synthesise_; // emptied once run
    mutable bool claimed_ = false;   // a thread has taken the synthesis on
    mutable std::vector<float> samples_;
    mutable std::atomic<bool> ready_{false};
    mutable std::thread worker_;
};

// Handle of one playing sound. 0 is no voice. Ids are unique in the process, across backends, so an
// id kept from an earlier backend never names a voice of the current one.
using VoiceId = std::uint64_t;

// Plays clips as voices. A non-looping voice ends by itself once its samples are used up; a looping
// one plays until stopped. Operations on an unknown or ended voice do nothing (or answer false / 0).
class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    // Starts the clip at `volume` (clamped to 0..1). Returns 0 and logs a warning when there is no
    // clip, the clip is empty, or no voice is free.
    virtual VoiceId Play(std::shared_ptr<const AudioClip> clip, float volume, bool loop) = 0;
    virtual void Stop(VoiceId voice) = 0;
    // Clamped to 0..1; takes effect at once.
    virtual void SetVolume(VoiceId voice, float volume) = 0;
    // The voice's volume as last set (clamped), or 0 for a voice that is not playing.
    virtual float Volume(VoiceId voice) const = 0;
    virtual bool IsPlaying(VoiceId voice) const = 0;
    virtual void StopAll() = 0;
    // Time that passed, in seconds of real time, for backends that keep their own clock (the silent
    // one); a device plays in real time and ignores it. Called by AudioSystem once per frame step.
    virtual void Advance(double /*seconds*/) {}
    // One line for the log, e.g. "silent" or "SDL audio (pulseaudio, 44100 Hz, 2 channels)".
    virtual std::string Describe() const = 0;
    // False for a backend that only keeps time: clips it plays are never synthesised.
    virtual bool PlaysSamples() const { return true; }
    // Holds every playing voice where it is (paused), or lets them go on.
    virtual void SetPaused(bool /*paused*/) {}

protected:
    static VoiceId NextVoiceId();
};

// No device: keeps each voice's remaining time and ends non-looping voices when Advance has been told
// that their duration has passed. Deterministic, so tests and headless runs see exact lifetimes.
class SilentAudioBackend final : public AudioBackend {
public:
    VoiceId Play(std::shared_ptr<const AudioClip> clip, float volume, bool loop) override;
    void Stop(VoiceId voice) override;
    void SetVolume(VoiceId voice, float volume) override;
    float Volume(VoiceId voice) const override;
    bool IsPlaying(VoiceId voice) const override;
    void StopAll() override;
    // Ends every non-looping voice whose remaining time is used up (negative time counts as 0).
    void Advance(double seconds) override;
    std::string Describe() const override { return "silent"; }
    bool PlaysSamples() const override { return false; }
    // While paused, Advance leaves every voice's time alone.
    void SetPaused(bool paused) override { paused_ = paused; }
    bool Paused() const { return paused_; }

    // Voices playing now, oldest first.
    size_t VoiceCount() const { return voices_.size(); }
    std::vector<VoiceId> Voices() const;
    // The clip a voice plays, or null.
    std::shared_ptr<const AudioClip> ClipOf(VoiceId voice) const;

private:
    struct Voice {
        std::shared_ptr<const AudioClip> Clip;
        double Remaining; // seconds
        float Volume;
        bool Loop;
    };
    std::map<VoiceId, Voice> voices_;
    bool paused_ = false;
};

// Opens SDL's default audio device (any SDL audio driver, the dummy one included), mixed by Mixer on
// SDL's audio thread. A clip whose samples are not made yet never holds up Play: its synthesis starts
// on a worker and the voice (already playing as far as callers can tell) reaches the mixer in the
// first Advance after the samples are ready.
// Null with `error` set when SDL audio or the device cannot be opened, or one is open already.
// The backend closes the device when destroyed.
std::unique_ptr<AudioBackend> OpenSdlAudioBackend(std::string& error);

// The SDL device backend when `wantDevice` and a real device opens (not SDL's dummy or disk driver),
// otherwise the silent one. Logs one info line saying which, and why when silent.
std::unique_ptr<AudioBackend> CreateAudioBackend(bool wantDevice);

// Opens a device on a worker thread, so that no frame waits for the audio system (probing drivers
// that have no device can take a tenth of a second). Until the device is open, voices are kept and
// timed as the silent backend times them; the first Advance after the opening hands those still
// playing to the device (from their start) and logs which backend it is. Ids handed out before stay
// valid. `open` runs on the worker; without one, the device is CreateAudioBackend's (the silent
// backend when none opens). It must not touch SDL's video, which the main thread owns.
class DeviceOpeningAudioBackend final : public AudioBackend {
public:
    using Opener = std::function<std::unique_ptr<AudioBackend>(std::string& error)>;
    explicit DeviceOpeningAudioBackend(Opener open = nullptr);
    // Waits for the opening to end.
    ~DeviceOpeningAudioBackend() override;

    VoiceId Play(std::shared_ptr<const AudioClip> clip, float volume, bool loop) override;
    void Stop(VoiceId voice) override;
    void SetVolume(VoiceId voice, float volume) override;
    float Volume(VoiceId voice) const override;
    bool IsPlaying(VoiceId voice) const override;
    void StopAll() override;
    void Advance(double seconds) override;
    std::string Describe() const override;
    // Not until the device is known to play them: clips are not synthesised for nothing.
    bool PlaysSamples() const override { return device_ && device_->PlaysSamples(); }
    // Kept for the device too, once it is open.
    void SetPaused(bool paused) override;

    // True once the worker has finished (whether or not a device opened).
    bool OpeningEnded() const { return ended_.load(std::memory_order_acquire); }
    // The backend that took over, or null before.
    AudioBackend* Device() const { return device_.get(); }

private:
    struct Waiting {
        std::shared_ptr<const AudioClip> Clip;
        double Remaining;
        float Volume;
        bool Loop;
    };
    VoiceId DeviceVoice(VoiceId voice) const;
    struct Opening; // the worker and what it hands back

    std::unique_ptr<Opening> opening_;
    std::atomic<bool> ended_{false};
    std::unique_ptr<AudioBackend> device_;
    std::map<VoiceId, Waiting> waiting_;
    std::map<VoiceId, VoiceId> handedOver_; // our id to the device's
    bool paused_ = false;
};

namespace Audio {
// The process's backendnamespace Audio {
// The process's backend; the silent one until one is set. The previous backend stops every voice
// and is destroyed; null puts a fresh silent backend in place. Reset it to null before SDL is shut
// down, so the device is closed while SDL still runs.
void SetBackend(std::unique_ptr<AudioBackend> backend);
AudioBackend& Backend();
// Pauses or resumes every sound of the current backend (while an ad covers the game, say).
void SetPaused(bool paused);
} // namespace Audio

// Advances the current backend's clock by the real time each frame step took (uncapped, unscaled: a
// device does not pause for a stall or for the time scale either). Runs before rendering.
class AudioSystem : public EngineSystem {
public:
    void BeforeRender(Engine& engine) override;

private:
    std::optional<double> lastRealTime_;
};

// A sound on a scene object: a main voice playing Clip, plus any number of one-shots. A behaviour,
// so that PlayOnStart can start the clip in OnStart (before the object's first update). Its voices
// stop when it is destroyed. Playing is refused (with a warning) while the source is disabled or its
// object inactive; deactivating an object does not stop what already plays.
class AudioSource : public Behaviour {
public:
    ~AudioSource() override;

    std::shared_ptr<AudioClip> Clip;
    bool Loop = false;
    bool PlayOnStart = false;

    float Volume() const { return volume_; }
    // Clamped to 0..1; applied at once to the main voice and the one-shots still playing.
    void SetVolume(float volume);
    // Starts Clip from its beginning, first stopping the main voice if it plays. One-shots go on.
    // Without a clip it only warns.
    void Play();
    // Stops the main voice and every one-shot.
    void Stop();
    // True while the main voice plays (one-shots do not count).
    bool IsPlaying() const;
    // Plays `clip` once at Volume() * volumeScale (clamped to 0..1) beside the main voice, without
    // interrupting it.
    void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1);

    // Starts the clip's synthesis when the backend will need its samples, then plays if PlayOnStart.
    void OnStart() override;

private:
    struct OneShot {
        VoiceId Voice;
        float Scale;
    };
    // False, with a warning naming the object, when there is no clip or the source may not play now.
    bool MayPlay(const char* what, const std::shared_ptr<AudioClip>& clip) const;
    void ForgetEndedOneShots();

    float volume_ = 1;
    VoiceId voice_ = 0;
    std::vector<OneShot> oneShots_;
};

} // namespace engine
