// The silent backend's voices, the current backend and its frame hook, and AudioSource on scene objects.
#include "engine/audio/Audio.h"

#include "engine/core/Log.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

// A constant tone of seconds * 44100 samples, rounded down: 0.5 gives 22050. The tests rely on the
// clip's default rate being 44100 too, so that its duration equals the seconds asked for.
std::shared_ptr<AudioClip> Clip(double seconds, std::string name = "tone") {
    return std::make_shared<AudioClip>(std::move(name),
                                       std::vector<float>(static_cast<size_t>(seconds * 44100), 0.25f));
}

// ---------------------------------------------------------------------------------------------------------
// Silent backend

TEST(SilentAudioBackend, ANonLoopingVoiceEndsExactlyWhenItsDurationHasPassedAndALoopingOneNever) {
    SilentAudioBackend backend;
    VoiceId once = backend.Play(Clip(0.5), 1, false);
    VoiceId looping = backend.Play(Clip(0.5), 1, true);
    ASSERT_NE(once, 0u);
    ASSERT_NE(looping, once);

    // 0.3 and 0.19 make 0.49, just short of the clip's 0.5 seconds, and the next 0.02 passes it.
    // Had the negative step counted, the voice would still be playing after that.
    backend.Advance(0.3);
    backend.Advance(-5); // time never runs backwards
    backend.Advance(0.19);
    EXPECT_TRUE(backend.IsPlaying(once));
    backend.Advance(0.02);
    EXPECT_FALSE(backend.IsPlaying(once));
    // An ended voice answers like an unknown one: not playing, volume 0.
    EXPECT_EQ(backend.Volume(once), 0.0f);

    backend.Advance(100);
    EXPECT_TRUE(backend.IsPlaying(looping));
    EXPECT_EQ(backend.Voices(), std::vector<VoiceId>{looping});
}

TEST(SilentAudioBackend, StopEndsOneVoiceStopAllEndsEveryVoiceAndUnknownIdsAreIgnored) {
    SilentAudioBackend backend;
    VoiceId a = backend.Play(Clip(1), 1, true);
    VoiceId b = backend.Play(Clip(1), 1, false);
    VoiceId c = backend.Play(Clip(1), 1, false);
    backend.Stop(b);
    // Stopping twice, stopping 0 (the id Play returns on refusal) and naming an id never given out
    // must all leave the other voices alone.
    backend.Stop(b);
    backend.Stop(0);
    backend.Stop(c + 1000);
    backend.SetVolume(c + 1000, 0.5f);
    // Voices are listed in the order they were started, which later tests use to tell them apart.
    EXPECT_EQ(backend.Voices(), (std::vector<VoiceId>{a, c}));
    backend.StopAll();
    EXPECT_EQ(backend.VoiceCount(), 0u);
    EXPECT_FALSE(backend.IsPlaying(a));
}

TEST(SilentAudioBackend, VolumeIsClampedToZeroToOneWhenPlayingAndWhenSet) {
    struct Case {
        float Given, Kept;
    };
    // NaN compares false with both bounds, so an ordinary clamp can let it through; here it has to
    // come out as 0.
    const Case cases[] = {{-0.5f, 0}, {0, 0},    {0.25f, 0.25f},
                          {1, 1},     {1.7f, 1}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (Case c : cases) {
        SCOPED_TRACE(c.Given);
        SilentAudioBackend backend;
        VoiceId voice = backend.Play(Clip(1), c.Given, false);
        EXPECT_EQ(backend.Volume(voice), c.Kept);
        // Moves the volume away first, so that the last check cannot pass on the value left by
        // Play.
        backend.SetVolume(voice, 0.5f);
        EXPECT_EQ(backend.Volume(voice), 0.5f);
        backend.SetVolume(voice, c.Given);
        EXPECT_EQ(backend.Volume(voice), c.Kept);
    }
}

TEST(SilentAudioBackend, NoClipOrAnEmptyClipIsRefusedWithAWarning) {
    SilentAudioBackend backend;
    LogCapture log;
    EXPECT_EQ(backend.Play(nullptr, 1, false), 0u);
    // Asked to loop, yet a clip without samples has no length to loop over, so it is refused like
    // a missing one.
    EXPECT_EQ(backend.Play(std::make_shared<AudioClip>("blank", std::vector<float>{}), 1, true), 0u);
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "blank"));
    EXPECT_EQ(backend.VoiceCount(), 0u);
    EXPECT_FALSE(backend.IsPlaying(0));
}

