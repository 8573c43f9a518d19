/*
 * Implements the graphics layer's interfaces on an OpenGL context that the host makes and lends
 * through a PlenixGlLayer. createSurface loads the entry points into one shared Context,
 * requestAdapter checks the version and fills in its limits, and requestDevice passes the same
 * Context on, so they must be called in that order. A frame then goes through acquire, a render
 * pass, submit and present. Errors are collected by asking GL after an operation and go to the
 * handlers set on the device. Submitted work is tracked with fences, whose callbacks run only
 * inside poll and the wait calls. The host's context must be current on the calling thread
 * throughout.
 */
#include "renderer/gpu/GlBackend.h"

#include "renderer/gpu/GlFunctions.h"
#include "renderer/gpu/GlLayer.h"
#include "renderer/gpu/Shader.h"

#include <algorithm>
#include <array>
#include <deque>
#include <utility>

namespace plenix::gpu {

namespace {

using gl::Functions;

// The strides are the sizes of the C++ records. Attribute offsets are written out by hand in
// pointVertices and pointInstances, so a change to QuadVertex or ShapeInstance has to be repeated
// there.
constexpr GLsizei vertexStride = sizeof(QuadVertex);
constexpr GLsizei shapeStride = sizeof(ShapeInstance);
constexpr GLsizei runStride = sizeof(RunShape);

// What every object of one device shares: the entry points and where errors go.
struct Context {
    // Shared so that the table outlives each texture, buffer and sampler, whose destructors still
    // call through it.
    std::shared_ptr<const Functions> gl;
    // Borrowed from the first createSurface call and never freed here; it has to stay valid as
    // long as anything may ask for the host's framebuffer.
    const PlenixGlLayer* layer = nullptr;
    Device::ErrorHandler onError;
    Device::LostCallback onLost;
    bool lost = false;
    // Draws that start at an instance of their own (GL 4.2), so instance attributes are pointed
    // once a pass instead of once a draw; none on a plain 3.3 context.
    PFNGLDRAWARRAYSINSTANCEDBASEINSTANCEPROC drawBaseInstance = nullptr;
    // Layers an array texture may have; 0 where the backend keeps to plain textures.
    std::uint32_t maxLayers = 0;
    // Texels a buffer texture may have, which bounds the quads of one draw in runs.
    std::uint64_t maxTexelBuffer = 0;

    void report(const std::string& message) const
    {
        // Without a handler the message is dropped, so errors raised before the device's handler
        // is set leave no trace.
        if (onError)
            onError(message);
    }

    void loseDevice(const std::string& message)
    {
        // The flag latches, so however many later checks see the loss, the callback runs at most
        // once per context.
        if (lost)
            return;
        lost = true;
        if (onLost)
            onLost(DeviceLostReason::Unknown, message);
    }

    // GL reports errors only when asked; each finished operation asks.
    void check(const char* where)
    {
        // GL may hold several error flags and each call returns and clears one. The bound keeps a
        // context that goes on returning errors from looping here for ever.
        for (int guard = 0; guard < 16; ++guard) {
            const GLenum error = gl->GetError();
            if (error == GL_NO_ERROR)
                break;
            // A loss goes to the lost callback, not the error handler, and further asking would
            // only return the same.
            if (error == GL_CONTEXT_LOST) {
                loseDevice("OpenGL context lost");
                break;
            }
            report(gl::errorName(error) + " in " + where);
        }
        // The entry point is optional, hence the null test. A reset is a state of its own, so it
        // is asked for even when no error flag was set.
        if (gl->GetGraphicsResetStatus != nullptr && gl->GetGraphicsResetStatus() != GL_NO_ERROR)
            loseDevice("OpenGL context reset");
    }

    GLuint hostFramebuffer() const
    {
        // Asked anew on each call because the host may replace its framebuffer; 0 is GL's default
        // framebuffer.
        return layer != nullptr && layer->framebuffer != nullptr ? layer->framebuffer(layer->host) : 0;
    }
};

void drainErrors(const Functions& gl)
{
    // Throws away errors from queries that are allowed to fail, so that the next check does not
    // blame them on another operation.
    for (int guard = 0; guard < 16 && gl.GetError() != GL_NO_ERROR; ++guard) { }
}

GLenum uploadFormat(TextureFormat format)
{
    // Only the byte order of the uploaded data differs. The storage is GL_RGBA8 for both formats
    // and GL swaps the channels while uploading.
    return format == TextureFormat::Rgba8Unorm ? GL_RGBA : GL_BGRA;
}

class GlTexture final : public Texture {
public:
    // An array texture when `layers` is given.
    GlTexture(std::shared_ptr<Context> context, Extent size, TextureFormat format,
        std::optional<std::uint32_t> layers = {})
        : m_context(std::move(context))
        , m_size(size)
        , m_format(format)
        , m_layers(layers.value_or(1))
        , m_layered(layers.has_value())
    {
        // Earlier errors belong to someone else; report them before reading this one's.
        m_context->check("texture creation");
        m_name = make(m_layers);
        // A refused allocation still leaves an object, with name 0; createTexture and
        // createTextureArray ask allocated() and turn it into a null pointer.
        m_allocated = m_name != 0;
    }

    // The host's framebuffer itself, of its size: drawn into, never sampled, not owned. Its
    // native handle is the host the layer lends.
    struct Borrowed {
        GLuint framebuffer;
        void* host;
    };
    // Makes no GL object: m_name stays 0 and m_allocated is true because the storage already
    // exists. A framebuffer of 0 is a proper value here, so callers must ask borrowed() before
    // taking 0 for a failure.
    GlTexture(std::shared_ptr<Context> context, Extent size, Borrowed borrowed)
        : m_context(std::move(context))
        , m_size(size)
        , m_format(TextureFormat::Bgra8Unorm)
        , m_framebuffer(borrowed.framebuffer)
        , m_allocated(true)
        , m_borrowed(true)
        , m_host(borrowed.host)
    {
    }

