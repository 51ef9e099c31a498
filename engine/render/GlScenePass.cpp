/*
 * Draws the 3D scene for each enabled camera. Draw first gathers the active renderers into items_,
 * with their GPU copies from GpuResources, then lets each camera append its culled and sorted
 * share to queue_ and, in the same order, to instanceData_. Only when the cameras are all queued
 * is the instance data uploaded in one write and the drawing started. Because queue and instances
 * run in step, DrawRange finds a run's instances from its place in the queue. Items and passes
 * hold raw pointers into the scene and the resource maps, so they are good for one Draw only.
 */
#include "engine/render/internal/GlScenePass.h"

#include "engine/render/Visibility.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine::gl {
namespace {

// A point is inside when -w <= x, y, z <= w in clip space, so adding each row to the last row, or
// subtracting it, gives a plane whose positive side is inside. The order is left, right, bottom,
// top, near, far. glm stores columns, hence m[column][row] to collect a row.
void ExtractPlanes(const Mat4& m, Vec4 planes[6]) {
    auto row = [&](int r) { return Vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    planes[0] = r3 + r0;
    planes[1] = r3 - r0;
    planes[2] = r3 + r1;
    planes[3] = r3 - r1;
    planes[4] = r3 + r2;
    planes[5] = r3 - r2;
    for (int i = 0; i < 6; ++i) {
        float len = glm::length(Vec3(planes[i]));
        // Scales the plane so that its w is a distance; a zero normal is left alone to avoid
        // dividing by zero.
        if (len > 0) planes[i] /= len;
    }
}

// False only when the box lies wholly outside one of the planes (its corner furthest along the plane's
// normal is behind it): a box that straddles an edge is kept.
bool BoxVisible(const Vec4 planes[6], Vec3 center, Vec3 extent) {
    for (int i = 0; i < 6; ++i) {
        const Vec3 n(planes[i]);
        // The right side is how far the box reaches along the normal. With normal (1, 0, 0), w 2
        // and a centre at x = -5, the distance is -3: an extent of 2 is outside, an extent of 4 is
        // kept.
        if (glm::dot(n, center) + planes[i].w < -glm::dot(glm::abs(n), extent)) return false;
    }
    return true;
}

// Writes the top three rows one after another, 12 floats with the translation at 3, 7 and 11. The
// bottom row is dropped, so m must be affine.
void SetAffineRows(const Mat4& m, float* rows) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r * 4 + c] = m[c][r];
}

} // namespace

ScenePass::~ScenePass() {
    instances_.Release();
}

// Must run before the first Draw, which writes to this buffer.
void ScenePass::Init() {
    instances_.Create(stats_);
}

// Rebuilds the item and camera lists from the scene. Meshes are uploaded here, before any culling,
// because their bounds come from the GPU copy.
void ScenePass::Gather(Engine& engine, Vec3& lightDirection, Vec3& lightColor) {
    items_.clear();
    cameras_.clear();
    bool haveLight = false;
    // Used when there is no directional light: straight down and black, so it adds nothing.
    lightDirection = -Math::Up();
    lightColor = Vec3(0);
    for (const auto& object : engine.Objects()) {
        if (!object->ActiveInHierarchy() || object->IsDestroying()) continue;
        // The world matrix is worked out at most once per object, and only if a component of it
        // has something to draw.
        bool haveMatrix = false;
        Mat4 model;
        for (const auto& component : object->Components()) {
            if (component->IsDestroying()) continue;
            if (auto* r = dynamic_cast<const MeshRenderer*>(component.get())) {
                if (!r->Enabled || !r->MeshData) continue;
                GpuMesh* gpu = resources_.Prepare(r->MeshData);
                if (!gpu) continue;
                if (!haveMatrix) {
                    model = object->LocalToWorld();
                    haveMatrix = true;
                }
                // The empty palette, with buffer 0, is what marks the item as not skinned from
                // here on.
                AddItem(*object, r->MaterialData.get(), *gpu, {}, gpu->Center, gpu->Extent, model);
            } else if (auto* k = dynamic_cast<const SkinnedMeshRenderer*>(component.get())) {
                if (!k->Enabled) continue;
                GpuSkin* skin = resources_.PrepareSkin(k->Skin);
                if (!skin) continue;
                if (!haveMatrix) {
                    model = object->LocalToWorld();
                    haveMatrix = true;
                }
                PaletteBlock palette = resources_.PaletteFor(*k, *skin);
                Vec3 center, extent;
                // A pose can carry vertices well outside the bind mesh's box, so the bounds are
                // taken from the palette and not from the mesh.
                PosedBounds(*skin, k->Palette(), center, extent);
                AddItem(*object, k->MaterialData.get(), skin->Gpu, palette, center, extent, model);
            } else if (auto* c = dynamic_cast<const Camera*>(component.get())) {
                if (c->Enabled) cameras_.push_back(c);
            } else if (auto* l = dynamic_cast<const DirectionalLight*>(component.get())) {
                // The first directional light met in object order wins; later ones are ignored.
                if (haveLight) continue;
                haveLight = true;
                lightDirection = glm::normalize(object->Forward());
                lightColor = l->Color * l->Intensity;
            }
        }
    }
}

