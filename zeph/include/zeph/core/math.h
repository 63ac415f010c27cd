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

} // namespace zeph
