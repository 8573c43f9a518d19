// CPU time of one full draw (upkeep, composition, encoding, submission and presentation) of a
// board whose frames are all visible, after their previews have settled, with plain frames and
// with frames drawn as cards. Run under a display:
// `xvfb-run -a bench_renderer_draw`. The floor row draws as many textured quads in one instanced
// draw on the same context, with the instance data uploaded once and the same fence and flush: what
// drawing that many rectangles costs this GL at the least. Both rows draw into the same host
// framebuffer of the same size, clear it, and start each frame once the previous one finished.
#include "tests/renderer/gpu/GlTestContext.h"

#include "renderer/capi/plenix.h"
#include "renderer/gpu/Handle.h"
#include "renderer/gpu/Renderer.h"

#include <benchmark/benchmark.h>

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <cmath>
#include <memory>

namespace {

using plenix::gpu::testing::GlTestContext;

constexpr std::uint32_t viewWidth = 1600;
constexpr std::uint32_t viewHeight = 1000;

bool observeAll(void*, void*, uint8_t*)
{
    return true;
}

// Frames drawn as cards (shadows, shell, edge) when `carded`, as the browser's themes draw them.
void drawBoard(benchmark::State& state, bool carded)
{
    std::string error;
    GlTestContext* context = GlTestContext::shared(error);
    if (context == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto device = context->makeDevice(error);
    auto host = device->createTexture("host", {viewWidth, viewHeight}, plenix::gpu::TextureFormat::Bgra8Unorm);
    PlenixGlLayer layer = context->layer(context->framebufferOf(*host), viewWidth, viewHeight);
    PlenixRenderer* renderer = plenix_create(&layer, observeAll, nullptr);
    plenix::platform::FakeClock clock;
    plenix::renderer::fromHandle(renderer)->setClock(clock);

    const auto frames = static_cast<std::uint32_t>(state.range(0));
    PlenixScene* scene = plenix_scene_create(frames, false, 0, 1);
    // The grid is 25 frames of 900 units wide and 700 units per row: zoom out until all show.
    const double columns = std::min<double>(frames, 25);
    const double rows = std::ceil(frames / 25.0);
    const double zoom = std::max(0.02, std::min(viewWidth / (columns * 900 + 80), viewHeight / (rows * 700 + 80)));
    plenix_scene_restore_camera(scene, 0, 0, zoom);
    PlenixConfiguration configuration {};
    configuration.drawable_pixels[0] = viewWidth;
    configuration.drawable_pixels[1] = viewHeight;
    configuration.backing_scale = 1;
    configuration.connector_width = 2;
    configuration.connector_arrow = 8;
    if (carded) {
        auto& colors = configuration.web_frame_colors;
        colors.shell = {0.96, 0.96, 0.97, 1};
        colors.edge = {0, 0, 0, 0.12};
        colors.shadow = {0, 0, 0, 0.18};
        colors.ambient = {0, 0, 0, 0.08};
        colors.focus = {0.1, 0.5, 1, 1};
        colors.grip = {0.3, 0.3, 0.3, 1};
        colors.loading_fill = {0.9, 0.9, 0.9, 1};
        colors.loading_edge = {0.1, 0.5, 1, 1};
    }
    plenix_scene_submit(renderer, scene, &configuration);
    for (int i = 0; i < 200000 && plenix_needs_service(renderer); ++i) {
        plenix_draw(renderer);
        clock.advance(std::chrono::nanoseconds(1'000'000'000 / 120));
    }

    // As the floor does, each draw starts once the previous one's GPU work finished (a shown
    // board keeps one frame in flight), and every draw must make a frame: a draw skipped for
    // want of a free flight slot would time nothing.
    QOpenGLExtraFunctions& gl = *QOpenGLContext::currentContext()->extraFunctions();
    GLsync previous = nullptr;
    const PlenixStatistics before = plenix_statistics(renderer);
    const std::uint64_t renderedBefore = before.rendered;
    std::uint64_t draws = 0;
    for (auto _ : state) {
        if (previous != nullptr) {
            gl.glClientWaitSync(previous, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000);
            gl.glDeleteSync(previous);
        }
        plenix_scene_submit(renderer, scene, &configuration);
        if (!plenix_draw(renderer))
            state.SkipWithError("draw failed");
        previous = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        clock.advance(std::chrono::nanoseconds(1'000'000'000 / 120));
        ++draws;
    }
    if (previous != nullptr) {
        gl.glClientWaitSync(previous, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000);
        gl.glDeleteSync(previous);
    }
    const PlenixStatistics statistics = plenix_statistics(renderer);
    if (statistics.rendered - renderedBefore != draws)
        state.SkipWithError("a draw made no frame");
    state.counters["resident_previews"] = static_cast<double>(statistics.resident_previews);
    state.counters["rendered"] = static_cast<double>(statistics.rendered);
    // A settled board uploads, evicts and retires no preview while it is timed.
    state.counters["uploaded_bytes"] =
        static_cast<double>(statistics.preview_uploaded_bytes - before.preview_uploaded_bytes);
    state.counters["preview_changes"] = static_cast<double>(statistics.preview_evictions - before.preview_evictions
        + statistics.preview_superseded_retirements - before.preview_superseded_retirements);
    state.counters["missing"] = static_cast<double>(statistics.missing_previews);
    state.counters["queued"] = static_cast<double>(statistics.queued_previews);
    plenix_shutdown(renderer);
    plenix_destroy(renderer);
    plenix_scene_destroy(scene);
}

void FullDraw(benchmark::State& state)
{
    drawBoard(state, false);
}
BENCHMARK(FullDraw)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void FullDrawCarded(benchmark::State& state)
{
    drawBoard(state, true);
}
BENCHMARK(FullDrawCarded)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

GLuint compiled(QOpenGLExtraFunctions& gl, GLenum kind, const char* source)
{
    const GLuint shader = gl.glCreateShader(kind);
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

void FloorInstancedQuads(benchmark::State& state)
{
    std::string error;
    GlTestContext* context = GlTestContext::shared(error);
    if (context == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto device = context->makeDevice(error);
    auto host = device->createTexture("host", {viewWidth, viewHeight}, plenix::gpu::TextureFormat::Bgra8Unorm);
    const GLuint framebuffer = context->framebufferOf(*host);
    QOpenGLExtraFunctions& gl = *QOpenGLContext::currentContext()->extraFunctions();

    const GLuint vertex = compiled(gl, GL_VERTEX_SHADER,
        "#version 330 core\n"
        "layout(location = 0) in vec2 corner;\n"
        "layout(location = 1) in vec4 rect;\n"
        "uniform vec2 view;\n"
        "out vec2 uv;\n"
        "void main() { uv = corner; gl_Position = vec4((rect.xy + corner * rect.zw) / view * 2.0 - 1.0, 0.0, 1.0); "
        "}\n");
    const GLuint fragment = compiled(gl, GL_FRAGMENT_SHADER,
        "#version 330 core\n"
        "uniform sampler2D page;\n"
        "in vec2 uv;\n"
        "out vec4 colour;\n"
        "void main() { colour = texture(page, uv); }\n");
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, vertex);
    gl.glAttachShader(program, fragment);
    gl.glLinkProgram(program);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        state.SkipWithError("the floor's program does not link");
        return;
    }

    GLuint vertexArray = 0;
    GLuint buffers[2] = {};
    GLuint texture = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glGenBuffers(2, buffers);
    gl.glGenTextures(1, &texture);
    gl.glBindVertexArray(vertexArray);
    const float corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    gl.glEnableVertexAttribArray(1);
    gl.glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.glVertexAttribDivisor(1, 1);

    constexpr GLsizei side = 256;
    std::vector<std::uint8_t> pixels(side * side * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 37);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    // The same grid of quads as the board's frames, in pixels.
    const auto quads = static_cast<std::size_t>(state.range(0));
    const double columns = std::min<double>(double(quads), 25);
    const double rows = std::ceil(double(quads) / 25.0);
    const double zoom = std::max(0.02, std::min(viewWidth / (columns * 900 + 80), viewHeight / (rows * 700 + 80)));
    std::vector<float> instances;
    for (std::size_t i = 0; i < quads; ++i) {
        instances.push_back(float(double(i % 25) * 900 * zoom));
        instances.push_back(float(double(i / 25) * 700 * zoom));
        instances.push_back(float(800 * zoom));
        instances.push_back(float(600 * zoom));
    }

    gl.glUseProgram(program);
    gl.glUniform2f(gl.glGetUniformLocation(program, "view"), float(viewWidth), float(viewHeight));
    gl.glUniform1i(gl.glGetUniformLocation(program, "page"), 0);
    GLsync previous = nullptr;
    for (auto _ : state) {
        // One draw in flight, as a presented board keeps.
        if (previous != nullptr) {
            gl.glClientWaitSync(previous, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000);
            gl.glDeleteSync(previous);
        }
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glViewport(0, 0, viewWidth, viewHeight);
        gl.glClearColor(0.2f, 0.2f, 0.2f, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glUseProgram(program);
        gl.glBindVertexArray(vertexArray);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        const auto bytes = static_cast<GLsizeiptr>(instances.size() * sizeof(float));
        gl.glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
        gl.glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, instances.data());
        gl.glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(quads));
        previous = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        gl.glFlush();
    }
    if (previous != nullptr) {
        gl.glClientWaitSync(previous, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000);
        gl.glDeleteSync(previous);
    }
    if (gl.glGetError() != GL_NO_ERROR)
        state.SkipWithError("the floor's GL calls failed");
    gl.glBindVertexArray(0);
    gl.glUseProgram(0);
    gl.glDeleteTextures(1, &texture);
    gl.glDeleteBuffers(2, buffers);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteProgram(program);
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);
}
BENCHMARK(FloorInstancedQuads)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