TEST(AudioClip, DurationIsTheSampleCountOverTheRateAndABadRateFallsBackTo44100) {
    EXPECT_DOUBLE_EQ(AudioClip("a", std::vector<float>(22050), 44100).Duration(), 0.5);
    EXPECT_DOUBLE_EQ(AudioClip("b", std::vector<float>(8000), 16000).Duration(), 0.5);
    // A rate of 0 would make the duration a division by zero, so it is replaced when the clip is
    // made.
    EXPECT_EQ(AudioClip("c", std::vector<float>(10), 0).SampleRate(), 44100);
}

// A synthesiser that counts its runs and, when gated, waits until the test opens the gate, so a test
// can hold a synthesis "in progress" for as long as it needs without depending on timing.
class GatedSynth {
public:
    // Without a gate the promise is fulfilled at once and the synthesis never waits. The made
    // count is independent of the length a clip announces, so tests can make too few or too many
    // samples.
    explicit GatedSynth(bool gated = false, size_t made = 100) : made_(made) {
        if (!gated) gate_.set_value();
    }
    AudioClip::Synthesiser Fn() {
        // The function keeps a bare pointer to this object, so the synth must outlive any worker
        // still running it. The tests wait for the samples before it goes out of scope.
        return [this] {
            ++runs_;
            thread_ = std::this_thread::get_id();
            // Bounded, so that a caller wrongly waiting for the synthesis fails instead of hanging.
            if (opened_.wait_for(std::chrono::seconds(20)) != std::future_status::ready) timedOut_ = true;
            return std::vector<float>(made_, 0.5f);
        };
    }
    // To be called once, and only on a gated synth: a promise that is already fulfilled throws on
    // a second set_value.
    void Open() { gate_.set_value(); }
    int Runs() const { return runs_; }
    std::thread::id Thread() const { return thread_; }
    bool TimedOut() const { return timedOut_; }

private:
    size_t made_;
    // Must stay above opened_, whose initialiser takes the future from this promise.
    std::promise<void> gate_;
    std::shared_future<void> opened_ = gate_.get_future().share();
    // Atomic, because a worker may write while the test's thread reads.
    std::atomic<int> runs_{0};
    std::atomic<bool> timedOut_{false};
    // Not atomic, so it may be read only once the synthesis is known to be over, such as after
    // Samples() has returned.
    std::thread::id thread_;
};

TEST(AudioClip, AClipMadeOnDemandKnowsItsLengthAndPlaysSilentlyWithoutBeingSynthesised) {
    GatedSynth synth;
    // The announced count alone gives length and duration; the function is merely kept for later.
    auto clip = std::make_shared<AudioClip>("later", 44100, synth.Fn());
    EXPECT_EQ(clip->SampleCount(), 44100u);
    EXPECT_DOUBLE_EQ(clip->Duration(), 1.0);
    EXPECT_FALSE(clip->Ready());

    SilentAudioBackend backend;
    VoiceId voice = backend.Play(clip, 1, false);
    backend.Advance(0.5);
    EXPECT_TRUE(backend.IsPlaying(voice));
    // 0.5 and 0.5 add up to exactly 1.0 in binary, so the voice ends right at its duration and not
    // a step later.
    backend.Advance(0.5);
    EXPECT_FALSE(backend.IsPlaying(voice));
    EXPECT_EQ(synth.Runs(), 0) << "a silent backend never needs the samples";

    // Read on this thread: made here once, fitted to the announced length.
    EXPECT_EQ(clip->Samples().size(), 44100u);
    EXPECT_EQ(clip->Samples()[99], 0.5f);
    EXPECT_EQ(clip->Samples()[100], 0.0f) << "padded with silence";
    EXPECT_TRUE(clip->Ready());
    EXPECT_EQ(synth.Runs(), 1);
    EXPECT_EQ(synth.Thread(), std::this_thread::get_id());
}

