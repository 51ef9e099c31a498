// Pictures held on the CPU for whoever draws them: the renderer's textures and the UI's glyph atlas.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace engine {

// A number no other texture's content has had: the renderer's caches key on it together with the
// texture's address, so a new texture that happens to reuse a freed one's memory is never mistaken for it.
inline std::uint64_t NextContentVersion() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Pixel memory that the system hands out zeroed (calloc): a large picture that starts transparent black
// costs no pass over its bytes, and pages nothing writes are never touched (the UI's 16 MB glyph atlas
// used to cost ~10 ms of page faults at every start). resize() therefore leaves new bytes as the memory
// holds them: zero when freshly allocated, but NOT re-zeroed after a shrink within the capacity; assign()
// and the other operations behave as for any vector.
template <class T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        void* p = std::calloc(n, sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    template <class U>
    void construct(U*) noexcept {} // value-initialisation: the zeros are already there
    template <class U, class... A>
    void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
    friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};
using PixelBuffer = std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>>;

// An RGBA8 picture held on the CPU; the renderer uploads it on first use and again whenever Version
// changes. Texture coordinates follow the screen: (0,0) is the bottom-left of the picture (the start of
// its last row), (1,1) the top-right.
struct Texture {
    int Width = 0;
    int Height = 0;
    PixelBuffer Rgba; // Width * Height * 4 bytes, first row at the top
    std::uint64_t Version = NextContentVersion();
    bool Smooth = true;  // linear filtering
    bool Repeat = false; // coordinates outside 0..1 tile the picture instead of stretching its edge
    void MarkChanged() { Version = NextContentVersion(); }

    // Partial uploads, for a large picture that changes a few rows at a time (the UI's glyph atlas).
    // Its owner widens [ChangedBegin, ChangedEnd) over every row it writes; a renderer whose copy is
    // at version ChangedSince or later uploads only those rows, then empties the range. Rows from
    // UntouchedFrom on were never written and are never sampled, so a first upload leaves them out.
    bool PartialUploads = false;
    mutable std::uint64_t ChangedSince = 0;
    mutable int ChangedBegin = 0, ChangedEnd = 0;
    int UntouchedFrom = 0;
    // Widens the changed rows over [begin, end) (clamped to the picture) and marks the change.
    void MarkRowsChanged(int begin, int end) {
        begin = std::max(begin, 0);
        end = std::min(end, Height);
        if (end > begin) {
            ChangedBegin = ChangedEnd > ChangedBegin ? std::min(ChangedBegin, begin) : begin;
            ChangedEnd = std::max(ChangedEnd, end);
            UntouchedFrom = std::max(UntouchedFrom, end);
        }
        MarkChanged();
    }
};

} // namespace engine
