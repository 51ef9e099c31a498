// Timed routines: C++20 coroutines that a behaviour starts and the frame step resumes.
//
//   Routine Blink() {
//       co_await WaitSeconds(0.5f);   // game time: freezes while the time scale is 0
//       co_await WaitRealSeconds(1);  // real time: ignores the time scale
//       co_await NextFrame();
//       co_await WaitUntil([this] { return ready; });
//       co_await OtherRoutine();      // runs it to its end first
//   }
//
// A routine is resumed in step 5 of a frame step, never in the frame in which it started waiting.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

namespace engine {

class Behaviour;

enum class WaitKind { None, GameSeconds, RealSeconds, NextFrame, Until, Child };

// What a suspended routine waits for.
struct WaitState {
    WaitKind Kind = WaitKind::None;
    double Until = 0;        // game or real time at which it is due
    std::uint64_t Frame = 0; // frame in which the wait began
    std::function<bool()> Condition;
    std::uint64_t Child = 0; // routine id awaited
};

class Routine {
public:
    struct promise_type {
        WaitState Wait;
        Behaviour* Owner = nullptr;
        std::uint64_t Id = 0;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    // Hands the coroutine over to its runner.
    Handle Release() { return std::exchange(handle_, {}); }
    bool Valid() const { return static_cast<bool>(handle_); }

    // Awaiting a routine starts it on the same behaviour and resumes the caller after it has ended.
    bool await_ready() const noexcept { return false; }
    void await_suspend(Handle caller);
    void await_resume() const noexcept {}

private:
    Handle handle_;
};

// Waits `seconds` of game time.
struct WaitSeconds {
    explicit WaitSeconds(float s) : Seconds(s) {}
    float Seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Waits `seconds` of real time.
struct WaitRealSeconds {
    explicit WaitRealSeconds(float s) : Seconds(s) {}
    float Seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Waits for the next frame step.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Waits until the condition holds; it is tested once per frame step, from the next one on.
struct WaitUntil {
    explicit WaitUntil(std::function<bool()> c) : Condition(std::move(c)) {}
    std::function<bool()> Condition;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

} // namespace engine
