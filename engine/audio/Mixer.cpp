/*
 * Mixes mono clips into interleaved float frames, resampling each to the output rate. Voices live
 * in a table of reusable slots: Start claims one, Mix reads and advances it, and Stop clears it. A
 * voice that runs out inside Mix is only flagged as ended and counts as not playing, but it keeps
 * its slot and clip until Collect or a stop clears them.
 */
#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

float Clamped(float volume) {
    if (!(volume > 0)) return 0; // NaN too
    return std::min(volume, 1.0f);
}

} // namespace

Mixer::Mixer(int sampleRate, int channels)
    : sampleRate_(sampleRate > 0 ? sampleRate : AudioClip::DefaultSampleRate),
      channels_(std::max(channels, 1)) {
    voices_.reserve(MaxVoices);
}

Mixer::Voice* Mixer::Find(VoiceId voice) {
    // Free slots carry id 0, so without this check a lookup of 0 would return one of them.
    if (voice == 0) return nullptr;
    for (Voice& v : voices_)
        if (v.Id == voice) return &v;
    return nullptr;
}

const Mixer::Voice* Mixer::Find(VoiceId voice) const {
    return const_cast<Mixer*>(this)->Find(voice);
}

bool Mixer::Start(VoiceId voice, std::shared_ptr<const AudioClip> clip, float volume, bool loop) {
    // Samples() on a clip that is not ready would synthesise it or wait for its worker right here.
    // Refusing empty clips also keeps Count above 0 for the fmod in Mix.
    if (voice == 0 || !clip || clip->SampleCount() == 0 || !clip->Ready()) return false;
    Voice* slot = nullptr;
    for (Voice& v : voices_)
        if (v.Id == 0) {
            slot = &v;
            break;
        }
    if (!slot) {
        if (voices_.size() >= MaxVoices) return false;
        slot = &voices_.emplace_back();
    }
    const std::vector<float>& samples = clip->Samples();
    slot->Id = voice;
    // The raw pointer stays valid because the slot's Clip keeps the immutable samples alive.
    slot->Samples = samples.data();
    slot->Count = samples.size();
    slot->Position = 0;
    // A 22050 Hz clip on a 44100 Hz output steps 0.5, so each sample spans two frames.
    slot->Step = static_cast<double>(clip->SampleRate()) / sampleRate_;
    slot->Volume = Clamped(volume);
    slot->Loop = loop;
    slot->Ended = false;
    slot->Clip = std::move(clip);
    return true;
}

void Mixer::Stop(VoiceId voice) {
    if (Voice* v = Find(voice)) *v = Voice{};
}

void Mixer::StopAll() {
    std::fill(voices_.begin(), voices_.end(), Voice{});
}

void Mixer::SetVolume(VoiceId voice, float volume) {
    if (Voice* v = Find(voice); v && !v->Ended) v->Volume = Clamped(volume);
}

float Mixer::Volume(VoiceId voice) const {
    const Voice* v = Find(voice);
    return v && !v->Ended ? v->Volume : 0.0f;
}

bool Mixer::IsPlaying(VoiceId voice) const {
    const Voice* v = Find(voice);
    return v && !v->Ended;
}

std::size_t Mixer::VoiceCount() const {
    return static_cast<std::size_t>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.Id != 0 && !v.Ended; }));
}

void Mixer::Mix(float* out, std::size_t frames) {
    const auto channels = static_cast<std::size_t>(channels_);
    std::fill(out, out + frames * channels, 0.0f);
    if (paused_) return;
    for (Voice& v : voices_) {
        if (v.Id == 0 || v.Ended) continue;
        const auto count = static_cast<double>(v.Count);
        for (std::size_t f = 0; f < frames; ++f) {
            if (v.Position >= count) {
                if (!v.Loop) {
                    v.Ended = true;
                    break;
                }
                // Keeps the overshoot so the loop stays in time: with 100 samples, position 100.5
                // becomes 0.5.
                v.Position = std::fmod(v.Position, count);
            }
            // Linear interpolation towards the next sample (the first again for a loop, silence after
            // the last otherwise); at the clip's own rate the fraction is always 0.
            const auto i = static_cast<std::size_t>(v.Position);
            const auto fraction = static_cast<float>(v.Position - static_cast<double>(i));
            float sample = v.Samples[i];
            if (fraction > 0) {
                const float next = i + 1 < v.Count ? v.Samples[i + 1] : v.Loop ? v.Samples[0] : 0.0f;
                sample += (next - sample) * fraction;
            }
            sample *= v.Volume;
            for (std::size_t c = 0; c < channels; ++c)
                out[f * channels + c] += sample;
            v.Position += v.Step;
        }
        // A voice whose last sample fell on the buffer's last frame ends now, not in the next Mix.
        if (!v.Loop && v.Position >= count) v.Ended = true;
    }
    // Clamped only after summing, so voices of 0.8, 0.8 and -0.7 give 0.9 rather than 0.3.
    for (std::size_t i = 0; i < frames * channels; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void Mixer::Collect() {
    // Resetting the slot may drop the last reference and free the clip, which Mix must not do.
    for (Voice& v : voices_)
        if (v.Ended) v = Voice{};
}

} // namespace engine
