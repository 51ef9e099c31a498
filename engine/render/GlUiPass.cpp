/*
 * Checks a UI draw list, streams its vertices and indices into two buffers, and turns its commands
 * into as few indexed draws as their order allows. Init must run once, with a GL context current,
 * before the first Draw, because it creates the vertex array and buffers that Draw reuses. Each
 * Draw writes both buffers first, then sets blending and the program, then walks the commands
 * while tracking the bound texture and scissor state to avoid repeated GL calls.
 */
#include "engine/render/internal/GlUiPass.h"

#include "engine/core/Log.h"
#include "engine/ui/DrawList.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace engine::gl {

static_assert(sizeof(UiVertex) == 20);

UiPass::~UiPass() {
    glDeleteVertexArrays(1, &vao_);
    vertices_.Release();
    indices_.Release();
}

void UiPass::Init() {
    glGenVertexArrays(1, &vao_);
    vertices_.Create(stats_);
    indices_.Create(stats_);
    glBindVertexArray(vao_);
    // The vertex array records this binding, so Draw gets the index buffer back just by binding
    // vao_.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_.Id());
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glBindVertexArray(0);
}

void UiPass::Draw(const UiDrawList* list, int width, int height) {
    if (!list || list->Commands.empty() || list->Indices.empty()) return;
    // Checked before anything is uploaded, as an index past the end would make the GPU read
    // outside this list's vertices. One bad index drops the whole list.
    for (std::uint32_t i : list->Indices) {
        if (i >= list->Vertices.size()) {
            Log::Error("GlUiPass", "UI draw list index " + std::to_string(i) + " is past its " +
                                       std::to_string(list->Vertices.size()) +
                                       " vertices; the UI is not drawn");
            return;
        }
    }
    const size_t vertexOffset =
        vertices_.Write(list->Vertices.data(), list->Vertices.size() * sizeof(UiVertex), FramesInFlight,
                        GL_STREAM_DRAW, stats_);
    const size_t indexOffset =
        indices_.Write(list->Indices.data(), list->Indices.size() * sizeof(std::uint32_t), FramesInFlight,
                       GL_STREAM_DRAW, stats_);
    glBindVertexArray(vao_);
    // The draw list's indices count from its first vertex, so the attributes follow the vertices' region.
    if (vertexOffset != vertexOffset_) {
        vertexOffset_ = vertexOffset;
        auto at = [&](size_t offset) { return reinterpret_cast<const void*>(vertexOffset + offset); };
        glBindBuffer(GL_ARRAY_BUFFER, vertices_.Id());
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), at(offsetof(UiVertex, Position)));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), at(offsetof(UiVertex, UV)));
        // Normalised bytes: 255 reaches the shader as 1.0.
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertex),
                              at(offsetof(UiVertex, Color)));
    }
    glViewport(0, 0, width, height);
    glDisable(GL_CULL_FACE); // UI quads may run either way round
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that it accumulates as coverage: 0.5 drawn over 1 gives 0.5 + 1
    // * 0.5 = 1, where GL_SRC_ALPHA would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(programs_.Ui);
    glUniform2f(programs_.UiScreen, static_cast<float>(width), static_cast<float>(height));
    glActiveTexture(GL_TEXTURE0);

    const auto& commands = list->Commands;
    const size_t indexCount = list->Indices.size();
    GLuint boundTexture = 0;
    bool scissorOn = false;
    for (size_t c = 0; c < commands.size();) {
        const UiDrawCommand& cmd = commands[c];
        // Held in 64 bits so that first + count cannot wrap and slip past the range check below.
        std::uint64_t first = cmd.FirstIndex, count = cmd.IndexCount;
        // Neighbours that continue the same run with the same texture and clip go in one call.
        size_t next = c + 1;
        // For example, 6 indices from 0 followed by 12 from 6 become one draw of 18.
        while (next < commands.size()) {
            const UiDrawCommand& n = commands[next];
            bool same = n.TextureData == cmd.TextureData && n.Clip == cmd.Clip &&
                        (!cmd.Clip || n.ClipRect == cmd.ClipRect) && n.FirstIndex == first + count;
            if (!same) break;
            count += n.IndexCount;
            ++next;
        }
        // Advanced before the checks below, whose continue would otherwise repeat this run
        // forever.
        c = next;
        if (count == 0 || first + count > indexCount) continue;
        GLuint tex = resources_.TextureFor(cmd.TextureData);
        if (tex != boundTexture) {
            glBindTexture(GL_TEXTURE_2D, tex);
            boundTexture = tex;
        }
        if (cmd.Clip) {
            // Rounded outwards to keep partly covered pixels: x 10.4 with width 5.2 gives 10 to
            // 16.
            GLint x0 = static_cast<GLint>(std::floor(cmd.ClipRect.x));
            GLint y0 = static_cast<GLint>(std::floor(cmd.ClipRect.y));
            GLint x1 = static_cast<GLint>(std::ceil(cmd.ClipRect.x + cmd.ClipRect.z));
            GLint y1 = static_cast<GLint>(std::ceil(cmd.ClipRect.y + cmd.ClipRect.w));
            if (x1 <= x0 || y1 <= y0) continue;
            if (!scissorOn) glEnable(GL_SCISSOR_TEST);
            scissorOn = true;
            glScissor(x0, y0, x1 - x0, y1 - y0);
        } else if (scissorOn) {
            glDisable(GL_SCISSOR_TEST);
            scissorOn = false;
        }
        // With a vertex array bound, the pointer argument is a byte offset into its index buffer.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(indexOffset + first * sizeof(std::uint32_t)));
        ++stats_.UiDrawCalls;
    }
    // Scissor and depth mask also affect glClear, so they are reset for whatever clears next.
    // Depth testing and culling stay off.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
}
} // namespace engine::gl
