// The game's sounds, synthesised at start from fixed seeds, so the game ships no audio files.
// Every clip is mono at 44100 Hz with its peak just below full scale (0.89).
#pragma once

#include "engine/audio/Audio.h"

#include <memory>

namespace content::Sounds {

// Made once per process on first call (thread-safe) and shared afterwards. Their samples are
// synthesised only when first needed (see AudioClip::Prepare): a silent run never makes them.
// A rifle shot, 0.6 s: a sharp crack, a low thump and a short echoing tail that fades to silence.
std::shared_ptr<engine::AudioClip> RifleShot();
// A city street, an 8 s seamless loop: traffic rumble, cars passing, a distant horn, voices.
std::shared_ptr<engine::AudioClip> StreetAmbience();
// The menu music, a 16 s seamless loop at 120 beats per minute: Am - Fmaj7 - Dm - E7 as a pad, a
// plucked arpeggio with echo, a low drone and a pulse.
std::shared_ptr<engine::AudioClip> MenuTheme();

// The same clips made afresh on every call, for tests and tools.
std::shared_ptr<engine::AudioClip> MakeRifleShot();
std::shared_ptr<engine::AudioClip> MakeStreetAmbience();
std::shared_ptr<engine::AudioClip> MakeMenuTheme();

} // namespace content::Sounds
