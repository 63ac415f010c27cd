/*
 * Checks decodeImage on pictures built in memory. PNGs of many kinds are encoded by libpng from
 * known samples, decoded, and compared with RGBA worked out separately from those same samples.
 * Hand-made, cut or damaged bytes check the refusals, where an invalid image must come with one
 * error line in the captured log. One test goes through a LoaderManager instead, to see that its
 * side limit reaches the loader.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "zeph/utils/image_loader.h"
#include "zeph/utils/loader.h"

using namespace zeph;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One PNG to write: `samples` holds one value per channel per pixel (palette indices for
// palette pictures), rows first; `key` is the tRNS colour key or palette alpha list.
struct PngVariant {
    // The defaults let a table row name only what is special about it: {"grey 1",
    // PNG_COLOR_TYPE_GRAY, 1} is neither interlaced nor keyed.
    PngVariant(const char* w, int type, int bits, bool adam7 = false, std::vector<unsigned> k = {})
        : what(w), colorType(type), depth(bits), interlaced(adam7), key(std::move(k))
    {
    }
    const char* what;
    int colorType, depth;
    bool interlaced;
    // One value for grey, three for RGB, and at most one per palette entry for palette pictures;
    // empty means that no tRNS chunk is written. Colour keys are given at the picture's own depth,
    // so 40000 is a valid 16-bit grey, while palette alphas are bytes.
    std::vector<unsigned> key;
};

// Counts samples per pixel, not bytes: 16-bit grey gives 1 as well.
int channels(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1; // palette index
    }
}

constexpr int W = 7, H = 5; // odd width: sub-byte rows end inside a byte

// libpng calls this many times for one picture, with a piece of the output each time. The pointer
// it gets back is the vector passed to png_set_write_fn, so the pieces gather there in order.
void appendBytes(png_structp png, png_bytep data, size_t n)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Has to be passed even though there is nothing to flush: without it libpng falls back to its own
// flush, which treats the I/O pointer as a FILE*.
void flushNothing(png_structp) {}

// The palette: entry i is a colour every channel of which differs from its neighbours'.
png_color paletteEntry(unsigned i) { return {png_byte(i * 3 + 1), png_byte(255 - i * 5), png_byte(i * 7 + 9)}; }

// Everything after libpng's error jump point, in its own frame.
void writeBody(png_structp png, png_infop info, const PngVariant& variant, const std::vector<unsigned>& samples)
{
    const int n = channels(variant.colorType);
    const unsigned maxValue = (1u << variant.depth) - 1;
    png_set_IHDR(png, info, W, H, variant.depth, variant.colorType,
                 variant.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (variant.colorType == PNG_COLOR_TYPE_PALETTE) {
        // One entry for each index the depth can hold, 4 of them at 2 bits, so no sample can point
        // past the palette.
        std::vector<png_color> palette;
        for (unsigned i = 0; i <= maxValue; ++i) palette.push_back(paletteEntry(i));
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (!variant.key.empty()) {
            // The list may be shorter than the palette; entries beyond it are opaque, which
            // expectedRgba reproduces.
            std::vector<png_byte> alpha(variant.key.begin(), variant.key.end());
            png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
        }
    } else if (!variant.key.empty()) {
        // Zeroed first, so the fields that do not apply to the colour type stay 0.
        png_color_16 key{};
        if (variant.colorType == PNG_COLOR_TYPE_GRAY) {
            key.gray = png_uint_16(variant.key[0]);
        } else {
            key.red = png_uint_16(variant.key[0]);
            key.green = png_uint_16(variant.key[1]);
            key.blue = png_uint_16(variant.key[2]);
        }
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // Writes the header chunks, so the palette and the transparency have to be set before this
    // call.
    png_write_info(png, info);
    // Must come before the rows are written. The rows hold one sample per byte, and libpng
    // squeezes them together: at 4 bits two of these bytes become one in the file.
    if (variant.depth < 8) png_set_packing(png);
    // One byte per sample below 16 bits (packed by libpng), two big-endian bytes at 16.
    const int bytesPerSample = variant.depth == 16 ? 2 : 1;
    std::vector<Bytes> rows(H, Bytes(size_t(W * n * bytesPerSample)));
    for (int y = 0; y < H; ++y)
        for (int i = 0; i < W * n; ++i) {
            const unsigned v = samples[size_t(y * W * n + i)];
            if (bytesPerSample == 2) {
                // High byte first, as PNG stores 16-bit samples: 40000 is 0x9C40 and goes out as
                // 0x9C, 0x40.
                rows[size_t(y)][size_t(2 * i)] = png_byte(v >> 8);
                rows[size_t(y)][size_t(2 * i + 1)] = png_byte(v);
            } else {
                rows[size_t(y)][size_t(i)] = png_byte(v);
            }
        }
    // png_write_image wants pointers to all rows at once, because an Adam7 picture is written in
    // seven passes over them. `rows` must not change while the pointers are in use.
    std::vector<png_bytep> pointers;
    for (Bytes& r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
}

// libpng reports an error by jumping back to the setjmp, which then returns non-zero; that branch
// frees the structs and gives false. `file` may hold the part written up to then, and output is
// appended, so callers pass an empty vector.
bool writePngBytes(const PngVariant& variant, const std::vector<unsigned>& samples, Bytes& file)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, appendBytes, flushNothing);
    writeBody(png, info, variant, samples);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Writes the picture with libpng; `samples` receives what it holds.
Bytes writePng(const PngVariant& variant, std::vector<unsigned>& samples)
{
    const int n = channels(variant.colorType);
    const unsigned maxValue = (1u << variant.depth) - 1;
    samples.clear();
    // Gives the same scattered values on each run, within 0 to maxValue. The product wraps as
    // unsigned arithmetic, then is shifted and reduced: at 8 bits sample 0 is 0 and sample 1 is
    // 20737779 % 256 = 243.
    for (int i = 0; i < W * H * n; ++i) samples.push_back((unsigned(i) * 2654435761u >> 7) % (maxValue + 1));
    // Make the colour key occur: the second pixel carries it.
    if (!variant.key.empty() && variant.colorType != PNG_COLOR_TYPE_PALETTE)
        for (int c = 0; c < n; ++c) samples[size_t(n + c)] = variant.key[size_t(c)];
    Bytes file;
    EXPECT_TRUE(writePngBytes(variant, samples, file)) << "libpng could not write " << variant.what;
    return file;
}

// What a reference decoder gives, as RGBA bytes: samples scaled to 8 bits, grey spread to
// three channels, palette looked up, and alpha from the colour key or the palette's list.
Bytes expectedRgba(const PngVariant& variant, const std::vector<unsigned>& samples)
{
    const int n = channels(variant.colorType);
    const unsigned maxValue = (1u << variant.depth) - 1;
    // Adding half of maxValue makes the division round to nearest. At 2 bits 1 becomes (255 + 1) /
    // 3 = 85; at 16 bits 40000 becomes 156. The largest product, 65535 * 255, fits in 32 bits.
    auto to8 = [&](unsigned v) { return std::uint8_t((v * 255 + maxValue / 2) / maxValue); };
    Bytes out;
    for (int p = 0; p < W * H; ++p) {
        const unsigned* s = &samples[size_t(p * n)];
        if (variant.colorType == PNG_COLOR_TYPE_PALETTE) {
            const png_color c = paletteEntry(s[0]);
            // With the list {9, 0, 200}, index 1 gives alpha 0, while index 3 is past the end and
            // gives 255.
            const std::uint8_t a = s[0] < variant.key.size() ? std::uint8_t(variant.key[s[0]]) : 255;
            out.insert(out.end(), {c.red, c.green, c.blue, a});
            continue;
        }
        const bool color = variant.colorType & PNG_COLOR_MASK_COLOR;
        // Grey pictures use their one sample for all three channels; reading s[1] there would take
        // the alpha or the next pixel.
        const unsigned r = s[0], g = color ? s[1] : s[0], b = color ? s[2] : s[0];
        std::uint8_t a = 255;
        if (variant.colorType & PNG_COLOR_MASK_ALPHA) a = to8(s[n - 1]);
        // The key is compared at full depth, before scaling. At 16 bits many values share the byte
        // of 1000, which is 4, and only 1000 itself may count as the key. A keyed pixel keeps its
        // colour and loses only its alpha.
        if (!variant.key.empty()) {
            bool keyed = true;
            for (int c = 0; c < n; ++c) keyed = keyed && s[c] == variant.key[size_t(c)];
            if (keyed) a = 0;
        }
        out.insert(out.end(), {to8(r), to8(g), to8(b), a});
    }
    return out;
}

// The stream reads straight from `file` without copying it, so the bytes must outlive it; the
// returned image is used after both are gone. `file` must not be empty, as SDL makes no stream for
// a size of 0. The stream is closed here, not by the decoder.
Image decode(const Bytes& file, Logger& log, int maxSide = LoaderManager::MaxImageSide)
{
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), int(file.size()));
    Image image = decodeImage(rw, "test.png", maxSide, log);
    SDL_RWclose(rw);
    return image;
}

// A PNG that holds only what its header says: the header is all the loader may read.
Bytes headerOnlyPng(std::uint32_t width, std::uint32_t height, int colorType)
{
    // The CRC-32 that PNG puts after each chunk. It has to be right, or a reader could reject the
    // file for its checksum and the size check would not be reached.
    auto crc = [](const Bytes& data, size_t from) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (size_t i = from; i < data.size(); ++i) {
            c ^= data[i];
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return ~c;
    };
    // PNG numbers are big-endian: 60000 is 0xEA60 and becomes 00, 00, EA, 60.
    auto be32 = [](Bytes& out, std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
    };
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const Bytes& data) {
        be32(file, std::uint32_t(data.size()));
        // Taken after the length is written, because the checksum covers the type and the data but
        // not the length.
        const size_t start = file.size();
        file.insert(file.end(), type, type + 4);
        file.insert(file.end(), data.begin(), data.end());
        be32(file, crc(file, start));
    };
    Bytes ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    // Depth 8 and the colour type, then compression, filter and interlacing, all 0.
    ihdr.insert(ihdr.end(), {8, std::uint8_t(colorType), 0, 0, 0});
    chunk("IHDR", ihdr);
    // A palette picture is not valid without a PLTE chunk, so one black entry is given.
    if (colorType == PNG_COLOR_TYPE_PALETTE) chunk("PLTE", {0, 0, 0});
    chunk("IDAT", {0x78, 0xDA, 0xED, 0xC1, 0x01, 0x0D, 0x00, 0x00, 0x00, 0xC2, 0xA0, 0xF7, 0x4F, 0x6D, 0x0E, 0x37});
    chunk("IEND", {});
    return file;
}

} // namespace

TEST(PngDecode, EveryColourTypeBecomesRgbaAsAReferenceDecoderGivesIt)
{
    // Each depth PNG allows for each colour type appears at least once; the other rows add colour
    // keys, palette alphas and interlacing, since these take their own ways through a decoder.
    const PngVariant specs[] = {
        {"grey 1", PNG_COLOR_TYPE_GRAY, 1},
        {"grey 2", PNG_COLOR_TYPE_GRAY, 2},
        {"grey 4", PNG_COLOR_TYPE_GRAY, 4},
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16},
        {"grey 2 keyed", PNG_COLOR_TYPE_GRAY, 2, false, {1}},
        {"grey 8 keyed", PNG_COLOR_TYPE_GRAY, 8, false, {77}},
        {"grey 16 keyed", PNG_COLOR_TYPE_GRAY, 16, false, {40000}},
        {"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"grey+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
        {"rgb 8", PNG_COLOR_TYPE_RGB, 8},
        {"rgb 16", PNG_COLOR_TYPE_RGB, 16},
        {"rgb 8 keyed", PNG_COLOR_TYPE_RGB, 8, false, {10, 200, 30}},
        {"rgb 16 keyed", PNG_COLOR_TYPE_RGB, 16, false, {1000, 50000, 7}},
        {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
        {"palette 1", PNG_COLOR_TYPE_PALETTE, 1},
        {"palette 2", PNG_COLOR_TYPE_PALETTE, 2},
        {"palette 4", PNG_COLOR_TYPE_PALETTE, 4},
        {"palette 8", PNG_COLOR_TYPE_PALETTE, 8},
        {"palette 4 with alpha", PNG_COLOR_TYPE_PALETTE, 4, false, {0, 128, 255, 3}},
        {"palette 8 with alpha", PNG_COLOR_TYPE_PALETTE, 8, false, {9, 0, 200}},
        {"rgba 8 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
        {"grey 4 interlaced keyed", PNG_COLOR_TYPE_GRAY, 4, true, {3}},
        {"palette 2 interlaced", PNG_COLOR_TYPE_PALETTE, 2, true, {50}},
    };
    vorn_test::LogCapture capture;
    Logger log("sys_sdl2", capture.dispatcher(), Trace);
    for (const PngVariant& variant : specs) {
        std::vector<unsigned> samples;
        const Bytes file = writePng(variant, samples);
        const Image image = decode(file, log);
        ASSERT_TRUE(image.isValid()) << variant.what << "\n" << ::testing::PrintToString(capture.lines());
        EXPECT_EQ(image.format(), FormatRGBA) << variant.what;
        EXPECT_EQ(image.width(), W) << variant.what;
        EXPECT_EQ(image.height(), H) << variant.what;
        const Bytes expected = expectedRgba(variant, samples);
        ASSERT_EQ(image.data().size(), expected.size()) << variant.what;
        // Scaling 16 bits down may round either way.
        const int slack = variant.depth == 16 ? 1 : 0;
        // Only the largest difference is kept, so a wrong picture gives one failure with a telling
        // number instead of one for each byte.
        int worst = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::abs(int(image.data()[i]) - int(expected[i])));
        EXPECT_LE(worst, slack) << variant.what;
        // Byte 7 is the alpha of the second pixel, bytes 4 to 7, where writePng put the key. The
        // exact check adds to the comparison above, which for 16 bits would let an alpha of 1
        // pass.
        if (!variant.key.empty() && variant.colorType != PNG_COLOR_TYPE_PALETTE) {
            EXPECT_EQ(image.data()[7], 0) << variant.what << ": the keyed pixel stays transparent";
        }
    }
    // The capture is shared by all the variants, so this shows that no successful decode logs
    // anything, even at Trace level.
    EXPECT_EQ(capture.lines(), std::vector<std::string>{});
}

TEST(PngDecode, OversizedPicturesAreRefusedFromTheirHeader)
{
    // One side over the limit is enough: 4097 x 1 is a tiny picture and still refused. 0x7FFFFFFF
    // is the largest side PNG allows, and its square does not fit in 32 bits. The last row is
    // below 4096 and shows that the limit passed in is the one that counts.
    struct Case {
        std::uint32_t width, height;
        int colorType;
        int maxSide;
    } cases[] = {
        {60000, 60000, PNG_COLOR_TYPE_PALETTE, 4096},
        {60000, 60000, PNG_COLOR_TYPE_RGB_ALPHA, 4096},
        {4097, 1, PNG_COLOR_TYPE_RGB, 4096},
        {1, 4097, PNG_COLOR_TYPE_GRAY, 4096},
        {0x7FFFFFFF, 0x7FFFFFFF, PNG_COLOR_TYPE_RGB, 4096},
        {2049, 4, PNG_COLOR_TYPE_RGB_ALPHA, 2048}, // a driver that takes less
    };
    for (const Case& c : cases) {
        // A new capture for each case lets the whole log be compared with the single expected
        // line, so extra warnings fail too.
        vorn_test::LogCapture capture;
        Logger log("sys_sdl2", capture.dispatcher(), Trace);
        EXPECT_FALSE(decode(headerOnlyPng(c.width, c.height, c.colorType), log, c.maxSide).isValid());
        const std::string line = "sys_sdl2: Unable to load image \"test.png\": its size " + std::to_string(c.width) +
                                 " x " + std::to_string(c.height) + " is outside 1 to " +
                                 std::to_string(c.maxSide) + " pixels a side";
        EXPECT_EQ(capture.lines(), std::vector<std::string>{line});
        EXPECT_EQ(capture.levelOf(line), Error);
    }
}

TEST(PngDecode, TheLoaderTakesItsLimitFromTheManager)
{
    vorn_test::LogCapture capture;
    Logger log("sys_sdl2", capture.dispatcher(), Trace);
    vorn_test::TempDir temp;
    LoaderManager manager(1, log);
    manager.setBasePath(temp.path());
    EXPECT_EQ(manager.maxImageSide(), 4096);
    // Set before the load is requested. The picture is 7 wide and 5 high, so only its width is
    // over the limit, by one pixel.
    manager.setMaxImageSide(6);
    std::vector<unsigned> samples;
    const Bytes file = writePng({"rgb 8", PNG_COLOR_TYPE_RGB, 8}, samples); // 7 x 5
    std::ofstream(temp.path() / "wide.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    auto loader = manager.load<ImageLoader>("wide.png");
    loader->wait();
    EXPECT_FALSE(loader->image().isValid());
    EXPECT_TRUE(capture.contains("sys_sdl2: Unable to load image \"wide.png\": its size 7 x 5 is outside 1 to 6 "
                                 "pixels a side"));
}

namespace {

// The picture every other format holds in the test below: 3 x 2, opaque.
const Bytes smallRgb = {200, 10, 20, 30, 220, 40, 50, 60, 240, 1, 2, 3, 90, 91, 92, 250, 251, 252};

Bytes ppm()
{
    // A text header with a comment line in it, then the raw RGB bytes; 3 2 is the size and 255 the
    // largest sample value.
    const std::string header = "P6\n# made by the test\n3 2\n255\n";
    Bytes out(header.begin(), header.end());
    out.insert(out.end(), smallRgb.begin(), smallRgb.end());
    return out;
}

Bytes qoi()
{
    // Width 3 and height 2 are big-endian 32-bit numbers after the four magic letters, and the 4
    // says that pixels have four channels.
    Bytes out = {'q', 'o', 'i', 'f', 0, 0, 0, 3, 0, 0, 0, 2, 4, 0};
    for (size_t i = 0; i < smallRgb.size(); i += 3)
        out.insert(out.end(), {0xFF, smallRgb[i], smallRgb[i + 1], smallRgb[i + 2], 255}); // QOI_OP_RGBA
    // The fixed end marker of a QOI stream: seven zero bytes and a one.
    out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0, 1});
    return out;
}

Bytes pcx()
{
    Bytes out(128, 0);
    out[0] = 0x0A, out[1] = 5, out[2] = 1, out[3] = 8;
    out[8] = 2, out[10] = 1; // x from 0 to 2, y from 0 to 1
    out[65] = 3, out[66] = 4; // three planes of 4 bytes a line (lines are even)
    // Each line is stored as three runs, first all its red bytes, then the green, then the blue,
    // so the plane loop is outside the x loop.
    for (int y = 0; y < 2; ++y)
        for (int plane = 0; plane < 3; ++plane)
            for (int x = 0; x < 4; ++x) {
                // The fourth byte of a plane's line is padding and stays 0. For y 1, x 2 and plane
                // 0 the index is (3 + 2) * 3 = 15, which holds 250; being at least 0xC0 it is
                // written as 0xC1, 250, or it would be read as a run count.
                const std::uint8_t v = x < 3 ? smallRgb[size_t((y * 3 + x) * 3 + plane)] : 0;
                if (v >= 0xC0) out.push_back(0xC1); // a run of one, as bytes this high must be
                out.push_back(v);
            }
    return out;
}

// Lossy and subsampled: one flat colour survives it within a few levels.
const Bytes flatRgb = {100, 150, 200, 100, 150, 200, 100, 150, 200, 100, 150, 200, 100, 150, 200, 100, 150, 200};

Bytes jpeg()
{
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 24, SDL_PIXELFORMAT_RGB24);
    // A row is 9 bytes, while the surface's rows start `pitch` bytes apart, so the two rows are
    // copied separately.
    for (int y = 0; y < 2; ++y) std::memcpy(static_cast<Uint8*>(s->pixels) + y * s->pitch, &flatRgb[size_t(y * 9)], 9);
    std::vector<std::uint8_t> buffer(4096);
    SDL_RWops* rw = SDL_RWFromMem(buffer.data(), int(buffer.size()));
    // The 0 leaves the stream open after saving, since its position is still needed below to learn
    // how many bytes were written.
    EXPECT_EQ(IMG_SaveJPG_RW(s, rw, 0, 100), 0) << SDL_GetError();
    // Cuts the buffer down to the file itself; this has to happen before the stream is closed.
    buffer.resize(size_t(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return buffer;
}

// Headers of each format claiming 60000 x 60000 pixels, with next to nothing after them.
Bytes bigJpeg()
{
    // The sides are big-endian here: 0xEA, 0x60 is 60000.
    return {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xC0, 0, 17, 8, 0xEA, 0x60, 0xEA, 0x60, 3,
            1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0, 0xFF, 0xD9};
}
Bytes bigTiff()
{
    // `II` marks little-endian numbers, so 60000 is stored as 0x60, 0xEA.
    return {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0, 0, 1, 4, 0, 1, 0, 0, 0, 0x60, 0xEA, 0, 0,
            1, 1, 3, 0, 1, 0, 0, 0, 0x60, 0xEA, 0, 0, 0, 0, 0, 0};
}
Bytes bigWebp()
{
    // WebP stores each side less one, in three little-endian bytes: 0x5F, 0xEA, 0 is 59999.
    return {'R', 'I', 'F', 'F', 22, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0,
            0, 0, 0, 0, 0x5F, 0xEA, 0, 0x5F, 0xEA, 0};
}
} // namespace

namespace {

// The tricks that got pictures past a size read apart from the decoder's: a PNM header read
// two ways, a JPEG marker without a length before a fake frame, a TIFF with two widths.
Bytes text(const std::string& t) { return Bytes(t.begin(), t.end()); }
Bytes pnmTwoWays() { return text("P61#555555555\n2=\n255\n" + std::string(12, '\x7f')); }
Bytes jpegRestartBeforeFrame()
{
    // The fake frame claims 16 x 16. The rest of bigJpeg follows without its two start bytes, and
    // the frame in it claims 60000 x 60000, so the answer depends on which frame a reader
    // believes.
    Bytes out = {0xFF, 0xD8, 0xFF, 0xD0, 0xFF, 0xC0, 0, 17, 8, 0, 16, 0, 16, 3};
    const Bytes real = bigJpeg();
    out.insert(out.end(), real.begin() + 2, real.end());
    return out;
}
Bytes tiffTwoWidths()
{
    // Four entries: a width and a height of 10000 (0x10, 0x27 in little-endian order), then both
    // again as 16.
    return {'I', 'I', 42, 0, 8, 0, 0, 0, 4, 0, 0, 1, 3, 0, 1, 0, 0, 0, 0x10, 0x27, 0, 0, 1, 1, 3, 0, 1, 0, 0, 0,
            0x10, 0x27, 0, 0, 0, 1, 3, 0, 1, 0, 0, 0, 16, 0, 0, 0, 1, 1, 3, 0, 1, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
}

} // namespace

// Only for PNG is the size that is checked the size that is decoded: every other format is
// refused by name, before its decoder could allocate anything.
TEST(ImageDecode, OtherFormatsAreRefusedByName)
{
    // With JPEG support loaded, the refusal of the JPEG cases below cannot be put down to a
    // missing decoder.
    ASSERT_NE(IMG_Init(IMG_INIT_JPG) & IMG_INIT_JPG, 0) << SDL_GetError();
    // `reason` is the whole rest of the line, not a prefix. The last two rows match no picture
    // format, and "x" is shorter than a PNG signature, so a short read must end in the same plain
    // refusal.
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"ppm", ppm(), "a PNM picture; only PNG pictures are accepted"},
        {"qoi", qoi(), "a QOI picture; only PNG pictures are accepted"},
        {"pcx", pcx(), "a PCX picture; only PNG pictures are accepted"},
        {"jpeg", jpeg(), "a JPEG picture; only PNG pictures are accepted"},
        {"tiff", bigTiff(), "a TIFF picture; only PNG pictures are accepted"},
        {"webp", bigWebp(), "a RIFF file (WebP?); only PNG pictures are accepted"},
        {"pnm read two ways", pnmTwoWays(), "a PNM picture; only PNG pictures are accepted"},
        {"jpeg restart marker before a fake frame", jpegRestartBeforeFrame(),
         "a JPEG picture; only PNG pictures are accepted"},
        {"tiff with two widths", tiffTwoWidths(), "a TIFF picture; only PNG pictures are accepted"},
        {"one byte", text("x"), "not a PNG picture"},
        {"text", text("hello"), "not a PNG picture"},
    };
    for (const Case& c : cases) {
        vorn_test::LogCapture capture;
        Logger log("sys_sdl2", capture.dispatcher(), Trace);
        EXPECT_FALSE(decode(c.file, log).isValid()) << c.what;
        EXPECT_EQ(capture.lines(),
                  std::vector<std::string>{std::string("sys_sdl2: Unable to load image \"test.png\": ") + c.reason})
            << c.what;
    }
}

TEST(PngDecode, APictureCutShortIsAnErrorNotGreyPixels)
{
    std::vector<unsigned> samples;
    const Bytes whole = writePng({"rgb 8", PNG_COLOR_TYPE_RGB, 8}, samples);
    // Three places to stop: in the middle; 13 bytes from the end, which takes away the 12-byte
    // IEND chunk and the last byte of the chunk before it; and at 20 bytes, inside the header,
    // just after the width.
    for (const size_t keep : {whole.size() / 2, whole.size() - 13, size_t(20)}) {
        vorn_test::LogCapture capture;
        Logger log("sys_sdl2", capture.dispatcher(), Trace);
        const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(keep));
        EXPECT_FALSE(decode(cut, log).isValid()) << keep << " of " << whole.size() << " bytes";
        EXPECT_EQ(capture.linesStartingWith("sys_sdl2: Unable to load image \"test.png\": ").size(), 1u) << keep;
    }
}

namespace {

// Two digits make one byte, so "0a52" gives 0x0A, 0x52. A single digit left at the end is ignored,
// and std::stoi throws on text that does not start as hex.
Bytes fromHex(const std::string& hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(std::uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

} // namespace

// Inputs the fuzzers found faults with: each is refused with one error line, and nothing else happens.
TEST(ImageDecode, InputsThatFoundFaultsAreRefused)
{
    // Bytes 66 and 67 of the header hold the line length, low byte first: 30000 is 0x7530 and
    // becomes 0x30, 0x75, while -1 becomes 0xFF, 0xFF. The pixel data stays that of a 3-wide
    // picture with 4 bytes a line, so the header no longer agrees with it.
    auto pcxWithLineLength = [](int length) {
        Bytes file = pcx();
        file[66] = std::uint8_t(length & 0xFF);
        file[67] = std::uint8_t((length >> 8) & 0xFF);
        return file;
    };
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"pcx 24-bit, line length below zero", pcxWithLineLength(-1)},
        {"pcx 24-bit, line length shorter than the width", pcxWithLineLength(2)},
        {"pcx 24-bit, line length far beyond the width", pcxWithLineLength(30000)},
        {"pcx 1-bit, line length below zero", fromHex(
     "0a5201010101010101010101010101d8515d73ff7f00000101010101bd0101010101010101010101010000a067cc5b36"
     "b5f458db830028cbd431f7bd010101010101ffffd66c0101010101010101010101010101010101010101010101010101"
     "010101010101010101010101000101010101010101010101010101010101010101010000d22d4646464646464646ffff"
     "ffffffffff0300fffffffdffffffffffff051000010101010000")},
    };
    for (const Case& c : cases) {
        vorn_test::LogCapture capture;
        Logger log("sys_sdl2", capture.dispatcher(), Trace);
        EXPECT_FALSE(decode(c.file, log).isValid()) << c.what;
        // Only the start of the line is compared, so the test does not depend on the reason given,
        // just on there being one such error.
        EXPECT_EQ(capture.linesStartingWith("sys_sdl2: Unable to load image \"test.png\": ").size(), 1u) << c.what;
    }
}
