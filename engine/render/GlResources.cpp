/*
 * Keeps GL copies of meshes, skins, textures and bone palettes in maps keyed by the address of the
 * engine object, and refreshes a copy when a draw asks for it and the stored version no longer
 * matches. Vertex, index, bone and palette bytes go through StreamBuffer, which can cycle through
 * regions of one buffer without waiting. That relies on FrameFences, whose Begin blocks until the
 * GPU has finished the frame FramesInFlight back. BeginFrame must come before a frame's lookups,
 * because its sweep erases entries that the lookups return pointers to. A current GL context is
 * needed throughout, destructors included.
 */
#include "engine/render/internal/GlResources.h"

#include "engine/core/Log.h"
#include "engine/render/internal/GlShaders.h"

#include <algorithm>
#include <cstring>
#include <glm/gtc/matrix_access.hpp>
#include <limits>
#include <string>

namespace engine::gl {

namespace {

// Regions start on this many bytes, more than any uniform block offset alignment GL allows (256).
constexpr size_t RegionAlignment = 256;

// Rounds up to a multiple of 256: 1000 becomes 1024, 1024 stays as it is, and 0 stays 0.
size_t AlignRegion(size_t bytes) {
    return (bytes + RegionAlignment - 1) / RegionAlignment * RegionAlignment;
}

// A call with 0 bytes still counts one allocation; that is how new buffers, vertex arrays and
// texture names show in the statistics before they have storage.
void CountAllocation(RenderStats& stats, size_t bytes) {
    ++stats.GpuAllocations;
    stats.GpuAllocatedBytes += bytes;
}

GLuint NewBuffer(RenderStats& stats) {
    GLuint id = 0;
    glGenBuffers(1, &id);
    CountAllocation(stats, 0);
    return id;
}

} // namespace

// A slot is null until a frame has ended in it. GL lets a fence be deleted before it is signalled.
FrameFences::~FrameFences() {
    for (GLsync& fence : fences_)
        if (fence) glDeleteSync(fence);
}

// The slot this frame will use still holds the fence from FramesInFlight frames ago: with 3, frame
// 7 looks at slot 1, which frame 4 filled. In the first three frames the slots are empty and
// nothing is waited for.
void FrameFences::Begin() {
    GLsync& fence = fences_[frame_ % FramesInFlight];
    if (!fence) return;
    // A second at a time, so that a driver that never answers is told apart from a slow frame.
    constexpr GLuint64 Second = 1'000'000'000;
    // Starting as expired makes the loop wait at least once. The flush bit matters because a fence
    // still sitting in an unsent command queue would never be signalled.
    GLenum result = GL_TIMEOUT_EXPIRED;
    for (int seconds = 0; seconds < 10 && result == GL_TIMEOUT_EXPIRED; ++seconds)
        result = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, Second);
    if (result == GL_TIMEOUT_EXPIRED || result == GL_WAIT_FAILED) {
        // Static, so the warning appears once per process and not on each slow frame.
        static bool said = false;
        if (!said)
            Log::Warning(
                "GlResources",
                "The GL driver has not finished a frame in 10 s; the renderer no longer waits for it");
        said = true;
    }
    // The fence goes whatever the wait returned, so the slot is empty when End fills it.
    glDeleteSync(fence);
    fence = nullptr;
}

// Uses the same slot Begin emptied, so frame_ may advance only after the new fence is stored. A
// fence is found here only if Begin was not called for this frame.
void FrameFences::End() {
    GLsync& fence = fences_[frame_ % FramesInFlight];
    if (fence) glDeleteSync(fence);
    fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // A swap would hand the frame over, but an offscreen surface's swap does nothing: without this a
    // driver may sit on the frame until the wait for it, FramesInFlight frames later.
    glFlush();
    ++frame_;
}

// A region count of 0 matches no request, so the first write allocates storage.
void StreamBuffer::Create(RenderStats& stats) {
    id_ = NewBuffer(stats);
    regions_ = 0;
    regionBytes_ = 0;
    next_ = 0;
}

// GL ignores the name 0, so a second Release has no effect.
void StreamBuffer::Release() {
    glDeleteBuffers(1, &id_);
    id_ = 0;
}

