// Cost of the sprite batches: filling them with textured quads on the CPU, compared with a plain
// memcpy of the same bytes, and drawing them on the software GL driver.
// Needs an X display with GLX (run it under Xvfb, as the tests do).
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <vector>

#include "bench_scene.h"
#include "zeph/render_gl2/orthographic_camera.h"

using namespace zeph;

namespace {

using bench::Scene;
using bench::scene;

constexpr int nTextures = Scene::nTextures;
constexpr size_t quadVertexBytes = 4 * sizeof(SpriteVertex); // 192
constexpr size_t quadIndexBytes = 6 * sizeof(GLuint);        // 24

// The vertices of n small quads spread over the view, prepared before timing.
std::vector<SpriteVertex> makeQuads(size_t n)
{
    std::vector<SpriteVertex> v;
    v.reserve(4 * n);
    for (size_t i = 0; i < n; ++i) {
        const float x = float(i % 250), y = float((i / 250) % 250), z = float(i % 7) / 8.f;
        const Vector4 c(1.f, 1.f, 1.f, 1.f);
        v.emplace_back(Vector4(x, y, z, 1), c, Vector2(0, 1));
        v.emplace_back(Vector4(x + 2, y, z, 1), c, Vector2(1, 1));
        v.emplace_back(Vector4(x + 2, y + 2, z, 1), c, Vector2(1, 0));
        v.emplace_back(Vector4(x, y + 2, z, 1), c, Vector2(0, 0));
    }
    return v;
}

// What the sprite pass does per quad: find the batch, append 4 vertices and 6 indices.
// Textures alternate from quad to quad, so consecutive quads never share a batch.
void fillBatches(Renderer& r, const std::deque<Texture>& textures, const std::vector<SpriteVertex>& quads)
{
    const ProgramObject* program = r.spriteShader().program;
    const VertexFormat* format = &r.spriteFormat();
    const size_t n = quads.size() / 4;
    for (size_t i = 0; i < n; ++i) {
        VertexBuffer& b = r.batchBuffer(program, &textures[i % nTextures], format);
        const GLuint base = b.vertexCount();
        for (int k = 0; k < 4; ++k) b.addVertex(quads[4 * i + k]);
        b.addIndex(base);
        b.addIndex(base + 1);
        b.addIndex(base + 2);
        b.addIndex(base + 2);
        b.addIndex(base + 3);
        b.addIndex(base);
    }
}

void BM_FillBatches(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no GL context (is DISPLAY set?)");
        return;
    }
    const size_t n = size_t(state.range(0));
    const std::vector<SpriteVertex> quads = makeQuads(n);
    std::vector<GLuint> indices;
    indices.reserve(6 * n);
    for (size_t i = 0; i < n; ++i)
        for (GLuint k : {0u, 1u, 2u, 2u, 3u, 0u}) indices.push_back(GLuint(4 * i) + k);
    std::vector<uint8_t> copyVertices(n * quadVertexBytes), copyIndices(n * quadIndexBytes);

    // Warm up once so that the batches' storage has reached its steady capacity.
    s.renderer->clearBatches();
    fillBatches(*s.renderer, s.textures, quads);

    using Clock = std::chrono::steady_clock;
    double fillSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        s.renderer->clearBatches();
        fillBatches(*s.renderer, s.textures, quads);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        // The baseline: the same 192 + 24 bytes per quad, copied with memcpy.
        const uint8_t* srcV = reinterpret_cast<const uint8_t*>(quads.data());
        const uint8_t* srcI = reinterpret_cast<const uint8_t*>(indices.data());
        for (size_t i = 0; i < n; ++i) {
            std::memcpy(&copyVertices[i * quadVertexBytes], srcV + i * quadVertexBytes, quadVertexBytes);
            std::memcpy(&copyIndices[i * quadIndexBytes], srcI + i * quadIndexBytes, quadIndexBytes);
        }
        benchmark::DoNotOptimize(copyVertices.data());
        benchmark::DoNotOptimize(copyIndices.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double fill = std::chrono::duration<double>(t1 - t0).count();
        fillSeconds += fill;
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(fill);
    }
    const double quadsDone = double(n) * double(state.iterations());
    state.counters["ns_per_quad"] = 1e9 * fillSeconds / quadsDone;
    state.counters["memcpy_ns_per_quad"] = 1e9 * copySeconds / quadsDone;
    // Must stay below 3.
    state.counters["ratio_to_memcpy"] = fillSeconds / copySeconds;
    state.SetItemsProcessed(int64_t(quadsDone));
}
BENCHMARK(BM_FillBatches)->Arg(1000)->Arg(100000)->UseManualTime();

void BM_RenderBatches(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no GL context (is DISPLAY set?)");
        return;
    }
    const size_t n = size_t(state.range(0));
    const std::vector<SpriteVertex> quads = makeQuads(n);
    s.renderer->clearBatches();
    fillBatches(*s.renderer, s.textures, quads);

    OrthographicCamera camera;
    camera.setViewBox(Box3(Vector3(0, 0, -1), Vector3(256, 256, 1)));
    s.renderer->useSpriteProgram(camera.transform());
    glViewport(0, 0, 256, 256);

    using Clock = std::chrono::steady_clock;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        s.renderer->renderBatches();
        glFinish(); // the software driver draws on its own threads
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error while drawing");
    const double quadsDone = double(n) * double(state.iterations());
    state.counters["ns_per_quad"] = 1e9 * seconds / quadsDone;
    state.SetItemsProcessed(int64_t(quadsDone));
}
BENCHMARK(BM_RenderBatches)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