TEST(AudioClip, PrepareSynthesisesOnAWorkerOnceAndReadersWaitForIt) {
    // 50000 samples are made for a clip announcing 10, the opposite of the padding case.
    GatedSynth synth(true, 50000);
    auto clip = std::make_shared<AudioClip>("worker", 10, synth.Fn());
    clip->Prepare(); // returns although the synthesis is held
    // The second call finds the work already under way and must not start another run.
    clip->Prepare();
    EXPECT_FALSE(clip->Ready());
    // The reader may get there before or after the gate opens; it must see the finished samples
    // either way.
    std::thread reader([&] { EXPECT_EQ(clip->Samples().size(), 10u) << "cut to the announced length"; });
    synth.Open();
    // Joined before the checks below, so the synthesis is over when its thread id is read.
    reader.join();
    EXPECT_TRUE(clip->Ready());
    EXPECT_EQ(synth.Runs(), 1);
    EXPECT_NE(synth.Thread(), std::this_thread::get_id());
}

// ---------------------------------------------------------------------------------------------------------
// The current backend, the factory and the frame hook

TEST(AudioBackends, VoiceIdsAreUniqueAcrossBackendsSoAStaleIdNeverNamesANewVoice) {
    // If each backend counted for itself, both first voices would share an id, and one kept from
    // before a change of backend could stop or alter a stranger's voice.
    SilentAudioBackend first, second;
    VoiceId old = first.Play(Clip(1), 1, false);
    VoiceId fresh = second.Play(Clip(1), 1, false);
    EXPECT_NE(old, fresh);
    EXPECT_FALSE(second.IsPlaying(old));
}

TEST(AudioBackends, WithoutADeviceTheFactoryMakesTheSilentBackendAndSaysSo) {
    LogCapture log;
    std::unique_ptr<AudioBackend> backend = CreateAudioBackend(false);
    EXPECT_NE(dynamic_cast<SilentAudioBackend*>(backend.get()), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Info), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "silent"));
}

TEST(AudioBackends, TheFactoryTreatsSdlsDummyDriverAsNoDevice) {
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    // Copied at once, because a later setenv may invalidate the pointer getenv returned. After
    // that the pointer only tells whether the variable was set at all.
    std::string savedValue = saved ? saved : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    LogCapture log;
    std::unique_ptr<AudioBackend> backend = CreateAudioBackend(true);
    // Restored before the checks, so that no outcome here leaves the dummy driver set for later
    // tests.
    if (saved)
        setenv("SDL_AUDIODRIVER", savedValue.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    EXPECT_NE(dynamic_cast<SilentAudioBackend*>(backend.get()), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "dummy"));
}

