#include "zeph/utils/image_loader.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zeph/utils/mipmap.h"

namespace zeph {

namespace {

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

enum class Kind { Unknown, Png, Jpeg, Tiff, Webp, Qoi, Pnm, Pcx };

struct Header {
    Kind kind = Kind::Unknown;
    std::uint32_t width = 0, height = 0;
    bool sized = false; // the size could be read
};

std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | p[1]; }
std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t(p[1]) << 8 | p[0]; }
std::uint32_t be32(const std::uint8_t* p) { return be16(p) << 16 | be16(p + 2); }
std::uint32_t le32(const std::uint8_t* p) { return le16(p + 2) << 16 | le16(p); }
std::uint32_t le24(const std::uint8_t* p) { return std::uint32_t(p[2]) << 16 | le16(p); }

// Reads `n` bytes at `offset`; false when the file is shorter.
bool readAt(SDL_RWops* src, Sint64 offset, void* out, size_t n)
{
    return SDL_RWseek(src, offset, RW_SEEK_SET) == offset && SDL_RWread(src, out, 1, n) == n;
}

void sizeJpeg(SDL_RWops* src, Header& h)
{
    // Segments from the start-of-image marker up to the first start-of-frame.
    Sint64 at = 2;
    std::uint8_t m[9];
    for (int segments = 0; segments < 4096 && readAt(src, at, m, 4); ++segments) {
        if (m[0] != 0xFF) return;
        if (m[1] == 0xFF) {
            ++at; // fill byte
            continue;
        }
        const std::uint8_t marker = m[1];
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (!readAt(src, at + 4, m, 5)) return;
            h.height = be16(m + 1);
            h.width = be16(m + 3);
            h.sized = true;
            return;
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return; // no frame before the data
        at += 2 + be16(m + 2);
    }
}

void sizeTiff(SDL_RWops* src, Header& h, bool little)
{
    auto u16 = [&](const std::uint8_t* p) { return little ? le16(p) : be16(p); };
    auto u32 = [&](const std::uint8_t* p) { return little ? le32(p) : be32(p); };
    std::uint8_t b[12];
    if (!readAt(src, 4, b, 4)) return;
    const Sint64 ifd = u32(b);
    if (!readAt(src, ifd, b, 2)) return;
    const unsigned count = u16(b);
    bool haveW = false, haveH = false;
    for (unsigned i = 0; i < count && readAt(src, ifd + 2 + 12 * Sint64(i), b, 12); ++i) {
        const unsigned tag = u16(b), type = u16(b + 2);
        if (tag != 256 && tag != 257) continue;
        const std::uint32_t value = type == 3 ? u16(b + 8) : type == 4 ? u32(b + 8) : 0;
        if (tag == 256) h.width = value, haveW = true;
        else h.height = value, haveH = true;
    }
    h.sized = haveW && haveH;
}

void sizeWebp(SDL_RWops* src, Header& h)
{
    std::uint8_t b[30];
    if (!readAt(src, 0, b, sizeof b)) return;
    if (std::memcmp(b + 12, "VP8 ", 4) == 0 && b[23] == 0x9D && b[24] == 0x01 && b[25] == 0x2A) {
        h.width = le16(b + 26) & 0x3FFF;
        h.height = le16(b + 28) & 0x3FFF;
        h.sized = true;
    } else if (std::memcmp(b + 12, "VP8L", 4) == 0 && b[20] == 0x2F) {
        const std::uint32_t bits = le32(b + 21);
        h.width = (bits & 0x3FFF) + 1;
        h.height = ((bits >> 14) & 0x3FFF) + 1;
        h.sized = true;
    } else if (std::memcmp(b + 12, "VP8X", 4) == 0) {
        h.width = le24(b + 24) + 1;
        h.height = le24(b + 27) + 1;
        h.sized = true;
    }
}

