#pragma once
// Vertex records and 32-bit indices collected on the CPU during a frame, uploaded whole to two
// GL buffer objects just before drawing.
#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zeph/core/assert.h"

namespace zeph {

class VertexBuffer {
public:
    explicit VertexBuffer(GLsizei vertexSize) : _vertexSize(size_t(vertexSize)) {}
    VertexBuffer(VertexBuffer&& other) noexcept
        : _vertexSize(other._vertexSize), _vertices(std::move(other._vertices)), _vertexEnd(other._vertexEnd),
          _vertexLimit(other._vertexLimit), _vertexCount(other._vertexCount), _indices(std::move(other._indices)),
          _indexEnd(other._indexEnd), _indexLimit(other._indexLimit), _vertexBufferId(other._vertexBufferId),
          _indexBufferId(other._indexBufferId)
    {
        other._vertexEnd = other._vertexLimit = nullptr;
        other._indexEnd = other._indexLimit = nullptr;
        other._vertexCount = 0;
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
        if (size_t(_vertexLimit - _vertexEnd) < sizeof(T)) _growVertices(sizeof(T));
        std::memcpy(_vertexEnd, &vertex, sizeof(T));
        _vertexEnd += sizeof(T);
        ++_vertexCount;
    }
    void addIndex(GLuint index)
    {
        if (_indexEnd == _indexLimit) _growIndices();
        *_indexEnd++ = index;
    }
    // Appends room for `count` records of type T and returns where it starts, for the caller
    // to memcpy them into; one capacity check instead of one per record.
    template <class T> uint8_t* appendVertices(unsigned count)
    {
        ZEPH_ASSERT(sizeof(T) == _vertexSize);
        const size_t bytes = sizeof(T) * count;
        if (size_t(_vertexLimit - _vertexEnd) < bytes) _growVertices(bytes);
        uint8_t* out = _vertexEnd;
        _vertexEnd += bytes;
        _vertexCount += count;
        return out;
    }
    // Appends `count` indices and returns where they go.
    GLuint* appendIndices(unsigned count)
    {
        if (size_t(_indexLimit - _indexEnd) < count) _growIndices(count);
        GLuint* out = _indexEnd;
        _indexEnd += count;
        return out;
    }

    unsigned vertexCount() const { return _vertexCount; }
    unsigned indexCount() const { return unsigned(_indexEnd - _indices.data()); }
    GLsizei vertexSize() const { return GLsizei(_vertexSize); }
    const uint8_t* vertexData() const { return _vertices.data(); }
    const GLuint* indexData() const { return _indices.data(); }
    GLuint vertexBufferId() const { return _vertexBufferId; }
    GLuint indexBufferId() const { return _indexBufferId; }

    // Keeps the storage and the GL buffers for the next frame.
    void clear()
    {
        _vertexEnd = _vertices.data();
        _vertexCount = 0;
        _indexEnd = _indices.data();
    }

    // Leaves both buffers bound, as the attribute setup and the draw call expect.
    void bindAndUpload()
    {
        if (_vertexBufferId == 0) glGenBuffers(1, &_vertexBufferId);
        glBindBuffer(GL_ARRAY_BUFFER, _vertexBufferId);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(_vertexEnd - _vertices.data()), _vertices.data(), GL_STREAM_DRAW);
        if (_indexBufferId == 0) glGenBuffers(1, &_indexBufferId);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBufferId);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexCount() * sizeof(GLuint)), _indices.data(),
                     GL_STREAM_DRAW);
    }

private:
    // The vectors are storage only; the end pointers mark what this frame appended, so a
    // steady scene appends without allocating or re-initialising memory.
    void _growVertices(size_t more)
    {
        const size_t used = size_t(_vertexEnd - _vertices.data());
        _vertices.resize(std::max(used + more, 2 * _vertices.size()));
        _vertexEnd = _vertices.data() + used;
        _vertexLimit = _vertices.data() + _vertices.size();
    }
    void _growIndices(size_t more = 1)
    {
        const size_t used = indexCount();
        _indices.resize(std::max<size_t>({16, used + more, 2 * _indices.size()}));
        _indexEnd = _indices.data() + used;
        _indexLimit = _indices.data() + _indices.size();
    }

    size_t _vertexSize;
    std::vector<uint8_t> _vertices;
    uint8_t* _vertexEnd = nullptr;
    uint8_t* _vertexLimit = nullptr;
    unsigned _vertexCount = 0;
    std::vector<GLuint> _indices;
    GLuint* _indexEnd = nullptr;
    GLuint* _indexLimit = nullptr;
    GLuint _vertexBufferId = 0;
    GLuint _indexBufferId = 0;
};

} // namespace zeph
