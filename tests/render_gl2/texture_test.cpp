/*
 * Checks how a texture turns images, flag words and pending loaders into GL state, by reading
 * texels and parameters back from the driver. Uploaded bytes are compared with level 0, and
 * smaller levels with the output of mipmapLevels(). The helpers bind the texture they query and
 * leave it bound, and several direct glGetTex... calls in the tests depend on that binding. The
 * last tests go through PNG files: a texture keeps its loader until upload() uses it up, and then
 * holds either the picture or nothing.
 */
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "support/assertion_text.h"
#include "support/gl_context.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "zeph/render_gl2/gl_error.h"
#include "zeph/render_gl2/texture.h"
#include "zeph/utils/image.h"
#include "zeph/utils/image_loader.h"
#include "zeph/utils/loader.h"
#include "zeph/utils/mipmap.h"

using namespace zeph;
using vorn_test::GlTest;

namespace {

using vorn_test::assertionText;

// GL leaves v alone when a query fails, so the preset -1 shows up as a mismatch.
GLint param(GLuint id, GLenum name)
{
    glBindTexture(GL_TEXTURE_2D, id);
    GLint v = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
    return v;
}

// The 0xCD fill makes bytes that GL never wrote stand out. Pack alignment 1 gives tightly packed
// rows: with the default 4, two 9-byte RGB rows would need 12 + 9 = 21 bytes and overrun an
// 18-byte buffer. The default is put back afterwards.
std::vector<uint8_t> texels(GLuint id, GLenum format, int level, size_t bytes)
{
    std::vector<uint8_t> out(bytes, 0xCD);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, out.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return out;
}

// 0 for a level the texture does not hold.
GLint levelWidth(GLuint id, int level)
{
    // The preset -1 keeps a failed query apart from the 0 that GL gives for an absent level.
    glBindTexture(GL_TEXTURE_2D, id);
    GLint w = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    return w;
}

} // namespace

class TextureTest : public GlTest {};

