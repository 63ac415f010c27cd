/*
 * Drives a LoaderManager over real files in a temporary directory and checks the pixels, the JSON
 * values and the log lines that come back. The fixture's tests write their inputs in or next to
 * the `data` folder, which is the manager's base path, and ask for them by name. A failed load
 * still hands back something to look at, an invalid image or a null JSON value, so the reason for
 * it is checked in the captured log. Image loads finish on a worker and must be waited for before
 * the image is read. One test calls readDataFile directly, without a manager.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <json/value.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "zeph/utils/data_file.h"
#include "zeph/utils/image_loader.h"
#include "zeph/utils/json_loader.h"
#include "zeph/utils/json_reader.h"
#include "zeph/utils/loader.h"

using namespace zeph;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A data directory of small files written by the test, and a one-worker manager on it.
struct AssetLoadersTest : ::testing::Test {
    // The order of these members matters: each is built from those above it, and they are
    // destroyed in reverse. So the manager goes first, while the log it writes to and the
    // directory it reads from still exist.
    vorn_test::LogCapture capture;
    Logger log{"sys_sdl2", capture.dispatcher(), Trace};
    vorn_test::TempDir temp; // private to this process: parallel runs never share it
    fs::path dir = temp.path();
    LoaderManager manager{1, log};

    // The base path is the `data` folder and not `dir` itself, so a test can put a real file at
    // `../name`: outside the base, yet still inside the temporary directory.
    void SetUp() override
    {
        ASSERT_NE(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG, 0) << SDL_GetError();
        fs::create_directories(dir / "data");
        manager.setBasePath(dir / "data");
    }

    // Takes over the surface and frees it once it is saved, so callers must not use it again. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    void savePng(SDL_Surface* s, const std::string& name)
    {
        ASSERT_TRUE(s) << SDL_GetError();
        ASSERT_EQ(IMG_SavePNG(s, (dir / "data" / name).string().c_str()), 0) << SDL_GetError();
        SDL_FreeSurface(s);
    }
    // Fills a surface of `format` with the bytes given for each row (padding left alone).
    void writeImage(const std::string& name, int w, int h, Uint32 format, const Bytes& rows)
    {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
        ASSERT_TRUE(s);
        const int row = w * s->format->BytesPerPixel;
        // The source rows are tightly packed but the surface's rows start `pitch` bytes apart, so
        // they are copied one at a time. With 3 RGB24 pixels a row is 9 bytes and the pitch 12:
        // row 1 is read from byte 9 and written at byte 12.
        for (int y = 0; y < h; ++y)
            std::copy_n(rows.begin() + y * row, row, static_cast<Uint8*>(s->pixels) + y * s->pitch);
        savePng(s, name);
    }
    // The stream is a temporary that is closed at the end of the statement, so the whole text is
    // on disk before a loader opens the file. Binary mode keeps NUL and newline bytes as given.
    void writeFile(const std::string& name, const std::string& text)
    {
        std::ofstream(dir / "data" / name, std::ios::binary) << text;
    }
    // Stream-buffer iterators take each byte as it is; formatted reading would skip whitespace and
    // damage a PNG.
    std::string readFile(const std::string& name)
    {
        std::ifstream in(dir / "data" / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Blocks until the worker is done with the picture, whether it loaded or failed. The check is
    // an EXPECT because gtest's ASSERT macros need a function that returns void. The result is a
    // reference, good only while the image behind it exists.
    const Image& image(const std::string& name)
    {
        auto loader = manager.load<ImageLoader>(name);
        EXPECT_TRUE(loader);
        loader->wait();
        return loader->image();
    }
};

} // namespace

TEST_F(AssetLoadersTest, RgbaPngKeepsItsBytesInOrder)
{
    // All eight bytes differ, so a swapped channel or pixel would show, and the alphas 40 and 80
    // would reveal colours multiplied by alpha.
    const Bytes pixels = {10, 20, 30, 40, 50, 60, 70, 80};
    writeImage("rgba.png", 2, 1, SDL_PIXELFORMAT_RGBA32, pixels);
    const Image& img = image("rgba.png");
    ASSERT_TRUE(img.isValid());
    EXPECT_EQ(img.format(), FormatRGBA);
    EXPECT_EQ(img.width(), 2);
    EXPECT_EQ(img.height(), 1);
    EXPECT_EQ(img.data(), pixels);
    // A captured line is the logger's name, a colon and the message; the name is the one given to
    // `log` in the fixture.
    EXPECT_TRUE(capture.contains("sys_sdl2: Request rgba.png loading..."));
}

TEST_F(AssetLoadersTest, RgbRowsWithOddWidthArePackedWithoutPadding)
{
    // 3 pixels of 3 bytes: SDL pads each row of the surface to 12 bytes. The picture comes
    // back opaque RGBA, as every PNG does.
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    writeImage("rgb.png", 3, 2, SDL_PIXELFORMAT_RGB24, pixels);
    const Image& img = image("rgb.png");
    ASSERT_TRUE(img.isValid());
    EXPECT_EQ(img.format(), FormatRGBA);
    EXPECT_EQ(img.width(), 3);
    EXPECT_EQ(img.height(), 2);
    Bytes rgba;
    // Adds alpha 255 after each triple: 1, 2, 3 becomes 1, 2, 3, 255. The 18 bytes grow to 24,
    // which is 3 x 2 x 4, so a single byte of row padding left in would make the comparison fail.
    for (size_t i = 0; i < pixels.size(); i += 3) rgba.insert(rgba.end(), {pixels[i], pixels[i + 1], pixels[i + 2], 255});
    EXPECT_EQ(img.data(), rgba);
}

TEST_F(AssetLoadersTest, ThePixelsCanBeFreedOnceTheyAreOnTheGpu)
{
    const Bytes pixels = {0, 0, 0, 255, 8, 8, 8, 255, 16, 16, 16, 255, 40, 40, 40, 255};
    writeImage("chain.png", 2, 2, SDL_PIXELFORMAT_RGBA32, pixels);
    auto loader = manager.load<ImageLoader>("chain.png");
    ASSERT_TRUE(loader);
    loader->wait();
    EXPECT_EQ(loader->image().data(), pixels);

    loader->releasePixels();
    EXPECT_FALSE(loader->image().isValid());
    EXPECT_TRUE(loader->image().data().empty());
    // An emptied vector may keep its allocation, so size alone would not prove that the memory was
    // given back; a capacity of 0 does.
    EXPECT_EQ(loader->image().data().capacity(), 0u);
}

TEST_F(AssetLoadersTest, UnreadableImagesGiveAnInvalidImageAndOneErrorLine)
{
    // One good PNG is the source of the broken ones, so each differs from a loadable file only by
    // the damage done to it.
    writeImage("good.png", 2, 1, SDL_PIXELFORMAT_RGBA32, Bytes(8, 7));
    const std::string png = readFile("good.png");
    writeFile("truncated.png", png.substr(0, png.size() / 2));
    // The first 8 bytes are the PNG signature. This file therefore passes as a PNG and fails at
    // its first chunk, while garbage.png already fails at the signature.
    writeFile("corrupt.png", png.substr(0, 8) + std::string(40, 'x'));
    writeFile("garbage.png", "not a picture at all");
    fs::create_directory(dir / "data" / "folder.png");

    for (const char* name : {"missing.png", "truncated.png", "corrupt.png", "garbage.png", "folder.png"}) {
        EXPECT_FALSE(image(name).isValid()) << name;
        const std::string prefix = std::string("sys_sdl2: Unable to load image \"") + name + "\": ";
        const auto lines = capture.linesStartingWith(prefix);
        // Must stop the test when it fails, since the next line reads lines[0]. A line no longer
        // than the prefix would be one that gives no reason.
        ASSERT_EQ(lines.size(), 1u) << name;
        EXPECT_GT(lines[0].size(), prefix.size()) << "SDL's reason is missing for " << name;
    }
    EXPECT_TRUE(capture.contains("sys_sdl2: Unable to load image \"missing.png\": No such file or directory"));
    // Loaded last, on the same single worker that has just met five failures, to show that they do
    // not spoil later loads.
    EXPECT_TRUE(image("good.png").isValid());
}

TEST_F(AssetLoadersTest, ImageOutsideTheBaseIsRefused)
{
    // The file exists and is a good PNG, so the two refusals below can only come from its path,
    // once written with `..` and once as an absolute path.
    writeImage("../outside.png", 2, 1, SDL_PIXELFORMAT_RGBA32, Bytes(8, 7));
    EXPECT_FALSE(image("../outside.png").isValid());
    const std::string absolute = (dir / "outside.png").string();
    EXPECT_FALSE(image(absolute).isValid());
    EXPECT_TRUE(capture.contains("sys_sdl2: Refused to load \"../outside.png\": the path leaves the base directory."));
    EXPECT_TRUE(capture.contains("sys_sdl2: Refused to load \"" + absolute + "\": the path leaves the base directory."));
    // Refusal comes before the step that logs "Loading ", so neither request may leave such a
    // line.
    EXPECT_TRUE(capture.linesStartingWith("sys_sdl2: Loading ").empty());
}

TEST_F(AssetLoadersTest, JsonWithCommentsParses)
{
    writeFile("ok.json", "// rules\n{ \"hp\": 120, /* inline */ \"names\": [\"a\", \"b\"] }\n");
    const Json::Value& v = manager.loadJson("ok.json");
    EXPECT_EQ(v["hp"].asInt(), 120);
    EXPECT_EQ(v["names"][1].asString(), "b");
    // Both calls give the same address: a second request hands back the same document, and `v`
    // stays usable after it.
    EXPECT_EQ(&manager.loadJson("ok.json"), &v);
    EXPECT_TRUE(capture.linesStartingWith("sys_sdl2: Error").empty());
    EXPECT_TRUE(capture.linesStartingWith("sys_sdl2: Unable").empty());
}