// Bounds of a posed skin in its object's space: every vertex is a weighted mean of where its bones put
// it, so it lies within the box around every bone's posed sphere.
void ScenePass::PosedBounds(const GpuSkin& skin, const std::vector<Mat4>& palette, Vec3& center,
                            Vec3& extent) {
    // Starts inside out, so that it still reads as empty below if no slot contributes.
    Vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (size_t i = 0; i < skin.Slots; ++i) {
        const Vec4& sphere = skin.BoneSpheres[i];
        // A negative radius marks a slot that no vertex follows.
        if (sphere.w < 0) continue;
        Vec3 c = Vec3(sphere);
        float r = sphere.w;
        // Slots past the palette stay at their bind pose, in line with the identity that
        // PaletteFor writes for them.
        if (i < palette.size()) {
            const Mat4& m = palette[i];
            c = Vec3(m * Vec4(c, 1));
            // The radius grows with the longest axis of the bone's matrix: a scale of (1, 2, 1)
            // doubles it.
            r *= std::max({glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))});
        }
        lo = glm::min(lo, c - Vec3(r));
        hi = glm::max(hi, c + Vec3(r));
    }
    // No slot moved a vertex, so the bind mesh's own box has to do.
    if (lo.x > hi.x) {
        center = skin.Gpu.Center;
        extent = skin.Gpu.Extent;
        return;
    }
    center = (lo + hi) * 0.5f;
    extent = (hi - lo) * 0.5f;
}

