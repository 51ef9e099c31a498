#include "engine/render/GlResources.h"

#include "engine/core/Log.h"
#include "engine/render/GlShaders.h"

#include <algorithm>
#include <limits>
#include <string>

namespace engine::gl {

FrameFences::~FrameFences() {
    for (GLsync& fence : fences_)
        if (fence) glDeleteSync(fence);
}

void FrameFences::Begin() {
    GLsync& fence = fences_[frame_ % FramesInFlight];
    if (!fence) return;
    // A second at a time, so that a driver that never answers is told apart from a slow frame.
    constexpr GLuint64 Second = 1'000'000'000;
    GLenum result = GL_TIMEOUT_EXPIRED;
    for (int seconds = 0; seconds < 10 && result == GL_TIMEOUT_EXPIRED; ++seconds)
        result = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, Second);
    if (result == GL_TIMEOUT_EXPIRED || result == GL_WAIT_FAILED) {
        static bool said = false;
        if (!said)
            Log::Warning(
                "The GL driver has not finished a frame in 10 s; the renderer no longer waits for it");
        said = true;
    }
    glDeleteSync(fence);
    fence = nullptr;
}

void FrameFences::End() {
    GLsync& fence = fences_[frame_ % FramesInFlight];
    if (fence) glDeleteSync(fence);
    fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // A swap would hand the frame over, but an offscreen surface's swap does nothing: without this a
    // driver may sit on the frame until the wait for it, FramesInFlight frames later.
    glFlush();
    ++frame_;
}

void Stream(GLenum target, GLuint buffer, size_t& capacity, const void* data, size_t bytes, GLenum usage) {
    glBindBuffer(target, buffer);
    if (bytes > capacity) {
        capacity = std::max(bytes, capacity + capacity / 2);
    }
    glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, usage);
    if (bytes) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

std::uint8_t ToByte(float v) {
    return static_cast<std::uint8_t>(Math::Clamp01(v) * 255.0f + 0.5f);
}

GpuResources::~GpuResources() {
    for (auto& [mesh, gpu] : meshes_)
        Release(gpu);
    for (auto& [texture, gpu] : textures_)
        glDeleteTextures(1, &gpu.Id);
    for (auto& [skin, gpu] : skins_) {
        Release(gpu.Gpu);
        glDeleteBuffers(1, &gpu.Bones);
    }
    for (auto& [renderer, gpu] : palettes_)
        glDeleteBuffers(1, &gpu.Buffer);
    glDeleteTextures(1, &whiteTexture_);
}

void GpuResources::Init() {
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTexture_);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void GpuResources::BeginFrame() {
    ++frame_;
    Sweep();
}

void GpuResources::Release(GpuMesh& gpu) {
    glDeleteVertexArrays(1, &gpu.Vao);
    glDeleteBuffers(1, &gpu.Vertices);
    glDeleteBuffers(1, &gpu.Indices);
}

GpuMesh* GpuResources::Prepare(const std::shared_ptr<Mesh>& mesh) {
    auto [it, inserted] = meshes_.try_emplace(mesh.get());
    GpuMesh& gpu = it->second;
    // An expired owner means this address now holds a different mesh.
    bool sameOwner = !inserted && !gpu.Owner.owner_before(mesh) && !mesh.owner_before(gpu.Owner);
    if (inserted) {
        gpu.Id = nextMeshId_++;
        glGenVertexArrays(1, &gpu.Vao);
        glGenBuffers(1, &gpu.Vertices);
        glGenBuffers(1, &gpu.Indices);
        SetUpVertexArray(gpu);
    }
    if (!sameOwner || gpu.Version != mesh->Version) {
        gpu.Owner = mesh;
        gpu.Version = mesh->Version;
        Upload(*mesh, gpu);
    }
    return gpu.Count > 0 ? &gpu : nullptr;
}

void GpuResources::SetUpVertexArray(GpuMesh& gpu, GLuint bones) {
    glBindVertexArray(gpu.Vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.Vertices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.Indices);
    auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    for (GLuint i = 0; i < 4; ++i)
        glEnableVertexAttribArray(i);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), at(offsetof(MeshVertex, Position)));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), at(offsetof(MeshVertex, Normal)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex),
                          at(offsetof(MeshVertex, Color)));
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), at(offsetof(MeshVertex, UV)));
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
    glBindVertexArray(0);
}

