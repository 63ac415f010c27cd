/*
 * Exercises the path vertex data takes to OpenGL: a table of attributes becomes a VertexFormat,
 * vertices and indices gather in a VertexBuffer, and both are then applied to a context. Tests
 * declared with TEST look only at CPU-side contents. Those on the GlTest fixtures also need a live
 * context and mostly query GL itself, so that they check the resulting state and not just what the
 * classes report.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "support/assertion_text.h"
#include "support/gl_context.h"
#include "zeph/render_gl2/gl_error.h"
#include "zeph/render_gl2/sprite_vertex.h"
#include "zeph/render_gl2/vertex_buffer.h"
#include "zeph/render_gl2/vertex_format.h"

using namespace zeph;
using vorn_test::GlTest;

namespace {

// Four floats and then two, 24 bytes with uv at byte 16. The stride and offsets used with
// twoAttribs below must follow this layout.
struct Vertex {
    float pos[4];
    float uv[2];
};

// Indices 3 and 5 leave gaps, so code that used an entry's position in the table instead of its
// index field would fail. The entry after the null name must stay unread; its index 7 is checked
// for that later.
const VertexAttribInfo twoAttribs[] = {
    {"pos", 3, 4, GL_FLOAT, GL_FALSE, 0},
    {"uv", 5, 2, GL_FLOAT, GL_TRUE, 16},
    {nullptr, 0, 0, 0, GL_FALSE, 0},
    {"after the end", 7, 1, GL_FLOAT, GL_FALSE, 0},
};
const VertexAttribInfo noAttribs[] = {
    {nullptr, 0, 0, 0, GL_FALSE, 0},
    {"never read", 1, 1, GL_FLOAT, GL_FALSE, 0},
};

// Starts at -1 because a failed query leaves the variable untouched, and 0 would then pass for
// GL_FALSE.
GLint attrib(GLuint index, GLenum what)
{
    GLint v = -1;
    glGetVertexAttribiv(index, what, &v);
    return v;
}

// Reads the buffer currently bound to target. Zero is a size the tests expect, so -1 marks a query
// that failed.
GLint bufferSize(GLenum target)
{
    GLint v = -1;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &v);
    return v;
}

} // namespace

TEST(VertexFormatTest, CopiesUpToTheFirstNullName)
{
    VertexFormat f(24, twoAttribs);
    EXPECT_EQ(f.size(), 24);
    ASSERT_EQ(f.attributes().size(), 2u);
    EXPECT_STREQ(f.attributes()[0].name, "pos");
    EXPECT_EQ(f.attributes()[1].index, 5u);
    EXPECT_EQ(f.attributes()[1].offset, 16u);

    EXPECT_TRUE(VertexFormat(8, noAttribs).attributes().empty());
}

// Each test gets a new context, so arrays enabled by one cannot affect the next.
class VertexFormatGl : public GlTest {};

TEST_F(VertexFormatGl, SetupPointsEveryAttributeIntoTheBoundBuffer)
{
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    // The binding has to come before setup(): GL records the current GL_ARRAY_BUFFER for an
    // attribute at the moment its pointer is specified.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    VertexFormat f(24, twoAttribs);
    f.setup();
    struct Expect {
        GLuint index;
        GLint size, normalized;
        uintptr_t offset;
    } expects[] = {{3, 4, GL_FALSE, 0}, {5, 2, GL_TRUE, 16}};
    for (const Expect& e : expects) {
        EXPECT_EQ(attrib(e.index, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE) << e.index;
        EXPECT_EQ(attrib(e.index, GL_VERTEX_ATTRIB_ARRAY_SIZE), e.size) << e.index;
        EXPECT_EQ(attrib(e.index, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 24) << e.index;
        EXPECT_EQ(attrib(e.index, GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_FLOAT) << e.index;
        EXPECT_EQ(attrib(e.index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), e.normalized) << e.index;
        EXPECT_EQ(attrib(e.index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), GLint(buffer)) << e.index;
        // With a buffer bound, GL keeps the byte offset in the form of a pointer, so uv reads back
        // as 16.
        void* pointer = nullptr;
        glGetVertexAttribPointerv(e.index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), e.offset) << e.index;
    }
    // Attribute 7 stands behind the terminator and must still have its default, disabled state.
    EXPECT_EQ(attrib(7, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_FALSE);
    f.clear();
    EXPECT_EQ(attrib(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_FALSE);
    EXPECT_EQ(attrib(5, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_FALSE);
    glDeleteBuffers(1, &buffer);
}

TEST_F(VertexFormatGl, SetupChecksForErrors)
{
    // Only the check runs for an empty format: it reports what an earlier call left queued.
    VertexFormat empty(8, noAttribs);
    EXPECT_NO_THROW(empty.setup());
    // An invalid capability queues an error and changes nothing else, so the second setup()
    // differs from the first only by that error.
    glEnable(0xFFFF);
    EXPECT_THROW(empty.setup(), GLError);

    // GL accepts 1 to 4 components per attribute, so 7 is rejected with GL_INVALID_VALUE.
    const VertexAttribInfo badSize[] = {{"p", 0, 7, GL_FLOAT, GL_FALSE, 0}, {nullptr, 0, 0, 0, GL_FALSE, 0}};
    VertexFormat bad(28, badSize);
    try {
        bad.setup();
        ADD_FAILURE() << "no exception";
    } catch (const GLError& e) {
        EXPECT_EQ(e.code, GLenum(GL_INVALID_VALUE));
    }
    bad.clear();
}

TEST(VertexBufferTest, CountsAndAppends)
{
    VertexBuffer b(sizeof(Vertex));
    EXPECT_EQ(b.vertexCount(), 0u);
    EXPECT_EQ(b.indexCount(), 0u);
    Vertex v{{1, 2, 3, 1}, {0.5f, 0.25f}};
    // The same v is changed and added again, so finding 3 in stored[3] and the untouched uv in
    // stored[2] shows that the values were copied.
    for (int i = 0; i < 4; ++i) {
        v.pos[0] = float(i);
        b.addVertex(v);
    }
    for (GLuint i : {0u, 1u, 2u, 2u, 3u, 0u}) b.addIndex(i);
    EXPECT_EQ(b.vertexCount(), 4u);
    EXPECT_EQ(b.indexCount(), 6u);
    const Vertex* stored = reinterpret_cast<const Vertex*>(b.vertexData());
    EXPECT_EQ(stored[3].pos[0], 3.f);
    EXPECT_EQ(stored[2].uv[1], 0.25f);
    EXPECT_EQ(b.indexData()[4], 3u);

    b.clear();
    EXPECT_EQ(b.vertexCount(), 0u);
    EXPECT_EQ(b.indexCount(), 0u);
}

TEST(VertexBufferTest, GrowsIntactAndKeepsItsStorageAcrossFrames)
{
    VertexBuffer b(sizeof(Vertex));
    // Adds 24000 bytes of vertices without announcing a size. Values at both ends of each vertex
    // depend on i, so a lost or shifted element shows up.
    for (int i = 0; i < 1000; ++i) {
        b.addVertex(Vertex{{float(i), 0, 0, 1}, {0, float(-i)}});
        b.addIndex(GLuint(i));
    }
    // These stop the test on a wrong count, before the loop reads 1000 elements through raw
    // pointers.
    ASSERT_EQ(b.vertexCount(), 1000u);
    ASSERT_EQ(b.indexCount(), 1000u);
    const Vertex* stored = reinterpret_cast<const Vertex*>(b.vertexData());
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(stored[i].pos[0], float(i));
        ASSERT_EQ(stored[i].uv[1], float(-i));
        ASSERT_EQ(b.indexData()[i], GLuint(i));
    }
    // The addresses are taken before clear(). Refilling with the same 1000 elements must give them
    // back, which means clear() drops the contents but keeps the memory.
    const uint8_t* vertexStorage = b.vertexData();
    const GLuint* indexStorage = b.indexData();
    b.clear();
    for (int i = 0; i < 1000; ++i) {
        b.addVertex(Vertex{{float(2 * i), 0, 0, 1}, {0, 0}});
        b.addIndex(GLuint(7));
    }
    EXPECT_EQ(b.vertexData(), vertexStorage);
    EXPECT_EQ(b.indexData(), indexStorage);
    // 2 * 999 is 1998, whereas stale data from the first round would give 999.
    EXPECT_EQ(reinterpret_cast<const Vertex*>(b.vertexData())[999].pos[0], 1998.f);

    // The source is read after the move on purpose: it must report zero counts, not merely be
    // destructible.
    VertexBuffer moved(std::move(b));
    EXPECT_EQ(moved.vertexCount(), 1000u);
    EXPECT_EQ(moved.indexData()[999], 7u);
    EXPECT_EQ(b.vertexCount(), 0u);
    EXPECT_EQ(b.indexCount(), 0u);
}

TEST(VertexBufferTest, WrongVertexSizeFailsTheAssertion)
{
    VertexBuffer b(sizeof(Vertex));
    // A uint32_t has 4 bytes where the buffer expects 24. The count checked afterwards shows that
    // the assertion fires before anything is appended.
    const std::string text = vorn_test::assertionText([&] { b.addVertex(uint32_t(7)); });
    EXPECT_NE(text.find("'sizeof(T) == _vertexSize'"), std::string::npos) << text;
    EXPECT_EQ(b.vertexCount(), 0u);
}

class VertexBufferGl : public GlTest {};

TEST_F(VertexBufferGl, UploadCreatesBuffersOnceAndLeavesThemBound)
{
    VertexBuffer b(sizeof(Vertex));
    // The name is still 0 here, as no GL buffer exists before the first upload.
    EXPECT_EQ(b.vertexBufferId(), 0u);
    Vertex v{{0, 0, 0, 1}, {0, 0}};
    for (int i = 0; i < 3; ++i) b.addVertex(v);
    for (GLuint i : {0u, 1u, 2u}) b.addIndex(i);
    b.bindAndUpload();
    const GLuint vbo = b.vertexBufferId(), ibo = b.indexBufferId();
    EXPECT_NE(vbo, 0u);
    EXPECT_NE(ibo, 0u);
    EXPECT_NE(vbo, ibo);
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, GLint(vbo));
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, GLint(ibo));
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER), GLint(3 * sizeof(Vertex)));
    // Three indices of 4 bytes each.
    EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER), 12);
    GLint usage = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
    EXPECT_EQ(usage, GL_STREAM_DRAW);

    // An emptied buffer re-specifies both stores with size 0 under the same names.
    b.clear();
    // Unbinding first makes the second upload bind the buffer again by itself; otherwise the size
    // query below would fail and yield -1.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    b.bindAndUpload();
    EXPECT_EQ(b.vertexBufferId(), vbo);
    EXPECT_EQ(b.indexBufferId(), ibo);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER), 0);
    EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(SpriteVertexTest, LayoutMatchesItsFormat)
{
    SpriteVertex v(Vector4(1, 2, 3, 1), Vector4(0.5f, 0.5f, 0.5f, 1), Vector2(0.25f, 0.75f));
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&v);
    // Offsets are measured from real addresses: two blocks of 16 bytes put texCoord at 32.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&v.position) - base, 0);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&v.color) - base, 16);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&v.texCoord) - base, 32);
    EXPECT_EQ(alignof(SpriteVertex), 16u);

    VertexFormat f(sizeof(SpriteVertex), spriteVertexAttribs);
    ASSERT_EQ(f.attributes().size(), 3u);
    const char* names[] = {"vx_position", "vx_color", "vx_texCoord"};
    const GLint sizes[] = {4, 4, 2};
    for (GLuint i = 0; i < 3; ++i) {
        EXPECT_STREQ(f.attributes()[i].name, names[i]);
        EXPECT_EQ(f.attributes()[i].index, i);
        EXPECT_EQ(f.attributes()[i].size, sizes[i]);
        // Gives 0, 16 and 32, the same offsets as measured on the struct above. GL reads raw
        // bytes, so table and struct must change together.
        EXPECT_EQ(f.attributes()[i].offset, 16u * i);
        EXPECT_EQ(f.attributes()[i].type, GLenum(GL_FLOAT));
    }
}