// Turns one renderer into an item with all that the cameras share: world box, program variant,
// facing and instance data. A null material draws lit, white and untextured. Center and extent are
// in the object's space, and model takes them to the world.
void ScenePass::AddItem(const GameObject& owner, const Material* m, GpuMesh& gpu, PaletteBlock palette,
                        Vec3 center, Vec3 extent, const Mat4& model) {
    const int layer = owner.Layer;
    Item item;
    item.Owner = &owner;
    item.Gpu = &gpu;
    item.Palette = palette;
    item.TextureId = resources_.TextureFor(m ? m->MainTexture.get() : nullptr);
    // Layers outside 0 to 31 become 32, which QueueCamera skips before it shifts by the layer; a
    // shift by 32 or more would be undefined.
    item.Layer = layer >= 0 && layer < 32 ? static_cast<std::uint32_t>(layer) : 32;
    // The bits together form the index into programs_.Mesh. A texture that came back as the white
    // one counts as none, so it shares the untextured variant.
    item.Program = static_cast<std::uint8_t>(
        ((m ? m->Lit : true) ? LitBit : 0) | (item.TextureId != resources_.WhiteTexture() ? TexturedBit : 0) |
        (palette.Buffer ? SkinnedBit : 0) | (palette.Buffer && palette.FourBones ? FourBonesBit : 0));
    item.Transparent = m && m->Transparent;
    // Transparent wins over backdrop, so an item falls into exactly one of the three groups that
    // QueueCamera splits.
    item.Backdrop = m && m->Backdrop && !item.Transparent;
    glm::mat3 linear(model);
    float det = glm::determinant(linear);
    // A negative determinant means the object is mirrored, as with a scale of (-1, 1, 1), which
    // reverses the winding of its triangles.
    item.Faces = m && m->TwoSided ? BothFaces : det < 0 ? FrontsAnticlockwise : FrontsClockwise;
    item.Center = Vec3(model * Vec4(center, 1));
    // The world box around the turned and scaled one: each world axis takes the reach of every local axis.
    const glm::mat3 reach(glm::abs(linear[0]), glm::abs(linear[1]), glm::abs(linear[2]));
    // An extent of (1, 2, 3) turned a quarter about Y becomes (3, 2, 1).
    item.Extent = reach * extent;
    SetAffineRows(model, item.Data.ModelRows);
    // A flattened object has no inverse; its normals hardly matter, as it covers no area.
    glm::mat3 normal = std::abs(det) > 1e-24f ? glm::transpose(glm::inverse(linear)) : linear;
    // The inverse transpose keeps normals at right angles to a surface that is scaled unevenly: a
    // scale of (2, 1, 1) turns into (0.5, 1, 1) for them. The columns are packed at three floats
    // each, the layout DrawRange points its attributes at.
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
            item.Data.NormalColumns[c * 3 + k] = normal[c][k];
    Vec4 color = m ? m->Color : Vec4(1);
    std::memcpy(item.Data.Color, &color[0], sizeof(item.Data.Color));
    items_.push_back(item);
}