// SDL's device over its dummy driver: the real mixer fed from SDL's audio thread, but no sound card and
// no timing that a test could rely on, so only what does not depend on the mixing thread's pace is
// checked.
TEST(SdlAudioBackend, PlaysStopsAndSetsVolumeOfManyVoicesAtOnce) {
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    std::string savedValue = saved ? saved : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    std::unique_ptr<AudioBackend> backend = OpenSdlAudioBackend(error);
    // Restored ahead of the ASSERT, which would leave the test at once on failure.
    if (saved)
        setenv("SDL_AUDIODRIVER", savedValue.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    ASSERT_NE(backend, nullptr) << error;
    // The first backend is still alive, so a second opening must give null.
    EXPECT_EQ(OpenSdlAudioBackend(error), nullptr) << "one device at a time";

    std::shared_ptr<AudioClip> clip = Clip(2);
    std::vector<VoiceId> voices;
    // The voices loop, so none can end by itself however fast or slowly the mixing thread runs.
    for (int i = 0; i < 40; ++i)
        voices.push_back(backend->Play(clip, 0.5f, true)); // many at once
    for (VoiceId v : voices)
        EXPECT_TRUE(backend->IsPlaying(v));
    backend->SetVolume(voices[3], 1.5f);
    // Clamped from 1.5, while the neighbouring voice keeps the 0.5 it was started with.
    EXPECT_EQ(backend->Volume(voices[3]), 1.0f);
    EXPECT_EQ(backend->Volume(voices[4]), 0.5f);
    backend->Stop(voices[3]);
    EXPECT_FALSE(backend->IsPlaying(voices[3]));

    // The freed voice slot serves the next voice; the old id does not follow it there.
    VoiceId next = backend->Play(Clip(1), 0.25f, true);
    EXPECT_TRUE(backend->IsPlaying(next));
    EXPECT_FALSE(backend->IsPlaying(voices[3]));
    // Setting a volume through the old id must do nothing, even where the new voice has taken over
    // its slot.
    backend->SetVolume(voices[3], 1);
    EXPECT_EQ(backend->Volume(next), 0.25f);

    backend->StopAll();
    for (VoiceId v : voices)
        EXPECT_FALSE(backend->IsPlaying(v));
}

TEST(SdlAudioBackend, AClipStillBeingSynthesisedDoesNotHoldUpPlayAndStartsOnceReady) {
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    std::string savedValue = saved ? saved : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    std::unique_ptr<AudioBackend> backend = OpenSdlAudioBackend(error);
    if (saved)
        setenv("SDL_AUDIODRIVER", savedValue.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    ASSERT_NE(backend, nullptr) << error;

    // Both gates stay shut until after the calls to Play, so these can return in time only by not
    // waiting for samples.
    GatedSynth synth(true), dropped(true);
    auto clip = std::make_shared<AudioClip>("slow", 88200, synth.Fn());
    auto other = std::make_shared<AudioClip>("other", 88200, dropped.Fn());
    VoiceId voice = backend->Play(clip, 0.5f, true);
    VoiceId stopped = backend->Play(other, 0.5f, true);
    EXPECT_NE(voice, 0u);
    EXPECT_TRUE(backend->IsPlaying(voice)) << "playing as far as callers can tell";
    // There is nothing to mix yet, so the backend has to remember this volume until the voice
    // really starts.
    backend->SetVolume(voice, 0.75f);
    EXPECT_EQ(backend->Volume(voice), 0.75f);
    backend->Stop(stopped);
    // Advancing while the samples are still missing must neither drop the voice nor wait for them.
    backend->Advance(1.0 / 60);
    EXPECT_TRUE(backend->IsPlaying(voice));

    synth.Open();
    dropped.Open();
    // Both clips are awaited, the stopped one too, because its worker still uses the synth
    // declared in this test.
    clip->Samples(); // waits for the worker
    other->Samples();
    // A Play that waited would have held this thread while the gate was shut, and the synth would
    // have given up after its 20 seconds.
    EXPECT_FALSE(synth.TimedOut()) << "Play waited for the synthesis";
    EXPECT_NE(synth.Thread(), std::this_thread::get_id());
    // With the samples ready, this gives the backend its turn to start the waiting voice and to
    // pass over the stopped one.
    backend->Advance(1.0 / 60);
    EXPECT_TRUE(backend->IsPlaying(voice));
    EXPECT_EQ(backend->Volume(voice), 0.75f);
    EXPECT_FALSE(backend->IsPlaying(stopped)) << "a voice stopped while waiting never starts";
    backend->Stop(voice);
    EXPECT_FALSE(backend->IsPlaying(voice));
}

// The device opens on a worker held by the test: nothing waits for it, voices asked for meanwhile are
// timed as by the silent backend, and those still playing reach the device once it is open.
TEST(DeviceOpeningAudioBackend, NothingWaitsForTheDeviceAndVoicesPlayingWhenItOpensMoveToIt) {
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<bool> heldUp{false};
    SilentAudioBackend* device = nullptr;
    LogCapture log;
    // Runs on the worker and captures by reference. The captured locals are declared before the
    // backend, so they are destroyed after it.
    DeviceOpeningAudioBackend backend([&](std::string& error) -> std::unique_ptr<AudioBackend> {
        if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) heldUp = true;
        // Set even though a backend is returned; the text turns up in the log line about the
        // chosen device.
        error = "probe";
        auto made = std::make_unique<SilentAudioBackend>();
        device = made.get();
        return made;
    });
    EXPECT_FALSE(backend.PlaysSamples()) << "nothing to synthesise for before the device is known";
    VoiceId loop = backend.Play(Clip(1, "loop"), 0.5f, true);
    VoiceId shortOne = backend.Play(Clip(0.25, "short"), 1, false);
    VoiceId longOne = backend.Play(Clip(2, "long"), 1, false);
    VoiceId stopped = backend.Play(Clip(2, "stopped"), 1, false);
    // The clamp applies before there is a device, and the clamped value must survive the move.
    backend.SetVolume(loop, 2);
    EXPECT_EQ(backend.Volume(loop), 1.0f);
    backend.Stop(stopped);
    // Ends the 0.25 second clip and leaves the 2 second one with 1.5 to go, so together with the
    // stopped voice two of the four should never reach the device.
    backend.Advance(0.5);
    EXPECT_TRUE(backend.IsPlaying(loop));
    EXPECT_FALSE(backend.IsPlaying(shortOne)) << "timed while waiting";
    EXPECT_TRUE(backend.IsPlaying(longOne));
    EXPECT_FALSE(backend.IsPlaying(stopped));
    EXPECT_EQ(backend.Device(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Info), 0u);

    gate.set_value();
    // Waits only for the worker to finish. The Advance after it runs on this thread, and what it
    // leaves behind is checked next.
    while (!backend.OpeningEnded())
        std::this_thread::yield();
    backend.Advance(0.5);
    EXPECT_FALSE(heldUp) << "the test's own thread was made to wait for the device";
    ASSERT_EQ(backend.Device(), device);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "silent (probe)"));
    EXPECT_EQ(log.Lines().back().Component, "Audio");
    ASSERT_EQ(device->VoiceCount(), 2u);
    EXPECT_EQ(device->ClipOf(device->Voices()[0])->Name(), "loop") << "in the order they were asked for";
    EXPECT_EQ(device->ClipOf(device->Voices()[1])->Name(), "long");
    EXPECT_TRUE(backend.IsPlaying(loop));
    // The id given out before the move still works for the caller, and calls made with it now
    // reach the voice on the device.
    EXPECT_EQ(backend.Volume(loop), 1.0f);
    backend.SetVolume(loop, 0.25f);
    EXPECT_EQ(device->Volume(device->Voices()[0]), 0.25f);
    backend.Stop(loop);
    EXPECT_EQ(device->VoiceCount(), 1u);
    EXPECT_FALSE(backend.IsPlaying(loop));

    // Once the device is open, a new voice goes to it directly, as its count shows.
    VoiceId later = backend.Play(Clip(1, "later"), 1, false);
    EXPECT_TRUE(backend.IsPlaying(later));
    EXPECT_EQ(device->VoiceCount(), 2u);
    backend.StopAll();
    EXPECT_EQ(device->VoiceCount(), 0u);
}

