/*
 * Keeps one list of GL entry points and builds from it both the table that holds their pointers
 * and the code that fills it, so the two can't drift apart. The host's resolver goes into load(),
 * which looks up each listed name in turn and hands back either a finished, read-only table or the
 * error that stopped it. Code that draws then calls GL through the members of that table instead
 * of linking to a GL library. The resolver receives a name and nothing else, so a loader that
 * depends on some context or object has to find it by itself. errorName() stands apart from the
 * table and needs no loaded functions.
 */
#pragma once

// The GL 3.3 core entry points the backend uses, resolved once through the host's loader.

#include <GL/glcorearb.h>

#include "renderer/gpu/GpuError.h"

#include <expected>
#include <memory>
#include <string>

namespace plenix::gpu::gl {

// Each row pairs a pointer type from glcorearb.h with the entry point's name minus its "gl"
// prefix, and whoever expands the list passes a macro for X that says what a row becomes. Adding a
// row is enough to declare the member and have it resolved, but it also makes the function
// mandatory: load() fails on any host whose loader returns null for it. The type has to belong to
// the name, because load() casts a bare void* and no compiler check would catch a mismatch. Every
// row but the last ends in a backslash, and a // comment inside would swallow the rows after it.
#define PLENIX_GL_FUNCTIONS(X)                                                                                         \
    X(PFNGLGETSTRINGPROC, GetString)                                                                                   \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                                               \
    X(PFNGLGETERRORPROC, GetError)                                                                                     \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                                                 \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                                           \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                                                 \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                                                 \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                                           \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                                               \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                                         \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                                               \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                                                 \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                                                           \
    X(PFNGLTEXBUFFERPROC, TexBuffer)                                                                                   \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                                           \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                                               \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                                           \
    X(PFNGLGENSAMPLERSPROC, GenSamplers)                                                                               \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                                                         \
    X(PFNGLBINDSAMPLERPROC, BindSampler)                                                                               \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                                                                   \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                                                                   \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                                             \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                                             \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                                           \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                                               \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                                     \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                                             \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                                           \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                                             \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                                               \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                                             \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                                                   \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                                           \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                                                 \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                                                 \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                                                   \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                                                                   \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                                       \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                                                 \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                                       \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                                       \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                                               \
    X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer)                                                             \
    X(PFNGLVERTEXATTRIBI4UIPROC, VertexAttribI4ui)                                                                     \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                                                     \
    X(PFNGLTEXIMAGE3DPROC, TexImage3D)                                                                                 \
    X(PFNGLTEXSUBIMAGE3DPROC, TexSubImage3D)                                                                           \
    X(PFNGLCOPYTEXSUBIMAGE3DPROC, CopyTexSubImage3D)                                                                   \
    X(PFNGLFRAMEBUFFERTEXTURELAYERPROC, FramebufferTextureLayer)                                                       \
    X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor)                                                               \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, DrawArraysInstanced)                                                               \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                                       \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                                                 \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                                       \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                                             \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                                         \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, GetFramebufferAttachmentParameteriv)                               \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                                                       \
    X(PFNGLVIEWPORTPROC, Viewport)                                                                                     \
    X(PFNGLSCISSORPROC, Scissor)                                                                                       \
    X(PFNGLENABLEPROC, Enable)                                                                                         \
    X(PFNGLDISABLEPROC, Disable)                                                                                       \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                                                   \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate)                                                           \
    X(PFNGLCOLORMASKPROC, ColorMask)                                                                                   \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                                                 \
    X(PFNGLCLEARPROC, Clear)                                                                                           \
    X(PFNGLFENCESYNCPROC, FenceSync)                                                                                   \
    X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync)                                                                         \
    X(PFNGLDELETESYNCPROC, DeleteSync)                                                                                 \
    X(PFNGLFLUSHPROC, Flush)                                                                                           \
    X(PFNGLREADPIXELSPROC, ReadPixels)

using Resolver = void* (*)(const char* name);

// After a successful load() every member that comes from the list is non-null and can be called
// without a test, while GetGraphicsResetStatus may still be null and has to be checked before each
// use. A Functions built directly instead of through load() holds only null pointers, and calling
// through one of those is undefined behaviour. load() hands the table out as a shared pointer to
// const, so several objects can hold the same one, none of them can swap a pointer through it, and
// it lives until the last holder lets go. It frees nothing in GL when it dies, since it holds only
// addresses.
struct Functions {
// Turns a row into a data member, so X(PFNGLFLUSHPROC, Flush) becomes "PFNGLFLUSHPROC Flush =
// nullptr;". The semicolon belongs to this macro because the rows of the list have no separator
// between them. The null initialiser gives a fresh table a defined state before load() assigns the
// first pointer. The macro is undefined again right after its single use, so it doesn't leak into
// the files that include this header.
#define PLENIX_GL_MEMBER(type, name) type name = nullptr;
    // Members appear in the order of the rows, and load() resolves them in that same order, so
    // when a loader lacks several functions the error names the one listed earliest: with both
    // GenSamplers and FenceSync missing, it reports "glGenSamplers". An entry point that the
    // backend can do without must be declared by hand below this line and resolved separately in
    // load(), since a row in the list would turn its absence into a failure.
    PLENIX_GL_FUNCTIONS(PLENIX_GL_MEMBER)
#undef PLENIX_GL_MEMBER
    // Optional (robustness): tells a lost context apart from other failures.
    PFNGLGETGRAPHICSRESETSTATUSPROC GetGraphicsResetStatus = nullptr;

    // Every required entry point, or the name of the first one the loader lacks.
    static std::expected<std::shared_ptr<const Functions>, gpu::GpuError> load(Resolver resolve);
};

// "GL_INVALID_OPERATION" and friends, for error texts.
std::string errorName(GLenum error);

} // namespace plenix::gpu::gl