    // New storage of `layers` layers holding the present layers' pixels; false (and nothing
    // changed) when it cannot be made.
    bool grow(std::uint32_t layers)
    {
        // Storage never shrinks: asking for the present count succeeds without work and asking for
        // fewer layers fails.
        if (!m_layered || layers <= m_layers)
            return layers == m_layers;
        m_context->check("texture array growth");
        // The new storage is made before the old is touched, so a refusal leaves the texture as it
        // was.
        const GLuint grown = make(layers);
        if (grown == 0)
            return false;
        const Functions& gl = *m_context->gl;
        GLuint reading = 0;
        gl.GenFramebuffers(1, &reading);
        // The copy goes through a read framebuffer, since GL 3.3 has no direct copy between
        // textures: the old layer is attached as the source and the bound new array receives it.
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, reading);
        gl.BindTexture(GL_TEXTURE_2D_ARRAY, grown);
        gl.Disable(GL_SCISSOR_TEST);
        for (std::uint32_t layer = 0; layer < m_layers; ++layer) {
            // Layers keep their index, so bind groups made for a layer stay right. Growing from 4
            // to 8 copies layers 0 to 3 and leaves 4 to 7 undefined until they are written.
            gl.FramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, m_name, 0, static_cast<GLint>(layer));
            gl.CopyTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, static_cast<GLint>(layer), 0, 0,
                static_cast<GLsizei>(m_size.width), static_cast<GLsizei>(m_size.height));
        }
        gl.BindTexture(GL_TEXTURE_2D_ARRAY, 0);
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_context->hostFramebuffer());
        gl.DeleteFramebuffers(1, &reading);
        // Draws already recorded from the old storage keep it until they finish.
        gl.DeleteTextures(1, &m_name);
        // Bind groups hold this object and setBindGroup reads the name from it, so they follow the
        // new storage. A handle taken earlier from nativeHandle does not.
        m_name = grown;
        m_layers = layers;
        m_context->check("texture array growth");
        return true;
    }

    ~GlTexture() override
    {
        // A borrowed framebuffer belongs to the host and must not be deleted along with this
        // wrapper.
        if (borrowed())
            return;
        const Functions& gl = *m_context->gl;
        if (m_framebuffer != 0)
            gl.DeleteFramebuffers(1, &m_framebuffer);
        gl.DeleteTextures(1, &m_name);
    }

    Extent size() const override { return m_size; }
    TextureFormat format() const override { return m_format; }
    void* nativeHandle() const override
    {
        return borrowed() ? m_host : reinterpret_cast<void*>(static_cast<std::uintptr_t>(m_name));
    }
    std::uint64_t allocatedBytes() const override
    {
        // Four bytes a texel on a single level: 1024 by 512 with 8 layers is 16 MiB. The first
        // factor is widened so the product is worked out in 64 bits.
        return std::uint64_t {m_size.width} * m_size.height * 4 * m_layers;
    }
    std::uint32_t layers() const override { return m_layers; }
    bool layered() const override { return m_layered; }

    bool allocated() const { return m_allocated; }
    bool borrowed() const { return m_borrowed; }
    GLuint name() const { return m_name; }
    GLenum target() const { return m_layered ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D; }

    // The framebuffer that renders into this texture; 0 when it cannot be one.
    GLuint framebuffer()
    {
        // Made on first use and then kept. Array textures are never given one, so beginRenderPass
        // refuses them as targets.
        if (m_framebuffer != 0 || !m_allocated || m_layered || borrowed())
            return m_framebuffer;
        const Functions& gl = *m_context->gl;
        gl.GenFramebuffers(1, &m_framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_name, 0);
        // On an incomplete framebuffer the name goes back to 0, which reports the failure and lets
        // a later call try again.
        if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            gl.DeleteFramebuffers(1, &m_framebuffer);
            m_framebuffer = 0;
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_context->hostFramebuffer());
        return m_framebuffer;
    }

private:
    // A texture name with storage of `layers` layers (or a plain texture); 0 when GL refused it.
    GLuint make(std::uint32_t layers)
    {
        const Functions& gl = *m_context->gl;
        const GLenum kind = target();
        GLuint name = 0;
        gl.GenTextures(1, &name);
        gl.BindTexture(kind, name);
        // One level, as the layer's textures have; the sampler's mipmap filter then reads level 0.
        gl.TexParameteri(kind, GL_TEXTURE_BASE_LEVEL, 0);
        gl.TexParameteri(kind, GL_TEXTURE_MAX_LEVEL, 0);
        const auto width = static_cast<GLsizei>(m_size.width);
        const auto height = static_cast<GLsizei>(m_size.height);
        // Null data only reserves storage; the texels are undefined until an upload, a clear or
        // the copy in grow fills them.
        if (m_layered)
            gl.TexImage3D(kind, 0, GL_RGBA8, width, height, static_cast<GLsizei>(layers), 0, uploadFormat(m_format),
                GL_UNSIGNED_BYTE, nullptr);
        else
            gl.TexImage2D(kind, 0, GL_RGBA8, width, height, 0, uploadFormat(m_format), GL_UNSIGNED_BYTE, nullptr);
        // Read once, directly after the allocation, to decide whether the name is kept. This is
        // why callers run check() first: an older error would make a good texture look refused.
        const GLenum error = gl.GetError();
        // Running out of memory is the caller's to report (a refused drawable, a failed texture).
        if (error != GL_NO_ERROR && error != GL_OUT_OF_MEMORY)
            m_context->report(gl::errorName(error) + " in texture creation");
        gl.BindTexture(kind, 0);
        if (error == GL_NO_ERROR)
            return name;
        gl.DeleteTextures(1, &name);
        return 0;
    }

    std::shared_ptr<Context> m_context;
    Extent m_size;
    TextureFormat m_format;
    std::uint32_t m_layers = 1;
    bool m_layered = false;
    GLuint m_name = 0;
    GLuint m_framebuffer = 0;
    bool m_allocated = false;
    bool m_borrowed = false;
    void* m_host = nullptr;
};

class GlBuffer final : public Buffer {
public:
    // The storage is sized once and never resized, so writeBuffer and draw can check against
    // size(). GL_ARRAY_BUFFER is only the binding point used for the setup; the same buffer may
    // later be read as texels.
    GlBuffer(std::shared_ptr<Context> context, std::string label, std::uint64_t size)
        : m_context(std::move(context))
        , m_label(std::move(label))
        , m_size(size)
    {
        const Functions& gl = *m_context->gl;
        gl.GenBuffers(1, &m_name);
        gl.BindBuffer(GL_ARRAY_BUFFER, m_name);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), nullptr, GL_DYNAMIC_DRAW);
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    }
    ~GlBuffer() override { destroy(); }

    const std::string& label() const override { return m_label; }
    std::uint64_t size() const override { return m_size; }
    void destroy() override
    {
        // May be called more than once, and the destructor calls it again. A name of 0 marks the
        // buffer as destroyed, which draw and writeBuffer test before using it.
        if (m_name == 0)
            return;
        // The texel view refers to this buffer's storage, so it goes with the buffer.
        if (m_texels != 0)
            m_context->gl->DeleteTextures(1, &m_texels);
        m_texels = 0;
        m_context->gl->DeleteBuffers(1, &m_name);
        m_name = 0;
    }
    bool destroyed() const override { return m_name == 0; }
    GLuint name() const { return m_name; }

    // The buffer read as texels of four unsigned integers, made (and bound to the active unit)
    // when first asked for.
    GLuint texels() const
    {
        const Functions& gl = *m_context->gl;
        if (m_texels == 0) {
            gl.GenTextures(1, &m_texels);
            gl.BindTexture(GL_TEXTURE_BUFFER, m_texels);
            // The texture is a view and not a copy: one texel is 16 bytes of the buffer, and later
            // writes show through without making it again.
            gl.TexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32UI, m_name);
        }
        return m_texels;
    }

private:
    std::shared_ptr<Context> m_context;
    std::string m_label;
    std::uint64_t m_size;
    GLuint m_name = 0;
    mutable GLuint m_texels = 0;
};

