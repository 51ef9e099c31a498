/*
 * Tells which GL context is current and fills the shared table of GL function pointers.
 * ReadGlVersion comes first, as its gles result tells LoadGl which function may be absent; it
 * looks up glGetString itself, so it works while the table is still null. LoadGl then fills the
 * pointers from one macro list and gathers the names not found.
 */
#include "engine/render/internal/GlApi.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

namespace engine::gl {

#define LONGSHOT_GL_DEFINE(name, type) type name = nullptr;
LONGSHOT_GL_FUNCTIONS(LONGSHOT_GL_DEFINE)
#undef LONGSHOT_GL_DEFINE

bool LoadGl(GetProcedure find, bool gles, std::string& missing) {
    missing.clear();
    auto look = [&](auto& pointer, const char* name) {
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(find(name));
        // The other API's depth range call may be absent: with gles true a null glDepthRange
        // passes, while a null glDepthRangef is reported.
        const bool needed = std::strcmp(name, gles ? "glDepthRange" : "glDepthRangef") != 0;
        if (!pointer && needed) missing += std::string(missing.empty() ? "" : ", ") + name;
    };
#define LONGSHOT_GL_LOOK(name, type) look(name, #name);
    LONGSHOT_GL_FUNCTIONS(LONGSHOT_GL_LOOK)
#undef LONGSHOT_GL_LOOK
    return missing.empty();
}

bool ParseGlVersion(const char* text, bool& gles, int& version) {
    gles = false;
    version = 0;
    if (!text) return false;
    constexpr const char* EsPrefix = "OpenGL ES";
    if (std::strncmp(text, EsPrefix, std::strlen(EsPrefix)) == 0) {
        gles = true;
        text += std::strlen(EsPrefix);
        // "OpenGL ES-CM 1.1" and the like name a profile before the number.
        while (*text && *text != ' ')
            ++text;
    }
    int major = 0, minor = 0;
    // A minor above 9 would spill into the major's digit below: 3.10 would give 40, the same as
    // 4.0.
    if (std::sscanf(text, " %d.%d", &major, &minor) != 2 || major <= 0 || minor < 0 || minor > 9)
        return false;
    version = major * 10 + minor;
    return true;
}

bool ReadGlVersion(GetProcedure find, bool& gles, int& version) {
    auto getString = reinterpret_cast<PFNGLGETSTRINGPROC>(find("glGetString"));
    if (!getString) {
        gles = false;
        version = 0;
        return false;
    }
    return ParseGlVersion(reinterpret_cast<const char*>(getString(GL_VERSION)), gles, version);
}

} // namespace engine::gl