TEST_F(TextureTest, FlagsReadBackAsGlParameters)
{
    const uint8_t white[4] = {255, 255, 255, 255};
    Texture t;
    // The parameters are read through a GL name, so the texture needs a picture first.
    ASSERT_TRUE(t.upload(Image(1, 1, FormatRGBA, white)));
    // A group of bits left at zero means nearest filtering or repeat wrapping.
    // MinLinearMipmapLinear alone, for example, sets the min filter and leaves the mag filter
    // nearest and both wraps repeating.
    struct Case {
        unsigned flags;
        GLint mag, min, s, t;
    } cases[] = {
        {0x0A0, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
        {0x0A1, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}, // bit 0 is ignored
        {0x00E, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_REPEAT, GL_REPEAT},
        {0x00F, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_REPEAT, GL_REPEAT},
        {0x000, GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT},
        {Texture::MinLinear | Texture::MirrorS | Texture::ClampT, GL_NEAREST, GL_LINEAR, GL_MIRRORED_REPEAT,
         GL_CLAMP_TO_EDGE},
        {Texture::MinNearestMipmapNearest | Texture::ClampS | Texture::MirrorT, GL_NEAREST,
         GL_NEAREST_MIPMAP_NEAREST, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT},
        {Texture::MagLinear | Texture::MinNearestMipmapLinear, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR, GL_REPEAT,
         GL_REPEAT},
        {Texture::MinLinearMipmapLinear, GL_NEAREST, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, GL_REPEAT},
    };
    for (const Case& c : cases) {
        // Flags set after the upload have to reach GL without another upload.
        t.setFlags(c.flags);
        // The word comes back unchanged, even with bit 0 set, which has no effect on the GL
        // parameters.
        EXPECT_EQ(t.flags(), c.flags);
        EXPECT_EQ(param(t.id(), GL_TEXTURE_MAG_FILTER), c.mag) << std::hex << c.flags;
        EXPECT_EQ(param(t.id(), GL_TEXTURE_MIN_FILTER), c.min) << std::hex << c.flags;
        EXPECT_EQ(param(t.id(), GL_TEXTURE_WRAP_S), c.s) << std::hex << c.flags;
        EXPECT_EQ(param(t.id(), GL_TEXTURE_WRAP_T), c.t) << std::hex << c.flags;
    }
}

TEST_F(TextureTest, UploadsRgbaWithMipmaps)
{
    std::vector<uint8_t> pixels(4 * 4 * 4);
    // The 64 values run from 0 to 189 without wrapping, so no two bytes are equal and a swapped
    // row or channel can't go unnoticed.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 3);
    Texture t;
    // Set before the upload, so that the upload itself builds the chain.
    t.setFlags(Texture::MinNearestMipmapNearest);
    EXPECT_FALSE(t.isValid());
    ASSERT_TRUE(t.upload(Image(4, 4, FormatRGBA, pixels.data())));
    EXPECT_TRUE(t.isValid());
    EXPECT_EQ(t.width(), 4u);
    EXPECT_EQ(t.height(), 4u);
    // The image's first row is texture row 0.
    EXPECT_EQ(texels(t.id(), GL_RGBA, 0, pixels.size()), pixels);
    // The whole chain, down to 1 x 1, holds the box-filtered levels.
    const std::vector<Image> levels = mipmapLevels(Image(4, 4, FormatRGBA, pixels.data()));
    // The list leaves out the base: 4 x 4 gives 2 x 2 and 1 x 1, and GL level n is levels[n - 1].
    ASSERT_EQ(levels.size(), 2u);
    for (int level = 1; level <= 2; ++level) {
        const Image& expected = levels[size_t(level - 1)];
        GLint w = 0;
        // Queries the texture that texels() left bound.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        EXPECT_EQ(w, expected.width());
        EXPECT_EQ(texels(t.id(), GL_RGBA, level, expected.data().size()), expected.data()) << level;
    }
    // Sampled through the mipmapped filters, the chain is complete.
    GLint maxLevel = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    // GL's default is 1000, so 2 shows that the limit was set to the last level present.
    EXPECT_EQ(maxLevel, 2);

    // A second upload replaces the picture under the same name.
    const GLuint id = t.id();
    const uint8_t one[4] = {1, 2, 3, 4};
    ASSERT_TRUE(t.upload(Image(1, 1, FormatRGBA, one)));
    // Code that has kept the GL name goes on seeing the current picture.
    EXPECT_EQ(t.id(), id);
    EXPECT_EQ(t.width(), 1u);
    EXPECT_EQ(texels(id, GL_RGBA, 0, 4), std::vector<uint8_t>(one, one + 4));
}

TEST_F(TextureTest, OnlyFlagsThatSampleMipmapsGetAChain)
{
    std::vector<uint8_t> pixels(4 * 2 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 5 + 3);
    const Image image(4, 2, FormatRGBA, pixels.data());
    const std::vector<Image> chain = mipmapLevels(image);
    // 4 x 2 halves to 2 x 1 and then 1 x 1, as a side never drops below 1.
    ASSERT_EQ(chain.size(), 2u);
    // The before flags are in force during the upload and the after flags are set once the picture
    // is in GL. A maxLevel of 0 means the base level alone.
    const struct Case {
        const char* what;
        unsigned before, after;
        GLint maxLevel;
    } cases[] = {
        {"nearest", 0, 0, 0},
        {"linear, clamped", Texture::MagLinear | Texture::MinLinear | Texture::ClampS, Texture::MinLinear, 0},
        {"mipmapped from the start", Texture::MinLinearMipmapLinear, Texture::MinLinearMipmapLinear, 2},
        {"mipmapped later: built from the GPU's picture", Texture::MinLinear, Texture::MinNearestMipmapLinear, 2},
        {"mipmapped, then not: the chain stays", Texture::MinNearestMipmapNearest, 0, 2},
    };
    for (const Case& c : cases) {
        Texture t;
        t.setFlags(c.before);
        ASSERT_TRUE(t.upload(image)) << c.what;
        // No image is passed here, so a chain that is first needed now can come only from what the
        // texture already holds.
        t.setFlags(c.after);
        EXPECT_EQ(t.flags(), c.after) << c.what;
        EXPECT_EQ(param(t.id(), GL_TEXTURE_MAX_LEVEL), c.maxLevel) << c.what;
        // Changing flags must not disturb the base level, even when it adds a chain.
        EXPECT_EQ(texels(t.id(), GL_RGBA, 0, pixels.size()), pixels) << c.what;
        for (int level = 1; level <= 2; ++level) {
            const Image& expected = chain[size_t(level - 1)];
            EXPECT_EQ(levelWidth(t.id(), level), level <= c.maxLevel ? expected.width() : 0) << c.what << level;
            if (level <= c.maxLevel) {
                EXPECT_EQ(texels(t.id(), GL_RGBA, level, expected.data().size()), expected.data()) << c.what << level;
            }
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
    }
}

TEST_F(TextureTest, RgbRowsThatAreNotMultiplesOfFourBytes)
{
    // 3 x 2 RGB: 9-byte rows, which GL's default unpack alignment would misread.
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 18; ++i) pixels.push_back(uint8_t(10 + i));
    Texture t;
    ASSERT_TRUE(t.upload(Image(3, 2, FormatRGB, pixels.data())));
    // With rows padded to 12 bytes, the second row would be read from byte 12 instead of byte 9.
    EXPECT_EQ(texels(t.id(), GL_RGB, 0, pixels.size()), pixels);
    GLint internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    EXPECT_EQ(internal, GL_RGB);
    // The caller's unpack state is left as it was.
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // 4 is GL's default. Code elsewhere that uploads 4-byte pixels would not notice a leaked 1,
    // but the state belongs to the caller.
    EXPECT_EQ(alignment, 4);
}

TEST_F(TextureTest, ACopyHoldsTheSamePictureAndAChainOnlyWhenItsFlagsSampleOne)
{
    // The rows cover a chain on both sides, only on the copy, and only on the source. 5 x 3 and 3
    // x 4 have odd sides, which round down when halved: 5 x 3 goes to 2 x 1, then 1 x 1.
    struct Case {
        PixelFormat format;
        int w, h;
        GLenum glFormat;
        unsigned sourceFlags, copyFlags;
    } cases[] = {
        {FormatRGBA, 5, 3, GL_RGBA, Texture::MinLinearMipmapNearest, Texture::MinNearestMipmapNearest},
        {FormatRGB, 3, 4, GL_RGB, 0, Texture::MinLinearMipmapLinear},
        {FormatRGBA, 4, 4, GL_RGBA, Texture::MinNearestMipmapNearest, Texture::ClampS | Texture::ClampT},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels(size_t(c.w * c.h * bytesPerPixel(c.format)));
        // The 60- and 64-byte pictures wrap past 255, but 7 is odd, so values can't repeat within
        // 256 bytes.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + 1);
        Texture source;
        source.setFlags(c.sourceFlags);
        ASSERT_TRUE(source.upload(Image(c.w, c.h, c.format, pixels.data())));
        Texture copy;
        copy.setFlags(c.copyFlags);
        ASSERT_TRUE(copy.uploadCopyOf(source));
        // The copy owns a separate GL texture, so either one can be deleted without the other.
        EXPECT_NE(copy.id(), source.id());
        EXPECT_EQ(copy.width(), source.width());
        EXPECT_EQ(copy.height(), source.height());
        EXPECT_EQ(texels(copy.id(), c.glFormat, 0, pixels.size()), pixels);
        GLint internal = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
        // No format is passed to uploadCopyOf(), so the copy has to take it from the source.
        EXPECT_EQ(GLenum(internal), c.glFormat);
        const std::vector<Image> levels = mipmapLevels(Image(c.w, c.h, c.format, pixels.data()));
        // The copy's own flags decide. In the last row the source has a chain and the copy must
        // not.
        const bool chain = Texture::samplesMipmaps(c.copyFlags);
        EXPECT_EQ(param(copy.id(), GL_TEXTURE_MAX_LEVEL), chain ? GLint(levels.size()) : 0) << c.w << " x " << c.h;
        for (size_t level = 1; level <= levels.size(); ++level) {
            EXPECT_EQ(levelWidth(copy.id(), GLint(level)), chain ? levels[level - 1].width() : 0);
            if (chain) {
                EXPECT_EQ(texels(copy.id(), c.glFormat, GLint(level), levels[level - 1].data().size()),
                          levels[level - 1].data())
                    << c.w << " x " << c.h << " level " << level;
            }
        }
    }
}

TEST_F(TextureTest, InvalidImageFailsTheAssertion)
{
    Texture t;
    // An image without pixels is a caller's mistake and fails an assertion, unlike a picture the
    // driver refuses, which gives false.
    EXPECT_NE(assertionText([&] { t.upload(Image()); }).find("'image.isValid()'"), std::string::npos);
    EXPECT_FALSE(t.isValid());
}

TEST_F(TextureTest, PictureTheDriverRefusesLeavesNoTexture)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    // One texel wider than the limit, at 4 bytes a texel: a limit of 16384 needs 16385 * 4 = 65540
    // bytes.
    const std::vector<uint8_t> wide(size_t(maxSize + 1) * 4, 0x80);
    const Image tooWide(maxSize + 1, 1, FormatRGBA, wide.data());
    const uint8_t px[4] = {9, 9, 9, 255};
    // A refusal has to end in the same empty state whether or not the texture held a picture
    // before.
    for (const bool hadPicture : {false, true}) {
        Texture t;
        if (hadPicture) {
            ASSERT_TRUE(t.upload(Image(1, 1, FormatRGBA, px)));
        }
        const GLuint before = t.id();
        // The old picture is not kept as a fallback: its name is deleted and the size goes back to
        // 0.
        EXPECT_FALSE(t.upload(tooWide)) << hadPicture;
        EXPECT_FALSE(t.isValid()) << hadPicture;
        EXPECT_EQ(t.id(), 0u) << hadPicture;
        EXPECT_EQ(t.width(), 0u) << hadPicture;
        EXPECT_EQ(t.height(), 0u) << hadPicture;
        // Only the second pass has an earlier name to look up; on the first, before is 0.
        if (before != 0) {
            EXPECT_FALSE(glIsTexture(before));
        }
        // The refusal raises a GL error inside upload(), which has to consume it, or it would
        // surface here and be blamed on a later call.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << hadPicture;
        // It can still take a picture the driver accepts.
        ASSERT_TRUE(t.upload(Image(1, 1, FormatRGBA, px)));
        EXPECT_EQ(t.width(), 1u);
        EXPECT_EQ(texels(t.id(), GL_RGBA, 0, 4), std::vector<uint8_t>(px, px + 4));
    }
}