class GlSampler final : public Sampler {
public:
    GlSampler(std::shared_ptr<Context> context, SamplerDescriptor descriptor)
        : m_context(std::move(context))
        , m_descriptor(std::move(descriptor))
    {
        const Functions& gl = *m_context->gl;
        gl.GenSamplers(1, &m_name);
        // One flag sets all three axes, so a sampler cannot clamp on one and repeat on another.
        const GLint wrap = m_descriptor.clampToEdge ? GL_CLAMP_TO_EDGE : GL_REPEAT;
        gl.SamplerParameteri(m_name, GL_TEXTURE_WRAP_S, wrap);
        gl.SamplerParameteri(m_name, GL_TEXTURE_WRAP_T, wrap);
        gl.SamplerParameteri(m_name, GL_TEXTURE_WRAP_R, wrap);
        gl.SamplerParameteri(m_name, GL_TEXTURE_MAG_FILTER, m_descriptor.linearMagnification ? GL_LINEAR : GL_NEAREST);
        // Each outcome is a mipmap filter. That works with single-level textures only because
        // make() sets their highest level to 0; otherwise GL would treat them as incomplete.
        const GLint minification = m_descriptor.linearMinification
            ? (m_descriptor.linearMipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
            : (m_descriptor.linearMipmaps ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
        gl.SamplerParameteri(m_name, GL_TEXTURE_MIN_FILTER, minification);
        gl.SamplerParameterf(m_name, GL_TEXTURE_MIN_LOD, m_descriptor.lodMinClamp);
        gl.SamplerParameterf(m_name, GL_TEXTURE_MAX_LOD, m_descriptor.lodMaxClamp);
        gl.SamplerParameteri(m_name, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    }
    ~GlSampler() override { m_context->gl->DeleteSamplers(1, &m_name); }

    const SamplerDescriptor& descriptor() const override { return m_descriptor; }
    GLuint name() const { return m_name; }

private:
    std::shared_ptr<Context> m_context;
    SamplerDescriptor m_descriptor;
    GLuint m_name = 0;
};

// GL has no object for this. Texture units are fixed instead, 0 for the image and 1 for the shape
// records, so a layout carries nothing but its label.
class GlBindGroupLayout final : public BindGroupLayout {
public:
    explicit GlBindGroupLayout(std::string label)
        : m_label(std::move(label))
    {
    }
    const std::string& label() const override { return m_label; }

private:
    std::string m_label;
};

// Owns its texture and sampler, so both live as long as the group. The layer and picture size are
// only handed back through the accessors: setBindGroup binds the whole array, and the drawn layer
// has to reach the shader with the shape records.
class GlBindGroup final : public BindGroup {
public:
    GlBindGroup(std::shared_ptr<Texture> texture, std::shared_ptr<Sampler> sampler, std::uint32_t layer = 0,
        Extent picture = {})
        : image(std::move(texture))
        , sampler(std::move(sampler))
        , drawnLayer(layer)
        , drawnPicture(picture)
    {
    }
    const Texture* texture() const override { return image.get(); }
    std::uint32_t layer() const override { return drawnLayer; }
    Extent picture() const override { return drawnPicture; }
    std::shared_ptr<Texture> image;
    std::shared_ptr<Sampler> sampler;
    std::uint32_t drawnLayer = 0;
    Extent drawnPicture;
};

class GlShaderModule final : public ShaderModule {
public:
    GlShaderModule(std::shared_ptr<Context> context, std::string label, const ShaderSource& source)
        : m_context(std::move(context))
        , m_label(std::move(label))
    {
        const Functions& gl = *m_context->gl;
        // Both stages are compiled even when the first fails, so one attempt reports the logs of
        // both. Any failure leaves m_program at 0, which createPipeline reports and draw refuses.
        const GLuint vertex = compile(GL_VERTEX_SHADER, source.vertex);
        const GLuint fragment = compile(GL_FRAGMENT_SHADER, source.fragment);
        if (vertex != 0 && fragment != 0) {
            m_program = gl.CreateProgram();
            gl.AttachShader(m_program, vertex);
            gl.AttachShader(m_program, fragment);
            gl.LinkProgram(m_program);
            GLint linked = GL_FALSE;
            gl.GetProgramiv(m_program, GL_LINK_STATUS, &linked);
            if (linked != GL_TRUE) {
                m_context->report("Shader module \"" + m_label + "\" does not link: " + programLog());
                gl.DeleteProgram(m_program);
                m_program = 0;
            } else {
                // Uniform calls act on the program in use, and the values stay with the program,
                // so the texture units need setting only once. A name the program lacks gives
                // location -1, which GL ignores.
                gl.UseProgram(m_program);
                gl.Uniform1i(gl.GetUniformLocation(m_program, "page"), 0);
                gl.Uniform1i(gl.GetUniformLocation(m_program, "shapes"), 1);
                m_targetHeight = gl.GetUniformLocation(m_program, "target_height");
                gl.UseProgram(0);
            }
        }
        // The shader objects are no longer needed once linking is over. One still attached to a
        // program is only marked, and goes away with that program.
        if (vertex != 0)
            gl.DeleteShader(vertex);
        if (fragment != 0)
            gl.DeleteShader(fragment);
    }
    ~GlShaderModule() override
    {
        if (m_program != 0)
            m_context->gl->DeleteProgram(m_program);
    }

    const std::string& label() const override { return m_label; }
    GLuint program() const { return m_program; }
    // Where the program takes its target's height; -1 when it has no such uniform.
    GLint targetHeight() const { return m_targetHeight; }

private:
    GLuint compile(GLenum stage, const std::string& text)
    {
        const Functions& gl = *m_context->gl;
        const GLuint shader = gl.CreateShader(stage);
        const GLchar* sources[] = {text.c_str()};
        gl.ShaderSource(shader, 1, sources, nullptr);
        gl.CompileShader(shader);
        GLint compiled = GL_FALSE;
        gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled == GL_TRUE)
            return shader;
        // Starts as zeros, so it is a terminated string even when GL writes nothing. Longer logs
        // are cut at 2047 characters.
        std::array<char, 2048> log {};
        gl.GetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
        m_context->report("Shader module \"" + m_label + "\" does not compile: " + log.data());
        gl.DeleteShader(shader);
        return 0;
    }

    std::string programLog() const
    {
        std::array<char, 2048> log {};
        m_context->gl->GetProgramInfoLog(m_program, static_cast<GLsizei>(log.size()), nullptr, log.data());
        return log.data();
    }

    std::shared_ptr<Context> m_context;
    std::string m_label;
    GLuint m_program = 0;
    GLint m_targetHeight = -1;
};

// Holds the program's name without owning it: GlShaderModule deletes the program, so the module
// has to outlive the pipelines made from it.
class GlPipeline final : public Pipeline {
public:
    GlPipeline(PipelineDescriptor descriptor, GLuint program, GLint targetHeight)
        : m_descriptor(std::move(descriptor))
        , m_program(program)
        , m_targetHeight(targetHeight)
    {
    }
    const PipelineDescriptor& descriptor() const override { return m_descriptor; }
    GLuint program() const { return m_program; }
    GLint targetHeight() const { return m_targetHeight; }

private:
    PipelineDescriptor m_descriptor;
    GLuint m_program;
    GLint m_targetHeight;
};

GLenum blendFactor(BlendFactor factor)
{
    switch (factor) {
    case BlendFactor::Zero:
        return GL_ZERO;
    case BlendFactor::One:
        return GL_ONE;
    case BlendFactor::OneMinusSourceAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    }
    // Reached only by a value outside the enumeration; it gives the function a result on that path
    // too.
    return GL_ONE;
}

// One pass over one target, from the constructor to end(). It remembers what it last set and skips
// repeated calls, which is right only while nothing else changes those bindings. Uploads and other
// passes therefore belong before it or after end().
class GlRenderPass final : public RenderPass {
public:
    GlRenderPass(std::shared_ptr<Context> context, GLuint vertexArray, GlTexture& target, GLuint framebuffer,
        const std::optional<Color>& clear)
        : m_context(std::move(context))
        , m_vertexArray(vertexArray)
        , m_target(target.size())
    {
        const Functions& gl = *m_context->gl;
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.Viewport(0, 0, static_cast<GLsizei>(m_target.width), static_cast<GLsizei>(m_target.height));
        // The context is shared with the host, whose drawing may have left any of this switched
        // on, so the pass sets what it depends on and does not assume defaults.
        gl.Disable(GL_DEPTH_TEST);
        gl.Disable(GL_STENCIL_TEST);
        gl.Disable(GL_CULL_FACE);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The scissor and the colour mask also limit glClear, so both are opened up before
        // clearing. Without a clear colour the target keeps its earlier contents.
        gl.Disable(GL_SCISSOR_TEST);
        if (clear) {
            gl.ClearColor(static_cast<GLfloat>(clear->red), static_cast<GLfloat>(clear->green),
                static_cast<GLfloat>(clear->blue), static_cast<GLfloat>(clear->alpha));
            gl.Clear(GL_COLOR_BUFFER_BIT);
        }
        // A pass starts with the whole target as its scissor, as in the layer's vocabulary.
        gl.Enable(GL_SCISSOR_TEST);
        gl.Scissor(0, 0, static_cast<GLsizei>(m_target.width), static_cast<GLsizei>(m_target.height));
        m_scissor = PixelRect {0, 0, m_target.width, m_target.height};
        gl.Enable(GL_BLEND);
        // A core context draws only with a vertex array bound. This one is the device's and is
        // reused by later passes, so attributes enabled in one pass are still enabled in the next.
        gl.BindVertexArray(m_vertexArray);
    }

    ~GlRenderPass() override { end(); }

    void setPipeline(const Pipeline& pipeline) override
    {
        const auto& gl = *m_context->gl;
        const auto& glPipeline = static_cast<const GlPipeline&>(pipeline);
        const auto& descriptor = glPipeline.descriptor();
        // Set before the early return, so it also holds for a repeated pipeline. A program of 0
        // marks a pipeline that failed to build, and draw then refuses.
        m_hasPipeline = glPipeline.program() != 0;
        // The board switches pipelines around each live page: unchanged state is not set again.
        if (m_pipeline == &glPipeline)
            return;
        // The two steps read slot 1 in different ways, as instance attributes or as texels, so a
        // change of step makes the next draw point it again.
        if (descriptor.shapes != m_step) {
            m_step = descriptor.shapes;
            m_pointedInstance.reset();
        }
        m_pipeline = &glPipeline;
        gl.UseProgram(glPipeline.program());
        // The program keeps its uniform between passes and may last have drawn into a target of
        // another height, so the value is written at each switch.
        if (glPipeline.targetHeight() >= 0)
            gl.Uniform1f(glPipeline.targetHeight(), static_cast<GLfloat>(m_target.height));
        gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        gl.BlendFuncSeparate(blendFactor(descriptor.color.source), blendFactor(descriptor.color.destination),
            blendFactor(descriptor.alpha.source), blendFactor(descriptor.alpha.destination));
    }

    void setBindGroup(const BindGroup& group) override
    {
        const auto& gl = *m_context->gl;
        // The casts are unchecked: bind groups, textures and samplers passed in must have been
        // made by this backend.
        const auto& glGroup = static_cast<const GlBindGroup&>(group);
        const auto& image = static_cast<const GlTexture&>(*glGroup.image);
        const GLuint texture = image.name();
        const GLuint sampler = static_cast<const GlSampler&>(*glGroup.sampler).name();
        // Each program samples one kind, so a plain and an array texture may stay bound together.
        GLuint& bound = image.layered() ? m_arrayTexture : m_texture;
        // The name is read at this moment, so an array that has grown since the group was made is
        // bound with its new storage.
        if (texture != bound) {
            gl.ActiveTexture(GL_TEXTURE0);
            gl.BindTexture(image.target(), texture);
            bound = texture;
        }
        // A sampler object belongs to the unit and overrides the texture's own parameters, so one
        // binding serves both the plain and the array texture.
        if (sampler != m_sampler) {
            gl.BindSampler(0, sampler);
            m_sampler = sampler;
        }
        m_hasBindGroup = true;
    }

    void setVertexBuffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset) override
    {
        if (slot > 1) {
            m_context->report("Vertex buffer slot " + std::to_string(slot) + " is not in the pipeline");
            return;
        }
        // The buffer is kept as a plain pointer, so the caller must keep it alive for the draws of
        // this pass.
        m_buffers[slot] = {static_cast<const GlBuffer*>(&buffer), offset};
        m_pointedInstance.reset();
        // Slot 0 has one layout and is pointed at once. Slot 1 waits for draw, because how it is
        // read depends on the pipeline and the first instance.
        if (slot == 0)
            pointVertices();
    }

    void setScissorRect(PixelRect rect) override
    {
        // The sums are made in 64 bits, as a large x plus a width could wrap round in 32 and pass
        // the test. A refused rectangle leaves the earlier scissor in force.
        if (std::uint64_t {rect.x} + rect.width > m_target.width
            || std::uint64_t {rect.y} + rect.height > m_target.height) {
            m_context->report("Scissor rectangle outside the render target");
            return;
        }
        if (m_scissor == rect)
            return;
        m_scissor = rect;
        // The rectangle's origin is the top-left corner; GL counts rows from the bottom.
        const auto bottom = static_cast<GLint>(m_target.height - rect.y - rect.height);
        // On a target 600 high, a rectangle at y = 100 with height 50 gets the GL row 600 - 100 -
        // 50 = 450.
        m_context->gl->Scissor(static_cast<GLint>(rect.x), bottom, static_cast<GLsizei>(rect.width),
            static_cast<GLsizei>(rect.height));
    }

    void draw(std::uint32_t vertexCount, std::uint32_t instanceCount, std::uint32_t firstVertex,
        std::uint32_t firstInstance) override
    {
        if (!m_hasPipeline || !m_hasBindGroup || m_buffers[0].buffer == nullptr || m_buffers[1].buffer == nullptr) {
            m_context->report("Draw without a pipeline, bind group and both vertex buffers");
            return;
        }
        // A destroyed buffer's name is 0, and pointing attributes or texels at that would not read
        // the intended data.
        if (m_buffers[0].buffer->destroyed() || m_buffers[1].buffer->destroyed()) {
            m_context->report("Draw from a destroyed buffer");
            return;
        }
        const auto vertexEnd = m_buffers[0].offset + (std::uint64_t {firstVertex} + vertexCount) * vertexStride;
        // Rounded up to whole quads and counted from the start of the buffer: 6 vertices from
        // vertex 12 on need (18 + 5) / 6 = 3 records, although only the third is drawn.
        const std::uint64_t quads = (std::uint64_t {firstVertex} + vertexCount + 5) / 6;
        const auto shapeEnd = m_step == ShapeStep::Quad
            ? m_buffers[1].offset + quads * runStride
            : m_buffers[1].offset + (std::uint64_t {firstInstance} + instanceCount) * shapeStride;
        // GL need not report a read past the end of a buffer; its result may be undefined, so the
        // range is checked here before anything is issued.
        if (vertexEnd > m_buffers[0].buffer->size() || shapeEnd > m_buffers[1].buffer->size()) {
            m_context->report("Draw reads past the end of a vertex buffer");
            return;
        }
        // Records are read as 16-byte texels, so runStride / 16 is the number of texels per
        // record. The buffer texture's size limit therefore bounds how many quads one buffer can
        // serve.
        if (m_step == ShapeStep::Quad) {
            // The vertex index finds its quad's record in the buffer's texels, which start at
            // the buffer's beginning.
            if (m_buffers[1].offset != 0 || quads * (runStride / 16) > m_context->maxTexelBuffer) {
                m_context->report("Draw in runs reads shape records the buffer texture cannot hold");
                return;
            }
            // An empty m_pointedInstance also compares unequal to 0, so the first draw after a
            // change of buffer or step binds the records.
            if (m_pointedInstance != 0u)
                pointInstances(0);
            m_context->gl->DrawArraysInstanced(GL_TRIANGLES, static_cast<GLint>(firstVertex),
                static_cast<GLsizei>(vertexCount), static_cast<GLsizei>(instanceCount));
            return;
        }
        if (m_context->drawBaseInstance != nullptr) {
            // The attributes stay at instance 0 and GL adds firstInstance itself, which applies
            // only to attributes with a divisor, so the vertex data is not shifted.
            if (m_pointedInstance != 0u)
                pointInstances(0);
            m_context->drawBaseInstance(GL_TRIANGLES, static_cast<GLint>(firstVertex),
                static_cast<GLsizei>(vertexCount), static_cast<GLsizei>(instanceCount), firstInstance);
            return;
        }
        // GL 3.3 has no base-instance draws, so the instance attributes are pointed at the
        // draw's first instance instead.
        if (m_pointedInstance != firstInstance)
            pointInstances(firstInstance);
        m_context->gl->DrawArraysInstanced(GL_TRIANGLES, static_cast<GLint>(firstVertex),
            static_cast<GLsizei>(vertexCount), static_cast<GLsizei>(instanceCount));
    }

    void end() override
    {
        // Runs from an explicit call or from the destructor, whichever comes first; the second
        // does nothing.
        if (m_ended)
            return;
        m_ended = true;
        const Functions& gl = *m_context->gl;
        gl.BindVertexArray(0);
        // Unit 1 is touched only if a draw in runs used it. Unit 0 must be the active one
        // afterwards, because uploads bind their texture without choosing a unit.
        if (m_shapeTexels != 0) {
            gl.ActiveTexture(GL_TEXTURE1);
            gl.BindTexture(GL_TEXTURE_BUFFER, 0);
            gl.ActiveTexture(GL_TEXTURE0);
        }
        // Left bound, the sampler would override the filtering of whatever the host draws next
        // with unit 0.
        gl.BindSampler(0, 0);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        if (m_arrayTexture != 0)
            gl.BindTexture(GL_TEXTURE_2D_ARRAY, 0);
        gl.UseProgram(0);
        gl.Disable(GL_SCISSOR_TEST);
        gl.Disable(GL_BLEND);
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_context->hostFramebuffer());
        m_context->check("render pass");
    }

private:
    struct Binding {
        const GlBuffer* buffer = nullptr;
        std::uint64_t offset = 0;
    };