void GpuResources::Upload(const Mesh& mesh, GpuMesh& gpu) {
    ++stats_.MeshUploads;
    size_t vertexCount = mesh.Positions.size();
    size_t indexCount = mesh.Indices.empty() ? vertexCount : mesh.Indices.size();
    indexCount -= indexCount % 3;
    gpu.Count = 0;
    gpu.Indexed = !mesh.Indices.empty();
    if (gpu.Indexed) {
        for (std::uint32_t i : mesh.Indices) {
            if (i >= vertexCount) {
                Log::Error("Mesh index " + std::to_string(i) + " is past its " + std::to_string(vertexCount) +
                           " vertices; the mesh is not drawn");
                return;
            }
        }
    }
    staging_.resize(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i) {
        MeshVertex& v = staging_[i];
        Vec3 p = mesh.Positions[i];
        Vec3 n = i < mesh.Normals.size() ? mesh.Normals[i] : Math::Up();
        Vec4 c = i < mesh.Colors.size() ? mesh.Colors[i] : Vec4(1);
        Vec2 uv = i < mesh.UVs.size() ? mesh.UVs[i] : Vec2(0);
        v = {{p.x, p.y, p.z},
             {n.x, n.y, n.z},
             {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)},
             {uv.x, uv.y}};
    }
    GLenum usage = mesh.Dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    // The index buffer binding belongs to whichever vertex array is bound.
    glBindVertexArray(gpu.Vao);
    Stream(GL_ARRAY_BUFFER, gpu.Vertices, gpu.VertexCapacity, staging_.data(),
           vertexCount * sizeof(MeshVertex), usage);
    if (gpu.Indexed)
        Stream(GL_ELEMENT_ARRAY_BUFFER, gpu.Indices, gpu.IndexCapacity, mesh.Indices.data(),
               mesh.Indices.size() * sizeof(std::uint32_t), usage);
    gpu.Count = static_cast<GLsizei>(indexCount);
    Vec3 lo = mesh.BoundsMin(), hi = mesh.BoundsMax();
    gpu.Center = (lo + hi) * 0.5f;
    gpu.Radius = glm::length(hi - lo) * 0.5f;
}

GLuint GpuResources::TextureFor(const Texture* texture) {
    if (!texture) return whiteTexture_;
    auto [it, inserted] = textures_.try_emplace(texture);
    GpuTexture& gpu = it->second;
    gpu.LastUsedFrame = frame_;
    if (!inserted && gpu.Version == texture->Version) return gpu.Id ? gpu.Id : whiteTexture_;
    gpu.Version = texture->Version;
    int w = texture->Width, h = texture->Height;
    if (w <= 0 || h <= 0 || texture->Rgba.size() < static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
        Log::Warning("Texture of " + std::to_string(w) + "x" + std::to_string(h) + " has " +
                     std::to_string(texture->Rgba.size()) + " bytes; drawn white");
        return gpu.Id ? gpu.Id : whiteTexture_;
    }
    ++stats_.TextureUploads;
    if (!gpu.Id) glGenTextures(1, &gpu.Id);
    glBindTexture(GL_TEXTURE_2D, gpu.Id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (w == gpu.Width && h == gpu.Height) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, texture->Rgba.data());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture->Rgba.data());
        gpu.Width = w;
        gpu.Height = h;
    }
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
        gpu.Gpu.Id = nextMeshId_++;
        glGenVertexArrays(1, &gpu.Gpu.Vao);
        glGenBuffers(1, &gpu.Gpu.Vertices);
        glGenBuffers(1, &gpu.Gpu.Indices);
        glGenBuffers(1, &gpu.Bones);
        SetUpVertexArray(gpu.Gpu, gpu.Bones);
    }
    if (!sameOwner || gpu.BindMesh != skin->BindMesh || gpu.Gpu.Version != skin->BindMesh->Version) {
        gpu.Owner = skin;
        gpu.BindMesh = skin->BindMesh;
        gpu.Gpu.Version = skin->BindMesh->Version;
        if (!UploadSkin(*skin, gpu)) gpu.Gpu.Count = 0;
    }
    return gpu.Gpu.Count > 0 ? &gpu : nullptr;
}