// Fills the camera's range of the queue with what it sees: opaque meshes near to far by the nearest
// corner of their boxes (a long chunk of street that begins under the camera comes before a house
// beyond it); ties (meshes drawn many times over at one depth) keep program, texture and mesh together
// so that runs share one instanced draw. Then backdrops, then transparent meshes far to near by their
// centres.
void ScenePass::QueueCamera(CameraPass& pass) {
    const Camera& cam = *pass.Cam;
    Vec4 planes[6];
    ExtractPlanes(pass.ViewProjection, planes);
    // Taken before anything is appended; the counts set below are relative to it.
    pass.First = queue_.size();
    // Reach of a unit box along the view direction, used to step from a centre to the nearest
    // corner.
    const Vec3 reach = glm::abs(pass.Forward);
    const EyeVisibility* eye =
        cam.Visibility && cam.Visibility->AppliesAt(pass.Position) ? cam.Visibility.get() : nullptr;
    for (std::uint32_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        if (item.Layer >= 32 || !(cam.CullingMask & (1u << item.Layer))) continue;
        if (!BoxVisible(planes, item.Center, item.Extent)) {
            // Counted per camera, so an object outside two cameras' views adds two.
            ++stats_.MeshesCulled;
            continue;
        }
        if (eye && eye->Hides(*item.Owner)) {
            ++stats_.MeshesOccluded;
            continue;
        }
        // Distance along the view direction, not to the eye. A centre 10 ahead whose box reaches 4
        // towards the camera sorts at 6; a transparent item keeps the 10.
        float depth = glm::dot(item.Center - pass.Position, pass.Forward);
        if (!item.Transparent) depth -= glm::dot(reach, item.Extent);
        GpuMesh* gpu = item.Gpu;
        // The trimmed mesh serves this camera only, which is why the queue entry has its own mesh
        // pointer and the item is left as it is. If the trimmed one has nothing to draw, the full
        // mesh stays.
        if (eye && !item.Palette.Buffer)
            if (const std::shared_ptr<Mesh>* facing = eye->TrimmedFor(*item.Owner))
                if (GpuMesh* trimmed = resources_.Prepare(*facing)) gpu = trimmed;
        queue_.push_back({i, depth, gpu});
    }
    // Taken after the last push_back, since growth of the queue would invalidate the iterator.
    auto begin = queue_.begin() + static_cast<std::ptrdiff_t>(pass.First);
    auto split = std::partition(begin, queue_.end(), [&](const Queued& q) {
        const Item& item = items_[q.ItemIndex];
        return !item.Transparent && !item.Backdrop;
    });
    // Backdrops stay in whatever order the partition leaves them, as neither sort covers them.
    auto backdrops =
        std::partition(split, queue_.end(), [&](const Queued& q) { return items_[q.ItemIndex].Backdrop; });
    pass.OpaqueCount = static_cast<size_t>(split - begin);
    pass.BackdropCount = static_cast<size_t>(backdrops - split);
    pass.TransparentCount = static_cast<size_t>(queue_.end() - backdrops);
    // std::sort does not keep the order of equals, so the item index comes last to make the result
    // the same each time.
    std::sort(begin, split, [&](const Queued& a, const Queued& b) {
        if (a.Depth != b.Depth) return a.Depth < b.Depth;
        const Item &x = items_[a.ItemIndex], &y = items_[b.ItemIndex];
        if (x.Program != y.Program) return x.Program < y.Program;
        if (x.Faces != y.Faces) return x.Faces < y.Faces;
        if (x.TextureId != y.TextureId) return x.TextureId < y.TextureId;
        if (a.Gpu->Id != b.Gpu->Id) return a.Gpu->Id < b.Gpu->Id;
        if (x.Palette.Buffer != y.Palette.Buffer) return x.Palette.Buffer < y.Palette.Buffer;
        return a.ItemIndex < b.ItemIndex;
    });
    // Far to near, because blending needs what lies behind to be drawn already.
    std::sort(backdrops, queue_.end(), [](const Queued& a, const Queued& b) {
        if (a.Depth != b.Depth) return a.Depth > b.Depth;
        return a.ItemIndex < b.ItemIndex;
    });
    // Must follow the sorting: entry k of this pass has its data at FirstInstance + k. An item
    // seen by two cameras is copied twice.
    pass.FirstInstance = instanceData_.size();
    for (auto it = begin; it != queue_.end(); ++it)
        instanceData_.push_back(items_[it->ItemIndex].Data);
}

void ScenePass::Record(const CameraPass& pass, int camera) {
    const size_t count = pass.OpaqueCount + pass.BackdropCount + pass.TransparentCount;
    for (size_t i = 0; i < count; ++i) {
        // The kind follows from the position alone: with 5 opaque entries and 2 backdrops, entries
        // 5 and 6 are backdrops and those from 7 on are transparent.
        const RecordedDraw::Kinds kind = i < pass.OpaqueCount ? RecordedDraw::Opaque
                                         : i < pass.OpaqueCount + pass.BackdropCount
                                             ? RecordedDraw::Backdrop
                                             : RecordedDraw::Transparent;
        recorded_.push_back({camera, items_[queue_[pass.First + i].ItemIndex].Owner->Name, kind});
    }
}

// Uniforms are stored per program, so this runs for each variant and leaves p as the program in
// use.
void ScenePass::SetCameraUniforms(const MeshProgram& p, const CameraPass& pass, Vec3 lightDirection,
                                  Vec3 lightColor) {
    const RenderSettings& world = WorldRenderSettings();
    glUseProgram(p.Id);
    glUniformMatrix4fv(p.ViewProjection, 1, GL_FALSE, &pass.ViewProjection[0][0]);
    glUniform3fv(p.CameraPosition, 1, &pass.Position[0]);
    glUniform3fv(p.CameraForward, 1, &pass.Forward[0]);
    glUniform3fv(p.LightDirection, 1, &lightDirection[0]);
    glUniform3fv(p.LightColor, 1, &lightColor[0]);
    glUniform3fv(p.Ambient, 1, &world.AmbientColor[0]);
    glUniform3fv(p.FogColor, 1, &world.FogColor[0]);
    // Sends the inverse of the fog's span: a start of 10 and an end of 60 give 0.02. A span that
    // is empty or reversed gets a huge factor in place of a division by zero or a negative slope.
    float span = world.FogEnd - world.FogStart;
    glUniform3f(p.Fog, world.FogStart, span > 1e-6f ? 1.0f / span : 1e6f, world.Fog ? 1.0f : 0.0f);
}