// Returns the byte offset where the data landed, which the caller must use when pointing
// attributes or binding ranges. With one region the storage is replaced on each write; with
// several, writes take the regions in turn. The latter holds only if there are at least
// FramesInFlight regions and the buffer is written at most once a frame, or a write could land on
// bytes the GPU is still reading.
size_t StreamBuffer::Write(const void* data, size_t bytes, unsigned regions, GLenum usage,
                           RenderStats& stats) {
    // Bound where no vertex array's state is touched.
    glBindBuffer(GL_COPY_WRITE_BUFFER, id_);
    if (regions <= 1) {
        regions_ = 1;
        // Grows by at least half, so a slowly growing mesh does not need a new size each time:
        // from 1000 bytes, a write of 1100 gives 1500 and a write of 2000 gives 2000. It does not
        // shrink.
        if (bytes > regionBytes_) regionBytes_ = std::max(bytes, regionBytes_ + regionBytes_ / 2);
        // Passing null detaches the old storage, which the driver keeps for draws still reading
        // it, so the copy below has nothing to wait for.
        glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(regionBytes_), nullptr, usage);
        CountAllocation(stats, regionBytes_);
        glBufferSubData(GL_COPY_WRITE_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
        return 0;
    }
    // With 3 regions, a first write of 1000 bytes makes regions of 1024. A later one of 1100 takes
    // the larger of 1100 and 1536, so regions become 1536 and the buffer 4608 bytes.
    if (regions != regions_ || bytes > regionBytes_) {
        // New storage: whatever draws still read the old one, the driver keeps it for them.
        regionBytes_ =
            AlignRegion(std::max(bytes, regions == regions_ ? regionBytes_ + regionBytes_ / 2 : 0));
        regions_ = regions;
        next_ = 0;
        size_t total = regionBytes_ * regions_;
        glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(total), nullptr, usage);
        CountAllocation(stats, total);
    }
    // Regions of 1536 bytes give offsets 0, 1536, 3072 and then 0 again. Each is a multiple of
    // 256, so a uniform block can be bound there.
    const size_t offset = next_ * regionBytes_;
    next_ = (next_ + 1) % regions_;
    // Unsynchronized means the driver does not check whether the GPU still reads this range; the
    // wait in FrameFences::Begin stands in for that check. Only this range is invalidated, so the
    // other regions keep their data. bytes must not be 0, since mapping an empty range is a GL
    // error.
    void* target =
        glMapBufferRange(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes),
                         GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (target) {
        std::memcpy(target, data, bytes);
        // False when the storage was lost meanwhile (a mode change); the next write fills it again.
        glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    } else {
        // When mapping fails the driver copies the data itself and does its own waiting.
        glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes),
                        data);
    }
    return offset;
}

// Adding a half rounds to the nearest step: 0.5 gives 128, 1 gives 255, and values outside 0 to 1
// are clamped first.
std::uint8_t ToByte(float v) {
    return static_cast<std::uint8_t>(Math::Clamp01(v) * 255.0f + 0.5f);
}

// A texture whose data was refused may have the name 0 here, which GL ignores.
GpuResources::~GpuResources() {
    for (auto& [mesh, gpu] : meshes_)
        Release(gpu);
    for (auto& [texture, gpu] : textures_)
        glDeleteTextures(1, &gpu.Id);
    for (auto& [skin, gpu] : skins_) {
        Release(gpu.Gpu);
        gpu.Bones.Release();
    }
    for (auto& [renderer, gpu] : palettes_)
        gpu.Buffer.Release();
    glDeleteTextures(1, &whiteTexture_);
}

// The white pixel stands in where a texture is null or could not be uploaded, so TextureFor has a
// real name to return. It must exist before the first lookup.
void GpuResources::Init() {
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTexture_);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// Sweeping at this point, before the frame's lookups, keeps the pointers from Prepare and
// PrepareSkin valid for the rest of the frame: later insertions into an unordered_map do not move
// its entries, but erasing destroys them.
void GpuResources::BeginFrame() {
    ++frame_;
    Sweep();
}

// Vao keeps its deleted name, so the entry must be dropped afterwards.
void GpuResources::Release(GpuMesh& gpu) {
    glDeleteVertexArrays(1, &gpu.Vao);
    gpu.Vertices.Release();
    gpu.Indices.Release();
}

// Ids count up and are not handed out again when a mesh is freed, unlike addresses. The buffers
// have names but no storage yet; SetUpVertexArray must follow.
void GpuResources::CreateMesh(GpuMesh& gpu) {
    gpu.Id = nextMeshId_++;
    glGenVertexArrays(1, &gpu.Vao);
    CountAllocation(stats_, 0);
    gpu.Vertices.Create(stats_);
    gpu.Indices.Create(stats_);
}