TEST_F(TextureTest, UploadWithoutLoader)
{
    Texture empty;
    // Without an argument, upload() tells whether there is a picture to draw with: false when
    // there is neither picture nor loader, true when one is already in place.
    EXPECT_FALSE(empty.upload());
    EXPECT_FALSE(empty.isValid());

    const uint8_t px[4] = {9, 9, 9, 255};
    Texture valid;
    ASSERT_TRUE(valid.upload(Image(1, 1, FormatRGBA, px)));
    EXPECT_TRUE(valid.upload());
}

TEST_F(TextureTest, MoveKeepsTheNameAlive)
{
    const uint8_t px[4] = {9, 9, 9, 255};
    std::vector<Texture> textures;
    GLuint id = 0;
    {
        Texture t;
        ASSERT_TRUE(t.upload(Image(1, 1, FormatRGBA, px)));
        t.setFlags(0x0A0);
        id = t.id();
        // The moved-from texture holds name 0, so its destructor at the end of the block leaves
        // the GL texture alone.
        textures.push_back(std::move(t));
        EXPECT_EQ(t.id(), 0u);
        EXPECT_FALSE(t.isValid());
    }
    ASSERT_TRUE(glIsTexture(id));
    EXPECT_EQ(textures[0].id(), id);
    // Flags and size travel with the name.
    EXPECT_EQ(textures[0].flags(), 0x0A0u);
    EXPECT_EQ(textures[0].width(), 1u);
    // Destroying the element deletes the texture, as it is now the sole owner.
    textures.clear();
    EXPECT_FALSE(glIsTexture(id));
}

