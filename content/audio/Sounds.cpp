#include "content/audio/Sounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace content::Sounds {
namespace {

using engine::AudioClip;
using Buffer = std::vector<float>;

constexpr int Rate = AudioClip::DefaultSampleRate;
constexpr float Pi = 3.14159265358979f;
constexpr float TwoPi = 2 * Pi;
constexpr float TargetPeak = 0.89f;
constexpr double RifleShotSeconds = 0.6;
constexpr double StreetSeconds = 8.0;

int Samples(double seconds) {
    return static_cast<int>(std::lround(seconds * Rate));
}
float Seconds(int sample) {
    return static_cast<float>(sample) / Rate;
}
float MidiHz(int note) {
    return 440.0f * std::exp2(static_cast<float>(note - 69) / 12.0f);
}
float WrapPhase(float phase) {
    return phase >= 1 ? phase - 1 : phase;
}

float SmoothStep(float edge0, float edge1, float x) {
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Gain over `length` samples: 0 at both ends, rising and falling over `fade` seconds with a raised
// cosine, so an event mixed in starts and ends without a click.
Buffer EdgeEnvelope(int length, float fade) {
    Buffer gain(static_cast<size_t>(length), 1.0f);
    int f = std::max(1, Samples(fade));
    for (int i = 0; i < f && i < length; ++i) {
        float g = 0.5f - 0.5f * std::cos(Pi * static_cast<float>(i) / static_cast<float>(f));
        for (size_t at : {static_cast<size_t>(i), static_cast<size_t>(length - 1 - i)})
            gain[at] = std::min(gain[at], g);
    }
    return gain;
}

// Gain of a held note over `length` samples: swells in over `attack`, holds until `hold`, then fades
// out over `release` (seconds, raised cosines).
Buffer HeldEnvelope(int length, float attack, float hold, float release) {
    Buffer gain(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        float t = Seconds(i), g = 0;
        if (t < attack)
            g = 0.5f - 0.5f * std::cos(Pi * t / attack);
        else if (t < hold)
            g = 1;
        else if (t < hold + release)
            g = 0.5f + 0.5f * std::cos(Pi * (t - hold) / release);
        gain[static_cast<size_t>(i)] = g;
    }
    return gain;
}

// splitmix64: small, fast and the same on every platform, unlike the standard distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // [0, 1)
    float Uniform() { return static_cast<float>(Next() >> 40) * (1.0f / 16777216.0f); }
    float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }
    float Signed() { return 2 * Uniform() - 1; }

private:
    std::uint64_t state_;
};

// A sine and cosine made by turning a unit vector a little each sample: a few multiplications instead
// of a call to sin. Its length is pulled back to 1 as it goes, so it neither grows nor fades.
class Phasor {
public:
    explicit Phasor(float hz) { SetFrequency(hz); }
    void SetFrequency(float hz) {
        float w = TwoPi * hz / Rate;
        stepCos_ = std::cos(w);
        stepSin_ = std::sin(w);
    }
    // The sine one sample on.
    float Next() {
        float c = cos_ * stepCos_ - sin_ * stepSin_;
        float s = sin_ * stepCos_ + cos_ * stepSin_;
        float fix = 1.5f - 0.5f * (c * c + s * s);
        cos_ = c * fix;
        sin_ = s * fix;
        return sin_;
    }
    float Cos() const { return cos_; }

private:
    float cos_ = 1, sin_ = 0, stepCos_ = 1, stepSin_ = 0;
};

// sin p + sin 3p / 3 + sin 5p / 5 from s = sin p: the start of a square wave.
float OddHarmonics(float s) {
    float s2 = s * s;
    return s + s * (3 - 4 * s2) / 3 + s * (5 - 20 * s2 + 16 * s2 * s2) / 5;
}

