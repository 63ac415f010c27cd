/*
 * Builds the orthographic matrix that maps the view box onto -1 to 1 along each axis. Width,
 * height and depth are divisors, so none may be zero.
 */
#include "zeph/render_gl2/orthographic_camera.h"

namespace zeph {

Matrix4 OrthographicCamera::transform() const
{
    const Vector3& lo = _viewBox.min();
    const Vector3& hi = _viewBox.max();
    const float w = hi.x() - lo.x();
    const float h = hi.y() - lo.y();
    const float d = hi.z() - lo.z();
    Matrix4 m = Matrix4::Zero();
    m(0, 0) = 2.f / w;
    m(1, 1) = 2.f / h;
    // The sign turns z round: hi.z lands on -1, the near end, and lo.z on 1.
    m(2, 2) = -2.f / d;
    m(0, 3) = -(lo.x() + hi.x()) / w;
    m(1, 3) = -(lo.y() + hi.y()) / h;
    m(2, 3) = (lo.z() + hi.z()) / d;
    m(3, 3) = 1.f;
    return m;
}

} // namespace zeph
