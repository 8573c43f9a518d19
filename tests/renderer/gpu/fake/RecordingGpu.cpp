/*
 * Implements the GPU interfaces without a GPU: the objects remember how they were made, and the
 * work asked of them is written to one shared Recording. Creation runs from the instance to a
 * surface and an adapter, from the adapter to a device, and from the device to its queue,
 * resources and render passes. The classes that log or can be made to fail hold the same
 * Recording, so a test can steer them and read results while the renderer owns the objects.
 * Completion callbacks wait in the Recording until the queue is polled or a wait for idle
 * succeeds.
 */
#include "RecordingGpu.h"

#include <algorithm>

namespace plenix::gpu::fake {

namespace {

// Holds a size and a format but no pixels. Bytes written to a texture are found in the Recording's
// texture writes instead.
class FakeTexture final : public Texture {
public:
    FakeTexture(Extent size, TextureFormat format)
        : m_size(size)
        , m_format(format)
    {
    }
    Extent size() const override { return m_size; }
    TextureFormat format() const override { return m_format; }
    // The object's own address serves as the handle, so two live textures never share one. The
    // cast is needed because the method is const and the handle is not.
    void* nativeHandle() const override { return const_cast<FakeTexture*>(this); }
    // Counts four bytes per pixel for every format. The width is widened first so that the product
    // is computed in 64 bits: 32768 by 32768 gives 4294967296, which 32 bits cannot hold.
    std::uint64_t allocatedBytes() const override { return std::uint64_t {m_size.width} * m_size.height * 4; }

private:
    Extent m_size;
    TextureFormat m_format;
};

class FakeBuffer final : public Buffer {
public:
    FakeBuffer(std::string label, std::uint64_t size)
        : m_label(std::move(label))
        , m_size(size)
    {
    }
    const std::string& label() const override { return m_label; }
    std::uint64_t size() const override { return m_size; }
    // Only sets the flag. The object stays readable, so a test can still ask for its label and
    // whether it was destroyed.
    void destroy() override { m_destroyed = true; }
    bool destroyed() const override { return m_destroyed; }

private:
    std::string m_label;
    std::uint64_t m_size;
    bool m_destroyed = false;
};

class FakeSampler final : public Sampler {
public:
    explicit FakeSampler(SamplerDescriptor descriptor)
        : m_descriptor(std::move(descriptor))
    {
    }
    const SamplerDescriptor& descriptor() const override { return m_descriptor; }

private:
    SamplerDescriptor m_descriptor;
};

class FakeLayout final : public BindGroupLayout {
public:
    explicit FakeLayout(std::string label)
        : m_label(std::move(label))
    {
    }
    const std::string& label() const override { return m_label; }

private:
    std::string m_label;
};

// Keeps nothing of what it was made from, which is why a pass can log only that a bind group was
// set, not which one.
class FakeBindGroup final : public BindGroup { };

class FakeModule final : public ShaderModule {
public:
    explicit FakeModule(std::string label)
        : m_label(std::move(label))
    {
    }
    const std::string& label() const override { return m_label; }

private:
    std::string m_label;
};

// Keeps the whole descriptor, because a pass takes the label for its log line from it.
class FakePipeline final : public Pipeline {
public:
    explicit FakePipeline(PipelineDescriptor descriptor)
        : m_descriptor(std::move(descriptor))
    {
    }
    const PipelineDescriptor& descriptor() const override { return m_descriptor; }

private:
    PipelineDescriptor m_descriptor;
};

// Passes and the queue append to the same list of calls, so the order between drawing, uploads and
// submissions can be checked.
class FakePass final : public RenderPass {
public:
    explicit FakePass(std::shared_ptr<Recording> recording)
        : m_recording(std::move(recording))
    {
    }
    void setPipeline(const Pipeline& pipeline) override { log("setPipeline " + pipeline.descriptor().label); }
    void setBindGroup(const BindGroup&) override { log("setBindGroup"); }
    // Logs slot, label and offset in that order, so slot 0 with a buffer labelled quads at offset
    // 64 reads "setVertexBuffer 0 quads 64".
    void setVertexBuffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset) override
    {
        log("setVertexBuffer " + std::to_string(slot) + " " + buffer.label() + " " + std::to_string(offset));
    }
    void setScissorRect(PixelRect rect) override
    {
        log("setScissorRect " + std::to_string(rect.x) + " " + std::to_string(rect.y) + " " + std::to_string(rect.width)
            + " " + std::to_string(rect.height));
    }
    // The numbers keep the parameter order: six vertices and two instances, both from the start,
    // read "draw 6 2 0 0".
    void draw(std::uint32_t vertexCount, std::uint32_t instanceCount, std::uint32_t firstVertex,
        std::uint32_t firstInstance) override
    {
        log("draw " + std::to_string(vertexCount) + " " + std::to_string(instanceCount) + " "
            + std::to_string(firstVertex) + " " + std::to_string(firstInstance));
    }
    // Logged only when called. Destroying a pass adds no line, so a missing end shows in the
    // recording.
    void end() override { log("end"); }

private:
    void log(std::string call) { m_recording->calls.push_back(std::move(call)); }
    std::shared_ptr<Recording> m_recording;
};

class FakeQueue final : public Queue {
public:
    explicit FakeQueue(std::shared_ptr<Recording> recording)
        : m_recording(std::move(recording))
    {
    }
    // The log line has the offset and the number of bytes. The bytes themselves are not kept.
    void writeBuffer(Buffer& buffer, std::uint64_t offset, std::span<const std::byte> data) override
    {
        m_recording->calls.push_back(
            "writeBuffer " + buffer.label() + " " + std::to_string(offset) + " " + std::to_string(data.size()));
    }
    // The log line has only the size of the region. Its position, the row stride and the data go
    // to the separate list of texture writes.
    void writeTexture(Texture&, PixelRect region, std::span<const std::byte> data, std::uint32_t bytesPerRow) override
    {
        m_recording->calls.push_back(
            "writeTexture " + std::to_string(region.width) + "x" + std::to_string(region.height));
        // The span only borrows the caller's memory, so the bytes are copied for reading after the
        // call.
        m_recording->textureWrites.push_back({region, bytesPerRow, std::vector<std::byte>(data.begin(), data.end())});
    }
    // Does not run the callback, so the work counts as unfinished until a poll. An empty callback
    // is stored as well, which keeps one pending entry for each submission. Numbering starts at 1
    // on each queue.
    Submission submit(std::function<void()> done) override
    {
        m_recording->calls.push_back("submit");
        m_recording->pendingSubmissions.push_back(std::move(done));
        return ++m_submitted;
    }
    void poll() override
    {
        // The list is taken out before any callback runs. A callback that submits again then adds
        // to the emptied list, which neither disturbs the loop nor runs within the same poll.
        auto pending = std::move(m_recording->pendingSubmissions);
        // A vector that was moved from has no guaranteed content, so it is emptied explicitly.
        m_recording->pendingSubmissions.clear();
        for (auto& done : pending) {
            if (done)
                done();
        }
    }
    // Counts each attempt, including those that fail. On failure the pending callbacks stay
    // queued, and the error persists until the test resets it. On success they have run by the
    // time this returns.
    std::expected<void, gpu::GpuError> waitIdle() override
    {
        ++m_recording->waits;
        if (m_recording->waitError)
            return std::unexpected(GpuError {GpuFailure::backend, *m_recording->waitError});
        poll();
        return {};
    }
    void* nativeHandle() const override { return m_recording.get(); }

private:
    std::shared_ptr<Recording> m_recording;
    Submission m_submitted = 0;
};

class FakeDevice final : public Device {
public:
    FakeDevice(std::shared_ptr<Recording> recording, Limits limits)
        : m_recording(std::move(recording))
        , m_limits(limits)
        , m_queue(m_recording)
    {
    }
    Backend backend() const override { return m_recording->backend; }
    const Limits& limits() const override { return m_limits; }
    void* nativeDevice() const override { return m_recording.get(); }
    Queue& queue() override { return m_queue; }
    // The handlers are kept in the Recording, not in the device, so that a test can raise an error
    // or lose the device through the object it already holds.
    void setUncapturedErrorHandler(ErrorHandler handler) override { m_recording->onError = std::move(handler); }
    void setDeviceLostCallback(LostCallback callback) override { m_recording->onLost = std::move(callback); }