TEST_F(AssetLoadersTest, BadJsonGivesItsErrorLineAndANullDocument)
{
    writeFile("comma.json", "{ \"a\": 1, }");
    writeFile("broken.json", "[1, 2");
    fs::create_directory(dir / "data" / "folder.json");
    // Well-formed and present on disk, so its null result below is due to the path and not to the
    // text.
    writeFile("../outside.json", "{\"a\": 1}");

    EXPECT_TRUE(manager.loadJson("missing.json").isNull());
    EXPECT_TRUE(manager.loadJson("folder.json").isNull());
    EXPECT_TRUE(manager.loadJson("../outside.json").isNull());
    manager.loadJson("comma.json");
    manager.loadJson("broken.json");

    EXPECT_TRUE(capture.contains("sys_sdl2: Unable to read \"missing.json\": No such file or directory."));
    EXPECT_TRUE(capture.contains("sys_sdl2: Unable to read \"folder.json\": a directory, not a regular file."));
    EXPECT_TRUE(capture.contains("sys_sdl2: Refused to load \"../outside.json\": the path leaves the base directory."));
    for (const char* name : {"comma.json", "broken.json"}) {
        const auto lines = capture.linesStartingWith(std::string("sys_sdl2: Error while parsing json \"") + name +
                                                     "\": * Line 1, Column ");
        EXPECT_EQ(lines.size(), 1u) << name;
    }
}

