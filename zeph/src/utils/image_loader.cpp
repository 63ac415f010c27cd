/*
 * Loads PNG files into RGBA images with 8 bits a channel and refuses everything else with a logged
 * reason. doLoad() opens the file under a size cap, wraps it as an SDL stream and gives it to
 * decodeImage(), which checks the signature and then lets libpng decode. libpng reports errors by
 * a long jump, so the stream, the buffers and the error text travel in one struct that outlives
 * the jump.
 */
#include "zeph/utils/image_loader.h"

#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zeph/utils/data_file.h"
#include "zeph/utils/json_reader.h"

namespace zeph {

namespace {

// Formats told apart by their first bytes, so that a refusal can name what the file is.
struct Magic {
    const char* bytes;
    // Given apart from the text because the TIFF marks contain a zero byte, where strlen would
    // stop short.
    size_t length;
    const char* name;
};
const Magic otherFormats[] = {
    {"\xFF\xD8\xFF", 3, "a JPEG picture"}, {"II*\0", 4, "a TIFF picture"},  {"MM\0*", 4, "a TIFF picture"},
    {"RIFF", 4, "a RIFF file (WebP?)"},    {"qoif", 4, "a QOI picture"},    {"GIF8", 4, "a GIF picture"},
    {"BM", 2, "a BMP picture"},           {"P1", 2, "a PNM picture"},     {"P2", 2, "a PNM picture"},
    {"P3", 2, "a PNM picture"},           {"P4", 2, "a PNM picture"},     {"P5", 2, "a PNM picture"},
    {"P6", 2, "a PNM picture"},           {"\x0A", 1, "a PCX picture"},
};

// --- PNG through libpng ------------------------------------------------------------

struct PngRead {
    SDL_RWops* source;
    std::vector<std::uint8_t> pixels;
    // Points into `pixels`, which must not be resized once these are set.
    std::vector<png_bytep> rows;
    std::string error;
};

void pngReadData(png_structp png, png_bytep data, size_t length)
{
    auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
    // png_error does not return: it ends in pngError, which jumps back into decodePng().
    if (SDL_RWread(read->source, data, 1, length) != length) png_error(png, "the file is truncated");
}

void pngError(png_structp png, png_const_charp message)
{
    // Stored before the jump, since `message` may not outlive it. libpng requires that an error
    // handler never returns.
    static_cast<PngRead*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Decodes into read.pixels as RGBA, or fills read.error. The size is libpng's own reading
// of the header, checked before any pixel memory is taken. Only plain data lives in this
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
    // Every libpng error from here on comes back to this branch, with read.error already filled by
    // pngError.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &read, pngReadData);
    // libpng's own bounds on what a chunk before the pixels may cost; the sides are checked
    // below, so that the refusal can give them.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
    png_set_chunk_cache_max(png, 128);
    png_read_info(png, info);

    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    if (width == 0 || height == 0 || width > maxSide || height > maxSide) {
        read.error = "its size " + std::to_string(width) + " x " + std::to_string(height) + " is outside 1 to " +
                     std::to_string(maxSide) + " pixels a side";
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool colorKey = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // No gamma or colour-space correction: samples are taken as they are stored.
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    // The steps from here on bring each colour type to four 8-bit channels. A set 1-bit grey pixel
    // becomes 255, then 255, 255, 255, and then gets alpha 255. Opaque alpha is added only if
    // neither an alpha channel nor a tRNS chunk supplies one.
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colorKey) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !colorKey) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Must follow the last transformation and precede png_get_rowbytes, which reports the
    // converted row size only after it.
    png_read_update_info(png, info);
    // The rows below are spaced width * 4 bytes apart, so a longer row would write past its place
    // in the buffer.
    if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unexpected row size");

    // Widened before multiplying: width * height in 32 bits would wrap to 0 at 65536 x 65536.
    read.pixels.resize(size_t(width) * height * 4);
    read.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) read.rows[y] = read.pixels.data() + size_t(y) * width * 4;
    png_read_image(png, read.rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// What the file is when it is not a PNG picture.
std::string notPng(SDL_RWops* src)
{
    std::uint8_t head[4] = {};
    // Starts over because the caller has already read from the stream. A short file is compared
    // only with marks that fit in it, and a failed seek leaves n at 0 and the general answer.
    const size_t n = SDL_RWseek(src, 0, RW_SEEK_SET) == 0 ? SDL_RWread(src, head, 1, sizeof head) : 0;
    for (const Magic& m : otherFormats)
        if (n >= m.length && std::memcmp(head, m.bytes, m.length) == 0)
            return std::string(m.name) + "; only PNG pictures are accepted";
    return "not a PNG picture";
}

} // namespace

ImageLoader::~ImageLoader() = default;

void ImageLoader::releasePixels()
{
    _image = Image();
}

void ImageLoader::doLoad(Logger& log)
{
    std::string why;
    DataFile file = openDataFile(realPath(), MaxPictureFileBytes, why);
    // SDL_TRUE makes SDL_RWclose close the FILE too. Until the stream exists, `file` stays the
    // owner and closes it on failure.
    SDL_RWops* source = file ? SDL_RWFromFP(file.get(), SDL_TRUE) : nullptr;
    if (!source) {
        log.error("Unable to load image \"", logText(path()), "\": ", file ? SDL_GetError() : why);
        return;
    }
    file.release(); // closed with the stream
    _image = decodeImage(source, logText(path()), manager().maxImageSide(), log);
    SDL_RWclose(source);
}

// Returns an empty image on failure, after logging why. The stream is left open for the caller to
// close.
Image decodeImage(SDL_RWops* source, const std::string& name, int maxSide, Logger& log)
{
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint8_t head[8] = {};
    if (!source) {
        log.error("Unable to load image \"", name, "\": ", SDL_GetError());
        return Image();
    }
    if (SDL_RWread(source, head, 1, sizeof head) != sizeof head || std::memcmp(head, signature, sizeof head) != 0) {
        log.error("Unable to load image \"", name, "\": ", notPng(source));
        return Image();
    }
    PngRead read{source, {}, {}, {}};
    png_uint_32 width = 0, height = 0;
    // Rewinds since libpng checks the signature itself. A negative maxSide would turn into a huge
    // unsigned limit; as 0 it refuses every picture.
    if (SDL_RWseek(source, 0, RW_SEEK_SET) != 0 || !decodePng(read, png_uint_32(std::max(maxSide, 0)), width, height)) {
        log.error("Unable to load image \"", name, "\": ", read.error.empty() ? SDL_GetError() : read.error);
        return Image();
    }
    read.rows = {};
    // The buffer is moved, not copied, and holds exactly width * height * 4 bytes, as this
    // constructor asserts.
    return Image(int(width), int(height), FormatRGBA, std::move(read.pixels));
}

} // namespace zeph