    std::shared_ptr<Buffer> createBuffer(const std::string& label, std::uint64_t size, BufferUsage) override
    {
        m_recording->buffers.emplace_back(label, size);
        auto buffer = std::make_shared<FakeBuffer>(label, size);
        // The Recording shares ownership, so a buffer can still be checked after the renderer has
        // let go of it.
        m_recording->bufferObjects.push_back(buffer);
        return buffer;
    }
    std::shared_ptr<Texture> createTexture(const std::string& label, Extent size, TextureFormat format) override
    {
        // Logged before the refusal is decided, so attempts that fail are counted too.
        m_recording->calls.push_back("createTexture " + label);
        // An unset refusal matches no label. The error handler runs inside this call, before the
        // caller sees the null result.
        if (m_recording->refuseTexture == label) {
            m_recording->raiseError("GL_OUT_OF_MEMORY in texture \"" + label + "\"");
            return nullptr;
        }
        return std::make_shared<FakeTexture>(size, format);
    }
    std::shared_ptr<Sampler> createSampler(const SamplerDescriptor& descriptor) override
    {
        m_recording->samplers.push_back(descriptor);
        return std::make_shared<FakeSampler>(descriptor);
    }
    std::shared_ptr<BindGroupLayout> createBindGroupLayout(const std::string& label) override
    {
        m_recording->layouts.push_back(label);
        return std::make_shared<FakeLayout>(label);
    }
    std::shared_ptr<BindGroup> createBindGroup(const BindGroupLayout&, std::shared_ptr<Texture>,
        std::shared_ptr<Sampler>) override
    {
        return std::make_shared<FakeBindGroup>();
    }
    std::shared_ptr<ShaderModule> createShaderModule(const std::string& label, const ShaderSource&) override
    {
        m_recording->modules.push_back(label);
        return std::make_shared<FakeModule>(label);
    }
    std::shared_ptr<Pipeline> createPipeline(const PipelineDescriptor& descriptor) override
    {
        m_recording->pipelines.push_back(descriptor);
        return std::make_shared<FakePipeline>(descriptor);
    }
    std::unique_ptr<RenderPass> beginRenderPass(const RenderPassDescriptor&) override
    {
        m_recording->calls.push_back("beginRenderPass");
        return std::make_unique<FakePass>(m_recording);
    }

private:
    // Must stay declared before the queue. Members are initialised in declaration order, and the
    // queue copies this pointer because the constructor's parameter has already been moved from.
    std::shared_ptr<Recording> m_recording;
    Limits m_limits;
    FakeQueue m_queue;
};

class FakeSurface final : public Surface {
public:
    FakeSurface(std::shared_ptr<Recording> recording)
        : m_recording(std::move(recording))
    {
    }
    Capabilities capabilities() const override { return m_recording->capabilities; }
    // Accepts any size, including zero. A size that cannot be drawn to shows up when a drawable is
    // acquired.
    void configure(Extent size) override
    {
        m_size = size;
        m_recording->calls.push_back("configure " + std::to_string(size.width) + "x" + std::to_string(size.height));
    }
    Extent configured() const override { return m_size; }
    // Hands out a new texture each time, with a fixed format that does not follow the
    // capabilities. Refusals return null and leave no log line.
    std::shared_ptr<Texture> acquire() override
    {
        if (m_size.width == 0 || m_size.height == 0)
            return nullptr;
        // The limit itself is still accepted: with 4096, a surface of 4096 by 100 gets a drawable
        // and one of 4097 by 100 does not.
        if (m_recording->refuseAbove && std::max(m_size.width, m_size.height) > *m_recording->refuseAbove)
            return nullptr;
        return std::make_shared<FakeTexture>(m_size, TextureFormat::Bgra8Unorm);
    }
    void present() override { m_recording->calls.push_back("present"); }

private:
    std::shared_ptr<Recording> m_recording;
    Extent m_size;
};

class FakeAdapter final : public Adapter {
public:
    explicit FakeAdapter(std::shared_ptr<Recording> recording)
        : m_recording(std::move(recording))
    {
    }
    const Limits& limits() const override { return m_recording->adapterLimits; }
    // A set error returns before anything is recorded. Otherwise the device reports exactly the
    // limits that were requested, and the adapter's limits play no part.
    std::expected<std::unique_ptr<Device>, gpu::GpuError> requestDevice(const DeviceDescriptor& descriptor) override
    {
        if (m_recording->deviceError)
            return std::unexpected(GpuError {GpuFailure::backend, *m_recording->deviceError});
        m_recording->deviceLabel = descriptor.label;
        m_recording->requestedLimits = descriptor.requiredLimits;
        return std::make_unique<FakeDevice>(m_recording, descriptor.requiredLimits);
    }

private:
    std::shared_ptr<Recording> m_recording;
};

class FakeInstance final : public Instance {
public:
    explicit FakeInstance(std::shared_ptr<Recording> recording)
        : m_recording(std::move(recording))
    {
    }
    // The layer must be null or a terminated C string, since its text is stored as the surface's
    // name. Null is stored as an empty string. A failed creation is not recorded.
    std::expected<std::unique_ptr<Surface>, gpu::GpuError> createSurface(void* layer) override
    {
        if (m_recording->surfaceError)
            return std::unexpected(GpuError {GpuFailure::backend, *m_recording->surfaceError});
        m_recording->surfaces.push_back(layer != nullptr ? static_cast<const char*>(layer) : "");
        return std::make_unique<FakeSurface>(m_recording);
    }
    std::expected<std::unique_ptr<Adapter>, gpu::GpuError> requestAdapter(const Surface&) override
    {
        if (m_recording->adapterError)
            return std::unexpected(GpuError {GpuFailure::backend, *m_recording->adapterError});
        return std::make_unique<FakeAdapter>(m_recording);
    }

private:
    std::shared_ptr<Recording> m_recording;
};

} // namespace

// The caller should keep its own copy of the shared pointer, since that is how it sets failures
// and reads the calls afterwards.
std::unique_ptr<Instance> makeRecordingInstance(std::shared_ptr<Recording> recording)
{
    return std::make_unique<FakeInstance>(std::move(recording));
}

} // namespace plenix::gpu::fake
