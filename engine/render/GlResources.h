// The GPU copies of what the scene and the UI draw: meshes (vertex arrays with their buffers), skins
// (a bind mesh with its bone slots and weights) and textures, uploaded on first use and again when their
// Version changes, freed once nobody owns them (meshes, skins) or they have not been drawn for a while
// (textures); and the bone palette of each skinned renderer, uploaded when its PaletteVersion changes.
// Also the fences that keep the frames the driver holds bounded.
#pragma once

#include "engine/anim/SkinnedMesh.h"
#include "engine/render/GlRenderer.h"
#include "engine/render/GlShaders.h"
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

// What a skinned vertex adds: its bone slots and their weights.
struct SkinVertex {
    std::uint8_t Slots[4];
    float Weights[4];
};
static_assert(sizeof(SkinVertex) == 20);

// Frames the driver may have been handed and not finished. Each frame starts by waiting for the one this
// many before it, so what the driver holds for queued frames stays bounded however fast frames come (an
// offscreen surface's swap waits for nothing), and storage a frame wrote may be written again once that
// many later frames have begun. Three keep a GPU that works on one frame's vertices while it shades the
// one before busy while the next is built.
constexpr unsigned FramesInFlight = 3;

// The fences at the ends of the last FramesInFlight frames.
class FrameFences {
public:
    FrameFences() = default;
    FrameFences(const FrameFences&) = delete;
    FrameFences& operator=(const FrameFences&) = delete;
    ~FrameFences();

    // Returns once the driver has done the frame FramesInFlight before this one.
    void Begin();
    // Marks the end of this frame's commands and hands them to the driver at once.
    void End();

private:
    GLsync fences_[FramesInFlight] = {};
    std::uint64_t frame_ = 0;
};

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

// A skin's bind mesh with a second vertex buffer of bone slots and weights, shared by every renderer of
// that SkinData.
struct GpuSkin {
    std::weak_ptr<const SkinData> Owner;
    std::shared_ptr<const Mesh> BindMesh; // the mesh uploaded (a skin may be given another)
    GpuMesh Gpu;                          // Gpu.Owner is unused: Owner and BindMesh say what it holds
    GLuint Bones = 0;
    size_t BoneCapacity = 0; // bytes
    std::size_t Slots = 0;   // bone slots of the skin
    // Per bone slot: the bounding sphere (centre, radius; radius < 0 for a slot no vertex follows) of
    // the bind-pose vertices it moves, so a posed skin's bounds follow from its palette.
    std::vector<Vec4> BoneSpheres;
};

// A skinned renderer's palette as a uniform buffer of PaletteBytes.
struct GpuPalette {
    std::shared_ptr<LifeBlock> Life; // the renderer's: tells a renderer from a later one at its address
    const SkinData* Skin = nullptr;  // what the upload was for
    std::uint64_t Version = 0;
    GLuint Buffer = 0;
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
    // The GPU copy of `skin`, uploaded now if it is new or its bind mesh changed; null (with a logged
    // error) when it cannot be drawn: no mesh, bone data that does not cover its vertices, more bone
    // slots than MaxBones, or a weighted slot past the skin's slots.
    GpuSkin* PrepareSkin(const std::shared_ptr<const SkinData>& skin);
    // The uniform buffer holding `renderer`'s palette for `skin`, uploaded now if the palette changed;
    // slots the palette lacks (before its first update) hold the bind pose.
    GLuint PaletteFor(const SkinnedMeshRenderer& renderer, const GpuSkin& skin);

private:
    static void Release(GpuMesh& gpu);
    void SetUpVertexArray(GpuMesh& gpu, GLuint bones = 0);
    bool UploadSkin(const SkinData& skin, GpuSkin& gpu);
    void Upload(const Mesh& mesh, GpuMesh& gpu);
    void Sweep();

    RenderStats& stats_;
    GLuint whiteTexture_ = 0;
    std::unordered_map<const Mesh*, GpuMesh> meshes_;
    std::uint32_t nextMeshId_ = 1;
    std::unordered_map<const Texture*, GpuTexture> textures_;
    std::unordered_map<const SkinData*, GpuSkin> skins_;
    std::unordered_map<const SkinnedMeshRenderer*, GpuPalette> palettes_;
    std::uint64_t frame_ = 0;
    // Reused, so a steady re-upload allocates nothing.
    std::vector<MeshVertex> staging_;
    std::vector<SkinVertex> boneStaging_;
    std::vector<Mat4> paletteStaging_ = std::vector<Mat4>(MaxBones);
};

} // namespace engine::gl
