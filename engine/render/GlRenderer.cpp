#include "engine/render/GlRenderer.h"

#include "engine/core/Log.h"
#include "engine/ui/DrawList.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <epoxy/gl.h>
#include <unordered_map>

namespace engine {
namespace {

// One source per stage for both GL 3.3 core and GLES 3.0: only the version line (and ES's default
// precision) differs, prepended when the program is built.
// Variants: LIT adds the sun, ambient light and fog; TEXTURED samples the material's texture. Light is
// worked out per vertex, which is exact for flat faces under a directional light and keeps llvmpipe's
// per-triangle cost down. Fog goes by depth along the view, which (unlike the distance to the camera)
// interpolates exactly across a triangle, so a large ground polygon fades correctly.
constexpr const char* MeshVertexSource = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUV;
layout(location = 4) in vec4 iModelRow0;
layout(location = 5) in vec4 iModelRow1;
layout(location = 6) in vec4 iModelRow2;
layout(location = 7) in vec3 iNormal0;
layout(location = 8) in vec3 iNormal1;
layout(location = 9) in vec3 iNormal2;
layout(location = 10) in vec4 iColor;

uniform mat4 uViewProjection;
uniform vec3 uCameraPosition;
uniform vec3 uCameraForward;
uniform vec3 uLightDirection; // the way the light travels
uniform vec3 uLightColor;
uniform vec3 uAmbient;

out vec4 vColor;
#ifdef LIT
out float vDepth;
#endif
#ifdef TEXTURED
out vec2 vUV;
#endif

void main() {
    vec4 p = vec4(aPosition, 1.0);
    vec3 world = vec3(dot(iModelRow0, p), dot(iModelRow1, p), dot(iModelRow2, p));
    gl_Position = uViewProjection * vec4(world, 1.0);
    vec4 color = aColor * iColor;
#ifdef LIT
    vec3 n = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
    float length2 = dot(n, n);
    n = length2 > 0.0 ? n * inversesqrt(length2) : n;
    color.rgb *= uAmbient + uLightColor * max(dot(n, -uLightDirection), 0.0);
    vDepth = dot(world - uCameraPosition, uCameraForward);
#endif
    vColor = color;
#ifdef TEXTURED
    // Texture rows are stored top first; texture coordinates count from the bottom.
    vUV = vec2(aUV.x, 1.0 - aUV.y);
#endif
}
)";

constexpr const char* MeshFragmentSource = R"(
in vec4 vColor;
#ifdef LIT
in float vDepth;
uniform vec3 uFogColor;
uniform vec3 uFog; // start, 1 / (end - start), 1 when fog is on
#endif
#ifdef TEXTURED
in vec2 vUV;
uniform sampler2D uTexture;
#endif

layout(location = 0) out vec4 oColor;

void main() {
    vec4 color = vColor;
#ifdef TEXTURED
    color *= texture(uTexture, vUV);
#endif
#ifdef LIT
    float fog = clamp((vDepth - uFog.x) * uFog.y, 0.0, 1.0) * uFog.z;
    color.rgb = mix(color.rgb, uFogColor, fog);
#endif
    oColor = color;
}
)";

constexpr const char* UiVertexSource = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;

uniform vec2 uScreen;

out vec2 vUV;
out vec4 vColor;

void main() {
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
    vUV = vec2(aUV.x, 1.0 - aUV.y);
    vColor = aColor;
}
)";

constexpr const char* UiFragmentSource = R"(
in vec2 vUV;
in vec4 vColor;

uniform sampler2D uTexture;

layout(location = 0) out vec4 oColor;

void main() { oColor = vColor * texture(uTexture, vUV); }
)";

struct MeshVertex {
    float Position[3];
    float Normal[3];
    std::uint8_t Color[4];
    float UV[2];
};
static_assert(sizeof(MeshVertex) == 36);

// Per-instance data of a mesh draw: the model matrix's top three rows, the normal matrix's columns
// and the material colour.
struct Instance {
    float ModelRows[12];
    float NormalColumns[9];
    float Color[4];
};
static_assert(sizeof(Instance) == 100);
constexpr GLuint FirstInstanceAttribute = 4;

static_assert(sizeof(UiVertex) == 20);