// State-variable filter (trapezoidal): low-, band- and high-pass from one state; it stays stable when
// the cutoff moves while it runs.
class Svf {
public:
    Svf(float cutoffHz, float q) { Set(cutoffHz, q); }
    void Set(float cutoffHz, float q) {
        float g = std::tan(Pi * std::clamp(cutoffHz, 10.0f, 0.45f * Rate) / Rate);
        k_ = 1 / q;
        a1_ = 1 / (1 + g * (g + k_));
        a2_ = g * a1_;
        a3_ = g * a2_;
    }
    float Low(float x) {
        Run(x);
        return low_;
    }
    float Band(float x) {
        Run(x);
        return band_;
    }
    float High(float x) {
        Run(x);
        return x - k_ * band_ - low_;
    }

private:
    void Run(float x) {
        float v3 = x - ic2_;
        float v1 = a1_ * ic1_ + a2_ * v3;
        float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
        ic1_ = 2 * v1 - ic1_;
        ic2_ = 2 * v2 - ic2_;
        band_ = v1;
        low_ = v2;
    }
    float k_ = 1, a1_ = 0, a2_ = 0, a3_ = 0;
    float ic1_ = 0, ic2_ = 0, band_ = 0, low_ = 0;
};

// Runs a stateful filter (called with the sample index and value) over a loop twice and keeps the
// second pass: by then the state entering the loop's start is what its end leaves behind, so the
// result repeats seamlessly, as long as the filter's memory is much shorter than the loop.
template <class Filter>
void FilterLoop(Buffer& loop, Filter&& filter) {
    int n = static_cast<int>(loop.size());
    for (int i = 0; i < n; ++i)
        filter(i, loop[static_cast<size_t>(i)]);
    for (int i = 0; i < n; ++i)
        loop[static_cast<size_t>(i)] = filter(i, loop[static_cast<size_t>(i)]);
}

// Mixes an event into a loop at `start`, wrapping past the end to the beginning.
void AddWrapped(Buffer& loop, int start, const Buffer& event, float gain) {
    int n = static_cast<int>(loop.size());
    int at = ((start % n) + n) % n;
    for (float v : event) {
        loop[static_cast<size_t>(at)] += gain * v;
        if (++at == n) at = 0;
    }
}

float Rms(const Buffer& b) {
    double sum = 0;
    for (float v : b)
        sum += static_cast<double>(v) * v;
    return b.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(b.size())));
}

void ScaleToRms(Buffer& b, float rms) {
    float now = Rms(b);
    if (now <= 0) return;
    for (float& v : b)
        v *= rms / now;
}

void Mix(Buffer& into, const Buffer& from) {
    for (size_t i = 0; i < into.size() && i < from.size(); ++i)
        into[i] += from[i];
}

Buffer Normalised(Buffer samples) {
    float peak = 0;
    for (float v : samples)
        peak = std::max(peak, std::abs(v));
    if (peak > 0)
        for (float& v : samples)
            v *= TargetPeak / peak;
    return samples;
}

std::shared_ptr<AudioClip> Finish(std::string name, Buffer samples) {
    return std::make_shared<AudioClip>(std::move(name), Normalised(std::move(samples)), Rate);
}

// Synthesised only when a device needs the samples: a silent run never pays for them.
std::shared_ptr<AudioClip> Lazy(std::string name, double seconds, Buffer (*make)()) {
    return std::make_shared<AudioClip>(
        std::move(name), static_cast<size_t>(Samples(seconds)), [make] { return Normalised(make()); }, Rate);
}

// ---------------------------------------------------------------------------------------------------------
// Rifle shot