void ScenePass::SetDepthRange(float nearDepth, float farDepth) const {
    // GL 3.3 core has the double-precision call only; ES the float one only.
    if (programs_.Gles)
        glDepthRangef(nearDepth, farDepth);
    else
        glDepthRange(nearDepth, farDepth);
}

// Culling has to be switched on again here, since a two-sided item before may have turned it off.
void ScenePass::SetFaces(std::uint8_t faces) {
    if (faces == BothFaces) {
        glDisable(GL_CULL_FACE);
        return;
    }
    glEnable(GL_CULL_FACE);
    // The flip from the game's left-handed space keeps the picture the right way round, so a front
    // face's corners still run clockwise on the screen.
    glFrontFace(faces == FrontsClockwise ? GL_CW : GL_CCW);
}

// Draws queue entries [from, to) of the pass, one instanced draw per run of the same program,
// texture and mesh (a skinned renderer's palette is its own, so each of those is a run of one).
// `program`, `texture` and `faces` hold the GL state left by earlier draws, and are kept up to date.
void ScenePass::DrawRange(const CameraPass& pass, size_t from, size_t to, size_t instanceOffset,
                          GLuint& program, GLuint& texture, std::uint8_t& faces) {
    size_t i = from;
    while (i < to) {
        const Item& first = items_[queue_[pass.First + i].ItemIndex];
        GpuMesh* const firstGpu = queue_[pass.First + i].Gpu;
        size_t end = i + 1;
        // The run ends at the first entry that differs in anything one draw call cannot vary. Only
        // neighbours are joined, so the transparent items' depth order is kept.
        while (end < to) {
            const Item& next = items_[queue_[pass.First + end].ItemIndex];
            if (queue_[pass.First + end].Gpu != firstGpu || next.TextureId != first.TextureId ||
                next.Program != first.Program || next.Faces != first.Faces ||
                next.Palette.Buffer != first.Palette.Buffer || next.Palette.Offset != first.Palette.Offset)
                break;
            ++end;
        }
        GLuint wanted = programs_.Mesh[first.Program].Id;
        if (program != wanted) {
            glUseProgram(wanted);
            program = wanted;
        }
        if (texture != first.TextureId) {
            glBindTexture(GL_TEXTURE_2D, first.TextureId);
            texture = first.TextureId;
        }
        if (faces != first.Faces) {
            SetFaces(first.Faces);
            faces = first.Faces;
        }
        const PaletteBlock& palette = first.Palette;
        // An item without a palette leaves the earlier binding in place, as its program variant is
        // one without the skinning bit.
        if (palette.Buffer &&
            (boundPalette_.Buffer != palette.Buffer || boundPalette_.Offset != palette.Offset)) {
            glBindBufferRange(GL_UNIFORM_BUFFER, PaletteBinding, palette.Buffer,
                              static_cast<GLintptr>(palette.Offset), static_cast<GLsizeiptr>(PaletteBytes));
            boundPalette_ = palette;
        }
        GpuMesh& gpu = *firstGpu;
        glBindVertexArray(gpu.Vao);
        // GLES 3.0 draws have no first instance, so a run's instances are where the attributes point.
        size_t base = instanceOffset + (pass.FirstInstance + i) * sizeof(Instance);
        // The vertex array remembers its instance pointers, so they are set again only when the
        // run starts elsewhere. With FirstInstance 10 and i at 5, they point at instance 15 of
        // this frame's region. The calls record the buffer that Draw has bound to GL_ARRAY_BUFFER.
        if (gpu.InstanceOffset != base) {
            gpu.InstanceOffset = base;
            auto at = [&](size_t offset) { return reinterpret_cast<const void*>(base + offset); };
            // Same layout as the seven attributes SetUpVertexArray enables: rows at a to a + 2,
            // normal columns at a + 3 to a + 5, colour at a + 6.
            const GLuint a = FirstInstanceAttribute;
            const GLsizei stride = sizeof(Instance);
            for (GLuint r = 0; r < 3; ++r)
                glVertexAttribPointer(a + r, 4, GL_FLOAT, GL_FALSE, stride,
                                      at(offsetof(Instance, ModelRows) + r * 4 * sizeof(float)));
            for (GLuint c = 0; c < 3; ++c)
                glVertexAttribPointer(a + 3 + c, 3, GL_FLOAT, GL_FALSE, stride,
                                      at(offsetof(Instance, NormalColumns) + c * 3 * sizeof(float)));
            glVertexAttribPointer(a + 6, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Instance, Color)));
        }
        auto instances = static_cast<GLsizei>(end - i);
        if (gpu.Indexed)
            glDrawElementsInstanced(GL_TRIANGLES, gpu.Count, GL_UNSIGNED_INT,
                                    reinterpret_cast<const void*>(gpu.IndexOffset), instances);
        else
            glDrawArraysInstanced(GL_TRIANGLES, 0, gpu.Count, instances);
        ++stats_.DrawCalls3D;
        stats_.MeshesDrawn += instances;
        // 36 indices drawn for 10 instances count as 120 triangles.
        stats_.Triangles += gpu.Count / 3 * instances;
        i = end;
    }
}