// mesh must not be null. The stored weak owner keeps the control block in place, so comparing
// owners tells a new mesh from a dead one even when both had the same address.
GpuMesh* GpuResources::Prepare(const std::shared_ptr<Mesh>& mesh) {
    auto [it, inserted] = meshes_.try_emplace(mesh.get());
    GpuMesh& gpu = it->second;
    // An expired owner means this address now holds a different mesh.
    bool sameOwner = !inserted && !gpu.Owner.owner_before(mesh) && !mesh.owner_before(gpu.Owner);
    // GL objects are made once per entry; a different mesh at a reused address takes over the old
    // buffers and is only uploaded anew.
    if (inserted) {
        CreateMesh(gpu);
        SetUpVertexArray(gpu);
    }
    // The version is stored even if Upload refuses the mesh, so a bad mesh logs its error once per
    // version and not once per frame.
    if (!sameOwner || gpu.Version != mesh->Version) {
        gpu.Owner = mesh;
        gpu.Version = mesh->Version;
        Upload(*mesh, gpu);
    }
    return gpu.Count > 0 ? &gpu : nullptr;
}

// Points the mesh's vertex attributes at its current upload; the vertex array must be bound.
void GpuResources::PointVertices(GpuMesh& gpu) {
    // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at the time of the call,
    // so this bind must come first.
    glBindBuffer(GL_ARRAY_BUFFER, gpu.Vertices.Id());
    auto at = [&](size_t offset) { return reinterpret_cast<const void*>(gpu.VertexOffset + offset); };
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), at(offsetof(MeshVertex, Position)));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), at(offsetof(MeshVertex, Normal)));
    // Normalised, so bytes 0 to 255 reach the shader as 0 to 1.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex),
                          at(offsetof(MeshVertex, Color)));
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), at(offsetof(MeshVertex, UV)));
}

// Run once per vertex array, before any upload. The array remembers buffer names, not storage, so
// a later glBufferData on the same buffer needs no new setup.
void GpuResources::SetUpVertexArray(GpuMesh& gpu, GLuint bones) {
    glBindVertexArray(gpu.Vao);
    // The index buffer binding belongs to the bound vertex array, so draws need not bind it again.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.Indices.Id());
    auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    for (GLuint i = 0; i < 4; ++i)
        glEnableVertexAttribArray(i);
    PointVertices(gpu);
    // Seven attributes per instance: three matrix rows, three normal columns and the colour. The
    // divisor steps them once per instance. Their pointers are set in ScenePass::DrawRange,
    // because the offset depends on the run being drawn.
    for (GLuint i = FirstInstanceAttribute; i < FirstInstanceAttribute + 7; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribDivisor(i, 1);
    }
    if (bones) {
        glBindBuffer(GL_ARRAY_BUFFER, bones);
        glEnableVertexAttribArray(BoneSlotsAttribute);
        glEnableVertexAttribArray(BoneWeightsAttribute);
        // Slots as plain (unnormalised) numbers, which a float holds exactly.
        glVertexAttribPointer(BoneSlotsAttribute, 4, GL_UNSIGNED_BYTE, GL_FALSE, sizeof(SkinVertex),
                              at(offsetof(SkinVertex, Slots)));
        glVertexAttribPointer(BoneWeightsAttribute, 4, GL_FLOAT, GL_FALSE, sizeof(SkinVertex),
                              at(offsetof(SkinVertex, Weights)));
    }
    // Unbound so that a later index buffer bind does not change this array.
    glBindVertexArray(0);
}