Buffer RifleShotSamples() {
    Random rng(0x5EED0001);
    const int n = Samples(RifleShotSeconds);
    Buffer dry(static_cast<size_t>(n)), out(static_cast<size_t>(n));
    Svf crackHigh(2000, 0.7f), blastLow(900, 0.7f), tailLow(650, 0.6f);
    float thumpPhase = 0;
    for (int i = 0; i < n; ++i) {
        float t = Seconds(i);
        // The supersonic crack: bright noise, up in a fraction of a millisecond, gone in a few.
        float crack = crackHigh.High(rng.Signed()) * (1 - std::exp(-t / 0.0002f)) * std::exp(-t / 0.005f);
        float blast = blastLow.Low(rng.Signed()) * (1 - std::exp(-t / 0.001f)) * std::exp(-t / 0.04f);
        // The muzzle's thump falls in pitch as it decays.
        thumpPhase = WrapPhase(thumpPhase + (45 + 75 * std::exp(-t / 0.025f)) / Rate);
        float thump = std::sin(TwoPi * thumpPhase) * (1 - std::exp(-t / 0.002f)) * std::exp(-t / 0.09f);
        float d = 1.0f * crack + 2.5f * blast + 0.45f * thump;
        float tail = tailLow.Low(rng.Signed()) * SmoothStep(0.015f, 0.06f, t) * std::exp(-t / 0.16f);
        dry[static_cast<size_t>(i)] = d;
        out[static_cast<size_t>(i)] = d + 0.5f * tail;
    }
    // Reflections from buildings further and further away: later, quieter and duller.
    struct Echo {
        float Delay, Gain, Cutoff;
    };
    for (Echo e : {Echo{0.11f, 0.32f, 2500}, Echo{0.23f, 0.18f, 1500}, Echo{0.36f, 0.09f, 900}}) {
        Svf low(e.Cutoff, 0.7f);
        int delay = Samples(e.Delay);
        for (int i = delay; i < n; ++i)
            out[static_cast<size_t>(i)] += e.Gain * low.Low(dry[static_cast<size_t>(i - delay)]);
    }
    int fade = Samples(0.04);
    for (int i = n - fade; i < n; ++i)
        out[static_cast<size_t>(i)] *= 0.5f + 0.5f * std::cos(Pi * static_cast<float>(i - (n - fade)) / fade);
    out[static_cast<size_t>(n - 1)] = 0;
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Street ambience

// A car going by: tyre roar whose band opens up as it comes near, and an engine hum whose pitch drops
// as it passes (Doppler). Loudness follows the inverse square of the distance.
Buffer CarPass(Random& rng, float seconds, float engineHz, float doppler) {
    const int m = Samples(seconds);
    Buffer out(static_cast<size_t>(m));
    Buffer edge = EdgeEnvelope(m, 0.4f);
    Svf tyre(600, 0.8f), engine(380, 0.7f);
    Phasor motor(engineHz);
    float centre = seconds * rng.Range(0.4f, 0.6f), width = seconds * 0.16f;
    for (int i = 0; i < m; ++i) {
        float x = (Seconds(i) - centre) / width;
        float near = 1 / (1 + x * x);
        if (i % 32 == 0) {
            tyre.Set(450 + 900 * near, 0.8f);
            motor.SetFrequency(engineHz * (1 - doppler * std::tanh(1.5f * x)));
        }
        float s = motor.Next(), c = motor.Cos();
        // The second and third harmonics from the first: sin 2p = 2 s c, sin 3p = s (3 - 4 s^2).
        float hum = s + 0.6f * 2 * s * c + 0.35f * s * (3 - 4 * s * s);
        out[static_cast<size_t>(i)] =
            near * edge[static_cast<size_t>(i)] * (tyre.Band(rng.Signed()) + 0.08f * engine.Low(hum));
    }
    return out;
}

// Two honks of a two-tone horn a block away: square-ish tones a major third apart, dulled, with a
// reflection.
Buffer Horn(Random& rng) {
    const int m = Samples(1.0);
    Buffer out(static_cast<size_t>(m));
    float low = rng.Range(380, 420), high = low * 1.26f;
    float first = rng.Range(0.16f, 0.24f), gap = rng.Range(0.1f, 0.16f), second = rng.Range(0.3f, 0.42f);
    struct Honk {
        float Start, End;
    };
    const Honk honks[] = {{0.02f, 0.02f + first}, {0.02f + first + gap, 0.02f + first + gap + second}};
    Svf dull(1500, 0.7f);
    Phasor lowTone(low), highTone(high);
    for (int i = 0; i < m; ++i) {
        float t = Seconds(i);
        float gate = 0;
        for (Honk h : honks)
            gate = std::max(gate, SmoothStep(h.Start, h.Start + 0.01f, t) *
                                      (1 - SmoothStep(h.End, h.End + 0.03f, t)));
        float tone = OddHarmonics(lowTone.Next()) + OddHarmonics(highTone.Next());
        out[static_cast<size_t>(i)] = dull.Low(gate * tone);
    }
    // Downwards, so each sample adds the original, not an already echoed one: a single reflection.
    int delay = Samples(0.12);
    for (int i = m - 1; i >= delay; --i)
        out[static_cast<size_t>(i)] += 0.35f * out[static_cast<size_t>(i - delay)];
    Buffer edge = EdgeEnvelope(m, 0.05f);
    for (int i = 0; i < m; ++i)
        out[static_cast<size_t>(i)] *= edge[static_cast<size_t>(i)];
    return out;
}

// Someone talking out of earshot: noise through two formant bands that move with every syllable,
// gated at the pace of speech.
Buffer Voices(Random& rng, float seconds, float pitch) {
    const int m = Samples(seconds);
    Buffer out(static_cast<size_t>(m));
    Svf first(500, 3), second(1500, 4);
    int i = Samples(0.1f);
    while (i < m - Samples(0.3f)) {
        int length = Samples(rng.Range(0.1f, 0.26f));
        float loud = rng.Range(0.4f, 1.0f);
        first.Set(pitch * rng.Range(320, 800), 3);
        second.Set(pitch * rng.Range(1000, 2300), 4);
        Phasor shape(0.5f * Rate / static_cast<float>(length)); // half a turn over the syllable
        for (int j = 0; j < length && i + j < m; ++j) {
            float s = shape.Next(), noise = rng.Signed();
            out[static_cast<size_t>(i + j)] = loud * s * s * (first.Band(noise) + 0.5f * second.Band(noise));
        }
        i += length + Samples(rng.Uniform() < 0.2f ? rng.Range(0.2f, 0.45f) : rng.Range(0.02f, 0.1f));
    }
    return out;
}

Buffer StreetAmbienceSamples() {
    Random rng(0xC17E0002);
    const int n = Samples(StreetSeconds);
    Buffer loop(static_cast<size_t>(n));

    // Distant traffic as a whole: a low rumble that swells and ebbs twice per loop, and city air.
    Buffer rumble(static_cast<size_t>(n)), air(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        rumble[static_cast<size_t>(i)] = rng.Signed();
        air[static_cast<size_t>(i)] = rng.Signed();
    }
    Svf rumbleA(90, 0.6f), rumbleB(200, 0.7f), airLow(2600, 0.7f), airHigh(250, 0.7f);
    FilterLoop(rumble, [&](int, float x) { return rumbleB.Low(rumbleA.Low(x)); });
    FilterLoop(air, [&](int, float x) { return airHigh.High(airLow.Low(x)); });
    float swell = 1;
    for (int i = 0; i < n; ++i) {
        // Steps this small and slow are inaudible, and they spare a sin per sample.
        if (i % 64 == 0)
            swell = 0.75f + 0.25f * std::sin(TwoPi * 2 * static_cast<float>(i) / static_cast<float>(n));
        rumble[static_cast<size_t>(i)] *= swell;
    }
    ScaleToRms(rumble, 0.22f);
    ScaleToRms(air, 0.025f);
    Mix(loop, rumble);
    Mix(loop, air);

    struct Car {
        float Start, Length, EngineHz, Doppler, Rms;
    };
    for (Car c : {Car{0.3f, 4.5f, 52, 0.05f, 0.09f}, Car{3.6f, 5.0f, 38, 0.04f, 0.07f},
                  Car{6.1f, 3.6f, 64, 0.06f, 0.1f}}) {
        Buffer car = CarPass(rng, c.Length, c.EngineHz, c.Doppler);
        ScaleToRms(car, c.Rms);
        AddWrapped(loop, Samples(c.Start), car, 1);
    }
    Buffer horn = Horn(rng);
    ScaleToRms(horn, 0.035f);
    AddWrapped(loop, Samples(2.7f), horn, 1);
    struct Talk {
        float Start, Length, Pitch, Rms;
    };
    for (Talk v :
         {Talk{1.2f, 2.6f, 1.0f, 0.02f}, Talk{4.9f, 3.2f, 1.25f, 0.016f}, Talk{5.6f, 1.8f, 0.9f, 0.012f}}) {
        Buffer voices = Voices(rng, v.Length, v.Pitch);
        ScaleToRms(voices, v.Rms);
        AddWrapped(loop, Samples(v.Start), voices, 1);
    }
    return loop;
}

// ---------------------------------------------------------------------------------------------------------
// Menu theme

constexpr float BeatSeconds = 0.5f; // 120 beats per minute
constexpr float ChordSeconds = 8 * BeatSeconds;
constexpr double ThemeSeconds = 4 * ChordSeconds;

struct Chord {
    int Bass;
    std::array<int, 4> Pad;
    std::array<int, 4> Arpeggio;
};
// A minor, with the dominant's G sharp for the pull back to the start.
constexpr std::array<Chord, 4> Progression = {{
    {45, {57, 60, 64, 71}, {69, 72, 76, 71}}, // Am(add9)
    {41, {53, 57, 60, 64}, {65, 69, 72, 76}}, // Fmaj7
    {38, {50, 57, 62, 65}, {62, 65, 69, 74}}, // Dm
    {40, {52, 56, 59, 62}, {64, 68, 71, 74}}, // E7
}};
constexpr std::array<int, 16> ArpeggioOrder = {0, 1, 2, 3, 2, 1, 2, 3, 0, 1, 2, 3, 3, 2, 1, 2};

int ChordStart(size_t chord) {
    return Samples(static_cast<float>(chord) * ChordSeconds);
}

// Two saws a few cents apart per note, swelling over a second and overlapping the next chord, under a
// low-pass that opens and closes once per loop.
Buffer Pad(int n) {
    Buffer bus(static_cast<size_t>(n));
    const float release = 1.6f;
    const int length = Samples(ChordSeconds + release);
    const Buffer envelope = HeldEnvelope(length, 1.0f, ChordSeconds, release);
    for (size_t c = 0; c < Progression.size(); ++c) {
        for (int midi : Progression[c].Pad) {
            float up = MidiHz(midi) * 1.0035f / Rate, down = MidiHz(midi) / 1.0035f / Rate;
            float a = 0, b = 0.37f; // out of phase, so the pair does not begin with a spike
            int at = ChordStart(c) % n;
            for (int i = 0; i < length; ++i) {
                a = WrapPhase(a + up);
                b = WrapPhase(b + down);
                bus[static_cast<size_t>(at)] += (a + b - 1) * envelope[static_cast<size_t>(i)];
                if (++at == n) at = 0;
            }
        }
    }
    Svf low(800, 0.9f);
    FilterLoop(bus, [&](int i, float x) {
        if (i % 64 == 0) {
            float cycle = static_cast<float>(i) / static_cast<float>(n);
            low.Set(600 + 900 * (0.5f - 0.5f * std::cos(TwoPi * cycle)), 0.9f);
        }
        return low.Low(x);
    });
    return bus;
}

// Plucked strings (Karplus-Strong) in eighth notes over each chord, with a dotted-eighth echo.
Buffer Arpeggio(int n, Random& rng) {
    Buffer bus(static_cast<size_t>(n));
    const int length = Samples(1.2f), eighth = Samples(BeatSeconds / 2);
    const Buffer edge = EdgeEnvelope(length, 0.15f);
    Buffer note(static_cast<size_t>(length));
    for (size_t c = 0; c < Progression.size(); ++c) {
        for (size_t k = 0; k < ArpeggioOrder.size(); ++k) {
            float hz = MidiHz(Progression[c].Arpeggio[static_cast<size_t>(ArpeggioOrder[k])]);
            Buffer line(static_cast<size_t>(std::max(2L, std::lround(Rate / hz))));
            // A soft pick: smoothed noise without its mean, which the string would otherwise keep.
            float smooth = 0, mean = 0;
            for (float& v : line) {
                smooth += 0.5f * (rng.Signed() - smooth);
                v = smooth;
                mean += smooth / static_cast<float>(line.size());
            }
            for (float& v : line)
                v -= mean;
            size_t at = 0;
            for (int i = 0; i < length; ++i) {
                size_t next = at + 1 == line.size() ? 0 : at + 1;
                float y = line[at];
                line[at] = 0.996f * 0.5f * (line[at] + line[next]);
                at = next;
                note[static_cast<size_t>(i)] = y * edge[static_cast<size_t>(i)];
            }
            float accent = k % 4 == 0 ? 1.0f : (k % 2 == 0 ? 0.75f : 0.55f);
            AddWrapped(bus, ChordStart(c) + static_cast<int>(k) * eighth, note, accent);
        }
    }
    Buffer echo(static_cast<size_t>(Samples(0.75f * BeatSeconds)));
    size_t at = 0;
    FilterLoop(bus, [&](int, float x) {
        float delayed = echo[at];
        echo[at] = x + 0.35f * delayed;
        at = at + 1 == echo.size() ? 0 : at + 1;
        return x + 0.4f * delayed;
    });
    return bus;
}

// The chord's root in the bass, a sine with a little second harmonic, crossfading at changes.
Buffer Drone(int n) {
    Buffer bus(static_cast<size_t>(n));
    const float release = 0.8f;
    const int length = Samples(ChordSeconds + release);
    const Buffer envelope = HeldEnvelope(length, 0.4f, ChordSeconds, release);
    Buffer note(static_cast<size_t>(length));
    for (size_t c = 0; c < Progression.size(); ++c) {
        Phasor root(MidiHz(Progression[c].Bass));
        for (int i = 0; i < length; ++i) {
            float s = root.Next();
            note[static_cast<size_t>(i)] =
                (s + 0.25f * 2 * s * root.Cos()) * envelope[static_cast<size_t>(i)];
        }
        AddWrapped(bus, ChordStart(c), note, 1);
    }
    return bus;
}

// A heartbeat: two low hits half a beat apart once a bar, the second softer.
Buffer Pulse(int n) {
    Buffer bus(static_cast<size_t>(n));
    const int length = Samples(0.45f);
    const Buffer edge = EdgeEnvelope(length, 0.05f);
    Buffer hit(static_cast<size_t>(length));
    float phase = 0;
    for (int i = 0; i < length; ++i) {
        float t = Seconds(i);
        phase = WrapPhase(phase + (48 + 40 * std::exp(-t / 0.04f)) / Rate);
        hit[static_cast<size_t>(i)] = std::sin(TwoPi * phase) * (1 - std::exp(-t / 0.003f)) *
                                      std::exp(-t / 0.12f) * edge[static_cast<size_t>(i)];
    }
    const int bar = Samples(4 * BeatSeconds);
    for (int start = 0; start < n; start += bar) {
        AddWrapped(bus, start, hit, 1);
        AddWrapped(bus, start + Samples(0.5f * BeatSeconds), hit, 0.6f);
    }
    return bus;
}

Buffer MenuThemeSamples() {
    Random rng(0x7E45E003);
    const int n = Samples(ThemeSeconds);
    Buffer pad = Pad(n), arpeggio = Arpeggio(n, rng), drone = Drone(n), pulse = Pulse(n);
    ScaleToRms(pad, 0.16f);
    ScaleToRms(arpeggio, 0.09f);
    ScaleToRms(drone, 0.08f);
    ScaleToRms(pulse, 0.07f);
    Buffer mix(static_cast<size_t>(n));
    for (const Buffer* part : {&pad, &arpeggio, &drone, &pulse})
        Mix(mix, *part);
    return mix;
}

} // namespace

std::shared_ptr<AudioClip> MakeRifleShot() {
    return Finish("RifleShot", RifleShotSamples());
}
std::shared_ptr<AudioClip> MakeStreetAmbience() {
    return Finish("StreetAmbience", StreetAmbienceSamples());
}
std::shared_ptr<AudioClip> MakeMenuTheme() {
    return Finish("MenuTheme", MenuThemeSamples());
}

std::shared_ptr<AudioClip> RifleShot() {
    static const std::shared_ptr<AudioClip> clip = Lazy("RifleShot", RifleShotSeconds, RifleShotSamples);
    return clip;
}
std::shared_ptr<AudioClip> StreetAmbience() {
    static const std::shared_ptr<AudioClip> clip =
        Lazy("StreetAmbience", StreetSeconds, StreetAmbienceSamples);
    return clip;
}
std::shared_ptr<AudioClip> MenuTheme() {
    static const std::shared_ptr<AudioClip> clip = Lazy("MenuTheme", ThemeSeconds, MenuThemeSamples);
    return clip;
}

} // namespace content::Sounds
