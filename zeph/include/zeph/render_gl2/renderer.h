#pragma once
// Everything the game draws with: the "sprite" program for textured, tinted quads, the texture
// table by file name and the per-frame draw batches, one draw call per batch.
#include <GL/glew.h>

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zeph/core/math.h"
#include "zeph/render_gl2/glsl_source.h"
#include "zeph/render_gl2/program_object.h"
#include "zeph/render_gl2/shader_object.h"
#include "zeph/render_gl2/sprite_vertex.h"
#include "zeph/render_gl2/texture.h"
#include "zeph/render_gl2/vertex_buffer.h"
#include "zeph/render_gl2/vertex_format.h"

namespace zeph {

class Image;
class RenderModule;

// Key of the texture table: the same file with other flags is another texture.
struct TextureId {
    std::string path;
    unsigned flags;
    bool operator==(const TextureId& o) const { return flags == o.flags && path == o.path; }
};

struct TextureIdHash {
    size_t operator()(const TextureId& id) const
    {
        return std::hash<std::string>()(id.path) * 31u + std::hash<unsigned>()(id.flags);
    }
};

struct SpriteShader {
    const ProgramObject* program = nullptr; // null until linked
    GLint viewMatrixLocation = -1;
    GLint textureLocation = -1;
};

struct BatchKey {
    const ProgramObject* program;
    const Texture* texture;
    const VertexFormat* format;
    bool operator==(const BatchKey& o) const
    {
        return program == o.program && texture == o.texture && format == o.format;
    }
};

struct BatchKeyHash {
    size_t operator()(const BatchKey& k) const
    {
        size_t h = std::hash<const void*>()(k.program);
        h ^= std::hash<const void*>()(k.texture) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h ^= std::hash<const void*>()(k.format) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        return h;
    }
};

class Renderer {
public:
    static const char* const vertexShaderText;
    static const char* const fragmentShaderText;

    // Made by RenderModule::createRenderer() on an initialised module.
    explicit Renderer(RenderModule* module);
    // Deletes GL objects: the context must still exist.
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Uploaded and ready on return (blocks for the loader the first time). The pointer stays
    // valid for the renderer's life.
    Texture* loadTexture(const std::string& path, unsigned flags);

    const SpriteShader& spriteShader() const { return _spriteShader; }
    const VertexFormat& spriteFormat() const { return _spriteFormat; }
    const Texture& defaultTexture() const { return _defaultTexture; }

    // Called for every quad, so the common cases stay cheap. A batch is emptied each frame but
    // never removed: the buffer stays at its address for the renderer's life. A null program or
    // format fails the assertion.
    VertexBuffer& batchBuffer(const ProgramObject* program, const Texture* texture, const VertexFormat* format)
    {
        const BatchKey key{program, texture, format};
        if (_lastBuffer && key == _lastKey) return *_lastBuffer;
        return _findBatch(key);
    }
    size_t batchCount() const { return _batches.size(); }
    // Empties every batch; batches, capacity and GL buffers are kept.
    void clearBatches();
    // Makes the sprite program current with texture unit 0 and the camera's view matrix;
    // every screen does this before renderBatches(). Nothing happens without a program.
    void useSpriteProgram(const Matrix4& view) const;
    // One program bind, texture bind, upload and draw call per batch; what each batch held is
    // kept for changedArea().
    void renderBatches();
    // Where the scene differs from the last renderBatches(): one box, in the coordinates the
    // sprite vertices are given in (before the camera), round every triangle that changed, as
    // it was and as it is; an empty box when nothing did, so a still scene need not be drawn
    // again (a texture's pixels are taken to stay as they were uploaded). Nothing when the
    // change has no such bound (a batch of another vertex format changed, or batches are
    // drawn in another order): the whole frame differs then.
    std::optional<Box2> changedArea() const;

    ShaderObject compileShader(const char* name, GLenum type, const GlslSource& source);
    ProgramObject compileProgram(const char* name, const VertexFormat& format, const ShaderObject& vertex,
                                 const ShaderObject& fragment);

    // The 32 x 32 built-in pattern: white, a red cross three texels thick, a magenta border.
    static Image defaultTextureImage();

private:
    VertexBuffer& _findBatch(const BatchKey& key);
    // What one non-empty batch held when it was drawn.
    struct DrawnBatch {
        BatchKey key;
        GLuint texture;
        std::vector<uint8_t> vertices;
        std::vector<GLuint> indices;
    };
    // A valid texture of this file under any flags, or null.
    const Texture* _uploadedTexture(const std::string& path) const;

    RenderModule* _module;
    VertexFormat _spriteFormat;
    Texture _defaultTexture;
    std::mutex _texturesMutex;
    std::unordered_map<TextureId, Texture, TextureIdHash> _textures;
    ProgramObject _spriteShaderProg;
    SpriteShader _spriteShader;
    std::unordered_map<BatchKey, VertexBuffer, BatchKeyHash> _batches;
    // Lookup aids: consecutive quads mostly share a batch, and a scene has only a handful of
    // batches, which a short scan finds sooner than hashing does.
    std::vector<std::pair<BatchKey, VertexBuffer*>> _batchList;
    BatchKey _lastKey{nullptr, nullptr, nullptr};
    VertexBuffer* _lastBuffer = nullptr;
    std::vector<DrawnBatch> _drawn; // at the last renderBatches(), in draw order
};

} // namespace zeph
