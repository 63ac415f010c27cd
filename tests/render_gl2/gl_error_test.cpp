/*
 * Checks how GL errors are named and reported: throwIfGlError turns an error into an exception,
 * and logGlErrors writes queued errors to a logger until the queue is empty. Tests on GlErrorReal
 * provoke errors in a real context. The GlErrorQueue tests need no context, because they fill
 * `scripted` and pass readScripted as the function that fetches the next error. Out of memory has
 * its own exception type and interrupts the logging too.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "support/gl_context.h"
#include "support/log_capture.h"
#include "zeph/render_gl2/gl_error.h"

using namespace zeph;
using vorn_test::GlTest;
using vorn_test::LogCapture;

namespace {

// Mesa keeps one error flag, so several queued errors are scripted through the reader seam.
std::deque<GLenum> scripted;
// Takes the oldest code off the front and reports GL_NO_ERROR once the queue is empty, which is
// what ends a draining loop.
GLenum readScripted()
{
    if (scripted.empty()) return GL_NO_ERROR;
    GLenum e = scripted.front();
    scripted.pop_front();
    return e;
}

} // namespace

// The codes 0x0503, 0x0504 and 0x0507 lie between or just after the named ones, so a lookup by
// offset from 0x0500 has to handle the gaps as well as its end.
TEST(GlErrorName, Table)
{
    struct Case {
        GLenum code;
        const char* name;
    } cases[] = {
        {0, "no error"},
        {0x0500, "invalid enum"},
        {0x0501, "invalid value"},
        {0x0502, "invalid operation"},
        {0x0503, "unknown error"},
        {0x0504, "unknown error"},
        {0x0505, "out of memory"},
        {0x0506, "invalid framebuffer operation"},
        {0x0507, "unknown error"},
        {0xFFFFFFFF, "unknown error"},
    };
    for (const Case& c : cases) EXPECT_STREQ(glErrorName(c.code), c.name) << std::hex << c.code;
}

TEST(GlErrorTypes, Messages)
{
    GLError e(GL_INVALID_VALUE, "a", 119);
    EXPECT_STREQ(e.what(), "a:119: OpenGL error: invalid value");
    EXPECT_EQ(e.code, GLenum(GL_INVALID_VALUE));
    // Compiles only while GLError derives from std::logic_error. GLOutOfMemory below is a
    // std::runtime_error instead, so a handler for one kind does not catch the other.
    const std::logic_error& asLogic = e;
    EXPECT_STREQ(asLogic.what(), "a:119: OpenGL error: invalid value");

    GLOutOfMemory oom;
    const std::runtime_error& asRuntime = oom;
    EXPECT_STREQ(asRuntime.what(), "out of graphic memory");
}

class GlErrorReal : public GlTest {};

// Real invalid GL calls, one per error kind the driver can produce on demand.
TEST_F(GlErrorReal, ThrowingCheckNamesTheError)
{
    // Nothing is attached to this framebuffer, so it is incomplete once bound and glClear on it
    // fails.
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* name;
    } cases[] = {
        {"glEnable(bad enum)", [] { glEnable(0xFFFF); }, "invalid enum"},
        {"glGenTextures(-1)", [] { GLuint t; glGenTextures(-1, &t); }, "invalid value"},
        {"glUseProgram(no such program)", [] { glUseProgram(4242); }, "invalid value"},
        {"glEnd() outside glBegin", [] { glEnd(); }, "invalid operation"},
        {"glClear on an incomplete framebuffer",
         [fbo] {
             glBindFramebuffer(GL_FRAMEBUFFER, fbo);
             glClear(GL_COLOR_BUFFER_BIT);
             glBindFramebuffer(GL_FRAMEBUFFER, 0);
         },
         "invalid framebuffer operation"},
    };
    for (const Case& c : cases) {
        // An error left over from an earlier case would be reported in place of the one this case
        // provokes.
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
        c.call();
        try {
            throwIfGlError("render.cpp", 7);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const GLError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("render.cpp:7: OpenGL error: ") + c.name) << c.what;
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
    }
    glDeleteFramebuffers(1, &fbo);
}

TEST_F(GlErrorReal, ThrowingCheckPassesWithoutError)
{
    glEnable(GL_DEPTH_TEST);
    EXPECT_NO_THROW(ZEPH_GL_CHECK());
}

TEST_F(GlErrorReal, LogDrainsARealError)
{
    LogCapture capture;
    Logger log("game", capture.dispatcher(), 5);
    glEnable(0xFFFF);
    logGlErrors(log, "main_state.cpp", 300);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"game: main_state.cpp:300: OpenGL error: invalid enum"});
    EXPECT_EQ(capture.levels(), std::vector<int>{Error});
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The first call already fetched the error, so a second one finds nothing and adds no line.
    logGlErrors(log, "main_state.cpp", 300);
    EXPECT_EQ(capture.lines().size(), 1u);
}

TEST(GlErrorQueue, ThrowingCheckReadsOnlyTheFirst)
{
    scripted = {GL_INVALID_ENUM, GL_INVALID_VALUE};
    try {
        throwIfGlError("f", 1, readScripted);
        ADD_FAILURE() << "no exception";
    } catch (const GLError& e) {
        EXPECT_STREQ(e.what(), "f:1: OpenGL error: invalid enum");
    }
    // The check took one code and left the second queued, so a later check would still see it.
    ASSERT_EQ(scripted.size(), 1u);
    EXPECT_EQ(scripted.front(), GLenum(GL_INVALID_VALUE));

    scripted = {GL_OUT_OF_MEMORY, GL_INVALID_ENUM};
    EXPECT_THROW(throwIfGlError("f", 1, readScripted), GLOutOfMemory);
    EXPECT_EQ(scripted.size(), 1u);
}

TEST(GlErrorQueue, LogDrainsInOrder)
{
    LogCapture capture;
    Logger log("game", capture.dispatcher(), 5);
    scripted = {GL_INVALID_ENUM, GL_INVALID_VALUE};
    logGlErrors(log, "b.cpp", 12, readScripted);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"game: b.cpp:12: OpenGL error: invalid enum",
                                                         "game: b.cpp:12: OpenGL error: invalid value"}));
    EXPECT_TRUE(scripted.empty());
}

TEST(GlErrorQueue, LogThrowsOnOutOfMemoryBehindAnOrdinaryError)
{
    LogCapture capture;
    Logger log("game", capture.dispatcher(), 5);
    scripted = {GL_INVALID_OPERATION, GL_OUT_OF_MEMORY, GL_INVALID_VALUE};
    EXPECT_THROW(logGlErrors(log, "b.cpp", 12, readScripted), GLOutOfMemory);
    // Codes are handled as they are read: the first is logged, the second throws, and the third
    // stays in the queue unread.
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"game: b.cpp:12: OpenGL error: invalid operation"});
    EXPECT_EQ(scripted.size(), 1u);
}
