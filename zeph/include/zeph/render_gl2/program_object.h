#pragma once
// Move-only owner of one GL program object.
#include <GL/glew.h>

#include <string>

namespace zeph {

class ShaderObject;

class ProgramObject {
public:
    ProgramObject() = default;
    ProgramObject(ProgramObject&& other) noexcept;
    // Deletes the program held before and takes over the other's.
    ProgramObject& operator=(ProgramObject&& other);
    ProgramObject(const ProgramObject&) = delete;
    ProgramObject& operator=(const ProgramObject&) = delete;
    ~ProgramObject();

    void generateObject();
    void attachShader(const ShaderObject& shader);
    // Only takes effect at the next link().
    void bindAttributeLocation(const char* name, GLuint index);
    bool link();
    bool isLinked() const { return _linkStatus == GL_TRUE; }
    void detachAllShaders();
    void use() const;
    void getLog(std::string& out);
    void deleteObject();

    GLuint id() const { return _id; }

private:
    GLuint _id = 0;
    GLint _linkStatus = 0;
};

} // namespace zeph
