// The GPU copies of what the scene and the UI draw: meshes (vertex arrays with their buffers), skins
// (a bind mesh with its bone slots and weights) and textures, uploaded on first use and again when their
// Version changes, freed once nobody owns them (meshes, skins) or they have not been drawn for a while
// (textures); and the bone palette of each skinned renderer, uploaded when its PaletteVersion changes.
// Also what keeps the driver's memory bounded: the fences that limit the frames it has in hand, and the
// buffers that are written again while earlier frames may still read them.
#pragma once

#include "engine/anim/SkinnedMesh.h"
#include "engine/render/GlRenderer.h"
#include "engine/render/Render.h"
#include "engine/render/internal/GlApi.h"
#include "engine/render/internal/GlShaders.h"

#include <cstddef>
#include <cstdint>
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

// A buffer that is written again while draws of earlier frames may still read it. With one region
// every write is fresh storage (the driver keeps the old one while draws read it): for what seldom
// changes. With FramesInFlight regions, writes go into the regions in turn without the driver waiting
// for anything: the region written was last written FramesInFlight writes ago, so when the buffer is
// written at most once a frame, every frame that could read it is done (FrameFences). Such a buffer's
// storage is made once and again only when a write outgrows its regions.
class StreamBuffer {
public:
    GLuint Id() const { return id_; }
    // Makes the buffer object (counted in `stats`); Release deletes it.
    void Create(RenderStats& stats);
    void Release();
    // Writes `bytes` of `data` (at least one) and returns their offset in the buffer.
    size_t Write(const void* data, size_t bytes, unsigned regions, GLenum usage, RenderStats& stats);

private:
    GLuint id_ = 0;
    unsigned regions_ = 0;
    size_t regionBytes_ = 0;
    unsigned next_ = 0;
};

struct GpuMesh {
    std::weak_ptr<Mesh> Owner;
    std::uint32_t Id = 0; // groups draws of the same mesh when sorting
    GLuint Vao = 0;
    StreamBuffer Vertices, Indices;           // a dynamic mesh's in FramesInFlight regions, another's in one
    size_t VertexOffset = 0, IndexOffset = 0; // bytes: where the current upload lies in them
    // Where the vertex array's instance attributes point into the frame's instance data, so that draws
    // of the same mesh from the same place do not set them again.
    size_t InstanceOffset = static_cast<size_t>(-1);
    std::uint64_t Version = 0;
    GLsizei Count = 0; // indices, or vertices when the mesh has none
    bool Indexed = false;
    Vec3 Center{0}, Extent{0}; // bounding box in the mesh's own space: its centre and half its size
};

// A skin's bind mesh with a second vertex buffer of bone slots and weights, shared by every renderer of
// that SkinData.
struct GpuSkin {
    std::weak_ptr<const SkinData> Owner;
    std::shared_ptr<const Mesh> BindMesh; // the mesh uploaded (a skin may be given another)
    GpuMesh Gpu;                          // Gpu.Owner is unused: Owner and BindMesh say what it holds
    StreamBuffer Bones;
    std::size_t Slots = 0; // bone slots of the skin
    bool FourBones =
        false; // some vertex follows more than two bones (each vertex's weighted slots come first)
    // Per bone slot: the bounding sphere (centre, radius; radius < 0 for a slot no vertex follows) of
    // the bind-pose vertices it moves, so a posed skin's bounds follow from its palette.
    std::vector<Vec4> BoneSpheres;
};

// A skinned renderer's palette as a uniform block of PaletteBytes, in regions of a buffer of its own,
// since a walking body's pose changes every frame.
struct GpuPalette {
    std::shared_ptr<LifeBlock> Life; // the renderer's: tells a renderer from a later one at its address
    const SkinData* Skin = nullptr;  // what the upload was for
    std::uint64_t Version = 0;
    StreamBuffer Buffer;
    size_t Offset = 0; // of the current upload's block
};

// Where a palette's block lies: the buffer and the offset to bind.
struct PaletteBlock {
    GLuint Buffer = 0;
    size_t Offset = 0;
    bool FourBones = false; // the skin's: draw with the four-bone program
};

// Frames a texture may go undrawn before its GPU copy is freed. The cache cannot tell a texture that is
// gone from one that is only out of sight, so the wait outlasts what hides a picture in play: nothing
// draws the UI's glyph atlas (16 MB) while the bullet camera flies, and a popup's pictures are away
// while it is shut. A minute at 60 frames a second.
constexpr std::uint64_t TextureIdleFrames = 3600;

struct GpuTexture {
    GLuint Id = 0;
    std::uint64_t Version = 0;
    int Width = 0, Height = 0;
    std::uint64_t LastUsedFrame = 0;
};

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
    // The uniform block holding `renderer`'s palette for `skin`, uploaded now if the palette changed;
    // slots the palette lacks (before its first update) hold the bind pose.
    PaletteBlock PaletteFor(const SkinnedMeshRenderer& renderer, const GpuSkin& skin);

private:
    static void Release(GpuMesh& gpu);
    void CreateMesh(GpuMesh& gpu);
    void SetUpVertexArray(GpuMesh& gpu, GLuint bones = 0);
    static void PointVertices(GpuMesh& gpu);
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
    std::vector<Vec4> paletteStaging_ = std::vector<Vec4>(MaxBones * 3); // three rows per bone
};

} // namespace engine::gl