    static const void* at(std::uint64_t offset)
    {
        // While a buffer is bound, GL takes the pointer argument of an attribute as a byte offset
        // into it, so this pointer is never dereferenced.
        return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset));
    }

    void pointVertices()
    {
        const Functions& gl = *m_context->gl;
        const Binding& binding = m_buffers[0];
        // An attribute remembers the buffer bound when it is pointed, so the binding has to come
        // before the calls below.
        gl.BindBuffer(GL_ARRAY_BUFFER, binding.buffer->name());
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, vertexStride, at(binding.offset));
        gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, vertexStride, at(binding.offset + 8));
        gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, vertexStride, at(binding.offset + 16));
        for (GLuint location = 0; location < 3; ++location) {
            gl.EnableVertexAttribArray(location);
            // A divisor of 0 advances the attribute with each vertex; the shape attributes use 1
            // and advance with each instance.
            gl.VertexAttribDivisor(location, 0);
        }
    }

    void pointInstances(std::uint32_t firstInstance)
    {
        const Functions& gl = *m_context->gl;
        const Binding& binding = m_buffers[1];
        if (m_step == ShapeStep::Quad) {
            // The records are texels on unit 1; the page's texture stays on unit 0.
            gl.ActiveTexture(GL_TEXTURE1);
            m_shapeTexels = binding.buffer->texels();
            gl.BindTexture(GL_TEXTURE_BUFFER, m_shapeTexels);
            gl.ActiveTexture(GL_TEXTURE0);
            // For texels the value is only a mark that the records are bound, and draw passes 0 in
            // this step.
            m_pointedInstance = firstInstance;
            return;
        }
        gl.BindBuffer(GL_ARRAY_BUFFER, binding.buffer->name());
        // The first record is reached through the offset: firstInstance 3 starts three strides
        // after the buffer's own offset.
        const std::uint64_t base = binding.offset + std::uint64_t {firstInstance} * shapeStride;
        gl.VertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, shapeStride, at(base));
        gl.VertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, shapeStride, at(base + 16));
        for (GLuint location = 3; location < 5; ++location) {
            gl.EnableVertexAttribArray(location);
            gl.VertexAttribDivisor(location, 1);
        }
        // Instance records carry no clip or layer: the whole target, layer 0, textured.
        gl.DisableVertexAttribArray(5);
        // The vertex array is shared between passes, so both attributes are switched off
        // explicitly; with the arrays off the shader reads the constant values set next.
        gl.DisableVertexAttribArray(6);
        // The integer form is needed because these are integer inputs; glVertexAttrib4f would
        // supply floats.
        gl.VertexAttribI4ui(5, 0, 0, 65535, 65535);
        gl.VertexAttribI4ui(6, 0, 0, 0, 1);
        m_pointedInstance = firstInstance;
    }

    std::shared_ptr<Context> m_context;
    GLuint m_vertexArray;
    Extent m_target;
    std::array<Binding, 2> m_buffers {};
    // The first instance slot 1 is pointed at, or empty when the buffer or the step has changed
    // and draw must point it again.
    std::optional<std::uint32_t> m_pointedInstance;
    // What the pass last set, so that the same state is not set again.
    const GlPipeline* m_pipeline = nullptr;
    ShapeStep m_step = ShapeStep::Instance;
    GLuint m_texture = 0;
    GLuint m_arrayTexture = 0;
    GLuint m_shapeTexels = 0; // on unit 1
    GLuint m_sampler = 0;
    // Kept in the caller's top-left coordinates, so it can be compared before the flip to GL rows.
    std::optional<PixelRect> m_scissor;
    bool m_hasPipeline = false;
    bool m_hasBindGroup = false;
    bool m_ended = false;
};