// The driver's log of a shader or program, read through its pair of query functions.
template <class GetIv, class GetLog>
std::string InfoLog(GLuint id, GetIv getIv, GetLog getLog) {
    GLint length = 0;
    getIv(id, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    getLog(id, length, nullptr, log.data());
    return log.c_str();
}

GLuint CompileStage(GLenum stage, const std::string& header, const char* source, std::string& error) {
    GLuint shader = glCreateShader(stage);
    const char* parts[] = {header.c_str(), source};
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    error = std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
            " shader: " + InfoLog(shader, glGetShaderiv, glGetShaderInfoLog);
    glDeleteShader(shader);
    return 0;
}

GLuint BuildProgram(const std::string& header, const char* vertex, const char* fragment, std::string& error) {
    GLuint vs = CompileStage(GL_VERTEX_SHADER, header, vertex, error);
    if (!vs) return 0;
    GLuint fs = CompileStage(GL_FRAGMENT_SHADER, header, fragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    error = "link: " + InfoLog(program, glGetProgramiv, glGetProgramInfoLog);
    glDeleteProgram(program);
    return 0;
}

struct MeshProgram {
    GLuint Id = 0;
    GLint ViewProjection = -1, CameraPosition = -1, CameraForward = -1, LightDirection = -1, LightColor = -1,
          Ambient = -1, FogColor = -1, Fog = -1;

    bool Build(const std::string& header, bool lit, bool textured, std::string& error) {
        std::string defines =
            header + (lit ? "#define LIT 1\n" : "") + (textured ? "#define TEXTURED 1\n" : "");
        Id = BuildProgram(defines, MeshVertexSource, MeshFragmentSource, error);
        if (!Id) return false;
        ViewProjection = glGetUniformLocation(Id, "uViewProjection");
        CameraPosition = glGetUniformLocation(Id, "uCameraPosition");
        CameraForward = glGetUniformLocation(Id, "uCameraForward");
        LightDirection = glGetUniformLocation(Id, "uLightDirection");
        LightColor = glGetUniformLocation(Id, "uLightColor");
        Ambient = glGetUniformLocation(Id, "uAmbient");
        FogColor = glGetUniformLocation(Id, "uFogColor");
        Fog = glGetUniformLocation(Id, "uFog");
        glUseProgram(Id);
        glUniform1i(glGetUniformLocation(Id, "uTexture"), 0);
        return true;
    }
};

// Index into the mesh programs.
constexpr std::uint8_t LitBit = 1, TexturedBit = 2, ProgramCount = 4;

// Which faces a draw keeps. A mirroring transform turns clockwise corners anticlockwise on the screen,
// so its fronts are the other way round.
enum FaceMode : std::uint8_t { FrontsClockwise, FrontsAnticlockwise, BothFaces };

struct GpuMesh {
    std::weak_ptr<Mesh> Owner;
    std::uint32_t Id = 0; // groups draws of the same mesh when sorting
    GLuint Vao = 0, Vertices = 0, Indices = 0;
    size_t VertexCapacity = 0, IndexCapacity = 0; // bytes
    std::uint64_t Version = 0;
    GLsizei Count = 0; // indices, or vertices when the mesh has none
    bool Indexed = false;
    Vec3 Center{0};
    float Radius = 0;
};

struct GpuTexture {
    GLuint Id = 0;
    std::uint64_t Version = 0;
    int Width = 0, Height = 0;
    std::uint64_t LastUsedFrame = 0;
};

// A mesh renderer gathered for this frame.
struct Item {
    GpuMesh* Gpu;
    GLuint TextureId;
    std::uint32_t Layer;  // >= 32: no camera's mask has it
    std::uint8_t Program; // LitBit | TexturedBit
    std::uint8_t Faces;   // a FaceMode
    bool Transparent;
    Vec3 Center; // bounding sphere in the world
    float Radius;
    Instance Data;
};

// One item in one camera's view.
struct Queued {
    std::uint32_t ItemIndex;
    float Depth; // along the camera's forward axis
};

struct CameraPass {
    const Camera* Cam;
    GLint X, Y;
    GLsizei Width, Height;
    Mat4 ViewProjection;
    Vec3 Position, Forward;
    size_t First = 0, OpaqueCount = 0, TransparentCount = 0; // into Queue, opaque first
    size_t FirstInstance = 0;                                // into the frame's instance data
};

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
        if (len > 0) planes[i] /= len;
    }
}

bool SphereVisible(const Vec4 planes[6], Vec3 center, float radius) {
    for (int i = 0; i < 6; ++i)
        if (glm::dot(Vec3(planes[i]), center) + planes[i].w < -radius) return false;
    return true;
}

