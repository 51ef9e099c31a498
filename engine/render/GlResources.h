// The GPU copies of what the scene and the UI draw: meshes (vertex arrays with their buffers) and
// textures, uploaded on first use and again when their Version changes, freed once nobody owns them
// (meshes) or they have not been drawn for a while (textures).
#pragma once

#include "engine/render/GlRenderer.h"
#include "engine/render/Render.h"

#include <cstddef>
#include <cstdint>
#include <epoxy/gl.h>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine::gl {

struct MeshVertex {
    float Position[3];
    float Normal[3];
    std::uint8_t Color[4];
    float UV[2];
};
static_assert(sizeof(MeshVertex) == 36);

struct GpuMesh {
    std::weak_ptr<Mesh> Owner;
    std::uint32_t Id = 0; // groups draws of the same mesh when sorting
    GLuint Vao = 0, Vertices = 0, Indices = 0;
    size_t VertexCapacity = 0, IndexCapacity = 0; // bytes
    std::uint64_t Version = 0;
    GLsizei Count = 0; // indices, or vertices when the mesh has none
    bool Indexed = false;
    Vec3 Center{0}; // bounding sphere in the mesh's own space
    float Radius = 0;
};

struct GpuTexture {
    GLuint Id = 0;
    std::uint64_t Version = 0;
    int Width = 0, Height = 0;
    std::uint64_t LastUsedFrame = 0;
};

// Writes `bytes` into `buffer`, which keeps its size unless that is too small. The old storage is
// orphaned first, so the driver need not wait for draws still reading it.
void Stream(GLenum target, GLuint buffer, size_t& capacity, const void* data, size_t bytes, GLenum usage);

std::uint8_t ToByte(float v);

class GpuResources {
public:
    // Counts uploads into `stats`, which must outlive the cache.
    explicit GpuResources(RenderStats& stats) : stats_(stats) {}
    GpuResources(const GpuResources&) = delete;
    GpuResources& operator=(const GpuResources&) = delete;
    ~GpuResources();

    // Makes the objects every frame needs (the white texture).
    void Init();
    // Advances the frame count that texture idleness is measured in and frees what is no longer needed.
    void BeginFrame();

    // The GPU copy of `mesh`, uploaded now if it is new or changed; null when it has nothing to draw.
    GpuMesh* Prepare(const std::shared_ptr<Mesh>& mesh);
    // The texture's GL name, uploaded now if new or changed; the white texture for none.
    GLuint TextureFor(const Texture* texture);
    GLuint WhiteTexture() const { return whiteTexture_; }

private:
    static void Release(GpuMesh& gpu);
    void SetUpVertexArray(GpuMesh& gpu);
    void Upload(const Mesh& mesh, GpuMesh& gpu);
    void Sweep();

    RenderStats& stats_;
    GLuint whiteTexture_ = 0;
    std::unordered_map<const Mesh*, GpuMesh> meshes_;
    std::uint32_t nextMeshId_ = 1;
    std::unordered_map<const Texture*, GpuTexture> textures_;
    std::uint64_t frame_ = 0;
    std::vector<MeshVertex> staging_; // reused, so a steady re-upload allocates nothing
};

} // namespace engine::gl
