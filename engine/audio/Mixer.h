// The game's own software mixer: sums the voices that play into the interleaved float frames an audio
// device asks for. It knows no device, so it is exercised headless exactly as a device would drive it.
// Not thread-safe: whoever shares it with a device's callback holds one lock around every call.
#pragma once

#include "engine/audio/Audio.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace engine {

class Mixer {
public:
    static constexpr std::size_t MaxVoices = 256;

    // `sampleRate` in frames per second (0 or less: the clips' default), `channels` per frame (at least
    // 1); each mono clip is played into every channel alike.
    Mixer(int sampleRate, int channels);

    int SampleRate() const { return sampleRate_; }
    int Channels() const { return channels_; }

    // Starts `clip` as `voice` from its first sample at `volume` (clamped to 0..1). The clip's samples
    // must be ready; a clip at another rate is resampled. False when there is no clip, it is empty or
    // not ready, the id is 0 or every voice is taken.
    bool Start(VoiceId voice, std::shared_ptr<const AudioClip> clip, float volume, bool loop);
    void Stop(VoiceId voice);
    void StopAll();
    // Clamped to 0..1; heard from the next Mix on.
    void SetVolume(VoiceId voice, float volume);
    // The voice's volume, or 0 when it is not playing.
    float Volume(VoiceId voice) const;
    // False once a voice was stopped or a non-looping one has played its last sample.
    bool IsPlaying(VoiceId voice) const;
    std::size_t VoiceCount() const;
    // While paused, Mix writes silence and every voice keeps its place.
    void SetPaused(bool paused) { paused_ = paused; }
    bool Paused() const { return paused_; }

    // Fills `out` with `frames` frames (frames * Channels() floats): the sum of every playing voice at
    // its volume, cut to -1..1. A non-looping voice that runs out is silent from there on and ends.
    // Allocates and frees nothing, so it may run on a device's real-time thread.
    void Mix(float* out, std::size_t frames);
    // Lets go of the clips of voices that ended inside Mix. For the owner's thread, not the device's.
    void Collect();

private:
    struct Voice {
        VoiceId Id = 0; // 0: the slot is free
        std::shared_ptr<const AudioClip> Clip;
        const float* Samples = nullptr;
        std::size_t Count = 0;
        double Position = 0; // in clip samples
        double Step = 1;     // clip samples per output frame
        float Volume = 0;
        bool Loop = false;
        bool Ended = false; // ran out in Mix; the slot is freed by Collect
    };
    Voice* Find(VoiceId voice);
    const Voice* Find(VoiceId voice) const;

    int sampleRate_;
    int channels_;
    bool paused_ = false;
    std::vector<Voice> voices_; // capacity MaxVoices from the start, so Start never reallocates
};

} // namespace engine
