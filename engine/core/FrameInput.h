// What the engine needs of the game's input: a start for each frame step. The input state itself (touches,
// keys, axes) lives in engine/input and implements this, so core depends on no input code.
#pragma once

namespace engine {

class FrameInput {
public:
    virtual ~FrameInput() = default;
    // Step 1 of the frame step: turns the events queued since the last step into this frame's state.
    virtual void BeginFrame() = 0;
};

} // namespace engine