std::uint8_t ToByte(float v) {
    return static_cast<std::uint8_t>(Math::Clamp01(v) * 255.0f + 0.5f);
}

void SetAffineRows(const Mat4& m, float* rows) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r * 4 + c] = m[c][r];
}

} // namespace

struct GlRenderer::State {
    bool Gles = false;
    std::string Description;
    MeshProgram Programs[ProgramCount];
    GLuint UiProgram = 0;
    GLint UiScreen = -1;
    GLuint WhiteTexture = 0;

    std::unordered_map<const Mesh*, GpuMesh> Meshes;
    std::uint32_t NextMeshId = 1;
    std::unordered_map<const Texture*, GpuTexture> Textures;
    std::uint64_t Frame = 0;

    GLuint InstanceBuffer = 0;
    size_t InstanceCapacity = 0; // bytes

    GLuint UiVao = 0, UiVertices = 0, UiIndices = 0;
    size_t UiVertexCapacity = 0, UiIndexCapacity = 0; // bytes

    int Width = 0, Height = 0;
    GlRenderer::UiSource Ui;
    RenderStats Stats;

    // Reused every frame, so the steady state allocates nothing.
    std::vector<MeshVertex> Staging;
    std::vector<Item> Items;
    std::vector<const Camera*> Cameras;
    std::vector<CameraPass> Passes;
    std::vector<Queued> Queue;
    std::vector<Instance> InstanceData;

    ~State() {
        for (auto& [mesh, gpu] : Meshes)
            Release(gpu);
        for (auto& [texture, gpu] : Textures)
            glDeleteTextures(1, &gpu.Id);
        glDeleteTextures(1, &WhiteTexture);
        glDeleteBuffers(1, &InstanceBuffer);
        glDeleteVertexArrays(1, &UiVao);
        glDeleteBuffers(1, &UiVertices);
        glDeleteBuffers(1, &UiIndices);
        for (const MeshProgram& p : Programs)
            glDeleteProgram(p.Id);
        glDeleteProgram(UiProgram);
    }

    static void Release(GpuMesh& gpu) {
        glDeleteVertexArrays(1, &gpu.Vao);
        glDeleteBuffers(1, &gpu.Vertices);
        glDeleteBuffers(1, &gpu.Indices);
    }

