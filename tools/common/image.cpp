/*
 * Parses hex colours, enlarges canvases and carries pixels between Canvas and PNG files by way of
 * SDL surfaces. Saving and loading use the same 32-bit byte order, so a pixel is four bytes copied
 * in r, g, b, a order. Alpha is kept as read when loading but snapped when saving, and every
 * failure is thrown as std::runtime_error.
 */
#include "image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <stdexcept>

namespace vorn_tools {

Rgba parseHexColor(const std::string& text)
{
    auto bad = [&] { return std::runtime_error("bad colour \"" + text + "\""); };
    if (text.size() != 7 && text.size() != 9) throw bad();
    if (text[0] != '#') throw bad();
    // Alpha starts at 255, so "#rrggbb" gives an opaque colour.
    uint8_t v[4] = {0, 0, 0, 255};
    // i counts the digits after '#', hence the reads at i + 1 and i + 2. Seven characters give i =
    // 0, 2, 4 and nine also give 6; "1a" becomes 1 * 16 + 10 = 26 in v[i / 2].
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        int n = 0;
        for (int k = 1; k <= 2; ++k) {
            char c = text[i + size_t(k)];
            n *= 16;
            if (c >= '0' && c <= '9')
                n += c - '0';
            else if (c >= 'a' && c <= 'f')
                n += c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                n += c - 'A' + 10;
            else
                throw bad();
        }
        v[i / 2] = uint8_t(n);
    }
    return {v[0], v[1], v[2], v[3]};
}

Canvas Canvas::scaled(int factor) const
{
    Canvas out(width * factor, height * factor);
    // Integer division repeats each source pixel: with factor 3, columns 0 to 2 read column 0 and
    // column 3 reads column 1.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.at(x, y) = at(x / factor, y / factor);
    return out;
}

void savePng(const Canvas& canvas, const std::string& path)
{
    // ABGR8888 keeps the bytes in memory as red, green, blue, alpha: the layout the game accepts.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, canvas.width, canvas.height, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!surface) throw std::runtime_error(std::string("SDL_CreateRGBSurface: ") + SDL_GetError());
    for (int y = 0; y < canvas.height; ++y) {
        // Rows are found by pitch, not width * 4, since SDL may pad them.
        auto* row = static_cast<uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch);
        for (int x = 0; x < canvas.width; ++x) {
            Rgba c = canvas.at(x, y);
            uint8_t px[4] = {c.r, c.g, c.b, uint8_t(c.opaque() ? 255 : 0)};
            // Alpha 127 becomes 0 and 128 becomes 255. Transparent pixels are written as plain
            // zeros, so their hidden colour does not reach the file.
            if (!c.opaque()) px[0] = px[1] = px[2] = 0;
            std::memcpy(row + size_t(x) * 4, px, 4);
        }
    }
    int rc = IMG_SavePNG(surface, path.c_str());
    // Freed before the result is checked, so the throw does not leak the surface.
    SDL_FreeSurface(surface);
    if (rc != 0) throw std::runtime_error("cannot write " + path + ": " + IMG_GetError());
}

Canvas loadPng(const std::string& path)
{
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) throw std::runtime_error("cannot read " + path + ": " + IMG_GetError());
    // The conversion makes a new surface, so the loaded one can be freed at once, whether or not
    // this succeeded.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) throw std::runtime_error("cannot convert " + path + ": " + SDL_GetError());
    Canvas out(rgba->w, rgba->h);
    for (int y = 0; y < rgba->h; ++y) {
        auto* row = static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch);
        for (int x = 0; x < rgba->w; ++x) {
            const uint8_t* p = row + size_t(x) * 4;
            out.at(x, y) = {p[0], p[1], p[2], p[3]};
        }
    }
    SDL_FreeSurface(rgba);
    return out;
}

} // namespace vorn_tools