TEST_F(AssetLoadersTest, EveryDataFileIsReadByTheSameStrictRules)
{
    const std::string deep1000 = std::string(1000, '[') + std::string(1000, ']');
    const std::string deep1001 = std::string(1001, '[') + std::string(1001, ']');
    // `error` is matched as a prefix, so a case may give the position alone. Columns start at 1:
    // in `{"a": 1,}` column 9 is the brace after the comma, and `[1, [2]` fails at column 8, just
    // past its end. A leading byte order mark is not counted, so the second one in bom_twice.json
    // is at column 1. Texts that hold a NUL pass their length too, or they would end at it.
    struct Case {
        std::string name, text;
        bool parses;
        std::string error; // the reason's start, after the file name
    } cases[] = {
        {"bom.json", "\xEF\xBB\xBF{\"a\": 1}", true, ""},
        {"comments.json", "/* c */ {\"a\": 1} // end\n", true, ""},
        {"exponent.json", "{\"a\": 1e+2, \"b\": \"+1\"}", true, ""},
        {"deep1000.json", deep1000, true, ""},
        {"comma.json", "{\"a\": 1,}", false, "* Line 1, Column 9"},
        {"array_comma.json", "[1, 2,]", false, "* Line 1, Column 7"},
        {"plus.json", "{\n  \"a\": +1}", false, "* Line 2, Column 8\n  A number may not start with '+'."},
        {"extra.json", "{\"a\": 1} x", false, "* Line 1, Column 10"},
        {"two_roots.json", "{} {}", false, "* Line 1, Column 4"},
        {"bom_twice.json", "\xEF\xBB\xBF\xEF\xBB\xBF{}", false, "* Line 1, Column 1"},
        {"deep1001.json", deep1001, false, "* Line 1, Column 1001\n  Nesting deeper than 1000 levels."},
        {"deep_object.json", "{\"a\":\n" + deep1001, false, "* Line 2, Column 1000\n  Nesting deeper than 1000 levels."},
        {"minus.json", "[-]", false, "* Line 1, Column 2\n  A number needs a digit after '-'."},
        {"zero_first.json", "[012]", false, "* Line 1, Column 2\n  A number may not start with '0' followed by digits."},
        {"minus_zero_first.json", "[-01]", false, "* Line 1, Column 2\n  A number may not start with '0'"},
        {"point_last.json", "[1.]", false, "* Line 1, Column 2\n  A number needs a digit after '.'."},
        {"point_exponent.json", "[2.e3]", false, "* Line 1, Column 2\n  A number needs a digit after '.'."},
        {"point_first.json", "[-.123]", false, "* Line 1, Column 2\n  A number needs a digit after '-'."},
        {"bare_exponent.json", "[1e]", false, "* Line 1, Column 2\n  A number needs a digit in its exponent."},
        {"raw_tab.json", "[\"a\tb\"]", false, "* Line 1, Column 4\n  A control character in a string must be escaped."},
        {"raw_newline.json", "{\"a\": \"x\ny\"}", false, "* Line 1, Column 9\n  A control character"},
        {"raw_nul.json", std::string("[\"a\0\"]", 6), false, "* Line 1, Column 4\n  A control character"},
        {"after_nul.json", std::string("{}\0garbage", 10), false, "* Line 1, Column 3\n  Extra data after the root value."},
        {"bad_escape.json", "[\"\\x\"]", false, "* Line 1, Column 3\n  Unknown escape in a string."},
        {"short_unicode.json", "[\"\\u12\"]", false, "* Line 1, Column 3\n  A \\u escape needs four"},
        {"not_utf8.json", "[\"\xC3\x28\"]", false, "* Line 1, Column 3\n  A string holds bytes that are not UTF-8."},
        {"open_comment.json", "{} /* end", false, "* Line 1, Column 4\n  A comment is not closed."},
        {"unclosed.json", "[1, [2]", false, "* Line 1, Column 8\n  The document ends before"},
        {"empty.json", "", false, "* Line 1, Column 1\n  Expected a value."},
        {"utf8.json", "[\"h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\", \"\\u00e9\\ud83d\\ude00\", -0.5e-3, 0, 1E+2]", true, ""},
        // Half of it parses: nothing of it is kept.
        {"half.json", "{\"boss\": {\"init\": 9}, \"jobs\": ", false, "* Line 1, Column 31"},
    };
    for (const Case& c : cases) writeFile(c.name, c.text);
    for (const Case& c : cases) {
        const Json::Value& v = manager.loadJson(c.name);
        // Null can stand for failure because no accepted case has `null` as its root.
        EXPECT_EQ(!v.isNull(), c.parses) << c.name;
        // For an accepted case `error` is empty, so this prefix matches any parse error for that
        // file and none may be found.
        const auto lines =
            capture.linesStartingWith("sys_sdl2: Error while parsing json \"" + c.name + "\": " + c.error);
        EXPECT_EQ(lines.size(), c.parses ? 0u : 1u) << c.name;
    }
    EXPECT_EQ(manager.loadJson("bom.json")["a"].asInt(), 1);
    EXPECT_EQ(manager.loadJson("exponent.json")["a"].asDouble(), 100.0);
}

