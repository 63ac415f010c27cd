// The floor the game's frames are measured against: a bare SDL2 + OpenGL program, linked like
// the game, that opens a window and each frame either only presents ("present") or redraws
// one full-window quad of a 640 x 360 picture scaled up by a whole number ("quad"), paced to
// 60 frames a second by sleeping to the next frame's time, as the game's loop is.
// Usage: bench_present_floor [present|quad] [width height [seconds]]; prints its CPU share of
// a core, its loop interval p99 and the time from its start to the first present. Like the
// game, it writes its frame intervals to the file VORN_FRAME_TIMES names, if any.
#include <GL/glew.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "cpu_seconds.h"
#include "frame_times.h"

namespace {

GLuint compile(GLenum type, const char* text)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

const char* const vertexText = "attribute vec2 corner;\n"
                               "varying vec2 texCoord;\n"
                               "void main() {\n"
                               "\ttexCoord = corner;\n"
                               "\tgl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
                               "}\n";
const char* const fragmentText = "uniform sampler2D picture;\n"
                                 "varying vec2 texCoord;\n"
                                 "void main() { gl_FragColor = texture2D(picture, texCoord); }\n";

} // namespace

int main(int argc, char** argv)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    const bool quad = argc < 2 || std::strcmp(argv[1], "present") != 0;
    const int width = argc > 3 ? std::atoi(argv[2]) : 1280, height = argc > 3 ? std::atoi(argv[3]) : 720;
    const double seconds = argc > 4 ? std::atof(argv[4]) : 10.0;

    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_Window* window = SDL_CreateWindow("vorn-floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                          height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!window || !SDL_GL_CreateContext(window) || glewInit() != GLEW_OK) return 1;
    SDL_GL_SetSwapInterval(0);

    // A 640 x 360 picture of stripes, nearest filtered so every texel is a whole block.
    std::vector<uint8_t> pixels(640 * 360 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const size_t x = (i / 4) % 640, y = (i / 4) / 640;
        pixels[i] = uint8_t(x), pixels[i + 1] = uint8_t(y), pixels[i + 2] = uint8_t(x ^ y), pixels[i + 3] = 255;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 640, 360, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, vertexText));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, fragmentText));
    glBindAttribLocation(program, 0, "corner");
    glLinkProgram(program);
    glUseProgram(program);
    const GLfloat corners[] = {0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 1.f};
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);

    const auto frame = std::chrono::nanoseconds(1000000000 / 60);
    const char* record = std::getenv("VORN_FRAME_TIMES");
    FrameTimes times(record ? record : "");
    double firstPresentMs = -1, cpuStart = 0;
    Clock::time_point next = Clock::now(), measuring;
    for (;;) {
        SDL_Event event;
        bool quit = false;
        while (SDL_PollEvent(&event)) quit = quit || event.type == SDL_QUIT;
        if (quit) break;
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        if (quad) {
            // The largest whole scale that fits, centred, black around it.
            const int scale = std::max(1, std::min(w / 640, h / 360));
            glViewport(0, 0, w, h);
            glClear(GL_COLOR_BUFFER_BIT);
            glViewport((w - 640 * scale) / 2, (h - 360 * scale) / 2, 640 * scale, 360 * scale);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        SDL_GL_SwapWindow(window);
        const Clock::time_point now = Clock::now();
        if (firstPresentMs < 0) {
            firstPresentMs = std::chrono::duration<double, std::milli>(now - started).count();
            measuring = now;
            cpuStart = cpuSeconds();
        }
        times.mark(uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count()));
        if (std::chrono::duration<double>(now - measuring).count() >= seconds) break;
        next += frame;
        if (next < now) next = now;
        std::this_thread::sleep_until(next);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - measuring).count();
    std::vector<uint64_t> intervals = times.intervalsNs();
    std::sort(intervals.begin(), intervals.end());
    const double p99 = intervals.empty() ? 0 : double(intervals[intervals.size() * 99 / 100]) / 1e6;
    if (record && *record && !times.write()) std::fprintf(stderr, "cannot write %s\n", record);
    std::printf("floor %s %dx%d: cpu %.1f %% of a core, loop interval p99 %.2f ms, first present %.1f ms\n",
                quad ? "quad" : "present", width, height, 100.0 * (cpuSeconds() - cpuStart) / wall, p99,
                firstPresentMs);
    SDL_Quit();
    return 0;
}