// Clears, then draws each camera's opaque items, backdrops and transparent items in that order.
// The uploads for meshes, textures and palettes happen while gathering and queueing, so none of
// them disturbs the bindings once drawing has begun.
void ScenePass::Draw(Engine& engine, int width, int height) {
    Vec3 lightDirection, lightColor;
    Gather(engine, lightDirection, lightColor);
    // Cameras of lower Depth draw first and so lie underneath; equal ones go by their object's
    // Sequence, which keeps the order steady.
    std::sort(cameras_.begin(), cameras_.end(), [](const Camera* a, const Camera* b) {
        if (a->Depth != b->Depth) return a->Depth < b->Depth;
        return a->Object()->Sequence() < b->Object()->Sequence();
    });

    passes_.clear();
    queue_.clear();
    instanceData_.clear();
    recorded_.clear();
    for (const Camera* cam : cameras_) {
        const ViewRect& v = cam->Viewport;
        auto edge = [](float f, int size) {
            return static_cast<GLint>(std::lround(std::clamp(f, 0.0f, 1.0f) * size));
        };
        // The edges are rounded, not the sizes, so views that share an edge meet without a gap: at
        // a width of 101, a left half ends at 51 and the right half starts there.
        GLint x0 = edge(v.X, width), y0 = edge(v.Y, height);
        GLint x1 = edge(v.X + v.Width, width), y1 = edge(v.Y + v.Height, height);
        // An empty view is skipped, which also keeps the height in the aspect ratio below from
        // being 0.
        if (x1 <= x0 || y1 <= y0) continue;
        CameraPass pass;
        pass.Cam = cam;
        pass.X = x0;
        pass.Y = y0;
        pass.Width = x1 - x0;
        pass.Height = y1 - y0;
        pass.ViewProjection =
            cam->Projection(static_cast<float>(pass.Width) / static_cast<float>(pass.Height)) * cam->View();
        pass.Position = cam->Object()->Position();
        pass.Forward = cam->Object()->Forward();
        // Fills in the pass's ranges and counts, so the pass is copied into passes_ only
        // afterwards.
        QueueCamera(pass);
        passes_.push_back(pass);
    }

    // Nothing must show what the previous frame left where no camera clears.
    bool firstClearsAll = !passes_.empty() && passes_[0].Cam->ClearColor && passes_[0].X == 0 &&
                          passes_[0].Y == 0 && passes_[0].Width == width && passes_[0].Height == height;
    // glClear obeys the scissor and the write masks, so state left over from earlier drawing would
    // make it miss pixels or channels.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (!firstClearsAll) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if (passes_.empty()) return;

    // Cameras may see nothing at all, and then there is nothing to write.
    const size_t instanceOffset =
        instanceData_.empty()
            ? 0
            : instances_.Write(instanceData_.data(), instanceData_.size() * sizeof(Instance), FramesInFlight,
                               GL_STREAM_DRAW, stats_);
    glCullFace(GL_BACK);
    glEnable(GL_SCISSOR_TEST);
    glActiveTexture(GL_TEXTURE0);
    for (const CameraPass& pass : passes_) {
        const Camera& cam = *pass.Cam;
        glViewport(pass.X, pass.Y, pass.Width, pass.Height);
        glScissor(pass.X, pass.Y, pass.Width, pass.Height);
        // Depth writes must be on, or the clears below would leave the old depth in place.
        glDepthMask(GL_TRUE);
        if (cam.ClearColor) {
            glClearColor(cam.Background.r, cam.Background.g, cam.Background.b, cam.Background.a);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        } else {
            // A camera that does not clear colour draws over the picture so far, but with fresh
            // depth, so earlier cameras' meshes do not hide its own.
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        // The camera number is read before the count goes up, so it starts from the count's
        // current value.
        if (recording_) Record(pass, stats_.Cameras);
        ++stats_.Cameras;
        // Comes after the clear, so a camera that sees nothing still shows its background.
        if (pass.OpaqueCount + pass.BackdropCount + pass.TransparentCount == 0) continue;
        for (const MeshProgram& p : programs_.Mesh)
            if (p.Id) SetCameraUniforms(p, pass, lightDirection, lightColor); // not every variant exists
        // Matches the program the loop above left in use. If the last variant does not exist, its
        // 0 matches no real program and the first draw sets one.
        GLuint program = programs_.Mesh[ProgramCount - 1].Id, texture = 0;
        std::uint8_t faces = FrontsClockwise;
        // Sets the state that faces records, so DrawRange's comparisons start from the truth; the
        // texture bind below does the same for texture.
        SetFaces(faces);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Must stay bound through the DrawRange calls, which point the instance attributes at it.
        glBindBuffer(GL_ARRAY_BUFFER, instances_.Id());
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDisable(GL_BLEND);
        // Forgotten per camera, so the first skinned draw binds its palette and does not count on
        // an older binding.
        boundPalette_ = {};
        DrawRange(pass, 0, pass.OpaqueCount, instanceOffset, program, texture, faces);
        const size_t backdropEnd = pass.OpaqueCount + pass.BackdropCount;
        if (pass.BackdropCount) {
            // At the far plane, where only pixels no opaque mesh covered pass the test; writing no depth
            // leaves the far plane's depth for the transparent meshes after.
            glDepthFunc(GL_LEQUAL);
            glDepthMask(GL_FALSE);
            // Squeezes every depth to exactly 1, the cleared value; GL_LESS would reject that,
            // hence the looser test.
            SetDepthRange(1, 1);
            DrawRange(pass, pass.OpaqueCount, backdropEnd, instanceOffset, program, texture, faces);
            SetDepthRange(0, 1);
            glDepthMask(GL_TRUE);
            glDepthFunc(GL_LESS);
        }
        if (pass.TransparentCount) {
            glEnable(GL_BLEND);
            // Destination alpha stays opaque, so screenshots are too.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            // Transparent items are still tested against the opaque depth but do not write their
            // own, so they cannot cut one another off.
            glDepthMask(GL_FALSE);
            DrawRange(pass, backdropEnd, backdropEnd + pass.TransparentCount, instanceOffset, program,
                      texture, faces);
            glDepthMask(GL_TRUE);
        }
    }
    // Leaves no mesh's vertex array bound, so later buffer binds cannot alter it, and no scissor
    // or culling for whatever is drawn next.
    glBindVertexArray(0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
}

} // namespace engine::gl
