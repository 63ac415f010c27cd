/*
 * Checks the matrix OrthographicCamera builds from its view box, both entry by entry and by
 * projecting points through the project() helper. The box's sides map to -1 and 1, with z reversed
 * so that the largest z comes out nearest. A camera whose box was not set holds an empty one.
 */
#include <gtest/gtest.h>

#include <limits>

#include "zeph/render_gl2/orthographic_camera.h"

using namespace zeph;

namespace {

Vector4 project(const OrthographicCamera& c, float x, float y, float z)
{
    return c.transform() * Vector4(x, y, z, 1.f);
}

} // namespace

TEST(OrthographicCameraTest, NewCameraHasAnEmptyBox)
{
    OrthographicCamera c;
    const float L = std::numeric_limits<float>::max();
    // The minimum lies above the maximum on each axis, which is what makes the box empty.
    EXPECT_EQ(c.viewBox().min(), Vector3(L, L, L));
    EXPECT_EQ(c.viewBox().max(), Vector3(-L, -L, -L));
    EXPECT_TRUE(c.viewBox().isEmpty());
}

TEST(OrthographicCameraTest, ScreenBoxMatrix)
{
    OrthographicCamera c;
    c.setViewBox(Box3(Vector3(0, 0, -1), Vector3(640, 360, 1)));
    EXPECT_EQ(c.viewBox().min(), Vector3(0, 0, -1));
    const Matrix4 m = c.transform();
    Matrix4 expected;
    // With this first row x = 640 gives 640 * 2 / 640 - 1 = 1, and x = 0 gives -1.
    expected << 2.f / 640.f, 0, 0, -1, //
        0, 2.f / 360.f, 0, -1,         //
        0, 0, -1, 0,                   //
        0, 0, 0, 1;
    EXPECT_EQ(m, expected);
    // Column by column in memory, the order the uniform takes.
    EXPECT_EQ(m.data()[12], -1.f);
    EXPECT_EQ(m.data()[13], -1.f);
    EXPECT_EQ(m.data()[3], 0.f);
}

TEST(OrthographicCameraTest, MapsTheBoxOntoTheClipCube)
{
    OrthographicCamera c;
    // The centre is ((-100 + 300) / 2, (20 + 320) / 2, (-8 + 2) / 2) = (100, 170, -3), the case
    // that must land on the origin.
    c.setViewBox(Box3(Vector3(-100, 20, -8), Vector3(300, 320, 2)));
    struct Case {
        Vector3 in;
        Vector3 clip;
    } cases[] = {
        {{-100, 20, 2}, {-1, -1, -1}}, // the largest z is nearest
        {{300, 320, -8}, {1, 1, 1}},
        {{100, 170, -3}, {0, 0, 0}},
    };
    for (const Case& k : cases) {
        Vector4 p = project(c, k.in.x(), k.in.y(), k.in.z());
        EXPECT_NEAR(p.x(), k.clip.x(), 1e-6f);
        EXPECT_NEAR(p.y(), k.clip.y(), 1e-6f);
        EXPECT_NEAR(p.z(), k.clip.z(), 1e-6f);
        EXPECT_EQ(p.w(), 1.f);
    }
}

TEST(OrthographicCameraTest, DepthOnlyChangesZ)
{
    OrthographicCamera c;
    c.setViewBox(Box3(Vector3(0, 0, -1), Vector3(640, 360, 1)));
    Vector4 near = project(c, 123.f, 45.f, 0.75f), far = project(c, 123.f, 45.f, -0.5f);
    EXPECT_EQ(near.x(), far.x());
    EXPECT_EQ(near.y(), far.y());
    EXPECT_LT(near.z(), far.z());
}
