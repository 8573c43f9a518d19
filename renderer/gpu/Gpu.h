#pragma once

// The GPU layer the renderer is written against: a small subset of the WebGPU vocabulary
// (instance, surface, adapter, device, queue, buffers, textures, sampler, bind groups,
// pipelines, render passes with scissors, fences) with one real backend (OpenGL 3.3 core)
// and a recording fake for unit tests. Objects are made and used on one thread: the
// thread whose GL context is current.

#include "renderer/gpu/GpuError.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plenix::gpu {

enum class TextureFormat : std::uint8_t {
    Bgra8Unorm,
    Bgra8UnormSrgb,
    Rgba8Unorm,
};

enum class CompositeAlphaMode : std::uint8_t {
    Opaque,
    PreMultiplied,
    PostMultiplied,
};

enum class Backend : std::uint8_t {
    OpenGL,
    Other,
};

struct Limits {
    std::uint32_t maxTextureDimension2D = 8192; // the WebGPU default
};

struct Extent {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Extent&) const = default;
};

// A scissor or copy rectangle in target pixels, top-left origin.
struct PixelRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PixelRect&) const = default;
};

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
};

class Texture {
public:
    virtual ~Texture() = default;
    virtual Extent size() const = 0;
    virtual TextureFormat format() const = 0;
    // The backend's own object (a GL texture name), for the host.
    virtual void* nativeHandle() const = 0;
    // Bytes the allocation takes, as the backend estimates them.
    virtual std::uint64_t allocatedBytes() const = 0;
    // Layers of an array texture; a plain texture has one.
    virtual std::uint32_t layers() const { return 1; }
    virtual bool layered() const { return false; }
};

enum class BufferUsage : std::uint8_t {
    Vertex,
};

class Buffer {
public:
    virtual ~Buffer() = default;
    virtual const std::string& label() const = 0;
    virtual std::uint64_t size() const = 0;
    // Frees the storage now; later writes and draws that use it are validation errors.
    virtual void destroy() = 0;
    virtual bool destroyed() const = 0;
};

struct SamplerDescriptor {
    std::string label;
    bool clampToEdge = true;
    bool linearMagnification = true;
    bool linearMinification = true;
    bool linearMipmaps = false;
    float lodMinClamp = 0;
    float lodMaxClamp = 32;
    std::uint16_t maxAnisotropy = 1;
};

class Sampler {
public:
    virtual ~Sampler() = default;
    virtual const SamplerDescriptor& descriptor() const = 0;
};

// One texture at binding 0 and one filtering sampler at binding 1, both for the fragment stage.
class BindGroupLayout {
public:
    virtual ~BindGroupLayout() = default;
    virtual const std::string& label() const = 0;
};

class BindGroup {
public:
    virtual ~BindGroup() = default;
    // The texture bound and the layer drawn from it: draws of one texture go in one batch.
    virtual const Texture* texture() const { return nullptr; }
    virtual std::uint32_t layer() const { return 0; }
    // The picture's size in the top-left corner of its layer; none when it fills the texture.
    virtual Extent picture() const { return {}; }
};

// GLSL 330 core text of the two stages.
struct ShaderSource {
    std::string vertex;
    std::string fragment;
};

class ShaderModule {
public:
    virtual ~ShaderModule() = default;
    virtual const std::string& label() const = 0;
};

enum class BlendFactor : std::uint8_t {
    Zero,
    One,
    OneMinusSourceAlpha,
};

struct BlendComponent {
    BlendFactor source = BlendFactor::One;
    BlendFactor destination = BlendFactor::Zero;
    bool operator==(const BlendComponent&) const = default;
};

// How vertex buffer 1 steps: one record per instance, or one per quad (six vertices of buffer
// 0, from offset 0), so that one draw covers many quads, each with its own record.
enum class ShapeStep : std::uint8_t {
    Instance,
    Quad,
};

struct PipelineDescriptor {
    std::string label;
    ShapeStep shapes = ShapeStep::Instance;
    const ShaderModule* module = nullptr;
    const BindGroupLayout* layout = nullptr;
    BlendComponent color;
    BlendComponent alpha;
    TextureFormat targetFormat = TextureFormat::Bgra8Unorm;
};

class Pipeline {
public:
    virtual ~Pipeline() = default;
    virtual const PipelineDescriptor& descriptor() const = 0;
};

// What one render pass records. Vertex buffer 0 steps per vertex with 32-byte records, buffer 1
// per instance with 32-byte records or, as the pipeline says, per quad with 48-byte ones.
class RenderPass {
public:
    virtual ~RenderPass() = default;
    virtual void setPipeline(const Pipeline& pipeline) = 0;
    virtual void setBindGroup(const BindGroup& group) = 0;
    virtual void setVertexBuffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset) = 0;
    virtual void setScissorRect(PixelRect rect) = 0;
    virtual void draw(std::uint32_t vertexCount, std::uint32_t instanceCount, std::uint32_t firstVertex,
        std::uint32_t firstInstance) = 0;
    virtual void end() = 0;
};

struct RenderPassDescriptor {
    Texture* target = nullptr;
    // Cleared to this colour when given, else loaded.
    std::optional<Color> clear;
};