class GlQueue final : public Queue {
public:
    explicit GlQueue(std::shared_ptr<Context> context)
        : m_context(std::move(context))
    {
    }
    ~GlQueue() override
    {
        // Only the fences are freed; callbacks still waiting are not run. Whoever relies on them
        // has to call waitIdle before the queue goes.
        for (auto& pending : m_pending)
            m_context->gl->DeleteSync(pending.fence);
    }

    void writeBuffer(Buffer& buffer, std::uint64_t offset, std::span<const std::byte> data) override
    {
        auto& glBuffer = static_cast<GlBuffer&>(buffer);
        if (glBuffer.destroyed() || offset + data.size() > glBuffer.size()) {
            m_context->report("Buffer write outside \"" + glBuffer.label() + "\"");
            return;
        }
        const Functions& gl = *m_context->gl;
        gl.BindBuffer(GL_ARRAY_BUFFER, glBuffer.name());
        // GL keeps the order of commands, so draws issued before this write still read the old
        // bytes.
        gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(data.size()),
            data.data());
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        m_context->check("buffer write");
    }

    void writeTexture(Texture& texture, PixelRect region, std::span<const std::byte> data,
        std::uint32_t bytesPerRow) override
    {
        // A plain texture reports one layer, so index 0 passes the same bounds check that array
        // writes go through.
        write(static_cast<GlTexture&>(texture), 0, region, data, bytesPerRow);
    }

    void writeTextureLayer(Texture& texture, std::uint32_t layer, PixelRect region, std::span<const std::byte> data,
        std::uint32_t bytesPerRow) override
    {
        write(static_cast<GlTexture&>(texture), layer, region, data, bytesPerRow);
    }

    bool growTextureArray(Texture& texture, std::uint32_t layers) override
    {
        auto& glTexture = static_cast<GlTexture&>(texture);
        // The limit is checked here because GlTexture::grow only compares with the present layer
        // count.
        if (!glTexture.layered() || layers > m_context->maxLayers) {
            m_context->report("Texture array growth beyond its kind or limit");
            return false;
        }
        return glTexture.grow(layers);
    }

    void submit(std::function<void()> done) override
    {
        const Functions& gl = *m_context->gl;
        // GL takes commands as they are called, so there is no list to hand over. The fence marks
        // the end of what has been issued, and `done` runs once the GPU has passed it.
        GLsync fence = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        // poll waits without the flush flag, so the fence has to be sent on its way here;
        // otherwise it might never signal.
        gl.Flush();
        m_pending.push_back({fence, std::move(done)});
        m_context->check("submit");
    }

    void poll() override
    {
        m_context->check("poll");
        // Fences signal in the order they were made, so the first one still open means the later
        // ones are open too. The timeout of 0 makes this a question that never blocks.
        while (!m_pending.empty()) {
            const GLenum status = m_context->gl->ClientWaitSync(m_pending.front().fence, 0, 0);
            if (status != GL_ALREADY_SIGNALED && status != GL_CONDITION_SATISFIED)
                break;
            retireFront();
        }
    }

    std::expected<void, gpu::GpuError> waitIdle() override
    {
        m_context->check("wait");
        const Functions& gl = *m_context->gl;
        // A fence of its own also covers commands issued since the last submit. If the wait fails,
        // the pending entries and their callbacks stay queued.
        GLsync fence = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        if (fence == nullptr)
            return std::unexpected(GpuError {GpuFailure::queueFence, gl::errorName(gl.GetError())});
        auto waited = wait(fence);
        gl.DeleteSync(fence);
        if (!waited)
            return waited;
        // Everything submitted before the fence has finished too.
        while (!m_pending.empty())
            retireFront();
        return {};
    }

    std::expected<void, gpu::GpuError> waitOldest() override
    {
        if (m_pending.empty())
            return {};
        // Blocks for the first entry only; poll then retires it together with any others that have
        // finished meanwhile.
        if (auto waited = wait(m_pending.front().fence); !waited)
            return waited;
        poll();
        return {};
    }

    void* nativeHandle() const override { return m_context->layer != nullptr ? m_context->layer->host : nullptr; }

