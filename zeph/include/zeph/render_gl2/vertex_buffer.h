#pragma once
// Vertex records and 32-bit indices collected on the CPU during a frame, uploaded whole to two
// GL buffer objects just before drawing.
#include <GL/glew.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "zeph/core/assert.h"

namespace zeph {

class VertexBuffer {
public:
    explicit VertexBuffer(GLsizei vertexSize) : _vertexSize(size_t(vertexSize)) {}
    VertexBuffer(VertexBuffer&& other) noexcept
        : _vertexSize(other._vertexSize), _vertices(std::move(other._vertices)),
          _indices(std::move(other._indices)), _vertexBufferId(other._vertexBufferId),
          _indexBufferId(other._indexBufferId)
    {
        other._vertexBufferId = 0;
        other._indexBufferId = 0;
    }
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;
    VertexBuffer& operator=(VertexBuffer&&) = delete;
    // Needs the GL context that made the buffers, if any were made.
    ~VertexBuffer()
    {
        if (_vertexBufferId) glDeleteBuffers(1, &_vertexBufferId);
        if (_indexBufferId) glDeleteBuffers(1, &_indexBufferId);
    }

    template <class T> void addVertex(const T& vertex)
    {
        ZEPH_ASSERT(sizeof(T) == _vertexSize);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&vertex);
        _vertices.insert(_vertices.end(), bytes, bytes + sizeof(T));
    }
    void addIndex(GLuint index) { _indices.push_back(index); }

    unsigned vertexCount() const { return unsigned(_vertices.size() / _vertexSize); }
    unsigned indexCount() const { return unsigned(_indices.size()); }
    GLsizei vertexSize() const { return GLsizei(_vertexSize); }
    const uint8_t* vertexData() const { return _vertices.data(); }
    const GLuint* indexData() const { return _indices.data(); }
    GLuint vertexBufferId() const { return _vertexBufferId; }
    GLuint indexBufferId() const { return _indexBufferId; }

    // Keeps the capacity and the GL buffers for the next frame.
    void clear()
    {
        _vertices.clear();
        _indices.clear();
    }

    // Leaves both buffers bound, as the attribute setup and the draw call expect.
    void bindAndUpload()
    {
        if (_vertexBufferId == 0) glGenBuffers(1, &_vertexBufferId);
        glBindBuffer(GL_ARRAY_BUFFER, _vertexBufferId);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(_vertices.size()), _vertices.data(), GL_STREAM_DRAW);
        if (_indexBufferId == 0) glGenBuffers(1, &_indexBufferId);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBufferId);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(_indices.size() * sizeof(GLuint)), _indices.data(),
                     GL_STREAM_DRAW);
    }

private:
    size_t _vertexSize;
    std::vector<uint8_t> _vertices;
    std::vector<GLuint> _indices;
    GLuint _vertexBufferId = 0;
    GLuint _indexBufferId = 0;
};

} // namespace zeph