void GpuResources::Upload(const Mesh& mesh, GpuMesh& gpu) {
    ++stats_.MeshUploads;
    size_t vertexCount = mesh.Positions.size();
    size_t indexCount = mesh.Indices.empty() ? vertexCount : mesh.Indices.size();
    // Drops an unfinished last triangle: 8 indices draw as 6.
    indexCount -= indexCount % 3;
    // Zero until the upload is through, so the early returns below leave a mesh that Prepare and
    // UploadSkin report as not drawable.
    gpu.Count = 0;
    gpu.Indexed = !mesh.Indices.empty();
    if (gpu.Indexed) {
        // Checked before anything is written, since an index past the vertices would make the GPU
        // read outside the buffer.
        for (std::uint32_t i : mesh.Indices) {
            if (i >= vertexCount) {
                Log::Error("GlResources", "Mesh index " + std::to_string(i) + " is past its " +
                                              std::to_string(vertexCount) +
                                              " vertices; the mesh is not drawn");
                return;
            }
        }
    }
    staging_.resize(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i) {
        MeshVertex& v = staging_[i];
        Vec3 p = mesh.Positions[i];
        // Each optional array may be shorter than the positions; the vertices it lacks get an up
        // normal, white, or a UV of 0.
        Vec3 n = i < mesh.Normals.size() ? mesh.Normals[i] : Math::Up();
        Vec4 c = i < mesh.Colors.size() ? mesh.Colors[i] : Vec4(1);
        Vec2 uv = i < mesh.UVs.size() ? mesh.UVs[i] : Vec2(0);
        v = {{p.x, p.y, p.z},
             {n.x, n.y, n.z},
             {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)},
             {uv.x, uv.y}};
    }
    if (vertexCount == 0) return;
    // A dynamic mesh changes from frame to frame, so it takes turns in regions; another one's rare
    // change may take fresh storage.
    const unsigned regions = mesh.Dynamic ? FramesInFlight : 1;
    const GLenum usage = mesh.Dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    const size_t vertexOffset =
        gpu.Vertices.Write(staging_.data(), vertexCount * sizeof(MeshVertex), regions, usage, stats_);
    // Index positions need no vertex array change when the region moves, as IndexOffset is passed
    // with each draw.
    if (gpu.Indexed)
        gpu.IndexOffset = gpu.Indices.Write(mesh.Indices.data(), mesh.Indices.size() * sizeof(std::uint32_t),
                                            regions, usage, stats_);
    // Attributes are pointed anew only when the region moved; a mesh kept in one region lands at 0
    // each time.
    if (vertexOffset != gpu.VertexOffset) {
        gpu.VertexOffset = vertexOffset;
        glBindVertexArray(gpu.Vao);
        PointVertices(gpu);
        glBindVertexArray(0);
    }
    gpu.Count = static_cast<GLsizei>(indexCount);
    // Centre and half size in the mesh's own space: from -1 to 3 on an axis gives centre 1 and
    // extent 2.
    Vec3 lo = mesh.BoundsMin(), hi = mesh.BoundsMax();
    gpu.Center = (lo + hi) * 0.5f;
    gpu.Extent = (hi - lo) * 0.5f;
}

GLuint GpuResources::TextureFor(const Texture* texture) {
    if (!texture) return whiteTexture_;
    auto [it, inserted] = textures_.try_emplace(texture);
    GpuTexture& gpu = it->second;
    // Stamped before any return, so a texture still asked for is not swept, even if its data was
    // refused.
    gpu.LastUsedFrame = frame_;
    if (!inserted && gpu.Version == texture->Version) return gpu.Id ? gpu.Id : whiteTexture_;
    // The version the GPU copy held before this call, needed below to judge whether sending only
    // the changed rows is enough.
    const std::uint64_t had = gpu.Version;
    gpu.Version = texture->Version;
    int w = texture->Width, h = texture->Height;
    // The signs are tested first, so the casts to size_t are sound, and the product is taken in
    // size_t where an int could overflow.
    if (w <= 0 || h <= 0 || texture->Rgba.size() < static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
        Log::Warning("GlResources", "Texture of " + std::to_string(w) + "x" + std::to_string(h) + " has " +
                                        std::to_string(texture->Rgba.size()) + " bytes; drawn white");
        return gpu.Id ? gpu.Id : whiteTexture_;
    }
    ++stats_.TextureUploads;
    if (!gpu.Id) {
        glGenTextures(1, &gpu.Id);
        CountAllocation(stats_, 0);
    }
    glBindTexture(GL_TEXTURE_2D, gpu.Id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool partial = texture->PartialUploads;
    if (w == gpu.Width && h == gpu.Height) {
        int begin = 0, end = h;
        // The changed rows suffice only if the GPU copy is no older than the version they are
        // counted from. If version 5 was uploaded and version 6 wrote rows 10 to 12, had is 5 and
        // ChangedSince is 5, so just those rows go. A ChangedSince of 0 sends the whole picture.
        if (partial && texture->ChangedSince != 0 && had >= texture->ChangedSince) {
            begin = std::clamp(texture->ChangedBegin, 0, h);
            end = std::clamp(texture->ChangedEnd, begin, h);
        }
        if (end > begin)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, begin, w, end - begin, GL_RGBA, GL_UNSIGNED_BYTE,
                            texture->Rgba.data() + static_cast<size_t>(begin) * static_cast<size_t>(w) * 4);
    } else {
        // A picture that says which rows it has written sends only those; the rest is never sampled.
        const int rows = partial ? std::clamp(texture->UntouchedFrom, 0, h) : h;
        // A null pointer reserves the storage without filling it. With UntouchedFrom at 40 in a
        // picture 256 high, only the first 40 rows are sent after this.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     rows == h ? texture->Rgba.data() : nullptr);
        if (rows > 0 && rows < h)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, rows, GL_RGBA, GL_UNSIGNED_BYTE, texture->Rgba.data());
        CountAllocation(stats_, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        gpu.Width = w;
        gpu.Height = h;
    }
    // Starts a new change record with an empty row range, counted from the version just uploaded.
    if (partial) {
        texture->ChangedSince = texture->Version;
        texture->ChangedBegin = texture->ChangedEnd = 0;
    }
    // Filter and wrap are set only along with an upload, so a change to Smooth or Repeat shows
    // after the next Version change. The minifying filter must be set because GL's default reads
    // mipmaps, which are not made here.
    GLint filter = texture->Smooth ? GL_LINEAR : GL_NEAREST;
    GLint wrap = texture->Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return gpu.Id;
}

