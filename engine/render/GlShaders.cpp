#include "engine/render/internal/GlShaders.h"

#include <algorithm>
#include <cstddef>

namespace engine::gl {
namespace {

// One source per stage for both GL 3.3 core and GLES 3.0: only the version line (and ES's default
// precision) differs, prepended when the program is built.
// Variants: LIT adds the sun, ambient light and fog; TEXTURED samples the material's texture; SKINNED
// moves each vertex by the weighted sum of two bone matrices of the renderer's palette (a uniform block
// of each bone's three rows), in the object's own space before its model matrix, normals likewise, and
// FOUR_BONES by four, for skins with vertices that follow more than two. llvmpipe reads a palette entry
// lane by lane, so every row not fetched is a saving on each skinned vertex. Light is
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
#ifdef SKINNED
layout(location = 11) in vec4 aBones; // bone slots, whole numbers
layout(location = 12) in vec4 aWeights;
layout(std140) uniform Palette {
    vec4 uPalette[MAX_BONES * 3]; // each bone's affine matrix as three rows
};
#endif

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
    vec3 normal = aNormal;
#ifdef SKINNED
    ivec4 slot = ivec4(aBones) * 3;
    vec4 r0 = uPalette[slot.x] * aWeights.x + uPalette[slot.y] * aWeights.y;
    vec4 r1 = uPalette[slot.x + 1] * aWeights.x + uPalette[slot.y + 1] * aWeights.y;
    vec4 r2 = uPalette[slot.x + 2] * aWeights.x + uPalette[slot.y + 2] * aWeights.y;
#ifdef FOUR_BONES
    r0 += uPalette[slot.z] * aWeights.z + uPalette[slot.w] * aWeights.w;
    r1 += uPalette[slot.z + 1] * aWeights.z + uPalette[slot.w + 1] * aWeights.w;
    r2 += uPalette[slot.z + 2] * aWeights.z + uPalette[slot.w + 2] * aWeights.w;
#endif
    p = vec4(dot(r0, p), dot(r1, p), dot(r2, p), 1.0);
    normal = vec3(dot(r0.xyz, normal), dot(r1.xyz, normal), dot(r2.xyz, normal));
#endif
    vec3 world = vec3(dot(iModelRow0, p), dot(iModelRow1, p), dot(iModelRow2, p));
    gl_Position = uViewProjection * vec4(world, 1.0);
    vec4 color = aColor * iColor;
#ifdef LIT
    vec3 n = mat3(iNormal0, iNormal1, iNormal2) * normal;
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

} // namespace

bool MeshProgram::Build(const std::string& header, std::uint8_t variant, std::string& error) {
    std::string defines =
        header + (variant & LitBit ? "#define LIT 1\n" : "") +
        (variant & TexturedBit ? "#define TEXTURED 1\n" : "") +
        (variant & SkinnedBit ? "#define SKINNED 1\n#define MAX_BONES " + std::to_string(MaxBones) + "\n"
                              : "") +
        (variant & FourBonesBit ? "#define FOUR_BONES 1\n" : "");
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
    if (variant & SkinnedBit)
        glUniformBlockBinding(Id, glGetUniformBlockIndex(Id, "Palette"), PaletteBinding);
    return true;
}

ShaderPrograms::~ShaderPrograms() {
    for (const MeshProgram& p : Mesh)
        glDeleteProgram(p.Id);
    glDeleteProgram(Ui);
}

namespace {
std::string Header(bool gles) {
    return gles ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
}
} // namespace

bool ShaderPrograms::Build(bool gles, std::string& error) {
    return BuildUi(gles, error) && BuildMesh(error);
}

bool ShaderPrograms::BuildUi(bool gles, std::string& error) {
    Gles = gles;
    Ui = BuildProgram(Header(gles), UiVertexSource, UiFragmentSource, error);
    if (!Ui) return false;
    glUseProgram(Ui);
    glUniform1i(glGetUniformLocation(Ui, "uTexture"), 0);
    UiScreen = glGetUniformLocation(Ui, "uScreen");
    return true;
}

bool ShaderPrograms::BuildMesh(std::string& error) {
    const std::string header = Header(Gles);
    for (std::uint8_t i = 0; i < ProgramCount; ++i) {
        if (!ValidVariant(i) || Mesh[i].Build(header, i, error)) continue;
        // All or none, so that MeshBuilt means every variant can draw.
        for (MeshProgram& p : Mesh) {
            glDeleteProgram(p.Id);
            p = MeshProgram{};
        }
        return false;
    }
    return true;
}

} // namespace engine::gl
