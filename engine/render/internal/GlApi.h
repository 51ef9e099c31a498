// The GL entry points the renderer calls, looked up in the context's driver once, when the first renderer
// is made. A loader library that resolves every entry point of every GL version costs each start far more
// than the few dozen a game uses. The types and constants are Khronos's own (GL/glcorearb.h declares no
// functions unless asked to); the same names serve GL 3.3 core and GLES 3.0 contexts.
#pragma once

#include <GL/glcorearb.h>
#include <string>

namespace engine::gl {

// Every entry point, with its pointer type. glDepthRange is looked up for core contexts and
// glDepthRangef for GLES ones; every other one must exist in both.
#define LONGSHOT_GL_FUNCTIONS(X)                                                                             \
    X(glActiveTexture, PFNGLACTIVETEXTUREPROC)                                                               \
    X(glAttachShader, PFNGLATTACHSHADERPROC)                                                                 \
    X(glBindBuffer, PFNGLBINDBUFFERPROC)                                                                     \
    X(glBindBufferRange, PFNGLBINDBUFFERRANGEPROC)                                                           \
    X(glBindTexture, PFNGLBINDTEXTUREPROC)                                                                   \
    X(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC)                                                           \
    X(glBlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC)                                                       \
    X(glBufferData, PFNGLBUFFERDATAPROC)                                                                     \
    X(glBufferSubData, PFNGLBUFFERSUBDATAPROC)                                                               \
    X(glClear, PFNGLCLEARPROC)                                                                               \
    X(glClearColor, PFNGLCLEARCOLORPROC)                                                                     \
    X(glClientWaitSync, PFNGLCLIENTWAITSYNCPROC)                                                             \
    X(glColorMask, PFNGLCOLORMASKPROC)                                                                       \
    X(glCompileShader, PFNGLCOMPILESHADERPROC)                                                               \
    X(glCreateProgram, PFNGLCREATEPROGRAMPROC)                                                               \
    X(glCreateShader, PFNGLCREATESHADERPROC)                                                                 \
    X(glCullFace, PFNGLCULLFACEPROC)                                                                         \
    X(glDeleteBuffers, PFNGLDELETEBUFFERSPROC)                                                               \
    X(glDeleteProgram, PFNGLDELETEPROGRAMPROC)                                                               \
    X(glDeleteShader, PFNGLDELETESHADERPROC)                                                                 \
    X(glDeleteSync, PFNGLDELETESYNCPROC)                                                                     \
    X(glDeleteTextures, PFNGLDELETETEXTURESPROC)                                                             \
    X(glDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC)                                                     \
    X(glDepthFunc, PFNGLDEPTHFUNCPROC)                                                                       \
    X(glDepthMask, PFNGLDEPTHMASKPROC)                                                                       \
    X(glDepthRange, PFNGLDEPTHRANGEPROC)                                                                     \
    X(glDepthRangef, PFNGLDEPTHRANGEFPROC)                                                                   \
    X(glDisable, PFNGLDISABLEPROC)                                                                           \
    X(glDrawArraysInstanced, PFNGLDRAWARRAYSINSTANCEDPROC)                                                   \
    X(glDrawElements, PFNGLDRAWELEMENTSPROC)                                                                 \
    X(glDrawElementsInstanced, PFNGLDRAWELEMENTSINSTANCEDPROC)                                               \
    X(glEnable, PFNGLENABLEPROC)                                                                             \
    X(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)                                           \
    X(glFenceSync, PFNGLFENCESYNCPROC)                                                                       \
    X(glFinish, PFNGLFINISHPROC)                                                                             \
    X(glFlush, PFNGLFLUSHPROC)                                                                               \
    X(glFrontFace, PFNGLFRONTFACEPROC)                                                                       \
    X(glGenBuffers, PFNGLGENBUFFERSPROC)                                                                     \
    X(glGenTextures, PFNGLGENTEXTURESPROC)                                                                   \
    X(glGenVertexArrays, PFNGLGENVERTEXARRAYSPROC)                                                           \
    X(glGetError, PFNGLGETERRORPROC)                                                                         \
    X(glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)                                                       \
    X(glGetProgramiv, PFNGLGETPROGRAMIVPROC)                                                                 \
    X(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                                                         \
    X(glGetShaderiv, PFNGLGETSHADERIVPROC)                                                                   \
    X(glGetString, PFNGLGETSTRINGPROC)                                                                       \
    X(glGetUniformBlockIndex, PFNGLGETUNIFORMBLOCKINDEXPROC)                                                 \
    X(glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)                                                     \
    X(glLinkProgram, PFNGLLINKPROGRAMPROC)                                                                   \
    X(glMapBufferRange, PFNGLMAPBUFFERRANGEPROC)                                                             \
    X(glPixelStorei, PFNGLPIXELSTOREIPROC)                                                                   \
    X(glReadPixels, PFNGLREADPIXELSPROC)                                                                     \
    X(glScissor, PFNGLSCISSORPROC)                                                                           \
    X(glShaderSource, PFNGLSHADERSOURCEPROC)                                                                 \
    X(glTexImage2D, PFNGLTEXIMAGE2DPROC)                                                                     \
    X(glTexParameteri, PFNGLTEXPARAMETERIPROC)                                                               \
    X(glTexSubImage2D, PFNGLTEXSUBIMAGE2DPROC)                                                               \
    X(glUniform1i, PFNGLUNIFORM1IPROC)                                                                       \
    X(glUniform2f, PFNGLUNIFORM2FPROC)                                                                       \
    X(glUniform3f, PFNGLUNIFORM3FPROC)                                                                       \
    X(glUniform3fv, PFNGLUNIFORM3FVPROC)                                                                     \
    X(glUniformBlockBinding, PFNGLUNIFORMBLOCKBINDINGPROC)                                                   \
    X(glUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)                                                         \
    X(glUnmapBuffer, PFNGLUNMAPBUFFERPROC)                                                                   \
    X(glUseProgram, PFNGLUSEPROGRAMPROC)                                                                     \
    X(glVertexAttribDivisor, PFNGLVERTEXATTRIBDIVISORPROC)                                                   \
    X(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)                                                   \
    X(glViewport, PFNGLVIEWPORTPROC)

#define LONGSHOT_GL_DECLARE(name, type) extern type name;
LONGSHOT_GL_FUNCTIONS(LONGSHOT_GL_DECLARE)
#undef LONGSHOT_GL_DECLARE

// Finds a GL function of the current context by name (SDL_GL_GetProcAddress, eglGetProcAddress...).
using GetProcedure = void* (*)(const char* name);

// Looks every entry point up through `find`, for a context that is (`gles`) or is not GLES. False with
// the missing names in `missing` when one the renderer needs is not there. Called again, it looks them up
// again (a later context's driver may differ).
bool LoadGl(GetProcedure find, bool gles, std::string& missing);

// The version of the current context, read from its GL_VERSION string through the glGetString that
// `find` gives: whether it is GLES, and major * 10 + minor (0 when the string cannot be read).
bool ReadGlVersion(GetProcedure find, bool& gles, int& version);

// The same, parsed from a GL_VERSION string as a driver gives it ("4.5 (Core Profile) Mesa 22.3.6",
// "OpenGL ES 3.2 Mesa 22.3.6").
bool ParseGlVersion(const char* text, bool& gles, int& version);

} // namespace engine::gl