// Pictures written to disk and read back through the loader's worker thread.
class DeferredTextureTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        loaders = std::make_unique<LoaderManager>(1, log);
        loaders->setBasePath(dir);
    }
    void TearDown() override
    {
        // Reverses SetUp(): the manager goes first, while the rest of the fixture is still up.
        loaders.reset();
        GlTest::TearDown();
    }
    void writePng(const std::string& name, int w, int h, const std::vector<uint8_t>& rgba)
    {
        // The surface borrows the pixels without copying them, so rgba has to outlive it. The cast
        // is needed because SDL takes a non-const pointer. On a little-endian machine ABGR8888
        // lies in memory as R, G, B, A, the order of the vector.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), w, h, 32, w * 4,
                                                            SDL_PIXELFORMAT_ABGR8888);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(IMG_SavePNG(s, (dir / name).string().c_str()), 0) << SDL_GetError();
        SDL_FreeSurface(s);
    }

    // Member order matters: the logger is built from capture and dir refers into scratch, so both
    // have to be declared first. The manager comes last and is destroyed before them.
    vorn_test::LogCapture capture;
    Logger log{"sys_sdl2", capture.dispatcher(), 5};
    // Each test process has its own: tests run side by side, and a shared name would let one
    // test's clean-up delete another's pictures.
    vorn_test::TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    std::unique_ptr<LoaderManager> loaders;
};