GpuSkin* GpuResources::PrepareSkin(const std::shared_ptr<const SkinData>& skin) {
    if (!skin || !skin->BindMesh) return nullptr;
    auto [it, inserted] = skins_.try_emplace(skin.get());
    GpuSkin& gpu = it->second;
    // An expired owner means this address now holds a different skin.
    bool sameOwner = !inserted && !gpu.Owner.owner_before(skin) && !skin.owner_before(gpu.Owner);
    if (inserted) {
        CreateMesh(gpu.Gpu);
        gpu.Bones.Create(stats_);
        SetUpVertexArray(gpu.Gpu, gpu.Bones.Id());
    }
    // BindMesh is held by the entry, so its address cannot pass to another mesh meanwhile. Edits
    // to the bone arrays alone are not noticed; a new bind mesh or Version is what triggers an
    // upload.
    if (!sameOwner || gpu.BindMesh != skin->BindMesh || gpu.Gpu.Version != skin->BindMesh->Version) {
        gpu.Owner = skin;
        gpu.BindMesh = skin->BindMesh;
        gpu.Gpu.Version = skin->BindMesh->Version;
        if (!UploadSkin(*skin, gpu)) gpu.Gpu.Count = 0;
    }
    return gpu.Gpu.Count > 0 ? &gpu : nullptr;
}

// Checks the bone data while filling the staging array, and touches the GPU only once the whole
// skin has passed. A false return makes PrepareSkin set the count to 0, since an earlier upload
// may have left one.
bool GpuResources::UploadSkin(const SkinData& skin, GpuSkin& gpu) {
    const Mesh& mesh = *skin.BindMesh;
    const size_t vertexCount = mesh.Positions.size();
    const size_t slots = skin.InverseBindPoses.size();
    auto refuse = [](const std::string& why) {
        Log::Error("GlResources", "Skinned mesh " + why + "; it is not drawn");
        return false;
    };
    if (slots > MaxBones)
        return refuse("has " + std::to_string(slots) + " bone slots, more than the " +
                      std::to_string(MaxBones) + " a draw can use");
    if (skin.BoneIndices.size() < vertexCount || skin.BoneWeights.size() < vertexCount)
        return refuse("has bone slots and weights for " +
                      std::to_string(std::min(skin.BoneIndices.size(), skin.BoneWeights.size())) +
                      " of its " + std::to_string(vertexCount) + " vertices");
    boneStaging_.resize(vertexCount);
    // Boxes start inside out, so the first vertex sets both corners, and a slot no vertex follows
    // can be told by lo being above hi.
    std::vector<Vec3> lo(slots, Vec3(std::numeric_limits<float>::max()));
    std::vector<Vec3> hi(slots, Vec3(std::numeric_limits<float>::lowest()));
    bool fourBones = false;
    for (size_t v = 0; v < vertexCount; ++v) {
        SkinVertex& out = boneStaging_[v];
        out = SkinVertex{};
        // The weighted slots go first, so that a vertex of two bones reads only the first two.
        int used = 0;
        // Weights 0, 0.7, 0, 0.3 are packed into the first two places with their slots, leaving
        // used at 2.
        for (int k = 0; k < 4; ++k) {
            float weight = skin.BoneWeights[v][k];
            std::uint8_t slot = skin.BoneIndices[v][k];
            if (weight == 0) continue; // an unweighted slot may name anything: it stays slot 0, weight 0
            if (slot >= slots)
                return refuse("vertex " + std::to_string(v) + " follows bone slot " + std::to_string(slot) +
                              " of " + std::to_string(slots));
            out.Slots[used] = slot;
            out.Weights[used] = weight;
            ++used;
            lo[slot] = glm::min(lo[slot], mesh.Positions[v]);
            hi[slot] = glm::max(hi[slot], mesh.Positions[v]);
        }
        // One vertex with three or more bones switches the whole skin to four.
        fourBones = fourBones || used > 2;
    }
    gpu.Slots = slots;
    gpu.FourBones = fourBones;
    // The radius is half the box's diagonal, so a box of 2 by 2 by 2 gets about 1.73.
    gpu.BoneSpheres.resize(slots);
    for (size_t i = 0; i < slots; ++i)
        gpu.BoneSpheres[i] = lo[i].x <= hi[i].x
                                 ? Vec4((lo[i] + hi[i]) * 0.5f, glm::length(hi[i] - lo[i]) * 0.5f)
                                 : Vec4(0, 0, 0, -1);
    Upload(mesh, gpu.Gpu);
    if (gpu.Gpu.Count == 0) return false;
    // The bones follow the vertices by their index, wherever the vertices' region lies.
    gpu.Bones.Write(boneStaging_.data(), vertexCount * sizeof(SkinVertex), 1, GL_STATIC_DRAW, stats_);
    return true;
}

