// A frame step in the steady state allocates nothing. Global operator new is replaced here with one that
// counts, but only on a thread that has armed it, and only while armed, so the rest of the test run (and
// any thread it starts) is not affected. Other tests count through AllocationCount.h.
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "tests/engine/core/AllocationCount.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <vector>

namespace {

// Replaces the global new and delete operators with malloc-backed ones that keep a call count and
// a byte total, then steps an engine under that count and expects no calls. The forms of new end
// in Allocate or AllocateAligned, which call Count before asking for memory. An AllocationCount
// zeroes the totals and arms the calling thread; Stop or the destructor disarms it. The totals are
// shared between threads while the flag is per thread, so two counters must not overlap: the
// second would zero the first one's numbers.
std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> allocatedBytes{0};
thread_local bool counting = false;

void Count(std::size_t size) {
    if (!counting) return;
    allocations.fetch_add(1, std::memory_order_relaxed);
    allocatedBytes.fetch_add(size, std::memory_order_relaxed);
}

void* Allocate(std::size_t size) {
    Count(size);
    // malloc(0) may return null, which would be taken for running out of memory here, so a zero
    // size asks for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    Count(size);
    auto a = static_cast<std::size_t>(align);
    // aligned_alloc takes a size that is a multiple of the alignment, so the size is rounded up:
    // 20 bytes at alignment 16 give (20 + 15) / 16 * 16 = 32. A zero size counts as 1 and gets one
    // whole unit.
    std::size_t rounded = (std::max<std::size_t>(size, 1) + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded)) return p;
    throw std::bad_alloc();
}

} // namespace

namespace engine::testing_core {

AllocationCount::AllocationCount() {
    allocations.store(0);
    allocatedBytes.store(0);
    counting = true;
}
AllocationCount::~AllocationCount() {
    counting = false;
}
// Disarms before reading, so nothing the caller does with the result, such as a failing
// expectation building its message, is added to the count.
std::size_t AllocationCount::Stop() {
    counting = false;
    return allocations.load();
}
std::size_t AllocationCount::Bytes() const {
    return allocatedBytes.load();
}

} // namespace engine::testing_core

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
// This form is noexcept, so the bad_alloc thrown below must be turned into null here; letting it
// out would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) {
    return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return AllocateAligned(size, align);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(size, align);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(size, align);
    } catch (...) {
        return nullptr;
    }
}
// Memory from malloc and from aligned_alloc both goes back through free, so the sized and aligned
// forms below can ignore their extra arguments.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace engine {
namespace {

using testing_core::AllocationCount;

class Busy : public Behaviour {
public:
    int Updates = 0;
    float Sum = 0;
    void OnUpdate() override {
        ++Updates;
        Sum += Time::DeltaTime();
    }
};

class Timed : public Behaviour {
public:
    int Calls = 0;
    int Resumes = 0;
    bool Ready = false;
    void OnCreate() override {
        InvokeRepeating("tick", 0.05f, 0.05f, [this] { ++Calls; });
        StartRoutine(Loop());
    }

private:
    // Passes through four kinds of wait per round. Resumes grows by two a round, so it is even
    // whenever WaitUntil asks, and the condition holds whichever way Ready was just flipped.
    Routine Loop() {
        for (;;) {
            co_await NextFrame();
            ++Resumes;
            co_await WaitSeconds(0.1f);
            ++Resumes;
            Ready = !Ready;
            co_await WaitUntil([this] { return Ready || Resumes % 2 == 0; });
            co_await WaitRealSeconds(0.02f);
        }
    }
};

TEST(FrameAllocation, TheCounterSeesAnAllocationOnTheArmedThread) {
    static std::unique_ptr<int> kept;
    AllocationCount count;
    kept = std::make_unique<int>(5);
    EXPECT_EQ(count.Stop(), 1u);
}

TEST(FrameAllocation, SteadyFramesWithBehavioursDelayedCallsRoutinesAndInputAllocateNothing) {
    Engine engine;
    std::vector<Busy*> busy;
    for (int i = 0; i < 1000; ++i)
        busy.push_back(engine.CreateObject("busy")->AddComponent<Busy>());
    std::vector<Timed*> timed;
    for (int i = 0; i < 20; ++i)
        timed.push_back(engine.CreateObject("timed")->AddComponent<Timed>());
    GameObject* off = engine.CreateObject("off");
    off->AddComponent<Busy>()->SetEnabled(false);
    engine.Input().Queue({RawInputEvent::Type::FingerDown, 0, {0, 0}});
    engine.StepFrames(30); // warm up: starts done, lists at their working size

    int callsBefore = timed[0]->Calls, resumesBefore = timed[0]->Resumes;
    std::size_t made;
    {
        AllocationCount count;
        for (int frame = 0; frame < 100; ++frame) {
            engine.Input().Queue({RawInputEvent::Type::FingerMove, 0, {float(frame), 0}});
            engine.Step(1.0 / 60);
        }
        // Stopped inside the block, before the expectations below can allocate.
        made = count.Stop();
    }
    EXPECT_EQ(made, 0u);
    // The frames did the work they were meant to.
    EXPECT_EQ(busy.front()->Updates, 130);
    // 30 warm-up frames plus 100 counted ones make 130 updates, for the first and the last
    // behaviour alike.
    EXPECT_EQ(busy.back()->Updates, 130);
    // 100 frames at 1/60 s are about 1.67 s, room for some 33 ticks of 0.05 s; 30 leaves slack at
    // the edges.
    EXPECT_GE(timed[0]->Calls - callsBefore, 30);
    // A round gives two resumes, so five rounds in those 1.67 s are enough.
    EXPECT_GE(timed[0]->Resumes - resumesBefore, 10);
    EXPECT_EQ(engine.Input().TouchCount(), 1);
}

} // namespace
} // namespace engine
