// The renderer's shader programs: the mesh programs (one per combination of lighting, texturing and skinning)
// and the UI program, built from one source per stage for both GL 3.3 core and GLES 3.0.
#pragma once

#include "engine/render/internal/GlApi.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine::gl {

// Index into the mesh programs: a combination of these bits. A skinned program follows two bones per
// vertex, or four with FourBonesBit (which has no meaning without SkinnedBit).
constexpr std::uint8_t LitBit = 1, TexturedBit = 2, SkinnedBit = 4, FourBonesBit = 8, ProgramCount = 16;
constexpr bool ValidVariant(std::uint8_t variant) {
    return !(variant & FourBonesBit) || (variant & SkinnedBit);
}

// Bone slots a skinned draw can use (its palette is a uniform block of that many affine matrices, each
// as its three rows: 3 KiB, well within GLES 3.0's least block size of 16 KiB), and the block's
// binding point.
constexpr std::size_t MaxBones = 64;
constexpr GLuint PaletteBinding = 0;
constexpr std::size_t PaletteBytes = MaxBones * 12 * sizeof(float);

// Attribute locations of a skinned vertex's bone slots and weights (the bone buffer beside the mesh's).
constexpr GLuint BoneSlotsAttribute = 11, BoneWeightsAttribute = 12;

// First attribute location of the per-instance data of a mesh draw (model rows, normal columns, colour).
constexpr GLuint FirstInstanceAttribute = 4;

struct MeshProgram {
    GLuint Id = 0;
    GLint ViewProjection = -1, CameraPosition = -1, CameraForward = -1, LightDirection = -1, LightColor = -1,
          Ambient = -1, FogColor = -1, Fog = -1;

    bool Build(const std::string& header, std::uint8_t variant, std::string& error);
};

// Every program, compiled for the context current when built; deleted with it.
struct ShaderPrograms {
    bool Gles = false;
    MeshProgram Mesh[ProgramCount]; // ids 0 until BuildMesh has run, and always for an invalid variant
    GLuint Ui = 0;
    GLint UiScreen = -1;

    ShaderPrograms() = default;
    ShaderPrograms(const ShaderPrograms&) = delete;
    ShaderPrograms& operator=(const ShaderPrograms&) = delete;
    ~ShaderPrograms();

    // False with `error` set when a stage fails to compile or link. Build makes every program; BuildUi
    // only the UI one, which is all a start's first screens draw with, and BuildMesh (for the same
    // context, after BuildUi) the mesh programs, which cost twelve times as much to compile.
    bool Build(bool gles, std::string& error);
    bool BuildUi(bool gles, std::string& error);
    bool BuildMesh(std::string& error);
    bool MeshBuilt() const { return Mesh[0].Id != 0; }
};

} // namespace engine::gl
