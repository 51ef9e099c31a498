// The 3D pass: gathers what every enabled camera sees (mesh and skinned mesh renderers on active
// objects, on the layers of its culling mask, inside its view), then draws each camera's picture into its
// viewport in ascending depth: opaque meshes near to far (so llvmpipe's early depth test skips the shading
// of what they hide), then backdrops at the far plane where nothing else drew, then transparent ones far to
// near.
#pragma once

#include "engine/core/Engine.h"
#include "engine/render/internal/GlApi.h"
#include "engine/render/internal/GlResources.h"
#include "engine/render/internal/GlShaders.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::gl {

// Per-instance data of a mesh draw: the model matrix's top three rows, the normal matrix's columns
// and the material colour.
struct Instance {
    float ModelRows[12];
    float NormalColumns[9];
    float Color[4];
};
static_assert(sizeof(Instance) == 100);

class ScenePass {
public:
    // The programs, the cache and the stats must outlive the pass.
    ScenePass(const ShaderPrograms& programs, GpuResources& resources, RenderStats& stats)
        : programs_(programs), resources_(resources), stats_(stats) {}
    ScenePass(const ScenePass&) = delete;
    ScenePass& operator=(const ScenePass&) = delete;
    ~ScenePass();

    void Init();
    // Draws every camera's picture into a framebuffer of that many pixels.
    void Draw(Engine& engine, int width, int height);
    void RecordDraws(bool on) { recording_ = on; }
    const std::vector<RecordedDraw>& Recorded() const { return recorded_; }

private:
    // Which faces a draw keeps. A mirroring transform turns clockwise corners anticlockwise on the
    // screen, so its fronts are the other way round.
    enum FaceMode : std::uint8_t { FrontsClockwise, FrontsAnticlockwise, BothFaces };

    // A mesh or skinned mesh renderer gathered for this frame.
    struct Item {
        GpuMesh* Gpu;
        GLuint TextureId;
        PaletteBlock Palette; // a skinned renderer's palette; buffer 0 for a plain mesh
        std::uint32_t Layer;  // >= 32: no camera's mask has it
        std::uint8_t Program; // LitBit | TexturedBit | SkinnedBit | FourBonesBit
        std::uint8_t Faces;   // a FaceMode
        bool Transparent;
        bool Backdrop;
        const GameObject* Owner; // for the recorded draws; lives through the frame
        Vec3 Center, Extent;     // bounding box in the world, along its axes: centre and half size
        Instance Data;
    };

    // One item in one camera's view.
    struct Queued {
        std::uint32_t ItemIndex;
        float Depth;  // along the camera's forward axis: of the box's nearest corner for opaque meshes
        GpuMesh* Gpu; // the item's, or what of it faces the camera's eye
    };

    struct CameraPass {
        const Camera* Cam;
        GLint X, Y;
        GLsizei Width, Height;
        Mat4 ViewProjection;
        Vec3 Position, Forward;
        size_t First = 0, OpaqueCount = 0, BackdropCount = 0, TransparentCount = 0; // into Queue, in order
        size_t FirstInstance = 0; // into the frame's instance data
    };

    void Gather(Engine& engine, Vec3& lightDirection, Vec3& lightColor);
    static void PosedBounds(const GpuSkin& skin, const std::vector<Mat4>& palette, Vec3& center,
                            Vec3& extent);
    // `center` and `extent` (half size) are the box around what is drawn, in the object's own space.
    void AddItem(const GameObject& owner, const Material* m, GpuMesh& gpu, PaletteBlock palette, Vec3 center,
                 Vec3 extent, const Mat4& model);
    void QueueCamera(CameraPass& pass);
    void SetCameraUniforms(const MeshProgram& p, const CameraPass& pass, Vec3 lightDirection,
                           Vec3 lightColor);
    static void SetFaces(std::uint8_t faces);
    void SetDepthRange(float nearDepth, float farDepth) const;
    void DrawRange(const CameraPass& pass, size_t from, size_t to, size_t instanceOffset, GLuint& program,
                   GLuint& texture, std::uint8_t& faces);
    void Record(const CameraPass& pass, int camera);

    const ShaderPrograms& programs_;
    GpuResources& resources_;
    RenderStats& stats_;
    StreamBuffer instances_;    // the frame's instance data, in FramesInFlight regions
    PaletteBlock boundPalette_; // at the palette binding point, while a pass draws

    // Reused every frame, so the steady state allocates nothing.
    std::vector<Item> items_;
    std::vector<const Camera*> cameras_;
    std::vector<CameraPass> passes_;
    std::vector<Queued> queue_;
    std::vector<Instance> instanceData_;
    bool recording_ = false;
    std::vector<RecordedDraw> recorded_;
};

} // namespace engine::gl