// Puts a silent backend in place as the current one and adds the AudioSystem that advances it with
// each engine step, so tests can move sound along by stepping and look at the voices through
// backend_.
class AudioWithEngine : public ::testing::Test {
protected:
    static constexpr double Frame = 1.0 / 60.0;

    AudioWithEngine() {
        auto backend = std::make_unique<SilentAudioBackend>();
        // Taken before the move, because Audio owns the backend from then on.
        backend_ = backend.get();
        Audio::SetBackend(std::move(backend));
        engine_.AddSystem<AudioSystem>();
    }
    // Runs before the engine is destroyed, so sources that go with the engine meet the silent
    // replacement and not a deleted backend. backend_ dangles from here on.
    ~AudioWithEngine() override { Audio::SetBackend(nullptr); }

    // The engine owns the object and its source; the pointer is good until the object is
    // destroyed.
    AudioSource* MakeSource(std::shared_ptr<AudioClip> clip, const std::string& name = "Radio") {
        auto* source = engine_.CreateObject(name)->AddComponent<AudioSource>();
        source->Clip = std::move(clip);
        return source;
    }

    SilentAudioBackend* backend_;
    Engine engine_;
};

// Notes what is done to it, so the hand-over between backends can be followed.
class RecordingBackend : public AudioBackend {
public:
    // Keeps a reference, so the notes must outlive the backend. Tests therefore replace the
    // backend before their list goes out of scope.
    explicit RecordingBackend(std::vector<std::string>& notes) : notes_(notes) {}
    ~RecordingBackend() override { notes_.push_back("destroyed"); }
    // Hands out a real id but plays nothing. PlaysSamples is left to the base class, and the last
    // test uses this backend as one that plays samples.
    VoiceId Play(std::shared_ptr<const AudioClip>, float, bool) override { return NextVoiceId(); }
    void Stop(VoiceId) override {}
    void SetVolume(VoiceId, float) override {}
    float Volume(VoiceId) const override { return 0; }
    bool IsPlaying(VoiceId) const override { return false; }
    void StopAll() override { notes_.push_back("stop all"); }
    std::string Describe() const override { return "recording"; }

private:
    std::vector<std::string>& notes_;
};

TEST_F(AudioWithEngine, ANewBackendReplacesTheOldOneOnlyAfterItStoppedEverythingAndWasDestroyed) {
    std::vector<std::string> notes;
    Audio::SetBackend(std::make_unique<RecordingBackend>(notes));
    EXPECT_EQ(Audio::Backend().Describe(), "recording");
    Audio::SetBackend(nullptr);
    // The order matters: voices are silenced while the old backend can still act, and only then is
    // it destroyed.
    EXPECT_EQ(notes, (std::vector<std::string>{"stop all", "destroyed"}));
    EXPECT_NE(dynamic_cast<SilentAudioBackend*>(&Audio::Backend()), nullptr) << "no backend means silent";
}