// Returns the buffer, the offset of the region last written and the skin's bone count flag. An
// unchanged palette is not written again, so it keeps its region over many frames.
PaletteBlock GpuResources::PaletteFor(const SkinnedMeshRenderer& renderer, const GpuSkin& skin) {
    auto [it, inserted] = palettes_.try_emplace(&renderer);
    GpuPalette& gpu = it->second;
    if (inserted) gpu.Buffer.Create(stats_);
    bool current = !inserted && gpu.Life == renderer.Life() && gpu.Skin == renderer.Skin.get() &&
                   gpu.Version == renderer.PaletteVersion();
    if (current) return {gpu.Buffer.Id(), gpu.Offset, skin.FourBones};
    gpu.Life = renderer.Life();
    gpu.Skin = renderer.Skin.get();
    gpu.Version = renderer.PaletteVersion();
    const std::vector<Mat4>& palette = renderer.Palette();
    // Entries past skin.Slots may still hold another skin's bones; UploadSkin has made sure that
    // no vertex names them.
    for (size_t i = 0; i < skin.Slots; ++i) {
        // Three rows of four floats per bone, 48 bytes where a full matrix takes 64; the bottom
        // row of an affine matrix is known. Identity leaves a slot in its bind pose.
        const Mat4 m = i < palette.size() ? palette[i] : Mat4(1);
        for (int row = 0; row < 3; ++row)
            paletteStaging_[i * 3 + static_cast<size_t>(row)] = glm::row(m, row);
    }
    // The whole block, since a draw binds the block's full size.
    gpu.Offset =
        gpu.Buffer.Write(paletteStaging_.data(), PaletteBytes, FramesInFlight, GL_DYNAMIC_DRAW, stats_);
    ++stats_.PaletteUploads;
    return {gpu.Buffer.Id(), gpu.Offset, skin.FourBones};
}

// Frees GPU copies of meshes and skins nobody owns any more, palettes of renderers that are gone, and
// textures not drawn for a while.
void GpuResources::Sweep() {
    constexpr std::uint64_t SweepEvery = 60;
    // The maps are walked on frames 60, 120 and so on, so a dead entry can linger for up to 60
    // frames.
    if (frame_ % SweepEvery != 0) return;
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.Owner.expired()) {
            Release(it->second);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = skins_.begin(); it != skins_.end();) {
        if (it->second.Owner.expired()) {
            Release(it->second.Gpu);
            it->second.Bones.Release();
            it = skins_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = palettes_.begin(); it != palettes_.end();) {
        // Asked through the life block kept in the entry, because the renderer at the key's
        // address may be gone.
        if (!it->second.Life->Alive) {
            it->second.Buffer.Release();
            it = palettes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textures_.begin(); it != textures_.end();) {
        // Textures are looked up by plain pointer with no owner to ask, so idleness decides. One
        // that is drawn again later is simply uploaded again.
        if (frame_ - it->second.LastUsedFrame > TextureIdleFrames) {
            glDeleteTextures(1, &it->second.Id);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace engine::gl