    bool Init(std::string& error) {
        Gles = !epoxy_is_desktop_gl();
        int version = epoxy_gl_version();
        if (Gles ? version < 30 : version < 33) {
            error = std::string("OpenGL ") + (Gles ? "ES 3.0" : "3.3") + " is needed, the context has " +
                    std::to_string(version / 10) + "." + std::to_string(version % 10);
            return false;
        }
        auto text = [](GLenum name) {
            const GLubyte* s = glGetString(name);
            return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
        };
        Description = std::string(Gles ? "OpenGL ES 3.0" : "OpenGL 3.3 core") + " (" + text(GL_VERSION) +
                      ", " + text(GL_RENDERER) + ")";
        std::string header = Gles ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
        for (std::uint8_t i = 0; i < ProgramCount; ++i)
            if (!Programs[i].Build(header, i & LitBit, i & TexturedBit, error)) return false;
        UiProgram = BuildProgram(header, UiVertexSource, UiFragmentSource, error);
        if (!UiProgram) return false;
        glUseProgram(UiProgram);
        glUniform1i(glGetUniformLocation(UiProgram, "uTexture"), 0);
        UiScreen = glGetUniformLocation(UiProgram, "uScreen");

        const std::uint8_t white[4] = {255, 255, 255, 255};
        glGenTextures(1, &WhiteTexture);
        glBindTexture(GL_TEXTURE_2D, WhiteTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

        glGenBuffers(1, &InstanceBuffer);

        glGenVertexArrays(1, &UiVao);
        glGenBuffers(1, &UiVertices);
        glGenBuffers(1, &UiIndices);
        glBindVertexArray(UiVao);
        glBindBuffer(GL_ARRAY_BUFFER, UiVertices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, UiIndices);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                              reinterpret_cast<const void*>(offsetof(UiVertex, Position)));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                              reinterpret_cast<const void*>(offsetof(UiVertex, UV)));
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertex),
                              reinterpret_cast<const void*>(offsetof(UiVertex, Color)));
        glBindVertexArray(0);

        GLenum glError = glGetError();
        if (glError != GL_NO_ERROR) {
            error = "GL error " + std::to_string(glError) + " while setting up the renderer";
            return false;
        }
        return true;
    }

    // Writes `bytes` into `buffer`, which keeps its size unless that is too small. The old storage is
    // orphaned first, so the driver need not wait for draws still reading it.
    static void Stream(GLenum target, GLuint buffer, size_t& capacity, const void* data, size_t bytes,
                       GLenum usage) {
        glBindBuffer(target, buffer);
        if (bytes > capacity) {
            capacity = std::max(bytes, capacity + capacity / 2);
        }
        glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, usage);
        if (bytes) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
    }

    // The GPU copy of `mesh`, uploaded now if it is new or changed; null when it has nothing to draw.
    GpuMesh* Prepare(const std::shared_ptr<Mesh>& mesh) {
        auto [it, inserted] = Meshes.try_emplace(mesh.get());
        GpuMesh& gpu = it->second;
        // An expired owner means this address now holds a different mesh.
        bool sameOwner = !inserted && !gpu.Owner.owner_before(mesh) && !mesh.owner_before(gpu.Owner);
        if (inserted) {
            gpu.Id = NextMeshId++;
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

    void SetUpVertexArray(GpuMesh& gpu) {
        glBindVertexArray(gpu.Vao);
        glBindBuffer(GL_ARRAY_BUFFER, gpu.Vertices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.Indices);
        auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
        for (GLuint i = 0; i < 4; ++i)
            glEnableVertexAttribArray(i);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              at(offsetof(MeshVertex, Position)));
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), at(offsetof(MeshVertex, Normal)));
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex),
                              at(offsetof(MeshVertex, Color)));
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), at(offsetof(MeshVertex, UV)));
        for (GLuint i = FirstInstanceAttribute; i < FirstInstanceAttribute + 7; ++i) {
            glEnableVertexAttribArray(i);
            glVertexAttribDivisor(i, 1);
        }
        glBindVertexArray(0);
    }

    void Upload(const Mesh& mesh, GpuMesh& gpu) {
        ++Stats.MeshUploads;
        size_t vertexCount = mesh.Positions.size();
        size_t indexCount = mesh.Indices.empty() ? vertexCount : mesh.Indices.size();
        indexCount -= indexCount % 3;
        gpu.Count = 0;
        gpu.Indexed = !mesh.Indices.empty();
        if (gpu.Indexed) {
            for (std::uint32_t i : mesh.Indices) {
                if (i >= vertexCount) {
                    Log::Error("Mesh index " + std::to_string(i) + " is past its " +
                               std::to_string(vertexCount) + " vertices; the mesh is not drawn");
                    return;
                }
            }
        }
        Staging.resize(vertexCount);
        for (size_t i = 0; i < vertexCount; ++i) {
            MeshVertex& v = Staging[i];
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
        Stream(GL_ARRAY_BUFFER, gpu.Vertices, gpu.VertexCapacity, Staging.data(),
               vertexCount * sizeof(MeshVertex), usage);
        if (gpu.Indexed)
            Stream(GL_ELEMENT_ARRAY_BUFFER, gpu.Indices, gpu.IndexCapacity, mesh.Indices.data(),
                   mesh.Indices.size() * sizeof(std::uint32_t), usage);
        gpu.Count = static_cast<GLsizei>(indexCount);
        Vec3 lo = mesh.BoundsMin(), hi = mesh.BoundsMax();
        gpu.Center = (lo + hi) * 0.5f;
        gpu.Radius = glm::length(hi - lo) * 0.5f;
    }

    // The texture's GL name, uploaded now if new or changed; the white texture for none.
    GLuint TextureFor(const Texture* texture) {
        if (!texture) return WhiteTexture;
        auto [it, inserted] = Textures.try_emplace(texture);
        GpuTexture& gpu = it->second;
        gpu.LastUsedFrame = Frame;
        if (!inserted && gpu.Version == texture->Version) return gpu.Id ? gpu.Id : WhiteTexture;
        gpu.Version = texture->Version;
        int w = texture->Width, h = texture->Height;
        if (w <= 0 || h <= 0 || texture->Rgba.size() < static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
            Log::Warning("Texture of " + std::to_string(w) + "x" + std::to_string(h) + " has " +
                         std::to_string(texture->Rgba.size()) + " bytes; drawn white");
            return gpu.Id ? gpu.Id : WhiteTexture;
        }
        ++Stats.TextureUploads;
        if (!gpu.Id) glGenTextures(1, &gpu.Id);
        glBindTexture(GL_TEXTURE_2D, gpu.Id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (w == gpu.Width && h == gpu.Height) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, texture->Rgba.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         texture->Rgba.data());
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

    // Frees GPU copies of meshes nobody owns any more and of textures not drawn for a while.
    void Sweep() {
        constexpr std::uint64_t SweepEvery = 60, TextureIdleFrames = 300;
        if (Frame % SweepEvery != 0) return;
        for (auto it = Meshes.begin(); it != Meshes.end();) {
            if (it->second.Owner.expired()) {
                Release(it->second);
                it = Meshes.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = Textures.begin(); it != Textures.end();) {
            if (Frame - it->second.LastUsedFrame > TextureIdleFrames) {
                glDeleteTextures(1, &it->second.Id);
                it = Textures.erase(it);
            } else {
                ++it;
            }
        }
    }

    void Gather(Engine& engine, Vec3& lightDirection, Vec3& lightColor) {
        Items.clear();
        Cameras.clear();
        bool haveLight = false;
        lightDirection = -Math::Up();
        lightColor = Vec3(0);
        for (const auto& object : engine.Objects()) {
            if (!object->ActiveInHierarchy() || object->IsDestroying()) continue;
            bool haveMatrix = false;
            Mat4 model;
            for (const auto& component : object->Components()) {
                if (component->IsDestroying()) continue;
                if (auto* r = dynamic_cast<const MeshRenderer*>(component.get())) {
                    if (!r->Enabled || !r->MeshData) continue;
                    GpuMesh* gpu = Prepare(r->MeshData);
                    if (!gpu) continue;
                    if (!haveMatrix) {
                        model = object->LocalToWorld();
                        haveMatrix = true;
                    }
                    AddItem(*r, *gpu, model, object->Layer);
                } else if (auto* c = dynamic_cast<const Camera*>(component.get())) {
                    if (c->Enabled) Cameras.push_back(c);
                } else if (auto* l = dynamic_cast<const DirectionalLight*>(component.get())) {
                    if (haveLight) continue;
                    haveLight = true;
                    lightDirection = glm::normalize(object->Forward());
                    lightColor = l->Color * l->Intensity;
                }
            }
        }
    }

    void AddItem(const MeshRenderer& r, GpuMesh& gpu, const Mat4& model, int layer) {
        const Material* m = r.MaterialData.get();
        Item item;
        item.Gpu = &gpu;
        item.TextureId = TextureFor(m ? m->MainTexture.get() : nullptr);
        item.Layer = layer >= 0 && layer < 32 ? static_cast<std::uint32_t>(layer) : 32;
        item.Program = static_cast<std::uint8_t>(((m ? m->Lit : true) ? LitBit : 0) |
                                                 (item.TextureId != WhiteTexture ? TexturedBit : 0));
        item.Transparent = m && m->Transparent;
        glm::mat3 linear(model);
        float det = glm::determinant(linear);
        item.Faces = m && m->TwoSided ? BothFaces : det < 0 ? FrontsAnticlockwise : FrontsClockwise;
        item.Center = Vec3(model * Vec4(gpu.Center, 1));
        float scale =
            std::max({glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))});
        item.Radius = gpu.Radius * scale;
        SetAffineRows(model, item.Data.ModelRows);
        // A flattened object has no inverse; its normals hardly matter, as it covers no area.
        glm::mat3 normal = std::abs(det) > 1e-24f ? glm::transpose(glm::inverse(linear)) : linear;
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                item.Data.NormalColumns[c * 3 + k] = normal[c][k];
        Vec4 color = m ? m->Color : Vec4(1);
        std::memcpy(item.Data.Color, &color[0], sizeof(item.Data.Color));
        Items.push_back(item);
    }

    // Fills the camera's range of the queue: what it sees, opaque first (grouped by program, texture and
    // mesh so that runs share one instanced draw, nearest first within a run), then transparent ones far
    // to near.
    void QueueCamera(CameraPass& pass) {
        const Camera& cam = *pass.Cam;
        Vec4 planes[6];
        ExtractPlanes(pass.ViewProjection, planes);
        pass.First = Queue.size();
        for (std::uint32_t i = 0; i < Items.size(); ++i) {
            const Item& item = Items[i];
            if (item.Layer >= 32 || !(cam.CullingMask & (1u << item.Layer))) continue;
            if (!SphereVisible(planes, item.Center, item.Radius)) {
                ++Stats.MeshesCulled;
                continue;
            }
            Queue.push_back({i, glm::dot(item.Center - pass.Position, pass.Forward)});
        }
        auto begin = Queue.begin() + static_cast<std::ptrdiff_t>(pass.First);
        auto split = std::partition(begin, Queue.end(),
                                    [&](const Queued& q) { return !Items[q.ItemIndex].Transparent; });
        pass.OpaqueCount = static_cast<size_t>(split - begin);
        pass.TransparentCount = static_cast<size_t>(Queue.end() - split);
        std::sort(begin, split, [&](const Queued& a, const Queued& b) {
            const Item &x = Items[a.ItemIndex], &y = Items[b.ItemIndex];
            if (x.Program != y.Program) return x.Program < y.Program;
            if (x.Faces != y.Faces) return x.Faces < y.Faces;
            if (x.TextureId != y.TextureId) return x.TextureId < y.TextureId;
            if (x.Gpu->Id != y.Gpu->Id) return x.Gpu->Id < y.Gpu->Id;
            if (a.Depth != b.Depth) return a.Depth < b.Depth;
            return a.ItemIndex < b.ItemIndex;
        });
        std::sort(split, Queue.end(), [](const Queued& a, const Queued& b) {
            if (a.Depth != b.Depth) return a.Depth > b.Depth;
            return a.ItemIndex < b.ItemIndex;
        });
        pass.FirstInstance = InstanceData.size();
        for (auto it = begin; it != Queue.end(); ++it)
            InstanceData.push_back(Items[it->ItemIndex].Data);
    }

    void SetCameraUniforms(const MeshProgram& p, const CameraPass& pass, Vec3 lightDirection,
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
        float span = world.FogEnd - world.FogStart;
        glUniform3f(p.Fog, world.FogStart, span > 1e-6f ? 1.0f / span : 1e6f, world.Fog ? 1.0f : 0.0f);
    }

    // Draws queue entries [from, to) of the pass, one instanced draw per run of the same program,
    // texture and mesh.
    static void SetFaces(std::uint8_t faces) {
        if (faces == BothFaces) {
            glDisable(GL_CULL_FACE);
            return;
        }
        glEnable(GL_CULL_FACE);
        // The flip from the game's left-handed space keeps the picture the right way round, so a front
        // face's corners still run clockwise on the screen.
        glFrontFace(faces == FrontsClockwise ? GL_CW : GL_CCW);
    }

    // `program`, `texture` and `faces` hold the GL state left by earlier draws, and are kept up to date.
    void DrawRange(const CameraPass& pass, size_t from, size_t to, GLuint& program, GLuint& texture,
                   std::uint8_t& faces) {
        size_t i = from;
        while (i < to) {
            const Item& first = Items[Queue[pass.First + i].ItemIndex];
            size_t end = i + 1;
            while (end < to) {
                const Item& next = Items[Queue[pass.First + end].ItemIndex];
                if (next.Gpu != first.Gpu || next.TextureId != first.TextureId ||
                    next.Program != first.Program || next.Faces != first.Faces)
                    break;
                ++end;
            }
            GLuint wanted = Programs[first.Program].Id;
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
            const GpuMesh& gpu = *first.Gpu;
            glBindVertexArray(gpu.Vao);
            size_t base = (pass.FirstInstance + i) * sizeof(Instance);
            auto at = [&](size_t offset) { return reinterpret_cast<const void*>(base + offset); };
            const GLuint a = FirstInstanceAttribute;
            const GLsizei stride = sizeof(Instance);
            for (GLuint r = 0; r < 3; ++r)
                glVertexAttribPointer(a + r, 4, GL_FLOAT, GL_FALSE, stride,
                                      at(offsetof(Instance, ModelRows) + r * 4 * sizeof(float)));
            for (GLuint c = 0; c < 3; ++c)
                glVertexAttribPointer(a + 3 + c, 3, GL_FLOAT, GL_FALSE, stride,
                                      at(offsetof(Instance, NormalColumns) + c * 3 * sizeof(float)));
            glVertexAttribPointer(a + 6, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Instance, Color)));
            auto instances = static_cast<GLsizei>(end - i);
            if (gpu.Indexed)
                glDrawElementsInstanced(GL_TRIANGLES, gpu.Count, GL_UNSIGNED_INT, nullptr, instances);
            else
                glDrawArraysInstanced(GL_TRIANGLES, 0, gpu.Count, instances);
            ++Stats.DrawCalls3D;
            Stats.MeshesDrawn += instances;
            Stats.Triangles += gpu.Count / 3 * instances;
            i = end;
        }
    }

    void DrawCameras(Engine& engine) {
        Vec3 lightDirection, lightColor;
        Gather(engine, lightDirection, lightColor);
        std::sort(Cameras.begin(), Cameras.end(), [](const Camera* a, const Camera* b) {
            if (a->Depth != b->Depth) return a->Depth < b->Depth;
            return a->Object()->Sequence() < b->Object()->Sequence();
        });

        Passes.clear();
        Queue.clear();
        InstanceData.clear();
        for (const Camera* cam : Cameras) {
            const ViewRect& v = cam->Viewport;
            auto edge = [](float f, int size) {
                return static_cast<GLint>(std::lround(std::clamp(f, 0.0f, 1.0f) * size));
            };
            GLint x0 = edge(v.X, Width), y0 = edge(v.Y, Height);
            GLint x1 = edge(v.X + v.Width, Width), y1 = edge(v.Y + v.Height, Height);
            if (x1 <= x0 || y1 <= y0) continue;
            CameraPass pass;
            pass.Cam = cam;
            pass.X = x0;
            pass.Y = y0;
            pass.Width = x1 - x0;
            pass.Height = y1 - y0;
            pass.ViewProjection =
                cam->Projection(static_cast<float>(pass.Width) / static_cast<float>(pass.Height)) *
                cam->View();
            pass.Position = cam->Object()->Position();
            pass.Forward = cam->Object()->Forward();
            QueueCamera(pass);
            Passes.push_back(pass);
        }

        // Nothing must show what the previous frame left where no camera clears.
        bool firstClearsAll = !Passes.empty() && Passes[0].Cam->ClearColor && Passes[0].X == 0 &&
                              Passes[0].Y == 0 && Passes[0].Width == Width && Passes[0].Height == Height;
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (!firstClearsAll) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        if (Passes.empty()) return;

        Stream(GL_ARRAY_BUFFER, InstanceBuffer, InstanceCapacity, InstanceData.data(),
               InstanceData.size() * sizeof(Instance), GL_STREAM_DRAW);
        glCullFace(GL_BACK);
        glEnable(GL_SCISSOR_TEST);
        glActiveTexture(GL_TEXTURE0);
        for (const CameraPass& pass : Passes) {
            const Camera& cam = *pass.Cam;
            glViewport(pass.X, pass.Y, pass.Width, pass.Height);
            glScissor(pass.X, pass.Y, pass.Width, pass.Height);
            glDepthMask(GL_TRUE);
            if (cam.ClearColor) {
                glClearColor(cam.Background.r, cam.Background.g, cam.Background.b, cam.Background.a);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            } else {
                glClear(GL_DEPTH_BUFFER_BIT);
            }
            ++Stats.Cameras;
            if (pass.OpaqueCount + pass.TransparentCount == 0) continue;
            for (const MeshProgram& p : Programs)
                SetCameraUniforms(p, pass, lightDirection, lightColor);
            GLuint program = Programs[ProgramCount - 1].Id, texture = 0;
            std::uint8_t faces = FrontsClockwise;
            SetFaces(faces);
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindBuffer(GL_ARRAY_BUFFER, InstanceBuffer);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
            glDisable(GL_BLEND);
            DrawRange(pass, 0, pass.OpaqueCount, program, texture, faces);
            if (pass.TransparentCount) {
                glEnable(GL_BLEND);
                // Destination alpha stays opaque, so screenshots are too.
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                glDepthMask(GL_FALSE);
                DrawRange(pass, pass.OpaqueCount, pass.OpaqueCount + pass.TransparentCount, program, texture,
                          faces);
                glDepthMask(GL_TRUE);
            }
        }
        glBindVertexArray(0);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_CULL_FACE);
    }

    void DrawUi(Engine& engine) {
        if (!Ui) return;
        const UiDrawList* list = Ui(engine, Vec2(static_cast<float>(Width), static_cast<float>(Height)));
        if (!list || list->Commands.empty() || list->Indices.empty()) return;
        for (std::uint32_t i : list->Indices) {
            if (i >= list->Vertices.size()) {
                Log::Error("UI draw list index " + std::to_string(i) + " is past its " +
                           std::to_string(list->Vertices.size()) + " vertices; the UI is not drawn");
                return;
            }
        }
        glBindVertexArray(UiVao);
        Stream(GL_ARRAY_BUFFER, UiVertices, UiVertexCapacity, list->Vertices.data(),
               list->Vertices.size() * sizeof(UiVertex), GL_STREAM_DRAW);
        Stream(GL_ELEMENT_ARRAY_BUFFER, UiIndices, UiIndexCapacity, list->Indices.data(),
               list->Indices.size() * sizeof(std::uint32_t), GL_STREAM_DRAW);
        glViewport(0, 0, Width, Height);
        glDisable(GL_CULL_FACE); // UI quads may run either way round
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(UiProgram);
        glUniform2f(UiScreen, static_cast<float>(Width), static_cast<float>(Height));
        glActiveTexture(GL_TEXTURE0);

        const auto& commands = list->Commands;
        const size_t indexCount = list->Indices.size();
        GLuint boundTexture = 0;
        bool scissorOn = false;
        for (size_t c = 0; c < commands.size();) {
            const UiDrawCommand& cmd = commands[c];
            std::uint64_t first = cmd.FirstIndex, count = cmd.IndexCount;
            // Neighbours that continue the same run with the same texture and clip go in one call.
            size_t next = c + 1;
            while (next < commands.size()) {
                const UiDrawCommand& n = commands[next];
                bool same = n.TextureData == cmd.TextureData && n.Clip == cmd.Clip &&
                            (!cmd.Clip || n.ClipRect == cmd.ClipRect) && n.FirstIndex == first + count;
                if (!same) break;
                count += n.IndexCount;
                ++next;
            }
            c = next;
            if (count == 0 || first + count > indexCount) continue;
            GLuint tex = TextureFor(cmd.TextureData);
            if (tex != boundTexture) {
                glBindTexture(GL_TEXTURE_2D, tex);
                boundTexture = tex;
            }
            if (cmd.Clip) {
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
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(first * sizeof(std::uint32_t)));
            ++Stats.UiDrawCalls;
        }
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glBindVertexArray(0);
    }
};

