/*
 * Turns a name-to-address resolver into a filled table of GL function pointers, and GL error codes
 * into text. A table leaves load() only once every listed entry point has resolved; an early
 * return drops the half-filled one with its shared_ptr.
 */
#include "renderer/gpu/GlFunctions.h"

#include <cstdio>

namespace plenix::gpu::gl {

std::expected<std::shared_ptr<const Functions>, gpu::GpuError> Functions::load(Resolver resolve)
{
    if (resolve == nullptr)
        return std::unexpected(GpuError {GpuFailure::noLoader});
    auto functions = std::make_shared<Functions>();
// The literals join, so the row for GetString asks for "glGetString". The return sits in the
// expansion itself, so the first null ends load() and names that entry point.
#define PLENIX_GL_RESOLVE(type, name)                                                                                  \
    functions->name = reinterpret_cast<type>(resolve("gl" #name));                                                     \
    if (functions->name == nullptr)                                                                                    \
        return std::unexpected(GpuError {GpuFailure::missingFunction, "gl" #name});
    PLENIX_GL_FUNCTIONS(PLENIX_GL_RESOLVE)
#undef PLENIX_GL_RESOLVE
    functions->GetGraphicsResetStatus =
        reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(resolve("glGetGraphicsResetStatus"));
    // The core name goes first, then the ARB one; if both are null the member stays null and
    // load() still succeeds.
    if (functions->GetGraphicsResetStatus == nullptr)
        functions->GetGraphicsResetStatus =
            reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(resolve("glGetGraphicsResetStatusARB"));
    return std::shared_ptr<const Functions>(std::move(functions));
}

std::string errorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    case GL_CONTEXT_LOST:
        return "GL_CONTEXT_LOST";
    // Unlisted codes keep their number: 0x0503 gives "GL error 0x0503". Even eight hex digits need
    // only 20 of the 32 bytes.
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "GL error 0x%04X", static_cast<unsigned>(error));
        return text;
    }
    }
}

} // namespace plenix::gpu::gl
