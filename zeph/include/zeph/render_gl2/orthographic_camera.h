#pragma once
// Turns the part of the 2-D scene a screen shows into the sprite program's projection.
#include "zeph/core/math.h"

namespace zeph {

class OrthographicCamera {
public:
    OrthographicCamera() = default;

    void setViewBox(const Box3& box) { _viewBox = box; }
    const Box3& viewBox() const { return _viewBox; }

    // x and y as usual; z reversed, so that a larger z lands nearer under GL_LEQUAL.
    Matrix4 transform() const;

private:
    Box3 _viewBox; // empty until set
};

} // namespace zeph
