// What a bench's last frame drew and skipped, as its counters: the same names in every scene bench so
// that two builds' figures line up.
#pragma once

#include "engine/render/GlRenderer.h"

#include <benchmark/benchmark.h>

namespace bench_render {

inline void ReportDrawn(benchmark::State& state, const engine::RenderStats& stats) {
    state.counters["draw_calls_3d"] = stats.DrawCalls3D;
    state.counters["meshes_drawn"] = stats.MeshesDrawn;
    state.counters["meshes_culled"] = stats.MeshesCulled;
    state.counters["meshes_occluded"] = stats.MeshesOccluded;
    state.counters["palette_uploads"] = stats.PaletteUploads;
    state.counters["triangles_drawn"] = stats.Triangles;
}

} // namespace bench_render