TEST_F(AudioWithEngine, TheSystemAdvancesTheBackendByRealTimeIgnoringTheScaleAndTheFrameCap) {
    struct Case {
        const char* Name;
        float Scale;
        double Step;
        // At 1/60 s a step, 29 steps make 0.483 s and 31 make 0.517 s. The thirtieth lands on 0.5
        // itself, where rounding could go either way, so no check is made there.
        int StepsStillPlaying, StepsToEnd;
    };
    // A 0.5 s voice. A stalled frame of 0.6 s ends it, although it counts only 1/3 s of frame time.
    const Case cases[] = {
        {"stall first", 1, 0.6, 0, 1}, {"normal", 1, Frame, 29, 2}, {"paused", 0, Frame, 29, 2}};
    for (Case c : cases) {
        SCOPED_TRACE(c.Name);
        // A scale of 0 stops game time, yet the voice must end after the same number of steps as
        // at scale 1.
        engine_.SetTimeScale(c.Scale);
        VoiceId voice = Audio::Backend().Play(Clip(0.5), 1, false);
        engine_.StepFrames(c.StepsStillPlaying, c.Step);
        EXPECT_TRUE(Audio::Backend().IsPlaying(voice));
        engine_.StepFrames(c.StepsToEnd, c.Step);
        EXPECT_FALSE(Audio::Backend().IsPlaying(voice));
    }
}

// ---------------------------------------------------------------------------------------------------------
// AudioSource

TEST_F(AudioWithEngine, PlayStartsTheClipPlayAgainRestartsItAndStopEndsIt) {
    AudioSource* source = MakeSource(Clip(1));
    EXPECT_FALSE(source->IsPlaying());
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    // The clip lasts 1 second. Without the restart it would end during the second 0.6; with it the
    // voice is then 0.6 old, and ends within the 0.5 that follow.
    engine_.Advance(0.6, Frame);
    source->Play();
    // The restart replaces the old voice instead of adding a second one.
    EXPECT_EQ(backend_->VoiceCount(), 1u);
    engine_.Advance(0.6, Frame);
    EXPECT_TRUE(source->IsPlaying()) << "the restart began the clip again";
    engine_.Advance(0.5, Frame);
    EXPECT_FALSE(source->IsPlaying()) << "a non-looping clip ends by itself";

    source->Loop = true;
    source->Play();
    engine_.Advance(3, Frame);
    EXPECT_TRUE(source->IsPlaying());
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(backend_->VoiceCount(), 0u);
}

TEST_F(AudioWithEngine, SetVolumeIsClampedAndReachesThePlayingVoiceAndItsOneShots) {
    AudioSource* source = MakeSource(Clip(5));
    // Set before anything plays, so the source has to keep it and apply it when a voice starts.
    source->SetVolume(0.8f);
    source->Play();
    source->PlayOneShot(Clip(5, "shot"), 0.5f);
    ASSERT_EQ(backend_->VoiceCount(), 2u);
    VoiceId main = backend_->Voices()[0], shot = backend_->Voices()[1];
    EXPECT_FLOAT_EQ(backend_->Volume(main), 0.8f);
    // A one-shot plays at its own volume times the source's: 0.5 * 0.8 = 0.4.
    EXPECT_FLOAT_EQ(backend_->Volume(shot), 0.4f);

    source->SetVolume(3);
    EXPECT_EQ(source->Volume(), 1.0f);
    EXPECT_EQ(backend_->Volume(main), 1.0f);
    // The one-shot's own 0.5 is kept apart from the source's volume. Scaling the last result
    // instead would drift, and could not recover after a volume of 0.
    EXPECT_FLOAT_EQ(backend_->Volume(shot), 0.5f);
    source->SetVolume(-1);
    EXPECT_EQ(source->Volume(), 0.0f);
    EXPECT_EQ(backend_->Volume(main), 0.0f);
}