private:
    // Until the fence signals; a failed wait is the context's loss or the caller's error.
    std::expected<void, gpu::GpuError> wait(GLsync fence)
    {
        const Functions& gl = *m_context->gl;
        constexpr GLuint64 oneSecond = 1'000'000'000;
        for (;;) {
            // The flush flag makes sure the fence reaches the GPU. A timeout only starts another
            // round, so the call blocks until the fence signals or the wait fails.
            const GLenum status = gl.ClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, oneSecond);
            if (status == GL_ALREADY_SIGNALED || status == GL_CONDITION_SATISFIED)
                return {};
            if (status == GL_WAIT_FAILED) {
                const GLenum error = gl.GetError();
                if (error == GL_CONTEXT_LOST)
                    m_context->loseDevice("OpenGL context lost");
                return std::unexpected(GpuError {GpuFailure::queueWait, gl::errorName(error)});
            }
        }
    }

    void write(GlTexture& texture, std::uint32_t layer, PixelRect region, std::span<const std::byte> data,
        std::uint32_t bytesPerRow)
    {
        const Extent size = texture.size();
        // Worked out in 64 bits so that a large origin cannot wrap round into the allowed range.
        const bool inside = layer < texture.layers() && std::uint64_t {region.x} + region.width <= size.width
            && std::uint64_t {region.y} + region.height <= size.height;
        // The last row needs only its own pixels: 3 by 2 pixels with 16 bytes a row take 16 + 12 =
        // 28 bytes, not 32. Rows must be whole pixels, since GL is told the row length in pixels.
        const bool enough = region.height == 0
            || (bytesPerRow % 4 == 0 && bytesPerRow >= region.width * 4u
                && std::uint64_t {bytesPerRow} * (region.height - 1) + region.width * 4u <= data.size());
        if (!inside || !enough) {
            m_context->report("Texture write outside its texture or data");
            return;
        }
        const Functions& gl = *m_context->gl;
        const GLenum kind = texture.target();
        gl.BindTexture(kind, texture.name());
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Lets GL step over padding or neighbouring pixels between rows: with 16 bytes a row it
        // advances 4 pixels, even if the region is 3 wide.
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(bytesPerRow / 4));
        // Rows go in top row first, so texture row 0 is the image's top and uv (0, 0) its top-left.
        if (texture.layered())
            gl.TexSubImage3D(kind, 0, static_cast<GLint>(region.x), static_cast<GLint>(region.y),
                static_cast<GLint>(layer), static_cast<GLsizei>(region.width), static_cast<GLsizei>(region.height), 1,
                uploadFormat(texture.format()), GL_UNSIGNED_BYTE, data.data());
        else
            gl.TexSubImage2D(kind, 0, static_cast<GLint>(region.x), static_cast<GLint>(region.y),
                static_cast<GLsizei>(region.width), static_cast<GLsizei>(region.height), uploadFormat(texture.format()),
                GL_UNSIGNED_BYTE, data.data());
        // The row length is state of the whole context; left set, it would skew the next upload
        // that expects tightly packed rows.
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.BindTexture(kind, 0);
        m_context->check("texture write");
    }

    struct Pending {
        GLsync fence;
        std::function<void()> done;
    };

    void retireFront()
    {
        // The entry leaves the queue before its callback runs, so a callback that submits or polls
        // again does not meet it a second time.
        Pending pending = std::move(m_pending.front());
        m_pending.pop_front();
        m_context->gl->DeleteSync(pending.fence);
        if (pending.done)
            pending.done();
    }

    std::shared_ptr<Context> m_context;
    std::deque<Pending> m_pending;
};

class GlDevice final : public Device {
public:
    GlDevice(std::shared_ptr<Context> context, Limits limits)
        : m_context(std::move(context))
        , m_limits(limits)
        , m_queue(m_context)
    {
        // One vertex array serves all passes of the device, so no pass has to make its own.
        m_context->gl->GenVertexArrays(1, &m_vertexArray);
    }
    ~GlDevice() override { m_context->gl->DeleteVertexArrays(1, &m_vertexArray); }

    Backend backend() const override { return Backend::OpenGL; }
    const Limits& limits() const override { return m_limits; }
    void* nativeDevice() const override { return m_context->layer != nullptr ? m_context->layer->host : nullptr; }
    Queue& queue() override { return m_queue; }

    // Stored in the shared Context, so errors from the surface and the queue arrive here as well
    // as the device's own.
    void setUncapturedErrorHandler(ErrorHandler handler) override { m_context->onError = std::move(handler); }
    void setDeviceLostCallback(LostCallback callback) override { m_context->onLost = std::move(callback); }

    // The usage is ignored, because a GL buffer may be bound to any purpose after it is made.
    std::shared_ptr<Buffer> createBuffer(const std::string& label, std::uint64_t size, BufferUsage) override
    {
        auto buffer = std::make_shared<GlBuffer>(m_context, label, size);
        m_context->check("buffer creation");
        return buffer;
    }

    std::shared_ptr<Texture> createTexture(const std::string& label, Extent size, TextureFormat format) override
    {
        // Measured against the limit the device was requested with, which may be lower than what
        // the adapter offers.
        if (size.width == 0 || size.height == 0 || size.width > m_limits.maxTextureDimension2D
            || size.height > m_limits.maxTextureDimension2D) {
            m_context->report("Texture \"" + label + "\" has an invalid size");
            return nullptr;
        }
        auto texture = std::make_shared<GlTexture>(m_context, size, format);
        // Running out of memory is reported with the label here, as make() stays silent about it,
        // and the caller gets null.
        if (!texture->allocated()) {
            m_context->report("GL_OUT_OF_MEMORY in texture \"" + label + "\"");
            return nullptr;
        }
        return texture;
    }