TEST_F(DeferredTextureTest, PendingPictureIsUploadedOnFirstUse)
{
    // Six RGBA pixels. PNG is lossless, so the bytes must match exactly; the alphas of 128 and 0
    // would expose colours multiplied by alpha on the way.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    writePng("pic.png", 3, 2, rgba);
    Texture t;
    // Handing over a loader touches no GL state; the texture stays invalid until upload().
    t.setLoader(loaders->load<ImageLoader>("pic.png"));
    EXPECT_TRUE(t.hasLoader());
    EXPECT_FALSE(t.isValid());
    ASSERT_TRUE(t.upload());
    EXPECT_TRUE(t.isValid());
    // The loader is dropped once its picture is in GL, so the second upload() below just finds a
    // valid texture.
    EXPECT_FALSE(t.hasLoader());
    EXPECT_EQ(t.width(), 3u);
    EXPECT_EQ(t.height(), 2u);
    EXPECT_EQ(texels(t.id(), GL_RGBA, 0, rgba.size()), rgba);
    // Nearest filtering reads no chain, so none was made.
    EXPECT_EQ(levelWidth(t.id(), 1), 0);
    EXPECT_TRUE(t.upload());
    // A texture of the same loaded picture that samples mipmaps builds its chain as it uploads:
    // 3 x 2, then 1 x 1.
    Texture mipmapped;
    mipmapped.setFlags(Texture::MinLinearMipmapNearest);
    mipmapped.setLoader(loaders->load<ImageLoader>("pic.png"));
    ASSERT_TRUE(mipmapped.upload());
    const std::vector<Image> levels = mipmapLevels(Image(3, 2, FormatRGBA, rgba.data()));
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(texels(mipmapped.id(), GL_RGBA, 1, 4), levels[0].data());

    // Here the isValid() half of the condition fails, since t has a picture but no loader.
    EXPECT_NE(assertionText([&] { t.setLoader(loaders->load<ImageLoader>("pic.png")); })
                  .find("'!isValid() && !_loader'"),
              std::string::npos);
}

TEST_F(DeferredTextureTest, MissingPictureLeavesAnEmptyTexture)
{
    Texture t;
    t.setLoader(loaders->load<ImageLoader>("missing.png"));
    // A missing file shows up here as a plain false, not as an assertion.
    EXPECT_FALSE(t.upload());
    EXPECT_FALSE(t.isValid());
    // The failed loader is dropped too, so the next upload() has nothing to retry and gives false
    // again.
    EXPECT_FALSE(t.hasLoader());
    EXPECT_FALSE(t.upload());
    EXPECT_EQ(t.id(), 0u);
    // A pending texture takes a new loader only while it has none.
    Texture pending;
    pending.setLoader(loaders->load<ImageLoader>("missing.png"));
    // This time the _loader half fails: nothing has been uploaded, but the first loader is still
    // waiting.
    EXPECT_NE(assertionText([&] { pending.setLoader(loaders->load<ImageLoader>("other.png")); })
                  .find("'!isValid() && !_loader'"),
              std::string::npos);
}
