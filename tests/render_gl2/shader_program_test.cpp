/*
 * Exercises the wrappers for GLSL source, shader objects and program objects against a live GL
 * context. An object goes through generateObject(), then compile() for a shader, or attachShader()
 * and link() for a program; compiled() and linked() run those steps for tests that need a finished
 * object. Checks compare what the wrapper reports with what GL says about the raw name, so the two
 * can't drift apart. Calls out of order are expected to fail an assertion whose text quotes the
 * condition, while bad GLSL only gives false and a log.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/assertion_text.h"
#include "support/gl_context.h"
#include "zeph/render_gl2/gl_error.h"
#include "zeph/render_gl2/glsl_source.h"
#include "zeph/render_gl2/program_object.h"
#include "zeph/render_gl2/shader_object.h"

using namespace zeph;
using vorn_test::GlTest;

namespace {

using vorn_test::assertionText;

// All three attributes feed an output. A linker may drop an unused one, and glGetAttribLocation
// would then return -1 for it.
const char* vertexText = "attribute vec4 a_pos;\n"
                         "attribute vec4 a_col;\n"
                         "attribute vec2 a_uv;\n"
                         "varying vec4 col;\n"
                         "void main() { col = a_col + vec4(a_uv, 0., 0.); gl_Position = a_pos; }\n";
const char* fragmentText = "varying vec4 col;\n"
                           "void main() { gl_FragColor = col; }\n";
// The semicolon missing after vec4(1.) is the syntax error the failure test needs.
const char* brokenFragmentText = "void main() { gl_FragColor = vec4(1.) }\n";

// EXPECT, not ASSERT: gtest's fatal checks return void, so they can't be used in a function that
// returns a value. After a failed compile the caller still gets the object.
ShaderObject compiled(GLenum type, const char* text)
{
    ShaderObject s(type);
    s.generateObject();
    EXPECT_TRUE(s.compile(GlslSource(text)));
    return s;
}

ProgramObject linked()
{
    ShaderObject vs = compiled(GL_VERTEX_SHADER, vertexText);
    ShaderObject fs = compiled(GL_FRAGMENT_SHADER, fragmentText);
    ProgramObject p;
    p.generateObject();
    p.attachShader(vs);
    p.attachShader(fs);
    EXPECT_TRUE(p.link());
    // A linked program keeps its executable without its shaders. While attached, a deleted shader
    // would only be flagged for deletion and its name would linger.
    p.detachAllShaders();
    return p;
}

} // namespace

TEST(GlslSourceTest, HoldsOnePieceWithItsLength)
{
    GlslSource empty;
    EXPECT_EQ(empty.count(), 0);

    // The explicit 6 counts three letters, the NUL and two letters. Built from the literal alone,
    // the string would end at "abc".
    GlslSource s(std::string("abc\0de", 6));
    ASSERT_EQ(s.count(), 1);
    EXPECT_EQ(s.lengths()[0], 6);
    EXPECT_EQ(std::string(s.strings()[0], 6), std::string("abc\0de", 6));
    // Index 6 is one past the counted bytes: a terminator has to follow the text even when a
    // length is given.
    EXPECT_EQ(s.strings()[0][6], '\0');

    // A new source replaces the old piece rather than adding a second, so count() stays 1.
    s.setSource("void main() {}");
    ASSERT_EQ(s.count(), 1);
    EXPECT_EQ(s.lengths()[0], 14);
    EXPECT_STREQ(s.strings()[0], "void main() {}");
}

class ShaderObjectTest : public GlTest {};

TEST_F(ShaderObjectTest, CompilesAndReportsStatus)
{
    ShaderObject s(GL_VERTEX_SHADER);
    EXPECT_EQ(s.id(), 0u);
    EXPECT_FALSE(s.isCompiled());
    s.generateObject();
    EXPECT_NE(s.id(), 0u);
    EXPECT_FALSE(s.isCompiled());
    EXPECT_TRUE(s.compile(GlslSource(vertexText)));
    EXPECT_TRUE(s.isCompiled());
    GLint type = 0;
    glGetShaderiv(s.id(), GL_SHADER_TYPE, &type);
    EXPECT_EQ(type, GL_VERTEX_SHADER);
}

TEST_F(ShaderObjectTest, ArgumentReplacesTheType)
{
    ShaderObject s(GL_VERTEX_SHADER);
    // The argument wins over the constructor's type, both in the GL object and in what type()
    // reports afterwards.
    s.generateObject(GL_FRAGMENT_SHADER);
    GLint type = 0;
    glGetShaderiv(s.id(), GL_SHADER_TYPE, &type);
    EXPECT_EQ(type, GL_FRAGMENT_SHADER);
    EXPECT_EQ(s.type(), GLenum(GL_FRAGMENT_SHADER));
}

TEST_F(ShaderObjectTest, SyntaxErrorFailsWithTheDriverText)
{
    ShaderObject s(GL_FRAGMENT_SHADER);
    s.generateObject();
    EXPECT_FALSE(s.compile(GlslSource(brokenFragmentText)));
    EXPECT_FALSE(s.isCompiled());
    std::string log;
    s.getLog(log);
    // Drivers word their logs differently, so only the lowercase word "error" is required.
    EXPECT_NE(log.find("error"), std::string::npos) << log;
}

TEST_F(ShaderObjectTest, EmptyInfoLogGivesEmptyString)
{
    ShaderObject s = compiled(GL_VERTEX_SHADER, vertexText);
    GLint length = -1;
    glGetShaderiv(s.id(), GL_INFO_LOG_LENGTH, &length);
    if (length != 0) GTEST_SKIP() << "driver writes a log for a clean compile";
    // Starting from a non-empty string catches a getLog() that returns early and leaves its
    // argument untouched.
    std::string out = "stale";
    s.getLog(out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShaderObjectTest, LifecycleAssertions)
{
    // Default construction leaves the type at 0, and no argument supplies one here.
    ShaderObject none;
    EXPECT_NE(assertionText([&] { none.generateObject(); }).find("'_type != 0'"), std::string::npos);
    ShaderObject empty(GL_VERTEX_SHADER);
    std::string log;
    // These three calls need a GL name, which exists only after generateObject().
    for (auto f : {std::function<void()>([&] { empty.compile(GlslSource("x")); }),
                   std::function<void()>([&] { empty.getLog(log); }),
                   std::function<void()>([&] { empty.deleteObject(); })})
        EXPECT_NE(assertionText(f).find("'_id != 0'"), std::string::npos);
    empty.generateObject();
    // A second call would overwrite the first name and leak it, so it is refused.
    EXPECT_NE(assertionText([&] { empty.generateObject(); }).find("'_id == 0'"), std::string::npos);
}

TEST_F(ShaderObjectTest, DeleteAndMoveReleaseTheNameOnce)
{
    ShaderObject a = compiled(GL_VERTEX_SHADER, vertexText);
    GLuint id = a.id();
    ShaderObject b(std::move(a));
    EXPECT_EQ(a.id(), 0u);
    EXPECT_EQ(b.id(), id);
    b.deleteObject();
    EXPECT_EQ(b.id(), 0u);
    EXPECT_FALSE(glIsShader(id));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

class ProgramObjectTest : public GlTest {};

TEST_F(ProgramObjectTest, BoundLocationsAndNoShadersLeftAttached)
{
    ShaderObject vs = compiled(GL_VERTEX_SHADER, vertexText);
    ShaderObject fs = compiled(GL_FRAGMENT_SHADER, fragmentText);
    ProgramObject p;
    EXPECT_FALSE(p.isLinked());
    p.generateObject();
    p.attachShader(vs);
    p.attachShader(fs);
    // Reverse of what a driver would pick by declaration order.
    p.bindAttributeLocation("a_uv", 0);
    p.bindAttributeLocation("a_col", 1);
    p.bindAttributeLocation("a_pos", 2);
    // GL applies attribute bindings at link time, so they have to be made before this call.
    ASSERT_TRUE(p.link());
    EXPECT_TRUE(p.isLinked());
    EXPECT_EQ(glGetAttribLocation(p.id(), "a_uv"), 0);
    EXPECT_EQ(glGetAttribLocation(p.id(), "a_col"), 1);
    EXPECT_EQ(glGetAttribLocation(p.id(), "a_pos"), 2);

    GLint attached = -1;
    glGetProgramiv(p.id(), GL_ATTACHED_SHADERS, &attached);
    // Linking leaves both shaders attached; removing them takes the explicit call below.
    EXPECT_EQ(attached, 2);
    p.detachAllShaders();
    glGetProgramiv(p.id(), GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 0);
    // Detaching again with nothing attached is harmless.
    EXPECT_NO_THROW(p.detachAllShaders());
    EXPECT_NO_THROW(p.use());
    // GL only flags a program for deletion while it is in use, so it is unbound before p goes out
    // of scope.
    glUseProgram(0);
}

TEST_F(ProgramObjectTest, LinkFailureIsAStatusNotAnException)
{
    // A fragment shader reading a varying the vertex shader never writes is fine; one without
    // main() is not.
    ShaderObject fs(GL_FRAGMENT_SHADER);
    fs.generateObject();
    // Compiling succeeds because a missing main() is an error only at link time.
    ASSERT_TRUE(fs.compile(GlslSource("varying vec4 col;\nvoid helper() { gl_FragColor = col; }\n")));
    ProgramObject p;
    p.generateObject();
    p.attachShader(fs);
    EXPECT_FALSE(p.link());
    EXPECT_FALSE(p.isLinked());
    std::string log;
    p.getLog(log);
    EXPECT_FALSE(log.empty());
}

TEST_F(ProgramObjectTest, MoveAssignmentDeletesEachNameOnce)
{
    ProgramObject a = linked();
    ProgramObject b = linked();
    const GLuint idA = a.id(), idB = b.id();
    ASSERT_NE(idA, idB);
    // The target's old program has to be deleted and the source's name taken over, leaving the
    // source with 0.
    a = std::move(b);
    // Deleting a name GL no longer knows raises GL_INVALID_VALUE, so a double delete would show up
    // here.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_FALSE(glIsProgram(idA));
    EXPECT_TRUE(glIsProgram(idB));
    EXPECT_EQ(a.id(), idB);
    EXPECT_TRUE(a.isLinked());
    EXPECT_EQ(b.id(), 0u);
    EXPECT_FALSE(b.isLinked());

    // Self-assignment must not delete the held program.
    ProgramObject& same = a;
    a = std::move(same);
    EXPECT_TRUE(glIsProgram(idB));

    {
        // The name passes to moved, whose destructor deletes it at the closing brace; a then holds
        // 0 and has nothing left to delete.
        ProgramObject moved(std::move(a));
        EXPECT_EQ(a.id(), 0u);
    }
    EXPECT_FALSE(glIsProgram(idB));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ProgramObjectTest, DeleteObjectReleasesTheName)
{
    ProgramObject p = linked();
    GLuint id = p.id();
    p.deleteObject();
    EXPECT_EQ(p.id(), 0u);
    EXPECT_FALSE(glIsProgram(id));
}