TEST_F(AssetLoadersTest, ErrorsInLargeJsonNameTheRightPlace)
{
    // The error text must be built while the text it points into is still alive.
    for (const size_t size : {size_t(1000), size_t(64) << 10, (size_t(1) << 20) - 200}) { // up to the cap
        const std::string name = "large" + std::to_string(size) + ".json";
        std::string text = "[\n";
        // Starts at 1 for the line holding the bracket and grows with each filler line, so the bad
        // line is number `lines + 1`.
        unsigned lines = 1;
        while (text.size() < size) {
            text += "  \"" + std::string(60, 'x') + "\",\n";
            ++lines;
        }
        // After the value 1 the parser needs a comma or a bracket; it finds the 2 at column 5
        // instead. The newline in the expected text below keeps column 5 from matching 50 and the
        // like.
        text += "  1 2]\n";
        writeFile(name, text);
        EXPECT_TRUE(manager.loadJson(name).isNull()) << name;
        EXPECT_EQ(capture.linesStartingWith("sys_sdl2: Error while parsing json \"" + name + "\": * Line " +
                                            std::to_string(lines + 1) + ", Column 5\n")
                      .size(),
                  1u)
            << name;
    }
}

TEST(ReadDataFile, GivesTheBytesOfARegularFileWithinItsCapOrSaysWhyNot)
{
    vorn_test::TempDir dir;
    // 8 characters of JSON, then a NUL, a line ending and a byte that is not UTF-8: 12 in all. The
    // length is given because the literal would otherwise end at the NUL. Reading must neither
    // stop, translate nor validate.
    const std::string bytes("{\"a\": 1}\0\r\n\xff", 12);
    std::ofstream(dir.path() / "data.json", std::ios::binary) << bytes;
    std::ofstream(dir.path() / "empty.json").close();
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends, so a
    // reader that does not look at the file type first would hang here instead of failing.
    ASSERT_EQ(mkfifo((dir.path() / "fifo.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.path() / "zero.json");
    fs::create_symlink("data.json", dir.path() / "link.json");
    // `textOrWhy` is the content when `read` is true and the reason otherwise. The cap is
    // inclusive: the 12-byte file is read with a cap of 12 and refused with 11.
    const struct {
        const char* name;
        fs::path file;
        std::uintmax_t cap;
        bool read;
        std::string textOrWhy;
    } cases[] = {
        {"a file, byte for byte, past its NUL", dir.path() / "data.json", 12, true, bytes},
        {"a link to a file", dir.path() / "link.json", 12, true, bytes},
        {"an empty file", dir.path() / "empty.json", 12, true, ""},
        {"a file over its cap", dir.path() / "data.json", 11, false, "larger than 11 bytes"},
        {"a missing file", dir.path() / "missing.json", 12, false, "No such file or directory"},
        {"a directory", dir.path(), 12, false, "a directory, not a regular file"},
        {"a FIFO nobody writes to, at once", dir.path() / "fifo.json", 12, false, "a FIFO, not a regular file"},
        {"a link to /dev/zero", dir.path() / "zero.json", MaxJsonFileBytes, false, "a device, not a regular file"},
    };
    for (const auto& c : cases) {
        // Starts non-empty so that a call which leaves old content in place is noticed: after a
        // failure `text` must be empty.
        std::string text = "left over", why;
        EXPECT_EQ(readDataFile(c.file, c.cap, text, why), c.read) << c.name;
        EXPECT_EQ(c.read ? text : why, c.textOrWhy) << c.name;
        if (!c.read) {
            EXPECT_EQ(text, "") << c.name;
        }
    }
}

TEST_F(AssetLoadersTest, EveryLoaderRefusesWhatIsNotARegularFileWithinItsCapAndSaysWhy)
{
    const fs::path data = dir / "data";
    ASSERT_EQ(mkfifo((data / "fifo.json").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((data / "fifo.png").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", data / "zero.json");
    fs::create_symlink("/dev/zero", data / "zero.png");
    fs::create_directory(data / "folder.png");
    // Sparse: the size is what is refused, before a byte is read.
    fs::resize_file((std::ofstream(data / "big.json").close(), data / "big.json"), MaxJsonFileBytes + 1);
    // The comma operator first creates and closes an empty file and then yields its path, as
    // resize_file needs a file that exists. The size is one byte over the cap, the smallest that
    // must be refused.
    fs::resize_file((std::ofstream(data / "big.png").close(), data / "big.png"), MaxPictureFileBytes + 1);
    // JSON messages end in a full stop and image messages do not. `line` is matched as a prefix
    // and must be found exactly once, so a failure may not be reported twice.
    const struct {
        std::string name;
        std::string line;
    } cases[] = {
        {"fifo.json", "Unable to read \"fifo.json\": a FIFO, not a regular file."},
        {"zero.json", "Unable to read \"zero.json\": a device, not a regular file."},
        {"big.json", "Unable to read \"big.json\": larger than 1 MiB."},
        {"missing.json", "Unable to read \"missing.json\": No such file or directory."},
        {"fifo.png", "Unable to load image \"fifo.png\": a FIFO, not a regular file"},
        {"zero.png", "Unable to load image \"zero.png\": a device, not a regular file"},
        {"folder.png", "Unable to load image \"folder.png\": a directory, not a regular file"},
        {"big.png", "Unable to load image \"big.png\": larger than 64 MiB"},
    };
    for (const auto& c : cases) {
        if (fs::path(c.name).extension() == ".json")
            EXPECT_TRUE(manager.loadJson(c.name).isNull()) << c.name;
        else
            EXPECT_FALSE(image(c.name).isValid()) << c.name;
        EXPECT_EQ(capture.linesStartingWith("sys_sdl2: " + c.line).size(), 1u) << c.name;
        EXPECT_EQ(capture.levelOf("sys_sdl2: " + c.line), Error) << c.name;
    }
}
