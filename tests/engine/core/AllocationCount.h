// Counts heap allocations made by the calling thread while it lives. The counting replacement of global
// operator new is defined once for the whole test binary, in FrameAllocationTest.cpp.
#pragma once

#include <cstddef>

namespace engine::testing_core {

class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    // Stops counting and returns the allocations seen.
    std::size_t Stop();
    // The bytes asked for by the allocations seen so far.
    std::size_t Bytes() const;
};

} // namespace engine::testing_core