void sizePnm(SDL_RWops* src, Header& h)
{
    // "P1" to "P6", then width and height as decimal text between white-space and comments.
    char text[256];
    const size_t n = SDL_RWread(src, text, 1, sizeof text);
    size_t i = 2;
    std::uint32_t values[2] = {0, 0};
    for (std::uint32_t& v : values) {
        while (i < n && (text[i] == '#' || std::strchr(" \t\r\n\v\f", text[i]))) {
            if (text[i] == '#')
                while (i < n && text[i] != '\n') ++i;
            else
                ++i;
        }
        if (i >= n || text[i] < '0' || text[i] > '9') return;
        for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
            v = v * 10 + std::uint32_t(text[i] - '0');
            if (v > 0xFFFFFF) return; // far beyond any limit: the header is not believed
        }
    }
    h.width = values[0];
    h.height = values[1];
    h.sized = true;
}

void sizePcx(SDL_RWops* src, Header& h)
{
    // Only 24-bit pictures (three planes of 8 bits) come out in a format the loader takes;
    // their line length must fit the width, or the decoder's buffers would not.
    std::uint8_t b[68];
    if (!readAt(src, 0, b, sizeof b) || b[3] != 8 || b[65] != 3) return;
    const auto s16 = [](const std::uint8_t* p) { return int(std::int16_t(le16(p))); };
    const int width = s16(b + 8) - s16(b + 4) + 1;
    const int height = s16(b + 10) - s16(b + 6) + 1;
    const int bytesPerLine = s16(b + 66);
    if (width < 1 || height < 1 || bytesPerLine < width || bytesPerLine > width + 2) return;
    h.width = std::uint32_t(width);
    h.height = std::uint32_t(height);
    h.sized = true;
}

Header readHeader(SDL_RWops* src)
{
    Header h;
    std::array<std::uint8_t, 24> b{};
    const size_t n = SDL_RWread(src, b.data(), 1, b.size());
    const auto starts = [&](const char* magic, size_t len) { return n >= len && std::memcmp(b.data(), magic, len) == 0; };
    if (starts("\x89PNG\r\n\x1A\n", 8)) {
        h.kind = Kind::Png;
        if (n >= 24 && std::memcmp(b.data() + 12, "IHDR", 4) == 0) {
            h.width = be32(b.data() + 16);
            h.height = be32(b.data() + 20);
            h.sized = true;
        }
    } else if (starts("\xFF\xD8\xFF", 3)) {
        h.kind = Kind::Jpeg;
        sizeJpeg(src, h);
    } else if (starts("II*\0", 4) || starts("MM\0*", 4)) {
        h.kind = Kind::Tiff;
        sizeTiff(src, h, b[0] == 'I');
    } else if (starts("RIFF", 4) && n >= 12 && std::memcmp(b.data() + 8, "WEBP", 4) == 0) {
        h.kind = Kind::Webp;
        sizeWebp(src, h);
    } else if (starts("qoif", 4) && n >= 12) {
        h.kind = Kind::Qoi;
        h.width = be32(b.data() + 4);
        h.height = be32(b.data() + 8);
        h.sized = true;
    } else if (n >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6') {
        h.kind = Kind::Pnm;
        if (SDL_RWseek(src, 0, RW_SEEK_SET) == 0) sizePnm(src, h);
    } else if (n >= 12 && b[0] == 0x0A && b[2] == 1) {
        h.kind = Kind::Pcx;
        sizePcx(src, h);
    }
    return h;
}

// --- PNG through libpng ------------------------------------------------------------

struct PngRead {
    SDL_RWops* source;
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
    std::string error;
};

void pngReadData(png_structp png, png_bytep data, size_t length)
{
    auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
    if (SDL_RWread(read->source, data, 1, length) != length) png_error(png, "the file is truncated");
}

