/*
 * Checks the shared GL fixture by clearing a 32 x 16 context to blue, clearing its bottom row to
 * red through a scissor, and reading the pixels back singly and as a block.
 */
#include <gtest/gtest.h>

#include "support/gl_context.h"

using vorn_test::GlTest;
using vorn_test::Rgba;

class GlContextTest : public GlTest {
protected:
    int contextWidth() const override { return 32; }
    int contextHeight() const override { return 16; }
};

// The shared fixture itself: a current context whose colour buffer reads back, bottom row first.
TEST_F(GlContextTest, ReadsBackWhatWasDrawn)
{
    EXPECT_EQ(gl->width(), 32);
    EXPECT_NE(SDL_GL_GetCurrentContext(), nullptr);
    glClearColor(0.f, 0.f, 1.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 32, 1);
    glClearColor(1.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    EXPECT_EQ(vorn_test::readPixel(31, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(vorn_test::readPixel(31, 15), (Rgba{0, 0, 255, 255}));
    std::vector<Rgba> all = vorn_test::readPixels(0, 0, 32, 16);
    ASSERT_EQ(all.size(), 32u * 16u);
    // The block starts at the bottom row, so index 31 is the last red pixel of row 0 and index 32
    // the first blue one of row 1.
    EXPECT_EQ(all[31], (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(all[32], (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(vorn_test::takeGlError(), GLenum(GL_NO_ERROR));
}