GlRenderer::GlRenderer() : state_(std::make_unique<State>()) {}
GlRenderer::~GlRenderer() = default;

std::unique_ptr<GlRenderer> GlRenderer::Create(std::string& error) {
    std::unique_ptr<GlRenderer> renderer(new GlRenderer());
    if (!renderer->state_->Init(error)) return nullptr;
    return renderer;
}

void GlRenderer::Render(Engine& engine) {
    State& s = *state_;
    ++s.Frame;
    s.Stats = RenderStats{};
    if (s.Width <= 0 || s.Height <= 0) {
        Vec2 screen = engine.Input().ScreenSize();
        s.Width = static_cast<int>(screen.x);
        s.Height = static_cast<int>(screen.y);
    }
    s.Sweep();
    s.DrawCameras(engine);
    s.DrawUi(engine);
#ifndef NDEBUG
    static bool reported = false;
    if (GLenum e = glGetError(); e != GL_NO_ERROR && !reported) {
        reported = true;
        Log::Error("GL error " + std::to_string(e) + " while rendering a frame");
    }
#endif
}

void GlRenderer::SetFramebufferSize(int width, int height) {
    state_->Width = std::max(width, 0);
    state_->Height = std::max(height, 0);
}

Vec2 GlRenderer::FramebufferSize() const {
    return {static_cast<float>(state_->Width), static_cast<float>(state_->Height)};
}

void GlRenderer::SetUiSource(UiSource source) {
    state_->Ui = std::move(source);
}

const RenderStats& GlRenderer::LastFrameStats() const {
    return state_->Stats;
}

bool GlRenderer::ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) const {
    width = state_->Width;
    height = state_->Height;
    if (width <= 0 || height <= 0) return false;
    size_t row = static_cast<size_t>(width) * 4;
    rgba.resize(row * static_cast<size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL's first row is the bottom one.
    for (size_t top = 0, bottom = static_cast<size_t>(height) - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(rgba.begin() + static_cast<std::ptrdiff_t>(top * row),
                         rgba.begin() + static_cast<std::ptrdiff_t>((top + 1) * row),
                         rgba.begin() + static_cast<std::ptrdiff_t>(bottom * row));
    return true;
}

void GlRenderer::Finish() const {
    glFinish();
}

const std::string& GlRenderer::Description() const {
    return state_->Description;
}

bool GlRenderer::IsGles() const {
    return state_->Gles;
}

} // namespace engine