// A surface over the host's presentation layer. acquire() hands out the next drawable of
// the configured size, or none when the platform refuses one.
class Surface {
public:
    struct Capabilities {
        std::vector<TextureFormat> formats;
        std::vector<CompositeAlphaMode> alphaModes;
    };
    virtual ~Surface() = default;
    virtual Capabilities capabilities() const = 0;
    virtual void configure(Extent size) = 0;
    virtual Extent configured() const = 0;
    virtual std::shared_ptr<Texture> acquire() = 0;
    // Shows the drawable last acquired in the layer.
    virtual void present() = 0;
};

class Queue {
public:
    virtual ~Queue() = default;
    virtual void writeBuffer(Buffer& buffer, std::uint64_t offset, std::span<const std::byte> data) = 0;
    // Rows of bytesPerRow bytes, top row first, into the region of the texture.
    virtual void writeTexture(Texture& texture, PixelRect region, std::span<const std::byte> data,
        std::uint32_t bytesPerRow) = 0;
    // The same into one layer of an array texture; a backend without them writes layer 0 only.
    virtual void writeTextureLayer(Texture& texture, std::uint32_t layer, PixelRect region,
        std::span<const std::byte> data, std::uint32_t bytesPerRow)
    {
        if (layer == 0)
            writeTexture(texture, region, data, bytesPerRow);
    }
    // Gives an array texture `layers` layers, keeping what its present layers hold; false when
    // the storage could not be made (the texture then stays as it was).
    virtual bool growTextureArray(Texture&, std::uint32_t) { return false; }
    // Ends the work recorded since the last submit; `done` runs from poll() once the GPU
    // finished it.
    virtual void submit(std::function<void()> done) = 0;
    // Runs the callbacks of finished submissions and reports errors the backend noticed.
    virtual void poll() = 0;
    // Waits, without a time limit, until every submitted command has finished.
    virtual std::expected<void, gpu::GpuError> waitIdle() = 0;
    // Waits until the oldest submission still pending has finished, then runs the callbacks
    // of every finished one.
    virtual std::expected<void, gpu::GpuError> waitOldest() { return waitIdle(); }
    // The backend's own queue object, for the host.
    virtual void* nativeHandle() const = 0;
};

enum class DeviceLostReason : std::uint8_t {
    Unknown,
    Destroyed,
};

struct DeviceDescriptor {
    std::string label;
    Limits requiredLimits;
};

class Device {
public:
    using ErrorHandler = std::function<void(const std::string& message)>;
    using LostCallback = std::function<void(DeviceLostReason reason, const std::string& message)>;

    virtual ~Device() = default;
    virtual Backend backend() const = 0;
    virtual const Limits& limits() const = 0;
    // The backend's own device object (for OpenGL the host's context); none when the backend has none.
    virtual void* nativeDevice() const = 0;
    virtual Queue& queue() = 0;

    virtual void setUncapturedErrorHandler(ErrorHandler handler) = 0;
    virtual void setDeviceLostCallback(LostCallback callback) = 0;

    virtual std::shared_ptr<Buffer> createBuffer(const std::string& label, std::uint64_t size, BufferUsage usage) = 0;
    virtual std::shared_ptr<Texture> createTexture(const std::string& label, Extent size, TextureFormat format) = 0;
    // An array of `layers` textures of one size, or none where the backend has no array textures.
    virtual std::shared_ptr<Texture> createTextureArray(const std::string&, Extent, std::uint32_t, TextureFormat)
    {
        return nullptr;
    }
    // Most layers an array texture may have; 0 without array textures.
    virtual std::uint32_t maxTextureLayers() const { return 0; }
    virtual std::shared_ptr<Sampler> createSampler(const SamplerDescriptor& descriptor) = 0;
    virtual std::shared_ptr<BindGroupLayout> createBindGroupLayout(const std::string& label) = 0;
    virtual std::shared_ptr<BindGroup> createBindGroup(const BindGroupLayout& layout, std::shared_ptr<Texture> texture,
        std::shared_ptr<Sampler> sampler) = 0;
    // A picture of `picture` texels in the top-left corner of one layer of an array texture;
    // none where the backend has no array textures.
    virtual std::shared_ptr<BindGroup> createLayerBindGroup(const BindGroupLayout&, std::shared_ptr<Texture>,
        std::shared_ptr<Sampler>, std::uint32_t, Extent)
    {
        return nullptr;
    }
    virtual std::shared_ptr<ShaderModule> createShaderModule(const std::string& label, const ShaderSource& source) = 0;
    virtual std::shared_ptr<Pipeline> createPipeline(const PipelineDescriptor& descriptor) = 0;
    virtual std::unique_ptr<RenderPass> beginRenderPass(const RenderPassDescriptor& descriptor) = 0;
};

class Adapter {
public:
    virtual ~Adapter() = default;
    virtual const Limits& limits() const = 0;
    virtual std::expected<std::unique_ptr<Device>, gpu::GpuError> requestDevice(const DeviceDescriptor& descriptor) = 0;
};

class Instance {
public:
    virtual ~Instance() = default;
    virtual std::expected<std::unique_ptr<Surface>, gpu::GpuError> createSurface(void* layer) = 0;
    virtual std::expected<std::unique_ptr<Adapter>, gpu::GpuError> requestAdapter(const Surface& compatible) = 0;
};

} // namespace plenix::gpu
