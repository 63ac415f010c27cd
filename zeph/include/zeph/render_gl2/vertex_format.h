#pragma once
// Layout of one vertex record and its binding to numbered shader attributes.
#include <GL/glew.h>

#include <cstddef>
#include <vector>

namespace zeph {

struct VertexAttribInfo {
    const char* name; // null ends a table
    GLuint index;
    GLint size;
    GLenum type;
    GLboolean normalize;
    size_t offset;
};

class VertexFormat {
public:
    // Copies the table's entries up to the first one without a name.
    VertexFormat(GLsizei size, const VertexAttribInfo* table);

    GLsizei size() const { return _size; }
    const std::vector<VertexAttribInfo>& attributes() const { return _attributes; }

    // Points every attribute into the GL_ARRAY_BUFFER bound now.
    void setup() const;
    void clear() const;

private:
    GLsizei _size;
    std::vector<VertexAttribInfo> _attributes;
};

} // namespace zeph