bool GpuResources::UploadSkin(const SkinData& skin, GpuSkin& gpu) {
    const Mesh& mesh = *skin.BindMesh;
    const size_t vertexCount = mesh.Positions.size();
    const size_t slots = skin.InverseBindPoses.size();
    auto refuse = [](const std::string& why) {
        Log::Error("Skinned mesh " + why + "; it is not drawn");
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
    std::vector<Vec3> lo(slots, Vec3(std::numeric_limits<float>::max()));
    std::vector<Vec3> hi(slots, Vec3(std::numeric_limits<float>::lowest()));
    for (size_t v = 0; v < vertexCount; ++v) {
        SkinVertex& out = boneStaging_[v];
        for (int k = 0; k < 4; ++k) {
            float weight = skin.BoneWeights[v][k];
            std::uint8_t slot = skin.BoneIndices[v][k];
            if (weight != 0 && slot >= slots)
                return refuse("vertex " + std::to_string(v) + " follows bone slot " + std::to_string(slot) +
                              " of " + std::to_string(slots));
            // An unweighted slot may name anything; it must still read inside the palette.
            out.Slots[k] = weight != 0 ? slot : 0;
            out.Weights[k] = weight;
            if (weight != 0) {
                lo[slot] = glm::min(lo[slot], mesh.Positions[v]);
                hi[slot] = glm::max(hi[slot], mesh.Positions[v]);
            }
        }
    }
    gpu.Slots = slots;
    gpu.BoneSpheres.resize(slots);
    for (size_t i = 0; i < slots; ++i)
        gpu.BoneSpheres[i] = lo[i].x <= hi[i].x
                                 ? Vec4((lo[i] + hi[i]) * 0.5f, glm::length(hi[i] - lo[i]) * 0.5f)
                                 : Vec4(0, 0, 0, -1);
    Upload(mesh, gpu.Gpu);
    if (gpu.Gpu.Count == 0) return false;
    Stream(GL_ARRAY_BUFFER, gpu.Bones, gpu.BoneCapacity, boneStaging_.data(),
           vertexCount * sizeof(SkinVertex), GL_STATIC_DRAW);
    return true;
}

GLuint GpuResources::PaletteFor(const SkinnedMeshRenderer& renderer, const GpuSkin& skin) {
    auto [it, inserted] = palettes_.try_emplace(&renderer);
    GpuPalette& gpu = it->second;
    if (inserted) glGenBuffers(1, &gpu.Buffer);
    bool current = !inserted && gpu.Life == renderer.Life() && gpu.Skin == renderer.Skin.get() &&
                   gpu.Version == renderer.PaletteVersion();
    if (current) return gpu.Buffer;
    gpu.Life = renderer.Life();
    gpu.Skin = renderer.Skin.get();
    gpu.Version = renderer.PaletteVersion();
    const std::vector<Mat4>& palette = renderer.Palette();
    for (size_t i = 0; i < skin.Slots; ++i)
        paletteStaging_[i] = i < palette.size() ? palette[i] : Mat4(1);
    // The whole block is always allocated: a draw reads the block's full size.
    size_t capacity = PaletteBytes;
    Stream(GL_UNIFORM_BUFFER, gpu.Buffer, capacity, paletteStaging_.data(), skin.Slots * sizeof(Mat4),
           GL_DYNAMIC_DRAW);
    ++stats_.PaletteUploads;
    return gpu.Buffer;
}

// Frees GPU copies of meshes and skins nobody owns any more, palettes of renderers that are gone, and
// textures not drawn for a while.
void GpuResources::Sweep() {
    constexpr std::uint64_t SweepEvery = 60, TextureIdleFrames = 300;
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
            glDeleteBuffers(1, &it->second.Bones);
            it = skins_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = palettes_.begin(); it != palettes_.end();) {
        if (!it->second.Life->Alive) {
            glDeleteBuffers(1, &it->second.Buffer);
            it = palettes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (frame_ - it->second.LastUsedFrame > TextureIdleFrames) {
            glDeleteTextures(1, &it->second.Id);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace engine::gl