    std::shared_ptr<Texture> createTextureArray(const std::string& label, Extent size, std::uint32_t layers,
        TextureFormat format) override
    {
        // Null without a report: arrays being switched off is a state of the backend, not an
        // error. maxTextureLayers returns 0 in that case.
        if (m_context->maxLayers == 0)
            return nullptr;
        if (size.width == 0 || size.height == 0 || size.width > m_limits.maxTextureDimension2D
            || size.height > m_limits.maxTextureDimension2D || layers == 0 || layers > m_context->maxLayers) {
            m_context->report("Texture array \"" + label + "\" has an invalid size");
            return nullptr;
        }
        auto texture = std::make_shared<GlTexture>(m_context, size, format, layers);
        if (!texture->allocated()) {
            m_context->report("GL_OUT_OF_MEMORY in texture array \"" + label + "\"");
            return nullptr;
        }
        return texture;
    }

    std::uint32_t maxTextureLayers() const override { return m_context->maxLayers; }

    std::shared_ptr<Sampler> createSampler(const SamplerDescriptor& descriptor) override
    {
        auto sampler = std::make_shared<GlSampler>(m_context, descriptor);
        m_context->check("sampler creation");
        return sampler;
    }

    std::shared_ptr<BindGroupLayout> createBindGroupLayout(const std::string& label) override
    {
        return std::make_shared<GlBindGroupLayout>(label);
    }

    std::shared_ptr<BindGroup> createBindGroup(const BindGroupLayout&, std::shared_ptr<Texture> texture,
        std::shared_ptr<Sampler> sampler) override
    {
        if (!texture || !sampler) {
            m_context->report("Bind group without its texture or sampler");
            return nullptr;
        }
        return std::make_shared<GlBindGroup>(std::move(texture), std::move(sampler));
    }

    std::shared_ptr<BindGroup> createLayerBindGroup(const BindGroupLayout&, std::shared_ptr<Texture> texture,
        std::shared_ptr<Sampler> sampler, std::uint32_t layer, Extent picture) override
    {
        // The layer is checked once, here. That is enough because grow never lowers the layer
        // count. The picture may be smaller than the layer but not larger.
        if (!texture || !sampler || !texture->layered() || layer >= texture->layers()
            || picture.width > texture->size().width || picture.height > texture->size().height) {
            m_context->report("Layer bind group without its array texture, sampler, layer or picture");
            return nullptr;
        }
        return std::make_shared<GlBindGroup>(std::move(texture), std::move(sampler), layer, picture);
    }

    std::shared_ptr<ShaderModule> createShaderModule(const std::string& label, const ShaderSource& source) override
    {
        // A module that failed to compile or link is still returned, with program 0, after its log
        // has gone to the error handler.
        auto module = std::make_shared<GlShaderModule>(m_context, label, source);
        m_context->check("shader module creation");
        return module;
    }

    std::shared_ptr<Pipeline> createPipeline(const PipelineDescriptor& descriptor) override
    {
        const auto* module = static_cast<const GlShaderModule*>(descriptor.module);
        // Reported but not refused: the caller gets a pipeline with program 0, and draws made with
        // it are turned away in the pass.
        if (module == nullptr || module->program() == 0)
            m_context->report("Pipeline \"" + descriptor.label + "\" has no valid shader module");
        return std::make_shared<GlPipeline>(descriptor, module != nullptr ? module->program() : 0,
            module != nullptr ? module->targetHeight() : -1);
    }

    std::unique_ptr<RenderPass> beginRenderPass(const RenderPassDescriptor& descriptor) override
    {
        auto* target = static_cast<GlTexture*>(descriptor.target);
        const GLuint framebuffer = target != nullptr ? target->framebuffer() : 0;
        // Framebuffer 0 is a failure for an owned texture but may be the host's own for a borrowed
        // one, so both are asked.
        if (target == nullptr || (framebuffer == 0 && !target->borrowed())) {
            m_context->report("Render pass without a renderable target");
            return nullptr;
        }
        // Passes share the device's vertex array and the context's bindings, so one has to end
        // before the next begins.
        return std::make_unique<GlRenderPass>(m_context, m_vertexArray, *target, framebuffer, descriptor.clear);
    }

    const std::shared_ptr<Context>& context() const { return m_context; }

private:
    // Declared before m_queue, whose initialiser copies it; members are built in declaration
    // order.
    std::shared_ptr<Context> m_context;
    Limits m_limits;
    GlQueue m_queue;
    GLuint m_vertexArray = 0;
};

class GlSurface final : public Surface {
public:
    GlSurface(std::shared_ptr<Context> context, const PlenixGlLayer* layer)
        : m_context(std::move(context))
        , m_layer(layer)
    {
    }

    Capabilities capabilities() const override
    {
        const Functions& gl = *m_context->gl;
        const GLuint framebuffer = hostFramebuffer();
        // Only the read binding is disturbed by the queries below, so it is saved here and put
        // back afterwards.
        GLint previous = 0;
        gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        // The default framebuffer names its attachments differently from a framebuffer object, and
        // the wrong name would make the size queries fail.
        const GLenum attachment = framebuffer == 0 ? GL_BACK_LEFT : GL_COLOR_ATTACHMENT0;
        auto bits = [&](GLenum which) {
            GLint value = 0;
            gl.GetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, attachment, which, &value);
            return value;
        };
        const GLint red = bits(GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE);
        const GLint green = bits(GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE);
        const GLint blue = bits(GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE);
        const GLint alpha = bits(GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
        // Drain what the query may have raised on an unusual framebuffer: no verdict hangs on it.
        drainErrors(gl);

        Capabilities capabilities;
        // With fewer than 8 bits in a colour channel the format list stays empty, which tells the
        // caller that nothing can be presented.
        if (red >= 8 && green >= 8 && blue >= 8)
            capabilities.formats = {TextureFormat::Bgra8Unorm, TextureFormat::Rgba8Unorm};
        capabilities.alphaModes = {CompositeAlphaMode::Opaque};
        // Blending with what lies behind needs stored alpha, so a framebuffer without 8 bits of it
        // offers only the opaque mode.
        if (alpha >= 8) {
            capabilities.alphaModes.push_back(CompositeAlphaMode::PreMultiplied);
            capabilities.alphaModes.push_back(CompositeAlphaMode::PostMultiplied);
        }
        return capabilities;
    }

    void configure(Extent size) override
    {
        m_size = size;
        // Both targets have the old size and are dropped; the next acquire makes whichever one it
        // needs.
        m_drawable.reset();
        m_direct.reset();
    }

    Extent configured() const override { return m_size; }

    // A drawable of the host framebuffer's size is that framebuffer: the frame is drawn where
    // it is shown, with no copy. Another size draws into a texture that presenting scales
    // into the framebuffer.
    std::shared_ptr<Texture> acquire() override
    {
        // Cleared first, so that after an acquire that yields nothing, present has nothing to show
        // and returns.
        m_acquired.reset();
        if (m_size.width == 0 || m_size.height == 0)
            return nullptr;
        const GLuint host = hostFramebuffer();
        if (hostSize() == m_size) {
            // The host may have made its framebuffer again (a resize): the name is read per frame.
            if (!m_direct || m_direct->framebuffer() != host)
                m_direct = std::make_shared<GlTexture>(m_context, m_size, GlTexture::Borrowed {host, m_layer->host});
            m_acquired = m_direct;
            return m_acquired;
        }
        if (!m_drawable) {
            auto texture = std::make_shared<GlTexture>(m_context, m_size, TextureFormat::Bgra8Unorm);
            // Kept only if it can also be rendered into. Otherwise m_drawable stays empty, the
            // caller gets null and the next acquire tries again.
            if (texture->allocated() && texture->framebuffer() != 0)
                m_drawable = std::move(texture);
        }
        m_acquired = m_drawable;
        return m_acquired;
    }

