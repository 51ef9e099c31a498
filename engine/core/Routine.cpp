/*
 * Suspends routines: each awaiter tells the current engine what its caller waits for, a time wait
 * as the absolute moment at which it is due.
 */
#include "engine/core/Routine.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine {

void Routine::promise_type::unhandled_exception() {
    // Game logic does not throw; a routine that does is ended and reported instead of taking the game down.
    Log::Error("Routine", "A timed routine ended with an exception");
}

// Release gives the child's handle to the engine, so this object's destructor no longer destroys
// it; without an owner nothing is started and the child id is 0.
void Routine::await_suspend(Handle caller) {
    Engine& e = Engine::Current();
    Behaviour* owner = caller.promise().Owner;
    RoutineId child = owner ? e.StartRoutine(owner, Release()) : 0;
    e.PrepareWait(caller, WaitKind::Child, 0);
    caller.promise().Wait.Child = child;
}

void WaitSeconds::await_suspend(Routine::Handle h) const {
    Engine& e = Engine::Current();
    e.PrepareWait(h, WaitKind::GameSeconds, e.Time().GameTime + Seconds);
}

void WaitRealSeconds::await_suspend(Routine::Handle h) const {
    Engine& e = Engine::Current();
    e.PrepareWait(h, WaitKind::RealSeconds, e.Time().RealTime + Seconds);
}

void NextFrame::await_suspend(Routine::Handle h) const {
    Engine::Current().PrepareWait(h, WaitKind::NextFrame, 0);
}

void WaitUntil::await_suspend(Routine::Handle h) {
    Engine::Current().PrepareWait(h, WaitKind::Until, 0);
    // The condition is moved out, so one WaitUntil object serves one wait.
    h.promise().Wait.Condition = std::move(Condition);
}

} // namespace engine
