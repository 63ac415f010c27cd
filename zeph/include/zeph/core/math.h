#pragma once
// The engine's math types. Vector4, Matrix4 and Transform are 16-byte aligned;
// C++17's aligned new keeps heap objects that hold them correctly aligned.
#include <Eigen/Core>
#include <Eigen/Geometry>

namespace zeph {

using Vector2 = Eigen::Vector2f;
using Vector3 = Eigen::Vector3f;
using Vector4 = Eigen::Vector4f;
using Matrix4 = Eigen::Matrix4f;                           // column-major, as OpenGL takes it
using Transform = Eigen::Transform<float, 3, Eigen::Affine>; // 4x4 storage, last row 0 0 0 1
using Box2 = Eigen::AlignedBox2f;                          // default-constructed boxes are empty
using Box3 = Eigen::AlignedBox3f;

// (1 - t) * a + t * b entry by entry, but exactly a's entry where a and b agree: the blend
// alone need not round back (410 can come out as 410.000031), and a still entity would then
// count as moved.
template <class A, class B> typename A::PlainObject blendEntries(const Eigen::MatrixBase<A>& a, const Eigen::MatrixBase<B>& b, float t)
{
    typename A::PlainObject out = (1.f - t) * a + t * b;
    for (Eigen::Index i = 0; i < out.size(); ++i)
        if (a(i) == b(i)) out(i) = a(i);
    return out;
}

} // namespace zeph