void pngError(png_structp png, png_const_charp message)
{
    static_cast<PngRead*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Decodes into read.pixels as RGBA, or fills read.error. Only plain data lives in this
// frame across the setjmp; everything else is reached through `read`.
bool decodePng(PngRead& read, png_uint_32 maxSide, png_uint_32& width, png_uint_32& height)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, pngError, pngWarning);
    if (!png) {
        read.error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        read.error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &read, pngReadData);
    png_set_user_limits(png, maxSide, maxSide);
    png_read_info(png, info);

    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool colorKey = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // No gamma or colour-space correction: samples are taken as they are stored.
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colorKey) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !colorKey) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unexpected row size");

    read.pixels.resize(size_t(width) * height * 4);
    read.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) read.rows[y] = read.pixels.data() + size_t(y) * width * 4;
    png_read_image(png, read.rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

Image loadPng(SDL_RWops* src, const std::string& name, int maxSide, Logger& log)
{
    PngRead read{src, {}, {}, {}};
    png_uint_32 width = 0, height = 0;
    if (SDL_RWseek(src, 0, RW_SEEK_SET) != 0 || !decodePng(read, png_uint_32(maxSide), width, height)) {
        log.error("Unable to load image \"", name, "\": ", read.error.empty() ? SDL_GetError() : read.error);
        return Image();
    }
    read.rows = {};
    return Image(int(width), int(height), FormatRGBA, std::move(read.pixels));
}

// --- The other formats, through SDL_image --------------------------------------------

Image loadWithSdlImage(SDL_RWops* src, Kind kind, const std::string& name, Logger& log)
{
    if (SDL_RWseek(src, 0, RW_SEEK_SET) != 0) {
        log.error("Unable to load image \"", name, "\": ", SDL_GetError());
        return Image();
    }
    SDL_Surface* (*load)(SDL_RWops*) = nullptr;
    switch (kind) {
    case Kind::Jpeg: load = IMG_LoadJPG_RW; break;
    case Kind::Tiff: load = IMG_LoadTIF_RW; break;
    case Kind::Webp: load = IMG_LoadWEBP_RW; break;
    case Kind::Qoi: load = IMG_LoadQOI_RW; break;
    case Kind::Pnm: load = IMG_LoadPNM_RW; break;
    case Kind::Pcx: load = IMG_LoadPCX_RW; break;
    default: break;
    }
    Surface surface(load ? load(src) : nullptr, &SDL_FreeSurface);
    if (!surface) {
        log.error("Unable to load image \"", name, "\": ", SDL_GetError());
        return Image();
    }
    const Uint32 code = surface->format->format;
    PixelFormat format;
    if (code == SDL_PIXELFORMAT_ABGR8888) {
        format = FormatRGBA; // bytes in memory: red, green, blue, alpha
    } else if (code == SDL_PIXELFORMAT_RGB24) {
        format = FormatRGB;
    } else {
        log.error("Unable to load image \"", name, "\": unsupported format ", SDL_GetPixelFormatName(code));
        return Image();
    }
    if (SDL_LockSurface(surface.get()) != 0) {
        log.error("Unable to load image \"", name, "\": ", SDL_GetError());
        return Image();
    }
    Image image(surface->w, surface->h, format, surface->pixels, surface->pitch);
    SDL_UnlockSurface(surface.get());
    return image;
}

} // namespace

ImageLoader::~ImageLoader() = default;

void ImageLoader::releasePixels()
{
    _image = Image();
    _mipmaps = std::vector<Image>();
}

void ImageLoader::doLoad(Logger& log)
{
    std::unique_ptr<SDL_RWops, decltype(&SDL_RWclose)> file(SDL_RWFromFile(realPath().string().c_str(), "rb"),
                                                             &SDL_RWclose);
    if (!file) {
        log.error("Unable to load image \"", path(), "\": ", SDL_GetError());
        return;
    }
    _image = decodeImage(file.get(), path(), manager().maxImageSide(), log);
    // Here, on the worker, rather than by the driver on the main thread.
    _mipmaps = mipmapLevels(_image);
}

Image decodeImage(SDL_RWops* source, const std::string& name, int maxSide, Logger& log)
{
    const Header header = readHeader(source);
    if (header.kind == Kind::Unknown) {
        log.error("Unable to load image \"", name, "\": not a picture in a known format");
        return Image();
    }
    if (!header.sized) {
        log.error("Unable to load image \"", name, "\": its header gives no usable size");
        return Image();
    }
    const std::uint32_t side = std::uint32_t(maxSide);
    if (header.width == 0 || header.height == 0 || header.width > side || header.height > side) {
        log.error("Unable to load image \"", name, "\": its size ", header.width, " x ", header.height,
                  " is outside 1 to ", maxSide, " pixels a side");
        return Image();
    }
    if (header.kind == Kind::Png) return loadPng(source, name, maxSide, log);
    return loadWithSdlImage(source, header.kind, name, log);
}

} // namespace zeph
