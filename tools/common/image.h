// Minimal RGBA canvas shared by the asset generators.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn_tools {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool opaque() const { return a >= 128; }
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Parses "#rrggbb" or "#rrggbbaa"; throws std::runtime_error on anything else.
Rgba parseHexColor(const std::string& text);

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;

    Canvas() = default;
    Canvas(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h)) {}

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    Rgba& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    const Rgba& at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    void set(int x, int y, Rgba c)
    {
        if (inside(x, y)) at(x, y) = c;
    }
    // Nearest-neighbour enlargement by a whole factor.
    Canvas scaled(int factor) const;
};

// Writes an 8-bit RGBA PNG (alpha snapped to 0 or 255); throws on failure.
void savePng(const Canvas& canvas, const std::string& path);
// Reads any picture SDL2_image decodes, converted to RGBA; throws on failure.
Canvas loadPng(const std::string& path);

} // namespace vorn_tools