    void present() override
    {
        if (!m_acquired)
            return;
        const Functions& gl = *m_context->gl;
        const GLuint host = hostFramebuffer();
        // The frame is already in the host's framebuffer, so nothing is copied. No buffers are
        // swapped here either.
        if (m_acquired->borrowed()) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, host);
            m_context->check("presentation");
            return;
        }
        // Asked again instead of trusting acquire, because the host may have been resized while
        // the frame was drawn.
        const Extent shown = hostSize();
        // The scissor would cut the blit's destination as it does a draw.
        gl.Disable(GL_SCISSOR_TEST);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_acquired->framebuffer());
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, host);
        // An 800 by 600 drawable shown in a 1600 by 1200 framebuffer is stretched to fill it with
        // linear filtering; equal sizes are copied texel for texel.
        gl.BlitFramebuffer(0, 0, static_cast<GLint>(m_size.width), static_cast<GLint>(m_size.height), 0, 0,
            static_cast<GLint>(shown.width), static_cast<GLint>(shown.height), GL_COLOR_BUFFER_BIT,
            m_size == shown ? GL_NEAREST : GL_LINEAR);
        gl.BindFramebuffer(GL_FRAMEBUFFER, host);
        m_context->check("presentation");
    }

private:
    // Uses this surface's own layer, unlike Context::hostFramebuffer, which asks the layer of the
    // first surface made.
    GLuint hostFramebuffer() const { return m_layer->framebuffer != nullptr ? m_layer->framebuffer(m_layer->host) : 0; }

    // The framebuffer's size as the host tells it; the configured size when it tells none.
    Extent hostSize() const
    {
        std::uint32_t width = m_size.width;
        std::uint32_t height = m_size.height;
        if (m_layer->framebuffer_size != nullptr)
            m_layer->framebuffer_size(m_layer->host, &width, &height);
        return {width, height};
    }

    std::shared_ptr<Context> m_context;
    const PlenixGlLayer* m_layer;
    Extent m_size;
    std::shared_ptr<GlTexture> m_drawable; // made when the size differs from the host's
    // Wraps the host's framebuffer and is replaced when the host reports another name for it.
    std::shared_ptr<GlTexture> m_direct;
    // What the last acquire handed out; present shows this one, and empty means there is no frame.
    std::shared_ptr<GlTexture> m_acquired;
};

class GlAdapter final : public Adapter {
public:
    GlAdapter(std::shared_ptr<Context> context, Limits limits)
        : m_context(std::move(context))
        , m_limits(limits)
    {
    }

    const Limits& limits() const override { return m_limits; }

    std::expected<std::unique_ptr<Device>, gpu::GpuError> requestDevice(const DeviceDescriptor& descriptor) override
    {
        // The device then works with the requested limit and not the adapter's: if 8192 was asked
        // for, a texture 8193 wide is refused even where GL could hold it.
        if (descriptor.requiredLimits.maxTextureDimension2D > m_limits.maxTextureDimension2D)
            return std::unexpected(GpuError {GpuFailure::textureLimit});
        // The surface shares the device's context, so its errors reach the device's handler.
        return std::make_unique<GlDevice>(m_context, descriptor.requiredLimits);
    }

private:
    std::shared_ptr<Context> m_context;
    Limits m_limits;
};

class GlInstance final : public Instance {
public:
    GlInstance(bool plainDraws, bool plainTextures)
        : m_plainDraws(plainDraws)
        , m_plainTextures(plainTextures)
    {
    }

    std::expected<std::unique_ptr<Surface>, gpu::GpuError> createSurface(void* layer) override
    {
        // The pointer's type is taken on trust, so the caller must pass a PlenixGlLayer and keep
        // it alive as long as the surface.
        const auto* glLayer = static_cast<const PlenixGlLayer*>(layer);
        if (glLayer == nullptr)
            return std::unexpected(GpuError {GpuFailure::noLayer});
        // Later surfaces (the child output) share the first one's context and entry points.
        if (!m_context) {
            auto functions = Functions::load(glLayer->resolve);
            // m_context is still empty at this point, so a later createSurface can try to load the
            // functions again.
            if (!functions)
                return std::unexpected(functions.error());
            auto context = std::make_shared<Context>();
            context->gl = std::move(*functions);
            context->layer = glLayer;
            m_context = std::move(context);
        }
        return std::make_unique<GlSurface>(m_context, glLayer);
    }

    std::expected<std::unique_ptr<Adapter>, gpu::GpuError> requestAdapter(const Surface&) override
    {
        if (!m_context)
            return std::unexpected(GpuError {GpuFailure::noContext});
        const Functions& gl = *m_context->gl;
        GLint major = 0;
        GLint minor = 0;
        gl.GetIntegerv(GL_MAJOR_VERSION, &major);
        gl.GetIntegerv(GL_MINOR_VERSION, &minor);
        // Instance divisors and sampler objects are core only from 3.3 on, and the pass and
        // GlSampler rely on them.
        if (major < 3 || (major == 3 && minor < 3))
            return std::unexpected(
                GpuError {GpuFailure::oldContext, std::to_string(major) + "." + std::to_string(minor)});
        // A loader hands out entry points a context may not have: only the version says.
        if (!m_plainDraws && (major > 4 || (major == 4 && minor >= 2)))
            m_context->drawBaseInstance = reinterpret_cast<PFNGLDRAWARRAYSINSTANCEDBASEINSTANCEPROC>(
                m_context->layer->resolve("glDrawArraysInstancedBaseInstance"));
        GLint maxTexture = 0;
        gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
        // GL 3.3 core has array textures; tests turn them off to compare both roads' pixels.
        GLint maxLayers = 0;
        gl.GetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &maxLayers);
        // Left at 0 when arrays are turned off, which makes createTextureArray return null.
        if (!m_plainTextures)
            m_context->maxLayers = static_cast<std::uint32_t>(std::max(maxLayers, 0));
        GLint maxTexels = 0;
        gl.GetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &maxTexels);
        m_context->maxTexelBuffer = static_cast<std::uint64_t>(std::max(maxTexels, 0));
        // A limit that could not be read stays 0, and the error it raised is dropped so the next
        // check does not report it.
        drainErrors(gl);
        Limits limits;
        // The value is held at 0 or above before the cast, since a negative number would become a
        // huge unsigned limit.
        limits.maxTextureDimension2D = static_cast<std::uint32_t>(std::max(maxTexture, 0));
        return std::make_unique<GlAdapter>(m_context, limits);
    }

private:
    std::shared_ptr<Context> m_context;
    bool m_plainDraws;
    bool m_plainTextures;
};

} // namespace

// Touches no GL, so it may be called before a context is current. The flags force the fallbacks on
// a newer context: plainDraws leaves drawBaseInstance null, so instances are pointed per draw, and
// plainTextures keeps the layer limit at 0.
std::unique_ptr<Instance> makeGlInstance(bool plainDraws, bool plainTextures)
{
    return std::make_unique<GlInstance>(plainDraws, plainTextures);
}

} // namespace plenix::gpu