TEST_F(AudioWithEngine, AOneShotPlaysBesideTheMainVoiceWithoutInterruptingItAndStopEndsBoth) {
    AudioSource* source = MakeSource(Clip(2));
    source->Loop = true;
    source->Play();
    auto shot = Clip(0.5, "shot");
    source->PlayOneShot(shot);
    // The same clip again gets a voice of its own, so two one-shots overlap beside the main voice.
    source->PlayOneShot(shot);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(backend_->VoiceCount(), 3u);
    EXPECT_EQ(backend_->ClipOf(backend_->Voices()[2]), shot);

    engine_.Advance(1, Frame);
    EXPECT_EQ(backend_->VoiceCount(), 1u) << "the one-shots ended, the looping clip goes on";
    EXPECT_TRUE(source->IsPlaying());

    // Started anew because the earlier ones have ended, so that Stop has both kinds of voice to
    // end.
    source->PlayOneShot(shot);
    source->Stop();
    EXPECT_EQ(backend_->VoiceCount(), 0u);
}

TEST_F(AudioWithEngine, ADestroyedSourceStopsItsVoices) {
    AudioSource* source = MakeSource(Clip(2));
    source->Loop = true;
    source->Play();
    source->PlayOneShot(Clip(2, "shot"));
    MakeSource(Clip(2), "Other")->Play();
    ASSERT_EQ(backend_->VoiceCount(), 3u);

    engine_.Destroy(source->Object());
    // Destruction takes effect within a step, so the count is read after one. The voice left is
    // that of the other source.
    engine_.Step(Frame);
    EXPECT_EQ(backend_->VoiceCount(), 1u);
}

TEST_F(AudioWithEngine, PlayOnStartPlaysInTheFirstFrameStep) {
    AudioSource* source = MakeSource(Clip(1));
    source->PlayOnStart = true;
    AudioSource* quiet = MakeSource(Clip(1), "Quiet");
    // Setting the flag starts nothing by itself; the voice comes with the object's first step.
    EXPECT_FALSE(source->IsPlaying());
    engine_.Step(Frame);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_FALSE(quiet->IsPlaying());
}

TEST_F(AudioWithEngine, PlayIsRefusedWithAWarningWithoutAClipOrWhileDisabledOrInactive) {
    AudioSource* inactive = MakeSource(Clip(1), "Hidden");
    inactive->Object()->SetActive(false);
    AudioSource* disabled = MakeSource(Clip(1), "Muted");
    disabled->SetEnabled(false);
    AudioSource* empty = MakeSource(nullptr, "Empty");
    LogCapture log;
    for (AudioSource* source : {inactive, disabled, empty}) {
        SCOPED_TRACE(source->Object()->Name);
        source->Play();
        // The first two sources get a proper clip, so only their being inactive or disabled can
        // explain the refusal.
        source->PlayOneShot(source == empty ? nullptr : Clip(1));
        EXPECT_FALSE(source->IsPlaying());
        // One warning for Play and one for PlayOneShot; the log is cleared after each source to
        // keep the count its own.
        EXPECT_EQ(log.Count(LogLevel::Warning), 2u);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, source->Object()->Name));
        log.Clear();
    }
    EXPECT_EQ(backend_->VoiceCount(), 0u);
}

// OnStart hands the clip to a worker only when the backend will play its samples: read afterwards,
// the samples come from that worker, or are made on the reading thread when nobody needed them.
TEST(AudioSourceClips, AStartingSourcePreparesItsClipOnlyForABackendThatPlaysSamples) {
    for (bool device : {false, true}) {
        std::vector<std::string> notes;
        if (device)
            Audio::SetBackend(std::make_unique<RecordingBackend>(notes));
        else
            Audio::SetBackend(std::make_unique<SilentAudioBackend>());
        // Declared before the clip and the engine, so it outlives both.
        GatedSynth synth;
        auto clip = std::make_shared<AudioClip>("theme", 10, synth.Fn());
        {
            // The inner block ends the engine while the chosen backend is still current; only then
            // is the backend replaced.
            Engine engine;
            auto* source = engine.CreateObject("Theme")->AddComponent<AudioSource>();
            source->Clip = clip;
            source->PlayOnStart = true;
            engine.Step(1.0 / 60.0);
        }
        Audio::SetBackend(nullptr);
        // With a device this waits for the worker that OnStart began; without one it runs the
        // synthesis here. The 100 samples made are cut to 10 either way.
        ASSERT_EQ(clip->Samples().size(), 10u);
        EXPECT_EQ(synth.Runs(), 1);
        // Both sides are booleans: the thread must differ when there is a device and be this one
        // when there is not.
        EXPECT_EQ(synth.Thread() != std::this_thread::get_id(), device) << "device: " << device;
    }
}

} // namespace
} // namespace engine
