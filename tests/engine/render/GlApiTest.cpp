// The renderer's own GL entry points: a driver's version string read as GL or GLES with its number,
// and the lookup that refuses a driver lacking a function the renderer calls, naming it.
#include "engine/render/internal/GlApi.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace engine::gl {
namespace {

TEST(GlApi, AVersionStringIsReadAsItsApiAndNumber) {
    struct Case {
        const char* Text;
        bool Ok, Gles;
        int Version;
    };
    const Case cases[] = {
        {"4.5 (Core Profile) Mesa 22.3.6", true, false, 45},
        {"3.3 (Compatibility Profile) Mesa 22.3.6", true, false, 33},
        {"4.6.0 NVIDIA 535.54.03", true, false, 46},
        {"OpenGL ES 3.2 Mesa 22.3.6", true, true, 32},
        {"OpenGL ES 3.0", true, true, 30},
        {"OpenGL ES-CM 1.1 Mesa", true, true, 11},
        {"", false, false, 0},
        {"Mesa", false, false, 0},
        {"OpenGL ES", false, true, 0},
        {nullptr, false, false, 0},
    };
    for (const Case& c : cases) {
        bool gles = !c.Gles;
        int version = -1;
        EXPECT_EQ(ParseGlVersion(c.Text, gles, version), c.Ok) << (c.Text ? c.Text : "null");
        EXPECT_EQ(version, c.Version) << (c.Text ? c.Text : "null");
        if (c.Ok) {
            EXPECT_EQ(gles, c.Gles) << c.Text;
        }
    }
}

// A driver that has every function but the ones named in `lacking` (a space-separated list).
std::string lacking;
int fakeFunction = 0;
void* Find(const char* name) {
    const std::string padded = " " + lacking + " ";
    return padded.find(" " + std::string(name) + " ") == std::string::npos ? &fakeFunction : nullptr;
}

TEST(GlApi, TheLookupNamesWhatTheDriverLacksAndAsksEachApiOnlyForItsDepthRange) {
    struct Case {
        const char* Lacking;
        bool Gles;
        const char* Missing; // what the lookup reports; empty when it succeeds
    };
    const Case cases[] = {
        {"", false, ""},
        {"", true, ""},
        {"glDepthRangef", false, ""}, // a core context uses glDepthRange
        {"glDepthRange", true, ""},   // a GLES one glDepthRangef
        {"glDepthRange", false, "glDepthRange"},
        {"glDepthRangef", true, "glDepthRangef"},
        {"glFenceSync glUniformBlockBinding", false, "glFenceSync, glUniformBlockBinding"},
    };
    for (const Case& c : cases) {
        lacking = c.Lacking;
        std::string missing = "stale";
        EXPECT_EQ(LoadGl(Find, c.Gles, missing), std::strlen(c.Missing) == 0) << c.Lacking;
        EXPECT_EQ(missing, c.Missing) << c.Lacking;
    }
    lacking = "";
    std::string missing;
    ASSERT_TRUE(LoadGl(Find, false, missing));
    EXPECT_EQ(reinterpret_cast<void*>(glDrawElementsInstanced), &fakeFunction)
        << "the pointers are the driver's";
    // No pointer into this fake is left for a later test: a renderer looks them up again when made.
    LoadGl([](const char*) -> void* { return nullptr; }, false, missing);
    EXPECT_EQ(glDrawElementsInstanced, nullptr);
}

} // namespace
} // namespace engine::gl
